// Tabulated functions on DVector: a function known at ascending abscissae x[1..n] with
// values y[1..n], searched by halving with a remembered hint, interpolated linearly, by
// the natural cubic spline or piecewise quadratics, and integrated by trapezoids.
#include <algorithm>

#include "baselib/containers/dvector.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/rt_exception.h"

namespace {

// The values must reach as far as the abscissae: reading past y is not an option.
void check_values(const DVector& y, const DVector& x, const char* where) {
    // Extra values beyond x.length() are accepted and ignored; a shorter y is reported with both
    // lengths and the caller's name.
    if (y.length() < x.length()) length_error(y.length(), x.length(), where);
}

// Q_k(s) = (curv[k] s + slope[k]) s + y[k]
double node_quadratic(const DVector& y, const DVector& slope, const DVector& curv, int k, double s) {
    return (curv[k] * s + slope[k]) * s + y[k];
}

}  // namespace

double DVector::interpolate(const DVector& x, int* hint, double t) const {
    check_values(*this, x, "DVector::interpolate");
    int n = x.length();
    if (n >= 1 && t < x[1]) return (*this)[1];
    if (n >= 1 && t > x[n]) return (*this)[n];
    int k = x.bracket_hint(hint, t);
    double s = (t - x[k]) / (x[k + 1] - x[k]);
    return (*this)[k + 1] * s + (1 - s) * (*this)[k];
}

double DVector::linear_eval(const DVector& y, const DVector& x, int* hint, double t) {
    check_values(y, x, "DVector::linear_eval");
    // No end values are held here, unlike interpolate: where t lies outside the interval
    // bracket_hint picks, one weight turns negative and the line is extended.
    int k = x.bracket_hint(hint, t);
    double h = x[k + 1] - x[k];
    return (x[k + 1] - t) / h * y[k] + (t - x[k]) / h * y[k + 1];
}

// Solves the tridiagonal system for the second derivatives at the nodes, with both ends set to 0:
// a forward pass eliminates, a backward pass substitutes. y2 must be a separate vector from this
// one and from x, because both are still read after y2 is partly written.
void DVector::spline_setup(DVector& y2, const DVector& x) const {
    check_values(*this, x, "DVector::spline_setup");
    int n = x.length();
    if (y2.length() != n) y2.resize(n, -1);
    if (n < 1) return;
    const DVector& y = *this;
    DVector u(n);
    y2[1] = u[1] = 0;
    for (int i = 2; i <= n - 1; ++i) {
        double g = 1 / (x[i + 1] - x[i - 1]);
        double sig = (x[i] - x[i - 1]) * g;
        double p = sig * y2[i - 1] + 2;
        // y2[i] holds for now the factor of y2[i + 1] in the backward pass, and u[i] the constant
        // part. For x = 0, 1, 2 and y = 0, 1, 0: sig = 0.5, p = 2, the factor is -0.25 and u[2] =
        // -3, so y2[2] ends as -3.
        y2[i] = (sig - 1) / p;
        double slope_right = (y[i + 1] - y[i]) / (x[i + 1] - x[i]);
        double slope_left = (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
        u[i] = (6 * g * (slope_right - slope_left) - sig * u[i - 1]) / p;
    }
    y2[n] = 0;
    for (int k = n - 1; k >= 2; --k) y2[k] = y2[k] * y2[k + 1] + u[k];
}

double DVector::spline_eval(const DVector& y2, const DVector& x, int* hint, double t) const {
    check_values(*this, x, "DVector::spline_eval");
    check_values(y2, x, "DVector::spline_eval");
    int n = x.length();
    if (n >= 1 && t < x[1]) return (*this)[1];
    if (n >= 1 && t > x[n]) return (*this)[n];
    int k = x.bracket_hint(hint, t);
    double h = x[k + 1] - x[k];
    double a = (x[k + 1] - t) / h;
    double b = (t - x[k]) / h;
    // The cubic terms vanish at a = 1 and at b = 1, so the curve meets the nodes. The 0, 1, 0
    // table of spline_setup gives 0.5 + 0.1875 = 0.6875 at t = 0.5.
    return a * (*this)[k] + b * (*this)[k + 1] + h * (h / 6) * ((a * a - 1) * a * y2[k] + (b * b - 1) * b * y2[k + 1]);
}

double DVector::spline_slope(const DVector& y2, const DVector& x, int* hint, double t) const {
    check_values(*this, x, "DVector::spline_slope");
    check_values(y2, x, "DVector::spline_slope");
    int k = x.bracket_hint(hint, t);
    double h = x[k + 1] - x[k];
    double a = (x[k + 1] - t) / h;
    double b = (t - x[k]) / h;
    // The derivative of spline_eval's expression, with da/dt = -1/h and db/dt = 1/h.
    return ((*this)[k + 1] - (*this)[k]) / h - (h / 6) * ((3 * a * a - 1) * y2[k] - (3 * b * b - 1) * y2[k + 1]);
}

void DVector::quadratic_coeff(DVector& slope, DVector& curv, const DVector& x) const {
    int n = x.length();
    log_message("quadratic_coeff(%d)\n", n);
    check_values(*this, x, "DVector::quadratic_coeff");
    if (slope.length() != n) slope.resize(n, -1);
    if (curv.length() != n) curv.resize(n, -1);
    if (n < 1) return;
    const DVector& y = *this;
    slope[1] = curv[1] = slope[n] = curv[n] = 0;
    for (int k = 2; k <= n - 1; ++k) {
        double h1 = x[k] - x[k - 1];
        double h2 = x[k + 1] - x[k];
        if (h1 * h2 == 0) continue;
        // The slope at node k of the parabola through it and its two neighbours; curv then makes
        // that parabola meet y[k - 1]. For x = 0, 1, 3 and y = 0, 1, 9, slope is 12 / 6 = 2 and
        // curv is 1, as for y = x * x.
        slope[k] = ((y[k + 1] - y[k]) * h1 * h1 + (y[k] - y[k - 1]) * h2 * h2) / (h1 * h2 * (x[k + 1] - x[k - 1]));
        curv[k] = (slope[k] - (y[k] - y[k - 1]) / h1) / h1;
    }
}

// Inner intervals blend the two node quadratics linearly. An end interval uses the
// quadratic of its inner node (node 2 for the first, node n - 1 for the last), whose
// parabola passes through the end point; a table of two points is linear.
double DVector::quadratic_eval(const DVector& curv, const DVector& slope, const DVector& x, int* hint,
                               double t) const {
    check_values(*this, x, "DVector::quadratic_eval");
    check_values(curv, x, "DVector::quadratic_eval");
    check_values(slope, x, "DVector::quadratic_eval");
    const DVector& y = *this;
    int n = x.length();
    if (n >= 1 && t < x[1]) return y[1];
    if (n >= 1 && t > x[n]) return y[n];
    int k = x.bracket_hint(hint, t);
    double s1 = t - x[k];
    double s2 = t - x[k + 1];
    // Must come before the tests on k: with two points the interval is also the last one, and node
    // 1 has zero coefficients, which would give a constant.
    if (n == 2) return y[2] * (s1 / (x[2] - x[1])) + (1 - s1 / (x[2] - x[1])) * y[1];
    if (k == n - 1) return node_quadratic(y, slope, curv, k, s1);
    if (k == 1) return node_quadratic(y, slope, curv, 2, s2);
    // s1 - s2 is the interval width, so the two weights add up to 1 and the result is y[k] at x[k]
    // and y[k + 1] at x[k + 1].
    return (node_quadratic(y, slope, curv, k + 1, s2) * s1 - node_quadratic(y, slope, curv, k, s1) * s2) / (s1 - s2);
}

double DVector::trapezoid(const DVector& x) const {
    check_values(*this, x, "DVector::trapezoid");
    int n = x.length();
    if (n < 2) return 0;
    const DVector& y = *this;
    // An end value is weighted by its one interval, an inner value by the distance between its
    // neighbours. For x = 0, 1, 3 and y = 2, 4, 6: (14 + 12) / 2 = 13.
    double ends = (x[2] - x[1]) * y[1] + (x[n] - x[n - 1]) * y[n];
    long double inner = 0;
    for (int k = 2; k <= n - 1; ++k) inner += (x[k + 1] - x[k - 1]) * y[k];
    return static_cast<double>((ends + inner) / 2);
}

// The running form of trapezoid: the same table gives 0, 3, 13. This vector must not be y or x,
// whose element k - 1 is read after r[k - 1] is written.
void DVector::cumulative_trapezoid(const DVector& y, const DVector& x) {
    check_values(y, x, "DVector::cumulative_trapezoid");
    int n = x.length();
    if (length() != n) resize(n, -1);
    if (n < 1) return;
    DVector& r = *this;
    r[1] = 0;
    for (int k = 2; k <= n; ++k) r[k] = r[k - 1] + 0.5 * (y[k - 1] + y[k]) * (x[k] - x[k - 1]);
}
