// The curve evaluations of dnurbcurve: control points combined with the basis of the
// span that holds the (clamped) parameter, plain and rational.
#include "baselib/numerics/nurb_curve.h"

#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "baselib/containers/work_pools.h"

namespace {

// Every evaluator below sizes its stack buffer with this constant and then reads entries 0..p, so
// the degree must stay at 3 or less.
constexpr int kMaxTerms = 4;   // p + 1 for the highest degree

// 1 / W, or 1 when W is exactly 0 (the sums are then returned unscaled).
double weight_factor(double w) { return w == 0 ? 1 : 1 / w; }

}  // namespace

// The basis call fills the p + 1 values (or their derivatives of the given order) for the span of
// t and returns k, the number of the first control point they belong to. With values 0.25, 0.5,
// 0.25, 0 and coefficients 4, 8, 4, 7 from k on, the sum is 1 + 4 + 1 + 0 = 6.
double dnurbcurve::eval_scalar(const DVector& c, double& t, int order) {
    double basis_values[kMaxTerms];
    int k = basis(basis_values, t, order);
    double sum = 0;
    for (int j = 0; j <= p; ++j) sum += basis_values[j] * c[k + j];
    return sum;
}

// The result is cleared before the points are read, so it must not be one of those points. A
// single basis call serves both coordinates.
void dnurbcurve::eval2(DPoint2& result, const DPoint2Vector& points, double& t, int order) {
    double basis_values[kMaxTerms];
    int k = basis(basis_values, t, order);
    result = DPoint2{};
    for (int j = 0; j <= p; ++j) {
        result.x += basis_values[j] * points[k + j].x;
        result.y += basis_values[j] * points[k + j].y;
    }
}

void dnurbcurve::eval3(DPoint3& result, const DPoint3Vector& points, double& t, int order) {
    double basis_values[kMaxTerms];
    int k = basis(basis_values, t, order);
    result = DPoint3{};
    for (int j = 0; j <= p; ++j) {
        result.x += basis_values[j] * points[k + j].x;
        result.y += basis_values[j] * points[k + j].y;
        result.z += basis_values[j] * points[k + j].z;
    }
}

// Column c is taken as one scalar component whose control points are the matrix rows.
double dnurbcurve::eval_column(const DMatrix& control, int c, double& t, int order) {
    double basis_values[kMaxTerms];
    int k = basis(basis_values, t, order);
    double sum = 0;
    for (int j = 0; j <= p; ++j) sum += basis_values[j] * control(k + j, c);
    return sum;
}

// The points carry their weight last, so y ends as W = sum of N w and x as A = sum of N w x. The
// weights are constants, hence order d gives the d-th derivatives of A and W, not those of the
// curve A / W. Basis values 0.5, 0.5 on points (2, 1) and (4, 3) give A = 7 and W = 2, a curve
// value of 3.5.
void dnurbcurve::rsum1(DPoint2& result, const DPoint2Vector& points, double& t, int order) {
    double basis_values[kMaxTerms];
    int k = basis(basis_values, t, order);
    result = DPoint2{};
    for (int j = 0; j <= p; ++j) {
        const DPoint2& q = points[k + j];
        double nw = basis_values[j] * q.y;
        result.x += nw * q.x;
        result.y += nw;
    }
}

void dnurbcurve::rsum2(DPoint3& result, const DPoint3Vector& points, double& t, int order) {
    double basis_values[kMaxTerms];
    int k = basis(basis_values, t, order);
    result = DPoint3{};
    for (int j = 0; j <= p; ++j) {
        const DPoint3& q = points[k + j];
        double nw = basis_values[j] * q.z;
        result.x += nw * q.x;
        result.y += nw * q.y;
        result.z += nw;
    }
}

void dnurbcurve::rsum3(DPoint4& result, const DPoint4Vector& points, double& t, int order) {
    double basis_values[kMaxTerms];
    int k = basis(basis_values, t, order);
    result = DPoint4{};
    for (int j = 0; j <= p; ++j) {
        const DPoint4& q = points[k + j];
        double nw = basis_values[j] * q.w;
        result.x += nw * q.x;
        result.y += nw * q.y;
        result.z += nw * q.z;
        result.w += nw;
    }
}

// The matrix form of these sums: the last column holds the weights, and the last entry of the
// result receives W.
void dnurbcurve::rsum(DVector& result, const DMatrix& control, double& t, int order) {
    double basis_values[kMaxTerms];
    int k = basis(basis_values, t, order);
    int columns = control.columns();
    if (result.length() != columns) result.resize(columns, 0);
    // A vector that already has the right length may still hold an earlier sum, so it is cleared
    // even when it was not resized.
    for (int c = 1; c <= columns; ++c) result[c] = 0;
    for (int j = 0; j <= p; ++j) {
        double nw = basis_values[j] * control(k + j, columns);
        for (int c = 1; c < columns; ++c) result[c] += nw * control(k + j, c);
        result[columns] += nw;
    }
}

// Differentiating A = Q W gives Q' = (A' - W' Q) / W and Q'' = (A'' - 2 W' Q' - W'' Q) / W, so
// each order needs the lower ones first. With A = 6, W = 2, A' = 5 and W' = 1, Q is 3 and Q' is (5
// - 3) / 2 = 1.
double dnurbcurve::rinterp1(const DPoint2Vector& points, int order, double& t) {
    DPoint2 s0;
    rsum1(s0, points, t, 0);
    double f = weight_factor(s0.y);
    double q = s0.x * f;
    if (order == 0) return q;
    DPoint2 s1;
    rsum1(s1, points, t, 1);
    double q1 = (s1.x - s1.y * q) * f;
    if (order == 1) return q1;
    DPoint2 s2;
    rsum1(s2, points, t, 2);
    return (s2.x - 2 * s1.y * q1 - s2.y * q) * f;
}

void dnurbcurve::rinterp(DVector& result, const DMatrix& control, int order, double& t) {
    TRACE("dnurbcurve::rinterp");
    if (order < 0 || order > 2) rt_trap("Derivative order not supported");
    // The sums are kept in the work vectors of the calling thread, which this call overwrites;
    // result must therefore be a different vector.
    WorkVectors& work = find_thread_context(-1)->second_work_pool();
    DVector& v0 = work.v[0];
    DVector& v1 = work.v[1];
    DVector& v2 = work.v[2];
    DVector& v3 = work.v[3];
    int columns = control.columns();
    int components = columns - 1;
    if (result.length() != components) result.resize(components, 0);
    rsum(v0, control, t, 0);
    double f = weight_factor(v0[columns]);
    // The loop stops short of the last column, whose weight sum has already gone into f.
    for (int c = 1; c <= components; ++c) v0[c] *= f;   // v0 now holds the point Q
    if (order == 0) {
        for (int c = 1; c <= components; ++c) result[c] = v0[c];
        return;
    }
    rsum(v1, control, t, 1);
    double w1 = v1[columns];
    // Q' gets a vector of its own because the second derivative uses it again, together with Q in
    // v0 and W' in w1.
    if (v3.length() != components) v3.resize(components, 0);
    for (int c = 1; c <= components; ++c) v3[c] = (v1[c] - w1 * v0[c]) * f;
    if (order == 1) {
        for (int c = 1; c <= components; ++c) result[c] = v3[c];
        return;
    }
    rsum(v2, control, t, 2);
    double w2 = v2[columns];
    for (int c = 1; c <= components; ++c) result[c] = (v2[c] - 2 * w1 * v3[c] - w2 * v0[c]) * f;
}

// The steps of rinterp1 for two coordinates, with the weight in z. The one factor f scales both
// coordinates in all three orders.
void dnurbcurve::rinterp2(DPoint2& result, const DPoint3Vector& points, int order, double& t) {
    DPoint3 s0;
    rsum2(s0, points, t, 0);
    double f = weight_factor(s0.z);
    DPoint2 q{s0.x * f, s0.y * f};
    if (order == 0) {
        result = q;
        return;
    }
    DPoint3 s1;
    rsum2(s1, points, t, 1);
    DPoint2 q1{(s1.x - s1.z * q.x) * f, (s1.y - s1.z * q.y) * f};
    if (order == 1) {
        result = q1;
        return;
    }
    DPoint3 s2;
    rsum2(s2, points, t, 2);
    result = DPoint2{(s2.x - 2 * s1.z * q1.x - s2.z * q.x) * f, (s2.y - 2 * s1.z * q1.y - s2.z * q.y) * f};
}

void dnurbcurve::rinterp3(DPoint3& result, const DPoint4Vector& points, int order, double& t) {
    DPoint4 s0;
    rsum3(s0, points, t, 0);
    double f = weight_factor(s0.w);
    DPoint3 q{s0.x * f, s0.y * f, s0.z * f};
    if (order == 0) {
        result = q;
        return;
    }
    DPoint4 s1;
    rsum3(s1, points, t, 1);
    DPoint3 q1{(s1.x - s1.w * q.x) * f, (s1.y - s1.w * q.y) * f, (s1.z - s1.w * q.z) * f};
    if (order == 1) {
        result = q1;
        return;
    }
    DPoint4 s2;
    rsum3(s2, points, t, 2);
    result = DPoint3{(s2.x - 2 * s1.w * q1.x - s2.w * q.x) * f, (s2.y - 2 * s1.w * q1.y - s2.w * q.y) * f,
                     (s2.z - 2 * s1.w * q1.z - s2.w * q.z) * f};
}
