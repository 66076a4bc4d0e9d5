// DebugMesh: the record, the shared frame of the views, and the views of a node, a taco,
// a list of cells and a node's neighbourhood.
#include "output/plots/debug_mesh.h"
#include "output/plots/status_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "baselib/numerics/bounds.h"
#include "baselib/numerics/planes.h"
#include "baselib/runtime/trace_stack.h"
#include "drawing/drawing.h"
#include "drawing/fdrawing.h"
#include "drawing/palette.h"
#include "drawing/plot_style.h"
#include "drawing/view_point.h"
#include "geometry/mesh/core_mesh.h"
#include "run/pde_data.h"

namespace {

// Grows box to hold a cube of half-width margin around p. While first is true the cube replaces
// the box outright, so the box's starting values never count as a point. With margin 0.5, x = 1
// gives 0.5 to 1.5, and a second point at x = 4 stretches that to 4.5.
void widen(DRect3& box, bool& first, const DPoint3& p, double margin) {
    const DRect3 around{p.x - margin, p.y - margin, p.z - margin, p.x + margin, p.y + margin, p.z + margin};
    if (first) {
        box = around;
        first = false;
        return;
    }
    box.x0 = std::min(box.x0, around.x0), box.y0 = std::min(box.y0, around.y0), box.z0 = std::min(box.z0, around.z0);
    box.x1 = std::max(box.x1, around.x1), box.y1 = std::max(box.y1, around.y1), box.z1 = std::max(box.z1, around.z1);
}

// The faces count as inside. show_mesh builds its box with margin 0, so the outermost nodes lie
// exactly on the faces and a strict test would reject them.
bool inside(const DRect3& box, const DPoint3& p) {
    return p.x >= box.x0 && p.x <= box.x1 && p.y >= box.y0 && p.y <= box.y1 && p.z >= box.z0 && p.z <= box.z1;
}

// The node's own size: its spacing when the mesh keeps them, else the view's length.
double node_size(const CoreMesh& mesh, int n, double length) {
    // The length test covers nodes numbered past the end of the spacing list; they fall back to
    // the view's length.
    return mesh.scaled && n <= mesh.nodescale.length() ? mesh.nodescale[n] : length;
}

// Shared by show_shell and draw_neighbourhood. It leaves text centred both ways in the given font,
// so labels printed afterwards sit on their nodes. A null viewpoint leaves the drawing's own view
// in place.
void set_scene(Drawing& d, const DRect3& box, ViewPoint* viewpoint, int font) {
    Bounds scene;
    scene.box = box;
    scene.update();
    d.set_box3d(scene, 0, true, true, 0, 1.1);
    if (viewpoint) d.set_view(*viewpoint);
    d.set_window(d.frame, true);
    d.draw_box3d_axes(box, "PX", "PY", "PZ", false);
    d.txcenter(0.5, 0.5);
    d.sized_font(font, 0);
}

}  // namespace

// Leaves drawing and viewpoint as they are; they belong to the owner of the record. Unlike reset,
// it also empties the node path and puts the length back to 1.
void DebugMesh::init() {
    kind = 0, thread = 0, run = nullptr, node = 0, cell = 0;
    meshnodes.resize(0), node_path.resize(0), cell_list.resize(0);
    positions = nullptr, flags = 0, focus_cell = 0, mesh1 = mesh2 = nullptr, length = 1;
    point = DPoint3{}, taco = Taco{}, title = nullptr;
    phase = kNoView;
    meshnodes.set_name("meshnodes");
}

// The phase leaves kPaused before reset clears the fields, so turned, which draws a view again
// only in kPaused, does not start on a half-cleared record. A redraw passes through here too,
// which is why turned sets kPaused again afterwards.
void DebugMesh::start_view() {
    phase = kShown;
    reset();
}

// The node path stays, so a path filled in before show_and_pause is still drawn by it. point and
// taco stay too: redraw passes them by reference to views that call this before reading them.
void DebugMesh::reset() {
    mesh1 = mesh2 = nullptr;
    meshnodes.resize(0);
    focus_cell = 0;
    positions = nullptr;
    flags = 0;
    kind = 0;
}

// Parent 12 of node 57 gives "12(57)". Two ints of 11 characters, the brackets and the end mark
// need 25 bytes, so 32 are enough. The cast to FrontMesh is made only for mesh kind 3.
void DebugMesh::label(CoreMesh* mesh, int n, int label_flags) {
    char text[32];
    if ((label_flags & kSecondNumbers) && mesh->mesh_kind == 3)
        std::snprintf(text, sizeof text, "%d(%d)", static_cast<FrontMesh*>(mesh)->parent[n], n);
    else
        std::snprintf(text, sizeof text, "%d", n);
    drawing->print3d(mesh->pos[n], text);
}

// Node numbers start at 1, so a leg with an unset end (0) is skipped.
void DebugMesh::draw_leg(CoreMesh* mesh, int c, int leg) {
    int p = 0, q = 0;
    mesh->cell_leg_vertices(p, q, c, leg);
    if (p > 0 && q > 0) drawing->line3d(mesh->pos[p], mesh->pos[q]);
}

void DebugMesh::draw_cell(CoreMesh* mesh, int c, bool labels) {
    for (int leg = 1; leg <= 6; ++leg) draw_leg(mesh, c, leg);
    if (!labels) return;
    drawing->txcenter(0.5, 0.5);
    for (int k = 1; k <= 4; ++k) label(mesh, mesh->nodix(c, k), 0);
}

// A box flat in z is accepted, since a front or surface may lie in one plane. The negated
// comparisons also turn away ranges that are not numbers. Colour 0 stops after the frame and still
// answers true, leaving the caller to draw its own cells, as show_lists does.
bool DebugMesh::show_shell(CoreMesh* mesh, DRect3 box, int colour, const char* text, int label_flags) {
    TRACE_OWNED("DebugMesh::show_shell", thread);
    if (!drawing || !(box.x0 < box.x1) || !(box.y0 < box.y1)) return false;
    Drawing& d = *drawing;
    d.select_list(4);
    d.set_window_xy(false, 0, 0, 1, 1);
    d.sized_font(d.style ? static_cast<int>(d.style->width2) : 1, 0);
    d.txcenter(0, 0);
    d.print_xy(text, 0, 0);
    d.select_list(1);
    set_scene(d, box, viewpoint, 40);
    if (colour == 0) return true;
    d.pencolor(colour);
    d.txcolor(process_palette().black, 0);
    const bool triangles = mesh->nverts == 3;
    for (int c = 1; c <= mesh->ncells; ++c) {
        if (!(mesh->cellflags[c] & CellFlag::LIVE)) continue;
        const int corners = triangles ? 3 : 4;
        // A cell is drawn when all its nodes are set and at least one lies in the box; one that
        // merely passes through the box with every corner outside is left out.
        bool set = true, near = false;
        for (int k = 1; k <= corners; ++k) {
            const int n = mesh->nodix(c, k);
            set = set && n > 0;
            near = near || (n > 0 && inside(box, mesh->pos[n]));
        }
        if (!set || !near) continue;
        if (!triangles) {
            for (int leg = 1; leg <= 6; ++leg) draw_leg(mesh, c, leg);
            continue;
        }
        for (int k = 1; k <= 3; ++k) {
            // A side shared by two cells is drawn once, from the higher numbered: between cells 5
            // and 8, cell 5 skips it and cell 8 draws it. Links of 0 or below are less than any
            // cell number, so those sides are drawn too.
            if (mesh->nabor(c, k) >= c) continue;
            // Side k lies opposite vertex k: k = 1 gives vertices 2 and 3, k = 2 gives 3 and 1, k
            // = 3 gives 1 and 2.
            const int p = mesh->nodix(c, k % 3 + 1), q = mesh->nodix(c, (k + 1) % 3 + 1);
            d.line3d(mesh->pos[p], mesh->pos[q]);
            label(mesh, p, label_flags);
        }
    }
    // Kind 1 leads turned back to redraw, which repeats the numbered view from the stored fields.
    d.set_redraw_kind(1);
    return true;
}

namespace {

// The job thread waits in a view's pause question for the scope, however it is answered.
class PausedIn {
public:
    explicit PausedIn(std::atomic<int>& phase) : phase_(phase) { phase_ = DebugMesh::kPaused; }
    // Runs on an exception as well, so a turn arriving after the question ends finds kShown and
    // draws nothing.
    ~PausedIn() { phase_ = DebugMesh::kShown; }
    PausedIn(const PausedIn&) = delete;
    PausedIn& operator=(const PausedIn&) = delete;

private:
    std::atomic<int>& phase_;
};

}  // namespace

void DebugMesh::swap_into_view() {
    // The cast gives null for a null drawing as well as for a plain one, so finish can call this
    // even when show_shell refused to draw.
    if (auto* shown = dynamic_cast<FDrawing*>(drawing)) shown->swap_redraw();
}

// The swap comes before the question so that the view is visible while the job thread waits.
// Redraws pass pause as false and so never ask again; without a run there is nobody to ask.
void DebugMesh::finish(const char* text, bool pause, bool allow_continue, int view_flags) {
    if (!(view_flags & kNoSwap)) swap_into_view();
    if (!pause || !run) return;
    PausedIn waiting(phase);
    run->pause_quit(text, allow_continue);
}

void DebugMesh::scale_bar(const DRect3& box, double bar) {
    // Written as a negation so that a length that is not a number is skipped along with zero and
    // negative ones.
    if (!(bar > 0)) return;
    drawing->pencolor(process_palette().orange);
    drawing->line3d(DPoint3{box.x0, box.y0, box.z0}, DPoint3{box.x0 + bar, box.y0, box.z0});
}

// A short green normal and an "x" at the centre of every live triangle of a front.
void DebugMesh::draw_face_normals(CoreMesh* mesh) {
    drawing->pencolor(process_palette().green);
    for (int c = 1; c <= mesh->ncells; ++c) {
        if (!(mesh->cellflags[c] & CellFlag::LIVE)) continue;
        const DPoint3 &p1 = mesh->pos[mesh->nodix(c, 1)], &p2 = mesh->pos[mesh->nodix(c, 2)],
                      &p3 = mesh->pos[mesh->nodix(c, 3)];
        const DPoint3 centre{(p1.x + p2.x + p3.x) / 3, (p1.y + p2.y + p3.y) / 3, (p1.z + p2.z + p3.z) / 3};
        DPoint3 normal;
        triangle_normal(normal, p1, p2, p3);
        const double size = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
        if (size > 0) {
            const double reach = 0.2 * std::sqrt(size) / size;
            drawing->line3d(centre,
                            DPoint3{centre.x + reach * normal.x, centre.y + reach * normal.y, centre.z + reach * normal.z});
        }
        drawing->print3d(centre, "x");
    }
}

void DebugMesh::show_mesh(CoreMesh* mesh, const char* text, bool pause, int view_flags, double bar) {
    start_view();
    kind = 1;
    mesh2 = mesh;
    // Only the pointer is kept, here and in the other views, so the text must outlive the time in
    // which the view can be drawn again.
    title = text;
    flags = view_flags;
    length = bar;
    DRect3 box;
    bool first = true;
    for (int n = 1; n <= mesh->nnodes; ++n) widen(box, first, mesh->pos[n], 0);
    // A mesh without nodes leaves first true and the box unset, so nothing is drawn, though the
    // pause question is still asked.
    if (!first && show_shell(mesh, box, process_palette().gray50, text, view_flags)) {
        if ((view_flags & 1) && mesh->nverts == 3) draw_face_normals(mesh);
        scale_bar(box, bar);
    }
    finish(text, pause, true, view_flags);
}

void DebugMesh::show_point(CoreMesh* mesh, int c, const char* text, const DPoint3& at, bool pause, double bar) {
    start_view();
    kind = 4;
    mesh2 = mesh;
    cell = c;
    title = text;
    point = at;
    length = bar;
    DRect3 box;
    bool first = true;
    for (int k = 1; k <= 4; ++k) widen(box, first, mesh->pos[mesh->nodix(c, k)], 0);
    if (show_shell(mesh, box, process_palette().gray50, text, 0)) {
        drawing->pencolor(process_palette().red);
        draw_cell(mesh, c, false);
        scale_bar(box, bar);
        // The origin stands for "no point", so a point really at (0, 0, 0) gets no mark.
        if (at.x != 0 || at.y != 0 || at.z != 0) drawing->print3d(at, "o");
    }
    finish(text, pause, false, 0);
}

// The scalar fields go by value, so they are copied before start_view clears them; each view then
// stores them again, which keeps the next redraw possible.
void DebugMesh::redraw() {
    switch (kind) {
        case 1: show_mesh(mesh2, title, false, flags, length); break;
        case 2: show_node(mesh2, node, title, positions, false); break;
        case 4: show_point(mesh2, cell, title, point, false, length); break;
        case 5: show_taco(static_cast<FrontMesh*>(mesh2), taco, title, false, flags); break;
        case 8: {
            // show_lists takes its lists by reference and assigns them to cell_list and node_path.
            // The copies keep it from assigning each list to itself.
            LVector cells, path;
            cells.assign(cell_list);
            path.assign(node_path);
            show_lists(mesh1, cell, cells, path, title, length, false);
            break;
        }
        default:
            if (mesh1)
                draw_view();
            else if (run)
                DoPlot::redraw_status_mesh(*run);
            break;
    }
}

void DebugMesh::show_node(CoreMesh* mesh, int n, const char* text, const DPoint3* at, bool pause) {
    start_view();
    kind = 2;
    mesh2 = mesh;
    node = n;
    title = text;
    // The caller's array is kept by pointer, not copied, so it must stay alive while this view can
    // be redrawn. It is indexed by node number: the entry of node n is at[n].
    positions = at;
    // This view takes no length of its own. Without a stored spacing the box uses the length left
    // by an earlier view, or 1 after init.
    const double size = node_size(*mesh, n, length);
    const DPoint3& p = mesh->pos[n];
    if (show_shell(mesh, DRect3{p.x - size, p.y - size, p.z - size, p.x + size, p.y + size, p.z + size},
                   process_palette().gray75, text, 0)) {
        const Palette& colours = process_palette();
        drawing->txcolor(colours.red, 0);
        label(mesh, n, 0);
        drawing->pencolor(colours.red);
        LVector ring;
        mesh->node_nabors(ring, n);
        for (int m : ring) {
            drawing->line3d(p, mesh->pos[m]);
            label(mesh, m, 0);
        }
        if (at) {
            drawing->pencolor(colours.green);
            drawing->line3d(p, at[n]);
        }
    }
    finish(text, pause, false, 0);
}

void DebugMesh::show_taco(FrontMesh* mesh, const Taco& t, const char* text, bool pause, int view_flags) {
    start_view();
    kind = 5;
    // The front is stored as a CoreMesh; kind 5 is what tells redraw that it may cast it back to
    // FrontMesh.
    mesh2 = mesh;
    taco = t;
    title = text;
    flags = view_flags;
    const int nodes[4] = {t.tip_a, t.edge_b, t.edge_c, t.tip_d};
    DRect3 box;
    bool first = true;
    // Each node brings its own margin, so a taco lying flat still gets a box with some extent when
    // the sizes are above 0.
    for (int n : nodes) widen(box, first, mesh->pos[n], node_size(*mesh, n, length));
    if (show_shell(mesh, box, process_palette().gray75, text, view_flags)) {
        const Palette& colours = process_palette();
        const DPoint3 &a = mesh->pos[t.tip_a], &b = mesh->pos[t.edge_b], &c = mesh->pos[t.edge_c], &d = mesh->pos[t.tip_d];
        drawing->pencolor(colours.red);
        drawing->line3d(a, b);
        drawing->line3d(d, b);
        drawing->line3d(a, c);
        drawing->line3d(d, c);
        // Magenta marks b-c, the edge shared by triangles a-b-c and d-b-c; green then joins the
        // two tips.
        drawing->pencolor(colours.magenta);
        drawing->line3d(b, c);
        drawing->pencolor(colours.green);
        drawing->line3d(a, d);
        drawing->txcolor(colours.blue, 0);
        for (int n : nodes)
            if (!(mesh->nodeflags[n] & NodeFlag::LIVE)) label(mesh, n, view_flags);
    }
    finish(text, pause, false, view_flags);
}

void DebugMesh::show_four_nodes(FrontMesh* mesh, int a, int b, int c, int d, const char* text, bool pause,
                                int view_flags) {
    // The local taco may go out of scope on return because show_taco copies it into the record for
    // later redraws.
    Taco t;
    mesh->create_taco(t, a, b, c, d);
    show_taco(mesh, t, text, pause, view_flags);
}

void DebugMesh::show_lists(CoreMesh* mesh, int c, const LVector& cells, const LVector& path, const char* text,
                           double scale, bool pause) {
    start_view();
    kind = 8;
    mesh1 = mesh;
    cell = c;
    cell_list.assign(cells);
    node_path.assign(path);
    title = text;
    length = scale;
    DRect3 box;
    bool first = true;
    for (int listed : cell_list)
        for (int k = 1; k <= 4; ++k) widen(box, first, mesh->pos[mesh->nodix(listed, k)], 0);
    if (!first && show_shell(mesh, box, 0, text, 0)) {
        const Palette& colours = process_palette();
        drawing->txcolor(colours.gray50, 0);
        drawing->pencolor(colours.gray50);
        for (int listed : cell_list) draw_cell(mesh, listed, true);
        // Drawn after the gray cells so that the red lies over them when the cell is also in the
        // list; 0 means no cell is singled out.
        if (c > 0) {
            drawing->pencolor(colours.red);
            draw_cell(mesh, c, true);
        }
        drawing->pencolor(colours.green);
        for (int i = 2; i <= node_path.length(); ++i)
            drawing->line3d(mesh->pos[node_path[i - 1]], mesh->pos[node_path[i]]);
    }
    finish(text, pause, false, 0);
}

void DebugMesh::draw_view() { draw_neighbourhood(mesh1, 3); }

void DebugMesh::draw_view2() { draw_neighbourhood(mesh2, 4); }

// Draws from the fields as they stand, without start_view, so it can be repeated for a turn. With
// a focus cell the marked nodes are rebuilt from its four corners; otherwise those already in
// meshnodes are used, and an empty list draws nothing.
void DebugMesh::draw_neighbourhood(CoreMesh* mesh, int redraw_kind) {
    if (!mesh || !drawing) return;
    if (focus_cell > 0) {
        meshnodes.resize(0);
        for (int k = 1; k <= 4; ++k) meshnodes.push(mesh->nodix(focus_cell, k));
    }
    if (meshnodes.length() == 0) return;
    DRect3 box;
    bool first = true;
    for (int n : meshnodes) widen(box, first, mesh->pos[n], length);
    Bounds scene;
    scene.box = box;
    scene.update();
    // The eye is placed from the new box before set_scene hands the viewpoint to the drawing; the
    // numbered views keep the eye where it was.
    if (viewpoint) viewpoint->place_eye(scene, true);
    drawing->select_list(1);
    set_scene(*drawing, box, viewpoint, 50);
    const Palette& colours = process_palette();
    LVector neighbours, ring;
    // All rings are gathered before any marked node is taken out below. Removing during this loop
    // would let a later ring push the node back in. find_or_push keeps a neighbour shared by
    // several nodes to one label.
    for (int n : meshnodes) {
        mesh->node_nabors(ring, n);
        for (int m : ring) neighbours.find_or_push(m);
    }
    drawing->pencolor(colours.gray75);
    for (int n : meshnodes) {
        // Marked nodes are often neighbours of each other; they leave this list because they get
        // their own labels in the other font at the end.
        neighbours.remove_value(n);
        for (int c : mesh->nodecells[n]) draw_cell(mesh, c, false);
    }
    // Colours go on from the widest group to the narrowest, gray, green, then red, so that edges
    // shared with the focus cell end up red. Sides with no positive link have no neighbour cell to
    // draw.
    if (focus_cell > 0) {
        drawing->pencolor(colours.green);
        for (int k = 1; k <= 4; ++k)
            if (mesh->nabor(focus_cell, k) > 0) draw_cell(mesh, mesh->nabor(focus_cell, k), false);
        drawing->pencolor(colours.red);
        draw_cell(mesh, focus_cell, false);
    }
    for (int m : neighbours) label(mesh, m, 0);
    drawing->sized_font(40, 0);
    for (int n : meshnodes) label(mesh, n, 0);
    if (node_path.length() > 0) {
        drawing->pencolor(colours.green);
        // The remainder closes the path: with three nodes, i = 3 joins node 3 back to node 1.
        for (int i = 1; i <= node_path.length(); ++i)
            drawing->line3d(mesh->pos[node_path[i]], mesh->pos[node_path[i % node_path.length() + 1]]);
    }
    drawing->set_redraw_kind(redraw_kind);
    swap_into_view();
}

void DebugMesh::show_and_pause(CoreMesh* mesh, int c, const char* text) {
    start_view();
    mesh1 = mesh;
    focus_cell = c;
    draw_view();
    if (run) {
        PausedIn waiting(phase);
        run->pause_quit(text, false);
    }
    // Clearing happens while the phase is still kShown, in which turns draw nothing. Only then
    // does kNoView let a turn draw the status mesh.
    reset();
    phase = kNoView;
}

void DebugMesh::turned(int redraw_kind) {
    // Read once, so both tests below judge the same phase even if the job thread changes it
    // meanwhile.
    const int now = phase.load();
    if (now == kNoView) {
        if (run) DoPlot::redraw_status_mesh(*run);
        return;
    }
    if (now != kPaused) return;
    if (redraw_kind == 3)
        draw_view();
    else if (redraw_kind == 4)
        draw_view2();
    else {
        redraw();
        // finish left this view unswapped for its caller, but during a turn that caller is waiting
        // in the pause, so the swap has to be made here.
        if (flags & kNoSwap) swap_into_view();
    }
    // The view drawn again started over as shown; the job thread still waits in it.
    phase = kPaused;
}
