/*
 * Checks the shape measures TetQuality computes from four corners against closed forms for the
 * regular and the cube-corner tetrahedron. One compute call fills the volume, both radii and
 * centres, their ratio and the edge fields, which the tests then read directly. The solid angle at
 * a corner, a method of DPoint3, and the printed line are checked on their own.
 */
#include "baselib/numerics/tet_quality.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/capture.h"

using test_support::TempFile;

namespace {

// The regular tetrahedron of edge 1, positively oriented.
const DPoint3 kR0{0, 0, 0};
const DPoint3 kR1{1, 0, 0};
const DPoint3 kR2{0.5, std::sqrt(3.0) / 2, 0};
// The apex stands above the centroid of the base, at the height sqrt(2/3) that makes its three
// edges 1 long.
const DPoint3 kR3{0.5, std::sqrt(3.0) / 6, std::sqrt(2.0 / 3.0)};

}  // namespace

TEST(TetQuality, RegularTetrahedron) {
    TetQuality q;
    // The ratio is Rout / Rin = (sqrt(6) / 4) / (sqrt(6) / 12) = 3, the least a tetrahedron can
    // have; compute both returns and stores it.
    EXPECT_NEAR(q.compute(kR0, kR1, kR2, kR3), 3, 1e-13);
    EXPECT_NEAR(q.Ratio, 3, 1e-13);
    EXPECT_NEAR(q.Vol, std::sqrt(2.0) / 12, 1e-15);
    EXPECT_NEAR(q.Rin, std::sqrt(6.0) / 12, 1e-15);
    EXPECT_NEAR(q.Rout, std::sqrt(6.0) / 4, 1e-15);
    // Both centres lie at the centroid, relative to the first corner.
    for (const DPoint3* c : {&q.Cin, &q.Cout}) {
        EXPECT_NEAR(c->x, 0.5, 1e-15);
        EXPECT_NEAR(c->y, std::sqrt(3.0) / 6, 1e-15);
        EXPECT_NEAR(c->z, std::sqrt(2.0 / 3.0) / 4, 1e-15);
    }
    for (int i = 1; i <= TetQuality::kEdges; ++i) EXPECT_NEAR(q.edge[i], 1, 1e-15) << i;
}

TEST(TetQuality, ExchangingTwoCornersFlipsTheSignedRadii) {
    TetQuality q, flipped;
    q.compute(kR0, kR1, kR2, kR3);
    // Swapping two corners reverses the orientation. Both radii turn negative, so the ratio stays
    // positive, and the volume carries no sign.
    flipped.compute(kR0, kR2, kR1, kR3);
    EXPECT_NEAR(flipped.Rin, -q.Rin, 1e-15);
    EXPECT_NEAR(flipped.Rout, -q.Rout, 1e-15);
    EXPECT_NEAR(flipped.Ratio, q.Ratio, 1e-13);
    EXPECT_NEAR(flipped.Vol, q.Vol, 1e-15);
}

TEST(TetQuality, CornerTetrahedron) {
    const DPoint3 o{0, 0, 0}, x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
    TetQuality q;
    q.compute(o, x, y, z);
    // Ties go to the lowest edge number.
    EXPECT_EQ(q.longest, 1) << "p1-p2, tied with edges 5 and 6";
    EXPECT_EQ(q.shortest, 2) << "p0-p2, tied with edges 3 and 4";
    // Edges are numbered from 1, so entry 0 only fills the place.
    const double squares[] = {0, 2, 1, 1, 1, 2, 2};
    for (int i = 1; i <= TetQuality::kEdges; ++i) EXPECT_DOUBLE_EQ(q.edge2[i], squares[i]) << i;
    EXPECT_DOUBLE_EQ(q.Vol, 1.0 / 6);
    EXPECT_DOUBLE_EQ(q.Cout.x, 0.5) << "the circumcentre of the corner is the cube's centre";
    EXPECT_DOUBLE_EQ(q.Rout, std::sqrt(3.0) / 2);
    // This is three volumes over the surface: 0.5 / (1.5 + sqrt(3) / 2), about 0.2113.
    EXPECT_NEAR(q.Rin, 1 / (3 + std::sqrt(3.0)), 1e-15);
    // Longest and shortest edges of a stretched tetrahedron.
    q.compute(o, DPoint3{5, 0, 0}, DPoint3{2, 1, 0}, DPoint3{0, 0, 0.5});
    // Edge 5 joins p1 and p3, length sqrt(25.25); edge 4 joins p0 and p3, length 0.5.
    EXPECT_EQ(q.longest, 5);
    EXPECT_EQ(q.shortest, 4);
    TetQuality copy;
    copy.copy_results(q);
    EXPECT_EQ(copy.Ratio, q.Ratio);
    EXPECT_EQ(copy.Cin.y, q.Cin.y);
    EXPECT_EQ(copy.longest, 0) << "the edge fields are not copied";
}

TEST(TetQuality, SolidAngleAtACorner) {
    struct Case {
        DPoint3 a, b, c, d;
        double fraction;
        const char* what;
    };
    // The angle is a fraction of the full sphere: about 0.5513 / 12.566 = 0.0439.
    const double regular = (3 * std::acos(1.0 / 3) - M_PI) / (4 * M_PI);
    // The nearly collinear case has a true fraction of about 4e-9, yet 0 is expected to within
    // 1e-15, so such thin corners count as flat. An edge of no length must give 0 and not NaN.
    const Case cases[] = {
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0.125, "cube corner"},
        {{0, 0, 0}, {3, 0, 0}, {0, 5, 0}, {0, 0, 0.1}, 0.125, "edge lengths do not matter"},
        {kR0, kR1, kR2, kR3, regular, "regular tetrahedron"},
        {{0, 0, 0}, {1, 0, 0}, {2, 1e-7, 0}, {0, 0, 1}, 0, "two edges nearly collinear"},
        {{0, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0, "an edge of no length"},
    };
    for (const auto& c : cases) EXPECT_NEAR(c.a.solid_angle_fraction(c.b, c.c, c.d), c.fraction, 1e-15) << c.what;
}

TEST(TetQuality, PrintLine) {
    TetQuality q;
    q.compute(DPoint3{0, 0, 0}, DPoint3{1, 0, 0}, DPoint3{0, 1, 0}, DPoint3{0, 0, 1});
    TempFile out;
    q.print(out.get(), 7);
    EXPECT_EQ(out.text(),
              "7 Rin=0.211325 Rout=0.866025 Ratio=4.09808 Vol=0.166667 Cin=(0.211325,0.211325,0.211325) "
              "Cout=0.5,0.5,0.5)\n");
}
