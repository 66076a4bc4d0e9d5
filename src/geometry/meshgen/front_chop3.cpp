// FrontMesh, triangle fronts: chopping. A taco whose closing leg a-d would pass right by
// the middle of another front edge has that edge split first, in the front and in the
// target, so that the gap closes later on two shorter legs.
#include <algorithm>
#include <cstdio>

#include "baselib/numerics/point_math.h"
#include "baselib/runtime/report_flags.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/meshgen/front_mesh.h"
#include "run/global_data.h"
#include "run/pde_data.h"

using namespace point_math;

namespace {

// An edge is split when its middle lies within this share of the shorter of the leg
// and the edge from the leg's middle.
constexpr double kCrossingShare = 0.1;
// The run context checks in when the low bits of the pick counter are all 0.
constexpr uint16_t kCheckInMask = 0x0FFF;

DPoint3 middle(const DPoint3& a, const DPoint3& b) { return point_math::scaled(add(a, b), 0.5); }

double longest_front_edge(const FrontMesh& front) {
    double longest = 0;
    for (int f = 1; f <= front.ncells; ++f) {
        if (!(front.cellflags[f] & CellFlag::LIVE)) continue;
        for (int k = 1; k <= 3; ++k)
            longest = std::max(longest, distance(front.pos[front.nodix(f, k)], front.pos[front.nodix(f, k % 3 + 1)]));
    }
    return longest;
}

}  // namespace

namespace {

// The edge whose middle lies nearest the middle of a closing leg: the first of equal
// distances in the order of the faces and their edges, as a scan of every face meets them.
struct NearestEdge {
    double t = 1e300;
    int face = 0, edge = 0, u = 0, v = 0;
    void consider(const FrontMesh& front, int f, int a, int d, const DPoint3& M) {
        for (int k = 1; k <= 3; ++k) {
            // Each edge once: from the face of the higher number.
            if (front.nabor(f, k) >= f) continue;
            const int p = front.nodix(f, k % 3 + 1), q = front.nodix(f, (k + 1) % 3 + 1);
            if (p == a || p == d || q == a || q == d) continue;
            const double here = distance(middle(front.pos[p], front.pos[q]), M);
            if (here < t || (here == t && (f < face || (f == face && k < edge))))
                t = here, face = f, edge = k, u = p, v = q;
        }
    }
};

}  // namespace

int FrontMesh::split_crossing_edge(Taco& taco) {
    const int a = taco.tip_a, d = taco.tip_d;
    const double L = distance(pos[a], pos[d]);
    const DPoint3 M = middle(pos[a], pos[d]);
    auto skipped = [&](int f) { return !(cellflags[f] & CellFlag::LIVE) || f == taco.cell1 || f == taco.cell2; };
    NearestEdge nearest;
    // Only an edge whose middle lies within 0.1 L of M can be split. When every edge
    // with such a middle has a node in the boxes gathered about M, the boxes find the
    // edge a scan of every face would; else every face is scanned.
    const bool boxed = boxes_built && nodeboxes.nx > 0 && chop_edge_limit > 0 &&
                       kCrossingShare * L + 0.5 * chop_edge_limit <= nodeboxes.reach * nodeboxes.delta;
    if (boxed) {
        nodeboxes.gather(M, true);
        cellmark.resize(ncells, ncells);
        cellmark.clear_all();
        for (const LVector* box : nodeboxes.hits())
            for (int m : *box) {
                if (m < 1 || m > nnodes) continue;
                for (int f : nodecells[m]) {
                    if (cellmark.test(f) || skipped(f)) continue;
                    cellmark.set(f);
                    nearest.consider(*this, f, a, d, M);
                }
            }
        if (!(nearest.t < kCrossingShare * L)) return 0;
    } else {
        for (int f = 1; f <= ncells; ++f)
            if (!skipped(f)) nearest.consider(*this, f, a, d, M);
    }
    const int u = nearest.u, v = nearest.v;
    if (u == 0 || target->shared_face(parent[u], parent[v]) >= 1) return 0;
    const double e = distance(pos[u], pos[v]);
    if (!(nearest.t < kCrossingShare * std::min(L, e))) return 0;
    const int pu = parent[u], pv = parent[v];
    // A leg that no tetrahedron holds yet is on the border the region was given: it
    // stays whole, so that the region keeps the surface mesh it shares.
    if (target->common_cell(pu, pv) == 0) return 0;
    CellEnvironment& level = push_splitstack(0);
    const int n = bisect_side2(u, v);
    if (n == 0) {
        pop_splitstack();
        return 0;
    }
    node_resize();
    nodescale[n] = spacing_at(pos[n]);
    box_node(n);
    LVector work;
    target->nabor_node_cells(pu, work);
    target->nabor_node_cells(pv, work);
    int m = target->split_leg_by_nodes(pu, pv, level);
    if (m == 0) m = target->new_node(pos[n], region);
    if (target->scaled) target->nodescale[m] = nodescale[n];
    parent[n] = m;
    cell_resize();
    for (int f : nodecells[n]) face_data(f);
    for (int f : nodecells[n]) rebuild_tacos(f);
    node_nabors(nearset[n], n);
    for (int r : nearset[n]) rebuild_vertex(r);
    rebuild_vertex(n);
    pop_splitstack();
    return n;
}

int FrontMesh::split_crossing_edge4(int a, int b, int c, int d) {
    Taco taco;
    create_taco(taco, a, b, c, d);
    return split_crossing_edge(taco);
}

bool FrontMesh::chop_taco(Taco& taco) {
    if (taco.angle > max_taco_angle) return false;
    return split_crossing_edge(taco) > 0;
}

int FrontMesh::chopup() {
    TRACE_OWNED("FrontMesh::chopup", trace_thread);
    const uint32_t started = GlobalData::elapsed_ms(0);
    node_resize();
    cell_resize();
    build_tacos();
    // Splits only shorten edges: the longest edge now bounds them all while the pass runs.
    chop_edge_limit = longest_front_edge(*this);
    int total = 0;
    uint16_t picks = 0;
    Taco taco;
    while (pick_taco(taco)) {
        const int face = taco.cell1, edge = taco.side1;
        const bool split = chop_taco(taco);
        tacoflag(face, edge) = 0;
        total += split ? 1 : 0;
        if ((picks & kCheckInMask) == 0)
            if (PDEData* r = run()) r->checkpoint();
        ++picks;
    }
    chop_edge_limit = 0;
    if (report_flags::timing())
        if (FILE* log = log_file())
            std::fprintf(log, "CHOPUP TIME = %d MS\n", static_cast<int>(GlobalData::elapsed_ms(started)));
    return total;
}
