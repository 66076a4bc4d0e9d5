/*
 * Tests matrices whose elements are points of two, three or four coordinates. Rows and columns are
 * exchanged with point vectors, indexes count from 1, and new elements start at zero. Views borrow
 * the storage of another matrix and therefore refuse operations that would resize or take it. The
 * print tests fix the exact text, with addresses masked because they differ between runs.
 */
#include "baselib/containers/point_matrices.h"

#include <gtest/gtest.h>

#include "baselib/runtime/rt_exception.h"
#include "support/capture.h"

using test_support::ErrorFileCapture;
using test_support::LogCapture;
using test_support::mask_addresses;
using test_support::TempFile;

TEST(PointMatrices, CreateGivesZeroPoints) {
    DPoint3Matrix m;
    m.Create(2, 3, 0);
    // The element limit is rows times row limit, 2 * 3 = 6.
    EXPECT_EQ(m.lim(), 6);
    EXPECT_EQ(m.row_limit(), 3);
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_EQ(m(i, j).x + m(i, j).y + m(i, j).z, 0);
    TempFile out;
    m.print_header(out.get(), "m", "\n");
    EXPECT_EQ(mask_addresses(out.text()), "m(I 2,J 3,Ilim 3,Lim 6,%p)\n");
}

TEST(PointMatrices, RowsAndColumnsThroughPointVectors) {
    DPoint4Matrix m;
    m.Create(2, 5, 0);
    for (int j = 1; j <= 5; ++j) m(2, j) = DPoint4{double(j), 0, 0, 1};
    DPoint4Vector row;
    m.get_row(row, 2, 0);
    EXPECT_EQ(row.length(), 5);
    EXPECT_EQ(row[5].x, 5);
    EXPECT_EQ(row[5].w, 1);

    DPoint2Matrix c;
    c.Create(3, 1, 0);
    c.fill(DPoint2{9, 9});
    DPoint2Vector v;
    v.push(DPoint2{1, 2});
    // The vector has one point for three rows; the other two rows become zero instead of keeping
    // the earlier (9, 9).
    c.set_column(v, 1, 0);
    EXPECT_EQ(c(1, 1).y, 2);
    EXPECT_EQ(c(2, 1).x, 0);
    EXPECT_EQ(c(3, 1).y, 0);
    DPoint2Vector column;
    // The last argument leaves that many places in front: c(1,1) lands at element 3 and the length
    // is 3 + 2 = 5.
    c.get_column(column, 1, 2);
    EXPECT_EQ(column.length(), 5);
    EXPECT_EQ(column[3].x, 1);
}

TEST(PointMatrices, DimensionAndReferenceErrorsCarryTheFamilyName) {
    LogCapture log;
    ErrorFileCapture err;
    DPoint3Matrix m;
    m.Create(2, 3, 0);
    try {
        // A diagonal needs a square matrix, so 2 by 3 is refused.
        m.set_diag(DPoint3{}, DPoint3{1, 1, 1});
        FAIL();
    } catch (const RTException& e) {
        EXPECT_STREQ(e.message(), "MATRIX DIMENSION ERROR");
    }
    DPoint3Matrix view;
    view.make_view(m, 1, 1);
    try {
        view.Resize(3, 3, 0);
        FAIL();
    } catch (const RTException& e) {
        EXPECT_STREQ(e.message(), "Illegal DPoint3Matrix Reference Resize");
    }
    EXPECT_THROW(m.Move(view), RTException);
    // Detaches the view from the storage of m before both go out of scope.
    view.clear_view();
}

TEST(PointMatrices, EveryElementEndsItsOwnLine) {
    DPoint2Matrix m;
    m.Create(1, 2, 0);
    m(1, 1) = DPoint2{1, 2};
    m(1, 2) = DPoint2{0.5, -1};
    TempFile out;
    m.print_plain(out.get(), "plain", 4);
    // The row number stands before the first element only; the second starts a line without one.
    m.print_row(out.get(), 1, "row", 4, 8);
    EXPECT_EQ(out.text(),
              "plain\n( 1.0000000000, 2.0000000000) \n( 0.5000000000,-1.0000000000) \n\n"
              "\n        row[1]\n     1|( 1.0000000000, 2.0000000000) \n( 0.5000000000,-1.0000000000) \n\n");
    TempFile points;
    DPoint3Matrix p3;
    p3.Create(1, 1, 0);
    p3(1, 1) = DPoint3{1, 2, 3};
    DPoint4Matrix p4;
    p4.Create(1, 1, 0);
    p4(1, 1) = DPoint4{1, 2, 3, 4};
    p3.print_plain(points.get(), "", 0);
    p4.print_plain(points.get(), "", 0);
    // The three-coordinate form ends right after its bracket, while the four-coordinate form puts
    // a blank before the line end.
    EXPECT_EQ(points.text(), "\n( 1.0000000000, 2.0000000000, 3.0000000000)\n\n"
                             "\n( 1.0000000000, 2.0000000000, 3.0000000000, 4.0000000000) \n\n");
}
