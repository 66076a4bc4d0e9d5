// dnurbsurface: a tensor-product B-spline surface over the bases u and v, evaluated from
// a caller's control net indexed (i along u, j along v): values, tables of mixed
// derivatives, and the rational (weight last) forms. Every query clamps (u, v) in place
// and leaves in flags which parameter was far out (bit 1 u, bit 2 v), with the values
// in outu and outv, for the caller to report.
//
// Nets: DVector2 (row i a DVector of scalars), DPoint2Vector2, DPoint3Vector2,
// DPoint4Vector2 (rational nets: (x, w), (x, y, w), (x, y, z, w)), or a DTensor3 whose
// slice i, row j, column c holds component c of control point (i, j). A derivative
// table entry (a + 1, b + 1) is the derivative of order a in u and b in v.
#pragma once

#include "baselib/containers/dense_matrix.h"
#include "baselib/numerics/dtensor3.h"
#include "baselib/containers/dvector_nested.h"
#include "baselib/numerics/nurb_curve.h"
#include "baselib/containers/point_matrices.h"
#include "baselib/containers/point_vectors.h"

struct dnurbsurface {
    double eval_scalar(const DVector2& net, double& uu, double& vv);
    void eval2(DPoint2& result, const DPoint2Vector2& net, double& uu, double& vv);
    void eval3(DPoint3& result, const DPoint3Vector2& net, double& uu, double& vv);
    // result[c] for c = 1..|result| (the caller sets the length).
    void eval_net(DVector& result, const DTensor3& net, double& uu, double& vv);

    // (r + 1) x (r + 1) tables, r limited to the smaller degree.
    void derivs_scalar(DMatrix& result, const DVector2& net, double& uu, double& vv, int r);
    void derivs2(DPoint2Matrix& result, const DPoint2Vector2& net, double& uu, double& vv, int r);
    void derivs3(DPoint3Matrix& result, const DPoint3Vector2& net, double& uu, double& vv, int r);
    // r + 1 slices (u order) of (r + 1) rows (v order) by the net's columns.
    void derivs_net(DTensor3& result, const DTensor3& net, double& uu, double& vv, int r);

    // Homogeneous sums (weighted components, then W) added to result's current values.
    void rsum1(DPoint2& result, const DPoint2Vector2& net, double& uu, double& vv);
    void rsum2(DPoint3& result, const DPoint3Vector2& net, double& uu, double& vv);
    void rsum3(DPoint4& result, const DPoint4Vector2& net, double& uu, double& vv);
    // Tables of homogeneous derivative sums.
    void rsum_derivs1(DPoint2Matrix& result, const DPoint2Vector2& net, double& uu, double& vv, int r);
    void rsum_derivs2(DPoint3Matrix& result, const DPoint3Vector2& net, double& uu, double& vv, int r);
    void rsum_derivs3(DPoint4Matrix& result, const DPoint4Vector2& net, double& uu, double& vv, int r);
    // The rational surface: the sums divided by W.
    void rinterp(double& result, const DPoint2Vector2& net, double& uu, double& vv);
    void rinterp(DPoint2& result, const DPoint3Vector2& net, double& uu, double& vv);
    void rinterp(DPoint3& result, const DPoint4Vector2& net, double& uu, double& vv);
    // Rational derivatives up to order 2 (entries (1,1); (2,1), (1,2) for r >= 1;
    // (3,1), (1,3), (2,2) for r >= 2; the others are not written).
    void rderivs(DMatrix& result, const DPoint2Vector2& net, double& uu, double& vv, int r);
    void rderivs(DPoint2Matrix& result, const DPoint3Vector2& net, double& uu, double& vv, int r);
    void rderivs(DPoint3Matrix& result, const DPoint4Vector2& net, double& uu, double& vv, int r);

    // The range record of the query just made.
    void note_range(double uu, double vv);

    dnurbcurve u;
    dnurbcurve v;
    int flags = 0;
    double outu = 0;
    double outv = 0;
    double spare = 0;
};
