/*
 * Checks a 4 x 4 transform that carries an affine map together with the viewing values D and E.
 * Steps such as translate and rotate_z_angle are added to an existing transform and act on its
 * output, while compose puts another transform in front. The affine tests go through image(),
 * which leaves perspective out; the viewing tests call apply and project_all, where D and E come
 * into play. Matrices and points are compared within 1e-13 because sines and cosines of angles
 * such as pi/2 are not exact.
 */
#include "baselib/numerics/dtransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "baselib/containers/point_vectors.h"
#include "support/capture.h"

using test_support::TempFile;

namespace {

DTransform identity() {
    DTransform t;
    t.identity();
    return t;
}

DPoint3 image(const DTransform& t, const DPoint3& p) {
    DPoint3 out;
    t.apply_affine(out, p);
    return out;
}

void expect_point(const DPoint3& p, double x, double y, double z, const char* what) {
    EXPECT_NEAR(p.x, x, 1e-13) << what;
    EXPECT_NEAR(p.y, y, 1e-13) << what;
    EXPECT_NEAR(p.z, z, 1e-13) << what;
}

// Takes in all sixteen elements, not just the affine part, so transforms that must match need the
// same viewing values too.
void expect_same(const DTransform& a, const DTransform& b, const char* what) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], 1e-13) << what << " m" << i << j;
}

}  // namespace

TEST(DTransform, IdentityViewLooksAlongY) {
    DTransform t = identity();
    DPoint2 screen;
    // The view drops y: x goes to screen x, z goes to screen y, and y comes back as the depth.
    EXPECT_EQ(t.apply(screen, DPoint3{1, 2, 3}), 2) << "depth is y";
    EXPECT_EQ(screen.x, 1);
    EXPECT_EQ(screen.y, 3);
}

TEST(DTransform, StepsActOnTheOutput) {
    struct Case {
        const char* what;
        void (*step)(DTransform&);
        DPoint3 from, to;
    };
    // translate subtracts its arguments, so the point (1, 2, 3) lands on the origin. skew_x adds y
    // * cos(angle) to x: 2 * cos(pi/3) = 1. The last case fixes the order of steps: (0 - 1) * 2 =
    // -2, whereas scaling first would give -1.
    const Case cases[] = {
        {"translate", [](DTransform& t) { t.translate(1, 2, 3); }, {1, 2, 3}, {0, 0, 0}},
        {"scale", [](DTransform& t) { t.scale(2, 3, 4); }, {1, 1, 1}, {2, 3, 4}},
        {"rotate_z_angle", [](DTransform& t) { t.rotate_z_angle(std::numbers::pi / 2); }, {1, 0, 0}, {0, -1, 0}},
        {"rotate_x_angle", [](DTransform& t) { t.rotate_x_angle(std::numbers::pi / 2); }, {0, 1, 0}, {0, 0, -1}},
        {"rotate_y_angle", [](DTransform& t) { t.rotate_y_angle(std::numbers::pi / 2); }, {1, 0, 0}, {0, 0, 1}},
        {"skew_x", [](DTransform& t) { t.skew_x(std::numbers::pi / 3); }, {0, 2, 0}, {1, 2, 0}},
        {"skew_y", [](DTransform& t) { t.skew_y(0); }, {1, 0, 0}, {1, 1, 0}},
        {"translate then scale", [](DTransform& t) { t.translate(1, 0, 0), t.scale(2, 1, 1); }, {0, 0, 0}, {-2, 0, 0}},
    };
    for (const auto& c : cases) {
        // A new identity for each case, since steps accumulate in the transform.
        DTransform t = identity();
        c.step(t);
        expect_point(image(t, c.from), c.to.x, c.to.y, c.to.z, c.what);
    }
}

TEST(DTransform, TowardsFormsTakeSineAndCosineFromAVector) {
    struct Case {
        const char* what;
        void (*towards)(DTransform&);
        void (*direct)(DTransform&);
    };
    // The vector (3, 4) has length 5, so its components give 0.6 and 0.8. About x and z the second
    // component supplies the sine; about y the first one does.
    const Case cases[] = {
        {"x", [](DTransform& t) { t.rotate_x_towards(3, 4); }, [](DTransform& t) { t.rotate_x(0.8, 0.6); }},
        {"z", [](DTransform& t) { t.rotate_z_towards(3, 4); }, [](DTransform& t) { t.rotate_z(0.8, 0.6); }},
        {"y swaps the roles", [](DTransform& t) { t.rotate_y_towards(3, 4); }, [](DTransform& t) { t.rotate_y(0.6, 0.8); }},
    };
    for (const auto& c : cases) {
        DTransform a = identity(), b = identity();
        // Starting from a shifted transform makes the rotations turn the translation as well,
        // which a bare identity would not show.
        a.translate(1, 2, 3);
        b.translate(1, 2, 3);
        c.towards(a);
        c.direct(b);
        expect_same(a, b, c.what);
    }
}

TEST(DTransform, ComposeAppliesTheOtherFirst) {
    DTransform rotate = identity(), shift = identity();
    rotate.rotate_z_angle(std::numbers::pi / 2);
    shift.translate(-5, 0, 0);   // moves points by +5 in x
    DTransform both = rotate;
    both.compose(shift);
    // (1, 0, 0) is shifted to (6, 0, 0) and then turned to (0, -6, 0). In the other order the
    // result would be (5, -1, 0).
    expect_point(image(both, DPoint3{1, 0, 0}), 0, -6, 0, "shift, then rotate");
}

TEST(DTransform, InverseOfALocalFrame) {
    // The edges from a are (1, 0, 0.5), (0, 2, 0) and (-0.5, 0, 3). They are neither unit length
    // nor all perpendicular, so a transposed matrix would not pass for the inverse.
    const DPoint3 a{1, 2, 3}, b{2, 2, 3.5}, c{1, 4, 3}, d{0.5, 2, 6};
    DTransform frame;
    frame.from_points(a, b, c, d, 1, 1, 1);
    EXPECT_EQ(frame.D(), 1e6);
    expect_point(image(frame, DPoint3{1, 0, 0}), b.x, b.y, b.z, "local x goes to b");
    DTransform inverse;
    ASSERT_TRUE(DTransform::invert(inverse, frame));
    expect_point(image(inverse, b), 1, 0, 0, "b");
    expect_point(image(inverse, c), 0, 1, 0, "c");
    expect_point(image(inverse, d), 0, 0, 1, "d");
    expect_point(image(inverse, a), 0, 0, 0, "a");
    EXPECT_EQ(inverse.D(), 1e6);
    DTransform also;
    ASSERT_TRUE(also.from_points_inverse(a, b, c, d, 1, 1, 1));
    expect_same(also, inverse, "from_points_inverse");

    DTransform round_trip = frame;
    round_trip.compose(inverse);
    DTransform unit = identity();
    // The frame and its inverse both carry D = 1e6 while identity() leaves 0, so D has to be set
    // before the element by element comparison.
    unit.D() = 1e6;
    expect_same(round_trip, unit, "a frame after its inverse");

    DTransform singular;
    // With b given twice two edges coincide, the matrix has no inverse, and invert must return
    // false without writing its output.
    singular.from_points(a, b, b, d, 1, 1, 1);
    DTransform untouched = identity();
    EXPECT_FALSE(DTransform::invert(untouched, singular));
    expect_same(untouched, identity(), "left alone");
    EXPECT_FALSE(untouched.from_points_inverse(a, b, c, d, 1, 0, 1));
}

TEST(DTransform, FrameOfATriangle) {
    DTransform t;
    t.from_frame(DPoint3{1, 1, 1}, DPoint3{3, 1, 1}, DPoint3{1, 1, 4}, 2, 3);
    expect_point(image(t, DPoint3{1, 0, 0}), 2, 1, 1, "u along b - a over su");
    expect_point(image(t, DPoint3{0, 1, 0}), 1, 1, 2, "v along c - a over sv");
    // The edges (2, 0, 0) and (0, 0, 3) have the cross product (0, -6, 0), which is added to the
    // origin (1, 1, 1). su and sv do not scale this axis.
    expect_point(image(t, DPoint3{0, 0, 1}), 1, -5, 1, "w along the unnormalised normal");
}

TEST(DTransform, PerspectiveAndPointsBehindTheEye) {
    DTransform t = identity();
    t.D() = 10;
    t.E() = 1;
    DPoint2 screen;
    // The depth is y + D = 20, and the screen coordinates shrink by D / depth = 0.5.
    EXPECT_DOUBLE_EQ(t.apply(screen, DPoint3{3, 10, 4}), 20);
    EXPECT_DOUBLE_EQ(screen.x, 2) << "(3 - E) * 10/20 + E";
    EXPECT_DOUBLE_EQ(screen.y, 2);
    EXPECT_DOUBLE_EQ(t.apply(screen, DPoint3{3, -30, 4}), -20) << "behind the eye";
    EXPECT_DOUBLE_EQ(screen.x, 3) << "drawn without perspective";
    EXPECT_EQ(t.apply(screen, DPoint3{3, -10, 4}), 0) << "at the eye";
    EXPECT_DOUBLE_EQ(screen.x, 3) << "finite: drawn without perspective";
    t.apply(screen, DPoint3{3, -10 + 1e-9, 4});
    EXPECT_TRUE(std::isfinite(screen.x)) << "a depth close to 0 is clamped";
    // The true depth is about 1e-9, but the result 4 * 10 / 1e-5 = 4e6 shows a divisor held at
    // 1e-5.
    EXPECT_DOUBLE_EQ(screen.y, 4e6);

    DPoint3Vector points;
    points.push2(DPoint3{3, 10, 4}, DPoint3{5, 0, 6});
    DPoint2Vector out;
    EXPECT_TRUE(t.project_all(out, points));
    ASSERT_EQ(out.length(), 2);
    EXPECT_DOUBLE_EQ(out[1].x, 2);
    EXPECT_DOUBLE_EQ(out[2].y, 6);
    points.push(DPoint3{3, -30, 4});
    // One point behind the eye turns the result to false, yet that point is still projected and
    // stored.
    EXPECT_FALSE(t.project_all(out, points));
    EXPECT_DOUBLE_EQ(out[3].x, 3);
}

TEST(DTransform, ProjectionWithoutPerspectiveIsNeverBehind) {
    DTransform t = identity();   // D = 0
    DPoint3Vector points;
    points.push3(DPoint3{1, 2, 3}, DPoint3{4, 0, 6}, DPoint3{7, -8, 9});
    DPoint2Vector out;
    // The third point has depth -8, but with D = 0 the sign of the depth does not matter.
    EXPECT_TRUE(t.project_all(out, points));
    for (int i = 1; i <= 3; ++i) {
        DPoint2 one;
        t.apply(one, points[i]);
        EXPECT_EQ(out[i].x, one.x) << i;
        EXPECT_EQ(out[i].y, one.y) << i;
    }
    EXPECT_EQ(out[3].x, 7);
    EXPECT_GE(out.capacity(), points.capacity());

    t.rotate_z_angle(std::numbers::pi / 2);
    t.apply_all(points);
    expect_point(points[1], 2, -1, 3, "apply_all in place");
}

TEST(DTransform, Print) {
    DTransform t = identity();
    t.D() = 10;
    TempFile out;
    t.print(out.get(), "view");
    // A null title still leaves an empty title line, which is the extra line break between the two
    // blocks of rows.
    t.print(out.get(), nullptr);
    const char* rows =
        "1.000000e+00 0.000000e+00 0.000000e+00 0.000000e+00 \n"
        "0.000000e+00 1.000000e+00 0.000000e+00 0.000000e+00 \n"
        "0.000000e+00 0.000000e+00 1.000000e+00 0.000000e+00 \n"
        "1.000000e+01 0.000000e+00 0.000000e+00 0.000000e+00 \n";
    EXPECT_EQ(out.text(), std::string("view\n") + rows + "\n" + rows);
}
