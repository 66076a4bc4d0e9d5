// The backward-difference weights of a step, the error estimate's coefficients, the step
// a time error allows and the limits below which a run stops.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "baselib/runtime/rt_exception.h"
#include "solve/solver/time_solve.h"
#include "solve/solver/time_state.h"

namespace {

// A state whose four times are t(n-2), t(n-1), t(n), t(n+1).
TimeState at_times(double older, double old, double now, double next) {
    TimeState ts;
    ts.time_older = older;
    ts.time_old = old;
    ts.time_now = now;
    ts.time_new = next;
    ts.dt = ts.dt_taken = next - now;
    return ts;
}

// The text an action raises; a fatal error shows it between "Error: \n" and
// "\nRun Halted.".
std::string halted(const std::string& text) { return "Error: \n" + text + "\nRun Halted."; }

std::string message_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const RTException& e) {
        return e.message() ? e.message() : "";
    }
    return "";
}

TEST(TimeWeights, AreTheDerivativesOfTheInterpolatingPolynomial) {
    struct Case {
        const char* name;
        double times[4];   // t(n-2), t(n-1), t(n), t(n+1)
        int order;
        double expected[4];   // w(n-2), w(n-1), w(n), w(n+1)
    };
    const double h = 0.1;
    const Case cases[] = {
        {"equal steps, order 1", {-2 * h, -h, 0, h}, 1, {0, 0, -1 / h, 1 / h}},
        {"equal steps, order 2", {-2 * h, -h, 0, h}, 2, {0, 1 / (2 * h), -4 / (2 * h), 3 / (2 * h)}},
        {"equal steps, order 3", {-2 * h, -h, 0, h}, 3, {-2 / (6 * h), 9 / (6 * h), -18 / (6 * h), 11 / (6 * h)}},
        {"order 2 after h then 2h", {-1, 0, h, 3 * h}, 2, {0, 2 / (3 * h), -3 / (2 * h), 5 / (6 * h)}},
        // Steps 1, 2 and 1: the weight of t(n-2) is -a1 a3 / (a4 a5 a6) = -1/4.
        {"order 3 after steps 1, 2, 1", {0, 1, 3, 4}, 3, {-0.25, 2.0 / 3, -2, 19.0 / 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimeState ts = at_times(c.times[0], c.times[1], c.times[2], c.times[3]);
        TimeSolve::time_weights(ts, c.order);
        double sum = 0, derivative = 0;
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(ts.bdf_weights[k], c.expected[k], 1e-12 * std::fabs(c.expected[k]) + 1e-12);
            sum += ts.bdf_weights[k];
            derivative += ts.bdf_weights[k] * std::pow(c.times[k], c.order);
        }
        // A constant state has no rate; t^order is differentiated exactly.
        EXPECT_NEAR(sum, 0, 1e-14 * std::fabs(ts.bdf_weights[3]));   // the largest weight
        EXPECT_NEAR(derivative, c.order * std::pow(c.times[3], c.order - 1), 1e-10);
    }
}

TEST(TimeWeights, RefuseAStepOfZeroAndAnOrderOutsideOneToThree) {
    TimeState zero = at_times(0, 1, 2, 2);
    EXPECT_EQ(message_of([&] { TimeSolve::time_weights(zero, 1); }),
              halted("Timestep has fallen below computer resolution\nrelative to total time."));
    TimeState ts = at_times(0, 1, 2, 3);
    for (int order : {0, 4}) {
        const std::string message = message_of([&] { TimeSolve::time_weights(ts, order); });
        EXPECT_EQ(message.rfind("Error: Illegal Order in time_weights\n", 0), 0u) << message;
    }
}

TEST(TimeWeights, ErrorCoefficientsAreHalfTheThirdDifferenceForEqualSteps) {
    const TimeState ts = at_times(0, 1, 2, 3);
    const TimeSolve::ErrorCoefficients k = TimeSolve::error_coefficients(ts);
    EXPECT_DOUBLE_EQ(k.older, -0.5);
    EXPECT_DOUBLE_EQ(k.old, 1.5);
    EXPECT_DOUBLE_EQ(k.now, -1.5);
    EXPECT_DOUBLE_EQ(k.newest, 0.5);
    // A quadratic in time has no error left for a second-order step.
    const TimeState uneven = at_times(0, 0.3, 1, 1.4);
    const TimeSolve::ErrorCoefficients q = TimeSolve::error_coefficients(uneven);
    auto f = [](double t) { return 2 + 3 * t - 5 * t * t; };
    EXPECT_NEAR(q.older * f(0) + q.old * f(0.3) + q.now * f(1) + q.newest * f(1.4), 0, 1e-12);
}

TEST(TimeWeights, TheProposedStepFollowsTheRootOfTheErrorRatio) {
    struct Case {
        double error;
        int tpower;
        double expected;   // times dt
    } cases[] = {
        {0.032, 4, 0.5},              // TERRLIM 0.002
        {0.008, 2, 0.5},
        {0.016, 3, 0.5},
        {0.002 * 32, 5, 0.5},
        {0, 4, 1.1 * 1.02},           // no error: grow, the driver limits it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tpower);
        EXPECT_NEAR(TimeSolve::proposed_step(0.1, 0.002, c.error, c.tpower, 1.02), 0.1 * c.expected, 1e-14);
    }
}

TEST(TimeWeights, ARunStopsBelowTheHaltThresholdOrTheCutLimit) {
    EXPECT_EQ(message_of([] { TimeSolve::check_min_dt(0.5e-3, 1, 1e-3, 1e-9); }),
              halted("Timestep has fallen below halt threshold!"));
    EXPECT_EQ(message_of([] { TimeSolve::check_min_dt(1e-10, 1, 0, 1e-9); }),
              halted("Timestep has fallen below halt threshold!You may have a temporal discontinuity in parameters\n"
                     "(see Help|TechNotes|Avoid Discontinuities)\nor you may simply need a smaller BY clause\n"
                     "in the TIME section."));
    EXPECT_EQ(message_of([] { TimeSolve::check_min_dt(2e-9, 1, -1, 1e-9); }), "");
}

// Steps cut because the solution overflowed end at the same limits, with that cause.
TEST(TimeWeights, StepsCutForASolutionThatIsNotFiniteEndWithThatCause) {
    const std::string cause = halted("Solution is not finite after time 0.25: the timestep has fallen below halt threshold.");
    EXPECT_EQ(message_of([] { TimeSolve::check_min_dt(0.5e-3, 1, 1e-3, 1e-9, 0.25); }), cause);
    EXPECT_EQ(message_of([] { TimeSolve::check_min_dt(1e-10, 1, 0, 1e-9, 0.25); }), cause);
    EXPECT_EQ(message_of([] { TimeSolve::check_min_dt(2e-9, 1, -1, 1e-9, 0.25); }), "");
}

TEST(TimeWeights, ExtrapolationIsExactForPolynomialsOfItsOrder) {
    const TimeState ts = at_times(0, 0.5, 1.5, 2);
    auto level = [](double t) {
        DVector v;
        v.resize(2);
        v[1] = 1 + 2 * t;
        v[2] = t * t - 3 * t;
        return v;
    };
    DVector out, rates;
    TimeSolve::extrapolate(ts, 2, level(0), level(0.5), level(1.5), out, &rates);
    EXPECT_NEAR(out[1], 5, 1e-12);
    EXPECT_NEAR(out[2], -2, 1e-12);
    EXPECT_NEAR(rates[1], 2, 1e-12);
    EXPECT_NEAR(rates[2], 1, 1e-12);
    TimeSolve::extrapolate(ts, 1, level(0), level(0.5), level(1.5), out, &rates);
    EXPECT_NEAR(out[1], 5, 1e-12);
    EXPECT_NEAR(rates[1], 2, 1e-12);
}

}  // namespace
