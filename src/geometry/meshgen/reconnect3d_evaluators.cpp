// The evaluators of tetrahedral reconnection: whether an operator may act on a leg, a
// node or a cell, and with what weight. Each returns a RejectTag; on RECONNECTOK the
// weight ranks the candidate, and the scanners queue only weights above 1, so every
// trigger selector scales the point at which an operator starts to act.
#include <algorithm>
#include <cmath>

#include "baselib/numerics/planes.h"
#include "baselib/numerics/point_math.h"
#include "baselib/numerics/segments.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "geometry/domain/reconnect_ops.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/local_numbering.h"
#include "geometry/mesh/reconnect_codes.h"
#include "run/pde_data.h"

namespace ln = local_numbering;

namespace {

constexpr double kWarpedLength = 1.2;       // a curved leg counts this much longer
constexpr double kSwapJacobian = 1.6;       // a curved ring's Jacobian ratio over this asks for a swap
// Divides the largest of the three swap measures. With a swap trigger of 1 the weight passes 1
// when the Jacobian ratio exceeds 1.6 x 1.25 = 2, the length exceeds 5 times the nearest ring
// distance, or it exceeds 2.5 times the mean ring scale.
constexpr double kSwapScale = 1.25;
constexpr double kWarpedFloor = 0.1;        // a bulge shortens a distance to no less than this share
constexpr double kRecenterTrigger = 1;      // no selector sets the recentring multiplier
constexpr int kMostRecenterNeighbours = 15;
// Start value of the searches for a least distance; where nothing is found it stays, and a length
// divided by it is practically zero.
constexpr double kFar = 1e37;
// Any one of these flags on a leg of a domain edge refuses its swap.
constexpr uint8_t kConditionFlags = LegFlag::VBC | LegFlag::NBC | LegFlag::DBC | LegFlag::JBC | LegFlag::PBC;

bool live_leg(const CompMesh& mesh, int g) { return g >= 1 && g <= mesh.nlegs && (mesh.legflags[g] & LegFlag::LIVE); }
bool live_node(const CompMesh& mesh, int n) {
    return n >= 1 && n <= mesh.nnodes && (mesh.nodeflags[n] & NodeFlag::LIVE);
}
bool live_cell(const CompMesh& mesh, int c) {
    return c >= 1 && c <= mesh.ncells && (mesh.cellflags[c] & CellFlag::LIVE);
}

// A region number outside the domain's list counts as material 0.
int material_of_region(const Domain& domain, int r) {
    return r >= 1 && r <= domain.regions.count() ? domain.regions[r].material : 0;
}

// Whether domain face f has regions on both sides of different materials.
bool face_between_materials(const Domain* domain, int f) {
    if (!domain || f < 1 || f > domain->faces.count()) return false;
    const Face& face = domain->faces[f];
    // A face with a region on one side only, such as the outer boundary, does not count as a
    // material boundary.
    if (face.lreg <= 0 || face.rreg <= 0) return false;
    return material_of_region(*domain, face.lreg) != material_of_region(*domain, face.rreg);
}

bool curved_face(const Domain* domain, int f) {
    return domain && f >= 1 && f <= domain->faces.count() && domain->faces[f].curve;
}
bool curved_edge(const Domain* domain, int e) {
    return domain && e >= 1 && e <= domain->edges.count() && (domain->edges[e].flags & edge_curve);
}
const LVector* edge_faces(const Domain* domain, int e) {
    return domain && e >= 1 && e <= domain->edges.count() ? &domain->edges[e].faces : nullptr;
}

}  // namespace

// Gives FLAGOFF at the first cell whose region has the operator switched off; an empty list
// passes. The callers return any nonzero result as a refusal, so RECONNECTOK has to stay zero.
int CompMesh::region_switch_check(const LVector& cells, int op, const char* name, int entity) {
    for (int c : cells) {
        if (!live_cell(*this, c)) report_dead_cell_reference(name, entity, c);
        if (!region_reconnects(c, op)) return FLAGOFF;
    }
    return RECONNECTOK;
}

// Compares the leg with the mean scale of its ends and halves the ratio, so a straight leg weighs
// more than 1 once it is over twice that mean. Length 3 with scales 1 and 2 gives a ratio of 2 and
// a weight of 1 at trigger 1, which is not queued; the same leg curved gives 1.2 and is.
int CompMesh::evaluate_splitleg(double& weight, int leg) {
    if (!live_leg(*this, leg)) return DEADLEG;
    if (int refused = region_switch_check(legcells[leg], reconnect_op::split, "leg", leg)) return refused;
    int a = 0, b = 0;
    leg_vertices(a, b, leg);
    const double length = point_math::distance(pos[a], pos[b]);
    const double ratio = length / (0.5 * (nodescale[a] + nodescale[b]));
    const double warped = (legflags[leg] & LegFlag::WARPED) ? kWarpedLength : 1;
    weight = 0.5 * ratio * warped * run()->splittrigger;
    return RECONNECTOK;
}

int CompMesh::evaluate_swapleg(double& weight, int leg) {
    if (!live_leg(*this, leg)) return DEADLEG;
    switch (legkind[leg]) {
        case NodeKind::Edge: {
            if (legflags[leg] & kConditionFlags) return BCBOUNDARY;
            const LVector& cells = legcells[leg];
            for (int c : cells)
                if (cellmat[c] != cellmat[cells[1]]) return MATERIALBOUNDARY;
            break;
        }
        case NodeKind::Face:
            if (face_between_materials(domain, lbdid[leg])) return MATERIALBOUNDARY;
            break;
        case NodeKind::Interior: break;
        default: return BADBOUNDARY;
    }
    if (legcells[leg].length() > 0)
        if (int refused = region_switch_check(legcells[leg], reconnect_op::swap, "leg", leg)) return refused;

    int a = 0, b = 0;
    leg_vertices(a, b, leg);
    // Fills near1 and overwrites near2, so neither list may hold anything still needed here.
    ring_nodes(near1, a, b);
    double scales = 0, nearest = kFar;
    for (int n : near1) {
        scales += nodescale[n];
        // Measured to the leg between its ends, not to the endless line through them.
        nearest = std::min(nearest, point_segment_distance(pos[n], pos[a], pos[b]));
    }
    // Without ring nodes both this mean and the nearest distance are huge, which leaves the
    // Jacobian ratio to decide the weight.
    const double mean_scale = near1.length() > 0 ? scales / near1.length() : kFar;
    const double length = point_math::distance(pos[a], pos[b]);
    const double jr = leg_jacobian_ratio(a, b, leg);
    // The worst measure decides. Length 6, nearest 1, mean scale 2 and a Jacobian ratio of 1 give
    // 0.625, 1.5 and 1.5; the largest over 1.25 is 1.2, so the leg is queued at trigger 1.
    weight = std::max({jr / kSwapJacobian, 0.25 * length / nearest, 0.5 * length / mean_scale}) / kSwapScale *
             run()->swaptrigger;
    return RECONNECTOK;
}

int CompMesh::evaluate_purge_3dnode(double& weight, int node) {
    if (!live_node(*this, node)) return DEADNODE;
    const int id = nbdid[node];
    switch (nodekind[node]) {
        case NodeKind::Interior: break;
        case NodeKind::Face:
            if (curved_face(domain, id)) return NOTFLAT;
            if (face_between_materials(domain, id)) return NOTINTERIOR;
            break;
        case NodeKind::Edge:
            if (const LVector* faces = edge_faces(domain, id)) {
                // Curvature is tested on all faces of the edge before materials, so NOTFLAT is the
                // answer even when an earlier face divides two materials.
                for (int f : *faces)
                    if (curved_face(domain, f)) return NOTFLAT;
                for (int f : *faces)
                    if (face_between_materials(domain, f)) return NOTINTERIOR;
            }
            break;
        default: return NOTINTERIOR;
    }
    if (int refused = region_switch_check(nodecells[node], reconnect_op::purge, "node", node)) return refused;

    double nearest = kFar, jacobians = 0;
    // In each cell around the node the face opposite it is a wall of the cavity a purge would
    // leave; the nearest wall sets the weight.
    for (int t : nodecells[node]) {
        const int w = node_slot(t, node);
        int p = 0, q = 0, r = 0;
        cell_face_vertices(p, q, r, t, w);
        DPoint3 foot;
        const double F = std::fabs(triangle_distance(foot, pos[node], pos[p], pos[q], pos[r], true, true));
        double reach = F;
        const int s = validsides ? sidix(t, w) : 0;
        if (s > 0 && (sideflags[s] & SideFlag::WARPED)) {
            double bulges = 0;
            for (int k : ln::kFaceLegs[w]) {
                const int g = legix(t, k);
                if (g > 0 && g <= bulge.length()) bulges = std::max(bulges, point_math::norm(bulge[g]));
            }
            // A bulging face may come closer to the node than its flat triangle, so the largest
            // leg bulge is taken off. The floor keeps the distance above zero for the division
            // below: F = 2 with a bulge of 1.9 would leave 0.1 and is held at 0.2.
            reach = std::max(F - bulges, kWarpedFloor * F);
            const double straight = nodal_jacobian(t, 0);
            for (int v = 1; v <= 4; ++v)
                if (v != w) jacobians = std::max(jacobians, straight / nodal_jacobian(t, v));
        }
        nearest = std::min(nearest, reach);
    }
    // At trigger 1 a node is queued when its nearest wall is closer than a third of its scale, or
    // when the Jacobian quotient of a curved cell exceeds 2. Scale 6 with a wall at distance 1
    // gives 2.
    weight = std::max(0.5 * jacobians, nodescale[node] / nearest / 3) * run()->purgetrigger;
    return RECONNECTOK;
}

int CompMesh::evaluate_insert_3dnode(double& weight, int cell) {
    if (!live_cell(*this, cell)) return DEADCELL;
    // Only the neighbours' switches are read: a cell of a region without insertion may
    // still take a node that its neighbours' regions allow.
    for (int k = 1; k <= 4; ++k) {
        const int d = nabor(cell, k);
        // No cell lies across this face, so there is no switch to read.
        if (d <= 0) continue;
        if (!region_reconnects(d, reconnect_op::insert)) return FLAGOFF;
        if (!live_cell(*this, d)) report_dead_cell_reference("cell", cell, d);
    }
    double scales = 0;
    for (int k = 1; k <= 4; ++k) scales += nodescale[nodix(cell, k)];
    const double jr = (cellflags[cell] & CellFlag::WARPED) ? jacobian_ratio(cell) : 1;
    const TetQuality& q = quality_of(cell);
    // Halved, so at trigger 1 one measure must exceed 2: a longest edge over twice the mean scale,
    // a Ratio over 20, or a Jacobian ratio over 2. Edge 6, mean scale 2, Ratio 10 and a straight
    // cell give 3, 1 and 1, hence 1.5.
    weight = 0.5 * std::max({q.edge[q.longest] / (scales / 4), q.Ratio / 10, jr}) * run()->inserttrigger;
    return RECONNECTOK;
}

int CompMesh::evaluate_recenter_3dnode(double& weight, int node) {
    if (!live_node(*this, node)) return DEADNODE;
    switch (nodekind[node]) {
        case NodeKind::Joint: return NOTINTERIOR;
        case NodeKind::Edge:
            // The recentring moves the node to a weighted mean of its neighbours, which stays on a
            // straight edge or a flat face but would leave a curved one.
            if (curved_edge(domain, nbdid[node])) return NOTFLAT;
            break;
        case NodeKind::Face:
            if (curved_face(domain, nbdid[node])) return NOTFLAT;
            break;
        default: break;
    }
    if (int refused = region_switch_check(nodecells[node], reconnect_op::recenter, "node", node)) return refused;
    node_nabors(near1, node);
    if (near1.length() > kMostRecenterNeighbours) return BUSYCELL;
    double most = 0, least = kFar;
    for (int q : near1) {
        const double d = point_math::distance(pos[node], pos[q]) / nodescale[q];
        most = std::max(most, d);
        least = std::min(least, d);
    }
    // Each distance is counted in the neighbour's own scale, and the spread between farthest and
    // nearest must exceed 3. Scaled distances of 4 and 1 give 1.33, which is queued.
    weight = near1.length() > 0 ? most / least / 3 * kRecenterTrigger : 0;
    return RECONNECTOK;
}

// Keeps the neighbours of a that are also neighbours of b, without the two ends. It uses near2 for
// the neighbours of b, so the caller must pass another list.
void CompMesh::ring_nodes(LVector& list, int a, int b) {
    node_nabors(list, a);
    node_nabors(near2, b);
    int kept = 0;
    for (int i = 1; i <= list.length(); ++i) {
        const int n = list[i];
        // Packed in place: kept never passes i, so no entry is overwritten before it is read.
        if (n != a && n != b && near2.find(n)) list[++kept] = n;
    }
    list.resize(kept);
}
