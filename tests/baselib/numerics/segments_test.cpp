/*
 * Pins down planar and spatial segment geometry: crossings, positions relative to a segment or
 * line, closest points and distances. Two local helpers act as references: a rounded orientation
 * that shows where plain arithmetic fails, and a convex search that confirms the closest-pair
 * distance. Expected values come from hand-sized coordinates, from exact integer arithmetic or
 * from that search. Output arguments are often preset to odd values so that a test can tell
 * whether a call wrote them. Sign conventions and strict limits matter here as much as magnitudes.
 */
#include "baselib/numerics/segments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "baselib/numerics/exact_predicates.h"

namespace {

// Three points exactly on y = 3x, the third strictly between the first two, for which
// the plain floating-point orientation is not 0.
const DPoint2 kLineA{-0.4591459162201095, -1.3774377486603284};
const DPoint2 kLineB{1.596916020491993e-08, 4.7907480614759785e-08};
const DPoint2 kOnLine{-0.02509797472727271, -0.07529392418181813};

// The value is twice the signed area of the triangle a, b, c, positive when c lies left of a->b.
// The differences and products may round, so near the line the sign can come out wrong; the tests
// below rely on that to show that their inputs are hard.
double plain_orientation(const DPoint2& a, const DPoint2& b, const DPoint2& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// The distance of two segments by a fine search along the first, each point projected
// onto the second: the reference for the closest-pair function.
double sampled_distance(const DPoint3& p0, const DPoint3& p1, const DPoint3& q0, const DPoint3& q1) {
    // Maps s in [0, 1] to a point of the first segment and returns that point's distance from the
    // whole second segment, which leaves one variable to search.
    auto at = [&](double s) {
        DPoint3 c{p0.x + s * (p1.x - p0.x), p0.y + s * (p1.y - p0.y), p0.z + s * (p1.z - p0.z)};
        return point_segment_distance(c, q0, q1);
    };
    double lo = 0, hi = 1;   // the distance along a segment is convex: ternary search
    // Each round keeps two thirds of the bracket. After 200 rounds its width would be about 1e-35,
    // far below what a double resolves near 1, so rounding in the distance limits the result, not
    // the number of rounds.
    for (int i = 0; i < 200; ++i) {
        double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
        if (at(m1) < at(m2))
            hi = m2;
        else
            lo = m1;
    }
    // The ends are evaluated too, because a minimum at s = 1 is approached from inside the bracket
    // and need not be reached exactly.
    return std::min({at(lo), at(0), at(1)});
}

}  // namespace

// A crossing must lie strictly inside the segments, and the tolerance widens the excluded part at
// the ends. It is a fraction of the length, not a distance.
TEST(Segments, CrossingsAndTheirTolerances) {
    struct Case {
        DPoint2 p0, p1, q0, q1;
        double tolerance;
        bool crosses;
        const char* what;
    };
    // For the segment from (0,0) to (4,0) crossed at x = 0.2 the parameter is 0.2 / 4 = 0.05:
    // rejected with tolerance 0.1, accepted with 0.01. A crossing at the middle survives 0.49 but
    // not 0.5, where no parameter is left between the two limits.
    const Case cases[] = {
        {{0, 0}, {2, 2}, {0, 2}, {2, 0}, 0, true, "cross at 0.5"},
        {{0, 0}, {2, 2}, {0, 2}, {2, 0}, 0.25, true, "cross at 0.5, tolerance 0.25"},
        {{0, 0}, {2, 2}, {0, 2}, {2, 0}, 0.49, true, "cross at 0.5, tolerance 0.49"},
        {{0, 0}, {2, 2}, {0, 2}, {2, 0}, 0.5, false, "cross at 0.5, tolerance 0.5"},
        {{0, 0}, {1, 1}, {1, 1}, {2, 0}, 0, false, "meet at end points"},
        {{0, 0}, {1, 1}, {1, 1}, {2, 0}, 0.1, false, "meet at end points, tolerance 0.1"},
        {{0, 0}, {2, 0}, {1, 0}, {1, 1}, 0, false, "end point on the other's interior"},
        {{0, 0}, {4, 0}, {0.2, -1}, {0.2, 1}, 0.1, false, "near the end, tolerance 0.1"},
        {{0, 0}, {4, 0}, {0.2, -1}, {0.2, 1}, 0.01, true, "near the end, tolerance 0.01"},
        {{0, 0}, {1, 0}, {0, 1e-6}, {1, 2e-6}, 0, false, "nearly parallel"},
        {{0, 0}, {2, 0}, {1, 0}, {3, 1e-6}, 0, false, "nearly parallel and overlapping"},
        {{0, 0}, {2, 0}, {1, 0}, {3, 0}, 0, false, "collinear and overlapping"},
        {{0, 0}, {0, 0}, {-1, 0}, {1, 0}, 0, false, "a segment of no length"},
    };
    for (const auto& c : cases) {
        // The value 7 occurs in no case as a coordinate, so finding it afterwards shows that a
        // rejected pair left out.x untouched.
        DPoint2 out{7, 7};
        EXPECT_EQ(segment_intersection_2d(c.p0, c.p1, c.q0, c.q1, out, c.tolerance), c.crosses) << c.what;
        if (!c.crosses) {
            EXPECT_EQ(out.x, 7) << c.what << ": out is written only for a crossing";
        }
    }
    DPoint2 out;
    ASSERT_TRUE(segment_intersection_2d(DPoint2{0, 0}, DPoint2{2, 2}, DPoint2{0, 2}, DPoint2{2, 0}, out, 0));
    EXPECT_DOUBLE_EQ(out.x, 1);
    EXPECT_DOUBLE_EQ(out.y, 1);
    // Space points are read by their x and y.
    EXPECT_TRUE(segment_intersection_2d(DPoint3{0, 0, 5}, DPoint3{2, 2, 5}, DPoint3{0, 2, 9}, DPoint3{2, 0, 9}, out, 0));
}

// One exact point is used as the start and the end of a segment, and with the two segments in
// either order, since each arrangement makes a different parameter 0 or 1.
TEST(Segments, AnEndPointExactlyOnTheOtherSegmentIsDecidedExactly) {
    // Plain arithmetic puts the point slightly off its line, so that it would report a
    // crossing at a tiny positive parameter.
    ASSERT_NE(plain_orientation(kLineA, kLineB, kOnLine), 0);
    EXPECT_EQ(orient2d(kLineA, kLineB, kOnLine), 0);
    // The line rises with slope 3, so a step of (1, -1) changes y - 3x by -4 and lands clearly to
    // the right; the opposite step lands clearly to the left. Rounding in these sums is far too
    // small to change the side.
    DPoint2 right_of_line{kOnLine.x + 1, kOnLine.y - 1};
    DPoint2 left_of_line{kOnLine.x - 1, kOnLine.y + 1};
    DPoint2 out;
    EXPECT_FALSE(segment_intersection_2d(kOnLine, right_of_line, kLineA, kLineB, out, 0));
    EXPECT_FALSE(segment_intersection_2d(left_of_line, kOnLine, kLineA, kLineB, out, 0));
    EXPECT_FALSE(segment_intersection_2d(kLineA, kLineB, kOnLine, right_of_line, out, 0));
    // The counterpart: a segment passing through the same place from one side to the other does
    // cross, so the refusals above come from the end point touching the line and not from the
    // location.
    EXPECT_TRUE(segment_intersection_2d(left_of_line, right_of_line, kLineA, kLineB, out, 0));

    double t = 9, u = 9;
    // This subtraction may round, so the direction need not be exactly that of the line; the
    // parameters below are still required to be exactly 0 and 1.
    DPoint2 direction{kLineB.x - kLineA.x, kLineB.y - kLineA.y};
    EXPECT_FALSE(segment_line_intersection_2d(kOnLine, right_of_line, kLineA, direction, out, t, 0, u));
    EXPECT_EQ(t, 0) << "an end point on the line has parameter 0 exactly";
    EXPECT_FALSE(segment_line_intersection_2d(left_of_line, kOnLine, kLineA, direction, out, t, 0, u));
    EXPECT_EQ(t, 1) << "and at the far end 1 exactly";
    EXPECT_EQ(segment_offset_2d(kOnLine, kLineA, kLineB), 0);
    EXPECT_EQ(kOnLine.line_distance(kLineA, kLineB), 0);
}

TEST(Segments, OrientationSignsAreExactNearALine) {
    // Points within a few ulps of the line through (12, 12) and (24, 24): plain
    // arithmetic gets many of these signs wrong. Scaled by 2^53 all coordinates are
    // integers, so the true sign comes from 128-bit integer arithmetic.
    const double ulp = std::ldexp(1.0, -53);
    // With p = (0.5 + i ulp, 0.5 + j ulp) the determinant reduces to (24 - 12) * (j - i) * ulp.
    // Its sign is that of j - i: positive for i = 0, j = 1, and zero along the diagonal of the
    // grid.
    const DPoint2 q{12, 12}, r{24, 24};
    const __int128 scale = __int128{1} << 53;
    int wrong_plain = 0;
    for (int i = 0; i < 64; ++i)
        for (int j = 0; j < 64; ++j) {
            // Doubles from 0.5 up to 1 are spaced 2^-53 apart, so these coordinates are exact and
            // scale to the integers 2^52 + i and 2^52 + j used below.
            DPoint2 p{0.5 + i * ulp, 0.5 + j * ulp};
            __int128 px = scale / 2 + i, py = scale / 2 + j, qv = 12 * scale, rv = 24 * scale;
            // The factors stay below 2^58, so the products stay below 2^116 and fit in 128 bits
            // without overflow.
            __int128 exact = (qv - px) * (rv - py) - (qv - py) * (rv - px);
            int truth = exact > 0 ? 1 : exact < 0 ? -1 : 0;
            double value = orient2d(p, q, r);
            // The comparison covers the sign alone; orient2d is not held to a particular
            // magnitude.
            EXPECT_EQ(value > 0 ? 1 : value < 0 ? -1 : 0, truth) << i << "," << j;
            double plain = plain_orientation(p, q, r);
            wrong_plain += (plain > 0 ? 1 : plain < 0 ? -1 : 0) != truth;
        }
    EXPECT_GT(wrong_plain, 0) << "the grid no longer exercises the exact path";
}

TEST(Segments, SegmentAgainstALine) {
    DPoint2 out;
    double t = 0, u = 0;
    // The segment (0,0)-(4,0) against the vertical line through (1, 2) going down.
    EXPECT_TRUE(segment_line_intersection_2d(DPoint2{0, 0}, DPoint2{4, 0}, DPoint2{1, 2}, DPoint2{0, -1}, out, t, 0, u));
    // t is the fraction of the segment, 1 / 4. u counts multiples of the given direction: (1, 2) +
    // 2 * (0, -1) = (1, 0), hence 2.
    EXPECT_DOUBLE_EQ(t, 0.25);
    EXPECT_DOUBLE_EQ(u, 2);
    EXPECT_DOUBLE_EQ(out.x, 1);
    EXPECT_FALSE(segment_line_intersection_2d(DPoint2{0, 0}, DPoint2{4, 0}, DPoint2{1, 2}, DPoint2{0, -1}, out, t, 0.3, u));
    EXPECT_DOUBLE_EQ(t, 0.25) << "t and u are written whenever the two are not parallel";
    // Beyond the segment's end, on the line behind c: u negative.
    EXPECT_FALSE(segment_line_intersection_2d(DPoint2{0, 0}, DPoint2{4, 0}, DPoint2{6, -1}, DPoint2{0, -1}, out, t, 0, u));
    // The line meets the extended segment at x = 6, so t = 6 / 4 = 1.5, and going from y = -1 up
    // to 0 against the direction (0, -1) takes u = -1.
    EXPECT_DOUBLE_EQ(t, 1.5);
    EXPECT_DOUBLE_EQ(u, -1);
    t = u = 42;
    EXPECT_FALSE(segment_line_intersection_2d(DPoint2{0, 0}, DPoint2{4, 0}, DPoint2{1, 2}, DPoint2{1, 0}, out, t, 0, u));
    EXPECT_EQ(t, 42) << "parallel: nothing written";
    EXPECT_EQ(u, 42);
}

// The base segment has length 4 and starts at (1, 1), so parameters and offsets, which are
// measured in segment lengths, differ visibly from true distances.
TEST(Segments, PlaceOfAPointRelativeToASegment) {
    const DPoint2 a{1, 1}, b{5, 1};
    EXPECT_DOUBLE_EQ(segment_parameter_2d(DPoint2{2, 7}, a, b), 0.25);
    // The point is 2 above the line, and 2 / 4 = 0.5.
    EXPECT_DOUBLE_EQ(segment_offset_2d(DPoint2{2, 3}, a, b), 0.5) << "left of a->b is positive";
    EXPECT_DOUBLE_EQ(segment_offset_2d(DPoint2{2, -1}, a, b), -0.5);
    DPoint2 st;
    // Both coordinates at once: st.x is the parameter (3 - 1) / 4 and st.y the offset (3 - 1) / 4.
    segment_coordinates_2d(st, DPoint2{3, 3}, a, b);
    EXPECT_DOUBLE_EQ(st.x, 0.5);
    EXPECT_DOUBLE_EQ(st.y, 0.5);
    // The angle is at a, from a->b to the first argument: (2, 2) - (1, 1) = (1, 1) gives the
    // tangent 1 / 1.
    EXPECT_DOUBLE_EQ(angle_tangent_2d(DPoint2{2, 2}, a, b), 1) << "45 degrees counter-clockwise";
    EXPECT_DOUBLE_EQ(angle_tangent_2d(DPoint2{2, 0}, a, b), -1);
    // Beyond the end the signed distance is that from the extended line.
    EXPECT_DOUBLE_EQ((DPoint2{9, 4}.line_distance(a, b)), 3);
    // Here the result is a true length, -1 - 1 = -2, not divided by the segment's length as the
    // offset is.
    EXPECT_DOUBLE_EQ((DPoint2{-9, -1}.line_distance(a, b)), -2);

    Line2D line;
    // The coefficients form a unit normal, so A x + B y + E is a signed distance. Its sign is
    // opposite to that of segment_offset_2d and line_distance: here the right side is positive.
    line_through_2d(line, DPoint2{0, 0}, DPoint2{0, 2});
    EXPECT_DOUBLE_EQ(line.A, 1);
    EXPECT_DOUBLE_EQ(line.B, 0);
    EXPECT_DOUBLE_EQ(line.A * 3 + line.B * 1 + line.E, 3) << "right of the upward line is positive";
    line_through_2d(line, DPoint2{1, 1}, DPoint2{3, 3});
    // The point (0, 2) lies left of the line y = x, at distance 2 / sqrt(2), hence the negative
    // root.
    EXPECT_NEAR(line.A * 0 + line.B * 2 + line.E, -std::sqrt(2.0), 1e-15);
}

TEST(Segments, DistancesAndClosestPoints) {
    const DPoint2 a{0, 0}, b{4, 0};
    struct Case {
        DPoint2 p;
        double distance;
        DPoint2 closest;
    };
    // The second and third points project beyond an end, so the nearest point is that end and the
    // distance the hypotenuse of a 3-4-5 triangle; the last point is the end itself.
    const Case cases[] = {
        {{2, 3}, 3, {2, 0}},
        {{-3, 4}, 5, {0, 0}},
        {{7, -4}, 5, {4, 0}},
        {{4, 0}, 0, {4, 0}},
    };
    for (const auto& c : cases) {
        DPoint2 out;
        EXPECT_DOUBLE_EQ(closest_point_on_segment_2d(out, c.p, a, b), c.distance) << c.p.x << "," << c.p.y;
        EXPECT_DOUBLE_EQ(out.x, c.closest.x);
        EXPECT_DOUBLE_EQ(out.y, c.closest.y);
        EXPECT_DOUBLE_EQ(point_segment_distance_2d(c.p, a, b), c.distance);
        // The same cases in the plane z = 0 must agree with the planar functions.
        DPoint3 out3;
        DPoint3 p3{c.p.x, c.p.y, 0};
        EXPECT_DOUBLE_EQ(closest_point_on_segment(out3, p3, DPoint3{0, 0, 0}, DPoint3{4, 0, 0}), c.distance);
        EXPECT_DOUBLE_EQ(out3.x, c.closest.x);
        EXPECT_DOUBLE_EQ(point_segment_distance(p3, DPoint3{0, 0, 0}, DPoint3{4, 0, 0}), c.distance);
    }
}

// Without a direction there is nothing to project onto, so results fall back to the distance from
// the single point: (4, 5) - (1, 1) = (3, 4) gives 5. A caller of the closest-point functions must
// then not read the output point.
TEST(Segments, ASegmentOfNoLengthIsItsPoint) {
    const DPoint2 a{1, 1};
    const DPoint3 a3{1, 1, 1};
    EXPECT_DOUBLE_EQ(point_segment_distance_2d(DPoint2{4, 5}, a, a), 5);
    EXPECT_DOUBLE_EQ((DPoint2{4, 5}.line_distance(a, a)), 5);
    DPoint2 out{-7, -7};
    EXPECT_DOUBLE_EQ(closest_point_on_segment_2d(out, DPoint2{4, 5}, a, a), 5);
    EXPECT_EQ(out.x, -7) << "the closest-point functions leave their output alone";
    DPoint3 out3{-7, -7, -7};
    EXPECT_DOUBLE_EQ(closest_point_on_segment(out3, DPoint3{1, 4, 5}, a3, a3), 5);
    EXPECT_EQ(out3.x, -7);
    EXPECT_DOUBLE_EQ(point_segment_distance(DPoint3{1, 4, 5}, a3, a3), 5);
    DPoint3 c1, c2;
    EXPECT_DOUBLE_EQ(segment_segment_closest(c1, a3, a3, c2, DPoint3{1, 4, 5}, DPoint3{1, 4, 5}), 5);
    // Against a real segment at y = 4 the point (1, 1, 1) projects to x = 1, distance 4 - 1 = 3.
    // Unlike the closest-point functions, this one does set c2.
    EXPECT_DOUBLE_EQ(segment_segment_closest(c1, a3, a3, c2, DPoint3{-1, 4, 1}, DPoint3{3, 4, 1}), 3);
    EXPECT_DOUBLE_EQ(c2.x, 1);
    EXPECT_DOUBLE_EQ(segment_segment_distance(DPoint3{-1, 4, 1}, DPoint3{3, 4, 1}, a3, a3), 3);
}

TEST(Segments, ClosestPointsOfTwoSegments) {
    struct Case {
        DPoint3 p0, p1, q0, q1;
        DPoint3 c1, c2;
        double distance;
        const char* what;
    };
    // Parallel overlapping segments have many nearest pairs; the expected one is at the middle of
    // the overlap. For x from 0 to 4 against 2 to 6 the overlap is 2 to 4, so both points are at
    // 3. Parallel segments that lie apart use their facing ends, in either order and direction:
    // (1, 0) to (3, 1) gives sqrt(5).
    const Case cases[] = {
        {{0, 0, 0}, {2, 0, 0}, {1, -1, 1}, {1, 1, 1}, {1, 0, 0}, {1, 0, 1}, 1, "crossing over each other"},
        {{0, 0, 0}, {2, 0, 0}, {1, -1, 0}, {1, 1, 0}, {1, 0, 0}, {1, 0, 0}, 0, "crossing"},
        {{0, 0, 0}, {2, 0, 0}, {2, 0, 0}, {3, 5, 0}, {2, 0, 0}, {2, 0, 0}, 0, "touching at end points"},
        {{0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {1, 0, 4}, {1, 0, 0}, {1, 0, 0}, 0, "an end touching the interior"},
        {{0, 0, 0}, {4, 0, 0}, {1, 2, 0}, {3, 2, 0}, {2, 0, 0}, {2, 2, 0}, 2, "parallel, overlapping"},
        {{0, 0, 0}, {4, 0, 0}, {2, 0, 0}, {6, 0, 0}, {3, 0, 0}, {3, 0, 0}, 0, "collinear, overlapping"},
        {{0, 0, 0}, {1, 0, 0}, {3, 1, 0}, {5, 1, 0}, {1, 0, 0}, {3, 1, 0}, std::sqrt(5.0), "parallel, apart"},
        {{3, 1, 0}, {5, 1, 0}, {0, 0, 0}, {1, 0, 0}, {3, 1, 0}, {1, 0, 0}, std::sqrt(5.0), "parallel, apart, after"},
        {{0, 0, 0}, {4, 0, 0}, {3, 2, 0}, {1, 2, 0}, {2, 0, 0}, {2, 2, 0}, 2, "parallel, opposite, overlapping"},
        {{0, 0, 0}, {1, 0, 0}, {5, 1, 0}, {3, 1, 0}, {1, 0, 0}, {3, 1, 0}, std::sqrt(5.0), "parallel, opposite, apart"},
        {{3, 1, 0}, {5, 1, 0}, {1, 0, 0}, {0, 0, 0}, {3, 1, 0}, {1, 0, 0}, std::sqrt(5.0), "opposite, apart, after"},
    };
    for (const auto& c : cases) {
        DPoint3 c1, c2;
        EXPECT_NEAR(segment_segment_closest(c1, c.p0, c.p1, c2, c.q0, c.q1), c.distance, 1e-14) << c.what;
        EXPECT_NEAR(c1.x, c.c1.x, 1e-14) << c.what;
        EXPECT_NEAR(c1.y, c.c1.y, 1e-14) << c.what;
        EXPECT_NEAR(c1.z, c.c1.z, 1e-14) << c.what;
        EXPECT_NEAR(c2.x, c.c2.x, 1e-14) << c.what;
        EXPECT_NEAR(c2.y, c.c2.y, 1e-14) << c.what;
        EXPECT_NEAR(c2.z, c.c2.z, 1e-14) << c.what;
        EXPECT_NEAR(segment_segment_distance(c.p0, c.p1, c.q0, c.q1), c.distance, 1e-14) << c.what;
    }
}

TEST(Segments, ClosestPairIsTheNearestPairOfAnyTwoSegments) {
    // Clamping one parameter and projecting the other once misses the nearest pair in
    // about one case of twelve; these segments are one such case.
    DPoint3 c1, c2;
    const DPoint3 p0{-0.1550127738750593, 4.855082298257978, -2.6535956512896153};
    const DPoint3 p1{2.2546518624127243, -4.153197695835158, -3.3030585820561242};
    const DPoint3 q0{4.109877835080679, -2.8703180500857584, 2.5911618271644024};
    const DPoint3 q1{1.0020883013224955, 3.4113219570585507, -1.318920005943509};
    EXPECT_NEAR(segment_segment_closest(c1, p0, p1, c2, q0, q1), 1.6292892108461539, 1e-9);

    // The fixed seed repeats the same segments on a given standard library, so a failing index can
    // be reproduced.
    std::mt19937 generator(16);
    std::uniform_real_distribution<double> coordinate(-5, 5);
    auto point = [&] { return DPoint3{coordinate(generator), coordinate(generator), coordinate(generator)}; };
    for (int i = 0; i < 500; ++i) {
        DPoint3 a = point(), b = point(), c = point(), d = point();
        double distance = segment_segment_closest(c1, a, b, c2, c, d);
        // The search is an independent reference, and the checks that follow show that the
        // returned points really attain the distance.
        EXPECT_NEAR(distance, sampled_distance(a, b, c, d), 1e-9) << i;
        // The pair lies on the segments and its distance is the result.
        EXPECT_NEAR(point_segment_distance(c1, a, b), 0, 1e-12) << i;
        EXPECT_NEAR(point_segment_distance(c2, c, d), 0, 1e-12) << i;
        EXPECT_DOUBLE_EQ(std::sqrt((c1.x - c2.x) * (c1.x - c2.x) + (c1.y - c2.y) * (c1.y - c2.y) +
                                   (c1.z - c2.z) * (c1.z - c2.z)),
                         distance);
    }
}

TEST(Segments, NearlyParallelSegmentsGetTheirTrueDistance) {
    // Directions 1e-9 apart: the plain closed form divides by a vanishing 1 - G^2.
    DPoint3 c1, c2;
    // The second segment rises 3e-9 over a length of 3. With G as the cosine between the
    // directions, 1 - G^2 is about 1e-18, which is lost when G is rounded to a double near 1.
    const DPoint3 p0{0, 0, 0}, p1{10, 0, 0};
    const DPoint3 q0{2, 1, 0}, q1{5, 1 + 3e-9, 0};
    EXPECT_NEAR(segment_segment_closest(c1, p0, p1, c2, q0, q1), 1, 1e-8);
    // The x positions are left unchecked, because along the overlap the distance changes by no
    // more than about 3e-9.
    EXPECT_NEAR(c2.y - c1.y, 1, 1e-8);
}

TEST(Segments, AngleCosine) {
    // The angle is at the first point: the legs (1, 0, 0) and (0, 2, 0) are perpendicular. The
    // later cases give 45 and 180 degrees, with legs of unequal length to show that length
    // cancels.
    EXPECT_NEAR(angle_cosine_3d(DPoint3{1, 1, 1}, DPoint3{2, 1, 1}, DPoint3{1, 3, 1}), 0, 1e-16);
    EXPECT_DOUBLE_EQ(angle_cosine_3d(DPoint3{0, 0, 0}, DPoint3{2, 0, 0}, DPoint3{3, 3, 0}), std::sqrt(0.5));
    EXPECT_DOUBLE_EQ(angle_cosine_3d(DPoint3{0, 0, 0}, DPoint3{2, 0, 0}, DPoint3{-3, 0, 0}), -1);
    no_op(nullptr);
}
