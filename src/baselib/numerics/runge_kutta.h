// RungeKutta: the adaptive integrator of dy/dx = f(x, y) over an interval with the
// Cash-Karp embedded pair of orders 5 and 4. A derived class supplies the derivatives
// and may end the integration early (halt) or adjust the state after every step
// (normalize); the implicit-curve tracer of the domain geometry is one.
//
//     fill_start(y0, scales);          // state into yout, error scale per equation
//     integrate(0, 1, 0.001, 1e-6);    // result in yout at xnext
//
// A step is accepted when its largest error relative to yscal is within eps. A trial
// step that shrinks to a few units of the last place of x (or of the first step), or an
// integration that takes more than kMaxSteps steps, ends with an RTException instead
// of running on for ever (a derivative that is not a number, or a singular one).
#pragma once

#include "baselib/containers/dvector.h"

class RungeKutta {
public:
    static constexpr int kMaxSteps = 1000000;        // accepted steps of one integrate
    static constexpr double kMinStepUlps = 16;       // units of the last place of x
    static const double kErrcon;                     // (5 / 0.9)^(1 / -0.2)

    virtual ~RungeKutta() = default;

    // f(x, y) into dydx.
    virtual void derivs(const DVector& state, DVector& dydx, double at) = 0;
    // The distance from x to a point where the integration should stop; the base never
    // stops early (x1 - x0).
    virtual double halt() { return x1 - x0; }
    // Called after every step with the new state, which it may change.
    virtual void normalize(DVector& state, double at) {}

    // n equations: every vector sized to n, contents kept, new elements 0.
    void set_size(int count);
    // set_size to the start state's length; yout = y0, yscal = scales.
    void fill_start(const DVector& y0, const DVector& scales);
    // Integrates from a to b (toward increasing x) from the state in yout.
    void integrate(double a, double b, double first_step, double tolerance);
    // One accepted step from (x, y) with trial step h.
    void adaptive_step();
    // One Cash-Karp step of size h from (x, y) using k1: yout and yerr.
    void step();

    int n = 0;
    double x0 = 0;
    double x = 0;
    double xnext = 0;
    double x1 = 0;
    double h = 0;
    double hnext = 0;
    double haltval = 0;
    double eps = 0;
    DVector y;
    DVector yout;
    DVector yerr;
    DVector yscal;
    DVector k1;
    DVector ytemp;
    DVector k2;
    DVector k3;
    DVector k4;
    DVector k5;
    DVector k6;
    double hstart = 0;   // the first step of the integration: the scale of its minimum step
    int steps = 0;       // accepted steps of the integration so far

private:
    // ytemp = y + h (sum of the weights times the stage derivatives given).
    void stage(const double* weights, const DVector* const* stages, int count);
};
