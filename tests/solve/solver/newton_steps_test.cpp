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
#include "solve/solver/master_matrix.h"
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

}  // namespace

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
