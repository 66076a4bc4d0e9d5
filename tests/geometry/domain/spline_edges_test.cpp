// SPLINE paths read from their descriptors: the cubic pieces of a straight path are its
// chords; an arch settles, each span is its piece's arc length and the pieces are the
// natural spline of the final parameter; a path whose parameter does not settle pauses
// the job.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geometry/domain/domain.h"
#include "geometry/domain/domain_fixtures.h"
#include "language/descriptor/domain_parse_fixture.h"

namespace {
using domain_test::printed;

std::vector<const Edge*> cubic_edges(const Domain& d) {
    std::vector<const Edge*> cubics;
    for (int e = 1; e <= d.edges.count(); ++e)
        if (d.edges[e].shape == shape_cubic) cubics.push_back(&d.edges[e]);
    return cubics;
}

// The arc length of a piece by many small chords.
double traced_length(const CubicRecord& c) {
    constexpr int kSteps = 4000;
    double sum = 0;
    DPoint2 at = c.point(0);
    for (int k = 1; k <= kSteps; ++k) {
        DPoint2 next = c.point(c.span * k / kSteps);
        sum += std::hypot(next.x - at.x, next.y - at.y);
        at = next;
    }
    return sum;
}

TEST(SplineEdges, AStraightPathsPiecesAreItsChords) {
    pde_test::DomainParse p;
    p.parse("VARIABLES u\nBOUNDARIES\nREGION 1 START(0,0) SPLINE TO (1,0) TO (3,0) TO (4,0) LINE TO (4,1) TO CLOSE\n");
    std::vector<const Edge*> pieces = cubic_edges(p.domain());
    ASSERT_EQ(pieces.size(), 3u) << p.dump();
    const double chords[] = {1, 2, 1};
    for (int i = 0; i < 3; ++i) {
        const CubicRecord& c = pieces[i]->cubic;
        EXPECT_NEAR(pieces[i]->length, chords[i], 1e-12) << i;
        EXPECT_NEAR(c.span, chords[i], 1e-12) << i;
        for (double m : {c.m0x, c.m0y, c.m1x, c.m1y}) EXPECT_NEAR(m, 0, 1e-12) << i;
        EXPECT_NEAR(c.point(c.span / 2).y, 0, 1e-12) << i;
    }
    EXPECT_NEAR(p.domain().bounds.shortseg, 1, 1e-12);
}

TEST(SplineEdges, AnArchSettlesOnItsArcLength) {
    pde_test::DomainParse p;
    p.parse("VARIABLES u\nBOUNDARIES\nREGION 1 START(0,0) SPLINE TO (1,1) TO (2,1) TO (3,0) LINE TO CLOSE\n");
    const Domain& d = p.domain();
    std::vector<const Edge*> pieces = cubic_edges(d);
    ASSERT_EQ(pieces.size(), 3u) << p.dump();
    // The natural spline through the four points on the final parameter, solved here on
    // its own: M1 = M4 = 0 and, for the inner points,
    // h1 M1 + 2 (h1 + h2) M2 + h2 M3 = 6 (slope2 - slope1), and so on.
    const double x[] = {0, 1, 2, 3}, y[] = {0, 1, 1, 0};
    double h[3];
    for (int i = 0; i < 3; ++i) h[i] = pieces[i]->cubic.span;
    auto solve = [&](const double* v, double m[4]) {
        double r1 = 6 * ((v[2] - v[1]) / h[1] - (v[1] - v[0]) / h[0]);
        double r2 = 6 * ((v[3] - v[2]) / h[2] - (v[2] - v[1]) / h[1]);
        double a = 2 * (h[0] + h[1]), b = h[1], c = 2 * (h[1] + h[2]);
        double det = a * c - b * b;
        m[0] = m[3] = 0;
        m[1] = (r1 * c - b * r2) / det;
        m[2] = (a * r2 - b * r1) / det;
    };
    double mx[4], my[4];
    solve(x, mx);
    solve(y, my);
    for (int i = 0; i < 3; ++i) {
        const CubicRecord& c = pieces[i]->cubic;
        EXPECT_NEAR(c.m0x, mx[i], 1e-10) << i;
        EXPECT_NEAR(c.m0y, my[i], 1e-10) << i;
        EXPECT_NEAR(c.m1x, mx[i + 1], 1e-10) << i;
        EXPECT_NEAR(c.m1y, my[i + 1], 1e-10) << i;
        EXPECT_EQ(pieces[i]->length, c.span) << i;
        // The span is the length of 40 chords of the piece, a little short of its arc.
        EXPECT_NEAR(traced_length(c), c.span, 3e-5 * c.span) << i;
        EXPECT_GT(traced_length(c), c.span) << i;
    }
    // The pieces meet with one slope.
    for (int i = 0; i < 2; ++i) {
        DPoint2 out = pieces[i]->cubic.derivative(pieces[i]->cubic.span), in = pieces[i + 1]->cubic.derivative(0);
        EXPECT_NEAR(out.x, in.x, 1e-12) << i;
        EXPECT_NEAR(out.y, in.y, 1e-12) << i;
    }
    // The inner joints are spline joints, the ends not.
    for (int j = 1; j <= 4; ++j) {
        std::string joint = printed([&](FILE* f) { d.joints[j].print_joint(f, d); });
        EXPECT_EQ(joint.find(" spline") != std::string::npos, j == 2 || j == 3) << joint;
    }
}

TEST(SplineEdges, AParameterThatDoesNotSettlePausesTheJob) {
    pde_test::DomainParse p;
    // This path's parameter changes by 4e-6 of its length in the tenth pass.
    const std::string text =
        "VARIABLES u\nBOUNDARIES\nREGION 1 START(1,3) SPLINE TO (2,2) TO (2,3) TO (1,1) LINE TO CLOSE\n";
    domain_test::Raised r = domain_test::raised([&] { p.parse(text); });
    EXPECT_EQ(r.message, "Build_Spline Can't Converge on Length");
    EXPECT_EQ(r.category, stop_exec) << "a domain without a run stops as a silent run does";
}

}  // namespace
