// The linear steps of an equation set: the matrix is assembled once, then each step
// solves for a correction of the current solution and adds it, until the correction of
// an iterative solve is below the step tolerance or LINUPDATE steps have run. A direct
// solve leaves the step error at 0, so a run of direct solves takes one step.
#include <cmath>
#include <cstdio>
#include <string>

#include "baselib/containers/dvector.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/platform.h"
#include "baselib/runtime/trace_stack.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "solve/formulation/evaluator.h"
#include "solve/formulation/fit_list.h"
#include "solve/formulation/formulas.h"
#include "solve/solver/cg_solve.h"
#include "solve/solver/coupling.h"
#include "solve/solver/loading.h"
#include "solve/solver/master_matrix.h"
#include "solve/solver/measure.h"
#include "solve/solver/residual.h"
#include "solve/solver/solution_set.h"
#include "solve/solver/steady_steps.h"

namespace {

constexpr double kFirstSolveRelaxation = 10;   // the first solve of a run is relaxed tenfold
constexpr int kStaleFitLevel = 3;
constexpr int kStopAfterStep = 103;             // a stop level above this ends the loop
constexpr int kValuesPerLine = 5;

// The field ranges followed by the global ranges.
void copy_ranges(const PDEData& run, DVector& out) {
    const int fields = run.urange.length(), globals = run.grange.length();
    out.resize(fields + globals);
    for (int v = 1; v <= fields; ++v) out[v] = run.urange[v];
    for (int g = 1; g <= globals; ++g) out[fields + g] = run.grange[g];
}

double rms(const DVector& v) {
    double sum = 0;
    for (int i = 1; i <= v.length(); ++i) sum += v[i] * v[i];
    return v.length() > 0 ? std::sqrt(sum / v.length()) : 0;
}

// The ranges moved by more than their own size since the scaling was made.
bool ranges_moved(const PDEData& run, const DVector& scaled_at) {
    DVector now, change;
    copy_ranges(run, now);
    change.resize(now.length());
    for (int i = 1; i <= now.length(); ++i) change[i] = (i <= scaled_at.length() ? scaled_at[i] : 0) - now[i];
    return rms(scaled_at) < rms(change);
}

void rescale(PDEData& run, DVector& scaled_at) {
    MasterMatrix& mm = *run.master_matrix;
    mm.remove_scaling();
    mm.unscale_rhs();
    mm.scale_factors(run.scalerange ? run.urange : run.umean, run.scalerange ? run.grange : run.gmean, run.bige,
                     run.scaling);
    mm.apply_scaling();
    mm.scale_rhs();
    mm.matrix_changed();
    copy_ranges(run, scaled_at);
}

bool debug_solve(const PDEData& run) { return run.getdbflag("COUPLING") || run.getdbflag("SOLVE"); }

// Adds the correction of the last solve to the solution.
void apply_correction(PDEData& run) {
    MasterMatrix& mm = *run.master_matrix;
    mm.residual(true);
    mm.unscale_solution();
    mm.scatter_add(run.uset->values, run.uset->globals, run.kval, mm.solution);
}

void log_step(PDEData& run, int set, int k, double e, double tol) {
    const MasterMatrix& mm = *run.master_matrix;
    const std::string error = steady_steps::number(e);
    run.log_elapsed_time(format_text("(%d)Linear Step %d Error=%s %s(%d)\n", set, k, error.c_str(),
                                     mm.solve_name.c_str(), mm.solve_count)
                             .c_str());
    steady_steps::debug_line(run, format_text("Linear Step %d Error=%s::%g %s\n", k, error.c_str(), tol,
                                              mm.solve_name.c_str()));
}

FILE* debug_file(const PDEData& run) { return run.job_thread ? run.job_thread->debug_file() : nullptr; }

}  // namespace

namespace CGSolve {

static void linear_steps(PDEData& run, bool first_solve, Evaluator& e, int set) {
    run.full_residual = true;
    run.time_residual = false;
    MasterMatrix& mm = *run.master_matrix;
    mm.set_strategy(run.strategy);
    Loading::map_master(run);
    run.clear_table_error();
    const steady_steps::Tolerances t = steady_steps::tolerances(run);
    double factor = first_solve ? kFirstSolveRelaxation : 1;
    run.strategy.set_limits(t.itlimit, t.relerr, 0);
    // The first grid's system shows whether something fixes every variable; refinement
    // does not change that.
    mm.find_free_constants = run.steady.grid_number <= 1;
    Coupling::build_matrix(run, *run.uset, run.time);
    if (mm.free_part.variable > 0) FreeConstants::refuse(run, mm.free_part);
    Residual::build_residual(run, *run.uset, true, true, run.time);
    DVector scaled_at;
    copy_ranges(run, scaled_at);
    run.check_interrupt();
    bool must_rescale = false;
    steady_steps::MonitorClock monitors(run);
    for (int k = 1;; ++k) {
        if (run.scaling > 0 && must_rescale) rescale(run, scaled_at);
        run.strategy.set_limits(t.itlimit, factor * t.relerr, 0);
        steady_steps::solve(run, set);
        if (debug_solve(run) && debug_file(run)) mm.print_solution(debug_file(run), "Final uT", '*');
        apply_correction(run);
        Measure::get_range(run, *run.uset);
        must_rescale = ranges_moved(run, scaled_at);
        // A direct solve leaves the last iterative norm, 0 until an iterative one ran.
        const double error = mm.last_xnorm;
        log_step(run, set, k, error, t.step);
        if (debug_solve(run) && debug_file(run))
            run.uset->values.print_columns(debug_file(run), "UCOF", run.print_digits, kValuesPerLine);
        Fit::invalidate_fits(run, kStaleFitLevel, nullptr);
        Fit::validate_fits(run, run.formulas->equation_fits, e, false);
        steady_steps::solution_changed(run);
        monitors.draw(run);
        run.check_interrupt();
        if (error <= t.step) steady_steps::steps_converged(run);
        if (error <= t.step || k >= run.linupdate || run.stop_code.load() > kStopAfterStep) break;
        // The iterative solver takes its limits when it is set up again.
        if (factor != 1) mm.matrix_changed();
        factor = 1;
    }
}

// A fatal signal in the steps ends the run with the place it happened.
void do_linear(PDEData& run, bool first_solve, Evaluator& e, int set) {
    TRACE_OWNED("CGSolve::do_linear", run.slot_index);
    const int signal = platform::run_with_recovery([&] { linear_steps(run, first_solve, e, set); }, run.slot_index);
    if (signal != 0) throw platform::signal_error("CGSolve::do_linear");
}

}  // namespace CGSolve
