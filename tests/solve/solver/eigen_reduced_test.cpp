// The reduced pencils of an eigenvalue pass, solved and sorted: ascending magnitude with
// equal magnitudes in their order, infinite eigenvalues (zero denominator) after every
// finite one, conjugate pairs of the real solver 'P' before 'M', and the eigenvector
// columns following their eigenvalues.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "baselib/runtime/rt_exception.h"
#include "run/pde_data.h"
#include "solve/solver/eigen_solver.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct Pencil {
    std::vector<std::vector<double>> a, b;
};

void fill(DMatrix& m, const std::vector<std::vector<double>>& rows) {
    const int n = static_cast<int>(rows.size());
    m.Create(n, n, 0);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) m(i, j) = rows[i - 1][j - 1];
}

void fill(DComplexMatrix& m, const std::vector<std::vector<double>>& rows) {
    const int n = static_cast<int>(rows.size());
    m.Create(n, n, 0);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) m(i, j) = DComplex{rows[i - 1][j - 1], 0};
}

// |A v - lambda B v| for eigenpair k of the pencil.
double residual(const Pencil& p, const DMatrix& v, int k, double lambda) {
    double largest = 0;
    const int n = static_cast<int>(p.a.size());
    for (int i = 0; i < n; ++i) {
        double r = 0;
        for (int j = 0; j < n; ++j) r += (p.a[i][j] - lambda * p.b[i][j]) * v(j + 1, k);
        largest = std::max(largest, std::fabs(r));
    }
    return largest;
}

class EigenReduced : public testing::Test {
protected:
    PDEData run{nullptr, BString("pencil"), BString("/tmp/"), 1, false};
};

TEST(EigenOrder, AscendingMagnitudesKeepTiesInOrderAndPutInfiniteOnesLast) {
    struct Case {
        std::vector<double> magnitude;
        std::vector<int> infinite;
        std::vector<int> order;
    };
    const Case cases[] = {
        {{3, 1, 2}, {0, 0, 0}, {2, 3, 1}},
        // An exchange sort would move the 1 to the front past the first 2 and swap the ties.
        {{2, 2, 1}, {0, 0, 0}, {3, 1, 2}},
        {{0.5, 4, 2}, {1, 0, 0}, {3, 2, 1}},
        {{kInf, 1, kInf, 0.5}, {1, 0, 1, 0}, {4, 2, 1, 3}},
    };
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.magnitude.size());
        DVector magnitude;
        BVector infinite;
        magnitude.resize(n);
        infinite.resize(n);
        for (int i = 1; i <= n; ++i) magnitude[i] = c.magnitude[i - 1], infinite[i] = c.infinite[i - 1];
        LVector order;
        Eigensol::magnitude_order(magnitude, infinite, n, order);
        ASSERT_EQ(order.length(), n);
        for (int k = 1; k <= n; ++k) EXPECT_EQ(order[k], c.order[k - 1]) << "case " << &c - cases << " k " << k;
    }
}

// The real solver: sorted eigenvalues, their vectors in the same columns; a zero
// diagonal of B makes an infinite eigenvalue whose numerator (0.5) is smaller than
// every finite one: it is sorted last, never listed before them.
TEST_F(EigenReduced, TheRealSolverSortsItsEigenpairsAndPutsAnInfiniteOneLast) {
    struct Case {
        Pencil pencil;
        std::vector<double> eigenvalues;
        int infinite;
    };
    const Case cases[] = {
        {{{{3, 0, 0}, {0, 1, 0}, {0, 0, 2}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {1, 2, 3}, 0},
        {{{{2, 1, 0}, {1, 3, 0}, {0, 0, 9}}, {{1, 0, 0}, {0, 2, 0}, {0, 0, 1}}},
         {1, 2.5, 9}, 0},
        {{{{4, 0, 0}, {0, 0.5, 0}, {0, 0, 2}}, {{1, 0, 0}, {0, 0, 0}, {0, 0, 1}}}, {2, 4, kInf}, 1},
    };
    for (const Case& c : cases) {
        DMatrix a, b, v;
        fill(a, c.pencil.a);
        fill(b, c.pencil.b);
        DComplexVector evals;
        Eigensol::real_subeigs(run, evals, v, a, b, 3);
        const EigenState& s = *run.eigen_state;
        for (int k = 1; k <= 3; ++k) {
            const double expected = c.eigenvalues[static_cast<size_t>(k - 1)];
            if (std::isinf(expected)) {
                EXPECT_TRUE(std::isinf(evals[k].re)) << k;
                EXPECT_TRUE(std::isinf(s.emag[k])) << k;
                continue;
            }
            EXPECT_NEAR(evals[k].re, expected, 1e-12) << k;
            EXPECT_EQ(evals[k].im, 0) << k;
            EXPECT_EQ(s.etype[k], 'R') << k;
            EXPECT_LT(residual(c.pencil, v, k, expected), 1e-12) << k;
        }
        EXPECT_EQ(s.infinite, c.infinite);
    }
}

// A rotation block has the pair +-i, listed 'P' (positive imaginary part) first.
TEST_F(EigenReduced, TheRealSolverListsAConjugatePairPositiveFirst) {
    for (double sign : {1.0, -1.0}) {
        DMatrix a, b, v;
        fill(a, {{5, 0, 0}, {0, 0, sign}, {0, -sign, 0}});
        fill(b, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
        DComplexVector evals;
        Eigensol::real_subeigs(run, evals, v, a, b, 3);
        const EigenState& s = *run.eigen_state;
        EXPECT_NEAR(evals[1].re, 0, 1e-12);
        EXPECT_NEAR(evals[1].im, 1, 1e-12);
        EXPECT_NEAR(evals[2].im, -1, 1e-12);
        EXPECT_EQ(s.etype[1], 'P');
        EXPECT_EQ(s.etype[2], 'M');
        EXPECT_NEAR(evals[3].re, 5, 1e-12);
        EXPECT_EQ(s.etype[3], 'R');
    }
}

// The complex solver: sorted by modulus, beta = 0 infinite and last, the vectors'
// columns moved with their eigenvalues.
TEST_F(EigenReduced, TheComplexSolverSortsByModulusAndPutsAnInfiniteOneLast) {
    DComplexMatrix k, m, v;
    fill(k, {{4, 0, 0}, {0, 0.5, 0}, {0, 0, 2}});
    fill(m, {{1, 0, 0}, {0, 0, 0}, {0, 0, 1}});
    k(1, 1) = DComplex{0, 4};   // 4i: modulus 4
    DComplexVector evals;
    Eigensol::subeigs(run, evals, v, k, m, 3);
    EXPECT_NEAR(evals[1].re, 2, 1e-12);
    EXPECT_NEAR(evals[2].re, 0, 1e-12);
    EXPECT_NEAR(evals[2].im, 4, 1e-12);
    EXPECT_TRUE(std::isinf(evals[3].re));
    EXPECT_EQ(run.eigen_state->infinite, 1);
    // Column 1 is the vector of 2 (the third unit vector), column 2 that of 4i.
    EXPECT_NEAR(modulus(v(3, 1)), 1, 1e-12);
    EXPECT_NEAR(modulus(v(1, 1)), 0, 1e-12);
    EXPECT_NEAR(modulus(v(1, 2)), 1, 1e-12);
}

// A pencil the solvers cannot reduce (not a number in it) is an internal error of the
// pass, raised with the solver's name.
TEST_F(EigenReduced, AFailedReducedSolveRaisesItsSolversFailure) {
    const double nan = std::nan("");
    DMatrix a, b, v;
    fill(a, {{4, 1, 2, 3}, {1, 5, 1, 2}, {2, 1, 6, 1}, {3, nan, 1, 7}});
    fill(b, {{2, 1, 0, 0}, {1, 3, 1, 0}, {0, 1, 4, 1}, {0, 0, 1, 5}});
    DComplexVector evals;
    try {
        Eigensol::real_subeigs(run, evals, v, a, b, 4);
        ADD_FAILURE() << "no failure";
    } catch (const RTException& error) {
        EXPECT_NE(std::string(error.message()).find("RGG failure\n"), std::string::npos) << error.message();
    }
    DComplexMatrix k, m, w;
    fill(k, {{1, nan}, {0, 2}});
    fill(m, {{1, 0}, {0, 1}});
    try {
        Eigensol::subeigs(run, evals, w, k, m, 2);
        ADD_FAILURE() << "no failure";
    } catch (const RTException& error) {
        EXPECT_NE(std::string(error.message()).find("ZGGEV failure\n"), std::string::npos) << error.message();
    }
}

}  // namespace
