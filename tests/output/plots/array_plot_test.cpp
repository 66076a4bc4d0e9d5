// The integral of sampled curves that histories and ARRAY plots report.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "baselib/containers/dvector.h"
#include "output/plots/plot_lines.h"

namespace {

double integral(const std::vector<double>& xs, const std::vector<double>& ys) {
    DVector x;
    for (double v : xs) x.push(v);
    // simpsint reads the ordinates from index 1, as it does the abscissas, so the pointer is moved
    // back one element to make index 1 fall on ys[0].
    return plot_lines::simpsint(x, ys.data() - 1);
}

TEST(Simpsint, ParabolasOverTriplesAndATrapezoidForALastSingleInterval) {
    struct Case {
        const char* what;
        std::vector<double> x, y;
        double expected;
    };
    // In the fourth case the parabola over 0, 1, 2 gives 8/3 and the interval left over gives (4 +
    // 9) / 2 = 6.5.
    const Case cases[] = {
        {"x^2 over equal steps", {0, 1, 2}, {0, 1, 4}, 8.0 / 3},
        {"two points: the trapezoid", {0, 2}, {1, 3}, 4},
        {"x^2 over unequal steps", {0, 0.5, 2}, {0, 0.25, 4}, 8.0 / 3},
        {"a parabola, then a trapezoid", {0, 1, 2, 3}, {0, 1, 4, 9}, 8.0 / 3 + 6.5},
        // A VERSUS history repeats an abscissa: that interval adds nothing.
        {"a repeated last abscissa", {0, 1, 1}, {0, 1, 5}, 0.5},
        {"a repeated first abscissa", {0, 0, 1}, {7, 0, 2}, 1},
        {"a repeated pair at the end", {0, 1, 2, 2}, {0, 1, 4, 9}, 8.0 / 3},
    };
    for (const Case& c : cases) {
        const double value = integral(c.x, c.y);
        // A repeated abscissa is an interval of width zero, which could turn a division into
        // infinity or NaN; this check names that failure apart from a merely wrong value.
        EXPECT_TRUE(std::isfinite(value)) << c.what;
        EXPECT_NEAR(value, c.expected, 1e-14) << c.what;
    }
}

}  // namespace
