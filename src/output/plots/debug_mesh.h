// DebugMesh: the diagnostic views of a mesh the mesher or the front cannot handle. A view
// draws a node's neighbourhood, a cell, a taco of the 3D front or a list of cells into
// the job's status drawing, shows the message in the footer and asks the run's pause
// question. The desktop program's job panel makes one record; the batch program has
// none (CoreMesh::debug_mesh is null), so no view draws or pauses there.
#pragma once

#include <atomic>
#include <cstdint>

#include "baselib/containers/integer_vectors.h"
#include "baselib/numerics/points.h"
#include "geometry/meshgen/front_mesh.h"

class CoreMesh;
class Drawing;
class PDEData;
struct ViewPoint;

class DebugMesh {
public:
    // Label flag of the views: the node's front parent first, then its number.
    static constexpr int kSecondNumbers = 2;
    // The view leaves its lists for its caller to swap.
    static constexpr int kNoSwap = 4;

    // Every field zero, the lists empty, the length 1.
    void init();
    // Forgets the view: both mesh slots, the marked nodes, the focus cell, the
    // positions, the flags and the kind; keeps the node path, length, drawing and view.
    void reset();

    // Kind 1: every cell of the mesh in gray; flag 1 adds the normals of a triangle
    // mesh; a scale bar of the length when it is above 0.
    void show_mesh(CoreMesh* mesh, const char* title, bool pause, int flags, double length);
    // Kind 4: the cell in red and an "o" at the point (unless it is the origin).
    void show_point(CoreMesh* mesh, int cell, const char* title, const DPoint3& point, bool pause, double length);
    // Kind 2: the node, a red line to each neighbour and the labels; with positions, a
    // green line to the node's entry there.
    void show_node(CoreMesh* mesh, int node, const char* title, const DPoint3* positions, bool pause);
    // Kind 5: the taco's edges; the nodes without LIVE labelled in blue.
    void show_taco(FrontMesh* mesh, const Taco& taco, const char* title, bool pause, int flags);
    void show_four_nodes(FrontMesh* mesh, int a, int b, int c, int d, const char* title, bool pause, int flags);
    // Kind 8: the listed cells, the given cell in red, the node path in green.
    void show_lists(CoreMesh* mesh, int cell, const LVector& cells, const LVector& path, const char* title,
                    double length, bool pause);
    // The node-neighbourhood view of the cell, the pause question, then reset.
    void show_and_pause(CoreMesh* mesh, int cell, const char* title);
    // The node-neighbourhood view of the first mesh slot (the pane's redraw kind 3).
    void draw_view();
    // The same view of the second mesh slot (redraw kind 4).
    void draw_view2();
    // The current view again, without its pause question: the numbered kinds, the
    // neighbourhood view of a mesh in the first slot, else the run's status mesh.
    void redraw();
    // Main thread: the status pane showing a view was turned (its redraw kind 1, 3 or
    // 4). The mesh may be changing on the job thread, so the view is drawn again only
    // while the job thread waits in that view's pause question; once answered, a turn
    // draws nothing. After show_and_pause the pane falls back to the status mesh.
    void turned(int redraw_kind);

    // Where the job thread is with the views: no view (a turn shows the status mesh),
    // a view drawn and not paused in (a turn draws nothing), or waiting in its pause.
    enum Phase : int { kNoView = 0, kShown = 1, kPaused = 2 };
    std::atomic<int> phase{kNoView};
    // The frame of the numbered views: footer title, box axes and, with a colour, the
    // mesh's cells touching the box. False, drawing nothing, for an empty x or y range.
    bool show_shell(CoreMesh* mesh, DRect3 box, int colour, const char* title, int flags);
    void draw_leg(CoreMesh* mesh, int cell, int leg);
    void draw_cell(CoreMesh* mesh, int cell, bool labels);

    int32_t kind = 0;
    int16_t thread = 0;
    PDEData* run = nullptr;
    int32_t node = 0;
    int32_t cell = 0;
    LVector meshnodes;
    LVector node_path;
    LVector cell_list;
    const DPoint3* positions = nullptr;
    int32_t flags = 0;
    int32_t focus_cell = 0;
    CoreMesh* mesh1 = nullptr;
    CoreMesh* mesh2 = nullptr;
    double length = 1;
    DPoint3 point;
    Taco taco;
    const char* title = nullptr;
    Drawing* drawing = nullptr;      // the status drawing; not owned
    ViewPoint* viewpoint = nullptr;  // the run's status view; not owned

private:
    // The label of node n: "%d", or "%d(%d)" with its front parent first.
    void label(CoreMesh* mesh, int n, int flags);
    // reset() at the start of a view, which the main thread then leaves alone.
    void start_view();
    void finish(const char* title, bool pause, bool allow_continue, int flags);
    // The status lists into view: the front end's drawing swaps and repaints; a plain
    // drawing keeps its load lists for its owner.
    void swap_into_view();
    void draw_neighbourhood(CoreMesh* mesh, int redraw_kind);
    void scale_bar(const DRect3& box, double length);
    void draw_face_normals(CoreMesh* mesh);
};
