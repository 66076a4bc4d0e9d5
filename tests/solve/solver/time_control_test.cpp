// The step control of a time run: the start-up's choice, the first step, the retry
// and growth rules of an accepted step, and the landing on output and listed times.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "solve/solver/time_solve.h"

namespace {

TEST(TimeStartup, TheComparisonAcceptsOrRetriesTheHalfStep) {
    const double h = 0.01, terrlim = 0.002;
    struct Case {
        const char* name;
        double error;
        bool fixdt;
        bool accept;
        double step;   // the step to continue with, or the half step of the retry
    } cases[] = {
        {"no error keeps h", 0, false, true, h},
        {"4 TERRLIM accepts half of h", 4 * terrlim, false, true, 0.5 * h},
        {"5 TERRLIM retries at half of h", 5 * terrlim, false, false, 0.5 * h},
        {"200 TERRLIM retries at a tenth of h", 200 * terrlim, false, false, 0.1 * h},
        {"a small error never lengthens h", terrlim / 100, false, true, h},
        {"FIXDT accepts any error", 200 * terrlim, true, true, h},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TimeSolve::StartupDecision d = TimeSolve::startup_decision(h, c.error, terrlim, c.fixdt);
        EXPECT_EQ(d.accept, c.accept);
        EXPECT_NEAR(d.step, c.step, 1e-15);
    }
}

TEST(TimeSteps, TheFirstStepIsGivenOrATenThousandthOfTheRange) {
    EXPECT_DOUBLE_EQ(TimeSolve::first_step(0.05, 0, 1), 0.05);
    EXPECT_DOUBLE_EQ(TimeSolve::first_step(0, 1, 3), 2e-4);
    EXPECT_DOUBLE_EQ(TimeSolve::first_step(0, 2, 2), 1e-4);
}

TEST(TimeSteps, AProposalBelowSevenTenthsOfTheStepRetriesIt) {
    const double dt = 0.1;
    EXPECT_TRUE(TimeSolve::step_failed(0.69 * dt, dt));
    EXPECT_FALSE(TimeSolve::step_failed(0.7 * dt, dt));
    EXPECT_TRUE(TimeSolve::step_failed(NAN, dt));   // the error of a step that overflowed
    EXPECT_DOUBLE_EQ(TimeSolve::retry_step(0.69 * dt, dt), 0.69 * dt);
    EXPECT_DOUBLE_EQ(TimeSolve::retry_step(0.01 * dt, dt), 0.1 * dt);
}

TEST(TimeSteps, AnAcceptedStepGrowsOnlyBeyondGrowdtAndAtMostAQuarter) {
    const double dt0 = 0.1;
    const TimeSolve::StepRules rules;
    struct Case {
        double smoothed;   // the proposal and the estimate before it, so that s is this
        double next;
    } cases[] = {
        {1.01 * dt0, dt0},
        {1.1 * dt0, 1.1 * dt0},
        {2 * dt0, 1.25 * dt0},
        {0.99 * dt0, dt0},           // within CUTDT the step stays
        {0.9 * dt0, 0.9 * dt0},      // below CUTDT it shrinks
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.smoothed / dt0);
        double dt_smoothed = c.smoothed;
        EXPECT_NEAR(TimeSolve::accepted_step(rules, c.smoothed, dt0, dt0, dt_smoothed, false), c.next, 1e-15);
        EXPECT_NEAR(dt_smoothed, c.smoothed, 1e-15);
    }
    // The smoothed estimate moves a fifth of the way to the proposal.
    double dt_smoothed = dt0;
    TimeSolve::accepted_step(rules, 2 * dt0, dt0, dt0, dt_smoothed, false);
    EXPECT_NEAR(dt_smoothed, 1.2 * dt0, 1e-15);
    // A clipped or retried step continues with the step it took, unsmoothed.
    dt_smoothed = dt0;
    EXPECT_DOUBLE_EQ(TimeSolve::accepted_step(rules, 2 * dt0, dt0, 0.4 * dt0, dt_smoothed, true), 0.4 * dt0);
    EXPECT_DOUBLE_EQ(dt_smoothed, dt0);
    TimeSolve::StepRules limited;
    limited.dt_max = 0.05;
    dt_smoothed = dt0;
    EXPECT_DOUBLE_EQ(TimeSolve::accepted_step(limited, 2 * dt0, dt0, dt0, dt_smoothed, false), 0.05);
}

TEST(TimeSteps, TheStepLandsOnOutputAndListedTimes) {
    struct Case {
        const char* name;
        double next_output;
        std::vector<double> hits;
        double dt_max;
        double dt;
        bool clipped;
        size_t hits_left;
    } cases[] = {
        {"an output 1.2 steps ahead is hit", 1.12, {}, 0, 0.12, true, 0},
        {"an output 1.3 steps ahead is not", 1.13, {}, 0, 0.1, false, 0},
        {"a listed time within 1.25 steps is used up", 5, {1.05}, 0, 0.05, true, 0},
        {"listed times passed are dropped", 5, {0.5, 1.0, 3}, 0, 0.1, false, 1},
        {"the nearer of an output and a listed time", 1.08, {1.05}, 0, 0.05, true, 0},
        {"dt_max limits the step", 5, {}, 0.04, 0.04, false, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TimeSolve::StepChoice choice = TimeSolve::choose_step(1.0, 0.1, c.next_output, c.hits, c.dt_max);
        EXPECT_NEAR(choice.dt, c.dt, 1e-12);
        EXPECT_EQ(choice.clipped, c.clipped);
        EXPECT_EQ(c.hits.size(), c.hits_left);
        EXPECT_EQ(choice.limited, c.dt_max > 0);
    }
}

}  // namespace
