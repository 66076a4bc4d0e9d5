// The downhill-simplex search of optimisation runs: the trial points it proposes, the
// ordering of its vertices, when it may stop, and its start in a parsed job.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "geometry/meshgen/grid_job_fixture.h"
#include "language/descriptor/parsed_problem.h"
#include "run/control_parse.h"
#include "run/optimizer.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_stages.h"

namespace {

struct Variable {
    double start, scale;
    double lower = -ParsedOptimiser::kNoBound, upper = ParsedOptimiser::kNoBound;
    bool bounded = false;
};

Optimizer started(const std::vector<Variable>& variables) {
    ParsedOptimiser parsed;
    for (size_t k = 0; k < variables.size(); ++k) {
        const Variable& v = variables[k];
        parsed.definitions.push(static_cast<int>(k + 1));
        parsed.start.push(v.start);
        parsed.step.push(v.scale);
        parsed.lower.push(v.lower);
        parsed.upper.push(v.upper);
        if (v.bounded) parsed.bounded.push(static_cast<int>(k + 1));
    }
    Optimizer o;
    o.take_variables(parsed);
    o.start(1e-9, 1e-9);
    return o;
}

using Objective = std::function<double(const DVector&)>;

// The first trials of a search on the objective.
std::vector<std::vector<double>> trials(Optimizer& o, const Objective& f, int count) {
    std::vector<std::vector<double>> points;
    DVector p;
    for (int k = 0; k < count; ++k) {
        o.current(p);
        std::vector<double> point;
        for (int j = 1; j <= p.length(); ++j) point.push_back(p[j]);
        points.push_back(point);
        o.next(f(p));
    }
    return points;
}

TEST(Optimizer, TrialSequencesFromTheFirstSimplex) {
    auto square = [](const DVector& p) { return (p[1] - 0.8) * (p[1] - 0.8); };
    auto descending = [](const DVector& p) { return -p[1]; };
    auto bowl = [](const DVector& p) { return p[1] * p[1] + p[2] * p[2]; };
    struct Case {
        const char* what;
        std::vector<Variable> variables;
        Objective f;
        std::vector<std::vector<double>> expected;
    };
    const Case cases[] = {
        {"one variable: vertex 2, vertex 1, the reflection", {{1, 1}}, square, {{1.5}, {0.5}, {-0.4}}},
        {"two scaled variables", {{0, 2}, {0, 1}}, bowl, {{1, 0.5}, {1, -0.5}, {-1, 0}}},
        // The first vertices stay within the range too: -0.5 is tried at 0.
        {"a vertex below the range", {{0, 1, 0, 1, true}}, square, {{0.5}, {0}}},
        // The reflection to 1.3 is tried at the upper bound.
        {"a reflection above the range", {{-0.1, 1, 0, 1, true}}, descending, {{0.4}, {0}, {1}}},
    };
    for (const Case& c : cases) {
        Optimizer o = started(c.variables);
        const auto got = trials(o, c.f, static_cast<int>(c.expected.size()));
        ASSERT_EQ(got.size(), c.expected.size()) << c.what;
        for (size_t k = 0; k < got.size(); ++k)
            for (size_t j = 0; j < got[k].size(); ++j) EXPECT_NEAR(got[k][j], c.expected[k][j], 1e-12) << c.what << " trial " << k + 1;
    }
}

TEST(Optimizer, TheSimplexKeepsTheUnclampedCandidate) {
    Optimizer o = started({{-0.1, 1, 0, 1, true}});
    trials(o, [](const DVector& p) { return -p[1]; }, 2);
    DVector p;
    o.current(p);
    EXPECT_DOUBLE_EQ(p[1], 1);
    EXPECT_NEAR(o.reflected[1], 1.3, 1e-12);
}

// The lowest is found among values below the next-highest as well as above it.
TEST(Optimizer, TheOrderingOfTheVertices) {
    struct Case {
        std::vector<double> values;
        int highest, lowest, next_highest;
    };
    const Case cases[] = {
        {{5, 3, 1}, 1, 3, 2},
        {{1, 3, 5}, 3, 1, 2},
        {{2, 2, 2}, 1, 1, 2},
        {{3, 1, 1}, 1, 2, 2},
    };
    for (const Case& c : cases) {
        Optimizer o = started({{0, 1}, {0, 1}});
        // Phase 1 evaluates the vertices from the last to the first.
        for (auto v = c.values.rbegin(); v != c.values.rend(); ++v) o.next(*v);
        DVector p;
        o.current(p);
        EXPECT_EQ(o.highest, c.highest) << c.values[0] << c.values[1] << c.values[2];
        EXPECT_EQ(o.lowest, c.lowest) << c.values[0] << c.values[1] << c.values[2];
        EXPECT_EQ(o.next_highest, c.next_highest) << c.values[0] << c.values[1] << c.values[2];
    }
}

// An objective that is 0 (or flat) at the first vertex used to end the search after
// one solve: every vertex is evaluated before convergence is judged.
TEST(Optimizer, ConvergenceWaitsForEveryVertex) {
    for (int n : {1, 2, 3}) {
        Optimizer o = started(std::vector<Variable>(static_cast<size_t>(n), Variable{1, 1}));
        DVector p;
        o.current(p);
        int solved = 0;
        do {
            o.next(0);
            ++solved;
            o.current(p);
        } while (!o.converged() && solved < 100);
        EXPECT_EQ(solved, n + 1) << n;
    }
}

// After a failed contraction every vertex but the best moves half way to it; the best
// one is not solved again.
TEST(Optimizer, AShrinkEvaluatesOnlyTheMovedVertices) {
    Optimizer o = started({{1, 1}});
    const double values[] = {1, 2, 5, 5};   // vertex 2 (1.5), vertex 1 (0.5), reflection, contraction
    DVector p;
    for (double v : values) {
        o.current(p);
        o.next(v);
    }
    o.current(p);
    EXPECT_EQ(o.phase, Optimizer::kEvaluate);
    EXPECT_DOUBLE_EQ(p[1], 1.0);   // vertex 1 moved half way to 1.5
    o.next(0.5);
    o.current(p);
    EXPECT_EQ(o.phase, Optimizer::kReflect);
}

class OptimiserStart : public grid_test::GridJob {};

TEST_F(OptimiserStart, TolerancesAndTheFirstTrial) {
    struct Case {
        const char* select;
        double tolerance;
    };
    const Case cases[] = {{"  ERRLIM = 0.002\n", 2e-7}, {"  ERRLIM = 0.002\n  OPTERRLIM = 1e-3\n", 1e-3}};
    for (const Case& c : cases) {
        const std::string text = std::string("TITLE 'rod'\nCOORDINATES cartesian1\nSELECT\n  NGRID = 10\n") + c.select +
                                 "VARIABLES\n  u\nMINIMIZE INTEGRAL((u - 2)^2)\n  VS a(1, 1)\n"
                                 "EQUATIONS\n  div(grad(u)) = 0\nBOUNDARIES\n  REGION 1\n"
                                 "    START(0) POINT VALUE(u) = a LINE TO (1) POINT VALUE(u) = a\nEND\n";
        double function_tolerance = 0, point_tolerance2 = 0, opterrlim = 0, a = 0;
        ASSERT_TRUE(run_job(text, [&](PDEData& run) {
            grid_test::grid_stage(run);
            Control::do_optimize(run);
            const Optimizer& o = *run.job_thread->optimizer;
            function_tolerance = o.function_tolerance;
            point_tolerance2 = o.point_tolerance2;
            opterrlim = run.opterrlim;
            a = run.evaluator->eval_param(Control::find_magic(run, "A"));
        })) << c.select;
        EXPECT_DOUBLE_EQ(function_tolerance, c.tolerance) << c.select;
        EXPECT_DOUBLE_EQ(point_tolerance2, c.tolerance * c.tolerance) << c.select;
        EXPECT_DOUBLE_EQ(opterrlim, c.tolerance) << c.select;
        EXPECT_DOUBLE_EQ(a, 1.5) << c.select;   // vertex 2 of the first simplex
    }
}

}  // namespace
