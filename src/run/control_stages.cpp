// The run stages whose subsystems are not built yet refuse the run with a fatal error
// that names them; each subsystem replaces its stage here. The close stage needs
// nothing of them and is whole; the grid stage is in control_grid.cpp.
#include <string>

#include "baselib/runtime/date_time.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/report_flags.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/layered_domain.h"
#include "run/global_data.h"
#include "run/job_window.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_parse_link.h"
#include "run/run_stages.h"
#include "solve/formulation/evaluator.h"

void Control::do_optimize(PDEData&) { fatal_error("Optimisation runs are not available in this build."); }

int Control::do_runjob(PDEData&) { fatal_error("The solver is not available in this build."); }

int Control::do_finalplots(PDEData&) { fatal_error("Final plots are not available in this build."); }

int Control::do_nextstage(PDEData&) { fatal_error("Staged runs are not available in this build."); }

int Control::do_stop(PDEData&, int state) {
    if (global_data().parse_only || state == PDEDone) return PDEDone;
    fatal_error("Stopping a solver run is not available in this build.");
}

void Control::write_restart(PDEData&) { fatal_error("Restart files are not available in this build."); }

int Control::do_close(PDEData& run) {
    TRACE("Control::do_close");
    DateTime now;
    now.now(0);
    BString when;
    now.text(when);
    std::string text = format_text("END %s %s\n", run.script_name.c_str(), when.c_str());
    run.log_elapsed_time(text.c_str());
    PDEThread* thread = run.job_thread;
    if (thread && thread->debug_file()) {
        std::fputs(text.c_str(), thread->debug_file());
        if (report_flags::flush()) std::fflush(thread->debug_file());
    }
    // The batch program has no tab to take out of a notebook.
    bool keep_tab = global_data().parse_only && !global_data().batch_program;
    if (thread && !keep_tab) job_window::hide_tab(*thread);
    if (run.plot_file && !keep_tab) run.plot_file->close_write();
    return PDEIdle;
}

RunStages& run_stages() {
    static RunStages stages;
    return stages;
}
