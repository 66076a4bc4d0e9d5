// The preconditioner builders: the diagonal and column-norm scalings, the band copy, the
// inverted, LU-factored and plain diagonal blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "baselib/containers/band_matrix.h"
#include "baselib/numerics/sparse_matrix.h"
#include "baselib/containers/work_pools.h"
#include "support/sparse_matrices.h"

using sparse_test::raised_by;
using sparse_test::Row;
using sparse_test::row_of;
using sparse_test::rows_of;
using sparse_test::set_rows;
using sparse_test::values_of;
using sparse_test::vector_of;

namespace {

// Sizes are narrowed to 16 bits, so 65536 would arrive as 0. Zero itself is a valid size here and
// stands for a block without rows.
NVector sizes_of(std::vector<int> sizes) {
    NVector v;
    for (int s : sizes) v.push(static_cast<uint16_t>(s));
    return v;
}

// Columns must agree exactly, values only within 1e-15. The size assertions guard the indexing
// that follows, but an ASSERT leaves only this helper, so the calling test carries on after a
// failure.
void expect_rows_near(const SparseMatrix& a, const std::vector<Row>& expected) {
    ASSERT_EQ(a.nrow(), static_cast<int>(expected.size()));
    for (int i = 1; i <= a.nrow(); ++i) {
        Row r = row_of(a, i);
        ASSERT_EQ(r.size(), expected[i - 1].size()) << "row " << i;
        for (size_t p = 0; p < r.size(); ++p) {
            EXPECT_EQ(r[p].first, expected[i - 1][p].first) << "row " << i;
            EXPECT_NEAR(r[p].second, expected[i - 1][p].second, 1e-15) << "row " << i;
        }
    }
}

// Records only the starts of phases and hands out the same handle 1 for each.
class Captions : public SparseMatrix {
public:
    int progress_start(const char* caption, int) override {
        captions.push_back(caption);
        return 1;
    }
    std::vector<std::string> captions;
};

}  // namespace

TEST(DiagonalPreconditioner, RowsTakeTheDiagonalOrTheirRootMeanSquare) {
    struct Case {
        const char* what;
        Row row;
        bool symmetric;
        double expected;
    };
    // A usable diagonal gives its reciprocal, 1 / 2, and the 7 beside it is ignored. A tiny or
    // absent one is replaced by the root mean square of the stored entries, sqrt((9 + 16) / 2) for
    // 3 and 4. The symmetric form takes 1 / sqrt(|-4|). An empty row is scaled by 1.
    const Case cases[] = {
        {"diagonal", {{1, 2}, {2, 7}}, false, 0.5},
        {"tiny diagonal", {{1, 1e-12}, {2, 1.0}}, false, 1 / std::sqrt((1e-24 + 1) / 2)},
        {"no diagonal", {{2, 3}, {3, 4}}, false, 1 / std::sqrt(12.5)},
        {"symmetric", {{1, -4}}, true, 0.5},
        {"empty row", {}, false, 1},
    };
    for (const Case& c : cases) {
        SparseMatrix a;
        set_rows(a, 3, {c.row, {{2, 1}}, {{3, 1}}});
        DVector d;
        ASSERT_TRUE(a.diag_precon(d, c.symmetric)) << c.what;
        EXPECT_DOUBLE_EQ(d[1], c.expected) << c.what;
    }
    SparseMatrix zeros;
    // A row whose stored entries are all 0 has neither a diagonal nor a mean to divide by, so the
    // call fails. A row with no entries at all passes.
    set_rows(zeros, 2, {{{1, 2}}, {{1, 0}, {2, 0}}});
    DVector d;
    EXPECT_FALSE(zeros.diag_precon(d, false));
}

TEST(ColumnNormScale, ReciprocalColumnNormsCoverEveryUsedColumn) {
    SparseMatrix a;
    set_rows(a, 2, {{{1, 3}, {3, 2}}, {{1, 4}}});
    DVector v;
    // The column sums are 9 + 16 = 25, 0 and 4, and the return value is their total. The vector
    // reaches to the highest column used, even when the matrix has fewer rows.
    EXPECT_DOUBLE_EQ(a.column_sum_squares(v), 29);
    EXPECT_EQ(values_of(v), (std::vector<double>{25, 0, 4}));   // column 3 lies beyond the rows
    a.column_norm_scale(v, false);
    // Each value is 1 / sqrt of its column sum. Unused column 2 gets 1 instead of a division by
    // zero.
    EXPECT_EQ(values_of(v), (std::vector<double>{0.2, 1, 0.5}));
    a.column_norm_scale(v, true);
    // The symmetric form takes another root, because such a scale is meant for both sides: column
    // 1 has the norm 5, so it gets 1 / sqrt(5).
    EXPECT_DOUBLE_EQ(v[1], 1 / std::sqrt(5.0));
}

TEST(BandCopy, KeepsTheHalfBandOnEachSide) {
    Captions a;
    std::vector<Row> rows;
    for (int i = 1; i <= 6; ++i) {
        Row r;
        // The value 10 * i + c names its own place, for example 35 at row 3, column 5, so an entry
        // copied to the wrong diagonal is noticed.
        for (int c = 1; c <= 6; ++c) r.push_back({c, 10.0 * i + c});
        rows.push_back(r);
    }
    set_rows(a, 6, rows);
    // Both widths give two diagonals on each side: half of 5 rounds down to 2, and half of 4 is 2.
    // An even width therefore keeps one diagonal more than it names.
    for (int bandwidth : {5, 4}) {
        DBandMatrix b;
        a.band_copy(b, bandwidth);
        EXPECT_EQ(b.m1(), 2);
        EXPECT_EQ(b.m2(), 2);
        for (int i = 1; i <= 6; ++i)
            for (int c = std::max(1, i - 2); c <= std::min(6, i + 2); ++c) EXPECT_EQ(b.at(i, c), 10.0 * i + c);
        EXPECT_EQ(b.at(1, -1), 0.0);   // outside the matrix
    }
    EXPECT_EQ(a.captions, (std::vector<std::string>{"Banding Matrix", "Banding Matrix"}));
}

TEST(BlockInverse, BlockDiagonalMatrixGivesItsExactInverse) {
    SparseMatrix a, p;
    set_rows(a, 4, {{{1, 2}, {2, 1}}, {{1, 1}, {2, 3}}, {{3, 4}, {4, 2}}, {{3, 1}, {4, 1}}});
    ASSERT_TRUE(a.diag_bip(p, 2, false, 0));
    // The first block has the determinant 5, the second, [[4, 2], [1, 1]], the determinant 2. The
    // second is not symmetric, so a transposed inverse would show up here.
    expect_rows_near(p, {{{1, 0.6}, {2, -0.2}}, {{1, -0.2}, {2, 0.4}}, {{3, 0.5}, {4, -1}}, {{3, -0.5}, {4, 2}}});
    // the listed sizes give the same blocks
    SparseMatrix q;
    Captions b;
    set_rows(b, 4, rows_of(a));
    // The size 0 in the middle takes up no rows, so the following block still begins at row 3.
    ASSERT_TRUE(b.diag_bip(q, sizes_of({2, 0, 2}), false, 0));
    EXPECT_EQ(rows_of(q), rows_of(p));
    EXPECT_EQ(b.captions, (std::vector<std::string>{"Build Preconditioner"}));
}

TEST(BlockInverse, SymmetricBlocksGiveTheInverseSquareRoot) {
    SparseMatrix a, p;
    // The determinant is 5 * 2 - 2 * 2 = 6, which gives the 1/6 below. The block has the
    // eigenvalues 1 and 6, so the inverse root exists.
    set_rows(a, 2, {{{1, 5}, {2, 2}}, {{1, 2}, {2, 2}}});
    ASSERT_TRUE(a.diag_bip(p, 2, true, 0));
    // P P = A^-1 = 1/6 [[2, -2], [-2, 5]]
    double p11 = p.get(1, 1), p12 = p.get(1, 2), p21 = p.get(2, 1), p22 = p.get(2, 2);
    // The result is multiplied by itself and compared with the inverse, so the test needs no
    // closed form of the root.
    EXPECT_NEAR(p11 * p11 + p12 * p21, 2.0 / 6, 1e-14);
    EXPECT_NEAR(p11 * p12 + p12 * p22, -2.0 / 6, 1e-14);
    EXPECT_NEAR(p21 * p12 + p22 * p22, 5.0 / 6, 1e-14);
}

TEST(BlockInverse, SingularBlockAndSizeMismatch) {
    SparseMatrix a, p;
    // Rows 3 and 4 are equal, so the second block cannot be inverted, while the first is the
    // identity. A failed build thus leaves a partly filled result, and callers have to look at the
    // return value.
    set_rows(a, 4, {{{1, 1}}, {{2, 1}}, {{3, 1}, {4, 1}}, {{3, 1}, {4, 1}}});
    EXPECT_FALSE(a.diag_bip(p, 2, false, 0));
    EXPECT_EQ(row_of(p, 1), (Row{{1, 1}, {2, 0}}));   // the blocks built before it stay
    EXPECT_FALSE(a.diag_bip(p, sizes_of({1, 1, 2}), false, 0));

    SparseMatrix ten;
    ten.resize1(10, 10, -1);
    // Ten rows cannot be cut into blocks of 3. In the next check the sizes 2 + 3 add up to 5 for a
    // matrix of 4 rows.
    EXPECT_EQ(raised_by([&] { ten.diag_bip(p, 3, false, 0); }), "Size Mismatch");
    EXPECT_EQ(raised_by([&] { a.diag_bip(p, sizes_of({2, 3}), false, 0); }), "Size Mismatch");
}

TEST(BlockInverse, SpecialBlockTakesTheSchurComplementOfTheRowsBeforeIt) {
    // [[K, B^T], [B, 0]] with K = diag(2, 4) and B = (1 1): the multiplier block is 0,
    // and its Schur complement B K^-1 B^T = 0.75.
    SparseMatrix a, p;
    set_rows(a, 3, {{{1, 2}, {3, 1}}, {{2, 4}, {3, 1}}, {{1, 1}, {2, 1}, {3, 0}}});
    // With blocks of one, block 3 and row 3 coincide, so this case does not tell which of the two
    // the last argument counts.
    const NVector sizes = sizes_of({1, 1, 1});
    // Without a special block, the zero at (3, 3) is an ordinary singular block. Naming it in the
    // last argument makes the build use 1/2 + 1/4 = 0.75 in its place.
    EXPECT_FALSE(a.diag_bip(p, sizes, false, 0));
    ASSERT_TRUE(a.diag_bip(p, sizes, false, 3));
    // The stored inverse is positive, built from B K^-1 B^T as it stands. The other blocks remain
    // plain inverses.
    EXPECT_DOUBLE_EQ(p.get(3, 3), 1 / 0.75);
    EXPECT_DOUBLE_EQ(p.get(1, 1), 0.5);
}

TEST(BlockLU, SingularBlockBecomesTheIdentityWithPlainPivots) {
    SparseMatrix a;
    // The block of rows 1 and 2 has determinant 1 * 4 - 2 * 2 = 0. The block of rows 3 and 4
    // starts with a 0 and can only be factored after swapping its rows.
    set_rows(a, 5, {{{1, 1}, {2, 2}}, {{1, 2}, {2, 4}}, {{3, 0}, {4, 2}}, {{3, 3}, {4, 1}}, {{5, 4}}});
    DMatrixV blocks;
    LVectorV pivots;
    a.diag_bipLU(blocks, pivots, sizes_of({2, 0, 2, 1}));
    // The block of size 0 keeps its own slot, so index 3 is the third size in the list and not the
    // third block with rows.
    ASSERT_EQ(blocks.length(), 4);
    const DMatrix& singular = *blocks[1];
    EXPECT_EQ(singular(1, 1), 1.0);
    EXPECT_EQ(singular(1, 2), 0.0);
    EXPECT_EQ(singular(2, 2), 1.0);
    EXPECT_EQ((*pivots[1])[1], 1);
    EXPECT_EQ((*pivots[1])[2], 2);
    EXPECT_EQ((*pivots[3])[1], 2);   // the next block is factored with its row interchange
    // the factors solve block by block: identity on rows 1-2, the 2x2 block, then 1/4
    DVector x = vector_of({1, 2, 4, 3, 8});
    ASSERT_EQ(blocks.lu_solve_blocks(x, pivots, 'N'), 0);
    // Rows 3 and 4 solve 2 y = 4 and 3 x + y = 3, which gives y = 2 and x = 1/3. The last row is 8
    // / 4.
    const std::vector<double> expected = {1, 2, 1.0 / 3, 2, 2};
    for (int i = 1; i <= 5; ++i) EXPECT_NEAR(x[i], expected[i - 1], 1e-15);
    // The elements are reached through pointers and the reference above refers into one of them,
    // so disposal has to follow the last use.
    blocks.dispose(true);
    pivots.dispose(true);
}

TEST(BlockLU, ABlockOfNoRowsDropsAnEarlierBuildsMatrix) {
    SparseMatrix a;
    set_rows(a, 2, {{{1, 2}}, {{2, 4}}});
    DMatrixV blocks;
    LVectorV pivots;
    a.diag_bipLU(blocks, pivots, sizes_of({1, 1}));
    // The second build reuses the containers. If block 1 kept its old 1x1 matrix, the solve would
    // use up row 1 on it and block 2 would start one row too late. Done correctly, the result is 2
    // / 2 and 4 / 4.
    a.diag_bipLU(blocks, pivots, sizes_of({0, 2}));
    DVector x = vector_of({2, 4});
    ASSERT_EQ(blocks.lu_solve_blocks(x, pivots, 'N'), 0);
    EXPECT_EQ(values_of(x), (std::vector<double>{1, 1}));
    blocks.dispose(true);
    pivots.dispose(true);
}

TEST(BlockDiagonal, ExtractsTheBlocksWithTheirZeros) {
    SparseMatrix a, p;
    set_rows(a, 4, {{{1, 1}, {3, 5}}, {{1, 2}, {2, 3}}, {{1, 7}, {3, 4}}, {{4, 9}}});
    // The sizes cover only three of the four rows, and row 4 comes out empty. Entries outside the
    // blocks, the 5 in row 1 and the 7 in row 3, are dropped. A gap inside a block, such as (1,
    // 2), becomes a stored 0.
    a.extract_block_diagonal(p, sizes_of({2, 0, 1}));
    EXPECT_EQ(rows_of(p), (std::vector<Row>{{{1, 1}, {2, 0}}, {{1, 2}, {2, 3}}, {{3, 4}}, {}}));
}
