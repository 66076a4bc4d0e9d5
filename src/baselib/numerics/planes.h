// Points, triangles and planes in space: areas and normals of triangles, barycentric
// coordinates, the plane of a triangle (Plane) with its distance and projection, the
// triangle queries of TriPlane (distance of a point, ray hits, the dihedral angle to a
// neighbour), the line where two planes meet (Line3) and whether two triangles overlap
// along it. The 3D advancing front, cell areas, the plots and the OBJ importer use
// them. Nothing allocates or throws: a degenerate triangle gives a plane with valid 0
// and a zero normal, and a query that finds nothing returns its sentinel.
#pragma once

#include <cstdint>
#include <cstdio>

#include "baselib/numerics/points.h"

namespace geometry {
constexpr double BIG = 1e300;   // no distance found
// No crossing point: 1e37 in single precision, 9.999999933815813e36 as a double.
constexpr double FBIG = static_cast<double>(1e37f);
}  // namespace geometry

// Signed area of the triangle p0, p1, p2, positive counter-clockwise (exact sign).
double triangle_area_2d(const DPoint2& p0, const DPoint2& p1, const DPoint2& p2);
// out = (b - a) x (c - a).
void triangle_normal(DPoint3& out, const DPoint3& a, const DPoint3& b, const DPoint3& c);
// The weights of a, b and c in out.x, out.y, out.z; for a point off the plane, those of
// its projection. The triangle must not be degenerate.
void barycentric_3d(DPoint3& out, const DPoint3& p, const DPoint3& a, const DPoint3& b, const DPoint3& c);

// Plane: N.p = D0 with N of unit length, built from three corners.
struct Plane {
    DPoint3 N;           // unit normal (zero for a degenerate triangle)
    double D0 = 0;       // offset: N.p = D0 on the plane
    double A = 0;        // |(b - a) x (c - a)|, twice the triangle's area
    uint8_t valid = 0;   // 1 when A is not 0
    DPoint3 p0;          // the corners the plane was built from (Plane_points)
    DPoint3 p1;
    DPoint3 p2;

    // N, D0, A and valid from the corners a, b, c; returns whether the plane is valid.
    bool from_points(const DPoint3& a, const DPoint3& b, const DPoint3& c);
    // from_points, storing the corners as p0, p1, p2 first.
    bool Plane_points(const DPoint3& a, const DPoint3& b, const DPoint3& c);
    // N.p - D0, positive on the side N points to.
    double distance(const DPoint3& p) const { return N.x * p.x + N.y * p.y + N.z * p.z - D0; }
    void project(DPoint3& out, const DPoint3& p) const;
    // x and y of the projection.
    void project_xy(DPoint2& out, const DPoint3& p) const;
    // The crossing of the segment p0-p1 with the plane in out; true when it lies on the
    // segment. A segment parallel to the plane gives (FBIG, FBIG, FBIG) and false, or,
    // lying in the plane, its first point and true.
    bool cut_segment(DPoint3& out, const DPoint3& a, const DPoint3& b) const;
    // sqrt(1 - (v.N)^2) for a unit vector v: the sine of the angle between v and N.
    double sine_to(const DPoint3& v) const;
    // "%s N=(%g,%g,%g) D0=%g A=%g\n".
    void print(FILE* file, const char* title) const;
};

// The N and D0 fields of out: the plane through a facing b. False, with N zero and D0
// untouched, when a = b.
bool direction_between(Plane& out, const DPoint3& a, const DPoint3& b);
// Signed distance of p from the plane through a, b, c.
double plane_distance_of(const DPoint3& a, const DPoint3& b, const DPoint3& c, const DPoint3& p);
// Plane::sine_to of the plane through a, b, c.
double plane_sine_of(const DPoint3& v, const DPoint3& a, const DPoint3& b, const DPoint3& c);
// -(v.N) of the plane through a, b, c.
double plane_negated_dot(const DPoint3& v, const DPoint3& a, const DPoint3& b, const DPoint3& c);
// -(u.v)
double negated_dot(const DPoint3& u, const DPoint3& v);
// ((b - a).v) / |b - a|
double component_along(const DPoint3& v, const DPoint3& a, const DPoint3& b);

// TriPlane: the plane of a triangle with the triangle queries. Each query leaves the last
// projected or hit point in hit and its barycentric coordinates in bary.
struct TriPlane : Plane {
    DPoint3 hit;
    DPoint3 bary;

    // Distance of p from the triangle. The projection goes to out; with inside set it
    // must fall within the triangle, else (and for a degenerate triangle) the result is
    // BIG, or with fallback set the distance to the nearest edge with that edge's
    // closest point in out.
    double distance(DPoint3& out, const DPoint3& p, bool inside, bool fallback);
    // The parameter u of the hit p + u v of the triangle (within tolerance in barycentric
    // coordinates), or tmax when there is none within tmax. With front set only rays
    // that start on the side N points to, run against N and hit beyond 1e-6 tmax count.
    double ray_hit(const DPoint3& p, const DPoint3& v, bool front, double tmax, double tolerance);
    // True when the ray from p along v meets the triangle ahead of p.
    bool ray_crosses(const DPoint3& p, const DPoint3& v, double tolerance);
    // The opening angle between this triangle and the other around the axis, in
    // [0, 2 pi): pi when they continue flat, 0 when folded back onto each other.
    double angle_to(const TriPlane& other, const DPoint3& axis) const;
};

// TriPlane::distance of the triangle a, b, c.
double triangle_distance(DPoint3& out, const DPoint3& p, const DPoint3& a, const DPoint3& b, const DPoint3& c,
                         bool inside, bool fallback);

// Line3: points origin + lambda dir, with the range of crossing parameters gathered by
// cut_segment.
struct Line3 {
    double length = 0;
    DPoint3 origin;
    DPoint3 dir;        // unit
    DPoint3 hit;        // the last crossing
    double tmin = 0;    // range of the crossing parameters gathered so far
    double tmax = 0;
    double t = 0;       // the last crossing parameter

    // The line from p towards q (length |q - p|); other fields untouched.
    void from_points(const DPoint3& p, const DPoint3& q);
    // The line where the two planes meet, origin where its dominant coordinate is 0 and
    // dir with that coordinate positive; false when the planes are parallel.
    bool from_planes(const Plane& first, const Plane& second);
    // True when the line crosses the segment a-b (coplanar with it) at a segment
    // parameter within [-tolerance, 1 + tolerance]; then hit, t, tmin and tmax are
    // updated. A segment nearly parallel to the line gives hit (BIG, BIG, BIG).
    bool cut_segment(const DPoint3& a, const DPoint3& b, double tolerance);
};

// True when the triangles a, b, c and d, e, f share at least the given length of the
// line where their planes meet.
bool triangles_overlap(const DPoint3& a, const DPoint3& b, const DPoint3& c, const DPoint3& d, const DPoint3& e,
                       const DPoint3& f, double length);
