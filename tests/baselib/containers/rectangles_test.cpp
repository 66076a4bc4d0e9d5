/*
 * Checks the integer rectangle LRect against its float counterparts SRect2 and SRect3, then the
 * double box vectors. One table of segments runs through both clipping routines, so the two
 * arithmetics must agree wherever the cut points are whole numbers; separate tests cover the
 * places where they differ or where integers could overflow. Containment, growth by points or
 * rectangles, and exact print layouts follow.
 */
#include "baselib/containers/rectangles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "baselib/containers/box_vectors.h"
#include "support/capture.h"

using test_support::mask_addresses;
using test_support::TempFile;

namespace {

// One segment a-b with its expected result: 0 when neither end moves, 1 when the first is cut, 2
// when the second is, 3 for both, and 4 when no part lies inside. For (-2,14)-(14,-2), x + y is 12
// all along, so the cuts fall at (2,10) and (10,2). For (5,20)-(20,5) the sum is 25, more than the
// 20 at the corner, so the segment misses.
struct ClipCase {
    float ax, ay, bx, by;
    int result;
    float p1x, p1y, p2x, p2y;   // the outputs when the result is not 4
};

// With the rectangle (0, 0)-(10, 10); every case clips exactly in both arithmetics.
const ClipCase kClipCases[] = {
    {2, 3, 8, 9, 0, 2, 3, 8, 9},
    {-5, 5, 5, 5, 1, 0, 5, 5, 5},
    {5, 5, 15, 5, 2, 5, 5, 10, 5},
    {-5, -5, -1, 20, 4, 0, 0, 0, 0},     // both beyond x0
    {2, 12, 8, 15, 4, 0, 0, 0, 0},       // both beyond y1
    {-2, 14, 14, -2, 3, 2, 10, 10, 2},
    {5, 20, 20, 5, 4, 0, 0, 0, 0},       // passes by the corner (10, 10)
    {5, -5, 5, 15, 3, 5, 0, 5, 10},
    {10, 0, 0, 10, 0, 10, 0, 0, 10},     // the edges belong to the rectangle
};

}  // namespace

TEST(Rectangles, ContainsIncludesTheEdges) {
    LRect r{0, 0, 10, 10};
    EXPECT_TRUE(r.contains(LPoint{10, 0}));
    EXPECT_TRUE(r.contains(0, 10));
    EXPECT_FALSE(r.contains(11, 5));
    SRect2 s{0, 0, 10, 10};
    float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(s.contains(SPoint{10, 0}));
    // Comparisons with NaN are false, so containment has to require that the bounds hold; looking
    // for a bound that is broken would let NaN in.
    EXPECT_FALSE(s.contains(nan, 5));
    SRect3 b{0, 0, 0, 1, 1, 1};
    EXPECT_TRUE(b.contains(SPoint3{1, 1, 1}));
    EXPECT_FALSE(b.contains(0.5f, 0.5f, 1.5f));
}

TEST(Rectangles, ClipCodesOfBothArithmetics) {
    LRect l{0, 0, 10, 10};
    SRect2 s{0, 0, 10, 10};
    for (const auto& c : kClipCases) {
        LPoint p1, p2;
        // The table holds whole numbers only, so these casts lose nothing.
        int lr = l.clip_segment(p1, p2, LPoint{int(c.ax), int(c.ay)}, LPoint{int(c.bx), int(c.by)});
        SPoint q1, q2;
        int sr = s.clip_segment(q1, q2, SPoint{c.ax, c.ay}, SPoint{c.bx, c.by});
        EXPECT_EQ(lr, c.result) << c.ax << "," << c.ay << " " << c.bx << "," << c.by;
        EXPECT_EQ(sr, c.result) << c.ax << "," << c.ay << " " << c.bx << "," << c.by;
        // For a segment outside, the table's output columns are mere fillers and are not compared.
        if (c.result == clip_outside) continue;
        EXPECT_EQ(p1.x, int(c.p1x));
        EXPECT_EQ(p1.y, int(c.p1y));
        EXPECT_EQ(p2.x, int(c.p2x));
        EXPECT_EQ(p2.y, int(c.p2y));
        EXPECT_EQ(q1.x, c.p1x);
        EXPECT_EQ(q1.y, c.p1y);
        EXPECT_EQ(q2.x, c.p2x);
        EXPECT_EQ(q2.y, c.p2y);
    }
}

TEST(Rectangles, IntegerClippingTruncatesAndFloatKeepsTheFraction) {
    LPoint p1, p2;
    // The line reaches x = 0 after 3 of its 10 steps in x, at y = 3 * 5 / 10 = 1.5, which the
    // integer form cuts to 1.
    EXPECT_EQ((LRect{0, 0, 10, 10}.clip_segment(p1, p2, LPoint{-3, 0}, LPoint{7, 5})), 1);
    EXPECT_EQ(p1.x, 0);
    EXPECT_EQ(p1.y, 1);
    SPoint q1, q2;
    EXPECT_EQ((SRect2{0, 0, 10, 10}.clip_segment(q1, q2, SPoint{-3, 0}, SPoint{7, 5})), 1);
    EXPECT_EQ(q1.y, 1.5f);
}

TEST(Rectangles, LargeDeviceCoordinatesClipWithoutOverflow) {
    // The products of these differences need more than 32 bits.
    LRect r{0, 0, 2000000, 2000000};
    LPoint p1, p2;
    EXPECT_EQ((r.clip_segment(p1, p2, LPoint{-1000000, 0}, LPoint{1000000, 2000000})), 1);
    EXPECT_EQ(p1.x, 0);
    EXPECT_EQ(p1.y, 1000000);
    EXPECT_EQ(p2.x, 1000000);
    LRect wide{-2000000000, -2000000000, 2000000000, 2000000000};
    // Even the x difference, 4200000000, exceeds a signed 32-bit integer. The left edge is met at
    // y = 100000000 / 2 = 50000000, and the top edge at x = -2100000000 + 2 * 2000000000 =
    // 1900000000.
    EXPECT_EQ((wide.clip_segment(p1, p2, LPoint{-2100000000, 0}, LPoint{2100000000, 2100000000})), 3);
    EXPECT_EQ(p1.x, -2000000000);
    EXPECT_EQ(p1.y, 50000000);
    EXPECT_EQ(p2.y, 2000000000);
    EXPECT_EQ(p2.x, 1900000000);
}

TEST(Rectangles, MergeAndAddPoint) {
    LRect r{0, 0, 10, 10};
    r.merge(LRect{5, -5, 20, 5});
    EXPECT_EQ(r.x0, 0);
    EXPECT_EQ(r.y0, -5);
    EXPECT_EQ(r.x1, 20);
    EXPECT_EQ(r.y1, 10);
    LRect a{0, 0, 10, 10};
    a.add_point(LPoint{-1, 12});
    EXPECT_EQ(a.x0, -1);
    EXPECT_EQ(a.y0, 0);
    EXPECT_EQ(a.y1, 12);
    SRect2 s{0, 0, 10, 10};
    // merge returns the rectangle itself, so the chained call changes s and not a copy.
    s.merge(SRect2{5, -5, 20, 5}).add_point(SPoint{-1, 12});
    EXPECT_EQ(s.x0, -1);
    EXPECT_EQ(s.y0, -5);
    EXPECT_EQ(s.x1, 20);
    EXPECT_EQ(s.y1, 12);
    SRect3 b{0, 0, 0, 1, 1, 1};
    b.add_xy(SPoint{5, -5});
    EXPECT_EQ(b.z0, 0);
    EXPECT_EQ(b.z1, 1);
    EXPECT_EQ(b.x1, 5);
    b.add_point(SPoint3{0, 0, 4});
    // This box is a point in x and y that already lies inside, so only z0 moves, to -2; z1 keeps
    // the 4 from the point before.
    b.merge(SRect3{0, 0, -2, 0, 0, 0});
    EXPECT_EQ(b.z0, -2);
    EXPECT_EQ(b.z1, 4);
}

TEST(Rectangles, Prints) {
    TempFile out;
    LRect{1, 2, 3, 4}.print(out.get(), "r");
    // print_width pads each number to the given width and ends without a newline, so the next
    // title follows directly.
    LRect{1, 2, 3, 4}.print_width(out.get(), "w", 2);
    SRect2{0, 1, 2, 3}.print(out.get(), "s");
    SRect3{0, 1, 2, 3, 4, 5}.print(out.get(), "b");
    EXPECT_EQ(out.text(),
              "r (1,2)(3,4)\nw( 1, 2, 3, 4)"
              "s ( 0.000000, 1.000000) ( 2.000000, 3.000000)\n"
              "b ( 0.000000, 1.000000, 2.000000) ( 3.000000, 4.000000, 5.000000)\n");
}

TEST(BoxVectors, RowsAndNames) {
    DRect2Vector d2;
    d2.push(DRect2{0, 1, 2, 3});
    DRect3Vector d3;
    d3.push(DRect3{0, 1, 2, 3, 4, 5});
    d3.insert_at(1, DRect3{9, 9, 9, 9, 9, 9});
    // Popping an empty vector yields a box of zeros.
    DRect3 none = DRect3Vector().pop();
    EXPECT_EQ(none.x0 + none.z1, 0);
    TempFile out;
    d2.print(out.get(), "b2", 2);
    d3.print(out.get(), "b3", 2);
    d2.print_name(out.get(), "n", "\n");
    EXPECT_EQ(mask_addresses(out.text()),
              "\n        b2\n    1 ( 0, 1,  2, 3)\n"
              "\n        b3\n    1 ( 9, 9, 9,  9, 9, 9)\n    2 ( 0, 1, 2,  3, 4, 5)\n"
              "n DRect2Vector(1,8,%p)\n");
}
