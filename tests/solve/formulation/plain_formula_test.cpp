// Compiled plain formulas: their values are the evaluator's to the last bit, the points
// the evaluator treats its own way are left to it (with its status bits and errors),
// trees beyond plain arithmetic stay with the tree walk, and the batch and vector forms
// agree with single points. Trees are built by hand as the analysis leaves them.
#include "solve/formulation/plain_formula.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "baselib/runtime/bstring.h"
#include "language/expressions/tree.h"
#include "run/pde_data.h"
#include "solve/formulation/evaluator.h"
#include "support/capture.h"
#include "support/tree_builders.h"

namespace {

using tree_build::Owned;
using tree_build::num;
using tree_build::leaf;
using tree_build::un;
using tree_build::bin;

Tree* X() { return leaf(ops::coordop, 1); }
Tree* Y() { return leaf(ops::coordop, 2); }
Tree* Z() { return leaf(ops::coordop, 3); }
Tree* vec(Tree* a, Tree* b, Tree* c) {
    Tree* t = Tree::new_node(a, ops::vector);
    t->right = b;
    t->extra = c;
    t->valclass = vclass::Vector;
    return t;
}
// z - (0.2 (x^2 + y^2) + 0.1), the curved surface as the analysis leaves it.
Tree* bowl() {
    return bin(ops::subop, Z(),
               bin(ops::addop, bin(ops::mulop, num(0.2), bin(ops::addop, un(ops::square, X()), un(ops::square, Y()))),
                   num(0.1)));
}

bool same_bits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

const DPoint3 kPoints[] = {{0.3, 0.7, 0.25}, {-1.5, 2.25, -0.125}, {1e-3, -7.3, 11}, {0, 0, 0}, {123.456, 1e-8, -3}};

// A run context of no job; its construction binds the calling thread's pool to it.
class PlainFormulas : public testing::Test {
protected:
    PDEData run{nullptr, BString("job"), BString(""), 1, false};
};

TEST_F(PlainFormulas, CompiledValuesAreTheEvaluatorsToTheBit) {
    struct Case {
        const char* text;
        std::function<Tree*()> tree;
    };
    const Case cases[] = {
        {"the curved surface", bowl},
        {"a constant", [] { return num(0.1); }},
        {"zero", [] { return leaf(ops::realzero); }},
        {"-(0.4 x)", [] { return un(ops::negateop, bin(ops::mulop, num(0.4), X())); }},
        {"x^3 y^-2 as integer powers", [] { return bin(ops::mulop, un(ops::intpower, X(), 3), un(ops::intpower, Y(), -2)); }},
        {"(x - y)/(z + 0.3)", [] { return bin(ops::divop, bin(ops::subop, X(), Y()), bin(ops::addop, Z(), num(0.3))); }},
        {"0/0 at the origin", [] { return bin(ops::divop, X(), Y()); }},
        {"(x^2 + 1)^1.5", [] { return bin(ops::powerop, bin(ops::addop, un(ops::square, X()), num(1)), num(1.5)); }},
        {"y^3 by the power operator", [] { return bin(ops::powerop, Y(), num(3)); }},
        {"(x y)^0.5 where the base is zero", [] { return bin(ops::powerop, bin(ops::mulop, X(), num(0)), num(0.5)); }},
        {"a unary node without its leaf", [] { return un(ops::negateop, nullptr); }},
    };
    for (const Case& c : cases) {
        Owned tree(c.tree());
        PlainFormula formula;
        ASSERT_TRUE(formula.compile(tree.get())) << c.text;
        EvaluatorScope taken(-1);
        Evaluator& e = taken.get();
        e.unload_cell();
        for (const DPoint3& p : kPoints) {
            const double expected = e.eval_root_p3(tree.get(), p);
            double value = 0;
            ASSERT_TRUE(formula.value(p, value)) << c.text;
            EXPECT_TRUE(same_bits(value, expected)) << c.text << " at (" << p.x << "," << p.y << "," << p.z << "): "
                                                    << value << " against " << expected;
        }
    }
}

// A divisor too small for its numerator, a negative power of zero and a fractional
// power of a negative number: the compiled form refuses them, and under a table the
// evaluator still gives its own value, status bits and errors.
TEST_F(PlainFormulas, PointsTheEvaluatorTreatsItsOwnWayAreLeftToIt) {
    struct Case {
        const char* text;
        std::function<Tree*()> tree;
        DPoint3 at;
        const char* message;
        uint8_t status;
    };
    const Case cases[] = {
        {"1/x at 1e-310", [] { return bin(ops::divop, num(1), X()); }, {1e-310, 0, 0}, "", Evaluator::kTinyDivisor},
        {"x^-1 at 0", [] { return bin(ops::powerop, X(), num(-1)); }, {0, 0, 0}, "Negative Power of Zero", 0},
        {"x^0.5 at -2", [] { return bin(ops::powerop, X(), num(0.5)); }, {-2, 0, 0}, "", 0},
    };
    run.divtrap = false;
    for (const Case& c : cases) {
        Owned tree(c.tree());
        PlainFormula formula;
        ASSERT_TRUE(formula.compile(tree.get())) << c.text;
        double value = 0;
        EXPECT_FALSE(formula.value(c.at, value)) << c.text;
        EXPECT_FALSE(formula.values(&c.at, &value, 1)) << c.text;

        EvaluatorScope taken(-1);
        Evaluator& e = taken.get();
        e.unload_cell();
        auto evaluate = [&](double& out) {
            e.status = 0;
            e.fractional_powers = 0;
            return test_support::raised_by([&] { out = e.eval_root_p3(tree.get(), c.at); });
        };
        double plain = 0, fast = 0;
        const std::string message = evaluate(plain);
        const uint8_t status = e.status;
        PlainFormulaTable table;
        table.add(tree.get());
        ASSERT_NE(table.scalar(tree.get()), nullptr) << c.text;
        PlainFormulaScope scope(e, table);
        EXPECT_EQ(evaluate(fast), message) << c.text;
        EXPECT_NE(message.find(c.message), std::string::npos) << c.text << ": " << message;
        EXPECT_EQ(e.status, status) << c.text;
        EXPECT_EQ(status, c.status) << c.text;
        EXPECT_TRUE(same_bits(fast, plain)) << c.text;
    }
}

TEST_F(PlainFormulas, TreesBeyondPlainArithmeticStayWithTheTreeWalk) {
    struct Case {
        const char* text;
        std::function<Tree*()> tree;
    };
    const Case cases[] = {
        {"sin(x)", [] { return un(ops::sinop, X()); }},
        {"x + sqrt(y)", [] { return bin(ops::addop, X(), un(ops::sqrt, Y())); }},
        {"a definition", [] { return leaf(ops::param, 1); }},
        {"the time", [] { return leaf(ops::coordop, 6); }},
        {"a field value", [] { return leaf(ops::varble, 1); }},
        {"a vector", [] { return vec(X(), Y(), Z()); }},
    };
    for (const Case& c : cases) {
        Owned tree(c.tree());
        PlainFormula formula;
        EXPECT_FALSE(formula.compile(tree.get())) << c.text;
        EXPECT_TRUE(formula.empty()) << c.text;
        double value = 0;
        EXPECT_FALSE(formula.value(kPoints[0], value)) << c.text;
        PlainFormulaTable table;
        table.add(tree.get());
        EXPECT_EQ(table.scalar(tree.get()), nullptr) << c.text;
    }
    // A tree too long for the slots is refused, not cut short.
    Tree* sum = X();
    for (int k = 0; k < PlainFormula::kMaxSlots; ++k) sum = bin(ops::addop, sum, Y());
    Owned long_tree(sum);
    PlainFormula formula;
    EXPECT_FALSE(formula.compile(long_tree.get()));
}

// Batches of every length up to past two lane groups, the gradient as one vector, and
// the evaluator's entries with a table lent against the same entries without it.
TEST_F(PlainFormulas, BatchesAndVectorsAgreeWithSinglePoints) {
    Owned surface(bowl());
    Owned gradient(vec(un(ops::negateop, bin(ops::mulop, num(0.4), X())),
                       un(ops::negateop, bin(ops::mulop, num(0.4), Y())), num(1)));
    PlainFormula formula;
    ASSERT_TRUE(formula.compile(surface.get()));
    std::vector<DPoint3> points;
    for (int i = 0; i < 2 * PlainFormula::kLanes + 3; ++i) points.push_back(DPoint3{0.1 * i - 0.7, 0.37 * i, 0.05 * i});
    for (int count = 0; count <= static_cast<int>(points.size()); ++count) {
        std::vector<double> batch(count + 1, -1);
        ASSERT_TRUE(formula.values(points.data(), batch.data(), count)) << count;
        for (int i = 0; i < count; ++i) {
            double single = 0;
            ASSERT_TRUE(formula.value(points[i], single));
            EXPECT_TRUE(same_bits(batch[i], single)) << "point " << i << " of " << count;
        }
        EXPECT_EQ(batch[count], -1) << "written past the batch of " << count;
    }

    EvaluatorScope taken(-1);
    Evaluator& e = taken.get();
    e.unload_cell();
    std::vector<DPoint2> plan;
    for (const DPoint3& p : points) plan.push_back(DPoint2{p.x, p.y});
    const int n = static_cast<int>(points.size());
    auto entries = [&](std::vector<double>& values, std::vector<DPoint3>& gradients) {
        values.assign(3 * n, 0);
        gradients.assign(n, DPoint3{});
        e.eval_root_p2_each(surface.get(), plan.data(), values.data(), n);
        e.eval_root_p3_each(surface.get(), points.data(), values.data() + n, n);
        for (int i = 0; i < n; ++i) {
            values[2 * n + i] = e.eval_root_p2(surface.get(), plan[i]);
            EXPECT_EQ(e.eval_vec_root_p(gradients[i], gradient.get(), points[i]), vclass::Vector);
        }
    };
    std::vector<double> walked, compiled;
    std::vector<DPoint3> walked_gradients, compiled_gradients;
    entries(walked, walked_gradients);
    PlainFormulaTable table;
    table.add(surface.get());
    table.add_vector(gradient.get());
    ASSERT_NE(table.vector(gradient.get()), nullptr);
    ASSERT_NE(table.scalar(gradient->left), nullptr);
    {
        PlainFormulaScope scope(e, table);
        EXPECT_EQ(e.plain_formulas, &table);
        entries(compiled, compiled_gradients);
    }
    EXPECT_EQ(e.plain_formulas, nullptr);
    for (int i = 0; i < 3 * n; ++i) EXPECT_TRUE(same_bits(compiled[i], walked[i])) << "value " << i;
    for (int i = 0; i < n; ++i) {
        EXPECT_TRUE(same_bits(compiled_gradients[i].x, walked_gradients[i].x)) << "gradient " << i;
        EXPECT_TRUE(same_bits(compiled_gradients[i].y, walked_gradients[i].y)) << "gradient " << i;
        EXPECT_TRUE(same_bits(compiled_gradients[i].z, walked_gradients[i].z)) << "gradient " << i;
    }
}

// A batch of plan points gives what the same points at height 0 give, whatever its
// length, and writes nothing past it; a point refused in the batch refuses it.
TEST_F(PlainFormulas, PlanPointsAreThePointsAtHeightZero) {
    Owned surface(bowl());
    PlainFormula formula;
    ASSERT_TRUE(formula.compile(surface.get()));
    std::vector<DPoint2> plan;
    std::vector<DPoint3> level;
    for (int i = 0; i < 2 * PlainFormula::kLanes + 3; ++i) {
        plan.push_back(DPoint2{0.3 * i - 1.1, 0.7 - 0.2 * i});
        level.push_back(DPoint3{plan.back().x, plan.back().y, 0});
    }
    for (int count = 0; count <= static_cast<int>(plan.size()); ++count) {
        std::vector<double> from_plan(count + 1, -1), from_level(count + 1, -1);
        ASSERT_TRUE(formula.values(plan.data(), from_plan.data(), count)) << count;
        ASSERT_TRUE(formula.values(level.data(), from_level.data(), count)) << count;
        for (int i = 0; i < count; ++i) EXPECT_TRUE(same_bits(from_plan[i], from_level[i])) << i << " of " << count;
        EXPECT_EQ(from_plan[count], -1) << "written past the batch of " << count;
    }
    // x / (y - 0.5) at y = 0.5 in the middle of a batch: a divisor the evaluator treats itself.
    Owned quotient(bin(ops::divop, X(), bin(ops::subop, Y(), num(0.5))));
    PlainFormula refusing;
    ASSERT_TRUE(refusing.compile(quotient.get()));
    const DPoint2 points[] = {{0, 0}, {2, 0}, {1, 0.5}, {3, 1}};
    double values[4];
    EXPECT_TRUE(refusing.values(points, values, 2));
    EXPECT_FALSE(refusing.values(points, values, 4)) << "1 / 0 is left to the evaluator";
}

}  // namespace
