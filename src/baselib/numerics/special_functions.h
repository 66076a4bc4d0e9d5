// Special functions of one or two real arguments: the error function, gamma and the
// incomplete gamma functions, the exponential integrals, Bessel functions of integer
// order, angles in [0, 2*pi) and a Newton cube root. They serve the expression
// language's built-in functions and the geometry, mesh and solver code; they hold no
// state and allocate nothing, so any number of threads may call them at once.
// Argument errors raise through rt_uncle with the messages given at each function.
#pragma once

namespace special {

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kTwoPi = 6.283185307179586;
inline constexpr double kThird = 0.3333333333333333;
inline constexpr double kEuler = 0.5772156649;   // ten decimals, as the series use it
inline constexpr double kIterationTolerance = 1e-9;
// The continued fractions' guard against division by zero, held in single precision.
inline constexpr double kFpMin = static_cast<double>(1e-37f);
inline constexpr double kFpMax = static_cast<double>(1e37f);

}  // namespace special

// erfc(x) by the rational approximation of Abramowitz and Stegun 7.1.26 (absolute error
// below 1.5e-7); 0 from x = 10 on and for NaN. erf(x) is 1 - erfc_approx(x).
double erfc_approx(double x);
// 0.5 * erfc(x), with the shorter coefficients of the same approximation.
double half_erfc(double x);

// atan2(y, x) moved into [0, 2*pi).
double angle_of(double y, double x);
// The direction of the segment from (x1, y1) to (x2, y2), in [0, 2*pi).
double segment_angle(double x1, double y1, double x2, double y2);

// The cube root of a >= 0 by Newton steps from the start value b (callers pass sqrt(a)
// and apply the sign of a negative argument themselves); 0 when b is 0. NaN and
// infinite arguments come back as they are, without iterating.
double cube_root(double a, double b);

// ln Gamma(x) for x > 0, by the Lanczos approximation.
double log_gamma(double x);
// Gamma(x) = exp(log_gamma(x)).
double gamma_fn(double x);

// The regularised incomplete gamma P(a, x) by its series; gln is ln Gamma(a).
// "Gammap: X < 0", "Gammap: Iteration failure".
double gamma_series(double a, double x, double gln);
// Q(a, x) by its continued fraction (at most 101 steps).
double gamma_cont_fraction(double a, double x, double gln);
// P(a, x) and Q(a, x) = 1 - P for x >= 0, a > 0, else "Gammap: Illegal argument" or
// "Gammaq: Illegal argument".
double Gammap(double a, double x);
double Gammaq(double a, double x);
// The same with ln Gamma(a) given ("Gammap1: Illegal argument", "Gammaq1: ...").
double Gammap1(double a, double x, double gln);
double Gammaq1(double a, double x, double gln);
// Gamma(a, x) = Q(a, x) * Gamma(a), not regularised.
double upper_gamma(double a, double x);

// The exponential integral E_n(x) for n >= 0, x >= 0 (not x = 0 with n < 2):
// "Expint: Bad Arguments", "Expint: Continued Fraction failed", "Expint: Series failed".
double Expint(int n, double x);
// Ei(x) for x > 0: "Ei: Bad Argument", "Ei: Series failed", "Ei: Series diverges".
double Ei(double x);

// Bessel functions of orders 0 and 1 by the classic rational and polynomial
// approximations; J1 and I1 are odd in x. Y and K are -infinity and +infinity at 0.
double bessel_j0(double x);
double bessel_j1(double x);
double bessel_y0(double x);
double bessel_y1(double x);
double bessel_i0(double x);
double bessel_i1(double x);
double bessel_k0(double x);
double bessel_k1(double x);
// Integer orders by recurrence. Negative orders follow J(-n) = (-1)^n J(n),
// Y(-n) = (-1)^n Y(n), I(-n) = I(n), K(-n) = K(n).
double bessel_jn(int n, double x);
double bessel_yn(int n, double x);
double bessel_in(int n, double x);
double bessel_kn(int n, double x);
