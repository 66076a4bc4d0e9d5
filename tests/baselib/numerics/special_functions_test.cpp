/*
 * Compares the error function, cube root, gamma, exponential integral and Bessel routines with
 * reference values over grids of arguments, and pins their results at zero, infinity and NaN. Grid
 * checks mostly go through relative_error, whose scale argument decides how errors near a zero of
 * the function are judged. Refused arguments are checked by the text of the error, which raised_by
 * returns as a string.
 */
#include "baselib/numerics/special_functions.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "support/capture.h"

using test_support::ErrorFileCapture;
using test_support::LogCapture;
using test_support::raised_by;

// The references are the C++ library's own special functions (an independent
// implementation) and closed forms.

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The scale is a floor under the denominator: 0 asks for a purely relative error, while 1 makes it
// absolute wherever the reference is below 1 in size. A NaN result stays NaN and so fails the
// EXPECT_LE of the callers.
double relative_error(double value, double reference, double scale) {
    return std::fabs(value - reference) / std::max(std::fabs(reference), scale);
}

}  // namespace

TEST(SpecialFunctions, ErrorFunctionApproximations) {
    // Adding 0.01 repeatedly drifts a little from the decimal values, which does no harm as both
    // sides get the same x.
    for (double x = -3.0; x <= 6.0; x += 0.01) {
        EXPECT_NEAR(erfc_approx(x), std::erfc(x), 1.5e-7) << x;
        EXPECT_NEAR(half_erfc(x), 0.5 * std::erfc(x), 1.5e-7) << x;
    }
    // The approximation misses the true value 1 by 1e-9 at zero, and this pins that value far more
    // tightly than the grid does.
    EXPECT_NEAR(erfc_approx(0), 0.999999999, 1e-12);
    // The true value is tiny but not zero, so an exact 0 shows a cut-off for large arguments. NaN
    // also comes back as 0 instead of propagating.
    EXPECT_EQ(erfc_approx(10), 0.0);
    EXPECT_EQ(erfc_approx(kNaN), 0.0);
    // Negative arguments follow the reflection erfc(-x) = 2 - erfc(x), to the last bit.
    EXPECT_EQ(erfc_approx(-1), 2.0 - erfc_approx(1));
    EXPECT_EQ(half_erfc(11), 0.0);
    EXPECT_EQ(half_erfc(-11), 1.0);
}

TEST(SpecialFunctions, AnglesLieInZeroToTwoPi) {
    struct Case {
        double y, x, angle;
    };
    // The arguments come as y, x, as for atan2, but negative angles are moved up by a full turn:
    // (-1, 1) gives 7 pi / 4 and not -pi / 4.
    const Case cases[] = {
        {0, 1, 0}, {1, 0, special::kPi / 2}, {0, -1, special::kPi}, {-1, 0, 3 * special::kPi / 2}, {-1, 1, 7 * special::kPi / 4},
    };
    for (const Case& c : cases) EXPECT_NEAR(angle_of(c.y, c.x), c.angle, 1e-15) << c.y << "," << c.x;
    // The arguments are x and y of the start, then of the end. From (0, 0) to (0, -1) points
    // straight down, and from (2, 3) to (1, 3) points left.
    EXPECT_NEAR(segment_angle(0, 0, 0, -1), 3 * special::kPi / 2, 1e-15);
    EXPECT_NEAR(segment_angle(2, 3, 1, 3), special::kPi, 1e-15);
}

TEST(SpecialFunctions, CubeRootConvergesAndAlwaysEnds) {
    struct Case {
        double a, start, root;
    };
    // The start may be infinite or differ in sign from the root, but a start of 0 returns 0 even
    // for a = 8, so a caller needs a nonzero start to get a root.
    const Case cases[] = {
        {27, std::sqrt(27.0), 3},   {2, std::sqrt(2.0), std::cbrt(2.0)}, {1e-300, 1e-150, 1e-100},
        {1e300, 1e150, 1e100},      {0, 0, 0},                           {0, 1, 0},
        {8, 0, 0},                  {-8, 2, -2},                         {5, kInf, std::cbrt(5.0)},
    };
    for (const Case& c : cases) {
        double root = cube_root(c.a, c.start);
        // The bound scales with the root, so where the root is 0 the result must be exactly 0.
        EXPECT_LE(std::fabs(root - c.root), 1e-9 * std::fabs(c.root)) << c.a << " from " << c.start;
    }
    // NaN in either argument must come out as NaN and must not keep the iteration running.
    EXPECT_TRUE(std::isnan(cube_root(kNaN, 1)));
    EXPECT_TRUE(std::isnan(cube_root(1, kNaN)));
    EXPECT_EQ(cube_root(kInf, 1), kInf);
}

TEST(SpecialFunctions, GammaAndItsLogarithm) {
    // The logarithm of gamma is zero at x = 1 and x = 2, where a purely relative error would blow
    // up; the scale of 1 makes the bound absolute there.
    for (double x = 0.1; x <= 30; x += 0.01)
        EXPECT_LE(relative_error(log_gamma(x), std::lgamma(x), 1.0), 1e-10) << x;
    EXPECT_NEAR(gamma_fn(5), 24, 24e-10);
    EXPECT_NEAR(gamma_fn(0.5), std::sqrt(special::kPi), 1e-10);
}

TEST(SpecialFunctions, IncompleteGammaAgreesWithClosedForms) {
    // Q(a, x) for integer a: exp(-x) * sum of x^k / k! for k < a; Q(1/2, x) = erfc(sqrt x).
    for (double x = 0.1; x <= 30; x += 0.05) {
        // The term starts as x^0 / 0! and is multiplied by x / a after it is added, so for a = 3
        // the sum is 1 + x + x^2 / 2.
        long double term = 1, sum = 0;
        for (int a = 1; a <= 5; ++a) {
            sum += term;
            term *= x / a;
            double q = static_cast<double>(std::exp(-static_cast<long double>(x)) * sum);
            EXPECT_LE(relative_error(Gammaq(a, x), q, 0), 1e-7) << a << "," << x;
            // Taking 1 - q loses digits when q is near 1. The worst case is a = 5, x = 0.1, where
            // the difference is about 7.7e-8 and its rounding error near 1e-9 relative, still well
            // inside the bound.
            EXPECT_LE(relative_error(Gammap(a, x), 1 - q, 0), 1e-7) << a << "," << x;
            // The forms ending in 1 take the logarithm of gamma(a) from the caller. upper_gamma is
            // not normalized, so its reference is q times gamma(a).
            EXPECT_LE(relative_error(Gammaq1(a, x, std::lgamma(a)), q, 0), 1e-7);
            EXPECT_LE(relative_error(upper_gamma(a, x), q * std::tgamma(a), 0), 1e-7);
        }
        EXPECT_LE(relative_error(Gammaq(0.5, x), std::erfc(std::sqrt(x)), 0), 1e-7) << x;
        EXPECT_LE(relative_error(Gammap1(0.5, x, std::lgamma(0.5)), std::erf(std::sqrt(x)), 0), 1e-7) << x;
    }
    EXPECT_EQ(Gammap(1, 0), 0.0);
    EXPECT_EQ(Gammaq(1, 0), 1.0);
    EXPECT_EQ(Gammap(2, kInf), 1.0);
    EXPECT_EQ(Gammaq(2, kInf), 0.0);
}

TEST(SpecialFunctions, IncompleteGammaRefusesIllegalArguments) {
    struct Case {
        const char* what;
        std::string message;
        std::string expected;
    };
    // The lambdas run while this table is being built, and the loop below only compares the stored
    // messages. The first six rows show that a must be positive, x must not be negative, and NaN
    // is refused too. The last two call the series directly and meet its own checks.
    const Case cases[] = {
        {"Gammap(1,-1)", raised_by([] { Gammap(1, -1); }), "Gammap: Illegal argument"},
        {"Gammap(0,1)", raised_by([] { Gammap(0, 1); }), "Gammap: Illegal argument"},
        {"Gammap(NaN,1)", raised_by([] { Gammap(kNaN, 1); }), "Gammap: Illegal argument"},
        {"Gammaq(1,-1)", raised_by([] { Gammaq(1, -1); }), "Gammaq: Illegal argument"},
        {"Gammap1(0,1)", raised_by([] { Gammap1(0, 1, 0); }), "Gammap1: Illegal argument"},
        {"Gammaq1(1,NaN)", raised_by([] { Gammaq1(1, kNaN, 0); }), "Gammaq1: Illegal argument"},
        {"series x<0", raised_by([] { gamma_series(1, -1, 0); }), "Gammap: X < 0"},
        {"series too far", raised_by([] { gamma_series(1, 1000, 0); }), "Gammap: Iteration failure"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.message, c.expected) << c.what;
}

TEST(SpecialFunctions, ExponentialIntegralsAgreeWithTheLibrary) {
    // E_1(x) = -Ei(-x) and E_(n+1)(x) = (exp(-x) - x E_n(x)) / n, in extended precision.
    for (double x = 0.1; x <= 30; x += 0.05) {
        long double en = -std::expint(-static_cast<long double>(x));
        // Order 0 has the closed form exp(-x) / x, hence a bound much tighter than for the other
        // orders.
        EXPECT_LE(relative_error(Expint(0, x), std::exp(-x) / x, 0), 1e-12) << x;
        for (int n = 1; n <= 5; ++n) {
            EXPECT_LE(relative_error(Expint(n, x), static_cast<double>(en), 0), 1e-7) << n << "," << x;
            // This must follow the check, since it turns en into the value for the next order. The
            // subtraction cancels: at x = 30, x * E_1(x) is already about 0.97 of exp(-x), and
            // long double absorbs the lost digits.
            en = (std::exp(-static_cast<long double>(x)) - x * en) / n;
        }
    }
    // Ei crosses zero near x = 0.37, and with a scale of 0 the grid points beside it get no extra
    // allowance.
    for (double x = 0.01; x <= 60; x += 0.01) EXPECT_LE(relative_error(Ei(x), std::expint(x), 0), 1e-7) << x;
    // Either side of the change from the power series to the asymptotic one.
    EXPECT_LE(relative_error(Ei(20.7), std::expint(20.7), 0), 1e-7);
    EXPECT_LE(relative_error(Ei(20.8), std::expint(20.8), 0), 1e-7);
    // For tiny x, Ei(x) is log(x) plus Euler's constant; the next term is x itself, far below the
    // bound.
    EXPECT_NEAR(Ei(1e-40), std::log(1e-40) + special::kEuler, 1e-12);
    // At x = 0 the value is 1 / (n - 1) for n of 2 or more: 1 for n = 2 and 1/3 for n = 4. Orders
    // 0 and 1 are infinite there and are refused in the next test.
    EXPECT_EQ(Expint(2, 0), 1.0);
    EXPECT_EQ(Expint(4, 0), 1.0 / 3);
    EXPECT_NEAR(Expint(0, 2), std::exp(-2.0) / 2, 1e-16);
}

TEST(SpecialFunctions, ExponentialIntegralsRefuseBadArguments) {
    struct Case {
        const char* what;
        std::string message;
        std::string expected;
    };
    const Case cases[] = {
        {"E1(0)", raised_by([] { Expint(1, 0); }), "Expint: Bad Arguments"},
        {"E0(0)", raised_by([] { Expint(0, 0); }), "Expint: Bad Arguments"},
        {"E2(-1)", raised_by([] { Expint(2, -1); }), "Expint: Bad Arguments"},
        {"E-1(1)", raised_by([] { Expint(-1, 1); }), "Expint: Bad Arguments"},
        {"Ei(0)", raised_by([] { Ei(0); }), "Ei: Bad Argument"},
        {"Ei(-1)", raised_by([] { Ei(-1); }), "Ei: Bad Argument"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.message, c.expected) << c.what;
}

TEST(SpecialFunctions, BesselFunctionsOfOrdersZeroToFiveAgreeWithTheLibrary) {
    // Errors are relative to the value, or near the zeros of J and Y (beyond x = n) to
    // the amplitude sqrt(2 / (pi x)). Tolerances are those of the approximations: about
    // 1e-7 for J and Y, 2.5e-7 for the polynomial I and K, and 6e-7 for J from Miller's
    // downward recurrence (started 40 orders' worth above n) up to x = n.
    struct Family {
        const char* name;
        double (*function)(int, double);
        // The library functions take the order as a double, so the references have a different
        // signature from the functions under test.
        double (*reference)(double, double);
        bool oscillates;
        double tolerance;
    };
    const Family families[] = {
        {"J", bessel_jn, [](double n, double x) { return std::cyl_bessel_j(n, x); }, true, 1e-7},
        {"Y", bessel_yn, [](double n, double x) { return std::cyl_neumann(n, x); }, true, 1e-7},
        {"I", bessel_in, [](double n, double x) { return std::cyl_bessel_i(n, x); }, false, 2.5e-7},
        {"K", bessel_kn, [](double n, double x) { return std::cyl_bessel_k(n, x); }, false, 2.5e-7},
    };
    for (const Family& f : families)
        for (int n = 0; n <= 5; ++n)
            for (int step = 1; step <= 300; ++step) {
                // Multiplying the step keeps rounding from building up over the 300 points from
                // 0.1 to 30.
                double x = step * 0.1;
                // For n = 0 and x = 20 the amplitude is about 0.178, so an error near a zero is
                // measured against that. Up to x = n the scale is 0 and the error is purely
                // relative.
                double scale = f.oscillates && x > n ? std::sqrt(2 / (special::kPi * x)) : 0.0;
                double tolerance = f.tolerance;
                if (f.function == bessel_jn && n >= 2 && x <= n) tolerance = 6e-7;
                EXPECT_LE(relative_error(f.function(n, x), f.reference(n, x), scale), tolerance)
                    << f.name << n << "(" << x << ")";
            }
}

TEST(SpecialFunctions, BesselSymmetriesNegativeOrdersAndTheOrigin) {
    for (double x : {0.3, 2.5, 9.0, 17.0}) {
        for (int n = 1; n <= 5; ++n) {
            double sign = (n % 2) ? -1.0 : 1.0;
            EXPECT_EQ(bessel_jn(-n, x), sign * bessel_jn(n, x)) << n << "," << x;
            EXPECT_EQ(bessel_yn(-n, x), sign * bessel_yn(n, x)) << n << "," << x;
            EXPECT_EQ(bessel_in(-n, x), bessel_in(n, x)) << n << "," << x;
            EXPECT_EQ(bessel_kn(-n, x), bessel_kn(n, x)) << n << "," << x;
            EXPECT_EQ(bessel_jn(n, -x), sign * bessel_jn(n, x)) << n << "," << x;
            EXPECT_EQ(bessel_in(n, -x), sign * bessel_in(n, x)) << n << "," << x;
        }
        EXPECT_EQ(bessel_j1(-x), -bessel_j1(x));
        EXPECT_EQ(bessel_i1(-x), -bessel_i1(x));
    }
    for (int n = 0; n <= 3; ++n) {
        EXPECT_EQ(bessel_yn(n, 0), -kInf) << n;
        EXPECT_EQ(bessel_kn(n, 0), kInf) << n;
        EXPECT_NEAR(bessel_jn(n, 0), n == 0 ? 1.0 : 0.0, 1e-8) << n;
        EXPECT_EQ(bessel_in(n, 0), n == 0 ? 1.0 : 0.0) << n;
    }
    EXPECT_EQ(bessel_y0(0), -kInf);
    EXPECT_EQ(bessel_y1(0), -kInf);
    EXPECT_EQ(bessel_k0(0), kInf);
    EXPECT_EQ(bessel_k1(0), kInf);
}
