#include "baselib/numerics/segments.h"

#include <algorithm>
#include <cmath>

#include "baselib/numerics/exact_predicates.h"
#include "baselib/numerics/point_math.h"

namespace {

// Segments whose squared cross product is at most this fraction of the product of their
// squared lengths count as parallel.
constexpr double kParallelFraction = 1e-10;

bool nearly_parallel(double cross, const DPoint2& r, const DPoint2& s) {
    using point_math::norm2;
    return !(cross * cross > kParallelFraction * norm2(r) * norm2(s));
}

// Whether a crossing parameter counts: strictly inside (tolerance, 1 - tolerance). At
// tolerance 0 the exact signs decide; a positive tolerance also needs the strict crossing
// so that rounding can never turn a touch at an end point into a crossing.
bool inside_tolerance(const CrossingFraction& c, double tolerance) {
    if (tolerance == 0) return c.strictly_inside();
    bool within = tolerance < c.t && c.t < 1 - tolerance;
    return tolerance > 0 ? within && c.strictly_inside() : within;
}

DPoint2 moved_along(const DPoint2& a, double t, const DPoint2& r) { return {a.x + t * r.x, a.y + t * r.y}; }

}  // namespace

namespace segment2d {

void line_through(Line2D& out, const DPoint2& p, const DPoint2& q) {
    double length = point_math::distance(p, q);
    out.A = (q.y - p.y) / length;
    out.B = (p.x - q.x) / length;
    out.E = point_math::product_difference(p.y, q.x, p.x, q.y) / length;
}

bool segment_intersection(const DPoint2& p0, const DPoint2& p1, const DPoint2& q0, const DPoint2& q1,
                          DPoint2& out, double tolerance) {
    DPoint2 r = point_math::sub(p1, p0);
    DPoint2 s = point_math::sub(q1, q0);
    if (nearly_parallel(point_math::cross(r, s), r, s)) return false;
    // t on p0-p1 from the sides of p0 and p1 against q's line, u on q0-q1 likewise.
    CrossingFraction t = crossing_of_line_through(q0, q1, p0, p1);
    if (!inside_tolerance(t, tolerance)) return false;
    CrossingFraction u = crossing_of_line_through(p0, p1, q0, q1);
    if (!inside_tolerance(u, tolerance)) return false;
    out = moved_along(p0, t.t, r);
    return true;
}

bool segment_line_intersection(const DPoint2& a, const DPoint2& b, const DPoint2& c, const DPoint2& d,
                               DPoint2& out, double& t, double tolerance, double& u) {
    DPoint2 r = point_math::sub(b, a);
    double den = point_math::cross(r, d);
    if (nearly_parallel(den, r, d)) return false;
    CrossingFraction crossing = crossing_of_line_along(c, d, a, b);
    t = crossing.t;
    u = point_math::cross(point_math::sub(c, a), r) / den;
    out = moved_along(a, t, r);
    return inside_tolerance(crossing, tolerance);
}

double parameter(const DPoint2& p, const DPoint2& a, const DPoint2& b) {
    DPoint2 d = point_math::sub(b, a);
    return point_math::dot(point_math::sub(p, a), d) / point_math::norm2(d);
}

double offset(const DPoint2& p, const DPoint2& a, const DPoint2& b) {
    return orient2d(a, b, p) / point_math::norm2(point_math::sub(b, a));
}

double angle_tangent(const DPoint2& p, const DPoint2& a, const DPoint2& b) {
    return orient2d(a, b, p) / point_math::dot(point_math::sub(b, a), point_math::sub(p, a));
}

double closest_point(DPoint2& out, const DPoint2& p, const DPoint2& a, const DPoint2& b) {
    DPoint2 d = point_math::sub(b, a);
    double l2 = point_math::norm2(d);
    if (!(l2 > 0)) return point_math::distance(p, a);
    double t = point_math::dot(point_math::sub(p, a), d) / l2;
    if (t > 1) {
        out = b;
        return point_math::distance(p, b);
    }
    if (t < 0) {
        out = a;
        return point_math::distance(p, a);
    }
    out = DPoint2{a.x * (1 - t) + b.x * t, a.y * (1 - t) + b.y * t};
    return std::fabs(orient2d(a, b, p)) / std::sqrt(l2);
}

double point_segment_distance(const DPoint2& p, const DPoint2& a, const DPoint2& b) {
    DPoint2 scratch;
    return closest_point(scratch, p, a, b);
}

}  // namespace segment2d

double DPoint2::line_distance(const DPoint2& a, const DPoint2& b) const {
    double l2 = point_math::norm2(point_math::sub(b, a));
    if (l2 > 0) return orient2d(a, b, *this) / std::sqrt(l2);
    return point_math::distance(*this, a);
}

double closest_point_on_segment(DPoint3& out, const DPoint3& p, const DPoint3& a, const DPoint3& b) {
    using namespace point_math;
    DPoint3 d = sub(b, a);
    double l2 = norm2(d);
    if (!(l2 > 0)) return distance(p, a);
    double t = dot(sub(p, a), d) / l2;
    if (t > 1) {
        out = b;
        return distance(p, b);
    }
    if (t < 0) {
        out = a;
        return distance(p, a);
    }
    out = add_scaled(a, t, d);
    return distance(out, p);
}

double point_segment_distance(const DPoint3& p, const DPoint3& a, const DPoint3& b) {
    DPoint3 scratch;
    return closest_point_on_segment(scratch, p, a, b);
}

namespace {

// Distances s along p0-p1 and t along q0-q1 (unit directions u and v) of the closest
// pair of two exactly parallel segments: the middle of their overlap along u, else the
// nearest pair of end points. Q may run either way.
void parallel_closest(double& s, double& t, const DPoint3& p0, const DPoint3& p1, const DPoint3& q0,
                      const DPoint3& q1, const DPoint3& u, double lp, double lq) {
    using point_math::dot;
    double p_start = dot(p0, u);
    double p_end = dot(p1, u);
    double q_start = dot(q0, u);
    double q_end = dot(q1, u);
    bool same_way = q_start <= q_end;
    double q_low = same_way ? q_start : q_end;
    double q_high = same_way ? q_end : q_start;
    // t of the Q end point whose projection is q_low or q_high.
    double t_low = same_way ? 0 : lq;
    double t_high = same_way ? lq : 0;
    if (q_low > p_end) {
        s = lp;
        t = t_low;
    } else if (q_high < p_start) {
        s = 0;
        t = t_high;
    } else {
        double middle = (std::max(q_low, p_start) + std::min(q_high, p_end)) / 2;
        s = std::clamp(middle - p_start, 0.0, lp);
        t = std::clamp(same_way ? middle - q_start : q_start - middle, 0.0, lq);
    }
}

}  // namespace

double segment_segment_closest(DPoint3& c1, const DPoint3& p0, const DPoint3& p1, DPoint3& c2, const DPoint3& q0,
                               const DPoint3& q1) {
    using namespace point_math;
    double lp = distance(p1, p0);
    double lq = distance(q1, q0);
    if (lp == 0) {
        c1 = p0;
        if (lq != 0) return closest_point_on_segment(c2, p0, q0, q1);
        c2 = q0;
        return distance(p1, q1);
    }
    if (lq == 0) {
        c2 = q0;
        return closest_point_on_segment(c1, q0, p0, p1);
    }
    DPoint3 u = scaled(sub(p1, p0), 1 / lp);
    DPoint3 v = scaled(sub(q1, q0), 1 / lq);
    double g = dot(u, v);
    double h = 1 - g * g;
    DPoint3 w = sub(q0, p0);
    double i = dot(w, u);
    double j = dot(w, v);
    double s, t;
    if (h != 0) {
        // s from the unconstrained minimum, clamped; t is the projection of that point
        // on Q; when t must be clamped, s is projected again from the clamped end.
        s = std::clamp((i - g * j) / h, 0.0, lp);
        t = g * s - j;
        if (t < 0) {
            t = 0;
            s = std::clamp(i, 0.0, lp);
        } else if (t > lq) {
            t = lq;
            s = std::clamp(dot(sub(q1, p0), u), 0.0, lp);
        }
    } else {
        parallel_closest(s, t, p0, p1, q0, q1, u, lp, lq);
    }
    c1 = add_scaled(p0, s, u);
    c2 = add_scaled(q0, t, v);
    return distance(c1, c2);
}

double segment_segment_distance(const DPoint3& p0, const DPoint3& p1, const DPoint3& q0, const DPoint3& q1) {
    DPoint3 c1, c2;
    return segment_segment_closest(c1, p0, p1, c2, q0, q1);
}

double angle_cosine_3d(const DPoint3& a, const DPoint3& b, const DPoint3& c) {
    using namespace point_math;
    DPoint3 ab = sub(b, a);
    DPoint3 ac = sub(c, a);
    return dot(ab, ac) / std::sqrt(norm2(ab) * norm2(ac));
}

void no_op(void*) {}
