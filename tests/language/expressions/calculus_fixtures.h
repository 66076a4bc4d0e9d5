// The vector, differentiation and weak-form algebra under test: the analysis fixture's
// run context with a coordinate system, a problem dimension and the variable basis
// numbers, and a small evaluator of the trees these rewrites produce, so that results
// can be compared by value as well as by their printed form.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "language/expressions/analysis_fixtures.h"
#include "language/expressions/coordinate_metric.h"

namespace tree_test {

class CalculusRun : public AnalysisRun {
public:
    const CoordinateMetric* metric = nullptr;
    bool embedded = false;
    int rotation = 0;
    const CoordinateMetric* coordinate_metric() const override { return metric; }
    int rotation_axis() const override { return rotation; }
    bool embedded_surface() const override { return embedded; }
    // Variable v has basis number 10 + v.
    int variable_basis(int variable) const override { return 10 + variable; }
};

class CalculusFixture : public ::testing::Test {
protected:
    CalculusFixture() {
        run.list = &list;
        list.bind_run(&context);
    }

    Owned simplify(Tree* t) {
        uint8_t scratch = 0;
        return Owned(modifier.simplify(t, scratch));
    }
    std::string simplified(Tree* t) { return notation(simplify(t).get()); }
    Owned differentiate(Tree* t, int selector) { return Owned(modifier.differentiate(t, selector)); }
    std::string derivative(Tree* t, int selector) { return notation(differentiate(t, selector).get()); }
    Owned expand(Tree* t) { return Owned(modifier.expand_vecops(t)); }

    FakeNames names;
    TreeNamesScope scope{&names};
    CalculusRun run;
    AnalysisContext* context = &run;
    ParameterList list;
    Modifier modifier{&context, 0, 0};
};

inline bool is_var(const Tree* t) { return t && t->op == ops::varble; }

// A point of the test evaluator: coordinates 1 to 5 (R and the angle too) and the
// values of variables 1 and 2 with their first and second coordinate derivatives,
// given as functions of the point.
struct EvalPoint {
    double x[7] = {};
    // u(point), and its derivatives along coordinates c1 (and c2), 0 for none.
    std::function<double(const EvalPoint&, int var, int c1, int c2)> field;
};

// The value of a scalar tree at a point, by the run-time evaluator's forms; false
// where the tree holds a node the test evaluator does not know or a value it refuses.
inline bool eval_tree(const Tree* t, const EvalPoint& p, double& out) {
    if (!t) {
        out = 0;
        return true;
    }
    double a = 0, b = 0, c = 0;
    auto leaf_value = [&](int k, double& v) { return eval_tree(t->leaf(k), p, v); };
    auto field = [&](const Tree* v, int extra) {
        // A variable with its pending derivatives, and one more from a deriv node.
        int cs[4] = {v->dc1, v->dc2, v->dc3, extra};
        int c1 = 0, c2 = 0, n = 0;
        for (int q : cs)
            if (q) (n++ == 0 ? c1 : c2) = q;
        if (n > 2) return std::nan("");
        return p.field(p, v->index, c1, c2);
    };
    if (t->group == unops || t->group == binops) {
        if (!leaf_value(1, a)) return false;
        if (t->group == binops && !leaf_value(2, b)) return false;
    }
    constexpr double kF = 10;   // the fuzz range
    const double fb = 3.141592653589793 * kF / 4;
    const double fA = fb - std::sqrt(fb * fb - kF / 2);
    const double fK = 1 / fA;
    switch (t->op) {
        case ops::realzero: out = 0; break;
        case ops::realval: out = t->val; break;
        case ops::coordop: out = p.x[t->index]; break;
        case ops::varble: out = field(t, 0); break;
        case ops::deriv:
            if (!is_var(t->left) || t->dc2) return false;
            out = field(t->left, t->dc1);
            break;
        case ops::negateop: out = -a; break;
        case ops::intpower: out = std::pow(a, t->index); break;
        case ops::square: out = a * a; break;
        case ops::sqrt: if (a < 0) return false; out = std::sqrt(a); break;
        case ops::abs: out = std::fabs(a); break;
        case ops::asinop: out = std::asin(a); break;
        case ops::acosop: out = std::acos(a); break;
        case ops::atanop: out = std::atan(a); break;
        case ops::sinop: out = std::sin(a); break;
        case ops::cosop: out = std::cos(a); break;
        case ops::tanop: out = std::tan(a); break;
        case ops::sinhop: out = std::sinh(a); break;
        case ops::coshop: out = std::cosh(a); break;
        case ops::tanhop: out = std::tanh(a); break;
        case ops::sechop: out = 1 / std::cosh(a); break;
        case ops::cothhop: out = std::cosh(a) / std::sinh(a); break;
        case ops::cschop: out = 1 / std::sinh(a); break;
        case ops::besjop: out = std::cyl_bessel_j(t->index, a); break;
        case ops::besyop: out = std::cyl_neumann(t->index, a); break;
        case ops::besiop: out = std::cyl_bessel_i(t->index, a); break;
        case ops::beskop: out = std::cyl_bessel_k(t->index, a); break;
        case ops::erfop: out = std::erf(a); break;
        case ops::erfcop: out = std::erfc(a); break;
        case ops::expop: out = std::exp(a); break;
        case ops::logop: if (a <= 0) return false; out = std::log(a); break;
        case ops::log10op: if (a <= 0) return false; out = std::log10(a); break;
        case ops::recipop: out = 1 / a; break;
        case ops::signop: out = a < 0 ? -1 : 1; break;
        case ops::ustepf: out = a < 0 ? 0 : 1; break;
        case ops::addop: out = a + b; break;
        case ops::subop: out = a - b; break;
        case ops::mulop: out = a * b; break;
        case ops::divop: out = a == 0 ? 0 : a / b; break;
        case ops::modop: out = std::fmod(a, b); break;
        case ops::powerop: if (a <= 0) return false; out = std::pow(a, b); break;
        case ops::atan2op: out = std::atan2(a, b); break;
        case ops::atan2piop: out = std::atan2(a, b) < 0 ? std::atan2(a, b) + 2 * 3.141592653589793 : std::atan2(a, b); break;
        case ops::minop: out = std::min(a, b); break;
        case ops::maxop: out = std::max(a, b); break;
        case ops::ltnop: out = a < b; break;
        case ops::gtrop: out = a > b; break;
        case ops::urampf: out = a < 0 ? 0 : b < 0 ? a / (a - b) : 1; break;
        case ops::ifthen:
            if (!leaf_value(3, c)) return false;
            return eval_tree(c != 0 ? t->left : t->right, p, out);
        case ops::swageif: case ops::rampif:
            if (!leaf_value(1, a) || !leaf_value(2, b) || !leaf_value(3, c)) return false;
            out = c <= -0.5 ? a : c >= 0.5 ? b : b * (0.5 + c) + a * (0.5 - c);
            break;
        case ops::fuzzop:
            if (!leaf_value(1, a)) return false;
            if (t->index == 0) out = std::clamp(a, -0.5, 0.5);
            else out = std::fabs(a) < kF ? fA * std::atan(fK * a) : (a < 0 ? -0.5 : 0.5);
            break;
        case ops::fuzzdif:
            if (!leaf_value(1, a) || !leaf_value(2, b)) return false;
            if (t->index != 0) out = std::fabs(a) <= kF ? b / (fK * a * fK * a + 1) : 0;
            else out = std::fabs(a) <= kF / 8 ? 8 * b / ((8 * fK * a) * (8 * fK * a) + 1) : 0;
            break;
        case ops::floorop: case ops::ceilop: {
            if (!leaf_value(1, a) || !leaf_value(2, b) || !leaf_value(3, c)) return false;
            bool floor = t->op == ops::floorop;
            if (t->index == 0) {
                double d = a - b, s = c;
                if (floor) out = s > std::fabs(d) ? b + (d + s) * (d + s) / (4 * s) : d >= -s ? a : b;
                else out = s > std::fabs(d) ? b - (s - d) * (s - d) / (4 * s) : s < d ? b : a;
            } else {
                double d = a, s = b, D = c;
                if (floor) out = d < -s ? 0 : d < s ? (d / s + 1) * 0.5 * D : D;
                else out = d < -s ? D : d < s ? (1 - d / s) * 0.5 * D : 0;
            }
            break;
        }
        default:
            ADD_FAILURE() << "the test evaluator has no value for " << op_name(t->op);
            return false;
    }
    return std::isfinite(out);
}

inline double eval_or_nan(const Tree* t, const EvalPoint& p) {
    double v = 0;
    return eval_tree(t, p, v) ? v : std::nan("");
}

}  // namespace tree_test
