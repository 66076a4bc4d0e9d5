// The geometric questions of a finished edge, by shape: projection onto the curve,
// points at arc lengths, distances along and from the edge, the ray test of point
// location, meetings with segments and with other edges, curvature and feature sizes;
// and the elliptic lengths of the arc record and the geometry of the cubic record.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "baselib/numerics/segments.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/thread_table.h"
#include "geometry/domain/edges.h"
#include "geometry/domain/rk_trace.h"
#include "geometry/domain/root_list.h"

namespace {
constexpr double kPi = std::numbers::pi;

// Gauss-Legendre rule of three points on [-1, 1].
constexpr double kGaussNodes[3] = {-0.7745966692, 0, 0.7745966692};
constexpr double kGaussWeights[3] = {0.5555555556, 0.8888888888, 0.5555555556};
// The angular step of the elliptic length rules, times the axis ratio (small over
// large): one rule then never spans a change of the integrand steep enough to make the
// length fall as the angle grows (a single rule over a flat ellipse does from 1.2 rad).
constexpr double kLengthStep = kPi / 8;
constexpr double kAngleStepLimit = 1e-6;
constexpr int kAngleStepCount = 100;

// The nearest point of a cubic: samples, then golden sections of the bracket around the
// best sample. The search ends at 1e-9 of the span, so that a point on the curve comes
// out within the point tolerance of it.
constexpr int kNearestSamples = 16;
constexpr double kGoldenLong = 0.61803;
constexpr double kGoldenShort = 0.38197;
constexpr double kNearestTolerance = 1e-9;
constexpr int kGoldenSteps = 200;
constexpr double kFlatCurvature = 1e-37;
constexpr double kStraightRadius = 1e37;
// Halvings of a cubic piece's parameter range in the ray test: far below rounding.
constexpr int kBisections = 60;

// The march of Edge::intersect: the first step, of the marched span, is cut by ten
// around a hit down to the finest step. Each step's chord is lengthened at both ends by
// twice the tolerance and a little more (fractions of the chord): segment_hits keeps
// only hits at least the tolerance away from a chord's ends, and a meeting exactly at
// a node between two steps (the middle of the other edge is one) would be lost.
constexpr double kMarchStep = 0.1;
constexpr double kFinestStep = 0.001;
constexpr double kStepCut = 10;
constexpr double kChordOverlap = 1e-6;

double squared(double v) { return v * v; }
double distance_2d(const DPoint2& a, const DPoint2& b) { return std::hypot(b.x - a.x, b.y - a.y); }
double distance_2d(const DPoint2& a, const DPoint3& b) { return std::hypot(b.x - a.x, b.y - a.y); }

// The tracer of an implicit edge, and the evaluator its question goes through: the
// caller's, else the tracer's own, which belongs to the thread that owns the domain.
const RKtrace& tracer_of(const Edge& e) {
    if (!e.curve.tracer) exec_error("The implicit edge has no traced curve");
    return *e.curve.tracer;
}
PlanEvaluator& curve_evaluator(const RKtrace& tracer, PlanEvaluator* given) {
    if (given) return *given;
    if (!tracer.evaluator) exec_error("The implicit edge has no evaluator");
    if (find_thread_context(tracer.owner)->index != tracer.owner)
        exec_error("An implicit edge is asked off its own thread without an evaluator");
    return *tracer.evaluator;
}

// ---- elliptic lengths ----

// The integrand of the elliptic length at parametric angle t, and its slope.
double speed(const ArcRecord& a, double t) { return std::hypot(a.rx * std::sin(t), a.ry * std::cos(t)); }
double speed_slope(const ArcRecord& a, double t, double g) {
    return g == 0 ? 0 : (a.rx * a.rx - a.ry * a.ry) * std::sin(t) * std::cos(t) / g;
}

// One rule over [t, t + h], h signed; with slope, also its slope d/dh (the nodes move
// with h).
double rule(const ArcRecord& a, double t, double h, double* slope) {
    double half = h / 2;
    double sum = 0;
    double rate = 0;
    for (int i = 0; i < 3; ++i) {
        double ti = t + half + half * kGaussNodes[i];
        double g = speed(a, ti);
        sum += kGaussWeights[i] * g;
        rate += kGaussWeights[i] * (g / 2 + half * speed_slope(a, ti, g) * (1 + kGaussNodes[i]) / 2);
    }
    if (slope) *slope = rate;
    return half * sum;
}

// The length over the signed angle theta from the start, and its slope d/dtheta: the
// slope of the last, partial rule, the whole ones before it being fixed.
double elliptic_length(const ArcRecord& a, double theta, double* slope) {
    double small = std::min(a.rx, a.ry), large = std::max(a.rx, a.ry);
    // A circle's integrand is constant: one rule is exact.
    if (small == large || small <= 0) return rule(a, a.start, theta, slope);
    double step = kLengthStep * small / large;
    double direction = theta < 0 ? -1 : 1;
    int whole = static_cast<int>(std::fabs(theta) / step);
    double total = 0;
    for (int k = 0; k < whole; ++k) total += rule(a, a.start + direction * k * step, direction * step, nullptr);
    double done = direction * whole * step;
    return total + rule(a, a.start + done, theta - done, slope);
}

// ---- arcs ----

// The world point of an offset in the ellipse's frame.
DPoint2 from_frame(const ArcRecord& a, const DPoint2& o) {
    if (!a.tilted) return {a.cx + o.x, a.cy + o.y};
    return {a.cx + o.x * a.tilt_cos - o.y * a.tilt_sin, a.cy + o.x * a.tilt_sin + o.y * a.tilt_cos};
}

// The height of the ellipse: y(t) = cy + amplitude cos(t - top).
struct EllipseHeight {
    double top;
    double amplitude;
};
EllipseHeight height_of(const ArcRecord& a) {
    double along_cos = a.rx * a.tilt_sin, along_sin = a.ry * a.tilt_cos;
    return {std::atan2(along_sin, along_cos), std::hypot(along_cos, along_sin)};
}

// The x at which the piece [ta, tb] of the ellipse, between two turning points of its
// height or inside such a span, is at height y.
double level_x(const ArcRecord& a, const EllipseHeight& h, double ta, double tb, double y) {
    double half_turns = std::floor(((ta + tb) / 2 - h.top) / kPi);
    double v = h.amplitude > 0 ? std::clamp((y - a.cy) / h.amplitude, -1.0, 1.0) : 0;
    double from_top = std::acos(v);
    // Pieces of even number descend from a top, those of odd number rise to one.
    bool descending = std::fmod(std::fabs(half_turns), 2.0) == 0;
    double t = h.top + half_turns * kPi + (descending ? from_top : kPi - from_top);
    return a.point_at(std::clamp(t, ta, tb)).x;
}

// The half-open count of a level stretch: one end at or above the ray, the other below.
bool straddles(double ya, double yb, double y) { return (ya >= y) != (yb >= y); }

int line_crossings(const DPoint3& a, const DPoint3& b, const DPoint2& p) {
    if (!straddles(a.y, b.y, p.y)) return 0;
    double x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
    return x < p.x ? 1 : 0;
}

// The arc cut at the turning points of its height; the ends of the whole arc are its
// joints.
int arc_crossings(const Edge& e, const DPoint2& p) {
    const ArcRecord& a = e.arc;
    EllipseHeight h = height_of(a);
    double lo = std::min(a.start, a.start + a.sweep);
    double hi = std::max(a.start, a.start + a.sweep);
    double y_hi = (a.sweep >= 0 ? e.joint2() : e.joint1()).pos.y;
    double ta = lo;
    double ya = (a.sweep >= 0 ? e.joint1() : e.joint2()).pos.y;
    int count = 0;
    for (double k = std::floor((lo - h.top) / kPi) + 1;; ++k) {
        double tb = h.top + k * kPi;
        bool last = !(tb < hi);
        if (last) tb = hi;
        double yb = last ? y_hi : a.point_at(tb).y;
        if (straddles(ya, yb, p.y) && level_x(a, h, ta, tb, p.y) < p.x) ++count;
        if (last) return count;
        ta = tb;
        ya = yb;
    }
}

// The meetings of the segment P-Q with the ellipse, in its own frame.
int arc_segment_hits(const ArcRecord& a, DPoint2Vector& hits, const DPoint2& p, const DPoint2& q, double tolerance) {
    DPoint2 s = a.frame_offset(p.x, p.y);
    DPoint2 e = a.frame_offset(q.x, q.y);
    double dx = e.x - s.x, dy = e.y - s.y;
    double wx = 1 / (a.rx * a.rx), wy = 1 / (a.ry * a.ry);
    RootList roots;
    roots.lomargin = roots.himargin = 1;   // the tolerance decides below, bounds included
    roots.add_quadratic(dx * dx * wx + dy * dy * wy, 2 * (s.x * dx * wx + s.y * dy * wy),
                        s.x * s.x * wx + s.y * s.y * wy - 1);
    int n = 0;
    double along[2] = {};
    for (int i = 1; i <= roots.count(); ++i) {
        double t = roots[i];
        if (t < tolerance || t > 1 - tolerance) continue;
        DPoint2 hit{p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)};
        if (a.classify(hit.x, hit.y, -tolerance) == 0) continue;
        hits[++n] = hit;
        along[n - 1] = a.sweep_angle(hit.x, hit.y);
    }
    if (n == 2 && along[1] < along[0]) std::swap(hits[1], hits[2]);
    return n;
}

// ---- cubics ----

// The parameters u in (0, 1) where x(u) (or y(u)) turns, ascending; their count.
int turning_points(const CubicRecord& c, bool in_y, double turns[2]) {
    double p0 = in_y ? c.y0 : c.x0, p1 = in_y ? c.y1 : c.x1;
    double m0 = in_y ? c.m0y : c.m0x, m1 = in_y ? c.m1y : c.m1x;
    double k = c.span * c.span;
    RootList roots;
    roots.add_quadratic(k / 2 * (m1 - m0), k * m0, p1 - p0 - k / 6 * (2 * m0 + m1));
    int n = std::min(roots.count(), 2);
    for (int i = 0; i < n; ++i) turns[i] = roots[i + 1];
    if (n == 2 && turns[1] < turns[0]) std::swap(turns[0], turns[1]);
    return n;
}

DPoint2 cubic_at(const CubicRecord& c, double u) { return c.point(u * c.span); }

// The parameter in [ua, ub], along which y only rises or only falls, where y(u) = y.
double level_param(const CubicRecord& c, double ua, double ub, bool starts_above, double y) {
    for (int i = 0; i < kBisections; ++i) {
        double mid = (ua + ub) / 2;
        if ((cubic_at(c, mid).y >= y) == starts_above)
            ua = mid;
        else
            ub = mid;
    }
    return (ua + ub) / 2;
}

// The last query of a cubic on this thread and its answers.
struct CubicQuery {
    uint64_t identity = 0;
    DPoint2 point;
    DPoint2 nearest;
    DPoint2 tangent;   // unit
    double signed_distance = 0;
};
thread_local CubicQuery last_cubic_query;

const CubicQuery& cubic_query(const CubicRecord& c, const DPoint2& p) {
    CubicQuery& q = last_cubic_query;
    if (c.identity != 0 && q.identity == c.identity && q.point.x == p.x && q.point.y == p.y) return q;
    double s = c.nearest_param(p);
    q.identity = c.identity;
    q.point = p;
    q.nearest = c.point(s);
    DPoint2 d = c.derivative(s);
    double size = std::hypot(d.x, d.y);
    q.tangent = size > 0 ? DPoint2{d.x / size, d.y / size} : d;
    double gap = distance_2d(p, q.nearest);
    double side = (q.nearest.x - p.x) * q.tangent.y - (q.nearest.y - p.y) * q.tangent.x;
    q.signed_distance = side < 0 ? -gap : gap;
    return q;
}

}  // namespace

// ---- arc record ----

double ArcRecord::ellipse_length(double theta) const { return elliptic_length(*this, theta, nullptr); }

double ArcRecord::ellipse_angle(double length) const {
    double direction = sweep < 0 ? -1 : 1;
    double target = std::fabs(length);
    double lo = 0, hi = std::fabs(sweep);
    double theta = std::clamp(target / std::max(rx, ry), lo, hi);
    for (int pass = 0; pass < kAngleStepCount; ++pass) {
        double slope = 0;
        double excess = direction * elliptic_length(*this, direction * theta, &slope) - target;
        if (excess == 0) break;
        if (excess > 0)
            hi = theta;
        else
            lo = theta;
        double next = slope > 0 ? theta - excess / slope : lo - 1;
        if (!(next >= lo && next <= hi)) next = (lo + hi) / 2;
        double step = next - theta;
        theta = next;
        if (std::fabs(step) < kAngleStepLimit) break;
    }
    return direction * theta;
}

// ---- cubic record ----

DPoint2 CubicRecord::derivative(double s) const {
    double u = s * inverse_span;
    double w = 1 - u;
    double a = (3 * w * w - 1) * span / 6, b = (3 * u * u - 1) * span / 6;
    return {(x1 - x0) * inverse_span - m0x * a + m1x * b, (y1 - y0) * inverse_span - m0y * a + m1y * b};
}

double CubicRecord::nearest_param(const DPoint2& p) const {
    if (!(span > 0)) return 0;
    auto gap = [&](double s) {
        DPoint2 c = point(s);
        return squared(c.x - p.x) + squared(c.y - p.y);
    };
    int best = 0;
    double best_gap = gap(0);
    for (int i = 1; i <= kNearestSamples; ++i) {
        double g = gap(span * i / kNearestSamples);
        if (g < best_gap) best = i, best_gap = g;
    }
    double lo = span * std::max(best - 1, 0) / kNearestSamples;
    double hi = span * std::min(best + 1, kNearestSamples) / kNearestSamples;
    double a = lo + kGoldenShort * (hi - lo), b = lo + kGoldenLong * (hi - lo);
    double ga = gap(a), gb = gap(b);
    for (int step = 0; step < kGoldenSteps && b - a > kNearestTolerance * span; ++step) {
        if (ga < gb) {
            hi = b, b = a, gb = ga;
            a = lo + kGoldenShort * (hi - lo);
            ga = gap(a);
        } else {
            lo = a, a = b, ga = gb;
            b = lo + kGoldenLong * (hi - lo);
            gb = gap(b);
        }
    }
    // The best of the bracketed points.
    double chosen = ga < gb ? a : b;
    double chosen_gap = std::min(ga, gb);
    for (double s : {lo, hi})
        if (double g = gap(s); g < chosen_gap) chosen = s, chosen_gap = g;
    return std::clamp(chosen, 0.0, span);
}

DPoint2 CubicRecord::project(const DPoint2& p) const { return point(nearest_param(p)); }

double CubicRecord::distance(const DPoint2& p) const { return distance_2d(p, project(p)); }

int CubicRecord::crossings(const DPoint2& p) const {
    double turns[2];
    int n = turning_points(*this, true, turns);
    int count = 0;
    double ua = 0, ya = y0;
    for (int i = 0; i <= n; ++i) {
        double ub = i < n ? turns[i] : 1;
        double yb = i < n ? cubic_at(*this, ub).y : y1;
        if (straddles(ya, yb, p.y) && cubic_at(*this, level_param(*this, ua, ub, ya >= p.y, p.y)).x < p.x) ++count;
        ua = ub;
        ya = yb;
    }
    return count;
}

double CubicRecord::signed_distance(const DPoint2& p) const { return cubic_query(*this, p).signed_distance; }

DPoint3 CubicRecord::normal(const DPoint2& p) const {
    const DPoint2& t = cubic_query(*this, p).tangent;
    return {t.y, -t.x, 0};
}

double CubicRecord::radius(const DPoint2& p) const {
    double u = nearest_param(p) * inverse_span;
    double bx = (1 - u) * m0x + u * m1x, by = (1 - u) * m0y + u * m1y;
    double bend = std::hypot(bx, by);
    return bend <= kFlatCurvature ? kStraightRadius : 1 / bend;
}

void CubicRecord::extent(DRect3& box) const {
    box.add_xy({x0, y0});
    box.add_xy({x1, y1});
    for (bool in_y : {false, true}) {
        double turns[2];
        int n = turning_points(*this, in_y, turns);
        for (int i = 0; i < n; ++i) box.add_xy(cubic_at(*this, turns[i]));
    }
}

// ---- edges ----

void Edge::project_point(DPoint2& p, PlanEvaluator* evaluator) const {
    switch (shape) {
        case shape_line: {
            double offset = line.nx * p.x + line.ny * p.y + line.c;
            p.x -= offset * line.nx;
            p.y -= offset * line.ny;
            return;
        }
        case shape_arc: {
            double dx = p.x - arc.cx, dy = p.y - arc.cy;
            double r = std::hypot(dx, dy);
            // The centre itself has no direction to move along: it stays.
            if (r > 0) p = {arc.cx + dx * arc.rx / r, arc.cy + dy * arc.rx / r};
            return;
        }
        case shape_erc: {
            DPoint2 o = arc.frame_offset(p.x, p.y);
            double scale = std::sqrt(squared(o.x / arc.rx) + squared(o.y / arc.ry));
            if (scale > 0) p = from_frame(arc, {o.x / scale, o.y / scale});
            return;
        }
        case shape_cubic:
            p = cubic.project(p);
            return;
        case shape_implicit: {
            const RKtrace& tracer = tracer_of(*this);
            tracer.push_to_curve(curve_evaluator(tracer, evaluator), p.x, p.y);
            return;
        }
        default:
            exec_error("ILLEGAL CURVE TYPE");
    }
}

void Edge::point_at_length3(DPoint3& out, double s) const {
    const DPoint3& a = joint1().pos;
    switch (shape) {
        case shape_vline: {
            const DPoint3& b = joint2().pos;
            out = a;
            if (a.x == b.x && a.y == b.y && length > 0) out.z = a.z + (b.z - a.z) * s / length;
            return;
        }
        case shape_arc3: {
            const double r = arc.axis == 'z' ? arc.rx : arc.r3;
            const double along = std::min(length, s);
            const double angle = r > 0 ? (arc.sweep < 0 ? -along : along) / r : 0;
            const double c = std::cos(angle), si = std::sin(angle);
            out = a;
            // About the x axis the plane of the turn is (y, z), about the y axis (x, z),
            // each with the angle growing from its first coordinate towards z.
            if (arc.axis == 'x') {
                out.y = a.y * c - a.z * si;
                out.z = a.y * si + a.z * c;
            } else if (arc.axis == 'y') {
                out.x = a.x * c - a.z * si;
                out.z = a.x * si + a.z * c;
            } else {
                out.x = arc.cx + (a.x - arc.cx) * c - (a.y - arc.cy) * si;
                out.y = arc.cy + (a.x - arc.cx) * si + (a.y - arc.cy) * c;
            }
            return;
        }
        default: {
            DPoint2 plan;
            point_at_length(plan, s);
            out.x = plan.x;
            out.y = plan.y;
            return;
        }
    }
}

void Edge::point_at_length(DPoint2& out, double s, PlanEvaluator* evaluator) const {
    double along = std::clamp(s, 0.0, length);
    const DPoint3& start = joint1().pos;
    switch (shape) {
        case shape_line:
            out = {start.x - along * line.ny, start.y + along * line.nx};
            return;
        case shape_arc: {
            double angle = (arc.sweep < 0 ? -along : along) / arc.rx;
            double dx = start.x - arc.cx, dy = start.y - arc.cy;
            double c = std::cos(angle), si = std::sin(angle);
            out = {arc.cx + dx * c - dy * si, arc.cy + dx * si + dy * c};
            project_point(out);
            return;
        }
        case shape_erc:
            out = arc.point_at(arc.start + arc.ellipse_angle(along));
            project_point(out);
            return;
        case shape_cubic:
            out = cubic.point(s);
            return;
        case shape_implicit: {
            const RKtrace& tracer = tracer_of(*this);
            tracer.find(curve_evaluator(tracer, evaluator), out, s);
            return;
        }
        default:
            exec_error("BAD CURVE TYPE");
    }
}

double Edge::distance_along(const DPoint2& p) const {
    switch (shape) {
        case shape_line:
            return distance_2d(p, joint1().pos);
        case shape_arc:
            return std::max(arc.r3, arc.rx) * std::fabs(arc.sweep_angle(p.x, p.y));
        case shape_erc: {
            double angle = arc.sweep_angle(p.x, p.y);
            return arc.ellipse_length(arc.sweep < 0 ? -angle : angle);
        }
        case shape_cubic:
            return cubic.nearest_param(p);
        case shape_implicit: {
            const RKtrace& tracer = tracer_of(*this);
            int nearest = tracer.locate(p);
            return nearest > 0 ? tracer.stable[nearest] : 0;
        }
        default:
            exec_error("BAD EDGE SHAPE");
    }
}

double Edge::distance_to(const DPoint3& point, DPoint3& nearest, double tolerance) const {
    DPoint2 p{point.x, point.y};
    auto nearer_joint = [&] {
        double d1 = distance_2d(p, joint1().pos), d2 = distance_2d(p, joint2().pos);
        const DPoint3& j = d1 <= d2 ? joint1().pos : joint2().pos;
        nearest = {j.x, j.y, 0};
        return std::min(d1, d2);
    };
    switch (shape) {
        case shape_line: {
            double offset = line.nx * p.x + line.ny * p.y + line.c;
            DPoint2 foot{p.x - offset * line.nx, p.y - offset * line.ny};
            double reach = squared(tolerance + length);
            if (reach > squared(distance_2d(foot, joint1().pos)) && reach > squared(distance_2d(foot, joint2().pos))) {
                nearest = {foot.x, foot.y, 0};
                return std::fabs(offset);
            }
            return nearer_joint();
        }
        case shape_arc:
        case shape_erc: {
            double angle = arc.sweep_angle(p.x, p.y);
            bool beside = std::hypot(p.x - arc.cx, p.y - arc.cy) > tolerance;
            if (!beside || angle < 0 || angle > std::fabs(arc.sweep)) return nearer_joint();
            DPoint2 q = p;
            project_point(q);
            nearest = {q.x, q.y, 0};
            return std::sqrt(squared(q.x - p.x) + squared(q.y - p.y) + squared(point.z));
        }
        case shape_vline:
            return nearer_joint();
        case shape_cubic: {
            DPoint2 q = cubic.project(p);
            nearest = {q.x, q.y, 0};
            return distance_2d(p, q);
        }
        case shape_implicit: {
            const RKtrace& tracer = tracer_of(*this);
            int i = tracer.locate(p);
            if (i == 0) return nearer_joint();
            const DPoint2& q = tracer.points[i];
            nearest = {q.x, q.y, 0};
            return distance_2d(p, q);
        }
        case shape_arc3:
            return 0;
        default:
            exec_error("ILLEGAL SHAPE");
    }
}

int Edge::crossing(const DPoint2& p, double fuzz) const {
    if (shape != shape_line && shape != shape_arc && shape != shape_erc && shape != shape_cubic &&
        shape != shape_implicit)
        return -1;
    // Left of the box, or below or above it, the point is not on the edge and every
    // crossing of its level lies right of it: most edges of a boundary end here.
    if (p.x < bbox.x0 - fuzz || p.y < bbox.y0 - fuzz || p.y > bbox.y1 + fuzz) return -1;
    DPoint3 nearest;
    if (p.x <= bbox.x1 + fuzz && distance_to(DPoint3{p.x, p.y, 0}, nearest, 0) <= fuzz) return 0;
    int count = shape == shape_line       ? line_crossings(joint1().pos, joint2().pos, p)
                : shape == shape_cubic    ? cubic.crossings(p)
                : shape == shape_implicit ? tracer_of(*this).cross_yline(p)
                                          : arc_crossings(*this, p);
    return count % 2 ? 1 : -1;
}

int Edge::segment_hits(DPoint2Vector& hits, const DPoint2& p, const DPoint2& q, double tolerance) const {
    if (p.x == q.x && p.y == q.y) return 0;
    hits.resize(2);
    switch (shape) {
        case shape_line: {
            DPoint2 at;
            if (!segment_intersection_2d(p, q, joint1().pos, joint2().pos, at, tolerance)) return 0;
            hits[1] = at;
            return 1;
        }
        case shape_arc:
        case shape_erc:
            return arc_segment_hits(arc, hits, p, q, tolerance);
        default:
            return 0;
    }
}

int Edge::intersect(DPoint2Vector& hits, const Edge& other, double tolerance) const {
    double span = other.length;
    double end = (1 - 2 * tolerance) * span;
    double step = kMarchStep * end;
    double at = tolerance * span;
    DPoint2 previous;
    other.point_at_length(previous, at);
    const double overlap = 2 * tolerance + kChordOverlap;
    for (;;) {
        DPoint2 next;
        other.point_at_length(next, at + step);
        DPoint2 run{next.x - previous.x, next.y - previous.y};
        DPoint2 from{previous.x - overlap * run.x, previous.y - overlap * run.y};
        DPoint2 to{next.x + overlap * run.x, next.y + overlap * run.y};
        if (segment_hits(hits, from, to, tolerance) > 0) {
            if (step > kFinestStep * end) {
                step /= kStepCut;
                continue;
            }
            DPoint2 meeting = hits[1];
            for (int pass = 0; pass < 2; ++pass) {
                project_point(meeting);
                other.project_point(meeting);
            }
            hits.resize(1);
            hits[1] = meeting;
            return 1;
        }
        at += step;
        if (!(at < end)) return 0;
        previous = next;
    }
}

double Edge::ellipse_radius(const DPoint2& p) const {
    DPoint2 o = arc.frame_offset(p.x, p.y);
    double k = squared(arc.ry / arc.rx);
    double m = k * k * o.x * o.x;
    double e = m + o.y * o.y;
    return e * std::sqrt(e) / (k * o.y * o.y + m);
}

double Edge::feature_lookup(double distance) const {
    const FeatureTable& t = featuretable;
    int rows = std::min(t.distances.length(), t.sizes.length());
    if (rows == 0) return 0;
    for (int i = 1; i < rows; ++i) {
        double d0 = t.distances[i], d1 = t.distances[i + 1];
        if (distance < d0 || distance > d1) continue;
        return d1 > d0 ? t.sizes[i] + (t.sizes[i + 1] - t.sizes[i]) * (distance - d0) / (d1 - d0) : t.sizes[i];
    }
    return t.sizes[rows];
}

double Edge::feature_size(const DPoint2& point) const { return feature_lookup(std::fabs(distance_along(point))); }

double Edge::feature_point(const DPoint2& point, DPoint3& out) const {
    const FeatureTable& t = featuretable;
    int rows = std::min({t.points.length(), t.distances.length(), t.sizes.length()});
    if (rows == 0) return 0;
    double distance = std::fabs(distance_along(point));
    for (int i = 1; i < rows; ++i) {
        double d0 = t.distances[i], d1 = t.distances[i + 1];
        if (distance < d0 || distance > d1) continue;
        double f = d1 > d0 ? (distance - d0) / (d1 - d0) : 0;
        const DPoint3& a = t.points[i];
        const DPoint3& b = t.points[i + 1];
        out = {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f};
        return t.sizes[i] + (t.sizes[i + 1] - t.sizes[i]) * f;
    }
    out = t.points[rows];
    return t.sizes[rows];
}
