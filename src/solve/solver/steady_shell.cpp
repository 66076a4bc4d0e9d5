// The steady shell: every equation set of the list solved on the current mesh, the
// equation-set iteration around them, then the spatial error measure and, while the
// error limits do not hold, the refinement of the mesh and the next grid pass; the
// FINALLY set is solved once after the grid loop. split_check is the refinement step
// of one pass and warngrid its question at the regrid limit.
//
// The front end's graphs, gauge and side panel have no counterpart in the batch
// program (its job window services do nothing); the grid line of the job log and the
// status table stand for them.
#include <algorithm>
#include <cstdio>
#include <string>

#include "baselib/runtime/bstring.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/platform.h"
#include "baselib/runtime/report_flags.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/comp_mesh.h"
#include "language/descriptor/parse_context.h"
#include "language/descriptor/parsed_problem.h"
#include "output/plots/do_plot.h"
#include "output/plots/plot_base.h"
#include "output/plots/status_mesh.h"
#include "run/front_end.h"
#include "run/global_data.h"
#include "run/job_window.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_parse_link.h"
#include "run/run_stages.h"
#include "solve/formulation/evaluator.h"
#include "solve/formulation/fit_list.h"
#include "solve/formulation/formulas.h"
#include "solve/solver/cg_solve.h"
#include "solve/solver/fsparse_matrix.h"
#include "solve/solver/loading.h"
#include "solve/solver/measure.h"
#include "solve/solver/solution_set.h"
#include "solve/solver/status_charts.h"

namespace {

// FIT records of this level and above depend on the solution of an equation set.
constexpr int kSolutionFitLevel = 3;
// The largest cell error a grid accepts, in units of ERRLIM.
constexpr double kMaxCellErrorFactor = 10;
// Passes of the equation-set iteration when NEWTON is 0.
constexpr int kDefaultIterationPasses = 40;

double errlim_of(const PDEData& run) { return run.active_errlim >= 0 ? run.active_errlim : run.errlim; }
double xerrlim_of(const PDEData& run) { return run.xerrlim > 0 ? run.xerrlim : errlim_of(run); }

// A "Timing: " line to the job's debug file, with the timing switch only.
void timing_line(const PDEData& run, const std::string& line) {
    if (!report_flags::timing()) return;
    if (FILE* file = find_thread_context(run.slot_index)->error_file) std::fputs(line.c_str(), file);
}

int elapsed_since(int64_t start) { return static_cast<int>(GlobalData::clock_ms() - start); }

// Every record of the run's FIT list, for a revalidation of the stale ones.
NVector all_fits(const PDEData& run) {
    NVector list;
    for (int k = 1; k <= run.formulas->fits.count(); ++k) list.push(static_cast<uint16_t>(k));
    return list;
}

// The run's progress gauge, through the hooks of its sparse matrix.
void start_gauge(PDEData& run, const char* caption, int maximum) {
    if (run.sparse_matrix) run.sparse_matrix->progress_start(caption, maximum);
}

// The status charts of a steady run: the node and cell counts of each grid, and the
// largest, RMS and front-or-resolve errors of each pass.
using job_window::StatusChart;
// Each equation set's solve starts the convergence chart afresh.
void start_convergence_chart(PDEData& run) { job_window::conv_status_start(run, 2, errlim_of(run) * run.overshoot); }

void start_charts(PDEData& run) {
    const ParsedProblem& problem = run.formulas->problem;
    const double errlim = errlim_of(run);
    const int error_traces = problem.fronts.length() > 0 || problem.resolves.length() > 0 ? 3 : 2;
    start_convergence_chart(run);
    job_window::error_status_start(run, error_traces, errlim, errlim * run.overshoot);
}

void push_pass_errors(PDEData& run) {
    job_window::status_push_step(run, StatusChart::kError, 0, run.steady.max_cell_error);
    job_window::status_push_step(run, StatusChart::kError, 1, run.rms_error);
    const ParsedProblem& problem = run.formulas->problem;
    if (problem.fronts.length() > 0 || problem.resolves.length() > 0)
        job_window::status_push_step(run, StatusChart::kError, 2,
                                     std::max(run.steady.resolve_error, run.steady.front_error));
    job_window::status_sync(run, StatusChart::kError);
}

bool above_grid_stop(const PDEData& run) { return run.stop_code.load() > stop_stages; }
bool stop_allows_final_set(const PDEData& run) { return run.stop_code.load() < stop_grids; }

// The current equation set from one group; false when the group has nothing to solve.
bool collect_group(PDEData& run, int group, bool& nonlinear) {
    const Formulas& formulas = *run.formulas;
    bool any = formulas.problem.groups.collect(group, formulas.equations, run.nonlinear != 0, run.active_variables,
                                               run.active_equations, nonlinear);
    run.active_count = run.active_variables.length();
    return any && run.active_count > 0;
}

bool collect_final_group(PDEData& run, const NVector& set_list, bool& nonlinear) {
    const Formulas& formulas = *run.formulas;
    bool any = formulas.problem.groups.collect_final(set_list, formulas.equations, run.nonlinear != 0,
                                                     run.active_variables, run.active_equations, nonlinear);
    run.active_count = run.active_variables.length();
    return any && run.active_count > 0;
}

// The result of the solve a set ends with: a failed solve or a Newton loop at its limit.
void reset_set_outcome(PDEData& run) {
    run.steady.last_solve_status = 0;
    run.steady.newton_unconverged = false;
}

// The set just solved ended without a solution: its last solve failed, or its Newton
// loop stopped at the limit. The run reports it at its end (Solution not converged).
bool set_failed(const PDEData& run) {
    return run.steady.last_solve_status != 0 || run.steady.newton_unconverged;
}

void solve_set(PDEData& run, Evaluator& e, bool nonlinear, bool first_solve, int set) {
    reset_set_outcome(run);
    if (nonlinear)
        CGSolve::do_nonlinear(run, e, set);
    else
        CGSolve::do_linear(run, first_solve, e, set);
}

// The equation-set iteration of one grid pass: the iteration list's sets are solved
// again from its first set while the iterated variables change by more than ERRLIM,
// at most NEWTON passes (40 when NEWTON is 0).
class SetLoop {
public:
    SetLoop(PDEData& run, Evaluator& e, const NVector& set_list, bool& first_solve)
        : run_(run), e_(e), set_list_(set_list), first_solve_(first_solve) {}

    // false when a set failed: the later sets are not solved on its unconverged values.
    bool run_sets() {
        const NVector& iteration = run_.steady.iteration_list;
        const int n = set_list_.length();
        run_.steady.current_set = n > 1 ? 1 : 0;
        int pass = 1;
        const int first_iterated = iteration.length() > 0 ? iteration[1] : 0;
        const int last_iterated = iteration.length() > 0 ? iteration[iteration.length()] : 0;
        if (last_iterated > 0) CGSolve::save_iterations(run_);
        bool restarted = false;
        for (int s = 1; s <= n; ++s) {
            if (last_iterated > 0 && (s == 1 || restarted))
                run_.log_elapsed_time(format_text("EQUATION ITERATION %d\n", pass).c_str());
            restarted = false;
            int64_t started = GlobalData::clock_ms();
            if (!solve_entry(s)) return false;
            if (above_grid_stop(run_)) break;
            if (s == last_iterated && again(pass)) {
                CGSolve::save_iterations(run_);
                ++pass;
                first_solve_ = false;
                restarted = true;
                s = first_iterated - 1;
                continue;
            }
            timing_line(run_, format_text("Timing: Solve Equation Set %d ms=%d\n", s, elapsed_since(started)));
        }
        return true;
    }

private:
    // Set s of the list; a FINALLY group waits for the end of the grid loop. false when
    // the set failed.
    bool solve_entry(int s) {
        const int group = set_list_[s];
        if (run_.formulas->problem.groups[group].kind == group_kind::finally_block) return true;
        bool nonlinear = false;
        if (!collect_group(run_, group, nonlinear)) return true;
        if (s > 1) run_.steady.current_set = s;
        start_convergence_chart(run_);
        Fit::invalidate_fits(run_, kSolutionFitLevel, nullptr);
        solve_set(run_, e_, nonlinear, first_solve_, s);
        return !set_failed(run_);
    }

    // Whether the iterated sets go round once more: they changed by more than ERRLIM and
    // the pass limit is not reached (then the iteration is logged as not converged).
    bool again(int pass) {
        double change = CGSolve::compare_iterations(run_);
        if (change <= errlim_of(run_)) return false;
        const int limit = run_.newton > 0 ? run_.newton : kDefaultIterationPasses;
        if (pass < limit) return true;
        BString text;
        format_number_default(text, change);
        run_.log_elapsed_time(
            format_text("EQUATION ITERATION did not converge in %d passes: change %s\n", limit, text.c_str())
                .c_str());
        return false;
    }

    PDEData& run_;
    Evaluator& e_;
    const NVector& set_list_;
    bool& first_solve_;
};

// The errors of the pass just solved, into the run context; e_all, the largest of the
// RMS, front and resolve errors.
double measure_pass(PDEData& run, Evaluator& e, const NVector& set_list) {
    const ParsedProblem& problem = run.formulas->problem;
    run.rms_error = Measure::measure_ss(run, *run.uset, false, set_list, 1.0);
    run.steady.max_cell_error = Measure::max_measure(*run.comp_mesh);
    run.max_error = run.steady.max_cell_error;
    if (problem.fronts.length() > 0) run.steady.front_error = Measure::map_fronts(run, e);
    if (problem.resolves.length() > 0) run.steady.resolve_error = Measure::resolve(run, e);
    double front_or_resolve = std::max(run.steady.resolve_error, run.steady.front_error);
    return std::max(front_or_resolve, run.rms_error);
}

void log_grid(PDEData& run) {
    run.grid = run.steady.grid_number;
    run.log_gridstep();
    run.log_elapsed_time(format_text("GRID %d Failed Solves=%d\n", run.steady.grid_number,
                                     run.steady.failed_solves).c_str());
}

// Where the refinement stopped short: the regrid limit, the cell limit, or neither
// (no cell over XERRLIM, or a refinement that changed nothing).
std::string stopped_at(const PDEData& run) {
    const SteadyState& steady = run.steady;
    if (steady.grid_number >= steady.regrid_limit) return format_text(" at GRIDLIMIT %d", steady.regrid_limit);
    int nodes = 0, cells = 0, dofs = 0;
    run.mesh_counts(nodes, cells, dofs);
    if (cells >= run.cell_limit) return format_text(" at CELL_LIMIT %d", run.cell_limit);
    return "";
}

// A grid loop that ends with the errors above the limits says so once, in the job log
// and on the console: the run still ends with its last solution, but not as accurate
// as ERRLIM asked.
void report_limit_not_met(PDEData& run, double all_errors, double errlim) {
    const bool rms_over = all_errors > errlim;
    std::string text = rms_over ? format_text("Error limit not met%s: error %g above ERRLIM %g\n",
                                              stopped_at(run).c_str(), all_errors, errlim)
                                : format_text("Error limit not met%s: largest cell error %g above 10 x ERRLIM %g\n",
                                              stopped_at(run).c_str(), run.steady.max_cell_error, errlim);
    run.log_elapsed_time(text.c_str());
    if (global_data().batch_program) {
        std::printf("\n%s", text.c_str());
        std::fflush(stdout);
    }
}

// One grid pass: the sets, the measure and the refinement decision; true for another pass.
// A pass whose set failed is measured and logged but not refined: a finer mesh of an
// unconverged solution is no better start, and the run ends with the failure.
bool grid_pass(PDEData& run, Evaluator& e, const NVector& set_list, bool show_plots, bool& first_solve) {
    SteadyState& steady = run.steady;
    ++steady.grid_number;
    steady.failed_solves = 0;
    CGSolve::ss_status(run);
    push_mesh_sizes(run);
    Fit::validate_fits(run, all_fits(run), e, true);
    Loading::map_active_coefficients(run);
    const bool solved = SetLoop(run, e, set_list, first_solve).run_sets();
    steady.current_set = 0;
    Fit::invalidate_fits(run, kSolutionFitLevel, nullptr);
    int64_t drawn = GlobalData::clock_ms();
    DoPlot::show_monitors(run, run.monitor_list, 0);
    steady.monitor_interval = elapsed_since(drawn);
    double all_errors = measure_pass(run, e, set_list);
    CGSolve::ss_status(run);
    log_grid(run);
    push_pass_errors(run);
    if (show_plots) DoPlot::show_plots(run, run.plot_list);
    if (!solved) return false;
    const double errlim = errlim_of(run);
    const bool refining = run.regrid != 0 && !above_grid_stop(run) &&
                          (all_errors > errlim || steady.max_cell_error > kMaxCellErrorFactor * errlim);
    int changed = 0;
    if (refining) changed = CGSolve::split_check(run, e);
    if (changed > 0) {
        run.coefficients_mapped = false;
        run.bcs_tabulated = false;
    }
    run.check_interrupt();
    if (changed < 1 || steady.grid_number >= steady.regrid_limit || above_grid_stop(run)) {
        if (refining && !above_grid_stop(run)) report_limit_not_met(run, all_errors, errlim);
        return false;
    }
    first_solve = false;
    return true;
}

// The FINALLY set of the list, once after the grid loop.
void final_set(PDEData& run, Evaluator& e, const NVector& set_list) {
    CGSolve::ss_status(run);
    bool nonlinear = false;
    if (!stop_allows_final_set(run) || !collect_final_group(run, set_list, nonlinear)) return;
    int64_t started = GlobalData::clock_ms();
    start_convergence_chart(run);
    run.steady.current_set = -1;
    solve_set(run, e, nonlinear, false, set_list.length());
    run.steady.current_set = 0;
    CGSolve::ss_status(run);
    timing_line(run, format_text("Timing: Solve Final Equation Set ms=%d\n", elapsed_since(started)));
}

// At the regrid limit: the question (a BATCH child is not asked), a yes raising the limit
// by GRIDLIMIT. True when the limit stands and the pass refines nothing.
bool regrid_limit_holds(PDEData& run, int exceeding) {
    SteadyState& steady = run.steady;
    if (steady.grid_number < steady.regrid_limit) return false;
    if (!run.batch_child && warngrid(run, exceeding, steady.regrid_limit, steady.max_cell_error)) {
        steady.regrid_limit += run.gridlimit;
        if (steady.grid_number < steady.regrid_limit) return false;
    }
    run.log_elapsed_time("GRID LIMIT\n");
    return steady.grid_number >= steady.regrid_limit;
}

// Splits the cells over the split threshold and merges those far below the merge one:
// XERRLIM, or OVERSPLIT times it when fewer than a twentieth of the cells exceed it.
int refine_exceeding(PDEData& run, CompMesh& mesh, int exceeding, double xerrlim) {
    if (regrid_limit_holds(run, exceeding)) return exceeding;
    int nodes = 0, cells = 0, dofs = 0;
    run.mesh_counts(nodes, cells, dofs);
    const double split = exceeding < cells / 20 ? xerrlim * run.oversplit : xerrlim;
    const double merge = xerrlim * run.mergerr;
    int changed = mesh.refine(run.cell_limit, run.cellmerge != 0, split, merge);
    if (changed > 0) {
        start_gauge(run, "Status Mesh", 100);
        DoPlot::redraw_status_mesh(run);
        job_window::progress_idle(run);
        Fit::invalidate_fits(run, 1, nullptr);
        mesh.clear_work_lists();
        if (run.plot_bases) PlotBase::invalidate_plotmeshes(*run.plot_bases);
        CGSolve::ss_status(run);
    }
    return changed;
}

void shell_body(PDEData& run, Evaluator& e, const NVector& set_list, bool show_plots) {
    run.strategy.set_vnames(run.parse_link->record().variable_names);
    start_gauge(run, "Start SS", 10);
    SteadyState& steady = run.steady;
    steady.current_set = 0;
    steady.grid_number = 0;
    steady.front_error = 0;
    steady.resolve_error = 0;
    steady.regrid_limit = run.gridlimit;
    start_charts(run);
    bool first_solve = true;
    while (grid_pass(run, e, set_list, show_plots, first_solve)) {
    }
    // After a failed set the FINALLY set has no solution to start from.
    if (!set_failed(run)) final_set(run, e, set_list);
}

}  // namespace

namespace CGSolve {

int ss_shell(PDEData& run, const NVector& set_list, bool show_plots) {
    TRACE_OWNED("CGSolve::ss_shell", run.slot_index);
    Evaluator& e = Evaluator::get_bound_evaluator(run.comp_mesh.get(), run.uset.get(), run.slot_index, run.time);
    int signal = 0;
    try {
        signal = platform::run_with_recovery([&] { shell_body(run, e, set_list, show_plots); }, run.slot_index);
    } catch (...) {
        Evaluator::release_evaluator(e);
        throw;
    }
    // After a fatal signal the evaluators taken below this one were never given back,
    // so this one is no longer the topmost: the pool goes with the run.
    if (signal != 0) throw platform::signal_error("CGSolve::ss_shell");
    Evaluator::release_evaluator(e);
    return PDESolved;
}

int split_check(PDEData& run, Evaluator&) {
    TRACE_OWNED("CGSolve::split_check", run.slot_index);
    int64_t started = GlobalData::clock_ms();
    if (run.mergerr < 0) run.mergerr = 0.01;
    CompMesh& mesh = *run.comp_mesh;
    const double xerrlim = xerrlim_of(run);
    // Errors are never negative: a merge threshold below 0 counts the exceeding cells.
    const int exceeding = mesh.count_refine_candidates(mesh.measure, xerrlim, -1);
    int result = 0;
    if (exceeding > 0) result = refine_exceeding(run, mesh, exceeding, xerrlim);
    timing_line(run, format_text("Timing: Split_Check ms=%d\n", elapsed_since(started)));
    return result;
}

}  // namespace CGSolve

bool warngrid(PDEData& run, int exceeding, int limit, double largest_error) {
    BString error;
    format_number_default(error, largest_error);
    std::string question = format_text(
        "Regrid Limit (%d) has been reached.\n %d Cells exceed ERRLIM control\nMaximum cell error is %s\nDo you want to continue gridding?\n\n(This regrid limit can be redefined.\nSee GRIDLIMIT in the Help Index.)",
        limit, exceeding, error.c_str());
    run.log_line(question.c_str());
    return Dialog::askyesno(nullptr, question.c_str(), true);
}
