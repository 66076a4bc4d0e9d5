// The compressed copies of a SparseMatrix that an iterative solve reads: which entries a
// copy takes, and that its products and triangular solves give the SparseMatrix results
// bit for bit (serially and on pools of several sizes), the solves in their level order
// included, with their length checks and check-ins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "baselib/numerics/sparse_compressed_rows.h"
#include "baselib/numerics/sparse_matrix.h"
#include "baselib/runtime/service_threads.h"
#include "support/grid_matrices.h"
#include "support/sparse_matrices.h"

using sparse_test::grid_matrix;
using sparse_test::raised_by;
using sparse_test::random_matrix;
using sparse_test::random_vector;
using sparse_test::Row;
using sparse_test::set_rows;
using sparse_test::vector_of;

namespace {

using Part = CompressedRows::Part;

bool same_bits(const DVector& a, const DVector& b) {
    return a.length() == b.length() &&
           (a.length() == 0 || std::memcmp(a.begin(), b.begin(), sizeof(double) * a.length()) == 0);
}

std::vector<Row> rows_of(const CompressedRows& c) {
    std::vector<Row> out;
    for (int i = 1; i <= c.rows(); ++i) {
        Row r;
        for (int p = c.begin(i); p < c.end(i); ++p) r.emplace_back(c.column()[p], c.value()[p]);
        out.push_back(r);
    }
    return out;
}

// Counts the check-ins of the solves run with it as their factor.
class CountingMatrix : public SparseMatrix {
public:
    void check_in() override { ++check_ins; }
    int check_ins = 0;
};

// A random n x n matrix with a strong diagonal, so that its factors have no zero pivot.
void diagonal_heavy(SparseMatrix& a, int n, unsigned seed) {
    random_matrix(a, n, n, 0.02, seed);
    for (int i = 1; i <= n; ++i) a.add_to(i, i, 0, 8.0);
}

// n rows with a strong diagonal, a few entries near it and one farther off: a factor
// whose rows wait for rows at many distances, so that its levels follow no grid.
void scattered_matrix(SparseMatrix& a, int n, unsigned seed) {
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> near(-60, 60), far(-3000, 3000);
    std::uniform_real_distribution<double> value(-1, 1);
    std::vector<std::map<int, double>> entries(static_cast<size_t>(n) + 1);
    for (int i = 1; i <= n; ++i) {
        entries[i][i] = 12.0;
        for (int k = 0; k < 3; ++k) entries[i][std::clamp(i + near(generator), 1, n)] += value(generator);
        entries[i][std::clamp(i + far(generator), 1, n)] += value(generator);
    }
    std::vector<Row> rows;
    for (int i = 1; i <= n; ++i) rows.emplace_back(entries[i].begin(), entries[i].end());
    set_rows(a, n, rows);
}

// The pools a solve is compared on: none, one worker (which solves serially) and more.
std::vector<std::unique_ptr<ServiceThreadVector>> test_pools() {
    std::vector<std::unique_ptr<ServiceThreadVector>> pools;
    pools.push_back(nullptr);
    for (int workers : {1, 2, 3, 8}) pools.push_back(std::make_unique<ServiceThreadVector>(workers, stdout, stdout));
    return pools;
}

}  // namespace

TEST(CompressedRows, EachPartTakesItsEntriesInRowOrderUpToTheLimit) {
    SparseMatrix a;
    // row 2 is empty, row 3 holds a stored zero and a column beyond ncol
    set_rows(a, 3, {{{1, 1}, {2, 2}, {3, 3}}, {}, {{1, 4}, {3, 0}, {5, 6}}});
    struct Case {
        const char* what;
        Part part;
        int limit;
        std::vector<Row> rows;
    };
    const Case cases[] = {
        {"whole", Part::Whole, 0, {{{1, 1}, {2, 2}, {3, 3}}, {}, {{1, 4}, {3, 0}}}},
        {"whole to 5", Part::Whole, 5, {{{1, 1}, {2, 2}, {3, 3}}, {}, {{1, 4}, {3, 0}, {5, 6}}}},
        {"lower", Part::Lower, 0, {{}, {}, {{1, 4}}}},
        {"upper", Part::Upper, 0, {{{2, 2}, {3, 3}}, {}, {}}},
        {"upper to 2", Part::Upper, 2, {{{2, 2}}, {}, {}}},
    };
    for (const Case& c : cases) {
        CompressedRows rows;
        rows.assign(a, c.part, c.limit);
        EXPECT_EQ(rows_of(rows), c.rows) << c.what;
    }
    CompressedRows t;
    SparseMatrix square;
    set_rows(square, 3, {{{1, 1}, {3, 3}}, {{1, 4}}, {{2, 5}, {3, 6}}});
    t.assign_transpose(square);
    EXPECT_EQ(rows_of(t), (std::vector<Row>{{{1, 1}, {2, 4}}, {{3, 5}}, {{1, 3}, {3, 6}}}));
    t.assign_transpose(square, Part::Lower, 3);
    EXPECT_EQ(rows_of(t), (std::vector<Row>{{{2, 4}}, {{3, 5}}, {}}));
    // as set_transpose, a column beyond the rows is refused for the whole matrix; with a
    // limit it is left out
    EXPECT_EQ(raised_by([&] { t.assign_transpose(a); }), "MATRIX SIZE MISMATCH");
    t.assign_transpose(a, Part::Whole, 3);
    EXPECT_EQ(rows_of(t), (std::vector<Row>{{{1, 1}, {3, 4}}, {{1, 2}}, {{1, 3}, {3, 0}}}));
}

TEST(CompressedRows, ProductsEqualTheMatrixProductsBitForBitOnEveryPool) {
    const int n = 1037;   // not a multiple of any worker count
    SparseMatrix a;
    random_matrix(a, n, n, 0.01, 31);
    a.row(7).xresize(0, 0);                          // an empty row: +0
    a.row(9).xresize(0, 0), a.row(9).push(4, -0.0);  // only a stored -0: (+0) + (-0) = +0
    a.row(11).push(n + 3, 1.0);                      // beyond ncol: not in the product
    a.store(20, 5, 0, 0.0);                          // a stored zero times an infinite element
    DVector x = random_vector(n, 32);
    x[5] = std::numeric_limits<double>::infinity();
    x[4] = 1.5;   // row 9's only product is -0

    DVector expected, expected_t;
    a.multiply(expected, x);
    a.multiply_transpose(expected_t, x);
    ASSERT_TRUE(std::isnan(expected[20]));
    ASSERT_FALSE(std::signbit(expected[9]));

    CompressedRows rows, columns;
    rows.assign(a);
    columns.assign_transpose(a, Part::Whole, n);
    std::vector<std::unique_ptr<ServiceThreadVector>> pools;
    pools.push_back(nullptr);
    for (int workers : {1, 2, 3, 8}) pools.push_back(std::make_unique<ServiceThreadVector>(workers, stdout, stdout));
    for (const auto& pool : pools) {
        const int workers = pool ? pool->worker_count() : 0;
        DVector y = vector_of({1, 2, 3}), yt;
        rows.multiply(y, x, pool.get());
        EXPECT_TRUE(same_bits(y, expected)) << workers << " workers";
        columns.gather_transpose(yt, x, pool.get());
        EXPECT_TRUE(same_bits(yt, expected_t)) << workers << " workers";
    }
    DVector y, short_x(n - 1);
    EXPECT_EQ(raised_by([&] { rows.multiply(y, short_x, nullptr); }), "VECTOR LENGTH ERROR");
    EXPECT_EQ(y.length(), n);
}

// Most rows of each matrix have the same entry count (1 to 9, whose rows are summed
// without a loop, and 10), the others are empty, shorter or longer; among the rows of
// the common count are one of products -0 only, one whose two huge products cancel only
// in extended precision, and one with a stored zero times an infinite element.
TEST(CompressedRows, ProductsOfRowsOfOneCommonLengthEqualTheMatrixProductBitForBit) {
    const int n = 301;
    DVector x = random_vector(n, 41);
    x[1] = std::numeric_limits<double>::infinity();
    x[2] = 1e300;
    std::mt19937 generator(42);
    std::uniform_real_distribution<double> value(-1, 1);
    ServiceThreadVector pool(3, stdout, stdout);
    for (int length = 1; length <= 10; ++length) {
        std::vector<Row> rows;
        for (int i = 1; i <= n; ++i) {
            const int count = i % 11 == 0 ? 0 : i % 7 == 0 ? length + 1 : i % 13 == 0 ? 2 * length : i % 5 == 0 ? length - 1 : length;
            Row r;
            for (int k = 0; k < count; ++k) r.emplace_back(3 + (i * 17 + k * (n / count)) % (n - 2), value(generator));
            std::sort(r.begin(), r.end());
            r.erase(std::unique(r.begin(), r.end(), [](auto& a, auto& b) { return a.first == b.first; }), r.end());
            rows.push_back(r);
        }
        rows[2].assign(static_cast<size_t>(length), {0, 0});   // row 3: -0 x[c] > 0 only
        for (int k = 0; k < length; ++k) rows[2][k] = {10 + k, -0.0}, x[10 + k] = 1 + k;
        rows[3] = rows[5];   // row 4: 1e300 x[2] - 1e300 x[2] + the rest
        if (length >= 2) rows[3][0] = {2, 1e300}, rows[3][1] = {3, -1e300}, x[3] = 1e300;
        rows[4] = rows[5], rows[4][0] = {1, 0.0};   // row 5: 0 times infinity
        SparseMatrix a;
        set_rows(a, n, rows);
        DVector expected;
        a.multiply(expected, x);
        ASSERT_FALSE(std::signbit(expected[3])) << length;
        ASSERT_TRUE(std::isnan(expected[5])) << length;
        if (length >= 2) { ASSERT_TRUE(std::isfinite(expected[4])) << length; }
        CompressedRows compressed;
        compressed.assign(a);
        for (ServiceThreadVector* on : {static_cast<ServiceThreadVector*>(nullptr), &pool}) {
            DVector y;
            compressed.multiply(y, x, on);
            EXPECT_TRUE(same_bits(y, expected)) << length << " entries, " << (on ? "pooled" : "serially");
        }
    }
}

TEST(CompressedFactor, CholeskySolvesEqualTheFactorsOwnBitForBit) {
    struct Case {
        const char* what;
        int grid;        // 0: a random matrix
        unsigned seed;
    };
    // the 70 x 70 grid has more rows than a sweep orders at a time
    const Case cases[] = {{"grid", 23, 0}, {"grid of two blocks", 70, 0}, {"random", 0, 41}};
    for (const Case& c : cases) {
        SparseMatrix a, f;
        if (c.grid > 0)
            grid_matrix(a, c.grid, 4, 0);
        else {
            diagonal_heavy(a, 300, c.seed);
            a.symmetrize();
        }
        ASSERT_TRUE(f.ic_factor(a, 0)) << c.what;
        const int n = a.nrow();
        CompressedFactor factor;
        factor.assign_cholesky(f);
        const DVector b = random_vector(n, 42);
        DVector expected_forward, expected_backward, expected_both, y, x, z;
        f.forward_solve(expected_forward, b);
        f.backward_solve(expected_backward, b);
        f.ic_solve(expected_both, b);
        factor.forward_solve(y, b);
        factor.backward_solve(x, b);
        factor.ic_solve(z, b);
        EXPECT_TRUE(same_bits(y, expected_forward)) << c.what;
        EXPECT_TRUE(same_bits(x, expected_backward)) << c.what;
        EXPECT_TRUE(same_bits(z, expected_both)) << c.what;
        // in place, as the preconditioner applies it
        DVector in_place;
        in_place.copy(b, nullptr);
        factor.forward_solve(in_place, in_place);
        EXPECT_TRUE(same_bits(in_place, expected_forward)) << c.what;
    }
    // A right-hand side longer than the factor: its tail is carried, as the factor's
    // own solve carries it; a row without its diagonal gives 0.
    SparseMatrix f;
    set_rows(f, 3, {{{1, 0.5}, {2, 2}}, {{1, 2}, {2, 0.25}}, {{2, 1}}});
    CompressedFactor factor;
    factor.assign_cholesky(f);
    const DVector b = vector_of({1, 2, 3, 4});
    DVector expected, y;
    f.forward_solve(expected, b);
    factor.forward_solve(y, b);
    EXPECT_TRUE(same_bits(y, expected));
    EXPECT_EQ(y.length(), 4);
    EXPECT_EQ(y[3], 0.0);
    EXPECT_EQ(raised_by([&] { factor.forward_solve(y, vector_of({1, 2})); }), "VECTOR LENGTH ERROR");
    EXPECT_EQ(raised_by([&] { factor.ic_solve(y, b); }), "VECTOR LENGTH ERROR");
}

// A factor whose rows and columns have three entries on each side of the diagonal, the
// common length whose sums are written out: the terms of three, unlike two, give
// another extended sum in another order, so each sum must take them in its solve's own
// order (forward along the rows, backward down the columns of the transposed solve).
// Of random sums of three, about one in 8000 rounds to another double in the other
// order, so the factor has rows enough for several.
TEST(CompressedFactor, SolvesOfRowsOfTheCommonLengthTakeTheirTermsInOrder) {
    const int n = 100000;
    std::mt19937 generator(81);
    std::uniform_real_distribution<double> coupling(-0.3, 0.3);
    std::vector<Row> rows;
    for (int i = 1; i <= n; ++i) {
        Row r;
        for (int j = std::max(1, i - 3); j <= std::min(n, i + 3); ++j) r.emplace_back(j, j == i ? 3.0 : coupling(generator));
        rows.push_back(r);
    }
    CountingMatrix f;
    set_rows(f, n, rows);
    DVector d(n);
    d.fill(3.0);
    const DVector b = random_vector(n, 82);
    DVector expected[4];
    f.forward_solve(expected[0], b);
    f.backward_solve(expected[1], b);
    f.ilu_solve(expected[2], d, b);
    f.ilu_solve_transpose(expected[3], d, b);
    CompressedFactor cholesky, lu;
    cholesky.assign_cholesky(f);
    lu.assign_lu(f, true);
    DVector x[4];
    cholesky.forward_solve(x[0], b);
    cholesky.backward_solve(x[1], b);
    lu.ilu_solve(x[2], d, b);
    lu.ilu_solve_transpose(x[3], d, b);
    const char* what[] = {"forward", "backward", "LU", "transposed LU"};
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(same_bits(x[k], expected[k])) << what[k];
}

TEST(CompressedFactor, LUSolvesEqualTheFactorsOwnAndCheckInAsOften) {
    struct Case {
        const char* what;
        int grid;
        unsigned seed;
    };
    const Case cases[] = {{"convection grid", 25, 0}, {"grid of two blocks", 70, 0}, {"random", 0, 51}};
    for (const Case& c : cases) {
        SparseMatrix a;
        if (c.grid > 0)
            grid_matrix(a, c.grid, 4, 0.4);
        else
            diagonal_heavy(a, 600, c.seed);
        CountingMatrix f;
        DVector d;
        ASSERT_TRUE(f.ilu_factor(a, d)) << c.what;
        f.check_ins = 0;
        const int n = a.nrow();
        const DVector b = random_vector(n, 52);
        DVector expected, expected_t, x, xt;
        f.ilu_solve(expected, d, b);
        f.ilu_solve_transpose(expected_t, d, b);
        const int own_check_ins = f.check_ins;
        f.check_ins = 0;
        CompressedFactor factor;
        factor.assign_lu(f, true);
        factor.ilu_solve(x, d, b);
        factor.ilu_solve_transpose(xt, d, b);
        EXPECT_TRUE(same_bits(x, expected)) << c.what;
        EXPECT_TRUE(same_bits(xt, expected_t)) << c.what;
        EXPECT_EQ(f.check_ins, own_check_ins) << c.what;
        EXPECT_GT(own_check_ins, 0) << c.what;
        EXPECT_EQ(raised_by([&] { factor.ilu_solve(x, d, vector_of({1})); }), "VECTOR LENGTH ERROR") << c.what;
    }
}

// Factors large enough to be cut into tiles for a pool: every sweep gives the factor's
// own result bit for bit whichever threads solve which tiles, serially too, and the LU
// solves check in as often.
TEST(CompressedFactor, PooledSolvesOfALargeFactorEqualTheFactorsOwnOnEveryPool) {
    struct Case {
        const char* what;
        int grid;   // 0: scattered
        bool cholesky;
    };
    const Case cases[] = {
        {"Laplacian grid", 205, true},
        {"scattered symmetric", 0, true},
        {"convection grid", 205, false},
        {"scattered", 0, false},
    };
    const auto pools = test_pools();
    for (const Case& c : cases) {
        SparseMatrix a;
        if (c.grid > 0)
            grid_matrix(a, c.grid, 4, c.cholesky ? 0 : 0.4);
        else
            scattered_matrix(a, 45000, 61);
        if (c.cholesky && c.grid == 0) a.symmetrize();
        const int n = a.nrow();
        const DVector b = random_vector(n, 62);
        CountingMatrix f;
        DVector d;
        ASSERT_TRUE(c.cholesky ? f.ic_factor(a, 0) : f.ilu_factor(a, d)) << c.what;
        // the factor's own results: forward, backward, both (or the LU solve and its transpose)
        DVector expected[3];
        f.check_ins = 0;
        if (c.cholesky) {
            f.forward_solve(expected[0], b);
            f.backward_solve(expected[1], b);
            f.ic_solve(expected[2], b);
        } else {
            f.ilu_solve(expected[0], d, b);
            f.ilu_solve_transpose(expected[1], d, b);
        }
        const int own_check_ins = f.check_ins;
        CompressedFactor factor;
        if (c.cholesky)
            factor.assign_cholesky(f, true);
        else
            factor.assign_lu(f, true, true);
        for (const auto& pool : pools) {
            const std::string on = std::string(c.what) + " on " + std::to_string(pool ? pool->worker_count() : 0);
            DVector x[3];
            f.check_ins = 0;
            if (c.cholesky) {
                factor.forward_solve(x[0], b, pool.get());
                factor.backward_solve(x[1], b, pool.get());
                x[2].copy(b, nullptr);
                factor.ic_solve(x[2], x[2], pool.get());
            } else {
                factor.ilu_solve(x[0], d, b, pool.get());
                factor.ilu_solve_transpose(x[1], d, b, pool.get());
            }
            for (int k = 0; k < (c.cholesky ? 3 : 2); ++k) EXPECT_TRUE(same_bits(x[k], expected[k])) << on << " " << k;
            EXPECT_EQ(f.check_ins, own_check_ins) << on;
        }
    }
}

// A tiled factor solved over and over on one pool runs its sweeps on the pool or on the
// caller, whichever was the faster when last timed: every solve gives the factor's own
// result and checks in as often, whichever way each sweep went.
TEST(CompressedFactor, RepeatedSolvesOfATiledFactorOnAPoolStayTheFactorsOwn) {
    SparseMatrix poisson, convection;
    grid_matrix(poisson, 205, 4, 0);
    grid_matrix(convection, 205, 4, 0.4);
    const DVector b = random_vector(poisson.nrow(), 71);
    ServiceThreadVector two(2, stdout, stdout), eight(8, stdout, stdout);
    for (const bool cholesky : {true, false}) {
        CountingMatrix f;
        DVector d, expected;
        ASSERT_TRUE(cholesky ? f.ic_factor(poisson, 0) : f.ilu_factor(convection, d));
        f.check_ins = 0;
        cholesky ? f.ic_solve(expected, b) : f.ilu_solve(expected, d, b);
        const int own_check_ins = f.check_ins;
        CompressedFactor factor;
        cholesky ? factor.assign_cholesky(f, true) : factor.assign_lu(f, false, true);
        for (ServiceThreadVector* pool : {&two, &eight})
            for (int solve = 1; solve <= 40; ++solve) {
                DVector x;
                f.check_ins = 0;
                cholesky ? factor.ic_solve(x, b, pool) : factor.ilu_solve(x, d, b, pool);
                ASSERT_TRUE(same_bits(x, expected)) << (cholesky ? "Cholesky" : "LU") << " solve " << solve << " on "
                                                    << pool->worker_count();
                ASSERT_EQ(f.check_ins, own_check_ins) << "LU solve " << solve << " on " << pool->worker_count();
            }
    }
}
