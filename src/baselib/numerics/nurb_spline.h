// The spline interpolants of the TABLE data: dnurbspline, a natural cubic through the
// values of one coordinate (clamped knots at the sites, one banded solve), and
// dnurbpatch, the tensor-product cubic (or bilinear) net through the values on a grid
// of two coordinates, set up as one sparse system. The table evaluator then reads them
// through dnurbspline::eval and the dnurbsurface forms.
#pragma once

#include "baselib/containers/dense_matrix.h"
#include "baselib/numerics/dtensor3.h"
#include "baselib/containers/dvector_nested.h"
#include "baselib/numerics/nurb_curve.h"
#include "baselib/numerics/nurb_surface.h"
#include "baselib/containers/point_vectors.h"
#include "baselib/numerics/sparse_matrix.h"

class dnurbspline {
public:
    // The control matrix (|S| + 2 rows, one column per component) through the values.
    void interp1(const DVector& s, const DVector& values, int degree, bool periodic);
    void interp2(const DVector& s, const DPoint2Vector& values, int degree, bool periodic);
    void interp3(const DVector& s, const DPoint3Vector& values, int degree, bool periodic);
    // The sites are the cumulative chord lengths of the points, from 0.
    void interp2_chord(const DPoint2Vector& points, int degree, bool periodic);
    void interp3_chord(const DPoint3Vector& points, int degree, bool periodic);
    // result (sized to the component count): the curve or its derivative of that order
    // at t, which is clamped in place.
    void eval(DVector& result, double& t, int order);

    dnurbcurve curve;
    DMatrix control;
};

class dnurbpatch {
public:
    // Degree 1: the data are the net (bilinear); degree 3: interp_cubic. Data row i,
    // element j is the value at (S_u[i], S_v[j]).
    void interp(const DVector& su, const DVector& sv, const DVector2& data, int degree, bool periodic);
    // The cubic net through the data by one sparse solve.
    void interp_cubic(const DVector& su, const DVector& sv, const DVector2& data, bool periodic);
    // Both bases from their sites and the system matrix of the cubic net: unknown
    // X(i, j) is number (i - 1) N_v + j, and so is its equation.
    void build_system(const DVector& su, const DVector& sv, int degree, bool periodic);
    // The right side of that system, in the same numbering.
    void build_right_side(DVector& rhs, const DVector2& data) const;

    dnurbsurface surface;
    DTensor3 net;   // N_u slices of N_v rows, one column
    SparseMatrix system;
};
