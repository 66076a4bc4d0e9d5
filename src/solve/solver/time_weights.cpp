// The backward-difference weights of a step, the rates of the new level, the predictor,
// the coefficients of the local error estimate, the step the error allows, and the
// rotation and sizing of the four time levels.
#include <cmath>
#include <optional>

#include "baselib/numerics/sparse_cg.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "geometry/mesh/comp_mesh.h"
#include "language/descriptor/parse_context.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_parse_link.h"
#include "solve/solver/solution_set.h"
#include "solve/solver/time_solve.h"
#include "solve/solver/time_state.h"

namespace {

// Supplies the time arithmetic of a step from the four level times in TimeState. guess_u predicts
// the new level and its rates, time_weights gives the weights with which the solver forms du/dt,
// and error_coefficients and proposed_step turn the finished step into an error measure and a new
// step size. timeshift then moves values and times down one level together. The formulas divide by
// differences of the times, so the times must be distinct and match the stored levels.
constexpr int kFourthPowers = 4;   // the norm kind of the solver's norms

// The differences of the four times.
struct Gaps {
    // New minus now, now minus old, new minus old, new minus older, now minus older, old minus
    // older. With equal steps of 1 they are 1, 1, 2, 3, 2, 1.
    double a1, a2, a3, a4, a5, a6;
};

Gaps gaps_of(const TimeState& ts) {
    return {ts.time_new - ts.time_now,   ts.time_now - ts.time_old,    ts.time_new - ts.time_old,
            ts.time_new - ts.time_older, ts.time_now - ts.time_older, ts.time_old - ts.time_older};
}

// rates = w(n+1) u(n+1) + w(n) u(n) [+ w(n-1) u(n-1) [+ w(n-2) u(n-2)]] over one vector.
void rate_of(const double w[4], int order, DVector& rates, const DVector& u_new, const DVector& u_now,
             const DVector* u_old, const DVector* u_older) {
    const int n = u_new.length();
    if (rates.length() != n) rates.resize(n);
    for (int k = 1; k <= n; ++k) {
        double r = w[3] * u_new[k] + w[2] * u_now[k];
        // The order decides how many levels enter, and a null pointer leaves a level out. Order 1
        // reads only the new and the current values.
        if (order >= 2 && u_old) r += w[1] * (*u_old)[k];
        if (order >= 3 && u_older) r += w[0] * (*u_older)[k];
        rates[k] = r;
    }
}

// Null when the set holds fewer variables than asked for; rate_of then drops that term.
const DVector* level(const DVector2& values, int v) { return v <= values.length() ? &values[v] : nullptr; }

// The rates of the globals, one entry at a time.
void global_rates(const double w[4], int order, SolutionSet& u, const SolutionSet& n, const SolutionSet& m,
                  const SolutionSet& l) {
    const int count = u.globals.length();
    if (u.global_rates.length() != count) u.global_rates.resize(count);
    for (int g = 1; g <= count; ++g) {
        double r = w[3] * u.globals[g] + w[2] * n.globals[g];
        if (order >= 2) r += w[1] * m.globals[g];
        if (order >= 3) r += w[0] * l.globals[g];
        u.global_rates[g] = r;
    }
}

// values(uset) = a values(usetn) + b values(usetl): the staggered line skipping t(n-1).
void stagger_line(DVector& out, const DVector& now, const DVector& older, double a, double b) {
    const int n = now.length();
    if (out.length() != n) out.resize(n);
    for (int k = 1; k <= n; ++k) out[k] = a * now[k] + b * older[k];
}

}  // namespace

namespace TimeSolve {

// Differentiates at the new time the polynomial through the order + 1 newest levels. With equal
// steps of 1, order 2 gives 1/2, -2, 3/2 and order 3 gives -1/3, 3/2, -3, 11/6, oldest first. The
// weights sum to zero, so a constant has no rate.
void time_weights(TimeState& ts, int order) {
    if (ts.dt_taken == 0 || ts.dt == 0)
        fatal_error("Timestep has fallen below computer resolution\nrelative to total time.");
    const Gaps g = gaps_of(ts);
    double* w = ts.bdf_weights;
    switch (order) {
        case 1:
            w[0] = w[1] = 0;
            if (g.a1 == 0) return;
            w[2] = -1 / g.a1;
            w[3] = 1 / g.a1;
            return;
        case 2:
            // The product is zero when two of the times coincide. The function then returns
            // without dividing, and the weights keep their earlier values.
            if (g.a1 * g.a2 * g.a3 == 0) return;
            w[0] = 0;
            w[1] = g.a1 / (g.a2 * g.a3);
            w[2] = -g.a3 / (g.a1 * g.a2);
            w[3] = (g.a1 + g.a3) / (g.a3 * g.a1);
            return;
        case 3:
            if (g.a1 * g.a2 * g.a3 * g.a6 * g.a5 * g.a4 == 0) return;
            // The derivative at t(n+1) of the Lagrange polynomial of t(n-2):
            // a1 a3 / ((t(n-2) - t(n+1)) (t(n-2) - t(n)) (t(n-2) - t(n-1))).
            w[0] = -g.a1 * g.a3 / (g.a4 * g.a5 * g.a6);
            w[1] = g.a1 * g.a4 / (g.a6 * g.a2 * g.a3);
            w[2] = -g.a4 * g.a3 / (g.a5 * g.a2 * g.a1);
            w[3] = (g.a1 * g.a4 + g.a4 * g.a3 + g.a3 * g.a1) / (g.a4 * g.a3 * g.a1);
            return;
        default: exec_error("Illegal Order in time_weights");
    }
}

// Passes the time of the last accepted level only when the last attempt was not finite, which
// selects the message that names this cause.
void check_min_dt(const PDEData& run, const TimeState& ts) {
    std::optional<double> overflowed;
    if (ts.not_finite) overflowed = ts.time_now;
    check_min_dt(ts.dt, ts.dt_initial, run.parse_link->record().time.halt, run.dtcutlimit, overflowed);
}

void check_min_dt(double dt, double dt_initial, double halt, double dtcutlimit, std::optional<double> not_finite_at) {
    // A halt of zero or less switches this test off. The other limit is relative to the first
    // step: dtcutlimit = 1e-6 with a first step of 0.01 stops the run below 1e-8.
    const bool below_halt = halt > 0 && dt < halt;
    if (!below_halt && !(dt < dtcutlimit * dt_initial)) return;
    // Steps cut for a solution that overflowed end here too; the message gives that cause.
    if (not_finite_at)
        fatal_error(format_text("Solution is not finite after time %g: the timestep has fallen below halt threshold.",
                                *not_finite_at)
                        .c_str());
    if (below_halt) fatal_error("Timestep has fallen below halt threshold!");
    fatal_error(
        "Timestep has fallen below halt threshold!You may have a temporal discontinuity in parameters\n(see Help|TechNotes|Avoid Discontinuities)\nor you may simply need a smaller BY clause\nin the TIME section.");
}

bool step_not_finite(const PDEData& run, double time_error) {
    const TimeState& ts = *run.time_state;
    // Checked first, because after a failed solve the correction is not applied and the values in
    // uset can still look finite.
    if (ts.solver_failed && ts.solver_failure == SolverStatus::NotFinite) return true;
    return !std::isfinite(time_error) || !finite_solution(*run.uset);
}

// The solver's norms and the run's measures are means of fourth powers: values whose
// fourth powers overflow (above about 1e77) have no norm, and count as not finite.
bool finite_solution(const SolutionSet& set) {
    for (int v = 1; v <= set.values.length(); ++v)
        if (!std::isfinite(set.values[v].norm(kFourthPowers, 0))) return false;
    return set.globals.length() == 0 || std::isfinite(set.globals.norm(kFourthPowers, 0));
}

// Recomputes the rates of uset from the stored levels, for use when its values were set without
// matching rates. The weights are renewed first and stay in TimeState.
void set_udot(PDEData& run, int order) {
    TimeState& ts = *run.time_state;
    time_weights(ts, order);
    SolutionSet &u = *run.uset, &n = *run.usetn, &m = *run.usetm, &l = *run.usetl;
    if (u.rates.length() != u.values.length()) u.rates.Resize(u.values.length(), 0);
    for (int v = 1; v <= u.values.length(); ++v)
        rate_of(ts.bdf_weights, order, u.rates[v], u.values[v], n.values[v], level(m.values, v), level(l.values, v));
    global_rates(ts.bdf_weights, order, u, n, m, l);
}

void extrapolate(const TimeState& ts, int order, const DVector& older, const DVector& old, const DVector& now,
                 DVector& out, DVector* rates) {
    const Gaps g = gaps_of(ts);
    const int n = now.length();
    if (out.length() != n) out.resize(n);
    if (rates && rates->length() != n) rates->resize(n);
    for (int k = 1; k <= n; ++k) {
        double value = now[k], rate = 0;
        if (order == 1) {
            // The straight line through the last two levels: with equal steps, 2 now - old.
            value = -(g.a1 / g.a2) * old[k] + (g.a3 / g.a2) * now[k];
            rate = (now[k] - old[k]) / g.a2;
        } else if (order >= 2) {
            const double d = g.a6;
            // The parabola through the last three levels. Equal steps give older - 3 old + 3 now,
            // and the rate below is its slope at the new time: 3/2, -4, 5/2 for a step of 1. The
            // backward difference of the same order applied to the predicted value gives this same
            // rate.
            value = g.a3 * g.a1 / (d * g.a5) * older[k] - g.a4 * g.a1 / (d * g.a2) * old[k] +
                    g.a4 * g.a3 / (g.a2 * g.a5) * now[k];
            rate = (g.a3 + g.a1) / (d * g.a5) * older[k] - (g.a1 + g.a4) / (d * g.a2) * old[k] +
                   (g.a4 + g.a3) / (g.a2 * g.a5) * now[k];
        }
        out[k] = value;
        if (rates) (*rates)[k] = rate;
    }
}

void guess_u(PDEData& run, int order) {
    // Without extrapolation uset is left untouched, so its present values and rates serve as the
    // starting guess.
    if (!run.extrapolate) return;
    TimeState& ts = *run.time_state;
    SolutionSet &u = *run.uset, &n = *run.usetn, &m = *run.usetm, &l = *run.usetl;
    if (!run.stagger) {
        for (int v = 1; v <= u.values.length(); ++v)
            extrapolate(ts, order, l.values[v], m.values[v], n.values[v], u.values[v], &u.rates[v]);
        extrapolate(ts, order, l.globals, m.globals, n.globals, u.globals, &u.global_rates);
        return;
    }
    if (order < 2) {
        // The rates in uset are still those of the step just accepted: an explicit Euler step.
        for (int v = 1; v <= u.values.length(); ++v) u.values[v].zaxpy(n.values[v], u.rates[v], ts.dt, nullptr);
        if (u.globals.length() > 0) u.globals.zaxpy(n.globals, u.global_rates, ts.dt, nullptr);
        return;
    }
    // The line through t(n-2) and t(n) leaves out t(n-1), which damps values that alternate from
    // step to step. Equal steps give a = 3/2 and b = -1/2.
    const double span = ts.time_now - ts.time_older;
    const double a = (ts.time_new - ts.time_older) / span, b = -(ts.time_new - ts.time_now) / span;
    for (int v = 1; v <= u.values.length(); ++v) stagger_line(u.values[v], n.values[v], l.values[v], a, b);
    stagger_line(u.globals, n.globals, l.globals, a, b);
    // stagger_line sets values only, so the rates are formed from the levels afterwards.
    set_udot(run, order);
}

// The combination equals h / (t(n+1) - t(n-1)) times the difference between the solution and its
// quadratic extrapolation from the three older levels. It vanishes for a solution quadratic in
// time. Equal steps give 1/2, -3/2, 3/2, -1/2 from newest to oldest.
ErrorCoefficients error_coefficients(const TimeState& ts) {
    const double a = ts.time_new, c = ts.time_now, b = ts.time_old, d = ts.time_older;
    const double h = a - c;
    ErrorCoefficients k;
    k.older = -h * h / ((b - d) * (c - d));
    k.old = h * h * (a - d) / ((b - d) * (c - b) * (a - b));
    k.now = -h * (a - d) / ((c - b) * (c - d));
    k.newest = h / (a - b);
    return k;
}

// The error is taken to grow as dt to the power tpower. With tpower = 2 an error four times the
// limit halves the step; with tpower = 3 it takes eight times the limit. A zero error has no
// ratio, so the step grows by 1.1 * growdt instead.
double proposed_step(double dt, double terrlim, double error, int tpower, double growdt) {
    if (error <= 0) return 1.1 * growdt * dt;
    const double ratio = terrlim / error;
    switch (tpower) {
        case 2: return dt * std::sqrt(ratio);
        case 3: return dt * std::cbrt(ratio);
        case 4: return dt * std::sqrt(std::sqrt(ratio));
        default: return dt * std::exp(std::log(ratio) / tpower);
    }
}

// A null result means that the copy runs on the calling thread. The workers are used from 131072
// coefficients on, and only when there is a job thread to own them.
ServiceThreadVector* copy_pool(const PDEData& run, int length) {
    // Below this many coefficients a copy costs less on the job thread than the hand-off
    // to the workers and back.
    constexpr int kPooledCopyLength = 1 << 17;
    if (length < kPooledCopyLength || !run.job_thread) return nullptr;
    return run.job_thread->pool.get();
}

void timeshift(PDEData& run) {
    SolutionSet &u = *run.uset, &n = *run.usetn, &m = *run.usetm, &l = *run.usetl;
    for (int v = 1; v <= u.values.length(); ++v) {
        ServiceThreadVector* pool = copy_pool(run, u.values[v].length());
        // The oldest level is overwritten first. In the reverse order the new values would be
        // copied through all the levels and the history lost.
        l.values[v].copy(m.values[v], pool);
        m.values[v].copy(n.values[v], pool);
        n.values[v].copy(u.values[v], pool);
        // Rates are kept for the accepted level only; the two older levels pass on their values
        // alone.
        n.rates[v].copy(u.rates[v], pool);
    }
    l.globals.copy(m.globals, nullptr);
    m.globals.copy(n.globals, nullptr);
    n.globals.copy(u.globals, nullptr);
    n.global_rates.copy(u.global_rates, nullptr);
    TimeState& ts = *run.time_state;
    // The times follow in the same order as the values. Shifting one without the other would give
    // the weights and error coefficients the wrong gaps.
    ts.time_older = ts.time_old;
    ts.time_old = ts.time_now;
    ts.time_now = ts.time_new;
    ts.dt_taken = ts.dt;
}

// Brings all four levels to the number of unknowns in the present mesh, since the predictor and
// the shift work on them entry by entry. Each set first gets one rate vector per variable.
void size_time(PDEData& run) {
    const CompMesh& mesh = *run.comp_mesh;
    const int length = mesh.meshdof;
    for (SolutionSet* set : {run.uset.get(), run.usetn.get(), run.usetm.get(), run.usetl.get()}) {
        const int fields = set->values.length();
        if (set->rates.length() != fields) set->rates.Resize(fields, 0);
        set->resize_elements(length, length);
        if (set->global_rates.length() != set->globals.length()) set->global_rates.resize(set->globals.length());
    }
}

}  // namespace TimeSolve
