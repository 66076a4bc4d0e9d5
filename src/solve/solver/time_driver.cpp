// The time driver: the start of the run, the start-up, then one cycle per step: the
// levels shifted, the HALT condition, the step chosen to land on output and listed
// times, the controlled step with its retries, the outputs, and the regrid between
// steps; the loop ends at the end of the TIME range or on a stop request.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/platform.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/comp_mesh.h"
#include "language/descriptor/definition_record.h"
#include "language/descriptor/parse_context.h"
#include "language/descriptor/parsed_problem.h"
#include "output/plots/do_plot.h"
#include "output/plots/plot_base.h"
#include "output/plots/status_mesh.h"
#include "output/plots/plot_list.h"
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
#include "solve/solver/loading.h"
#include "solve/solver/measure.h"
#include "solve/solver/solution_set.h"
#include "solve/solver/status_charts.h"
#include "solve/solver/steady_steps.h"
#include "solve/solver/time_solve.h"
#include "solve/solver/time_state.h"

namespace {

constexpr double kDefaultFirstStep = 1e-4;   // of the range, or the step itself for a range of 0
constexpr double kClipReach = 1.25;          // an output time this many steps ahead is landed on
constexpr double kFailFraction = 0.7;        // a proposal below this part of the step fails it
constexpr double kRetryFloor = 0.1;
constexpr double kGrowthLimit = 1.25;
constexpr double kEndReach = 1e-4;           // the run ends within this part of a step of the end
constexpr double kCycleAbsError = 1e-12;
constexpr int kStopStages = 102;
constexpr int kStopGrids = 103;
constexpr int kSolutionFitLevel = 3;

// The pool for copies of the levels: none while they are short.
ServiceThreadVector* pool_of(const PDEData& run) { return TimeSolve::copy_pool(run, run.comp_mesh->meshdof); }

bool stopping(const PDEData& run) { return run.stop_code.load() > kStopStages; }

int unknown_count(const PDEData& run) { return run.uset->values.length() + run.uset->globals.length(); }

NVector all_fits(const PDEData& run) {
    NVector list;
    for (int k = 1; k <= run.formulas->fits.count(); ++k) list.push(static_cast<uint16_t>(k));
    return list;
}

double time_start_of(const PDEData& run) {
    return run.starttime != 0 ? run.starttime : run.parse_link->record().time.start;
}

double time_end_of(const PDEData& run) {
    const ParsedTimeRange& time = run.parse_link->record().time;
    return time.end_given || time.end != 0 ? time.end : run.endtime;
}

// The start-up takes two steps of its first step before the cycles can land on an end:
// a first step longer than half the range is shortened to it, and the job log says so.
double startup_step(PDEData& run, double first, double time_start, double time_end) {
    const double half = (time_end - time_start) / 2;
    if (!(first > half)) return first;
    run.log_line(format_text("The first time step %g is more than half the TIME range: the run starts with %g\n",
                             first, half)
                     .c_str());
    return half;
}

double given_step(const PDEData& run) {
    const double by = run.parse_link->record().time.by;
    return by > 0 ? by : run.deltat;
}

// The listed times the steps land on: CRITICAL times and those of the run, ascending.
std::vector<double> hit_times(const PDEData& run) {
    std::vector<double> times;
    const DVector& critical = run.parse_link->record().time.critical;
    for (int k = 1; k <= critical.length(); ++k) times.push_back(critical[k]);
    for (int k = 1; k <= run.critical_times.length(); ++k) times.push_back(run.critical_times[k]);
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return times;
}

void debug_line(const PDEData& run, const std::string& text) { steady_steps::debug_line(run, text); }

// The HALT condition of the TIME section, when it holds after the shift.
bool halt_holds(PDEData& run, Evaluator& e) {
    const Tree* condition = run.parse_link->record().time.halt_condition;
    if (!condition) return false;
    Fit::validate_fits(run, all_fits(run), e, false);
    CompMesh& mesh = *run.comp_mesh;
    e.attach_mesh(mesh);
    e.set_solution(run.uset.get(), run.time_state->time_now);
    mesh.load_element(e.element, 1);
    e.locator = &e.element.locator;
    e.load_slices();
    const double value = e.eval_root(condition);
    e.unload_cell();
    return value != 0;
}

void halt_run(PDEData& run) {
    TimeSolve::forceplots(run);
    run.log_elapsed_time("Halt on User Condition\n");
    if (!run.batch_child && !global_data().silent) Dialog::askok("Halt", "Halt on User Condition");
}

// After the mesh changed between steps: the time levels and the maps follow its new
// numbering, the plot meshes and fits are stale and the matrix is built again.
void follow_new_mesh(PDEData& run) {
    DoPlot::redraw_status_mesh(run);
    TimeSolve::tr_status(run);
    TimeSolve::size_time(run);
    Fit::invalidate_fits(run, 1, nullptr);
    if (run.plot_bases) PlotBase::invalidate_plotmeshes(*run.plot_bases);
    run.comp_mesh->clear_work_lists();
    run.coefficients_mapped = false;
    run.bcs_tabulated = false;
    run.time_state->new_matrix = true;
}

// Regrid between steps: the cells over XERRLIM are split, those far below merged (not
// after a step shortened to land on a time). The next step continues on the new mesh.
void regrid(PDEData& run, bool clipped) {
    if (!run.regrid || stopping(run)) return;
    CompMesh& mesh = *run.comp_mesh;
    const double split = run.xerrlim;
    if (run.mergerr < 0) run.mergerr = 0.01;
    const double merge = run.mergerr * split;
    if (mesh.count_refine_candidates(mesh.measure, split, merge) < 1) return;
    if (mesh.refine(run.cell_limit, run.cellmerge != 0 && !clipped, split, merge) <= 0) return;
    follow_new_mesh(run);
}

// Reconnection between the steps of a moving mesh: in 2D the periodic links repaired
// first, then the reconnection passes. A changed mesh is followed as after a regrid
// and measured again, so that the next step's error control reads the new cells.
void reconnect(PDEData& run, Evaluator& e) {
    CompMesh& mesh = *run.comp_mesh;
    bool changed = false;
    if (mesh.dim == 2 && mesh.periodic) {
        const int nodes = mesh.nnodes, sides = mesh.nsides, cells = mesh.ncells;
        mesh.reconnect_periodics();
        changed = mesh.nnodes != nodes || mesh.nsides != sides || mesh.ncells != cells;
    }
    if (mesh.do_reconnections(*run.evaluator) > 0) changed = true;
    if (!changed) return;
    follow_new_mesh(run);
    if (run.uset->values.length() > 0) TimeSolve::tmeasure(run, e);
}

// Between the steps of a moving mesh its cells are reconnected instead of regridded
// when the descriptor asks for it.
void reconnect_or_regrid(PDEData& run, Evaluator& e, bool clipped) {
    if (run.moving && run.parse_link->record().reconnect.enabled) {
        reconnect(run, e);
        return;
    }
    regrid(run, clipped);
}

void record_step(PDEData& run, Evaluator& e) {
    TimeState& ts = *run.time_state;
    TimeSolve::tr_status(run);
    run.check_table_error();
    TimeSolve::log_step(run);
    Fit::invalidate_fits(run, kSolutionFitLevel, nullptr);
    if (run.history_list.length() > 0) DoPlot::history_point(run, run.uset.get(), e, 'T', ts.time_new);
    if (run.moving && run.print_grid)
        if (FILE* file = run.job_thread ? run.job_thread->debug_file() : nullptr)
            run.comp_mesh->print_mesh(file, format_text("END CYCLE %d", run.cycle).c_str(), 0);
    TimeSolve::show_timeplots(run, run.cycle, false, ts.time_new, ts.dt);
}

// One cycle; false when a HALT condition ended the run.
// The status charts of a time run: the spatial and time errors against their limits
// (two limits when XERRLIM and TERRLIM differ), the convergence and the time step.
using job_window::StatusChart;
void start_charts(PDEData& run) {
    const ParsedProblem& problem = run.formulas->problem;
    const int error_traces = problem.fronts.length() > 0 || problem.resolves.length() > 0 ? 5 : 4;
    const double errlim = run.active_errlim > 0 ? run.active_errlim : run.errlim;
    const double xerrlim = run.xerrlim > 0 ? run.xerrlim : errlim;
    const double terrlim = run.terrlim > 0 ? run.terrlim : errlim;
    if (xerrlim != terrlim)
        job_window::error_status_start2(run, error_traces, xerrlim, xerrlim * run.overshoot, terrlim,
                                        terrlim * run.overshoot);
    else
        job_window::error_status_start(run, error_traces, errlim, errlim * run.overshoot);
    job_window::conv_status_start(run, 1, errlim * run.overshoot);
    job_window::time_status_start(run, 1);
}

void push_step_charts(PDEData& run, double dt) {
    job_window::status_push_step(run, StatusChart::kTimestep, 0, dt);
    job_window::status_sync(run, StatusChart::kTimestep);
    push_mesh_sizes(run);
}

bool cycle(PDEData& run, Evaluator& e, double& dt_smoothed, std::vector<double>& hits, double time_end) {
    TimeState& ts = *run.time_state;
    ++run.cycle;
    Control::check_select_override(run);
    TimeSolve::tr_status(run);
    run.clear_table_error();
    TimeSolve::timeshift(run);
    run.time = ts.time_now;
    if (halt_holds(run, e)) {
        halt_run(run);
        return false;
    }
    const double dt_max = run.parse_link->record().time.limit;
    const double output = run.plot_times ? TimeSolve::next_plot_time(*run.plot_times, ts.time_now, time_end) : time_end;
    TimeSolve::StepChoice choice = TimeSolve::choose_step(ts.time_now, ts.dt_next, output, hits, dt_max);
    ts.dt = choice.dt;
    if (choice.limited) ts.dt_next = dt_max;
    bool clipped = choice.clipped;
    ts.time_new = ts.time_now + ts.dt;
    int nodes = 0, cells = 0, dofs = 0;
    run.mesh_counts(nodes, cells, dofs);
    debug_line(run, format_text("\nCYCLE %d TIME (%g,%g), DTP=%g, %d NODES, %d CELLS, %d DOF\n", run.cycle,
                                ts.time_now, ts.time_new, ts.dt, nodes, cells, dofs));
    run.time = ts.time_new;
    if (unknown_count(run) == 0) {
        ts.dt_next = ts.dt;
    } else {
        Fit::invalidate_fits(run, kSolutionFitLevel, nullptr);
        ts.solver_abserr = kCycleAbsError;
        const double proposal = TimeSolve::controlstep(run, dt_smoothed, clipped, e, ts.dt);
        if (!run.fixdt && (!clipped || proposal < choice.gap)) ts.dt_next = proposal;
    }
    run.time = ts.time_new;
    e.set_solution(run.uset.get(), ts.time_new);
    push_step_charts(run, ts.dt);
    Fit::advance_time_integrals(run, all_fits(run), e, ts.time_now, ts.time_new);
    if (run.uset->values.length() > 0) TimeSolve::tmeasure(run, e);
    record_step(run, e);
    reconnect_or_regrid(run, e, clipped);
    run.check_interrupt();
    return true;
}

int evolve_body(PDEData& run, Evaluator& e) {
    TimeState& ts = *run.time_state;
    const double time_start = time_start_of(run), time_end = time_end_of(run);
    run.strategy.set_vnames(run.parse_link->record().variable_names);
    run.cycle = 0;
    ts.steps_taken = 0;
    ts.current_set = 0;
    ts.newton_limit = run.prefer_stability ? 3 : 1;
    // A range of zero length ends where it starts: its solution is the initial values.
    const bool steps = time_end > time_start;
    double first = TimeSolve::first_step(given_step(run), time_start, time_end);
    if (steps) first = startup_step(run, first, time_start, time_end);
    ts.dt_taken = ts.dt = ts.dt_initial = ts.dt_next = first;
    ts.time_new = ts.time_now = ts.time_old = ts.time_older = time_start;
    run.time = time_start;
    ServiceThreadVector* pool = pool_of(run);
    run.usetl->copy_from(*run.uset, pool);
    run.usetm->copy_from(*run.uset, pool);
    run.usetn->copy_from(*run.uset, pool);
    TimeSolve::size_time(run);
    std::vector<double> hits = hit_times(run);
    start_charts(run);
    Fit::advance_time_integrals(run, all_fits(run), e, ts.time_now, ts.time_now);
    Control::check_select_override(run);
    if (run.history_list.length() > 0) DoPlot::history_point(run, run.uset.get(), e, 'T', time_start);
    TimeSolve::show_timeplots(run, 0, false, ts.time_now, ts.dt);
    if (!steps) {
        TimeSolve::tr_status(run);
        return run.stop_code.load() < 1 ? PDESolved : PDEStop;
    }
    if (unknown_count(run) > 0) TimeSolve::startup(run, e);
    if (run.plot_times) {
        const double next = TimeSolve::next_plot_time(*run.plot_times, ts.time_now, time_end);
        if (next > ts.time_now) ts.dt = std::min(ts.dt, (next - ts.time_now) / 2);
    }
    ts.dt_next = ts.dt;
    if (unknown_count(run) > 0) TimeSolve::set_udot(run, 2);
    if (!stopping(run)) {
        if (unknown_count(run) > 0) Measure::get_range(run, *run.uset);
        double dt_smoothed = ts.dt;
        // A start-up that reached the end leaves no cycle to take.
        while (ts.time_new + kEndReach * ts.dt <= time_end && run.stop_code.load() < kStopGrids) {
            if (!cycle(run, e, dt_smoothed, hits, time_end)) return PDESolved;
        }
    }
    ts.dt = ts.dt_next;
    TimeSolve::tr_status(run);
    return run.stop_code.load() < 1 ? PDESolved : PDEStop;
}

}  // namespace

namespace TimeSolve {

double first_step(double dt_given, double time_start, double time_end) {
    if (dt_given > 0) return dt_given;
    const double step = (time_end - time_start) * kDefaultFirstStep;
    return step != 0 ? step : kDefaultFirstStep;
}

StepChoice choose_step(double time_now, double dt_next, double next_output, std::vector<double>& hit_times,
                       double dt_max) {
    StepChoice c;
    c.dt = dt_next;
    c.gap = next_output - time_now;
    if (c.gap > 0 && c.gap < kClipReach * dt_next) {
        c.dt = c.gap;
        c.clipped = true;
    }
    while (!hit_times.empty()) {
        const double listed = hit_times.front();
        if (listed <= time_now) {
            hit_times.erase(hit_times.begin());
            continue;
        }
        if (listed - time_now < kClipReach * c.dt) {
            c.dt = c.gap = listed - time_now;
            c.clipped = true;
            hit_times.erase(hit_times.begin());
        }
        break;
    }
    if (dt_max > 0 && c.dt > dt_max) {
        c.dt = c.gap = dt_max;
        c.limited = true;
    }
    return c;
}

// A proposal that is not a number (the error of a step that overflowed) fails it too.
bool step_failed(double proposal, double dt) { return !(proposal >= kFailFraction * dt); }

double retry_step(double proposal, double dt) { return std::max(proposal, kRetryFloor * dt); }

double accepted_step(const StepRules& rules, double proposal, double dt0, double dt_taken, double& dt_smoothed,
                     bool clipped) {
    double next = dt_taken;
    if (!clipped) {
        const double s = proposal * rules.activedt + (1 - rules.activedt) * dt_smoothed;
        dt_smoothed = s;
        if (s < rules.cutdt * dt0)
            next = s;
        else if (s <= rules.growdt * dt0)
            next = dt0;
        else if (s <= kGrowthLimit * dt0)
            next = s;
        else
            next = kGrowthLimit * dt0;
    }
    if (rules.dt_max > 0) next = std::min(next, rules.dt_max);
    return next;
}

double controlstep(PDEData& run, double& dt_smoothed, bool& step_clipped, Evaluator& e, double dt0) {
    TimeState& ts = *run.time_state;
    ts.dt = dt0;
    const int torder = run.torder;
    double proposal = 0;
    for (;;) {
        ts.solver_failed = false;
        ts.time_new = ts.time_now + ts.dt;
        run.time = ts.time_new;
        check_min_dt(run, ts);
        guess_u(run, std::min(torder, ts.steps_taken - 1));
        const int order = std::min(torder, ts.steps_taken);
        // The rates the step starts from are those of the predicted values, so that the
        // Newton update of the values and the rates keeps them consistent.
        set_udot(run, order);
        singlestep(run, order, e);
        set_udot(run, order);
        if (stopping(run)) return dt0;
        double error = 0;
        proposal = check_dt(run, error);
        ts.not_finite = step_not_finite(run, error);
        if (run.fixdt) {
            // A fixed step is never retried: one that overflowed ends the run.
            if (ts.not_finite)
                fatal_error(format_text("Solution is not finite after time %g: a fixed step cannot be retried.",
                                        ts.time_now)
                                .c_str());
            if (error > 1)
                run.pause_quit("Step error is very large.\nContinuing may produce\nInaccurate results.", false);
            ++ts.steps_taken;
            return ts.dt;
        }
        // A step whose linear solve failed is no solution of its equations, whatever
        // its time error says: it is retried at half the step, as one that overflowed.
        const bool failed = ts.solver_failed || ts.not_finite || step_failed(proposal, ts.dt);
        if (!failed) break;
        const double retry = ts.solver_failed || ts.not_finite ? 0.5 * ts.dt : retry_step(proposal, ts.dt);
        step_clipped = true;
        ts.retry_row = true;
        tr_status(run);
        steady_steps::debug_line(run, format_text("STEP FAILED - Retry at DT=%g\n\n", retry));
        log_retry(run, ts.dt, retry);
        if (run.moving) move_nodes(run, *run.usetn);
        ts.dt = retry;
    }
    StepRules rules;
    rules.activedt = run.activedt;
    rules.cutdt = run.cutdt;
    rules.growdt = run.growdt;
    rules.dt_max = run.parse_link->record().time.limit;
    const double next = accepted_step(rules, proposal, dt0, ts.dt, dt_smoothed, step_clipped);
    ++ts.steps_taken;
    ts.retry_row = false;
    return next;
}

int evolve(PDEData& run) {
    TRACE_OWNED("TimeSolve::evolve", run.slot_index);
    run.time_state = make_stage<TimeState>();
    Evaluator& e = Evaluator::get_bound_evaluator(run.comp_mesh.get(), run.uset.get(), run.slot_index, run.time);
    int next = PDESolved;
    int signal = 0;
    try {
        signal = platform::run_with_recovery([&] { next = evolve_body(run, e); }, run.slot_index);
    } catch (...) {
        Evaluator::release_evaluator(e);
        throw;
    }
    if (signal != 0) throw platform::signal_error("TimeSolve::evolve");
    Evaluator::release_evaluator(e);
    return next;
}

}  // namespace TimeSolve
