/*
 * Checks DVector as a table of y over ascending x: finding the interval, linear, spline and
 * quadratic evaluation, trapezoid integrals and stepped filling. Spline and quadratic tables take
 * two stages, a setup that fills coefficient vectors and an evaluation that needs those vectors
 * with the same x. The evaluators share a hint, the last interval found, which is passed by
 * pointer and carried from call to call. Expected values come from cases solvable by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>

#include "baselib/containers/dvector.h"
#include "support/capture.h"

using test_support::ErrorFileCapture;
using test_support::LogCapture;

namespace {

DVector make(std::initializer_list<double> values) {
    DVector v;
    for (double x : values) v.push(x);
    return v;
}

template <class F>
std::string raised(F f) {
    // The captures surround the call so that output produced while raising stays out of the test
    // run.
    LogCapture log;
    ErrorFileCapture err;
    try {
        f();
    } catch (const RTException& e) {
        return e.message();
    }
    return "";
}

}  // namespace

TEST(DVectorTables, BracketFindsTheIntervalAndSettlesTheEnds) {
    DVector x = make({0, 1, 2, 3});
    // Interval k runs from x[k] up to but not including x[k+1], so t = 2 gives 3. Four points make
    // three intervals: t below the table gives 1, and t = 3 or beyond gives 3, never 4.
    const struct {
        double t;
        int k;
    } cases[] = {{-1, 1}, {0, 1}, {0.5, 1}, {1, 2}, {1.5, 2}, {2, 3}, {3, 3}, {9, 3}};
    for (const auto& c : cases) EXPECT_EQ(x.bracket(0, 0, c.t), c.k) << c.t;
    int hint = 2;
    EXPECT_EQ(x.bracket_hint(&hint, 1.5), 2);
    EXPECT_EQ(hint, 2);
    // The hint is only a starting guess: 2 is wrong for t = 0.5, so the search moves to interval 1
    // and writes that back. A null hint is accepted too.
    EXPECT_EQ(x.bracket_hint(&hint, 0.5), 1);
    EXPECT_EQ(hint, 1);
    EXPECT_EQ(x.bracket_hint(nullptr, 2.5), 3);
    DVector one = make({5});
    EXPECT_EQ(raised([&] { one.bracket(0, 0, 5); }), "Length Error 1:2 in DVector");
    DVector none;
    EXPECT_EQ(raised([&] { none.bracket_hint(&hint, 1); }), "Length Error 0:2 in DVector");
}

TEST(DVectorTables, LinearInterpolationClampsOrExtends) {
    DVector x = make({0, 1, 3});
    DVector y = make({10, 20, 0});
    int hint = 0;
    // interpolate holds the end values outside the table, while linear_eval below extends the end
    // lines: 10 - 10 = 0 at -1, and 20 - 10 * 3 = -10 at 4.
    EXPECT_EQ(y.interpolate(x, &hint, -5), 10);
    EXPECT_EQ(y.interpolate(x, &hint, 7), 0);
    EXPECT_EQ(y.interpolate(x, &hint, 1), 20);
    EXPECT_EQ(y.interpolate(x, &hint, 3), 0);
    EXPECT_EQ(y.interpolate(x, &hint, 2), 10);
    EXPECT_EQ(DVector::linear_eval(y, x, &hint, -1), 0);   // the first interval's line
    EXPECT_EQ(DVector::linear_eval(y, x, &hint, 4), -10);   // the last interval's line
    DVector short_y = make({1, 2});
    EXPECT_NE(raised([&] { short_y.interpolate(x, &hint, 2); }).find("Length Error 2:3"), std::string::npos);
}

TEST(DVectorTables, NaturalSplineAgreesWithAHandSolution) {
    // x = 0..3, y = (0, 1, 0, 1): the tridiagonal system gives y2 = (0, -4, 4, 0)
    DVector x = make({0, 1, 2, 3});
    DVector y = make({0, 1, 0, 1});
    DVector y2;
    y.spline_setup(y2, x);
    ASSERT_EQ(y2.length(), 4);
    const double expected[] = {0, -4, 4, 0};
    for (int i = 1; i <= 4; ++i) EXPECT_NEAR(y2[i], expected[i - 1], 1e-14) << i;
    int hint = 0;
    // The midpoint of the chord is 0.5, and the curvature adds -(0 - 4) / 16 = 0.25.
    EXPECT_NEAR(y.spline_eval(y2, x, &hint, 0.5), 0.75, 1e-14);
    EXPECT_NEAR(y.spline_slope(y2, x, &hint, 0), 5.0 / 3, 1e-14);   // 1 - h (2 M0 + M1) / 6
    // Outside the table the spline returns the end values of y and does not extend the cubic.
    EXPECT_EQ(y.spline_eval(y2, x, &hint, -1), 0);
    EXPECT_EQ(y.spline_eval(y2, x, &hint, 4), 1);

    DVector line = make({1, 3, 7});   // y = 2x + 1 on x = (0, 1, 3)
    DVector lx = make({0, 1, 3});
    // y2 is refilled for three points. A straight line has no curvature, so its second derivatives
    // vanish even with uneven spacing.
    line.spline_setup(y2, lx);
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(y2[i], 0, 1e-15);
    EXPECT_NEAR(line.spline_eval(y2, lx, &hint, 2.2), 5.4, 1e-14);
}

TEST(DVectorTables, QuadraticInterpolantIsExactForAParabola) {
    // quadratic_coeff writes to the log, so the capture must exist before the call.
    LogCapture log;
    DVector x = make({0, 1, 2, 3});
    DVector y = make({0, 1, 4, 9});
    DVector slope, curv;
    y.quadratic_coeff(slope, curv, x);
    EXPECT_NE(log.text().find("quadratic_coeff(4)"), std::string::npos);
    // Only interior points have a neighbour on both sides to fit a parabola. curv is the factor of
    // the squared term, 1 for t * t, not the second derivative 2.
    for (int k = 2; k <= 3; ++k) {
        EXPECT_NEAR(slope[k], 2 * x[k], 1e-14) << k;
        EXPECT_NEAR(curv[k], 1, 1e-14) << k;
    }
    EXPECT_EQ(slope[1], 0);
    EXPECT_EQ(curv[4], 0);
    int hint = 0;
    for (double t : {0.0, 0.5, 1.0, 1.5, 2.25, 3.0}) EXPECT_NEAR(y.quadratic_eval(curv, slope, x, &hint, t), t * t, 1e-14) << t;
    DVector x2 = make({0, 2});
    DVector y2 = make({1, 5});
    y2.quadratic_coeff(slope, curv, x2);
    // Two points leave only a straight line: 1 + 2 * 0.5 = 2.
    EXPECT_EQ(y2.quadratic_eval(curv, slope, x2, &hint, 0.5), 2);
}

TEST(DVectorTables, TrapezoidIntegrals) {
    EXPECT_EQ(make({1, 1}).trapezoid(make({0, 2})), 2);
    DVector x, y;
    for (int i = 0; i <= 100; ++i) {
        x.push(i / 100.0);
        y.push(std::exp(i / 100.0));
    }
    // the trapezoid error of e^x on [0, 1] with h = 0.01 is about (e - 1) h^2 / 12
    EXPECT_NEAR(y.trapezoid(x), std::exp(1.0) - 1, 2e-5);
    // e^x curves upward, so each chord lies above it and the trapezoid sum is too large.
    EXPECT_GT(y.trapezoid(x), std::exp(1.0) - 1);
    DVector running;
    // The first argument holds the values, the second the points: widths 1 and 2 under height 1
    // give 0, 1, 3.
    running.cumulative_trapezoid(make({1, 1, 1}), make({0, 1, 3}));
    ASSERT_EQ(running.length(), 3);
    EXPECT_EQ(running[1], 0);
    EXPECT_EQ(running[2], 1);
    EXPECT_EQ(running[3], 3);
    running.cumulative_trapezoid(y, x);
    EXPECT_NEAR(running[101], y.trapezoid(x), 1e-13);
    EXPECT_EQ(make({4}).trapezoid(make({1})), 0);
}

TEST(DVectorTables, FillStepsEndsExactlyAtTheEnd) {
    DVector v = make({9, 9, 9});
    v.fill_steps(0, 0.25, 1);
    ASSERT_EQ(v.length(), 5);
    EXPECT_EQ(v[4], 0.75);
    v.fill_steps(0, 0.3, 1);
    ASSERT_EQ(v.length(), 5);
    // The steps 0, 0.3, 0.6 and 0.9 do not reach 1, so the end is added as a fifth element. The
    // sum is spelled out because in double it falls slightly below 0.9.
    EXPECT_EQ(v[4], 0.3 + 0.3 + 0.3);
    EXPECT_EQ(v[5], 1);
}
