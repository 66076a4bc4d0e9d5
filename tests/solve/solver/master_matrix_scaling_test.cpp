// Row and column scaling of the master system: the factors of every selector digit and
// block, the refused selectors, the equilibration and the scaled solution.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>

#include "solve/solver/master_fixture.h"
#include "support/capture.h"

namespace {

using master_test::element_of;
using master_test::MasterSystem;
using master_test::nodes_of;
using sparse_test::vector_of;

// Variable 1 (range 4, equation scale -2) interior at node 1 and with a value condition
// at nodes 2 and 3, one global and one constraint. The B row at node 3 has a negative
// diagonal; the global's row has the Euclidean norm 1e6.
void map_scaled_system(MasterSystem& s) {
    s.map(1, 3, 1, 1, {{'I', 1, 1}, {'B', 1, 2}, {'B', 1, 3}, {'G', 2, 1}, {'K', 3, 1}});
    MasterMatrix& m = s.mm;
    m.load_element("IM", 1, 1, 1, 0, 3);
    m.load_element("BM", 2, 1, 1, 0, 1);
    m.load_element("BM", 3, 1, 1, 0, -1);
    m.load_element("GG", 0, 1, 1, 0, 6e5);
    m.load_element("GM", 1, 1, 1, 0, 8e5);
}

void scale(MasterSystem& s, int selector) {
    s.mm.scale_factors(vector_of({4}), vector_of({1}), vector_of({-2}), selector);
}

TEST(MasterMatrixScaling, SelectorDigitsGiveTheInteriorFactors) {
    struct Case {
        int selector;
        double row, column;
    };
    const Case cases[] = {
        {0, -1, 1}, {10, -2, 1}, {11, -2, 2}, {12, -2, 4}, {33, -std::sqrt(2.0), std::sqrt(2.0)}, {44, -2, 2},
        {1, -1, 2},
    };
    for (const Case& c : cases) {
        MasterSystem s;
        map_scaled_system(s);
        scale(s, c.selector);
        EXPECT_DOUBLE_EQ(s.mm.row_scale[1], c.row) << c.selector;
        EXPECT_DOUBLE_EQ(s.mm.col_scale[1], c.column) << c.selector;
        EXPECT_EQ(s.mm.scaled, c.selector != 0) << c.selector;
    }
}

TEST(MasterMatrixScaling, BoundaryGlobalAndConstraintRowsHaveTheirOwnFactors) {
    MasterSystem s;
    map_scaled_system(s);
    scale(s, 11);
    const MasterMatrix& m = s.mm;
    EXPECT_DOUBLE_EQ(m.row_scale[2], 2);
    EXPECT_DOUBLE_EQ(m.col_scale[2], 2);
    EXPECT_DOUBLE_EQ(m.row_scale[3], -2) << "a negative diagonal turns the B row round";
    EXPECT_DOUBLE_EQ(m.col_scale[3], 2);
    EXPECT_DOUBLE_EQ(m.row_scale[4], 1e-3);
    EXPECT_DOUBLE_EQ(m.col_scale[4], 1e-3);
    EXPECT_EQ(m.row_scale[5], -1);
    EXPECT_EQ(m.col_scale[5], 1);
    // Selector 0 still turns the negative rows round, and leaves the global row alone.
    MasterSystem plain;
    map_scaled_system(plain);
    scale(plain, 0);
    EXPECT_EQ(plain.mm.row_scale[3], -1);
    EXPECT_EQ(plain.mm.row_scale[4], 1);
    EXPECT_EQ(plain.mm.row_scale[5], -1);
}

TEST(MasterMatrixScaling, DigitsAboveFourAreRefused) {
    MasterSystem s;
    map_scaled_system(s);
    EXPECT_EQ(test_support::raised_by([&] { scale(s, 15); }), "Illegal right scaling selector");
    EXPECT_EQ(test_support::raised_by([&] { scale(s, 50); }), "Illegal left scaling selector");
    EXPECT_EQ(test_support::raised_by([&] { scale(s, -19); }), "Illegal right scaling selector");
}

// A 1D Laplacian whose rows and columns are scaled by factors from 1e-3 to 1e3.
void map_badly_scaled(MasterSystem& s, int n) {
    s.map_interior(n);
    for (int i = 1; i <= n; ++i) {
        const double row = std::pow(10.0, 3.0 * std::sin(1.7 * i));
        for (int j = std::max(1, i - 1); j <= std::min(n, i + 1); ++j) {
            const double column = std::pow(10.0, 3.0 * std::cos(0.9 * j));
            s.mm.matrix.add_to(i, j, 0, (i == j ? 2.0 : -1.0) * row * column);
        }
    }
}

TEST(MasterMatrixScaling, EquilibrationBalancesTheInteriorBlock) {
    MasterSystem s;
    const int n = 30;
    map_badly_scaled(s, n);
    const std::vector<master_test::Entry> unscaled = s.entries();
    s.mm.scale_factors(vector_of({1}), DVector(), vector_of({1}), -11);
    const std::string log = s.log.text();
    // Each pass logs its largest deviation; the last is at most 0.001, within 100 passes.
    const std::regex line("pass (\\d+) Dmx=([0-9.e+-]+)  \\d+ MS\n");
    int passes = 0;
    double last = 1;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it) {
        passes = std::stoi((*it)[1]);
        last = std::stod((*it)[2]);
    }
    EXPECT_GT(passes, 1);
    EXPECT_LE(passes, 100);
    EXPECT_LE(last, 0.001);
    EXPECT_NE(log.find(format_text("Equilibration Done %d Passes\n", passes)), std::string::npos) << log;
    EXPECT_EQ(s.entries(), unscaled) << "the block keeps its values until apply_scaling";
    s.mm.apply_scaling();
    for (int i = 1; i <= n; ++i) {
        EXPECT_NEAR(s.mm.matrix.row_norm(i, 0, 1, n), 1, 0.01) << i;
        EXPECT_NEAR(s.mm.matrix.column_norm(i, 0, 1, n), 1, 0.01) << i;
    }
    // A negative equation scale turns the equilibrated rows round, and not their columns.
    MasterSystem negated;
    map_badly_scaled(negated, n);
    negated.mm.scale_factors(vector_of({1}), DVector(), vector_of({-1}), -11);
    for (int i = 1; i <= n; ++i) {
        EXPECT_EQ(negated.mm.row_scale[i], -s.mm.row_scale[i]) << i;
        EXPECT_EQ(negated.mm.col_scale[i], s.mm.col_scale[i]) << i;
    }
}

TEST(MasterMatrixScaling, TheScaledSystemSolvesTheUnscaledOne) {
    // Two variables of unequal ranges, one of them with a negative equation scale, on a
    // small coupled system solved densely.
    MasterSystem s;
    s.map(2, 2, 0, 0, {{'I', 1, 1}, {'I', 2, 1}, {'I', 1, 2}, {'I', 2, 2}});
    s.mm.load_submatrix("IM", nodes_of({1, 2}), element_of({{4, -1}, {-1, 5}}), 1, 1, 0);
    s.mm.load_submatrix("IM", nodes_of({1, 2}), element_of({{-30, 2}, {1, -20}}), 2, 2, 0);
    s.mm.load_submatrix("IM", nodes_of({1, 2}), element_of({{1, 0}, {0, 1}}), 1, 2, 0);
    const std::vector<double> b = {1, 2, 3, 4};
    s.set_rhs(b);
    SparseMatrix original;
    original.copy_rows(s.mm.matrix, 0, 0);
    s.mm.scale_factors(vector_of({1e-2, 1e3}), DVector(), vector_of({1, -10}), 33);
    s.mm.apply_scaling();
    s.mm.scale_rhs();
    ASSERT_EQ(s.mm.solve(false, 10), 0);
    s.mm.unscale_solution();
    DVector residual;
    original.multiply(residual, s.mm.solution);
    for (int i = 1; i <= 4; ++i) EXPECT_NEAR(residual[i], b[i - 1], 1e-12) << i;
    // Taking the scaling off gives the original matrix back.
    s.mm.remove_scaling();
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) EXPECT_NEAR(s.mm.matrix.get(i, j), original.get(i, j), 1e-12) << i << "," << j;
    // The residual of the unscaled system at the solution is 0.
    s.set_rhs(b);
    s.mm.residual(true);
    for (int i = 1; i <= 4; ++i) EXPECT_NEAR(s.mm.rhs[i], 0, 1e-12) << i;
}

}  // namespace
