// CURVE and ADAPT CURVE segments read from descriptors: a traced curve cut into pieces
// of less than a quarter turn, against the same circle drawn by arcs; a curve shared by
// two regions; and the level each kind of curve follows.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "geometry/domain/rk_trace.h"
#include "language/descriptor/domain_parse_fixture.h"

namespace {

using pde_test::DomainParse;
using pde_test::failure_of;
constexpr double pi = std::numbers::pi;

const char* const kImplicitCircle =
    "REGION 1 START(1,0) CURVE(x^2+y^2=1) BY(+y) TO (-1,0) CURVE(x^2+y^2=1) BY(-y) TO CLOSE\n";
const char* const kArcCircle = "REGION 1 START(1,0) ARC(CENTER=0,0) ANGLE=360\n";

double total_length(const Domain& d) {
    double sum = 0;
    for (int e = 1; e <= d.edges.count(); ++e) sum += d.edges[e].length;
    return sum;
}

// Each half circle turns by almost pi and is cut into two or three pieces of about a
// quarter turn or less, joined end to end round the loop; the lengths and the point location
// agree with the circle of four arcs.
TEST(CurveDescriptors, AnImplicitCircleAgainstTheCircleOfArcs) {
    DomainParse implicit, arcs;
    implicit.parse(std::string("VARIABLES u\nBOUNDARIES\n") + kImplicitCircle);
    arcs.parse(std::string("VARIABLES u\nBOUNDARIES\n") + kArcCircle);
    Domain& d = implicit.domain();
    ASSERT_GE(d.edges.count(), 4);
    ASSERT_LE(d.edges.count(), 6);
    EXPECT_NEAR(total_length(d), total_length(arcs.domain()), 1e-4);
    EXPECT_NEAR(total_length(d), 2 * pi, 1e-4);
    const LVector& loop = d.loops[1].edges;
    ASSERT_EQ(loop.length(), d.edges.count());
    for (int i = 1; i <= loop.length(); ++i) {
        const Edge& e = d.edges[std::abs(loop[i])];
        const Edge& next = d.edges[std::abs(loop[i % loop.length() + 1])];
        EXPECT_EQ(e.shape, shape_implicit) << i;
        // A cut falls on the first traced point at its share of the turning: within a
        // step of it.
        EXPECT_LT(e.curve.tracer->total_turning(), pi / 2 + RKtrace::kStepTurning) << i;
        EXPECT_EQ(loop[i] > 0 ? e.j2 : e.j1, loop[i % loop.length() + 1] > 0 ? next.j1 : next.j2) << i;
    }
    d.bound_regions();
    struct Case {
        DPoint2 point;
        int region;
    };
    for (const Case& c : {Case{{0, 0}, 1}, Case{{0.99, 0}, 1}, Case{{1.01, 0}, 0}, Case{{0, -0.99}, 1},
                          Case{{0.5, 0.9}, 0}, Case{{-0.7, 0.7}, 1}})
        EXPECT_EQ(d.find_region(c.point), c.region) << c.point.x << "," << c.point.y;
}

// The second region draws the first's boundary curve back between the same joints: the
// same edge, run the other way.
TEST(CurveDescriptors, TwoRegionsShareACurve) {
    DomainParse p;
    p.parse(
        "VARIABLES u\nBOUNDARIES\n"
        "REGION 1 START(1,0) CURVE(x^2+y^2=1) BY(+y) TO (0.6,0.8) LINE TO (0,0) TO CLOSE\n"
        "REGION 2 START(0.6,0.8) CURVE(x^2+y^2=1) BY(-y) TO (1,0) LINE TO (2,0) TO (2,2) TO CLOSE\n");
    Domain& d = p.domain();
    int shared = 0;
    for (int e = 1; e <= d.edges.count(); ++e)
        if (d.edges[e].shape == shape_implicit) shared = shared ? -1 : e;
    ASSERT_GT(shared, 0);
    EXPECT_EQ(d.loops[1].edges[1], shared);
    EXPECT_EQ(d.loops[2].edges[1], -shared);
}

// A periodic clause before a CURVE applies to every traced piece of it and to nothing
// after; the curve's equation goes with the segment (a sanitizer run shows none left).
TEST(CurveDescriptors, APeriodicCurveMapsEachTracedPiece) {
    DomainParse p;
    p.parse("VARIABLES u\nBOUNDARIES\nREGION 1 START(1,0) PERIODIC(x-2,y) CURVE(x^2+y^2=1) BY(+y) TO (0,1) "
            "LINE TO (0,0) TO CLOSE\n");
    Domain& d = p.domain();
    int traced = 0;
    for (int e = 1; e <= d.edges.count(); ++e) {
        const bool implicit = d.edges[e].shape == shape_implicit;
        traced += implicit;
        EXPECT_EQ(d.edges[e].pmaster[0], implicit ? 1 : 0) << e;
    }
    EXPECT_GE(traced, 1);
}

// CURVE(a = b) traces a = b through its start; ADAPT CURVE(F) the level of F there.
TEST(CurveDescriptors, TheLevelEachCurveFollows) {
    struct Case {
        const char* path;
        const char* error;   // "" when accepted
        double length;
    };
    const Case cases[] = {
        {"START(1,0) CURVE(x^2+y^2=1) BY(+y) TO (0,1)", "", pi / 2},
        {"START(1.5,0) CURVE(x^2+y^2=1) BY(+y) TO (0,1)", "Start point is not on the curve.", 0},
        {"START(1,0) CURVE(x^2+y^2=1) BY(+y) TO (0,1.5)", "End point is not on the curve.", 0},
        {"START(1.5,0) ADAPT CURVE(x^2+y^2) BY(+y) TO (0,1.5)", "", 1.5 * pi / 2},
        {"START(0,0) CURVE(x*y=0) BY(+x) TO (1,0)",
         "Cannot follow curve from a singularity.\n(Function and its derivatives are all zero)", 0},
        {"START(1,0) CURVE(x^2-y^2=1) BY(+y) TO (-1,0)", "End point is not reached along the curve.", 0},
        {"START(1,0) CURVE((x^2+y^2-1)*(x^2+y^2-4)=0) BY(+y) TO (2,0)", "End point is not reached along the curve.",
         0},
    };
    for (const Case& c : cases) {
        DomainParse p;
        std::string error = failure_of([&] {
            p.parse(std::string("VARIABLES u\nBOUNDARIES\nREGION 1 ") + c.path + " LINE TO (0,0) TO CLOSE\n");
        }).message;
        EXPECT_EQ(error, *c.error ? c.error : "(no error)") << c.path;
        if (*c.error) continue;
        EXPECT_NEAR(total_length(p.domain()) - p.domain().edges[p.domain().edges.count()].length -
                        p.domain().edges[p.domain().edges.count() - 1].length,
                    c.length, 1e-3)
            << c.path;
    }
}

}  // namespace
