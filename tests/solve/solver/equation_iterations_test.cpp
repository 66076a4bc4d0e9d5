// The bookkeeping of equation sets iterated to agreement, on a run of two iterated sets
// meshed by the grid stage: the iterated variables, the saved iterate, and the norm of
// the change since the save.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "geometry/mesh/comp_mesh.h"
#include "run/pde_data.h"
#include "solve/formulation/fit_fixture.h"
#include "solve/solver/cg_solve.h"
#include "solve/solver/measure.h"
#include "solve/solver/solution_set.h"
#include "solve/solver/steady_fixture.h"

namespace {

using analysis_fixture::raised;
using steady_fixture::SteadyJob;

const char* const kIterated =
    "TITLE 'iter'\nSELECT\n  NGRID=4\nVARIABLES\n  u v w\nEQUATIONS\nSTART_ITERATION\n  u: div(grad(u)) = v\nTHEN\n"
    "  v: div(grad(v)) = u\nEND_ITERATION\nTHEN\n  w: div(grad(w)) = 0\nBOUNDARIES\n  REGION 1\n"
    "    START(0,0) VALUE(u)=0 VALUE(v)=0 VALUE(w)=0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n";

// u and v are iterated, w is not. After the save u moves by ten of its ranges at every
// node and w by any amount: with ENORM 3 (p = 8) the change is (10^8 / 3)^(1/8) over the
// three variables; a save makes it 0 again.
TEST_F(SteadyJob, TheChangeOfTheIteratedSetsSinceTheSave) {
    double moved = 0, saved = 1;
    std::string iterated;
    ASSERT_TRUE(run_script(kIterated, fit_fixture::reported([&](PDEData& run) {
        steady_fixture::prepare(run);
        run.steady.iteration_list.assign(run.formulas->problem.iteration_groups);
        CGSolve::analyze_iterations(run);
        for (int i = 1; i <= run.steady.iterated_variables.length(); ++i)
            iterated += std::to_string(run.steady.iterated_variables[i]);
        for (int v = 1; v <= 3; ++v) run.uset->values[v].fill(0);
        CGSolve::save_iterations(run);
        run.uset->values[1].fill(0.5);
        run.uset->values[3].fill(7);
        Measure::get_range(run, *run.uset);
        run.urange[1] = 0.05;
        moved = CGSolve::compare_iterations(run);
        CGSolve::save_iterations(run);
        saved = CGSolve::compare_iterations(run);
    }))) << raised();
    EXPECT_EQ(iterated, "12");
    EXPECT_NEAR(moved, std::pow(1e8 / 3, 1.0 / 8), 1e-12);
    EXPECT_EQ(saved, 0);
}

}  // namespace
