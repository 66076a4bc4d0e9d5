// The border boxes of the 3D spacing look-ups against the full search of the border
// list: a box lists every pair that can give the smallest spacing somewhere in it, so
// the boxed answer is the full search's to the bit at any point of the grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "baselib/numerics/point_math.h"
#include "baselib/runtime/rt_exception.h"
#include "geometry/domain/plan_evaluator.h"
#include "geometry/mesh/border_order.h"
#include "geometry/mesh/core_mesh.h"
#include "geometry/mesh/mesh_fixtures.h"
#include "support/capture.h"

namespace {

using mesh_test::TestMesh;

class NoFormulas : public PlanEvaluator {
public:
    double eval_root_p2(const Tree*, const DPoint2&) override {
        ADD_FAILURE() << "no spacing formula is asked for";
        return 0;
    }
};

// A point on the surface of the box [0, 1] x [0, 2] x [0, 0.5].
DPoint3 on_box_surface(std::mt19937& random) {
    std::uniform_real_distribution<double> unit(0, 1);
    DPoint3 p{unit(random), 2 * unit(random), 0.5 * unit(random)};
    switch (random() % 6) {
        case 0: p.x = 0; break;
        case 1: p.x = 1; break;
        case 2: p.y = 0; break;
        case 3: p.y = 2; break;
        case 4: p.z = 0; break;
        default: p.z = 0.5; break;
    }
    return p;
}

// Border nodes on the box with spacings drawn from [0, spread): few nodes with widely
// spread spacings are where a box can miss the node that gives the smallest spacing.
TEST(BorderBoxes, AnswerAsTheFullSearch) {
    struct Case {
        int nodes;
        double spread;
    };
    const Case cases[] = {{12, 1.5}, {60, 0.8}, {400, 0.3}, {2000, 0.05}, {30, 0}};
    std::mt19937 random(20261228);
    std::uniform_real_distribution<double> unit(0, 1);
    NoFormulas evaluator;
    const NVector no_features;
    for (const Case& c : cases) {
        TestMesh mesh;
        mesh.default_spacing = 1e37;
        mesh.borders.Resize(1, 1);
        LDVector& border = mesh.borders[1];
        for (int k = 0; k < c.nodes; ++k) border.push(mesh.new_node(on_box_surface(random), 0), c.spread * unit(random));
        const double size = mesh.build_border_boxes(1);
        ASSERT_GT(size, 0);
        EXPECT_TRUE(mesh.borders_boxed);
        BoxGrid& grid = mesh.boxes[1];
        int differing = 0;
        for (int k = 0; k < 10000; ++k) {
            const DPoint3 point{unit(random), 2 * unit(random), 0.5 * unit(random)};
            const double full = mesh.bspace_feature(point, border, no_features, evaluator, nullptr);
            if (mesh.boxed_bspace_feature(point, border, grid, no_features, evaluator) != full) ++differing;
        }
        EXPECT_EQ(differing, 0) << c.nodes << " nodes, spacings up to " << c.spread;
    }
}

// What a box lists by its rule, from a scan of the whole list at the box's centre c:
// every pair whose grown spacing there is below the smallest (or the default spacing)
// plus sqrt(3) G s, every pair inside the box, the pair of least value (the first of
// equals) and the one it took the lead from as the scan went.
std::vector<int> listed_by_the_rule(const TestMesh& mesh, const LDVector& list, const BoxGrid& grid, int i, int j,
                                    int k) {
    const double growth = 0.25, s = grid.delta;
    const DPoint3 c{grid.origin.x + (i - 0.5) * s, grid.origin.y + (j - 0.5) * s, grid.origin.z + (k - 0.5) * s};
    auto value = [&](int e) { return growth * point_math::distance(mesh.pos[list.first(e)], c) + list.second(e); };
    double least = mesh.default_spacing;
    for (int e = 1; e <= list.count(); ++e)
        if (list.first(e) > 0) least = std::min(least, value(e));
    std::vector<int> listed;
    int holder = 0, runner_up = 0;
    double best = 1e300;
    for (int e = 1; e <= list.count(); ++e) {
        if (list.first(e) <= 0) continue;
        const DPoint3& p = mesh.pos[list.first(e)];
        const bool inside = std::abs(p.x - c.x) <= s / 2 && std::abs(p.y - c.y) <= s / 2 && std::abs(p.z - c.z) <= s / 2;
        if (inside || value(e) < least + std::sqrt(3.0) * growth * s) listed.push_back(e);
        if (value(e) < best) runner_up = holder, holder = e, best = value(e);
    }
    for (int e : {holder, runner_up})
        if (e && std::find(listed.begin(), listed.end(), e) == listed.end()) listed.push_back(e);
    std::sort(listed.begin(), listed.end());
    return listed;
}

// The boxes list exactly what their rule asks for, found without scanning the whole
// list for each box: with the default spacing far above every pair's, with a default
// below them (the least pair then lies beyond the allowance), with pairs repeated at
// one place (ties go to the first) and with list entries of no node.
TEST(BorderBoxes, ListTheirRulesPairs) {
    struct Case {
        const char* what;
        int nodes;
        double spread, default_spacing;
        bool repeats, holes;
    };
    const Case cases[] = {
        {"few pairs, wide spacings", 12, 1.5, 1e37, false, false},
        {"many pairs", 3000, 0.05, 1e37, false, false},
        {"default below the pairs", 200, 0.4, 0.01, false, false},
        {"pairs repeated", 150, 0.2, 1e37, true, false},
        {"entries without a node", 150, 0.2, 1e37, false, true},
    };
    std::mt19937 random(83);
    std::uniform_real_distribution<double> unit(0, 1);
    for (const Case& c : cases) {
        TestMesh mesh;
        mesh.default_spacing = c.default_spacing;
        mesh.borders.Resize(1, 1);
        LDVector& border = mesh.borders[1];
        for (int k = 0; k < c.nodes; ++k) {
            const int n = mesh.new_node(on_box_surface(random), 0);
            const double spacing = c.spread * unit(random) + 0.01;
            border.push(c.holes && k % 7 == 3 ? 0 : n, spacing);
            if (c.repeats && k % 5 == 0) border.push(n, spacing);
        }
        ASSERT_GT(mesh.build_border_boxes(1), 0) << c.what;
        const BoxGrid& grid = mesh.boxes[1];
        int differing = 0;
        for (int i = 1; i <= grid.nx; ++i)
            for (int j = 1; j <= grid.ny; ++j)
                for (int k = 1; k <= grid.nz; ++k) {
                    const LVector& box = grid.box(i, j, k);
                    const std::vector<int> listed(box.begin(), box.end());
                    differing += listed != listed_by_the_rule(mesh, border, grid, i, j, k);
                }
        EXPECT_EQ(differing, 0) << c.what;
    }
}

// A grid without boxes takes the full search; an empty list builds none.
TEST(BorderBoxes, WithoutBoxesTheFullSearch) {
    NoFormulas evaluator;
    const NVector no_features;
    TestMesh mesh;
    mesh.default_spacing = 5;
    mesh.borders.Resize(2, 2);
    mesh.borders[1].push(mesh.new_node(DPoint3{0, 0, 0}, 0), 0.1);
    mesh.borders[1].push(mesh.new_node(DPoint3{3, 0, 0}, 0), 0.5);
    EXPECT_EQ(mesh.build_border_boxes(2), 0);
    EXPECT_FALSE(mesh.borders_boxed);
    BoxGrid unbuilt;
    EXPECT_EQ(mesh.boxed_bspace_feature(DPoint3{2, 0, 0}, mesh.borders[1], unbuilt, no_features, evaluator),
              0.25 * 2 + 0.1);
}

// A grid that gathers more than the point's own box is not a grid of border boxes.
TEST(BorderBoxes, AGridOfWiderReachIsAnInternalFault) {
    NoFormulas evaluator;
    const NVector no_features;
    TestMesh mesh;
    mesh.borders.Resize(1, 1);
    mesh.borders[1].push(mesh.new_node(DPoint3{0, 0, 0}, 0), 0.1);
    BoxGrid grid;
    grid.build(DRect3{0, 0, 0, 4, 4, 4}, 1, 1);
    test_support::LogCapture quiet;
    try {
        mesh.boxed_bspace_feature(DPoint3{2, 2, 2}, mesh.borders[1], grid, no_features, evaluator);
        ADD_FAILURE() << "no error";
    } catch (const RTException& e) {
        EXPECT_NE(std::string(e.message()).find("Too Many Border Boxes"), std::string::npos) << e.message();
    }
}

}  // namespace

// The boxes read in value order stop early; the answer must still be the boxed look-up's
// to the bit: points inside the grid, points beyond it (clamped to an edge box, farther
// from its centre than any inner point), equal spacings (ties everywhere), a default
// spacing below every pair (nothing to read), and boxes read a second time. The order
// sorts the lists of its mesh in place, so the boxed answers come from a second mesh of
// the same pairs whose lists are left as built.
TEST(BorderBoxes, ValueOrderAnswersAsTheBoxes) {
    struct Case {
        int nodes;
        double spread;
        double default_spacing;
    };
    const Case cases[] = {{12, 1.5, 1e37}, {400, 0.3, 1e37}, {2000, 0.05, 1e37}, {300, 0, 1e37}, {200, 0.2, 0.01}};
    std::mt19937 random(20261229);
    std::uniform_real_distribution<double> unit(0, 1), wide(-1, 2);
    NoFormulas evaluator;
    const NVector no_features;
    for (const Case& c : cases) {
        TestMesh ordered_mesh, plain_mesh;
        for (TestMesh* m : {&ordered_mesh, &plain_mesh}) {
            m->default_spacing = c.default_spacing;
            m->borders.Resize(1, 1);
        }
        for (int k = 0; k < c.nodes; ++k) {
            const DPoint3 at = on_box_surface(random);
            const double spacing = c.spread * unit(random);
            for (TestMesh* m : {&ordered_mesh, &plain_mesh}) m->borders[1].push(m->new_node(at, 0), spacing);
        }
        ASSERT_GT(ordered_mesh.build_border_boxes(1), 0);
        ASSERT_GT(plain_mesh.build_border_boxes(1), 0);
        BorderOrder order;
        order.build(ordered_mesh, 1);
        ASSERT_TRUE(order.serves(&ordered_mesh.borders[1], &ordered_mesh.boxes[1]));
        int differing = 0;
        for (int k = 0; k < 4000; ++k) {
            const DPoint3 point = k % 4 == 0 ? DPoint3{wide(random), 2 * wide(random), 0.5 * wide(random)}
                                             : DPoint3{unit(random), 2 * unit(random), 0.5 * unit(random)};
            const double boxed =
                plain_mesh.boxed_bspace_feature(point, plain_mesh.borders[1], plain_mesh.boxes[1], no_features, evaluator);
            const double ordered = features_spacing(ordered_mesh, point, no_features, evaluator,
                                                    order.least(point, ordered_mesh.default_spacing));
            if (ordered != boxed) ++differing;
        }
        EXPECT_EQ(differing, 0) << c.nodes << " nodes, spacings up to " << c.spread;
        // Border nodes moved after the lists were sorted: sorted again, the answers
        // are the boxed look-up's on the moved nodes.
        std::uniform_real_distribution<double> nudge(-0.02, 0.02);
        for (int n = 1; n <= plain_mesh.nnodes; ++n) {
            const DPoint3 by{nudge(random), nudge(random), nudge(random)};
            for (TestMesh* m : {&ordered_mesh, &plain_mesh}) m->pos[n] = point_math::add(m->pos[n], by);
        }
        order.reorder();
        int moved_differing = 0;
        for (int k = 0; k < 1000; ++k) {
            const DPoint3 point{unit(random), 2 * unit(random), 0.5 * unit(random)};
            const double boxed =
                plain_mesh.boxed_bspace_feature(point, plain_mesh.borders[1], plain_mesh.boxes[1], no_features, evaluator);
            if (order.least(point, ordered_mesh.default_spacing) != boxed) ++moved_differing;
        }
        EXPECT_EQ(moved_differing, 0) << c.nodes << " nodes moved";
        order.clear();
        EXPECT_FALSE(order.ready());
    }
}

// A region without border boxes gets no order: the look-ups keep the mesh's own path.
TEST(BorderBoxes, NoValueOrderWithoutBoxes) {
    TestMesh mesh;
    mesh.borders.Resize(2, 2);
    mesh.borders[1].push(mesh.new_node(DPoint3{0, 0, 0}, 0), 0.1);
    BorderOrder order;
    order.build(mesh, 1);
    EXPECT_FALSE(order.ready());
    order.build(mesh, 3);
    EXPECT_FALSE(order.ready());
}
