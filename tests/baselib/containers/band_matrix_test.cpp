/*
 * Checks a band matrix class by small cases whose results can be worked out by hand and by random
 * matrices compared with their own elements. The random matrices come from a seeded generator, so
 * a test calls it twice with one seed to hold both the original and a copy that factoring
 * overwrites. Indices run from 1, and loops over a row stay between column i - m1 and column i +
 * m2. Two routes are tested, factor with solve_factored and factor_pivot with solve, and a factor
 * call has to come before its solve.
 */
#include "baselib/containers/band_matrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>

#include "baselib/containers/dvector.h"
#include "support/capture.h"

using test_support::ErrorFileCapture;
using test_support::LogCapture;

namespace {

// A random band matrix with a dominant diagonal.
DBandMatrix random_band(int n, int m1, int m2, unsigned seed) {
    // The values are drawn row by row from a generator local to the call, so equal arguments give
    // equal matrices bit for bit. The diagonal lies between 3 and 5, the other band elements
    // between -1 and 1.
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    DBandMatrix b;
    b.create(n, m1, m2);
    for (int i = 1; i <= n; ++i)
        for (int j = std::max(1, i - m1); j <= std::min(n, i + m2); ++j) b.at(i, j) = i == j ? 4 + u(gen) : u(gen);
    return b;
}

// Returns the message of the RTException that f raises, or an empty string when it raises none.
// The two captures are in place before f runs, and the message is copied into the returned string
// while the exception still exists.
template <class F>
std::string raised(F f) {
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

TEST(DBandMatrix, WidthsAndIdentity) {
    DBandMatrix b;
    // A negative upper width takes the value of the lower one, so the width is 2 + 1 + 2 = 5. Band
    // storage keeps element (i, j) in column j - i + m1 + 1, which puts the diagonal in column 3
    // here.
    b.create(5, 2, -1);
    EXPECT_EQ(b.m1(), 2);
    EXPECT_EQ(b.m2(), 2);
    EXPECT_EQ(b.width(), 5);
    EXPECT_EQ(b.order(), 5);
    b.set_identity();
    EXPECT_EQ(b.band()(4, 3), 1);
    EXPECT_EQ(b.band()(4, 2), 0);
    b.resize(5, 1, 0);
    EXPECT_EQ(b.band().columns(), 2);
    b.release_all();
    EXPECT_EQ(b.width(), 0);
    EXPECT_EQ(b.order(), 0);
}

TEST(DBandMatrix, TransposeNeedsEqualBandwidths) {
    DBandMatrix b = random_band(4, 1, 2, 1);
    DBandMatrix t;
    EXPECT_EQ(raised([&] { t.transpose(b); }), "transpose unsymmetric band matrix");
    DBandMatrix s = random_band(5, 2, 2, 2);
    t.transpose(s);
    for (int i = 1; i <= 5; ++i)
        for (int j = std::max(1, i - 2); j <= std::min(5, i + 2); ++j) EXPECT_EQ(t.at(i, j), s.at(j, i));
    // The same seed makes u equal to s, so transposing u onto itself must give what t received
    // from a separate source. Values are only moved, hence the exact comparison.
    DBandMatrix u = random_band(5, 2, 2, 2);
    u.transpose(u);
    for (int i = 1; i <= 5; ++i)
        for (int j = std::max(1, i - 2); j <= std::min(5, i + 2); ++j) EXPECT_EQ(u.at(i, j), t.at(i, j));
}

TEST(DBandMatrix, UnpivotedFactorsMultiplyBackToTheMatrix) {
    const int n = 7, m1 = 2, m2 = 1;
    DBandMatrix a = random_band(n, m1, m2, 3);
    DBandMatrix f = random_band(n, m1, m2, 3);
    int zero = -1;
    EXPECT_EQ(f.factor(&zero), 1);
    EXPECT_EQ(zero, 0);
    // L has its diagonal, U is unit upper: A(i, j) = sum_p L(i, p) U(p, j)
    for (int i = 1; i <= n; ++i)
        for (int j = std::max(1, i - m1); j <= std::min(n, i + m2); ++j) {
            double sum = 0;
            // The sum covers just the p where both factors lie within the band. For i = 4, j = 3
            // it runs from max(1, 2, 2) = 2 to 3: f(4, 2) * f(2, 3) + f(4, 3) * 1. The unit
            // diagonal of U is not stored, because f.at(j, j) holds that of L.
            for (int p = std::max({1, i - m1, j - m2}); p <= std::min(i, j); ++p)
                sum += f.at(i, p) * (p == j ? 1 : f.at(p, j));
            EXPECT_NEAR(sum, a.at(i, j), 1e-14) << i << "," << j;
        }
    DBandMatrix empty;
    EXPECT_EQ(empty.factor(), 0);
}

TEST(DBandMatrix, ZeroPivotsAreReplacedAndReported) {
    LogCapture log;
    DBandMatrix one;
    // The single element is left at the zero that create gives it, so the first pivot is already
    // zero.
    one.create(1, 0, 0);
    int zero = 0;
    EXPECT_EQ(one.factor_pivot(&zero), 1.0);
    EXPECT_EQ(one.band()(1, 1), 1e-20);
    EXPECT_EQ(zero, 1);
    EXPECT_NE(log.text().find("DBandMatrix::factor_pivot: zero pivot in row 1 of 1 replaced by 1e-20"),
              std::string::npos);

    DBandMatrix singular;   // second row equals the first
    singular.create(2, 1, 1);
    // Eliminating without interchanges gives L(1, 1) = 1 and U(1, 2) = 1, then L(2, 2) = 1 - 1 * 1
    // = 0, so row 2 is the one reported.
    singular.at(1, 1) = singular.at(1, 2) = singular.at(2, 1) = singular.at(2, 2) = 1;
    EXPECT_EQ(singular.factor(&zero), 1);
    EXPECT_EQ(zero, 2);
    EXPECT_NE(log.text().find("DBandMatrix::factor: zero pivot in row 2 of 2"), std::string::npos);
}

// The matrix [[0, 1], [1, 0]] needs rows 1 and 2 swapped, and that single interchange turns the
// returned sign to -1. Step 2 has only its own row left to choose, so its pivot is 2.
TEST(DBandMatrix, PivotedFactorInterchangesRows) {
    DBandMatrix b;
    b.create(2, 1, 1);
    b.at(1, 2) = 1;
    b.at(2, 1) = 1;
    int zero = -1;
    EXPECT_EQ(b.factor_pivot(&zero), -1.0);
    EXPECT_EQ(zero, 0);
    EXPECT_EQ(b.pivots()[1], 2);
    EXPECT_EQ(b.pivots()[2], 2);
    EXPECT_EQ(b.band()(1, 1), 1);   // U's diagonal in column 1
    EXPECT_EQ(b.band()(2, 1), 1);
}

namespace {

// Pushing onto an empty vector fills elements 1 to n, matching the matrix indices.
DVector values(int n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    DVector v;
    for (int i = 1; i <= n; ++i) v.push(u(gen));
    return v;
}

}  // namespace

TEST(DBandMatrix, ProductMatchesTheBandElements) {
    DBandMatrix a = random_band(6, 1, 2, 4);
    DVector x = values(6, 5);
    DVector y;
    a.times_vector(y, x);
    // The product gives y its length; the fatal assertion keeps the loop from reading elements
    // that do not exist.
    ASSERT_EQ(y.length(), 6);
    for (int i = 1; i <= 6; ++i) {
        double sum = 0;
        for (int j = std::max(1, i - 1); j <= std::min(6, i + 2); ++j) sum += a.at(i, j) * x[j];
        EXPECT_NEAR(y[i], sum, 1e-15);
    }
    DVector short_x = values(5, 5);
    EXPECT_EQ(raised([&] { a.times_vector(y, short_x); }), "SIZE MISMATCH");
}

// A right-hand side is built from a known solution, then both factor and solve routes must recover
// it. The shapes cover equal widths, a wider lower band and no lower band at all. The matrix a
// stays unfactored because the product needs the original elements.
TEST(DBandMatrix, SolvesReproduceAKnownSolution) {
    for (auto [m1, m2] : {std::pair{1, 1}, std::pair{2, 1}, std::pair{0, 3}}) {
        const int n = 12;
        DBandMatrix a = random_band(n, m1, m2, 10 + m1);
        DVector solution = values(n, 20);
        DVector b;
        a.times_vector(b, solution);
        DBandMatrix pivoted = random_band(n, m1, m2, 10 + m1);
        pivoted.factor_pivot();
        DVector x;
        pivoted.solve(x, b);
        DBandMatrix plain = random_band(n, m1, m2, 10 + m1);
        plain.factor();
        DVector y;
        plain.solve_factored(y, b);
        for (int i = 1; i <= n; ++i) {
            EXPECT_NEAR(x[i], solution[i], 1e-13) << m1 << "," << m2 << " " << i;
            EXPECT_NEAR(y[i], solution[i], 1e-13) << m1 << "," << m2 << " " << i;
        }
        // Source and destination may be the same vector. The result must equal x exactly, which
        // also shows that the first solve left the factors unchanged.
        DVector in_place;
        in_place.assign(b);
        pivoted.solve(in_place, in_place);
        for (int i = 1; i <= n; ++i) EXPECT_EQ(in_place[i], x[i]);
    }
}

TEST(DBandMatrix, SolvesRefuseARightHandSideOfAnotherLength) {
    DBandMatrix a = random_band(4, 1, 1, 6);
    a.factor_pivot();
    DVector b = values(3, 1);
    DVector x;
    LogCapture log;
    for (auto solve : {&DBandMatrix::forward_solve, &DBandMatrix::back_solve, &DBandMatrix::solve,
                       &DBandMatrix::solve_factored}) {
        try {
            (a.*solve)(x, b);
            // This records a failure without leaving the loop, so the remaining solvers are still
            // tried. The log capture spans all four calls, and the check after the loop therefore
            // covers each of them.
            ADD_FAILURE() << "no exception";
        } catch (const RTException& e) {
            EXPECT_STREQ(e.message(), "SIZE MISMATCH");
            EXPECT_EQ(e.category(), stop_exec);
        }
    }
    EXPECT_EQ(log.text().find("TRAP"), std::string::npos);
}
