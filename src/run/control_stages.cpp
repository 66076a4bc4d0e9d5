// The run stages after the analysis: the run (a steady descriptor solved by the steady
// shell), the final plots, the next stage, the stop and the close, with the options
// line of the job log and the eigenvalue file of a modes run. A time-dependent
// descriptor is integrated by the time shell after its INITIAL EQUATIONS; the search of
// an optimisation run is in control_optimize.cpp, the grid stage in control_grid.cpp.
#include <algorithm>
#include <cstdio>
#include <string>

#include "baselib/runtime/date_time.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/output_file.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/report_flags.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/bthread.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/layered_domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "language/descriptor/parse_context.h"
#include "language/descriptor/parsed_problem.h"
#include "language/descriptor/pde_parser_data.h"
#include "language/descriptor/table.h"
#include "output/plots/do_plot.h"
#include "output/plots/plot.h"
#include "output/plots/plot_base.h"
#include "output/plots/plot_list.h"
#include "output/transfer/data_export.h"
#include "run/config.h"
#include "run/front_end.h"
#include "run/global_data.h"
#include "run/job_window.h"
#include "run/optimizer.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_parse_link.h"
#include "run/run_stages.h"
#include "solve/formulation/evaluator.h"
#include "solve/formulation/fit_list.h"
#include "solve/formulation/formulas.h"
#include "solve/solver/cg_solve.h"
#include "solve/solver/eigen_solver.h"
#include "solve/solver/initial_values.h"
#include "solve/solver/solution_set.h"
#include "solve/solver/time_solve.h"

namespace {

constexpr const char* kOrderNames[] = {"Null", "Linear", "Quadratic", "Cubic"};
constexpr int kStageDelayStepMs = 1000;

const ParseRecord& record_of(const PDEData& run) { return run.parse_link->record(); }

FILE* debug_file_of(const PDEData& run) { return run.job_thread ? run.job_thread->debug_file() : nullptr; }

void debug_line(const PDEData& run, const std::string& text) {
    FILE* file = debug_file_of(run);
    if (!file) return;
    std::fputs(text.c_str(), file);
    if (report_flags::flush()) std::fflush(file);
}

std::string now_text() {
    DateTime now;
    now.now(0);
    BString when;
    now.text(when);
    return when.c_str();
}

bool batch_program() { return global_data().batch_program; }

void console_line(const std::string& text) {
    if (!batch_program()) return;
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

int worker_count(const PDEData& run) { return run.job_thread ? run.job_thread->worker_count : 1; }

// A listed monitor, plot, history or export that cannot be drawn for this problem is
// refused at its statement, before anything is solved.
void check_listed_plots(const PDEData& run) {
    if (!run.plots) return;
    for (const NVector* list : {&run.monitor_list, &run.plot_list, &run.history_list, &run.export_list}) {
        for (int k = 1; k <= list->length(); ++k) {
            const Plot& plot = run.plots->at((*list)[k]);
            // The node count plot reads the mesh as a line: a triangle is none.
            if (plot.kind == plot_kind::mesh_count && run.comp_mesh && run.comp_mesh->dim != 1)
                plot.statement_loc.parse_error("GRID ( x ) needs a one-dimensional problem");
            // The OpenGL surface kinds take the boundary faces of a tetrahedral mesh.
            if (run.comp_mesh && run.comp_mesh->dim != 3) {
                if (plot.kind == plot_kind::gl_contour)
                    plot.statement_loc.parse_error("GLCONTOUR needs a three-dimensional problem");
                if (plot.kind == plot_kind::gl_grid)
                    plot.statement_loc.parse_error("GLGRID needs a three-dimensional problem");
            }
        }
    }
}

// Materials by region, then every cell takes its region's.
void assign_materials(PDEData& run) {
    CompMesh& mesh = *run.comp_mesh;
    Domain& domain = *mesh.domain;
    domain.sort_materials(run.formulas->parameters);
    for (int c = 1; c <= mesh.ncells; ++c) {
        int region = mesh.cellreg[c];
        if (region >= 1 && region <= domain.matmap.length()) mesh.cellmat[c] = domain.matmap[region];
    }
}

// The order of the solve: when it differs from the order the mesh is numbered at, the
// mesh takes the new basis and its coefficients are carried over to it.
void settle_solve_order(PDEData& run) {
    const int before = run.active_order;
    Control::check_select_override(run);
    run.active_order = Control::order_selection(run);
    Control::effective_orders(run);
    if (run.active_order == before) return;
    CompMesh& mesh = *run.comp_mesh;
    const BasisDesc* old_basis = mesh.ubasis;
    const int geometry_order = mesh.xbasis ? mesh.xbasis->ord : 1;
    mesh.set_basis(record_of(run).dimension, run.active_order, geometry_order);
    if (old_basis) mesh.convert_coefficients(*old_basis, *mesh.ubasis);
    run.coefficients_mapped = false;
    run.bcs_tabulated = false;
}

// The INIT switch: the initial values shown before the solve; above 2 the run ends there.
bool initial_value_pause(PDEData& run, const char* monitors, const char* plots) {
    const int init = run.getdbflag("INIT");
    if (init == 0) return false;
    if (!batch_program()) {
        DoPlot::show_monitors(run, run.monitor_list, 0);
        Dialog::pause_quit("PAUSE", monitors);
        DoPlot::show_plots(run, run.plot_list);
        Dialog::pause_quit("PAUSE", plots);
    }
    if (init <= 2) return false;
    Dialog::askok(nullptr, "DBINIT>2 ENDS RUN");
    return true;
}

// The failure a steady run ends with: the last solve's flag name or the Newton limit;
// empty when the run converged.
std::string unconverged_reason(const PDEData& run) {
    if (run.steady.last_solve_status != 0) return run.steady.solver_failure.c_str();
    if (run.steady.newton_unconverged) return "Newton limit";
    return {};
}

// A run whose last solve failed ends here, as a failed job, without final plots.
bool report_unconverged(PDEData& run) {
    std::string reason = unconverged_reason(run);
    if (reason.empty()) return false;
    std::string text = format_text("Solution not converged: %s\n", reason.c_str());
    console_line("\n" + text);
    run.log_elapsed_time(text.c_str());
    if (run.job_thread) run.job_thread->mark_failed();
    // An unconverged state is nothing to restart from: no restart file replaces the
    // last good one.
    run.has_solution = false;
    return true;
}

// The equation groups iterated to agreement and their variables, once the equations
// are analysed.
void iterated_sets(PDEData& run) {
    run.steady.iteration_list.assign(run.formulas->problem.iteration_groups);
    if (run.steady.iteration_list.length() > 0) CGSolve::analyze_iterations(run);
}

// Waits the stage delay in steps of a second, polling for a stop.
void stage_delay(PDEData& run) {
    for (int second = 0; second < run.stage_delay; ++second) {
        run.check_interrupt();
        sleep_ms(kStageDelayStepMs);
    }
}

bool go_on_to_next_stage(PDEData& run) {
    if (run.stage >= run.stage_count || run.stop_code.load() > stop_close) return false;
    run.check_interrupt();
    if (run.autostage || run.batch_child || global_data().silent) {
        stage_delay(run);
        return true;
    }
    if (batch_program()) return false;
    return Dialog::askyesno(run.script_name.c_str(), "Start Next Stage?", true);
}

int next_stage(PDEData& run) {
    ++run.stage;
    Fit::invalidate_fits(run, 1, nullptr);
    if (run.plot_bases) PlotBase::invalidate_plotmeshes(*run.plot_bases);
    if (run.parser_data) run.parser_data->table_list().restage(*run.parse_link);
    if (run.stagegrid || record_of(run).staged_time) {
        // The stage's CDF files are complete: the next stage's parse makes new exports.
        DataExport::close_cdf_files(run);
        if (run.plots && run.job_thread)
            Plot::save_histories(*run.plots, run.job_thread->history_save, run.stage_history_list);
        return PDEDefined;
    }
    return PDEGridded;
}

bool optimising(const PDEData& run) { return run.job_thread && run.job_thread->optimise; }

// The log line of a stage's end; a trial of a search gives its simplex's extremes.
std::string end_of_stage(PDEData& run, bool search) {
    if (!search || !run.job_thread->optimizer) return format_text("END STAGE %d\n", run.stage);
    const Optimizer& o = *run.job_thread->optimizer;
    return format_text("End Optimization Step %d  Fmin=%g Fmax=%g\n", run.stage, o.lowest_value, o.highest_value);
}

// One sample of every stage history at the stage number, from the stage's solution.
void stage_history_point(PDEData& run) {
    Evaluator& e = Evaluator::get_bound_evaluator(run.comp_mesh.get(), run.uset.get(), run.slot_index, run.time);
    try {
        e.attach(&run);
        DoPlot::history_point(run, run.uset.get(), e, 'S', static_cast<double>(run.stage));
    } catch (...) {
        Evaluator::release_evaluator(e);
        throw;
    }
    Evaluator::release_evaluator(e);
}

// The end-of-job restart file, written here rather than after the run is called done
// so that a failure to write it is the run's last word; the mark is then cleared, and
// PDEDone, which writes it for a run that ends otherwise, does not write it again.
void restart_file(PDEData& run) {
    const Config* preferences = global_data().preferences;
    if (!run.autotransfer || !preferences || !preferences->autotransfer || !run.has_solution) return;
    run.autotransfer = false;
    run_stages().write_restart(run);
}

int run_done(PDEData& run) {
    // Each file of the run is complete only once it has its name: one that cannot be
    // written ends the run as an error, before the run is called done.
    DataExport::close_cdf_files(run);
    if (run.job_thread) run.job_thread->close_plot_file();
    restart_file(run);
    if (run.eigenvalue)
        Eigensol::eig_status(run);
    else if (run.time_dependent)
        TimeSolve::tr_status(run);
    else
        CGSolve::ss_status(run);
    std::string when = now_text();
    std::string text = format_text("--DONE-- %s\n", when.c_str());
    run.log_elapsed_time(text.c_str());
    console_line("\n" + text);
    job_window::report_status_row(run, 0, "--DONE--", "");
    if (FILE* log = run.job_thread ? run.job_thread->job_log() : nullptr) std::fflush(log);
    if (report_flags::flush()) {
        if (FILE* file = debug_file_of(run)) std::fflush(file);
    }
    job_window::progress_idle(run);
    if (!run.batch_child && !global_data().exit_when_done && run.notify_done)
        Dialog::askok(global_data().product_name.c_str(), "DONE\nClick to continue");
    return PDEDone;
}

// A time run: the INITIAL EQUATIONS solved as a steady problem at the start time with
// the INITIAL SELECT values, then the time integration.
int time_run(PDEData& run) {
    const NVector& initial = run.formulas->problem.initial_groups;
    if (initial.length() > 0) {
        run.initial_list.store_all();
        Control::log_options(run);
        CGSolve::ss_shell(run, initial, true);
        if (initial_value_pause(run, "Initial EQUATION Monitors", "Initial EQUATION Plots")) return PDESolved;
        run.apply_recorded();
    }
    Control::log_options(run);
    const int next = TimeSolve::evolve(run);
    run.has_solution = true;
    return next;
}

}  // namespace

// The region reconnection lists, one byte per region and operation, with the flags of
// the operations some region asks for.
void Control::reconnection_lists(PDEData& run) {
    const Domain& domain = *run.comp_mesh->domain;
    const int regions = domain.regions.count();
    BVector* lists[] = {nullptr, &run.swaplegs, &run.splitlegs, &run.insertnodes, &run.purgenodes,
                        &run.recenternodes};
    for (int op = 1; op <= reconnect_op::count; ++op) {
        lists[op]->resize(regions);
        lists[op]->fill(0);
    }
    run.anyreconnect.resize(regions);
    run.anyreconnect.fill(0);
    if (!record_of(run).reconnect.enabled) return;
    for (int r = 1; r <= regions; ++r) {
        for (int op = 1; op <= reconnect_op::count; ++op) {
            uint8_t value = domain.regions[r].reconnect[op];
            (*lists[op])[r] = value;
            if (value) run.anyreconnect[r] = 1;
        }
    }
}

int Control::do_runjob(PDEData& run) {
    TRACE_OWNED("Control::do_runjob", run.slot_index);
    check_listed_plots(run);
    const ParseRecord& record = record_of(run);
    if ((run.stagegrid || record.staged_time) && run.stage > 1 && run.plots && run.job_thread)
        Plot::restore_histories(*run.plots, run.job_thread->history_save, run.stage_history_list);
    run.unrestricted = !record.explicit_variables && !record.inactive_variables;
    reconnection_lists(run);
    assign_materials(run);
    settle_solve_order(run);
    if (run.error_measure == 0) run.error_measure = run.active_order <= 2 ? 1 : 2;
    Control::set_quadratures(run);
    if (run.time_dependent && run.starttime == 0) run.starttime = record.time.start;
    InitialVal::initial_val(run, run.starttime);
    if (batch_program()) console_line("<00>");
    if (initial_value_pause(run, "Initial VALUE Monitors", "Initial VALUE Plots")) return PDESolved;
    run.apply_recorded();
    if (run.time_dependent) return time_run(run);
    Control::log_options(run);
    if (run.eigenvalue) {
        int next = run.force_rgg ? Eigensol::real_eigen(run) : Eigensol::complex_eigen(run);
        run.has_solution = true;
        return next;
    }
    iterated_sets(run);
    int next = CGSolve::ss_shell(run, run.formulas->problem.group_sequence, false);
    if (report_unconverged(run)) return PDEDone;
    run.has_solution = true;
    return next;
}

int Control::do_finalplots(PDEData& run) {
    TRACE_OWNED("Control::do_finalplots", run.slot_index);
    const int64_t started = GlobalData::clock_ms();
    auto timing = [&](const char* format) {
        if (!report_flags::timing()) return;
        debug_line(run, format_text(format, static_cast<int>(GlobalData::clock_ms() - started)));
    };
    if (run.stage_count > 1) {
        stage_history_point(run);
        timing("Timing: History_Point ms=%d\n");
        if (run.time_dependent && run.history_list.length() > 0) DoPlot::show_plots(run, run.history_list);
    }
    // A time run drew its plots at their times.
    if (run.time_dependent) return PDEEndStage;
    // The plots of a search wait for its end.
    if (optimising(run)) return PDEEndStage;
    // Steady PLOTS are drawn here once, not after every grid.
    if (run.eigenvalue) {
        DoPlot::show_eig_plots(run);
        timing("Timing: Show_Eig_Plots ms=%d\n");
    } else {
        DoPlot::show_plots(run, run.plot_list);
        timing("Timing: Show_Plots ms=%d\n");
    }
    DoPlot::do_exports(run, run.export_list);
    timing("Timing: Do_Exports ms=%d\n");
    return PDEEndStage;
}

int Control::do_nextstage(PDEData& run) {
    TRACE_OWNED("Control::do_nextstage", run.slot_index);
    const bool search = optimising(run);
    if (run.stage_count > 1) run.log_elapsed_time(end_of_stage(run, search).c_str());
    bool going_on = go_on_to_next_stage(run);
    if (run.eigenvalue) Control::eig_write(run, std::min(run.stage, run.stage_count));
    if (search && going_on) going_on = Control::do_nextoptimize(run);
    if (going_on) return next_stage(run);
    if (search) {
        DoPlot::show_plots(run, run.plot_list);
        DoPlot::do_exports(run, run.export_list);
    }
    return run_done(run);
}

int Control::do_stop(PDEData& run, int state) {
    TRACE_OWNED("Control::do_stop", run.slot_index);
    if (global_data().parse_only || state == PDEDone) return PDEDone;
    if (run.eigenvalue) Control::eig_write(run, std::min(run.stage, run.stage_count));
    DataExport::close_cdf_files(run);
    run.log_elapsed_time("--STOP--\n");
    if (FILE* log = run.job_thread ? run.job_thread->job_log() : nullptr) std::fflush(log);
    if (report_flags::flush()) {
        if (FILE* file = debug_file_of(run)) std::fflush(file);
    }
    return PDEEndStage;
}

void Control::write_restart(PDEData& run) {
    if (!run.evaluator) return;
    DataExport restart(plot_kind::restart, &run);
    restart.file_name.assign_text((std::string(run.script_name.c_str()) + "_restart.xfr").c_str(), 0);
    restart.sp_cutoff = run.sp_cutoff;
    restart.restart_export(*run.evaluator);
}

void Control::eig_write(PDEData& run, int stage) {
    std::string name = run.script_folder.c_str();
    if (run.job_thread && run.job_thread->consolidate) name += run.job_thread->output_subfolder.c_str();
    name += run.script_name.c_str();
    name += stage <= 0 ? std::string("_eigen.txt") : format_text("_eigen_%d.txt", stage);
    OutputFile out(name);
    out.create_or_raise("Can't open Eigenvalue File");
    FILE* file = out.stream();
    std::fprintf(file, "%s\n", run.run_header.c_str());
    std::fputs("\nEIGENVALUES\n", file);
    BString re, im;
    for (int i = 1; i <= run.modes && i <= run.eigvalr.length(); ++i) {
        format_number(re, run.digits, false, false, run.eigvalr[i]);
        if (!run.complex_eigenvalues) {
            std::fprintf(file, "%4d: %s\n", i, re.c_str());
            continue;
        }
        format_number(im, run.digits, false, false, run.eigvali[i]);
        std::fprintf(file, "%4d: (%s,%s)\n", i, re.c_str(), im.c_str());
    }
    out.commit_or_raise();
}

void Control::log_options(PDEData& run) {
    const int threads = worker_count(run);
    debug_line(run, format_text("LOG Threads=%d Order=%d Speed=%d Stability=%d\n", threads, run.order,
                                run.prefer_speed, run.prefer_stability));
    const int order = run.order >= 0 && run.order <= 3 ? run.order : 0;
    std::string line = format_text(" %d Threads  %s ", threads, kOrderNames[order]);
    if (run.effective_order.length() == 0) {
        line += "No Variables!";
    } else {
        line += format_text("(%d", run.effective_order[1]);
        for (int v = 2; v <= run.effective_order.length(); ++v) line += format_text(",%d", run.effective_order[v]);
        line += ") ";
    }
    const char* preference = "";
    if (run.time_dependent) preference = run.prefer_speed ? "speed " : "stability ";
    line += format_text(" %s", preference);
    if (run.strategy.direct) line += std::string(" Direct ") + (run.strategy.MKL ? "MKL" : " ");
    line += "\n";
    if (run.job_thread) run.job_thread->log_line(line.c_str());
}

int Control::do_close(PDEData& run) {
    TRACE("Control::do_close");
    std::string text = format_text("END %s %s\n", run.script_name.c_str(), now_text().c_str());
    run.log_elapsed_time(text.c_str());
    PDEThread* thread = run.job_thread;
    if (thread && thread->debug_file()) {
        std::fputs(text.c_str(), thread->debug_file());
        if (report_flags::flush()) std::fflush(thread->debug_file());
    }
    // The batch program has no tab to take out of a notebook.
    bool keep_tab = global_data().parse_only && !global_data().batch_program;
    if (thread && !keep_tab) job_window::hide_tab(*thread);
    if (thread && !keep_tab) thread->close_plot_file();
    return PDEIdle;
}

RunStages& run_stages() {
    static RunStages stages;
    return stages;
}
