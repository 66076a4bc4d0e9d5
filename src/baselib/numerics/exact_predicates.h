// Exact-sign predicates in the plane for the segment and triangle functions: the
// orientation of three points and the fraction at which a segment crosses a line. Each
// is first evaluated in plain floating point together with a proven bound on its
// rounding error; only when the bound cannot settle the sign is it evaluated again
// exactly, with floating-point expansions, and rounded once. So a point that lies
// exactly on a line gives exactly 0, the sign is always the true sign, and two values
// that are equal in exact arithmetic come out equal. (Valid while no product underflows
// or overflows.)
#pragma once

#include "baselib/numerics/points.h"

// (b - a) x (c - a): twice the signed area of the triangle a, b, c, positive when the
// three run counter-clockwise; its sign is exact.
double orient2d(const DPoint2& a, const DPoint2& b, const DPoint2& c);

// Where the segment a-b crosses a line: with F the signed side function of the line,
// t = F(a) / (F(a) - F(b)) (0 at a, 1 at b), and the exact signs (-1, 0, +1) of F(a)
// and F(b). The segment crosses the line strictly inside when the signs are opposite
// and neither is 0; F(a) = 0 gives t = 0 exactly and F(b) = 0 gives t = 1 exactly.
struct CrossingFraction {
    double t = 0;
    int side_a = 0;
    int side_b = 0;

    bool strictly_inside() const { return side_a * side_b < 0; }
};

// The line through l0 and l1: F(p) = orient2d(l0, l1, p).
CrossingFraction crossing_of_line_through(const DPoint2& l0, const DPoint2& l1, const DPoint2& a,
                                          const DPoint2& b);
// The line through c along the direction d: F(p) = d x (p - c).
CrossingFraction crossing_of_line_along(const DPoint2& c, const DPoint2& d, const DPoint2& a, const DPoint2& b);
