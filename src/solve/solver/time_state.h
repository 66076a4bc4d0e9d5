// TimeState: what a time-dependent run keeps between its steps, in the run context
// (run.time_state, made when the run starts): the four times of the levels uset,
// usetn, usetm, usetl, the step sizes, the backward-difference weights of the step
// being taken, the counters and the time errors. The evaluator reads the step size,
// the weight of the newest level (the time-derivative weight of a Jacobian) and the
// errors from here; the final plots and the next stage read them after the run.
#pragma once

#include <cstdint>

#include "baselib/containers/dvector.h"
#include "baselib/runtime/bstring.h"
#include "run/pde_data.h"

struct TimeState {
    // t(n+1), t(n), t(n-1), t(n-2).
    double time_new = 0, time_now = 0, time_old = 0, time_older = 0;
    double dt = 0;                  // the step being taken
    double dt_taken = 0;            // the step last completed
    double dt_initial = 0;          // the first step of the run
    double dt_next = 0;             // the proposed next step
    // w(n-2), w(n-1), w(n), w(n+1): du/dt at t(n+1) = sum of w(k) u(k).
    double bdf_weights[4] = {};
    int32_t steps_taken = 0;
    int32_t newton_limit = 1;
    int32_t current_set = 0;        // 0 none, > 0 the equation group being solved
    double rms_time_error = 0;
    double startup_time_error = 0;
    double max_cell_error = 0;
    double front_error = 0;
    double resolve_error = 0;
    // The time error of every unknown at the last estimate: the field variables, then
    // the globals.
    DVector variable_errors;
    MaxErrRecord time_error_record;
    // The last linear solve of the step failed, with its code and flag text.
    bool solver_failed = false;
    int32_t solver_failure = 0;
    BString failure_text;
    // The last attempt at a step left no finite solution (its solve overflowed, or the
    // values or the time error did): its retries, once too small, end the run with
    // that cause.
    bool not_finite = false;
    double solver_abserr = 0;       // the iterative solver's absolute error: 1e-12 in the cycles
    // What the matrix of the last assembly was built for: a later step with the same key
    // takes it again when the formulas of its matrix are fixed (time_matrix.cpp).
    struct MatrixKey {
        int32_t group = 0;
        double dt = 0, w_new = 0;
        int32_t cells = 0, nodes = 0, dofs = 0;
        int32_t scaling = 0;
        bool scalerange = false;
        double deltat = 0, upfactor = 0;
    };
    MatrixKey assembled_for;
    // The next step assembles whatever its key: the mesh or the mapping changed.
    bool new_matrix = true;
    int8_t fixed_formulas = -1;     // the formulas of the matrix are fixed: -1 not yet known
    bool forward_matrix = true;
    bool retry_row = false;         // the status table shows "STEP FAILED. RETRY"
    int64_t status_refreshed_ms = 0;

    double w_new() const { return bdf_weights[3]; }
};
