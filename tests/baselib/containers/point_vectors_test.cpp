/*
 * Tests growable vectors of double, float and integer points, including their nested forms and
 * views. Positions count from 1, and removal positions outside the vector are ignored. Searches
 * return the position of a match or append the point, with a tolerance rule that differs between
 * double and float. Sorting yields an index and leaves the points in place, and interpolation
 * reads a separate vector of ascending parameters, optionally helped by a hint the caller keeps.
 * Expected print texts are exact except for masked addresses.
 */
#include "baselib/containers/point_vectors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "baselib/containers/dvector.h"
#include "baselib/runtime/rt_exception.h"
#include "support/capture.h"

using test_support::ErrorFileCapture;
using test_support::LogCapture;
using test_support::mask_addresses;
using test_support::TempFile;

namespace {

// Copies into a standard vector so that a failed comparison prints the whole order.
std::vector<int> indexes(const LVector& v) { return std::vector<int>(v.begin(), v.end()); }

DPoint2Vector make2(std::initializer_list<DPoint2> points) {
    DPoint2Vector v;
    for (const DPoint2& p : points) v.push(p);
    return v;
}

}  // namespace

TEST(Points, PrintForms) {
    TempFile out;
    DPoint2{1.5, -2}.print(out.get(), "<", "|", 4);
    // The last argument is the number of coordinates to print: 1 gives x alone, 3 gives the full
    // point.
    DPoint3{1, 2, 3}.print(out.get(), "", "\n", 3, 1);
    DPoint3{1, 2, 3}.print(out.get(), "", "\n", 3, 3);
    DPoint4{1, 2, 3, 4}.print(out.get(), "", "\n", 3);
    LPoint{7, -2}.print(out.get(), "p", 3);
    LPoint3{1, 2, 3}.print(out.get(), "", 2);
    EXPECT_EQ(out.text(), "<( 1.50,-2.00) |( 1.0)\n( 1.0, 2.0, 3.0)\n( 1.0, 2.0, 3.0, 4.0) \np(  7, -2)( 1, 2, 3)");
    EXPECT_EQ(DPoint3{}.x + DPoint3{}.y + DPoint3{}.z, 0);
}

TEST(PointVectors, GrowPopInsertAndAppend) {
    DPoint2Vector v;
    std::vector<int> capacities;
    for (int i = 1; i <= 19; ++i) {
        v.push(DPoint2{double(i), 0});
        // Notes each new capacity once. The steps come at pushes 1, 9 and 19, so 19 pushes are the
        // fewest that show all three.
        if (capacities.empty() || capacities.back() != v.capacity()) capacities.push_back(v.capacity());
    }
    EXPECT_EQ(capacities, (std::vector<int>{8, 18, 30}));

    DPoint2Vector empty;
    // Popping from an empty vector returns a zero point and must not drive the length below 0.
    DPoint2 zero = empty.pop();
    EXPECT_EQ(zero.x + zero.y, 0);
    zero = empty.pop_front();
    EXPECT_EQ(empty.length(), 0);

    DPoint2Vector abc = make2({{1, 0}, {2, 0}, {3, 0}});
    abc.insert_at(2, DPoint2{9, 9});
    EXPECT_EQ(abc[2].x, 9);
    EXPECT_EQ(abc[3].x, 2);
    // Position 9 lies past the four points, so the new one is appended as the fifth.
    abc.insert_at(9, DPoint2{8, 8});
    EXPECT_EQ(abc.length(), 5);
    EXPECT_EQ(abc[5].x, 8);
    // Positions 0 and 6 are outside 1 to 5, so neither call removes anything.
    abc.remove_at(0);
    abc.remove_at(6);
    EXPECT_EQ(abc.length(), 5);
    abc.remove_at(5);
    EXPECT_EQ(abc.length(), 4);
    // Inserting an element of the vector itself, by value, before the growth.
    DPoint2Vector full = make2({{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}});
    // The eight points fill the capacity, so this insertion reallocates; a reference to full[8]
    // would be left dangling by then.
    full.insert_at(1, full[8]);
    EXPECT_EQ(full[1].x, 8);
    EXPECT_EQ(full[9].x, 8);

    DPoint2Vector target;
    // The result is the number of points added, not the new length, as the 0 for an empty source
    // shows.
    EXPECT_EQ(target.append(abc), 4);
    EXPECT_EQ(target.append(empty), 0);
}

TEST(PointVectors, SortIndexByOneCoordinate) {
    struct Case {
        int axis;
        std::vector<int> order;
    };
    // By x the values 3, 1, 2 give the order 2, 3, 1; by y the values 1, 2, 0 give 3, 1, 2. Axis 7
    // is no coordinate and sorts like axis 2, even for points that have a third.
    const Case cases[] = {{1, {2, 3, 1}}, {2, {3, 1, 2}}, {7, {3, 1, 2}}};
    DPoint2Vector d = make2({{3, 1}, {1, 2}, {2, 0}});
    SPoint3Vector s;
    LPointVector l;
    for (int i = 1; i <= 3; ++i) {
        s.push(SPoint3{float(d[i].x), float(d[i].y), 0});
        l.push(LPoint{int(d[i].x), int(d[i].y)});
    }
    for (const auto& c : cases) {
        LVector index;
        d.sort_index(index, c.axis);
        EXPECT_EQ(indexes(index), c.order) << c.axis;
        s.sort_index(index, c.axis);
        EXPECT_EQ(indexes(index), c.order) << c.axis;
        l.sort_index(index, c.axis);
        EXPECT_EQ(indexes(index), c.order) << c.axis;
    }
    LVector index;
    index.push(5);
    DPoint2Vector().sort_index(index, 1);
    // The earlier content of the index must go, or 5 would refer to a point that does not exist.
    EXPECT_EQ(index.length(), 0);
}

TEST(PointVectors, ToleranceIsStrictForDoublesAndInclusiveForFloats) {
    DPoint2Vector d = make2({{1.5, 2.0}});
    EXPECT_EQ(d.find_or_push(DPoint2{1.0, 2.0}, 0.5), 2);   // a difference equal to the tolerance
    // The first match wins, not the nearest: point 1 differs by 0.4 and is returned, although
    // point 2 differs by only 0.1.
    EXPECT_EQ(d.find_or_push(DPoint2{1.1, 2.0}, 0.5), 1);
    EXPECT_EQ(d.find_or_push(DPoint2{1.5, 2.0}, 0.0), 3);   // a tolerance of 0 never matches
    SPointVector s;
    s.push(SPoint{1.5f, 2.0f});
    EXPECT_EQ(s.find_or_push(SPoint{1.0f, 2.0f}, 0.5f), 1);
    // Because floats may differ by exactly the tolerance, 0 finds equal points here, unlike the
    // double case above.
    EXPECT_EQ(s.find_or_push(SPoint{1.5f, 2.0f}, 0.0f), 1);
    EXPECT_EQ(s.find_or_push(SPoint{0.9f, 2.0f}, 0.5f), 2);
    SPoint4Vector s4;
    s4.push(SPoint4{0, 0, 0, 1});
    EXPECT_EQ(s4.find_or_push(SPoint4{0, 0, 0, 2}, 0.5f), 2);   // w is compared too
    DPoint3Vector d3;
    d3.push(DPoint3{0, 0, 0});
    EXPECT_EQ(d3.find_or_push(DPoint3{0, 0, 0.2}, 0.1), 2);
    EXPECT_EQ(d3.find_or_push(DPoint3{0, 0.05, 0}, 0.1), 1);
    double nan = std::numeric_limits<double>::quiet_NaN();
    // A comparison with NaN is false, so even a wide tolerance finds no match and the point is
    // appended.
    EXPECT_EQ(d3.find_or_push(DPoint3{nan, 0, 0}, 1.0), 3);
    LPoint3Vector faces;
    faces.push(LPoint3{1, 2, 3});
    faces.push(LPoint3{4, 5, 6});
    faces.push(LPoint3{7, 8, 9});
    EXPECT_EQ(faces.find_or_push(LPoint3{7, 8, 9}), 3);
    EXPECT_EQ(faces.length(), 3);
    // Integer points take no tolerance; a difference in the third coordinate alone is enough to
    // append.
    EXPECT_EQ(faces.find_or_push(LPoint3{7, 8, 0}), 4);
}

TEST(PointVectors, InterpolateAlongTheParameters) {
    DVector parameters;
    parameters.push3(0, 1, 3);
    DPoint3Vector points;
    points.push3(DPoint3{0, 0, 0}, DPoint3{1, 1, 1}, DPoint3{3, 3, 3});
    struct Case {
        double t, expected;
    };
    // At t = 2, halfway between parameters 1 and 3, the point lies halfway between 1 and 3, which
    // is 2. Parameters outside the range give the end points: -1 gives 0 and 5 gives 3.
    const Case cases[] = {{2, 2}, {-1, 0}, {5, 3}, {3, 3}, {0, 0}, {0.25, 0.25}};
    int hint = 0;
    for (const auto& c : cases) {
        // One hint is carried through cases that jump back and forth, so a stale hint must not
        // change the result; the call with a null hint confirms the same value.
        DPoint3 p = points.interpolate(parameters, &hint, c.t);
        EXPECT_DOUBLE_EQ(p.x, c.expected) << c.t;
        EXPECT_DOUBLE_EQ(p.z, c.expected) << c.t;
        EXPECT_DOUBLE_EQ(points.interpolate(parameters, nullptr, c.t).y, c.expected) << c.t;
    }
    DPoint4Vector homogeneous;
    homogeneous.push2(DPoint4{0, 0, 0, 1}, DPoint4{2, 4, 6, 3});
    DVector two;
    two.push2(0, 2);
    DPoint4 mid = homogeneous.interpolate(two, nullptr, 1);
    EXPECT_DOUBLE_EQ(mid.y, 2);
    // w is interpolated like the other coordinates, (1 + 3) / 2 = 2, and y is not divided by it.
    EXPECT_DOUBLE_EQ(mid.w, 2);
    DPoint3Vector single;
    single.push(DPoint3{4, 5, 6});
    DVector at;
    at.push(1);
    // One point has no interval to divide by, so it is returned for parameters before, at and
    // after its own.
    for (double t : {0.0, 1.0, 2.0}) EXPECT_EQ(single.interpolate(at, nullptr, t).y, 5) << t;
}

TEST(PointVectors, RowPrintsOfEachFamily) {
    TempFile out;
    make2({{1.5, -2}}).print(out.get(), "d2", 4);
    DPoint3Vector d3;
    d3.push(DPoint3{1, 2, 3});
    d3.print(out.get(), "d3", 3);
    DPoint4Vector d4;
    d4.push(DPoint4{1, 2, 3, 4});
    d4.print(out.get(), "d4", 3);
    SPoint4Vector s4;
    s4.push(SPoint4{1, 2, 3, 4});
    s4.print(out.get(), "s4", 3);
    LPoint3Vector l3;
    l3.push(LPoint3{1, -2, 3});
    l3.print(out.get(), "l3", 3);
    // An empty vector prints its heading and no rows.
    DPoint2Vector().print(out.get(), "empty", 3);
    EXPECT_EQ(out.text(),
              "\n        d2\n    1 ( 1.50,-2.00)\n"
              "\n        d3\n    1 ( 1.0, 2.0, 3.0)\n"
              "\n        d4\n    1 ( 1.0, 2.0, 3.0\n, 4.0\n)\n"
              "\n        s4\n    1 ( 1.0, 2.0, 3.0, 4.0)\n"
              "\n        l3\n    1 (  1, -2,  3)\n"
              "\n        empty\n");
}

TEST(PointVectors, NamesAndCounts) {
    TempFile out;
    DPoint2Vector v = make2({{0, 1}});
    v.print_name(out.get(), "a", "\n");
    v.print_count(out.get(), "pts", 2);
    DPoint3Vector().print_name(out.get(), "b", "");
    // The name line shows length, capacity and address; one push already gives capacity 8, whereas
    // the unused vector shows 0 for both.
    EXPECT_EQ(mask_addresses(out.text()), "a DPoint2Vector(1,8,%p)\n        pts [1]\n    1 ( 0, 1)\nb DPoint3Vector(0,0,%p)");
}

TEST(PointVectors, ViewsRefuseResizeAndReleaseWithTheFamilyName) {
    LogCapture log;
    ErrorFileCapture err;
    LPointVector owner(4);
    LPointVector view;
    view.make_view(owner, 1, 2);
    try {
        // The storage belongs to owner, so the view may neither reallocate nor free it; the
        // message names the concrete type.
        view.resize(3, 0);
        FAIL();
    } catch (const RTException& e) {
        EXPECT_STREQ(e.message(), "Illegal LPointVector Reference Resize");
    }
    try {
        view.release();
        FAIL();
    } catch (const RTException& e) {
        EXPECT_STREQ(e.message(), "Illegal LPointVector Reference Release");
    }
    // Detaches the view, since releasing it while it still refers to owner is an error.
    view.clear_view();
}

TEST(NestedPointVectors, PrintPopAndFill) {
    DPoint2Vector3 table;
    table.create(1, 0);
    table[1].create(2, 0);
    table[1][2].push(DPoint2{1, 2});
    // Filling overwrites existing points and adds none, so table[1][1] stays empty and prints only
    // its heading.
    table.fill_all(DPoint2{3, 4});
    EXPECT_EQ(table[1][2][1].y, 4);
    TempFile out;
    table.print(out.get(), "t", 2);
    EXPECT_EQ(out.text(), "\n        t[1][1]\n\n        t[1][2]\n    1 ( 3, 4)\n");
    LPointVector2 rows;
    EXPECT_EQ(rows.pop(), 0);
    rows.create(2, 0);
    // pop returns the number of rows left, going from 1 to 0 and staying there once the table is
    // empty.
    EXPECT_EQ(rows.pop(), 1);
    EXPECT_EQ(rows.pop(), 0);
    EXPECT_EQ(rows.pop(), 0);
    DPoint3Vector2 lists;
    lists.resize_all(2, 3);
    lists.clear_all();
    EXPECT_EQ(lists[2].length(), 0);
    // clear_all drops the points but keeps each row's storage for reuse.
    EXPECT_EQ(lists[2].capacity(), 3);
}
