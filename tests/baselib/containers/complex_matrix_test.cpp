/*
 * Checks complex matrix arithmetic with numbers small enough to work out by hand. The 1 x 1
 * matrices from one() feed the product, division and scaling checks, and raised() turns a refused
 * call into its message text. Within a test the same matrix is changed step after step, so a later
 * expected value depends on the calls before it.
 */
#include "baselib/containers/complex_matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "baselib/runtime/bstring.h"
#include "support/capture.h"

using test_support::ErrorFileCapture;
using test_support::LogCapture;
using test_support::TempFile;

namespace {

DComplexMatrix one(double re, double im) {
    DComplexMatrix m;
    m.Create(1, 1, 0);
    m(1, 1) = {re, im};
    return m;
}

template <class F>
std::string raised(F f) {
    // Both captures live until raised() returns, so they span the whole of f(); an empty result
    // means f() threw no RTException.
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

TEST(DComplexMatrix, ProductsNeverConjugate) {
    DComplexMatrix a = one(0, 1);
    DComplexMatrix r;
    r.set_product(a, a);
    // i times i is -1; conjugating either factor would give +1.
    EXPECT_EQ(r(1, 1), (DComplex{-1, 0}));
    r.set_product_tn(a, a);
    EXPECT_EQ(r(1, 1), (DComplex{-1, 0}));
    r.set_product_nt(a, a);
    EXPECT_EQ(r(1, 1), (DComplex{-1, 0}));
    r.set_gram(a);
    EXPECT_EQ(r(1, 1), (DComplex{-1, 0}));

    DComplexMatrix m;   // [[1, i], [2, 3i]] times [[i], [1]] = [[2i], [5i]]
    m.Create(2, 2, 0);
    m(1, 1) = {1, 0};
    m(1, 2) = {0, 1};
    m(2, 1) = {2, 0};
    m(2, 2) = {0, 3};
    DComplexMatrix v;
    v.Create(2, 1, 0);
    v(1, 1) = {0, 1};
    v(2, 1) = {1, 0};
    r.set_product(m, v);
    ASSERT_EQ(r.rows(), 2);
    ASSERT_EQ(r.columns(), 1);
    EXPECT_EQ(r(1, 1), (DComplex{0, 2}));
    EXPECT_EQ(r(2, 1), (DComplex{0, 5}));
    // A 2 x 2 operand passes the shape check, so the overlap is what gets refused; v times v below
    // fails on 1 column against 2 rows.
    EXPECT_EQ(raised([&] { m.set_product(m, m); }), "MATRIX OVERWRITE");
    EXPECT_EQ(raised([&] { r.set_product(v, v); }), "MATRIX DIMENSION ERROR");
}

TEST(DComplexMatrix, ElementwiseAndPaddedArithmetic) {
    DComplexMatrix a = one(-5, 10);
    // (-5 + 10i)(3 - 4i) / 25 = (25 + 50i) / 25 = 1 + 2i, and the product below undoes it.
    a.div_elements(one(3, 4));
    EXPECT_EQ(a(1, 1), (DComplex{1, 2}));
    a.mul_elements(one(3, 4));
    EXPECT_EQ(a(1, 1), (DComplex{-5, 10}));
    DComplexMatrix wide;
    wide.Create(1, 2, 0);
    wide.fill(1, 1);
    a.add_scaled(wide, 0, 1);   // + i (1 + i) = -1 + i
    ASSERT_EQ(a.columns(), 2);
    EXPECT_EQ(a(1, 1), (DComplex{-6, 11}));
    EXPECT_EQ(a(1, 2), (DComplex{-1, 1}));
    DComplexMatrix s;
    s.Create(1, 2, 0);
    s.set_sum_scaled(a, wide, 2, 0);
    // (-1 + i) + 2 (1 + i) = 1 + 3i, which times i becomes -3 + i.
    EXPECT_EQ(s(1, 2), (DComplex{1, 3}));
    s.mul_const(0, 1);
    EXPECT_EQ(s(1, 2), (DComplex{-3, 1}));
}

TEST(DComplexMatrix, NegationFlipsBothSignBitsAndTransposeIsPlain) {
    DComplexMatrix z;
    z.Create(1, 1, 0);
    z.negate_values();
    // -0.0 compares equal to 0.0, so only the sign bit shows the negation.
    EXPECT_TRUE(std::signbit(z(1, 1).re));
    EXPECT_TRUE(std::signbit(z(1, 1).im));
    DComplexMatrix m;
    m.Create(2, 2, 0);
    // The first pair goes off the diagonal, the second onto it.
    m.set_diag(0, 0, 1, 1);
    m(1, 2) = {2, 3};
    m.transpose();
    EXPECT_EQ(m(2, 1), (DComplex{2, 3}));
    m.set_unit_row_column(2, 5, -1);
    EXPECT_EQ(m(2, 1), (DComplex{}));
    EXPECT_EQ(m(2, 2), (DComplex{5, -1}));
    DComplexMatrix t;
    t.set_transpose(m);
    EXPECT_EQ(t(1, 1), (DComplex{1, 1}));
}

TEST(DComplexMatrix, ElementsPrintAsPairsWithTenDigits) {
    TempFile file;
    DComplexMatrix m;
    m.Create(1, 2, 0);
    m(1, 1) = {1, 2};
    m(1, 2) = {3, 4};
    m.print_plain(file.get(), "C", 3);
    std::string pair[2];
    for (int j = 0; j < 2; ++j) {
        BString re, im;
        // The expected text uses 10 digits although print_plain is passed 3.
        format_number(re, 10, false, false, 2 * j + 1);
        format_number(im, 10, false, false, 2 * j + 2);
        pair[j] = std::string("(") + re.c_str() + "," + im.c_str() + ")";
    }
    EXPECT_EQ(file.text(), "C\n" + pair[0] + pair[1] + "\n");
}
