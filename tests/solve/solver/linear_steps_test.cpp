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
// rounding, an iterative one to its tolerance relative to the largest value, 4.
TEST_F(SteadyJob, AQuadraticSolutionOfPoissonsEquation) {
    struct Case {
        const char* name;
        const char* select;
        double tolerance;
    } cases[] = {
        {"direct", "  ORDER=2\n  NGRID=6\n  DIRECT=ON\n", 1e-10},
        {"iterative", "  ORDER=2\n  NGRID=6\n", 1e-6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double error = 1;
        ASSERT_TRUE(run_script(square_job(c.select, "  u\n", "", kPoisson, kQuadraticValue),
                               fit_fixture::reported([&](PDEData& run) {
                                   solve_linear(run);
                                   error = steady_fixture::vertex_error(run, quadratic) / 4;
                                   EXPECT_TRUE(run.has_solution);
                               })))
            << raised();
        EXPECT_LE(error, c.tolerance);
    }
}

struct LinearStep {
    int set, step;
    double error;
    std::string method;
    int iterations;
};

std::vector<LinearStep> logged_steps(const std::string& log) {
    std::vector<LinearStep> out;
    const std::regex re(R"(\((\d+)\)Linear Step (\d+) Error=\s*(\S+) (\S+)\((\d+)\)\n)");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), re); it != std::sregex_iterator(); ++it)
        out.push_back({std::stoi((*it)[1]), std::stoi((*it)[2]), std::stod((*it)[3]), (*it)[4], std::stoi((*it)[5])});
    return out;
}

// The job log has one line per step, the debug file its twin with the step tolerance
// (XERRLIM / 1000); direct solves and LINUPDATE 1 take one step, iterative solves go on
// while their correction falls.
TEST_F(SteadyJob, TheLinearStepsAndTheirLines) {
    struct Case {
        const char* name;
        const char* select;
        int steps;      // 0: more than one
    } cases[] = {
        {"direct", "  DIRECT=ON\n", 1},
        {"iterative", "", 0},
        {"iterative, LINUPDATE 1", "  LINUPDATE=1\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string select = std::string("  ORDER=2\n  NGRID=6\n  XERRLIM=0.004\n") + c.select;
        ASSERT_TRUE(run_script(square_job(select, "  u\n", "", kPoisson, kQuadraticValue),
                               fit_fixture::reported(solve_linear)))
            << raised();
        const std::string log = job_log(), debug = debug_text();
        const std::vector<LinearStep> steps = logged_steps(log);
        ASSERT_FALSE(steps.empty()) << log;
        if (c.steps > 0) {
            EXPECT_EQ(static_cast<int>(steps.size()), c.steps) << log;
        } else {
            EXPECT_GT(steps.size(), 1u) << log;
        }
        const std::vector<std::string> twins = matches(debug, R"(Linear Step \d+ Error=\s*\S+::4e-06 (\S+)\n)");
        EXPECT_EQ(twins.size(), steps.size()) << debug;
        for (size_t k = 0; k < steps.size(); ++k) {
            EXPECT_EQ(steps[k].set, 1);
            EXPECT_EQ(steps[k].step, static_cast<int>(k) + 1);
            if (k < twins.size()) {
                EXPECT_EQ(twins[k], steps[k].method);
            }
            if (std::string(c.select) == "  DIRECT=ON\n") {
                EXPECT_EQ(steps[k].method, "Direct");
                EXPECT_EQ(steps[k].iterations, 0);
                EXPECT_EQ(steps[k].error, 0);
            } else {
                EXPECT_GT(steps[k].iterations, 0);
                if (k > 0) {
                    EXPECT_LT(steps[k].error, steps[k - 1].error);
                }
            }
        }
    }
}

// A solve whose status is not 0 is kept for the run's result: an iterative solve cut
// at one iteration stops at its limit; direct solves leave nothing.
TEST_F(SteadyJob, ASolveThatStopsShortIsKept) {
    struct Case {
        const char* select;
        int failed, status;
        const char* flag;
    } cases[] = {
        {"  ITERATE=1\n  LINUPDATE=2\n", 2, 4, "CG iteration Limit"},
        {"  DIRECT=ON\n", 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.select);
        int failed = -1, status = -1, counts = 0;
        std::string flag = "none";
        ASSERT_TRUE(run_script(square_job(std::string("  ORDER=2\n  NGRID=6\n") + c.select, "  u\n", "", kPoisson,
                                          kQuadraticValue),
                               fit_fixture::reported([&](PDEData& run) {
                                   solve_linear(run);
                                   failed = run.steady.failed_solves;
                                   status = run.steady.last_solve_status;
                                   flag = run.steady.solver_failure.c_str();
                                   counts = run.iteration_counts[1].length();
                               })))
            << raised();
        EXPECT_EQ(failed, c.failed);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(flag, c.flag);
        EXPECT_EQ(counts, c.failed > 0 ? c.failed : 1);
    }
}

}  // namespace
