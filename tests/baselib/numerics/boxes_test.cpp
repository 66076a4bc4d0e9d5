/*
 * Tests the double boxes DRect2 and DRect3 and the vector that holds the latter. The first half
 * grows boxes from an inverted empty state, checks that edges count as inside, and clips segments
 * against a table of codes. The second half takes a vector through insertion, removal, copying and
 * moving, and ends with a view that borrows another vector's storage and refuses to resize or
 * release it.
 */
#include <gtest/gtest.h>

#include "baselib/containers/box_vectors.h"
#include "baselib/numerics/points.h"
#include "support/capture.h"

using test_support::ErrorFileCapture;
using test_support::LogCapture;
using test_support::mask_addresses;
using test_support::TempFile;

namespace {

// Exact equality is right here, because the boxes compared hold copied or selected coordinates and
// no rounded results.
bool same(const DRect3& a, const DRect3& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.z0 == b.z0 && a.x1 == b.x1 && a.y1 == b.y1 && a.z1 == b.z1;
}

DRect3 cube(double lo, double hi) { return DRect3{lo, lo, lo, hi, hi, hi}; }

}  // namespace

TEST(Boxes, GrowFromEmpty) {
    DRect3 box{1, 2, 3, 4, 5, 6};
    // The old corners are discarded and the bounds inverted, so any ordinary point becomes both
    // the lower and the upper corner.
    box.reset();
    EXPECT_EQ(box.x0, 1e300);
    EXPECT_EQ(box.z1, -1e300);
    box.add_point(DPoint3{1, 2, 3});
    EXPECT_TRUE(same(box, DRect3{1, 2, 3, 1, 2, 3})) << "one point: a box of no size at it";
    box.add_point(DPoint3{-1, 5, 2});
    EXPECT_TRUE(same(box, DRect3{-1, 2, 2, 1, 5, 3}));
    box.add_xy(DPoint2{7, -7});
    EXPECT_TRUE(same(box, DRect3{-1, -7, 2, 7, 5, 3})) << "add_xy leaves z";
    box.merge(DRect3{0, 0, -9, 0, 0, 9});
    EXPECT_TRUE(same(box, DRect3{-1, -7, -9, 7, 5, 9}));
    // set_xy replaces the x and y bounds instead of widening them: x shrinks from -1..7 to 0..2,
    // while z keeps -9..9.
    box.set_xy(DRect2{0, 1, 2, 3});
    EXPECT_TRUE(same(box, DRect3{0, 1, -9, 2, 3, 9}));
    box.set_corners(DPoint3{1, 1, 1}, DPoint3{2, 2, 2});
    EXPECT_TRUE(same(box, cube(1, 2)));

    DRect2 r{5, 5, 5, 5};
    // Without the reset, the old corner at 5 would remain as x1, and the 3 expected below would
    // fail.
    r.reset();
    r.add_point(DPoint2{3, 4});
    r.add_point(DPoint2{-3, 8});
    r.merge(DRect2{0, 0, 1, 1});
    EXPECT_EQ(r.x0, -3);
    EXPECT_EQ(r.y0, 0);
    EXPECT_EQ(r.x1, 3);
    EXPECT_EQ(r.y1, 8);
}

TEST(Boxes, TheBoundsBelongToTheBox) {
    DRect3 box = cube(0, 1);
    EXPECT_TRUE(box.contains(DPoint3{1, 0, 0.5}));
    EXPECT_TRUE(box.contains_xyz(0, 0, 0));
    EXPECT_FALSE(box.contains_xyz(0.5, 0.5, 1.0000001));
    DRect2 r{0, 0, 2, 1};
    EXPECT_TRUE(r.contains(DPoint2{2, 1}));
    EXPECT_TRUE(r.contains(DPoint3{1, 0.5, 99})) << "z of a space point is not read";
    EXPECT_FALSE(r.contains_xy(-0.1, 0.5));
}

TEST(Boxes, ClipSegmentCodes) {
    const DRect2 box{0, 0, 10, 10};
    struct Case {
        DPoint2 p0, p1;
        // 0 means neither end was moved, 1 the first, 2 the second, 3 both, and 4 that nothing
        // lies inside. The segment (-5,2)-(15,7) rises 1 for every 4 in x, so it enters at y = 2 +
        // 5/4 = 3.25 and leaves at 2 + 15/4 = 5.75.
        int code;
        DPoint2 out0, out1;   // when the code is not 4
        const char* what;
    };
    const Case cases[] = {
        {{2, 3}, {8, 9}, 0, {2, 3}, {8, 9}, "inside: unchanged"},
        {{5, 5}, {15, 10}, 2, {5, 5}, {10, 7.5}, "inside to outside"},
        {{-5, 5}, {5, 5}, 1, {0, 5}, {5, 5}, "outside to inside"},
        {{-5, 2}, {15, 7}, 3, {0, 3.25}, {10, 5.75}, "crossing the whole box"},
        {{5, -5}, {5, 15}, 3, {5, 0}, {5, 10}, "crossing along y"},
        {{-2, 14}, {14, -2}, 3, {2, 10}, {10, 2}, "cut by both passes"},
        {{-5, 1}, {-1, 9}, 4, {}, {}, "wholly left"},
        {{2, 12}, {8, 15}, 4, {}, {}, "wholly above"},
        {{5, 20}, {20, 5}, 4, {}, {}, "diagonally outside a corner"},
        {{10, 0}, {0, 10}, 0, {10, 0}, {0, 10}, "on the corners"},
    };
    for (const auto& c : cases) {
        DPoint2 out0, out1;
        EXPECT_EQ(box.clip_segment(out0, out1, c.p0, c.p1), c.code) << c.what;
        // The outputs carry no meaning for a segment that misses the box, so they are not
        // compared.
        if (c.code == 4) continue;
        EXPECT_DOUBLE_EQ(out0.x, c.out0.x) << c.what;
        EXPECT_DOUBLE_EQ(out0.y, c.out0.y) << c.what;
        EXPECT_DOUBLE_EQ(out1.x, c.out1.x) << c.what;
        EXPECT_DOUBLE_EQ(out1.y, c.out1.y) << c.what;
    }
}

TEST(Boxes, Prints) {
    TempFile out;
    DRect3{0, 1, 2, 3, 4, 5}.print(out.get(), "B", "|\n");
    DRect2{0, 1, 2, 3}.print_corners(out.get(), "C", "|\n");
    DRect2{0.5, 1, 2, 3}.print(out.get(), "R", "|\n", 3);
    EXPECT_EQ(out.text(),
              "B ( 0.000000, 1.000000, 2.000000) ( 3.000000, 4.000000, 5.000000)|\n"
              "C ( 0.000000, 1.000000) ( 2.000000, 3.000000)|\n"
              "R( 0.5, 1.0, 2.0, 3.0) |\n");
}

TEST(BoxVectors, ElementOperations) {
    DRect3Vector v;
    EXPECT_EQ(v.push(cube(1, 2)), 1);
    // Each push form returns the new length, here 1 + 3.
    EXPECT_EQ(v.push3(cube(2, 3), cube(3, 4), cube(4, 5)), 4);
    v.insert_at(1, cube(0, 1));
    ASSERT_EQ(v.length(), 5);
    EXPECT_TRUE(same(v[1], cube(0, 1))) << "inserted first";
    EXPECT_TRUE(same(v[2], cube(1, 2)));
    EXPECT_TRUE(same(v[5], cube(4, 5)));
    v.insert_at(9, cube(9, 9));
    EXPECT_TRUE(same(v[6], cube(9, 9))) << "past the end: appended";
    v.remove_at(6);
    // A position past the end is ignored by remove_at, whereas insert_at above turns it into an
    // append at position 6.
    v.remove_at(60);
    EXPECT_EQ(v.length(), 5);
    EXPECT_TRUE(same(v.pop(), cube(4, 5)));
    EXPECT_TRUE(same(v.pop_front(), cube(0, 1)));
    ASSERT_EQ(v.length(), 3);
    EXPECT_TRUE(same(v[1], cube(1, 2)));

    DRect3Vector copy;
    copy.assign(v);
    EXPECT_EQ(copy.length(), 3);
    // An assign that dropped its old contents first would lose the very elements it is about to
    // copy.
    copy.assign(copy);
    EXPECT_EQ(copy.length(), 3) << "assigning to itself does nothing";
    DRect3Vector taker;
    // The elements change owner instead of being copied, which is why the source ends with no
    // capacity at all.
    taker.move_from(copy);
    EXPECT_EQ(taker.length(), 3);
    EXPECT_EQ(copy.length(), 0);
    EXPECT_EQ(copy.capacity(), 0);
    // fill overwrites the three existing elements and leaves the length alone.
    taker.fill(cube(7, 8));
    EXPECT_TRUE(same(taker[3], cube(7, 8)));
    const DRect3 plain[2] = {cube(1, 1), cube(2, 2)};
    taker.assign_array(plain, 2);
    EXPECT_EQ(taker.length(), 2);
    EXPECT_TRUE(same(taker[2], cube(2, 2)));
    // v still holds three elements, so the length goes from 2 to 5 and v's first lands at position
    // 3.
    EXPECT_EQ(taker.push(v), 5) << "another vector's elements in order";
    EXPECT_TRUE(same(taker[3], cube(1, 2)));
    EXPECT_EQ(taker.push(cube(5, 6), cube(6, 7)), 7);
    EXPECT_EQ(taker.push(cube(5, 6), cube(6, 7), cube(7, 8), cube(8, 9), cube(9, 10)), 12);
    EXPECT_TRUE(same(taker[12], cube(9, 10)));

    DRect3Vector empty;
    EXPECT_TRUE(same(empty.pop(), DRect3{})) << "six zeros";
    EXPECT_TRUE(same(empty.pop_front(), DRect3{}));
    EXPECT_EQ(empty.length(), 0);
}

TEST(BoxVectors, HeaderListingAndReferenceViews) {
    DRect3Vector v;
    v.push(DRect3{0, 1, 2, 3, 4, 5});
    TempFile out;
    v.print_header(out.get(), "boxes", "\n");
    v.print(out.get(), "list", 2);
    EXPECT_EQ(mask_addresses(out.text()),
              "boxes DRect3Vector(1,8,%p)\n"
              "\n        list\n    1 ( 0, 1, 2,  3, 4, 5)\n");

    DRect3Vector view;
    // The view refers to v's first element without owning it. Resizing or releasing it would act
    // on storage that belongs to v, so both calls throw, and the refused resize is also logged.
    view.make_view(v, 1, 1);
    LogCapture log;
    ErrorFileCapture errors;
    EXPECT_THROW(view.resize(4, 4), RTException);
    EXPECT_THROW(view.release(), RTException);
    EXPECT_NE(log.text().find("Illegal DRect3Vector Reference Resize"), std::string::npos);
    // Detaches the view from v's storage before either vector is destroyed.
    view.clear_view();
}
