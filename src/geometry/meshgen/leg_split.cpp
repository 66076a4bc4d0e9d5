// Splitting of tetrahedral meshes. The unit of work is the leg: a leg is split at its
// midpoint and every tetrahedron of the ring around it is cut in two, so the mesh
// stays conforming by construction. subdivide3 refines one cell through its longest
// leg, first refining the ring cells that would rather split another leg (a bounded
// recursion). Each cell of the ring is read through the rotation that makes the leg
// its leg 3, so one body serves every position of the leg in the cell.
#include <cmath>
#include <cstdio>

#include "baselib/numerics/point_math.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/core_mesh.h"
#include "geometry/mesh/local_numbering.h"
#include "geometry/mesh/mesh_messages.h"
#include "run/pde_data.h"

namespace ln = local_numbering;

namespace {

constexpr double kPreferredLegShare = 0.8;   // of the longest leg
constexpr int kDefaultSplitNest = 2;

// Bits of the local entity mask of a tetrahedron.
constexpr int vertex_bit(int v) { return 1 << (v - 1); }
constexpr int face_bit(int f) { return 1 << (f + 3); }
constexpr int leg_bit(int l) { return 1 << (l + 7); }
constexpr int kInteriorBit = 0x4000;

double length_of(const DPoint3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The length of local leg k of c, a curved leg longer by its bulge.
double leg_span(const CoreMesh& mesh, int c, int k) {
    int a = mesh.nodix(c, ln::kTetLeg[k][0]);
    int b = mesh.nodix(c, ln::kTetLeg[k][1]);
    double length = point_math::distance(mesh.pos[a], mesh.pos[b]);
    if (mesh.validlegs && c <= mesh.legix.rows()) {
        int g = mesh.legix(c, k);
        if (g > 0 && (mesh.legflags[g] & LegFlag::WARPED)) length += length_of(mesh.bulge[g]);
    }
    return length;
}

DPoint3 times(const DPoint3& p, double f) { return {p.x * f, p.y * f, p.z * f}; }
DPoint3 plus(const DPoint3& p, const DPoint3& q) { return {p.x + q.x, p.y + q.y, p.z + q.z}; }

// Ring cell J read through the rotation that takes a to its slot 1 and b to slot 2.
CoreMesh::RingCut read_ring_cell(const CoreMesh& mesh, int J, int local_leg, int a, int b) {
    int p = ln::kTetLeg[local_leg][0];
    int q = ln::kTetLeg[local_leg][1];
    const ln::TetRotation* rotation = nullptr;
    for (const ln::TetRotation* candidate : {&ln::kTetRotations.of[p][q], &ln::kTetRotations.of[q][p]})
        if (mesh.nodix(J, candidate->nodes[1]) == a && mesh.nodix(J, candidate->nodes[2]) == b) {
            rotation = candidate;
            break;
        }
    if (!rotation) exec_error("SPLIT_CELL3 ROTATION ERROR");
    CoreMesh::RingCut cut;
    cut.node_rotation = rotation->nodes;
    cut.leg_rotation = rotation->legs;
    for (int k = 1; k <= 4; ++k) cut.r[k] = rotation->nodes[k];
    for (int k = 1; k <= 6; ++k) cut.LP[k] = rotation->legs[k];
    cut.c3 = mesh.nodix(J, cut.r[3]);
    cut.c4 = mesh.nodix(J, cut.r[4]);
    return cut;
}

// The bulge of a new leg from the new node to a node off the leg, on a split face S:
// the mean of the face's two old legs there less a quarter of the axis bulge, where
// the face is curved; straight otherwise.
DPoint3 half_face_bulge(const CoreMesh& mesh, int S, int leg1, int leg2, const DPoint3& axis_bulge) {
    if (S <= 0 || !(mesh.sideflags[S] & SideFlag::WARPED)) return {};
    if (mesh.sidekind[S] == NodeKind::Face && mesh.domain) {
        int f = mesh.sbdid[S];
        if (f < 1 || f > mesh.domain->faces.count() || !mesh.domain->faces[f].curve) return {};
    }
    DPoint3 mean = times(plus(mesh.bulge[leg1], mesh.bulge[leg2]), 0.5);
    return plus(mean, times(axis_bulge, -0.25));
}

}  // namespace

// ---- leg choice ----

int CoreMesh::longest_leg(int c, int& a, int& b, double& length, int prefer_a, int prefer_b) {
    int best = 1;
    double longest = leg_span(*this, c, 1);
    for (int k = 2; k <= 6; ++k) {
        double span = leg_span(*this, c, k);
        if (span > longest) {
            longest = span;
            best = k;
        }
    }
    if (prefer_a > 0) {
        int i = node_slot(c, prefer_a);
        int j = node_slot(c, prefer_b);
        int preferred = i > 0 && j > 0 ? ln::kLegOfPair[i][j] : 0;
        if (preferred > 0 && leg_span(*this, c, preferred) > kPreferredLegShare * longest) best = preferred;
    }
    a = nodix(c, ln::kTetLeg[best][0]);
    b = nodix(c, ln::kTetLeg[best][1]);
    length = leg_span(*this, c, best);
    return best;
}

int CoreMesh::shortest_leg(int c, int& a, int& b, double& length) const {
    int best = 1;
    double shortest = leg_span(*this, c, 1);
    for (int k = 2; k <= 6; ++k) {
        double span = leg_span(*this, c, k);
        if (span < shortest) {
            shortest = span;
            best = k;
        }
    }
    a = nodix(c, ln::kTetLeg[best][0]);
    b = nodix(c, ln::kTetLeg[best][1]);
    length = shortest;
    return best;
}

// ---- the ring around a leg ----

int CoreMesh::build_leg_environment(int a, int b, CellEnvironment& env) {
    LVector& cells = env.lcells;   // the unordered cells, until split_cell3 takes the list
    int n = edge_cells(cells, a, b);
    if (n == 0) return kNoLegRing;
    for (LVector* list : {&gklegs, &leftix, &rightix, &lnab, &rnab}) list->resize(n);
    noleft.resize(0);
    noright.resize(0);
    for (int i = 1; i <= n; ++i) {
        int c = cells[i];
        int si = node_slot(c, a);
        int sj = node_slot(c, b);
        if (si == 0 || sj == 0) return kNoLegRing;
        const ln::TetRotation& rotation = ln::kTetRotations.of[si][sj];
        gklegs[i] = ln::kLegOfPair[si][sj];
        rnab[i] = rotation.nodes[3];
        lnab[i] = rotation.nodes[4];
    }
    for (int i = 1; i <= n; ++i) {
        int c = cells[i];
        int left = nabor(c, lnab[i]);
        int right = nabor(c, rnab[i]);
        leftix[i] = left > 0 ? cells.find(left) : 0;
        rightix[i] = right > 0 ? cells.find(right) : 0;
        if (leftix[i] == 0) noleft.push(i);
        if (rightix[i] == 0) noright.push(i);
    }
    for (LVector* list : {&env.kcells, &env.llegs, &env.leftnab, &env.rightnab}) list->resize(0);
    int chain = 1;
    int at = noright.length() > 0 ? noright[1] : 1;
    for (int t = 1; t <= n; ++t) {
        if (at == 0) {
            for (LVector* list : {&env.kcells, &env.llegs, &env.leftnab, &env.rightnab}) list->push(0);
            ++chain;
            at = chain <= noright.length() ? noright[chain] : 0;
            if (at == 0) break;
        }
        env.kcells.push(cells[at]);
        env.llegs.push(gklegs[at]);
        env.leftnab.push(lnab[at]);
        env.rightnab.push(rnab[at]);
        at = leftix[at];
    }
    env.lcells.resize(0);
    return 1 - noright.length();
}

// ---- the split ----

int CoreMesh::split_cell3(int a, int b, CellEnvironment& env) {
    TRACE_OWNED("CoreRefine::split_cell3", thread);
    const LVector& ring = env.kcells;
    const int n = ring.length();
    split_load_cells3(ring);
    env.lcells.resize(n);
    for (int i = 1; i <= n; ++i) env.lcells[i] = 0;
    const int axis = validlegs ? legix(ring[1], env.llegs[1]) : 0;
    const int m = new_node(point_math::scaled(point_math::add(pos[a], pos[b]), 0.5), cellreg[ring[1]]);
    if (scaled) nodescale[m] = (nodescale[a] + nodescale[b]) / 2;
    DPoint3 axis_bulge;
    int I = 0;
    if (validlegs) I = split_axis_leg(a, b, m, axis, axis_bulge);
    for (int i = 1; i <= n; ++i)
        if (ring[i] > 0) env.lcells[i] = new_cell(cellreg[ring[i]]);
    for (int i = 1; i <= n; ++i)
        if (ring[i] > 0) split_ring_cell(a, b, m, I, axis_bulge, env, i);
    return m;
}

// The new leg I = (m, b) beside the axis leg (a, m), with its kind, bulge and
// reference node; the new node takes the axis's kind and id.
int CoreMesh::split_axis_leg(int a, int b, int m, int axis, DPoint3& axis_bulge) {
    int I = new_leg(0, 0);
    legkind[I] = legkind[axis];
    lbdid[I] = lbdid[axis];
    nodekind[m] = legkind[axis];
    nbdid[m] = lbdid[axis];
    if (mesh_kind == 1) {
        int F1 = shared_face(a, b);
        int F2 = shared_face(a, m);
        if (F1 > 0 && F2 != F1) {
            if (FILE* own = thread_file()) {
                std::fprintf(own, "Split node %d between nodes (%d,%d) Faces (%d,%d)\n", m, a, b, F1, F2);
                print_node(own, {m, a, b});
                print_leg_rows(own, {axis, I});
            }
            exec_error("FACE NODE DISAGREES WITH LEG KIND");
        }
    }
    if (legflags[axis] & LegFlag::WARPED) {
        axis_bulge = bulge[axis];
        pos[m] = plus(pos[m], axis_bulge);
        bulge[axis] = times(axis_bulge, 0.25);
        bulge[I] = bulge[axis];
        legflags[I] |= LegFlag::WARPED;
    }
    if (validlegrefs) {
        if (lrefnode[axis] == a) {
            lrefnode[I] = m;
        } else {
            lrefnode[axis] = m;
            lrefnode[I] = b;
        }
    }
    return I;
}

// Cuts ring cell J = kcells[i] into J = (a, m, c3, c4) and K = (b, m, c4, c3).
void CoreMesh::split_ring_cell(int a, int b, int m, int I, const DPoint3& axis_bulge, CellEnvironment& env, int i) {
    const LVector& ring = env.kcells;
    const LVector& made = env.lcells;
    const int n = ring.length();
    const int J = ring[i];
    const int K = made[i];
    cellmat[K] = cellmat[J];
    RingCut rc = read_ring_cell(*this, J, env.llegs[i], a, b);
    const int* r = rc.r;
    const int P = nabor(J, r[3]);
    const int Q = nabor(J, r[4]);
    rc.first = i == 1 || ring[i - 1] == 0;
    rc.last = i == n || ring[i + 1] == 0;
    rc.closes_right = P == ring[n];
    rc.closes_left = Q == ring[1];
    const bool first = rc.first, last = rc.last, closes_right = rc.closes_right, closes_left = rc.closes_left;
    const int outside = nabor(J, r[1]);

    set_cell_nodes4(K, b, m, rc.c4, rc.c3);
    nodix(J, r[2]) = m;
    nabor(K, 1) = J;
    nabor(K, 2) = outside;
    nabor(K, 3) = !last ? made[i + 1] : closes_left ? made[1] : Q;
    nabor(K, 4) = !first ? made[i - 1] : closes_right ? made[n] : P;
    nabor(J, r[1]) = K;
    patch_nabor(outside, J, K);
    new_nodecell(rc.c3, K);
    new_nodecell(rc.c4, K);
    new_nodecells(m, {J, K});
    patch_nodecell(b, J, K);
    if (has_sbdid_tags) {
        sbdid_tags(K, 2) = sbdid_tags(J, r[1]);
        sbdid_tags(J, r[1]) = 0;
        if (first && !closes_right) sbdid_tags(K, 4) = sbdid_tags(J, r[3]);
        if (last && !closes_left) sbdid_tags(K, 3) = sbdid_tags(J, r[4]);
    }
    if (validsides && validlegs) split_ring_entities(J, K, m, I, rc, axis_bulge, env, i);

    int mask_j = face_bit(r[1]) | face_bit(r[4]) | leg_bit(rc.LP[1]) | kInteriorBit;
    const int axis_legs = leg_bit(rc.LP[1]) | leg_bit(rc.LP[3]) | leg_bit(rc.LP[5]);
    if (last && closes_left) mask_j |= axis_legs | face_bit(r[4]);
    if (last && !closes_left) mask_j |= face_bit(r[3]) | face_bit(r[4]) | axis_legs;
    if (first) mask_j |= face_bit(r[3]) | vertex_bit(r[2]) | axis_legs;
    const int mask_k = first || last ? 0x44C0 : 0x4040;
    fix_split3(J, rc.node_rotation, rc.leg_rotation, mask_j, K, mask_k, i);
}

// The sides and legs of one cut: K takes J's outer face and three of its legs, a new
// side parts J from K, and the halves of the split faces with their legs (m, c3) and
// (m, c4) are made once and shared along the ring.
void CoreMesh::split_ring_entities(int J, int K, int m, int I, const RingCut& rc, const DPoint3& axis_bulge,
                                   CellEnvironment& env, int i) {
    const LVector& made = env.lcells;
    const int n = made.length();
    const int* r = rc.r;
    const int* LP = rc.LP;
    const bool first = rc.first, last = rc.last, closes_right = rc.closes_right, closes_left = rc.closes_left;
    const int S3 = sidix(J, r[4]);
    const int S4 = sidix(J, r[3]);
    int old[7];
    for (int k = 1; k <= 6; ++k) old[k] = legix(J, LP[k]);
    const DPoint3 bulge3 = curved ? half_face_bulge(*this, S3, old[1], old[2], axis_bulge) : DPoint3{};
    const DPoint3 bulge4 = curved ? half_face_bulge(*this, S4, old[4], old[5], axis_bulge) : DPoint3{};

    const int outer = sidix(J, r[1]);
    sidix(K, 2) = outer;
    fix_sidecell(outer, J, K);
    const int inner = new_side(J, K);
    sidix(J, r[1]) = inner;
    sidix(K, 1) = inner;

    legix(K, 2) = old[5];
    fix_legcell(old[5], J, K);
    legix(K, 3) = I;
    add_legcell(I, K);
    legix(K, 4) = old[1];
    fix_legcell(old[1], J, K);
    legix(K, 6) = old[6];
    add_legcell(old[6], K);

    auto new_half_leg = [&](int side, const DPoint3& bend) {
        int g = new_leg(J, K);
        legkind[g] = sidekind[side];
        lbdid[g] = sbdid[side];
        if (curved && (bend.x != 0 || bend.y != 0 || bend.z != 0)) {
            bulge[g] = bend;
            legflags[g] |= LegFlag::WARPED;
        }
        if (validlegrefs) lrefnode[g] = m;
        return g;
    };
    auto new_half_side = [&](int other, int from) {
        int s = new_side(K, other);
        sidekind[s] = sidekind[from];
        sbdid[s] = sbdid[from];
        return s;
    };

    // Face 3 of K and the leg (m, c3).
    int side3, leg3;
    if (last && closes_left) {
        side3 = sidix(made[1], 4);
        leg3 = legix(made[1], 1);
        add_sidecell(side3, K);
        add_legcell(leg3, J);
        add_legcell(leg3, K);
    } else {
        side3 = new_half_side(last ? 0 : made[i + 1], S3);
        leg3 = new_half_leg(S3, bulge3);
    }
    sidix(K, 3) = side3;
    legix(K, 5) = leg3;
    legix(J, LP[1]) = leg3;

    // Face 4 of K and the leg (m, c4).
    int side4, leg4;
    if (!first) {
        side4 = sidix(made[i - 1], 3);
        leg4 = legix(made[i - 1], 5);
        add_sidecell(side4, K);
        add_legcell(leg4, J);
        add_legcell(leg4, K);
    } else {
        side4 = new_half_side(closes_right ? made[n] : 0, S4);
        leg4 = new_half_leg(S4, bulge4);
    }
    sidix(K, 4) = side4;
    legix(K, 1) = leg4;
    legix(J, LP[5]) = leg4;

    fix_bflag3(J);
    fix_bflag3(K);
}

int CoreMesh::split_leg_by_nodes(int a, int b, CellEnvironment& env) {
    if (build_leg_environment(a, b, env) < 0) return 0;
    return split_cell3(a, b, env);
}

// ---- refinement of one cell ----

int CoreMesh::subdivide3(int c, int image) {
    TRACE_OWNED("CoreRefine::subdivide3", thread);
    const PDEData* here = run();
    const int nest_limit = here ? here->splitnest : kDefaultSplitNest;
    CellEnvironment& env = push_splitstack(0);
    int a = 0, b = 0;
    for (bool again = true; again;) {
        again = false;
        double length;
        int L = longest_leg(c, a, b, length, 0, 0);
        env.item = validlegs ? legix(c, L) : 0;
        if (build_leg_environment(a, b, env) < 0) {
            pop_splitstack();
            return 0;
        }
        if (splitnest >= nest_limit) break;
        for (int i = 1; i <= env.kcells.length() && !again; ++i) {
            int h = env.kcells[i];
            if (h <= 0) continue;
            int ha, hb;
            double hl;
            if (longest_leg(h, ha, hb, hl, a, b) != env.llegs[i] && subdivide3(h, 1) > 0) again = true;
        }
    }
    bsplits.reset(5);
    int m = split_cell3(a, b, env);
    if (image) subdivide_image3(env);
    pop_splitstack();
    return m;
}

void CoreMesh::print_leg_bulge(FILE* file, int c, int k) const {
    int g = legix(c, k);
    std::fprintf(file, " LEG %d ", g);
    if (g > 0 && (legflags[g] & LegFlag::WARPED)) {
        const DPoint3& v = bulge[g];
        std::fprintf(file, "BULGE (%12.3g,%12.3g,%12.3g)\n", v.x, v.y, v.z);
    } else {
        std::fputc('\n', file);
    }
}
