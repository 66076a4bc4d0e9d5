// The Newton steps of a nonlinear equation set. Each step assembles the Jacobian and the
// residual at the current solution, solves for the correction and lets the line search
// choose how much of it to take: the residual norm phi = |b|^2 / 2 of the scaled system
// must fall by a fraction of its slope along the step, else a smaller fraction is tried
// from a quadratic, then cubic, model of phi. Every trial writes a soft-clamped update
// into the solution, so that one wild value cannot carry the others away.
//
// The slope is taken in the system that was solved: with y the scaled correction,
// b the scaled residual whose half square is phi0 and r the linear residual of the
// solve, s = b . (b - r), which is b . (A y) and 2 phi0 for an exact solve. The residual
// phi0 is built like the trials' (value rows not condensed), so that the trials compare
// with it; the right-hand side of the solve is the condensed one.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "baselib/containers/dvector.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/platform.h"
#include "baselib/runtime/trace_stack.h"
#include "run/job_window.h"
#include "run/pde_data.h"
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

constexpr int kDefaultNewtonLimit = 40;         // NEWTON 0
constexpr double kFirstStepSmallest = 0.001;    // smallest fraction of the first step
constexpr int kStopNewton = 104;                // a stop level from this on ends the loop
constexpr int kStaleFitLevel = 3;
constexpr double kRangeFloor = 0.01;            // the clamp's floor: 1% of the range
constexpr double kLargestReduction = 0.5;       // a new fraction is at most half the last...
constexpr double kSmallestReduction = 0.1;      // ...and at least a tenth of it

void copy_rows(DVector& to, const DVector& from, int rows) {
    to.resize(rows);
    for (int r = 1; r <= rows; ++r) to[r] = from[r];
}

// Builds the residual at the current solution twice over: scaled and not condensed,
// kept in `measured` with its norm as the run's residual norm, then condensed and scaled
// in the master right-hand side for the solve.
void newton_residual(PDEData& run, DVector& measured) {
    MasterMatrix& mm = *run.master_matrix;
    Residual::build_residual(run, *run.uset, false, false, run.time);
    DVector plain;
    copy_rows(plain, mm.rhs, mm.n_t);
    mm.scale_rhs();
    copy_rows(measured, mm.rhs, mm.n_t);
    run.steady.residual_norm = CGSolve::res_norm(run);
    for (int r = 1; r <= mm.n_t; ++r) mm.rhs[r] = plain[r];
    mm.reduce_rhs();
    mm.scale_rhs();
}

// The slope of phi along the scaled correction of the last solve: b . (b - r) over all
// rows. Leaves the linear residual in the right-hand side.
double newton_slope(PDEData& run, const DVector& measured) {
    MasterMatrix& mm = *run.master_matrix;
    mm.residual(true);
    double s = 0;
    for (int r = 1; r <= mm.n_t; ++r) s += measured[r] * (measured[r] - mm.rhs[r]);
    return s;
}

// Solves the assembled step and leaves the unscaled correction in the master solution;
// returns the slope.
double solve_step(PDEData& run, int set, const DVector& measured) {
    steady_steps::solve(run, set);
    const double slope = newton_slope(run, measured);
    run.master_matrix->unscale_solution();
    return slope;
}

const char* method_name(const MasterMatrix& mm) { return mm.solve_count == 0 ? "Direct" : mm.solve_name.c_str(); }

// Each Newton step's error also goes to the PDE residual trace of the convergence chart.
void log_step(PDEData& run, int set, int n, double e) {
    if (n > 1)
        job_window::status_rename(run, job_window::StatusChart::kConvergence, format_text("log Convergence(%d)", n).c_str());
    job_window::status_push_step(run, job_window::StatusChart::kConvergence, 1, e);
    job_window::status_sync(run, job_window::StatusChart::kConvergence);
    const MasterMatrix& mm = *run.master_matrix;
    run.log_elapsed_time(format_text("(%d)Newton Step %d Error=%s %s(%d)\n", set, n, steady_steps::number(e).c_str(),
                                     method_name(mm), mm.solve_count)
                             .c_str());
}

}  // namespace

namespace CGSolve {

double line_search_fraction(int trial, double lambda, double f, double lambda_p, double f_p, double phi0, double s) {
    const double quadratic = s / (2 * (f - phi0 + s));
    double mu = quadratic;
    if (trial > 1) {
        const double r1 = f - phi0 + lambda * s, r2 = f_p - phi0 + lambda_p * s;
        const double a = (r1 / (lambda * lambda) - r2 / (lambda_p * lambda_p)) / (lambda - lambda_p);
        const double b =
            (-lambda_p * r1 / (lambda * lambda) + lambda * r2 / (lambda_p * lambda_p)) / (lambda - lambda_p);
        if (a == 0) {
            mu = s / (2 * b);
        } else {
            const double d = b * b + 3 * a * s;
            mu = d < 0 ? quadratic : (std::sqrt(d) - b) / (3 * a);
        }
        mu = std::min(mu, kLargestReduction * lambda);
    }
    // A residual that is not a number gives no model: take the smallest reduction.
    if (!std::isfinite(mu)) return kSmallestReduction * lambda;
    return std::max(mu, kSmallestReduction * lambda);
}

double res_test(PDEData& run, SolutionSet& set, const DVector& u0, const DVector& dx, Evaluator& e, double fraction,
                double clamp) {
    MasterMatrix& mm = *run.master_matrix;
    const int rows = mm.n_m + mm.n_g, variables = mm.row_map.length();
    std::vector<double> squares(static_cast<size_t>(variables) + 1, 0.0), scales(squares.size(), 0.0);
    std::vector<int> counts(squares.size(), 0);
    for (int r = 1; r <= rows; ++r) {
        int v = 0, node = 0;
        mm.row_owner(r, v, node);
        const double up = u0[r] + std::max(fraction * dx[r], 0.0);
        squares[static_cast<size_t>(v)] += up * up;
        ++counts[static_cast<size_t>(v)];
    }
    for (int v = 1; v <= variables; ++v) {
        const size_t i = static_cast<size_t>(v);
        if (counts[i] == 0) continue;
        const double range = steady_steps::row_range(run, v);
        const double floor = range != 0 ? kRangeFloor * range : kRangeFloor;
        scales[i] = clamp * std::sqrt(squares[i] / counts[i]) + floor;
    }
    const int fields = set.values.length();
    for (int r = 1; r <= rows; ++r) {
        int v = 0, node = 0;
        mm.row_owner(r, v, node);
        const double d = fraction * dx[r];
        const double q = std::fabs(d / scales[static_cast<size_t>(v)]);
        const double value = u0[r] + d * (1 + q) / (q * q + q + 1);
        if (v <= fields)
            set.values[v][node] = value;
        else
            set.globals[node] = value;
    }
    // The constraint multipliers have no range to clamp by: they take the fraction of
    // their correction as it is, so that a constrained set converges with the others.
    for (int r = rows + 1; r <= mm.n_t; ++r) {
        int v = 0, k = 0;
        mm.row_owner(r, v, k);
        if (k >= 1 && k <= run.kval.length()) run.kval[k] = u0[r] + fraction * dx[r];
    }
    Fit::invalidate_fits(run, kStaleFitLevel, nullptr);
    Fit::validate_fits(run, run.formulas->equation_fits, e, false);
    Residual::build_residual(run, set, false, true, run.time);
    return res_norm(run);
}

double nlupdate(PDEData& run, Evaluator& e, double smallest, double slope) {
    MasterMatrix& mm = *run.master_matrix;
    SolutionSet& set = *run.uset;
    DVector u0, dx;
    mm.gather(set.values, set.globals, run.kval, u0);
    copy_rows(dx, mm.solution, mm.n_t);
    const double phi0 = run.steady.residual_norm, s = slope;
    double lambda = 1, lambda_p = 1, f = 0, f_p = 0;
    for (int k = 1;; ++k) {
        f = res_test(run, set, u0, dx, e, lambda, run.changeclamp);
        if (f <= std::max(phi0 - run.nrslope * lambda * s, 0.0)) break;
        const double mu = line_search_fraction(k, lambda, f, lambda_p, f_p, phi0, s);
        if (mu <= smallest) break;
        run.check_interrupt();
        lambda_p = lambda, f_p = f, lambda = mu;
    }
    steady_steps::debug_line(run, format_text("N-R STEP FRACTION=%g, RESIDUAL=%g, INITIAL=%g\n", lambda, f, phi0));
    run.steady.residual_norm = res_test(run, set, u0, dx, e, lambda, run.changelim);
    return lambda;
}

static void newton_steps(PDEData& run, Evaluator& e, int set) {
    const int limit = run.newton == 0 ? kDefaultNewtonLimit : run.newton;
    run.full_residual = true;
    run.time_residual = false;
    run.clear_table_error();
    MasterMatrix& mm = *run.master_matrix;
    mm.set_strategy(run.strategy);
    Loading::map_master(run);
    const steady_steps::Tolerances t = steady_steps::tolerances(run);
    run.strategy.set_limits(t.itlimit, t.relerr, 0);
    DVector measured;
    // On the first grid every Jacobian is searched for a variable it leaves free. One at
    // the start may do so where a later one does not (a reaction term that vanishes at
    // the starting values): only the last one counts, and only when the steps fail.
    const bool search = run.steady.grid_number <= 1;
    auto assemble = [&] {
        mm.find_free_constants = search;
        mm.free_part = {};
        Coupling::build_matrix(run, *run.uset, run.time);
    };
    assemble();
    newton_residual(run, measured);
    // The first step runs whatever the stop level.
    nlupdate(run, e, kFirstStepSmallest, solve_step(run, set, measured));
    Measure::get_range(run, *run.uset);
    double error = convergence(run);
    log_step(run, set, 1, error);
    steady_steps::debug_line(run, format_text("NEWTON STEP %d/%d NORM=%g\n", 1, limit, run.steady.residual_norm));
    int n = 1;
    auto stopping = [&] { return run.stop_code.load() >= kStopNewton; };
    steady_steps::solution_changed(run);
    steady_steps::MonitorClock monitors(run);
    while (error > t.step && n < limit && !stopping()) {
        monitors.draw(run);
        ++n;
        if (run.steady.residual_norm > 0) {
            assemble();
            newton_residual(run, measured);
            const double factor = run.degradecg > 0 && error > 0 ? run.degradecg * t.step / error : 1;
            run.strategy.set_limits(t.itlimit, factor * t.relerr, 0);
            nlupdate(run, e, run.nrminstep, solve_step(run, set, measured));
            error = convergence(run);
        } else {
            // The residual vanishes: the solution is exact, there is nothing to correct.
            error = 0;
        }
        log_step(run, set, n, error);
        run.check_interrupt();
        steady_steps::debug_line(run, format_text("NEWTON STEP %d XNORM=%g RESNORM=%g %s\n", n, error,
                                                  run.steady.residual_norm, method_name(mm)));
        steady_steps::solution_changed(run);
    }
    if (error <= t.step) steady_steps::steps_converged(run);
    const bool failed = run.steady.last_solve_status != 0 || (error > t.step && n >= limit);
    if (failed && mm.free_part.variable > 0) FreeConstants::refuse(run, mm.free_part);
    if (error > t.step && n >= limit) {
        run.steady.newton_unconverged = true;
        run.log_elapsed_time(format_text("(%d)Newton iteration did not converge: Error=%s Limit=%s\n", set,
                                         steady_steps::number(error).c_str(), steady_steps::number(t.step).c_str())
                                 .c_str());
    }
}

// A fatal signal in the steps ends the run with the place it happened.
void do_nonlinear(PDEData& run, Evaluator& e, int set) {
    TRACE_OWNED("CGSolve::do_nonlinear", run.slot_index);
    const int signal = platform::run_with_recovery([&] { newton_steps(run, e, set); }, run.slot_index);
    if (signal != 0) throw platform::signal_error("CGSolve::do_nonlinear");
}

}  // namespace CGSolve
