// Segments and points: crossings of 2D segments and lines, the place of a point relative
// to a segment (parameter, offset, signed distance), distances and closest points of
// points and segments in 2D and 3D, and two angle measures. Mesh generation, the mesh
// model, the domain, the plots and the importers build on them. Nothing allocates, keeps
// state or throws; parallel or degenerate input makes a crossing function return false
// without writing its outputs.
//
// Parameters along a segment a-b run from 0 at a to 1 at b. The 2D functions read only x
// and y of their points, so a caller holding DPoint3 may pass them (z is ignored). Side
// tests in the plane use the exact-sign orientation of exact_predicates.h: a point
// exactly on a line is on it, and touching at an end point is never a crossing.
#pragma once

#include <concepts>

#include "baselib/numerics/points.h"

// Any point record with x and y.
template <class P>
concept PlanePoint = requires(const P& p) {
    { p.x } -> std::convertible_to<double>;
    { p.y } -> std::convertible_to<double>;
};

template <PlanePoint P>
DPoint2 plane_xy(const P& p) {
    return DPoint2{static_cast<double>(p.x), static_cast<double>(p.y)};
}

// A line A x + B y + E = 0 with (A, B) of unit length.
struct Line2D {
    double A = 0;
    double B = 0;
    double E = 0;
};

// The 2D functions on DPoint2; the templates below forward any point records to them.
namespace segment2d {
void line_through(Line2D& out, const DPoint2& p, const DPoint2& q);
bool segment_intersection(const DPoint2& p0, const DPoint2& p1, const DPoint2& q0, const DPoint2& q1,
                          DPoint2& out, double tolerance);
bool segment_line_intersection(const DPoint2& a, const DPoint2& b, const DPoint2& c, const DPoint2& d,
                               DPoint2& out, double& t, double tolerance, double& u);
double parameter(const DPoint2& p, const DPoint2& a, const DPoint2& b);
double offset(const DPoint2& p, const DPoint2& a, const DPoint2& b);
double angle_tangent(const DPoint2& p, const DPoint2& a, const DPoint2& b);
double point_segment_distance(const DPoint2& p, const DPoint2& a, const DPoint2& b);
// Writes out (when the segment has a length) and returns the distance.
double closest_point(DPoint2& out, const DPoint2& p, const DPoint2& a, const DPoint2& b);
}  // namespace segment2d

// The line through p and q: (A, B) is the unit normal on the right of p->q, and
// A x + B y + E the signed distance of (x, y) from the line, positive on the right.
template <PlanePoint P, PlanePoint Q>
void line_through_2d(Line2D& out, const P& p, const Q& q) {
    segment2d::line_through(out, plane_xy(p), plane_xy(q));
}

// True when p0-p1 and q0-q1 cross at parameters strictly between tolerance and
// 1 - tolerance on both; out (written only then) is the crossing. Segments whose squared
// cross product is at most 1e-10 of the product of their squared lengths are parallel
// and never cross. A positive tolerance keeps crossings away from the end points; at
// tolerance 0 the decision is exact.
template <PlanePoint P, PlanePoint Q>
bool segment_intersection_2d(const P& p0, const P& p1, const Q& q0, const Q& q1, DPoint2& out, double tolerance) {
    return segment2d::segment_intersection(plane_xy(p0), plane_xy(p1), plane_xy(q0), plane_xy(q1), out, tolerance);
}

// The segment a-b against the line through c along d: unless they are parallel, t (on
// the segment), u (on the line, any sign) and the crossing out are written; the result
// is tolerance < t < 1 - tolerance.
template <PlanePoint P, PlanePoint Q>
bool segment_line_intersection_2d(const P& a, const P& b, const Q& c, const Q& d, DPoint2& out, double& t,
                                  double tolerance, double& u) {
    return segment2d::segment_line_intersection(plane_xy(a), plane_xy(b), plane_xy(c), plane_xy(d), out, t,
                                                tolerance, u);
}

// ((p - a).(b - a)) / |b - a|^2: the parameter of p's projection on the segment's line.
template <PlanePoint P, PlanePoint A>
double segment_parameter_2d(const P& p, const A& a, const A& b) {
    return segment2d::parameter(plane_xy(p), plane_xy(a), plane_xy(b));
}

// ((b - a) x (p - a)) / |b - a|^2, positive when p lies on the left of a->b.
template <PlanePoint P, PlanePoint A>
double segment_offset_2d(const P& p, const A& a, const A& b) {
    return segment2d::offset(plane_xy(p), plane_xy(a), plane_xy(b));
}

// out.x = the parameter and out.y = the offset of p.
template <PlanePoint P, PlanePoint A>
void segment_coordinates_2d(DPoint2& out, const P& p, const A& a, const A& b) {
    out.x = segment_parameter_2d(p, a, b);
    out.y = segment_offset_2d(p, a, b);
}

// The tangent of the angle turning from a->b to a->p, counter-clockwise positive.
template <PlanePoint P, PlanePoint A>
double angle_tangent_2d(const P& p, const A& a, const A& b) {
    return segment2d::angle_tangent(plane_xy(p), plane_xy(a), plane_xy(b));
}

// Distance of p from the segment a-b (from a when the segment has no length).
template <PlanePoint P, PlanePoint A>
double point_segment_distance_2d(const P& p, const A& a, const A& b) {
    return segment2d::point_segment_distance(plane_xy(p), plane_xy(a), plane_xy(b));
}

// As point_segment_distance_2d, writing the closest point of the segment to out; a
// segment without length leaves out unchanged.
template <PlanePoint P, PlanePoint A>
double closest_point_on_segment_2d(DPoint2& out, const P& p, const A& a, const A& b) {
    return segment2d::closest_point(out, plane_xy(p), plane_xy(a), plane_xy(b));
}

// 3D: the closest point of the segment a-b to p in out, and its distance; a segment
// without length gives |p - a| and leaves out unchanged.
double closest_point_on_segment(DPoint3& out, const DPoint3& p, const DPoint3& a, const DPoint3& b);
double point_segment_distance(const DPoint3& p, const DPoint3& a, const DPoint3& b);

// The closest points c1 on p0-p1 and c2 on q0-q1 and their distance. Parallel segments
// that overlap along their direction give the middle of the overlap.
double segment_segment_closest(DPoint3& c1, const DPoint3& p0, const DPoint3& p1, DPoint3& c2, const DPoint3& q0,
                               const DPoint3& q1);
double segment_segment_distance(const DPoint3& p0, const DPoint3& p1, const DPoint3& q0, const DPoint3& q1);

// The cosine of the angle at a between a->b and a->c.
double angle_cosine_3d(const DPoint3& a, const DPoint3& b, const DPoint3& c);

// An empty release hook for records that hold nothing to free.
void no_op(void* record);
