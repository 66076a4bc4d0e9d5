// DComplex: one complex value as two doubles, real part first, and the complex scalar
// functions of the complex evaluator, the complex vectors and the complex matrices.
// Every product and square is the plain one: nothing here conjugates. The operators
// follow the system's formulas step by step, so serial and parallel paths agree.
#pragma once

#include <cstdio>

struct DComplex {
    double re = 0;
    double im = 0;

    bool operator==(const DComplex& o) const { return re == o.re && im == o.im; }
};

inline DComplex operator+(DComplex x, DComplex y) { return {x.re + y.re, x.im + y.im}; }
inline DComplex operator-(DComplex x, DComplex y) { return {x.re - y.re, x.im - y.im}; }
// (a + ib)(c + id) = (ac - bd) + i(ad + bc)
inline DComplex operator*(DComplex x, DComplex y) { return {x.re * y.re - x.im * y.im, x.re * y.im + x.im * y.re}; }
// ((ac + bd) + i(bc - ad)) / (c^2 + d^2): no scaling, a zero divisor gives IEEE results
inline DComplex operator/(DComplex x, DComplex y) {
    double d = y.re * y.re + y.im * y.im;
    return {(x.re * y.re + x.im * y.im) / d, (x.im * y.re - x.re * y.im) / d};
}
// Both parts change sign (sign bits flipped).
inline DComplex operator-(DComplex x) { return {-x.re, -x.im}; }
// The modulus sqrt(re^2 + im^2), without scaling.
double modulus(DComplex x);

// The square root of the modulus, sqrt(sqrt(re^2 + im^2)).
double complex_root_modulus(double re, double im);
// z = z (a + ib)
DComplex& complex_mul_by(DComplex& z, double a, double b);
// z = z / (a + ib)
DComplex& complex_div_by(DComplex& z, double a, double b);
// z = (a + ib)(c + id)
DComplex& complex_set_product(DComplex& z, double a, double b, double c, double d);
// z = (a + ib) / (c + id)
DComplex& complex_set_quotient(DComplex& z, double a, double b, double c, double d);
// z = (ln(x^2 + y^2) / 2, atan2(y, x))
DComplex& complex_log(DComplex& z, double x, double y);
// z = e^x (cos y, sin y)
DComplex& complex_exp(DComplex& z, double x, double y);
// The root with a non-negative real part; its imaginary part is negative when y < 0
// (so -0 counts as the upper side).
DComplex& complex_sqrt(DComplex& z, double x, double y);
// "(%s,%s)" with each part by format_number to the given significant digits.
void complex_print(const DComplex& z, FILE* file, int digits);
