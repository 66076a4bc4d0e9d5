/*
 * Checks the scalar complex functions and operators against exact or nearly exact results. The
 * functions write through their first argument, so z carries over from one call to the next within
 * a test. Exact comparison is used where the arithmetic has no rounding, and a tolerance where pi
 * or a library function brings some in.
 */
#include "baselib/containers/complex_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "baselib/runtime/bstring.h"
#include "support/capture.h"

using test_support::TempFile;

TEST(ComplexNumber, ProductsAndQuotientsAreThePlainOnes) {
    DComplex z;
    EXPECT_EQ(complex_set_product(z, 1, 2, 3, 4), (DComplex{-5, 10}));
    EXPECT_EQ(complex_set_quotient(z, -5, 10, 3, 4), (DComplex{1, 2}));
    z = {1, 2};
    // z becomes -5 + 10i here, and the division that follows must bring back 1 + 2i.
    EXPECT_EQ(complex_mul_by(z, 3, 4), (DComplex{-5, 10}));
    EXPECT_EQ(complex_div_by(z, 3, 4), (DComplex{1, 2}));
    EXPECT_EQ((DComplex{0, 1} * DComplex{0, 1}), (DComplex{-1, 0}));
    EXPECT_EQ((DComplex{-5, 10} / DComplex{3, 4}), (DComplex{1, 2}));
    DComplex inf = DComplex{1, 0} / DComplex{0, 0};
    // A zero divisor raises nothing; it shows up as a real part that is not finite.
    EXPECT_FALSE(std::isfinite(inf.re));
    DComplex zero = -DComplex{0, 0};
    EXPECT_TRUE(std::signbit(zero.re) && std::signbit(zero.im));
}

TEST(ComplexNumber, SquareRootTakesTheSignOfTheImaginaryPart) {
    struct Case {
        double x, y, re, im;
    };
    // An imaginary part of -0.0 counts as not negative, so the root of -4 is +2i in both forms. (2
    // - i) squared is 3 - 4i, which fixes the third row.
    const Case cases[] = {
        {-4, 0, 0, 2},
        {-4, -0.0, 0, 2},
        {3, -4, 2, -1},
        {3, 4, 2, 1},
        {4, 0, 2, 0},
    };
    for (const auto& c : cases) {
        DComplex z;
        complex_sqrt(z, c.x, c.y);
        EXPECT_EQ(z.re, c.re) << c.x << "," << c.y;
        EXPECT_EQ(z.im, c.im) << c.x << "," << c.y;
    }
}

TEST(ComplexNumber, LogExpAndRootModulus) {
    DComplex z;
    complex_log(z, 0, 1);
    EXPECT_EQ(z.re, 0);
    EXPECT_DOUBLE_EQ(z.im, std::numbers::pi / 2);
    complex_exp(z, 0, std::numbers::pi);
    EXPECT_DOUBLE_EQ(z.re, -1);
    // The double nearest to pi is not pi, so its sine is tiny but not zero.
    EXPECT_NEAR(z.im, 0, 1e-15);
    // The modulus of 3 + 4i is 5, and the function returns the root of that.
    EXPECT_DOUBLE_EQ(complex_root_modulus(3, 4), std::sqrt(5.0));
    EXPECT_EQ(modulus(DComplex{3, 4}), 5);
}

TEST(ComplexNumber, PrintWritesBothPartsInParentheses) {
    TempFile file;
    complex_print(DComplex{1.5, -2}, file.get(), 3);
    BString re, im;
    format_number(re, 3, false, false, 1.5);
    format_number(im, 3, false, false, -2);
    EXPECT_EQ(file.text(), std::string("(") + re.c_str() + "," + im.c_str() + ")");
}
