// The start-up of a time run: two first-order half steps of size h from the start
// state, then the second half again as one second-order whole step; their difference is
// the time error of the half steps, which accepts h (perhaps shortening the step that
// follows) or starts again with a smaller h.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/platform.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/comp_mesh.h"
#include "language/descriptor/parse_context.h"
#include "language/descriptor/parsed_problem.h"
#include "output/plots/do_plot.h"
#include "output/plots/plot_base.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_parse_link.h"
#include "solve/formulation/evaluator.h"
#include "solve/formulation/fit_list.h"
#include "solve/formulation/formulas.h"
#include "solve/solver/loading.h"
#include "solve/solver/measure.h"
#include "solve/solver/solution_set.h"
#include "solve/solver/steady_steps.h"
#include "solve/solver/time_solve.h"
#include "solve/solver/time_state.h"

namespace {

constexpr int kStartupNewtonLimit = 5;
constexpr int kStopStages = 102;
constexpr int kStopGrids = 103;
constexpr double kRetryFactor = 0.1;       // a half step that fails is retried at a tenth
constexpr double kAcceptFraction = 0.5;    // the error must allow half the step at least
constexpr double kHalvingFloor = 0.1;      // below a tenth the retry takes a tenth, else half

double terrlim_of(const PDEData& run) {
    if (run.terrlim > 0) return run.terrlim;
    return run.active_errlim > 0 ? run.active_errlim : run.errlim;
}

// The pool for copies of the levels: none while they are short.
ServiceThreadVector* pool_of(const PDEData& run) { return TimeSolve::copy_pool(run, run.comp_mesh->meshdof); }

bool stopping(const PDEData& run) { return run.stop_code.load() > kStopStages; }

// The descriptor gives the variable (field or global) an initial time derivative.
bool has_initial_rate(const Formulas& f, int var) {
    if (var <= f.initial_rates.count() && f.initial_rates[var]) return true;
    if (var > f.initial_rate_forms.count()) return false;
    const TreeVector& regions = f.initial_rate_forms[var];
    for (int r = 1; r <= regions.count(); ++r)
        if (regions[r]) return true;
    return false;
}

// The debug line of a start-up step.
void step_line(PDEData& run, const char* format) {
    const TimeState& ts = *run.time_state;
    steady_steps::debug_line(run, format_text(format, ts.time_now, ts.time_new, ts.dt));
}

// The time error of the half steps: the whole-step result (uset) against the two half
// steps (usetl), each variable relative to its range, so that M is compared with
// TERRLIM itself (scaled by TERRLIM/S as a Newton update is, M would leave TERRLIM
// without effect on the start-up).
double startup_error(PDEData& run) {
    TimeState& ts = *run.time_state;
    const SolutionSet& u = *run.uset;
    const int fields = u.values.length();
    for (int g = 1; g <= u.globals.length(); ++g) {
        const double range = steady_steps::row_range(run, fields + g);
        const double diff = run.usetl->globals[g] - u.globals[g];
        ts.time_error_record.update('G', g, 0, range > 0 ? diff / range : diff, false);
    }
    if (fields == 0) return 0;
    std::vector<double> weights(static_cast<size_t>(fields) + 1, 1.0);
    for (int v = 1; v <= fields; ++v) {
        const double range = steady_steps::row_range(run, v);
        weights[static_cast<size_t>(v)] = range > 0 ? 1 / range : 1;
    }
    // usetl minus uset.
    const double c[4] = {-1, 0, 0, 1};
    return TimeSolve::field_time_error(run, c, weights);
}

// The Newton iteration of a step adds w(n+1) times each update to the rates of uset, so
// its rates must start as the backward difference of its values: left as the rates of
// the level it starts from (the given initial rates, or those of the first half step),
// they would shift dt(u) of the result by that rate, and the half steps would solve
// with it subtracted from their source.
void start_rates(PDEData& run) { TimeSolve::set_udot(run, 1); }

// One attempt with half step h; returns the comparison error M, or a negative value
// when the first half step failed to converge (the attempt is to be retried).
double attempt(PDEData& run, Evaluator& e, double t0, double h) {
    TimeState& ts = *run.time_state;
    run.cycle = 0;
    ts.dt_taken = ts.dt_next = h;
    ts.time_now = t0;
    ts.time_new = t0 + h;
    ts.time_error_record = MaxErrRecord{};
    ts.time_error_record.tag = 'x';
    ts.dt = h;
    TimeSolve::check_min_dt(run, ts);
    ts.solver_failed = false;

    // First half step.
    TimeSolve::time_weights(ts, 1);
    step_line(run, "STARTUP HALF-STEP TIME (%g,%g) DTP=%g\n");
    run.time = ts.time_new;
    start_rates(run);
    const int converged = TimeSolve::singlestep(run, 1, e);
    ts.not_finite = TimeSolve::step_not_finite(run, 0);
    if (!converged && !run.fixdt) return -1;
    TimeSolve::set_udot(run, 1);
    TimeSolve::reset_dtinit(run, *run.usetm, *run.uset);
    if (run.busymonitor) TimeSolve::show_timeplots(run, 1, true, ts.time_new, ts.dt);
    if (stopping(run)) return 0;

    // Second half step.
    run.cycle = 1;
    ts.time_now = ts.time_new;
    ts.time_new += ts.dt;
    run.usetn->copy_from(*run.uset, pool_of(run));
    step_line(run, "SECOND HALF-STEP TIME (%g,%g) DTP=%g\n");
    run.time = ts.time_new;
    start_rates(run);
    TimeSolve::singlestep(run, 1, e);
    TimeSolve::set_udot(run, 1);
    if (run.busymonitor) TimeSolve::show_timeplots(run, 2, true, ts.time_new, ts.dt);
    if (stopping(run)) return 0;

    // The whole step of second order over t0 and t0 + h, from the two half steps.
    run.cycle = 2;
    ts.dt = 2 * h;
    ts.time_new = t0 + 2 * h;
    run.usetl->copy_from(*run.uset, pool_of(run));
    step_line(run, "STARTUP WHOLE-STEP TIME (%g,%g) DTP=%g\n");
    ts.new_matrix = true;
    TimeSolve::time_weights(ts, 2);
    TimeSolve::set_udot(run, 2);
    run.time = ts.time_new;
    TimeSolve::singlestep(run, 2, e);
    TimeSolve::set_udot(run, 2);
    if (run.busymonitor) TimeSolve::show_timeplots(run, 2, true, ts.time_new, ts.dt);
    if (stopping(run)) return 0;

    double error = startup_error(run);
    if (run.moving) {
        // The deformation of the whole step counts as a time error too.
        int cell = 0;
        char tag = 'x';
        error = std::max(error, TimeSolve::vol_change(run, cell, tag));
    }
    ts.rms_time_error = error;
    ts.startup_time_error = ts.time_error_record.maximum;
    // Steps that overflowed are retried smaller as one that did not converge; fixed
    // steps are never retried.
    ts.not_finite = ts.not_finite || TimeSolve::step_not_finite(run, error);
    if (ts.not_finite) {
        if (run.fixdt)
            fatal_error(format_text("Solution is not finite after time %g: a fixed step cannot be retried.", t0).c_str());
        ts.dt = h;
        return -1;
    }
    return error;
}

// The levels after an accepted start-up, the time integrals over its two steps, the
// step line and the outputs.
void accept(PDEData& run, Evaluator& e) {
    TimeState& ts = *run.time_state;
    TimeSolve::tmeasure(run, e);
    run.usetl->copy_from(*run.usetm, pool_of(run));
    run.cycle = 2;
    ts.steps_taken = 2;
    NVector all;
    for (int k = 1; k <= run.formulas->fits.count(); ++k) all.push(static_cast<uint16_t>(k));
    e.set_solution(run.usetn.get(), ts.time_now);
    Fit::advance_time_integrals(run, all, e, ts.time_old, ts.time_now);
    e.set_solution(run.uset.get(), ts.time_new);
    Fit::advance_time_integrals(run, all, e, ts.time_now, ts.time_new);
    TimeSolve::tr_status(run);
    TimeSolve::log_step(run);
    Fit::invalidate_fits(run, 3, nullptr);
    if (run.moving) TimeSolve::move_nodes(run, *run.uset);
    if (run.history_list.length() > 0) {
        Fit::invalidate_fits(run, 3, nullptr);
        DoPlot::history_point(run, run.uset.get(), e, 'T', ts.time_new);
    }
    TimeSolve::show_timeplots(run, 2, false, ts.time_new, ts.dt);
}

}  // namespace

namespace TimeSolve {

StartupDecision startup_decision(double h, double error, double terrlim, bool fixdt) {
    if (fixdt || error <= 0) return {true, h};
    const double allowed = std::min(std::sqrt(terrlim / error) * h, h);
    if (allowed >= kAcceptFraction * h) return {true, allowed};
    return {false, allowed < kHalvingFloor * h ? kRetryFactor * h : kAcceptFraction * h};
}

void reset_dtinit(PDEData& run, SolutionSet& old_set, const SolutionSet& new_set) {
    const Formulas& f = *run.formulas;
    const int fields = old_set.values.length();
    for (int v = 1; v <= fields && v <= new_set.rates.length(); ++v)
        if (!has_initial_rate(f, v)) old_set.rates[v].copy(new_set.rates[v], nullptr);
    for (int g = 1; g <= old_set.global_rates.length() && g <= new_set.global_rates.length(); ++g)
        if (!has_initial_rate(f, fields + g)) old_set.global_rates[g] = new_set.global_rates[g];
}

void startup(PDEData& run, Evaluator& e) {
    TRACE_OWNED("TimeSolve::startup", run.slot_index);
    TimeState& ts = *run.time_state;
    run.usetm->copy_from(*run.uset, pool_of(run));
    run.usetn->copy_from(*run.uset, pool_of(run));
    Loading::map_active_coefficients(run);
    const double t0 = ts.time_now;
    ts.time_old = t0;
    ts.dt_taken = ts.dt;
    const int saved_limit = ts.newton_limit;
    ts.newton_limit = kStartupNewtonLimit;
    Measure::get_range(run, *run.uset);
    double h = ts.dt;
    bool retry = false;
    double previous = h;
    for (;;) {
        if (retry) {
            ts.retry_row = true;
            steady_steps::debug_line(run, "STEP FAILED. RETRY\n");
            log_retry(run, previous, h);
            run.usetn->copy_from(*run.usetm, pool_of(run));
            run.uset->copy_from(*run.usetm, pool_of(run));
            if (run.moving) move_nodes(run, *run.usetm);
        }
        const double error = attempt(run, e, t0, h);
        if (stopping(run)) {
            ts.newton_limit = saved_limit;
            return;
        }
        previous = h;
        if (error < 0) {
            h = kRetryFactor * ts.dt;
            retry = true;
            continue;
        }
        const StartupDecision d = startup_decision(h, error, terrlim_of(run), run.fixdt != 0);
        ts.dt = d.accept ? d.step : h;
        if (d.accept) break;
        h = d.step;
        retry = true;
    }
    // The step just taken spans t0 + h to t0 + 2h; dt is the step to continue with.
    accept(run, e);
    if (run.startupregrid && run.regrid && run.stop_code.load() < kStopGrids) {
        const double xerrlim = run.xerrlim > 0 ? run.xerrlim : terrlim_of(run);
        if (run.comp_mesh->refine(run.cell_limit, run.cellmerge != 0, xerrlim, run.mergerr * xerrlim) > 0) {
            Loading::map_master(run);
            ts.new_matrix = true;
            size_time(run);
            Fit::invalidate_fits(run, 1, nullptr);
            run.comp_mesh->clear_work_lists();
            if (run.plot_bases) PlotBase::invalidate_plotmeshes(*run.plot_bases);
            run.coefficients_mapped = false;
            run.bcs_tabulated = false;
        }
    }
    ts.retry_row = false;
    ts.newton_limit = saved_limit;
}

}  // namespace TimeSolve
