/*
 * Checks plane, triangle and line geometry on small figures whose results can be worked out by
 * hand. Areas and normals come first, then planes made from three points, then the distances, ray
 * hits, angles and shared lines computed from such planes. The objects keep results as state (N,
 * D0, A, hit, t, tmin, tmax), so a check often reads what the call just before it left there. The
 * order of the corners matters, because it decides which side a normal points to.
 */
#include "baselib/numerics/planes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "support/capture.h"

using test_support::TempFile;

namespace {

// The right triangle (0,0,0), (2,0,0), (0,2,0) in the plane z = 0, normal +z.
TriPlane floor_triangle() {
    TriPlane t;
    t.Plane_points(DPoint3{0, 0, 0}, DPoint3{2, 0, 0}, DPoint3{0, 2, 0});
    return t;
}

// The tolerance is absolute and applies to each coordinate, so it suits the small coordinates used
// here; at values in the hundreds it would be below the spacing of doubles.
void expect_point(const DPoint3& p, double x, double y, double z, const char* what) {
    EXPECT_NEAR(p.x, x, 1e-14) << what;
    EXPECT_NEAR(p.y, y, 1e-14) << what;
    EXPECT_NEAR(p.z, z, 1e-14) << what;
}

}  // namespace

TEST(Planes, SentinelsAsSinglePrecisionConstants) {
    EXPECT_EQ(geometry::BIG, 1e300);
    // The digits are 1e37 rounded to a float and widened back to double, so a comparison with the
    // double 1e37 would fail. 1e300 above is out of float range and can only be a double.
    EXPECT_EQ(geometry::FBIG, 9.999999933815813e36);
}

TEST(Planes, TriangleAreasAndNormals) {
    const DPoint3 a{1, 1, 5}, b{3, 1, 7}, c{1, 4, -2};
    // The edges from a are (2,0) and (0,3) in x and y, so the cross product is 6 and the area 3.
    // Swapping b and c flips the sign.
    EXPECT_DOUBLE_EQ(a.triangle_area_xy(b, c), 3) << "counter-clockwise from +z, z ignored";
    EXPECT_DOUBLE_EQ(a.triangle_area_xy(c, b), -3);
    EXPECT_DOUBLE_EQ(triangle_area_2d(DPoint2{1, 1}, DPoint2{3, 1}, DPoint2{1, 4}), 3);
    const DPoint3 p{0, 0, 0}, q{3, 0, 0}, r{0, 4, 0};
    EXPECT_DOUBLE_EQ(p.triangle_area_3d(q, r), 6);
    // The area in space has no sign: half of 3 * 4 is 6 for either order of the corners.
    EXPECT_DOUBLE_EQ(p.triangle_area_3d(r, q), 6);
    DPoint3 n;
    // The normal is not scaled to unit length. Its length is twice the area, 3 * 4 = 12.
    triangle_normal(n, p, q, r);
    expect_point(n, 0, 0, 12, "normal");
    // The dot product of that unscaled normal with the given vector: 12 * -0.5 = -6.
    EXPECT_DOUBLE_EQ(p.triangle_normal_along(q, r, DPoint3{0, 0, -0.5}), -6);
}

TEST(Planes, BarycentricCoordinatesOnVerticesEdgesAndInside) {
    // With the unit vectors as corners, a point in the plane x + y + z = 1 has its own coordinates
    // as weights, so the expected values can be read off the points. (1,1,1) lies off that plane
    // and drops along the normal to (1/3, 1/3, 1/3).
    const DPoint3 a{1, 0, 0}, b{0, 1, 0}, c{0, 0, 1};
    struct Case {
        DPoint3 p;
        DPoint3 weights;
        const char* what;
    };
    const Case cases[] = {
        {a, {1, 0, 0}, "vertex a"},
        {b, {0, 1, 0}, "vertex b"},
        {c, {0, 0, 1}, "vertex c"},
        {{0.5, 0.5, 0}, {0.5, 0.5, 0}, "middle of edge a-b"},
        {{0, 0.25, 0.75}, {0, 0.25, 0.75}, "on edge b-c"},
        {{1.0 / 3, 1.0 / 3, 1.0 / 3}, {1.0 / 3, 1.0 / 3, 1.0 / 3}, "centroid"},
        {{1, 1, 1}, {1.0 / 3, 1.0 / 3, 1.0 / 3}, "off the plane: its projection's weights"},
        {{2, -1, 0}, {2, -1, 0}, "outside: a negative weight"},
    };
    for (const auto& k : cases) {
        DPoint3 w;
        barycentric_3d(w, k.p, a, b, c);
        expect_point(w, k.weights.x, k.weights.y, k.weights.z, k.what);
    }
}

TEST(Planes, PlaneFromThreePoints) {
    Plane plane;
    EXPECT_TRUE(plane.Plane_points(DPoint3{0, 0, 2}, DPoint3{3, 0, 2}, DPoint3{0, 3, 2}));
    expect_point(plane.N, 0, 0, 1, "unit normal");
    EXPECT_DOUBLE_EQ(plane.D0, 2);
    // A is the length of the cross product before N is normalised, 3 * 3 = 9, which is twice the
    // triangle's area of 4.5.
    EXPECT_DOUBLE_EQ(plane.A, 9);
    EXPECT_EQ(plane.valid, 1);
    expect_point(plane.p1, 3, 0, 2, "corners kept");
    // The distance is signed, dot(N, p) - D0: 7 - 2 = 5 on the side N points to and -1 - 2 = -3 on
    // the other.
    EXPECT_DOUBLE_EQ(plane.distance(DPoint3{5, 5, 7}), 5);
    EXPECT_DOUBLE_EQ(plane.distance(DPoint3{5, 5, -1}), -3);
    DPoint3 projected;
    plane.project(projected, DPoint3{5, 6, 7});
    expect_point(projected, 5, 6, 2, "projection");
    DPoint2 xy;
    plane.project_xy(xy, DPoint3{5, 6, 7});
    EXPECT_DOUBLE_EQ(xy.y, 6);
    EXPECT_DOUBLE_EQ(plane_distance_of(DPoint3{0, 0, 2}, DPoint3{3, 0, 2}, DPoint3{0, 3, 2}, DPoint3{1, 1, 0}), -2);

    // Collinear corners have a zero cross product that cannot be normalised. The call reports this
    // through its result and through valid, and leaves N and D0 at zero rather than at NaN.
    Plane line;
    EXPECT_FALSE(line.from_points(DPoint3{0, 0, 0}, DPoint3{1, 1, 1}, DPoint3{2, 2, 2}));
    EXPECT_EQ(line.valid, 0);
    EXPECT_EQ(line.A, 0);
    expect_point(line.N, 0, 0, 0, "collinear corners: zero normal");
    EXPECT_EQ(line.D0, 0);
}

TEST(Planes, CutSegmentSineAndDirections) {
    Plane plane;
    plane.from_points(DPoint3{0, 0, 1}, DPoint3{1, 0, 1}, DPoint3{0, 1, 1});
    DPoint3 out;
    // The segment climbs from z = 0 to z = 4 and meets the plane z = 1 a quarter of the way along.
    EXPECT_TRUE(plane.cut_segment(out, DPoint3{2, 3, 0}, DPoint3{2, 3, 4}));
    expect_point(out, 2, 3, 1, "crossing");
    EXPECT_FALSE(plane.cut_segment(out, DPoint3{2, 3, 2}, DPoint3{2, 3, 4}));
    expect_point(out, 2, 3, 1, "crossing beyond the segment is still written");
    // A parallel segment has no single crossing. Off the plane, the result is false and FBIG marks
    // the point; inside the plane, the result is true with the segment's first point, so callers
    // must not take true to mean a unique crossing.
    EXPECT_FALSE(plane.cut_segment(out, DPoint3{0, 0, 0}, DPoint3{5, 0, 0}));
    EXPECT_EQ(out.x, geometry::FBIG) << "parallel, off the plane";
    EXPECT_TRUE(plane.cut_segment(out, DPoint3{0, 0, 1}, DPoint3{5, 0, 1}));
    expect_point(out, 0, 0, 1, "in the plane: the first point");

    // The sine is taken against the plane's normal, not its surface: a direction within the plane
    // gives 1, one along N gives 0.
    EXPECT_DOUBLE_EQ(plane.sine_to(DPoint3{1, 0, 0}), 1);
    EXPECT_EQ(plane.sine_to(DPoint3{0, 0, 1}), 0);
    // The direction (0, 0.6, 0.8) has unit length, so against the normal +z its sine is 0.6 and
    // its cosine 0.8; the next check expects that cosine negated.
    EXPECT_DOUBLE_EQ(plane_sine_of(DPoint3{0, 0.6, 0.8}, DPoint3{0, 0, 1}, DPoint3{1, 0, 1}, DPoint3{0, 1, 1}), 0.6);
    EXPECT_DOUBLE_EQ(plane_negated_dot(DPoint3{0, 0.6, 0.8}, DPoint3{0, 0, 1}, DPoint3{1, 0, 1}, DPoint3{0, 1, 1}), -0.8);
    EXPECT_DOUBLE_EQ(negated_dot(DPoint3{1, 2, 3}, DPoint3{4, 5, 6}), -32);
    // The axis from (1,1,1) to (1,5,1) is (0,4,0). It is reduced to unit length first, otherwise
    // the result would be 4 instead of 1.
    EXPECT_DOUBLE_EQ(component_along(DPoint3{1, 1, 0}, DPoint3{1, 1, 1}, DPoint3{1, 5, 1}), 1);

    Plane facing;
    // A value the call would not produce itself, so that the checks can tell whether D0 was
    // written. Success resets it to 0, coincident points leave it alone.
    facing.D0 = 42;
    EXPECT_TRUE(direction_between(facing, DPoint3{1, 0, 0}, DPoint3{1, 0, 2}));
    expect_point(facing.N, 0, 0, 1, "facing b");
    EXPECT_DOUBLE_EQ(facing.D0, 0);
    facing.D0 = 42;
    EXPECT_FALSE(direction_between(facing, DPoint3{1, 0, 0}, DPoint3{1, 0, 0}));
    EXPECT_EQ(facing.D0, 42) << "D0 untouched when a = b";
}

TEST(Planes, DistanceOfAPointFromATriangle) {
    TriPlane t = floor_triangle();
    DPoint3 out;
    // The first flag asks for the foot to lie inside the triangle, the second allows falling back
    // to the nearest edge when the plane step gives no answer.
    EXPECT_DOUBLE_EQ(t.distance(out, DPoint3{2.0 / 3, 2.0 / 3, 5}, true, false), 5) << "above the centroid";
    expect_point(out, 2.0 / 3, 2.0 / 3, 0, "its foot");
    // Unlike the distance of Plane, this one has no sign: a point 2 below the floor gives 2.
    EXPECT_DOUBLE_EQ(t.distance(out, DPoint3{3, 3, -2}, false, false), 2) << "no inside test: the plane's distance";
    EXPECT_EQ(t.distance(out, DPoint3{3, 3, -2}, true, false), geometry::BIG) << "beyond the edge, no fallback";
    expect_point(out, 3, 3, 0, "out keeps the projection");
    // The point lies in the plane but past the slanted edge x + y = 2. Its nearest point there is
    // (1,1,0), at a distance of sqrt(4 + 4).
    EXPECT_DOUBLE_EQ(t.distance(out, DPoint3{3, 3, 0}, true, true), std::sqrt(8.0)) << "fallback: nearest edge";
    expect_point(out, 1, 1, 0, "the edge's closest point");
    // The fallback measures from the point itself and not from its projection, so the height
    // counts too: sqrt(1 + 1 + 1).
    EXPECT_DOUBLE_EQ(t.distance(out, DPoint3{-1, -1, 1}, true, true), std::sqrt(3.0)) << "nearest a corner";
    expect_point(out, 0, 0, 0, "the corner");
    EXPECT_DOUBLE_EQ(triangle_distance(out, DPoint3{1, 0, 4}, DPoint3{0, 0, 0}, DPoint3{2, 0, 0}, DPoint3{0, 2, 0},
                                       true, false),
                     4)
        << "on an edge counts as inside";

    // Collinear corners define no plane, so even without the inside test there is no plane
    // distance. With the fallback the edges still answer: (1,3,0) is 3 away from the segment on
    // the x axis.
    TriPlane flat;
    flat.Plane_points(DPoint3{0, 0, 0}, DPoint3{1, 0, 0}, DPoint3{2, 0, 0});
    EXPECT_EQ(flat.distance(out, DPoint3{1, 3, 0}, false, false), geometry::BIG) << "degenerate: no plane step";
    expect_point(out, 1, 3, 0, "out is the point itself");
    EXPECT_DOUBLE_EQ(flat.distance(out, DPoint3{1, 3, 0}, false, true), 3);
    // The edges have length zero here, so the closest point must come out without a division by
    // that length.
    TriPlane dot;
    dot.Plane_points(DPoint3{1, 1, 1}, DPoint3{1, 1, 1}, DPoint3{1, 1, 1});
    EXPECT_DOUBLE_EQ(dot.distance(out, DPoint3{1, 1, 4}, true, true), 3);
    expect_point(out, 1, 1, 1, "a triangle of one point gives that point");
}

TEST(Planes, RayHits) {
    TriPlane t = floor_triangle();
    const double tmax = 100;
    // The arguments after the direction are the front-only flag, the reach and the edge tolerance.
    // A miss returns the reach itself, so a caller detects a hit by a result below tmax.
    EXPECT_DOUBLE_EQ(t.ray_hit(DPoint3{0.5, 0.5, 3}, DPoint3{0, 0, -1}, false, tmax, 0), 3);
    expect_point(t.hit, 0.5, 0.5, 0, "hit");
    EXPECT_EQ(t.ray_hit(DPoint3{0.5, 0.5, 3}, DPoint3{1, 0, 0}, false, tmax, 0), tmax) << "parallel";
    // The result counts in multiples of the direction vector, which is not normalised: 3 / 0.01 =
    // 300 steps, more than the reach of 100.
    EXPECT_EQ(t.ray_hit(DPoint3{0.5, 0.5, 3}, DPoint3{0, 0, -0.01}, false, tmax, 0), tmax) << "out of reach";
    EXPECT_DOUBLE_EQ(t.ray_hit(DPoint3{1, 0, 2}, DPoint3{0, 0, -1}, false, tmax, 0), 2) << "on an edge, tolerance 0";
    EXPECT_EQ(t.ray_hit(DPoint3{3, 3, 2}, DPoint3{0, 0, -1}, false, tmax, 0), tmax) << "misses the triangle";
    // The ray meets the plane 0.1 beyond the corner (2,0,0), which a tolerance of 0 would reject.
    EXPECT_DOUBLE_EQ(t.ray_hit(DPoint3{2.1, 0, 2}, DPoint3{0, 0, -1}, false, tmax, 0.1), 2) << "within tolerance";
    // Front only: from the side N points to, against N.
    EXPECT_DOUBLE_EQ(t.ray_hit(DPoint3{0.5, 0.5, 3}, DPoint3{0, 0, -1}, true, tmax, 0), 3);
    EXPECT_EQ(t.ray_hit(DPoint3{0.5, 0.5, -3}, DPoint3{0, 0, 1}, true, tmax, 0), tmax) << "from behind";
    EXPECT_DOUBLE_EQ(t.ray_hit(DPoint3{0.5, 0.5, -3}, DPoint3{0, 0, 1}, false, tmax, 0), 3);
    // A start almost on the plane does not count as a hit, although the ray does run towards the
    // front side.
    EXPECT_EQ(t.ray_hit(DPoint3{0.5, 0.5, 1e-5}, DPoint3{0, 0, -1}, true, tmax, 0), tmax) << "too close ahead";

    EXPECT_TRUE(t.ray_crosses(DPoint3{0.5, 0.5, 3}, DPoint3{0, 0, -1}, 0));
    // The plane is met at a negative parameter, and ray_crosses only looks ahead of the start.
    EXPECT_FALSE(t.ray_crosses(DPoint3{0.5, 0.5, 3}, DPoint3{0, 0, 1}, 0)) << "behind the start";
    EXPECT_FALSE(t.ray_crosses(DPoint3{0.5, 0.5, 3}, DPoint3{1, 0, 0}, 0)) << "parallel";
    EXPECT_FALSE(t.ray_crosses(DPoint3{5, 5, 3}, DPoint3{0, 0, -1}, 0)) << "beside the triangle";
}

TEST(Planes, AngleBetweenTwoTriangles) {
    // Both triangles hang on the edge along x through the origin.
    TriPlane floor;
    floor.Plane_points(DPoint3{0, 0, 0}, DPoint3{1, 0, 0}, DPoint3{0, 1, 0});   // normal +z
    const DPoint3 axis{1, 0, 0};
    struct Case {
        DPoint3 third;   // the other triangle is (0,0,0), third, (1,0,0)
        double angle;
        const char* what;
    };
    // Each expected angle is pi minus the signed turn about the axis from the floor's normal to
    // the other one. For the triangle rising from the edge the normals are +z and +y, a turn of
    // -pi/2 about +x, which gives 3 pi / 2.
    const Case cases[] = {
        {{0, -1, 0}, std::numbers::pi, "continuing flat"},
        {{0, 0, 1}, 3 * std::numbers::pi / 2, "rising from the edge"},
        {{0, 0, -1}, std::numbers::pi / 2, "hanging from the edge"},
        {{0, 1, 1}, 7 * std::numbers::pi / 4, "rising over the floor"},
    };
    for (const auto& c : cases) {
        TriPlane other;
        other.Plane_points(DPoint3{0, 0, 0}, c.third, DPoint3{1, 0, 0});
        EXPECT_NEAR(floor.angle_to(other, axis), c.angle, 1e-12) << c.what;
        // Measured around the reversed axis the angle is the other way round.
        double reversed = c.angle == std::numbers::pi ? c.angle : 2 * std::numbers::pi - c.angle;
        // The axis has length 2 here, so only its direction may count.
        EXPECT_NEAR(floor.angle_to(other, DPoint3{-2, 0, 0}), reversed, 1e-12) << c.what;
    }
    TriPlane same = floor;
    EXPECT_DOUBLE_EQ(floor.angle_to(same, axis), std::numbers::pi) << "equal normals";
    TriPlane back;
    back.Plane_points(DPoint3{0, 0, 0}, DPoint3{0, 1, 0}, DPoint3{1, 0, 0});   // normal -z
    // A half turn between the normals could come out as 0 or as 2 pi; the expected result is 0.
    EXPECT_EQ(floor.angle_to(back, axis), 0) << "opposite normals: folded back";
}

TEST(Planes, LineWherePlanesMeet) {
    Plane z0, y0, x_plus_y;
    z0.from_points(DPoint3{0, 0, 0}, DPoint3{1, 0, 0}, DPoint3{0, 1, 0});
    // These corners give the normal +y. The expected direction +x is the second plane's normal
    // crossed with the first's, so swapping the two planes would reverse it.
    y0.from_points(DPoint3{0, 0, 0}, DPoint3{0, 0, 1}, DPoint3{1, 0, 0});
    Line3 line;
    ASSERT_TRUE(line.from_planes(z0, y0));
    expect_point(line.dir, 1, 0, 0, "direction");
    expect_point(line.origin, 0, 0, 0, "origin at x = 0");
    // Offset planes z = 2 and x + y = 4 (normal (1,1,0)/sqrt2): the line runs along
    // (1, -1, 0), its origin where x = 0.
    Plane z2;
    z2.from_points(DPoint3{0, 0, 2}, DPoint3{1, 0, 2}, DPoint3{0, 1, 2});
    x_plus_y.from_points(DPoint3{4, 0, 0}, DPoint3{0, 4, 0}, DPoint3{0, 4, 1});
    ASSERT_TRUE(line.from_planes(z2, x_plus_y));
    EXPECT_NEAR(line.dir.x, std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(line.dir.y, -std::sqrt(0.5), 1e-15);
    expect_point(line.origin, 0, 4, 2, "origin");
    EXPECT_FALSE(line.from_planes(z0, z2)) << "parallel planes";

    // The direction is normalised, and length keeps the distance between the two points.
    line.from_points(DPoint3{1, 1, 1}, DPoint3{1, 1, 4});
    EXPECT_DOUBLE_EQ(line.length, 3);
    expect_point(line.dir, 0, 0, 1, "unit direction");
}

TEST(Planes, LineCutsSegments) {
    Line3 line;
    line.from_points(DPoint3{0, 0, 0}, DPoint3{10, 0, 0});
    // An inverted range: the first crossing replaces both ends and later ones widen it. After
    // crossings at 3 and -2 it is [-2, 3].
    line.tmin = geometry::FBIG;
    line.tmax = -geometry::FBIG;
    EXPECT_TRUE(line.cut_segment(DPoint3{3, -1, 0}, DPoint3{3, 1, 0}, 0));
    expect_point(line.hit, 3, 0, 0, "crossing");
    EXPECT_DOUBLE_EQ(line.t, 3);
    // The crossing at x = -2 lies before the first defining point and still counts, since the line
    // has no ends.
    EXPECT_TRUE(line.cut_segment(DPoint3{-2, 0, -1}, DPoint3{-2, 0, 3}, 0));
    EXPECT_DOUBLE_EQ(line.tmin, -2);
    EXPECT_DOUBLE_EQ(line.tmax, 3);
    EXPECT_FALSE(line.cut_segment(DPoint3{5, 1, 0}, DPoint3{5, 3, 0}, 0.1)) << "beyond the segment";
    // The tolerance is a fraction of the segment's length. The crossing lies 1 before the start of
    // a segment of length 2, a fraction of 0.5, so 0.1 rejects it and 0.6 accepts it.
    EXPECT_TRUE(line.cut_segment(DPoint3{5, 1, 0}, DPoint3{5, 3, 0}, 0.6)) << "within tolerance";
    EXPECT_FALSE(line.cut_segment(DPoint3{0, 1, 0}, DPoint3{5, 1, 0}, 0)) << "parallel";
    EXPECT_EQ(line.hit.x, geometry::BIG);
}

TEST(Planes, TrianglesOverlapAlongTheLineTheirPlanesShare) {
    // A floor triangle and an upright triangle standing through it.
    const DPoint3 a{0, 0, 0}, b{4, 0, 0}, c{0, 4, 0};
    const DPoint3 d{1, 1, -1}, e{3, 1, -1}, f{2, 1, 2};
    // Along y = 1, z = 0 the floor spans x in [0, 3], the upright x in [4/3, 8/3].
    EXPECT_TRUE(triangles_overlap(a, b, c, d, e, f, 1));
    EXPECT_FALSE(triangles_overlap(a, b, c, d, e, f, 1.5));
    // Moved to x beyond the floor's edge the upright touches the floor's plane outside it.
    const DPoint3 d2{5, 1, -1}, e2{7, 1, -1}, f2{6, 1, 2};
    EXPECT_FALSE(triangles_overlap(a, b, c, d2, e2, f2, 0.1));
    EXPECT_FALSE(triangles_overlap(a, b, c, DPoint3{0, 0, 1}, DPoint3{1, 0, 1}, DPoint3{0, 1, 1}, 0.1))
        << "parallel planes";
}

TEST(Planes, Prints) {
    TempFile out;
    Plane plane;
    plane.from_points(DPoint3{0, 0, 2}, DPoint3{3, 0, 2}, DPoint3{0, 3, 2});
    plane.print(out.get(), "P");
    // The last argument is the number of coordinates printed. The text is compared as a whole, so
    // the order of the prints matters too, as does the space DPoint2 puts before the tail.
    DPoint3{1.5, 2, 3}.print(out.get(), "pt", "|\n", 4, 2);
    DPoint3{1.5, 2, 3}.print(out.get(), "pt", "|\n", 4, 1);
    DPoint3{1.5, 2, 3}.print(out.get(), "pt", "|\n", 4, 3);
    DPoint2{1.5, 2}.print(out.get(), "p", "|\n", 4);
    EXPECT_EQ(out.text(),
              "P N=(0,0,1) D0=2 A=9\n"
              "pt( 1.50, 2.00)|\n"
              "pt( 1.50)|\n"
              "pt( 1.50, 2.00, 3.00)|\n"
              "p( 1.50, 2.00) |\n");
}
