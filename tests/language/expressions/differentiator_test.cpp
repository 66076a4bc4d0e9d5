// Symbolic differentiation: printed derivatives of the common rules, the pending
// derivatives of nodes that cannot be differentiated, and a soundness check of every
// rule against central differences of the evaluated function at random points.
#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <deque>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "baselib/runtime/text_loc.h"
#include "language/expressions/calculus_fixtures.h"

using namespace tree_test;

namespace {

class Differentiate : public CalculusFixture {};

TEST_F(Differentiate, PrintedDerivativesOfTheCommonRules) {
    struct Case {
        const char* what;
        std::function<Tree*()> make;
        int selector;
        const char* printed;
    };
    const Case cases[] = {
        {"x^3", [] { return pow_int(X(), 3); }, 1, " 3*Sqr(X)"},
        {"x^2", [] { return pow_int(X(), 2); }, 1, " 2*X"},
        {"x^-1", [] { return pow_int(X(), -1); }, 1, "-((X)^-2)"},
        {"exp(2x)", [] { return un(ops::expop, mul(real(2), X())); }, 1, "Exp( 2*X)* 2"},
        {"sin(x) by y", [] { return un(ops::sinop, X()); }, 2, " 0"},
        {"min(x, y)", [] { return bin(ops::minop, X(), Y()); }, 1, "if(X<Y) then( 1) else( 0)"},
        {"x^2 by time", [] { return pow_int(X(), 2); }, kTimeCoordinate, " 0"},
    };
    for (const Case& c : cases) EXPECT_EQ(derivative(c.make(), c.selector), c.printed) << c.what;
}

TEST_F(Differentiate, VariablesBecomeTheirBasisByAVariableAndCarryCoordinateDerivatives) {
    Owned basis = differentiate(u(), -1);
    ASSERT_EQ(basis->op, ops::febasis);
    EXPECT_EQ(basis->index, 11);
    Owned dot = differentiate(leaf(ops::vardot, 1, "u"), -1);
    ASSERT_EQ(dot->op, ops::mulop);
    EXPECT_EQ(dot->left->op, ops::febasis);
    EXPECT_EQ(dot->right->op, ops::dotwate);
    EXPECT_EQ(derivative(u(), -2), " 0");

    // dxx(u) by y: the newest coordinate first.
    Owned tagged = differentiate(u_d(1, 1), 2);
    EXPECT_EQ(tagged->op, ops::varble);
    EXPECT_EQ(tagged->dc1, 2);
    EXPECT_EQ(tagged->dc2, 1);
    EXPECT_EQ(tagged->dc3, 1);
    EXPECT_EQ(error_of([&] { differentiate(u_d(2, 1, 1), 3); }), "TOO MANY DERIVATIVES");
    Owned by_variable(u());
    modifier.tag_deriv(by_variable.get(), -2);
    EXPECT_EQ(by_variable->du1, 2);
    EXPECT_EQ(error_of([&] { modifier.tag_deriv(by_variable.get(), -1); }), "TOO MANY DERIVATIVES");
}

TEST_F(Differentiate, OperatorsWithoutARuleAreRefused) {
    const std::function<Tree*()> refused[] = {
        [] { return bin(ops::ltnop, X(), Y()); },
        [] { return un(ops::cotop, X()); },
        [] { return un(ops::randomf, X()); },
        [] { return bin(ops::muladdop, X(), Y()); },
    };
    for (const auto& make : refused) {
        Tree* t = make();
        t->where = std::make_shared<TextLoc>();
        EXPECT_EQ(error_of([&] { differentiate(t, 1); }), "Can't Differentiate This Function") << notation(t);
    }
}

TEST_F(Differentiate, GradientAndCurvatureOfASurfaceFunction) {
    Owned f(mul(X(), Y()));
    Owned g(modifier.gradient3(f.get()));
    EXPECT_EQ(notation(g.get()), "vector(Y,X, 0)");
    Owned k(modifier.curvature3(g.get()));
    EXPECT_EQ(notation(k.get()), "vector( 0, 1, 0)");
}

TEST_F(Differentiate, DerivTreesAreResolvedTopDown) {
    // dx(x*y) inside a sum: the deriv node is replaced by y.
    Owned t(modifier.differ_tree(add(deriv(mul(X(), Y()), 1), real(3))));
    EXPECT_EQ(notation(t.get()), "Y+ 3");
}

// ---- soundness against central differences ----

constexpr double kStep = 1e-4;
constexpr double kTolerance = 1e-6;

// Random trees over every function with a derivative rule. Arguments of functions with
// a restricted domain are wrapped so that the value exists everywhere.
class DerivativeTrees {
public:
    explicit DerivativeTrees(unsigned seed) : random_(seed) {}

    Tree* make(int depth) {
        if (depth == 0 || chance(0.25)) return terminal();
        switch (pick(6)) {
            case 0: return unary(depth);
            case 1: return unary(depth);
            case 2: return binary(depth);
            case 3: return binary(depth);
            case 4: return special(depth);
            default: return bin(pick_of({ops::addop, ops::subop, ops::mulop}), make(depth - 1), make(depth - 1));
        }
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }
    int pick_of(std::initializer_list<int> ops) { return *(ops.begin() + pick(static_cast<int>(ops.size()))); }

    Tree* terminal() {
        switch (pick(4)) {
            case 0: return real(std::uniform_real_distribution<double>(-2, 2)(random_));
            case 1: return Y();
            default: return X();
        }
    }
    // 1.5 + Sqr(e): positive.
    Tree* positive(int depth) { return add(real(1.5), un(ops::square, make(depth - 1))); }
    // 0.5*Sin(e): inside (-1, 1).
    Tree* bounded(int depth) { return mul(real(0.5), un(ops::sinop, make(depth - 1))); }

    Tree* unary(int depth) {
        switch (pick(28)) {
            case 0: return neg(make(depth - 1));
            case 1: return pow_int(make(depth - 1), 2 + pick(3));
            case 2: return pow_int(positive(depth), -1 - pick(2));
            case 3: return un(ops::square, make(depth - 1));
            case 4: return un(ops::sqrt, positive(depth));
            case 5: return un(ops::abs, make(depth - 1));
            case 6: return un(ops::asinop, bounded(depth));
            case 7: return un(ops::acosop, bounded(depth));
            case 8: return un(ops::atanop, make(depth - 1));
            case 9: return un(ops::sinop, make(depth - 1));
            case 10: return un(ops::cosop, make(depth - 1));
            case 11: return un(ops::tanop, bounded(depth));
            case 12: return un(ops::sinhop, bounded(depth));
            case 13: return un(ops::coshop, bounded(depth));
            case 14: return un(ops::tanhop, make(depth - 1));
            case 15: return un(ops::sechop, make(depth - 1));
            case 16: return un(ops::cothhop, positive(depth));
            case 17: return un(ops::cschop, positive(depth));
            case 18: case 19: case 20: case 21: {
                static constexpr int kBessel[] = {ops::besjop, ops::besyop, ops::besiop, ops::beskop};
                Tree* b = un(kBessel[pick(4)], positive(depth));
                b->index = pick(3);
                return b;
            }
            case 22: return un(ops::erfop, make(depth - 1));
            case 23: return un(ops::erfcop, make(depth - 1));
            case 24: return un(ops::expop, bounded(depth));
            case 25: return un(ops::logop, positive(depth));
            case 26: return un(ops::log10op, positive(depth));
            default: return un(ops::recipop, positive(depth));
        }
    }
    Tree* binary(int depth) {
        switch (pick(8)) {
            case 7: return bin(ops::atan2piop, make(depth - 1), positive(depth));
            case 0: return quo(make(depth - 1), positive(depth));
            case 1: return bin(ops::modop, make(depth - 1), positive(depth));
            case 2: return pow_real(positive(depth), make(depth - 1));
            case 3: return bin(ops::atan2op, make(depth - 1), positive(depth));
            case 4: return bin(ops::minop, make(depth - 1), make(depth - 1));
            case 5: return bin(ops::maxop, make(depth - 1), make(depth - 1));
            // A ramp between t1 < t2 receives (t - t1, t - t2).
            default: {
                Tree* t = make(depth - 1);
                Tree* later = sub(Tree::copy_tree(t), positive(depth));
                return bin(ops::urampf, t, later);
            }
        }
    }
    Tree* special(int depth) {
        switch (pick(5)) {
            case 0: return tri(ops::ifthen, make(depth - 1), make(depth - 1), bin(ops::ltnop, X(), Y()));
            case 1: {
                Tree* f = un(ops::fuzzop, make(depth - 1));
                f->index = 1;
                return f;
            }
            // The band of a smooth bound is a constant: its derivative leaves the band out.
            case 2: return tri(ops::floorop, make(depth - 1), make(depth - 1), real(0.3 + pick(3)));
            case 3: return tri(ops::ceilop, make(depth - 1), make(depth - 1), real(0.3 + pick(3)));
            default: return tri(pick(2) ? ops::swageif : ops::rampif, make(depth - 1), make(depth - 1), bounded(depth));
        }
    }

    std::mt19937 random_;
};

EvalPoint point_at(double x, double y) {
    EvalPoint p;
    p.x[1] = x;
    p.x[2] = y;
    return p;
}

// The central difference along coordinate c, with step h.
double central(const Tree* t, const EvalPoint& p, int c, double h) {
    EvalPoint plus = p, minus = p;
    plus.x[c] += h;
    minus.x[c] -= h;
    return (eval_or_nan(t, plus) - eval_or_nan(t, minus)) / (2 * h);
}

TEST_F(Differentiate, EveryRuleMatchesCentralDifferences) {
    DerivativeTrees trees(20261221);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(-2, 2);
    int compared = 0;
    for (int n = 0; n < 3000; ++n) {
        Owned f(trees.make(3));
        int c = 1 + n % 2;
        Owned d;
        try {
            d = differentiate(Tree::copy_tree(f.get()), c);
        } catch (const RTException& e) {
            ADD_FAILURE() << notation(f.get()) << " raised " << e.message();
            continue;
        }
        for (int k = 0; k < 4; ++k) {
            EvalPoint p = point_at(coordinate(random), coordinate(random));
            double value = eval_or_nan(f.get(), p);
            double fine = central(f.get(), p, c, kStep);
            double coarse = central(f.get(), p, c, 2 * kStep);
            double scale = std::max({1.0, std::fabs(fine), std::fabs(value)});
            // A point near a kink or a jump, where the difference quotient means nothing.
            if (!std::isfinite(fine) || std::fabs(fine - coarse) > 1e-4 * scale) continue;
            // Richardson's extrapolation of the two quotients, exact to fourth order.
            fine = (4 * fine - coarse) / 3;
            double symbolic = eval_or_nan(d.get(), p);
            // Where the function has underflowed (Csch of a large argument), the quotient
            // of its derivative overflows in doubles: no comparison there.
            if (!std::isfinite(symbolic) && std::fabs(value) < 1e-100) continue;
            ++compared;
            EXPECT_NEAR(symbolic, fine, kTolerance * scale)
                << "D" << c << " of " << notation(f.get()) << "\nis " << notation(d.get()) << "\nat (" << p.x[1]
                << ", " << p.x[2] << ")";
        }
    }
    EXPECT_GT(compared, 6000);
}

TEST_F(Differentiate, RadiusAndAngleAboutEitherAxisMatchCentralDifferences) {
    for (int axis : {1, 2}) {
        CoordinateMetric metric;
        metric.family = CoordinateMetric::kCylindrical;
        metric.axis = axis;
        run.metric = &metric;
        // R and PHI about the axis, from the Cartesian point.
        auto at = [axis](double x, double y, double z) {
            EvalPoint p;
            p.x[1] = x;
            p.x[2] = y;
            p.x[3] = z;
            double other = axis == 1 ? y : x;
            p.x[4] = std::hypot(other, z);
            p.x[5] = std::atan2(z, other);
            return p;
        };
        for (int coordinate : {4, 5}) {
            for (int s = 1; s <= 3; ++s) {
                Owned d = differentiate(coord(coordinate), s);
                const double q[3] = {0.7, -1.3, 0.4};
                double plus[3] = {q[0], q[1], q[2]}, minus[3] = {q[0], q[1], q[2]};
                plus[s - 1] += kStep;
                minus[s - 1] -= kStep;
                double fd = (at(plus[0], plus[1], plus[2]).x[coordinate] - at(minus[0], minus[1], minus[2]).x[coordinate]) /
                            (2 * kStep);
                EXPECT_NEAR(eval_or_nan(d.get(), at(q[0], q[1], q[2])), fd, kTolerance)
                    << "axis " << axis << " coordinate " << coordinate << " by " << s << ": " << notation(d.get());
            }
        }
    }
    run.metric = nullptr;
}

}  // namespace

namespace {

class DifferentiateTables : public Differentiate {
protected:
    int define(const char* name, Tree* definition) {
        symbols.emplace_back(name, ParameterSymbol::plain);
        int number = list.add(&symbols.back());
        list.define(number, 0, 0, definition);
        return number;
    }
    void set_tables(std::vector<std::array<int, 3>> codes) {
        auto tables = std::make_unique<FakeTables>();
        tables->codes = std::move(codes);
        list.set_tables(std::move(tables));
    }
    std::deque<FakeSymbol> symbols;
};

TEST_F(DifferentiateTables, TableValuesCarryOneTaggedCopyPerArgument) {
    int p = define("P", mul(X(), Y()));
    // Table 1 of (x, y); table 2 of the parameter P.
    set_tables({{1, 2, 0}, {kTableParameterBase + p, 0, 0}});
    Owned by_x = differentiate(leaf(ops::tableval, 1, "T"), 1);
    ASSERT_EQ(by_x->op, ops::tableval);
    EXPECT_EQ(by_x->dc1, 1);
    // By the parameter argument: the tagged copy times D_x P = Y.
    Owned through = differentiate(leaf(ops::tableval, 2, "T"), 1);
    ASSERT_EQ(through->op, ops::mulop);
    EXPECT_EQ(through->left->op, ops::tableval);
    EXPECT_EQ(through->left->dc1, 1);
    EXPECT_EQ(notation(through->right), "Y");
    // A value carrying a second derivative already differentiates to 0.
    Tree* second = leaf(ops::tableval, 1, "T");
    second->dc1 = 1;
    second->dc2 = 2;
    EXPECT_EQ(derivative(second, 1), " 0");
}

}  // namespace

namespace {

// The derivative of the derivative form of Fuzz, against central differences of its
// evaluated value, for the smooth step (index 1) and the clamped one (index 0, whose
// form carries the factor 8 of its narrower band).
TEST_F(Differentiate, DerivativeFormsOfFuzzMatchCentralDifferences) {
    for (int index : {1, 0}) {
        Tree* form = bin(ops::fuzzdif, mul(real(0.1), X()), un(ops::sinop, X()));
        form->index = index;
        Owned f(form);
        Owned d = differentiate(Tree::copy_tree(f.get()), 1);
        for (double x : {-0.7, 0.2, 0.9}) {
            EvalPoint p = point_at(x, 0);
            double fd = (4 * central(f.get(), p, 1, kStep) - central(f.get(), p, 1, 2 * kStep)) / 3;
            EXPECT_NEAR(eval_or_nan(d.get(), p), fd, kTolerance * std::max(1.0, std::fabs(fd)))
                << "index " << index << " at " << x << ": " << notation(d.get());
        }
    }
}

TEST_F(Differentiate, VectorsAndProductsOfVectors) {
    // By a variable, every component; by a coordinate through the vector derivative.
    EXPECT_EQ(derivative(vec(mul(u(), X()), v(), zero()), -1), "vector(Beta*X, 0, 0)");
    // The vector derivative leaves deriv nodes on the components, which differ_tree
    // resolves.
    Owned by_x = differentiate(vec(mul(X(), Y()), Y(), zero()), 1);
    EXPECT_EQ(notation(by_x.get()), "vector(DX(X*Y), 0, 0)");
    EXPECT_EQ(notation(Owned(modifier.differ_tree(by_x.release())).get()), "vector(Y, 0, 0)");
    // D(a.b) = a.Db + Da.b.
    Owned dot = differentiate(bin(ops::vdot, vec(X(), Y(), zero()), vec(X(), X(), zero())), 1);
    EvalPoint p = point_at(0.4, -1.1);
    // a.b = x^2 + x y: the derivative is 2x + y.
    EXPECT_NEAR(eval_or_nan(dot.get(), p), 2 * 0.4 - 1.1, 1e-12) << notation(dot.get());
}

}  // namespace
