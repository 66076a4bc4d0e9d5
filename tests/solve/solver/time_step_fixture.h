// A time step set up as the time run sets one up before it assembles: the times of the
// four levels (t(n-2) = 0, t(n-1) = 0.04, t(n) = 0.1, t(n+1) = 0.13) and the weights of
// the backward difference of the order, so that the evaluator reads a step and a
// time-derivative weight.
#pragma once

#include "run/pde_data.h"
#include "solve/solver/time_solve.h"
#include "solve/solver/time_state.h"

namespace time_step_test {

inline TimeState& start_step(PDEData& run, int order) {
    run.time_state = make_stage<TimeState>();
    TimeState& ts = *run.time_state;
    ts.time_older = 0;
    ts.time_old = 0.04;
    ts.time_now = 0.1;
    ts.time_new = 0.13;
    ts.dt = ts.time_new - ts.time_now;
    ts.dt_taken = ts.time_now - ts.time_old;
    TimeSolve::time_weights(ts, order);
    run.time_residual = true;
    return ts;
}

}  // namespace time_step_test
