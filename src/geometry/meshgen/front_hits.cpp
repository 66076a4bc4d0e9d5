// FrontMesh, triangle fronts: the faces ahead of a point along a ray (the hit searches)
// and whether a front edge pierces a triangle an operation is about to make (the
// crossing tests). Both look at the nodes of the gathered node boxes; a front without
// boxes has every live node examined, slower but with the same answers.
#include <algorithm>
#include <cmath>

#include "baselib/numerics/point_math.h"
#include "geometry/meshgen/front_crossing.h"
#include "geometry/meshgen/front_mesh.h"

using namespace point_math;

namespace {

// Calls visit(m) for every node listed in the gathered boxes, or for every live node
// when the front has no boxes. visit returns true to stop the walk.
template <typename Visit>
bool for_gathered_nodes(const FrontMesh& front, Visit visit) {
    if (!front.boxes_built) {
        for (int m = 1; m <= front.nnodes; ++m)
            if ((front.nodeflags[m] & NodeFlag::LIVE) && visit(m)) return true;
        return false;
    }
    for (const LVector* box : front.nodeboxes.hits())
        for (int m : *box)
            if (m >= 1 && m <= front.nnodes && visit(m)) return true;
    return false;
}

bool is_excluded(const FrontMesh& front, int node, const int* parents, int count) {
    const int p = front.parent[node];
    return std::find(parents, parents + count, p) != parents + count;
}

}  // namespace

double FrontMesh::hit_cell(int cell, const DPoint3& origin, const DPoint3& dir, double reach, double tol) {
    return facedata[cell].ray_hit(origin, dir, true, reach, tol);
}

void FrontMesh::near_cells(int node, LVector2& record, const LVector& ring) {
    if (record.length() < 2) record.Resize(2, 2);
    LVector& own = record[1];
    LVector& others = record[2];
    own.resize(0);
    others.resize(0);
    for (int c : nodecells[node]) own.find_or_push(c);
    for (int r : ring)
        for (int c : nodecells[r])
            if (!own.find(c)) others.find_or_push(c);
}

void FrontMesh::find_hits_k(int cell, const DPoint3& dir, double scale) {
    const DPoint3 origin = point_math::scaled(add(add(pos[nodix(cell, 1)], pos[nodix(cell, 2)]), pos[nodix(cell, 3)]), 1.0 / 3);
    hitcells.resize(0);
    hitdist.resize(0);
    if (boxes_built) nodeboxes.gather(add_scaled(origin, scale, dir), true);
    cellmark.resize(ncells, ncells);
    cellmark.clear_all();
    for_gathered_nodes(*this, [&](int m) {
        for (int f : nodecells[m]) {
            if (cellmark.test(f) || !(cellflags[f] & CellFlag::LIVE)) continue;
            cellmark.set(f);
            const double d = hit_cell(f, origin, dir, 3 * scale, 0.5);
            if (d < 3 * scale) {
                hitcells.push(f);
                hitdist.push(d / scale);
            }
        }
        return false;
    });
}

void FrontMesh::find_hits(int node) {
    const DPoint3 origin = pos[node];
    const DPoint3 dir = protodir[node];
    const double scale = protoscale[node];
    near_cells(node, nearcells, nearset[node]);
    hitcells.resize(0);
    hitdist.resize(0);
    if (boxes_built) nodeboxes.gather(protopos[node], true);
    cellmark.resize(ncells, ncells);
    cellmark.clear_all();
    const LVector& own = nearcells[1];
    for_gathered_nodes(*this, [&](int m) {
        for (int f : nodecells[m]) {
            if (cellmark.test(f) || !(cellflags[f] & CellFlag::LIVE) || own.find(f)) continue;
            cellmark.set(f);
            const double d = hit_cell(f, origin, dir, 3 * scale, 0.5);
            if (d < 3 * scale) {
                hitcells.push(f);
                hitdist.push(d / scale);
            }
        }
        return false;
    });
}

namespace {

// The crossing test on the triangle (p, q, r) with the parents excluded.
bool pierced(FrontMesh& front, const DPoint3& p, const DPoint3& q, const DPoint3& r, const int* parents, int count,
             bool in_plane) {
    EdgeCrossing crossing;
    crossing.set(p, q, r, in_plane);
    return for_gathered_nodes(front, [&](int m) {
        if (!(front.nodeflags[m] & NodeFlag::LIVE) || is_excluded(front, m, parents, count)) return false;
        const double sm = crossing.plane.distance(front.pos[m]);
        for (int k : front.nearset[m])
            if (k > m && !is_excluded(front, k, parents, count) && crossing.pierces(front.pos[m], sm, front.pos[k]))
                return true;
        return false;
    });
}

}  // namespace

bool FrontMesh::cut_cell(int a, int b, int c) {
    const int parents[3] = {parent[a], parent[b], parent[c]};
    return pierced(*this, pos[a], pos[b], pos[c], parents, 3, true);
}

bool FrontMesh::cut_cellp(int a, int b, const DPoint3& point) {
    const int parents[2] = {parent[a], parent[b]};
    return pierced(*this, pos[a], pos[b], point, parents, 2, false);
}
