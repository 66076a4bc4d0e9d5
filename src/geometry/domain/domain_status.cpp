// The domain in the job's status drawing (the side panel's Mesh pane): the 2D outline or
// the 3D view of the surfaces of a layered domain, the marked review of a domain
// problem, and the debug views of the layer and surface domains. The batch program has
// no status drawing, so none of them draws there.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "drawing/fdrawing.h"
#include "drawing/page_list.h"
#include "drawing/palette.h"
#include "drawing/plot_style.h"
#include "drawing/view_point.h"
#include "geometry/domain/domain.h"
#include "geometry/domain/layered_domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "run/global_data.h"
#include "run/pde_data.h"

namespace {

constexpr int kMainThread = 0;
constexpr int kMarkSize = 50;          // the status view's "X"
constexpr int kReviewMarkSize = 40;    // the marked review's mark
constexpr float kTitleX = 0.1f, kTitleY = 1.0f;
constexpr double kBoxFactor = 1.1;

DPoint2 plane(const DPoint3& p) { return DPoint2{p.x, p.y}; }

const char* axis_name(const PDEData& run, int i) {
    return run.coordinate_names.length() >= i ? run.coordinate_names[i].c_str() : "";
}

DRect2 plan_of(const Bounds& bounds) { return DRect2{bounds.box.x0, bounds.box.y0, bounds.box.x1, bounds.box.y1}; }

// The load lists into view: at once on the main thread, else through the task queue.
void show_lists(FDrawing& d) {
    if (is_thread_at(kMainThread)) {
        if (d.page) d.page->swap_lists();
        d.redraw();
    } else {
        d.swap_redraw();
    }
}

// The title at a unit point of the data list.
void write_title(FDrawing& d, const char* title) {
    d.large_font(0);
    d.txcolor(d.style ? d.style->text_colour : process_palette().black, 0);
    d.txcenter(0, 0);
    if (DrawList* list = d.page ? d.page->list(PageList::data_list) : nullptr) {
        list->move(SPoint{kTitleX, kTitleY});
        list->print(title);
    }
}

void remember_domain_view(PDEData& run, const char* title, int first, int second, const DPoint3* point) {
    StatusViewMemory& v = run.status_memory;
    v.mesh = nullptr;
    v.domain_view = true;
    v.has_title = title != nullptr;
    v.title = title ? title : "";
    v.first = first;
    v.second = second;
    v.has_mark = point != nullptr;
    if (point) v.mark = *point;
}

// The run's volume mesh when it is built on the run's 3D domain, else null.
const CompMesh* volume_mesh(const PDEData* job) {
    if (!job || !job->comp_mesh || !job->mesh_domain) return nullptr;
    const CompMesh* mesh = job->comp_mesh.get();
    return mesh->nnodes > 0 && mesh->domain == job->mesh_domain.get() ? mesh : nullptr;
}

// The chain of mesh nodes the volume mesh keeps along a 3D edge, from its first joint
// to its second; null while it has none to draw.
const LVector* edge_chain(const CompMesh* mesh, int edge) {
    if (!mesh || edge <= 0 || mesh->enodelist.length() < edge) return nullptr;
    const LVector& chain = mesh->enodelist[edge];
    for (int k = 1; k <= chain.length(); ++k)
        if (chain[k] <= 0 || chain[k] > mesh->nnodes) return nullptr;
    return chain.length() >= 2 ? &chain : nullptr;
}

void print_number(Drawing& drawing, const DPoint3& at, const char* form, int number) {
    char text[24];
    std::snprintf(text, sizeof text, form, number);
    drawing.print3d(at, text);
}

// The chain as 3D segments, the edge's number at its middle node.
void draw_chain(Drawing& drawing, const CompMesh& mesh, const LVector& chain, int edge) {
    for (int k = 1; k < chain.length(); ++k) drawing.line3d(mesh.pos[chain[k]], mesh.pos[chain[k + 1]]);
    print_number(drawing, mesh.pos[chain[(chain.length() + 1) / 2]], "e%d", edge);
}

// A surface edge by its 3D edge's chain of mesh nodes, else walked on the surface.
void draw_surface_edge(Drawing& drawing, const Edge& edge, int edge3d, const CompMesh* mesh) {
    if (const LVector* chain = edge_chain(mesh, edge3d))
        draw_chain(drawing, *mesh, *chain, edge3d);
    else
        edge.draw_edge(drawing, edge3d);
}

// The vertical edges of layer L of the 3D domain, with their joints' numbers: the
// lower joint always, the upper one on the top layer.
void draw_layer_edges(Drawing& drawing, const Domain& volume, const CompMesh& mesh, int L, bool top) {
    for (int v = 1; v <= volume.edges.count(); ++v) {
        const Edge& edge = volume.edges[v];
        if (!(edge.flags & edge_alive) || edge.layer != L) continue;
        if (edge.shape != shape_vline && edge.shape != shape_arc3) continue;
        if (const LVector* chain = edge_chain(&mesh, v))
            draw_chain(drawing, mesh, *chain, v);
        else
            edge.draw_edge(drawing, v);
        print_number(drawing, edge.joint1().pos, "j%d", edge.j1);
        if (top) print_number(drawing, edge.joint2().pos, "j%d", edge.j2);
    }
}

}  // namespace

void Domain::show_domain3d(Drawing& drawing, ViewPoint& view) const {
    TRACE_OWNED("Domain::show_domain3d", owner);
    Bounds scene;
    scene.copy(bounds);
    scene.update();
    drawing.set_box3d(scene, 0, true, true, 0, kBoxFactor);
    drawing.set_window(drawing.frame, true);
    drawing.set_view(view);
    const PDEData* job = run;
    drawing.draw_box3d_axes(scene.box, job ? axis_name(*job, 1) : "X", job ? axis_name(*job, 2) : "Y",
                            job ? axis_name(*job, 3) : "Z", false);
    drawing.txcenter(0.5, 0.5);
    const auto* layered = dynamic_cast<const DomainSpec*>(this);
    const int surfaces = layered ? layered->sheet_domains.count() : 0;
    if (surfaces == 0) {
        for (int e = 1; e <= edges.count(); ++e)
            if (edges[e].flags & edge_alive) edges[e].draw_edge(drawing, e);
        return;
    }
    // Each surface in a colour of its own: its edges along their mesh nodes once the
    // volume mesh has them, else walked at the surface's height, each by its 3D number;
    // below each surface but the last, the vertical edges of its layer.
    auto& sheets = const_cast<DomainList&>(layered->sheet_domains);
    const CompMesh* mesh = volume_mesh(job);
    for (int i = 1; i <= surfaces; ++i) {
        const Domain& sheet = sheets[i];
        const int colour = PlotStyle::color_index(drawing.style, i, surfaces);
        drawing.pencolor(colour);
        drawing.txcolor(colour, 0);
        const bool mapped = layered->sheetedgemap.length() >= i;
        for (int e = 1; e <= sheet.edges.count(); ++e) {
            if (!(sheet.edges[e].flags & edge_alive)) continue;
            const int edge3d = mapped && layered->sheetedgemap[i].length() >= e ? layered->sheetedgemap[i][e] : 0;
            draw_surface_edge(drawing, sheet.edges[e], std::abs(edge3d), mesh);
        }
        if (mesh && i < surfaces) draw_layer_edges(drawing, *job->mesh_domain, *mesh, i, i == surfaces - 1);
    }
}

void Domain::show_status(const char* title, int first, int second, const DPoint3* point) const {
    if (!run || !run->status_drawing) return;
    TRACE_OWNED("Domain::show_status", owner);
    FDrawing& d = *run->status_drawing;
    d.select_list(PageList::data_list);
    if (dim == 3) {
        const Domain& whole = run->domain ? static_cast<const Domain&>(*run->domain) : *this;
        whole.show_domain3d(d, run->status_view);
    } else {
        d.frame_axes(plan_of(bounds), 0, true, axis_name(*run, 1), axis_name(*run, 2));
        show_domain(d, 0, false);
    }
    d.setrotatable(true);
    if (point) {
        d.sized_font(kMarkSize, 0);
        d.txcenter(0.5, 0.5);
        if (dim == 3)
            d.print3d(*point, "X");
        else
            d.print(plane(*point), "X");
    }
    if (title) write_title(d, title);
    show_lists(d);
    remember_domain_view(*run, title, first, second, point);
}

void Domain::draw_marked_point(const DPoint3& point, const char* mark) const {
    FDrawing& d = *run->status_drawing;
    d.explode();
    d.select_list(PageList::data_list);
    d.frame_axes(plan_of(bounds), 0, true, axis_name(*run, 1), axis_name(*run, 2));
    show_domain(d, -1, true);
    d.sized_font(kReviewMarkSize, 0);
    d.txcenter(0.5, 0.5);
    d.txcolor(process_palette().red, 0);
    d.print(plane(point), mark);
    show_lists(d);
}

void DomainSpec::show_sheets(const DPoint3& point) {
    TRACE_OWNED("DomainSpec::show_sheets", owner);
    run->status_view.set_default();
    run->status_view.place_eye(bounds, true);
    show_status("Domain", 0, 0, &point);
}

void DomainSpec::show_dbdomain(Domain& domain, const char* kind, int number, const BString& name, bool pause_after) {
    if (!run || global_data().batch_program || !run->status_drawing) return;
    if (!run->domain_review && !run->getdbflag("DOMAIN")) return;
    TRACE_OWNED("DomainSpec::show_dbdomain", owner);
    std::string title = name.empty() ? format_text("%s %d Domain", kind, number)
                                     : format_text("%s %d '%s' Domain", kind, number, name.c_str());
    FDrawing& d = *run->status_drawing;
    d.select_list(PageList::data_list);
    d.frame_axes(plan_of(bounds), 0, true, axis_name(*run, 1), axis_name(*run, 2));
    domain.show_domain(d, -1, true);
    d.text_font(0);
    d.txcenter(0, 0);
    d.txcolor(d.style ? d.style->text_colour : process_palette().black, 0);
    if (DrawList* list = d.page ? d.page->list(PageList::data_list) : nullptr) {
        list->move(SPoint{kTitleX, kTitleY});
        list->print(title.c_str());
    }
    show_lists(d);
    if (pause_after) run->pause_quit(title.c_str(), true);
}
