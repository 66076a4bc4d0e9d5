#include "geometry/domain/rk_trace.h"

#include <algorithm>
#include <cmath>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/thread_table.h"
#include "geometry/domain/plan_evaluator.h"

namespace {

double cross(const DPoint2& a, const DPoint2& b) { return a.x * b.y - a.y * b.x; }

// The distance from p to the segment a-b.
double chord_distance(const DPoint2& p, const DPoint2& a, const DPoint2& b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double squared = dx * dx + dy * dy;
    double u = squared > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / squared : 0;
    u = std::clamp(u, 0.0, 1.0);
    return std::hypot(p.x - (a.x + u * dx), p.y - (a.y + u * dy));
}

bool finite_state(const DVector& state) {
    for (int i = 1; i <= state.length(); ++i)
        if (!std::isfinite(state[i])) return false;
    return true;
}

}  // namespace

RKtrace::RKtrace() : owner(find_thread_context(-1)->index) {}

void RKtrace::setfuntrees(const Tree* function, const Tree* dfdx, const Tree* dfdy) {
    f = function;
    fx = dfdx;
    fy = dfdy;
}

void RKtrace::setscale(double a, double b) {
    set_size(kEquations);
    yscal[1] = a;
    yscal[2] = b;
    yscal[3] = std::sqrt(a * a + b * b);
}

// The tangent (-Fy, Fx) flip at (x, y). A gradient that cannot be evaluated to a
// number marks the trace lost and gives no motion, so that the step is accepted and the
// halt test ends the trace.
void RKtrace::tangent(double x, double y, double& dx, double& dy) {
    DPoint2 at{x, y};
    double gy = evaluator->eval_root_p2(fy, at);
    double gx = evaluator->eval_root_p2(fx, at);
    if (!std::isfinite(gx) || !std::isfinite(gy)) {
        lost_curve_ = true;
        dx = dy = 0;
        return;
    }
    dx = -gy * flip;
    dy = gx * flip;
}

void RKtrace::derivs(const DVector& state, DVector& dydx, double) {
    double dx = 0, dy = 0;
    tangent(state[1], state[2], dx, dy);
    dydx[1] = dx;
    dydx[2] = dy;
    dydx[3] = std::sqrt(dx * dx + dy * dy);
}

bool RKtrace::setflip(const DPoint2& start) {
    flip = 1;
    set_size(kEquations);
    double dx = 0, dy = 0;
    tangent(start.x, start.y, dx, dy);
    if (dx == 0 && dy == 0) return false;
    bool reverse = (direction == kIncreasingX && dx < 0) || (direction == kDecreasingX && dx > 0) ||
                   (direction == kIncreasingY && dy < 0) || (direction == kDecreasingY && dy > 0);
    if (reverse) flip = -1;
    return true;
}

bool RKtrace::integrate0(const DPoint2& start, const DPoint2& to, bool with_target, double t0, double t1) {
    set_size(kEquations);
    yout[1] = start.x;
    yout[2] = start.y;
    yout[3] = 0;
    target = to;
    has_target = with_target;
    stable.resize(0);
    points.resize(0);
    turning.resize(0);
    stable.push(0);
    points.push(start);
    turning.push(0);
    box = DRect2{start.x, start.y, start.x, start.y};
    if (with_target) box.add_point(to);
    reached = !with_target;
    lost_curve_ = false;
    integrate(t0, t1, kFirstStep, kTolerance);
    return reached;
}

bool RKtrace::lost() const {
    if (lost_curve_ || !finite_state(yout) || steps >= kStepLimit) return true;
    return range_limit > 0 && yout[3] > range_limit;
}

double RKtrace::halt() {
    if (lost()) return 0;
    if (!has_target) return RungeKutta::halt();
    const double ds = yout[3] - y[3];
    const DPoint2 a{y[1], y[2]}, b{yout[1], yout[2]};
    if (!(std::hypot(target.x - a.x, target.y - a.y) < kHaltReach * ds)) return RungeKutta::halt();
    // A step that passes the target's x or y far from it (round a loop of the curve, or
    // on another branch) does not reach it: the target must lie by the step's chord.
    if (!(chord_distance(target, a, b) <= kChordReach * ds)) return RungeKutta::halt();
    auto passes = [&](double t, double from, double to) { return (t - to) * (t - from) < kPassSlack * ds; };
    const bool in_x = passes(target.x, a.x, b.x), in_y = passes(target.y, a.y, b.y);
    if (!in_x && !in_y) return RungeKutta::halt();
    // The fraction of the step at the target is read on the axis the step moves along
    // most of those it passes the target on: a step along x = target x "passes" it in x
    // without saying where on the step it lies.
    const bool by_x = in_x && (!in_y || std::fabs(b.x - a.x) >= std::fabs(b.y - a.y));
    const double from = by_x ? a.x : a.y, to = by_x ? b.x : b.y, at = by_x ? target.x : target.y;
    double m = to != from ? (at - from) / (to - from) : 0;
    // Within the slack the fraction may leave [0, 1] a little; the arc lengths must not
    // fall back.
    m = std::clamp(m, 0.0, 1.0);
    yout[1] = target.x;
    yout[2] = target.y;
    yout[3] = y[3] + m * ds;
    reached = true;
    return m * h;
}

void RKtrace::normalize(DVector& state, double) {
    // The target is kept exactly: it is the joint the next edge starts from.
    bool at_target = reached && has_target && state[1] == target.x && state[2] == target.y;
    if (!at_target && !lost_curve_) push_to_curve(*evaluator, state[1], state[2]);
    DPoint2 p{state[1], state[2]};
    points.push(p);
    stable.push(state[3]);
    box.add_point(p);
    append_turning();
    limit_turning();
}

// The error control alone lets a step sweep a large part of a circle: the polyline
// would cut the curve short, and the end step, interpolated to the target along one
// axis, would misplace its length. The next step is held to about kStepTurning of
// turning at the curvature of the last two chords (their turn over half their length).
void RKtrace::limit_turning() {
    const int n = turning.length();
    if (n < 3) return;
    const double turn = turning[n] - turning[n - 1];
    const double span = (stable[n] - stable[n - 2]) / 2, last = stable[n] - stable[n - 1];
    if (!(turn > 0 && span > 0 && last > 0)) return;
    const double longest = kStepTurning * span / turn;
    hnext = std::min(hnext, h * longest / last);
}

void RKtrace::append_turning() {
    const int n = points.length();
    if (n < 3) {
        turning.push(0);
        return;
    }
    const DPoint2 &p1 = points[n - 2], &p2 = points[n - 1], &p3 = points[n];
    const double s1 = stable[n - 2], s2 = stable[n - 1], s3 = stable[n];
    const double before = turning[n - 1];
    if (s2 == s1 || s3 == s2) {
        turning.push(before);
        return;
    }
    double sine = cross(DPoint2{p3.x - p2.x, p3.y - p2.y}, DPoint2{p2.x - p1.x, p2.y - p1.y}) / ((s3 - s2) * (s2 - s1));
    turning.push(before + std::fabs(std::asin(std::clamp(sine, -1.0, 1.0))));
}

void RKtrace::copy(const RKtrace& source, bool with_traces) {
    direction = source.direction;
    level = source.level;
    flip = source.flip;
    target = source.target;
    has_target = source.has_target;
    f = source.f;
    fx = source.fx;
    fy = source.fy;
    evaluator = source.evaluator;
    box = source.box;
    range_limit = source.range_limit;
    set_size(kEquations);
    for (int i = 1; i <= kEquations && i <= source.yscal.length(); ++i) yscal[i] = source.yscal[i];
    if (!with_traces) return;
    stable.assign(source.stable);
    points.assign(source.points);
    turning.assign(source.turning);
    reached = source.reached;
}

// ---- questions ----

double RKtrace::push_to_curve(PlanEvaluator& e, double& x, double& y) const {
    const DPoint2 at{x, y};
    const double gx = e.eval_root_p2(fx, at);
    const double gy = e.eval_root_p2(fy, at);
    const double r = e.eval_root_p2(f, at) - level;
    const double g2 = gx * gx + gy * gy;
    // Where the gradient vanishes there is no direction to move along: the point stays.
    if (r != 0 && g2 > 0) {
        x -= gx * r / g2;
        y -= gy * r / g2;
    }
    return r;
}

void RKtrace::find(PlanEvaluator& e, DPoint2& out, double s) const {
    if (!(s >= 0) || stable.length() < 1) exec_error("Point not found in RKtrace::find");
    out = trace_point(s);
    push_to_curve(e, out.x, out.y);
}

DPoint2 RKtrace::trace_point(double s) const {
    const int n = stable.length();
    if (n < 1) return {};
    if (!(s < stable[n])) return points[n];
    if (!(s > 0)) return points[1];
    // The first interval [s(i-1), s(i)] that holds s.
    int lo = 2, hi = n;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (stable[mid] >= s)
            hi = mid;
        else
            lo = mid + 1;
    }
    const double s0 = stable[lo - 1], s1 = stable[lo];
    const double u = s1 > s0 ? (s - s0) / (s1 - s0) : 0;
    const DPoint2 &a = points[lo - 1], &b = points[lo];
    return {a.x + u * (b.x - a.x), a.y + u * (b.y - a.y)};
}

int RKtrace::locate(const DPoint2& p) const {
    int best = 0;
    double nearest = 1e37;
    for (int i = 1; i <= points.length(); ++i) {
        double d = std::hypot(points[i].x - p.x, points[i].y - p.y);
        if (d < nearest) {
            nearest = d;
            best = i;
        }
    }
    return best;
}

int RKtrace::cross_yline(const DPoint2& p) const {
    int count = 0;
    for (int i = 1; i < points.length(); ++i) {
        const DPoint2 &a = points[i], &b = points[i + 1];
        if ((a.y >= p.y) == (b.y >= p.y)) continue;
        double x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
        if (x < p.x) ++count;
    }
    return count;
}

int RKtrace::previous_distinct(int i) const {
    int j = i - 1;
    while (j >= 1 && stable[j] == stable[i]) --j;
    return j;
}

int RKtrace::next_distinct(int i) const {
    int j = i + 1;
    while (j <= stable.length() && stable[j] == stable[i]) ++j;
    return j <= stable.length() ? j : 0;
}

double RKtrace::radius(const DPoint2& p) const {
    if (points.length() < 3) return kStraightRadius;
    int k = locate(p);
    int a = previous_distinct(k), b = next_distinct(k);
    // At either end of the trace the three points move inwards.
    if (a == 0 && b != 0) {
        a = k;
        k = b;
        b = next_distinct(k);
    } else if (b == 0 && a != 0) {
        b = k;
        k = a;
        a = previous_distinct(k);
    }
    if (a <= 0 || b <= 0) return kStraightRadius;
    const double d1 = stable[a] - stable[k], d2 = stable[b] - stable[k];
    const DPoint2 &pa = points[a], &pk = points[k], &pb = points[b];
    const double scale = 2 / (d1 * d2 * (d1 - d2));
    const double rx = scale * ((pa.x - pk.x) * d2 - (pb.x - pk.x) * d1);
    const double ry = scale * ((pa.y - pk.y) * d2 - (pb.y - pk.y) * d1);
    const double bend = std::hypot(rx, ry);
    return bend == 0 ? kStraightRadius : 1 / bend;
}
