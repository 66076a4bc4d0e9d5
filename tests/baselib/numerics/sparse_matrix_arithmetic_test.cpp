// Sparse matrix arithmetic: the products against plain reference computations, the
// size and length errors with their log lines, and the thread-pool forms against the
// serial ones for several worker counts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "baselib/containers/integer_matrices.h"
#include "baselib/runtime/service_threads.h"
#include "baselib/numerics/sparse_matrix.h"
#include "support/sparse_matrices.h"

using sparse_test::raised_by;
using sparse_test::random_matrix;
using sparse_test::random_vector;
using sparse_test::Row;
using sparse_test::rows_of;
using sparse_test::set_rows;
using sparse_test::ThreadLogCapture;
using sparse_test::values_of;
using sparse_test::vector_of;

namespace {

using Dense = std::vector<std::vector<double>>;

// Builds a zero-filled table with an unused row 0 and column 0, so the 1-based numbers of the
// matrix index it directly. Each stored column must lie within ncol(): an entry past it, such as
// column 9 of a two-column matrix, would be written outside its row.
Dense dense_of(const SparseMatrix& a) {
    Dense d(a.nrow() + 1, std::vector<double>(a.ncol() + 1, 0.0));
    for (int i = 1; i <= a.nrow(); ++i)
        for (int p = 1; p <= a.row(i).count(); ++p) d[i][a.row(i).first(p)] = a.row(i).second(p);
    return d;
}

// Compares bit patterns rather than values, so 0.0 and -0.0 count as different, and a NaN equals a
// NaN with the same bits. An empty pair is settled by the lengths alone, without handing memcmp a
// pointer from an empty vector.
bool same_bits(const DVector& a, const DVector& b) {
    return a.length() == b.length() &&
           (a.length() == 0 || std::memcmp(a.begin(), b.begin(), sizeof(double) * a.length()) == 0);
}

// Entries are compared by position in the row, so two rows with the same entries in another order
// differ, and a stored zero is not the same as no entry. Values are compared bit by bit, as in
// same_bits.
bool same_entries(const SparseMatrix& a, const SparseMatrix& b) {
    if (a.nrow() != b.nrow() || a.ncol() != b.ncol()) return false;
    for (int i = 1; i <= a.nrow(); ++i) {
        const LDVector &r = a.row(i), &s = b.row(i);
        if (r.count() != s.count()) return false;
        for (int p = 1; p <= r.count(); ++p)
            if (r.first(p) != s.first(p) || std::memcmp(r.seconds() + p, s.seconds() + p, sizeof(double)) != 0)
                return false;
    }
    return true;
}

// The vector is 1-based and the reference 0-based, hence the shift by one. A wrong length ends
// this helper before the loop can index past the reference, but the calling test goes on, since
// ASSERT_EQ only returns from the function it stands in.
void expect_near_all(const DVector& y, const std::vector<double>& reference, double tolerance, const char* what) {
    ASSERT_EQ(y.length(), static_cast<int>(reference.size())) << what;
    for (int i = 1; i <= y.length(); ++i) EXPECT_NEAR(y[i], reference[i - 1], tolerance) << what << " [" << i << "]";
}

// These counts are also indexes into SparseMatrixThreads::pools_, so a count above 8 needs a
// larger array there.
const int kWorkerCounts[] = {1, 2, 3, 4, 8};

}  // namespace

TEST(SparseMatrixProducts, VectorProductsMatchTheDenseDefinition) {
    SparseMatrix a;
    random_matrix(a, 7, 5, 0.5, 3);
    // Makes sure that the diagonal holds at least one entry. Without it a sparse random pattern
    // could leave multiply_offdiag nothing to skip, and it would pass by giving the full product.
    a.store(2, 2, 0, 0.5);
    const Dense d = dense_of(a);
    const DVector x = random_vector(5, 4), u = random_vector(7, 5);
    const double w = -1.75;
    // Rows 6 and 7 have no diagonal position in a matrix of five columns, so for them both
    // settings of offdiag give the same sum.
    auto ax = [&](int i, bool offdiag) {
        double s = 0;
        for (int j = 1; j <= 5; ++j)
            if (!offdiag || j != i) s += d[i][j] * x[j];
        return s;
    };
    auto atu = [&](int j) {
        double s = 0;
        for (int i = 1; i <= 7; ++i) s += d[i][j] * u[i];
        return s;
    };
    std::vector<double> ax_ref, offdiag_ref, atu_ref;
    for (int i = 1; i <= 7; ++i) ax_ref.push_back(ax(i, false)), offdiag_ref.push_back(ax(i, true));
    for (int j = 1; j <= 5; ++j) atu_ref.push_back(atu(j));
    const double tol = 1e-15;

    DVector y;
    a.multiply(y, x);
    expect_near_all(y, ax_ref, tol, "multiply");
    a.multiply_offdiag(y, x, 0, 0);
    expect_near_all(y, offdiag_ref, tol, "multiply_offdiag");
    a.multiply_scaled(y, x, 0, 0, w);
    std::vector<double> scaled;
    for (double v : ax_ref) scaled.push_back(w * v);
    expect_near_all(y, scaled, tol, "multiply_scaled");

    DVector base = random_vector(7, 6);
    std::vector<double> plus, plus_w, minus;
    for (int i = 1; i <= 7; ++i)
        plus.push_back(base[i] + ax_ref[i - 1]), plus_w.push_back(base[i] + w * ax_ref[i - 1]),
            minus.push_back(base[i] - ax_ref[i - 1]);
    // The adding forms accumulate into y, so y is set back to base before each of them; otherwise
    // one result would be the start value of the next.
    y.assign(base), a.multiply_add(y, x), expect_near_all(y, plus, tol, "multiply_add");
    y.assign(base), a.multiply_add_scaled(y, x, w), expect_near_all(y, plus_w, tol, "multiply_add_scaled");
    y.assign(base), a.multiply_sub(y, x), expect_near_all(y, minus, tol, "multiply_sub");

    // y still has length 7 here and must come back with length 5, which expect_near_all checks
    // before it looks at the values.
    a.multiply_transpose(y, u);
    expect_near_all(y, atu_ref, tol, "multiply_transpose");
    a.multiply_transpose_scaled(y, u, 0, 0, w);
    std::vector<double> t_scaled, t_plus, t_plus_w, t_minus;
    for (double v : atu_ref) t_scaled.push_back(w * v);
    expect_near_all(y, t_scaled, tol, "multiply_transpose_scaled");
    DVector tbase = random_vector(5, 7);
    for (int j = 1; j <= 5; ++j)
        t_plus.push_back(tbase[j] + atu_ref[j - 1]), t_plus_w.push_back(tbase[j] + w * atu_ref[j - 1]),
            t_minus.push_back(tbase[j] - atu_ref[j - 1]);
    y.assign(tbase), a.multiply_transpose_add(y, u), expect_near_all(y, t_plus, tol, "multiply_transpose_add");
    y.assign(tbase), a.multiply_transpose_add_scaled(y, u, w),
        expect_near_all(y, t_plus_w, tol, "multiply_transpose_add_scaled");
    y.assign(tbase), a.multiply_transpose_sub(y, u), expect_near_all(y, t_minus, tol, "multiply_transpose_sub");

    // The ranged forms touch only their rows (and the transposed one starts from zero).
    DVector part = vector_of({9, 9, 9, 9, 9, 9, 9});
    // The 9s act as markers: rows 2 and 5 border the range 3 to 4 and must keep theirs, while row
    // 3 is overwritten with its product and not added to.
    a.multiply_range(part, x, 3, 4);
    EXPECT_EQ(part[2], 9);
    EXPECT_NEAR(part[3], ax_ref[2], tol);
    EXPECT_EQ(part[5], 9);
    DVector rows34(5);
    // A transposed product that added to its target instead of clearing it would be off by 7 in
    // each component.
    rows34.fill(7);
    a.multiply_transpose_range(rows34, u, 3, 4);
    for (int j = 1; j <= 5; ++j) EXPECT_NEAR(rows34[j], d[3][j] * u[3] + d[4][j] * u[4], tol);
}

TEST(SparseMatrixProducts, OffDiagonalProductIgnoresALoneDiagonal) {
    SparseMatrix a;
    // Row 1 holds nothing but its diagonal, so it gives 0. Row 2 gives 2 * 1 = 2, with its
    // diagonal term 3 * 10 left out.
    set_rows(a, 2, {{{1, 5}}, {{1, 2}, {2, 3}}});
    DVector y;
    a.multiply_offdiag(y, vector_of({1, 10}), 0, 0);
    EXPECT_EQ(values_of(y), (std::vector<double>{0, 2}));
}

TEST(SparseMatrixProducts, TransposedProductOfAMatrixWithoutRowsIsZero) {
    // With no rows the empty operand has the right length, and no entry ever writes to y. The
    // result therefore shows that y is resized from 2 to the 3 columns and cleared, even though
    // there is nothing to sum.
    SparseMatrix a(0, 3, 0);
    DVector y = vector_of({4, 5});
    a.multiply_transpose(y, DVector());
    EXPECT_EQ(values_of(y), (std::vector<double>{0, 0, 0}));
}

// Entries past the column count are never read against a shorter vector.
TEST(SparseMatrixProducts, EntriesBeyondTheOperandAreNotRead) {
    SparseMatrix a;
    // Column 9 lies outside the declared two columns. The product is 1 * 1 + 1 * 2 = 3, without a
    // read of x[9].
    set_rows(a, 2, {{{1, 1}, {2, 1}, {9, 1}}});
    DVector y;
    a.multiply(y, vector_of({1, 2}));
    EXPECT_EQ(values_of(y), (std::vector<double>{3}));
    // Here column 9 would be a write past the end of y. Columns 1 and 2 each receive 1 * 2, and
    // the third entry is dropped.
    a.multiply_transpose(y, vector_of({2}));
    EXPECT_EQ(values_of(y), (std::vector<double>{2, 2}));
}

TEST(SparseMatrixProducts, ChecksAndSparseOperands) {
    SparseMatrix a;
    set_rows(a, 3, {{{1, 2}}, {{2, 3}, {3, 1}}, {{1, 1}, {3, 4}}});
    DVector b = vector_of({3, 4, 0});   // |b| = 5
    DVector x = vector_of({1.5, 0, 0}); // A x = (3, 0, 1.5)
    // The measure is |A x| / |b|, not a residual: A x - b = (0, -4, 1.5) would give sqrt(18.25) /
    // 5 instead of sqrt(11.25) / 5.
    EXPECT_DOUBLE_EQ(a.check_mv(b, x), std::sqrt(9 + 2.25) / 5);
    EXPECT_DOUBLE_EQ(a.check_mvt(b, x), 3.0 / 5);   // A^T x = (3, 0, 0)

    LDVector sx;
    // Stands for the vector (2, 0, 1), so the rows give 2 * 2 = 4, 1 * 1 = 1 and 1 * 2 + 4 * 1 =
    // 6.
    sx.push(1, 2), sx.push(3, 1);
    DVector y(3);
    a.multiply_sparse(y, sx);
    EXPECT_EQ(values_of(y), (std::vector<double>{4, 1, 6}));
    LDVector out;
    // The threshold 1.5 removes the 1 of row 2. What remains keeps its row numbers: (1, 4) and (3,
    // 6).
    a.multiply_sparse_drop(out, sx, 1.5);
    ASSERT_EQ(out.count(), 2);
    EXPECT_EQ(out.first(1), 1);
    EXPECT_EQ(out.second(2), 6);

    // multiply_sparse does not size its target: the caller has to supply one component for each
    // row, and two for three rows is an error.
    DVector short_y(2);
    ThreadLogCapture log;
    EXPECT_EQ(raised_by([&] { a.multiply_sparse(short_y, sx); }), "VECTOR LENGTH ERROR");
}

TEST(SparseMatrixProducts, MatrixProductsMatchTheDenseDefinition) {
    SparseMatrix a, b;
    random_matrix(a, 6, 6, 0.4, 11);
    random_matrix(b, 6, 6, 0.4, 12);
    const Dense da = dense_of(a), db = dense_of(b);
    SparseMatrix ab, abt, aat, aat_pattern, abt_pattern;
    ThreadLogCapture log;
    ab.multiply_matrix(a, b);
    abt.product_abt(a, b);
    aat.product_aat(a);
    abt_pattern.product_abt_structure(a, b);
    // With true as its second argument the pattern takes over the values of A where A has an
    // entry, and holds 0 elsewhere; the loop below checks both.
    aat_pattern.product_aat_structure(a, true);
    for (int i = 1; i <= 6; ++i)
        for (int j = 1; j <= 6; ++j) {
            double s_ab = 0, s_abt = 0, s_aat = 0;
            bool shares_b = false, shares_a = false;
            for (int k = 1; k <= 6; ++k) {
                s_ab += da[i][k] * db[k][j];
                s_abt += da[i][k] * db[j][k];
                s_aat += da[i][k] * da[j][k];
                // An entry of the pattern depends on a shared column only, not on the sum.
                // Products such as 1 * 1 + 1 * (-1) cancel to 0 in value but still belong to the
                // structure.
                shares_b = shares_b || (a.get(i, k) != 0 && b.get(j, k) != 0);
                shares_a = shares_a || (a.get(i, k) != 0 && a.get(j, k) != 0);
            }
            EXPECT_NEAR(ab.get(i, j), s_ab, 1e-15) << i << "," << j;
            EXPECT_NEAR(abt.get(i, j), s_abt, 1e-15) << i << "," << j;
            EXPECT_NEAR(aat.get(i, j), s_aat, 1e-15) << i << "," << j;
            double value = 0;
            // value is 0 before the search, so the check after it holds both for a missing entry
            // and for a stored one, whose value must be 0 in this pattern.
            EXPECT_EQ(abt_pattern.find(i, j, value) != 0, shares_b) << i << "," << j;
            EXPECT_EQ(value, 0);
            EXPECT_EQ(aat_pattern.find(i, j, value) != 0, shares_a) << i << "," << j;
            if (shares_a) {
                EXPECT_EQ(value, a.get(i, j)) << i << "," << j;
            }
        }
}

TEST(SparseMatrixProducts, Norms) {
    SparseMatrix a;
    set_rows(a, 4, {{{1, -3}, {2, 1}}, {{1, 2}, {3, -5}, {4, 1}}, {}});
    // The largest sum of absolute values over the rows: row 1 gives 3 + 1 = 4, row 2 gives 2 + 5 +
    // 1 = 8, and the empty row gives 0.
    EXPECT_EQ(a.norm_inf(), 8);
    // Selector 0 takes the largest absolute value, here |-5|. The last two arguments bound the
    // columns, and 0, 0 leaves the row unbounded.
    EXPECT_EQ(a.row_norm(2, 0, 0, 0), 5);
    EXPECT_EQ(a.row_norm(2, 0, 1, 2), 2);
    EXPECT_EQ(a.row_norm(2, 0, 4, 4), 1);   // an explicit range may pass nrow
    EXPECT_EQ(a.row_norm(2, 0, 0, 2), 2);
    EXPECT_EQ(a.row_norm(3, 0, 0, 0), 0);
    EXPECT_EQ(a.column_norm(1, 0, 0, 0), 3);
    // Starts at row 2, which passes over the -3 of row 1 and leaves 2. An end of 0 means no upper
    // bound.
    EXPECT_EQ(a.column_norm(1, 0, 2, 0), 2);
    EXPECT_EQ(a.column_norm(4, 0, 0, 3), 1);   // a column above the row count has its list
    EXPECT_EQ(a.row_sum_squares(2, 0), 30);
    // Leaves out columns 3 and 4, so 2 * 2 = 4 remains of the full sum 4 + 25 + 1 = 30.
    EXPECT_EQ(a.row_sum_squares(2, 3), 4);
    SparseMatrix none;
    EXPECT_EQ(none.norm_inf(), 0);
}

// Every size and length check, with the line it writes to the thread's log file.
TEST(SparseMatrixProducts, SizeAndLengthErrors) {
    // The names give rows, then columns: a32 has three rows and two columns.
    SparseMatrix a32, a22, a13;
    set_rows(a32, 2, {{{1, 1}}, {{2, 1}}, {{1, 1}}});
    set_rows(a22, 2, {{{1, 1}}, {{2, 1}}});
    set_rows(a13, 3, {{{3, 1}}});
    ServiceThreadVector pool(2, stdout, stdout);
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* message;
        const char* logged;
    };
    DVector y, x3(3), x2(2);
    // The calls capture the matrices, vectors and pool above by reference, so these must outlive
    // the table. In the logged lines a product names the operand's length first and the expected
    // length second; the matrix sums name the changed matrix first, and rsub logs under SUB.
    const Case cases[] = {
        {"multiply", [&] { a32.multiply(y, x3); }, "VECTOR LENGTH ERROR", "VECTOR LENGTH ERROR 3 :: 2\n"},
        {"multiply_add", [&] { a32.multiply_add(y, x3); }, "VECTOR LENGTH ERROR", "VECTOR LENGTH ERROR 3 :: 2\n"},
        {"multiply_transpose", [&] { a32.multiply_transpose(y, x2); }, "VECTOR LENGTH ERROR",
         "VECTOR LENGTH ERROR 2 :: 3\n"},
        {"check_mv", [&] { a22.check_mv(x2, x3); }, "VECTOR LENGTH ERROR", "VECTOR LENGTH ERROR 3 :: 2\n"},
        {"add", [&] { a32.add(a22, 0, 0); }, "MATRIX SIZE MISMATCH", "ADD SparseMatrix DEST.LENGTH=3 SRC.LENGTH=2\n"},
        {"addw", [&] { a32.addw(a22, 0, 0, 2); }, "MATRIX SIZE MISMATCH",
         "ADDW SparseMatrix DEST.LENGTH=3 SRC.LENGTH=2\n"},
        {"sub", [&] { a32.sub(a22, 0, 0); }, "MATRIX SIZE MISMATCH", "SUB SparseMatrix DEST.LENGTH=3 SRC.LENGTH=2\n"},
        {"rsub", [&] { a22.rsub(a32, 0, 0); }, "MATRIX SIZE MISMATCH", "SUB SparseMatrix DEST.LENGTH=2 SRC.LENGTH=3\n"},
        {"addthread", [&] { a32.add(a22, &pool); }, "MATRIX SIZE MISMATCH",
         "ADD SparseMatrix DEST.LENGTH=3 SRC.LENGTH=2\n"},
        {"addwthread", [&] { a32.addw(a22, 2, &pool); }, "MATRIX SIZE MISMATCH",
         "ADDW SparseMatrix DEST.LENGTH=3 SRC.LENGTH=2\n"},
        {"product_abt_structure", [&] { SparseMatrix r; r.product_abt_structure(a13, a22); }, "MATRIX SIZE MISMATCH",
         ""},
        {"row_norm", [&] { a22.row_norm(1, 1, 0, 0); }, "BAD NORM SELECTOR", ""},
        {"column_norm", [&] { a22.column_norm(1, 2, 0, 0); }, "BAD NORM SELECTOR", ""},
        {"row scaling vector", [&] { a32.row_scale_range(x2, 0, 0, 0, 0); }, "VECTOR LENGTH ERROR",
         "VECTOR LENGTH ERROR 2 :: 3\n"},
    };
    for (const auto& c : cases) {
        // A new capture for each case, so a line logged by an earlier case cannot satisfy the
        // search of a later one.
        ThreadLogCapture log;
        EXPECT_EQ(raised_by(c.call), c.message) << c.what;
        // An empty expected text is found in any log, so the cases with "" check the message
        // alone.
        EXPECT_NE(log.text().find(c.logged), std::string::npos) << c.what << ": " << log.text();
    }
}

TEST(SparseMatrixProducts, NodeStructureCountMismatch) {
    SparseMatrix graph, m;
    set_rows(graph, 2, {{{1, 1}, {3, 1}}, {{2, 1}}});   // position 3 does not exist
    LVector2 maps;
    NVector sizes, equations(2);
    equations.fill(1);
    LMatrix variables;
    variables.Create(2, 1, 0);
    variables(1, 1) = variables(2, 1) = 1;
    EXPECT_EQ(raised_by([&] { m.build_node_structure(maps, sizes, graph, LVector(), variables, equations, 0); }),
              "COUNT MISMATCH");
}

// The product of a random 2000 x 2000 matrix at 1% density against a plain
// compressed-row product written here from the same entries.
TEST(SparseMatrixProducts, LargeProductsAgreeWithAPlainCompressedRowProduct) {
    const int n = 2000;
    std::mt19937 generator(2024);
    std::uniform_real_distribution<double> value(-1, 1), coin(0, 1);
    // Entries of row i occupy starts[i - 1] up to, but not including, starts[i]. The offsets are
    // 0-based while the stored column numbers are 1-based like the matrix.
    std::vector<int> starts{0}, columns;
    std::vector<double> values;
    SparseMatrix a(n, n, 0);
    for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= n; ++j)
            if (coin(generator) < 0.01) {
                // A value is drawn only where the coin places an entry, so the sequence depends on
                // this loop order; changing the order gives another matrix for the same seed.
                double v = value(generator);
                columns.push_back(j), values.push_back(v);
                a.add_to(i, j, 0, v);
            }
        starts.push_back(static_cast<int>(columns.size()));
    }
    const DVector x = random_vector(n, 99);
    std::vector<double> ax(n + 1, 0.0), atx(n + 1, 0.0), ax_bound(n + 1, 0.0), atx_bound(n + 1, 0.0);
    for (int i = 1; i <= n; ++i)
        for (int e = starts[i - 1]; e < starts[i]; ++e) {
            int j = columns[e];
            ax[i] += values[e] * x[j];
            // Rounding error grows with the sum of the absolute terms, not with the result. Terms
            // 1 and -0.999 leave 0.001, and an error measured against that would look about 2000
            // times larger than against the bound 1.999.
            ax_bound[i] += std::fabs(values[e] * x[j]);
            atx[j] += values[e] * x[i];
            atx_bound[j] += std::fabs(values[e] * x[i]);
        }
    DVector y, yt;
    a.multiply(y, x);
    a.multiply_transpose(yt, x);
    double worst = 0, worst_t = 0, largest = 0, largest_t = 0;
    for (int i = 1; i <= n; ++i) {
        // A row without entries has bound 0 and is skipped to avoid dividing 0 by 0. A wrong
        // nonzero result in such a row is still caught by the maximum-norm check below, which
        // covers all rows.
        if (ax_bound[i] > 0) worst = std::max(worst, std::fabs(y[i] - ax[i]) / ax_bound[i]);
        if (atx_bound[i] > 0) worst_t = std::max(worst_t, std::fabs(yt[i] - atx[i]) / atx_bound[i]);
        largest = std::max(largest, std::fabs(ax[i]));
        largest_t = std::max(largest_t, std::fabs(atx[i]));
    }
    EXPECT_LE(worst, 1e-14);
    EXPECT_LE(worst_t, 1e-14);
    double norm_error = 0, norm_error_t = 0;
    for (int i = 1; i <= n; ++i)
        norm_error = std::max(norm_error, std::fabs(y[i] - ax[i])),
        norm_error_t = std::max(norm_error_t, std::fabs(yt[i] - atx[i]));
    EXPECT_LE(norm_error / largest, 1e-14);
    EXPECT_LE(norm_error_t / largest_t, 1e-14);
}

// One pool per worker count, shared by the tests of the suite.
class SparseMatrixThreads : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Each pool is stored under its own worker count, so slots 0, 5, 6 and 7 stay null.
        for (int workers : kWorkerCounts) pools_[workers] = std::make_unique<ServiceThreadVector>(workers, stdout, stdout);
    }
    static void TearDownTestSuite() {
        // Ends the pools when the suite is done rather than leaving them to the destruction of
        // static objects at program exit.
        for (auto& pool : pools_) pool.reset();
    }
    // Gives null for a count from 0 to 8 that is not in kWorkerCounts; a larger count would index
    // outside the array.
    static ServiceThreadVector* pool_of(int workers) { return pools_[workers].get(); }

    // Nine slots because the largest worker count, 8, is used as an index.
    static std::unique_ptr<ServiceThreadVector> pools_[9];
};
std::unique_ptr<ServiceThreadVector> SparseMatrixThreads::pools_[9];

TEST_F(SparseMatrixThreads, RowPartitionedFormsEqualTheSerialOnesBitwise) {
    // Split among 2, 3, 4 and 8 workers, 1037 rows leave 1, 2, 1 and 5 over, so equal blocks
    // cannot cover the matrix and a lost remainder would show.
    const int n = 1037;   // not a multiple of any worker count
    SparseMatrix a, b;
    random_matrix(a, n, n, 0.01, 21);
    random_matrix(b, n, n, 0.01, 22);
    const DVector x = random_vector(n, 23);
    DVector v = random_vector(n, 24);
    // A zero factor turns the entries of row 5, or of column 5, into zeros. Both forms must treat
    // these alike, down to the sign of the zero and the count in scaled_zeros().
    v[5] = 0;

    DVector y_serial;
    a.multiply(y_serial, x);
    SparseMatrix copy_serial, scaled_serial, sum_serial, sumw_serial, rows_serial, columns_serial, product_serial;
    // The bounds 0, 0 select all rows, which makes these serial results comparable with the pooled
    // calls, which take no range.
    copy_serial.copy_rows(a, 0, 0);
    scaled_serial.copy_rows_scaled(a, 0, 0, 0.3);
    sum_serial.copy_rows(a, 0, 0), sum_serial.add(b, 0, 0);
    sumw_serial.copy_rows(a, 0, 0), sumw_serial.addw(b, 0, 0, -2.5);
    rows_serial.copy_rows(a, 0, 0), rows_serial.row_scale_range(v, 0, 0, 0, 0);
    columns_serial.copy_rows(a, 0, 0), columns_serial.column_scale_range(v, 0, 0, 0, 0);
    {
        ThreadLogCapture quiet;
        product_serial.multiply_matrix(a, b);
    }
    LDVector sx, drop_serial;
    // Takes every seventh component from 3 on, in ascending order, so the sparse operand has gaps.
    for (int i = 3; i <= n; i += 7) sx.push(i, x[i]);
    a.multiply_sparse_drop(drop_serial, sx, 0.05);

    for (int workers : kWorkerCounts) {
        ServiceThreadVector* pool = pool_of(workers);
        // Starts with the wrong length and nonzero values, so the pooled product has to size y to
        // n itself and leave nothing of the old contents.
        DVector y = vector_of({1, 2, 3});
        a.multiply(y, x, pool);
        // Exact equality can be asked for because the sum of a row does not depend on other rows:
        // dividing the rows among workers need not change the order of any addition.
        EXPECT_TRUE(same_bits(y, y_serial)) << workers << " workers";

        SparseMatrix c, s, sum, sumw, rows, columns, product;
        c.copy(a, pool);
        s.copy_scaled(a, 0.3, pool);
        sum.copy(a, pool), sum.add(b, pool);
        sumw.copy(a, pool), sumw.addw(b, -2.5, pool);
        rows.copy(a, pool), rows.scale_rows(v, pool);
        columns.copy(a, pool), columns.scale_columns(v, pool);
        {
            ThreadLogCapture quiet;
            product.multiply_matrix(a, b, pool);
        }
        EXPECT_TRUE(same_entries(c, copy_serial)) << workers << " workers";
        EXPECT_TRUE(same_entries(s, scaled_serial)) << workers << " workers";
        EXPECT_TRUE(same_entries(sum, sum_serial)) << workers << " workers";
        EXPECT_TRUE(same_entries(sumw, sumw_serial)) << workers << " workers";
        EXPECT_TRUE(same_entries(rows, rows_serial)) << workers << " workers";
        EXPECT_EQ(rows.scaled_entries(), rows_serial.scaled_entries()) << workers << " workers";
        EXPECT_EQ(rows.scaled_zeros(), rows_serial.scaled_zeros()) << workers << " workers";
        EXPECT_TRUE(same_entries(columns, columns_serial)) << workers << " workers";
        EXPECT_TRUE(same_entries(product, product_serial)) << workers << " workers";

        LDVector drop;
        a.multiply_sparse_drop(drop, sx, 0.05, pool);
        // A differing count must stop the test here, since the loop below indexes both lists by
        // the same position.
        ASSERT_EQ(drop.count(), drop_serial.count()) << workers << " workers";
        for (int p = 1; p <= drop.count(); ++p) {
            // Comparing by position also fixes the order: the entries found by different workers
            // must be joined in the same sequence as in the serial list.
            EXPECT_EQ(drop.first(p), drop_serial.first(p));
            EXPECT_EQ(drop.second(p), drop_serial.second(p));
        }
    }
}

// The pooled product passes a length error on instead of returning with y stale, after
// printing x and y to the thread's log file.
// The symmetry check of a large matrix on a pool gives the answer of the check on one
// thread, whichever entry breaks the symmetry and wherever the block is cut.
TEST_F(SparseMatrixThreads, ThePooledSymmetryCheckGivesTheSerialAnswer) {
    const int side = 150, n = side * side;   // large enough for the pool
    struct Case {
        const char* what;
        std::function<void(SparseMatrix&)> change;
        // The checked block: the row it starts at and its number of rows, with 0 for no
        // restriction. The pair 1, n - 100 covers rows 1 to 22400, so a change in row 22497 lies
        // outside.
        int first, count;
        int expected;
    };
    // Adding to (1, 2) or (n - 3, n - 2) turns a stored -1 into -0.5. Row 12000 = 80 * 150 ends a
    // grid line, so 12001 is not its neighbour: the tolerance case creates an entry of 1e-12 with
    // no mirror, and it passes because it is below 1e-9.
    const Case cases[] = {
        {"symmetric", [](SparseMatrix&) {}, 0, 0, 1},
        {"an entry changed in the last rows", [&](SparseMatrix& a) { a.add_to(n - 3, n - 2, 0, 0.5); }, 0, 0, 0},
        {"an entry changed in the first row", [](SparseMatrix& a) { a.add_to(1, 2, 0, 0.5); }, 0, 0, 0},
        {"an entry without a mirror", [](SparseMatrix& a) { a.add_to(12000, 40, 0, 0.5); }, 0, 0, 0},
        {"a change within the tolerance", [](SparseMatrix& a) { a.add_to(12000, 12001, 0, 1e-12); }, 0, 0, 1},
        {"a change outside the block", [&](SparseMatrix& a) { a.add_to(n - 3, n - 2, 0, 0.5); }, 1, n - 100, 1},
        {"a change before first in both rows", [](SparseMatrix& a) { a.add_to(2, 1, 0, 0.5); }, 100, 0, 1},
    };
    for (const Case& c : cases) {
        // Rebuilt for each case, because the change modifies the matrix and would otherwise carry
        // over into the next one.
        SparseMatrix a;
        std::vector<Row> rows;
        for (int gy = 0; gy < side; ++gy)
            for (int gx = 0; gx < side; ++gx) {
                // Numbers the grid points line by line from 1. Each point is coupled to its
                // neighbours left, right, above and below, which makes the unchanged matrix
                // symmetric.
                const int i = gy * side + gx + 1;
                Row r;
                if (gy > 0) r.push_back({i - side, -1});
                if (gx > 0) r.push_back({i - 1, -1});
                r.push_back({i, 4});
                // At the end of a grid line i + 1 is the first point of the next line and not a
                // neighbour, so no entry is made. The pushes run in ascending column order; row 1,
                // for example, gets columns 1, 2 and 151.
                if (gx < side - 1) r.push_back({i + 1, -1});
                if (gy < side - 1) r.push_back({i + side, -1});
                rows.push_back(r);
            }
        set_rows(a, n, rows);
        c.change(a);
        EXPECT_EQ(a.check_symmetry(c.first, c.count, 1e-9), c.expected) << c.what;
        for (int workers : kWorkerCounts)
            EXPECT_EQ(a.check_symmetry(c.first, c.count, 1e-9, pool_of(workers)), c.expected)
                << c.what << ", " << workers << " workers";
    }
}

TEST_F(SparseMatrixThreads, PooledProductPassesErrorsOn) {
    SparseMatrix a;
    set_rows(a, 2, {{{1, 1}}, {{2, 1}}, {{1, 1}}});
    DVector y = vector_of({7});
    ThreadLogCapture log;
    EXPECT_EQ(raised_by([&] { a.multiply(y, vector_of({1, 2, 3}), pool_of(4)); }), "VECTOR LENGTH ERROR");
    // y has been brought to the three rows of A with its old 7 kept and the new components 0, so
    // no part of the product was stored before the error came through.
    EXPECT_EQ(values_of(y), (std::vector<double>{7, 0, 0}));
    EXPECT_NE(log.text().find("VECTOR LENGTH ERROR 3 :: 2\n"), std::string::npos);
    EXPECT_NE(log.text().find("\n        S\n"), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("\n        D\n"), std::string::npos) << log.text();
}
