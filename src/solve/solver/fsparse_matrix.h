// FSparseMatrix: a SparseMatrix whose progress and interrupt hooks reach a running job.
// The master system's matrix is linked to its run when the coefficients are mapped, so
// that long factorisations and iterative solves poll the job's interrupt and stop when
// the user asks; an unlinked matrix (the cut-out blocks, copies for displays) reports
// nothing, as a plain SparseMatrix does.
#pragma once

#include "baselib/numerics/sparse_matrix.h"

class PDEData;

class FSparseMatrix : public SparseMatrix {
public:
    FSparseMatrix() = default;

    // The run whose hooks this matrix serves; null unlinks it.
    void link(PDEData* run) { run_ = run; }
    PDEData* run() const { return run_; }

    // The run's progress gauge and convergence chart, through the front end's job
    // window services (the batch program shows neither).
    int progress_start(const char* caption, int total) override;
    void progress_update(int handle, int done) override;
    void progress_start_default(int handle) override;
    void plot_convergence(double value) override;
    // PDEData::checkpoint of the run (the job's interrupt test).
    void check_in() override;
    // A pending stop above stop_step: stop_solver or stop_now.
    bool stop_requested() override;

private:
    PDEData* run_ = nullptr;
};
