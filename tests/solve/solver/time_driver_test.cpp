// The time driver's answer to a stop request, which the front end's Stop menu writes
// into the run: a request to finish the stage lets the run reach the end of its range,
// a higher one ends it after the step in progress (in the start-up, after its first
// half step); both return PDEStop.
#include <gtest/gtest.h>

#include "baselib/runtime/exception_categories.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_stages.h"
#include "solve/solver/steady_fixture.h"
#include "solve/solver/time_state.h"

namespace {

using steady_fixture::SteadyJob;

const char* const kHeat =
    "TITLE 'heat'\nSELECT\n  ORDER = 1\n  ERRLIM = 1e-2\nVARIABLES\n  u\nINITIAL VALUES\n  u = sin(pi*x)*sin(pi*y)\n"
    "EQUATIONS\n  dt(u) = div(grad(u))\nBOUNDARIES\n  REGION 1\n"
    "    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nTIME 0 TO 0.01\nEND\n";

TEST_F(SteadyJob, AStopRequestEndsTheTimeRunWithPDEStop) {
    struct Case {
        int stop;
        bool reaches_end;
    } cases[] = {{stop_stages, true}, {stop_grids, false}, {0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stop);
        int next = 0, cycles = 0;
        double reached = 0;
        ASSERT_TRUE(run_script(kHeat, fit_fixture::reported([&](PDEData& run) {
            run.stop_code = c.stop;
            next = Control::do_runjob(run);
            reached = run.time_state->time_new;
            cycles = run.cycle;
        }))) << analysis_fixture::raised();
        EXPECT_EQ(next, c.stop == 0 ? PDESolved : PDEStop);
        if (c.reaches_end) {
            EXPECT_NEAR(reached, 0.01, 1e-6);
            EXPECT_GT(cycles, 3);
        } else {
            // The start-up ends after its first half step; no cycle follows.
            EXPECT_LT(cycles, 2);
            EXPECT_LT(reached, 0.001);
        }
    }
}

}  // namespace
