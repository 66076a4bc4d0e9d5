/*
 * Advances a system of ordinary differential equations with embedded Runge-Kutta steps whose
 * length follows the estimated error. Callers load yout and yscal first; integrate then copies
 * yout into y before every step, so yout carries the state along and holds the result at xnext.
 * adaptive_step computes k1 once, repeats step with a smaller h until the error fits, and leaves
 * in hnext the trial length for the following step. Vectors are indexed from 1.
 */
#include "baselib/numerics/runge_kutta.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "baselib/runtime/rt_exception.h"

// About 1.89e-4, the error ratio at which 0.9 * e^-0.2 reaches 5, so the growth rule and its cap
// meet without a jump.
const double RungeKutta::kErrcon = std::pow(5 / 0.9, 1 / -0.2);

namespace {

// The Cash-Karp tableau: nodes, stage weights, fifth-order weights and the
// differences between the fifth- and fourth-order weights.
constexpr double kA2 = 0.2, kA3 = 0.3, kA4 = 0.6, kA5 = 1.0, kA6 = 0.875;
constexpr double kB2[] = {0.2};
constexpr double kB3[] = {3.0 / 40.0, 9.0 / 40.0};
constexpr double kB4[] = {0.3, -0.9, 1.2};
constexpr double kB5[] = {-11.0 / 54.0, 2.5, -70.0 / 27.0, 35.0 / 27.0};
constexpr double kB6[] = {1631.0 / 55296.0, 175.0 / 512.0, 575.0 / 13824.0, 44275.0 / 110592.0, 253.0 / 4096.0};
constexpr double kC1 = 37.0 / 378.0, kC3 = 250.0 / 621.0, kC4 = 125.0 / 594.0, kC6 = 512.0 / 1771.0;
constexpr double kDC1 = kC1 - 2825.0 / 27648.0, kDC3 = kC3 - 18575.0 / 48384.0, kDC4 = kC4 - 13525.0 / 55296.0,
                 kDC5 = -277.0 / 14336.0, kDC6 = kC6 - 0.25;

// Step control: safety factor, shrink and grow exponents, largest shrink and growth.
constexpr double kSafety = 0.9;
constexpr double kShrinkPower = -0.25;
constexpr double kGrowPower = -0.2;
constexpr double kMaxShrink = 0.1;
constexpr double kMaxGrowth = 5;

void resize_zeroed(DVector& v, int count) {
    int old = v.length();
    v.resize(count, 0);
    for (int i = old + 1; i <= count; ++i) v[i] = 0;
}

}  // namespace

void RungeKutta::set_size(int count) {
    n = count;
    for (DVector* v : {&y, &yout, &yerr, &yscal, &k1, &ytemp, &k2, &k3, &k4, &k5, &k6}) resize_zeroed(*v, count);
}

void RungeKutta::fill_start(const DVector& y0, const DVector& scales) {
    set_size(y0.length());
    for (int i = 1; i <= n; ++i) {
        yout[i] = y0[i];
        yscal[i] = scales[i];
    }
}

void RungeKutta::stage(const double* weights, const DVector* const* stages, int count) {
    for (int i = 1; i <= n; ++i) {
        double sum = 0;
        for (int s = 0; s < count; ++s) sum += weights[s] * (*stages[s])[i];
        ytemp[i] = y[i] + h * sum;
    }
}

// y and k1 are only read, so a rejected step can be repeated with another h. Every stage
// overwrites ytemp, so derivs must use it before the next stage call.
void RungeKutta::step() {
    const DVector* s2[] = {&k1};
    stage(kB2, s2, 1);
    derivs(ytemp, k2, x + kA2 * h);
    const DVector* s3[] = {&k1, &k2};
    stage(kB3, s3, 2);
    derivs(ytemp, k3, x + kA3 * h);
    const DVector* s4[] = {&k1, &k2, &k3};
    stage(kB4, s4, 3);
    derivs(ytemp, k4, x + kA4 * h);
    const DVector* s5[] = {&k1, &k2, &k3, &k4};
    stage(kB5, s5, 4);
    derivs(ytemp, k5, x + kA5 * h);
    const DVector* s6[] = {&k1, &k2, &k3, &k4, &k5};
    stage(kB6, s6, 5);
    derivs(ytemp, k6, x + kA6 * h);
    for (int i = 1; i <= n; ++i) {
        yout[i] = y[i] + h * (kC1 * k1[i] + kC3 * k3[i] + kC4 * k4[i] + kC6 * k6[i]);
        yerr[i] = h * (kDC1 * k1[i] + kDC3 * k3[i] + kDC4 * k4[i] + kDC5 * k5[i] + kDC6 * k6[i]);
    }
}

void RungeKutta::adaptive_step() {
    derivs(y, k1, x);
    double e = 0;
    for (;;) {
        step();
        double errmax = 0;
        bool unknown = false;   // an error that is not a number: the step must shrink
        for (int i = 1; i <= n; ++i) {
            double r = std::fabs(yerr[i] / yscal[i]);
            // std::max(errmax, NaN) would return errmax and hide the failure, hence the separate
            // flag.
            if (std::isnan(r))
                unknown = true;
            else
                errmax = std::max(errmax, r);
        }
        e = unknown ? NAN : errmax / eps;
        if (e <= 1) break;
        // At e = 16 the step becomes 0.9 * 16^-0.25 = 0.45 h; at e = 10000 the formula gives 0.09
        // h and the limit below holds it at 0.1 h.
        double shrunk = std::isnan(e) ? kMaxShrink * h : kSafety * h * std::pow(e, kShrinkPower);
        h = h >= 0 ? std::max(shrunk, kMaxShrink * h) : std::min(shrunk, kMaxShrink * h);
        // A nonzero hstart keeps this bound above zero at x = 0; the negated comparison below also
        // catches an h that is NaN.
        double smallest = kMinStepUlps * DBL_EPSILON * std::max(std::fabs(x), std::fabs(hstart));
        if (!(std::fabs(h) > smallest))
            rt_uncle(format_text("Runge-Kutta step %g below the smallest step %g at x=%g", h, smallest, x).c_str());
    }
    // halt runs with yout already at the new state but x still at the step's start. With x = 2, h
    // = 0.5 and haltval = 0.3, x1 becomes 2.3 while integrate sets xnext to 2.5, ending its loop
    // with yout at 2.5.
    haltval = halt();
    if (haltval < h) {
        x1 = x + haltval;
        hnext = h;
    } else {
        hnext = e > kErrcon ? kSafety * h * std::pow(e, kGrowPower) : kMaxGrowth * h;
    }
}

void RungeKutta::integrate(double a, double b, double first_step, double tolerance) {
    x0 = x = xnext = a;
    x1 = b;
    h = hnext = hstart = first_step;
    eps = tolerance;
    steps = 0;
    while (xnext < x1) {
        if (steps == kMaxSteps)
            rt_uncle(format_text("Runge-Kutta integration took %d steps without reaching x=%g (x=%g)", kMaxSteps, x1,
                                 xnext)
                         .c_str());
        x = xnext;
        y.assign(yout);
        h = std::min(hnext, x1 - x);
        adaptive_step();
        xnext = x + h;
        ++steps;
        normalize(yout, xnext);
    }
}
