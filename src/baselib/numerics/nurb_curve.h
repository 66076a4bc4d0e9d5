// dnurbcurve: the knot vector of a B-spline of degree 1, 2 or 3 and its basis: the span
// search (clamping parameters outside the knots and recording far-out ones), the p + 1
// nonzero basis functions of a span with their derivatives, and the curve evaluations
// that combine them with caller's control points, plain or rational (weights last).
//
// Knot t[i] (i = 1 - p .. n + 1) is element i + p of `knots`; the interior knots are
// t[1] .. t[m+1] and the parameter range is [t[1], t[m+1]]. Span k (1..m) is
// [t[k], t[k+1]); its basis function j (0..p) belongs to control point k + j. The
// reciprocal knot differences inv1, inv2 and inv3 (same offset) make an evaluation
// division-free; a difference that is not positive stores 0.
//
// The rational evaluations take their scratch from the thread's second work pool
// (ThreadContext::second_work_pool, also called the thread's nurb work vectors; it is
// freed by ThreadContext::release_second_pool).
#pragma once

#include <cstdint>
#include <cstdio>

#include "baselib/containers/dense_matrix.h"
#include "baselib/containers/dvector.h"
#include "baselib/containers/point_vectors.h"
#include "baselib/numerics/points.h"

class dnurbcurve {
public:
    // Sets p, n, m = n - p, hint = 0 and sizes the knot and reciprocal vectors; a degree
    // outside 1..3 or fewer than p + 1 control points is refused.
    void set_size(int n, int p);
    // Set-ups of the interior knots; each ends with extend_knots and reciprocals.
    void set_uniform(int n, int p, bool periodic);              // t[i] = i
    void set_spaced(int n, int p, bool periodic, double h);     // t[i] = (i - 1) h
    void set_knots(const DVector& k, int p, bool periodic);     // n = |K|, t[i] = K[i]
    // The knots are the sites: n = |S| + p - 1 control points, t[i] = S[i] for i = 1..|S|.
    void set_sites(const DVector& s, int p, bool periodic);
    // n = |P|; the knots are the cumulative chord lengths from t[1] = 0.
    void set_chord2(const DPoint2Vector& points, int p, bool periodic);
    void set_chord3(const DPoint3Vector& points, int p, bool periodic);
    // The p knots at each end: repeated end knots, or for periodic the end spans of the
    // other end repeated.
    void extend_knots(bool periodic_ends);
    void reciprocals();

    // The span of t (1..m); t is clamped into [t[1], t[m+1]] and, when it was further out
    // than half the end span, recorded in out and outval.
    int find_span(double& t);
    // The p + 1 nonzero basis functions of span k at t, and their derivatives.
    void values(double* result, double t, int k) const;
    void first_derivs(double* result, double t, int k) const;
    void second_derivs(double* result, double t, int k) const;
    // find_span, then order 0 (values), 1 or 2; the span.
    int basis(double* result, double& t, int order);
    // table[4 j + d]: derivative d (0..r, r <= 3) of basis function j of span k at t;
    // orders above p are 0.
    void deriv_table(double* table, int k, int r, double t) const;
    // The one basis function tied to knot k (support [t[k-1], t[k+1]] for p = 1,
    // [t[k-1], t[k+2]] for p = 2, [t[k-2], t[k+2]] for p = 3), 0 outside its support
    // and outside the parameter range; the _clamped forms run find_span on t first.
    double single_value(int k, double t) const;
    double single_slope(int k, double t) const;
    double single_curvature(int k, double t) const;
    double single_value_clamped(int k, double& t);
    double single_slope_clamped(int k, double& t);
    double single_curvature_clamped(int k, double& t);
    // The title, then " %g" for each of the p + 1 values, then a newline.
    void print_row(FILE* file, const double* row, const char* title) const;
    // "%s\n" with the title, then s + 1 lines of s + 1 numbers " %g" from the 4x4 table.
    void print_block(FILE* file, const double* table, int s, const char* title) const;

    // ---- curves from control points (each runs basis on t: clamped in place) ----

    double eval_scalar(const DVector& c, double& t, int order);
    void eval2(DPoint2& result, const DPoint2Vector& points, double& t, int order);
    void eval3(DPoint3& result, const DPoint3Vector& points, double& t, int order);
    // Sum over the rows of M of column c.
    double eval_column(const DMatrix& m, int c, double& t, int order);
    // Homogeneous sums over rational points (weight last): the weighted components, then W.
    void rsum1(DPoint2& result, const DPoint2Vector& points, double& t, int order);
    void rsum2(DPoint3& result, const DPoint3Vector& points, double& t, int order);
    void rsum3(DPoint4& result, const DPoint4Vector& points, double& t, int order);
    // result (sized to M's columns): the weighted sums of columns 1..J-1, then W.
    void rsum(DVector& result, const DMatrix& m, double& t, int order);
    // The rational curve or its first or second derivative.
    double rinterp1(const DPoint2Vector& points, int order, double& t);
    // result (sized to M's columns less one) from the rows of M, weights in the last column.
    void rinterp(DVector& result, const DMatrix& m, int order, double& t);
    void rinterp2(DPoint2& result, const DPoint3Vector& points, int order, double& t);
    void rinterp3(DPoint3& result, const DPoint4Vector& points, int order, double& t);

    // Interpolation by a natural cubic (p = 3) with clamped knots at the sites S: the
    // control rows (|S| + 2 of them, one column per data column of D, whose rows are
    // the values at the sites) from one banded solve.
    void interp(DMatrix& control, const DVector& s, const DMatrix& d, int p, bool periodic);

    // Knot t[i] and the reciprocals at their own index.
    double t_at(int i) const { return knots[i + p]; }
    double r1(int i) const { return inv1[i + p]; }
    double r2(int i) const { return inv2[i + p]; }
    double r3(int i) const { return inv3[i + p]; }

    uint8_t periodic = 0;
    uint8_t p = 0;
    unsigned n = 0;
    int m = 0;
    int hint = 0;
    int out = 0;
    double outval = 0;
    DVector knots;
    DVector inv1;
    DVector inv2;
    DVector inv3;

private:
    double& t_ref(int i) { return knots[i + p]; }
    // The span and basis-function number of the function tied to knot k that covers t;
    // false outside its support or the parameter range.
    bool single_piece(int k, double t, int& span, int& j) const;
    double single_order(int k, double t, int order) const;
    // The basis of the requested order of span k at t into result.
    void basis_of_order(double* result, double t, int k, int order) const;
};
