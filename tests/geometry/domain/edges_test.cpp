/*
 * Builds edges one at a time through the make, split and copy calls and checks the stored geometry
 * against values worked out by hand. An edge is known by its number in d.edges: asking again for
 * the same curve gives that number back, negated when the ends are swapped, and 0 means that no
 * edge was made. Joints come first, because edges refer to them by number, and each new edge also
 * updates the domain's shared bounds, such as the box and the shortest length. The later tests go
 * on to copies, periodic slots, the vertical edges of layered and rotated domains, loops and the
 * printed report.
 */
#include "geometry/domain/edges.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "geometry/domain/domain_fixtures.h"
#include "geometry/domain/domain.h"
#include "solve/formulation/metric.h"

namespace {
using domain_test::joint;
using domain_test::printed;
using domain_test::raised;
using domain_test::Raised;
constexpr double pi = std::numbers::pi;
const double root3 = std::sqrt(3.0);
// Shared by refusals with different causes: collinear points, an undetermined ellipse, coincident
// joints and an unknown kind.
const char* const kAmbiguous = "Arc Specification is ambiguous\n(More than one ellipse satisfies the specification)";

// An arc as the boundary clauses make it: joints for the given points, then the arc.
int make_arc(Domain& d, DPoint2 a, DPoint2 b, DPoint2 k, int kind, DPoint2 centre, double radius, double angle,
             const char* name = nullptr) {
    int j1 = joint(d, a.x, a.y);
    // A rotated arc has no given end point: 0 is passed and make_arc_edge finds or makes the end
    // joint itself, so b is ignored for that kind. Likewise k becomes a joint only for the
    // three-point kind.
    int j2 = kind == arc_rotated ? 0 : joint(d, b.x, b.y);
    int j3 = kind == arc_three_points ? joint(d, k.x, k.y) : 0;
    return Edge::make_arc_edge(d.edges, j1, j2, j3, kind, centre, radius, angle, &d.bounds, TextLoc{}, name);
}

// Google Test builds a new fixture for each test, so joint and edge numbers start from 1 every
// time and the tests can rely on literal numbers. Within one test the domain is shared, so an
// earlier edge can be matched by a later request.
struct Edges : testing::Test {
    Domain d{nullptr};
    TextLoc place;
    void SetUp() override { d.dim = 2; }
    int arc(DPoint2 a, DPoint2 b, DPoint2 k, int kind, DPoint2 centre, double radius, double angle,
            const char* name = nullptr) {
        return make_arc(d, a, b, k, kind, centre, radius, angle, name);
    }
    int line(DPoint2 a, DPoint2 b, const char* name = nullptr) {
        int j1 = joint(d, a.x, a.y);
        int j2 = joint(d, b.x, b.y);
        return Edge::make_line_edge(d.edges, j1, j2, &d.bounds, name);
    }
};

TEST_F(Edges, ALineRunBackwardsIsTheSameEdge) {
    int e = line({0, 0}, {3, 4}, "outer");
    const Edge& edge = d.edges[e];
    EXPECT_EQ(edge.shape, shape_line);
    EXPECT_EQ(edge.length, 5);
    EXPECT_DOUBLE_EQ(edge.line.nx, 0.8);   // direction (0.6, 0.8) = (-ny, nx)
    EXPECT_DOUBLE_EQ(edge.line.ny, -0.6);
    // The line passes through the origin, so its constant is zero: 0.8 * 3 - 0.6 * 4 = 0.
    EXPECT_DOUBLE_EQ(edge.line.c, 0);
    EXPECT_EQ(d.bounds.shortseg, 5);
    // The swapped ends find the first edge, and the new name is added to it although the answer is
    // negative. The unnamed request after it adds nothing, which leaves two names.
    EXPECT_EQ(line({3, 4}, {0, 0}, "inner"), -e);
    EXPECT_EQ(line({0, 0}, {3, 4}), e);
    EXPECT_EQ(d.edges.count(), 1);
    ASSERT_EQ(edge.names.length(), 2);
    EXPECT_EQ(edge.names[2], "inner");
    EXPECT_EQ(edge.bases.length(), 1);
    EXPECT_EQ(edge.bases[1], e);
}

// Two joints at one place (without feature induction every point is a joint) have no
// line through them: the line record stays zero rather than not a number.
TEST_F(Edges, ALineBetweenJointsAtOnePlaceHasAZeroRecord) {
    // Needed for the case: with induction on, the second (1,1) would be given the first one's
    // joint. The length is then 0, and dividing by it to get a unit normal would give nan.
    d.feature_induction = 0;
    int e = line({1, 1}, {1, 1});
    EXPECT_EQ(d.edges[e].length, 0);
    EXPECT_EQ(d.edges[e].line.nx, 0);
    EXPECT_EQ(d.edges[e].line.ny, 0);
    EXPECT_EQ(d.edges[e].line.c, 0);
}

// The angle column has two units: for arc_about_centre it is the tilt of the axes in degrees, for
// arc_rotated the sweep in radians. The radius column is signed, and its sign picks the side of
// the chord on which the centre lies.
TEST_F(Edges, ArcConstructions) {
    struct Case {
        const char* what;
        DPoint2 a, b, k;
        int kind;
        DPoint2 centre;
        double radius, angle;
        int shape;
        double cx, cy, rx, ry, start, sweep, length;
    };
    // Radius 2 over the chord from (0,0) to (2,0): half the chord is 1, so the centre stands
    // sqrt(4 - 1) = root3 off its middle, at (1, root3). The start joint is seen from there at 4
    // pi / 3 and the end at 5 pi / 3, a sweep of pi / 3. Angles count from the tilted axis, so a
    // tilt of 30 degrees moves a start at 0 to 11 pi / 6. In the three-point cases the arc ends at
    // b, and k only helps to fix the circle.
    const Case cases[] = {
        {"three points about the origin", {1, 0}, {0, 1}, {-1, 0}, arc_three_points, {}, 0, 0,
         shape_arc, 0, 0, 1, 1, 0, pi / 2, pi / 2},
        {"three points about (1,1)", {2, 0}, {2, 2}, {0, 2}, arc_three_points, {}, 0, 0,
         shape_arc, 1, 1, std::sqrt(2.0), std::sqrt(2.0), 7 * pi / 4, pi / 2, std::sqrt(2.0) * pi / 2},
        {"centre, counter-clockwise", {1, 0}, {0, 1}, {}, arc_about_centre, {0, 0}, 0, 0,
         shape_arc, 0, 0, 1, 1, 0, pi / 2, pi / 2},
        {"centre, clockwise", {0, 1}, {1, 0}, {}, arc_about_centre, {0, 0}, 0, 0,
         shape_arc, 0, 0, 1, 1, pi / 2, -pi / 2, pi / 2},
        {"centre, equal distances with a tilt is a circle", {1, 0}, {0, 1}, {}, arc_about_centre, {0, 0}, 0, 30,
         shape_arc, 0, 0, 1, 1, 11 * pi / 6, pi / 2, pi / 2},
        {"centre, ellipse", {1, 0}, {0, 2}, {}, arc_about_centre, {0, 0}, 0, 0,
         shape_erc, 0, 0, 1, 2, 0, pi / 2, 2.4221},   // a quarter of the perimeter 9.6884
        {"centre, ellipse tilted by 90 degrees", {0, 2}, {-1, 0}, {}, arc_about_centre, {0, 0}, 0, 90,
         shape_erc, 0, 0, 2, 1, 0, pi / 2, 2.4221},
        {"radius +2", {0, 0}, {2, 0}, {}, arc_radius, {}, 2, 0,
         shape_arc, 1, root3, 2, 2, 4 * pi / 3, pi / 3, 2 * pi / 3},
        {"radius -2: the other side of the chord", {0, 0}, {2, 0}, {}, arc_radius, {}, -2, 0,
         shape_arc, 1, -root3, 2, 2, 2 * pi / 3, -pi / 3, 2 * pi / 3},
        {"radius of half the chord", {0, 0}, {2, 0}, {}, arc_radius, {}, 1, 0,
         shape_arc, 1, 0, 1, 1, pi, -pi, pi},
        {"rotated joint", {1, 0}, {}, {}, arc_rotated, {0, 0}, 0, pi / 2,
         shape_arc, 0, 0, 1, 1, 0, pi / 2, pi / 2},
    };
    for (const Case& c : cases) {
        // A domain for each case, because several cases describe the same quarter circle. In a
        // shared domain the clockwise one would match the earlier arc and come back negative,
        // which the ASSERT_GT below rejects.
        Domain own{nullptr};
        int e = make_arc(own, c.a, c.b, c.k, c.kind, c.centre, c.radius, c.angle);
        ASSERT_GT(e, 0) << c.what;
        const Edge& edge = own.edges[e];
        EXPECT_EQ(edge.shape, c.shape) << c.what;
        EXPECT_TRUE(edge.flags & edge_curve) << c.what;
        EXPECT_NEAR(edge.arc.cx, c.cx, 1e-12) << c.what;
        EXPECT_NEAR(edge.arc.cy, c.cy, 1e-12) << c.what;
        EXPECT_NEAR(edge.arc.rx, c.rx, 1e-12) << c.what;
        EXPECT_NEAR(edge.arc.ry, c.ry, 1e-12) << c.what;
        EXPECT_NEAR(edge.arc.start, c.start, 1e-12) << c.what;
        EXPECT_NEAR(edge.arc.sweep, c.sweep, 1e-12) << c.what;
        // Looser than the other checks because the ellipse lengths in the table are rounded to
        // four decimals.
        EXPECT_NEAR(edge.length, c.length, 1e-3) << c.what;
        // The arc's ends are its joints.
        DPoint2 end = edge.arc.point_at(edge.arc.start + edge.arc.sweep);
        // This also checks that point_at applies the tilt: the ellipse tilted by 90 degrees has rx
        // 2, ry 1 and ends at angle pi / 2, which is (0,1) in its own axes but (-1,0), the joint,
        // in the plane.
        EXPECT_NEAR(end.x, edge.joint2().pos.x, 1e-12) << c.what;
        EXPECT_NEAR(end.y, edge.joint2().pos.y, 1e-12) << c.what;
    }
}

TEST_F(Edges, ARotatedJointIsFoundOrMadeAndTakesThePlaceOfTheStart) {
    // Made before the arc so that the rotated end has something to find: (1,0) turned by pi / 2
    // lands on (0,1) up to rounding, and the tolerance of the joint search has to absorb the
    // difference.
    int existing = joint(d, 0, 1);
    int start = joint(d, 1, 0);
    d.joints[start].loc.start_line = 12;
    int e = Edge::make_arc_edge(d.edges, start, 0, 0, arc_rotated, {0, 0}, 0, pi / 2, &d.bounds, place, nullptr);
    EXPECT_EQ(d.edges[e].j2, existing);
    // The end joint takes over the text place of the start, even though it existed before the arc.
    EXPECT_EQ(d.joints[existing].loc.start_line, 12);
    // A further quarter turn from (0,1) reaches (-1,0), where no joint stands, so this time a
    // third one is added.
    int e2 = Edge::make_arc_edge(d.edges, existing, 0, 0, arc_rotated, {0, 0}, 0, pi / 2, &d.bounds, place, nullptr);
    EXPECT_EQ(d.joints.count(), 3);
    EXPECT_NEAR(d.edges[e2].joint2().pos.x, -1, 1e-12);
}

TEST_F(Edges, ArcSpecificationsThatGiveNoArcAreRefused) {
    struct Case {
        const char* what;
        DPoint2 a, b, k;
        int kind;
        DPoint2 centre;
        double radius, angle;
        int category;
        const char* message;
    };
    // For an untilted ellipse about the origin write u x^2 + v y^2 = 1. The points (1,0) and (2,1)
    // give u = 1 and v = -3, which no ellipse has; (1,0) and (-1,3) give u = 1 and v = 0, which
    // leaves the second radius undetermined. The radius 0.9 is less than 1, half of its chord.
    const Case cases[] = {
        {"three collinear points", {0, 0}, {1, 1}, {2, 2}, arc_three_points, {}, 0, 0, 100, kAmbiguous},
        {"no ellipse through the joints", {1, 0}, {2, 1}, {}, arc_about_centre, {0, 0}, 0, 0, 100,
         "Bad Arc. No ellipse passes through the given points."},
        {"ellipse not determined", {1, 0}, {-1, 3}, {}, arc_about_centre, {0, 0}, 0, 0, 100, kAmbiguous},
        {"radius below half the chord", {0, 0}, {2, 0}, {}, arc_radius, {}, 0.9, 0, 100,
         "Radius too small for distance."},
        {"joints at one place", {0, 0}, {0, 0}, {}, arc_radius, {}, 1, 0, 100, kAmbiguous},
        {"rotating the centre itself", {0, 0}, {}, {}, arc_rotated, {0, 0}, 0, 1, 100, "Zero-Radius arc"},
        {"an unknown kind", {1, 0}, {0, 1}, {}, 9, {0, 0}, 0, 0, 100, kAmbiguous},
    };
    for (const Case& c : cases) {
        // The cases share one domain, so the count is taken anew for each: a refused arc must not
        // leave a half-made edge behind.
        int edges_before = d.edges.count();
        Raised r = raised([&] { arc(c.a, c.b, c.k, c.kind, c.centre, c.radius, c.angle); });
        EXPECT_EQ(r.category, c.category) << c.what;
        EXPECT_EQ(r.message, c.message) << c.what;
        EXPECT_EQ(d.edges.count(), edges_before) << c.what;
    }
}

// Such numbers give the answer 0 rather than an error. A nan compares false with everything, so a
// test of the form "radius too small" does not catch it.
TEST_F(Edges, NumbersThatAreNotFiniteMakeNoArc) {
    const double nan = std::nan("");
    EXPECT_EQ(arc({0, 0}, {2, 0}, {}, arc_radius, {}, nan, 0), 0);
    int before = d.joints.count();
    DRect3 box = d.bounds.box;
    EXPECT_EQ(arc({1, 0}, {}, {}, arc_rotated, {0, 0}, 0, INFINITY), 0);
    // The rotated end would have coordinates that are not numbers. It must become neither a joint
    // nor part of the domain's box, where it would spoil the tolerances that depend on the box.
    EXPECT_EQ(d.joints.count(), before + 1);   // only the start joint
    EXPECT_EQ(d.bounds.box.x1, box.x1);
    EXPECT_EQ(d.edges.count(), 0);
}

// The radius may fall short of half the chord by the point tolerance, a length: a long
// chord does not widen that to a fraction of itself.
TEST_F(Edges, TheRadiusCheckComparesLengths) {
    // The two joints stretch the domain to 2000 before any arc is asked for, which brings the
    // point tolerance to 1e-3.
    joint(d, 0, 0);
    joint(d, 2000, 0);
    ASSERT_NEAR(d.bounds.fuzz, 1e-3, 1e-12);
    struct Case {
        double radius;
        bool accepted;
    };
    // Half the chord is 1000. 999.9995 falls short by 0.0005, within the tolerance of 0.001. 999.5
    // falls short by 0.5, which is too much as a length but would pass if 0.001 were taken as a
    // fraction of the chord. A negative radius is judged by its size.
    const Case cases[] = {{1000, true}, {999.9995, true}, {999.5, false}, {-999.5, false}};
    for (const Case& c : cases) {
        Raised r = raised([&] { arc({0, 0}, {2000, 0}, {}, arc_radius, {}, c.radius, 0); });
        EXPECT_EQ(r.category == 0, c.accepted) << c.radius << " " << r.message;
    }
}

TEST_F(Edges, TheSameArcGivenBackwardsIsTheSameEdge) {
    int e = arc({1, 0}, {0, 1}, {}, arc_about_centre, {0, 0}, 0, 0);
    EXPECT_EQ(arc({0, 1}, {1, 0}, {}, arc_about_centre, {0, 0}, 0, 0), -e);
    // Matching goes by the resulting curve, not by how it was specified: three points on the same
    // circle find the arc made from its centre.
    EXPECT_EQ(arc({1, 0}, {0, 1}, {-1, 0}, arc_three_points, {}, 0, 0), e);
    EXPECT_EQ(d.edges.count(), 1);
}

// Both halves of a circle run between the same two joints about the same centre: they
// are two edges, told apart by their sweep and the side of the chord they lie on.
TEST_F(Edges, TheTwoHalvesOfACircleAreTwoEdges) {
    int start = joint(d, 1, 0);
    int upper = Edge::make_arc_edge(d.edges, start, 0, 0, arc_rotated, {0, 0}, 0, pi, &d.bounds, place, nullptr);
    int far = d.edges[upper].j2;
    // Half a turn on from the far joint comes back to the first one, so the two edges agree in
    // joints, centre, radius and size of sweep. Only the side of the chord is left to tell them
    // apart.
    int lower = Edge::make_arc_edge(d.edges, far, 0, 0, arc_rotated, {0, 0}, 0, pi, &d.bounds, place, nullptr);
    ASSERT_EQ(d.edges[lower].j2, start);
    EXPECT_NE(std::abs(lower), upper);
    EXPECT_EQ(d.edges.count(), 2);
    EXPECT_NEAR(d.edges[upper].mid_curve_point().y, 1, 1e-12);
    EXPECT_NEAR(d.edges[lower].mid_curve_point().y, -1, 1e-12);
    // duplicates answers 0 for different curves, 1 for the same curve in the same direction and -1
    // for the same curve reversed.
    EXPECT_EQ(d.edges[upper].duplicates(d.edges[lower], d.bounds.fuzz), 0);
    // The upper half drawn clockwise from the far joint is the upper half again.
    EXPECT_EQ(Edge::make_arc_edge(d.edges, far, 0, 0, arc_rotated, {0, 0}, 0, -pi, &d.bounds, place, nullptr),
              -upper);
}

TEST_F(Edges, AnArcWidensItsBoxAndTheDomainsByItsExtremes) {
    struct Case {
        const char* what;
        DPoint2 start;
        double sweep;
        DRect2 box;
    };
    // The ends alone do not give the box. The upper half has both ends at y = 0, yet it reaches y
    // = 1 at pi / 2. Seven eighths of a turn passes pi / 2, pi and 3 pi / 2, so it touches all
    // four extremes although it ends at about (0.71, -0.71).
    const Case cases[] = {
        {"quarter", {1, 0}, pi / 2, {0, 0, 1, 1}},
        {"upper half", {1, 0}, pi, {-1, 0, 1, 1}},
        {"seven eighths: the bottom is on the arc", {1, 0}, 7 * pi / 4, {-1, -1, 1, 1}},
        {"clockwise quarter", {1, 0}, -pi / 2, {0, -1, 1, 0}},
    };
    for (const Case& c : cases) {
        // A fresh domain, so that its box holds nothing but this arc and its joints.
        Domain own{nullptr};
        int e = make_arc(own, c.start, {}, {}, arc_rotated, {0, 0}, 0, c.sweep);
        const DRect3& b = own.edges[e].bbox;
        EXPECT_NEAR(b.x0, c.box.x0, 1e-12) << c.what;
        EXPECT_NEAR(b.y0, c.box.y0, 1e-12) << c.what;
        EXPECT_NEAR(b.x1, c.box.x1, 1e-12) << c.what;
        EXPECT_NEAR(b.y1, c.box.y1, 1e-12) << c.what;
        EXPECT_NEAR(own.bounds.box.y0, c.box.y0, 1e-12) << c.what;
        EXPECT_NEAR(own.bounds.box.y1, c.box.y1, 1e-12) << c.what;
    }
    int e = arc({0, 2}, {-1, 0}, {}, arc_about_centre, {0, 0}, 0, 90);   // tilted ellipse, x in [-1, 1], y in [-2, 2]
    const DRect3& b = d.edges[e].bbox;
    EXPECT_NEAR(b.x0, -1, 1e-12);
    EXPECT_NEAR(b.x1, 0, 1e-12);
    EXPECT_NEAR(b.y0, 0, 1e-12);
    EXPECT_NEAR(b.y1, 2, 1e-12);
}

TEST_F(Edges, SplittingALineOrAnArc) {
    int e = line({0, 0}, {2, 0});
    int middle = joint(d, 1, 0);
    d.edges[e].bloops.push(3);
    // The new edge takes the part from the old start to the cut, and e keeps its number and the
    // part from the cut to the old end. Whoever holds e therefore holds the far part afterwards.
    int first = Edge::split(d.edges, e, middle, &d.bounds);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(d.edges[first].j1, 1);
    EXPECT_EQ(d.edges[first].j2, middle);
    EXPECT_EQ(d.edges[e].j1, middle);
    EXPECT_DOUBLE_EQ(d.edges[first].length, 1);
    EXPECT_DOUBLE_EQ(d.edges[e].length, 1);
    EXPECT_DOUBLE_EQ(d.edges[e].line.c, d.edges[first].line.c);
    // The piece inherits the loops of the edge it was cut from, unlike an edge made by copy_edge,
    // whose bloops start empty.
    EXPECT_EQ(d.edges[first].bloops.length(), 1);
    EXPECT_EQ(d.edges[e].splitbases.length(), 1);
    // The shortest length follows the pieces: it was 2 for the whole line and is 1 after the cut.
    EXPECT_EQ(d.bounds.shortseg, 1);

    int a = arc({1, 0}, {0, 1}, {}, arc_about_centre, {0, 0}, 0, 0);
    int cut = joint(d, std::sqrt(0.5), std::sqrt(0.5));
    int piece = Edge::split(d.edges, a, cut, &d.bounds);
    EXPECT_NEAR(d.edges[piece].arc.start, 0, 1e-12);
    EXPECT_NEAR(d.edges[piece].arc.sweep, pi / 4, 1e-12);
    EXPECT_NEAR(d.edges[a].arc.start, pi / 4, 1e-12);
    EXPECT_NEAR(d.edges[a].arc.sweep, pi / 4, 1e-12);
    EXPECT_NEAR(d.edges[a].length + d.edges[piece].length, pi / 2, 1e-12);
}

// The far part of a long arc stays on its side of the cut, not on the shorter way.
TEST_F(Edges, SplittingALongArcKeepsItsSense) {
    int start = joint(d, 1, 0);
    // Three quarters of a turn, from (1,0) to (0,-1). The cut at pi / 4 leaves 3 pi / 2 - pi / 4 =
    // 5 pi / 4 for the far part, whereas the angle of (0,-1) taken as -pi / 2 would give -3 pi /
    // 4.
    int e = Edge::make_arc_edge(d.edges, start, 0, 0, arc_rotated, {0, 0}, 0, 1.5 * pi, &d.bounds, place, nullptr);
    int cut = joint(d, std::sqrt(0.5), std::sqrt(0.5));
    int first = Edge::split(d.edges, e, cut, &d.bounds);
    EXPECT_NEAR(d.edges[first].arc.sweep, pi / 4, 1e-12);
    EXPECT_NEAR(d.edges[e].arc.start, pi / 4, 1e-12);
    EXPECT_NEAR(d.edges[e].arc.sweep, 5 * pi / 4, 1e-12);   // not -3 pi / 4, the shorter way
    EXPECT_NEAR(d.edges[e].length, 5 * pi / 4, 1e-12);
}

TEST_F(Edges, ACubicIsNotCutAndNoPieceIsLeft) {
    int j1 = joint(d, 0, 0);
    int j2 = joint(d, 1, 0);
    int e = Edge::new_edge(d.edges, j1, j2, "spline");
    d.edges[e].shape = shape_cubic;
    Raised r = raised([&] { Edge::split(d.edges, e, joint(d, 0.5, 0), &d.bounds); });
    EXPECT_EQ(r.category, 100);
    EXPECT_EQ(r.message, "Illegal Intersection with Spline Edge");
    // A refused cut must leave the edge list as it was, with no first piece already added.
    EXPECT_EQ(d.edges.count(), 1);
}

TEST_F(Edges, DuplicateCubicsMustShareTheirCurveNotOnlyTheirJoints) {
    int j1 = joint(d, 0, 0), j2 = joint(d, 1, 0);
    // new_edge is given only joints and a name, so it cannot match curves as the make calls do,
    // and each call here yields an edge of its own. With the same m at both ends the middle of the
    // curve lies m.y / 8 below the chord: m.y = -8 lifts it to y = 1, and 0 leaves it straight.
    auto cubic = [&](int a, int b, DPoint2 m) {
        int e = Edge::new_edge(d.edges, a, b, nullptr);
        Edge& edge = d.edges[e];
        edge.shape = shape_cubic;
        DPoint2 p0{edge.joint1().pos.x, 0}, p1{edge.joint2().pos.x, 0};
        edge.cubic.set(p0, p1, m, m, 1);
        return e;
    };
    int straight = cubic(j1, j2, {0, 0});
    int bulging = cubic(j1, j2, {0, -8});   // passes through (0.5, 1)
    int again = cubic(j1, j2, {0, 0});
    int backwards = cubic(j2, j1, {0, 0});
    EXPECT_NEAR(d.edges[bulging].mid_curve_point().y, 1, 1e-12);
    EXPECT_EQ(d.edges[straight].duplicates(d.edges[bulging], d.bounds.fuzz), 0);
    EXPECT_EQ(d.edges[straight].duplicates(d.edges[again], d.bounds.fuzz), 1);
    EXPECT_EQ(d.edges[straight].duplicates(d.edges[backwards], d.bounds.fuzz), -1);
}

TEST_F(Edges, CopiesKeepTheGeometryButNotTheBuildLists) {
    int a = arc({2, 0}, {0, 2}, {}, arc_about_centre, {0, 0}, 0, 0, "rim");
    Edge& source = d.edges[a];
    source.bcset = 4;
    source.layer = 2;
    source.bloops.push(1);
    source.regions.push(1);
    int c = Edge::copy_edge(d.edges, source);
    const Edge& copy = d.edges[c];
    EXPECT_EQ(copy.shape, shape_arc);
    EXPECT_EQ(copy.arc.rx, 2);
    EXPECT_EQ(copy.arc.sweep, source.arc.sweep);
    EXPECT_EQ(copy.bcset, 4);
    // The layer is reset while the boundary set and the regions are carried over, so a caller that
    // copies an edge into a layer has to set the layer itself.
    EXPECT_EQ(copy.layer, 0);
    EXPECT_TRUE(copy.bloops.empty());
    EXPECT_EQ(copy.regions.length(), 1);
    // The copy names its source as its base, where an edge made directly names itself.
    EXPECT_EQ(copy.bases[1], a);
    EXPECT_EQ(copy.names[1], "rim");
    EXPECT_EQ(copy.length, source.length);
}

TEST_F(Edges, PeriodicMapsTakeTwoSlots) {
    Edge& e = d.edges[line({0, 0}, {1, 0})];
    // Map 0 stands for no map: it takes no slot and does not make the edge periodic.
    e.add_image(0);
    EXPECT_FALSE(e.flags & edge_periodic);
    e.add_image(2);
    // A map already held takes no second slot. Otherwise 3 would be the third entry and be
    // refused, instead of 4.
    e.add_image(2);
    e.add_image(3);
    EXPECT_TRUE(e.flags & edge_periodic);
    EXPECT_EQ(e.pmaster[0], 2);
    EXPECT_EQ(e.pmaster[1], 3);
    EXPECT_EQ(raised([&] { e.add_image(4); }).message, "Too Many Periodic Images");
}

TEST_F(Edges, CylinderArcsNeedTheCoordinateSystem) {
    int j1 = joint(d, 0, 0), j2 = joint(d, 1, 0);
    // The axis marks the joint as one of a rotation, so the edge has to be an arc, and that cannot
    // be built without the metric passed as null below.
    d.joints[j1].axis = 'x';
    Raised r = raised([&] { Edge::make_vline_edge(d.edges, j1, j2, &d.bounds, "", nullptr); });
    EXPECT_EQ(r.category, 1);
    EXPECT_NE(r.message.find("NULL Metric pointer in make_vline_edge"), std::string::npos) << r.message;
}

TEST_F(Edges, VerticalLinesOfTheLayeredDomain) {
    int a = d.joints.add_joint(DPoint3{1, 1, 0}, d.bounds, 0);
    int b = d.joints.add_joint(DPoint3{1, 1, 2}, d.bounds, 0);
    int e = Edge::make_vline_edge(d.edges, a, b, &d.bounds, "side", nullptr);
    EXPECT_EQ(d.edges[e].shape, shape_vline);
    EXPECT_EQ(d.edges[e].length, 2);
    EXPECT_EQ(d.edges[e].midpoint.z, 1);
    // Vertical lines follow the same rule as plane edges: the swapped joints find the first line,
    // negated.
    EXPECT_EQ(Edge::make_vline_edge(d.edges, b, a, &d.bounds, "", nullptr), -e);
}

// A ROTATION's joints: given as (x, r, phi) or (r, y, phi), placed in space as the
// layered build places them.
int cylinder_joint(Domain& d, DPoint3 orig, char axis, const Metric& metric) {
    int j = d.joints.new_joint(orig, axis);
    d.joints[j].to_cartesian(&metric);
    return j;
}

TEST_F(Edges, VerticalEdgesOfARotationAreArcsAboutItsAxis) {
    struct Case {
        const char* system;
        char axis;
        DPoint3 from, to;   // orig of the two joints
        double sweep, r3;
        DPoint3 centre, midpoint;
    };
    const double r2 = std::sqrt(2.0);
    // In the first case the radius 2 runs from angle 0 to pi / 2 about the x axis at x = 1, so the
    // middle lies at pi / 4, where both other coordinates are 2 / sqrt(2) = sqrt(2). In the last
    // case the radius 3 is the first coordinate, the centre is on the y axis at y = 1, and the
    // middle angle pi / 2 puts the whole radius into z.
    const Case cases[] = {
        {"XCYLINDER3", 'x', {1, 2, 0}, {1, 2, pi / 2}, pi / 2, 2, {1, 0, 0}, {1, r2, r2}},
        // the sweep grows the angle: from 3 pi / 2 round to pi / 2 is half a turn
        {"XCYLINDER3", 'x', {0, 1, 3 * pi / 2}, {0, 1, pi / 2}, pi, 1, {0, 0, 0}, {0, -1, 0}},
        {"YCYLINDER3", 'y', {3, 1, pi / 4}, {3, 1, 3 * pi / 4}, pi / 2, 3, {0, 1, 0}, {0, 1, 3}},
    };
    for (const Case& c : cases) {
        Domain space{nullptr};
        Metric metric;
        BStringVector names, given;
        metric.set_coordinates(c.system, given, names);
        int a = cylinder_joint(space, c.from, c.axis, metric);
        int b = cylinder_joint(space, c.to, c.axis, metric);
        int e = Edge::make_vline_edge(space.edges, a, b, &space.bounds, "", &metric);
        const Edge& edge = space.edges[e];
        EXPECT_EQ(edge.shape, shape_arc3) << c.system;
        EXPECT_TRUE(edge.flags & edge_curve);
        EXPECT_EQ(edge.arc.axis, c.axis);
        EXPECT_NEAR(edge.arc.start, c.from.z, 1e-15);
        EXPECT_NEAR(edge.arc.sweep, c.sweep, 1e-15) << c.system << " " << c.from.z;
        EXPECT_EQ(edge.arc.r3, c.r3);
        EXPECT_NEAR(edge.length, c.sweep * c.r3, 1e-14) << "the length is sweep x r3";
        EXPECT_EQ(space.bounds.shortseg, edge.length);
        for (auto [got, want] : {std::pair{edge.arc.cx, c.centre.x}, {edge.arc.cy, c.centre.y},
                                 {edge.arc.cz, c.centre.z}, {edge.midpoint.x, c.midpoint.x},
                                 {edge.midpoint.y, c.midpoint.y}, {edge.midpoint.z, c.midpoint.z}})
            EXPECT_NEAR(got, want, 1e-14) << c.system << " " << c.from.z;
        // Asked for from b to a, the existing arc answers, negated; no second arc is made for the
        // rest of the turn.
        EXPECT_EQ(Edge::make_vline_edge(space.edges, b, a, &space.bounds, "", &metric), -e);
        EXPECT_EQ(space.edges.count(), 1);
    }
}

TEST_F(Edges, LoopsAndTheirReport) {
    LoopList& loops = d.loops;
    int l = loops.new_loop();
    // The two entries of -2 are not neighbours, so add_edge has to look through the whole loop and
    // not just at its last entry.
    for (int e : {1, -2, 0, 3, -2, 4, 5, 6, 7, 8, 9, 10, 11}) loops.add_edge(l, e);
    EXPECT_EQ(loops[l].edges.length(), 11);   // 0 and the repeated -2 are left out
    loops[l].name = "Outer";
    loops[l].layer = 2;
    // Loop names are found regardless of case, and 0 means not found, which is possible because
    // loop numbers start at 1.
    EXPECT_EQ(loops.find_loop("OUTER"), l);
    EXPECT_EQ(loops.find_loop("inner"), 0);
    int c = loops.copy_loop(loops[l]);
    EXPECT_EQ(loops[c].edges.length(), 11);
    EXPECT_EQ(loops[c].name, "Outer");
    std::string text = printed([&](FILE* f) { loops[l].print(f, "", 2); });
    // The layer and the name appear in the header because they were set above. Eleven edges are
    // one more than a row holds, which shows the wrap after ten.
    EXPECT_EQ(text,
              "2D Loop    1  has   11 Edges on Layer   2, name=\"Outer\"\n"
              "                     1   -2    3    4    5    6    7    8    9   10\n"
              "                    11\n");
}

TEST_F(Edges, JoiningsListTheEdgesAtEachJoint) {
    line({0, 0}, {1, 0});
    line({1, 0}, {1, 1});
    line({1, 1}, {0, 0});
    // A stale entry, to show that joinings empties each list before filling it. Without that, a
    // second call after a split or merge would keep edges that no longer end there.
    d.joints[1].edges.push(99);
    Edge::joinings(d.edges, d.joints);
    // The triangle's joints are numbered in the order drawn, so joint 1 is (0,0), where edges 1
    // and 3 meet, and joint 3 is (1,1), where 2 and 3 meet. The lists run in edge order.
    EXPECT_EQ(std::vector<int>(d.joints[1].edges.begin(), d.joints[1].edges.end()), (std::vector<int>{1, 3}));
    EXPECT_EQ(std::vector<int>(d.joints[3].edges.begin(), d.joints[3].edges.end()), (std::vector<int>{2, 3}));
}

TEST_F(Edges, EdgeReport) {
    int e = line({0, 0}, {2, 0}, "floor");
    d.edges[e].regions.push(1);
    int a = arc({2, 0}, {0, 2}, {}, arc_about_centre, {0, 0}, 0, 0);
    // An edge that is no longer alive stays in the list and in the report, marked as dead, so the
    // numbers of the others do not shift.
    d.edges[a].flags &= ~edge_alive;
    std::string text = printed([&](FILE* f) { Edge::print(d.edges, f, "EDGES", d); });
    // rfind with position 0 can match only at the start, so this checks the beginning of the
    // report and stops before the digits of the length.
    EXPECT_EQ(text.rfind("EDGES\n2D Edge    1 Joints(1 2) BCSET=0  type=line  base=(1) length=", 0), 0u) << text;
    EXPECT_NE(text.find(" interior name=\"floor\"\n              Regions=(1 ) Faces=()\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("2D Edge    2 Joints(2 3) *DEAD* BCSET=0  type=arc  base=(2)"), std::string::npos) << text;
    EXPECT_NE(text.find(" curve\n              Regions=() Faces=() Center=(0,0,0) rad=(2,2,0) ang=0 dang=1.5708 no tilt \n"),
              std::string::npos)
        << text;
    EXPECT_STREQ(edge_shape_name(shape_arc3), "arc3");
    // A number outside the known shapes gets a fixed name, so a report can still be printed for a
    // damaged edge.
    EXPECT_STREQ(edge_shape_name(12), "BAD");
}

}  // namespace
