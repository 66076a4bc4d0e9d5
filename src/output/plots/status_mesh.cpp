/*
 * Draws a mesh into the run's status drawing and keeps enough in status_memory to draw it again.
 * status_mesh draws under plot_lock and then records the mesh and its settings; draw_remembered
 * replays that record, or the domain view if one is marked there. Two values shared through the
 * run, job_waits and status_redraw_due, settle which thread replays a main-thread request: the
 * main thread when the count is above zero, else the next JobWait or job_ended that finds the flag
 * set.
 */
#include "output/plots/status_mesh.h"

#include "baselib/runtime/locks.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "drawing/fdrawing.h"
#include "drawing/page_list.h"
#include "drawing/palette.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "output/plots/mesh_scene.h"
#include "run/pde_data.h"

namespace DoPlot {

namespace {

constexpr int kMainThread = 0;
constexpr int kStatusRedrawKind = 2;
constexpr int k3dView = 3;
constexpr float kTitleX = 0.05f, kTitleY = 0.95f;          // a fresh view's title
constexpr float kRedrawTitleX = 0.1f, kRedrawTitleY = 1.0f;  // a redrawn view's title

// Names count from 1; a run with one coordinate name gives "" for axis 2.
const char* axis_name(const PDEData& run, int i) {
    return run.coordinate_names.length() >= i ? run.coordinate_names[i].c_str() : "";
}

// Takes the selection and colours from v but the mesh as its own argument, because status_mesh
// passes a view whose mesh field it has not filled in.
void draw_3d(PDEData& run, FDrawing& d, CompMesh& mesh, const StatusViewMemory& v) {
    show_3d_mesh(mesh, d, run.status_view, *run.evaluator, run.plot_select.paint_grid, true, true, v.region, v.layer,
                 v.colour_count, v.fixed_colour, v.hide);
}

// The 2D mesh in its cell regions' colours, the domain outline over it.
void draw_2d(PDEData& run, FDrawing& d, CompMesh& mesh, int outline_colour) {
    const DRect2 box{mesh.bbox.x0, mesh.bbox.y0, mesh.bbox.x1, mesh.bbox.y1};
    mesh.show_mesh(d, box, axis_name(run, 1), axis_name(run, 2), mesh.cellreg, run.plot_select.paint_grid);
    if (mesh.domain) mesh.domain->show_domain(d, outline_colour, false);
}

// The title at a unit point of the data list, in the given text size.
void write_title(FDrawing& d, const char* title, bool large, float x, float y) {
    if (large)
        d.large_font(0);
    else
        d.text_font(0);
    d.txcenter(0, 0);
    if (DrawList* list = d.page ? d.page->list(PageList::data_list) : nullptr) {
        list->move(SPoint{x, y});
        list->print(title);
    }
}

void remember(PDEData& run, CompMesh& mesh, int kind, const char* title, int region, int layer, int colour_count,
              int fixed_colour, bool hide) {
    StatusViewMemory& v = run.status_memory;
    // A bare address, not a copy: the mesh must live as long as this memory may be redrawn.
    v.mesh = &mesh;
    v.kind = kind;
    // Kept apart from the text, since a null title and an empty one are both stored as "".
    v.has_title = title != nullptr;
    v.title = title ? title : "";
    v.region = region;
    v.layer = layer;
    v.colour_count = colour_count;
    v.fixed_colour = fixed_colour;
    v.hide = hide;
    // The newest view wins: left true, this flag would make draw_remembered show the domain
    // instead of this mesh.
    v.domain_view = false;
}

// The remembered view into the load lists, then shown.
void draw_remembered(PDEData& run, FDrawing& d) {
    const StatusViewMemory& v = run.status_memory;
    if (v.domain_view) {
        if (run.plain_domain) run.plain_domain->show_status(v.has_title ? v.title.c_str() : nullptr, v.first, v.second,
                                                            v.has_mark ? &v.mark : nullptr);
        return;
    }
    d.select_list(PageList::data_list);
    if (v.kind == k3dView)
        draw_3d(run, d, *v.mesh, v);
    else
        draw_2d(run, d, *v.mesh, process_palette().gray90);
    if (v.has_title) write_title(d, v.title.c_str(), false, kRedrawTitleX, kRedrawTitleY);
    // Either thread can arrive here: the main thread through redraw_status_mesh, the job thread
    // also through JobWait or job_ended.
    if (is_thread_at(kMainThread)) {
        if (d.page) d.page->swap_lists();
        d.redraw();
    } else {
        d.swap_redraw();
    }
}

// Must hold before draw_remembered is called, which dereferences the mesh pointer unchecked when
// no domain view is set.
bool remembers_a_view(const PDEData& run) { return run.status_memory.mesh || run.status_memory.domain_view; }

// The due redraw, by whichever thread takes it first.
void redraw_if_due(PDEData& run) {
    // The exchange clears the flag and tells one caller alone that it was set, so two threads
    // arriving together draw once. Standing first, it also drops a request that has nothing to
    // draw.
    if (run.status_redraw_due.exchange(false) && run.status_drawing && remembers_a_view(run))
        draw_remembered(run, *run.status_drawing);
}

}  // namespace

void status_mesh(PDEData& run, CompMesh& mesh, int kind, const char* title, int region, int layer,
                 int colour_count, int fixed_colour, bool hide) {
    if (!run.status_drawing) return;
    TRACE_OWNED("DoPlot::status_mesh", run.slot_index);
    // Resolved before the test for 1, so that kind 0 with a 1D mesh also returns here, leaving the
    // lock and the remembered view untouched.
    if (kind == 0) kind = mesh.dim;
    if (kind == 1) return;
    Locker hold(run.plot_lock, "status_mesh", run.slot_index);
    FDrawing& d = *run.status_drawing;
    d.select_list(PageList::data_list);
    StatusViewMemory view;
    view.region = region, view.layer = layer, view.colour_count = colour_count;
    view.fixed_colour = fixed_colour, view.hide = hide;
    if (kind == k3dView)
        draw_3d(run, d, mesh, view);
    else
        draw_2d(run, d, mesh, 0);
    if (title) write_title(d, title, true, kTitleX, kTitleY);
    d.setrotatable(kind == k3dView);
    d.swap_redraw();
    d.set_redraw_kind(kStatusRedrawKind);
    // Recorded last, still under the lock: a drawing that throws leaves the former view
    // remembered.
    remember(run, mesh, kind, title, region, layer, colour_count, fixed_colour, hide);
}

void redraw_status_mesh(PDEData& run) {
    if (!run.status_drawing || !remembers_a_view(run)) return;
    TRACE_OWNED("DoPlot::redraw_status_mesh()", run.slot_index);
    if (!is_thread_at(kMainThread)) {
        // This drawing also answers any earlier request; left set, the flag would make the next
        // JobWait draw the same view again.
        run.status_redraw_due = false;
        draw_remembered(run, *run.status_drawing);
        return;
    }
    // The main thread: due first, then taken back only while the job thread waits, so
    // that a wait that starts meanwhile finds it.
    run.status_redraw_due = true;
    if (run.job_waits.load() > 0) redraw_if_due(run);
}

// Counts first and looks for a due redraw second, the mirror of redraw_status_mesh, so at least
// one side sees the other. A count rather than a flag lets waits nest: from 2, the inner one's end
// leaves 1.
JobWait::JobWait(PDEData& run) : run_(run) {
    ++run_.job_waits;
    redraw_if_due(run_);
}

JobWait::~JobWait() { --run_.job_waits; }

// The count is raised with no matching decrement, so it stays above zero once every JobWait has
// gone, and later main-thread requests draw at once.
void job_ended(PDEData& run) {
    ++run.job_waits;
    redraw_if_due(run);
}

}  // namespace DoPlot
