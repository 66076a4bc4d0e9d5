// Domain::push_to_surface, the projection every new front node goes through: a point on
// the surface stays, a point off it moves along the unit gradient onto it, a surface
// that never changes sign along the gradient gives the vertical correction, and a
// gradient that cannot be computed near the point is an error naming the point. The
// wall over a cubic edge is such a surface too.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "geometry/domain/domain.h"
#include "geometry/domain/edges.h"
#include "language/expressions/modifier.h"
#include "language/expressions/tree.h"
#include "run/pde_data.h"
#include "solve/formulation/evaluator.h"
#include "solve/formulation/plain_formula.h"
#include "support/capture.h"
#include "support/tree_builders.h"

namespace {

using tree_build::Owned;
using tree_build::num;
using tree_build::bin;

Tree* coord(int axis) {
    Tree* t = Tree::allocate();
    t->CoordTag(axis);
    return t;
}
Tree* vec(Tree* a, Tree* b, Tree* c) {
    Tree* t = bin(ops::vector, a, b);
    t->extra = c;
    t->valclass = vclass::Vector;
    return t;
}

// A node of the wall operators over a cubic record, which the node does not own.
Tree* wall(int op, const CubicRecord* cubic) {
    Tree* t = Tree::allocate();
    t->init(op);
    t->cubicp = const_cast<CubicRecord*>(cubic);
    t->valclass = op == ops::cubicg ? vclass::Vector : vclass::Scalar;
    return t;
}

class SurfacePush : public testing::Test {
protected:
    // The point after the push onto F (gradient grad, or F's own), or what it raised.
    std::string push(DPoint3& point, Tree* f, Tree* grad, double scale) {
        Owned surface(f);
        Owned gradient(grad ? grad : analysis.gradient3(f));
        EvaluatorScope taken(-1);
        Evaluator& e = taken.get();
        e.unload_cell();
        return test_support::raised_by([&] { domain.push_to_surface(point, f, gradient.get(), e, scale); });
    }

    std::unique_ptr<PDEData> run = std::make_unique<PDEData>(nullptr, BString("push"), BString("/tmp/"), 1, true);
    Domain domain{run.get()};
    Modifier analysis{nullptr, 0, 0};
};

TEST_F(SurfacePush, PointsMoveAlongTheGradientOntoTheSurface) {
    struct Case {
        const char* what;
        DPoint3 start;
        Tree* f;
        DPoint3 end;
    };
    const Case cases[] = {
        {"on the plane z = 0", {0.3, 0.4, 0}, coord(3), {0.3, 0.4, 0}},
        {"above the patch z = 0.25", {0.3, 0.4, 2}, bin(ops::subop, coord(3), num(0.25)), {0.3, 0.4, 0.25}},
        {"below the patch z = 0.25", {0.3, 0.4, -1}, bin(ops::subop, coord(3), num(0.25)), {0.3, 0.4, 0.25}},
        {"beside the unit cylinder",
         {2, 0, 0.5},
         bin(ops::subop, bin(ops::addop, bin(ops::mulop, coord(1), coord(1)), bin(ops::mulop, coord(2), coord(2))),
             num(1)),
         {1, 0, 0.5}},
    };
    for (const Case& c : cases) {
        DPoint3 p = c.start;
        EXPECT_EQ(push(p, c.f, nullptr, 1), "") << c.what;
        EXPECT_NEAR(p.x, c.end.x, 1e-7) << c.what;
        EXPECT_NEAR(p.y, c.end.y, 1e-7) << c.what;
        EXPECT_NEAR(p.z, c.end.z, 1e-7) << c.what;
    }
    DPoint3 p{0.3, 0.4, 0};
    push(p, coord(3), nullptr, 1);
    EXPECT_EQ(p.z, 0) << "a point on the surface does not move at all";
}

// F = z^2 + 1 never changes sign: after 13 trials, the last at 0.001 * (-2)^12 = 4.096
// along the gradient, z takes the correction z - F there.
TEST_F(SurfacePush, ThirteenTrialsWithoutASignChangeEndInTheVerticalCorrection) {
    DPoint3 p{0, 0, 1};
    Tree* f = bin(ops::addop, bin(ops::mulop, coord(3), coord(3)), num(1));
    EXPECT_EQ(push(p, f, nullptr, 1), "");
    double z = 1 + 4.096;
    EXPECT_DOUBLE_EQ(p.z, z - (z * z + 1));
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
}

// A wall F = (x^2 + y^2 - 1)/2 has no vertical correction to fall back on: a point near
// the circle brackets within the first 13 trials (at trial 10, 0.0512 back), one at half
// the radius only at trial 15 (1.6384 out), and both end on the circle at their height.
TEST_F(SurfacePush, APointBesideAWallEndsOnItAtItsOwnHeight) {
    struct Case {
        const char* what;
        DPoint3 start;
    };
    const Case cases[] = {
        {"just outside the circle", {1.05, 0, 0.5}},
        {"at half the radius", {0.5, 0, 0.5}},
    };
    for (const Case& c : cases) {
        Tree* f = bin(ops::mulop, num(0.5),
                      bin(ops::subop, bin(ops::addop, bin(ops::mulop, coord(1), coord(1)), bin(ops::mulop, coord(2), coord(2))),
                          num(1)));
        DPoint3 p = c.start;
        EXPECT_EQ(push(p, f, nullptr, 0.1), "") << c.what;
        EXPECT_NEAR(std::hypot(p.x, p.y), 1, 1e-8) << c.what;
        EXPECT_EQ(p.y, 0) << c.what;
        EXPECT_EQ(p.z, 0.5) << c.what;
    }
}

// The wall over a cubic edge, the arch y = 4x(1 - x) from (0,0) to (1,0) (end second
// derivatives (0,-8), span 1): F is the distance from the curve, positive on the side
// its normal (tangent y, -tangent x) points to, as the wall of a line is, and its
// gradient is that normal at the nearest curve point, so that the two agree.
TEST_F(SurfacePush, TheWallOfACubicEdgeIsTheDistanceFromItsCurve) {
    CubicRecord arch;
    arch.set({0, 0}, {1, 0}, {0, -8}, {0, -8}, 1);
    const DPoint3 slope{2.4 / 2.6, -1 / 2.6, 0};   // the normal where the tangent is (1, 2.4)
    struct Case {
        const char* what;
        DPoint3 at;
        double f;
        DPoint3 gradient;
    };
    const Case cases[] = {
        {"the top of the arch", {0.5, 1, 0.3}, 0, {0, -1, 0}},
        {"above the top", {0.5, 2, 0.3}, -1, {0, -1, 0}},
        {"below the top", {0.5, 0.95, 0}, 0.05, {0, -1, 0}},
        {"on the side", {0.2, 0.64, 0}, 0, slope},
        {"off the side along its normal", {0.2 + 0.1 * slope.x, 0.64 + 0.1 * slope.y, 0}, 0.1, slope},
    };
    Owned f(wall(ops::cubicf, &arch)), g(wall(ops::cubicg, &arch));
    EvaluatorScope taken(-1);
    Evaluator& e = taken.get();
    e.unload_cell();
    const double h = 1e-3;
    const double near = 1e-7;   // the nearest curve point is searched to about this
    for (const Case& c : cases) {
        EXPECT_NEAR(e.eval_root_p3(f.get(), c.at), c.f, near) << c.what;
        DPoint3 n;
        EXPECT_EQ(e.eval_vec_root_p(n, g.get(), c.at), vclass::Vector);
        EXPECT_NEAR(n.x, c.gradient.x, near) << c.what;
        EXPECT_NEAR(n.y, c.gradient.y, near) << c.what;
        EXPECT_EQ(n.z, 0) << c.what;
        if (c.f == 0) continue;   // F has a kink only on the curve itself
        auto at = [&](double dx, double dy) { return e.eval_root_p3(f.get(), {c.at.x + dx, c.at.y + dy, c.at.z}); };
        EXPECT_NEAR((at(h, 0) - at(-h, 0)) / (2 * h), n.x, 1e-4) << c.what << ": the slope of F";
        EXPECT_NEAR((at(0, h) - at(0, -h)) / (2 * h), n.y, 1e-4) << c.what << ": the slope of F";
    }
    // A point beside the wall is put back onto the arch's top.
    for (double y : {2.0, 0.95}) {
        DPoint3 p{0.5, y, 0.3};
        EXPECT_EQ(push(p, wall(ops::cubicf, &arch), wall(ops::cubicg, &arch), 1), "") << y;
        EXPECT_NEAR(p.x, 0.5, 1e-7) << y;
        EXPECT_NEAR(p.y, 1, 1e-7) << y;
        EXPECT_EQ(p.z, 0.3) << y;
    }
    // A node without its record is not one the evaluator knows.
    for (int op : {ops::cubicf, ops::cubicg}) {
        Owned bare(wall(op, nullptr));
        DPoint3 v;
        std::string message = test_support::raised_by([&] {
            if (op == ops::cubicf) e.eval_root_p3(bare.get(), {0, 0, 0});
            else e.eval_vec_root_p(v, bare.get(), {0, 0, 0});
        });
        EXPECT_NE(message.find("an ILLEGAL OPERATOR"), std::string::npos) << message;
    }
}

TEST_F(SurfacePush, AGradientThatCannotBeHadIsAnError) {
    DPoint3 p{0.5, 0.5, 0};
    // sqrt(x - 1000) has no value anywhere near the point.
    Tree* grad = vec(num(0), num(0), Tree::new_node(bin(ops::subop, coord(1), num(1000)), ops::sqrt));
    std::string message = push(p, coord(3), grad, 1);
    EXPECT_NE(message.find("Surface gradient is not computable near (0.5,0.5,0)"), std::string::npos) << message;
    DPoint3 q{0.5, 0.5, 0};
    message = push(q, coord(3), num(1), 1);
    EXPECT_NE(message.find("Bad Gradient"), std::string::npos) << message;
}

// A surface mesh lends the evaluator its surfaces compiled, and most pushes then take
// the compiled values without the evaluator: the point must end where the tree walk
// puts it, to the last bit, whether the Newton step lands (a patch, the bowl), the point
// is already on the surface, or the full search runs (the wall near and far, a surface
// that never changes sign).
TEST_F(SurfacePush, ACompiledSurfaceEndsThePointWhereTheTreeWalkDoes) {
    auto square = [](int axis) { return bin(ops::mulop, coord(axis), coord(axis)); };
    struct Case {
        const char* what;
        DPoint3 start;
        std::function<Tree*()> f;
        double scale;
    };
    const Case cases[] = {
        {"above the patch z = 0.25", {0.3, 0.4, 2}, [] { return bin(ops::subop, coord(3), num(0.25)); }, 1},
        {"on the plane z = 0", {0.3, 0.4, 0}, [] { return coord(3); }, 1},
        {"just above the bowl",
         {0.3, 0.4, 0.16},
         [&] {
             return bin(ops::subop, coord(3),
                        bin(ops::addop, bin(ops::mulop, num(0.2), bin(ops::addop, square(1), square(2))), num(0.1)));
         },
         0.05},
        {"just outside the wall", {1.05, 0, 0.5}, [&] { return bin(ops::subop, bin(ops::addop, square(1), square(2)), num(1)); }, 0.1},
        {"at half the wall's radius", {0.5, 0, 0.5}, [&] { return bin(ops::subop, bin(ops::addop, square(1), square(2)), num(1)); }, 0.1},
        {"off a surface without a sign change", {0, 0, 1}, [&] { return bin(ops::addop, square(3), num(1)); }, 1},
    };
    for (const Case& c : cases) {
        Owned f(c.f());
        Owned gradient(analysis.gradient3(f.get()));
        EvaluatorScope taken(-1);
        Evaluator& e = taken.get();
        e.unload_cell();
        DPoint3 walked = c.start, compiled = c.start;
        domain.push_to_surface(walked, f.get(), gradient.get(), e, c.scale);
        PlainFormulaTable table;
        table.add(f.get());
        table.add_vector(gradient.get());
        ASSERT_NE(table.scalar(f.get()), nullptr) << c.what;
        ASSERT_NE(table.vector(gradient.get()), nullptr) << c.what;
        {
            PlainFormulaScope fast(e, table);
            domain.push_to_surface(compiled, f.get(), gradient.get(), e, c.scale);
        }
        EXPECT_EQ(compiled.x, walked.x) << c.what;
        EXPECT_EQ(compiled.y, walked.y) << c.what;
        EXPECT_EQ(compiled.z, walked.z) << c.what;
    }
}

}  // namespace
