// The sparse matrix where it meets dense matrices and work pools: element block loads,
// dense conversion (the basic cases are in the table of sparse_matrix_test.cpp) and
// products, the power-iteration estimate, and the pooled
// transposed product against the serial one.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "baselib/containers/dense_matrix.h"
#include "baselib/numerics/ran_table.h"
#include "baselib/runtime/service_threads.h"
#include "baselib/numerics/sparse_matrix.h"
#include "baselib/containers/work_pools.h"
#include "support/sparse_matrices.h"

using sparse_test::raised_by;
using sparse_test::random_matrix;
using sparse_test::random_vector;
using sparse_test::Row;
using sparse_test::row_of;
using sparse_test::rows_of;
using sparse_test::set_rows;
using sparse_test::ThreadLogCapture;
using sparse_test::vector_of;

namespace {

using Dense = std::vector<std::vector<double>>;

DMatrix dmatrix_of(const Dense& rows) {
    DMatrix d;
    d.Create(static_cast<int>(rows.size()), rows.empty() ? 0 : static_cast<int>(rows[0].size()), 0);
    for (int i = 1; i <= d.rows(); ++i)
        for (int j = 1; j <= d.columns(); ++j) d(i, j) = rows[i - 1][j - 1];
    return d;
}

Dense dense_of(const DMatrix& d) {
    Dense out(d.rows(), std::vector<double>(d.columns()));
    for (int i = 1; i <= d.rows(); ++i)
        for (int j = 1; j <= d.columns(); ++j) out[i - 1][j - 1] = d(i, j);
    return out;
}

LVector lvector_of(std::vector<int> values) {
    LVector v;
    for (int x : values) v.push(x);
    return v;
}

int in_use(const DVectorPool& pool) {
    int n = 0;
    for (int i = 1; i <= pool.length(); ++i) n += pool.in_use(i) ? 1 : 0;
    return n;
}

}  // namespace

TEST(SparseMatrixDense, ElementBlockLoads) {
    // Mapped: local numbers through the row and column maps, zeros entered too.
    SparseMatrix m(3, 3, 0);
    m.store(1, 1, 0, 10);
    const LVector row_map = lvector_of({3, 1}), column_map = lvector_of({2, 3});
    m.load_submatrix(lvector_of({2, 1}), dmatrix_of({{1, 0}, {3, 4}}), row_map, column_map);
    EXPECT_EQ(rows_of(m), (std::vector<Row>{{{1, 10}, {2, 0}, {3, 1}}, {}, {{2, 4}, {3, 3}}}));

    // Global numbers: zeros are skipped.
    SparseMatrix g(2, 2, 0);
    g.load_submatrix(lvector_of({2, 1}), lvector_of({1, 2}), dmatrix_of({{0, 5}, {6, 0}}));
    EXPECT_EQ(rows_of(g), (std::vector<Row>{{{1, 6}}, {{2, 5}}}));

    // An error leaves the lock free, with what was added before it kept.
    EXPECT_EQ(raised_by([&] { g.load_submatrix(lvector_of({1, 3}), lvector_of({1}), dmatrix_of({{1}, {1}})); }),
              "BAD MATRIX MAP ROW");
    EXPECT_EQ(g.lock().holders(), 0);
    EXPECT_EQ(g.get(1, 1), 7);
    EXPECT_NE(raised_by([&] { m.load_submatrix(lvector_of({3}), dmatrix_of({{1}}), row_map, column_map); }), "");
    EXPECT_EQ(m.lock().holders(), 0);
    ThreadLogCapture log;
    EXPECT_EQ(raised_by([&] { g.load_submatrix(lvector_of({1, 2}), lvector_of({1, 2}), dmatrix_of({{1, 2}})); }),
              "VECTOR LENGTH ERROR");
}

TEST(SparseMatrixDense, MappedBlockAddsToExistingEntriesOnly) {
    SparseMatrix m;
    set_rows(m, 3, {{{1, 0}, {3, 0}}, {}, {{1, 1}, {3, 1}}});
    m.Load_Mapped_Block(lvector_of({3, 1}), dmatrix_of({{1, 2}, {3, 4}}));
    EXPECT_EQ(rows_of(m), (std::vector<Row>{{{1, 4}, {3, 3}}, {}, {{1, 3}, {3, 2}}}));

    // (3, 2) is missing: (3, 3) was added before the search stopped at (3, 3).
    ThreadLogCapture log;
    EXPECT_EQ(raised_by([&] { m.Load_Mapped_Block(lvector_of({3, 2}), dmatrix_of({{1, 1}})); }),
              "MISSING ELEMENT in Load_Mapped_Block");
    EXPECT_NE(log.text().find("LIST=2, JROW[LIST]=3  JROW:\n 1 3\n"), std::string::npos) << log.text();
    EXPECT_EQ(row_of(m, 3), (Row{{1, 3}, {3, 3}}));
    EXPECT_EQ(raised_by([&] { m.Load_Mapped_Block(lvector_of({4}), dmatrix_of({{1}})); }), "BAD MATRIX MAP ROW");
    EXPECT_EQ(raised_by([&] { m.Load_Mapped_Block(lvector_of({1}), dmatrix_of({{1, 1}})); }), "VECTOR LENGTH ERROR");
}

TEST(SparseMatrixDense, DenseConversions) {
    struct Case {
        const char* what;
        int ncol;
        std::vector<Row> rows;
        std::function<double(const SparseMatrix&, DMatrix&)> convert;
        Dense expected;
        double largest;
    };
    const std::vector<Row> full = {{{1, 1}, {2, 2}}, {{1, -3}, {2, 4}}};
    const Case cases[] = {
        {"parts 2: the diagonal", 2, full, [](auto& m, auto& d) { return m.to_dense(d, 2); }, {{1, 0}, {0, 4}}, 4},
        {"parts 4: below the diagonal", 2, full, [](auto& m, auto& d) { return m.to_dense_rows(d, 4); },
         {{0, 0}, {-3, 0}}, 3},
        {"parts 1 + 2: the upper triangle", 2, full, [](auto& m, auto& d) { return m.to_dense_rows(d, 3); },
         {{1, 2}, {0, 4}}, 4},
        // A column beyond the row count gets its row (or column) of D.
        {"a column above the row count", 3, {{{3, 7}}}, [](auto& m, auto& d) { return m.to_dense(d, 0); },
         {{0, 0, 0}, {0, 0, 0}, {7, 0, 0}}, 7},
        {"dense_block", 3, {{{1, 1}, {2, 2}, {3, 3}}, {{2, 5}}, {{1, 7}, {3, 9}}},
         [](auto& m, auto& d) { return m.dense_block(d, 2, 2, 3, 2); }, {{5, 0}, {0, 9}, {0, 0}}, 9},
    };
    for (const auto& c : cases) {
        SparseMatrix m;
        set_rows(m, c.ncol, c.rows);
        DMatrix d = dmatrix_of({{8, 8, 8, 8}});   // another shape, with values to clear
        EXPECT_EQ(c.convert(m, d), c.largest) << c.what;
        EXPECT_EQ(dense_of(d), c.expected) << c.what;
    }
}

TEST(SparseMatrixDense, ProductWithADenseMatrix) {
    SparseMatrix a;
    set_rows(a, 4, {{{1, 2}, {3, 1}}, {}, {{2, -1}, {3, 0}, {4, 5}}});   // column 4: D has 3 rows
    const DMatrix d = dmatrix_of({{1, 2}, {3, 4}, {5, 6}});
    DMatrix r;
    a.multiply_dense(r, d);
    EXPECT_EQ(dense_of(r), (Dense{{7, 10}, {0, 0}, {-3, -4}}));

    SparseMatrix tall;
    set_rows(tall, 2, {{{1, 1}}, {{2, 2}}, {{1, 3}}, {{2, 4}}});
    DMatrix in_place = dmatrix_of({{1, 2}, {3, 4}});
    tall.multiply_dense(in_place, in_place);   // rows of A beyond D's rows are not formed
    EXPECT_EQ(dense_of(in_place), (Dense{{1, 2}, {6, 8}}));
}

TEST(SparseMatrixDense, PowerIterationEstimate) {
    DVectorPool vectors;
    RanTable random;
    random.seed(12345);
    struct Case {
        const char* what;
        std::vector<Row> rows;
        int ncol;
        bool normal;
        double amplitude, offset;
        double expected;
        std::vector<double> eigenvector;   // up to sign; empty: not checked
    };
    const Case cases[] = {
        {"zero start vector", {{{1, 2}}, {{2, 3}}}, 2, false, 0, 0, 0, {0, 0}},
        // The eigenvector has zero components, where an element-wise quotient divides by 0.
        {"diagonal with an empty row", {{}, {{2, 2}}, {{3, 5}}}, 3, false, 1, 0.5, 5, {0, 0, 1}},
        // The alternating start (1, -1) is the eigenvector of the smaller eigenvalue 1.
        {"alternating start", {{{1, 2}, {2, 1}}, {{1, 1}, {2, 2}}}, 2, false, 0, 1, 1, {0.7071067811865476, -0.7071067811865476}},
        {"normal equations, negative dominant eigenvalue", {{{1, 1}}, {{2, -4}}}, 2, true, 1, 0.5, -4, {0, 1}},
        {"normal equations of a 1 x 2 matrix", {{{1, 3}, {2, 4}}}, 2, true, 1, 0.5, 5, {0.6, 0.8}},
    };
    for (const auto& c : cases) {
        SparseMatrix m;
        set_rows(m, c.ncol, c.rows);
        DVector eigenvector;
        double value = m.big_eigen(vectors, random, c.normal, &eigenvector, c.amplitude, c.offset, 1e-14);
        EXPECT_NEAR(value, c.expected, 1e-9) << c.what;
        if (!c.eigenvector.empty()) {
            ASSERT_EQ(eigenvector.length(), static_cast<int>(c.eigenvector.size())) << c.what;
            double sign = 1;
            for (int i = 1; i <= eigenvector.length(); ++i)
                if (c.eigenvector[i - 1] != 0) sign = eigenvector[i] * c.eigenvector[i - 1] < 0 ? -1 : 1;
            for (int i = 1; i <= eigenvector.length(); ++i) {
                EXPECT_TRUE(std::isfinite(eigenvector[i])) << c.what;
                EXPECT_NEAR(sign * eigenvector[i], c.eigenvector[i - 1], 1e-6) << c.what << " [" << i << "]";
            }
        }
        EXPECT_EQ(in_use(vectors), 0) << c.what;
    }

    // A non-square matrix without normal equations: the error is logged, the estimate
    // so far (none) returned, and the work vectors go back.
    SparseMatrix wide;
    set_rows(wide, 3, {{{1, 1}, {3, 1}}});
    ThreadLogCapture log;
    EXPECT_EQ(wide.big_eigen(vectors, random, false, nullptr, 1, 0, 1e-9), 0);
    EXPECT_NE(log.text().find("CAUGHT EXCEPTION IN BIG_EIGEN. RETURN R1=0\n"), std::string::npos) << log.text();
    EXPECT_EQ(in_use(vectors), 0);
}

// The pooled transposed product sums the workers' partial vectors, so it matches the
// serial product within rounding rather than bit for bit.
TEST(SparseMatrixDense, PooledTransposedProductMatchesTheSerialOne) {
    const int n = 1037, m = 611;
    SparseMatrix a;
    random_matrix(a, n, m, 0.02, 31);
    const DVector x = random_vector(n, 32);
    DVector serial;
    a.multiply_transpose(serial, x);
    std::vector<double> bound(m + 1, 0.0);
    for (int i = 1; i <= n; ++i)
        for (int p = 1; p <= a.row(i).count(); ++p) bound[a.row(i).first(p)] += std::fabs(a.row(i).second(p) * x[i]);

    DVectorPool vectors;
    for (int workers : {1, 2, 3, 4, 8}) {
        ServiceThreadVector pool(workers, stdout, stdout);
        DVector y = vector_of({9, 9});
        a.multiply_transpose(y, x, vectors, &pool);
        ASSERT_EQ(y.length(), m) << workers << " workers";
        for (int c = 1; c <= m; ++c) EXPECT_NEAR(y[c], serial[c], 1e-14 * bound[c]) << workers << " workers";
        EXPECT_EQ(in_use(vectors), 0) << workers << " workers";

        // Fewer rows than workers: the workers without rows add nothing.
        SparseMatrix two;
        set_rows(two, 3, {{{1, 1}, {3, 2}}, {{2, 4}}});
        two.multiply_transpose(y, vector_of({1, 0.5}), vectors, &pool);
        EXPECT_EQ(sparse_test::values_of(y), (std::vector<double>{1, 2, 2})) << workers << " workers";

        // A length error is passed on, and the work vectors still go back.
        ThreadLogCapture log;
        EXPECT_EQ(raised_by([&] { a.multiply_transpose(y, vector_of({1, 2}), vectors, &pool); }), "VECTOR LENGTH ERROR");
        EXPECT_EQ(in_use(vectors), 0) << workers << " workers";
    }
}
