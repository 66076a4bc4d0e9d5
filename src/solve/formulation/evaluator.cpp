// The evaluator's record and binding, the pool of each thread, and the error context
// that every evaluation failure goes through.
#include "solve/formulation/evaluator.h"

#include <memory>
#include <string>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/core_mesh.h"
#include "language/expressions/analysis_context.h"
#include "language/expressions/tree.h"
#include "run/front_end.h"
#include "run/global_data.h"
#include "run/pde_data.h"
#include "solve/solver/solution_set.h"

namespace {

constexpr int kReportTraceEntries = 10;
constexpr int kReleaseTraceEntries = 5;
constexpr const char* kDiscontinuityText =
    "WARNING: A discontinuity has been detected in computing a Jacobian Matrix.\n"
    "This can cause instability or slow execution.\n";

// The services this layer gives the ones below it, installed with the first pool. A
// thread context holds its pool by pointer and frees it through the release hook.
void install_services() {
    // The pool arrives as a raw pointer that owns it; the local unique_ptr adopts it, so the pool
    // and its ten evaluators are deleted when the lambda returns. A null pool does nothing.
    evaluator_pool_release = [](EvaluatorPool* pool) { std::unique_ptr<EvaluatorPool> freed(pool); };
    job_debug_flag = [](EvaluatorPool* pool, const char* name) { return pool->run ? pool->run->getdbflag(name) : 0; };
    constant_tree_evaluator = &Evaluator::evaluate_without_cell;
}

// Slot 0 of the thread table is never released: the main thread's pool goes when the
// program ends, after everything made since it was built.
void release_when_the_program_ends(ThreadContext* context) {
    struct Release {
        ThreadContext* context;
        ~Release() { EvaluatorPool::release(context); }
    };
    // A function-local static is built once, on the first call, so a later call with another
    // context changes nothing. Its destructor may find the pool already released, which is
    // harmless because release leaves a null pointer behind.
    static Release main_pool{context};
}

}  // namespace

// ---- lifecycle and binding ----

Evaluator::Evaluator() : thread_index(static_cast<int16_t>(current_thread_index(-1))), locator(&element.locator) {
    argument_frames.set_name("argument_frames");
    call_stack.set_name("call_stack");
    subexpressions.set_name("subexpressions");
    sum_values.set_name("sum_values");
    sum_active.set_name("sum_active");
}

Evaluator::~Evaluator() {
    volume_points.destruct();
    for (LocatorList& list : side_points) list.destruct();
    for (LocatorList& list : leg_points) list.destruct();
    work_vectors.dispose(true);
    work_matrices.dispose(true);
    element.destruct();
}

// Can be repeated on the same evaluator. The attached mesh, the loaded cell, the thread stamp and
// the fractional-power count stay as they were.
void Evaluator::attach(PDEData* bound) {
    status = 0;
    volume_count = side_count = leg_count = 0;
    run = bound;
    time = run ? run->time : 0;
    // Only the bare pointer is kept, read once here: a run that later switches to another solution
    // set is not followed until attach or set_solution is called again.
    solution = run ? run->uset.get() : nullptr;
    // The work stacks grow only on the first attach; later ones find a capacity above 0 and keep
    // the storage.
    if (work_vectors.capacity() == 0) work_vectors.grow(kWorkStackStart);
    if (work_matrices.capacity() == 0) work_matrices.grow(kWorkStackStart);
    region_set = nullptr;
    error_root = nullptr;
    tangent_orientation = nullptr;
    locator = &element.locator;
    tangent_sign = 1.0;
}

void Evaluator::set_solution(SolutionSet* set, double at_time) {
    solution = set;
    time = at_time;
}

void Evaluator::attach_mesh(CoreMesh& mesh) { element.attach(mesh); }

void Evaluator::unload_cell() {
    // Cell 0 makes has_cell() false. The locator must go back as well, since a loop may have left
    // it on an entry of a point list.
    element.cell = 0;
    locator = &element.locator;
}

// ---- the pool ----

EvaluatorPool::EvaluatorPool() { fill(); }

EvaluatorPool::~EvaluatorPool() { free_all(); }

// Slot 0 stays empty so that top is both the number of evaluators taken and the slot of the latest
// one, with 0 for none.
void EvaluatorPool::fill() {
    for (int i = 1; i <= Evaluator::kPoolSize; ++i) evaluators[i] = std::make_unique<Evaluator>();
    top = 0;
}

void EvaluatorPool::free_all() {
    for (int i = 1; i <= Evaluator::kPoolSize; ++i) evaluators[i].reset();
    top = 0;
}

// Call this only while no evaluator of the pool is taken: top drops to 0, so one still held would
// be handed out a second time.
void EvaluatorPool::bind(PDEData* bound) {
    run = bound;
    top = 0;
    for (int i = 1; i <= Evaluator::kPoolSize; ++i) evaluators[i]->attach(run);
    if (run) run->install_tree_names();
}

void EvaluatorPool::pop_ev(Evaluator& evaluator, bool raise) {
    // Matched by address against the top slot. With slots 1 and 2 taken, giving back slot 1 first
    // fails the test, and top stays 2 on that path.
    if (top > 0 && evaluators[top].get() == &evaluator) {
        --top;
        return;
    }
    ThreadContext* context = find_thread_context(evaluator.thread_index);
    log_message("Thread %d POP_EV[%d] release=%p top=%p\n", context->index, top, static_cast<void*>(&evaluator),
                static_cast<void*>(top > 0 ? evaluators[top].get() : nullptr));
    if (context->trace) context->trace->dump_n(log_stream(), kReleaseTraceEntries);
    if (raise) exec_error("Illegal Release of Evaluator");
}

EvaluatorPool& EvaluatorPool::of_context(ThreadContext* context) {
    if (!context->evaluator_pool) {
        install_services();
        // The context takes ownership through a raw pointer. If building the pool throws, the
        // pointer stays null and the next call tries again.
        context->evaluator_pool = std::make_unique<EvaluatorPool>().release();
        if (context->index == kMainThreadIndex) release_when_the_program_ends(context);
    }
    return *context->evaluator_pool;
}

void EvaluatorPool::release(ThreadContext* context) {
    std::unique_ptr<EvaluatorPool> freed(context->evaluator_pool);
    // The pointer is cleared before freed goes out of scope, so the context never points at a
    // deleted pool and a later of_context builds a new one.
    context->evaluator_pool = nullptr;
}

Evaluator& Evaluator::get_evaluator(int hint) {
    ThreadContext* context = find_thread_context(hint);
    EvaluatorPool& pool = EvaluatorPool::of_context(context);
    // Tested before top moves, so a refused request leaves the pool unchanged: the tenth take
    // brings top to 10 and the eleventh raises.
    if (pool.top >= kPoolSize) exec_error("Too many Evaluators");
    Evaluator& taken = *pool.evaluators[++pool.top];
    // Release finds the pool through this stamp, so it must name the thread whose pool the
    // evaluator came from.
    taken.thread_index = context->index;
    taken.fractional_powers = 0;
    return taken;
}

Evaluator& Evaluator::get_bound_evaluator(CoreMesh* mesh, SolutionSet* set, int hint, double at_time) {
    Evaluator& taken = get_evaluator(hint);
    // Without a mesh the evaluator keeps the one attached earlier, whereas the solution set and
    // time are always overwritten, even by a null set.
    if (mesh) taken.attach_mesh(*mesh);
    taken.set_solution(set, at_time);
    return taken;
}

void Evaluator::release_evaluator(Evaluator& evaluator) {
    TRACE_OWNED("Evaluator::release_evaluator", evaluator.thread_index);
    EvaluatorPool::of_context(find_thread_context(evaluator.thread_index)).pop_ev(evaluator, true);
}

EvaluatorScope::EvaluatorScope(int hint)
    : evaluator_(Evaluator::get_evaluator(hint)), unwinding_(std::uncaught_exceptions()) {}

// While an error passes, an illegal release is logged but does not replace that error.
EvaluatorScope::~EvaluatorScope() noexcept(false) {
    // Compares counts instead of testing for any active exception. A scope opened inside a
    // destructor during unwinding starts at 1 and ends at 1, so it still raises; one that goes
    // from 0 to 1 is being left by an error and only logs.
    bool unwinding = std::uncaught_exceptions() > unwinding_;
    EvaluatorPool::of_context(find_thread_context(evaluator_.thread_index)).pop_ev(evaluator_, !unwinding);
}

double Evaluator::evaluate_without_cell(const Tree* tree, int region) {
    EvaluatorScope taken(-1);
    Evaluator& e = taken.get();
    // The evaluator keeps its previous binding, so a cell left by earlier work has to be dropped
    // before the region is set.
    e.unload_cell();
    e.element.region = region;
    return e.eval_root(tree);
}

// ---- errors ----

void Evaluator::report_error(const Tree* node, const char* message, bool raise) {
    // raise_error calls back with raise false and then throws, so the report is written once and
    // nothing below this line runs twice.
    if (raise) raise_error(node, message);
    ThreadContext* context = find_thread_context(thread_index);
    FILE* file = context->error_file;
    // Without an error file the report is dropped, but raise_error still raises its error.
    if (!file) return;
    if (context->trace) context->trace->dump_n(file, kReportTraceEntries);
    std::fprintf(file, "%s\n", message);
    Tree::pretty_print(node, file, "EVALUATING: ", "\n");
    if (error_root) Tree::pretty_print(error_root, file, "IN CONTEXT: ", "\n");
    std::fflush(file);
}

void Evaluator::raise_error(const Tree* node, const char* message) {
    report_error(node, message, false);
    tree_parse_error(error_root ? error_root : node, message);
}

void Evaluator::illegal_operator(const Tree* node) {
    // Every code from the last row on prints the name of the last row.
    int op = node ? node->op : static_cast<int>(ops::undef);
    std::string message =
        format_text("Expression Evaluator has encountered\nan ILLEGAL OPERATOR (%s)", trap_name(clamp_op(op)));
    raise_error(node, message.c_str());
}

void Evaluator::invalid_fit_reference(const Tree* node) {
    raise_error(node, format_text("Invalid FIT Reference(%d).", node ? node->index : 0).c_str());
}

void Evaluator::fractional_power(const Tree* node, double power, double base) {
    // The count runs from the moment the evaluator was taken, not per formula: calls one to five
    // return and the sixth raises.
    if (++fractional_powers <= kTolerablePowers) return;
    raise_error(node, format_text("Fractional Power(%g) of Negative Number(%g)", power, base).c_str());
}

void Evaluator::discontinuity_warning(const Tree* node, double first, double second) {
    // For 1 and 2.5 the added line reads "Values 1::2.5".
    warn_discontinuity(node, format_text("Values %g::%g\n", first, second));
}

void Evaluator::array_discontinuity_warning(const DVector& then_array, const DVector& else_array, const Tree* node) {
    std::string values = " THEN value: ";
    for (double v : then_array) values += format_text("  %g", v);
    values += "\n ELSE value: ";
    for (double v : else_array) values += format_text("  %g", v);
    warn_discontinuity(node, values + "\n");
}

// The warning is logged; the values go with the report or the question.
void Evaluator::warn_discontinuity(const Tree* node, const std::string& values) {
    if (run) run->log_line(kDiscontinuityText);
    std::string text = std::string(kDiscontinuityText) + values;
    // A silent run cannot ask, so it writes the report and the evaluation goes on, as if the
    // answer had been yes.
    if (global_data().silent) {
        report_error(node, text.c_str(), false);
        return;
    }
    std::string question = text + "\n\nContinue?\n";
    // Only a refusal writes the report to the error file, through raise_error; a yes leaves just
    // the log entry.
    if (!Dialog::askyesno(nullptr, question.c_str(), true)) raise_error(node, text.c_str());
}
