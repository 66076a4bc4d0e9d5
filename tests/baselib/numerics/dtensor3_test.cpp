/*
 * Checks an array with three indices that is kept as one tall matrix, its slices being blocks of
 * consecutive rows. The tests first size a tensor with create or create4, then move ordinary
 * matrices in with set, add and their _at forms, and read them back with get or directly by row
 * and column of the tall matrix. Slices, rows and columns all count from 1.
 */
#include "baselib/numerics/dtensor3.h"

#include <gtest/gtest.h>

#include "support/capture.h"

using test_support::ErrorFileCapture;
using test_support::LogCapture;
using test_support::TempFile;

namespace {

// Element (i, j) is first plus 10 per row and 1 per column, so a value tells where it came from:
// filled(2, 4, 1) holds 1 + 10 + 2 = 13 at (2, 3).
DMatrix filled(int rows, int columns, double first) {
    DMatrix m;
    m.Create(rows, columns, 0);
    for (int i = 1; i <= rows; ++i)
        for (int j = 1; j <= columns; ++j) m(i, j) = first + 10 * (i - 1) + (j - 1);
    return m;
}

}  // namespace

TEST(DTensor3, SlicesAreBlocksOfRows) {
    DTensor3 t;
    t.create(3, 2, 4, 5);
    EXPECT_EQ(t.slices(), 3);
    EXPECT_EQ(t.rows_per_slice(), 2);
    EXPECT_EQ(t.slice_stride(), 8);
    EXPECT_EQ(t.rows(), 6);
    EXPECT_EQ(t.columns(), 4);
    EXPECT_GE(t.lim(), 5 * 8) << "room for five slices";
    t.set(2, filled(2, 4, 1));
    EXPECT_EQ(t(3, 1), 1) << "slice 2 starts at row 3";
    EXPECT_EQ(t(4, 4), 14);
    EXPECT_EQ(t(1, 1), 0);
    t.add(2, filled(2, 4, 1));
    DMatrix out;
    out.Create(2, 4, 0);
    t.get(out, 2);
    // set stored 13 at this place and add put another 13 on top of it. Slice 3, read next, must
    // still be zero.
    EXPECT_EQ(out(2, 3), 26);
    t.get(out, 3);
    EXPECT_EQ(out(2, 3), 0);
    t.fill(7);
    t.get(out, 1);
    EXPECT_EQ(out(1, 1), 7);
}

TEST(DTensor3, ShapeMismatchesAndSliceRange) {
    DTensor3 t;
    t.create(2, 2, 2, 2);
    DMatrix wrong = filled(3, 2, 1);
    LogCapture log;
    ErrorFileCapture errors;
    try {
        t.get(wrong, 1);
        FAIL() << "no error";
    } catch (const RTException& e) {
        EXPECT_STREQ(e.message(), "Size Mismatch in DTensor3::get");
        EXPECT_EQ(e.category(), 1);
    }
    EXPECT_EQ(wrong(3, 2), 22) << "the matrix is left unchanged";
    try {
        t.set(1, wrong);
        FAIL() << "no error";
    } catch (const RTException& e) {
        EXPECT_STREQ(e.message(), "Size Mismatch in DTensor3::set");
    }
    try {
        t.add(1, wrong);
        FAIL() << "no error";
    } catch (const RTException& e) {
        EXPECT_STREQ(e.message(), "Size Mismatch in DTensor3::set") << "add shares the message of set";
    }
    EXPECT_THROW(t.set(3, filled(2, 2, 1)), RTException) << "slice beyond the last";
    EXPECT_THROW(t.set(0, filled(2, 2, 1)), RTException);
    DTensor3 oblong;
    oblong.create(2, 2, 3, 2);
    EXPECT_THROW(oblong.set_diagonal(0, 1), RTException) << "MATRIX DIMENSION ERROR for non-square slices";
}

TEST(DTensor3, DiagonalSlices) {
    DTensor3 t;
    t.create(2, 3, 3, 2);
    // The first argument goes to the elements off the diagonal and the second to the diagonal, in
    // both slices.
    t.set_diagonal(0.5, 2);
    DMatrix out;
    out.Create(3, 3, 0);
    for (int k = 1; k <= 2; ++k) {
        t.get(out, k);
        EXPECT_EQ(out(2, 2), 2) << k;
        EXPECT_EQ(out(1, 3), 0.5) << k;
    }
}

TEST(DTensor3, FourIndexForm) {
    DTensor3 t;
    // Two by three slices of 2 x 2 elements, so one step of the first index skips 3 * 4 = 12
    // elements. The pair (p, q) is slice (p - 1) * 3 + q.
    t.create4(2, 3, 2, 2, 6);
    EXPECT_EQ(t.slices(), 6);
    EXPECT_EQ(t.first_extent(), 2);
    EXPECT_EQ(t.second_extent(), 3);
    EXPECT_EQ(t.first_stride(), 12);
    t.add_at(2, 1, filled(2, 2, 1));
    DMatrix out;
    out.Create(2, 2, 0);
    t.get(out, 4);
    EXPECT_EQ(out(2, 2), 12) << "slice (2, 1) is slice 4";
    t.set_at(1, 3, filled(2, 2, 5));
    t.get(out, 3);
    EXPECT_EQ(out(1, 1), 5);
    t.get_at(2, 1, out);
    EXPECT_EQ(out(1, 2), 2);
}

TEST(DTensor3, ResizeKeepsStorageOfTheSameShape) {
    DTensor3 t;
    t.create(2, 2, 2, 4);
    t.set(1, filled(2, 2, 1));
    const double* storage = t.storage();
    // Three slices fit in the room made for four, so the pointer taken above must stay valid.
    t.resize(2, 2, 2, 3);
    EXPECT_EQ(t.storage(), storage) << "same shape, room enough";
    EXPECT_EQ(t(2, 2), 12);
    t.resize(4, 2, 2, 4);
    EXPECT_EQ(t.slices(), 4);
    EXPECT_EQ(t.rows(), 8);
    EXPECT_EQ(t(2, 2), 12) << "contents kept";
    t.resize4(1, 2, 3, 2, 2);
    EXPECT_EQ(t.slices(), 2);
    EXPECT_EQ(t.columns(), 2);
    EXPECT_EQ(t.rows_per_slice(), 3);
}

TEST(DTensor3, Print) {
    DTensor3 t;
    t.create(2, 1, 3, 2);
    t.set(1, filled(1, 3, 1));
    TempFile out;
    // The three columns come out as two blocks, 1 to 2 and then 3, and each block runs through
    // both slices again.
    t.print(out.get(), "T", 2, 2);
    EXPECT_EQ(out.text(),
              "T\n"
              "       1   2\n"
              "--- 1 ------------------------------\n"
              "     1  1  2\n"
              "--- 2 ------------------------------\n"
              "     1  0  0\n"
              "       3\n"
              "--- 1 ------------------------------\n"
              "     1  3\n"
              "--- 2 ------------------------------\n"
              "     1  0\n");
}
