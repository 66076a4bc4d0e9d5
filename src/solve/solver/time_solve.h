// TimeSolve: the time-dependent solution shell. evolve integrates the run from the
// start of its TIME range to its end with variable-step backward differences of order
// 1 to 3 (TORDER): a start-up of two first-order half steps checked by one
// second-order whole step chooses a safe first step, then every cycle shortens the
// step to land on output and listed times, takes it by Newton iteration over the
// equation groups, estimates the local time error, retries the step smaller when the
// error asks for it, draws the outputs that are due, and regrids between steps.
//
//     int next = TimeSolve::evolve(run);   // PDESolved, or PDEStop after a stop request
//
// The state lives in the run context: the four levels uset (t(n+1)), usetn (t(n)),
// usetm (t(n-1)), usetl (t(n-2)) with their rates, and run.time_state (TimeState):
// the times, steps, weights and errors.
//
// The time error of a step is the RMS over the cells, in the ENORM norm, of the error
// of each field variable relative to its range, and is compared with TERRLIM itself:
// a step is retried when TERRLIM allows less than 0.7 of it. The Newton iteration of a
// step stops when its update, weighted by TERRLIM / CHANGELIM over the range, falls
// below OVERSHOOT x TERRLIM.
#pragma once

#include <optional>
#include <string>
#include <vector>

class DVector;
class Evaluator;
class PDEData;
class PlotTimeList;
class ServiceThreadVector;
class SolutionSet;
struct TimeState;

namespace TimeSolve {

// ---- weights, predictor and levels (time_weights.cpp) ----

// The backward-difference weights of the order (1 to 3) from the four times into
// bdf_weights: the derivatives at t(n+1) of the Lagrange polynomials through the
// order + 1 latest levels. "Timestep has fallen below computer resolution\nrelative to
// total time." when dt or dt_taken is 0; "Illegal Order in time_weights" for another
// order.
void time_weights(TimeState& ts, int order);
// Ends the run (a fatal error) when dt is below the halt threshold (when positive) or
// below DTCUTLIMIT times the first step; when the steps were cut because the solution
// after not_finite_at was not finite, the message says so.
void check_min_dt(const PDEData& run, const TimeState& ts);
void check_min_dt(double dt, double dt_initial, double halt, double dtcutlimit,
                  std::optional<double> not_finite_at = std::nullopt);
// The values and globals of the set have finite norms: their fourth powers do not
// overflow, as the solver's norms take them.
bool finite_solution(const SolutionSet& set);
// The step just attempted left no finite solution: its solve overflowed, or the values
// of uset or its time error are not finite.
bool step_not_finite(const PDEData& run, double time_error);
// The weights of the order, then the rates of uset (values and globals) from the levels.
void set_udot(PDEData& run, int order);
// The predictor of uset before a step (nothing without EXTRAPOLATE).
void guess_u(PDEData& run, int order);
// The value at t(n+1) (and its rate when rates is given) of the polynomial of the order
// (0 to 2) through the newest levels: now at t(n), old at t(n-1), older at t(n-2).
void extrapolate(const TimeState& ts, int order, const DVector& older, const DVector& old, const DVector& now,
                 DVector& out, DVector* rates);
// The coefficients of the four levels in the local error estimate: for equal steps
// -1/2, 3/2, -3/2, 1/2, half the third difference.
struct ErrorCoefficients {
    double older = 0, old = 0, now = 0, newest = 0;
};
ErrorCoefficients error_coefficients(const TimeState& ts);
// The step a time error E allows: dt (TERRLIM / E)^(1/TPOWER); 1.1 GROWDT dt for E <= 0.
double proposed_step(double dt, double terrlim, double error, int tpower, double growdt);
// The last accepted step becomes the current state: every level moves one back, uset
// starts as a copy of usetn, and the times follow.
void timeshift(PDEData& run);
// Sizes the four levels to the variables and the mesh's coefficients.
void size_time(PDEData& run);
// The job's pool for the copies of level vectors of the length; null (the job thread
// copies) when they are short or the job has no pool.
ServiceThreadVector* copy_pool(const PDEData& run, int length);

// ---- one step (time_step.cpp) ----

// The Newton solution of the step to time_new, group by group; 0 when a linear solve
// failed or a moving mesh diverged, else 1.
int gearstep(PDEData& run, Evaluator& e);
// The linear solve of a group: its code; a negative one marks the solver failed.
int tsolve(PDEData& run, int group);
// The time error E of the step just taken (into error and rms_time_error) and the step
// it allows.
double check_dt(PDEData& run, double& error);
// The weight of a change of unknown v in the Newton update norm: 1/range, times
// TERRLIM/S for a field variable that moves no mesh coordinate (S is CHANGELIM with
// SS_TIMECHECK, else 1000).
double change_weight(const PDEData& run, int v);
// The weights of the order, then gearstep, then the nodes of a moving mesh.
int singlestep(PDEData& run, int order, Evaluator& e);
// The spatial error measure of uset after a step.
void tmeasure(PDEData& run, Evaluator& e);
// The ENORM norm over the live cells of each field variable's weighted error in the
// combination sum of c[k] x values of level k (uset, usetn, usetm, usetl; null: not
// used); the largest goes to the time error record. Returns the largest variable norm.
// The cells are shared among the job's workers; the sums run in cell order.
double field_time_error(PDEData& run, const double c[4], const std::vector<double>& weights);

// ---- matrix reuse (time_matrix.cpp) ----

// The step can solve with the matrix of the last assembly instead of assembling: a
// linear group whose matrix formulas refer to nothing that changes between steps, and
// the same step, weight, mesh and settings as that assembly had.
bool matrix_reusable(PDEData& run, int group, bool nonlinear);
// Records what the matrix just assembled for the new time was built for.
void matrix_assembled(PDEData& run, int group);

// ---- start-up (time_startup.cpp) ----

// The choice after the start-up's comparison of a half step h with error M: accept
// with the step to continue with, or retry with a new h.
struct StartupDecision {
    bool accept = true;
    double step = 0;
};
StartupDecision startup_decision(double h, double error, double terrlim, bool fixdt);
// Two first-order half steps from the start state, the whole step of second order, and
// the comparison; retried with a smaller step until accepted.
void startup(PDEData& run, Evaluator& e);
// Rates of the variables without a given initial rate taken from the new set.
void reset_dtinit(PDEData& run, SolutionSet& old_set, const SolutionSet& new_set);

// ---- the driver (time_driver.cpp) ----

int evolve(PDEData& run);
// One step with its retries from dt0; returns the next step. dt_smoothed carries the
// smoothed step estimate; step_clipped is set when the step was shortened.
double controlstep(PDEData& run, double& dt_smoothed, bool& step_clipped, Evaluator& e, double dt0);
// The step rules of the driver.
struct StepRules {
    double activedt = 0.2;
    double cutdt = 0.98;
    double growdt = 1.02;
    double dt_max = 0;
};
// A step whose proposal c is below 0.7 of it failed.
bool step_failed(double proposal, double dt);
// The step a failed one is retried with: max(c, dt / 10).
double retry_step(double proposal, double dt);
// The next step after an accepted step dt_taken (asked for as dt0) with proposal c:
// unclipped, the smoothed estimate within the growth and cut rules; clipped (shortened
// by the caller or retried), dt_taken itself; at most dt_max.
double accepted_step(const StepRules& rules, double proposal, double dt0, double dt_taken, double& dt_smoothed,
                     bool clipped);
// The first step of a run: the given one, else a 10^-4 of the range, else 10^-4.
double first_step(double dt_given, double time_start, double time_end);
// The step of a cycle: dt_next, shortened to an output time less than 1.25 steps ahead
// or to the first hit time ahead within 1.25 steps (which is then used up), and at most
// dt_max. gap is the distance to the output or hit time landed on.
struct StepChoice {
    double dt = 0;
    double gap = 0;
    bool clipped = false;
    bool limited = false;   // dt_max applied: the next step is dt_max too
};
StepChoice choose_step(double time_now, double dt_next, double next_output, std::vector<double>& hit_times,
                       double dt_max);

// ---- outputs (time_outputs.cpp) ----

// The next listed output time after t, time_end when none is listed.
double next_plot_time(PlotTimeList& list, double t, double time_end);
// The entries of the schedule due at the cycle or time (and every one at stop level
// 108), with their cycle or time advanced; monitors_only draws every monitor entry.
struct DueEntry {
    int entry = 0;
    bool monitors = false;
};
std::vector<DueEntry> due_entries(PlotTimeList& list, int cycle, bool monitors_only, double t, double dt,
                                  bool stop_all);
void show_timeplots(PDEData& run, int cycle, bool monitors_only, double t, double dt);
// Every PLOTS entry drawn and exported at once.
void forceplots(PDEData& run);
// The step line of the job log and the retry line.
void log_step(PDEData& run);
void log_retry(PDEData& run, double old_dt, double new_dt);
// The step line's text without the elapsed-time prefix and the newline.
struct StepLineFacts {
    int cycle = 0;
    double time = 0, dt = 0;
    int nodes = 0, cells = 0, dofs = 0;
    double rms_error = 0, max_error = 0;
    char tag = 0;
    int variable = 0;
    int field_count = 0;
    double time_error = 0;
    std::string counts;
    int memory_kib = 0;
};
std::string step_line(const StepLineFacts& facts);
// The label of the time error's place in the step line: "V%d" (a blank after it with
// nine field variables or fewer), "G%d", "Vol", "Skw" or nothing.
std::string error_label(char tag, int index, int field_count);
// Rebuilds the time-dependent status table.
void tr_status(PDEData& run);
// The label of the "Cells" row.
const char* cells_label(int cells, int cell_limit);
// The label of the largest time error's row.
std::string time_error_label(char tag, int index);

// ---- moving meshes (time_moving.cpp) ----

// The node positions and velocities from the values and rates of the movers (and the
// midpoint offsets of the warped sides or legs of a curved mesh).
void move_nodes(PDEData& run, const SolutionSet& set);
// The geometric time error of a step: the largest change of cell volume or shape when
// every node goes on for dt at its velocity, over VOLCHANGE or SKEWCHANGE in units of
// ERRLIM, with its cell and tag ('x' volume, 's' skew). In 1D the ENORM norm of the
// length changes. A cell that turns over counts as a change of 1.
double vol_change(PDEData& run, int& cell, char& tag);
// The volume change of one tetrahedron to the debug file.
void dberrvol3(PDEData& run, int cell);

}  // namespace TimeSolve
