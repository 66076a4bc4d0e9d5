/*
 * Evaluates the error, gamma, exponential integral and Bessel functions, with two angle helpers
 * and a Newton cube root. Many of them split the range of the argument, with a series or
 * polynomial on one side and a continued fraction or asymptotic form on the other. Bessel
 * functions of higher order are built by recurrence from orders 0 and 1, or run downwards and are
 * then scaled, so errors in the low orders carry over. Several loops call rt_uncle when their step
 * limit runs out. Nothing is kept between calls.
 */
#include "baselib/numerics/special_functions.h"

#include <cmath>
#include <limits>

#include "baselib/runtime/rt_exception.h"

using special::kEuler;
using special::kFpMax;
using special::kFpMin;
using special::kIterationTolerance;
using special::kTwoPi;

namespace {

constexpr double kErfcLimit = 10.0;             // erfc is taken as 0 from here on
constexpr int kGammaSeriesTerms = 100;          // terms after the first
constexpr int kGammaFractionSteps = 101;
constexpr int kExpintSteps = 99;
constexpr int kEiSteps = 99;
constexpr double kEiSeriesLimit = 20.72326583694641;   // ln(1e9): beyond, the asymptotic series
constexpr int kCubeRootSteps = 2000;            // far more than any finite start needs
constexpr double kBesselAccuracy = 40.0;        // sets the start of the downward recurrences
constexpr double kBesselBig = 1e10;             // rescale the downward recurrences above this
constexpr double kBesselBigInverse = 1e-10;
constexpr double kTwoOverPi = 0.636619772;
constexpr double kQuarterPi = 0.785398164;
constexpr double kThreeQuarterPi = 2.356194491;
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// exp(-x + a ln x - ln Gamma(a)), the common factor of the incomplete gamma forms.
double gamma_prefactor(double a, double x, double gln) { return std::exp(-x + a * std::log(x) - gln); }

// Written as positive tests, so a NaN in either argument is refused along with a negative x or an
// a <= 0.
bool gamma_arguments_valid(double a, double x) { return x >= 0 && a > 0; }

double lower_regularised(double a, double x, double gln) {
    // At infinity the prefactor would add -inf and +inf and give NaN, so the limit is returned
    // directly.
    if (std::isinf(x)) return 1.0;
    // The series converges fast below a + 1 and the fraction above it. They give the two parts of
    // a whole of 1, hence the subtraction. For a = 1, x = 0.5 the series is taken and gives 1 -
    // exp(-0.5), about 0.393.
    return x < a + 1 ? gamma_series(a, x, gln) : 1.0 - gamma_cont_fraction(a, x, gln);
}

double upper_regularised(double a, double x, double gln) {
    if (std::isinf(x)) return 0.0;
    return x < a + 1 ? 1.0 - gamma_series(a, x, gln) : gamma_cont_fraction(a, x, gln);
}

// The low bit is set for odd negative n too, so callers may pass the order before negating it.
double odd_sign(int n, double value) { return (n & 1) ? -value : value; }

// E_n(x) for x > 1: the continued fraction, evaluated by Lentz's method.
double expint_fraction(int n, double x) {
    int nm1 = n - 1;
    double b = x + n;
    double c = kFpMax;
    double d = 1.0 / b;
    double h = d;
    for (int i = 1; i <= kExpintSteps; ++i) {
        // Numerator of step i, with b its denominator, in 1/(x+n - 1 n/(x+n+2 - 2 (n+1)/(x+n+4 -
        // ...))).
        double an = -static_cast<double>(i) * (nm1 + i);
        b += 2.0;
        d = 1.0 / (an * d + b);
        c = b + an / c;
        double del = c * d;
        h *= del;
        if (std::fabs(del - 1.0) < kIterationTolerance) return h * std::exp(-x);
    }
    // No return follows, so rt_uncle is relied on not to come back; the other loops that end this
    // way need the same.
    rt_uncle("Expint: Continued Fraction failed");
}

// E_n(x) for 0 < x <= 1: the power series with its logarithmic term at i = n - 1.
double expint_series(int n, double x) {
    int nm1 = n - 1;
    // The term for i = 0. For n = 1 it is the logarithmic one itself, and the branch for i == nm1
    // is then not reached, as i starts at 1.
    double sum = nm1 != 0 ? 1.0 / nm1 : -std::log(x) - kEuler;
    double fact = 1.0;
    for (int i = 1; i <= kExpintSteps; ++i) {
        fact *= -x / i;
        double del;
        if (i != nm1) {
            del = -fact / (i - nm1);
        } else {
            // The general term would divide by zero here. psi is the digamma function at n: for n
            // = 3 the loop adds 1 + 1/2 to -kEuler.
            double psi = -kEuler;
            for (int k = 1; k <= nm1; ++k) psi += 1.0 / k;
            del = fact * (-std::log(x) + psi);
        }
        sum += del;
        if (std::fabs(del) < std::fabs(sum) * kIterationTolerance) return sum;
    }
    rt_uncle("Expint: Series failed");
}

// The asymptotic phase-amplitude form of J and Y beyond 8 (P and Q in z = 8/x).
struct BesselAsymptotic {
    double p;
    double q;
};

// y is (8/x)^2, at most 1 in the range used. q comes without its factor 8/x, which the J and Y
// formulas apply.
BesselAsymptotic asymptotic_order0(double y) {
    return {1.0 + y * (-0.1098628627e-2 + y * (0.2734510407e-4 + y * (-0.2073370639e-5 + y * 0.2093887211e-6))),
            -0.1562499995e-1 + y * (0.1430488765e-3 + y * (-0.6911147651e-5 + y * (0.7621095161e-6 - y * 0.934935152e-7)))};
}

BesselAsymptotic asymptotic_order1(double y) {
    return {1.0 + y * (0.183105e-2 + y * (-0.3516396496e-4 + y * (0.2457520174e-5 + y * (-0.240337019e-6)))),
            0.04687499995 + y * (-0.2002690873e-3 + y * (0.8449199096e-5 + y * (-0.88228987e-6 + y * 0.105787412e-6)))};
}

}  // namespace

double erfc_approx(double x) {
    // erfc(-x) = 2 - erfc(x) folds negative arguments onto the side where the fit holds.
    if (x < 0) return 2.0 - erfc_approx(-x);
    if (!(x < kErfcLimit)) return 0.0;   // also NaN
    // The fit is approximate even at the origin: x = 0 gives t = 1 and a result of 0.999999999.
    double t = 1.0 / (1.0 + 0.3275911 * x);
    return t * (0.254829592 - t * (0.284496736 - t * (1.421413741 - t * (1.453152027 - 1.061405429 * t)))) *
           std::exp(-x * x);
}

double half_erfc(double x) {
    double z = std::fabs(x);
    double e = 0.0;
    // Negated so that NaN enters the formula and comes out as NaN, where erfc_approx gives 0; a z
    // of exactly 10 is still computed.
    if (!(z > kErfcLimit)) {
        double t = 1.0 / (1.0 + 0.3275911 * z);
        // These coefficients have fewer digits than those in erfc_approx, so the two functions can
        // differ in the last places.
        e = t * (0.254829592 - t * (0.28449674 - t * (1.4214137 - t * (1.453152 - 1.0614054 * t)))) * std::exp(-z * z);
    }
    return x >= 0 ? e / 2.0 : (2.0 - e) / 2.0;
}

double angle_of(double y, double x) {
    double angle = std::atan2(y, x);
    // atan2 gives -pi to pi; a full turn added to negative angles makes y = -1, x = 0 come out as
    // three quarters of a turn.
    return angle < 0 ? angle + kTwoPi : angle;
}

double segment_angle(double x1, double y1, double x2, double y2) { return angle_of(y2 - y1, x2 - x1); }

// Newton's method for b^3 = a, where b is the starting guess. The order of the tests matters: a
// zero b is answered first, since each step divides by b * b, and by the time b is replaced by a,
// a is known to be finite and nonzero.
double cube_root(double a, double b) {
    if (b == 0) return 0.0;
    if (a == 0) return 0.0;   // Newton's steps would only shrink b towards 0 for ever
    if (std::isnan(a) || std::isnan(b)) return kNaN;
    if (std::isinf(a)) return a;
    if (std::isinf(b)) b = a;   // any finite start converges
    for (int step = 0; step < kCubeRootSteps; ++step) {
        // For a = 27, b = 3 gives d = (27/9 - 3)/3 = 0 and stops at once; b = 1 gives d = 26/3,
        // and later steps come back down to 3.
        double d = (a / (b * b) - b) / 3.0;
        b += d;
        // The magnitude of b: a negative a converges to a negative root. A NaN step stops.
        if (!(std::fabs(d) > 1e-9 * std::fabs(b))) break;
    }
    return b;
}

// Lanczos approximation for x > 0. The logarithm stays finite for large x where the gamma function
// itself would overflow.
double log_gamma(double x) {
    static constexpr double kCoefficients[6] = {76.1800917294715,  -86.5053203294168,   24.0140982408309,
                                                -1.23173957245015, 0.00120865097386618, -5.395239384953e-06};
    double tmp = x + 5.5;
    double ser = 1.000000000190015;
    for (int j = 0; j < 6; ++j) ser += kCoefficients[j] / (x + (j + 1));
    // The sum approximates Gamma(x + 1), and the division by x brings it back to Gamma(x).
    // 2.506628274631 is the square root of two pi.
    return std::log(2.506628274631 * ser / x) - (tmp - (x + 0.5) * std::log(tmp));
}

// Becomes infinite for x above about 171.6, where log_gamma is still finite.
double gamma_fn(double x) { return std::exp(log_gamma(x)); }

double gamma_series(double a, double x, double gln) {
    if (x < 0) rt_uncle("Gammap: X < 0");
    if (!(x > 0)) return 0.0;   // also NaN
    double ap = a;
    double del = 1.0 / a;
    double sum = del;
    for (int n = 1; n <= kGammaSeriesTerms; ++n) {
        ap += 1.0;
        // del is x^n / (a (a+1) ... (a+n)). For a = 1, x = 1 the terms 1, 1/2, 1/6, ... add up to
        // e - 1, and the prefactor exp(-1) turns that into about 0.632.
        del *= x / ap;
        sum += del;
        if (std::fabs(del) < std::fabs(sum) * kIterationTolerance) return sum * gamma_prefactor(a, x, gln);
    }
    rt_uncle("Gammap: Iteration failure");
}

double gamma_cont_fraction(double a, double x, double gln) {
    // With x >= a + 1, as the regularised forms choose it, b starts at 2 or more and the first
    // division cannot meet zero.
    double b = x + 1.0 - a;
    double c = kFpMax;
    double d = 1.0 / b;
    double h = d;
    for (int i = 1; i <= kGammaFractionSteps; ++i) {
        double an = -i * (i - a);
        b += 2.0;
        d = an * d + b;
        // A vanishing denominator is replaced by kFpMin, so that the inversion below does not
        // divide by zero.
        if (std::fabs(d) < kFpMin) d = kFpMin;
        c = b + an / c;
        if (std::fabs(c) < kFpMin) c = kFpMin;
        d = 1.0 / d;
        double del = d * c;
        h *= del;
        if (std::fabs(del - 1.0) < kIterationTolerance) break;
    }
    // Reached by the break and also when the steps run out: unlike gamma_series, this form raises
    // nothing and returns h as far as it got.
    return gamma_prefactor(a, x, gln) * h;
}

double Gammap(double a, double x) {
    if (!gamma_arguments_valid(a, x)) rt_uncle("Gammap: Illegal argument");
    return lower_regularised(a, x, log_gamma(a));
}

double Gammaq(double a, double x) {
    if (!gamma_arguments_valid(a, x)) rt_uncle("Gammaq: Illegal argument");
    return upper_regularised(a, x, log_gamma(a));
}

// gln must be log_gamma(a); passing it in saves work when several x share one a.
double Gammap1(double a, double x, double gln) {
    if (!gamma_arguments_valid(a, x)) rt_uncle("Gammap1: Illegal argument");
    return lower_regularised(a, x, gln);
}

double Gammaq1(double a, double x, double gln) {
    if (!gamma_arguments_valid(a, x)) rt_uncle("Gammaq1: Illegal argument");
    return upper_regularised(a, x, gln);
}

double upper_gamma(double a, double x) {
    double gln = log_gamma(a);
    // Multiplying by Gamma(a) undoes the normalisation, and one gln serves both factors. For a = 1
    // the result is exp(-x).
    return Gammaq1(a, x, gln) * std::exp(gln);
}

double Expint(int n, double x) {
    // A negative order has no meaning here (it once read as 65535).
    if (n < 0 || x < 0 || (x == 0 && n < 2)) rt_uncle("Expint: Bad Arguments");
    if (n == 0) return std::exp(-x) / x;
    // Orders 0 and 1 were refused at x = 0, where they are infinite; from order 2 on the value is
    // finite, for example 0.5 for n = 3.
    if (x == 0) return 1.0 / (n - 1);
    // Both helpers need n >= 1 and x > 0, which the lines above have settled.
    return x > 1 ? expint_fraction(n, x) : expint_series(n, x);
}

double Ei(double x) {
    if (x <= 0) rt_uncle("Ei: Bad Argument");
    // For so small an x the series adds nothing visible, and its stopping test could fail, as the
    // tolerance times sum may underflow to 0.
    if (x < kFpMin) return std::log(x) + kEuler;
    if (x <= kEiSeriesLimit) {
        double sum = 0.0;
        double fact = 1.0;
        for (int k = 1; k <= kEiSteps; ++k) {
            fact *= x / k;
            // For x = 1 the terms are 1, 1/4, 1/18, ..., about 1.318 in all; with log(1) = 0 and
            // kEuler the result is about 1.895.
            double term = fact / k;
            sum += term;
            if (term < kIterationTolerance * sum) return sum + std::log(x) + kEuler;
        }
        rt_uncle("Ei: Series failed");
    }
    double sum = 0.0;
    double term = 1.0;
    for (int k = 1; k <= kEiSteps; ++k) {
        double previous = term;
        // The terms k!/x^k shrink while k < x and grow after that, so the sum has to be cut near
        // its smallest term.
        term *= k / x;
        if (term < previous) {
            sum += term;
            if (term < kIterationTolerance) return std::exp(x) * (1.0 + sum) / x;
        } else {
            // The terms have stopped shrinking, so the last one added is taken out again. The
            // first term, 1/x, is below 1 here, so previous is always a term already in sum.
            sum -= previous;
            return std::exp(x) * (1.0 + sum) / x;
        }
    }
    rt_uncle("Ei: Series diverges");
}

// J0, J1, Y0, Y1: the rational approximations below 8 and the asymptotic forms beyond,
// with the coefficients of Numerical Recipes (2nd ed., section 6.5).
double bessel_j0(double x) {
    // J0 is even, so the sign can be dropped. The two forms meet at |x| = 8, where z is 1.
    double ax = std::fabs(x);
    if (ax < 8.0) {
        double y = x * x;
        double num = 57568490574.0 +
                     y * (-13362590354.0 + y * (651619640.7 + y * (-11214424.18 + y * (77392.33017 + y * (-184.9052456)))));
        double den = 57568490411.0 + y * (1029532985.0 + y * (9494680.718 + y * (59272.64853 + y * (267.8532712 + y))));
        return num / den;
    }
    double z = 8.0 / ax;
    BesselAsymptotic pq = asymptotic_order0(z * z);
    double xx = ax - kQuarterPi;
    return std::sqrt(kTwoOverPi / ax) * (std::cos(xx) * pq.p - z * std::sin(xx) * pq.q);
}

double bessel_j1(double x) {
    double ax = std::fabs(x);
    if (ax < 8.0) {
        double y = x * x;
        // The factor x makes this quotient odd, so it needs no sign step; the form beyond 8 works
        // on ax and restores the sign at the end.
        double num = x * (72362614232.0 +
                          y * (-7895059235.0 + y * (242396853.1 + y * (-2972611.439 + y * (15704.48260 + y * (-30.16036606))))));
        double den = 144725228442.0 + y * (2300535178.0 + y * (18583304.74 + y * (99447.43394 + y * (376.9991397 + y))));
        return num / den;
    }
    double z = 8.0 / ax;
    BesselAsymptotic pq = asymptotic_order1(z * z);
    double xx = ax - kThreeQuarterPi;
    double value = std::sqrt(kTwoOverPi / ax) * (std::cos(xx) * pq.p - z * std::sin(xx) * pq.q);
    return x < 0 ? -value : value;
}

double bessel_y0(double x) {
    if (x == 0) return -kInfinity;
    if (x < 8.0) {
        double y = x * x;
        double num = -2957821389.0 +
                     y * (7062834065.0 + y * (-512359803.6 + y * (10879881.29 + y * (-86327.92757 + y * 228.4622733))));
        double den = 40076544269.0 + y * (745249964.8 + y * (7189466.438 + y * (47447.26470 + y * (226.1030244 + y))));
        // The quotient is smooth at 0; the logarithmic term carries the singularity. It also makes
        // the result NaN for negative x.
        return num / den + kTwoOverPi * bessel_j0(x) * std::log(x);
    }
    double z = 8.0 / x;
    BesselAsymptotic pq = asymptotic_order0(z * z);
    double xx = x - kQuarterPi;
    // The same p and q as for J0, with sine and cosine exchanged and the sign between them turned.
    return std::sqrt(kTwoOverPi / x) * (std::sin(xx) * pq.p + z * std::cos(xx) * pq.q);
}

double bessel_y1(double x) {
    if (x == 0) return -kInfinity;
    if (x < 8.0) {
        double y = x * x;
        double num = x * (-0.4900604943e13 +
                          y * (0.1275274390e13 +
                               y * (-0.5153438139e11 + y * (0.7349264551e9 + y * (-0.4237922726e7 + y * 0.8511937935e4)))));
        double den =
            0.2499580570e14 +
            y * (0.4244419664e12 + y * (0.3733650367e10 + y * (0.2245904002e8 + y * (0.1020426050e6 + y * (0.3549632885e3 + y)))));
        // Y1 has a pole at 0 as well, which the -1/x supplies.
        return num / den + kTwoOverPi * (bessel_j1(x) * std::log(x) - 1.0 / x);
    }
    double z = 8.0 / x;
    BesselAsymptotic pq = asymptotic_order1(z * z);
    double xx = x - kThreeQuarterPi;
    return std::sqrt(kTwoOverPi / x) * (std::sin(xx) * pq.p + z * std::cos(xx) * pq.q);
}

// I0, I1, K0, K1: the polynomial approximations of Abramowitz and Stegun 9.8.1-9.8.8.
double bessel_i0(double x) {
    double ax = std::fabs(x);
    if (ax < 3.75) {
        double y = (x / 3.75) * (x / 3.75);
        return 1.0 + y * (3.5156229 + y * (3.0899424 + y * (1.2067492 + y * (0.2659732 + y * (0.360768e-1 + y * 0.45813e-2)))));
    }
    double y = 3.75 / ax;
    // The fit describes I0 with its growth exp(ax)/sqrt(ax) taken out, so that factor is put back
    // here.
    return (std::exp(ax) / std::sqrt(ax)) *
           (0.39894228 +
            y * (0.1328592e-1 +
                 y * (0.225319e-2 +
                      y * (-0.157565e-2 +
                           y * (0.916281e-2 + y * (-0.2057706e-1 + y * (0.2635537e-1 + y * (-0.1647633e-1 + y * 0.392377e-2))))))));
}

double bessel_i1(double x) {
    double ax = std::fabs(x);
    double value;
    if (ax < 3.75) {
        double y = (x / 3.75) * (x / 3.75);
        value = ax * (0.5 + y * (0.87890594 +
                                 y * (0.51498869 + y * (0.15084934 + y * (0.2658733e-1 + y * (0.301532e-2 + y * 0.32411e-3))))));
    } else {
        double y = 3.75 / ax;
        // One nested polynomial in two steps: these are its four highest terms, and the next line
        // wraps the other five round them.
        double tail = 0.2282967e-1 + y * (-0.2895312e-1 + y * (0.1787654e-1 - y * 0.420059e-2));
        tail = 0.39894228 + y * (-0.3988024e-1 + y * (-0.362018e-2 + y * (0.163801e-2 + y * (-0.1031555e-1 + y * tail))));
        value = tail * (std::exp(ax) / std::sqrt(ax));
    }
    return x < 0 ? -value : value;
}

double bessel_k0(double x) {
    if (x == 0) return kInfinity;
    if (x <= 2.0) {
        // (x/2)^2 here and 2/x beyond 2, so both variables reach 1 where the two forms meet.
        double y = x * x / 4.0;
        return (-std::log(x / 2.0) * bessel_i0(x)) +
               (-0.57721566 +
                y * (0.42278420 + y * (0.23069756 + y * (0.3488590e-1 + y * (0.262698e-2 + y * (0.10750e-3 + y * 0.74e-5))))));
    }
    double y = 2.0 / x;
    return (std::exp(-x) / std::sqrt(x)) *
           (1.25331414 +
            y * (-0.7832358e-1 + y * (0.2189568e-1 + y * (-0.1062446e-1 + y * (0.587872e-2 + y * (-0.251540e-2 + y * 0.53208e-3))))));
}

double bessel_k1(double x) {
    if (x == 0) return kInfinity;
    if (x <= 2.0) {
        double y = x * x / 4.0;
        return (std::log(x / 2.0) * bessel_i1(x)) +
               (1.0 / x) *
                   (1.0 + y * (0.15443144 +
                               y * (-0.67278579 + y * (-0.18156897 + y * (-0.1919402e-1 + y * (-0.110404e-2 + y * (-0.4686e-4)))))));
    }
    double y = 2.0 / x;
    return (std::exp(-x) / std::sqrt(x)) *
           (1.25331414 +
            y * (0.23498619 + y * (-0.3655620e-1 + y * (0.1504268e-1 + y * (-0.780353e-2 + y * (0.325614e-2 + y * (-0.68245e-3)))))));
}

double bessel_jn(int n, double x) {
    if (n < 0) return odd_sign(n, bessel_jn(-n, x));
    if (n == 0) return bessel_j0(x);
    if (n == 1) return bessel_j1(x);
    // Must come before tox, which divides by ax.
    if (x == 0) return 0.0;
    double ax = std::fabs(x);
    double tox = 2.0 / ax;
    double value;
    if (ax > n) {
        // Upward recurrence: stable while the order stays below the argument.
        double bjm = bessel_j0(ax);
        double bj = bessel_j1(ax);
        for (int j = 1; j < n; ++j) {
            double bjp = j * tox * bj - bjm;
            bjm = bj;
            bj = bjp;
        }
        value = bj;
    } else {
        // Miller's downward recurrence from an even start, normalised by the sum
        // J0 + 2 (J2 + J4 + ...) = 1.
        int m = 2 * ((n + static_cast<int>(std::sqrt(kBesselAccuracy * n))) / 2);
        bool add = false;
        double bjp = 0.0, sum = 0.0, bj = 1.0;
        value = 0.0;
        for (int j = m; j > 0; --j) {
            double bjm = j * tox * bj - bjp;
            bjp = bj;
            bj = bjm;
            // The values grow on the way down. value and sum are scaled together with bj and bjp,
            // or the final quotient would mix two scales.
            if (std::fabs(bj) > kBesselBig) {
                bj *= kBesselBigInverse;
                bjp *= kBesselBigInverse;
                value *= kBesselBigInverse;
                sum *= kBesselBigInverse;
            }
            // m is even, so the first bj, of order m - 1, is skipped; add is then true for the
            // even orders, down to order 0 at j = 1.
            if (add) sum += bj;
            add = !add;
            // After the shift bjp holds order j and bj order j - 1.
            if (j == n) value = bjp;
        }
        // sum holds J0 once like the other even orders; doubling counts it twice, so one is taken
        // off.
        sum = 2.0 * sum - bj;
        value /= sum;
    }
    return x < 0 ? odd_sign(n, value) : value;
}

double bessel_yn(int n, double x) {
    if (n < 0) return odd_sign(n, bessel_yn(-n, x));
    // Tested after negative orders are reflected, so an odd negative order turns this into plus
    // infinity.
    if (x == 0) return -kInfinity;
    if (n == 0) return bessel_y0(x);
    if (n == 1) return bessel_y1(x);
    double tox = 2.0 / x;
    double bym = bessel_y0(x);
    double by = bessel_y1(x);
    // Y grows with the order once it exceeds the argument, so going upwards is stable without the
    // split that bessel_jn needs.
    for (int j = 1; j < n; ++j) {
        double byp = j * tox * by - bym;
        bym = by;
        by = byp;
    }
    return by;
}

double bessel_in(int n, double x) {
    if (n < 0) return bessel_in(-n, x);
    if (n == 0) return bessel_i0(x);
    if (n == 1) return bessel_i1(x);
    if (x == 0) return 0.0;
    double tox = 2.0 / std::fabs(x);
    double bip = 0.0, bi = 1.0, value = 0.0;
    // Downwards for small and large x alike, since the upward recurrence loses digits for I. For n
    // = 4 the start is 2 (4 + 12) = 32.
    for (int j = 2 * (n + static_cast<int>(std::sqrt(kBesselAccuracy * n))); j > 0; --j) {
        double bim = bip + j * tox * bi;
        bip = bi;
        bi = bim;
        if (std::fabs(bi) > kBesselBig) {
            value *= kBesselBigInverse;
            bi *= kBesselBigInverse;
            bip *= kBesselBigInverse;
        }
        if (j == n) value = bip;
    }
    // bi now holds order 0 on the same arbitrary scale as value, so the true I0 fixes that scale.
    value *= bessel_i0(x) / bi;
    return x < 0 ? odd_sign(n, value) : value;
}

double bessel_kn(int n, double x) {
    // K, like I, is the same for n and -n, so no sign is applied.
    if (n < 0) return bessel_kn(-n, x);
    if (x == 0) return kInfinity;
    if (n == 0) return bessel_k0(x);
    if (n == 1) return bessel_k1(x);
    double tox = 2.0 / x;
    double bkm = bessel_k0(x);
    double bk = bessel_k1(x);
    // For x > 0 both terms of the recurrence are positive, so nothing cancels on the way up.
    for (int j = 1; j < n; ++j) {
        double bkp = bkm + j * tox * bk;
        bkm = bk;
        bk = bkp;
    }
    return bk;
}
