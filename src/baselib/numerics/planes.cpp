#include "baselib/numerics/planes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "baselib/numerics/exact_predicates.h"
#include "baselib/numerics/point_math.h"
#include "baselib/numerics/segments.h"

using namespace point_math;

namespace {

// Normals closer than this (cosine) count as one plane: the triangles continue flat.
constexpr double kFlatCosine = 0.999999;
// 1 + cosine below this: the triangles are folded back onto each other.
constexpr double kFoldedMargin = 1e-12;
// A front-facing ray hit must lie beyond this fraction of tmax; a crossing ahead of p
// beyond this fraction of |v|.
constexpr double kAheadFraction = 1e-6;
// A segment is nearly parallel to a line when its squared cross product with the
// direction is below this fraction of its squared length.
constexpr double kLineParallelFraction = 1e-9;
// Tolerance of the segment cuts in triangles_overlap.
constexpr double kOverlapTolerance = 1e-9;

double component(const DPoint3& p, int k) { return k == 0 ? p.x : k == 1 ? p.y : p.z; }

// The dominant axis of a direction: x when |x| >= |z| and |x| >= |y|; else y when
// |z| <= |y|; else z.
int dominant_axis(const DPoint3& d) {
    double ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    if (ax >= az && ax >= ay) return 0;
    if (az <= ay) return 1;
    return 2;
}

bool all_at_least(const DPoint3& b, double floor) { return b.x >= floor && b.y >= floor && b.z >= floor; }

}  // namespace

// ---- triangles ----

double DPoint3::triangle_area_xy(const DPoint3& p1, const DPoint3& p2) const {
    return 0.5 * orient2d(DPoint2{x, y}, DPoint2{p1.x, p1.y}, DPoint2{p2.x, p2.y});
}

double DPoint3::triangle_area_3d(const DPoint3& p1, const DPoint3& p2) const {
    return 0.5 * norm(cross(sub(p1, *this), sub(p2, *this)));
}

double DPoint3::triangle_normal_along(const DPoint3& p1, const DPoint3& p2, const DPoint3& direction) const {
    return dot(cross(sub(p1, *this), sub(p2, *this)), direction);
}

double triangle_area_2d(const DPoint2& p0, const DPoint2& p1, const DPoint2& p2) {
    return 0.5 * orient2d(p0, p1, p2);
}

void triangle_normal(DPoint3& out, const DPoint3& a, const DPoint3& b, const DPoint3& c) {
    out = cross(sub(b, a), sub(c, a));
}

void barycentric_3d(DPoint3& out, const DPoint3& p, const DPoint3& a, const DPoint3& b, const DPoint3& c) {
    DPoint3 n = cross(sub(b, a), sub(c, a));
    double n2 = norm2(n);
    out.x = dot(cross(sub(c, b), sub(p, b)), n) / n2;
    out.y = dot(cross(sub(a, c), sub(p, c)), n) / n2;
    out.z = dot(cross(sub(b, a), sub(p, a)), n) / n2;
}

bool direction_between(Plane& out, const DPoint3& a, const DPoint3& b) {
    out.N = sub(b, a);
    double length = norm(out.N);
    if (length == 0) return false;
    out.N = scaled(out.N, 1 / length);
    out.D0 = dot(out.N, a);
    return true;
}

// ---- planes ----

bool Plane::from_points(const DPoint3& a, const DPoint3& b, const DPoint3& c) {
    valid = 1;
    DPoint3 n = cross(sub(b, a), sub(c, a));
    A = norm(n);
    if (A != 0) {
        N = scaled(n, 1 / A);
    } else {
        valid = 0;
        N = n;
    }
    D0 = dot(N, a);
    return valid != 0;
}

bool Plane::Plane_points(const DPoint3& a, const DPoint3& b, const DPoint3& c) {
    p0 = a;
    p1 = b;
    p2 = c;
    return from_points(a, b, c);
}

void Plane::project(DPoint3& out, const DPoint3& p) const { out = add_scaled(p, -distance(p), N); }

void Plane::project_xy(DPoint2& out, const DPoint3& p) const {
    DPoint3 projected;
    project(projected, p);
    out = DPoint2{projected.x, projected.y};
}

bool Plane::cut_segment(DPoint3& out, const DPoint3& a, const DPoint3& b) const {
    DPoint3 d = sub(b, a);
    double m = dot(N, d);
    double c = D0 - dot(N, a);
    if (m != 0) {
        double t = c / m;
        out = add_scaled(a, t, d);
        return 0 <= t && t <= 1;
    }
    if (c != 0) {
        out = DPoint3{geometry::FBIG, geometry::FBIG, geometry::FBIG};
        return false;
    }
    out = a;
    return true;
}

double Plane::sine_to(const DPoint3& v) const {
    double c = dot(v, N);
    // Rounding may carry |v.N| a little past 1 for a unit v along N.
    return std::sqrt(std::max(0.0, 1 - c * c));
}

void Plane::print(FILE* file, const char* title) const {
    std::fprintf(file, "%s N=(%g,%g,%g) D0=%g A=%g\n", title ? title : "", N.x, N.y, N.z, D0, A);
}

double plane_distance_of(const DPoint3& a, const DPoint3& b, const DPoint3& c, const DPoint3& p) {
    Plane plane;
    plane.from_points(a, b, c);
    return plane.distance(p);
}

double plane_sine_of(const DPoint3& v, const DPoint3& a, const DPoint3& b, const DPoint3& c) {
    Plane plane;
    plane.from_points(a, b, c);
    return plane.sine_to(v);
}

double plane_negated_dot(const DPoint3& v, const DPoint3& a, const DPoint3& b, const DPoint3& c) {
    Plane plane;
    plane.from_points(a, b, c);
    return -dot(v, plane.N);
}

double negated_dot(const DPoint3& u, const DPoint3& v) { return -dot(u, v); }

double component_along(const DPoint3& v, const DPoint3& a, const DPoint3& b) {
    DPoint3 d = sub(b, a);
    return dot(d, v) / norm(d);
}

// ---- triangle queries ----

double TriPlane::distance(DPoint3& out, const DPoint3& p, bool inside, bool fallback) {
    if (A != 0) {
        double l = Plane::distance(p);
        out = add_scaled(p, -l, N);
        hit = out;
        if (!inside) return std::fabs(l);
        barycentric_3d(bary, out, p0, p1, p2);
        if (all_at_least(bary, 0)) return std::fabs(l);
    } else {
        out = p;
    }
    if (!fallback) return geometry::BIG;
    // The nearest edge; each scratch point starts at its edge's first corner, so an edge
    // of no length yields that corner.
    const DPoint3* edges[3][2] = {{&p1, &p2}, {&p2, &p0}, {&p0, &p1}};
    double best = geometry::BIG;
    for (const auto& edge : edges) {
        DPoint3 closest = *edge[0];
        double d = closest_point_on_segment(closest, p, *edge[0], *edge[1]);
        if (d < best) {
            best = d;
            out = closest;
        }
    }
    return best;
}

double triangle_distance(DPoint3& out, const DPoint3& p, const DPoint3& a, const DPoint3& b, const DPoint3& c,
                         bool inside, bool fallback) {
    TriPlane triangle;
    triangle.Plane_points(a, b, c);
    return triangle.distance(out, p, inside, fallback);
}

double TriPlane::ray_hit(const DPoint3& p, const DPoint3& v, bool front, double tmax, double tolerance) {
    double s = Plane::distance(p);
    double q = dot(N, v);
    // Out of reach within tmax, which includes a ray parallel to the plane.
    if (std::fabs(s) >= std::fabs(q) * tmax) return tmax;
    double u = -s / q;
    if (front && (s <= 0 || q >= 0 || u <= kAheadFraction * tmax)) return tmax;
    hit = add_scaled(p, u, v);
    barycentric_3d(bary, hit, p0, p1, p2);
    return all_at_least(bary, -tolerance) ? u : tmax;
}

bool TriPlane::ray_crosses(const DPoint3& p, const DPoint3& v, double tolerance) {
    double o = dot(N, v);
    if (o == 0) return false;
    double d = -Plane::distance(p) / o;
    if (d < kAheadFraction * norm(v)) return false;
    hit = add_scaled(p, d, v);
    barycentric_3d(bary, hit, p0, p1, p2);
    return all_at_least(bary, -tolerance);
}

double TriPlane::angle_to(const TriPlane& other, const DPoint3& axis) const {
    double g = dot(N, other.N);
    if (g > kFlatCosine) return std::numbers::pi;
    if (g + 1 < kFoldedMargin) return 0;
    DPoint3 c = cross(N, other.N);
    double m = norm(c);
    if (dot(c, axis) / (norm(axis) * m) <= 0) m = -m;
    double angle = std::atan2(m, -g);
    if (angle < 0) angle += 2 * std::numbers::pi;
    return angle;
}

// ---- lines where planes meet ----

void Line3::from_points(const DPoint3& p, const DPoint3& q) {
    DPoint3 d = sub(q, p);
    length = norm(d);
    origin = p;
    dir = scaled(d, 1 / length);
}

bool Line3::from_planes(const Plane& first, const Plane& second) {
    const DPoint3& n1 = first.N;
    const DPoint3& n2 = second.N;
    double d1 = first.D0;
    double d2 = second.D0;
    DPoint3 d = cross(n1, n2);
    double length_of_d = norm(d);
    if (length_of_d == 0) return false;
    // The point of the line whose dominant coordinate is 0, from the two plane
    // equations in the other two coordinates, the dominant component as determinant.
    int k = dominant_axis(d);
    if (k == 0)
        origin = DPoint3{0, product_difference(n2.z, d1, n1.z, d2) / d.x, product_difference(n1.y, d2, n2.y, d1) / d.x};
    else if (k == 1)
        origin = DPoint3{product_difference(n1.z, d2, n2.z, d1) / d.y, 0, product_difference(n2.x, d1, n1.x, d2) / d.y};
    else
        origin = DPoint3{product_difference(n2.y, d1, n1.y, d2) / d.z, product_difference(n1.x, d2, n2.x, d1) / d.z, 0};
    double sign = component(d, k) > 0 ? 1 : -1;
    dir = scaled(d, sign / length_of_d);
    return true;
}

bool Line3::cut_segment(const DPoint3& a, const DPoint3& b, double tolerance) {
    DPoint3 s = sub(b, a);
    double l = product_difference(dir.y, s.x, dir.x, s.y);
    double m = product_difference(dir.z, s.y, dir.y, s.z);
    double o = product_difference(dir.x, s.z, dir.z, s.x);
    if (norm2(s) * kLineParallelFraction > l * l + m * m + o * o) {
        hit = DPoint3{geometry::BIG, geometry::BIG, geometry::BIG};
        return false;
    }
    DPoint3 w = sub(a, origin);
    double r;
    if (std::fabs(l) >= std::fabs(m) && std::fabs(l) >= std::fabs(o))
        r = product_difference(w.y, dir.x, w.x, dir.y) / l;
    else if (std::fabs(m) >= std::fabs(o))
        r = product_difference(w.z, dir.y, w.y, dir.z) / m;
    else
        r = product_difference(w.x, dir.z, w.z, dir.x) / o;
    if (!(-tolerance <= r && r <= 1 + tolerance)) return false;
    hit = add_scaled(a, r, s);
    int k = dominant_axis(dir);
    double lambda = (component(hit, k) - component(origin, k)) / component(dir, k);
    t = lambda;
    tmin = std::min(tmin, lambda);
    tmax = std::max(tmax, lambda);
    return true;
}

namespace {

// Cuts the line by the three edges of a triangle from a fresh range; false when the
// range is shorter than the length asked for.
bool range_along(Line3& line, const DPoint3& a, const DPoint3& b, const DPoint3& c, double length, double& start,
                 double& end) {
    line.tmin = geometry::FBIG;
    line.tmax = -geometry::FBIG;
    line.cut_segment(a, b, kOverlapTolerance);
    line.cut_segment(b, c, kOverlapTolerance);
    line.cut_segment(c, a, kOverlapTolerance);
    if (length > line.tmax - line.tmin) return false;
    start = line.tmin;
    end = line.tmax;
    return true;
}

}  // namespace

bool triangles_overlap(const DPoint3& a, const DPoint3& b, const DPoint3& c, const DPoint3& d, const DPoint3& e,
                       const DPoint3& f, double length) {
    Plane first, second;
    first.from_points(a, b, c);
    second.from_points(d, e, f);
    Line3 line;
    if (!line.from_planes(first, second)) return false;
    double s1, e1, s2, e2;
    if (!range_along(line, a, b, c, length, s1, e1)) return false;
    if (!range_along(line, d, e, f, length, s2, e2)) return false;
    return length <= std::min(e1, e2) - std::max(s1, s2);
}
