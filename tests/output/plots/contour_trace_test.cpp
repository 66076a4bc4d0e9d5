/*
 * Checks the tracing of contour lines and field lines over small triangle meshes with one value
 * per node. A tracer is built on a mesh and its values, and hands each finished line of a level to
 * a callback together with a phase that tells open lines from closed ones. Most fields are simple
 * functions, so the place, ends and number of the lines are known beforehand. The later tests
 * cover a mesh split by an interface, a line along the gradient, and the crossing of a segment
 * with a ray.
 */
#include "output/plots/contour_trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "geometry/mesh/mesh_fixtures.h"

namespace {

using mesh_test::make_grid;
using mesh_test::TestMesh;

// A traced line copied out of the callback. Phase is 0 for a line that ends on the boundary and 1
// for a closed ring.
struct Line {
    std::vector<DPoint2> points;
    int phase = 0;
};

// A grid of n by n unit squares with one value per node from the function.
struct GridField {
    TestMesh mesh;
    DVector values;
    GridField(int n, const std::function<double(double, double)>& f, double jitter = 0) {
        make_grid(mesh, n, n, jitter);
        values.resize(mesh.nnodes);
        // Sampled at the positions make_grid leaves, so a linear function is reproduced exactly on
        // each triangle whatever the jitter.
        for (int i = 1; i <= mesh.nnodes; ++i) values[i] = f(mesh.pos[i].x, mesh.pos[i].y);
    }
    std::vector<Line> level(double x) {
        ContourTracer tracer(mesh, values);
        std::vector<Line> lines;
        // The points are copied here because the tracer is local to this call, while the lines are
        // returned to the caller.
        tracer.trace_level(x, [&](const DPoint2Vector& p, int phase) {
            lines.push_back(Line{std::vector<DPoint2>(p.begin(), p.end()), phase});
        });
        return lines;
    }
};

// Longest distance between neighbouring points, 0 for fewer than two. A left-out crossing shows up
// as a long step.
double largest_step(const std::vector<DPoint2>& points) {
    double step = 0;
    for (size_t i = 1; i < points.size(); ++i)
        step = std::max(step, std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y));
    return step;
}

TEST(ContourTracer, AStraightLevelIsOneOpenLineFromBoundaryToBoundary) {
    struct Case {
        const char* what;
        double level;
        double jitter;
    };
    const Case cases[] = {
        {"between the nodes", 1.5, 0.2},
        {"through the nodes of a column", 1.0, 0},   // a value equal to the level counts as above
    };
    for (const Case& c : cases) {
        GridField field(4, [](double x, double) { return x; }, c.jitter);
        const std::vector<Line> lines = field.level(c.level);
        ASSERT_EQ(lines.size(), 1u) << c.what;
        const Line& line = lines[0];
        EXPECT_EQ(line.phase, 0) << c.what;
        for (const DPoint2& p : line.points) EXPECT_NEAR(p.x, c.level, 1e-12) << c.what;
        const double y0 = line.points.front().y;
        const double y1 = line.points.back().y;
        EXPECT_NEAR(std::min(y0, y1), 0, 1e-12) << c.what;
        EXPECT_NEAR(std::max(y0, y1), 4, 1e-12) << c.what;
        EXPECT_LT(largest_step(line.points), 1.5) << c.what << ": no gap along the line";
    }
}

TEST(ContourTracer, LevelsOutsideTheValuesDrawNothing) {
    GridField field(3, [](double x, double y) { return x + y; });
    // On this grid x + y runs from 0 to 6, so the two levels lie just below and just above the
    // values.
    EXPECT_TRUE(field.level(-1).empty());
    EXPECT_TRUE(field.level(6.5).empty());
}

TEST(ContourTracer, ARingAroundAnExtremumIsClosedAndRepeatsItsFirstPoint) {
    GridField field(6, [](double x, double y) { return (x - 3) * (x - 3) + (y - 3) * (y - 3); }, 0.1);
    const std::vector<Line> lines = field.level(2.2);
    ASSERT_EQ(lines.size(), 1u);
    const Line& ring = lines[0];
    EXPECT_EQ(ring.phase, 1);
    ASSERT_GT(ring.points.size(), 4u);
    // Compared without a tolerance: the ring must end on the very coordinates it began with.
    EXPECT_EQ(ring.points.front().x, ring.points.back().x);
    EXPECT_EQ(ring.points.front().y, ring.points.back().y);
    for (const DPoint2& p : ring.points) {
        const double r = std::hypot(p.x - 3, p.y - 3);
        // The true circle has radius sqrt(2.2), about 1.48. Interpolating a quadratic linearly
        // along the cell sides shifts the points, so only a band around it is required.
        EXPECT_GT(r, 1.0);
        EXPECT_LT(r, 2.0);
    }
}

TEST(ContourTracer, EveryCellIsCrossedOncePerLevel) {
    // Two open lines of one level (a saddle) share no cell: the marks keep them apart.
    GridField field(4, [](double x, double y) { return (x - 2) * (y - 2); }, 0.15);
    // The product is positive in two opposite quadrants about (2, 2), so the level has one branch
    // in each, for example through (3, 2.5) and through (1, 1.5).
    const std::vector<Line> lines = field.level(0.5);
    ASSERT_EQ(lines.size(), 2u);
    size_t points = 0;
    for (const Line& l : lines) {
        EXPECT_EQ(l.phase, 0);
        points += l.points.size();
    }
    // One crossing per cell crossed plus the first point of each line.
    ContourTracer tracer(field.mesh, field.values);
    // The tracer used inside level is gone by now, so the level is traced again just to read the
    // marks it leaves.
    tracer.trace_level(0.5, [](const DPoint2Vector&, int) {});
    EXPECT_EQ(static_cast<int>(points), tracer.marks.count() + 2);
}

// Two unit squares side by side that keep separate nodes on x = 1 (an interface),
// linked by negative neighbours, with values of their own on each side.
struct InterfacePair {
    TestMesh mesh;
    DVector values;
    InterfacePair(double right_offset) {
        mesh_test::make_2d(mesh,
                           {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {2, 0, 0}, {1, 1, 0}, {2, 1, 0}},
                           {{1, 2, 3}, {3, 2, 4}, {5, 6, 7}, {7, 6, 8}});
        mesh.resolve_nabors2();
        // The squares share no node numbers, so the link is entered by hand on both cells as the
        // negated number of the cell opposite, after resolve_nabors2 so that call cannot replace
        // it. Side k lies opposite corner k: corner 1 of cell 2 is node 3, which leaves side (2,
        // 4).
        mesh.nabor(2, 1) = -3;   // side (2, 4) of cell 2 faces side (7, 5) of cell 3
        mesh.nabor(3, 2) = -2;
        values.resize(mesh.nnodes);
        // Nodes 5 to 8 belong to the right square. An offset of 10 gives it values from 10 to 11
        // against 0 to 1 on the left, so no level crosses both.
        for (int i = 1; i <= mesh.nnodes; ++i) values[i] = mesh.pos[i].y + (i > 4 ? right_offset : 0);
    }
};

TEST(ContourTracer, ALineCrossesAnInterfaceOnlyWhereTheOtherSideCrossesToo) {
    struct Case {
        double offset;   // of the right square's values
        double level;
        double x_low, x_high;   // the extent of the one line
    };
    const Case cases[] = {
        {0, 0.5, 0, 2},     // the values agree: one line through the interface
        {10, 0.5, 0, 1},    // the right side lies above the level: the line ends there
        {10, 10.5, 1, 2},   // only the right side crosses
    };
    for (const Case& c : cases) {
        InterfacePair pair(c.offset);
        ContourTracer tracer(pair.mesh, pair.values);
        std::vector<std::vector<DPoint2>> lines;
        tracer.trace_level(c.level, [&](const DPoint2Vector& p, int) { lines.emplace_back(p.begin(), p.end()); });
        ASSERT_EQ(lines.size(), 1u) << c.offset << " " << c.level;
        // Both start values lie outside the mesh, which spans 0 to 2 in x, so the first point
        // replaces them.
        double low = 9, high = -9;
        for (const DPoint2& p : lines[0]) {
            EXPECT_NEAR(p.y, 0.5, 1e-12);
            low = std::min(low, p.x), high = std::max(high, p.x);
        }
        EXPECT_NEAR(low, c.x_low, 1e-12) << c.offset << " " << c.level;
        EXPECT_NEAR(high, c.x_high, 1e-12) << c.offset << " " << c.level;
    }
}

TEST(ContourTracer, AFieldLineFollowsTheGradientToTheBoundary) {
    GridField field(4, [](double x, double) { return 2 * x; }, 0.2);
    ContourTracer tracer(field.mesh, field.values);
    const DPoint2 seed{1.7, 2.3};
    DPoint3 at{seed.x, seed.y, 0};
    int cell = 0;
    double coordinates[3];
    // The smallest barycentric coordinate is not negative when the point is inside the cell or on
    // its edge. Cell stays 0 if no cell holds the seed.
    for (int c = 1; c <= field.mesh.ncells && cell == 0; ++c)
        if (field.mesh.cell_min_barycentric(c, at, coordinates) >= 0) cell = c;
    ASSERT_GT(cell, 0);
    const int side = tracer.field_entry_side(cell, seed);
    ASSERT_GT(side, 0);
    // The end nodes of the side, by the rule that side k is opposite corner k: side 1 takes
    // corners 2 and 3, side 3 takes corners 1 and 2.
    const int a = field.mesh.nodix(cell, side % 3 + 1);
    const int b = field.mesh.nodix(cell, (side + 1) % 3 + 1);
    DPoint2Vector line;
    tracer.trace_field(line, a, b, cell, side, seed);
    ASSERT_GT(line.length(), 2);
    EXPECT_EQ(line[1].x, seed.x);
    // The gradient of 2x is (2, 0) everywhere, so the line must keep the height of the seed.
    for (const DPoint2& p : line) EXPECT_NEAR(p.y, seed.y, 1e-9);
    const double end = line[line.length()].x;
    // Either boundary is accepted, since the line may run up or down the gradient; the loop below
    // then requires each step to go towards the end reached.
    EXPECT_TRUE(std::abs(end) < 1e-9 || std::abs(end - 4) < 1e-9) << end;
    for (int i = 2; i <= line.length(); ++i)
        EXPECT_EQ(line[i].x > line[i - 1].x, end > seed.x) << "the line runs one way, point " << i;
}

TEST(SegmentRayCrossing, ReportsParametersAndHitsWithinTheTolerance) {
    struct Case {
        DPoint2 s0, s1, r, d;
        bool crosses;   // parameters written
        bool hit;
        double s, t;
    };
    // s is the fraction of the way from s0 to s1, t the multiple of d from r. In the second case
    // the ray meets y = 0 at t = 0.5 and x = 3, so s = 3 / 2 = 1.5, past the segment: parameters
    // but no hit. In the third, s is within the segment but t = -1 lies behind the start of the
    // ray.
    const Case cases[] = {
        {{0, 0}, {2, 0}, {1, 1}, {0, -1}, true, true, 0.5, 1},
        {{0, 0}, {2, 0}, {3, 1}, {0, -2}, true, false, 1.5, 0.5},
        {{0, 0}, {2, 0}, {0.0001, 1}, {0, 1}, true, false, 0.00005, -1},
        {{0, 0}, {2, 0}, {1, 1}, {1, 0}, false, false, 0, 0},   // parallel
    };
    for (const Case& c : cases) {
        // A value that no case produces, so a point left unwritten can be recognised.
        DPoint2 point{-9, -9};
        double s = 0, t = 0;
        EXPECT_EQ(segment_ray_crossing(c.s0, c.s1, c.r, c.d, point, s, 1e-4, t), c.hit);
        EXPECT_NEAR(s, c.s, 1e-12);
        EXPECT_NEAR(t, c.t, 1e-12);
        if (!c.crosses) {
            EXPECT_EQ(point.x, -9) << "nothing written for a parallel ray";
        }
    }
}

}  // namespace
