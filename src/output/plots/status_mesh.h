// The status mesh: the job's status drawing (the side panel's Mesh pane) shows the mesh
// while it is made and refined, as the 2D mesh under the domain outline or as the 3D
// mesh's surface, and remembers the view so that it can be drawn again (after a regrid,
// or when the pane is turned). The batch program has no status drawing: nothing draws.
//
// The mesh may be changing on the job thread, so the main thread draws a remembered
// mesh only while the job thread waits (its pause question, its end), which the job
// thread marks with a JobWait; asked at any other time, the redraw is kept due and is
// done when the job thread next waits.
#pragma once

class CompMesh;
class PDEData;

namespace DoPlot {

// Kind 0 takes the mesh's dimension; kind 1 (a 1D mesh) draws nothing. Kind 3 draws the
// 3D surface of the selection (region and layer 0: none) in colour counts of colours
// (0: one per region record), hidden faces left out with hide; other kinds the 2D mesh
// and the domain outline. The title, when given, is written in the upper left corner.
void status_mesh(PDEData& run, CompMesh& mesh, int kind, const char* title, int region, int layer,
                 int colour_count, int fixed_colour, bool hide);

// The remembered status view drawn again (the domain view or the mesh view); nothing
// when there is none or no status drawing. On the main thread it waits its turn while
// the job thread runs (see above).
void redraw_status_mesh(PDEData& run);

// Marks the job thread's wait for the scope: the main thread may draw the status mesh
// meanwhile. A redraw asked before is done first, on the job thread.
class JobWait {
public:
    explicit JobWait(PDEData& run);
    ~JobWait();
    JobWait(const JobWait&) = delete;
    JobWait& operator=(const JobWait&) = delete;

private:
    PDEData& run_;
};

// The job thread's end: from now on the main thread may redraw at any time.
void job_ended(PDEData& run);

}  // namespace DoPlot
