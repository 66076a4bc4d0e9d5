// The geometry of finished edges, shape by shape: projection, points at arc lengths,
// distances along and from an edge, the ray test, segment and edge meetings, elliptic
// lengths and their inverse, curvature, feature tables, the cubic record's own
// questions, and the internal errors of the shapes an operation does not answer.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <numbers>
#include <thread>
#include <vector>

#include "geometry/domain/domain.h"
#include "geometry/domain/domain_fixtures.h"
#include "geometry/domain/edges.h"

namespace {
using domain_test::cubic_edge;
using domain_test::joint;
using domain_test::raised;
using domain_test::Raised;
constexpr double pi = std::numbers::pi;
const double r2 = std::sqrt(2.0);
const double r3 = std::sqrt(3.0);

// ---- edges as the boundary clauses make them ----

int line(Domain& d, DPoint2 a, DPoint2 b) {
    return Edge::make_line_edge(d.edges, joint(d, a.x, a.y), joint(d, b.x, b.y), &d.bounds, nullptr);
}
// ARC(CENTER = c [ROTATE = tilt]) from a TO b.
int centre_arc(Domain& d, DPoint2 a, DPoint2 b, DPoint2 c, double tilt_degrees = 0) {
    // Between the two joints the arc takes the shorter way round: (0,2) to (2,0) about the origin
    // runs clockwise through 90 degrees, not the other way through 270.
    return Edge::make_arc_edge(d.edges, joint(d, a.x, a.y), joint(d, b.x, b.y), 0, arc_about_centre, c, 0,
                               tilt_degrees, &d.bounds, TextLoc{}, nullptr);
}
// ARC(CENTER = c) ANGLE = sweep from a.
int swept_arc(Domain& d, DPoint2 a, DPoint2 c, double sweep) {
    // Joint 2 is passed as 0 because the sweep decides where the arc ends. The last angle is in
    // radians here, -pi for a clockwise half turn, while centre_arc passes its tilt in degrees in
    // the same place.
    return Edge::make_arc_edge(d.edges, joint(d, a.x, a.y), 0, 0, arc_rotated, c, 0, sweep, &d.bounds, TextLoc{},
                               nullptr);
}
// The point at parametric angle t of the ellipse about the origin with radii 2 and 1,
// tilted by the angle.
DPoint2 on_ellipse(double t, double tilt_degrees) {
    // t is a parameter, not the polar angle: before tilting the point is (2 cos t, sin t). For t =
    // 0 and a tilt of 90 degrees it lands on (0,2).
    double tilt = tilt_degrees * pi / 180;
    double u = 2 * std::cos(t), v = std::sin(t);
    return {u * std::cos(tilt) - v * std::sin(tilt), u * std::sin(tilt) + v * std::cos(tilt)};
}

using Maker = std::function<int(Domain&)>;
const Maker floor_line = [](Domain& d) { return line(d, {0, 0}, {2, 0}); };
const Maker wall_line = [](Domain& d) { return line(d, {0, 0}, {0, 2}); };
// Radius 2 about the origin, from (2,0) to (0,2), and the same drawn clockwise.
const Maker quarter_circle = [](Domain& d) { return centre_arc(d, {2, 0}, {0, 2}, {0, 0}); };
const Maker clockwise_quarter = [](Domain& d) { return centre_arc(d, {0, 2}, {2, 0}, {0, 0}); };
const Maker upper_half = [](Domain& d) { return centre_arc(d, {1, 0}, {-1, 0}, {0, 0}); };
// The ends (1,0) and (-1,0) are half a turn apart, so neither way round is shorter; the centre arc
// from (1,0) to (-1,0) goes counterclockwise, through (0,1). The clockwise halves therefore give
// an explicit sweep of -pi.
const Maker lower_half_clockwise = [](Domain& d) { return swept_arc(d, {1, 0}, {0, 0}, -pi); };
const Maker upper_half_clockwise = [](Domain& d) { return swept_arc(d, {-1, 0}, {0, 0}, -pi); };
// The quarter of x^2/4 + y^2 = 1 from (2,0) to (0,1).
const Maker quarter_ellipse = [](Domain& d) { return centre_arc(d, {2, 0}, {0, 1}, {0, 0}); };
// The same ellipse turned by 90 degrees (x^2 + y^2/4 = 1), its quarter from (0,2) to (-1,0).
const Maker turned_quarter = [](Domain& d) { return centre_arc(d, {0, 2}, {-1, 0}, {0, 0}, 90); };
// Cubics of span 1 from (0,0) to (1,0): straight, and an arch through (0.5,1).
const Maker straight_cubic = [](Domain& d) { return cubic_edge(d, joint(d, 0, 0), joint(d, 1, 0), {0, 0}, {0, 0}, 1); };
// The two pairs after the joints are second derivatives at the ends. With -8 at both and a span of
// 1, y = 4s(1 - s), which is 0 at both joints and 1 at s = 0.5.
const Maker arch_cubic = [](Domain& d) { return cubic_edge(d, joint(d, 0, 0), joint(d, 1, 0), {0, -8}, {0, -8}, 1); };
const Maker vertical_line = [](Domain& d) {
    // The joints differ in z alone, 0 and 2, so in plan the edge is the single point (1,1).
    int a = d.joints.add_joint(DPoint3{1, 1, 0}, d.bounds, 0);
    int b = d.joints.add_joint(DPoint3{1, 1, 2}, d.bounds, 0);
    return Edge::make_vline_edge(d.edges, a, b, &d.bounds, nullptr, nullptr);
};

// One edge in a domain of its own. d must be declared before e, because members are initialised in
// that order and e's initialiser calls the maker on d; edge() refers into d and lives no longer
// than the Made.
struct Made {
    Domain d{nullptr};
    int e;
    explicit Made(const Maker& make) : e(std::abs(make(d))) { d.dim = 2; }
    const Edge& edge() const { return d.edges[e]; }
};

void expect_point(const DPoint2& got, const DPoint2& want, double tolerance, const char* what) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
}

// ---- the operations, shape by shape ----

TEST(EdgeGeometry, ProjectionOntoTheCurve) {
    struct Case {
        const char* what;
        Maker make;
        DPoint2 point, projected;
    };
    // For (2,1) on the ellipse with radii 2 and 1, x^2/4 + y^2 is 2, so both coordinates are
    // divided by the square root of 2, giving about (1.414, 0.707).
    const Case cases[] = {
        {"line: the foot of the perpendicular", floor_line, {1, 5}, {1, 0}},
        {"arc: radially", quarter_circle, {3, 3}, {r2, r2}},
        {"erc: radial scaling, not the nearest point", quarter_ellipse, {2, 1}, {r2, 1 / r2}},
        {"turned erc: scaled in its own frame", turned_quarter, {0, 3}, {0, 2}},
        {"cubic: the nearest point", straight_cubic, {0.25, 1}, {0.25, 0}},
        {"arched cubic: the nearest point", arch_cubic, {0.5, 2}, {0.5, 1}},
    };
    for (const Case& c : cases) {
        Made m(c.make);
        DPoint2 p = c.point;
        m.edge().project_point(p);
        expect_point(p, c.projected, 1e-7, c.what);
    }
}

TEST(EdgeGeometry, PointsAtArcLengths) {
    struct Case {
        const char* what;
        Maker make;
        double s;
        DPoint2 point;
    };
    // Quarter circle cases use radius 2: length pi/2 is a turn of pi/4, hence (1.414, 1.414), and
    // pi is the whole quarter. For a cubic the length is taken as its parameter: 0.5 gives the top
    // (0.5,1), though the straight line there from (0,0) already measures about 1.118.
    const Case cases[] = {
        {"line", floor_line, 0.5, {0.5, 0}},
        {"line: limited to its length", floor_line, 3, {2, 0}},
        {"line: not before its start", floor_line, -1, {0, 0}},
        {"arc", quarter_circle, pi / 2, {r2, r2}},
        {"arc: its end", quarter_circle, pi, {0, 2}},
        {"arc: limited to its length", quarter_circle, 7, {0, 2}},
        {"clockwise arc", clockwise_quarter, pi / 2, {r2, r2}},
        {"clockwise half circle", lower_half_clockwise, pi / 2, {0, -1}},
        {"erc: its end", quarter_ellipse, 2.4221120551, {0, 1}},
        {"turned erc: its start", turned_quarter, 0, {0, 2}},
        {"cubic: not limited", arch_cubic, 0.5, {0.5, 1}},
    };
    for (const Case& c : cases) {
        Made m(c.make);
        DPoint2 p;
        m.edge().point_at_length(p, c.s);
        expect_point(p, c.point, 1e-7, c.what);
    }
    // Along an erc the points come at even steps of arc length.
    Made m(quarter_ellipse);
    DPoint2 previous{2, 0};
    double step = m.edge().length / 8;
    for (int i = 1; i <= 8; ++i) {
        DPoint2 p;
        m.edge().point_at_length(p, i * step);
        EXPECT_NEAR(m.edge().distance_along(p), i * step, 1e-9) << i;
        EXPECT_LT(std::hypot(p.x - previous.x, p.y - previous.y), step) << i;   // a chord is shorter
        previous = p;
    }
}

TEST(EdgeGeometry, DistancesAlongTheEdge) {
    struct Case {
        const char* what;
        Maker make;
        DPoint2 point;
        double along;
    };
    // (-0.866, 0.5) lies 150 degrees round the unit half circle, which gives 5 pi/6; its sine
    // alone would also fit 30 degrees, so the two quarters must be told apart. For (5,5) the angle
    // of 45 degrees times the radius 2 gives pi/2, whatever the distance from the curve.
    const Case cases[] = {
        {"line: the distance from joint 1", floor_line, {1.5, 0}, 1.5},
        {"arc", upper_half, {0.5, r3 / 2}, pi / 3},
        {"arc past a quarter turn", upper_half, {-r3 / 2, 0.5}, 5 * pi / 6},
        {"clockwise arc past a quarter turn", lower_half_clockwise, {-r3 / 2, -0.5}, 5 * pi / 6},
        {"arc off the curve: by its angle", quarter_circle, {5, 5}, pi / 2},
        {"erc: its whole length", quarter_ellipse, {0, 1}, 2.4221120551},
        {"erc: its start", quarter_ellipse, {2, 0}, 0},
        {"cubic: the nearest parameter", straight_cubic, {0.3, 0.2}, 0.3},
    };
    for (const Case& c : cases) {
        Made m(c.make);
        EXPECT_NEAR(m.edge().distance_along(c.point), c.along, 1e-7) << c.what;
    }
}

TEST(EdgeGeometry, DistancesFromTheEdge) {
    struct Case {
        const char* what;
        Maker make;
        DPoint2 point;
        double tolerance;
        double distance;
        DPoint2 nearest;
    };
    // The tolerance lengthens a line at its ends before the foot is accepted. (3,1) has its foot
    // at (3,0), 1 beyond the end: with tolerance 0 the joint (2,0) answers at distance 1.414, with
    // 1.5 the foot itself at distance 1. At the arc's centre both joints are 2 away and joint 1 is
    // reported.
    const Case cases[] = {
        {"line: beyond its end the joint", floor_line, {3, 1}, 0, r2, {2, 0}},
        {"line: the foot within the widened edge", floor_line, {3, 1}, 1.5, 1, {3, 0}},
        {"line: above its middle", floor_line, {1, -2}, 0, 2, {1, 0}},
        {"arc: beside it", quarter_circle, {3, 3}, 0, 3 * r2 - 2, {r2, r2}},
        {"arc: outside its sweep the nearer joint", quarter_circle, {3, -1}, 0, r2, {2, 0}},
        {"arc: at its centre the nearer joint", quarter_circle, {0, 0}, 0.1, 2, {2, 0}},
        {"erc: its projection", quarter_ellipse, {0, 2}, 0, 1, {0, 1}},
        {"vline: the nearer joint", vertical_line, {1, 2}, 0, 1, {1, 1}},
        {"cubic: the nearest point", arch_cubic, {0.5, 1.5}, 0, 0.5, {0.5, 1}},
    };
    for (const Case& c : cases) {
        Made m(c.make);
        // The 9s are values no case expects, so a coordinate left unset by distance_to is noticed.
        DPoint3 nearest{9, 9, 9};
        EXPECT_NEAR(m.edge().distance_to(DPoint3{c.point.x, c.point.y, 0}, nearest, c.tolerance), c.distance, 1e-7)
            << c.what;
        expect_point({nearest.x, nearest.y}, c.nearest, 1e-7, c.what);
        EXPECT_EQ(nearest.z, 0) << c.what;
    }
}

// One edge at a time: +1 for an odd number of crossings of the ray from the point
// towards -x, -1 for an even one, 0 on the edge. An end counts when the edge leaves
// the ray's level there, upwards or downwards, but not when it stays at or above it.
TEST(EdgeGeometry, RayCrossings) {
    struct Case {
        const char* what;
        Maker make;
        DPoint2 point;
        int answer;
    };
    // The wall counts at its upper end and not at its lower one, so two walls stacked at the ray's
    // level are counted once between them. From (2,0.5) the ray meets both sides of the half
    // circle, an even count and so -1; from (0,0.5) it meets the left side alone, giving 1.
    const Case cases[] = {
        {"wall, left of the point", wall_line, {1, 1}, 1},
        {"wall, right of the point", wall_line, {-1, 1}, -1},
        {"wall, at the level of its upper end", wall_line, {1, 2}, 1},
        {"wall, at the level of its lower end", wall_line, {1, 0}, -1},
        {"wall, on it", wall_line, {0, 1}, 0},
        {"wall, on its line beyond the end", wall_line, {0, 2.5}, -1},
        {"level line, on it", floor_line, {1, 0}, 0},
        {"level line, at its level beyond it", floor_line, {3, 0}, -1},
        {"half circle, inside", upper_half, {0, 0.5}, 1},
        {"half circle, right of both sides", upper_half, {2, 0.5}, -1},
        {"half circle, level with the top", upper_half, {2, 1}, -1},
        {"half circle, level with both ends", upper_half, {2, 0}, -1},
        {"half circle, on it", upper_half, {0, 1}, 0},
        {"half circle drawn clockwise, inside", upper_half_clockwise, {0, 0.5}, 1},
        {"turned erc, right of it", turned_quarter, {0, 1}, 1},
        {"turned erc, left of it", turned_quarter, {-2, 1}, -1},
        {"turned erc, level with its lower end", turned_quarter, {1, 0}, -1},
        {"turned erc, level with its upper end", turned_quarter, {1, 2}, 1},
        {"arched cubic, inside", arch_cubic, {0.5, 0.5}, 1},
        {"arched cubic, right of both legs", arch_cubic, {2, 0.5}, -1},
        {"arched cubic, level with the top", arch_cubic, {2, 1}, -1},
        {"arched cubic, on the top", arch_cubic, {0.5, 1}, 0},
        {"vline", vertical_line, {2, 1}, -1},
    };
    for (const Case& c : cases) {
        Made m(c.make);
        EXPECT_EQ(m.edge().crossing(c.point, m.d.bounds.fuzz), c.answer) << c.what;
    }
}

TEST(EdgeGeometry, SegmentHits) {
    struct Case {
        const char* what;
        Maker make;
        DPoint2 p, q;
        double tolerance;
        std::vector<DPoint2> hits;
    };
    const double h = r3 / 2;
    // Hits are ordered from the edge's joint 1, whichever way the segment runs; the half circle
    // starts at (1,0), so (h,0.5) comes before (-h,0.5). With tolerance 0.05 the hit at (1,0) is
    // dropped because the segment ends only 0.01 past it. The cubic reports no hits even though
    // the segment runs through the arch.
    const Case cases[] = {
        {"line", floor_line, {1, -1}, {1, 1}, 0, {{1, 0}}},
        {"line missed", floor_line, {3, -1}, {3, 1}, 0, {}},
        {"line, the hit too near the segment's end", floor_line, {1, -1}, {1, 0.01}, 0.05, {}},
        {"half circle twice, nearer joint 1 first", upper_half, {-2, 0.5}, {2, 0.5}, 0, {{h, 0.5}, {-h, 0.5}}},
        {"the same segment reversed", upper_half, {2, 0.5}, {-2, 0.5}, 0, {{h, 0.5}, {-h, 0.5}}},
        {"half circle once, the other meeting off the arc", upper_half, {0, -2}, {0, 2}, 0, {{0, 1}}},
        {"turned erc, in its own frame", turned_quarter, {-2, 1}, {0, 1}, 0, {{-h, 1}}},
        {"a segment without length", floor_line, {1, 0}, {1, 0}, 0, {}},
        {"cubic", arch_cubic, {0, 0.5}, {1, 0.5}, 0, {}},
    };
    for (const Case& c : cases) {
        Made m(c.make);
        DPoint2Vector hits;
        int n = m.edge().segment_hits(hits, c.p, c.q, c.tolerance);
        // The assertion ends the test on a wrong count, before the loop could index past either
        // list. hits counts from 1, c.hits from 0.
        ASSERT_EQ(n, static_cast<int>(c.hits.size())) << c.what;
        for (int i = 1; i <= n; ++i) expect_point(hits[i], c.hits[i - 1], 1e-12, c.what);
    }
}

TEST(EdgeGeometry, IntersectionsOfTwoEdges) {
    struct Case {
        const char* what;
        Maker edge, other;
        int found;
        DPoint2 meeting;
    };
    const double h = r3 / 2;
    // intersect reports one meeting, the first along the edge passed to it, not along the edge it
    // is called on. The two ellipses, tilted by 45 degrees either way, meet on the x axis where
    // r^2 (1/8 + 1/2) = 1, so r is about 1.265, which is 4 / sqrt(10).
    const Case cases[] = {
        {"two crossing lines", [](Domain& d) { return line(d, {0, 0}, {2, 2}); },
         [](Domain& d) { return line(d, {0, 2}, {2, 0}); }, 1, {1, 1}},
        {"a half circle met by a line, first along the line", upper_half,
         [](Domain& d) { return line(d, {-2, 0.5}, {2, 0.5}); }, 1, {-h, 0.5}},
        {"a line met by a half circle, first along the arc", [](Domain& d) { return line(d, {-2, 0.5}, {2, 0.5}); },
         upper_half, 1, {h, 0.5}},
        {"two tilted ellipses", [](Domain& d) { return centre_arc(d, on_ellipse(-1.5, 45), on_ellipse(-0.7, 45), {0, 0}, 45); },
         [](Domain& d) { return centre_arc(d, on_ellipse(0.7, -45), on_ellipse(1.5, -45), {0, 0}, -45); }, 1,
         {4 / std::sqrt(10.0), 0}},
        {"two parallel lines", floor_line, [](Domain& d) { return line(d, {0, 1}, {2, 1}); }, 0, {}},
    };
    for (const Case& c : cases) {
        Domain d{nullptr};
        int e = std::abs(c.edge(d));
        int o = std::abs(c.other(d));
        DPoint2Vector hits;
        ASSERT_EQ(d.edges[e].intersect(hits, d.edges[o], 1e-3), c.found) << c.what;
        if (c.found) {
            ASSERT_EQ(hits.length(), 1) << c.what;
            expect_point(hits[1], c.meeting, 1e-6, c.what);
        }
    }
}

// ---- elliptic lengths ----

ArcRecord ellipse(double rx, double ry, double start, double sweep) {
    ArcRecord a;
    a.rx = rx;
    a.ry = ry;
    a.start = start;
    a.sweep = sweep;
    return a;
}

TEST(EllipseLengths, ExactForACircleAndCloseForAnEllipse) {
    struct Case {
        const char* what;
        ArcRecord arc;
        double theta, length, tolerance;
    };
    // Lengths are measured from the start angle and take the sign of theta. For the circle 3 * 1.3
    // = 3.9, whatever the start; the whole ellipse is four times the quarter, 4 * 2.4221120551.
    const Case cases[] = {
        {"circle", ellipse(3, 3, 1, 2), 1.3, 3.9, 1e-14},
        {"circle, clockwise: negative", ellipse(3, 3, 1, -2), -1.3, -3.9, 1e-14},
        {"quarter ellipse", ellipse(2, 1, 0, pi / 2), pi / 2, 2.4221120551, 1e-9},
        {"whole ellipse", ellipse(2, 1, 0, 2 * pi), 2 * pi, 9.6884482205, 1e-9},
        {"half of a flat ellipse", ellipse(1, 20, 0.5, pi), pi, 40.1942561915, 1e-7},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.arc.ellipse_length(c.theta), c.length, c.tolerance) << c.what;
}

// The angle for a length undoes the length for an angle, however flat the ellipse and
// long the sweep.
TEST(EllipseLengths, TheAngleForALengthInvertsIt) {
    const double ratios[] = {1, 1.5, 2, 5, 20};
    const double starts[] = {0, 0.4, 1.5707963, 2.5, 4};
    const double thetas[] = {1e-3, 0.3, pi / 2, 1.9477874, pi, 4.5, 2 * pi};
    for (double ratio : ratios)
        for (bool tall : {false, true})
            for (double start : starts)
                for (double direction : {1.0, -1.0})
                    for (double theta : thetas) {
                        // A full turn of sweep keeps each tested angle within the arc, since
                        // ellipse_angle limits its answer to the sweep.
                        ArcRecord a = tall ? ellipse(1, ratio, start, direction * 2 * pi)
                                           : ellipse(ratio, 1, start, direction * 2 * pi);
                        // ellipse_angle takes a positive length and gives the angle the sign of
                        // the sweep, so the sign is removed here and expected back as direction *
                        // theta.
                        double length = std::fabs(a.ellipse_length(direction * theta));
                        EXPECT_NEAR(a.ellipse_angle(length), direction * theta, 1e-6)
                            << "ratio " << ratio << (tall ? " tall" : " wide") << " start " << start << " theta "
                            << direction * theta;
                    }
}

// Just short of the end of a flat arc, where unguarded Newton steps run off.
TEST(EllipseLengths, TheAngleStaysWithinTheSweep) {
    ArcRecord a = ellipse(1, 20, 0, 1.9477874);
    double whole = a.ellipse_length(a.sweep);
    // The fraction 1.5 asks for more than the arc holds and must come back as its end, which is
    // why the length expected is capped at the whole.
    for (double fraction : {1 - 1.0 / 15000, 0.5, 1.0, 1.5}) {
        double theta = a.ellipse_angle(whole * fraction);
        EXPECT_GE(theta, 0) << fraction;
        EXPECT_LE(theta, a.sweep) << fraction;
        EXPECT_NEAR(a.ellipse_length(theta), whole * std::min(fraction, 1.0), 1e-6 * whole) << fraction;
    }
}

// ---- curvature and features ----

TEST(EdgeGeometry, RadiiOfCurvature) {
    struct Case {
        const char* what;
        Maker make;
        DPoint2 point;
        double radius;
    };
    // At the end of an axis the radius is the other semi-axis squared over this one: 1/2 = 0.5 at
    // the long end and 4/1 = 4 at the short end.
    const Case cases[] = {
        {"circle", quarter_circle, {r2, r2}, 2},
        {"erc at the end of its long axis", quarter_ellipse, {2, 0}, 0.5},
        {"erc at the end of its short axis", quarter_ellipse, {0, 1}, 4},
        {"turned erc at the end of its long axis", turned_quarter, {0, 2}, 0.5},
    };
    for (const Case& c : cases) {
        Made m(c.make);
        EXPECT_NEAR(m.edge().ellipse_radius(c.point), c.radius, 1e-12) << c.what;
    }
    Domain d{nullptr};
    const Edge& bent = d.edges[cubic_edge(d, joint(d, 0, 0), joint(d, 1, 0), {0, -2}, {0, -2}, 1)];
    // The second derivative is (0,-2) at both ends and so along the whole curve; the radius is the
    // reciprocal of its size, 1/2.
    EXPECT_NEAR(bent.cubic.radius({0.3, 0.2}), 0.5, 1e-12);
    const Edge& straight = d.edges[straight_cubic(d)];
    EXPECT_EQ(straight.cubic.radius({0.3, 0.2}), 1e37);
}

TEST(EdgeGeometry, FeatureTables) {
    Domain d{nullptr};
    Edge& e = d.edges[line(d, {0, 0}, {4, 0})];
    EXPECT_EQ(e.feature_lookup(1), 0);   // no table
    FeatureTable& t = e.featuretable;
    // A row is spread over three parallel lists, the point, its distance from joint 1 and the
    // size, so they must be kept equally long.
    t.points.push(DPoint3{0, 0, 0});
    t.distances.push(0);
    t.sizes.push(0.3);
    for (double at : {0.0, 1.0, 9.0}) EXPECT_EQ(e.feature_lookup(at), 0.3) << "one row everywhere, at " << at;
    t.points.push(DPoint3{2, 0, 0});
    t.points.push(DPoint3{4, 0, 2});
    t.distances.push(2);
    t.distances.push(4);
    t.sizes.push(0.5);
    t.sizes.push(0.5);
    struct Case {
        double at, size;
    };
    // Between rows the size is interpolated: 1 lies halfway from 0 to 2, so 0.3 and 0.5 give 0.4.
    // Outside the table the last row answers on either side, so -1 gives 0.5 and not the first
    // row's 0.3.
    const Case cases[] = {{1, 0.4}, {2, 0.5}, {3, 0.5}, {5, 0.5}, {-1, 0.5}};
    for (const Case& c : cases) EXPECT_NEAR(e.feature_lookup(c.at), c.size, 1e-15) << c.at;
    EXPECT_NEAR(e.feature_size({1, 0}), 0.4, 1e-15);
    DPoint3 p;
    EXPECT_NEAR(e.feature_point({3, 0}, p), 0.5, 1e-15);
    // At distance 3, halfway between the rows at 2 and 4, the point is halfway from (2,0,0) to
    // (4,0,2), that is (3,0,1).
    EXPECT_NEAR(p.x, 3, 1e-15);
    EXPECT_NEAR(p.z, 1, 1e-15);
    EXPECT_NEAR(e.feature_point({7, 0}, p), 0.5, 1e-15);
    EXPECT_EQ(p.z, 2);   // past the table: the last row
}

// ---- the cubic record ----

TEST(CubicRecord, DerivativeAndBox) {
    Domain d{nullptr};
    const CubicRecord& c = d.edges[cubic_edge(d, joint(d, 0, 0), joint(d, 2, 1), {1, -3}, {-2, 4}, 1.5)].cubic;
    for (double s : {0.0, 0.3, 0.75, 1.5}) {
        const double h = 1e-6;
        // The slope is checked against a central difference. At s = 0 and s = 1.5 one of the two
        // points falls just outside the span, which works because point does not limit its
        // parameter.
        DPoint2 a = c.point(s - h), b = c.point(s + h), slope = c.derivative(s);
        EXPECT_NEAR(slope.x, (b.x - a.x) / (2 * h), 1e-8) << s;
        EXPECT_NEAR(slope.y, (b.y - a.y) / (2 * h), 1e-8) << s;
    }
    // The box of an arch reaches its top, not only its joints.
    const Edge& arch = d.edges[arch_cubic(d)];
    EXPECT_NEAR(arch.bbox.y1, 1, 1e-12);
    EXPECT_EQ(arch.bbox.y0, 0);
}

TEST(CubicRecord, SignedDistanceAndNormal) {
    Domain d{nullptr};
    CubicRecord& c = d.edges[cubic_edge(d, joint(d, 0, 0), joint(d, 2, 0), {0, 0}, {0, 0}, 2)].cubic;
    // The curve runs from (0,0) to (2,0). Points to its left, such as (1,1), get a positive
    // distance and points to its right a negative one; the normal points from the curve towards
    // the point asked for, so (1,-1) gives (0,-1).
    EXPECT_NEAR(c.signed_distance({1, 1}), 1, 1e-9);
    EXPECT_NEAR(c.signed_distance({1, -1}), -1, 1e-9);
    DPoint3 n = c.normal({1, -1});
    EXPECT_NEAR(n.x, 0, 1e-12);
    EXPECT_NEAR(n.y, -1, 1e-12);
    // A new geometry is measured anew, also at the last point asked for.
    c.set({0, 0}, {2, 2}, {0, 0}, {0, 0}, 2 * r2);
    EXPECT_NEAR(c.signed_distance({1, -1}), -r2, 1e-9);
    EXPECT_NEAR(c.normal({1, -1}).x, 1 / r2, 1e-9);
}

// The job's workers ask the same edges at once, each at its own points.
TEST(CubicRecord, ConcurrentQueriesKeepTheirOwnAnswers) {
    Domain d{nullptr};
    const CubicRecord& c = d.edges[arch_cubic(d)].cubic;
    // The points stand above the top at (0.5,1), at distances 1 and 0.5 for one thread and 2 and
    // 0.25 for the other. Four different answers make a mix-up between threads or between
    // successive queries visible.
    const DPoint2 points[2][2] = {{{0.5, 2}, {0.5, 1.5}}, {{0.5, 3}, {0.5, 1.25}}};
    double expected[2][2];
    for (int t = 0; t < 2; ++t)
        for (int k = 0; k < 2; ++k) expected[t][k] = c.signed_distance(points[t][k]);
    std::atomic<int> wrong{0};
    auto ask = [&](int t) {
        for (int i = 0; i < 20000; ++i) {
            const DPoint2& p = points[t][i % 2];
            if (c.signed_distance(p) != expected[t][i % 2] || c.normal(p).y != c.normal(p).y) ++wrong;
        }
    };
    std::thread first(ask, 0), second(ask, 1);
    first.join();
    second.join();
    EXPECT_EQ(wrong, 0);
}

// ---- what the shapes do not answer ----

TEST(EdgeGeometry, ShapesAnOperationDoesNotAnswer) {
    Domain d{nullptr};
    const Edge& v = d.edges[std::abs(vertical_line(d))];
    Edge& odd = d.edges[line(d, {5, 5}, {6, 6})];
    DPoint2 p{1, 1};
    DPoint3 nearest;
    struct Case {
        const char* what;
        std::function<void()> operation;
        const char* message;
    };
    // In the last two cases the comma sets the shape code before distance_to runs, and odd keeps
    // that code afterwards.
    const Case cases[] = {
        {"projection onto a vline", [&] { v.project_point(p); }, "ILLEGAL CURVE TYPE"},
        {"point at a length of a vline", [&] { v.point_at_length(p, 1); }, "BAD CURVE TYPE"},
        {"distance along a vline", [&] { v.distance_along(p); }, "BAD EDGE SHAPE"},
        {"distance from the code above 7", [&] { odd.shape = 8, odd.distance_to({1, 1, 0}, nearest, 0); },
         "ILLEGAL SHAPE"},
        {"distance from the code BAD", [&] { odd.shape = shape_bad, odd.distance_to({1, 1, 0}, nearest, 0); },
         "ILLEGAL SHAPE"},
    };
    for (const Case& c : cases) {
        Raised r = raised(c.operation);
        EXPECT_EQ(r.category, 1) << c.what;
        EXPECT_EQ(r.message.rfind(std::string("Error: ") + c.message + "\n", 0), 0u) << c.what << ": " << r.message;
    }
    // The table left odd with shape_bad, so the code is set again. crossing raises nothing for an
    // unknown code and answers -1, as for an edge the ray misses.
    odd.shape = 8;
    EXPECT_EQ(odd.crossing({0, 5.5}, d.bounds.fuzz), -1);
}

}  // namespace
