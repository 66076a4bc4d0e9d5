/*
 * Checks the basic operations of the dense real matrix: padded sums, the product forms,
 * submatrices, small closed-form solves, determinants, in-place changes, printing and products
 * with vectors. Products of random matrices are compared with reference(), a plain sum in long
 * double, and the remaining values are mostly worked out by hand. Refusals are tested through
 * raised(), which returns the message of the exception. Matrices and vectors are often reused
 * after a change, so a statement may rely on the values or the shape left by the one before.
 */
#include "baselib/containers/dense_matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "baselib/runtime/bstring.h"
#include "baselib/containers/dvector.h"
#include "baselib/containers/dvector_nested.h"
#include "baselib/containers/integer_vectors.h"
#include "baselib/numerics/points.h"
#include "support/capture.h"

using test_support::ErrorFileCapture;
using test_support::LogCapture;
using test_support::TempFile;

namespace {

// The first row fixes the column count, so the list must not be empty and later rows must not be
// longer than the first.
DMatrix make(std::initializer_list<std::initializer_list<double>> rows) {
    DMatrix m;
    m.Create(static_cast<int>(rows.size()), static_cast<int>(rows.begin()->size()), 0);
    int i = 1;
    for (const auto& r : rows) {
        int j = 1;
        for (double v : r) m(i, j++) = v;
        ++i;
    }
    return m;
}

// Elements lie between -1 and 1 and are drawn row by row from a fixed seed, so a failure can be
// repeated.
DMatrix random_matrix(int rows, int columns, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    DMatrix m;
    m.Create(rows, columns, 0);
    for (int i = 1; i <= rows; ++i)
        for (int j = 1; j <= columns; ++j) m(i, j) = u(gen);
    return m;
}

// Element (i, j) of op(A) op(B), summed naively in long double.
double reference(const DMatrix& a, bool ta, const DMatrix& b, bool tb, int i, int j) {
    // The sum runs over the rows of A when A is transposed, otherwise over its columns.
    int inner = ta ? a.rows() : a.columns();
    long double s = 0;
    // The cast applies to the factor from A, so the products as well as the sum are formed in long
    // double, and rounding to double happens once, at the return.
    for (int k = 1; k <= inner; ++k) s += (long double)(ta ? a(k, i) : a(i, k)) * (tb ? b(j, k) : b(k, j));
    return static_cast<double>(s);
}

template <class F>
std::string raised(F f) {
    // The captures stay alive through f() and the handler; an empty result means no RTException,
    // which one test below expects on purpose.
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

TEST(DMatrix, SumsOfDifferentShapesArePadded) {
    DMatrix a = make({{1, 2, 3}, {4, 5, 6}});
    DMatrix b = make({{10, 20}, {30, 40}, {50, 60}});
    // The sum of 2 x 3 and 3 x 2 is 3 x 3. An element that one operand lacks counts as 0: (1, 3)
    // comes from a alone, (3, 1) from b alone, and (3, 3) from neither.
    a.add_mat(b);
    ASSERT_EQ(a.rows(), 3);
    ASSERT_EQ(a.columns(), 3);
    EXPECT_EQ(a(1, 1), 11);
    EXPECT_EQ(a(1, 3), 3);
    EXPECT_EQ(a(3, 1), 50);
    EXPECT_EQ(a(3, 3), 0);

    DMatrix c = make({{1, 2}, {3, 4}});
    c.sub_mat(make({{1, 1, 1}}));
    EXPECT_EQ(c(1, 3), -1);
    EXPECT_EQ(c(2, 2), 4);
    // Element (1, 1) is 1 - 1 = 0 after the subtraction, so 10 times 1 leaves 10; the larger shape
    // of c stays.
    c.add_scaled(make({{1}}), 10);
    EXPECT_EQ(c(1, 1), 10);

    DMatrix p = make({{2, 2}, {2, 2}});
    // Padding also holds for the product: p has no third row or column, so those elements are 0 *
    // 3 = 0.
    p.mul_elements(make({{3, 3, 3}, {3, 3, 3}, {3, 3, 3}}));
    ASSERT_EQ(p.rows(), 3);
    EXPECT_EQ(p(2, 2), 6);
    EXPECT_EQ(p(1, 3), 0);
    EXPECT_EQ(p(3, 3), 0);
    DMatrix q = make({{6, 8}});
    q.div_elements(make({{2, 4}}));
    EXPECT_EQ(q(1, 2), 2);
}

TEST(DMatrix, SetSumReadsAInsideTheFormerShape) {
    DMatrix a = make({{1, 2}, {3, 4}});
    DMatrix b = make({{10, 20}, {30, 40}});
    DMatrix s = make({{0, 0}, {0, 0}});
    s.set_sum_scaled(a, b, 2);
    // 4 + 2 * 40 = 84.
    EXPECT_EQ(s(2, 2), 84);
    DMatrix wide = make({{1, 1, 1}});
    s.set_sum(a, wide);   // 2 x 2 becomes 2 x 3: A inside 2 x 2, B inside 1 x 3
    ASSERT_EQ(s.columns(), 3);
    EXPECT_EQ(s(1, 1), 2);
    EXPECT_EQ(s(1, 3), 1);
    EXPECT_EQ(s(2, 3), 0);
    EXPECT_EQ(s(2, 2), 4);
    a.set_sum(a, b);   // this matrix as A with equal shapes works in place
    EXPECT_EQ(a(2, 1), 33);
}

TEST(DMatrix, ProductShapesAreCheckedBeforeOverlap) {
    DMatrix a = make({{1, 2, 3}, {4, 5, 6}});
    DMatrix b = make({{1, 2, 3}, {4, 5, 6}});
    DMatrix c;
    EXPECT_EQ(raised([&] { c.set_product(a, b); }), "MATRIX DIMENSION ERROR");
    // Here the shapes do not match and the target is an operand as well; the shape message must
    // win.
    EXPECT_EQ(raised([&] { a.set_product(a, a); }), "MATRIX DIMENSION ERROR");
    DMatrix sq = make({{1, 2}, {3, 4}});
    // A square matrix passes the shape check, so the overlap is what gets reported.
    EXPECT_EQ(raised([&] { sq.set_product(sq, sq); }), "MATRIX OVERWRITE");
    EXPECT_EQ(raised([&] { sq.set_product_tn(sq, sq); }), "MATRIX OVERWRITE");
    EXPECT_EQ(raised([&] { sq.set_product_nt(sq, sq); }), "MATRIX OVERWRITE");
    // A B^T needs equal column counts, and here they are 3 and 2.
    EXPECT_EQ(raised([&] { c.set_product_nt(a, sq); }), "MATRIX DIMENSION ERROR");
    EXPECT_EQ(raised([&] { c.set_elements_product(sq, sq); }), "");
    EXPECT_EQ(raised([&] { sq.set_elements_product(sq, c); }), "MATRIX OVERWRITE");
    EXPECT_EQ(raised([&] { c.set_elements_product(a, a); }), "MATRIX DIMENSION ERROR");
    DMatrix wrong;
    wrong.Create(3, 3, 0);
    EXPECT_EQ(raised([&] { wrong.set_product_into(a, sq); }), "MATRIX DIMENSION ERROR");
}

TEST(DMatrix, FourProductFormsAgreeWithAReference) {
    DMatrix a = random_matrix(4, 3, 1);
    DMatrix b = random_matrix(3, 5, 2);
    DMatrix a2 = random_matrix(4, 5, 3);
    DMatrix r;
    r.set_product(a, b);
    ASSERT_EQ(r.rows(), 4);
    ASSERT_EQ(r.columns(), 5);
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 5; ++j) EXPECT_EQ(r(i, j), reference(a, false, b, false, i, j));
    DMatrix into;
    // set_product_into is given a target that already has the shape of the product, 4 x 5.
    into.Create(4, 5, 0);
    into.set_product_into(a, b);
    DMatrix tn;
    tn.set_product_tn(a, a2);   // 3 x 5
    DMatrix nt;
    nt.set_product_nt(a2, a2);   // 4 x 4
    DMatrix g;
    g.set_gram(a);   // 3 x 3
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 5; ++j) EXPECT_NEAR(into(i, j), r(i, j), 1e-15);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 5; ++j) EXPECT_EQ(tn(i, j), reference(a, true, a2, false, i, j));
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) EXPECT_NEAR(nt(i, j), reference(a2, false, a2, true, i, j), 1e-15);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_EQ(g(i, j), reference(a, true, a, false, i, j));
    // a is 4 x 3 and becomes the 3 x 3 result, so its elements must not be overwritten while they
    // are still read.
    a.set_gram(a);   // the operand may be this matrix: the result is the same
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_EQ(a(i, j), g(i, j));
}

TEST(DMatrix, ExtendedSumsKeepWhatDoubleSumsLose) {
    // Doubles near 1e16 are 2 apart, so 1e16 + 1 rounds back to 1e16 and a double sum ends at 0.
    // An extended sum keeps the 1.
    DMatrix a = make({{1e16, 1, -1e16}});
    DMatrix b = make({{1}, {1}, {1}});
    DMatrix r;
    r.set_product(a, b);
    EXPECT_EQ(r(1, 1), 1);
    DMatrix bt = make({{1, 1, 1}});
    r.set_product_nt(a, bt);   // A B^T sums in double: the 1 is lost
    EXPECT_EQ(r(1, 1), 0);
    DMatrix empty_inner;
    empty_inner.Create(2, 0, 0);
    DMatrix empty_rows;
    empty_rows.Create(0, 3, 0);
    // 2 x 0 times 0 x 3 is a 2 x 3 matrix of empty sums, so its elements are 0.
    r.set_product(empty_inner, empty_rows);
    EXPECT_EQ(r.rows(), 2);
    EXPECT_EQ(r(2, 3), 0);
}

TEST(DMatrix, SubmatricesMustFit) {
    DMatrix m;
    m.Create(3, 3, 0);
    DMatrix s = make({{1, 2}, {3, 4}});
    // The last two arguments are the row and column that receive s(1, 1), so s covers rows and
    // columns 2 to 3.
    m.set_submatrix(s, 2, 2);
    EXPECT_EQ(m(2, 2), 1);
    EXPECT_EQ(m(3, 3), 4);
    m.add_submatrix(s, 2, 2);
    // set_submatrix put 3 here and add_submatrix adds another 3.
    EXPECT_EQ(m(3, 2), 6);
    DMatrix before;
    before.assign(m);
    // Starting at row 3, s would need a row 4; row 0 is refused as well, since indices start at 1.
    EXPECT_EQ(raised([&] { m.set_submatrix(s, 3, 2); }), "Submatrix overrun");
    EXPECT_EQ(raised([&] { m.add_submatrix(s, 0, 1); }), "Submatrix overrun");
    // The bounds are checked before anything is written, so a refused call leaves m as it was.
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_EQ(m(i, j), before(i, j));
}

TEST(DMatrix, ClosedFormSolvesAndSingularSystems) {
    double x = 7, y = 8;
    // The determinant is 1 * 4 - 2 * 2 = 0: the result is 0 and x and y keep their values.
    EXPECT_EQ(solve2_values(x, y, 1, 2, 2, 4, 1, 1), 0);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 8);
    // 2x + y = 3 and x + 3y = 5 have determinant 5, so x = (9 - 5) / 5 = 0.8 and y = (10 - 3) / 5
    // = 1.4.
    EXPECT_EQ(solve2_values(x, y, 2, 1, 1, 3, 3, 5), 1);
    EXPECT_DOUBLE_EQ(x, 0.8);
    EXPECT_DOUBLE_EQ(y, 1.4);
    const double r1[2] = {2, 1}, r2[2] = {1, 3}, b2[2] = {3, 5};
    double x2[2];
    EXPECT_EQ(solve2_rows(x2, r1, r2, b2), 1);
    EXPECT_DOUBLE_EQ(x2[1], 1.4);

    DMatrix a = make({{4, -2, 1}, {3, 6, -4}, {2, 1, 8}});
    double x1, x3;
    ASSERT_EQ(a.solve3(x1, x2[0], x3, 12, -25, 32), 1);   // solution (1, -2, 4)
    EXPECT_NEAR(x1, 1, 1e-14);
    EXPECT_NEAR(x2[0], -2, 1e-14);
    EXPECT_NEAR(x3, 4, 1e-14);
    DMatrix s4 = make({{2, 0, 0, 1}, {0, 3, 0, 0}, {1, 0, 4, 0}, {0, 0, 1, 5}});
    double y1, y2, y3, y4;
    ASSERT_EQ(s4.solve4_values(y1, y2, y3, y4, 3, 3, 5, 6), 1);   // solution (1, 1, 1, 1)
    for (double v : {y1, y2, y3, y4}) EXPECT_NEAR(v, 1, 1e-14);
    DMatrix sing = make({{1, 2, 3}, {2, 4, 6}, {1, 0, 1}});
    x1 = 5;
    // Row 2 is twice row 1, so there is no unique solution, and x1 must still hold the 5 set just
    // before.
    EXPECT_EQ(sing.solve3(x1, x2[0], x3, 1, 2, 3), 0);
    EXPECT_EQ(x1, 5);
    DMatrix small = make({{1, 2}, {3, 4}});
    EXPECT_EQ(raised([&] { small.solve3(x1, x2[0], x3, 1, 2, 3); }), "MATRIX DIMENSION ERROR");
}

TEST(DMatrix, DeterminantsByExpansionAgreeWithLapackFactors) {
    DMatrix id;
    id.Create(4, 4, 0);
    id.set_diag(0, 1);
    EXPECT_EQ(id.determinant(), 1);
    DMatrix twin = make({{1, 2, 3, 4}, {5, 6, 7, 8}, {1, 2, 3, 4}, {0, 1, 0, 1}});
    // Rows 1 and 3 are equal, and the expansion must cancel to exactly 0.
    EXPECT_EQ(twin.determinant(), 0);
    for (int n : {1, 2, 3, 4, 5, 6}) {
        DMatrix m = random_matrix(n, n, 10 + n);
        double det = m.determinant();
        if (n == 4) {
            // det4 reads the 16 elements straight from the storage, row after row.
            EXPECT_NEAR(det4(m.storage()), det, 1e-14);
        }
        DMatrix f;
        // The factoring overwrites its matrix, so it gets a copy of m.
        f.assign(m);
        LVector pivots;
        ASSERT_EQ(f.lapack_lu_factor(pivots), 0);
        double lu = 1;
        // The determinant is the product of the diagonal of U, with one change of sign for each
        // row exchange; pivots[i] != i marks an exchange.
        for (int i = 1; i <= n; ++i) lu *= pivots[i] != i ? -f(i, i) : f(i, i);
        EXPECT_NEAR(det, lu, 1e-13) << n;
    }
    // 1 * (50 - 48) - 2 * (40 - 42) + 3 * (32 - 35) = 2 + 4 - 9 = -3.
    EXPECT_EQ(det3(1, 2, 3, 4, 5, 6, 7, 8, 10), -3);
    EXPECT_EQ(raised([&] { make({{1, 2}}).determinant(); }), "MATRIX DIMENSION ERROR");
}

TEST(DMatrix, LapackFactorSizesItsPivots) {
    DMatrix m = make({{1, 2}, {3, 4}, {5, 6}});
    LVector pivots;
    EXPECT_EQ(m.lapack_lu_factor(pivots), 0);
    // A 3 x 2 matrix has min(3, 2) = 2 pivots.
    EXPECT_EQ(pivots.length(), 2);
    EXPECT_EQ(pivots[1], 3);   // the row of largest magnitude in column 1
    DMatrix zero = make({{0, 0}, {0, 0}});
    EXPECT_EQ(zero.lapack_lu_factor(pivots), 1);   // U(1, 1) is exactly zero
    DMatrix empty;
    EXPECT_EQ(empty.lapack_lu_factor(pivots), 0);
    // The pivots of the previous factoring must not remain: an empty matrix sets the length to 0.
    EXPECT_EQ(pivots.length(), 0);
}

TEST(DMatrix, InPlaceOperations) {
    DMatrix m;
    m.Create(2, 2, 3);   // one spare row
    m.fill(-2);
    m.mul_const(3);   // every stored element
    // Index 5 is column 2 of the spare third row, 2 * 2 + 1 counted from 0. It shows which
    // operations reach beyond the 2 x 2 block: mul_const and negate_values do, abs_values does
    // not.
    EXPECT_EQ(m.storage()[5], -6);
    m.abs_values();   // the I x J block only
    EXPECT_EQ(m(2, 2), 6);
    EXPECT_EQ(m.storage()[5], -6);
    m.negate_values();
    EXPECT_EQ(m.storage()[5], 6);
    // Both diagonal elements are -6 now, so the result is 0.5 * 36 = 18.
    EXPECT_EQ(m.diag_product(0.5), 18);
    // Two elements give 36 + 36; with 1 as the second argument one of them is left out.
    EXPECT_EQ(m.row_norm2(1, 0), 72);
    EXPECT_EQ(m.row_norm2(1, 1), 36);

    DMatrix t = make({{1, 2}, {3, 4}});
    t.symmetrize();
    // Each pair across the diagonal is replaced by its mean, (2 + 3) / 2.
    EXPECT_EQ(t(1, 2), 2.5);
    EXPECT_EQ(t(2, 1), 2.5);
    DMatrix u = make({{1, 2}, {3, 4}});
    u.transpose();
    EXPECT_EQ(u(1, 2), 3);
    DMatrix v;
    v.set_transpose(u);
    EXPECT_EQ(v(1, 2), 2);
    // Row and column 1 are cleared and the diagonal element becomes 9; the rest of u, here 4,
    // stays.
    u.set_unit_row_column(1, 9);
    EXPECT_EQ(u(1, 1), 9);
    EXPECT_EQ(u(1, 2), 0);
    EXPECT_EQ(u(2, 1), 0);
    EXPECT_EQ(u(2, 2), 4);
    DMatrix wide = make({{1, 2, 3}});
    EXPECT_EQ(raised([&] { wide.transpose(); }), "MATRIX DIMENSION ERROR");
    EXPECT_EQ(raised([&] { wide.symmetrize(); }), "MATRIX DIMENSION ERROR");
    EXPECT_EQ(raised([&] { v.set_transpose(wide); }), "MATRIX DIMENSION ERROR");
}

TEST(DMatrix, ElementsPrintAsNumberTexts) {
    TempFile file;
    DMatrix m = make({{1.5, -2}});
    m.print_plain(file.get(), "D", 3);
    BString a, b;
    format_number(a, 3, false, false, 1.5);
    format_number(b, 3, false, false, -2);
    // Each number is preceded by one space and shown with the 3 digits that print_plain was given.
    EXPECT_EQ(file.text(), std::string("D\n ") + a.c_str() + " " + b.c_str() + "\n");
}

TEST(DMatrix, MatrixVectorProductsResizeAndAccumulate) {
    DMatrix m = make({{1, 2}, {3, 4}, {5, 6}});
    DVector x;
    x.push2(1, 1);
    DVector y;
    for (int i = 0; i < 5; ++i) y.push(99);
    // y has 5 elements and must shrink to the 3 rows of m; the old 99s are overwritten, not added
    // to.
    m.times_vector(y, x);
    ASSERT_EQ(y.length(), 3);
    EXPECT_EQ(y[3], 11);
    y.resize(2, 0);   // element 3 still holds 11 in the storage
    y[1] = 100;
    // The sums are 3, 7 and 11. The first two are added to 100 and 7; the third element is new, so
    // the leftover 11 in the storage must not be counted, or it would become 22.
    m.add_times_vector(y, x);
    ASSERT_EQ(y.length(), 3);
    EXPECT_EQ(y[1], 103);
    EXPECT_EQ(y[2], 14);
    EXPECT_EQ(y[3], 11) << "a new element receives the sum alone";
    m.sub_times_vector(y, x);
    EXPECT_EQ(y[3], 0);
    DVector wrong;
    wrong.push(1);
    EXPECT_EQ(raised([&] { m.times_vector(y, wrong); }), "MATRIX DIMENSION ERROR");
    // The transposed product needs one element of x for each of the 3 rows, and x has 2.
    EXPECT_EQ(raised([&] { m.transpose_times_vector(y, x); }), "MATRIX DIMENSION ERROR");

    DMatrix s = make({{1, 2}, {3, 4}});
    DVector t;
    s.transpose_times_vector(t, x);
    // Column 1 gives 1 + 3 = 4 and column 2 gives 2 + 4 = 6; adding once more doubles them and
    // subtracting brings them back.
    EXPECT_EQ(t[1], 4);
    EXPECT_EQ(t[2], 6);
    s.add_transpose_times_vector(t, x);
    EXPECT_EQ(t[2], 12);
    s.sub_transpose_times_vector(t, x);
    EXPECT_EQ(t[1], 4);
    // Row 2 still needs the old x[1], so the result cannot be stored element by element without a
    // copy: 3 * 1 + 4 * 1 = 7.
    s.times_vector(x, x);   // the result may be the operand
    EXPECT_EQ(x[1], 3);
    EXPECT_EQ(x[2], 7);
}

TEST(DMatrix, NestedProductsTakeMembersAsRows) {
    DMatrix m = make({{1, 2}, {3, 4}});
    DVector2 x;
    x.push_empty();
    x[1].push3(1, 2, 3);
    x.push_empty();
    x[2].push2(10, 20);   // shorter than member 1: its third element counts as 0
    DVector2 y;
    m.times_nested(y, x);
    ASSERT_EQ(y.length(), 2);
    ASSERT_EQ(y[1].length(), 3);
    // Member i of the result takes the length of member i of x. Row 2 of the product is therefore
    // cut to two elements: 3 * 2 + 4 * 20 = 86 is the last one.
    ASSERT_EQ(y[2].length(), 2);
    EXPECT_EQ(y[1][1], 21);
    EXPECT_EQ(y[1][3], 3);
    EXPECT_EQ(y[2][2], 86);
    m.transpose_times_nested(y, x);
    // With the transpose, column 1 of m gives the weights 1 and 3: 1 * 1 + 3 * 10 = 31.
    EXPECT_EQ(y[1][1], 31);
    EXPECT_EQ(y[2][2], 84);
}

TEST(DMatrix, ScalingRowDotsAndVectorSolves) {
    DMatrix m = make({{1, 2}, {3, 4}});
    DVector v;
    v.push2(10, 100);
    m.scale_rows(v);
    EXPECT_EQ(m(2, 1), 300);
    m.scale_columns(v);
    // Row scaling made this element 2 * 10 = 20, and column scaling multiplies it by 100.
    EXPECT_EQ(m(1, 2), 2000);
    DMatrix r = make({{1, 2, 3, 4}});
    DVector w;
    w.push3(5, 6, 7);
    // The first 1 is the row number; the other two are offsets counted from 0 into the row and
    // into w, and 2 is the number of terms.
    EXPECT_EQ(r.row_dot(1, 1, w, 1, 2), 2 * 6 + 3 * 7);

    DMatrix a = make({{2, 1}, {1, 3}});
    DVector b, x;
    b.push2(3, 5);
    ASSERT_EQ(a.solve2_vector(x, b), 1);
    EXPECT_DOUBLE_EQ(x[1], 0.8);
    DMatrix a3 = make({{4, -2, 1}, {3, 6, -4}, {2, 1, 8}});
    DPoint3 p;
    // The point on the right carries b in x, y and z, and p receives the solution (1, -2, 4) in
    // the same order.
    ASSERT_EQ(a3.solve3_point(p, DPoint3{12, -25, 32}), 1);
    EXPECT_NEAR(p.y, -2, 1e-14);
    DPoint3 q;
    ASSERT_EQ(solve3_rows(q, DPoint3{4, -2, 1}, DPoint3{3, 6, -4}, DPoint3{2, 1, 8}, DPoint3{12, -25, 32}), 1);
    EXPECT_NEAR(q.z, 4, 1e-14);
    DVector b3;
    b3.push3(12, -25, 32);
    // x still has two elements from solve2_vector and must grow to three here, then to four in
    // solve4 below.
    ASSERT_EQ(a3.solve3_vector(x, b3), 1);
    EXPECT_NEAR(x[3], 4, 1e-14);
    EXPECT_EQ(det3_points(DPoint3{1, 0, 0}, DPoint3{0, 1, 0}, DPoint3{0, 0, 1}), 1);
    EXPECT_EQ(det3_points(DPoint3{1, 2, 3}, DPoint3{4, 5, 6}, DPoint3{7, 8, 10}), -3);
    DMatrix a4 = make({{2, 0, 0, 1}, {0, 3, 0, 0}, {1, 0, 4, 0}, {0, 0, 1, 5}});
    DVector b4;
    b4.push4(3, 3, 5, 6);
    ASSERT_EQ(a4.solve4(x, b4), 1);
    EXPECT_NEAR(x[4], 1, 1e-14);
}
