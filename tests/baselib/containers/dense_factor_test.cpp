/*
 * Checks inversion, LU factoring and solving, and the eigenvalue routines of the dense matrix.
 * Small matrices have answers known by hand, while random ones are checked by multiplying back or
 * by comparison with LAPACK. Several routines overwrite the matrix they work on, so tests first
 * assign a copy and keep the original for the check. Vectors of pivots tie the factoring calls to
 * the solves that follow: a solve needs the factors and the pivots of the same factoring.
 */
#include <gtest/gtest.h>
#include <lapacke.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "baselib/containers/dense_matrix.h"
#include "baselib/containers/dvector.h"
#include "baselib/containers/integer_vectors.h"
#include "baselib/numerics/ran_table.h"
#include "baselib/containers/work_pools.h"
#include "support/capture.h"

using test_support::ErrorFileCapture;
using test_support::LogCapture;

namespace {

// The column count comes from the first row, so there must be at least one row and the others must
// not be longer. Indices start at 1.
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

// The seed is fixed, so the matrix is the same in each run with the same library. The symmetric
// form draws the upper triangle and mirrors it; a positive diagonal shift moves the eigenvalues
// up, away from zero.
DMatrix random_matrix(int n, unsigned seed, bool symmetric, double diagonal = 0) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    DMatrix m;
    m.Create(n, n, 0);
    for (int i = 1; i <= n; ++i)
        for (int j = symmetric ? i : 1; j <= n; ++j) {
            m(i, j) = u(gen) + (i == j ? diagonal : 0);
            if (symmetric) m(j, i) = m(i, j);
        }
    return m;
}

DVector vec(std::initializer_list<double> values) {
    DVector v;
    for (double x : values) v.push(x);
    return v;
}

template <class F>
std::string raised(F f) {
    // Declared before the try block, the captures last through f() and the handler. The empty
    // string stands for a call that threw no RTException.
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

TEST(DMatrixFactor, GaussJordanInverts) {
    WorkPool& pool = current_work_pool();
    // The zero diagonal forces a row exchange; this matrix is its own inverse.
    DMatrix swap = make({{0, 1}, {1, 0}});
    EXPECT_EQ(swap.invert(pool), 1);
    EXPECT_EQ(swap(1, 2), 1);
    EXPECT_EQ(swap(1, 1), 0);
    // Row 2 is twice row 1, so elimination leaves a zero pivot, reported by the result 0.
    DMatrix singular = make({{1, 2}, {2, 4}});
    EXPECT_EQ(singular.invert(pool), 0);
    DMatrix four = make({{4}});
    EXPECT_EQ(four.invert(pool), 1);
    EXPECT_EQ(four(1, 1), 0.25);
    DMatrix zero = make({{0}});
    EXPECT_EQ(zero.invert(pool), 0);
    // NaN must be reported as not invertible instead of spreading into a result marked as good.
    DMatrix nan = make({{NAN, 1}, {1, NAN}});
    EXPECT_EQ(nan.invert(pool), 0);

    DMatrix a = random_matrix(6, 3, false, 2);
    DMatrix inverse;
    // invert works in place, so a is kept for the product check.
    inverse.assign(a);
    ASSERT_EQ(inverse.invert(pool), 1);
    DMatrix product;
    product.set_product(a, inverse);
    // The comparison i == j turns into 1 or 0, the element of the identity matrix.
    for (int i = 1; i <= 6; ++i)
        for (int j = 1; j <= 6; ++j) EXPECT_NEAR(product(i, j), i == j, 1e-13) << i << "," << j;
}

TEST(DMatrixFactor, CroutFactorPivotsAndReportsZeroPivots) {
    DMatrix a = make({{0, 1}, {1, 0}});
    DVector scale;
    LVector pivots;
    // The result is the sign of the row permutation: one exchange gives -1. pivots[1] = 2 records
    // that row 1 was exchanged with row 2.
    EXPECT_EQ(a.lu_factor(scale, pivots), -1.0);
    EXPECT_EQ(pivots[1], 2);
    DMatrix zero_row = make({{1, 2}, {0, 0}});
    // A row of zeros gives 0, and so does an empty matrix.
    EXPECT_EQ(zero_row.lu_factor(scale, pivots), 0.0);
    DMatrix empty;
    EXPECT_EQ(empty.lu_factor(scale, pivots), 0.0);
    DVector x, b;
    EXPECT_EQ(empty.solve(x, b, pivots), 0);

    LogCapture log;
    DMatrix singular = make({{1, 2}, {2, 4}});
    // The start value -1 shows that solve writes the column number itself: 2 here, and 0 for the
    // regular matrix below.
    int zero = -1;
    b = vec({1, 2});
    // A zero pivot does not make solve fail: it is replaced by 1e-20, logged, and the result is
    // still 1. A caller that must know about it has to look at the last argument.
    EXPECT_EQ(singular.solve(x, b, pivots, &zero), 1);   // the specified result stays
    EXPECT_EQ(zero, 2);
    EXPECT_NE(log.text().find("DMatrix::lu_factor: zero pivot in column 2 of 2 replaced by 1e-20"),
              std::string::npos);
    DMatrix regular = make({{2, 1}, {1, 3}});
    EXPECT_EQ(regular.solve(x, b, pivots, &zero), 1);
    EXPECT_EQ(zero, 0);
}

TEST(DMatrixFactor, LuSolveLeavesTheRightHandSideAlone) {
    // With the identity as factors only the pivots act: exchange 1 with 2, then 2 with itself, so
    // (1, 2) becomes (2, 1).
    DMatrix lu = make({{1, 0}, {0, 1}});
    LVector pivots;
    pivots.push2(2, 2);
    DVector b = vec({1, 2});
    DVector x;
    lu.lu_solve(x, b, pivots);
    EXPECT_EQ(b[1], 1);
    EXPECT_EQ(b[2], 2);
    EXPECT_EQ(x[1], 2);
    EXPECT_EQ(x[2], 1);
    lu.lu_solve(b, b, pivots);   // in place: the solution in b
    EXPECT_EQ(b[1], 2);
    EXPECT_EQ(b[2], 1);
    DVector short_b = vec({1});
    EXPECT_EQ(raised([&] { lu.lu_solve(x, short_b, pivots); }), "MATRIX DIMENSION ERROR");
}

TEST(DMatrixFactor, LapackSolveAgreesWithCrout) {
    DMatrix a = make({{4, -2, 1}, {3, 6, -4}, {2, 1, 8}});
    DVector b = vec({12, -25, 32});
    DMatrix crout;
    // Both factorings overwrite their matrix, so each gets a copy and a stays whole for the
    // transposed check.
    crout.assign(a);
    DVector x;
    LVector pivots;
    ASSERT_EQ(crout.solve(x, b, pivots), 1);
    DMatrix f;
    f.assign(a);
    LVector lapack_pivots;
    ASSERT_EQ(f.lapack_lu_factor(lapack_pivots), 0);
    DVector y;
    // lapack_lu_solve replaces the right-hand side by the solution, so y starts as a copy of b.
    y.assign(b);
    ASSERT_EQ(f.lapack_lu_solve(y, lapack_pivots, 'N'), 0);
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(y[i], x[i], 1e-12) << i;
    // The exact solution is (1, -2, 4): the first row gives 4 + 4 + 4 = 12.
    EXPECT_NEAR(x[2], -2, 1e-12);
    // the transposed solve: A^T z = b
    DVector z;
    z.assign(b);
    // The factors and pivots of the plain solve serve the transposed one too; multiplying by the
    // transpose of a must return b.
    ASSERT_EQ(f.lapack_lu_solve(z, lapack_pivots, 'T'), 0);
    DVector back;
    a.transpose_times_vector(back, z);
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(back[i], b[i], 1e-12);
    // the same solve in place through solve with x = b
    DMatrix again;
    again.assign(a);
    DVector inplace;
    inplace.assign(b);
    ASSERT_EQ(again.solve(inplace, inplace, pivots), 1);
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(inplace[i], x[i], 1e-12);
}

TEST(DMatrixFactor, JacobiFindsEveryEigenpair) {
    WorkPool& pool = current_work_pool();
    DMatrix diagonal = make({{3, 0, 0}, {0, -1, 0}, {0, 0, 2}});
    DVector d;
    DMatrix v;
    // A diagonal matrix needs no rotation, so the result is 0, the eigenvalues stay in diagonal
    // order, unsorted, and the vectors are the identity.
    EXPECT_EQ(diagonal.jacobi_eigen(d, v, pool), 0);
    EXPECT_EQ(d[1], 3);
    EXPECT_EQ(d[2], -1);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_EQ(v(i, j), i == j);

    DMatrix a = random_matrix(5, 8, true);
    DMatrix work;
    work.assign(a);
    EXPECT_GT(work.jacobi_eigen(d, v, pool), 0);
    DVector column, image;
    for (int k = 1; k <= 5; ++k) {
        // Eigenvector k is column k of v and belongs to d[k]; each pair must satisfy A x = d x.
        v.get_column(column, k, 0);
        a.times_vector(image, column);
        for (int i = 1; i <= 5; ++i) EXPECT_NEAR(image[i], d[k] * column[i], 1e-12) << k;
    }
}

TEST(DMatrixFactor, InverseSquareRoot) {
    WorkPool& pool = current_work_pool();
    DMatrix d = make({{4, 0}, {0, 9}});
    DMatrix r;
    // With the argument 1 the result is the inverse square root: 4 gives 1/2 and 9 gives 1/3.
    ASSERT_EQ(r.set_inverse(d, 1, pool), 1);
    EXPECT_NEAR(r(1, 1), 0.5, 1e-15);
    EXPECT_NEAR(r(2, 2), 1.0 / 3, 1e-15);
    EXPECT_NEAR(r(1, 2), 0, 1e-15);
    DMatrix z = make({{4, 0}, {0, 0}});
    // An eigenvalue of 0 has no inverse root, so the result is 0. In the 1 x 1 case below the
    // matrix is still set to 1.
    EXPECT_EQ(r.set_inverse(z, 1, pool), 0);
    DMatrix one = make({{0}});
    EXPECT_EQ(r.set_inverse(one, 1, pool), 0);
    EXPECT_EQ(r(1, 1), 1);

    DMatrix spd = random_matrix(4, 9, true, 4);
    DMatrix root;
    ASSERT_EQ(root.set_inverse(spd, 1, pool), 1);
    DMatrix t1, t2;
    // The root R of the inverse satisfies R R A = I, which tests it without knowing its elements.
    t1.set_product(root, root);
    t2.set_product(t1, spd);
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) EXPECT_NEAR(t2(i, j), i == j, 1e-12);
    spd.set_inverse(spd, 1, pool);   // A may be this matrix
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) EXPECT_NEAR(spd(i, j), root(i, j), 1e-14);
    EXPECT_EQ(raised([&] { root.set_inverse(make({{1, 2}}), 1, pool); }), "MATRIX DIMENSION ERROR");
}

TEST(DMatrixFactor, PowerIterationFindsTheDominantEigenvalue) {
    DMatrix d = make({{1, 0}, {0, 3}});
    DVector x, y;
    RanTable random;
    random.seed(5);
    EXPECT_NEAR(d.power_eigen(x, y, random, 0, 1, 1e-12), 3, 1e-6);
    // With both integer arguments 0 the result is 0, not an eigenvalue.
    EXPECT_EQ(d.power_eigen(x, y, random, 0, 0, 1e-12), 0);
    DMatrix a = random_matrix(4, 12, true, 0);
    // Row 1 now has a diagonal of at least 9 and other elements of at most 1 in size, so one
    // eigenvalue is at least 6 while the others stay within 4. That gap makes the iteration
    // converge quickly.
    a(1, 1) += 10;   // one clearly dominant eigenvalue
    DVector ev;
    DMatrix v;
    DMatrix work;
    work.assign(a);
    work.jacobi_eigen(ev, v, current_work_pool());
    double largest = 0;
    for (int i = 1; i <= 4; ++i)
        if (std::fabs(ev[i]) > std::fabs(largest)) largest = ev[i];
    EXPECT_NEAR(a.power_eigen(x, y, random, 1, 0, 1e-14), largest, 1e-8);
}

TEST(DMatrixFactor, GeneralizedEigenpairsAgreeWithLapack) {
    // a small pair by hand: det(A - l B) = 2 l^2 - 8 l + 5
    DMatrix a = make({{2, 1}, {1, 3}});
    DMatrix b = make({{2, 0}, {0, 1}});
    DMatrix vectors;
    DVector d;
    ASSERT_EQ(vectors.gen_eigen(d, a, b), 1);
    EXPECT_NEAR(d[1], 2 - std::sqrt(6.0) / 2, 1e-14);
    EXPECT_NEAR(d[2], 2 + std::sqrt(6.0) / 2, 1e-14);

    const int n = 5;
    DMatrix big_a = random_matrix(n, 21, true, 0);
    // The shift by 3 pushes B towards positive definite, which dsygv needs.
    DMatrix big_b = random_matrix(n, 22, true, 3);
    ASSERT_EQ(vectors.gen_eigen(d, big_a, big_b), 1);
    // dsygv overwrites both of its matrices, so it works on copies.
    std::vector<double> la(big_a.storage(), big_a.storage() + n * n), lb(big_b.storage(), big_b.storage() + n * n);
    std::vector<double> w(n);
    ASSERT_EQ(LAPACKE_dsygv(LAPACK_ROW_MAJOR, 1, 'N', 'U', n, la.data(), n, lb.data(), n, w.data()), 0);
    // LAPACK returns rising values, gen_eigen rising moduli, so the reference is reordered before
    // the comparison.
    std::sort(w.begin(), w.end(), [](double p, double q) { return std::fabs(p) < std::fabs(q); });
    DVector column, left, right;
    for (int k = 1; k <= n; ++k) {
        EXPECT_NEAR(d[k], w[k - 1], 1e-12) << k;
        vectors.get_column(column, k, 0);
        // The vectors have Euclidean length 1; they are not scaled by B, as LAPACK's would be.
        EXPECT_NEAR(column.dot_serial(column, 0), 1, 1e-14);
        big_a.times_vector(left, column);
        big_b.times_vector(right, column);
        for (int i = 1; i <= n; ++i) EXPECT_NEAR(left[i], d[k] * right[i], 1e-12);
    }
    DMatrix identity;
    identity.Create(3, 3, 0);
    identity.set_diag(0, 1);
    DMatrix a3 = random_matrix(3, 30, true);
    DVector plain, negated;
    ASSERT_EQ(vectors.gen_eigen(plain, a3, identity), 1);
    identity.negate_values();
    ASSERT_EQ(vectors.gen_eigen(negated, a3, identity), 1);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(negated[k], -plain[k]);
    for (int k = 1; k < 3; ++k) EXPECT_LE(std::fabs(plain[k]), std::fabs(plain[k + 1]));

    DMatrix indefinite = make({{1, 0}, {0, -1}});
    EXPECT_EQ(vectors.gen_eigen(d, a, indefinite), 0);
    // a is 2 x 2 and identity 3 x 3; this message differs from the one the other routines raise.
    EXPECT_EQ(raised([&] { vectors.gen_eigen(d, a, identity); }), "Dimension Error");
}

TEST(DMatrixFactor, EigenPairsSortByModulusWithTheirColumns) {
    DMatrix v = make({{1, 2, 3}, {4, 5, 6}});
    DVector re = vec({3, 0, 1});
    DVector im = vec({4, 2, 0});
    // The moduli are 5, 2 and 1, so the pairs and the columns of v end in reverse order, and
    // column 1 becomes (3, 6).
    v.sort_eigen_pairs(re, im);
    EXPECT_EQ(re[1], 1);
    EXPECT_EQ(im[2], 2);
    EXPECT_EQ(re[3], 3);
    EXPECT_EQ(v(1, 1), 3);
    EXPECT_EQ(v(2, 3), 4);
}
