// The status table of an eigenvalue run: the rows of the steady table up to the memory,
// then the modes' RMS and largest cell error and a pending table error.
#include <string>
#include <vector>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/locks.h"
#include "baselib/runtime/trace_stack.h"
#include "run/job_window.h"
#include "run/pde_data.h"
#include "solve/solver/eigen_solver.h"
#include "solve/solver/steady_status.h"

namespace {

// The last steady row the eigenvalue table shares.
constexpr const char* kLastSharedRow = "Mem(KiB)";

std::string real_text(double value) { return format_text("%.7g", value); }

}  // namespace

namespace Eigensol {

void eig_status(PDEData& run) {
    TRACE("Eigensol::eig_status");
    static BMutex status_lock;
    Locker hold(status_lock, "PDEData::eig_status", run.slot_index);
    run.steady.rows = SteadyState::Rows{};
    job_window::clear_status_rows(run, 1);
    job_window::report_status_row(run, 0, run.script_name.c_str(), "");
    run.show_times(0, 1);
    for (const CGSolve::StatusRow& row : CGSolve::steady_status_rows(run)) {
        int number = job_window::report_status_row(run, 0, row.label.c_str(), row.value.c_str());
        if (row.number) *row.number = number;
        if (row.label == kLastSharedRow) break;
    }
    job_window::report_status_row(run, 0, "RMS Error", real_text(run.rms_error).c_str());
    job_window::report_status_row(run, 0, "Max Error", real_text(run.steady.max_cell_error).c_str());
    if (run.table_error_code > 0) job_window::report_status_row(run, 0, "TABLE RANGE Error", "");
}

}  // namespace Eigensol
