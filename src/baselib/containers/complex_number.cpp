/*
 * Complex scalar functions on plain doubles, mostly storing into z and returning it so that calls
 * can be chained.
 */
#include "baselib/containers/complex_number.h"

#include <cmath>

#include "baselib/runtime/bstring.h"

double modulus(DComplex x) { return std::sqrt(x.re * x.re + x.im * x.im); }

double complex_root_modulus(double re, double im) { return std::sqrt(std::sqrt(re * re + im * im)); }

DComplex& complex_mul_by(DComplex& z, double a, double b) { return z = z * DComplex{a, b}; }

DComplex& complex_div_by(DComplex& z, double a, double b) {
    double d = a * a + b * b;
    // Both parts are computed from the old z before the assignment replaces it.
    return z = DComplex{(a * z.re + b * z.im) / d, (a * z.im - b * z.re) / d};
}

DComplex& complex_set_product(DComplex& z, double a, double b, double c, double d) {
    return z = DComplex{a * c - b * d, b * c + a * d};
}

DComplex& complex_set_quotient(DComplex& z, double a, double b, double c, double d) {
    double q = c * c + d * d;
    return z = DComplex{(a * c + b * d) / q, (b * c - a * d) / q};
}

DComplex& complex_log(DComplex& z, double x, double y) {
    // Halving the logarithm of the squared modulus avoids a square root; zero input gives minus
    // infinity as the real part.
    return z = DComplex{0.5 * std::log(x * x + y * y), std::atan2(y, x)};
}

DComplex& complex_exp(DComplex& z, double x, double y) {
    double e = std::exp(x);
    return z = DComplex{e * std::cos(y), e * std::sin(y)};
}

// Half-sums of modulus and real part give both magnitudes, and y supplies the sign: for 3 - 4i, r
// = 5, the parts are 2 and 1, and the root is 2 - i.
DComplex& complex_sqrt(DComplex& z, double x, double y) {
    double r = std::sqrt(x * x + y * y);
    double im = std::sqrt((r - x) / 2);
    return z = DComplex{std::sqrt((x + r) / 2), y < 0 ? -im : im};
}

void complex_print(const DComplex& z, FILE* file, int digits) {
    BString re;
    BString im;
    format_number(re, digits, false, false, z.re);
    format_number(im, digits, false, false, z.im);
    std::fprintf(file, "(%s,%s)", re.c_str(), im.c_str());
}
