// Cell splitting of CoreMesh in one and two dimensions (tetrahedra: leg_split.cpp): a line cell at its midpoint, a
// triangle with the triangle across one of its sides at that side's midpoint, and the
// conforming longest-side bisection that first bisects the neighbours whose own longest
// side is another one, so that no split leaves a hanging node. Around every split the
// mesh's split hooks run; a computational mesh carries its values over in them. The
// nesting guard hands each nested operator a working record.
#include <cmath>
#include <string>

#include "baselib/numerics/point_math.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/basis_tables.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/core_mesh.h"
#include "geometry/mesh/element.h"
#include "geometry/mesh/local_numbering.h"
#include "geometry/mesh/mesh_messages.h"

namespace ln = local_numbering;

namespace {

// A preferred side is taken when its squared length exceeds this share of the longest
// side's: longer than 0.8 times the longest.
constexpr double kPreferredShare = 0.64;
constexpr double kBulgeShare = 0.25;   // a half side of a parabola keeps a quarter of the bulge
constexpr double kShapeNorm = 0.866 / 3;

constexpr uint16_t kInheritedFlags = CellFlag::BOUNDING | CellFlag::WARPED | CellFlag::BC | CellFlag::JUMP;

// splitnest one deeper for the life of a bisection level, back on every exit.
class NestLevel {
public:
    explicit NestLevel(int32_t& depth) : depth_(depth), saved_(depth) { ++depth_; }
    ~NestLevel() { depth_ = saved_; }
    NestLevel(const NestLevel&) = delete;
    NestLevel& operator=(const NestLevel&) = delete;

private:
    int32_t& depth_;
    int32_t saved_;
};

// Before the sides exist (the relaxation of a new mesh) a side's domain edge comes from
// its end nodes: a side on the mesh's border, between two regions or along a FEATURE
// line puts its new node on that edge and, where the edge is curved, onto the curve.
// A vertical edge of a layered domain (a front side between two of its nodes) is
// straight in space and has no plan curve: its midpoint is already on it.
void on_border_edge(CoreMesh& m, int n, int a, int p, int q, int d) {
    const Domain* domain = m.domain;
    if (m.dim != 2 || !domain) return;
    int edge = m.shared_edge(p, q);
    if (edge <= 0 || edge > domain->edges.count()) return;
    const Edge& e = domain->edges[edge];
    bool border = d <= 0 || m.cellreg[d] != m.cellreg[a] || e.leftregion == e.rightregion;
    if (!border) return;
    m.nodekind[n] = NodeKind::Edge;
    m.nbdid[n] = edge;
    if (e.shape == shape_line || e.shape == shape_vline) return;
    DPoint2 at{m.pos[n].x, m.pos[n].y};
    e.project_point(at);
    m.pos[n].x = at.x;
    m.pos[n].y = at.y;
}

}  // namespace

// ---- dispatch ----

int CoreMesh::split_cell(int c) {
    switch (dim) {
        case 1: return split_cell1(c);
        case 2: return bisect2(c, true);
        case 3: return subdivide3(c, 1);
        default: exec_error("BAD BASIS");
    }
}

// ---- one dimension ----

int CoreMesh::split_cell1(int a) {
    int e1 = nodix(a, 1);
    int e2 = nodix(a, 2);
    DPoint3 middle = point_math::scaled(point_math::add(pos[e1], pos[e2]), 0.5);
    int n = new_node(middle, cellreg[a]);
    nodekind[n] = NodeKind::Edge;
    split_load_cell(a);
    int b = new_cell(cellreg[a]);
    cellmat[b] = cellmat[a];
    // Neighbour 1 lies beyond vertex 2: b takes a's place there.
    int r = nabor(a, 1);
    nabor(a, 1) = b;
    nabor(b, 2) = a;
    nabor(b, 1) = r;
    if (r > 0) nabor(r, 2) = b;
    if (r < 0) {
        nabor(-r, 2) = -b;
        if (validsides) fix_sidecell(sidix(-r, 2), -a, -b);
    }
    patch_nodecell(e2, a, b);
    new_nodecells(n, {a, b});
    nodix(a, 2) = n;
    nodix(b, 1) = n;
    nodix(b, 2) = e2;
    if (nodekind[e1] != NodeKind::Joint) cellflags[a] &= static_cast<uint16_t>(~CellFlag::BOUNDING);
    if (nodekind[e2] == NodeKind::Joint) cellflags[b] |= CellFlag::BOUNDING;
    if (validsides) {
        int m = sidix(a, 1);
        int o = new_side(a, b);
        sidix(b, 1) = m;
        sidix(b, 2) = o;
        sidix(a, 1) = o;
        fix_sidecell(m, a, b);
    }
    fix_split1(a, b);
    return n;
}

// ---- two dimensions ----

CoreMesh::SideSplit CoreMesh::split_cell2(int a, int sa, int d, int sd) {
    TRACE_OWNED("CoreRefine::split_cell2", thread);
    const int* ra = ln::kTriangleRotation[sa];
    const int* rd = d > 0 ? ln::kTriangleRotation[sd] : nullptr;
    int b = new_cell(cellreg[a]);
    int e = d > 0 ? new_cell(cellreg[d]) : 0;
    int A = nodix(a, ra[1]);
    int P = nodix(a, ra[2]);
    int Q = nodix(a, ra[3]);
    int D = d > 0 ? nodix(d, rd[1]) : 0;
    bool warped = cellflags[a] & CellFlag::WARPED;

    // The new node at the side's midpoint as the cell maps it: on a curved side it lies
    // on the curve.
    Element& element = scratch_element();
    load_element(element, a);
    DPoint3 middle;
    element.map_point(middle, ref_side_midpoints[sa].coord);
    int N = new_node(middle, element.region);
    if (!validsides) on_border_edge(*this, N, a, P, Q, d);
    split_load_cells2(a, d);

    // b = (A, N, Q) beside a = (A, P, N).
    nodix(b, ra[1]) = A;
    nodix(b, ra[2]) = N;
    nodix(b, ra[3]) = Q;
    int outer_a = nabor(a, ra[2]);
    nabor(b, ra[1]) = e;
    nabor(b, ra[2]) = outer_a;
    nabor(b, ra[3]) = a;
    replace_nabor(outer_a, a, b);
    new_nodecell(A, b);
    patch_nodecell(Q, a, b);
    cellmat[b] = cellmat[a];
    cellflags[b] |= cellflags[a] & kInheritedFlags;

    // e = (D, Q, N) beside d = (D, N, P).
    int outer_d = 0;
    if (d > 0) {
        nodix(e, rd[1]) = D;
        nodix(e, rd[2]) = Q;
        nodix(e, rd[3]) = N;
        outer_d = nabor(d, rd[3]);
        nabor(e, rd[1]) = b;
        nabor(e, rd[2]) = d;
        nabor(e, rd[3]) = outer_d;
        replace_nabor(outer_d, d, e);
        new_nodecell(D, e);
        patch_nodecell(Q, d, e);
        cellmat[e] = cellmat[d];
        cellflags[e] |= cellflags[d] & kInheritedFlags;
    }

    nodix(a, ra[3]) = N;
    nabor(a, ra[2]) = b;
    new_nodecells(N, {a, b});
    if (d > 0) {
        nodix(d, rd[2]) = N;
        nabor(d, rd[3]) = e;
        new_nodecells(N, {d, e});
    }

    if (validsides) {
        // S stays between a and d and now runs P-N; S1 = A-N, S2 = N-Q, S3 = D-N.
        int S = sidix(a, ra[1]);
        int S1 = new_side(a, b);
        int S2 = new_side(b, e);
        int S3 = d > 0 ? new_side(d, e) : 0;
        if (validsiderefs) {
            srefnode[S] = srefnode[S1] = srefnode[S2] = N;
            if (S3) srefnode[S3] = D;
        }
        sidekind[S2] = sidekind[S];
        sbdid[S2] = sbdid[S];
        sideflags[S2] = sideflags[S];
        int side_a = sidix(a, ra[2]);
        sidix(b, ra[1]) = S2;
        sidix(b, ra[2]) = side_a;
        sidix(b, ra[3]) = S1;
        fix_sidecell(side_a, a, b);
        sidix(a, ra[2]) = S1;
        if (d > 0) {
            int side_d = sidix(d, rd[3]);
            sidix(e, rd[1]) = S2;
            sidix(e, rd[2]) = S3;
            sidix(e, rd[3]) = side_d;
            fix_sidecell(side_d, d, e);
            sidix(d, rd[3]) = S3;
        }
        for (int c : {a, b, d, e})
            if (c > 0) fix_bflag2(c);
        if (warped && curved && S <= bulge.length()) {
            bulge[S] = point_math::scaled(bulge[S], kBulgeShare);
            bulge[S2] = bulge[S];
        }
        if (sbdid[S] > 0) {
            nodekind[N] = NodeKind::Edge;
            nbdid[N] = sbdid[S];
        }
    }
    if (scaled) nodescale[N] = (nodescale[P] + nodescale[Q]) / 2;
    double estimate = fix_split2(a, ra, d, rd, e, b);
    return {N, estimate, e, b};
}

int CoreMesh::longest_side(int c, int preferred, bool allow_boundary) const {
    double lengths[4] = {};
    const DPoint3* v[4] = {nullptr, &pos[nodix(c, 1)], &pos[nodix(c, 2)], &pos[nodix(c, 3)]};
    for (int k = 1; k <= 3; ++k)
        lengths[k] = point_math::norm2(point_math::sub(*v[ln::kTriangleSide[k][1]], *v[ln::kTriangleSide[k][0]]));
    if (cellflags[c] & CellFlag::WARPED) add_side_bulges(lengths, c);
    auto eligible = [&](int k) { return allow_boundary || !validsides || cell_side_bdid(c, k) == 0; };
    // A boundary side raises the bar without being chosen.
    double bar = 0;
    int choice = 0;
    for (int k = 1; k <= 3; ++k) {
        if (lengths[k] <= bar) continue;
        bar = lengths[k];
        if (eligible(k)) choice = k;
    }
    if (preferred > 0) {
        double enough = kPreferredShare * bar;
        for (int k = 1; k <= 3; ++k)
            if (nabor(c, k) == preferred && lengths[k] > enough && eligible(k)) return k;
        int periodic = 0;
        for (int k = 1; k <= 3; ++k)
            if ((nabor(c, k) == preferred || nabor(c, k) == -preferred) && lengths[k] > enough) periodic = k;
        if (periodic) return periodic;
    }
    return choice;
}

int CoreMesh::bisect2(int a, bool allow_boundary) {
    NestLevel level(splitnest);
    for (;;) {
        int i = longest_side(a, 0, allow_boundary);
        if (i == 0) return 0;
        int d = nabor(a, i);
        if (d == -a) return 0;
        if (d < 0) return split_with_image(a, i);
        if (d == 0) {
            bsplits.reset(2);
            return split_cell2(a, i, 0, 0).node;
        }
        int j = longest_side(d, a, allow_boundary);
        if (j > 0 && nabor(d, j) == a) {
            bsplits.reset(2);
            return split_cell2(a, i, d, j).node;
        }
        // The neighbour's own longest side comes first; when it cannot be split the
        // pair would not conform, so nothing is split.
        if (bisect2(d, allow_boundary) <= 0) return 0;
    }
}

int CoreMesh::bisect_side2(int x1, int x2) {
    int a = common_cell(x1, x2);
    int b = last_common_cell(x1, x2);
    int sa = nabor_slot(a, b);
    int sb = nabor_slot(b, a);
    if (a == b || sa <= 0 || sb <= 0) return 0;
    return split_cell2(a, sa, b, sb).node;
}

void CoreMesh::fix_bflag2(int c) {
    TRACE_OWNED("CoreRefine::fix_bflag2", thread);
    cellflags[c] &= static_cast<uint16_t>(~(CellFlag::BOUNDING | CellFlag::WARPED));
    for (int k = 1; k <= 3; ++k) {
        int s = sidix(c, k);
        if (s <= 0 || sidekind[s] != NodeKind::Edge) continue;
        cellflags[c] |= CellFlag::BOUNDING;
        if (sideflags[s] & SideFlag::WARPED) cellflags[c] |= CellFlag::WARPED;
    }
}

void CoreMesh::add_side_bulges(double lengths[4], int c) const {
    if (!validsides) return;
    for (int k = 1; k <= 3; ++k) {
        int s = sidix(c, k);
        if (s > 0 && s <= bulge.length()) lengths[k] += point_math::norm2(bulge[s]);
    }
}

double CoreMesh::triangle_shape(int n1, int n2, int n3) const {
    const DPoint3& p = pos[n1];
    const DPoint3& q = pos[n2];
    const DPoint3& r = pos[n3];
    double twice_area = point_math::product_difference(q.x - p.x, r.y - p.y, q.y - p.y, r.x - p.x);
    double squares = point_math::norm2(point_math::sub(q, p)) + point_math::norm2(point_math::sub(r, q)) +
                     point_math::norm2(point_math::sub(p, r));
    return twice_area / (kShapeNorm * squares);
}

// ---- the nesting guard ----

CellEnvironment& CoreMesh::push_splitstack(int item) {
    if (!splitstack) splitstack = std::make_unique<CellEnvironment[]>(kNestLimit + 1);
    if (splitnest >= kNestLimit) {
        TRACE_OWNED("CoreMesh::push_splitstack", thread);
        mesh_messages::write_log(trace_scope_.context(),
                                 format_text("splitnest=%d splitstack=%p NESTLIMIT=%d\n", splitnest,
                                             static_cast<void*>(splitstack.get()), kNestLimit));
        exec_error("SplitNest Overflow");
    }
    CellEnvironment& level = splitstack[++splitnest];
    for (LVector* list : {&level.kcells, &level.lcells, &level.llegs, &level.leftnab, &level.rightnab,
                          &level.kflags, &level.lflags})
        list->resize(0);
    level.item = item;
    return level;
}

void CoreMesh::pop_splitstack() { --splitnest; }
