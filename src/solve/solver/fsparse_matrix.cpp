/*
 * Forwards a matrix's progress, convergence values and checkpoints to the run it belongs to.
 * Without a run the calls do nothing and no stop is reported.
 */
#include "solve/solver/fsparse_matrix.h"

#include "baselib/runtime/exception_categories.h"
#include "run/job_window.h"
#include "run/pde_data.h"

int FSparseMatrix::progress_start(const char* caption, int total) {
    if (run_) job_window::progress_start(*run_, caption, total, false);
    return 0;
}

void FSparseMatrix::progress_update(int, int done) {
    if (run_) job_window::progress_update(*run_, done);
}

void FSparseMatrix::progress_start_default(int) {
    if (run_) job_window::progress_start(*run_, "", 100, false);
}

void FSparseMatrix::plot_convergence(double value) {
    if (!run_) return;
    job_window::status_push_step(*run_, job_window::StatusChart::kConvergence, 0, value);
    job_window::status_sync(*run_, job_window::StatusChart::kConvergence);
}

void FSparseMatrix::check_in() {
    if (run_) run_->checkpoint();
}

// The comparison is strict: a stop code equal to stop_step does not count as a request here.
bool FSparseMatrix::stop_requested() { return run_ && run_->stop_code.load() > stop_step; }
