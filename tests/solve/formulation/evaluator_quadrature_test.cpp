// The integration rules the evaluator sums over, each against the exact integrals of
// the barycentric monomials on its reference entity: exact to the rule's degree, and
// not beyond it.
#include "solve/formulation/quadrature_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

double factorial(int n) { return n <= 1 ? 1.0 : n * factorial(n - 1); }

// The integral of l1^e[0] ... l(k+1)^e[k] over the reference entity of kind k, measure 1:
// k! e0! ... ek! / (e0 + ... + ek + k)!.
double exact(int kind, const int* e) {
    double numerator = factorial(kind);
    int total = kind;
    for (int i = 0; i <= kind; ++i) {
        numerator *= factorial(e[i]);
        total += e[i];
    }
    return numerator / factorial(total);
}

double by_rule(const QuadratureRule& rule, const int* e) {
    double sum = 0;
    for (int p = 1; p <= rule.count(); ++p) {
        double term = rule.weights[p];
        for (int i = 0; i <= rule.kind; ++i) term *= std::pow(rule.points[p].coord[i], e[i]);
        sum += term;
    }
    return sum;
}

// Every exponent tuple of kind + 1 entries with the given total degree.
void monomials(int kind, int degree, const std::function<void(const int*)>& visit) {
    int e[4] = {};
    std::function<void(int, int)> place = [&](int slot, int left) {
        if (slot == kind) {
            e[slot] = left;
            visit(e);
            return;
        }
        for (int k = 0; k <= left; ++k) {
            e[slot] = k;
            place(slot + 1, left - k);
        }
    };
    place(0, degree);
}

// The largest error of the rule over the monomials of one degree.
double worst_error(const QuadratureRule& rule, int degree) {
    double worst = 0;
    monomials(rule.kind, degree, [&](const int* e) { worst = std::fmax(worst, std::fabs(by_rule(rule, e) - exact(rule.kind, e))); });
    return worst;
}

TEST(QuadratureExactness, EveryRuleIntegratesItsDegreeAndNoMore) {
    struct Case {
        int kind, count, degree;
    };
    const Case cases[] = {
        {1, 2, 3}, {1, 3, 5}, {1, 4, 7}, {1, 5, 9}, {1, 7, 13}, {1, 9, 17},
        {2, 3, 2}, {2, 4, 3}, {2, 7, 5}, {2, 13, 7},
        {3, 5, 3}, {3, 15, 5},
    };
    for (const Case& c : cases) {
        QuadratureRule rule;
        rule.select(c.kind, c.count);
        double total = 0;
        for (int p = 1; p <= rule.count(); ++p) total += rule.weights[p];
        EXPECT_NEAR(total, 1, 1e-12) << c.kind << "/" << c.count;
        for (int degree = 0; degree <= c.degree; ++degree)
            EXPECT_LT(worst_error(rule, degree), 1e-12) << c.kind << "/" << c.count << " degree " << degree;
        EXPECT_GT(worst_error(rule, c.degree + 1), 1e-11) << c.kind << "/" << c.count;
    }
    // The nine-point line rule misses x^18 by 2.2e-11.
    QuadratureRule line;
    line.select(1, 9);
    const int x18[] = {18, 0};
    EXPECT_NEAR(std::fabs(by_rule(line, x18) - exact(1, x18)), 2.2e-11, 0.1e-11);
}

}  // namespace
