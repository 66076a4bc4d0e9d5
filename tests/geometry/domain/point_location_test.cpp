// Which region holds a point: small domains read from their descriptors (with the
// region boxes the domain build makes), an arch of cubic edges, and random polygons of
// lines, arcs and cubics with holes, judged against the winding number of their traced
// boundaries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "baselib/numerics/segments.h"
#include "geometry/domain/domain.h"
#include "geometry/domain/domain_fixtures.h"
#include "language/descriptor/domain_parse_fixture.h"

namespace {
using domain_test::cubic_edge;
using domain_test::joint;
constexpr double pi = std::numbers::pi;

// The trailing newline lets the cases append an EXCLUDE or REGION 2 clause directly.
const char* const kSquare = "REGION 1 START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n";

// Each case parses a fresh domain, bounds its regions and asks for the region at one point. A
// point on a boundary counts as held, even on the boundary of a hole, and where two regions share
// an edge or a corner the higher number wins.
TEST(PointLocation, SmallDomainsFromTheirDescriptors) {
    struct Case {
        const char* what;
        std::string boundaries;
        DPoint2 point;
        // The expected region number, 0 where no region holds the point.
        int region;
    };
    const std::string triangle = "REGION 1 START(0,0) LINE TO (2,0) TO (1,1) TO CLOSE\n";
    // The arc belongs to the unit circle, so the distance from the origin decides: (0.7,0.7) at
    // 0.990 is inside, (0.8,0.7) at 1.063 is outside, and (0.6,0.8) lies on the arc at exactly 1.
    const std::string quarter_disk = "REGION 1 START(0,0) LINE TO (1,0) ARC(CENTER=0,0) TO (0,1) LINE TO CLOSE\n";
    const std::string diamond = "REGION 1 START(1,0) LINE TO (0,1) TO (-1,0) TO (0,-1) TO CLOSE\n";
    const std::string excluded =
        std::string(kSquare) + "EXCLUDE START(0.4,0.4) LINE TO (0.6,0.4) TO (0.6,0.6) TO (0.4,0.6) TO CLOSE\n";
    const std::string two = std::string(kSquare) + "REGION 2 START(1,0) LINE TO (2,0) TO (2,1) TO (1,1) TO CLOSE\n";
    // The hole is a full turn of radius 1 about (2,2). The point (3.5,3) is level with its top
    // (2,3) but 1.80 from the centre, hence in the region.
    const std::string holed =
        "REGION 1 START(0,0) LINE TO (4,0) TO (4,4) TO (0,4) TO CLOSE\n"
        " START(2,1) ARC(CENTER=2,2) ANGLE=360\n";
    // Several points share their y with a corner or with the top of an arc, where counting
    // boundary crossings along a horizontal line can take a corner twice or miss it. The point
    // (1.9,0) lies on the triangle's floor, which runs to x = 2, so region 1 holds it.
    const Case cases[] = {
        {"triangle, inside", triangle, {1, 0.5}, 1},
        {"triangle, level with its apex", triangle, {1.9, 1}, 0},
        {"triangle, level with its apex on the left", triangle, {0.1, 1}, 0},
        {"triangle, at its apex", triangle, {1, 1}, 1},
        {"triangle, level with its floor outside", triangle, {1.9, 0}, 1},
        {"quarter disk, inside the arc", quarter_disk, {0.7, 0.7}, 1},
        {"quarter disk, beyond the arc", quarter_disk, {0.8, 0.7}, 0},
        {"quarter disk, level with the arc's top", quarter_disk, {0.9, 1}, 0},
        {"quarter disk, on the arc", quarter_disk, {0.6, 0.8}, 1},
        {"diamond, level with two corners", diamond, {0.5, 0}, 1},
        {"diamond, level with two corners outside", diamond, {1.5, 0}, 0},
        {"diamond, on an edge", diamond, {0.5, 0.5}, 1},
        {"excluded square, on its boundary", excluded, {0.5, 0.4}, 1},
        {"excluded square, inside it", excluded, {0.5, 0.5}, 0},
        {"excluded square, beside it", excluded, {0.2, 0.5}, 1},
        {"two regions, on the shared edge: the later", two, {1, 0.5}, 2},
        {"two regions, at a shared corner: the later", two, {1, 1}, 2},
        {"two regions, inside the first", two, {0.5, 0.5}, 1},
        {"a circular hole, inside it", holed, {2, 2}, 0},
        {"a circular hole, level with its top", holed, {3.5, 3}, 1},
        {"a circular hole, on it", holed, {3, 2}, 1},
        {"outside every box", two, {5, 5}, 0},
    };
    for (const Case& c : cases) {
        pde_test::DomainParse p;
        p.parse("VARIABLES u\nBOUNDARIES\n" + c.boundaries);
        Domain& d = p.domain();
        d.bound_regions();
        EXPECT_EQ(d.find_region(c.point), c.region) << c.what;
    }
}

// The shifted search returns the point's own region first, even when a shifted point
// lies in another.
TEST(PointLocation, ShiftedSearchesPreferThePointItself) {
    pde_test::DomainParse p;
    p.parse(std::string("VARIABLES u\nBOUNDARIES\n") + kSquare +
            "REGION 2 START(1,0) LINE TO (2,0) TO (2,1) TO (1,1) TO CLOSE\n");
    Domain& d = p.domain();
    d.bound_regions();
    // 0.95 + 0.1 = 1.05 lies in region 2, yet the unshifted point is in region 1.
    EXPECT_EQ(d.find_region(DPoint2{0.95, 0.5}, 0.1, 0.1), 1);
    // The point itself lies in no region, but 2.05 - 0.1 = 1.95 falls into region 2.
    EXPECT_EQ(d.find_region(DPoint2{2.05, 0.5}, 0.1, 0.1), 2);
    // The shifts in x, to 2.4 and 2.6, still miss region 2, which ends at x = 2.
    EXPECT_EQ(d.find_region(DPoint2{2.5, 0.5}, 0.1, 0.1), 0);
}

// Second derivatives of the natural spline through the points, by chord length.
std::vector<DPoint2> natural_spline(const std::vector<DPoint2>& p) {
    // Four points: two unknown second derivatives, solved from the two interior rows.
    double h[3];
    DPoint2 rhs[2];
    for (int i = 0; i < 3; ++i) h[i] = std::hypot(p[i + 1].x - p[i].x, p[i + 1].y - p[i].y);
    // Interior point i gives the row h[i-1]*m[i-1] + 2*(h[i-1]+h[i])*m[i] + h[i]*m[i+1] = 6*(slope
    // after - slope before). The chords are divisors here, so neighbouring points must differ.
    for (int i = 1; i <= 2; ++i)
        rhs[i - 1] = {6 * ((p[i + 1].x - p[i].x) / h[i] - (p[i].x - p[i - 1].x) / h[i - 1]),
                      6 * ((p[i + 1].y - p[i].y) / h[i] - (p[i].y - p[i - 1].y) / h[i - 1])};
    // The end derivatives are zero, which leaves a 2x2 system solved by Cramer's rule. Its
    // determinant is positive, since a*e is at least 4*h[1]^2 and b*c is h[1]^2. For the arch
    // below, a = e = 4.828 and b = c = 1 give det = 22.31 and a y of -0.728 in both m1 and m2.
    double a = 2 * (h[0] + h[1]), b = h[1], c = h[1], e = 2 * (h[1] + h[2]);
    double det = a * e - b * c;
    DPoint2 m1{(rhs[0].x * e - b * rhs[1].x) / det, (rhs[0].y * e - b * rhs[1].y) / det};
    DPoint2 m2{(a * rhs[1].x - c * rhs[0].x) / det, (a * rhs[1].y - c * rhs[0].y) / det};
    return {{0, 0}, m1, m2, {0, 0}};
}

// A spline through (0,0), (1,1), (2,1), (3,0), closed by a line: it bulges above its
// joints to y = 1.09 at x = 1.5, and the region's box must reach that far.
TEST(PointLocation, AnArchOfCubicEdges) {
    const std::vector<DPoint2> knots = {{0, 0}, {1, 1}, {2, 1}, {3, 0}};
    std::vector<DPoint2> m = natural_spline(knots);
    Domain d{nullptr};
    d.dim = 2;
    int j[4];
    for (int i = 0; i < 4; ++i) j[i] = joint(d, knots[i].x, knots[i].y);
    int loop = d.loops.new_loop();
    for (int i = 0; i < 3; ++i) {
        // The span has to be the chord length that natural_spline used, or the second derivatives
        // would belong to a different parameter.
        double span = std::hypot(knots[i + 1].x - knots[i].x, knots[i + 1].y - knots[i].y);
        d.loops.add_edge(loop, cubic_edge(d, j[i], j[i + 1], m[i], m[i + 1], span));
    }
    d.loops.add_edge(loop, Edge::make_line_edge(d.edges, j[3], j[0], &d.bounds, nullptr));
    domain_test::region_of(d, loop);
    d.bound_regions();
    // Edge 2 is the middle cubic, of span 1, so 0.5 is its midpoint: y = 1 + 0.728/8 = 1.091.
    // Checking the shape first separates a wrong curve from a wrong search.
    ASSERT_NEAR(d.edges[2].cubic.point(0.5).y, 1.091, 1e-3);
    struct Case {
        DPoint2 point;
        int region;
    };
    // (1.5,1.05) lies above all four joints but under the arch, so a box around the joints alone
    // would lose it. The two points at y = 1 are level with both middle knots, one between them
    // and one beyond the arch.
    const Case cases[] = {{{1.5, 1.05}, 1}, {{1.5, 1.1}, 0}, {{1.5, 0.5}, 1}, {{0.6, 0.2}, 1}, {{0.2, 0.6}, 0},
                          {{1.5, 1}, 1},    {{2.9, 1}, 0}};
    for (const Case& c : cases) EXPECT_EQ(d.find_region(c.point), c.region) << c.point.x << "," << c.point.y;
}

// ---- random polygons against the winding number of their traced boundaries ----

using Polyline = std::vector<DPoint2>;   // closed: the last point is the first

// The edge traced from its start to its end (its joints exactly), finely enough that
// the trace stays within a thousandth of the curve.
Polyline trace(const Edge& e, int pieces) {
    const DPoint3& a = e.joint1().pos;
    const DPoint3& b = e.joint2().pos;
    Polyline points{{a.x, a.y}};
    // A straight edge skips the loop and keeps just its two joints.
    for (int k = 1; k < pieces && e.shape != shape_line; ++k) {
        double f = double(k) / pieces;
        points.push_back(e.shape == shape_cubic ? e.cubic.point(f * e.cubic.span)
                                                : e.arc.point_at(e.arc.start + f * e.arc.sweep));
    }
    // Taking the joint's own position, not the curve evaluated at its end, lets consecutive edges
    // of a loop meet without a gap.
    points.push_back({b.x, b.y});
    return points;
}

// Adds the signed angles under which p sees the pieces; rounding removes the floating-point error
// from a whole number of turns. From the centre of a square run counterclockwise, four quarter
// turns give 1, clockwise -1, and a point outside gets 0. The polyline must be closed and p must
// not lie on it, where the angle jumps.
double winding(const Polyline& loop, const DPoint2& p) {
    double turn = 0;
    for (size_t i = 0; i + 1 < loop.size(); ++i) {
        double ax = loop[i].x - p.x, ay = loop[i].y - p.y, bx = loop[i + 1].x - p.x, by = loop[i + 1].y - p.y;
        turn += std::atan2(ax * by - ay * bx, ax * bx + ay * by);
    }
    return std::round(turn / (2 * pi));
}

// A domain built by hand beside the traces of its boundaries, which give an answer independent of
// the search. Loops are added first, one after another, then finish() makes the region; simple(),
// inside() and clearance() read only the traces.
struct RandomDomain {
    Domain d{nullptr};
    std::vector<Polyline> loops;
    // A negative number means the loop runs from the edge's second joint to its first, so the
    // absolute value is the index into d.edges.
    std::vector<int> edges;   // signed, of every loop

    RandomDomain() { d.dim = 2; }

    // A closed loop through the joints; each edge a line, an arc of a radius from one to
    // three chords (either side), or a cubic bent by up to a seventh of its chord.
    void add_loop(const std::vector<int>& joints, std::mt19937& random) {
        std::uniform_real_distribution<double> unit(0, 1);
        int loop = d.loops.new_loop();
        for (size_t i = 0; i < joints.size(); ++i) {
            int a = joints[i], b = joints[(i + 1) % joints.size()];
            const DPoint3& p = d.joints[a].pos;
            const DPoint3& q = d.joints[b].pos;
            double chord = std::hypot(q.x - p.x, q.y - p.y);
            // Unit normal to the left of the chord: (0,1) for a chord along +x.
            DPoint2 normal{(p.y - q.y) / chord, (q.x - p.x) / chord};
            double kind = unit(random);
            int e = 0;
            if (kind < 0.4) {
                e = Edge::make_line_edge(d.edges, a, b, &d.bounds, nullptr);
            } else if (kind < 0.7) {
                double radius = (1 + 2 * unit(random)) * chord * (unit(random) < 0.5 ? -1 : 1);
                e = Edge::make_arc_edge(d.edges, a, b, 0, arc_radius, {0, 0}, radius, 0, &d.bounds, TextLoc{}, nullptr);
            } else {
                // Second derivatives at the two ends, along the normal. With both at the limit of
                // 1.2/chord the middle moves by 1.2/chord * chord^2/8 = 0.15 chords.
                double k0 = (2.4 * unit(random) - 1.2) / chord, k1 = (2.4 * unit(random) - 1.2) / chord;
                e = cubic_edge(d, a, b, {normal.x * k0, normal.y * k0}, {normal.x * k1, normal.y * k1}, chord);
            }
            add(loop, e);
        }
    }
    // A whole ellipse of four erc quarters, tilted.
    void add_ellipse(std::mt19937& random) {
        std::uniform_real_distribution<double> unit(0, 1);
        // The ellipse reaches at most 0.9 from its centre, which lies at most 0.21 from the
        // origin, so it stays within 1.12 of the origin.
        double rx = 0.5 + 0.4 * unit(random), ry = rx * (0.3 + 0.5 * unit(random));
        // The semi-axes are not passed to the arcs: the centre, the tilt and two joints have to
        // fix them. At t0 = pi/4 neighbouring joints would give the same equation for the axes, so
        // t0 stays between 0.1 and 0.6. The tilt is in degrees, which at() converts.
        double tilt = 180 * unit(random), t0 = 0.1 + 0.5 * unit(random);
        DPoint2 centre{0.3 * unit(random) - 0.15, 0.3 * unit(random) - 0.15};
        auto at = [&](double t) {
            double u = rx * std::cos(t), v = ry * std::sin(t), c = std::cos(tilt * pi / 180), s = std::sin(tilt * pi / 180);
            return DPoint2{centre.x + u * c - v * s, centre.y + u * s + v * c};
        };
        int j[4];
        for (int k = 0; k < 4; ++k) j[k] = joint(d, at(t0 + k * pi / 2).x, at(t0 + k * pi / 2).y);
        int loop = d.loops.new_loop();
        for (int k = 0; k < 4; ++k)
            add(loop, Edge::make_arc_edge(d.edges, j[k], j[(k + 1) % 4], 0, arc_about_centre, centre, 0, tilt,
                                          &d.bounds, TextLoc{}, nullptr));
    }
    void add(int loop, int e) {
        d.loops.add_edge(loop, e);
        edges.push_back(e);
        Polyline piece = trace(d.edges[std::abs(e)], 64);
        if (e < 0) std::reverse(piece.begin(), piece.end());
        // Loops are numbered from 1, so the trace count is below the loop's number just at its
        // first edge, which opens a new polyline. Later edges extend the last polyline, so one
        // loop must be completed before the next begins.
        if (loops.size() < static_cast<size_t>(loop)) loops.push_back({piece.front()});
        // The first point of the piece is skipped because the polyline already ends there.
        loops.back().insert(loops.back().end(), piece.begin() + 1, piece.end());
    }
    void finish() {
        int r = d.regions.new_region(includereg, 0, 1);
        for (int l = 1; l <= d.loops.count(); ++l) d.regions[r].loops.push(l);
        d.bound_regions();
    }

    // No two pieces of the traced boundaries cross.
    bool simple() const {
        std::vector<std::pair<DPoint2, DPoint2>> pieces;
        for (const Polyline& loop : loops)
            for (size_t i = 0; i + 1 < loop.size(); ++i) pieces.push_back({loop[i], loop[i + 1]});
        // Neighbouring pieces share an end point, so this relies on such a touch not being
        // reported as a crossing; otherwise no domain would pass.
        for (size_t a = 0; a < pieces.size(); ++a)
            for (size_t b = a + 1; b < pieces.size(); ++b) {
                DPoint2 out;
                if (segment_intersection_2d(pieces[a].first, pieces[a].second, pieces[b].first, pieces[b].second, out,
                                            1e-9))
                    return false;
            }
        return true;
    }
    // Inside by the winding numbers of the traces (even-odd over the loops), and the
    // distance from the nearest trace.
    bool inside(const DPoint2& p) const {
        // The absolute value makes the direction of a loop irrelevant. Between outline and hole
        // the total is 1, inside the hole it is 1 + 1 = 2, which is even and so outside.
        int total = 0;
        for (const Polyline& loop : loops) total += static_cast<int>(std::fabs(winding(loop, p)));
        return total % 2 == 1;
    }
    double clearance(const DPoint2& p) const {
        double nearest = 1e300;
        for (const Polyline& loop : loops)
            for (size_t i = 0; i + 1 < loop.size(); ++i)
                nearest = std::min(nearest, point_segment_distance_2d(p, loop[i], loop[i + 1]));
        return nearest;
    }
};

// A star-shaped outline of 6 to 12 joints, some level with earlier ones, around a hole
// that is a smaller star or a tilted ellipse.
bool random_domain(RandomDomain& r, std::mt19937& random) {
    // A false result means that the traces cross; the caller must then drop the domain, since its
    // winding numbers decide nothing.
    std::uniform_real_distribution<double> unit(0, 1);
    int n = 6 + static_cast<int>(unit(random) * 7);
    std::vector<DPoint2> outline;
    for (int i = 0; i < n; ++i) {
        // The jitter of 0.3 steps either way leaves neighbours at least 0.4 steps apart in angle,
        // so the joints keep their order around the origin.
        double angle = 2 * pi * (i + 0.6 * unit(random) - 0.3) / n, radius = 2.2 + 0.8 * unit(random);
        DPoint2 p{radius * std::cos(angle), radius * std::sin(angle)};
        // Copying an earlier y puts two joints on one horizontal line. It can also spoil the star
        // shape and make edges cross, which simple() catches at the end.
        if (i > 0 && unit(random) < 0.35) p.y = outline[static_cast<size_t>(unit(random) * i)].y;
        outline.push_back(p);
    }
    std::vector<int> joints;
    for (const DPoint2& p : outline) joints.push_back(joint(r.d, p.x, p.y));
    r.add_loop(joints, random);
    if (unit(random) < 0.5) {
        r.add_ellipse(random);
    } else {
        int m = 3 + static_cast<int>(unit(random) * 4);
        std::vector<int> hole;
        for (int i = 0; i < m; ++i) {
            double angle = 2 * pi * (i + 0.4 * unit(random) - 0.2) / m, radius = 0.5 + 0.5 * unit(random);
            hole.push_back(joint(r.d, radius * std::cos(angle), radius * std::sin(angle)));
        }
        r.add_loop(hole, random);
    }
    r.finish();
    return r.simple();
}

TEST(PointLocation, RandomPolygonsAgreeWithTheirWindingNumbers) {
    // The fixed seed makes the engine deliver the same sequence in each run.
    std::mt19937 random(20240611);
    std::uniform_real_distribution<double> unit(0, 1);
    constexpr int kDomains = 25, kPointsEach = 400;
    constexpr double kMargin = 1e-3;   // beyond the traces' distance from the curves
    int compared = 0, skipped = 0, on_edges = 0, mismatches = 0;
    std::ostringstream first_mismatches;
    // Only accepted domains advance the count; a rejected one is replaced by drawing another from
    // the same generator.
    for (int built = 0; built < kDomains;) {
        RandomDomain r;
        if (!random_domain(r, random)) continue;
        ++built;
        const DRect3& box = r.d.bounds.box;
        for (int k = 0; k < kPointsEach; ++k) {
            // About 30% of the points are level with a joint, 10% lie on an edge and the rest fall
            // anywhere in the box widened by 0.2 on each side.
            double kind = unit(random);
            DPoint2 p{box.x0 - 0.2 + (box.x1 - box.x0 + 0.4) * unit(random),
                      box.y0 - 0.2 + (box.y1 - box.y0 + 0.4) * unit(random)};
            bool on_edge = false;
            if (kind < 0.3) {
                p.y = r.d.joints[1 + static_cast<int>(unit(random) * r.d.joints.count())].pos.y;
            } else if (kind < 0.4) {
                const Edge& e = r.d.edges[std::abs(r.edges[static_cast<size_t>(unit(random) * r.edges.size())])];
                e.point_at_length(p, unit(random) * e.length);
                on_edge = true;
            }
            // Closer to a trace than the margin, the trace and the true curve may disagree about
            // the side, so such points are not compared. Points placed on an edge are exempt,
            // because their answer is known without the trace: the boundary belongs to the region.
            if (!on_edge && r.clearance(p) < kMargin) {
                ++skipped;
                continue;
            }
            int expected = on_edge || r.inside(p) ? 1 : 0;
            ++compared;
            on_edges += on_edge;
            int found = r.d.find_region(p);
            // The count goes on past 10, but only the first ten mismatches are described.
            if (found != expected && ++mismatches <= 10)
                first_mismatches << "domain " << built << ": (" << p.x << "," << p.y << ") found " << found
                                 << " expected " << expected << (on_edge ? " on an edge" : "") << "\n";
        }
    }
    EXPECT_EQ(mismatches, 0) << first_mismatches.str();
    // Guards against a run that passes by comparing little: of 10000 points more than 9000 must be
    // compared, and more than 800 must lie on edges.
    EXPECT_GT(compared, 0.9 * kDomains * kPointsEach) << skipped << " skipped";
    EXPECT_GT(on_edges, 0.08 * kDomains * kPointsEach);
}

}  // namespace
