// The evaluators of 2D reconnection: whether an operator may act and with what weight.
// Each returns a RejectTag; on RECONNECTOK the weight ranks the candidate, and the
// scanners queue only weights above 1, so every trigger selector scales the point at
// which an operator starts to act.
#include <algorithm>
#include <cmath>

#include "baselib/numerics/point_math.h"
#include "baselib/numerics/segments.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "geometry/domain/reconnect_ops.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/mesh_messages.h"
#include "geometry/mesh/reconnect_codes.h"
#include "geometry/meshgen/reconnect_motion.h"
#include "run/pde_data.h"

namespace {

constexpr double kSwapMargin = 1.2;        // the other diagonal must be this much shorter (squared)
constexpr double kCrossingMargin = 0.001;  // diagonals crossing nearer an end make a concave pair
constexpr double kWarpedLength = 1.2;      // a curved side counts this much longer
constexpr double kInvertedNear = 0.01;     // a cell predicted to invert brings its node this near
constexpr double kWarpedFloor = 0.1;       // a bulge shortens a distance to no less than this share
constexpr double kRecenterTrigger = 1;     // no selector sets the recentring multiplier
constexpr double kFar = 1e37;


double side_of(const TriQuality& q, int k) { return k == 1 ? q.side1 : k == 2 ? q.side2 : q.side3; }

double dot(const DPoint2& a, const DPoint2& b) { return a.x * b.x + a.y * b.y; }
DPoint2 minus(const DPoint2& a, const DPoint2& b) { return DPoint2{a.x - b.x, a.y - b.y}; }
DPoint2 plane(const DPoint3& p) { return DPoint2{p.x, p.y}; }

// The squared distance of nodes p and q now, and to first order one step of dt ahead.
struct SquaredLength {
    double now, ahead;
};
SquaredLength squared_length(const CompMesh& mesh, int p, int q, double dt) {
    const DPoint2 d = minus(plane(mesh.pos[q]), plane(mesh.pos[p]));
    const DPoint2 v = minus(reconnect_motion::velocity(mesh, q), reconnect_motion::velocity(mesh, p));
    const double now = dot(d, d);
    return {now, now + 2 * dt * dot(d, v)};
}

// The side's distance from point x, less its bulge for a curved side.
double distance_to_side(const CompMesh& mesh, const DPoint3& x, int c, int k) {
    int p = 0, q = 0;
    mesh.cell_side_vertices(p, q, c, k);
    double l = point_segment_distance_2d(x, mesh.pos[p], mesh.pos[q]);
    const int s = mesh.validsides ? mesh.sidix(c, k) : 0;
    if (s > 0 && (mesh.sideflags[s] & SideFlag::WARPED) && s <= mesh.bulge.length()) {
        const DPoint3& b = mesh.bulge[s];
        l = std::max(l - std::sqrt(b.x * b.x + b.y * b.y), kWarpedFloor * l);
    }
    return l;
}

bool straight_edge(const Edge& edge) { return edge.shape == shape_line && !(edge.flags & edge_curve); }

}  // namespace

int CompMesh::evaluate_swapside(double& weight, int side) {
    TRACE_OWNED("CompRefine_2d::evaluate_swapside", thread);
    if (!(sideflags[side] & SideFlag::LIVE)) return DEADSIDE;
    const int b = sidecells(side, 1), a = sidecells(side, 2);
    // A negative entry is a link across a periodic or contact boundary, where each cell
    // keeps its own side: there is no quadrilateral to swap in.
    if (a <= 0 || b <= 0) return NOTINTERIOR;
    for (int c : {b, a})
        if (!(cellflags[c] & CellFlag::LIVE)) report_dead_cell_reference("side", side, c);
    if (cellreg[a] != cellreg[b]) return MATERIALBOUNDARY;
    if (!region_reconnects(a, reconnect_op::swap)) return FLAGOFF;

    const int edge = sbdid[side];
    if (edge > 0) {
        if (domain && edge <= domain->edges.count() && domain->edges[edge].bcset > 0) return BADBOUNDARY;
        mesh_messages::write_log(trace_scope_.context(), format_text("Side %d Removed from Edge %d by Relink\n", side, edge));
        sbdid[side] = 0;
        sidekind[side] = NodeKind::Interior;
        relinked_edges.find_or_push(edge);
    }

    const int kb = side_slot(b, side), ka = side_slot(a, side);
    if (ka == 0 || kb == 0) return NOTINTERIOR;
    int p1 = 0, p2 = 0;
    cell_side_vertices(p1, p2, b, kb);
    const int apex_b = nodix(b, kb), apex_a = nodix(a, ka);
    const double dt = reconnect_motion::time_step(run());
    const SquaredLength g = squared_length(*this, apex_b, apex_a, dt);
    const SquaredLength h = squared_length(*this, p1, p2, dt);
    if (g.ahead > h.ahead) return WORSELENGTH;
    DPoint2 crossing;
    if (!segment_intersection_2d(pos[p1], pos[p2], pos[apex_b], pos[apex_a], crossing, kCrossingMargin))
        return CONCAVE;
    const PDEData* job = run();
    weight = std::max(h.ahead / g.ahead, h.now / g.now) / kSwapMargin * (job ? job->swaptrigger : 1);
    return RECONNECTOK;
}

// A side with one cell on a domain edge is split with that cell alone, so boundary
// sides are candidates as well as sides between two regions. A side on a periodic or
// contact boundary is not: its cell's neighbour there is a link to the other image,
// which would have to be split in step.
int CompMesh::evaluate_splitside(double& weight, int side) {
    TRACE_OWNED("CompRefine_2d::evaluate_splitside", thread);
    if (!(sideflags[side] & SideFlag::LIVE)) return DEADLEG;
    if (sidekind[side] != NodeKind::Edge) return BLOCKED;
    bool linked = (sideflags[side] & (SideFlag::PBC | SideFlag::JBC)) != 0;
    for (int i = 1; i <= 2; ++i) {
        const int c = sidecells(side, i);
        if (c <= 0) continue;
        if (!(cellflags[c] & CellFlag::LIVE)) report_dead_cell_reference("side", side, c);
        if (!region_reconnects(c, reconnect_op::split)) return FLAGOFF;
        const int k = side_slot(c, side);
        if (k > 0 && nabor(c, k) < 0) linked = true;
    }
    if (linked) return BADBOUNDARY;

    int p1 = 0, p2 = 0;
    side_vertices(p1, p2, side);
    double length = point_math::distance(pos[p1], pos[p2]);
    if (sideflags[side] & SideFlag::WARPED) length *= kWarpedLength;
    const PDEData* job = run();
    weight = 0.5 * length / (0.5 * (nodescale[p1] + nodescale[p2])) * (job ? job->splittrigger : 1);
    return RECONNECTOK;
}

int CompMesh::evaluate_purge_2dnode(double& weight, int node) {
    TRACE_OWNED("CompRefine_2d::evaluate_purge_2dnode", thread);
    if (!(nodeflags[node] & NodeFlag::LIVE)) return DEADNODE;
    switch (nodekind[node]) {
        case NodeKind::Interior: break;
        case NodeKind::Edge: {
            // Only a node inside one material, on a straight edge between two regions,
            // can go without changing the domain. A node of a contact or periodic
            // boundary has an image whose cells would have to change with it.
            const int id = nbdid[node];
            if (!domain || id < 1 || id > domain->edges.count()) return NOTINTERIOR;
            const Edge& edge = domain->edges[id];
            if (edge.flags & (edge_jump | edge_periodic)) return NOTINTERIOR;
            const int left = edge.leftregion, right = edge.rightregion;
            if (left < 1 || right < 1 || left > domain->regions.count() || right > domain->regions.count())
                return NOTINTERIOR;
            if (!straight_edge(edge)) return NOTFLAT;
            if (domain->regions[left].material != domain->regions[right].material) return NOTINTERIOR;
            break;
        }
        default: return NOTINTERIOR;
    }
    for (int e : nodecells[node]) {
        if (e <= 0) continue;
        if (!(cellflags[e] & CellFlag::LIVE)) report_dead_cell_reference("node", node, e);
        if (!region_reconnects(e, reconnect_op::purge)) return FLAGOFF;
    }

    double d = kFar;
    for (int e : nodecells[node]) {
        if (e <= 0) continue;
        const int k = node_slot(e, node);
        if (k == 0) continue;
        d = std::min(d, distance_to_side(*this, pos[node], e, k));
        if (xcircles[e].area < 0) d *= kInvertedNear;
    }
    const PDEData* job = run();
    weight = nodescale[node] / d / 3 * (job ? job->purgetrigger : 1);
    return RECONNECTOK;
}

int CompMesh::evaluate_insert_2dnode(double& weight, int cell) {
    TRACE_OWNED("CompRefine_2d::evaluate_insert_2dnode", thread);
    if (!(cellflags[cell] & CellFlag::LIVE)) return DEADCELL;
    if (!region_reconnects(cell, reconnect_op::insert)) return FLAGOFF;
    const TriQuality& q = circles[cell];
    if (q.area < 0) return INVERTED;
    const double aspect = side_of(q, q.longest) / side_of(q, q.shortest);
    const PDEData* job = run();
    weight = q.area / refarea[cell] * aspect * 0.5 * (job ? job->inserttrigger : 1);
    return RECONNECTOK;
}

int CompMesh::evaluate_recenter_2dnode(double& weight, int node) {
    TRACE_OWNED("CompRefine_2d::evaluate_recenter_2dnode", thread);
    if (!(nodeflags[node] & NodeFlag::LIVE)) return DEADNODE;
    if (nodekind[node] != NodeKind::Interior) return NOTINTERIOR;
    double smallest = kFar, largest = 0;
    for (int e : nodecells[node]) {
        if (e <= 0) continue;
        if (!(cellflags[e] & CellFlag::LIVE)) report_dead_cell_reference("node", node, e);
        if (!region_reconnects(e, reconnect_op::recenter)) return FLAGOFF;
        smallest = std::min(smallest, circles[e].ratio);
        largest = std::max(largest, circles[e].ratio);
    }
    weight = largest / smallest * kRecenterTrigger;
    return RECONNECTOK;
}
