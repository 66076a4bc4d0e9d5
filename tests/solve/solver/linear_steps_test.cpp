// The linear steps of one equation set on meshes of the unit square made by the grid
// stage: the solution of a Poisson problem whose solution the basis holds, the number
// of steps of direct and iterative solves, and the step lines of the job log and the
// debug file.
#include <gtest/gtest.h>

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

using steady_fixture::SteadyJob;
using steady_fixture::square_job;
using analysis_fixture::raised;

double quadratic(double x, double y) { return x * x + 3 * y * y; }

const char* const kPoisson = "  div(grad(u)) = 8\n";
const char* const kQuadraticValue = "VALUE(u)=x^2+3*y^2";

// The initial values and the linear steps of the run's first set.
void solve_linear(PDEData& run) {
    steady_fixture::prepare(run);
    InitialVal::initial_val(run, 0);
    fit_fixture::BoundEvaluator bound(run);
    CGSolve::do_linear(run, true, bound.e, 1);
}

std::vector<std::string> matches(const std::string& text, const std::string& pattern) {
    std::vector<std::string> out;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1].str());
    return out;
}

// u = x^2 + 3y^2 lies in the quadratic basis: a direct solve gives it at every vertex to
// rounding, in one step whatever LINUPDATE allows; an iterative one to its tolerance.
TEST_F(SteadyJob, AQuadraticSolutionOfPoissonsEquation) {
    struct Case {
        const char* name;
        const char* select;
        double tolerance;
    } cases[] = {
        {"direct", "  ORDER=2\n  NGRID=6\n  DIRECT=ON\n", 1e-10},
        {"iterative", "  ORDER=2\n  NGRID=6\n", 1e-6 * 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double error = 1;
        int steps = 0;
        ASSERT_TRUE(run_script(square_job(c.select, "  u\n", "", kPoisson, kQuadraticValue),
                               fit_fixture::reported([&](PDEData& run) {
                                   solve_linear(run);
                                   error = steady_fixture::vertex_error(run, quadratic);
                                   steps = run.iteration_counts[1].length();
                                   EXPECT_TRUE(run.has_solution);
                               })))
            << raised();
        EXPECT_LE(error, c.tolerance);
        if (std::string(c.name) == "direct") EXPECT_EQ(steps, 1);
    }
}

}  // namespace
