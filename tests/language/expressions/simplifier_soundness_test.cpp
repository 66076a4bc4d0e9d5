// Soundness of the simplifier: random small trees over + - * / ^ Sqr Sqrt Exp Ln Sin
// Cos of a few variables and coordinates are simplified, and the input and the result
// are evaluated at random points. Wherever the input has a value, the result must have
// the same one (relative 1e-10); a tree whose simplification raises must have no value
// anywhere. Each result must also be a fixed point: simplifying it again changes
// nothing. The evaluator here is the test's own and follows the run-time evaluator's
// values, errors included (DIVTRAP on).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "baselib/runtime/numeric_helpers.h"
#include "baselib/runtime/rt_exception.h"
#include "language/expressions/simplifier_fixtures.h"
#include "support/capture.h"

using namespace tree_test;

namespace {

constexpr int kVariables = 3;     // u, v, w: varble 1 to 3
constexpr int kCoordinates = 2;   // X, Y: coordop 1 and 2
constexpr int kPoints = 12;
constexpr double kTolerance = 1e-10;
constexpr double kConditionLimit = 1e-6;

struct Point {
    double variable[kVariables + 1];
    double coordinate[kCoordinates + 1];
};

// A value and a bound on the rounding error it carries: the first-order running error
// of the operations that computed it, each rounding to within one unit (two for the
// library functions) of the last place.
struct Value {
    double v = 0;
    double error = 0;
};

constexpr double kUnit = 0x1p-53;

Value rounded(double v, double propagated, double units = 1) {
    return {v, propagated + units * kUnit * std::fabs(v)};
}

// The value of a tree at a point, or none where the evaluator raises or warns.
class TestEvaluator {
public:
    explicit TestEvaluator(const Point& p) : p_(p) {}

    std::optional<Value> eval(const Tree* t) {
        Value v;
        if (!value_of_leaf(t, v)) return std::nullopt;
        return v;
    }
    // The evaluation met 0/0, which the evaluator makes 0 while the simplifier, by its
    // rules, takes a/a for 1 and raises for a/0 whatever a is; or it decided one of the
    // evaluator's tests (a power of a negative base at an integer exponent, the DIVTRAP
    // threshold, the Exp limit, the sign of a Ln argument) on an operand closer to the
    // edge than its rounding error, where a rewritten tree may rightly fall either way.
    bool exempt() const { return zero_over_zero_ || undecided_; }

private:
    bool value(const Tree* t, Value& out) {
        Value a, b;
        if (t->nleaf >= 1 && !value_of_leaf(t->left, a)) return false;
        if (t->nleaf >= 2 && !value_of_leaf(t->right, b)) return false;
        double x = a.v, y = b.v;
        switch (t->op) {
            case ops::realzero: out = {0, 0}; return true;
            case ops::realval: out = {t->val, 0}; return true;
            case ops::varble: out = {p_.variable[t->index], 0}; return true;
            case ops::coordop: out = {p_.coordinate[t->index], 0}; return true;
            case ops::negateop: out = {-x, a.error}; return true;
            case ops::square: out = rounded(x * x, 2 * std::fabs(x) * a.error); return true;
            // A negative argument gives -sqrt(|x|) and a status bit, not an error.
            case ops::sqrt: {
                double r = x < 0 ? -std::sqrt(-x) : std::sqrt(x);
                out = rounded(r, r == 0 ? std::sqrt(a.error) : a.error / (2 * std::fabs(r)));
                return true;
            }
            case ops::abs: out = {std::fabs(x), a.error}; return true;
            case ops::sinop: out = rounded(std::sin(x), a.error, 2); return true;
            case ops::cosop: out = rounded(std::cos(x), a.error, 2); return true;
            case ops::expop: {
                undecided(x - 690.7755279, a.error);
                if (x > 690.7755279) return false;
                double e = x < -690.7755279 ? 0 : std::exp(x);
                out = rounded(e, e * a.error, 2);
                return true;
            }
            case ops::logop:
                undecided(x, a.error);
                if (x < 0) return false;
                if (x <= 1e-300) {
                    out = {std::log(1e-300), 0};
                    return true;
                }
                out = rounded(std::log(x), a.error / x, 2);
                return true;
            case ops::intpower: {
                double r = int_power(x, t->index);
                int n = std::abs(t->index);
                out = rounded(r, x == 0 ? 0 : n * std::fabs(r) * (a.error / std::fabs(x)), n + 1);
                return true;
            }
            case ops::addop: out = rounded(x + y, a.error + b.error); return true;
            case ops::subop: out = rounded(x - y, a.error + b.error); return true;
            case ops::mulop: out = rounded(x * y, std::fabs(x) * b.error + std::fabs(y) * a.error); return true;
            case ops::divop: {
                if (x == 0) {
                    if (y == 0) zero_over_zero_ = true;
                    out = {0, 0};
                    return true;
                }
                undecided(std::fabs(y) - std::fabs(x) * 1e-300, b.error + a.error * 1e-300);
                if (std::fabs(x) * 1e-300 >= std::fabs(y)) return false;
                double q = x / y;
                out = rounded(q, (a.error + std::fabs(q) * b.error) / std::fabs(y));
                return true;
            }
            case ops::powerop:
                undecided(x, a.error);
                if (x < 0 && b.error > 0) undecided_ = true;
                return power(a, b, out);
            default:
                ADD_FAILURE() << "the test evaluator has no value for " << op_name(t->op);
                return false;
        }
    }
    bool value_of_leaf(const Tree* t, Value& out) {
        if (!t || !value(t, out) || !std::isfinite(out.v)) return false;
        if (!std::isfinite(out.error)) undecided_ = true;
        return true;
    }
    // Fractional powers of negative numbers and negative powers of zero are errors.
    static bool power(const Value& b, const Value& p, Value& out) {
        bool integer = p.v == std::trunc(p.v);
        if (b.v == 0 && !(p.v < 0)) {
            out = {std::pow(b.v, p.v), 0};
            return true;
        }
        if (b.v > 0 || (integer && b.v != 0)) {
            double r = std::pow(b.v, p.v);
            double propagated = std::fabs(r) * (std::fabs(p.v) * (b.error / std::fabs(b.v)) +
                                                std::fabs(std::log(std::fabs(b.v))) * p.error);
            out = rounded(r, propagated, 2);
            return true;
        }
        return false;
    }

    // The test at an edge is undecided when the operand lies within its error of it.
    void undecided(double distance, double error) {
        if (error > 0 && std::fabs(distance) <= error) undecided_ = true;
    }

    const Point& p_;
    bool zero_over_zero_ = false;
    bool undecided_ = false;
};

// Random trees of bounded depth. Subtrees are drawn again from the ones already made
// now and then, so that equal operands meet as the cancellation rules want them.
class TreeMaker {
public:
    explicit TreeMaker(unsigned seed) : random_(seed) {}

    Tree* make(int depth) {
        pool_.clear();
        Tree* t = node(depth);
        for (Tree* p : pool_) Free_Tree(&p);
        pool_.clear();
        return t;
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }

    Tree* constant() {
        static constexpr double kValues[] = {0, 1, -1, 2, 3, 0.5, -2.5, 4, 1e-3, 10};
        if (chance(0.2)) return real(std::uniform_real_distribution<double>(-5, 5)(random_));
        double v = kValues[pick(sizeof kValues / sizeof kValues[0])];
        return v == 0 ? leaf(ops::realzero) : real(v);
    }
    Tree* exponent() {
        static constexpr double kExponents[] = {0.5, 2, 3, -1, 1, -2, 1.0 / 3, 2.5, 0};
        double e = kExponents[pick(sizeof kExponents / sizeof kExponents[0])];
        return e == 0 ? leaf(ops::realzero) : real(e);
    }
    Tree* terminal() {
        switch (pick(3)) {
            case 0: return constant();
            case 1: return coord(1 + pick(kCoordinates));
            default: {
                static const char* kNames[] = {"", "u", "v", "w"};
                int n = 1 + pick(kVariables);
                return var(kNames[n], n);
            }
        }
    }
    Tree* node(int depth) {
        if (!pool_.empty() && chance(0.2)) return Tree::copy_tree(pool_[pick(static_cast<int>(pool_.size()))]);
        Tree* t = depth <= 0 || chance(0.25) ? terminal() : operation(depth - 1);
        pool_.push_back(Tree::copy_tree(t));
        return t;
    }
    Tree* operation(int depth) {
        static constexpr int kUnary[] = {ops::negateop, ops::square, ops::sqrt, ops::expop, ops::logop,
                                         ops::sinop, ops::cosop};
        static constexpr int kBinary[] = {ops::addop, ops::subop, ops::mulop, ops::divop, ops::powerop};
        if (chance(0.35)) return un(kUnary[pick(sizeof kUnary / sizeof kUnary[0])], node(depth));
        int op = kBinary[pick(sizeof kBinary / sizeof kBinary[0])];
        Tree* a = node(depth);
        Tree* b = op == ops::powerop && chance(0.7) ? exponent() : node(depth);
        return bin(op, a, b);
    }

    std::mt19937 random_;
    std::vector<Tree*> pool_;
};

int count_from_environment(const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text ? std::atoi(text) : fallback;
}

std::string point_text(const Point& p) {
    return format_text(" at u=%.17g v=%.17g w=%.17g X=%.17g Y=%.17g", p.variable[1], p.variable[2], p.variable[3],
                       p.coordinate[1], p.coordinate[2]);
}

class SimplifierSoundness : public SimplifierFixture {
protected:
    std::vector<Point> points(unsigned seed) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> coordinate(-2.5, 2.5);
        std::vector<Point> list(kPoints);
        for (Point& p : list) {
            for (int i = 1; i <= kVariables; ++i) p.variable[i] = coordinate(random);
            for (int i = 1; i <= kCoordinates; ++i) p.coordinate[i] = coordinate(random);
        }
        return list;
    }

    // Simplifies many random trees with the current switches and compares values.
    void check_random_trees(unsigned seed) {
        TreeMaker maker(seed);
        std::vector<Point> at = points(seed + 1);
        int trees = count_from_environment("CALYDOR_SIMPLIFIER_TREES", 3000);
        int compared = 0;
        test_support::LogCapture log;
        for (int n = 0; n < trees; ++n) {
            Owned input(maker.make(1 + n % 5));
            std::string printed = notation(input.get());
            std::vector<std::optional<Value>> before;
            std::vector<bool> exempt;
            for (const Point& p : at) {
                TestEvaluator evaluator(p);
                before.push_back(evaluator.eval(input.get()));
                exempt.push_back(evaluator.exempt());
            }
            Tree* copy = Tree::copy_tree(input.get());
            std::string error;
            try {
                uint8_t changed = 0;
                modifier.simplify_in_place(copy, changed);
            } catch (const RTException& e) {
                error = e.message() ? e.message() : "";
            }
            Owned result(copy);   // whole as far as it was rewritten, also after an error
            if (!error.empty()) {
                // The input may have no value, except by way of 0/0.
                for (size_t i = 0; i < at.size(); ++i)
                    EXPECT_TRUE(!before[i] || exempt[i])
                        << printed << " raised " << error << " but has the value " << before[i]->v;
                continue;
            }
            std::string simplified_text = notation(result.get());
            for (size_t i = 0; i < at.size(); ++i) {
                // A value that its own rounding leaves without a meaningful digit (the
                // cosine of 1e30, say) is not compared.
                if (!before[i] || exempt[i] || before[i]->error > kConditionLimit * std::max(1.0, std::fabs(before[i]->v))) continue;
                TestEvaluator output(at[i]);
                std::optional<Value> after = output.eval(result.get());
                if (output.exempt()) continue;
                std::string where = point_text(at[i]);
                ASSERT_TRUE(after) << printed << " -> " << simplified_text << " lost its value " << before[i]->v
                                   << where;
                // Both sides may be off by their rounding errors; beyond those, the values
                // must agree to the relative tolerance.
                double scale = std::max(std::fabs(before[i]->v), std::fabs(after->v));
                double allowed = kTolerance * scale + 4 * (before[i]->error + after->error);
                ASSERT_LE(std::fabs(before[i]->v - after->v), allowed)
                    << printed << " = " << before[i]->v << " but " << simplified_text << " = " << after->v << where;
                ++compared;
            }
            uint8_t again = 0;
            result.reset(modifier.simplify(result.release(), again));
            ASSERT_EQ(again, 0) << simplified_text << " is no fixed point: " << notation(result.get());
        }
        EXPECT_EQ(log.text().find("no fixed point"), std::string::npos) << log.text();
        EXPECT_GT(compared, trees);   // most trees have values at most points
    }
};

TEST_F(SimplifierSoundness, PlainRules) { check_random_trees(11); }

TEST_F(SimplifierSoundness, WithDomulmulAndDodivdiv) {
    run.domulmul = true;
    run.dodivdiv = true;
    check_random_trees(23);
}

}  // namespace
