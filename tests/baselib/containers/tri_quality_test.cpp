/*
 * Checks the measures computed for a triangle, in the plane and in space, and then
 * DTransformVector, a vector of such records counted from 1. Simple triangles give values that can
 * be worked out by hand, the two forms are compared on flat input, and a collinear triangle shows
 * which results stay finite.
 */
#include "baselib/containers/tri_quality.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(TriQuality, UnitRightTriangle) {
    TriQuality q;
    q.spare = 7;
    triangle_metrics(q, DPoint2{0, 0}, DPoint2{1, 0}, DPoint2{0, 1});
    // Side 1 lies opposite vertex 1, so here it is the hypotenuse.
    EXPECT_DOUBLE_EQ(q.side1, std::sqrt(2.0));
    EXPECT_EQ(q.side2, 1);
    EXPECT_EQ(q.side3, 1);
    EXPECT_EQ(q.longest, 1);
    // longest and shortest hold side numbers, not lengths. Sides 2 and 3 tie at 1, and the lower
    // number wins.
    EXPECT_EQ(q.shortest, 2);
    EXPECT_DOUBLE_EQ(q.area, 0.5);
    EXPECT_DOUBLE_EQ(q.area_z, 0.5);
    EXPECT_DOUBLE_EQ(q.circum_centre.x, 0.5);
    EXPECT_DOUBLE_EQ(q.circum_centre.y, 0.5);
    EXPECT_EQ(q.circum_centre.z, 0);
    // The inradius is area over half the perimeter: 0.5 / (1 + 1/sqrt(2)) = 1 - 1/sqrt(2). With
    // both legs on the axes, it is also each coordinate of the incentre.
    double c = 1 - 1 / std::sqrt(2.0);
    EXPECT_NEAR(q.in_centre.x, c, 1e-15);
    EXPECT_NEAR(q.in_centre.y, c, 1e-15);
    EXPECT_DOUBLE_EQ(q.rin, c);
    EXPECT_DOUBLE_EQ(q.rout, std::sqrt(2.0) / 2);
    EXPECT_EQ(q.spare, 7);   // not written

    // Swapping two vertices makes the order clockwise, which turns the sign of the area.
    triangle_metrics(q, DPoint2{0, 0}, DPoint2{0, 1}, DPoint2{1, 0});
    EXPECT_DOUBLE_EQ(q.area, -0.5);
}

TEST(TriQuality, SpaceFormAgreesWithThePlane) {
    struct Case {
        DPoint2 a, b, c;
    };
    const Case cases[] = {
        {{0, 0}, {1, 0}, {0, 1}},
        {{1, 2}, {4, 3}, {2, 7}},
        {{0, 0}, {1, 0}, {0.5, std::sqrt(3.0) / 2}},
    };
    for (const auto& c : cases) {
        TriQuality plane, space;
        triangle_metrics(plane, c.a, c.b, c.c);
        double area = triangle_metrics_3d(space, DPoint3{c.a.x, c.a.y, 0}, DPoint3{c.b.x, c.b.y, 0},
                                          DPoint3{c.c.x, c.c.y, 0});
        EXPECT_DOUBLE_EQ(area, std::fabs(plane.area));
        EXPECT_DOUBLE_EQ(space.area_z, plane.area_z);
        EXPECT_NEAR(space.circum_centre.x, plane.circum_centre.x, 1e-12);
        EXPECT_NEAR(space.circum_centre.y, plane.circum_centre.y, 1e-12);
        EXPECT_DOUBLE_EQ(space.ratio, plane.ratio);
    }
    TriQuality tilted;
    // A right triangle standing in the x-z plane: its circumcentre is the hypotenuse's midpoint.
    EXPECT_DOUBLE_EQ(triangle_metrics_3d(tilted, DPoint3{0, 0, 0}, DPoint3{2, 0, 0}, DPoint3{0, 0, 2}), 2);
    // Seen along z, the triangle collapses to a line.
    EXPECT_EQ(tilted.area_z, 0);
    EXPECT_DOUBLE_EQ(tilted.circum_centre.x, 1);
    EXPECT_DOUBLE_EQ(tilted.circum_centre.z, 1);
}

TEST(TriQuality, ShapesOfSpecialTriangles) {
    TriQuality q;
    triangle_metrics(q, DPoint2{0, 0}, DPoint2{1, 0}, DPoint2{0.5, std::sqrt(3.0) / 2});
    // Circumradius over inradius is 2 for an equilateral triangle, the least value that quotient
    // can have.
    EXPECT_NEAR(q.ratio, 2, 1e-12);
    // Points on one line give sides 2, 3 and 1 and no area. The circumcentre is not finite, but
    // the radii and the ratio must be.
    triangle_metrics(q, DPoint2{0, 0}, DPoint2{1, 0}, DPoint2{3, 0});
    EXPECT_TRUE(std::isfinite(q.rin));
    EXPECT_TRUE(std::isfinite(q.rout));
    EXPECT_TRUE(std::isfinite(q.ratio));
    EXPECT_EQ(q.area, 0);
    EXPECT_FALSE(std::isfinite(q.circum_centre.x));
    EXPECT_EQ(q.longest, 2);
    EXPECT_EQ(q.shortest, 3);
}

TEST(DTransformVector, GrowsKeepsAndCopiesRecords) {
    DTransformVector v;
    v.create("circles", 3, 0);
    EXPECT_STREQ(v.name(), "circles");
    for (int i = 1; i <= 3; ++i) triangle_metrics(v[i], DPoint2{0, 0}, DPoint2{double(i), 0}, DPoint2{0, 1});
    v.resize(2, 10);
    EXPECT_EQ(v.capacity(), 10);
    EXPECT_EQ(v.length(), 2);
    // Record 3 lies beyond the length of 2 but within the capacity, and keeps its area 3 * 1 / 2.
    EXPECT_DOUBLE_EQ(v[3].area, 1.5);
    EXPECT_EQ(v[10].circum_centre.x, 0);
    // Raising the length again brings record 3 back, so assign copies it too.
    v.resize(3, 0);
    DTransformVector copy;
    copy.assign(v);
    EXPECT_EQ(copy.length(), 3);
    EXPECT_DOUBLE_EQ(copy[3].area, 1.5);
    EXPECT_DOUBLE_EQ(copy[1].area, 0.5);
    v.release();
    EXPECT_EQ(v.capacity(), 0);
    EXPECT_STREQ(v.name(), "circles");
    DTransformVector empty;
    copy.assign(empty);
    EXPECT_EQ(copy.length(), 0);
    v.init(0, 4);
    EXPECT_EQ(v.capacity(), 4);
}
