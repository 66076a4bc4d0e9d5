#include "baselib/numerics/runge_kutta.h"

#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "support/capture.h"

using test_support::ErrorFileCapture;
using test_support::LogCapture;
using test_support::raised_by;

namespace {

// A one-equation integrator over a given right side that records every step.
struct Scalar : RungeKutta {
    std::function<double(double, double)> f;
    std::function<double()> stop;                // halt, when given
    std::vector<double> ends;                    // xnext after each step
    std::vector<double> taken;                   // h of each step
    explicit Scalar(std::function<double(double, double)> rhs) : f(std::move(rhs)) {
        DVector y0, scale;
        y0.push(1);
        scale.push(1);
        fill_start(y0, scale);
    }
    void derivs(const DVector& state, DVector& dydx, double at) override { dydx[1] = f(at, state[1]); }
    double halt() override { return stop ? stop() : RungeKutta::halt(); }
    void normalize(DVector& state, double at) override {
        ends.push_back(at);
        taken.push_back(h);
    }
};

}  // namespace

TEST(RungeKutta, GrowthRateReachesEWithinTheTolerance) {
    EXPECT_EQ(RungeKutta::kErrcon, 1.8895680000000003e-4);
    for (double tolerance : {1e-6, 1e-9, 1e-12}) {
        Scalar rk([](double, double y) { return y; });
        rk.integrate(0, 1, 0.01, tolerance);
        EXPECT_EQ(rk.xnext, 1);
        EXPECT_LE(std::fabs(rk.yout[1] - std::exp(1.0)), 10 * tolerance) << tolerance;
        // each accepted step met the tolerance
        EXPECT_LE(std::fabs(rk.yerr[1]), tolerance);
    }
}

TEST(RungeKutta, ConstantSolutionGrowsTheStepFivefold) {
    Scalar rk([](double, double) { return 0.0; });
    rk.integrate(0, 1, 0.001, 1e-8);
    const std::vector<double> taken = {0.001, 0.005, 0.025, 0.125, 0.625, 1 - 0.781};
    ASSERT_EQ(rk.taken.size(), taken.size());
    for (size_t i = 0; i < taken.size(); ++i) EXPECT_NEAR(rk.taken[i], taken[i], 1e-15) << i;
    EXPECT_EQ(rk.ends.back(), 1);   // the last step is cut to end exactly at x1
    EXPECT_EQ(rk.yout[1], 1);

    // a first step longer than the interval is cut to it
    Scalar once([](double, double) { return 0.0; });
    once.integrate(2, 2.5, 10, 1e-8);
    EXPECT_EQ(once.taken, std::vector<double>{0.5});
    // no step toward decreasing x
    Scalar none([](double, double y) { return y; });
    none.integrate(1, 0, 0.1, 1e-8);
    EXPECT_TRUE(none.taken.empty());
    EXPECT_EQ(none.yout[1], 1);
}

TEST(RungeKutta, HaltEndsTheIntegrationAfterTheStep) {
    Scalar rk([](double, double) { return 1.0; });
    int calls = 0;
    rk.stop = [&] { return ++calls == 3 ? 0.3 * rk.h : 10.0; };
    rk.integrate(0, 100, 0.1, 1e-8);
    ASSERT_EQ(rk.taken.size(), 3u);
    double start = rk.ends[1];
    EXPECT_DOUBLE_EQ(rk.x1, start + 0.3 * rk.taken[2]);
    EXPECT_DOUBLE_EQ(rk.xnext, start + rk.taken[2]);   // the step itself lies beyond the new end
    EXPECT_GT(rk.xnext, rk.x1);
}

TEST(RungeKutta, NormalizeAdjustsTheStateCarriedForward) {
    // y' = 1 with the state pulled back to 0 after every step: y never accumulates
    struct Reset : Scalar {
        Reset() : Scalar([](double, double) { return 1.0; }) {}
        void normalize(DVector& state, double at) override {
            Scalar::normalize(state, at);
            state[1] = 0;
        }
    } rk;
    rk.integrate(0, 1, 0.25, 1e-8);
    EXPECT_EQ(rk.yout[1], 0);
    EXPECT_DOUBLE_EQ(rk.y[1], 0);
}

TEST(RungeKutta, HopelessStepsEndWithAFailure) {
    struct Case {
        const char* name;
        std::function<double(double, double)> f;
        double first_step;
        const char* message_start;
    };
    const Case cases[] = {
        {"derivative not a number", [](double, double) { return std::nan(""); }, 0.001, "Runge-Kutta step "},
        {"singular derivative", [](double x, double) { return 1 / (x - 0.5); }, 0.01, "Runge-Kutta step "},
        {"zero first step", [](double, double y) { return y; }, 0.0, "Runge-Kutta integration took 1000000 steps"},
    };
    for (const Case& c : cases) {
        Scalar rk(c.f);
        std::string message = raised_by([&] { rk.integrate(0, 1, c.first_step, 1e-8); });
        EXPECT_EQ(message.rfind(c.message_start, 0), 0u) << c.name << ": " << message;
    }
}
