// NodeFront: construction, the plane mapping, layout nodes, the node-distance dump and
// the progress report.
#include "geometry/meshgen/front_base.h"

#include <cmath>
#include <cstdio>

#include "baselib/numerics/point_math.h"
#include "baselib/numerics/segments.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "drawing/drawing.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "run/job_window.h"
#include "run/pde_data.h"

namespace {

// The fill style of mapped cells.
constexpr int kMappedCellStyle = 7;

// v over its length; a zero vector stays zero.
DPoint3 unit_or_zero(const DPoint3& v) {
    double length = point_math::norm(v);
    return length > 0 ? point_math::scaled(v, 1 / length) : v;
}

}  // namespace

// With a domain, its bounds supply both size values and value1 and value2 go unread; they count
// only when owner_domain is null. The target mesh and the domain are held as plain pointers, while
// the front made here is owned.
NodeFront::NodeFront(const std::unique_ptr<PDEData>* run_slot, CompMesh* target, Domain* owner_domain,
                     bool front_kind, double value1, double value2)
    : context(run_slot), domain(owner_domain), mesh(target) {
    trace_owner = static_cast<int16_t>(current_thread_index(-1));
    PDEData* r = run();
    // Without a run the facelink rejection is on; a run can switch it off with a zero setting.
    bool reject_facelink = r ? r->reject_facelink != 0 : true;
    front = std::make_unique<FrontMesh>(run_slot, front_kind, reject_facelink, 1.75, 0.0);
    front->target = mesh;
    front->domain = domain;
    front->scaled = true;
    front->select_basis(1, 1, 1);
    front->mesh_kind = 3;
    features.set_name("features");
    if (domain) {
        domain_size = domain->bounds.max_range;
        domain_value2 = domain->bounds.fuzz;
    } else {
        domain_size = value1;
        domain_value2 = value2;
    }
}

NodeFront::~NodeFront() = default;

// The slot is read anew at each call, so a run placed in it or released later is noticed. Null
// means no slot or an empty one, and callers test for it; the slot itself must outlive this
// object.
PDEData* NodeFront::run() const { return context ? context->get() : nullptr; }

// ---- the plane mapping ----

void NodeFront::set_mapping(const DPoint3& normal, const DPoint3& direction) {
    plane_normal = unit_or_zero(normal);
    plane_axis2 = unit_or_zero(direction);
    // This order of the cross product fixes the handedness: normal (0,0,1) with direction (0,1,0)
    // gives axis1 (1,0,0), so the point (3,4,5) maps to (3,4). Axis1 has unit length only if the
    // two inputs are perpendicular, and a zero input makes it zero.
    plane_axis1 = point_math::cross(plane_axis2, plane_normal);
}

DPoint2 NodeFront::mapped_point(const DPoint3& p) const {
    return DPoint2{point_math::dot(p, plane_axis1), point_math::dot(p, plane_axis2)};
}

void NodeFront::mapped_line(Drawing& drawing, const DPoint3& a, const DPoint3& b) const {
    drawing.line(mapped_point(a), mapped_point(b));
}

void NodeFront::mapped_cell(Drawing& drawing, const DPoint3& a, const DPoint3& b, const DPoint3& c, int colour,
                            int edge_colour) const {
    drawing.fill_triangle(mapped_point(a), mapped_point(b), mapped_point(c), colour, edge_colour, kMappedCellStyle);
}

bool NodeFront::mapped_insect(const DPoint3& a, const DPoint3& b, const DPoint3& c, const DPoint3& d,
                              double margin) const {
    DPoint2 out;
    return mapped_insect(a, b, c, d, out, margin);
}

bool NodeFront::mapped_insect(const DPoint3& a, const DPoint3& b, const DPoint3& c, const DPoint3& d, DPoint2& out,
                              double margin) const {
    // The margin changes sign on the way: 0.1 here reaches the segment test as -0.1.
    return segment_intersection_2d(mapped_point(a), mapped_point(b), mapped_point(c), mapped_point(d), out,
                                   -margin);
}

// ---- bookkeeping ----

int NodeFront::new_layout_node(const DPoint3& point, double scale) {
    int before = mesh->nnodes;
    int n = mesh->make_node(point, 0, 0.05 * scale);
    // Only a number above the old count marks an added node. With 40 nodes before, 41 receives
    // region and scale, while 17 is an earlier node and keeps its own.
    if (n > before) {
        mesh->nbdid[n] = region;
        if (mesh->scaled) mesh->nodescale[n] = scale;
    }
    return n;
}

void NodeFront::node_distances() const {
    // The thread index stored at construction picks the file, whichever thread calls.
    FILE* file = find_thread_context(trace_owner)->error_file;
    if (!file) return;
    const FrontMesh& f = *front;
    std::fprintf(file, "NODE_DISTANCES(%d)\n", f.nnodes);
    LVector nabors;
    for (int i = 1; i <= f.nnodes; ++i) {
        if (!(f.nodeflags[i] & NodeFlag::LIVE)) continue;
        f.node_nabors(nabors, i);
        for (int k = 1; k <= nabors.length(); ++k) {
            int j = nabors[k];
            // A pair that lists each other is written once, from its lower number: 3 and 8 at i =
            // 3, not again at i = 8.
            if (j > i) std::fprintf(file, "DIST(%d,%d)=%g\n", i, j, point_math::distance(f.pos[i], f.pos[j]));
        }
    }
}

void NodeFront::show_progress() {
    double percent = progress_total > 0 ? 100 * mesh->total_measure / progress_total : 0;
    // Reports come at least one percent apart, measured from the truncated value: after 12.7 the
    // stored percent is 12, so 12.9 returns here and 13 reports. The checkpoint below is therefore
    // not reached on every call.
    if (percent < progress_percent + 1) return;
    PDEData* r = run();
    if (r) r->checkpoint();
    // The batch program has no gauge, status plot or side panel: the percent and the
    // count of reports are what it keeps.
    progress_percent = static_cast<int32_t>(percent);
    ++progress_reports;
    if (!r) return;
    job_window::progress_update(*r, progress_percent);
    job_window::status_push_step(*r, job_window::StatusChart::kNodes, 0, mesh->live_nodes());
    job_window::status_push_step(*r, job_window::StatusChart::kNodes, 1, mesh->live_cells());
    job_window::status_sync(*r, job_window::StatusChart::kNodes);
}
