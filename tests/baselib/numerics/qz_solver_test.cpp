/*
 * Solves matrix pairs A v = lambda B v with QZSolver and judges the answers by an outside
 * reference and by the equation itself. The helpers build matrices, run the solver on copies and
 * move the results from 1-based vectors into 0-based ones. Eigenvalues are kept as a fraction
 * alpha / beta, because a singular B makes beta vanish; the checks therefore separate finite from
 * infinite ones before dividing. The originals of A and B must stay unchanged, as both the
 * reference and the residuals are computed from them after the solve.
 */
#include "baselib/numerics/qz_solver.h"

#include <lapacke.h>

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include "support/capture.h"

using test_support::ErrorFileCapture;
using test_support::LogCapture;
using test_support::raised_by;

// The reference for the eigenvalues is LAPACK's dggev, an independent implementation
// of the QZ method; the eigenvectors are checked by their residuals.

namespace {

using Complex = std::complex<double>;

// The values are listed row by row, so the text of a call reads like the matrix. The list must
// hold at least n * n values; the index is not checked.
DMatrix matrix_of(int n, const std::vector<double>& rows) {
    DMatrix m;
    m.Create(n, n, 0);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) m(i, j) = rows[static_cast<size_t>((i - 1) * n + (j - 1))];
    return m;
}

// The values come from the caller's generator, so each matrix depends on the draws made before it.
// An extra call in a test changes the matrices that follow.
DMatrix random_matrix(int n, std::mt19937& random) {
    std::uniform_real_distribution<double> d(-1, 1);
    DMatrix m;
    m.Create(n, n, 0);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) m(i, j) = d(random);
    return m;
}

DMatrix copy_of(const DMatrix& m) {
    DMatrix c;
    c.assign(m);
    return c;
}

double frobenius(const DMatrix& m) {
    double s = 0;
    for (int i = 1; i <= m.rows(); ++i)
        for (int j = 1; j <= m.columns(); ++j) s += m(i, j) * m(i, j);
    return std::sqrt(s);
}

struct Eigen {
    std::vector<double> alfr, alfi, beta;
    // The threshold scales with the size of B, so multiplying B by a factor does not change which
    // eigenvalues count as finite. A beta below it is taken as rounding noise around zero.
    bool finite(size_t j, double b_scale) const { return beta[j] > 1e-12 * b_scale; }
    // Meaningful for finite eigenvalues only, since it divides by beta.
    Complex value(size_t j) const { return Complex(alfr[j], alfi[j]) / beta[j]; }
};

// LAPACK's dggev on copies of A and B (row-major storage).
Eigen reference_of(const DMatrix& a, const DMatrix& b) {
    int n = a.rows();
    // Working storage: dggev overwrites both matrices it is given.
    std::vector<double> sa(static_cast<size_t>(n * n)), sb(sa.size());
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
            sa[static_cast<size_t>((i - 1) * n + j - 1)] = a(i, j);
            sb[static_cast<size_t>((i - 1) * n + j - 1)] = b(i, j);
        }
    Eigen e;
    e.alfr.resize(static_cast<size_t>(n));
    e.alfi.resize(static_cast<size_t>(n));
    e.beta.resize(static_cast<size_t>(n));
    // No eigenvectors are requested ('N', 'N'), so LAPACK does not refer to the vector arrays, but
    // their leading dimensions must still be at least 1.
    double unused = 0;
    int info = LAPACKE_dggev(LAPACK_ROW_MAJOR, 'N', 'N', n, sa.data(), n, sb.data(), n, e.alfr.data(), e.alfi.data(),
                             e.beta.data(), &unused, 1, &unused, 1);
    EXPECT_EQ(info, 0);
    return e;
}

struct Solved {
    Eigen eigen;
    DMatrix z;
    // Starts at a value other than 0, so a solve that never sets the code cannot pass for a
    // success.
    int32_t error = -1;
};

// The solver receives working copies, which leaves a and b intact for the residual checks.
Solved solve_copy(const DMatrix& a, const DMatrix& b, bool vectors) {
    DMatrix wa = copy_of(a), wb = copy_of(b);
    DVector alfr, alfi, beta;
    Solved s;
    QZSolver::solve(wa, wb, alfr, alfi, beta, vectors, s.z, &s.error);
    for (int j = 1; j <= a.rows(); ++j) {
        s.eigen.alfr.push_back(alfr[j]);
        s.eigen.alfi.push_back(alfi[j]);
        s.eigen.beta.push_back(beta[j]);
    }
    return s;
}

// Every finite eigenvalue of the reference is matched by a distinct one of ours within
// the relative tolerance, and the counts of finite eigenvalues agree.
void expect_same_finite_eigenvalues(const Eigen& ours, const Eigen& ref, double b_scale, const std::string& label) {
    std::vector<Complex> mine, theirs;
    for (size_t j = 0; j < ours.beta.size(); ++j)
        if (ours.finite(j, b_scale)) mine.push_back(ours.value(j));
    for (size_t j = 0; j < ref.beta.size(); ++j)
        if (ref.finite(j, b_scale)) theirs.push_back(ref.value(j));
    // Equal counts make sure that the search below finds an unused candidate for each reference
    // value.
    ASSERT_EQ(mine.size(), theirs.size()) << label;
    // Each computed value may be matched once. A double eigenvalue in the reference therefore
    // needs two computed ones, and one good value cannot stand in for both.
    std::vector<bool> used(mine.size(), false);
    for (const Complex& r : theirs) {
        // An index past the end means that no candidate has been chosen yet.
        size_t best = mine.size();
        for (size_t k = 0; k < mine.size(); ++k)
            if (!used[k] && (best == mine.size() || std::abs(mine[k] - r) < std::abs(mine[best] - r))) best = k;
        ASSERT_LT(best, mine.size()) << label;
        used[best] = true;
        // The tolerance is relative, so a reference eigenvalue of exactly 0 would have to be met
        // exactly.
        EXPECT_LE(std::abs(mine[best] - r), 1e-10 * std::abs(r)) << label << ": " << r << " vs " << mine[best];
    }
}

// ||A v - lambda B v|| <= tolerance ||A|| ||v|| for each finite eigenvalue, v from the
// columns of Z (a complex pair in two columns: real and imaginary parts).
void expect_small_residuals(const DMatrix& a, const DMatrix& b, const Solved& s, double b_scale, const std::string& label) {
    int n = a.rows();
    double norm_a = frobenius(a);
    int pair_first = 0;   // the first column of the complex pair being read
    for (int j = 1; j <= n; ++j) {
        size_t jj = static_cast<size_t>(j - 1);
        std::vector<Complex> v(static_cast<size_t>(n));
        if (s.eigen.alfi[jj] == 0) {
            for (int i = 1; i <= n; ++i) v[static_cast<size_t>(i - 1)] = s.z(i, j);
        } else {
            // A pair in columns 3 and 4 is met twice. At j = 3, pair_first becomes 3 and the
            // vector is z3 + i z4; at j = 4 the same two columns give z3 - i z4, and pair_first
            // returns to 0 for the next pair. This needs the two eigenvalues to be adjacent, with
            // the first one belonging to z3 + i z4.
            bool first = pair_first == 0;
            pair_first = first ? j : pair_first;
            double sign = first ? 1 : -1;   // the second of the pair has the conjugate vector
            for (int i = 1; i <= n; ++i)
                v[static_cast<size_t>(i - 1)] = Complex(s.z(i, pair_first), sign * s.z(i, pair_first + 1));
            if (!first) pair_first = 0;
        }
        double norm_v = 0, largest = 0;
        for (const Complex& c : v) {
            norm_v += std::norm(c);
            largest = std::max(largest, std::abs(c));
        }
        norm_v = std::sqrt(norm_v);
        // The largest component has modulus 1, which for a complex vector involves both columns,
        // so neither column alone needs to contain a 1.
        EXPECT_NEAR(largest, 1, 1e-14) << label << " column " << j;   // the normalisation
        // Working with alpha and beta separately keeps the residual defined when beta is 0; it
        // then reduces to -alpha B v, which must vanish for a vector in the null space of B.
        Complex alpha(s.eigen.alfr[jj], s.eigen.alfi[jj]);
        double beta = s.eigen.beta[jj];
        // beta A v - alpha B v, divided by beta for a finite eigenvalue
        double residual = 0;
        for (int i = 1; i <= n; ++i) {
            Complex r = 0;
            for (int k = 1; k <= n; ++k)
                r += (beta * a(i, k) - alpha * b(i, k)) * v[static_cast<size_t>(k - 1)];
            residual += std::norm(r);
        }
        residual = std::sqrt(residual);
        // Dividing by beta turns the sum into the residual of A v - lambda B v. For an infinite
        // eigenvalue that division would blow up, so the undivided residual is measured against
        // |alpha| instead.
        if (s.eigen.finite(jj, b_scale))
            EXPECT_LE(residual / beta, 1e-12 * norm_a * norm_v) << label << " column " << j;
        else
            EXPECT_LE(residual, 1e-12 * (norm_a + frobenius(b)) * norm_v * std::abs(alpha)) << label << " column " << j;
    }
}

}  // namespace

TEST(QZSolver, RandomPairsAgreeWithLapack) {
    // A fixed seed makes the same matrices come up on each run.
    std::mt19937 random(2024);
    for (int trial = 0; trial < 20; ++trial) {
        // Sixteen pairs of order 8, then four larger ones of order 19 to 22.
        int n = trial < 16 ? 8 : 3 + trial;
        DMatrix a = random_matrix(n, random);
        DMatrix b = random_matrix(n, random);
        std::string label = "trial " + std::to_string(trial);
        Solved s = solve_copy(a, b, true);
        EXPECT_EQ(s.error, 0) << label;
        double b_scale = frobenius(b);
        expect_same_finite_eigenvalues(s.eigen, reference_of(a, b), b_scale, label);
        expect_small_residuals(a, b, s, b_scale, label);
        // without vectors: the same eigenvalues
        Solved values_only = solve_copy(a, b, false);
        EXPECT_EQ(values_only.z.rows(), n);   // shaped, not filled
        for (int j = 0; j < n; ++j) {
            size_t jj = static_cast<size_t>(j);
            // The values are compared index by index, so leaving out the vectors must not change
            // their order either. The tolerance is absolute up to modulus 1 and relative above it:
            // for modulus 50 it is 5e-8.
            EXPECT_NEAR(values_only.eigen.alfr[jj] / values_only.eigen.beta[jj], s.eigen.alfr[jj] / s.eigen.beta[jj],
                        1e-9 * std::max(1.0, std::abs(s.eigen.value(jj))))
                << label;
        }
    }
}

TEST(QZSolver, SingularBGivesInfiniteEigenvalues) {
    std::mt19937 random(77);
    struct Case {
        const char* name;
        int rank_loss;
    };
    const Case cases[] = {{"one zero column", 1}, {"two dependent columns", 2}};
    for (const Case& c : cases) {
        int n = 8;
        DMatrix a = random_matrix(n, random);
        DMatrix b = random_matrix(n, random);
        // With a loss of 2, column 8 becomes a copy of column 1 and column 7 a copy of column 2,
        // which leaves rank 6. With a loss of 1, column 8 is set to zero.
        for (int k = 0; k < c.rank_loss; ++k)   // the last columns copy the first
            for (int i = 1; i <= n; ++i) b(i, n - k) = c.rank_loss == 1 ? 0 : b(i, 1 + k);
        Solved s = solve_copy(a, b, true);
        EXPECT_EQ(s.error, 0) << c.name;
        double b_scale = frobenius(b);
        int infinite = 0;
        for (size_t j = 0; j < s.eigen.beta.size(); ++j)
            if (!s.eigen.finite(j, b_scale)) {
                ++infinite;
                // Stricter than the 1e-12 used to classify, so the infinite eigenvalues are at
                // rounding level and not just under the threshold.
                EXPECT_LE(s.eigen.beta[j], 1e-14 * b_scale) << c.name;
            }
        EXPECT_EQ(infinite, c.rank_loss) << c.name;
        expect_same_finite_eigenvalues(s.eigen, reference_of(a, b), b_scale, c.name);
        expect_small_residuals(a, b, s, b_scale, c.name);
    }
    // B with an exactly zero column: that beta is exactly 0
    DMatrix a = matrix_of(3, {2, 1, 0, 0, 3, 1, 1, 0, 4});
    DMatrix b = matrix_of(3, {1, 0, 0, 0, 1, 0, 0, 0, 0});
    Solved s = solve_copy(a, b, false);
    EXPECT_EQ(s.error, 0);
    // An exact comparison with 0.0, unlike the scaled threshold above: the zero column must come
    // through without any rounding residue.
    EXPECT_EQ(std::count(s.eigen.beta.begin(), s.eigen.beta.end(), 0.0), 1);
}

TEST(QZSolver, SmallPairsInClosedForm) {
    // a diagonal pair: its diagonal and the unit vectors
    DMatrix a = matrix_of(3, {1, 0, 0, 0, 2, 0, 0, 0, 3});
    DMatrix identity = matrix_of(3, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    Solved s = solve_copy(a, identity, true);
    // Exact equality is intended: a pair that is already diagonal must pass through in its order
    // and without rounding.
    EXPECT_EQ(s.eigen.alfr, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(s.eigen.alfi, (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(s.eigen.beta, (std::vector<double>{1, 1, 1}));
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_EQ(s.z(i, j), i == j ? 1.0 : 0.0);

    // a rotation: the pair +i, -i, one vector in two columns with largest modulus 1
    DMatrix r = matrix_of(2, {0, -1, 1, 0});
    DMatrix i2 = matrix_of(2, {1, 0, 0, 1});
    Solved rot = solve_copy(r, i2, true);
    EXPECT_EQ(rot.error, 0);
    EXPECT_NEAR(rot.eigen.alfr[0] / rot.eigen.beta[0], 0, 1e-15);
    // The eigenvalue with the positive imaginary part comes first, which is the order the residual
    // check relies on to assign the conjugate vectors.
    EXPECT_NEAR(rot.eigen.alfi[0] / rot.eigen.beta[0], 1, 1e-15);
    EXPECT_NEAR(rot.eigen.alfi[1] / rot.eigen.beta[1], -1, 1e-15);
    expect_small_residuals(r, i2, rot, 1, "rotation");

    // order 1 and 0
    DMatrix one = matrix_of(1, {-6});
    DMatrix two = matrix_of(1, {-2});
    Solved single = solve_copy(one, two, true);
    // Only the quotient -6 / -2 = 3 is checked, so the signs of alpha and beta are left open.
    EXPECT_EQ(single.eigen.alfr[0] / single.eigen.beta[0], 3);
    EXPECT_EQ(single.z(1, 1), 1);
    // Matrices that were never given a size count as order 0, and the solve must still set the
    // error code to 0.
    DMatrix empty_a, empty_b, z;
    DVector alfr, alfi, beta;
    int32_t error = -1;
    QZSolver::solve(empty_a, empty_b, alfr, alfi, beta, true, z, &error);
    EXPECT_EQ(error, 0);
}

TEST(QZSolver, APairThatCannotConvergeStopsWithinTheBudget) {
    // a NaN never passes the deflation tests, so every one of the 30 n steps is taken
    std::mt19937 random(3);
    DMatrix a = random_matrix(6, random);
    DMatrix b = random_matrix(6, random);
    a(4, 2) = std::nan("");
    DMatrix z;
    DVector alfr, alfi, beta;
    // Starts at the success value, so the solver itself has to report the failure.
    int32_t error = 0;
    QZSolver::solve(a, b, alfr, alfi, beta, true, z, &error);
    EXPECT_GE(error, 3);   // the trailing block that was still being reduced
    EXPECT_LE(error, 6);
}

TEST(QZSolver, RefusesMismatchedMatrices) {
    DMatrix a = matrix_of(2, {1, 2, 3, 4});
    DMatrix b = matrix_of(3, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    DMatrix z;
    DVector alfr, alfi, beta;
    int32_t error = 0;
    // A is square and B is of another order, so B is named. Below, A is 2 by 3 and is named
    // itself, although B is a valid 2 by 2 matrix.
    EXPECT_EQ(raised_by([&] { QZSolver::solve(a, b, alfr, alfi, beta, true, z, &error); }), "B: Size Mismatch");
    DMatrix wide;
    wide.Create(2, 3, 0);
    DMatrix b2 = matrix_of(2, {1, 0, 0, 1});
    EXPECT_EQ(raised_by([&] { QZSolver::solve(wide, b2, alfr, alfi, beta, false, z, &error); }), "A: Size Mismatch");
}
