// The border boxes of the 3D spacing look-ups against the full search of the border
// list: a box lists every pair that can give the smallest spacing somewhere in it, so
// the boxed answer is the full search's to the bit at any point of the grid.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "baselib/runtime/rt_exception.h"
#include "geometry/domain/plan_evaluator.h"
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
