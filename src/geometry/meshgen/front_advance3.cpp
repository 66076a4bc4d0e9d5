// FrontMesh, triangle fronts: the advance. A front node moves into the volume onto a new
// target node (or a free node of the domain) one step ahead, and each of its faces
// writes the tetrahedron on its parents and that apex; the front keeps its topology. A
// step that would come too close to the front ahead is shortened or refused, and with
// the tunnel allowed a face may instead bridge to a face that looks back at it.
#include <algorithm>
#include <cmath>

#include "baselib/numerics/point_math.h"
#include "baselib/runtime/error_raisers.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/meshgen/front_mesh.h"

using namespace point_math;

namespace {

// A free target node is taken as apex within this total distance, of the node's step.
constexpr double kFreeNodeReach = 1.4;
// Above this normalised hit distance the step stays as it is.
constexpr double kFarHit = 2;
// With a free apex a hit at or below this refuses the advance.
constexpr double kApexHit = 1.75;
// Below this hit distance the tunnel is tried.
constexpr double kTunnelHit = 1.5;
// The volume tests take this share of the regular tetrahedron's volume.
constexpr double kFlatShare = 0.01;
// The tunnel's faces must look at each other this squarely (cosine of their normals).
constexpr double kFacingCosine = -0.7;
// The tunnel's pairs may lie this far apart in all, of the step.
constexpr double kTunnelReach = 1.5;

bool live_node(const FrontMesh& front, int n) { return (front.nodeflags[n] & NodeFlag::LIVE) != 0; }
bool live_cell(const FrontMesh& front, int c) { return (front.cellflags[c] & CellFlag::LIVE) != 0; }

// Calls visit(m) for the nodes of the gathered boxes, or every live node without boxes.
template <typename Visit>
bool any_gathered_node(const FrontMesh& front, Visit visit) {
    if (!front.boxes_built) {
        for (int m = 1; m <= front.nnodes; ++m)
            if (live_node(front, m) && visit(m)) return true;
        return false;
    }
    for (const LVector* box : front.nodeboxes.hits())
        for (int m : *box)
            if (m >= 1 && m <= front.nnodes && visit(m)) return true;
    return false;
}

// The free node of the domain nearest the way from the node to its proposed point (the
// first of equal sums), with the sum; 0 without one.
int nearest_free_node(const FrontMesh& front, int node, double& best) {
    best = 1e300;
    if (!front.free_nodes) return 0;
    int found = 0;
    for (int t : *front.free_nodes) {
        const DPoint3& at = front.target->pos[t];
        const double w = distance(front.pos[node], at) + distance(front.protopos[node], at);
        if (w < best) best = w, found = t;
    }
    return found;
}

// Every face of the node keeps a tetrahedron on its parents and the point of at least
// the volume.
bool faces_stand_clear(const FrontMesh& front, int node, const DPoint3& apex, double least) {
    const CompMesh& target = *front.target;
    for (int f : front.nodecells[node]) {
        const DPoint3& a = target.pos[front.parent[front.nodix(f, 1)]];
        const DPoint3& b = target.pos[front.parent[front.nodix(f, 2)]];
        const DPoint3& c = target.pos[front.parent[front.nodix(f, 3)]];
        if (CoreMesh::tet_volume(a, b, c, apex) < least) return false;
    }
    return true;
}

// No other face of the gathered nodes lies within reach in front of the point.
bool ahead_is_clear(FrontMesh& front, int node, const DPoint3& point, double reach) {
    front.cellmark.resize(front.ncells, front.ncells);
    front.cellmark.clear_all();
    for (int f : front.nodecells[node]) front.cellmark.set(f);
    return !any_gathered_node(front, [&](int m) {
        for (int g : front.nodecells[m]) {
            if (front.cellmark.test(g) || !live_cell(front, g)) continue;
            front.cellmark.set(g);
            DPoint3 foot;
            if (front.facedata[g].distance(foot, point, true, false) < reach) {
                ++front.near_rejects;
                return true;
            }
        }
        return false;
    });
}

// No front edge pierces a triangle between two consecutive ring nodes and the point.
bool ring_is_uncut(FrontMesh& front, int node, const DPoint3& point) {
    const LVector& ring = front.nearset[node];
    const int n = ring.length();
    for (int k = 1; k <= n; ++k) {
        const int a = ring[k], b = ring[k % n + 1];
        if (front.boxes_built) {
            front.nodeboxes.gather(front.pos[a], true);
            front.nodeboxes.gather(front.pos[b], false);
        }
        if (front.cut_cellp(a, b, point)) return false;
    }
    return true;
}

// After faces around the nodes changed: their records, rings and vertex data, then
// those of the ring nodes.
void refresh_vertices(FrontMesh& front, const int* nodes, int count) {
    for (int i = 0; i < count; ++i) front.nodal_face_data(nodes[i]);
    for (int i = 0; i < count; ++i) front.vertex_data(nodes[i]);
    LVector& rings = front.vertex_work;
    rings.resize(0);
    for (int i = 0; i < count; ++i)
        for (int r : front.nearset[nodes[i]]) rings.find_or_push(r);
    for (int r : rings) front.vertex_data(r);
}

}  // namespace

int FrontMesh::advance3d(int node, bool tunnel) {
    // A node that no front face holds any more has nothing to advance: moving it would
    // only leave a mesh node without cells behind, and count as progress each time.
    if (nodecells[node].length() == 0) return 0;
    if (solidang[node] > 0.667) return 0;
    double free_distance = 0;
    const int free = nearest_free_node(*this, node, free_distance);
    const int apex = free > 0 && free_distance < kFreeNodeReach * protoscale[node] ? free : 0;
    if (apex > 0) {
        protopos[node] = target->pos[apex];
        DPoint3 dir = sub(protopos[node], pos[node]);
        const double length = norm(dir);
        protodir[node] = length > 0 ? point_math::scaled(dir, 1 / length) : dir;
    }
    find_hits(node);
    double c = 1e300;
    for (double d : hitdist) c = std::min(c, d);
    if (c < min_hit) return 0;
    double f = protoscale[node], D = f;
    if (c <= kFarHit) {
        if (apex > 0) {
            if (c <= kApexHit) return 0;
        } else {
            if (tunnel && c < kTunnelHit) {
                if (advance_tunnel(node)) return 1;
            }
            f = c * 0.5 * protoscale[node];
            protopos[node] = add_scaled(pos[node], f, protodir[node]);
            D = protoscale[node] = spacing_at(pos[node]);
        }
    }
    const DPoint3 point = protopos[node];
    if (!faces_stand_clear(*this, node, point, kFlatShare * kRegularTetVolume * D * D * D)) return 0;
    // The clearance test reads the boxes the hit search gathered.
    if (!ahead_is_clear(*this, node, point, f * near_factor)) return 0;
    if (!ring_is_uncut(*this, node, point)) return 0;
    int o = apex;
    if (o > 0) {
        LVector& list = *free_nodes;
        list.remove_at(list.find(o));
    } else {
        o = target->new_node(point, region);
    }
    for (int face : nodecells[node]) {
        const int cell = target->new_cell3d(parent[nodix(face, 1)], parent[nodix(face, 2)], parent[nodix(face, 3)], o,
                                            region);
        if (target->has_sbdid_tags) target->sbdid_tags(cell, 4) = static_cast<int16_t>(facetag[face]);
        facetag[face] = 0;
    }
    pos[node] = point;
    const double h = spacing_at(point);
    nodescale[node] = h;
    if (target->scaled) target->nodescale[o] = h;
    parent[node] = o;
    if (boxes_built) {
        const int key = nodeboxes.move(node, node_key(node), point);
        nodeboxloc[3 * node - 2] = static_cast<uint8_t>(key & 0xFF);
        nodeboxloc[3 * node - 1] = static_cast<uint8_t>(key >> 8 & 0xFF);
        nodeboxloc[3 * node] = static_cast<uint8_t>(key >> 16 & 0xFF);
    }
    if (link_checking()) link_check("ADVANCE", node);
    const int moved[1] = {node};
    refresh_vertices(*this, moved, 1);
    return 1;
}

namespace {

// The pairing of a face d of the node with a facing front face a: a's nodes from slot j.
struct TunnelPair {
    int d = 0;
    int a = 0;
    int j = 0;
    double H = 1e300;
};

int slot_after(int j, int steps) { return (j - 1 + steps) % 3 + 1; }

bool share_a_node(const FrontMesh& front, int f, int g) {
    for (int k = 1; k <= 3; ++k)
        if (front.node_slot(g, front.nodix(f, k))) return true;
    return false;
}

// The face of smallest normalised hit distance ahead of face d, with that distance. The
// hit search admits rays that pass just outside a face: of equal distances (a sheet
// parallel to d) the face the ray from d's centroid passes through is taken.
int nearest_hit(FrontMesh& front, int d, const DPoint3& dir, double scale, double& least) {
    least = 1e300;
    int best = 0;
    bool through = false;
    const DPoint3 origin = point_math::scaled(
        add(add(front.pos[front.nodix(d, 1)], front.pos[front.nodix(d, 2)]), front.pos[front.nodix(d, 3)]), 1.0 / 3);
    for (int i = 1; i <= front.hitcells.length(); ++i) {
        const int a = front.hitcells[i];
        const double h = front.hitdist[i];
        if (h > least || (h == least && through)) continue;
        const double reach = 3 * scale;   // that of the hit search
        const bool inside = front.facedata[a].ray_hit(origin, dir, true, reach, 0) < reach;
        if (h < least || inside) least = h, best = a, through = inside;
    }
    return best;
}

TunnelPair best_tunnel(FrontMesh& front, int node) {
    TunnelPair best;
    const double scale = front.protoscale[node];
    for (int d : front.nodecells[node]) {
        front.find_hits_k(d, front.protodir[node], scale);
        double least = 0;
        const int a = nearest_hit(front, d, front.protodir[node], scale, least);
        if (a == 0 || least > 1 || share_a_node(front, d, a)) continue;
        if (dot(front.facedata[d].N, front.facedata[a].N) > kFacingCosine) continue;
        const DPoint3& d1 = front.pos[front.nodix(d, 1)];
        const DPoint3& d2 = front.pos[front.nodix(d, 2)];
        const DPoint3& d3 = front.pos[front.nodix(d, 3)];
        for (int j = 1; j <= 3; ++j) {
            const DPoint3& a0 = front.pos[front.nodix(a, j)];
            const DPoint3& a1 = front.pos[front.nodix(a, slot_after(j, 1))];
            const DPoint3& a2 = front.pos[front.nodix(a, slot_after(j, 2))];
            const double H = std::sqrt(norm2(sub(d1, a0)) + norm2(sub(d2, a2)) + norm2(sub(d3, a1)));
            if (H / scale <= kTunnelReach && H < best.H) best = {d, a, j, H};
        }
    }
    return best;
}

// Whether two node lists have a node in common.
bool meet(const LVector& x, const LVector& y) {
    for (int n : x)
        if (y.find(n)) return true;
    return false;
}

}  // namespace

bool FrontMesh::advance_tunnel(int node) {
    const TunnelPair best = best_tunnel(*this, node);
    if (best.d == 0) return false;
    const int d = best.d, a = best.a;
    const int x1 = nodix(a, best.j), x2 = nodix(a, slot_after(best.j, 2)), x3 = nodix(a, slot_after(best.j, 1));
    const int d1 = nodix(d, 1), d2 = nodix(d, 2), d3 = nodix(d, 3);
    for (int x : {x1, x2, x3})
        for (int y : {d1, d2, d3})
            if (common_cell(x, y) > 0) return false;
    LVector xs, ds;
    for (int x : {x1, x2, x3})
        for (int r : nearset[x]) xs.find_or_push(r);
    for (int y : {d1, d2, d3})
        for (int r : nearset[y]) ds.find_or_push(r);
    if (meet(xs, ds)) return false;
    const CompMesh& t = *target;
    auto P = [&](int n) -> const DPoint3& { return t.pos[parent[n]]; };
    const double V1 = tet_volume(P(x1), P(x3), P(x2), P(d1));
    const double V2 = tet_volume(P(d2), P(x2), P(x3), P(d1));
    const double V3 = tet_volume(P(d1), P(d2), P(d3), P(x3));
    const double s = protoscale[node];
    if (std::min({V1, V2, V3}) < kFlatShare * kRegularTetVolume * s * s * s) return false;
    const int T1 = target->new_cell3d(parent[x1], parent[x3], parent[x2], parent[d1], region);
    target->new_cell3d(parent[d2], parent[x2], parent[x3], parent[d1], region);
    const int T3 = target->new_cell3d(parent[d1], parent[d2], parent[d3], parent[x3], region);
    if (target->has_sbdid_tags) {
        target->sbdid_tags(T1, 4) = static_cast<int16_t>(facetag[a]);
        target->sbdid_tags(T3, 4) = static_cast<int16_t>(facetag[d]);
    }
    facetag[a] = facetag[d] = 0;
    delete_cell(a);
    delete_cell(d);
    const int walls[6][3] = {{x3, x2, d2}, {x3, d2, d3}, {x3, d1, x1}, {x3, d3, d1}, {x2, x1, d1}, {x2, d1, d2}};
    for (const auto& w : walls) new_cell2d(w[0], w[1], w[2], region);
    cell_resize();
    const int six[6] = {x1, x2, x3, d1, d2, d3};
    for (int n : six) naborize2(n);
    refresh_vertices(*this, six, 6);
    for (int n : six)
        for (int r : nearset[n]) linkable[r] = 0;
    return true;
}

void FrontMesh::merge_parents() {
    for (int a = 1; a < nnodes; ++a) {
        if (!live_node(*this, a)) continue;
        int k = a + 1;
        while (k <= nnodes && !(live_node(*this, k) && parent[k] == parent[a])) ++k;
        if (k > nnodes) continue;
        LVector cells;
        cells.assign(nodecells[k]);
        for (int f : cells) {
            replace_cell_node(f, k, a);
            new_nodecell(a, f);
        }
        nodecells[k].resize(0);
        nodeflags[k] &= static_cast<uint8_t>(~NodeFlag::LIVE);
        check_facing_cells(a, facetag);
    }
}
