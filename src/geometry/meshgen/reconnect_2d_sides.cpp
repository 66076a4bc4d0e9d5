// The side and cell operators of 2D reconnection: diagonal swap, side split and node
// insertion. Each re-checks what it needs and returns a RejectTag with the mesh left as
// it was, or changes the topology between loading the old cells with their values and
// letting interpolate_split recompute exactly the dofs the change made or moved, so
// that the field keeps its values; the changed cells go into the relinked sets, which
// keeps later candidates of the same pass off them.
#include <algorithm>

#include "baselib/containers/tri_quality.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/element.h"
#include "geometry/mesh/local_numbering.h"
#include "geometry/mesh/reconnect_codes.h"
#include "geometry/meshgen/reconnect_motion.h"
#include "run/pde_data.h"
#include "solve/formulation/evaluator.h"

namespace ln = local_numbering;

namespace {

constexpr int kInteriorBit = 0x4000;

constexpr int vertex_bit(int k) { return 1 << (k - 1); }
constexpr int side_bit(int k) { return 1 << (k + 3); }

bool live_cell(const CompMesh& m, int c) { return m.cellflags[c] & CellFlag::LIVE; }


// The metrics of triangle (p, q, r) one step of dt ahead.
TriQuality predicted_metrics(const CompMesh& m, int p, int q, int r, double dt) {
    using reconnect_motion::predicted;
    TriQuality t;
    triangle_metrics(t, predicted(m, p, dt), predicted(m, q, dt), predicted(m, r, dt));
    return t;
}

// Outer side s, with the neighbour across it, passes from cell old to cell now: the
// neighbour's entry, the side's cell pair and, across a periodic or contact side,
// the partner side's pair, which names the cell negated.
void hand_over_side(CompMesh& m, int s, int across, int old, int now) {
    m.replace_nabor(across, old, now);
    if (!m.validsides || s <= 0) return;
    m.fix_sidecell(s, old, now);
    if (m.has_sideimages && s <= m.sideimage.length() && m.sideimage[s] > 0)
        m.fix_sidecell(m.sideimage[s], -old, -now);
}

void start_split_lists(CompMesh& m) {
    m.klist.set_name("klist");
    m.flist.set_name("flist");
    m.klist.resize(0);
    m.flist.resize(0);
}

// The run's own evaluator, with which node insertion refreshes the data of the cells
// it marks; a mesh outside a run does not reconnect.
PlanEvaluator& run_evaluator(CompMesh& m) {
    PDEData* run = m.run();
    if (!run || !run->evaluator) exec_error("Node insertion needs the run's evaluator");
    return *run->evaluator;
}

double cross_at(const DPoint3& o, const DPoint3& a, const DPoint3& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

}  // namespace

int CompMesh::swap_side(int side, PlanEvaluator& evaluator) {
    TRACE_OWNED("CompRefine_2d::swap_side", thread);
    if (!(sideflags[side] & SideFlag::LIVE)) return DEADSIDE;
    const int n = sidecells(side, 1);
    const int m = sidecells(side, 2);
    if (n <= 0 || m <= 0) return NOTINTERIOR;
    for (int c : {n, m})
        if (!live_cell(*this, c)) report_dead_cell_reference("side", side, c);
    if (relinkedcells.test(n) || relinkedcells.test(m)) return BUSYCELL;

    const int kn = side_slot(n, side);
    const int km = side_slot(m, side);
    const int* rn = ln::kTriangleRotation[kn];
    const int* rm = ln::kTriangleRotation[km];
    const int D = nodix(n, rn[1]);
    const int P1 = nodix(n, rn[2]);
    const int P2 = nodix(n, rn[3]);
    const int A = nodix(m, rm[1]);

    // The two triangles of the other diagonal, one step ahead.
    const double dt = reconnect_motion::time_step(run());
    const TriQuality first = predicted_metrics(*this, D, A, P2, dt);
    const TriQuality second = predicted_metrics(*this, D, P1, A, dt);
    if (first.area <= 0 || second.area <= 0) return INVERTED;
    if (std::max(first.ratio, second.ratio) > std::max(xcircles[n].ratio, xcircles[m].ratio)) return WORSERATIO;

    const bool has_values = !ucoflist.empty();
    if (has_values) load_cell_pair(n, m, elements);

    // n = (D, P1, P2) becomes (D, A, P2) and m = (A, P2, P1) becomes (A, D, P1): n takes
    // m's outer side (A, P2), m takes n's outer side (D, P1), and the side now joins D
    // and A, facing the other cell from the slots of P2 in n and of P1 in m.
    const int outer_m = nabor(m, rm[3]);
    const int outer_n = nabor(n, rn[3]);
    const int side_m = sidix(m, rm[3]);
    const int side_n = sidix(n, rn[3]);
    nodix(n, rn[2]) = A;
    nodix(m, rm[2]) = D;
    nabor(n, rn[1]) = outer_m;
    nabor(n, rn[3]) = m;
    nabor(m, rm[1]) = outer_n;
    nabor(m, rm[3]) = n;
    sidix(n, rn[1]) = side_m;
    sidix(n, rn[3]) = side;
    sidix(m, rm[1]) = side_n;
    sidix(m, rm[3]) = side;
    hand_over_side(*this, side_m, outer_m, m, n);
    hand_over_side(*this, side_n, outer_n, n, m);
    // The new diagonal is a straight interior side.
    sideflags[side] = SideFlag::LIVE;
    sidekind[side] = NodeKind::Interior;
    sbdid[side] = 0;
    if (curved && side <= bulge.length()) bulge[side] = DPoint3{};
    if (validsiderefs) srefnode[side] = D;
    remove_nodecell(P1, n);
    remove_nodecell(P2, m);
    new_nodecell(D, m);
    new_nodecell(A, n);

    // A swapped pair is no longer the product of a split: it can never merge back.
    splitnode[n].resize(0);
    splitnode[m].resize(0);

    if (has_values) {
        start_split_lists(*this);
        klist.push2(n, m);
        flist.push2(side_bit(rn[3]) | kInteriorBit, side_bit(rm[3]) | kInteriorBit);
        interpolate_split(klist, flist, split_measures, elements, 0);
    }
    fix_bflag2(n);
    fix_bflag2(m);
    mark_relinked(n, evaluator);
    mark_relinked(m, evaluator);
    return RECONNECTOK;
}

int CompMesh::split_side(int side, PlanEvaluator& evaluator) {
    TRACE_OWNED("CompRefine_2d::split_side", thread);
    if (!(sideflags[side] & SideFlag::LIVE)) return DEADLEG;
    for (int slot = 1; slot <= 2; ++slot) {
        const int c = sidecells(side, slot);
        if (c > 0 && !live_cell(*this, c)) report_dead_cell_reference("side", side, c);
    }
    const int a = sidecells(side, 1);
    const int d = sidecells(side, 2);
    push_splitstack(side);
    int node = 0;
    if (d > 0) {
        int p = 0, q = 0;
        side_vertices(p, q, side);
        node = bisect_side2(p, q);
    } else if (d == 0 && a > 0) {
        // A boundary side has its one cell: that cell is split alone across it. A side
        // whose partner lies across a periodic or contact link is not split here.
        const int k = side_slot(a, side);
        if (k > 0 && nabor(a, k) == 0) {
            bsplits.reset(2);
            node = split_cell2(a, k, 0, 0).node;
        }
    }
    if (node < 1) {
        pop_splitstack();
        return BADRECONNECT;
    }
    for (int c : nodecells[node])
        if (c > 0) mark_relinked(c, evaluator);
    pop_splitstack();
    return RECONNECTOK;
}

int CompMesh::insert_2dnode(int cell) {
    TRACE_OWNED("CompRefine_2d::insert_2dnode", thread);
    if (!live_cell(*this, cell)) return DEADCELL;
    if (relinkedcells.test(cell)) return BUSYCELL;
    // A cell without reconnection data lies in a region that does not reconnect.
    const int s = cell <= circles.length() ? circles[cell].shortest : 0;
    if (s < 1) return FLAGOFF;
    const int* r = ln::kTriangleRotation[s];
    const int V = nodix(cell, r[1]);
    const int P1 = nodix(cell, r[2]);
    const int P2 = nodix(cell, r[3]);
    // The long sides meet at V: b lies across (P2, V), c across (V, P1). Both must be
    // cells of this region and the sides plain interior ones, for they come to end at
    // the new node.
    const int b = nabor(cell, r[2]);
    const int c = nabor(cell, r[3]);
    for (int k : {r[2], r[3]}) {
        const int across = nabor(cell, k);
        if (across <= 0 || cellreg[across] != cellreg[cell]) return BADBOUNDARY;
        if (validsides && sbdid[sidix(cell, k)] > 0) return BADBOUNDARY;
    }
    if (relinkedcells.test(b) || relinkedcells.test(c)) return BUSYCELL;
    run_evaluator(*this);
    const int Q1 = nodix(c, nabor_slot(c, cell));
    const int Q2 = nodix(b, nabor_slot(b, cell));

    // The fan of five cells around K's centroid must be all positive.
    Element& element = scratch_element();
    load_element(element, cell);
    element.centroid();
    const DPoint3 centre = element.center;
    const int ring[5] = {V, Q1, P1, P2, Q2};
    for (int i = 0; i < 5; ++i)
        if (cross_at(centre, pos[ring[i]], pos[ring[(i + 1) % 5]]) <= 0) return INVERTED;

    const int cells[3] = {cell, b, c};
    insert_patch_node(cells, ring);
    return RECONNECTOK;
}

void CompMesh::insert_patch_node(const int cells[3], const int ring[5]) {
    const int K = cells[0], b = cells[1], c = cells[2];
    const int V = ring[0], Q1 = ring[1], P1 = ring[2], P2 = ring[3], Q2 = ring[4];
    // The outer sides that pass to the new cells: c's (V, Q1) and b's (Q2, V).
    const int kc = local_side2(c, V, Q1);
    const int kb = local_side2(b, Q2, V);
    const int outer_c = nabor(c, kc);
    const int outer_b = nabor(b, kb);
    const int side_c = validsides ? sidix(c, kc) : 0;
    const int side_b = validsides ? sidix(b, kb) : 0;

    const bool has_values = !ucoflist.empty();
    start_split_lists(*this);
    klist.push3(K, b, c);
    if (has_values) load_elements(klist, elements);
    klist.resize(0);

    Element& element = scratch_element();
    load_element(element, K);
    element.centroid();
    const int N = new_node(element.center, 0);
    if (scaled) nodescale[N] = (nodescale[V] + nodescale[P1] + nodescale[P2]) / 3;

    // K, b and c turn about V onto N; V keeps the two new cells (Q2, V, N) and
    // (V, Q1, N) of the patch.
    const int vK = node_slot(K, V);
    for (int x : {K, b, c}) {
        replace_cell_node(x, V, N);
        remove_nodecell(V, x);
        new_nodecell(N, x);
    }
    const int region = cellreg[K];
    const int e1 = new_cell2d(Q2, V, N, region);
    const int e2 = new_cell2d(V, Q1, N, region);
    cellmat[e1] = cellmat[e2] = cellmat[K];
    set_all_nabors(e1, e2, b, outer_b, 0);
    set_all_nabors(e2, c, e1, outer_c, 0);
    nabor(b, kb) = e1;
    nabor(c, kc) = e2;
    hand_over_side(*this, side_b, outer_b, b, e1);
    hand_over_side(*this, side_c, outer_c, c, e2);

    if (validsides) {
        // The spokes from N: new ones to V, Q1 and Q2; K's sides to b and c now end at N.
        const int to_V = new_side(e1, e2);
        const int to_Q2 = new_side(b, e1);
        const int to_Q1 = new_side(c, e2);
        sidix(e1, 1) = to_V;
        sidix(e1, 2) = to_Q2;
        sidix(e1, 3) = side_b;
        sidix(e2, 1) = to_Q1;
        sidix(e2, 2) = to_V;
        sidix(e2, 3) = side_c;
        sidix(b, kb) = to_Q2;
        sidix(c, kc) = to_Q1;
        if (validsiderefs) {
            // Every spoke refers to its end on the ring.
            const int* r = ln::kTriangleRotation[vK];
            srefnode[to_V] = V;
            srefnode[to_Q1] = Q1;
            srefnode[to_Q2] = Q2;
            srefnode[sidix(K, r[2])] = P2;
            srefnode[sidix(K, r[3])] = P1;
        }
    }
    for (int x : {K, b, c, e1, e2}) fix_bflag2(x);

    if (has_values) {
        const int* r = ln::kTriangleRotation[vK];
        klist.push3(K, b, c);
        klist.push2(e1, e2);
        flist.push3(vertex_bit(vK) | side_bit(r[2]) | side_bit(r[3]) | kInteriorBit, side_bit(kb) | kInteriorBit,
                    side_bit(kc) | kInteriorBit);
        flist.push2(side_bit(1) | kInteriorBit, kInteriorBit);
        interpolate_split(klist, flist, split_measures, elements, 0);
    }
    PlanEvaluator& evaluator = run_evaluator(*this);
    for (int x : {K, b, c, e1, e2}) mark_relinked(x, evaluator);
}
