/*
 * Tests Bounds, which keeps a box together with values derived from it: the range per axis, the
 * largest range and a reference point at the middle. Points and rectangles are added to a cleared
 * box, and the derived values are checked after each step.
 */
#include "baselib/numerics/bounds.h"

#include <gtest/gtest.h>

#include "support/capture.h"

using test_support::TempFile;

namespace {

Bounds empty_bounds() {
    Bounds b;
    // The cleared box is inverted, with lower bounds at 1e300, so the first point sets both sides.
    b.clear_box();
    return b;
}

}  // namespace

TEST(Bounds, OnePointGivesABoxOfNoSize) {
    Bounds b = empty_bounds();
    b.add_point(DPoint3{1, 2, 3});
    EXPECT_EQ(b.box.x0, 1);
    EXPECT_EQ(b.box.x1, 1);
    EXPECT_EQ(b.range.x, 0);
    EXPECT_EQ(b.range.y, 0);
    EXPECT_EQ(b.range.z, 0);
    EXPECT_EQ(b.max_range, 0);
    EXPECT_EQ(b.ref.z, 3);
}

TEST(Bounds, AFlatDomainKeepsAThinThickness) {
    Bounds b = empty_bounds();
    b.add_xyz(0, 0, 0);
    b.add_xyz(10, 4, 0);
    EXPECT_EQ(b.range.x, 10);
    EXPECT_EQ(b.range.y, 4);
    // A flat axis gets a thousandth of the largest range, 10 / 1000, while the box itself stays
    // flat. When every range is 0, as for a single point, it stays 0.
    EXPECT_DOUBLE_EQ(b.range.z, 0.01);
    EXPECT_EQ(b.max_range, 10);
    EXPECT_EQ(b.ref.x, 5);
    EXPECT_EQ(b.ref.y, 2);
    EXPECT_EQ(b.ref.z, 0);
}

TEST(Bounds, AddOperations) {
    Bounds b = empty_bounds();
    b.add_xy(1, 1);
    b.add_xy(3, 5);
    EXPECT_EQ(b.box.z0, 1e300) << "add_xy leaves z";
    EXPECT_EQ(b.range.y, 4);
    b.add_rect(DRect3{0, 0, -1, 2, 2, 1});
    EXPECT_EQ(b.box.x0, 0);
    EXPECT_EQ(b.box.z1, 1);
    EXPECT_EQ(b.range.x, 3);
    EXPECT_EQ(b.max_range, 5);
    b.add_rect2(DRect2{-5, 0, 0, 9});
    // x now runs from -5 to 3 and y from 0 to 9.
    EXPECT_EQ(b.range.x, 8);
    EXPECT_EQ(b.range.y, 9);
    EXPECT_EQ(b.ref.y, 4.5);
    // A point inside changes nothing, not even fields update would recompute.
    b.ref.x = 99;
    b.add_xyz(0, 1, 0);
    EXPECT_EQ(b.ref.x, 99);

    Bounds c;
    c.copy(b);
    EXPECT_EQ(c.box.x0, -5);
    EXPECT_EQ(c.range.y, 9);
    EXPECT_EQ(c.max_range, 9);
    // The copy takes the altered 99 as it stands; recomputing would give the middle, -1.
    EXPECT_EQ(c.ref.x, 99);
}

TEST(Bounds, Print) {
    Bounds b = empty_bounds();
    b.add_xyz(0, 0, 0);
    b.add_xyz(2, 4, 0);
    TempFile out;
    b.print(out.get(), "Domain");
    EXPECT_EQ(out.text(),
              " Domain BOUNDS\n"
              "BOX ( 0.000000, 0.000000, 0.000000) ( 2.000000, 4.000000, 0.000000)\n"
              "RANGE( 2.0000000000, 4.0000000000, 0.0040000000)\n"
              "MAX=4\n"
              "REF( 1.0000000000, 2.0000000000, 0.0000000000)\n");
}
