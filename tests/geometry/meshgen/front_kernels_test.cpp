// The geometric kernels of the plane front against values worked out by hand: the
// segment validation's ellipse, the free distance to the front, the vertex data, the
// turning measure, the distance walk and the progress total.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "geometry/meshgen/front_fixtures.h"

namespace {

using front_test::PlaneFront;

constexpr double kPi = 3.14159265358979323846;

// validate of the candidate (0,0)-(1,0) against the front segment (0.5,y)-(0.5,0.6).
// The foci lie w = sqrt(0.25001 - (ratio/2)^2) either side of (0.5,0): a point at
// height y rejects when 2 sqrt(w^2 + y^2) < 0.999, below 0.2450 for ratio 0.5 and
// below 0.49949 for ratio 1.
double validated(double ratio, double y) {
    PlaneFront p(1);
    p.add_loop({{0.5, y}, {0.5, 0.6}}, 1);
    p.mesher->link_ratio = ratio;
    return p.mesher->validate({0, 0, 0}, {1, 0, 0}, 0, 0, 0, 0) ? 1 : 0;
}

// hit_wall from (0,0) along (0,1): the wall (-1,2)-(1,2) is 2 away; (0,1)-(0,3) runs
// along the direction and is skipped, and so is the node's own short loop.
double wall(double limit, bool parallel_only) {
    PlaneFront p(1);
    std::vector<int> own = p.add_loop({{0, 0}, {0.1, -0.1}}, 1);
    if (!parallel_only) p.add_loop({{-1, 2}, {1, 2}}, 1);
    p.add_loop({{0, 1}, {0, 3}}, 1);
    return p.mesher->hit_wall(own[0], {0, 1, 0}, 0, limit);
}

// The vertex data of the middle node of P -> N -> Q (then the rest of the loop).
struct Vertex {
    double vcosine;
    DPoint3 protodir;
    int linkable;
};
Vertex vertex(const std::vector<DPoint2>& loop) {
    PlaneFront p(1);
    std::vector<int> nodes = p.add_loop(loop, 1);
    p.mesher->vertex_data(nodes[1], p.evaluator);
    NodeFront2d& m = *p.mesher;
    return {m.vcosine[nodes[1]], m.protodir[nodes[1]], m.linkable[nodes[1]]};
}

// The turning value of the bifurcation from legangle2's (c, s): c when s >= 0, else
// -(c + 2), for Q at a clockwise angle from P seen from N.
double turning(double degrees) {
    PlaneFront p(1);
    double a = degrees * kPi / 180;
    std::vector<int> nodes = p.add_loop({{1, 0}, {0, 0}, {std::cos(a), -std::sin(a)}}, 1);
    FrontMesh& f = *p.mesher->front;
    int n = nodes[1];
    double c = 0, s = 0;
    p.mesher->legangle2(c, s, n, f.outgoing(n), f.incoming(n));
    return s >= 0 ? c : -(c + 2);
}

// integrate_scale from the origin along x with the default spacing as the size.
double walked(double spacing) {
    PlaneFront p(spacing);
    p.mesher->domain_size = 1;
    DPoint3 end;
    return p.mesher->integrate_scale({0, 0, 0}, {1, 0, 0}, end, p.evaluator, spacing);
}

double area(const std::vector<std::vector<DPoint2>>& loops) {
    PlaneFront p(1);
    for (const auto& loop : loops) p.add_loop(loop, 1);
    p.mesher->estimate_area();
    return p.mesher->progress_total;
}

TEST(FrontKernels, ValuesWorkedOutByHand) {
    struct Case {
        const char* what;
        std::function<double()> value;
        double low, high;
    };
    const std::vector<DPoint2> square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const Case cases[] = {
        {"validate, ratio 0.5, y 0.24: rejected", [] { return validated(0.5, 0.24); }, 0, 0},
        {"validate, ratio 0.5, y 0.26: accepted", [] { return validated(0.5, 0.26); }, 1, 1},
        {"validate, ratio 1, y 0.499: rejected", [] { return validated(1, 0.499); }, 0, 0},
        {"validate, ratio 1, y 0.500: accepted", [] { return validated(1, 0.5); }, 1, 1},
        {"hit_wall, limit 3", [] { return wall(3, false); }, 2, 2},
        {"hit_wall, limit 1.5", [] { return wall(1.5, false); }, 1.5, 1.5},
        {"hit_wall, parallel segment only", [] { return wall(3, true); }, 3, 3},
        {"vcosine of a right angle", [] { return vertex({{0, 0}, {1, 0}, {1, 1}}).vcosine; }, 0, 0},
        {"protodir x of a right angle", [] { return vertex({{0, 0}, {1, 0}, {1, 1}}).protodir.x; }, -0.7071068,
         -0.7071067},
        {"protodir y of a right angle", [] { return vertex({{0, 0}, {1, 0}, {1, 1}}).protodir.y; }, 0.7071067,
         0.7071068},
        {"vcosine of a straight front", [] { return vertex({{0, 0}, {1, 0}, {2, 0}, {1, 1}}).vcosine; }, -1, -1},
        {"protodir x of a straight front", [] { return vertex({{0, 0}, {1, 0}, {2, 0}, {1, 1}}).protodir.x; }, 0, 0},
        {"protodir y of a straight front", [] { return vertex({{0, 0}, {1, 0}, {2, 0}, {1, 1}}).protodir.y; }, 1, 1},
        // A loop of two (a feature line of one interval): no triangle can be made there.
        {"vcosine between two ends of one mesh node", [] { return vertex({{0, 0}, {1, 0}}).vcosine; }, -1, -1},
        {"linkable between two ends of one mesh node", [] { return vertex({{0, 0}, {1, 0}}).linkable; }, 0, 0},
        {"linkable of a right angle", [] { return vertex({{0, 0}, {1, 0}, {1, 1}}).linkable; }, 1, 1},
        {"vcosine of a reflex corner", [] { return vertex({{-1, 0}, {0, 0.5}, {1, 0}, {0, 10}}).vcosine; }, -2, -2},
        {"turning at 30 degrees", [] { return turning(30); }, 0.86602, 0.86603},
        {"turning at 90 degrees", [] { return turning(90); }, -1e-15, 1e-15},
        {"turning at 180 degrees", [] { return turning(180); }, -1, -1},
        {"turning at 270 degrees", [] { return turning(270); }, -2 - 1e-15, -2 + 1e-15},
        {"turning at 330 degrees", [] { return turning(330); }, -2.86603, -2.86602},
        {"integrate_scale at size 0.1", [] { return walked(0.1); }, 0.1, 0.105},
        {"integrate_scale at size 0 walks the floor", [] { return walked(0); }, 1e-6, 1.05e-6},
        {"estimate_area of the unit square", [&] { return area({square}); }, 1, 1},
        {"estimate_area of the L-shape", [] { return area({{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}}); }, 3, 3},
        {"estimate_area of a square with a hole",
         [&] { return area({square, {{0.25, 0.25}, {0.25, 0.75}, {0.75, 0.75}, {0.75, 0.25}}}); }, 0.75, 0.75},
    };
    for (const Case& c : cases) {
        double v = c.value();
        EXPECT_GE(v, c.low) << c.what;
        EXPECT_LE(v, c.high) << c.what;
    }
}

// A reflex corner is never picked, however linkable it is.
TEST(FrontKernels, AReflexCornerIsNeverPicked) {
    PlaneFront p(1);
    std::vector<int> nodes = p.add_loop({{1, 0}, {0, 10}, {-1, 0}, {0, 0.5}}, 1);
    NodeFront2d& m = *p.mesher;
    for (int n : nodes) m.vertex_data(n, p.evaluator);
    double best = 0;
    int live = 0;
    EXPECT_EQ(m.pick_vertex(best, live), nodes[1]) << "the sharpest convex corner, (0,10)";
    EXPECT_EQ(live, 4);
    for (int n : {nodes[0], nodes[1], nodes[2]}) m.linkable[n] = 0;
    m.linkable[nodes[3]] = 1;
    EXPECT_EQ(m.vcosine[nodes[3]], -2);
    EXPECT_EQ(m.pick_vertex(best, live), 0);
}

}  // namespace
