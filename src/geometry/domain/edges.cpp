/*
 * Creates, cuts, copies, compares and prints the edges of the domain, with the arc, cubic and
 * implicit-curve records that hold their geometry, and keeps the loops that list edges by signed
 * number. An edge stores its two ends as joint numbers and reads their positions through the joint
 * list, so the joints must exist before the edge. The line, vline and arc makers first look for an
 * edge that already joins the same joints and return its number, negated when it runs the other
 * way; otherwise they append one and then fill in its shape, length and box. An arc is solved in
 * an ArcRecord before any edge is made for it. An edge's number is its position in the list
 * counted from 1, so a removal renumbers the edges that follow, while loop entries are left for
 * the caller to put right.
 */
#include "geometry/domain/edges.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/number_text.h"
#include "baselib/numerics/special_functions.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "geometry/domain/rk_trace.h"
#include "language/expressions/tree.h"
#include "solve/formulation/metric.h"

namespace {
constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kDegree = std::numbers::pi / 180;
constexpr double kEqualRadiusFraction = 1e-8;   // relative test of "both joints equally far"
constexpr double kEllipseFitTolerance = 1e-8;   // absolute, on values near 1
constexpr double kArcReuseFraction = 0.01;      // of min(sqrt(rx ry), chord)
constexpr int kEdgesPerLoopLine = 10;
// Two implicit edges on one curve between the same joints are one edge when their
// traced midpoints agree within this fraction of the shorter length.
constexpr double kTraceMatchFraction = 0.01;

// The identities of the cubic geometries set so far (the key of the per-thread query
// answers of the cubic records).
std::atomic<uint64_t> cubic_identities{0};

// Takes off or adds a single turn, so the input must lie within 3 pi of zero, as the difference of
// two angles of one turn does. 3 pi/2 becomes -pi/2; pi and -pi are both left as they are.
double fold(double angle) {
    if (angle > kPi) return angle - kTwoPi;
    if (angle < -kPi) return angle + kTwoPi;
    return angle;
}

double distance_2d(const DPoint3& a, const DPoint3& b) { return std::hypot(b.x - a.x, b.y - a.y); }
double distance_3d(const DPoint3& a, const DPoint3& b) {
    return std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
}
double distance_2d(const DPoint2& a, const DPoint2& b) { return std::hypot(b.x - a.x, b.y - a.y); }

bool finite_arc(const ArcRecord& a) {
    for (double v : {a.cx, a.cy, a.rx, a.ry, a.start, a.sweep, a.tilt})
        if (!std::isfinite(v)) return false;
    return true;
}

// The three values are a, b and c of a x + b y + c = 0, divided by the distance so that (a, b) has
// length one and the expression gives a signed distance. From (0,1) to (4,1) they are 0, -1 and 1,
// and the point (2,3), to the left of that direction, gives -2.
LineRecord line_through(const DPoint3& p1, const DPoint3& p2) {
    double d = distance_2d(p1, p2);
    // Two joints at one place have no line through them: the record stays zero.
    if (d == 0) return {};
    return {(p2.y - p1.y) / d, (p1.x - p2.x) / d, (p2.x * p1.y - p1.x * p2.y) / d};
}

// +1 or -1 when the edge runs between the two joints in that or the other order.
int joint_order(const Edge& e, int j1, int j2) {
    // An edge that starts and ends at one joint passes this first test, so it counts as running
    // forward.
    if (e.j1 == j1 && e.j2 == j2) return 1;
    if (e.j1 == j2 && e.j2 == j1) return -1;
    return 0;
}

void add_name(Edge& e, const char* name) {
    if (name && *name) e.names.push_text(name);
}

// Keeps the running minimum of edge lengths; a null bounds means that the caller keeps none.
void lower_shortseg(Bounds* bounds, double length) {
    if (bounds) bounds->shortseg = std::min(bounds->shortseg, length);
}

DPoint2 mid_arc_point(const ArcRecord& a) { return a.point_at(a.start + a.sweep / 2); }

// The same arc, within the tolerance: centre, radii, the point halfway along, and the
// sweep as seen in the same direction (the other edge reversed when `reversed`).
bool arcs_agree(const ArcRecord& a, const ArcRecord& b, bool reversed, double tolerance) {
    if (std::fabs(a.cx - b.cx) > tolerance || std::fabs(a.cy - b.cy) > tolerance) return false;
    if (std::fabs(a.rx - b.rx) > tolerance || std::fabs(a.ry - b.ry) > tolerance) return false;
    // The same arc walked from its other end has the opposite sweep, so the sign is turned before
    // the two are compared.
    double b_sweep = reversed ? -b.sweep : b.sweep;
    // The difference in sweep is an angle; multiplied by the larger radius it becomes a length,
    // which can be held against the same tolerance as the centres and radii.
    if (std::fabs(a.sweep - b_sweep) * std::max(a.rx, a.ry) > tolerance) return false;
    // Neither the start angle nor the tilt is compared directly, so arcs that pass the tests above
    // may still lie in different places; the distance between their halfway points tells them
    // apart.
    return distance_2d(mid_arc_point(a), mid_arc_point(b)) <= tolerance;
}

// An existing arc or erc that the new arc from j1 to j2 repeats, signed by direction.
int find_arc(const EdgeList& list, int j1, int j2, const ArcRecord& arc) {
    const JointList& joints = *list.joints();
    double chord = distance_3d(joints[j1].pos, joints[j2].pos);
    for (int i = 1; i <= list.count(); ++i) {
        const Edge& e = list[i];
        if (e.shape != shape_arc && e.shape != shape_erc) continue;
        int order = joint_order(e, j1, j2);
        if (order == 0) continue;
        // The tolerance follows the size of the arc: radii of 2 and 2 with a chord of 0.5 give
        // 0.01 * 0.5 = 0.005. When both ends are one joint the chord is zero, and only an exact
        // repeat matches.
        double tolerance = kArcReuseFraction * std::min(std::sqrt(e.arc.rx * e.arc.ry), chord);
        if (arcs_agree(arc, e.arc, order < 0, tolerance)) return order * e.number;
    }
    return 0;
}

// The arc through three joints (kind 0).
void circle_through(ArcRecord& a, const DPoint3& pa, const DPoint3& pb, const DPoint3& pk) {
    // Twice the signed area of the triangle of the three points, zero when they lie on one line or
    // two of them coincide. It divides the centre's formula below, so zero marks the record
    // degenerate, which finish_arc_edge reports as a parse error.
    double d = (pb.x - pk.x) * (pb.y - pa.y) - (pa.x - pb.x) * (pk.y - pb.y);
    if (d == 0) {
        a.degenerate = 1;
        return;
    }
    a.cx = ((pa.y - pk.y) * (pk.y - pb.y) * (pb.y - pa.y) + (pk.x + pb.x) * (pb.x - pk.x) * (pb.y - pa.y) -
            (pa.x + pb.x) * (pa.x - pb.x) * (pk.y - pb.y)) /
           (2 * d);
    // The centre's y from the perpendicular bisector of the better conditioned chord.
    if (std::fabs(pb.y - pa.y) > std::fabs(pk.y - pb.y))
        a.cy = ((pb.x * pb.x - pa.x * pa.x + pb.y * pb.y - pa.y * pa.y) / 2 - (pb.x - pa.x) * a.cx) / (pb.y - pa.y);
    else
        a.cy = ((pk.x * pk.x - pb.x * pb.x + pk.y * pk.y - pb.y * pb.y) / 2 - (pk.x - pb.x) * a.cx) / (pk.y - pb.y);
    a.rx = a.ry = distance_3d(pa, DPoint3{a.cx, a.cy, 0});
    a.set_angles(pa, pb);
}

}  // namespace

// A number outside the table of names gives "BAD" instead of reading beyond its end, so the
// reports can print an edge with any shape value.
const char* edge_shape_name(int shape) {
    constexpr int count = sizeof(kEdgeShapeNames) / sizeof(kEdgeShapeNames[0]);
    return shape >= 0 && shape < count ? kEdgeShapeNames[shape] : "BAD";
}

// ---- arc record ----

DPoint2 ArcRecord::frame_offset(double x, double y) const {
    // Turns the offset from the centre back by the tilt, so that the ellipse's own axes become x
    // and y. Without a tilt the sine and cosine are not read at all.
    double dx = x - cx, dy = y - cy;
    if (!tilted) return {dx, dy};
    return {dx * tilt_cos + dy * tilt_sin, -dx * tilt_sin + dy * tilt_cos};
}

// This is the parameter t that point_at takes, not the direction from the centre. With radii 2 and
// 1 the offset (1.414, 0.707) gives the equal products 1.414 and 1.414, hence pi/4, although its
// direction is about 27 degrees. Multiplying by the opposite radius gives the same ratio as
// dividing by its own, without a division.
double ArcRecord::point_angle(double x, double y) const {
    DPoint2 o = frame_offset(x, y);
    return angle_of(o.y * rx, o.x * ry);
}

double ArcRecord::folded_angle(double x, double y) const { return fold(point_angle(x, y) - start); }

// The angle from the start to the point, counted positive in the sense of the sweep. With a sweep
// of 3 pi/2 and a point 5 pi/4 along it, the folded angle is -3 pi/4; adding a turn gives 5 pi/4,
// which is within the sweep and is kept. A point behind the start of a short arc stays negative.
double ArcRecord::sweep_angle(double x, double y) const {
    double a = folded_angle(x, y);
    double f = sweep < 0 ? -a : a;
    // The folded angle cannot reach beyond pi: on a longer arc a point past half a turn
    // is measured the whole way round.
    if (f < 0 && f + kTwoPi <= std::fabs(sweep)) f += kTwoPi;
    return f;
}

DPoint2 ArcRecord::point_at(double t) const {
    double u = rx * std::cos(t), v = ry * std::sin(t);
    if (!tilted) return {cx + u, cy + v};
    return {cx + u * tilt_cos - v * tilt_sin, cy + u * tilt_sin + v * tilt_cos};
}

// The centre, radii and tilt must be set before this call, because point_angle reads them. Folding
// makes the sweep the shorter way round from a to b, at most half a turn; a longer arc needs its
// sweep set directly, as the rotated arc in make_arc_edge does.
void ArcRecord::set_angles(const DPoint3& a, const DPoint3& b) {
    start = point_angle(a.x, a.y);
    sweep = fold(point_angle(b.x, b.y) - start);
}

// Finds the circle or the ellipse with the given centre and tilt that passes through both points,
// and returns the shape it found. The work is done on squared offsets in the tilted frame, where
// the ellipse's equation is linear in 1/rx^2 and 1/ry^2.
int ArcRecord::centre_two(const DPoint3& p1, const DPoint3& p2, const DPoint2& centre, double tilt_angle,
                          const TextLoc& place) {
    cx = centre.x;
    cy = centre.y;
    tilt = tilt_angle;
    if (tilt != 0) {
        tilted = 1;
        tilt_cos = std::cos(tilt);
        tilt_sin = std::sin(tilt);
    }
    DPoint2 o1 = frame_offset(p1.x, p1.y);
    DPoint2 o2 = frame_offset(p2.x, p2.y);
    double c = o1.x * o1.x, f = o1.y * o1.y, d = o2.x * o2.x, g = o2.y * o2.y;
    int shape = shape_arc;
    // The squared distances of the two points from the centre are compared relative to their sum,
    // so the choice of a circle does not depend on the units of the drawing. Two points at the
    // centre also come this way and give radius zero, which finish_arc_edge refuses.
    if ((c + f + d + g) * kEqualRadiusFraction >= std::fabs(c + f - d - g)) {
        rx = ry = std::sqrt(d + g);
    } else if (c == d || f == g) {
        degenerate = 1;
        return shape_arc;
    } else {
        // Solves c/rx^2 + f/ry^2 = 1 together with d/rx^2 + g/ry^2 = 1. For offsets (2,0) and
        // (0,1) the squares are c = 4, f = 0, d = 0, g = 1, so w = -4, rx = sqrt(-4/-1) = 2 and ry
        // = sqrt(-4/-4) = 1. The branch above has already taken the cases where a divisor would be
        // zero.
        double w = f * d - c * g;
        rx = std::sqrt(std::fabs(w / (f - g)));
        ry = std::sqrt(std::fabs(w / (d - c)));
        double v1 = c / (rx * rx) + f / (ry * ry);
        double v2 = d / (rx * rx) + g / (ry * ry);
        // The absolute values under the roots give radii even where the equations have no ellipse
        // as their solution, so the points are put back into the equation. Offsets (1,1) and (2,3)
        // give rx^2 = 5/8 and ry^2 = 5/3, but then 2.2 and 11.8 where both should be 1, and the
        // arc is refused.
        if (std::fabs(v1 - v2) > kEllipseFitTolerance)
            place.parse_error("Bad Arc. No ellipse passes through the given points.");
        shape = shape_erc;
    }
    set_angles(p1, p2);
    return shape;
}

// The radius may fall short of half the chord by the point tolerance fuzz: both are
// lengths, so the radius is compared with the half chord itself, not through the
// dimensionless g.
void ArcRecord::radius_two(const DPoint3& p1, const DPoint3& p2, double radius, double fuzz, const TextLoc& place) {
    // The centre lies on the perpendicular through the chord's midpoint m, at k half chords from
    // it. From (0,0) to (6,0) with radius 5, h is (3,0), q = 9, g = 16/9 and k = 4/3, which puts
    // the centre at (3,4). A radius of -5 puts it at (3,-4), so the sign of the radius chooses the
    // side and with it the sense of the turn.
    DPoint2 m{(p1.x + p2.x) / 2, (p1.y + p2.y) / 2};
    DPoint2 h{m.x - p1.x, m.y - p1.y};
    double q = h.x * h.x + h.y * h.y;
    if (q == 0) {
        degenerate = 1;
        return;
    }
    double g = radius * radius / q - 1;
    if (std::fabs(radius) < std::sqrt(q) - std::fabs(fuzz)) place.parse_error("Radius too small for distance.");
    // A radius short of half the chord by no more than fuzz makes g slightly negative; the
    // absolute value keeps the root real there.
    double k = std::sqrt(std::fabs(g));
    if (radius > 0) {
        cx = m.x - k * h.y;
        cy = m.y + k * h.x;
    } else {
        cx = m.x + k * h.y;
        cy = m.y - k * h.x;
    }
    rx = ry = std::fabs(radius);
    set_angles(p1, p2);
}

// Places a point by its angle alone: 0 outside the sweep, 1 at the start, 2 at the end, 3 between
// them. How far the point is from the curve is not tested. The tolerance is a fraction of the
// sweep: with sweep 1 and tolerance 0.01, 0.005 gives 1, 0.995 gives 2, 0.5 gives 3 and 1.02 gives
// 0.
int ArcRecord::classify(double x, double y, double tolerance) const {
    double a = folded_angle(x, y);
    double s = std::fabs(sweep);
    double f = sweep < 0 ? -a : a;
    // The folded angle cannot reach beyond pi: on a longer arc a point past half a turn
    // is measured the whole way round.
    if (f < -tolerance * s && f + kTwoPi <= s * (1 + tolerance)) f += kTwoPi;
    if (f < -tolerance * s || f > s * (1 + tolerance)) return 0;
    if (tolerance * s >= std::fabs(f)) return 1;
    if (tolerance * s >= std::fabs(f - s)) return 2;
    return 3;
}

// Writes the ellipse as e x^2 + f x y + d y^2 = rx^2 ry^2 about its centre and takes the four
// points where x or y is extreme. Only those within the sweep widen the box, so the caller must
// have put the end points in already. The tilt's cosine and sine are read even when the tilted
// flag is unset, so an untilted record must hold 1 and 0. With radii 2 and 1 and no tilt, xs = 2
// and ys = 1.
void ArcRecord::extremes(DRect3& box) const {
    double co = tilt_cos, si = tilt_sin;
    double e = (ry * co) * (ry * co) + (rx * si) * (rx * si);
    double d = (ry * si) * (ry * si) + (rx * co) * (rx * co);
    double f = 2 * co * si * (ry * ry - rx * rx);
    double g = f * f / 4;
    double xs = rx * ry / std::sqrt(e - g / d);
    double ys = rx * ry / std::sqrt(d - g / e);
    const DPoint2 offsets[4] = {{xs, -(f / 2) * xs / d}, {-xs, (f / 2) * xs / d}, {-(f / 2) * ys / e, ys},
                                {(f / 2) * ys / e, -ys}};
    for (const DPoint2& o : offsets) {
        DPoint2 p{cx + o.x, cy + o.y};
        if (classify(p.x, p.y, 0) > 0) box.add_xy(p);
    }
}

// ---- cubic and curve records ----

void CubicRecord::set(const DPoint2& p0, const DPoint2& p1, const DPoint2& m0, const DPoint2& m1, double length) {
    x0 = p0.x;
    y0 = p0.y;
    x1 = p1.x;
    y1 = p1.y;
    m0x = m0.x;
    m0y = m0.y;
    m1x = m1.x;
    m1y = m1.y;
    span = length;
    // With a span of zero the inverse is zero too, and point then returns the first end for every
    // s instead of dividing by zero.
    inverse_span = length != 0 ? 1 / length : 0;
    // Each call takes a new identity, so answers remembered for the old geometry cannot be taken
    // for the new one. The atomic increment keeps the numbers distinct across threads, and a plain
    // copy of the record keeps its number along with its geometry.
    identity = ++cubic_identities;
}

// The cubic with given end points and given second derivatives m0 and m1 at the ends, for s from 0
// to span. Both a and b vanish at the ends, so the curve meets them exactly. From (0,0) to (2,0)
// with span 2 and both y derivatives -1, s = 1 gives a = b = -0.375 and k = 2/3, so y = 0.5.
DPoint2 CubicRecord::point(double s) const {
    double u = s * inverse_span;
    double w = 1 - u;
    double k = span * span / 6;
    double a = w * w * w - w, b = u * u * u - u;
    return {w * x0 + u * x1 + k * (a * m0x + b * m1x), w * y0 + u * y1 + k * (a * m0y + b * m1y)};
}

CurveRecord::CurveRecord() = default;

// The record owns its four trees and frees those that are set.
CurveRecord::~CurveRecord() {
    for (Tree** t : {&f, &f_simplified, &dfdx, &dfdy})
        if (*t) Free_Tree(t);
}

// Makes a deep copy, so that each record can free its own trees. The source must be a different
// record, because each tree held here is freed before its counterpart is copied.
void CurveRecord::copy(const CurveRecord& other, bool with_trace) {
    levelflag = other.levelflag;
    for (auto [mine, theirs] : {std::pair{&f, other.f}, std::pair{&f_simplified, other.f_simplified},
                                std::pair{&dfdx, other.dfdx}, std::pair{&dfdy, other.dfdy}}) {
        if (*mine) Free_Tree(mine);
        *mine = theirs ? Tree::copy_tree(theirs) : nullptr;
    }
    owner = other.owner;
    tracer.reset();
    if (!other.tracer) return;
    tracer = std::make_unique<RKtrace>();
    tracer->copy(*other.tracer, with_trace);
    // The trees must be copied by now: this points the new tracer at the trees of this record, not
    // at those of the source, which may be freed earlier.
    bind_trees();
}

void CurveRecord::bind_trees() {
    if (tracer) tracer->setfuntrees(f_simplified, dfdx, dfdy);
}

// ---- creation ----

EdgeList::EdgeList(JointList* joints) : owner(current_thread_index(-1)), joints_(joints) {
    scratch.resize(kScratchPoints);
}

// Edges after the removed one move down a place and are renumbered to match. Loop entries still
// carry the old numbers until the caller shifts them, as Domain::replace_edge does.
void EdgeList::remove(int i) {
    list_.remove(i);
    for (int k = i; k <= count(); ++k) list_.at(k).number = k;
}

// The marks are indexed by the numbers from before the removal, so the renumbering waits until all
// marked edges are gone. Edges beyond the end of the marks are kept.
void EdgeList::remove_marked(const std::vector<uint8_t>& drop) {
    list_.remove_if([&](const Edge& e) { return e.number < static_cast<int>(drop.size()) && drop[e.number]; });
    for (int k = 1; k <= count(); ++k) list_.at(k).number = k;
}

int Edge::new_edge(EdgeList& list, int j1, int j2, const char* name) {
    BStringVector names;
    if (name && *name) names.push_text(name);
    return new_edge(list, j1, j2, names);
}

int Edge::new_edge(EdgeList& list, int j1, int j2, const BStringVector& names) {
    TRACE_OWNED("Edge::new_edge", list.owner);
    if (list.joints()) {
        // Both ends must be joints of the domain: later look-ups index by them.
        (void)(*list.joints())[j1];
        (void)(*list.joints())[j2];
    }
    auto edge = std::make_unique<Edge>();
    edge->owner = list.owner;
    edge->number = list.count() + 1;
    edge->j1 = j1;
    edge->j2 = j2;
    edge->joints = list.joints();
    // A new edge is its own base until copy_edge replaces the list with that of its source.
    edge->bases.push(edge->number);
    edge->names.copy(names);
    return list.append(std::move(edge));
}

// Returns a signed number: if edge 7 runs from joint 3 to joint 5, asking for 5 to 3 gives -7 and
// only adds the name to edge 7. Loops can store the result as it is.
int Edge::make_line_edge(EdgeList& list, int j1, int j2, Bounds* bounds, const char* name) {
    TRACE_OWNED("Edge::make_line_edge", list.owner);
    for (int i = 1; i <= list.count(); ++i) {
        Edge& e = list[i];
        int order = e.shape == shape_line ? joint_order(e, j1, j2) : 0;
        if (order == 0) continue;
        add_name(e, name);
        return order * e.number;
    }
    int n = new_edge(list, j1, j2, name);
    Edge& e = list[n];
    e.line = line_through(e.joint1().pos, e.joint2().pos);
    e.length = distance_3d(e.joint1().pos, e.joint2().pos);
    e.bound_box();
    lower_shortseg(bounds, e.length);
    return n;
}

namespace {

// The joints' orig hold (axial coordinate, radius, angle) in the order of the system's
// coordinates: (x, r, phi) about the x axis, (r, y, phi) about the y axis. The arc turns
// from joint 1's angle to joint 2's in the sense of growing angle: 2 pi is added to the
// sweep when joint 2's angle is the smaller one.
int make_cylinder_arc(EdgeList& list, int j1, int j2, Bounds* bounds, const char* name, const Metric& metric) {
    int n = Edge::new_edge(list, j1, j2, name);
    Edge& e = list[n];
    const DPoint3& o1 = e.joint1().orig;
    const DPoint3& o2 = e.joint2().orig;
    e.shape = shape_arc3;
    e.flags |= edge_curve;
    ArcRecord& a = e.arc;
    a.axis = e.joint1().axis;
    if (a.axis == 'x') {
        a.cx = o1.x;
        a.r3 = o1.y;
    } else {
        a.cy = o1.y;
        a.r3 = o1.x;
    }
    a.start = o1.z;
    a.sweep = o2.z - o1.z;
    // From 3 pi/2 to pi/2 the difference is -pi, and the sweep becomes pi. Equal angles give a
    // sweep of zero, not a full turn.
    if (a.sweep < 0) a.sweep += kTwoPi;
    e.length = a.sweep * a.r3;
    e.midpoint = metric.to_cartesian(DPoint3{(o1.x + o2.x) / 2, (o1.y + o2.y) / 2, (o1.z + o2.z) / 2});
    e.bound_box();
    lower_shortseg(bounds, e.length);
    return n;
}

}  // namespace

// The axis of the first joint decides which shape is looked for: an arc about the axis when it is
// set, a straight vline otherwise. The result is signed by direction, or 0 when there is none.
int Edge::find_vline_edge(const EdgeList& list, int j1, int j2) {
    const int wanted = (*list.joints())[j1].axis ? shape_arc3 : shape_vline;
    for (int i = 1; i <= list.count(); ++i) {
        const Edge& e = list[i];
        int order = e.shape == wanted ? joint_order(e, j1, j2) : 0;
        if (order != 0) return order * e.number;
    }
    return 0;
}

int Edge::make_vline_edge(EdgeList& list, int j1, int j2, Bounds* bounds, const char* name, const Metric* metric) {
    TRACE_OWNED("Edge::make_vline_edge", list.owner);
    if (int found = find_vline_edge(list, j1, j2)) {
        add_name(list[std::abs(found)], name);
        return found;
    }
    return new_vline_edge(list, j1, j2, bounds, name, metric);
}

// Appends without looking for an existing edge, so a caller that has not searched already should
// use make_vline_edge. The metric is needed only when the joint has an axis, and its absence is an
// error only then.
int Edge::new_vline_edge(EdgeList& list, int j1, int j2, Bounds* bounds, const char* name, const Metric* metric) {
    TRACE_OWNED("Edge::make_vline_edge", list.owner);
    if ((*list.joints())[j1].axis) {
        if (!metric) exec_error("NULL Metric pointer in make_vline_edge");
        return make_cylinder_arc(list, j1, j2, bounds, name, *metric);
    }
    int n = new_edge(list, j1, j2, name);
    Edge& e = list[n];
    const DPoint3& p1 = e.joint1().pos;
    const DPoint3& p2 = e.joint2().pos;
    e.shape = shape_vline;
    e.segment = {p1, p2};
    e.length = distance_3d(p1, p2);
    e.midpoint = DPoint3{(p1.x + p2.x) / 2, (p1.y + p2.y) / 2, (p1.z + p2.z) / 2};
    e.bound_box();
    lower_shortseg(bounds, e.length);
    return n;
}

// Returns the signed number of the edge made or found, or 0 when the input or the solved arc is
// not finite, so callers must allow for 0. The angle is a tilt in degrees for arc_about_centre but
// a sweep in radians for arc_rotated; j3 is read only for arc_three_points.
int Edge::make_arc_edge(EdgeList& list, int j1, int j2, int j3, int kind, const DPoint2& centre, double radius,
                        double angle, Bounds* bounds, const TextLoc& place, const char* name) {
    TRACE_OWNED("Edge::make_arc_edge", list.owner);
    JointList& joints = *list.joints();
    ArcRecord a;
    int shape = shape_arc;
    // Numbers that are not finite would make an edge of no geometry and spoil the
    // domain's extent: no arc.
    if (!std::isfinite(centre.x) || !std::isfinite(centre.y) || !std::isfinite(radius) || !std::isfinite(angle))
        return 0;
    switch (kind) {
        case arc_three_points:
            circle_through(a, joints[j1].pos, joints[j2].pos, joints[j3].pos);
            break;
        case arc_about_centre:
            shape = a.centre_two(joints[j1].pos, joints[j2].pos, centre, angle * kDegree, place);
            break;
        case arc_radius:
            a.radius_two(joints[j1].pos, joints[j2].pos, radius, bounds ? bounds->fuzz : 0, place);
            break;
        case arc_rotated: {
            if (!bounds) exec_error("Edge::make_arc_edge: a rotated arc needs the domain's bounds");
            // The end joint is found or made by turning the first one about the centre, and the
            // caller's j2 is ignored. The position is copied because add_joint may extend the
            // joint list while p1 is still in use below.
            const DPoint3 p1 = joints[j1].pos;
            double dx = p1.x - centre.x, dy = p1.y - centre.y;
            DPoint3 end{centre.x + dx * std::cos(angle) - dy * std::sin(angle),
                        centre.y + dx * std::sin(angle) + dy * std::cos(angle), p1.z};
            j2 = joints.add_joint(end, *bounds, joints[j1].axis);
            joints[j2].loc = joints[j1].loc;
            a.cx = centre.x;
            a.cy = centre.y;
            a.rx = a.ry = std::hypot(dx, dy);
            a.start = segment_angle(centre.x, centre.y, p1.x, p1.y);
            // The sweep is taken as given, since set_angles would fold it. From (2,0) about the
            // origin by 3 pi/2 the end is (0,-2), and the folded sweep would be -pi/2, the other
            // way round.
            a.sweep = angle;
            break;
        }
        default:
            a.degenerate = 1;
            break;
    }
    // A degenerate record passes this test unchecked so that finish_arc_edge raises its parse
    // error instead of the arc being dropped with a 0.
    if (!a.degenerate && !finite_arc(a)) return 0;
    return finish_arc_edge(list, j1, j2, shape, a, bounds, place, name);
}

int Edge::finish_arc_edge(EdgeList& list, int j1, int j2, int shape, const ArcRecord& arc, Bounds* bounds,
                          const TextLoc& place, const char* name) {
    TRACE_OWNED("Edge::finish_arc_edge", list.owner);
    if (arc.degenerate)
        place.parse_error("Arc Specification is ambiguous\n(More than one ellipse satisfies the specification)");
    if (std::min(arc.rx, arc.ry) <= 0) place.parse_error("Zero-Radius arc");
    if (int found = find_arc(list, j1, j2, arc)) return found;
    int n = new_edge(list, j1, j2, name);
    Edge& e = list[n];
    e.flags |= edge_curve;
    e.shape = shape;
    e.arc = arc;
    e.length = shape == shape_arc ? std::fabs(arc.rx * arc.sweep) : std::fabs(e.ellipse_length(arc.sweep));
    e.bound_box();
    lower_shortseg(bounds, e.length);
    // An arc can bulge beyond both of its joints, so the domain's extent takes in the arc's box as
    // well. A half circle from (1,0) to (-1,0) reaches y = 1 or y = -1, where neither joint lies.
    if (bounds) {
        bounds->add_xy(e.bbox.x0, e.bbox.y0);
        bounds->add_xy(e.bbox.x1, e.bbox.y1);
    }
    return n;
}

int Edge::copy_edge(EdgeList& list, const Edge& source) { return copy_edge(list, source, source.j1, source.j2); }

// Length, box and shape record are taken over unchanged even when other joints are given, so they
// fit only if the curve between those joints is the same. Loop membership in bloops is not copied;
// split adds it for its own piece.
int Edge::copy_edge(EdgeList& list, const Edge& source, int j1, int j2) {
    TRACE_OWNED("Edge::copy_edge", list.owner);
    int n = new_edge(list, j1, j2, source.names);
    Edge& e = list[n];
    e.bcset = source.bcset;
    e.bases.assign(source.bases);
    e.regions.assign(source.regions);
    e.leftregion = source.leftregion;
    e.rightregion = source.rightregion;
    e.flags = source.flags;
    e.shape = source.shape;
    e.length = source.length;
    e.sheet = source.sheet;
    e.bbox = source.bbox;
    e.faces.assign(source.faces);
    for (int s = 0; s < kPeriodicSlots; ++s) e.pmaster[s] = source.pmaster[s];
    e.pimage = source.pimage;
    e.pimage_map = source.pimage_map;
    e.spaces.assign(source.spaces);
    e.loc = source.loc;
    e.midpoint = source.midpoint;
    switch (source.shape) {
        case shape_line:
            e.line = source.line;
            break;
        case shape_cubic:
            e.cubic = source.cubic;
            break;
        case shape_vline:
            e.segment = source.segment;
            break;
        case shape_implicit:
            // The implicit curve owns trees and a tracer, so it needs its own deep copy; the other
            // records are assigned as plain values.
            e.curve.copy(source.curve);
            break;
        case shape_arc:
        case shape_erc:
        case shape_arc3:
            e.arc = source.arc;
            break;
        default:
            break;
    }
    return n;
}

// ---- changes ----

int Edge::split(EdgeList& list, int edge, int joint, Bounds* bounds) {
    TRACE_OWNED("Edge::split", list.owner);
    // The shapes that cannot be cut are refused before the first piece is made.
    if (list[edge].shape == shape_cubic) list[edge].loc.parse_error("Illegal Intersection with Spline Edge");
    if (list[edge].shape == shape_implicit) list[edge].loc.parse_error("Illegal Intersection with Implicit Edge");
    (void)(*list.joints())[joint];
    int p = copy_edge(list, list[edge]);
    Edge& first = list[p];
    Edge& second = list[edge];
    first.j2 = joint;
    second.j1 = joint;
    first.bloops.assign(second.bloops);
    for (int b : second.bases) second.splitbases.push_nonzero(b);
    switch (second.shape) {
        case shape_line:
            for (Edge* piece : {&first, &second}) {
                piece->line = line_through(piece->joint1().pos, piece->joint2().pos);
                piece->length = distance_3d(piece->joint1().pos, piece->joint2().pos);
            }
            break;
        case shape_arc:
        case shape_erc: {
            // The cut angle measured from the start in the sweep's sense, so that both
            // pieces keep the sense and the whole of the sweep between them.
            const DPoint3& at = first.joint2().pos;
            double f = first.arc.sweep_angle(at.x, at.y);
            double cut = first.arc.sweep < 0 ? -f : f;
            // The second piece is worked out from the first one's start and whole sweep, so this
            // must come before the first sweep is shortened. With start pi/2, sweep -pi and a cut
            // 3 pi/4 along, the second piece starts at 7 pi/4 with sweep -pi/4 and the first keeps
            // -3 pi/4. The added turn brings a negative start back into range.
            second.arc.start = std::fmod(first.arc.start + cut + kTwoPi, kTwoPi);
            second.arc.sweep = first.arc.sweep - cut;
            first.arc.sweep = cut;
            for (Edge* piece : {&first, &second})
                piece->length = piece->shape == shape_arc ? std::fabs(piece->arc.rx * piece->arc.sweep)
                                                          : std::fabs(piece->ellipse_length(piece->arc.sweep));
            break;
        }
        default:
            break;
    }
    first.bound_box();
    lower_shortseg(bounds, first.length);
    return p;
}

// Rebuilds each joint's list of edges from nothing, so numbers left from before a removal or a cut
// disappear. An end that is not a positive joint number is passed over.
void Edge::joinings(EdgeList& list, JointList& joints) {
    for (int j = 1; j <= joints.count(); ++j) joints[j].edges.resize(0);
    for (int i = 1; i <= list.count(); ++i) {
        const Edge& e = list[i];
        if (e.j1 > 0) joints[e.j1].edges.insert_sorted(e.number);
        if (e.j2 > 0) joints[e.j2].edges.insert_sorted(e.number);
    }
}

void Edge::set_line() {
    shape = shape_line;
    line = line_through(joint1().pos, joint2().pos);
    length = distance_3d(joint1().pos, joint2().pos);
    bound_box();
}

// The slots fill from the front, so the first zero marks the end of those in use. A map that is
// already there is not stored twice, and a new one that finds no free slot is a parse error.
void Edge::add_image(int map) {
    if (map == 0) return;
    flags |= edge_periodic;
    for (int32_t& slot : pmaster) {
        if (slot == map) return;
        if (slot == 0) {
            slot = map;
            return;
        }
    }
    loc.parse_error("Too Many Periodic Images");
}

// ---- geometry ----

void Edge::bound_box() {
    const DRect3 box = curve_box();
    bbox.x0 = box.x0;
    bbox.x1 = box.x1;
    bbox.y0 = box.y0;
    bbox.y1 = box.y1;
}

// The box of the joints comes first because the arc's extremes add only the turning points within
// its sweep. An implicit edge that has not been traced yet gets the box of its two ends alone.
DRect3 Edge::curve_box() const {
    const DPoint3& p1 = joint1().pos;
    const DPoint3& p2 = joint2().pos;
    DRect3 box{std::min(p1.x, p2.x), std::min(p1.y, p2.y), 0, std::max(p1.x, p2.x), std::max(p1.y, p2.y), 0};
    if (shape == shape_arc || shape == shape_erc) arc.extremes(box);
    if (shape == shape_cubic) cubic.extent(box);
    if (shape == shape_implicit && curve.tracer) {
        const DRect2& traced = curve.tracer->box;
        box.add_xy(DPoint2{traced.x0, traced.y0});
        box.add_xy(DPoint2{traced.x1, traced.y1});
    }
    return box;
}

// Halfway is by angle on an arc, so on an ellipse it need not be halfway by length. An implicit
// edge without a tracer falls through to the midpoint of its chord.
DPoint2 Edge::mid_curve_point() const {
    switch (shape) {
        case shape_arc:
        case shape_erc:
            return mid_arc_point(arc);
        case shape_cubic:
            return cubic.point(cubic.span / 2);
        case shape_implicit:
            if (curve.tracer) return curve.tracer->trace_point(length / 2);
            [[fallthrough]];
        default: {
            const DPoint3& p1 = joint1().pos;
            const DPoint3& p2 = joint2().pos;
            return {(p1.x + p2.x) / 2, (p1.y + p2.y) / 2};
        }
    }
}

// Returns 1 or -1 for a duplicate in the same or the opposite direction, else 0. Circles and
// ellipses are compared with each other by their records, whatever their shape names. Two lines
// between the same joints need no further test, and shapes without a case here, such as vlines,
// never match.
int Edge::duplicates(const Edge& other, double tolerance) const {
    int order = joint_order(other, j1, j2);
    if (order == 0) return 0;
    bool arcs = (shape == shape_arc || shape == shape_erc) && (other.shape == shape_arc || other.shape == shape_erc);
    if (arcs) return arcs_agree(arc, other.arc, order < 0, tolerance) ? order : 0;
    if (shape != other.shape) return 0;
    switch (shape) {
        case shape_line:
            return order;
        case shape_cubic:
            return distance_2d(mid_curve_point(), other.mid_curve_point()) <= tolerance ? order : 0;
        case shape_implicit: {
            if (!Tree::same_tree(curve.f, other.curve.f)) return 0;
            // The midpoints come from two separate traces, so they may differ by more than the
            // point tolerance. With lengths 5 and 6 and a tolerance of 1e-6 the reach is 0.05.
            double reach = std::max(tolerance, kTraceMatchFraction * std::min(length, other.length));
            return distance_2d(mid_curve_point(), other.mid_curve_point()) <= reach ? order : 0;
        }
        default:
            return 0;
    }
}

// ---- reports ----

void Edge::print_edge(FILE* file, const Domain& domain) const {
    std::fprintf(file, "%dD Edge%5d Joints(%d %d) ", domain.dim, number, j1, j2);
    if (!(flags & edge_alive)) {
        if (merge >= 1)
            std::fprintf(file, " MERGE %d ", merge);
        else
            std::fprintf(file, "*DEAD* ");
    }
    std::fprintf(file, "BCSET=%d ", bcset);
    std::fprintf(file, " type=%s ", edge_shape_name(shape));
    for (auto [label, list] : {std::pair{" base=(", &bases}, std::pair{" bloops=(", &bloops}}) {
        if (list->empty()) continue;
        std::fprintf(file, "%s%d", label, (*list)[1]);
        for (int i = 2; i <= list->length(); ++i) std::fprintf(file, ",%d", (*list)[i]);
        std::fputc(')', file);
    }
    if (layer > 0) std::fprintf(file, " layer=%d", layer);
    if (sheet > 0) std::fprintf(file, " sheet=%d", sheet);
    std::fprintf(file, " length=%s", number_text_default(length).c_str());
    if (flags & edge_feature)
        std::fputs(" feature", file);
    else if (flags & edge_alive)
        std::fputs(" interior", file);
    for (int32_t map : pmaster) {
        if (map <= 0) continue;
        std::fprintf(file, " pmaster->%d(#%d)", domain.periodic_master(map, domain_edge, number), map);
        domain.print_periodic_map(file, map);
    }
    if (pimage > 0) std::fprintf(file, " pimage=%d(%d)", pimage, pimage_map);
    if (flags & edge_jump) std::fputs(" jump", file);
    if (flags & edge_curve) std::fputs(" curve", file);
    if (merge > 0) std::fprintf(file, " merge %d", merge);
    if (flags & edge_hour) std::fputs(" hour", file);
    for (int i = 1; i <= names.length(); ++i) std::fprintf(file, i == 1 ? " name=\"%s\"" : ",\"%s\"", names[i].c_str());
    std::fprintf(file, "\n%13s", "");
    print_number_list(file, " Regions=(", regions);
    print_number_list(file, " Faces=(", faces);
    if (!spaces.empty()) {
        std::fputs(" Spaces=(", file);
        for (int i = 1; i <= spaces.length(); ++i) std::fprintf(file, "%d ", spaces[i]);
        std::fputs(") ", file);
    }
    if (shape == shape_arc || shape == shape_erc || shape == shape_arc3) {
        std::fprintf(file, " Center=(%g,%g,%g) rad=(%g,%g,%g) ang=%g dang=%g", arc.cx, arc.cy, arc.cz, arc.rx, arc.ry,
                     arc.r3, arc.start, arc.sweep);
        if (arc.tilted)
            std::fprintf(file, " tilt=(%g,%g)", arc.tilt_cos, arc.tilt_sin);
        else
            std::fputs(" no tilt ", file);
    } else if (shape == shape_vline) {
        std::fprintf(file, " Midpoint(%g,%g,%g)", midpoint.x, midpoint.y, midpoint.z);
    }
    std::fputc('\n', file);
}

void Edge::print(const EdgeList& list, FILE* file, const char* title, const Domain& domain) {
    std::fprintf(file, "%s\n", title ? title : "");
    for (int i = 1; i <= list.count(); ++i) list[i].print_edge(file, domain);
}

void Edge::show_featuretable(FILE* file) const {
    const FeatureTable& t = featuretable;
    std::fprintf(file, "EDGE %d FEATURE TABLE (%d points):\n", number, t.points.length());
    // The distance and size lists may be shorter than the list of points; a missing value prints
    // as 0.
    for (int i = 1; i <= t.points.length(); ++i)
        std::fprintf(file, "%6d: (%10s,%10s,%10s) D=%s  S=%s\n", i, number_text_default(t.points[i].x).c_str(),
                     number_text_default(t.points[i].y).c_str(), number_text_default(t.points[i].z).c_str(),
                     number_text_default(i <= t.distances.length() ? t.distances[i] : 0).c_str(),
                     number_text_default(i <= t.sizes.length() ? t.sizes[i] : 0).c_str());
}

// ---- loops ----

void Loop::print(FILE* file, const char* text, int dimension) const {
    std::fprintf(file, "%dD Loop%5d %s has %4d Edges", dimension, number, text ? text : "", edges.length());
    if (sheet > 0) std::fprintf(file, " on Sheet %3d", sheet);
    if (layer > 0) std::fprintf(file, " on Layer %3d", layer);
    if (!name.empty()) std::fprintf(file, ", name=\"%s\"", name.c_str());
    for (int i = 1; i <= edges.length(); ++i) {
        // Breaks the line before entries 1, 11, 21 and so on, with ten edges to a line.
        if ((i - 1) % kEdgesPerLoopLine == 0) std::fprintf(file, "\n%17s", "");
        std::fprintf(file, "%5d", edges[i]);
    }
    std::fputc('\n', file);
}

int LoopList::new_loop() {
    auto loop = std::make_unique<Loop>();
    loop->number = list_.count() + 1;
    loop->owner = owner;
    return list_.append(std::move(loop));
}

// An edge number of zero is ignored and a signed number is entered once, but the same edge with
// the opposite sign counts as a different entry.
void LoopList::add_edge(int loop, int signed_edge) {
    Loop& l = list_.at(loop);
    if (signed_edge != 0 && !l.edges.find(signed_edge)) l.edges.push(signed_edge);
}

// Returns the first loop whose name matches without regard to case, or 0. Loops without a name are
// skipped, so an empty name finds none.
int LoopList::find_loop(const BString& name) const {
    for (int i = 1; i <= list_.count(); ++i) {
        const BString& own = list_.at(i).name;
        if (!own.empty() && own.compare_nocase(name) == 0) return i;
    }
    return 0;
}

// The copy takes its number and owner from this list, not from the source, and has its own list of
// the same signed edges.
int LoopList::copy_loop(const Loop& source) {
    int n = new_loop();
    Loop& l = list_.at(n);
    l.word = source.word;
    l.layer = source.layer;
    l.sheet = source.sheet;
    l.name = source.name;
    l.edges.assign(source.edges);
    return n;
}
