#include "run/run_parse_link.h"

#include <algorithm>

#include "baselib/runtime/error_raisers.h"
#include "geometry/domain/layered_domain.h"
#include "language/expressions/modifier.h"
#include "language/descriptor/pde_sym_table.h"
#include "language/expressions/tree.h"
#include "language/expressions/tree_ops.h"
#include "output/plots/status_mesh.h"
#include "run/control_parse.h"
#include "run/front_end.h"
#include "run/global_data.h"
#include "run/job_window.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/task_list.h"
#include "solve/formulation/evaluator.h"

RunDefinitionAnalysis::RunDefinitionAnalysis(DefinitionRecord& record, const Metric& metric, const PDEData& run)
    : DefinitionAnalysis(record, metric, &run), run_(run) {}

int RunDefinitionAnalysis::current_stage() const { return run_.stage; }

RunParseLink::RunParseLink(PDEData& run) : run_(run), plot_link_(make_run_plot_link(run)) {
    no_batch_names_.create(0, 0);
}

RunParseLink::~RunParseLink() {
    Free_Tree(&record_.time.halt_condition);
    PDESymTable::release(nest_);
}

BStringVector& RunParseLink::coordinate_names() { return run_.coordinate_names; }

int RunParseLink::thread_index() const { return run_.slot_index; }

int RunParseLink::stage_number() const { return run_.stage; }

BString RunParseLink::script_folder() const { return run_.script_folder; }

int RunParseLink::select_coordinates(const BString& keyword, const BStringVector& given) {
    return metric_.set_coordinates(keyword, given, run_.coordinate_names);
}

void RunParseLink::build_coordinates(int given_count) {
    if (nest_.depth() < 1) nest_.nest();
    metric_.build_coords(*nest_.table(1), given_count, run_.coordinate_names);
    // Volume and surface integrals take the integral weight (2 pi r about a cylinder axis).
    definitions_.volume_factor = metric_.coordinate_metric().weight;
}

int RunParseLink::cylinder_axis() const { return metric_.family == Metric::Cylindrical ? metric_.axis : 0; }

void RunParseLink::define_time() {
    if (nest_.depth() < 1) nest_.nest();
    metric_.define_time(*nest_.table(1), run_.coordinate_names);
    run_.time_dependent = true;
}

bool RunParseLink::evaluate_constant(const Tree* tree, int region, double& value) {
    if (!tree) return false;
    Modifier folder(&analysis_pointer_, region, 0);
    folder.inlinefuncs = 1;
    Tree* copy = Tree::copy_tree(tree);
    bool constant = false;
    try {
        folder.copy_params_in_place(copy);
        // STAGE is a constant of the stage being parsed; a parse before the run's
        // stages exist is in the first.
        Tree::set_stage_value(copy, std::max(run_.stage, 1));
        uint8_t changed = 0;
        folder.fold_in_place(copy, changed);
        constant = constant_value(folder, copy, region, value);
    } catch (...) {
        Free_Tree(&copy);
        throw;
    }
    Free_Tree(&copy);
    return constant;
}

// A folded number, or the evaluator's value of a tree that depends on nothing but
// constants (GAMMAF(4), a SUM) and reads no function argument.
bool RunParseLink::constant_value(Modifier& folder, Tree* folded, int region, double& value) {
    if (!folded) return false;
    if (folded->op == ops::realval || folded->op == ops::realzero) {
        value = folded->op == ops::realval ? folded->val : 0;
        return true;
    }
    if (folder.classify_rhs(folded) != Constex || folder.find_op(folded, ops::fargop)) return false;
    value = analysis_.evaluate(folded, region);
    return true;
}

// The search only reads the tree; the finder's signature serves rewriting callers too.
bool RunParseLink::depends_on_stage(const Tree* tree) const {
    if (!tree) return false;
    Modifier finder(&analysis_pointer_, 0, 0);
    Tree* t = const_cast<Tree*>(tree);
    if (finder.find_op(t, ops::stageparam) || finder.find_op(t, ops::stageval)) return true;
    return record_.problem.optimiser.active && finder.find_held_param(tree) != 0;
}

namespace {

// The value of the named definition at the run's stage, the fallback without one.
double defined_limit(PDEData& run, const char* name, double fallback) {
    const int number = Control::find_magic(run, name);
    return number > 0 ? run.evaluator->eval_param(number) : fallback;
}

}  // namespace

// ERRLIM read by name is the selector. XERRLIM and TERRLIM are the stage's limits as
// the grid stage settles them: their own definitions when positive, else the active
// limit, which is ERRLIM's definition when the descriptor gives one. The parse has not
// stored the definitions' numbers yet, so they are looked up here.
double RunParseLink::error_limit(int which) {
    if (which == 0) return run_.errlim;
    const double active = defined_limit(run_, "ERRLIM", run_.errlim);
    const double own = defined_limit(run_, which == 1 ? "XERRLIM" : "TERRLIM", 0);
    return own > 0 ? own : active;
}

// The predefined definitions of the coordinate system (R, THETA) join the run's
// parameter list like the descriptor's own.
int RunParseLink::add_parameter(IDRecord* entry, Tree* definition) {
    int number = definitions_.add_parameter(entry);
    definitions_.parameters.define(number, 0, 0, definition);
    return number;
}

// The job thread waits for the main thread's answer in the next three: the status
// pane may be turned meanwhile.
void RunParseLink::ask_number(double& value, const BString& prompt) {
    static char title[] = "Enter a numeric value";
    DoPlot::JobWait waiting(run_);
    task_list().call(kTaskGetDouble, &value, 0, title, 0, const_cast<char*>(prompt.c_str()), "askuser",
                     thread_index());
}

void RunParseLink::check_save(const BString& path) {
    DoPlot::JobWait waiting(run_);
    job_window::check_save(path);
}

RunSelectors& RunParseLink::selectors() { return run_; }

void RunParseLink::add_debug_switch(const char* name, int first, int second) {
    run_.add_debug_switch(name, first, second);
}

void RunParseLink::set_axis_name(int axis, const char* text) {
    if (axis >= 1 && axis <= 4) run_.axis_names[axis - 1] = text;
}

void RunParseLink::named_font(const char* name) { run_.namedfont(name); }


void RunParseLink::batch_begin() {
    PDEThread* job = run_.job_thread;
    if (!job) return;
    job->batch_names.release(true);
    job->batch_names.create(0, 0);
    job->batch_delay = 1;
    job->terminate_batch = false;
}

BStringVector& RunParseLink::batch_names() { return run_.job_thread ? run_.job_thread->batch_names : no_batch_names_; }

void RunParseLink::set_batch_delay(int seconds) {
    if (run_.job_thread) run_.job_thread->batch_delay = seconds;
    run_.stage_delay = seconds;
}

void RunParseLink::set_batch_list() {
    if (run_.job_thread) run_.job_thread->batch_list = true;
}

// The console asks yes or no (a silent run takes yes); a no ends the run. The entry
// left out counts as a job that failed.
bool RunParseLink::continue_without(const char* message) {
    Dialog::pause_quit(run_.script_name.c_str(), message);
    if (run_.job_thread) run_.job_thread->count_failed_entry();
    return true;
}

int RunParseLink::status_row(int row, const char* label, const char* value) {
    DoPlot::JobWait waiting(run_);
    return job_window::report_status_row(run_, row, label, value);
}

void RunParseLink::clear_status_rows(int first_row) { job_window::clear_status_rows(run_, first_row); }

BString RunParseLink::job_folder() const {
    return run_.job_thread ? run_.job_thread->script_folder : run_.script_folder;
}

void RunParseLink::warning(const char* title, const char* message) { Dialog::warndlg(title, message); }

void RunParseLink::message(const char* title, const char* message) { Dialog::askok(title, message); }

// Names are compared without regard to case, as the domain's look-ups compare them.
bool RunParseLink::domain_name_in_use(const BString& name) const {
    const DomainSpec* domain = run_.domain.get();
    if (!domain || name.empty()) return false;
    return domain->loops.find_loop(name) || domain->find_region_name(name) || domain->find_layer_name(name) ||
           domain->find_sheet_name(name);
}

DomainSpec* RunParseLink::domain_spec() {
    if (!run_.domain) {
        run_.domain = make_stage<DomainSpec>(&run_);
        run_.plain_domain = run_.domain.get();
    }
    return run_.domain.get();
}
