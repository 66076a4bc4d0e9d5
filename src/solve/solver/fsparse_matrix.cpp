#include "solve/solver/fsparse_matrix.h"

#include "baselib/runtime/exception_categories.h"
#include "run/pde_data.h"

int FSparseMatrix::progress_start(const char*, int) { return 0; }

void FSparseMatrix::progress_update(int, int) {}

void FSparseMatrix::progress_start_default(int) {}

void FSparseMatrix::plot_convergence(double) {}

void FSparseMatrix::check_in() {
    if (run_) run_->checkpoint();
}

bool FSparseMatrix::stop_requested() { return run_ && run_->stop_code.load() > stop_step; }
