// The Newton steps of one nonlinear equation set on meshes of the unit square made by
// the grid stage: the error decay near the solution, the step limits, the soft clamp of
// the trial updates, the line search's fractions, the log lines, and the invariance of
// the iteration under a scaling of the variable.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "run/pde_data.h"
#include "solve/formulation/fit_fixture.h"
#include "solve/solver/cg_solve.h"
#include "solve/solver/initial_values.h"
#include "solve/solver/coupling.h"
#include "solve/solver/loading.h"
#include "solve/solver/master_matrix.h"
#include "solve/solver/residual.h"
#include "solve/solver/measure.h"
#include "solve/solver/solution_set.h"
#include "solve/solver/steady_fixture.h"

namespace {

using analysis_fixture::raised;
using steady_fixture::SteadyJob;
using steady_fixture::square_job;

void solve_newton(PDEData& run) {
    steady_fixture::prepare(run);
    InitialVal::initial_val(run, 0);
    fit_fixture::BoundEvaluator bound(run);
    CGSolve::do_nonlinear(run, bound.e, 1);
}

std::vector<double> step_errors(const std::string& log) {
    std::vector<double> out;
    const std::regex re(R"(\(1\)Newton Step \d+ Error=\s*(\S+) )");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), re); it != std::sregex_iterator(); ++it)
        out.push_back(std::stod((*it)[1].str()));
    return out;
}

// -div((1 + u^2) grad(u)) = f for the manufactured u = ue, from u = 0.
const char* const kManufactured = "  ue = exp(x) * (1 + y) / 2\n";
const char* const kConduction = "  div((1+u^2)*grad(u)) = div((1+ue^2)*grad(ue))\n";

TEST_F(SteadyJob, NewtonErrorsFallQuadratically) {
    std::string log;
    ASSERT_TRUE(run_script(square_job("  ORDER=2\n  NGRID=6\n  DIRECT=ON\n", "  u\n", kManufactured, kConduction,
                                      "VALUE(u)=ue"),
                           fit_fixture::reported([&](PDEData& run) { solve_newton(run); })))
        << raised();
    log = job_log();
    const std::vector<double> e = step_errors(log);
    ASSERT_GE(e.size(), 3u) << log;
    // Each of the last three errors is within a modest factor of the square of the one
    // before: the Jacobian is the derivative of the residual, the steps are whole.
    const size_t n = e.size();
    EXPECT_LE(e[n - 2], 10 * e[n - 3] * e[n - 3]) << log;
    EXPECT_LE(e[n - 1], 10 * e[n - 2] * e[n - 2]) << log;
    EXPECT_LT(e[n - 1], 1e-6) << log;
}


// -div((1 + (u/c)^2) grad(u)) = c f with u = c U: the iteration sees the same problem in
// units of c, so it takes the same steps to the same relative error for every c. A slope
// taken from the scaled system but the unscaled correction grew with the range and
// stalled the line search beyond ranges of a few thousand.
TEST_F(SteadyJob, NewtonIsScaleInvariant) {
    struct Result {
        double c;
        int steps = 0;
        double relative_error = 1;
        bool unconverged = true;
    } results[] = {{1}, {1e2}, {1e4}, {1e6}};
    for (Result& r : results) {
        SCOPED_TRACE(r.c);
        char definitions[160];
        std::snprintf(definitions, sizeof definitions, "  c = %g\n  ue = c * exp(x) * (1 + y) / 2\n", r.c);
        ASSERT_TRUE(run_script(square_job("  ORDER=2\n  NGRID=6\n  DIRECT=ON\n", "  u\n", definitions,
                                          "  div((1+(u/c)^2)*grad(u)) = div((1+(ue/c)^2)*grad(ue))\n", "VALUE(u)=ue"),
                               fit_fixture::reported([&](PDEData& run) {
                                   solve_newton(run);
                                   r.unconverged = run.steady.newton_unconverged;
                                   r.relative_error = steady_fixture::vertex_error(run, [&](double x, double y) {
                                                          return r.c * std::exp(x) * (1 + y) / 2;
                                                      }) / r.c;
                               })))
            << raised();
        r.steps = static_cast<int>(step_errors(job_log()).size());
    }
    for (const Result& r : results) {
        SCOPED_TRACE(r.c);
        EXPECT_FALSE(r.unconverged);
        EXPECT_NEAR(r.steps, results[0].steps, 1);
        EXPECT_NEAR(r.relative_error, results[0].relative_error, 1e-3 * results[0].relative_error);
    }
}

// The fraction after a failed trial: the quadratic model's minimum first, then the
// cubic's, each new fraction at least a tenth of the last and, from the second
// reduction on, at most half of it, whatever the trial norms were.
TEST(LineSearch, FractionsStayWithinATenthAndAHalfOfTheLast) {
    const double phi0 = 1, s = 2;
    // phi(lambda) = 1 - 2 lambda + 2.5 lambda^2 has its minimum at 0.4.
    EXPECT_DOUBLE_EQ(CGSolve::line_search_fraction(1, 1, 1.5, 1, 0, phi0, s), 0.4);
    EXPECT_DOUBLE_EQ(CGSolve::line_search_fraction(1, 1, std::nan(""), 1, 0, phi0, s), 0.1);
    const double norms[] = {phi0 - 0.005 * s, phi0, 1.5, 2 * phi0, 10 * phi0, 1e6, 1e300};
    for (double f1 : norms) {
        const double first = CGSolve::line_search_fraction(1, 1, f1, 1, 0, phi0, s);
        EXPECT_GE(first, 0.1) << f1;
        for (double f2 : norms) {
            const double second = CGSolve::line_search_fraction(2, first, f2, 1, f1, phi0, s);
            EXPECT_GE(second, 0.1 * first) << f1 << " " << f2;
            EXPECT_LE(second, 0.5 * first) << f1 << " " << f2;
            const double third = CGSolve::line_search_fraction(3, second, f2, first, f1, phi0, s);
            EXPECT_GE(third, 0.1 * second) << f1 << " " << f2;
            EXPECT_LE(third, 0.5 * second) << f1 << " " << f2;
        }
    }
}

// The trial update of a variable at 0 (range 1, so the clamp's floor is 0.01): a change
// d with clamp c has the scale c d + 0.01, so d = 0.02 at c = 0.5 is one scale and is
// applied at 2/3, d = 1 at c = 0.09 ten scales, applied at 11/111; a fall is clamped by
// the floor alone, and a tiny change is applied whole.
TEST_F(SteadyJob, TheSoftClampOfATrialUpdate) {
    struct Case {
        double change, clamp, applied;
    } cases[] = {
        {0.02, 0.5, 0.02 * 2 / 3},
        {1, 0.09, 11.0 / 111},
        {-0.01, 5, -0.01 * 2 / 3},
        {1e-9, 1, 1e-9},
    };
    ASSERT_TRUE(run_script(square_job("  NGRID=4\n", "  u\n", "", "  div(grad(u)) = 0\n", "VALUE(u)=0"),
                           fit_fixture::reported([&](PDEData& run) {
                               steady_fixture::prepare(run);
                               Loading::map_master(run);
                               Coupling::build_matrix(run, *run.uset, 0);
                               MasterMatrix& mm = *run.master_matrix;
                               fit_fixture::BoundEvaluator bound(run);
                               for (const Case& c : cases) {
                                   run.uset->values[1].fill(0);
                                   Measure::get_range(run, *run.uset);
                                   DVector u0, dx;
                                   mm.gather(run.uset->values, run.uset->globals, run.kval, u0);
                                   dx.resize(mm.n_t);
                                   dx.fill(c.change);
                                   CGSolve::res_test(run, *run.uset, u0, dx, bound.e, 1, c.clamp);
                                   for (int r = 1; r <= mm.n_m; ++r) {
                                       int v = 0, node = 0;
                                       mm.row_owner(r, v, node);
                                       ASSERT_NEAR(run.uset->values[v][node], c.applied, 1e-12 * std::fabs(c.applied))
                                           << c.change << " row " << r;
                                   }
                               }
                           })))
        << raised();
}

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// NEWTON 1 takes one step and says that it stopped short; NEWTON 0 takes as many as the
// default 40 allows. The step lines name the solver ("Direct" for a direct solve), and
// the debug file opens with the first step's norm line, then has a line per later step
// and the line search's fraction for every step.
TEST_F(SteadyJob, TheNewtonLimitsAndTheirLines) {
    struct Case {
        const char* name;
        const char* select;
        bool direct;
        int limit;      // 0: the default
        bool stopped_short;
    } cases[] = {
        {"default", "", true, 0, false},
        {"NEWTON 0", "  NEWTON=0\n", true, 0, false},
        {"NEWTON 1", "  NEWTON=1\n", true, 1, true},
        {"iterative", "", false, 0, false},
    };
    int default_steps = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string select = std::string("  ORDER=2\n  NGRID=6\n") + (c.direct ? "  DIRECT=ON\n" : "") + c.select;
        bool unconverged = !c.stopped_short;
        ASSERT_TRUE(run_script(square_job(select, "  u\n", kManufactured, kConduction, "VALUE(u)=ue"),
                               fit_fixture::reported([&](PDEData& run) {
                                   solve_newton(run);
                                   unconverged = run.steady.newton_unconverged;
                               })))
            << raised();
        const std::string log = job_log(), debug = debug_text();
        const int steps = static_cast<int>(step_errors(log).size());
        if (default_steps == 0) default_steps = steps;
        EXPECT_EQ(steps, c.limit > 0 ? c.limit : default_steps) << log;
        EXPECT_EQ(unconverged, c.stopped_short);
        const std::regex short_line(R"(\(1\)Newton iteration did not converge: Error=\s*\S+ Limit=\s*2\.0*e-6\n)");
        EXPECT_EQ(std::regex_search(log, short_line), c.stopped_short) << log;
        EXPECT_EQ(count_of(log, " Direct(0)\n"), c.direct ? steps : 0) << log;
        const size_t first = debug.find("NEWTON STEP");
        ASSERT_NE(first, std::string::npos) << debug;
        const std::string opening = "NEWTON STEP 1/" + std::to_string(c.limit > 0 ? c.limit : 40) + " NORM=";
        EXPECT_EQ(debug.compare(first, opening.size(), opening), 0) << debug;
        EXPECT_EQ(count_of(debug, "NEWTON STEP 1/"), 1);
        const std::regex later(R"(NEWTON STEP \d+ XNORM=\S+ RESNORM=\S+ \S+\n)");
        EXPECT_EQ(std::distance(std::sregex_iterator(debug.begin(), debug.end(), later), std::sregex_iterator()),
                  steps - 1)
            << debug;
        EXPECT_EQ(count_of(debug, "N-R STEP FRACTION="), steps) << debug;
    }
    EXPECT_GT(default_steps, 1);
}

// A residual that vanishes exactly ends the iteration with the error 0. On the unit
// square at NGRID 1 every node is a value node: from u = 0 the first step solves the
// value rows exactly and, unclamped and unscaled, writes u = 1 exactly, so that the
// second step finds the residual 0. Its error was the first step's, and the loop ran
// idle to the NEWTON limit.
TEST_F(SteadyJob, AVanishingResidualEndsTheIteration) {
    const char* const select = "  NGRID=1\n  ORDER=1\n  DIRECT=ON\n  SCALING=0\n  CHANGELIM=1e30\n  CHANGECLAMP=1e30\n";
    double residual = 1;
    bool unconverged = true;
    ASSERT_TRUE(run_script(square_job(select, "  u\n", "", "  div(grad(u)) = 0\n", "VALUE(u)=1"),
                           fit_fixture::reported([&](PDEData& run) {
                               steady_fixture::prepare(run);
                               fit_fixture::BoundEvaluator bound(run);
                               CGSolve::do_nonlinear(run, bound.e, 1);
                               residual = run.steady.residual_norm;
                               unconverged = run.steady.newton_unconverged;
                           })))
        << raised();
    const std::vector<double> e = step_errors(job_log());
    ASSERT_EQ(e.size(), 2u) << job_log();
    EXPECT_GT(e[0], 1);
    EXPECT_EQ(e[1], 0);
    EXPECT_EQ(residual, 0);
    EXPECT_FALSE(unconverged);
}

// The line search along the exact correction of a linear problem: with the slope of an
// exact solve (twice the norm) the whole step passes; with a slope no fraction can meet
// it stops at the first fraction whose successor would be at or below the smallest,
// which then lies within ten times the smallest.
TEST_F(SteadyJob, TheLineSearchTakesAWholeStepOrStopsAtItsSmallestFraction) {
    struct Case {
        double slope_factor;    // of the norm
        double smallest, lowest, highest;
    } cases[] = {
        {2, 0.001, 1, 1},
        {1e30, 0.001, 0.001, 0.01},
        {1e30, 0.019, 0.019, 0.19},
    };
    ASSERT_TRUE(run_script(square_job("  NGRID=4\n  DIRECT=ON\n", "  u\n", "", "  div(grad(u)) = 2\n", "VALUE(u)=x"),
                           fit_fixture::reported([&](PDEData& run) {
                               steady_fixture::prepare(run);
                               InitialVal::initial_val(run, 0);
                               Loading::map_master(run);
                               MasterMatrix& mm = *run.master_matrix;
                               fit_fixture::BoundEvaluator bound(run);
                               DVector start;
                               start.assign(run.uset->values[1]);
                               for (const Case& c : cases) {
                                   run.uset->values[1].assign(start);
                                   Coupling::build_matrix(run, *run.uset, 0);
                                   Residual::build_residual(run, *run.uset, false, true, 0);
                                   run.steady.residual_norm = CGSolve::res_norm(run);
                                   ASSERT_EQ(mm.solve(false, 6), 0);
                                   mm.unscale_solution();
                                   const double used = CGSolve::nlupdate(run, bound.e, c.smallest,
                                                                         c.slope_factor * run.steady.residual_norm);
                                   if (c.lowest == c.highest) {
                                       EXPECT_EQ(used, c.lowest);
                                   } else {
                                       EXPECT_GT(used, c.lowest) << c.smallest;
                                       EXPECT_LE(used, c.highest) << c.smallest;
                                   }
                               }
                           })))
        << raised();
}

}  // namespace
