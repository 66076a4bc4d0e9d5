// The curvature limit of a size on a surface of a layered domain: a cell may turn
// through at most GRIDARC (25 degrees here) of the surface, so the size is held to the
// arc over the largest curvature across the point, the curvature along a direction
// being the surface's bend over the slope factor (1 + slope^2)^1.5. The same sizes come
// out whether the surface's trees are walked or compiled for the mesher.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>

#include "front_fixtures.h"
#include "language/expressions/tree.h"
#include "solve/formulation/plain_formula.h"
#include "support/tree_builders.h"

namespace {

using tree_build::Owned;
using tree_build::num;
using tree_build::bin;
using tree_build::coordinate;

const double kArc = 25 * std::numbers::pi / 180;

// z = 0.5 x^2: curvature 1 across x = 0, where the surface is level; above x = 1 the
// slope is 1, the bend across x is 1 over 2^1.5, and along y it does not bend.
TEST(SheetFront, TheSizeIsHeldToTheArcOverTheLargestCurvature) {
    struct Case {
        const char* text;
        DPoint3 at;
        double size, limited;
    };
    const Case cases[] = {
        {"level, a size that turns too far", {0, 0.5, 0}, 2, kArc},
        {"level, a size within the arc", {0, 0.5, 0}, 0.3, 0.3},
        {"sloped, a size that turns too far", {1, 0.5, 0.5}, 2, kArc * std::pow(2, 1.5)},
        {"sloped, within the arc only by the slope factor", {1, 0.5, 0.5}, 1, 1},
    };
    front_test::PlaneFront p(0.1);
    Owned surface(bin(ops::subop, coordinate(3), bin(ops::mulop, num(0.5), bin(ops::mulop, coordinate(1), coordinate(1)))));
    Owned gradient(Tree::new_node(bin(ops::mulop, num(-1), coordinate(1)), ops::vector));
    gradient->right = num(0);
    gradient->extra = num(1);
    gradient->valclass = vclass::Vector;
    p.mesher->surface_fn = surface.get();
    p.mesher->surface_grad = gradient.get();
    PlainFormulaTable table;
    table.add(surface.get());
    table.add_vector(gradient.get());
    ASSERT_NE(table.scalar(surface.get()), nullptr);
    ASSERT_NE(table.vector(gradient.get()), nullptr);
    for (const Case& c : cases) {
        double walked = c.size, compiled = c.size;
        ASSERT_TRUE(p.mesher->local_curvature_limit(walked, c.at, p.evaluator)) << c.text;
        {
            PlainFormulaScope fast(p.evaluator, table);
            ASSERT_TRUE(p.mesher->local_curvature_limit(compiled, c.at, p.evaluator)) << c.text;
        }
        EXPECT_NEAR(walked, c.limited, 1e-6 * c.limited) << c.text;
        EXPECT_EQ(std::bit_cast<uint64_t>(compiled), std::bit_cast<uint64_t>(walked)) << c.text;
    }
}

}  // namespace
