/*
 * Stores numbered equations with the expression trees they own, and groups that pair equation
 * numbers with variable numbers. An Equation searches its tree, following the definitions it
 * refers to, either to flag the regions, faces and edges its integrals select or to report a
 * conditional that depends on a variable. The group table holds numbers only: its collecting
 * methods look up the nonlinear and time_dependent marks in an EquationList the caller passes, so
 * that list must be the one the groups were filled from. Numbers start at 1 in both, and clearing
 * either one invalidates the numbers it gave out.
 */
#include "solve/formulation/equations.h"

#include <vector>

#include "baselib/containers/pointer_vector.h"
#include "baselib/runtime/rt_exception.h"
#include "language/expressions/modifier.h"
#include "language/expressions/parameters.h"
#include "language/expressions/tree.h"
#include "language/expressions/tree_errors.h"
#include "language/expressions/tree_ops.h"
#include "solve/formulation/fit_list.h"

namespace {

constexpr int kVarsWidth = 7;
constexpr int kVarsPerLine = 10;
constexpr int kTdepWidth = 4;

// Sorts the variables ascending, carrying the equations along.
void sort_pairs(NVector& variables, NVector& equation_numbers) {
    // Both vectors are swapped at the same positions, so each pair stays together: variables 3, 1,
    // 2 with equations 7, 8, 9 become 1, 2, 3 with 8, 9, 7.
    for (int i = 1; i < variables.length(); ++i)
        for (int j = i + 1; j <= variables.length(); ++j)
            if (variables[j] < variables[i]) {
                std::swap(variables[i], variables[j]);
                std::swap(equation_numbers[i], equation_numbers[j]);
            }
}

// Sets in `into` every bit set in `from` that `into` has room for.
void or_bits(BitVector& into, const BitVector& from) {
    constexpr int kNone = -1;
    int last = into.length();
    // The set bits come in ascending order, so the first one past the end of `into` can stop the
    // loop. With room up to 3 and bits 1, 3 and 5 set, 1 and 3 are copied and 5 is dropped.
    for (int i = from.next_set(-1, kNone); i != kNone && i <= last; i = from.next_set(i, kNone)) into.set(i);
}

void size_cleared(BitVector& bits, int length) {
    bits.resize(length, length);
    bits.clear_all();
}

// The walk of one flag_integrals call: each definition is entered once.
struct IntegralWalk {
    Equation& equation;
    const FitList& fits;
    const ParameterList& parameters;
    int stage;
    // Indexed by definition number and grown on demand; it also ends the recursion when
    // definitions refer to each other in a circle.
    std::vector<bool> entered;

    bool enter(int number) {
        if (number < 1 || number > parameters.count()) return false;
        // One slot more than the number, as slot 0 stands unused: definition 5 grows the vector to
        // 6.
        if (entered.size() <= static_cast<size_t>(number)) entered.resize(number + 1, false);
        if (entered[number]) return false;
        entered[number] = true;
        return true;
    }
    const Fit* record(const Tree* node) const {
        // An index outside the fit list gives null, and the integral then flags nothing instead of
        // raising an index error.
        return node->index >= 1 && node->index <= fits.count() ? &fits[node->index] : nullptr;
    }
    // Stops at an integral: its selected sets come from its fit record, and integrals nested in
    // its integrand are not looked at. Other operators are only passed through on the way to their
    // leaves.
    void walk(const Tree* t) {
        if (!t) return;
        switch (t->op) {
            case ops::volint:
                if (const Fit* fit = record(t)) or_bits(equation.flag_vregions, fit->selected_regions);
                return;
            case ops::surfint:
            case ops::bdryint:
                if (const Fit* fit = record(t)) {
                    or_bits(equation.flag_sregions, fit->selected_regions);
                    or_bits(equation.flag_faces, fit->selected_faces);
                    or_bits(equation.flag_edges, fit->selected_boundaries);
                }
                return;
            // Nothing below a time integral is flagged, whatever integrals it contains.
            case ops::timeint: return;
            case ops::param:
                if (enter(t->index)) walk(parameters.get(t->index, 0));
                return;
            case ops::stageparam: {
                // A staged definition occupies consecutive numbers, the node holding the first.
                // Index 10 at stage 3 gives definition 12; stage 0 leaves it at 10.
                int number = stage > 0 ? t->index + stage - 1 : t->index;
                if (enter(number)) walk(parameters.get(number, 0));
                return;
            }
            default:
                for (int k = 1; k <= t->nleaf; ++k) walk(t->leaf(k));
                return;
        }
    }
};

// The conditionals of a tree, looked for through the definitions of the analysis
// object's region; each definition is entered once.
struct ConditionalSearch {
    Modifier& analyzer;
    std::vector<bool> entered;

    bool enter(int number) {
        if (number < 1) return false;
        if (entered.size() <= static_cast<size_t>(number)) entered.resize(number + 1, false);
        if (entered[number]) return false;
        entered[number] = true;
        return true;
    }
    bool refers_to_variable(Tree* t) { return t && analyzer.find_op(t, ops::varble) != nullptr; }
    // The first node of op whose tested leaf refers to a variable.
    Tree* find(Tree* t, int op) {
        if (!t) return nullptr;
        // The test sits in `extra` for an IF node and in the left leaf for the other operator. A
        // node whose test involves no variable is not returned, but the search goes on into its
        // leaves, where a nested conditional may still qualify.
        if (t->op == op && refers_to_variable(op == ops::ifthen ? t->extra : t->left)) return t;
        if (t->op == ops::param || t->op == ops::stageparam) {
            if (!enter(t->index)) return nullptr;
            // Read for the analyzer's current region, unlike the integral walk, which asks for
            // region 0; the same tree can therefore give different answers as the region changes.
            return find(analyzer.parameter_list().get(t->index, analyzer.region), op);
        }
        for (int k = 1; k <= t->nleaf; ++k)
            if (Tree* found = find(t->leaf(k), op)) return found;
        return nullptr;
    }
};

constexpr const char* kConditionalWarning =
    "WARNING: Equation analysis shows that %s for variable %s contains a conditional expression.\n"
    "This can cause instability or slow execution.\n";
constexpr const char* kDumpRule = "=====================================\n";

// The conditional, its common subexpressions linked, under the warning.
void dump_conditional(FILE* file, const Tree* conditional, const char* warning) {
    if (!file) return;
    // Linking common subexpressions rewrites the tree it is given, so the work is done on a copy
    // and the equation's own tree keeps its shape.
    Tree* copy = Tree::copy_tree(conditional);
    PVector table;
    Tree::find_duplicates(copy, copy);
    Tree::link_common(copy, table);
    std::fputs(kDumpRule, file);
    Tree::pretty_print(copy, file, warning, "\n\n");
    Free_Tree(&copy);
    table.release();
}

}  // namespace

Equation::Equation(void* run_owner) : owner(run_owner) {
    flag_vregions.set_name("flag_vregions");
    flag_sregions.set_name("flag_sregions");
    flag_faces.set_name("flag_faces");
    flag_edges.set_name("flag_edges");
}

Equation::~Equation() {
    Free_Tree(&tree);
    Free_Tree(&global_time_tree);
    Free_Tree(&global_space_tree);
    // The equation owns the trees inside these vectors as well as the vectors, which is what the
    // true argument asks to be released.
    for (TreeVector* v : {&global_jacobian, &global_time_jacobian, &lhs, &source, &space_galerkin, &surface_galerkin,
                          &time_galerkin, &motion_galerkin, &upwind_diffusion, &upwind_velocity})
        v->release(true);
    for (TreeVector2* v : {&space_jacobian, &surface_jacobian, &time_jacobian, &motion_jacobian, &motion_time_jacobian})
        v->release(true);
}

// Region 0 stands for the undivided tree; other regions read their own entry in lhs, and one past
// its end gives null, which callers must expect.
Tree* Equation::region_tree(int region) const {
    if (region == 0) return tree;
    return region <= lhs.count() ? lhs[region] : nullptr;
}

void Equation::flag_regions(const FitList& fits, const ParameterList& parameters, int stage, int regions,
                            int faces, int edges) {
    // Sizing has to come before the walk, because bits beyond a vector's length are dropped.
    // Clearing here makes the flags start afresh, while flag_integrals called on its own adds to
    // what is already set.
    size_cleared(flag_vregions, regions);
    size_cleared(flag_sregions, regions);
    size_cleared(flag_faces, faces);
    size_cleared(flag_edges, edges);
    flag_integrals(tree, fits, parameters, stage);
}

void Equation::flag_integrals(const Tree* t, const FitList& fits, const ParameterList& parameters, int stage) {
    IntegralWalk{*this, fits, parameters, stage, {}}.walk(t);
}

int Equation::block_conditionals(Tree* t, Modifier& analyzer, const char* text, ConditionalReporter& run) {
    // An IF is preferred to a step function, which is looked for only when no IF qualifies. Each
    // search starts with an empty record of entered definitions, otherwise the second would skip
    // those the first went through.
    Tree* conditional = ConditionalSearch{analyzer, {}}.find(t, ops::ifthen);
    if (conditional) {
        // Marks the node where it was found, possibly inside a definition. This precedes the test
        // for an earlier report, so a call that prints nothing still marks its conditional.
        conditional->index = 1;   // the evaluator treats it as solution dependent
    } else {
        conditional = ConditionalSearch{analyzer, {}}.find(t, ops::ustepf);
        if (!conditional) return 0;
    }
    // The warning appears once per equation, yet the result is still 1, since it tells that a
    // conditional exists and not that it was reported.
    if (conditional_reported) return 1;
    BString warning(format_text(kConditionalWarning, text, run.variable_name(variable).c_str()).c_str());
    run.log_line(warning.c_str());
    dump_conditional(run.debug_file(), conditional, warning.c_str());
    conditional_reported = 1;
    if (run.report_discontinuities()) {
        BString question;
        question.assign_concat(warning.c_str(), "Continue?");
        // Refusing to continue turns the warning into an error placed at the root of the tree
        // passed in, not at the conditional itself.
        if (!run.ask_continue(question.c_str())) tree_node_error(t, warning.c_str());
    }
    return 1;
}

int EquationList::add(int kind) {
    if (count_ == capacity_) {
        int grown = capacity_ + kGrowth;
        // Slot 0 is never filled, hence the extra element. Only the pointers move when the list
        // grows, so references to existing equations stay valid.
        auto items = std::make_unique<std::unique_ptr<Equation>[]>(grown + 1);
        for (int i = 1; i <= count_; ++i) items[i] = std::move(items_[i]);
        items_ = std::move(items);
        capacity_ = grown;
    }
    ++count_;
    items_[count_] = std::make_unique<Equation>(owner_);
    items_[count_]->index = count_;
    items_[count_]->kind = kind;
    return count_;
}

void EquationList::set_tree(int number, Tree* tree) {
    Equation& e = (*this)[number];
    // The list takes ownership of the new tree; pointers into the old one are dead after this.
    Free_Tree(&e.tree);
    e.tree = tree;
}

void EquationList::destruct() {
    items_.reset();
    count_ = 0;
    capacity_ = 0;
}

Equation& EquationList::operator[](int number) {
    if (number < 1 || number > count_) index_error(number, count_, "EquationList", "Equation");
    return *items_[number];
}

const Equation& EquationList::operator[](int number) const {
    if (number < 1 || number > count_) index_error(number, count_, "EquationList", "Equation");
    return *items_[number];
}

void EquationGroup::add(int variable, int equation, bool tdep) {
    // The three vectors grow together, entry k of each describing the same pair. Variable and
    // equation numbers must fit in 16 bits.
    DoVars.push(static_cast<uint16_t>(variable));
    DoEqs.push(static_cast<uint16_t>(equation));
    Tdep.push(tdep ? 1 : 0);
}

void EquationGroup::print(FILE* file) const {
    std::fprintf(file, "EquationGroup %p %s Vars=%d type=%d\n", static_cast<const void*>(this), name.c_str(),
                 DoVars.length(), kind);
    DoVars.print(file, "DoVars", kVarsWidth, kVarsPerLine);
    DoEqs.print(file, "DoEqs", kVarsWidth, kVarsPerLine);
    Tdep.print(file, "Tdep", kTdepWidth, kVarsPerLine);
}

void EquationGroupTable::init_table(void* run_owner) {
    clear();
    owner_ = run_owner;
}

int EquationGroupTable::new_group(int kind) {
    // A full table answers 0, which is no valid group number and which operator[] rejects, so
    // callers have to test for it.
    if (count_ >= kMaxGroups) return 0;
    EquationGroup& g = groups_[++count_];
    g.kind = kind;
    g.owner = owner_;
    return count_;
}

void EquationGroupTable::clear() {
    // Resets every slot, not just those in use, because new_group fills in only the kind and owner
    // and counts on the rest being empty. The table's own owner is kept.
    for (EquationGroup& g : groups_) g = EquationGroup{};
    count_ = 0;
}

EquationGroup& EquationGroupTable::operator[](int number) {
    if (number < 1 || number > count_) index_error(number, count_, "EquationGroupTable", "EquationGroup");
    return groups_[number];
}

const EquationGroup& EquationGroupTable::operator[](int number) const {
    if (number < 1 || number > count_) index_error(number, count_, "EquationGroupTable", "EquationGroup");
    return groups_[number];
}

bool EquationGroupTable::collect(int group, const EquationList& equations, bool nonlinear_selector,
                                 NVector& variables, NVector& equation_numbers, bool& nonlinear) const {
    const EquationGroup& g = (*this)[group];
    variables.assign(g.DoVars);
    equation_numbers.assign(g.DoEqs);
    sort_pairs(variables, equation_numbers);
    // Starts from the selector, so a true selector makes the result nonlinear whatever the
    // equations say; otherwise one nonlinear equation is enough.
    nonlinear = nonlinear_selector;
    for (int i = 1; i <= equation_numbers.length(); ++i) nonlinear |= equations[equation_numbers[i]].nonlinear != 0;
    return g.size() > 0;
}

bool EquationGroupTable::collect_final(const NVector& groups, const EquationList& equations,
                                       bool nonlinear_selector, NVector& variables, NVector& equation_numbers,
                                       bool& nonlinear) const {
    // Only the first group of the final kind is collected. When there is none, the output
    // arguments are left as they were, so they mean nothing after a false result.
    for (int i = 1; i <= groups.length(); ++i)
        if ((*this)[groups[i]].kind == group_kind::finally_block)
            return collect(groups[i], equations, nonlinear_selector, variables, equation_numbers, nonlinear);
    return false;
}

int EquationGroupTable::gather(const NVector& groups, const EquationList& equations, bool only_timedep,
                               NVector& variables, NVector& equation_numbers, bool& nonlinear) const {
    variables.resize(0);
    equation_numbers.resize(0);
    nonlinear = false;
    for (int i = 1; i <= groups.length(); ++i) {
        const EquationGroup& g = (*this)[groups[i]];
        for (int k = 1; k <= g.size(); ++k) {
            const Equation& e = equations[g.DoEqs[k]];
            // A skipped equation neither counts towards nonlinear nor displaces an equation
            // already gathered for the same variable.
            if (only_timedep && !e.time_dependent) continue;
            nonlinear |= e.nonlinear != 0;
            int slot = 0;
            for (int j = 1; j <= variables.length() && slot == 0; ++j)
                if (variables[j] == g.DoVars[k]) slot = j;
            if (slot) {
                // A later group overrides an earlier one: if variable 4 is paired with equation 6
                // and then with 9, it is listed once, with 9.
                equation_numbers[slot] = g.DoEqs[k];
            } else {
                variables.push(g.DoVars[k]);
                equation_numbers.push(g.DoEqs[k]);
            }
        }
    }
    // Sorting waits until all groups are merged, since the slots found above are positions in the
    // order of arrival.
    sort_pairs(variables, equation_numbers);
    return variables.length();
}

int EquationGroupTable::collect_sets(const NVector& groups, const EquationList& equations, NVector& variables,
                                     NVector& equation_numbers, bool& nonlinear) const {
    return gather(groups, equations, false, variables, equation_numbers, nonlinear);
}

int EquationGroupTable::collect_timedep(const NVector& groups, const EquationList& equations, NVector& variables,
                                        NVector& equation_numbers, bool& nonlinear) const {
    return gather(groups, equations, true, variables, equation_numbers, nonlinear);
}

bool EquationGroupTable::holds(int equation, int variable) const {
    for (int i = 1; i <= count_; ++i) {
        const EquationGroup& g = groups_[i];
        for (int k = 1; k <= g.size(); ++k) {
            if (g.DoEqs[k] != equation) continue;
            // The variable may be paired with any equation of the group, not just this one. The
            // first group containing the equation decides, and later groups are not consulted.
            for (int j = 1; j <= g.size(); ++j)
                if (g.DoVars[j] == variable) return true;
            return false;
        }
    }
    return false;
}

void EquationGroupTable::print_table(FILE* file) const {
    for (int i = 1; i <= count_; ++i) groups_[i].print(file);
}
