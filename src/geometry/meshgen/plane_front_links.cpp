// NodeFront2d: growing a region's front until it closes. Each pass picks the front node
// N with the sharpest convex corner, between its previous node P and next node Q (the
// segments s_P = P -> N and s_Q = N -> Q), and tries in turn to close a tiny front, to
// cut off the corner, to link across the front and to advance into the region. Every
// triangle is made on the parents of the front nodes and must have three distinct
// nodes and positive area.
#include <algorithm>
#include <cmath>

#include "baselib/numerics/exact_predicates.h"
#include "baselib/numerics/point_math.h"
#include "baselib/numerics/segments.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/meshgen/plane_front.h"
#include "run/pde_data.h"
#include "solve/formulation/evaluator.h"

using namespace point_math;

namespace {

// growfront2 writes this over the constructor's link_ratio of 1, which validate uses for the width
// of its clearance ellipse.
constexpr double kLinkRatio = 0.5;          // growfront2's link ratio
// A cosine above 0.9 allows about 25.8 degrees between the two sides.
constexpr double kSideCosine = 0.9;         // easy_links: the sides must run this parallel
constexpr double kSideReach = 1.1;          // easy_links: of the mean vscale
// A right angle has cosine 0, so this small slack below zero still lets it through after rounding.
constexpr double kCornerCosine = -1e-4;     // link_vertex: a corner at most this open
// Just over the square root of 2: a right-angled corner with two sides of size 1 has a gap of
// 1.4142 and still passes.
constexpr double kCornerReach = 1.42;       // link_vertex: of the walked size
constexpr double kClearance = 0.0866;       // close_link: of the product of the scales
constexpr double kSingleCosine = -0.5;      // advance2d: one point when sharper than this
constexpr double kSingleReach = 2.4;        // advance2d: or when |P - Q| is below this of c
constexpr double kWallLimit = 3;            // advance2d: hit_wall's limit, of c
constexpr double kWallClear = 1.2;          // advance2d: the free distance needed, of c
constexpr int kInterruptEvery = 256;        // links between interrupt polls

// A zero vector comes back unchanged, so coincident points give a zero direction rather than a
// division by zero.
DPoint3 unit_or_zero(const DPoint3& v) {
    double length = norm(v);
    return length > 0 ? scaled(v, 1 / length) : v;
}

// Looks at x and y only and needs a strictly positive turn, so collinear points fail as well as
// clockwise ones.
bool positive(const DPoint3& a, const DPoint3& b, const DPoint3& c) {
    return orient2d(plane_xy(a), plane_xy(b), plane_xy(c)) > 0;
}

// 0 when the cosine of the angle between a and b cannot be had.
double cosine(const DPoint3& a, const DPoint3& b) {
    double lengths = norm(a) * norm(b);
    return lengths > 0 ? dot(a, b) / lengths : 0;
}

}  // namespace

// ---- helpers ----

bool NodeFront2d::good_triangle(int a, int b, int c) const {
    // Numbers of zero or less stand for no node and must be turned down before they index the
    // positions. Distinctness matters because two front nodes can share one parent after
    // link_front_node.
    if (a == b || b == c || c == a || a <= 0 || b <= 0 || c <= 0) return false;
    return positive(mesh->pos[a], mesh->pos[b], mesh->pos[c]);
}

// Neighbouring counter-clockwise triangles run their shared side in opposite directions: next to
// (1, 2, 3) lies (2, 1, 4). A triangle (1, 2, 5) would run 1 -> 2 a second time, and overlap_node
// becomes 1.
void NodeFront2d::make_triangle(int a, int b, int c) {
    // A side already run the same way by a live cell means cells laid over cells.
    const int corners[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
        int p = corners[k], q = corners[(k + 1) % 3];
        const LVector& cells = mesh->nodecells[p];
        // The search comes before the new cell is made, so that the cell cannot match its own
        // sides. Only the first overlap is kept until report_overlap clears it, and the triangle
        // is made either way.
        for (int i = 1; i <= cells.length() && overlap_node == 0; ++i)
            if ((mesh->cellflags[cells[i]] & CellFlag::LIVE) && mesh->local_side2(cells[i], p, q)) overlap_node = p;
    }
    mesh->new_cell2d(a, b, c, region);
}

int NodeFront2d::new_mesh_node(const DPoint3& point, double scale) {
    int m = mesh->new_node(point, region);
    // Without mesh scales the size is not stored here; the link functions then fall back on the
    // scale of a front node.
    if (mesh->scaled) mesh->nodescale[m] = scale;
    return m;
}

// Keeps number n on the front while it takes over another mesh node, so segments that refer to n
// need no change. The caller must have read the old parent for its triangles first, and it settles
// the pinch and image entries itself.
void NodeFront2d::move_front_node(int n, int m, double scale) {
    front->parent[n] = m;
    front->pos[n] = mesh->pos[m];
    front->touch_node(n);
    front->nodescale[n] = scale;
}

// Clears only this segment's own flag and neighbour slots. The caller has to point the surrounding
// segments and the nodes' segment lists elsewhere, or they go on naming a dead segment.
void NodeFront2d::kill_segment(int s) {
    front->cellflags[s] &= static_cast<uint16_t>(~CellFlag::LIVE);
    front->touch_cell(s);
    front->nabor(s, 1) = front->nabor(s, 2) = 0;
}

// vertex_data also feeds the corner queue, so a refreshed node can be picked again in the same
// pass. It is called last in a link, when the segments and neighbours have their final values.
void NodeFront2d::refresh(std::initializer_list<int> nodes, Evaluator& evaluator) {
    for (int n : nodes)
        if (n > 0) vertex_data(n, evaluator);
}

// The corners run N, Q, D, P counter-clockwise. Areas are tested on the mesh parents, lengths are
// compared at the front positions, and nothing is made when the result is false.
bool NodeFront2d::split_quad(int n, int q, int d, int p) {
    int N = parent_of(n), Q = parent_of(q), D = parent_of(d), P = parent_of(p);
    bool across_n = good_triangle(N, Q, D) && good_triangle(N, D, P);
    bool across_p = good_triangle(N, Q, P) && good_triangle(P, Q, D);
    if (!across_n && !across_p) return false;
    auto at = [this](int i) -> const DPoint3& { return front->pos[i]; };
    bool shorter = distance(at(n), at(d)) < distance(at(p), at(q));
    // Equal diagonals go to p-q when both are good. For n (0,0), q (1,0), p (0,1), a d at (1,1)
    // ties and is split along p-q, while a d at (0.8,0.8) gives 1.13 against 1.41 and is split
    // along n-d.
    if (across_n && (shorter || !across_p)) {
        make_triangle(N, Q, D);
        make_triangle(N, D, P);
    } else {
        make_triangle(N, Q, P);
        make_triangle(P, Q, D);
    }
    return true;
}

// ---- picking ----

int NodeFront2d::pick_vertex(double& best, int& live) const {
    // Starting at -2 means that a node whose vcosine is -2 or lower is not picked, even if it is
    // marked linkable.
    best = -2;
    live = 0;
    int picked = 0;
    for (int i = 1; i <= front->nnodes; ++i) {
        if (!(front->nodeflags[i] & NodeFlag::LIVE)) continue;
        ++live;
        // The strict comparison keeps the earlier node on a tie, which matches the order of the
        // Corner queue.
        if (linkable[i] && vcosine[i] > best) {
            best = vcosine[i];
            picked = i;
        }
    }
    return picked;
}

// Stale entries are dropped here when they reach the top, instead of being searched for when a
// node changes. If node 7 was queued at 0.5 and then refreshed to 0.2, its 0.5 entry is popped and
// the 0.2 entry counts.
int NodeFront2d::next_pick(double& best) {
    while (!corners.empty()) {
        Corner c = corners.top();
        int n = c.node;
        // The exact comparison of doubles is meant: it asks whether the value is still the one
        // that was queued. The node number is checked first because it indexes the arrays.
        bool current = n <= front->nnodes && (front->nodeflags[n] & NodeFlag::LIVE) && linkable[n] &&
                       vcosine[n] == c.vcosine && c.vcosine > -2;
        // The entry stays in the queue; linkup clears linkable for the node, which makes the entry
        // stale at the next call.
        if (current) {
            best = c.vcosine;
            return n;
        }
        corners.pop();
    }
    best = -2;
    return 0;
}

// ---- closing a small front ----

bool NodeFront2d::easy_links(int n, Evaluator& evaluator) {
    TRACE_OWNED("NodeFront2d::easy_links", trace_owner);
    FrontMesh& f = *front;
    int sp = f.incoming(n), sq = f.outgoing(n);
    int p = f.nodix(sp, 1), q = f.nodix(sq, 2);
    // The loop has only two segments, there and back, and encloses no triangle.
    if (p == q) return false;
    int p2 = previous_node(p), q2 = next_node(q);
    // Three segments are left (P -> N -> Q -> P), so one triangle fills the loop. No corner of it
    // remains to be refreshed.
    if (p == q2 || q == p2) {
        if (!good_triangle(parent_of(n), parent_of(q), parent_of(p))) return false;
        make_triangle(parent_of(n), parent_of(q), parent_of(p));
        f.remove(sq);
        f.null_check(p, q);
        return true;
    }
    // Four segments are left, and P2 is the corner opposite N. The two triangles of split_quad
    // fill the loop, or nothing changes.
    if (p2 == q2) {
        if (!split_quad(n, q, p2, p)) return false;
        f.remove(sp);
        f.remove(sq);
        f.null_check(p, q);
        return true;
    }
    // From five segments on, only one end of a narrow strip is closed. The next side is tried
    // first, and at most one of the two calls changes the front.
    return easy_next_side(n, p, q, p2, q2, sp, sq, evaluator) ||
           easy_previous_side(n, p, q, p2, q2, sp, sq, evaluator);
}

// Handles a strip whose walls are N -> P and Q -> Q2 and whose end is N-Q. With P (0,1), N (0,0),
// Q (1,0) and Q2 (1,1) the walls have cosine 1, and the end moves up from N-Q to P-Q2. All tests
// come before the first change, so a false result leaves the front as it was.
bool NodeFront2d::easy_next_side(int n, int p, int q, int p2, int q2, int sp, int sq, Evaluator& evaluator) {
    FrontMesh& f = *front;
    auto at = [&f](int i) -> const DPoint3& { return f.pos[i]; };
    int spp = f.incoming(p), sqq = f.outgoing(q);
    if (cosine(sub(at(q2), at(q)), sub(at(p), at(n))) <= kSideCosine) return false;
    // The new segment may be at most 1.1 times the mean target size at its ends. The negated form
    // also turns down a NaN.
    if (!(distance(at(p), at(q2)) < kSideReach * (vscale[p] + vscale[q2]) / 2)) return false;
    bool three_d = domain && domain->dim == 3;
    // In a plane domain the strip is closed on the side whose far node is nearer to N. Both
    // versions compare strictly, so equal distances turn both down and leave N to the later steps.
    if (!three_d && !(distance(at(n), at(q2)) < distance(at(n), at(p2)))) return false;
    // The split leaves the new segment P -> Q2: that is the one that must keep clear.
    if (!validate(at(p), at(q2), sp, sq, spp, sqq)) return false;
    if (!split_quad(n, q, q2, p)) return false;
    // Q -> Q2 becomes P -> Q2, after the segment that ends at P.
    f.nodix(sqq, 1) = p;
    f.touch_cell(sqq);
    // Slot 1 of nabor holds the segment that follows, slot 2 the one before. The live segments are
    // joined to each other before s_P and s_Q are killed.
    f.nabor(spp, 1) = sqq;
    f.nabor(sqq, 2) = spp;
    f.nodecells[p].resize(0);
    f.new_nodecells(p, {spp, sqq});
    // N and Q now lie behind the front, covered by the two triangles; only P and Q2 carry on.
    for (int dead : {n, q}) {
        f.nodeflags[dead] &= static_cast<uint8_t>(~NodeFlag::LIVE);
        f.nodecells[dead].resize(0);
    }
    kill_segment(sp);
    kill_segment(sq);
    f.null_check(p, q2);
    refresh({p, q2}, evaluator);
    return true;
}

// The mirror case: P2 -> P runs alongside N -> Q, the quadrilateral is N, Q, P2, P, and the front
// goes on as P2 -> Q. Here N and P die.
bool NodeFront2d::easy_previous_side(int n, int p, int q, int p2, int q2, int sp, int sq, Evaluator& evaluator) {
    FrontMesh& f = *front;
    auto at = [&f](int i) -> const DPoint3& { return f.pos[i]; };
    int spp = f.incoming(p), sqq = f.outgoing(q);
    if (cosine(sub(at(p2), at(p)), sub(at(q), at(n))) <= kSideCosine) return false;
    if (!(distance(at(q), at(p2)) < kSideReach * (vscale[p] + vscale[q2]) / 2)) return false;
    bool three_d = domain && domain->dim == 3;
    if (!three_d && !(distance(at(n), at(p2)) < distance(at(n), at(q2)))) return false;
    if (!validate(at(q), at(p2), sp, sq, spp, sqq)) return false;
    if (!split_quad(n, q, p2, p)) return false;
    // P2 -> P becomes P2 -> Q, before the segment that follows s_Q.
    f.nodix(spp, 2) = q;
    f.touch_cell(spp);
    f.nabor(spp, 1) = sqq;
    f.nabor(sqq, 2) = spp;
    f.nodecells[q].resize(0);
    f.new_nodecells(q, {spp, sqq});
    for (int dead : {n, p}) {
        f.nodeflags[dead] &= static_cast<uint8_t>(~NodeFlag::LIVE);
        f.nodecells[dead].resize(0);
    }
    kill_segment(sp);
    kill_segment(sq);
    f.null_check(p2, q);
    refresh({p2, q}, evaluator);
    return true;
}

// ---- cutting a corner ----

bool NodeFront2d::link_vertex(int n, Evaluator& evaluator) {
    TRACE_OWNED("NodeFront2d::link_vertex", trace_owner);
    FrontMesh& f = *front;
    int sp = f.incoming(n), sq = f.outgoing(n);
    int p = f.nodix(sp, 1), q = f.nodix(sq, 2);
    bool tiny = false;
    // Walks forward from s_Q for at most three steps. Reaching s_P means that the loop has at most
    // four segments, and such a loop is cut whatever its size.
    for (int s = sq, k = 1; k <= 3 && !tiny; ++k) {
        s = f.nabor(s, 1);
        tiny = s == sp;
    }
    auto at = [&f](int i) -> const DPoint3& { return f.pos[i]; };
    double gap = distance(at(p), at(q));
    DPoint3 end;
    double size = integrate_scale(at(p), unit_or_zero(sub(at(q), at(p))), end, evaluator, vscale[n]);
    // With a walked size of 1, a right angle between unit sides (gap 1.414) is cut, while 120
    // degrees (gap 1.732) is not. A gap below the size is cut at any angle. The clearance and area
    // tests still apply in every case, the tiny loop included.
    bool wanted = tiny || (vcosine[n] > kCornerCosine && gap < kCornerReach * size) || gap < size;
    if (!wanted || !validate(at(q), at(p), sp, sq, 0, 0)) return false;
    if (!good_triangle(parent_of(n), parent_of(q), parent_of(p))) return false;
    make_triangle(parent_of(n), parent_of(q), parent_of(p));
    f.remove(sq);
    f.null_check(p, q);
    refresh({p, q}, evaluator);
    return true;
}

// ---- linking across the front ----

bool NodeFront2d::close_link(int n, Evaluator& evaluator, double factor) {
    TRACE_OWNED("NodeFront2d::close_link", trace_owner);
    int p = previous_node(n), q = next_node(n);
    auto at = [this](int i) -> const DPoint3& { return front->pos[i]; };
    int m = close_node(at(n), at(q), at(p), n, p, q);
    if (m < 0) return link_fixed_point(n, -m, factor, evaluator);
    if (m > 0) return link_front_node(n, m, factor, evaluator);
    return false;
}

bool NodeFront2d::link_fixed_point(int n, int x, double factor, Evaluator& evaluator) {
    FrontMesh& f = *front;
    int sp = f.incoming(n), sq = f.outgoing(n);
    int p = f.nodix(sp, 1), q = f.nodix(sq, 2);
    // An unscaled mesh has no size for the fixed point, so it takes that of N.
    double x_scale = mesh->scaled ? mesh->nodescale[x] : f.nodescale[n];
    const DPoint3& X = mesh->pos[x];
    // Scales of 1 and 1.2 with the factor 1.42 give a reach of 1.1 * 1.42 = 1.562.
    if (!(distance(X, f.pos[n]) < (f.nodescale[n] + x_scale) / 2 * factor)) return false;
    // The wedge and clearance tests of a link to a front node.
    if (!clear_of_wedge(n, p, q, X) || !validate(f.pos[q], X, sp, sq, 0, 0) || !validate(X, f.pos[p], sp, sq, 0, 0))
        return false;
    int N = parent_of(n), P = parent_of(p), Q = parent_of(q);
    if (!good_triangle(N, Q, x) || !good_triangle(N, x, P)) return false;
    make_triangle(N, Q, x);
    make_triangle(N, x, P);
    // P -> N -> Q keeps its segments, but N now stands for the fixed point. The old parent was
    // saved in N above, since the triangles need it.
    move_front_node(n, x, x_scale);
    // The front node has left the mesh node it shared with its pinch group.
    f.pinch[n] = 0;
    f.null_check(p, n, q);
    // Once used, the point must not be offered to this region's front again.
    if (int at = fixed_points.find(x)) fixed_points.remove_at(at);
    refresh({n, p, q}, evaluator);
    return true;
}

// Each cross product along the normal is twice the area of the triangle on one side of the link.
// When the lengths equal the scales, the bound asks for a sine above 0.0866, about 5 degrees
// between the link and each side of the corner. A link that leaves the corner gives a negative
// value and fails.
bool NodeFront2d::clear_of_wedge(int n, int p, int q, const DPoint3& X) const {
    const FrontMesh& f = *front;
    const DPoint3& N = f.pos[n];
    const DPoint3& normal = vnorm[n];
    double scale_n = f.nodescale[n];
    return dot(cross(sub(X, N), sub(f.pos[p], N)), normal) > kClearance * scale_n * f.nodescale[p] &&
           dot(cross(sub(f.pos[q], N), sub(X, N)), normal) > kClearance * scale_n * f.nodescale[q];
}

bool NodeFront2d::link_front_node(int n, int m, double factor, Evaluator& evaluator) {
    FrontMesh& f = *front;
    int sp = f.incoming(n), sq = f.outgoing(n);
    int p = f.nodix(sp, 1), q = f.nodix(sq, 2);
    int smp = f.incoming(m), smn = f.outgoing(m);
    // A node without both segments cannot be spliced into the loops below.
    if (smp == 0 || smn == 0) return false;
    auto at = [&f](int i) -> const DPoint3& { return f.pos[i]; };
    double e = distance(at(m), at(p)), i = distance(at(m), at(n)), l = distance(at(m), at(q));
    DPoint3 u = unit_or_zero(sub(at(m), at(n)));
    DPoint3 end;
    double a = integrate_scale(at(n), u, end, evaluator, f.nodescale[n]);
    double b = integrate_scale(at(m), scaled(u, -1), end, evaluator, f.nodescale[m]);
    // The size is walked from both ends towards each other and the smaller one counts, so the
    // finer end decides how far a link may reach.
    double d = std::min(a, b);
    // M has to lie about as far from P as from Q. With a = 1 and b = 0.8, d is 0.8: the two
    // distances may differ by less than 1.136, and M must be nearer to N than 2.272.
    if (!(factor * d > std::fabs(e - l) && i < 2 * factor * d)) return false;
    if (!clear_of_wedge(n, p, q, at(m))) return false;
    if (!validate(at(q), at(m), sp, sq, smp, smn) || !validate(at(m), at(p), sp, sq, smp, smn)) return false;
    int N = parent_of(n), P = parent_of(p), Q = parent_of(q), M = parent_of(m);
    // Front nodes with different numbers may share a parent, so M can be the same mesh node as P,
    // Q or N; such a link is refused here.
    if (!good_triangle(N, Q, M) || !good_triangle(N, M, P)) return false;
    make_triangle(N, Q, M);
    make_triangle(N, M, P);
    int mp = f.nodix(smp, 1), mn = f.nodix(smn, 2);
    // From here on n and m are two front nodes on the same mesh node, one for each strand of the
    // front, so n also takes over the image and pinch entries of m.
    move_front_node(n, M, mesh->scaled ? mesh->nodescale[M] : f.nodescale[m]);
    if (f.has_images) f.nodeimage[n] = f.nodeimage[m];
    f.pinch[n] = f.pinch[m];
    // Mp -> N -> Q and P -> M -> Mn: one loop splits in two, or two loops join.
    f.nodix(smp, 2) = n;
    f.nodix(sp, 2) = m;
    f.touch_cell(smp);
    f.touch_cell(sp);
    // No segment is added or removed, only the order changes. On a loop of nodes 1 to 8 with n = 1
    // and m = 5, the result is 1 -> 2 -> 3 -> 4 -> 1 and 5 -> 6 -> 7 -> 8 -> 5.
    f.nabor(smp, 1) = sq;
    f.nabor(sq, 2) = smp;
    f.nabor(sp, 1) = smn;
    f.nabor(smn, 2) = sp;
    f.nodecells[n].resize(0);
    f.new_nodecells(n, {smp, sq});
    f.nodecells[m].resize(0);
    f.new_nodecells(m, {sp, smn});
    f.null_check(n, p, q, m, mp, mn);
    refresh({n, p, q, m, mp, mn}, evaluator);
    return true;
}

// ---- advancing ----

bool NodeFront2d::advance2d(int n, Evaluator& evaluator, double threshold) {
    TRACE_OWNED("NodeFront2d::advance2d", trace_owner);
    // A value below -1 is no cosine and marks a corner that cannot be advanced.
    if (vcosine[n] < -1) return false;
    auto at = [this](int i) -> const DPoint3& { return front->pos[i]; };
    double step = vscale[n];
    double gap = distance(at(previous_node(n)), at(next_node(n)));
    // One point is tried when the corner is sharper than 120 degrees or P and Q are close. Two
    // unit sides in a nearly straight line have a gap of about 2, below 2.4 steps of 1, and so
    // still get a single point first.
    if (vcosine[n] > kSingleCosine || gap < kSingleReach * step) {
        if (single_advance(n, step, evaluator)) return true;
    }
    // The threshold of -0.999 bars two points from corners opened beyond about 177.4 degrees. If
    // the single advance was tried, step now holds its walked size, because it is passed by
    // reference.
    return vcosine[n] > threshold && double_advance(n, step, evaluator);
}

bool NodeFront2d::single_advance(int n, double& step, Evaluator& evaluator) {
    FrontMesh& f = *front;
    int sp = f.incoming(n), sq = f.outgoing(n);
    int p = f.nodix(sp, 1), q = f.nodix(sq, 2);
    DPoint3 x;
    step = integrate_scale(f.pos[n], protodir[n], x, evaluator, vscale[n]);
    // A zero step would lay a node on N and pick N again for ever.
    if (!(step > 0)) return false;
    auto at = [&f](int i) -> const DPoint3& { return f.pos[i]; };
    // The segment from x to N ends up inside the mesh, but it must keep clear of the front as well
    // as the two new sides.
    if (!validate(at(q), x, sp, sq, 0, 0) || !validate(x, at(n), sp, sq, 0, 0) || !validate(x, at(p), sp, sq, 0, 0))
        return false;
    // With a step of 1, the front must be more than 1.2 away along the direction, so the new point
    // does not land right in front of another strand.
    if (!(hit_wall(n, protodir[n], 0, kWallLimit * step) > kWallClear * step)) return false;
    if (!positive(at(n), at(q), x) || !positive(at(n), x, at(p))) return false;
    int N = parent_of(n), P = parent_of(p), Q = parent_of(q);
    // The mesh node is made only after every test has passed, so a refused advance leaves no loose
    // node behind.
    int m = new_mesh_node(x, step);
    make_triangle(N, Q, m);
    make_triangle(N, m, P);
    move_front_node(n, m, step);
    if (f.has_images) f.nodeimage[n] = 0;
    f.pinch[n] = 0;
    f.null_check(p, n, q);
    refresh({n, p, q}, evaluator);
    return true;
}

bool NodeFront2d::double_advance(int n, double step, Evaluator& evaluator) {
    FrontMesh& f = *front;
    int sp = f.incoming(n), sq = f.outgoing(n);
    int p = f.nodix(sp, 1), q = f.nodix(sq, 2);
    const DPoint3 origin = f.pos[n];
    double to_p = distance(origin, f.pos[p]), to_q = distance(origin, f.pos[q]);
    // Each direction is the advance direction leaned towards one neighbour. With P at (-1,0), Q at
    // (1,0) and the advance direction (0,1), d1 is (-0.447, 0.894) and d2 is (0.447, 0.894), about
    // 53 degrees apart.
    DPoint3 d1 = unit_or_zero(add(scaled(protodir[n], 2), unit_or_zero(sub(f.pos[p], origin))));
    DPoint3 d2 = unit_or_zero(add(scaled(protodir[n], 2), unit_or_zero(sub(f.pos[q], origin))));
    DPoint3 end;
    // The cap keeps a large target size from throwing the points far beyond short sides. With to_p
    // = 0.4 and to_q = 0.6, x1 is at most 0.7 and x2 at most 0.8.
    double x1 = std::min(integrate_scale(origin, d1, end, evaluator, step), (to_q + 2 * to_p) / 2);
    double x2 = std::min(integrate_scale(origin, d2, end, evaluator, step), (2 * to_q + to_p) / 2);
    if (!(x1 > 0 && x2 > 0)) return false;
    DPoint3 at1 = add_scaled(origin, x1, d1);
    DPoint3 at2 = add_scaled(origin, x2, d2);
    // The push moves the points, so the clearance and area tests have to come after it.
    push_to_region_surface(at1, evaluator, x1);
    push_to_region_surface(at2, evaluator, x2);
    const DPoint3 at_p = f.pos[p], at_q = f.pos[q];
    if (!validate(at_q, at2, sp, sq, 0, 0) || !validate(at2, at1, sp, sq, 0, 0) || !validate(at1, at_p, sp, sq, 0, 0))
        return false;
    // The three triangles fan out around N, from Q over the two new points to P.
    if (!positive(origin, at_q, at2) || !positive(origin, at2, at1) || !positive(origin, at1, at_p)) return false;
    int N = parent_of(n), P = parent_of(p), Q = parent_of(q);
    int m1 = new_mesh_node(at1, x1);
    int m2 = new_mesh_node(at2, x2);
    int n2 = new_frontnode(at2, evaluator, x2);
    f.parent[n2] = m2;
    f.nodescale[n2] = x2;
    // The front becomes P -> n -> n2 -> Q: s is the new middle segment, s_P stays as it is, and
    // s_Q now starts at n2.
    int s = f.new_frontcell();
    f.cellreg[s] = 0;
    f.nodix(s, 1) = n;
    f.nodix(s, 2) = n2;
    f.nodix(sq, 1) = n2;
    f.touch_cell(sq);
    f.nabor(sp, 1) = s;
    f.nabor(s, 2) = sp;
    f.nabor(s, 1) = sq;
    f.nabor(sq, 2) = s;
    f.nodecells[n].resize(0);
    f.new_nodecells(n, {sp, s});
    f.new_nodecells(n2, {s, sq});
    make_triangle(N, Q, m2);
    make_triangle(N, m2, m1);
    make_triangle(N, m1, P);
    // N moves last to the point on P's side; n2 already stands for the one on Q's side.
    move_front_node(n, m1, x1);
    if (f.has_images) f.nodeimage[n] = 0;
    f.pinch[n] = 0;
    f.null_check(p, n, q, n2);
    refresh({n, p, q, n2}, evaluator);
    return true;
}

// ---- passes ----

int NodeFront2d::linkup(Evaluator& evaluator) {
    TRACE_OWNED("NodeFront2d::linkup", trace_owner);
    int total = 0;
    for (;;) {
        // The per-node arrays must cover every front node before vertex_data fills them.
        node_resize();
        // Entries from an earlier pass may carry node numbers from before a compression, so the
        // queue starts empty.
        corners = {};
        for (int i = 1; i <= front->nnodes; ++i) vertex_data(i, evaluator);
        int links = 0;
        double best = 0;
        while (int n = next_pick(best)) {
            // Cleared before the attempts, not after: a node that fails them all is not picked for
            // ever, while a refresh inside a successful link can make it linkable again.
            linkable[n] = 0;
            // The order matters, and the first success ends the row: closing and cutting use up
            // existing front before new points are added.
            bool linked = easy_links(n, evaluator) || link_vertex(n, evaluator) ||
                          close_link(n, evaluator, kCloseFactor) || advance2d(n, evaluator, kAdvanceThreshold);
            if (linked) {
                ++links;
                if (has_domain) show_progress();
            }
            // A double advance may have added a front node.
            node_resize();
            if (overlap_node) report_overlap();
            if (links % kInterruptEvery == 0) front->test_interrupt();
        }
        PDEData* r = run();
        bool compress = r ? r->frontcompress != 0 : true;
        // Compresses when fewer than half of the node numbers are live: 49 of 100 does, 50 does
        // not. Between passes no queue entry is still in use.
        if (compress && 2 * live_front_nodes() < front->nnodes) front->front_compress2();
        total += links;
        if (links == 0) return total;
    }
}

bool NodeFront2d::growfront2(const char* label, int region_number, Evaluator& evaluator) {
    TRACE_OWNED("NodeFront2d::growfront2", trace_owner);
    region = region_number;
    front->region = region_number;
    FrontMesh& f = *front;
    for (int i = 1; i <= f.nnodes; ++i) {
        // Only free nodes of this region get a fresh size; nodes of another kind keep the scale
        // they came with.
        if (!(f.nodeflags[i] & NodeFlag::LIVE) || f.nodekind[i] != NodeKind::Interior || f.nbdid[i] != region) continue;
        double size = 0;
        fspace_feature2(size, f.pos[i], evaluator);
        f.nodescale[i] = size;
    }
    link_ratio = kLinkRatio;
    segment_index.invalidate();   // the border was laid out without it
    // linkup returns the links of all its passes, so this ends with a call that found nothing to
    // link from its very first pass.
    while (linkup(evaluator) > 0) {
    }
    front->front_compress2();
    // A plane domain gets one more try on the compacted front before it counts as unclosed.
    if (live_front_nodes() > 0 && !(domain && domain->dim == 3)) linkup(evaluator);
    // The batch program has no debug pane to draw the front into; the pause remains.
    if (grid_debug_level() > 1) front->pause_quit("GROWFRONT2", 1);
    int remaining = live_front_nodes();
    if (remaining > 0) report_unclosed(remaining);
    // make_node matches dead nodes too: the next region starts on a compact front.
    front->front_compress2();
    PDEData* r = run();
    return remaining == 0 && !(r && r->stop_code != 0);
}

// Without a run the level is 0, so the front does not pause.
int NodeFront2d::grid_debug_level() const {
    PDEData* r = run();
    return r ? r->getdbflag("GRID") : 0;
}

void NodeFront2d::report_overlap() {
    // The position is copied and the record cleared before the pause, so that make_triangle can
    // note the next overlap.
    const DPoint3 x = mesh->pos[overlap_node];
    overlap_node = 0;
    std::string message = format_text(
        "Recursive Gridding at (%g,%g)\nThe gridder seems to be overlaying\nmultiple cells on the same area.", x.x, x.y);
    mesh->pause_quit(message.c_str(), 0);
}

// Names the place of the first live node only, as a hint where to look. It is called with at least
// one node remaining, so the search stops at a live one.
void NodeFront2d::report_unclosed(int remaining) {
    const FrontMesh& f = *front;
    int first = 1;
    while (first < f.nnodes && !(f.nodeflags[first] & NodeFlag::LIVE)) ++first;
    std::string message = format_text("Frontal Mesh Not Closed\n%d Unlinked Joints at (%g,%g)", remaining,
                                      f.pos[first].x, f.pos[first].y);
    if (FILE* file = find_thread_context(trace_owner)->error_file) front->print_mesh(file, message.c_str(), 0);
    front->pause_quit(message.c_str(), 0);
}
