// FILLET and BEVEL corners read from their descriptors and replaced at the end of the
// BOUNDARIES section: the joints moved back along the corner's edges, the arc or cut
// between them, an arc or a spline piece beside the corner rebuilt, and the corners
// that are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "geometry/domain/domain.h"
#include "language/descriptor/domain_parse_fixture.h"

namespace {
constexpr double pi = std::numbers::pi;

const Edge& corner_edge(const Domain& d) {
    for (int e = 1; e <= d.edges.count(); ++e)
        if (d.edges[e].flags & (edge_fillet | edge_bevel)) return d.edges[e];
    static const Edge none;
    ADD_FAILURE() << "no fillet or bevel edge";
    return none;
}

void expect_at(const DPoint3& p, double x, double y, const std::string& what) {
    EXPECT_NEAR(p.x, x, 1e-7) << what;
    EXPECT_NEAR(p.y, y, 1e-7) << what;
}

std::string boundaries(const std::string& path) { return "VARIABLES u\nBOUNDARIES\nREGION 1 " + path + "\n"; }

// The right-angle corner at (2,0) of a 2 by 1 rectangle, drawn either way round.
TEST(Fillets, ARightAngleCornerOfTwoLines) {
    const double r = 0.1, cut = 0.1 / std::sqrt(2.0);
    struct Case {
        const char* what;
        const char* path;
        double ax, ay, bx, by;   // the corner joint and its copy afterwards
        bool round;
        double length;
    };
    const Case cases[] = {
        {"fillet, anticlockwise", "START(0,0) LINE TO (2,0) FILLET(0.1) TO (2,1) TO (0,1) TO CLOSE", 2 - r, 0, 2, r,
         true, pi * r / 2},
        {"fillet, clockwise", "START(0,0) LINE TO (0,1) TO (2,1) TO (2,0) FILLET(0.1) TO CLOSE", 2, r, 2 - r, 0, true,
         pi * r / 2},
        {"bevel, anticlockwise", "START(0,0) LINE TO (2,0) BEVEL(0.1) TO (2,1) TO (0,1) TO CLOSE", 2 - cut, 0, 2, cut,
         false, 0.1},
        {"bevel, clockwise", "START(0,0) LINE TO (0,1) TO (2,1) TO (2,0) BEVEL(0.1) TO CLOSE", 2, cut, 2 - cut, 0,
         false, 0.1},
    };
    for (const Case& c : cases) {
        pde_test::DomainParse p;
        p.parse(boundaries(c.path));
        const Domain& d = p.domain();
        const Edge& f = corner_edge(d);
        expect_at(f.joint1().pos, c.ax, c.ay, c.what);
        expect_at(f.joint2().pos, c.bx, c.by, c.what);
        EXPECT_NEAR(f.length, c.length, 1e-9) << c.what;
        EXPECT_EQ(f.shape, c.round ? shape_arc : shape_line) << c.what;
        if (c.round) {
            EXPECT_NEAR(f.arc.cx, 2 - r, 1e-9) << c.what;
            EXPECT_NEAR(f.arc.cy, r, 1e-9) << c.what;
            EXPECT_NEAR(f.arc.rx, r, 1e-12) << c.what;
            EXPECT_TRUE(f.flags & edge_curve) << c.what;
        }
        // The lines beside the corner end at the moved joints.
        for (int e = 1; e <= d.edges.count(); ++e) {
            const Edge& g = d.edges[e];
            if (&g == &f || g.shape != shape_line) continue;
            EXPECT_NEAR(g.length, std::hypot(g.joint2().pos.x - g.joint1().pos.x, g.joint2().pos.y - g.joint1().pos.y),
                        1e-12)
                << c.what << " edge " << e;
        }
    }
}

// At the sharp corner (2,0) of the clockwise triangle the circle of radius 0.1 through
// the two tangent points has its centre on either side of their chord: the fillet's
// centre is the one inside the corner, farther from it.
TEST(Fillets, ASharpCornerTakesTheCentreInsideTheCorner) {
    pde_test::DomainParse p;
    p.parse(boundaries("START(0,0) LINE TO (0,1) TO (2,0) FILLET(0.1) TO CLOSE"));
    const Edge& f = corner_edge(p.domain());
    expect_at(f.joint1().pos, 1.6211146, 0.1894427, "the tangent point on the slope");
    expect_at(f.joint2().pos, 1.5763932, 0, "the tangent point on the floor");
    EXPECT_NEAR(f.arc.cx, 1.5763932, 1e-7);
    EXPECT_NEAR(f.arc.cy, 0.1, 1e-7);
}

// The arc beside the corner of a quarter disk keeps its centre and radius and now
// starts at the moved joint.
TEST(Fillets, AnArcBesideTheCornerIsRebuiltAboutItsCentre) {
    pde_test::DomainParse p;
    p.parse(boundaries("START(0,0) LINE TO (1,0) FILLET(0.1) ARC(CENTER=0,0) TO (0,1) LINE TO CLOSE"));
    const Domain& d = p.domain();
    const Edge& f = corner_edge(d);
    const Edge* arc = nullptr;
    for (int e = 1; e <= d.edges.count(); ++e)
        if (&d.edges[e] != &f && d.edges[e].shape == shape_arc) arc = &d.edges[e];
    ASSERT_NE(arc, nullptr) << p.dump();
    EXPECT_EQ(arc->j1, f.j2);
    EXPECT_NEAR(arc->arc.cx, 0, 1e-12);
    EXPECT_NEAR(arc->arc.cy, 0, 1e-12);
    EXPECT_NEAR(arc->arc.rx, 1, 1e-9);
    const DPoint3& start = arc->joint1().pos;
    EXPECT_NEAR(std::hypot(start.x, start.y), 1, 1e-9);
    EXPECT_GT(start.y, 0.05);
    EXPECT_NEAR(arc->length, std::fabs(arc->arc.sweep), 1e-12);
    EXPECT_NEAR(arc->arc.start + arc->arc.sweep, pi / 2, 1e-9);
    // The floor's end moved back along the floor.
    EXPECT_NEAR(f.joint1().pos.y, 0, 1e-12);
    EXPECT_LT(f.joint1().pos.x, 0.95);
}

// A fillet at the start of a path that opens with a SPLINE: the first spline piece is
// cut back along its own curve.
TEST(Fillets, ASplinePieceBesideTheCornerIsCutBackAlongItsCurve) {
    pde_test::DomainParse p;
    // The curve of the first spline piece, before the fillet.
    pde_test::DomainParse plain;
    plain.parse(boundaries("START(0,0) SPLINE TO (1,1) TO (2,0) LINE TO (2,-1) TO CLOSE"));
    const CubicRecord before = plain.domain().edges[1].cubic;
    p.parse(boundaries("START(0,0) SPLINE TO (1,1) TO (2,0) LINE TO (2,-1) TO CLOSE FILLET(0.1)"));
    const Domain& d = p.domain();
    const Edge& f = corner_edge(d);
    const Edge& piece = d.edges[1];
    ASSERT_EQ(piece.shape, shape_cubic);
    ASSERT_EQ(piece.j1, f.j2);
    const DPoint3& moved = piece.joint1().pos;
    EXPECT_NEAR(piece.cubic.x0, moved.x, 1e-12);
    EXPECT_NEAR(piece.cubic.y0, moved.y, 1e-12);
    // The moved joint and the rest of the piece lie on the old curve.
    double t = before.span - piece.cubic.span;
    EXPECT_GT(t, 0.05);
    for (double s : {0.0, 0.3, 0.7}) {
        DPoint2 now = piece.cubic.point(s * piece.cubic.span), then = before.point(t + s * piece.cubic.span);
        EXPECT_NEAR(now.x, then.x, 1e-12) << s;
        EXPECT_NEAR(now.y, then.y, 1e-12) << s;
    }
}

TEST(Fillets, CornersThatCannotBeRoundedAreRefusedAtTheFillet) {
    struct Case {
        const char* what;
        const char* text;
        const char* message;
        int line, column;
    };
    const Case cases[] = {
        {"a third edge at the corner",
         "REGION 1 START(0,0) LINE TO (2,0) FILLET(0.1) TO (2,1) TO (0,1) TO CLOSE\nFEATURE START(2,0) LINE TO (3,0)",
         "fillet joint is too complex or incomplete", 3, 35},
        {"a fillet longer than the corner's edges", "REGION 1 START(0,0) LINE TO (1,0) FILLET(2) TO (1,1) TO CLOSE",
         "Fillet or Bevel does not fit the corner", 3, 35},
        {"a straight corner", "REGION 1 START(0,0) LINE TO (1,0) FILLET(0.1) TO (2,0) TO (1,1) TO CLOSE",
         "Fillet or Bevel does not fit the corner", 3, 35},
        {"a bevel of no length", "REGION 1 START(0,0) LINE TO (1,0) BEVEL(0) TO (1,1) TO CLOSE",
         "Fillet or Bevel does not fit the corner", 3, 35},
    };
    for (const Case& c : cases) {
        pde_test::DomainParse p;
        const std::string text = std::string("VARIABLES u\nBOUNDARIES\n") + c.text + "\n";
        pde_test::Failure f = pde_test::failure_of([&] { p.parse(text); });
        EXPECT_EQ(f.message, c.message) << c.what;
        EXPECT_EQ(f.line, c.line) << c.what;
        EXPECT_EQ(f.column, c.column) << c.what;
    }
}

}  // namespace
