// Growing plane fronts to closure: the small fronts close by their own rules, random
// star-shaped and L-shaped regions fill with positive triangles that cover them exactly,
// and the faults of the front are reported with their places.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "geometry/meshgen/front_fixtures.h"
#include "geometry/meshgen/meshgen_fixtures.h"
#include "support/capture.h"

namespace {

using front_test::PlaneFront;
using Triangles = std::vector<std::vector<int>>;

constexpr double kPi = 3.14159265358979323846;

// The live front nodes left.
int live_front(const PlaneFront& p) {
    const FrontMesh& f = *p.mesher->front;
    int live = 0;
    for (int n = 1; n <= f.nnodes; ++n) live += (f.nodeflags[n] & NodeFlag::LIVE) != 0;
    return live;
}

TEST(FrontGrowth, SmallFrontsCloseByTheirOwnRules) {
    struct Case {
        const char* what;
        std::vector<DPoint2> loop;
        Triangles made;
    };
    const Case cases[] = {
        {"three nodes", {{0, 0}, {1, 0}, {0.3, 0.8}}, {{1, 2, 3}}},
        // Equal diagonals: N = 1 (the lowest of equal corners), P = 4, Q = 2, P2 = 3,
        // and the diagonal P-Q: (N, Q, P) and (P, Q, P2).
        {"the unit square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{1, 2, 4}, {2, 3, 4}}},
        // N = (0,10) between P = (1,0) and Q = (-1,0); the shorter diagonal P-Q would make
        // (P, Q, P2) of area -0.5 with the reflex node P2 = (0,0.5).
        {"the dart", {{1, 0}, {0, 10}, {-1, 0}, {0, 0.5}}, {{2, 3, 4}, {1, 2, 4}}},
    };
    for (const Case& c : cases) {
        PlaneFront p(20);
        p.add_loop(c.loop, 20);
        EXPECT_TRUE(p.grow()) << c.what;
        EXPECT_EQ(live_front(p), 0) << c.what;
        EXPECT_EQ(front_test::triangles(p.mesh), c.made) << c.what;
        for (int t = 1; t <= p.mesh.ncells; ++t) EXPECT_GT(front_test::twice_area(p.mesh, t), 0) << c.what;
    }
}

// N = (0,0) between P = (0,1) and Q = (1,0), with Q2 = (1,1) beyond Q: the next side
// cuts N and Q off with the segment P -> Q2, unless a front segment crosses P-Q2 (a
// spike from above reaching down to (0.5,0.95)); Q-Q2 stays clear of the spike.
TEST(FrontGrowth, TheNextSideCutValidatesTheSegmentItLeaves) {
    for (bool spike : {false, true}) {
        PlaneFront p(2);
        std::vector<DPoint2> loop = {{0, 0}, {1, 0}, {1, 1}, {1, 2}};
        if (spike) loop.insert(loop.end(), {{0.55, 2}, {0.5, 0.95}, {0.45, 2}});
        loop.insert(loop.end(), {{0, 2}, {0, 1}});
        std::vector<int> nodes = p.add_loop(loop, 2);
        NodeFront2d& m = *p.mesher;
        for (int n : nodes) m.vertex_data(n, p.evaluator);
        EXPECT_EQ(m.easy_links(nodes[0], p.evaluator), !spike) << spike;
        EXPECT_EQ(meshgen_test::live_cells(p.mesh), spike ? 0 : 2) << spike;
        if (!spike) { EXPECT_EQ(m.next_node(nodes.back()), nodes[2]) << "P -> Q2"; }
    }
}

// What a grown region must be: positive triangles, no directed side twice, the region's
// area exactly, Euler's count for a disk (T = 2 V_inner + V_border - 2) and a mesh that
// passes the full check once its sides and numbering are built.
void expect_sound_mesh(PlaneFront& p, int border_nodes, const std::string& what) {
    ASSERT_TRUE(p.grow()) << what;
    EXPECT_EQ(live_front(p), 0) << what;
    std::set<std::pair<int, int>> sides;
    double total = 0;
    int cells = 0;
    for (int c = 1; c <= p.mesh.ncells; ++c) {
        if (!(p.mesh.cellflags[c] & CellFlag::LIVE)) continue;
        ++cells;
        double a = front_test::twice_area(p.mesh, c);
        EXPECT_GT(a, 0) << what << " cell " << c;
        total += a / 2;
        for (int k = 1; k <= 3; ++k) {
            std::pair<int, int> side{p.mesh.nodix(c, k), p.mesh.nodix(c, k % 3 + 1)};
            EXPECT_TRUE(sides.insert(side).second) << what << " side " << side.first << "-" << side.second;
        }
    }
    p.mesher->estimate_area();
    EXPECT_NEAR(total, p.mesher->progress_total, 1e-12 * p.mesher->progress_total) << what;
    int inner = p.mesh.nnodes - border_nodes;
    EXPECT_EQ(cells, 2 * inner + border_nodes - 2) << what;
    meshgen_test::finish_2d(p.mesh, 1);
    EXPECT_EQ(p.mesh.check_mesh("front", meshgen_test::kFullCheck), nullptr) << what;
}

TEST(FrontGrowth, RandomStarShapedRegionsFillSoundly) {
    std::mt19937 random(44);
    std::uniform_real_distribution<double> radius(0.6, 1.4), jitter(-0.3, 0.3), size(0.12, 0.4);
    for (int trial = 0; trial < 25; ++trial) {
        int n = 8 + trial % 13;
        std::vector<DPoint2> loop;
        for (int k = 0; k < n; ++k) {
            double a = 2 * kPi * (k + jitter(random)) / n, r = radius(random);
            loop.push_back({r * std::cos(a), r * std::sin(a)});
        }
        double h = size(random);
        PlaneFront p(h);
        p.add_loop(loop, h);
        expect_sound_mesh(p, n, "star " + std::to_string(trial));
    }
}

// The L-shape (0,0),(2,0),(2,1),(1,1),(1,2),(0,2) with m border intervals a unit.
std::vector<DPoint2> l_shape(int m) {
    const DPoint2 corners[] = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
    std::vector<DPoint2> loop;
    for (int k = 0; k < 6; ++k) {
        const DPoint2 a = corners[k], b = corners[(k + 1) % 6];
        int steps = static_cast<int>(std::lround(m * std::hypot(b.x - a.x, b.y - a.y)));
        for (int i = 0; i < steps; ++i) loop.push_back({a.x + (b.x - a.x) * i / steps, a.y + (b.y - a.y) * i / steps});
    }
    return loop;
}

TEST(FrontGrowth, LShapedRegionsFillSoundly) {
    struct Case {
        int intervals;
        double border_scale, spacing;
    };
    // Border and interior alike, then a fine border that grows into a coarse interior.
    for (const Case& c : {Case{2, 0.5, 0.5}, Case{4, 0.25, 0.25}, Case{5, 0.2, 0.2}, Case{10, 0.1, 0.4}}) {
        PlaneFront p(c.spacing);
        std::vector<DPoint2> loop = l_shape(c.intervals);
        p.add_loop(loop, c.border_scale);
        expect_sound_mesh(p, static_cast<int>(loop.size()), "L-shape " + std::to_string(c.intervals));
    }
}

// A FEATURE line inside a region, laid out as one interval, is a loop of two nodes
// A -> C -> A; neither of them can close a triangle on its own (it would repeat a node),
// and the region's front links across to them.
TEST(FrontGrowth, AFeatureLineOfOneIntervalIsLinkedFromTheFront) {
    PlaneFront p(0.3);
    p.add_loop({{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}}, 0.6);
    p.add_loop({{0.8, 1}, {1.2, 1}}, 0.4);
    ASSERT_TRUE(p.grow());
    EXPECT_EQ(live_front(p), 0);
    std::vector<int> cells_at(p.mesh.nnodes + 1, 0);
    for (int c = 1; c <= p.mesh.ncells; ++c) {
        if (!(p.mesh.cellflags[c] & CellFlag::LIVE)) continue;
        EXPECT_GT(front_test::twice_area(p.mesh, c), 0) << c;
        for (int k = 1; k <= 3; ++k) ++cells_at[p.mesh.nodix(c, k)];
    }
    for (int n = 1; n <= p.mesh.nnodes; ++n) EXPECT_GT(cells_at[n], 0) << "node " << n << " has no links";
}

// A fixed point of the region is linked by the front that closes around it, and leaves
// the mesher's list of points still to link; the domain's list stays whole for the
// regions after it.
TEST(FrontGrowth, AFixedPointIsLinkedIntoTheMesh) {
    PlaneFront p(0.25);
    p.add_loop(l_shape(4), 0.25);
    // Inside the L, off the points the front would make of its own.
    int fixed = p.mesh.new_node({0.45, 0.55, 0}, 1);
    p.mesh.nodekind[fixed] = NodeKind::Joint;
    p.mesh.nodescale[fixed] = 0.25;
    p.domain.joint_nodes.push(fixed);
    p.mesher->fixed_points.push(fixed);
    expect_sound_mesh(p, static_cast<int>(l_shape(4).size()), "fixed point");
    EXPECT_GT(p.mesh.nodecells[fixed].length(), 0);
    EXPECT_EQ(p.mesher->fixed_points.length(), 0);
    EXPECT_EQ(p.domain.joint_nodes.length(), 1);
}

// Border nodes of size 0: the sizes near them are floored at a small share of the
// domain's size, so the front still advances and closes instead of laying zero steps.
TEST(FrontGrowth, ZeroSizesStillCloseTheFront) {
    PlaneFront p(0.5);
    p.add_loop({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {-0.5, 0.5}}, 0);
    expect_sound_mesh(p, 5, "zero border sizes");
}

TEST(FrontGrowth, FaultsAreReportedWithTheirPlaces) {
    {
        PlaneFront p(1);
        p.add_loop({{0, 0}, {1, 0}}, 1);
        std::string message = test_support::raised_by([&] { p.grow(); });
        EXPECT_EQ(message, "Frontal Mesh Not Closed\n2 Unlinked Joints at (0,0)");
    }
    // The front's triangle runs along the sides of a cell already there.
    PlaneFront p(20);
    p.add_loop({{0, 0}, {1, 0}, {0, 1}}, 20);
    p.mesh.new_cell2d(1, 2, 3, 1);
    std::string message = test_support::raised_by([&] { p.grow(); });
    EXPECT_EQ(message,
              "Recursive Gridding at (1,0)\nThe gridder seems to be overlaying\nmultiple cells on the same area.");
}

}  // namespace

