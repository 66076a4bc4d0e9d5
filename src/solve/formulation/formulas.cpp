// The Formulas record: its construction over the run's parse records, what the stages
// share (region and variable look-ups, linking, the debug file and timing lines), and
// the locking of the parameters: every definition expanded once per run context, per
// region where it has overrides, ARRAY and MATRIX definitions element by element.
#include "solve/formulation/formulas.h"

#include <algorithm>
#include <string>

#include "baselib/containers/dense_matrix.h"
#include "baselib/containers/dvector.h"

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/report_flags.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/run_clock.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "language/descriptor/definition_record.h"
#include "language/descriptor/parse_context.h"
#include "language/expressions/parameters.h"
#include "language/expressions/tree.h"
#include "language/expressions/tree_builders.h"
#include "language/expressions/tree_errors.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_parse_link.h"
#include "solve/formulation/array_values.h"
#include "solve/formulation/fit_list.h"
#include "solve/formulation/evaluator.h"

using namespace tree_build;

namespace {

// Raises the error before a null link can be dereferenced. The constructor calls this in its
// initialiser list, so a run without a parse fails before any reference to the parse records is
// bound.
RunParseLink& link_of(PDEData& run) {
    if (!run.parse_link) exec_error("Equation analysis needs the parse of the descriptor");
    return *run.parse_link;
}

// Adds every member of the set to the sorted set `into`.
void merge_sorted(NVector& into, const NVector& set) {
    for (int i = 1; i <= set.length(); ++i) into.insert_sorted(set[i]);
}

}  // namespace

// The four raw trees belong to the record, so copying is deleted in the class: a copy would free
// the same trees a second time.
FieldForms::~FieldForms() {
    Free_Tree(&galerkin);
    Free_Tree(&surface);
    Free_Tree(&upwind_velocity);
    Free_Tree(&upwind_diffusion);
}

// Whatever the pointers still hold is freed here, so a caller that takes a tree over must set its
// pointer to null first. Forms that were not built stay null.
Formulas::Galerkins::~Galerkins() {
    Free_Tree(&volume);
    Free_Tree(&surface);
    Free_Tree(&upwind);
    for (Tree*& p : part) Free_Tree(&p);
}

// Each entry owns its key tree and its forms, and deleting the forms runs ~FieldForms for the
// trees inside. The map is emptied afterwards, so the call from the destructor finds no freed
// pointers after an explicit clear.
void Formulas::FormsMemo::clear() {
    for (auto& [hash, entry] : entries) {
        Free_Tree(&entry.key);
        delete entry.forms;
    }
    entries.clear();
}

// Members are initialised in the order the class declares them: the parse references first, then
// analysis, analysis_pointer and locker. The locker is given the address of analysis_pointer, so
// the pointer has to be declared before it and the object has to stay where it was built.
Formulas::Formulas(PDEData& run)
    : owner(run),
      thread_index(run.slot_index),
      parameters(link_of(run).definitions()->parameters),
      equations(link_of(run).record().problem.equations),
      initial_values(link_of(run).record().problem.initial_values),
      initial_rates(link_of(run).record().problem.initial_rates),
      bc_tables(link_of(run).record().problem.bc_sets),
      fits(link_of(run).definitions()->fits),
      problem(link_of(run).record().problem),
      record(link_of(run).record()),
      definitions(*link_of(run).definitions()),
      analysis(run, *this),
      locker(&analysis_pointer, 0, run.stage) {
    equations.set_owner(&run);
    cse_table.create(0, 0);
}

Formulas::~Formulas() {
    initial_value_forms.release(true);
    initial_rate_forms.release(true);
    cse_table.release();
}

// ---- what the stages share ----

Domain* Formulas::domain() const { return owner.plain_domain; }

int Formulas::field_count() const { return record.variable_count; }
int Formulas::global_count() const { return record.global_count; }

int Formulas::region_count() const {
    const Domain* d = domain();
    // Without a domain the count is 0, so loops from 1 to region_count() do not run and their
    // bodies may use the domain without testing it.
    return d ? d->regions.count() : 0;
}

bool Formulas::region_active(int region) const {
    const Domain* d = domain();
    // Regions are numbered from 1; region 0, which stands for the general form of a parameter, is
    // not active.
    if (!d || region < 1 || region > d->regions.count()) return false;
    const Region& r = d->regions[region];
    return r.kind == includereg && !r.inactive;
}

// A variable without an entry in the run's table of active variables is active.
bool Formulas::variable_active(int variable, int region) const {
    const BVector2& table = owner.varactive;
    if (variable < 1 || variable > table.length()) return true;
    const BVector& row = table[variable];
    // A region outside the row, such as 0, also counts as active; only a stored entry other than 1
    // turns the variable off.
    return region < 1 || region > row.length() || row[region] == 1;
}

const char* Formulas::variable_name(int variable) const {
    const BStringVector& names = record.variable_names;
    // The pointer refers to the string kept in the parse record, so it holds only while that name
    // is unchanged. An unknown number gives an empty text, not null.
    return variable >= 1 && variable <= names.length() ? names[variable].c_str() : "";
}

void Formulas::link(Tree*& tree) {
    if (!owner.cse || !tree) return;
    // The tree is first searched against itself and then linked against the table shared by the
    // whole run. The root is passed by reference, and cse_count is brought up to date after each
    // link.
    Tree::find_duplicates(tree, tree);
    Tree::link_common(tree, cse_table);
    cse_count = cse_table.count();
}

FILE* Formulas::debug_file() const { return owner.job_thread ? owner.job_thread->debug_file() : nullptr; }

bool Formulas::coded() const { return record.has_coded; }

bool Formulas::timing() const { return report_flags::timing(); }

void Formulas::timing_line(const char* format, int64_t started) const {
    FILE* file = debug_file();
    if (!timing() || !file) return;
    // The elapsed milliseconds are the only argument and are passed as int, so the format must
    // hold exactly one %d conversion.
    std::fprintf(file, format, static_cast<int>(clock_ms() - started));
}

void Formulas::set_nonlinear(Equation& equation) { equation.nonlinear = 1; }

void Formulas::set_nonlinear_variable(int variable) {
    for (int e = 1; e <= equations.count(); ++e)
        if (equations[e].variable == variable) equations[e].nonlinear = 1;
}

// ---- parameters ----

Tree* Formulas::expand_param(const Tree* tree, int region) {
    TRACE_OWNED("Formulas::expand_param", thread_index);
    if (!tree) return nullptr;
    // The one locker serves every expansion, and if_constant evaluates in locker.region. Both
    // settings are therefore restored on the normal return and in the catch block, which also
    // frees the unfinished copy before passing the exception on.
    int saved_region = locker.region;
    uint8_t saved_inline = locker.inlinefuncs;
    locker.region = region;
    locker.inlinefuncs = 1;
    Tree* t = Tree::copy_tree(tree);
    try {
        // Simplification runs before the parameters are inlined, after it, and again after vector
        // operators and derivatives are expanded, since these steps write new nodes. The flag is
        // only there for the call; its result is not read. Classification comes last so that it
        // describes the final tree.
        uint8_t changed = 0;
        locker.simplify_in_place(t, changed);
        locker.copy_params_in_place(t);
        locker.simplify_in_place(t, changed);
        t = locker.expand_vecops(t);
        t = locker.differ_tree(t);
        locker.simplify_in_place(t, changed);
        locker.classify_value(t, vclass::Scalar);
        locker.check_vectors(t);
        locker.classify_rhs(t);
    } catch (...) {
        Free_Tree(&t);
        locker.region = saved_region;
        locker.inlinefuncs = saved_inline;
        throw;
    }
    locker.region = saved_region;
    locker.inlinefuncs = saved_inline;
    return t;
}

bool Formulas::if_constant(Tree* tree, double& value) {
    if (!tree) return false;
    uint8_t changed = 0;
    locker.simplify_in_place(tree, changed);
    int rhs = locker.classify_rhs(tree);
    locker.classify_value(tree, vclass::Scalar);
    NVector used;
    // The parameters are recorded before the constant test, so those of a tree that turns out not
    // to be constant count as used too. In that case value is left untouched.
    collect_param_refs(parameters, tree, used);
    merge_sorted(parameters.used, used);
    if (rhs != Constex) return false;
    value = analysis.evaluate(tree, locker.region);
    return true;
}

// The dependency pass raises its own report with the chain of names; the analysis
// names the first definition that reaches itself, at that definition.
void Formulas::order_parameters() {
    int selfref = 0;
    try {
        // The remainder strips the override part from the returned code and leaves a parameter
        // number usable as an index, or 0 when no definition reaches itself.
        selfref = Parameter::param_dependencies(parameters) % ParameterList::kSelfrefOverrideUnit;
    } catch (const RTException&) {
        // The search stops at the lowest number whose dependencies include itself. If there is
        // none, the exception had another cause and is passed on unchanged.
        for (int n = 1; n <= parameters.count() && selfref == 0; ++n)
            if (parameters[n].deps.find(static_cast<uint16_t>(n))) selfref = n;
        if (selfref == 0) throw;
    }
    if (selfref == 0) return;
    const Parameter& p = parameters[selfref];
    std::string message = format_text("Recursive Definition of %s", p.name());
    tree_node_error(p.definition, message.c_str());
}

void Formulas::lock_params() {
    TRACE_OWNED("Formulas::lock_params", thread_index);
    // The locker was constructed with the stage of that moment; the reset gives it the run's
    // present stage.
    locker.reset(&analysis_pointer, 0, owner.stage);
    parameters.bind_run(&analysis_pointer);
    // The walk follows parameters.order, not the numbering, so the order must be filled
    // beforehand; with an empty order no parameter is locked.
    for (int i = 1; i <= parameters.order.length(); ++i) {
        int n = parameters.order[i];
        Parameter& p = parameters[n];
        switch (p.kind()) {
            case ParameterSymbol::array: lock_array_param(n); continue;
            case ParameterSymbol::matrix: lock_matrix_param(n); continue;
            // Inside the switch, continue goes on to the next parameter, so arrays, matrices and
            // functions do not reach the scalar path below.
            case ParameterSymbol::function: continue;
            default: break;
        }
        if (!p.definition || p.no_expand) continue;
        // Region 0 holds the form without regional overrides. For a parameter with overrides in a
        // domain of three regions, the second of them not ordinary, forms are stored under 0, 1
        // and 3.
        parameters.define_region(n, 0, expand_param(p.definition, 0));
        if (!p.has_overrides) continue;
        const Domain* d = domain();
        for (int r = 1; r <= region_count(); ++r) {
            // Only the kind is tested, not the inactive flag as in region_active, so an inactive
            // region of the ordinary kind still gets its expansion.
            if (d->regions[r].kind != includereg) continue;
            const Region& region = d->regions[r];
            // The source is looked up by the base region and layer of r, but the expansion is made
            // and stored under r itself.
            Tree* expanded = expand_param(parameters.get_at(n, region.base, region.layer), r);
            locker.classify_value(expanded, vclass::Scalar);
            parameters.define_region(n, r, expanded);
        }
    }
    // The objective is not an equation, but the FIT records it reads join those of the equations
    // in equation_fits.
    if (problem.optimiser.active && problem.optimiser.objective)
        locker.find_fits(equation_fits, problem.optimiser.objective);
}

// ---- ARRAY and MATRIX definitions ----

// One element list expanded for a region: a missing element and an expansion that
// shares nodes with its source are refused at the definition.
void Formulas::lock_elements(Parameter& p, TreeVector& elements, int region) {
    // The list is rewritten in place, so a second pass would expand trees that are already
    // expanded; the callers' test of p.locked prevents that.
    for (int i = 1; i <= elements.count(); ++i) {
        if (!elements[i]) {
            std::string message = format_text("Array %s Element %d Has No Definition.", p.name(), i);
            tree_node_error(p.definition, message.c_str());
        }
        Tree* expanded = expand_param(elements[i], region);
        if (locker.crosslinked(expanded, elements[i])) tree_node_error(elements[i], "Cross-Linked trees");
        elements.replace(i, expanded);
    }
}

void Formulas::lock_array_param(int number) {
    TRACE_OWNED("Formulas::lock_array_param", thread_index);
    Parameter& p = parameters[number];
    if (p.locked) return;
    if (p.elements.count() == 0) {
        // Defined by one array expression: element by element.
        if (!p.definition || p.definition->op == ops::undef) return;
        TreeVector elements;
        // The shortcut is closed to arrays with overrides, because their elements may differ from
        // region to region.
        if (!p.has_overrides && locker.classify_rhs(p.definition) == Constex) {
            // A constant expression: its value, once.
            DVector values;
            {
                EvaluatorScope taken(thread_index);
                Evaluator& evaluator = taken.get();
                evaluator.attach(&owner);
                arrays::eval_array(evaluator, values, p.definition);
            }
            elements.resize(values.length(), values.length());
            // Each value becomes a constant leaf placed at the definition, so later messages can
            // still point there. Values 0, 0.5 and 1 give three leaves, which need no
            // expand_param.
            for (int i = 1; i <= values.length(); ++i) elements[i] = at(real(values[i]), p.definition);
            p.elements.take(elements);
            p.locked = Tree::copy_tree(p.definition);
            return;
        }
        // The expansion works on a copy, because the definition is still needed for the error
        // position and for p.locked.
        locker.expand_array(elements, Tree::copy_tree(p.definition));
        for (int i = 1; i <= elements.count(); ++i)
            if (!elements[i]) {
                std::string message = format_text("Array %s Element [%d] Has No Definition.", p.name(), i);
                tree_node_error(p.definition, message.c_str());
            }
        p.elements.take(elements);
    }
    // The regional rows must be filled before the general elements are locked below. With an
    // element 2*k, where k is 3 in general and 5 in region 2, a copy made afterwards would already
    // have 3 inlined and region 2 would lose its 5.
    if (p.has_overrides) {
        int regions = region_count();
        if (p.compartment_elements.count() < regions) p.compartment_elements.resize(regions, regions);
        for (int r = 1; r <= regions; ++r) {
            if (!ordinary_region(r) || p.compartment_elements[r].count() > 0) continue;
            TreeVector& row = p.compartment_elements[r];
            row.resize(p.elements.count(), p.elements.count());
            for (int i = 1; i <= p.elements.count(); ++i) row[i] = Tree::copy_tree(p.elements[i]);
            lock_elements(p, row, r);
        }
    }
    lock_elements(p, p.elements, 0);
    p.locked = Tree::copy_tree(p.definition);
}

void Formulas::lock_matrix_param(int number) {
    TRACE_OWNED("Formulas::lock_matrix_param", thread_index);
    Parameter& p = parameters[number];
    if (p.locked) return;
    if (p.matrix.count() == 0) {
        if (!p.definition || p.definition->op == ops::undef) return;
        TreeVector2 rows;
        if (locker.classify_rhs(p.definition) == Constex) {
            // A constant expression: its value, once.
            DMatrix values;
            {
                EvaluatorScope taken(thread_index);
                Evaluator& evaluator = taken.get();
                evaluator.attach(&owner);
                Matrices::eval_matrix(evaluator, values, p.definition);
            }
            // A 2 by 3 result gives two rows of three constant leaves, each placed at the matrix
            // definition.
            rows.resize(values.rows(), values.rows());
            for (int i = 1; i <= values.rows(); ++i) {
                rows[i].resize(values.columns(), values.columns());
                for (int j = 1; j <= values.columns(); ++j) rows[i][j] = at(real(values(i, j)), p.definition);
            }
            p.matrix.take(rows);
            p.locked = Tree::copy_tree(p.definition);
            return;
        }
        locker.expand_matrix(rows, Tree::copy_tree(p.definition));
        p.matrix.take(rows);
    }
    for (int i = 1; i <= p.matrix.count(); ++i) {
        TreeVector& row = p.matrix[i];
        for (int j = 1; j <= row.count(); ++j) {
            if (!row[j]) {
                std::string message = format_text("Matrix %s Element [%d,%d] Has No Definition.", p.name(), i, j);
                tree_node_error(p.definition, message.c_str());
            }
            Tree* expanded = expand_param(row[j], 0);
            // The comparison has to come before replace, while the source element is still in its
            // slot.
            if (locker.crosslinked(expanded, row[j])) tree_node_error(row[j], "Cross-Linked trees");
            row.replace(j, expanded);
        }
    }
    // Set last, so a matrix whose expansion raised an error is not marked as locked.
    p.locked = Tree::copy_tree(p.definition);
}

// A movable point that lies at a joint of the domain follows the mesh node there: the
// node moves with a moving mesh and the point with it. Of several joints at the point
// the last one in the domain's order gives the node.
void Formulas::tag_movable_points() {
    const Domain* d = domain();
    const CompMesh* mesh = owner.comp_mesh.get();
    EvaluatorScope taken(thread_index);
    Evaluator& evaluator = taken.get();
    evaluator.attach(&owner);
    for (int n = 1; n <= parameters.count(); ++n) {
        Parameter& p = parameters[n];
        if (!p.movable_point) continue;
        DPoint3 at;
        // The point is evaluated from its region 0 form, in as many coordinates as the problem has
        // dimensions. The tag is then cleared, so a point that no longer lies at a joint does not
        // keep an old node.
        evaluator.eval_point(at, parameters.get(n, 0), record.dimension);
        p.node_tag = 0;
        if (!d || !mesh) continue;
        for (int j = 1; j <= d->joints.count(); ++j) {
            if (!d->joints[j].near_point(at, d->bounds.lock)) continue;
            // A joint beyond the node list, or with an empty entry, leaves the tag alone. If
            // joints 3 and 7 both lie at the point and 7 has no node, the tag stays the first node
            // listed for joint 3.
            const bool carried = j <= mesh->jnodelist.length() && mesh->jnodelist[j].length() > 0;
            if (carried) p.node_tag = mesh->jnodelist[j][1];
        }
    }
}
