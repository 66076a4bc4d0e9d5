// Sparse matrix scaling, the cross index, the symmetry test and split, the filters and
// the bandwidths.
#include <gtest/gtest.h>

#include <vector>

#include "baselib/numerics/sparse_matrix.h"
#include "support/sparse_matrices.h"

using sparse_test::raised_by;
using sparse_test::Row;
using sparse_test::row_of;
using sparse_test::rows_of;
using sparse_test::set_rows;
using sparse_test::vector_of;

namespace {

// Every entry is 1, so after a scaling each entry shows directly the factor it received.
std::vector<Row> full3() { return {{{1, 1}, {2, 1}, {3, 1}}, {{1, 1}, {2, 1}, {3, 1}}, {{1, 1}, {2, 1}, {3, 1}}}; }

}  // namespace

TEST(SparseMatrixScaling, WholeMatrixRowScalingCountsEntriesAndStoredZeros) {
    SparseMatrix m;
    set_rows(m, 4, {{{1, 1}, {2, 0}, {3, 2}, {4, 0}}, {{1, 0}, {2, 3}, {4, 1}}, {{1, 4}, {3, 5}, {4, 6}}});
    m.row_scale_range(vector_of({2, 10, -1}), 0, 0, 0, 0);
    // Both counts describe stored entries: 4 + 3 + 3 = 10 in all, of which (1, 2), (1, 4) and (2,
    // 1) hold 0. Scaling keeps such zeros in the pattern, as the rows below show.
    EXPECT_EQ(m.scaled_entries(), 10);
    EXPECT_EQ(m.scaled_zeros(), 3);
    EXPECT_EQ(rows_of(m), (std::vector<Row>{{{1, 2}, {2, 0}, {3, 4}, {4, 0}}, {{1, 0}, {2, 30}, {4, 10}},
                                            {{1, -4}, {3, -5}, {4, -6}}}));
}

TEST(SparseMatrixScaling, RangedAndReciprocalScalings) {
    struct Case {
        const char* what;
        void (*scale)(SparseMatrix&);
        std::vector<Row> expected;
    };
    // A 0 leaves that end of a range open, so (2, 0, 2, 3) means rows 2 to the last and columns 2
    // to 3. Factors are taken by row or column number, not by offset into the range: in the first
    // case row 2 gets 2, row 3 gets 3 and the leading 5 is not used.
    const Case cases[] = {
        {"rows 2..3, columns 2..3", [](SparseMatrix& m) { m.row_scale_range(vector_of({5, 2, 3}), 2, 0, 2, 3); },
         {{{1, 1}, {2, 1}, {3, 1}}, {{1, 1}, {2, 2}, {3, 2}}, {{1, 1}, {2, 3}, {3, 3}}}},
        {"row_scale divides, a zero factor gives the large value",
         [](SparseMatrix& m) { m.row_scale(vector_of({2, 0, 4}), 0, 0, 0, 0); },
         {{{1, 0.5}, {2, 0.5}, {3, 0.5}}, {{1, 1e300}, {2, 1e300}, {3, 1e300}}, {{1, 0.25}, {2, 0.25}, {3, 0.25}}}},
        {"column_scale_range(v, 2, 3, 0, 0) touches rows 2 and 3 only",
         [](SparseMatrix& m) { m.column_scale_range(vector_of({2, 3, 4}), 2, 3, 0, 0); },
         {{{1, 1}, {2, 1}, {3, 1}}, {{1, 2}, {2, 3}, {3, 4}}, {{1, 2}, {2, 3}, {3, 4}}}},
        {"whole-matrix column scaling", [](SparseMatrix& m) { m.column_scale_range(vector_of({2, 3, 4}), 0, 0, 0, 0); },
         {{{1, 2}, {2, 3}, {3, 4}}, {{1, 2}, {2, 3}, {3, 4}}, {{1, 2}, {2, 3}, {3, 4}}}},
        {"column_scale divides", [](SparseMatrix& m) { m.column_scale(vector_of({2, 4, 1}), 1, 1, 1, 2); },
         {{{1, 0.5}, {2, 0.25}, {3, 1}}, {{1, 1}, {2, 1}, {3, 1}}, {{1, 1}, {2, 1}, {3, 1}}}},
        {"one row's entries", [](SparseMatrix& m) {
             // Row 2 is multiplied by 3 from column 2 on, and row 3 is divided by 4 up to column
             // 1; the 0 is the open end in each call.
             m.scale_row_entries(2, 2, 0, 3);
             m.divide_row_entries(3, 0, 1, 4);
         },
         {{{1, 1}, {2, 1}, {3, 1}}, {{1, 1}, {2, 3}, {3, 3}}, {{1, 0.25}, {2, 1}, {3, 1}}}},
        {"one column's entries",
         [](SparseMatrix& m) {
             // The same bounds along a column: column 3 is multiplied by 5 from row 2 on, and
             // column 1 is divided by 2 up to row 1.
             EXPECT_EQ(m.scale_column_entries(3, 2, 0, 5), 5);
             m.divide_column_entries(1, 0, 1, 2);
         },
         {{{1, 0.5}, {2, 1}, {3, 1}}, {{1, 1}, {2, 1}, {3, 5}}, {{1, 1}, {2, 1}, {3, 5}}}},
    };
    for (const auto& c : cases) {
        // Scaling works in place, so every case needs its own matrix of ones.
        SparseMatrix m;
        set_rows(m, 3, full3());
        c.scale(m);
        EXPECT_EQ(rows_of(m), c.expected) << c.what;
    }
}

TEST(SparseMatrixScaling, CrossIndexMirrorsTheStructureWhenBuilt) {
    SparseMatrix m;
    set_rows(m, 3, {{{1, 1}, {3, 2}}, {{3, 3}}, {{2, 4}}});
    m.cross_index();
    ASSERT_TRUE(m.cross_ready());
    // Each cross entry pairs a row with the position of the column inside that row. Column 3 is
    // the second entry of row 1 but the first of row 2, hence (1, 2) and (2, 1).
    ASSERT_EQ(m.cross(3).count(), 2);
    EXPECT_EQ(m.cross(3).first(1), 1);
    EXPECT_EQ(m.cross(3).second(1), 2);
    EXPECT_EQ(m.cross(3).first(2), 2);
    EXPECT_EQ(m.cross(3).second(2), 1);
    // An insertion leaves the index marked ready but stale until it is built again.
    m.store(2, 1, 0, 9.0);
    EXPECT_TRUE(m.cross_ready());
    // The norm is the largest magnitude among the entries the index lists. The stale index knows
    // only row 1 for column 1, giving 1; after the rebuild row 2 is listed as well and max(1, 9) =
    // 9.
    EXPECT_EQ(m.column_norm(1, 0, 0, 0), 1);
    m.cross_index();
    EXPECT_EQ(m.column_norm(1, 0, 0, 0), 9);
}

// Columns above the row capacity have lists of their own.
TEST(SparseMatrixScaling, CrossIndexCoversColumnsAboveTheRowCapacity) {
    SparseMatrix m;
    set_rows(m, 6, {{{2, 1}, {6, 2}}, {{5, 3}}});
    m.store(1, 9, 0, 4.0);   // store does not check the column count
    m.cross_index();
    EXPECT_GE(m.cross_capacity(), 9);
    EXPECT_EQ(m.column_norm(6, 0, 0, 0), 2);
    EXPECT_EQ(m.column_norm(9, 0, 0, 0), 4);
    EXPECT_EQ(m.column_norm(12, 0, 0, 0), 0);
    // Six factors are enough although row 1 reaches column 9, because the range stops at column 6;
    // the entry in column 9 keeps its 4.
    m.column_scale_range(vector_of({1, 1, 1, 1, 10, 10}), 1, 2, 5, 6);
    EXPECT_EQ(row_of(m, 1), (Row{{2, 1}, {6, 20}, {9, 4}}));
    EXPECT_EQ(row_of(m, 2), (Row{{5, 30}}));
}

TEST(SparseMatrixScaling, SymmetryTest) {
    struct Case {
        const char* what;
        std::vector<Row> rows;
        int first, count;
        double tolerance;
        int expected;
    };
    // An entry without a mirror passes if it is small enough, yet an empty mirror row fails even
    // for a stored 0 with tolerance 1. The tolerance is relative to the row: in the last case the
    // gap of 3e-9 is within 1e-9 times 100 for row 1 but too large for row 3, whose values are
    // about 1 and 2.
    const Case cases[] = {
        {"1e-12 apart, tolerance 1e-9", {{{1, 1}, {2, 1}}, {{1, 1 + 1e-12}, {2, 1}}}, 0, 0, 1e-9, 1},
        {"1e-12 apart, tolerance 0", {{{1, 1}, {2, 1}}, {{1, 1 + 1e-12}, {2, 1}}}, 0, 0, 0, 0},
        {"mirror row empty", {{{2, 0}}, {}}, 0, 0, 1, 0},
        {"small entry without a mirror", {{{1, 1}, {2, 1e-12}}, {{2, 1}}}, 0, 0, 1e-9, 1},
        {"large entry without a mirror", {{{1, 1}, {2, 0.5}}, {{2, 1}}}, 0, 0, 1e-9, 0},
        {"asymmetry outside the block", {{{1, 1}, {3, 1}}, {{2, 1}}, {{1, 2}, {3, 1}}}, 1, 2, 0, 1},
        {"asymmetry before first in both rows", {{{1, 1}, {2, 5}}, {{1, 1}, {2, 1}}, {{3, 1}}}, 3, 0, 0, 1},
        {"symmetric pattern walked by the cursors",
         {{{1, 4}, {2, 1}, {3, 2}}, {{1, 1}, {2, 4}, {3, 3}}, {{1, 2}, {2, 3}, {3, 4}}}, 0, 0, 0, 1},
        // (3, 1) looks in row 1 past (1, 2), which has no mirror and was never found; the
        // mismatch is within row 1's tolerance and beyond row 3's
        {"mirror past an entry without one", {{{1, 1}, {2, 1e-12}, {3, 2}}, {{2, 1}}, {{1, 2}, {3, 1}}}, 0, 0, 1e-9, 1},
        {"mismatch past an entry without one",
         {{{1, 100}, {2, 1e-12}, {3, 2}}, {{2, 1}}, {{1, 2 + 3e-9}, {3, 1}}}, 0, 0, 1e-9, 0},
    };
    for (const auto& c : cases) {
        SparseMatrix m;
        set_rows(m, static_cast<int>(c.rows.size()), c.rows);
        EXPECT_EQ(m.check_symmetry(c.first, c.count, c.tolerance), c.expected) << c.what;
    }
}

TEST(SparseMatrixScaling, SplitIntoSymmetricAndAntisymmetricParts) {
    SparseMatrix m, anti;
    set_rows(m, 3, {{{1, 2}, {2, 4}, {3, 1}}, {{1, 2}, {2, 5}}, {{1, 3}, {3, 6}}});
    // m keeps half the sum of each mirrored pair and anti receives half the difference. For 4 at
    // (1, 2) and 2 at (2, 1) that is 3 in both places, and 1 and -1. The diagonal of anti is
    // stored as zeros, so both parts have the original pattern.
    m.split_symmetric(anti);
    EXPECT_EQ(rows_of(m), (std::vector<Row>{{{1, 2}, {2, 3}, {3, 2}}, {{1, 3}, {2, 5}}, {{1, 2}, {3, 6}}}));
    EXPECT_EQ(rows_of(anti), (std::vector<Row>{{{1, 0}, {2, 1}, {3, -1}}, {{1, -1}, {2, 0}}, {{1, 1}, {3, 0}}}));
}

TEST(SparseMatrixScaling, FiltersAndBandwidths) {
    SparseMatrix m;
    set_rows(m, 4, {{{1, 3}, {2, 4}, {4, 0.1}}, {{1, 1}, {2, 1}, {3, 1e-3}}});
    NVector classes(4);
    classes[1] = 1, classes[2] = 2, classes[3] = 1, classes[4] = 3;   // class 3 has no weight
    // In row 2 the weighted values are (1, 0.5, 0.001), the norm is about 1.118 and the bound
    // about 0.67, so columns 2 and 3 go. Surviving entries keep their unweighted values.
    m.drop_relative(classes, vector_of({1, 0.5}), 0.6);
    // Row 1: weighted values (3, 2), norm sqrt(13), bound 0.6 sqrt(13) = 2.16: column 2
    // goes; column 4 has a class without weight and stays.
    EXPECT_EQ(rows_of(m), (std::vector<Row>{{{1, 3}, {4, 0.1}}, {{1, 1}}}));

    SparseMatrix large;
    large.copy_large(m, 0.5);
    EXPECT_EQ(rows_of(large), (std::vector<Row>{{{1, 3}}, {{1, 1}}}));

    SparseMatrix band;
    set_rows(band, 5, {{{1, 1}, {3, 1}}, {{1, 1}}, {}, {{2, 1}, {5, 1}}});
    // One integer carries two 32-bit widths, the lower in the low half and the upper in the high
    // half. The empty row 3 adds to neither.
    int64_t packed = band.bandwidths();
    EXPECT_EQ(static_cast<int32_t>(packed & 0xffffffff), 2);   // lower: row 4 from column 2
    EXPECT_EQ(static_cast<int32_t>(packed >> 32), 2);          // upper: row 1 to column 3
    EXPECT_EQ(SparseMatrix().bandwidths(), 0);
}

TEST(SparseMatrixScaling, ShortScalingVectorsAreRefused) {
    SparseMatrix m;
    set_rows(m, 3, full3());
    sparse_test::ThreadLogCapture log;
    // Two factors are too few for rows 2 to 3, because row 3 takes factor 3, not the second of the
    // range.
    EXPECT_EQ(raised_by([&] { m.row_scale_range(vector_of({1, 2}), 2, 3, 0, 0); }), "VECTOR LENGTH ERROR");
    EXPECT_EQ(raised_by([&] { m.column_scale_range(vector_of({1, 2}), 0, 0, 0, 0); }), "VECTOR LENGTH ERROR");
    // Both refusals come before any entry is changed.
    EXPECT_EQ(rows_of(m), full3());
}
