// One time step: the Newton iteration of the implicit backward-difference step over the
// equation groups, the linear solve of a group, the local time error with the step it
// allows, and the spatial measure after an accepted step.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "baselib/containers/norm_accumulator.h"
#include "baselib/numerics/sparse_cg.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/number_text.h"
#include "baselib/runtime/platform.h"
#include "baselib/runtime/report_flags.h"
#include "baselib/runtime/service_threads.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/comp_mesh.h"
#include "language/descriptor/parse_context.h"
#include "language/descriptor/parsed_problem.h"
#include "language/expressions/tree.h"
#include "output/plots/plot_base.h"
#include "language/descriptor/definition_record.h"
#include "run/global_data.h"
#include "run/job_window.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_parse_link.h"
#include "solve/formulation/cell_ranges.h"
#include "solve/formulation/evaluator.h"
#include "solve/formulation/fit_list.h"
#include "solve/formulation/formulas.h"
#include "solve/solver/assembly_support.h"
#include "solve/solver/coupling.h"
#include "solve/solver/loading.h"
#include "solve/solver/master_matrix.h"
#include "solve/solver/measure.h"
#include "solve/solver/residual.h"
#include "solve/solver/solution_set.h"
#include "solve/solver/steady_steps.h"
#include "solve/solver/time_solve.h"
#include "solve/solver/time_state.h"

namespace {

// Advances a time-dependent run by one implicit step and judges the result. singlestep sets the
// difference weights in TimeState, gearstep takes the equation groups in sequence, and
// GroupIteration repeats residual, linear solve and update on run.uset until the update is small
// enough. check_dt then combines the four stored levels into a local time error and turns it into
// a proposed step. The parts share run.uset, the master matrix, the active variable list and
// TimeState, so the weights must be set before a group is assembled and the active list collected
// before its solve.
constexpr int kFreeIterations = 1000;       // iteration limit floor(sqrt(T)) + 1000 by default
constexpr int kIterationLimitStatus = 4;    // "CG iteration Limit"
constexpr int kMaxBacktracks = 3;
constexpr double kRematrixNorm = 0.1;       // an update above this rebuilds the matrix
constexpr int kStopNow = 102;               // a stop level above this ends the iteration
constexpr double kLargeError = 100;
constexpr double kNoCheckScale = 1000;

// Zero or less means that a limit is not set. The limits are tried in the order terrlim,
// active_errlim, errlim, so terrlim = 0 with active_errlim = 0.002 gives 0.002.
double terrlim_of(const PDEData& run) {
    if (run.terrlim > 0) return run.terrlim;
    return run.active_errlim > 0 ? run.active_errlim : run.errlim;
}

// S of the Newton weights: CHANGELIM with SS_TIMECHECK, else 1000.
double change_scale(const PDEData& run) { return run.check_ss ? run.changelim : kNoCheckScale; }

// Returns 0 for an ordinary variable, and also when there are no definitions or v is out of range,
// so callers test only for a result above 0. The list is indexed by v itself, with no shift to a
// zero base.
int moving_coordinate(const PDEData& run, int v) {
    const DefinitionRecord* definitions = run.parse_link->definitions();
    if (!definitions || v < 0 || static_cast<size_t>(v) >= definitions->variables.size()) return 0;
    return definitions->variables[static_cast<size_t>(v)].moving_coordinate;
}

// Callers divide by this value. A range that is zero, negative or NaN fails the test and becomes
// 1, which makes the error of such an unknown absolute instead of relative.
double range_of(const PDEData& run, int unknown) {
    const double r = steady_steps::row_range(run, unknown);
    return r > 0 ? r : 1;
}

// The counts are stored in 16 bits. A plain cast would wrap 70000 to 4464, while the clamp stores
// 65535.
uint16_t count_entry(int count) {
    return static_cast<uint16_t>(std::clamp(count, 0, static_cast<int>(std::numeric_limits<uint16_t>::max())));
}

// Fills the run's active variables and equations, which the solve, the update and the mover test
// read later. It must therefore run again for each group. A false result means that the group has
// nothing to solve; nonlinear is an output.
bool collect_group(PDEData& run, int group, bool& nonlinear) {
    const Formulas& formulas = *run.formulas;
    bool any = formulas.problem.groups.collect(group, formulas.equations, run.nonlinear != 0, run.active_variables,
                                               run.active_equations, nonlinear);
    run.active_count = run.active_variables.length();
    return any && run.active_count > 0;
}

void timing_line(const PDEData& run, const std::string& text) {
    if (!report_flags::timing()) return;
    steady_steps::debug_line(run, text);
}

// The Newton iteration of one equation group within a step.
class GroupIteration {
public:
    GroupIteration(PDEData& run, Evaluator& e, int group, bool nonlinear)
        : run_(run), ts_(*run.time_state), e_(e), group_(group), nonlinear_(nonlinear) {}

    // false when a linear solve failed.
    bool solve() {
        MasterMatrix& mm = *run_.master_matrix;
        // Decided once for the whole iteration. When the matrix can be reused, no pass of the loop
        // below assembles, and only the ranges and solver settings are refreshed.
        const bool reuse = TimeSolve::matrix_reusable(run_, group_, nonlinear_);
        if (reuse) {
            // Three cases: a reusable matrix is taken; forward_matrix or more than one group
            // forces an assembly here; a single group with forward_matrix off enters the loop with
            // the master matrix as it stands and may rebuild it from the second pass on.
            take_matrix();
        } else if (ts_.forward_matrix || several_groups()) {
            Measure::get_range(run_, *run_.usetn);
            mm.set_strategy(run_.strategy);
            Loading::map_master(run_);
            assemble(ts_.forward_matrix);
        }
        // A linear group gets one pass whatever newton_limit says. A nonlinear group gets at least
        // one, even with a limit of zero.
        const int limit = nonlinear_ ? std::max(ts_.newton_limit, 1) : 1;
        if (group_ == 1) job_window::conv_status_start(run_, 1, terrlim_of(run_) * run_.overshoot);
        int iterations = limit;
        // Holds the solver's norm of the previous pass (last_xnorm), not the weighted norm that
        // apply_update returns. It steers both the rebuild test and the damping factor.
        double previous = 0;
        int backtracks = 0;
        for (int m = 1;; ++m) {
            if (run_.nrupfit) Fit::validate_fits(run_, run_.formulas->equation_fits, e_, false);
            // From the second pass on, forward_matrix rebuilds each time. Otherwise the old matrix
            // stays until the last solution norm exceeds kRematrixNorm: 0.3 rebuilds, 0.05 does
            // not.
            if (m > 1 && reuse)
                take_matrix();
            else if (m > 1 && (ts_.forward_matrix || previous > kRematrixNorm))
                assemble(true);
            if (iterations != 1)
                job_window::status_rename(run_, job_window::StatusChart::kConvergence,
                                          format_text("log Convergence(%d)", m).c_str());
            // The residual is rebuilt from the current values in every pass, even when the matrix
            // is kept. The solve therefore yields a correction to uset, and an older matrix
            // affects how fast the corrections shrink, not the solution they lead to.
            Residual::build_residual(run_, *run_.uset, true, true, ts_.time_new);
            const int code = TimeSolve::tsolve(run_, group_);
            const double x = mm.last_xnorm;
            // Leaves before apply_update, so the result of a failed solve never reaches uset.
            // tsolve has already recorded the cause in TimeState.
            if (code < 0) return false;
            double factor = 1;
            // The solver hit its iteration limit, so only part of the correction is taken and one
            // more pass is granted, at most three times. With previous = 0.2 and x = 0.8 the
            // factor is 0.25. In the first pass previous is 0, so the clamp gives 0.1.
            if (code == kIterationLimitStatus && backtracks < kMaxBacktracks) {
                ++backtracks;
                factor = std::clamp(x > 0 ? previous / x : 0.0, 0.1, 1.0);
                ++iterations;
                steady_steps::debug_line(
                    run_, format_text("CG FlagILimit it=%d limit=%d cgxnorm=%g cgxnorm0=%g backtrack=%g\n",
                                      mm.solve_count, run_.strategy.Itlimit, x, previous, factor));
            }
            const double norm = apply_update(factor);
            steady_steps::debug_line(run_, format_text("EQset %d %s %d of %d DNORM=%g ", group_,
                                                       nonlinear_ ? "Newton Step" : "Linear Step", m, iterations,
                                                       norm) +
                                               "\n");
            // The same threshold was given to the convergence chart above. Change both together,
            // or the chart will show a limit that the iteration does not use.
            if (norm < run_.overshoot * terrlim_of(run_)) break;
            // The active variables have just changed, so fits made from the old values must not
            // serve the next pass. validate_fits at the top of the loop brings them up to date.
            if (run_.nrupfit) Fit::invalidate_fits(run_, 3, &run_.active_variables);
            if (run_.stop_code.load() > kStopNow) break;
            // Running out of iterations does not fail the step: its time error decides.
            if (m >= iterations) break;
            previous = x;
            // The next assembly and residual need the geometry that belongs to the updated values.
            // The breaks above skip this move, and singlestep makes the final one after all
            // groups.
            if (run_.moving) TimeSolve::move_nodes(run_, *run_.uset);
        }
        return true;
    }

private:
    bool several_groups() const { return run_.formulas->problem.group_sequence.length() > 1; }

    // With at_new the matrix is linearised about the new level and its key is recorded for later
    // reuse. Otherwise it is built from the last accepted level at time_now, and new_matrix makes
    // the next step assemble instead of taking this one.
    void assemble(bool at_new) {
        const int64_t started = GlobalData::clock_ms();
        if (at_new) {
            Coupling::build_matrix(run_, *run_.uset, ts_.time_new);
            TimeSolve::matrix_assembled(run_, group_);
        } else {
            Coupling::build_matrix(run_, *run_.usetn, ts_.time_now);
            ts_.new_matrix = true;
        }
        timing_line(run_, format_text("Timing: Build Matrix %d ms\n", static_cast<int>(GlobalData::clock_ms() - started)));
    }

    // The matrix of the last assembly serves again, untouched. The ranges follow the
    // values as an assembly takes them, for the weights of the update and of the time
    // error; the solver takes the run's settings as before an assembly.
    void take_matrix() {
        Measure::get_range(run_, *run_.uset);
        run_.master_matrix->set_strategy(run_.strategy);
    }

    // Adds factor x the solution to the values (and w(n+1) times it to the rates) and
    // returns the norm of the update: the ENORM norm of each variable's change relative
    // to its range, weighted by TERRLIM / S for an ordinary variable, averaged over the
    // group's variables.
    double apply_update(double factor) {
        MasterMatrix& mm = *run_.master_matrix;
        SolutionSet& u = *run_.uset;
        const int fields = u.values.length();
        const int unknowns = fields + u.globals.length();
        // enorm is an exponent of two: 1 gives mean squares, 2 gives mean fourth powers. A higher
        // power lets large local changes dominate the norm.
        const int power = 1 << run_.enorm;
        std::vector<NormAccumulator> sums(static_cast<size_t>(unknowns) + 1, NormAccumulator(power));
        // Indexed by unknown from 1, with the globals after the field variables. Unknowns outside
        // the active list keep weight 1, but their sums are left out of the total below.
        std::vector<double> ru(static_cast<size_t>(unknowns) + 1, 1.0);
        for (int i = 1; i <= run_.active_count; ++i) {
            const int v = run_.active_variables[i];
            if (v >= 1 && v <= unknowns) ru[static_cast<size_t>(v)] = TimeSolve::change_weight(run_, v);
        }
        const double w = ts_.w_new();
        // The rows come in three blocks: n_m field coefficients, n_g globals, then n_k further
        // unknowns kept in run.kval. For the last two blocks node carries the number of the entry.
        for (int r = 1; r <= mm.n_m + mm.n_g + mm.n_k; ++r) {
            int v = 0, node = 0;
            mm.row_owner(r, v, node);
            const double delta = mm.solution[r];
            if (r <= mm.n_m) {
                if (v < 1 || v > fields) continue;
                u.values[v][node] += factor * delta;
                // A rate is a weighted sum of the levels in which the newest has weight w(n+1).
                // Moving the value by factor * delta must move the rate by w times that, or values
                // and rates would no longer agree.
                u.rates[v][node] += w * factor * delta;
                // The norm takes the full correction, not the damped part. A factor of 0.1
                // therefore cannot make a step look converged when the solver still asks for a
                // large change.
                sums[static_cast<size_t>(v)].add(v, node, delta * ru[static_cast<size_t>(v)]);
            } else if (r <= mm.n_m + mm.n_g) {
                if (node < 1 || node > u.globals.length()) continue;
                u.globals[node] += factor * delta;
                u.global_rates[node] += w * factor * delta;
                const size_t k = static_cast<size_t>(fields + node);
                sums[k].add(fields + node, 0, delta * ru[k]);
            } else if (node >= 1 && node <= run_.kval.length()) {
                // These entries have no rate and add nothing to the norm, so convergence is judged
                // on field variables and globals only.
                run_.kval[node] += factor * delta;
            }
        }
        double total = 0;
        for (int i = 1; i <= run_.active_count; ++i) {
            const int v = run_.active_variables[i];
            if (v >= 1 && v <= unknowns) total += sums[static_cast<size_t>(v)].mean();
        }
        steady_steps::solution_changed(run_);
        // An empty active list gives 0 instead of a division by zero, which the caller's test
        // takes as converged when its threshold is positive.
        return run_.active_count > 0 ? norm_root(power, total / run_.active_count) : 0;
    }

    PDEData& run_;
    TimeState& ts_;
    Evaluator& e_;
    const int group_;
    const bool nonlinear_;
};

// The mean of a cell's vertices (the origin for no cell).
DPoint3 cell_centre(const CompMesh& mesh, int cell) {
    DPoint3 c;
    if (cell < 1 || cell > mesh.ncells) return c;
    // A cell is a simplex: three vertices in a 2D mesh, four in 3D.
    const int vertices = mesh.dim + 1;
    for (int i = 1; i <= vertices; ++i) {
        const DPoint3& p = mesh.pos[mesh.nodix(cell, i)];
        c.x += p.x / vertices, c.y += p.y / vertices, c.z += p.z / vertices;
    }
    return c;
}

// The name list holds the field variables first and then the globals, so a global is looked up at
// the number of fields plus its own index. An index outside the list gives an empty name.
const char* variable_name(const PDEData& run, int v) {
    const BStringVector& names = run.parse_link->record().variable_names;
    return v >= 1 && v <= names.length() ? names[v].c_str() : "";
}

// The largest time error and its place, then every unknown's error, to the debug file.
void log_time_error(PDEData& run) {
    const TimeState& ts = *run.time_state;
    const MaxErrRecord& record = ts.time_error_record;
    std::string text = format_text("CYCLE %d Max Time Err=%g ", run.cycle, record.maximum);
    const CompMesh& mesh = *run.comp_mesh;
    auto centre = [&](int cell) {
        double x = 0, y = 0, z = 0;
        if (cell >= 1 && cell <= mesh.ncells) {
            const int vertices = mesh.dim + 1;
            for (int i = 1; i <= vertices; ++i) {
                const DPoint3& p = mesh.pos[mesh.nodix(cell, i)];
                x += p.x / vertices, y += p.y / vertices, z += p.z / vertices;
            }
        }
        return format_text("(%g,%g,%g)", x, y, z);
    };
    // Tag C marks a field variable in a cell, and s or x a change of geometry; the rest are
    // globals. check_dt starts the record with x, so a record that no error has replaced is
    // printed as geometry.
    if (record.tag == 'C')
        text += format_text("Var %d(%s) Cell %d ", record.first, variable_name(run, record.first), record.second) +
                centre(record.second) + "\n";
    else if (record.tag == 's' || record.tag == 'x')
        text += format_text("Geometry Cell %d ", record.second) + centre(record.second) + "\n";
    else
        text += format_text("Global %d(%s)\n", record.first,
                            variable_name(run, run.uset->values.length() + record.first));
    if (record.tag == 'x' && mesh.dim == 3 && run.volerror) TimeSolve::dberrvol3(run, record.second);
    text += "RMS Time Errors: ";
    for (int k = 1; k <= ts.variable_errors.length(); ++k) text += " " + number_text(8, ts.variable_errors[k]);
    steady_steps::debug_line(run, text + "\n");
}

// The time error of every live cell of positive area and every field variable: the
// RMS over the cell, in units of the variable's range, of the combination of the
// levels. The cells go by fixed ranges to the job thread and the free workers, each
// range writing only its own cells' entries.
struct TimeErrorFrame {
    PDEData* run;
    SolutionSet* combined;
    double time;
    // Reciprocal ranges, indexed by variable from 1; entry 0 is not used.
    const std::vector<double>* weights;
    std::vector<Tree*> leaves;      // the value of each field variable
    // A cell's errors lie together: variable v of a cell is at (cell - 1) * fields + v - 1. With 3
    // fields, variable 2 of cell 5 is entry 13.
    std::vector<double> errors;     // by cell, then variable
    // One byte per cell, because several threads write neighbouring entries at the same time. A
    // std::vector<bool> packs its flags into shared words and would make those writes race.
    std::vector<uint8_t> counted;   // by cell: a live cell of positive area
};

void partial_time_errors(TimeErrorFrame& frame, int first, int last, int thread_index) {
    PDEData& run = *frame.run;
    const int fields = frame.combined->values.length();
    const std::vector<double>& weights = *frame.weights;
    assembly::for_each_live_cell(run, frame.combined, frame.time, first, last, thread_index, 0xFFF,
                                 "TIME_ERROR: %s\nEVALUATING", [&](Evaluator& e, int cell, int) {
        const double area = e.element.area;
        // Written as a negation so that a NaN area is skipped too. Such a cell stays uncounted and
        // its zero errors do not dilute the means.
        if (!(area > 0)) return;
        frame.counted[static_cast<size_t>(cell)] = 1;
        double* errors = &frame.errors[static_cast<size_t>(cell - 1) * static_cast<size_t>(fields)];
        for (int v = 1; v <= fields; ++v) {
            double sum = 0, squares = 0;
            e.square_integrate(sum, squares, frame.leaves[static_cast<size_t>(v)]);
            // Dividing by the area turns the integral of the square into a mean square. A constant
            // combination of 0.02 on area 0.5 integrates to 0.0002, the root gives 0.02 again, and
            // a range of 4 makes the error 0.005. The absolute value keeps a slightly negative
            // integral from giving NaN.
            errors[v - 1] = weights[static_cast<size_t>(v)] * std::sqrt(std::fabs(squares) / area);
        }
    });
}

void cell_time_errors(PDEData& run, TimeErrorFrame& frame) {
    cell_ranges::for_ranges(&run, run.slot_index, cell_ranges::Ranges(1, run.comp_mesh->ncells), "time_error",
                            [&](int first, int last, int, int thread_index) {
                                partial_time_errors(frame, first, last, thread_index);
                            });
}

// A variable of the group being solved moves the mesh.
bool group_moves_mesh(const PDEData& run) {
    for (int i = 1; i <= run.active_count; ++i)
        if (moving_coordinate(run, run.active_variables[i]) > 0) return true;
    return false;
}

// Solves the groups in sequence, each starting from what the earlier ones left in uset. Returns 1
// when every linear solve succeeded and 0 otherwise; running out of Newton passes does not count
// as a failure.
int gearstep_body(PDEData& run, Evaluator& e) {
    TimeState& ts = *run.time_state;
    Fit::validate_fits(run, run.formulas->equation_fits, e, false);
    ts.current_set = 0;
    Loading::map_active_coefficients(run);
    run.full_residual = true;
    run.time_residual = true;
    const NVector& groups = run.formulas->problem.group_sequence;
    bool converged = true;
    for (int s = 1; s <= groups.length(); ++s) {
        const int group = groups[s];
        if (run.formulas->problem.groups[group].kind == group_kind::finally_block) continue;
        bool nonlinear = false;
        if (!collect_group(run, group, nonlinear)) continue;
        // Drops the counts of the previous step for this position. On the first step the list may
        // still be too short, and tsolve then enlarges it.
        if (s <= run.iteration_counts.length()) run.iteration_counts[s].resize(0);
        if (groups.length() > 1) ts.current_set = s;
        // The first update shifts the mesh, so a second pass is needed to solve on the moved
        // nodes. The raised limit stays in TimeState for later groups and steps, and a linear
        // group still gets a single pass.
        if (group_moves_mesh(run)) ts.newton_limit = std::max(ts.newton_limit, 2);
        if (run.moving) TimeSolve::move_nodes(run, *run.uset);
        // The iteration receives the position s in the sequence, not the group number. tsolve uses
        // the same number as the slot in iteration_counts, so the two must stay in step. After a
        // failure the remaining groups are still solved.
        if (!GroupIteration(run, e, s, nonlinear).solve()) converged = false;
        timing_line(run, format_text("GearStep: Finish EqSet %d at %d ms\n", s, static_cast<int>(GlobalData::clock_ms())));
        if (run.stop_code.load() > kStopNow) break;
    }
    ts.current_set = 0;
    return converged ? 1 : 0;
}

}  // namespace

namespace TimeSolve {

int gearstep(PDEData& run, Evaluator& e) {
    TRACE_OWNED("TimeSolve::gearstep", run.slot_index);
    int converged = 0;
    // A signal raised during the step comes back as a number and is rethrown as an exception, so
    // callers have only one kind of failure to handle.
    const int signal = platform::run_with_recovery([&] { converged = gearstep_body(run, e); }, run.slot_index);
    if (signal != 0) throw platform::signal_error("TimeSolve::gearstep");
    return converged;
}

// Solves the assembled system and leaves the correction in mm.solution. A negative code is a
// failure and is noted in TimeState, where step_not_finite reads it; a successful solve leaves
// those failure fields unchanged.
int tsolve(PDEData& run, int group) {
    MasterMatrix& mm = *run.master_matrix;
    TimeState& ts = *run.time_state;
    // The limit follows the system being solved, whose order changes with every regrid.
    const int order = mm.n_t;
    // With run.iterate unset, a system of 10000 unknowns gets 100 + 1000 = 1100 iterations.
    const int itlimit =
        run.iterate >= 1 ? run.iterate : static_cast<int>(std::sqrt(static_cast<double>(order))) + kFreeIterations;
    run.strategy.set_limits(itlimit, run.overshoot * run.xerrlim, ts.solver_abserr);
    const int code = mm.solve(run.print_matrix, run.print_digits);
    // apply_update adds the solution directly to the values, so the scaling has to be taken off
    // before anything reads it.
    mm.unscale_solution();
    const int slot = std::max(group, 1);
    if (run.iteration_counts.length() < slot) run.iteration_counts.Resize(slot, 0);
    run.iteration_counts[slot].push(count_entry(mm.solve_count));
    run.solver_label = mm.solve_name;
    run.has_solution = true;
    if (code < 0) {
        const char* text = SparseCG::flag_name(code);
        if (run.job_thread) run.job_thread->log_line(format_text("***** %s\n", text).c_str());
        ts.solver_failed = true;
        ts.solver_failure = code;
        ts.failure_text.assign_text(text, 0);
    }
    return code;
}

// The coefficients c run from the newest level to the oldest, matching the order of levels below.
// The combination is built once as a solution of its own, so that the cells can integrate it like
// an ordinary field. Returns the largest variable norm and also stores each norm and the worst
// cell in TimeState.
double field_time_error(PDEData& run, const double c[4], const std::vector<double>& weights) {
    TimeState& ts = *run.time_state;
    const CompMesh& mesh = *run.comp_mesh;
    const SolutionSet* levels[] = {run.uset.get(), run.usetn.get(), run.usetm.get(), run.usetl.get()};
    const int fields = run.uset->values.length();
    // The combination of the levels, one vector per variable, in a set of its own.
    SolutionSet combined;
    combined.basis_sizes = run.uset->basis_sizes;
    combined.values.Resize(fields, 0);
    for (int v = 1; v <= fields; ++v) {
        DVector& out = combined.values[v];
        const int n = levels[0]->values[v].length();
        out.resize(n);
        out.fill(0);
        for (int k = 0; k < 4; ++k) {
            // A level with zero weight is not read at all, so its contents cannot affect the sum.
            if (c[k] == 0) continue;
            const DVector& u = levels[k]->values[v];
            // An older level with a shorter vector contributes the entries it has; the missing
            // ones count as zero.
            for (int j = 1; j <= n && j <= u.length(); ++j) out[j] += c[k] * u[j];
        }
    }
    TimeErrorFrame frame{&run, &combined, ts.time_new, &weights, {}, {}, {}};
    frame.leaves.assign(static_cast<size_t>(fields) + 1, nullptr);
    for (int v = 1; v <= fields; ++v) {
        frame.leaves[static_cast<size_t>(v)] = Tree::allocate();
        frame.leaves[static_cast<size_t>(v)]->init_index(ops::varble, v);
    }
    frame.errors.assign(static_cast<size_t>(mesh.ncells) * static_cast<size_t>(fields), 0.0);
    frame.counted.assign(static_cast<size_t>(mesh.ncells) + 1, 0);
    try {
        cell_time_errors(run, frame);
    } catch (...) {
        // The leaves are raw pointers owned by this function, so they are freed on the exception
        // path as well as after a normal return.
        for (Tree*& t : frame.leaves) Free_Tree(&t);
        throw;
    }
    for (Tree*& t : frame.leaves) Free_Tree(&t);
    // The sums and the largest error in cell order, as one thread takes them.
    const int power = 1 << run.enorm;
    std::vector<NormAccumulator> sums(static_cast<size_t>(fields) + 1, NormAccumulator(power));
    for (int cell = 1; cell <= mesh.ncells; ++cell) {
        if (!frame.counted[static_cast<size_t>(cell)]) continue;
        const double* errors = &frame.errors[static_cast<size_t>(cell - 1) * static_cast<size_t>(fields)];
        for (int v = 1; v <= fields; ++v) {
            sums[static_cast<size_t>(v)].add(v, cell, errors[v - 1]);
            ts.time_error_record.update('C', v, cell, errors[v - 1], false);
        }
    }
    double largest = 0;
    // Only enlarged, never shortened: check_dt has already made room for the globals behind the
    // fields.
    if (ts.variable_errors.length() < fields) ts.variable_errors.resize(fields);
    for (int v = 1; v <= fields; ++v) {
        const double norm = sums[static_cast<size_t>(v)].norm();
        ts.variable_errors[v] = norm;
        largest = std::max(largest, norm);
    }
    return largest;
}

// Measures the local time error of the step just solved, returns it through error and gives back
// the step that it allows. All four levels must be filled and their times distinct, because the
// coefficients divide by the time differences.
double check_dt(PDEData& run, double& error) {
    TimeState& ts = *run.time_state;
    ts.time_error_record = MaxErrRecord{};
    ts.time_error_record.tag = 'x';
    const ErrorCoefficients k = error_coefficients(ts);
    const SolutionSet& u = *run.uset;
    const int fields = u.values.length(), globals = u.globals.length();
    if (ts.variable_errors.length() != fields + globals) ts.variable_errors.resize(fields + globals);
    // Each variable's error is relative to its range and so compared with TERRLIM itself.
    std::vector<double> weights(static_cast<size_t>(fields) + 1, 1.0);
    for (int v = 1; v <= fields; ++v) weights[static_cast<size_t>(v)] = 1 / range_of(run, v);
    const double c[4] = {k.newest, k.now, k.old, k.older};
    const double largest = fields > 0 ? field_time_error(run, c, weights) : 0;
    double squares = 0;
    for (int g = 1; g <= globals; ++g) {
        const double value = k.older * run.usetl->globals[g] + k.old * run.usetm->globals[g] +
                             k.now * run.usetn->globals[g] + k.newest * u.globals[g];
        const double eg = std::fabs(value / range_of(run, fields + g));
        ts.variable_errors[fields + g] = eg;
        ts.time_error_record.update('G', g, 0, eg, false);
        squares += eg * eg;
    }
    const int unknowns = fields + globals;
    // Each field variable counts with the largest field error, each global with its own. Two
    // fields with largest error 0.01 and one global at 0.02 give sqrt((2 * 0.0001 + 0.0004) / 3),
    // about 0.014.
    double combined = unknowns > 0 ? std::sqrt((fields * largest * largest + squares) / unknowns) : 0;
    if (run.moving) {
        int cell = 0;
        char tag = 'x';
        const double change = vol_change(run, cell, tag);
        if (change > 0) {
            ts.time_error_record.update(static_cast<uint8_t>(tag), 0, cell, change, false);
            // A large change of cell volume can limit the step even when the variables themselves
            // vary slowly.
            combined = std::max(combined, change);
            const DPoint3 c = cell_centre(*run.comp_mesh, cell);
            steady_steps::debug_line(run, format_text("Volume Change=%g (%g,%g,%g) cell %d\n", change, c.x, c.y, c.z, cell));
        }
    }
    ts.rms_time_error = combined;
    error = combined;
    const double proposal = proposed_step(ts.dt, terrlim_of(run), combined, run.tpower, run.growdt);
    log_time_error(run);
    return proposal;
}

// In the test norm < overshoot * TERRLIM the TERRLIM of an ordinary variable cancels, so its
// relative change need only fall below about overshoot * S. A variable that moves the mesh keeps
// its full weight and must fall below overshoot * TERRLIM.
double change_weight(const PDEData& run, int v) {
    const double weight = 1 / range_of(run, v);
    const bool mover = v <= run.uset->values.length() && moving_coordinate(run, v) > 0;
    return mover ? weight : weight * terrlim_of(run) / change_scale(run);
}

// The weights come first because the assembly and the rate updates use w(n+1). Values and rates in
// uset must already hold the starting guess.
int singlestep(PDEData& run, int order, Evaluator& e) {
    time_weights(*run.time_state, order);
    const int converged = gearstep(run, e);
    if (run.moving) {
        // The Newton loop leaves before moving the nodes for its last update. This move makes the
        // mesh fit the final values, and the bounding box and plot meshes depend on it.
        move_nodes(run, *run.uset);
        run.comp_mesh->bounding_box();
        if (run.plot_bases) PlotBase::invalidate_plotmeshes(*run.plot_bases);
    }
    return converged;
}

void tmeasure(PDEData& run, Evaluator& e) {
    TimeState& ts = *run.time_state;
    const ParsedProblem& problem = run.formulas->problem;
    run.rms_error = Measure::measure_ss(run, *run.uset, false, problem.group_sequence, 1.0);
    if (problem.fronts.length() > 0) ts.front_error = Measure::map_fronts(run, e);
    if (problem.resolves.length() > 0) ts.resolve_error = Measure::resolve(run, e);
    ts.max_cell_error = Measure::max_measure(*run.comp_mesh);
    run.max_error = ts.max_cell_error;
    using job_window::StatusChart;
    // The position in this array is the trace number in the chart. The fifth trace is pushed only
    // when the problem has fronts or resolves.
    const double errors[] = {ts.max_cell_error, run.rms_error, ts.startup_time_error, ts.rms_time_error,
                             std::max(ts.resolve_error, ts.front_error)};
    const int traces = problem.fronts.length() > 0 || problem.resolves.length() > 0 ? 5 : 4;
    for (int trace = 0; trace < traces; ++trace) job_window::status_push_step(run, StatusChart::kError, trace, errors[trace]);
    job_window::status_sync(run, StatusChart::kError);
}

}  // namespace TimeSolve
