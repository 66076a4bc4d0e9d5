// The run stages of a MINIMIZE or MAXIMIZE run: the start of the search at the first
// grid, the objective of each solved trial and the parameters of the next one. Each
// trial is a stage of the run; the search lives on the job thread (Optimizer), so a
// stage that parses the descriptor again gets the trial values through the parse.
#include <cmath>
#include <string>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/comp_mesh.h"
#include "language/descriptor/definition_record.h"
#include "language/descriptor/parse_context.h"
#include "language/descriptor/parsed_problem.h"
#include "language/expressions/parameters.h"
#include "language/expressions/tree.h"
#include "run/optimizer.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_parse_link.h"
#include "run/run_stages.h"
#include "solve/formulation/evaluator.h"
#include "solve/solver/solution_set.h"

namespace {

constexpr double kDefaultToleranceShare = 1e-4;   // of the active error limit

Optimizer& optimizer_of(PDEData& run) {
    PDEThread& job = *run.job_thread;
    if (!job.optimizer) job.optimizer = make_stage<Optimizer>();
    return *job.optimizer;
}

ParsedOptimiser& parsed_of(PDEData& run) { return run.parse_link->record().problem.optimiser; }

// Each variable's parameter takes its coordinate of the point. The parse made each
// definition a number node that its symbol also holds: the node takes the value.
void define_parameters(PDEData& run, const DVector& point) {
    Optimizer& o = optimizer_of(run);
    ParameterList& parameters = run.parse_link->definitions()->parameters;
    for (int k = 1; k <= o.variable_ids.length() && k <= point.length(); ++k) {
        const int number = o.variable_ids[k];
        Tree* definition = parameters[number].definition;
        if (definition && definition->op == ops::realval) {
            definition->val = point[k];
            continue;
        }
        Tree* value = Tree::allocate();
        value->init_real(point[k]);
        parameters.define(number, 0, 0, value);
    }
    parsed_of(run).trial.assign(point);
}

// The objective at the solution of the trial just solved.
double objective_value(PDEData& run) {
    const Tree* objective = parsed_of(run).objective;
    if (!objective) exec_error("The optimization has no objective");
    if (run.eigenvalue) run.current_mode = 1;
    Evaluator& e = Evaluator::get_bound_evaluator(run.comp_mesh.get(), run.uset.get(), run.slot_index, run.time);
    double f = 0;
    try {
        e.attach(&run);
        f = e.eval_root(objective);
    } catch (...) {
        Evaluator::release_evaluator(e);
        throw;
    }
    Evaluator::release_evaluator(e);
    return f;
}

std::string point_text(PDEData& run, const DVector& point) {
    const Optimizer& o = optimizer_of(run);
    ParameterList& parameters = run.parse_link->definitions()->parameters;
    std::string text;
    for (int k = 1; k <= o.variable_ids.length() && k <= point.length(); ++k)
        text += format_text(" %s=%g", parameters[o.variable_ids[k]].name(), point[k]);
    return text;
}

}  // namespace

void Control::do_optimize(PDEData& run) {
    TRACE_OWNED("Control::do_optimize", run.slot_index);
    Optimizer& o = optimizer_of(run);
    // Later trials come here too: their parameters are set already.
    if (o.started) return;
    Control::check_select_override(run);
    double tolerance = run.opterrlim;
    if (tolerance == 0) {
        tolerance = run.active_errlim * kDefaultToleranceShare;
        run.opterrlim = tolerance;
    }
    o.take_variables(parsed_of(run));
    o.start(tolerance, tolerance);
    Control::get_optvars(run);
}

void Control::get_optvars(PDEData& run) {
    Optimizer& o = optimizer_of(run);
    o.current(o.current_point);
    define_parameters(run, o.current_point);
}

bool Control::do_nextoptimize(PDEData& run) {
    TRACE_OWNED("Control::do_nextoptimize", run.slot_index);
    Optimizer& o = optimizer_of(run);
    // The solve at the best vertex ends the search.
    if (o.final_trial) return false;
    const double f = objective_value(run);
    if (!std::isfinite(f))
        fatal_error(format_text("The objective is not a finite number (%g) at optimization step %d", f, run.stage)
                        .c_str());
    o.next(f);
    Control::get_optvars(run);
    if (!o.converged()) return true;
    // The parameters hold a candidate that is never solved: the last trial is solved
    // again at the best vertex, for the final plots and exports.
    o.final_trial = true;
    o.best(o.current_point);
    define_parameters(run, o.current_point);
    run.log_elapsed_time(
        format_text("Optimization Converged: Final Solve at%s\n", point_text(run, o.current_point).c_str()).c_str());
    return true;
}

void Control::seed_optimiser(PDEData& run) {
    PDEThread* job = run.job_thread;
    if (!job) return;
    // The first parse of a run starts a new search.
    if (run.stage <= 1) {
        if (job->optimizer) job->optimizer->reset();
        return;
    }
    if (!job->optimizer || !job->optimizer->started) return;
    const Optimizer& o = *job->optimizer;
    ParsedOptimiser& parsed = parsed_of(run);
    parsed.started = true;
    parsed.definitions.assign(o.variable_ids);
    parsed.start.assign(o.start_point);
    parsed.step.assign(o.scales);
    parsed.lower.assign(o.lower);
    parsed.upper.assign(o.upper);
    parsed.bounded.assign(o.bounded);
    parsed.trial.assign(o.current_point);
}

void Control::note_optimisation(PDEData& run) {
    if (run.job_thread && run.parse_link) run.job_thread->optimise = parsed_of(run).active;
}
