// Parameter and function inlining: copy_params replaces the references of a tree
// (definitions, user-function arguments and calls, array and matrix elements, array
// variable elements) by copies of what they stand for, so that the tree speaks only
// of variables, coordinates, constants and operators; a SUM over elements is written
// out term by term on the way. Also here: the searches that look through references
// without copying, the substitution of intercepted arguments and the value of
// constant expressions.
//
// Every replacement goes into its slot before the copy is processed further, so the
// tree stays whole when an error ends the walk.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/text_loc.h"
#include "baselib/runtime/trace_stack.h"
#include "language/expressions/modifier.h"
#include "language/expressions/modifier_scopes.h"
#include "language/expressions/parameters.h"
#include "language/expressions/tree.h"
#include "language/expressions/tree_builders.h"
#include "language/expressions/tree_errors.h"
#include "language/expressions/tree_walk.h"

namespace {

constexpr const char* kWho = "Expression Analyzer";
constexpr int kInterceptBase = kInterceptLevel * kArgumentsPerFunction;   // 0x7ff0

// Symbol kinds of intercepted names.
constexpr int kCoordinateKind = 2;
constexpr int kVariableKind = 3;
constexpr int kDefinitionKind = 5;
constexpr int kStagedDefinitionKind = 6;

bool is(const Tree* t, int op) { return t && t->op == op; }

int truncated(double value) { return static_cast<int>(std::trunc(value)); }

struct TreeFree {
    void operator()(Tree* t) const { Free_Tree(&t); }
};
using OwnedTree = std::unique_ptr<Tree, TreeFree>;

// Frees what a slot holds when the scope ends.
class SlotOwner {
public:
    explicit SlotOwner(Tree*& slot) : slot_(slot) {}
    ~SlotOwner() { Free_Tree(&slot_); }
    SlotOwner(const SlotOwner&) = delete;
    SlotOwner& operator=(const SlotOwner&) = delete;

private:
    Tree*& slot_;
};

// Sets a flag for a scope and restores it.
template <class T>
class Setting {
public:
    Setting(T& field, T value) : field_(field), saved_(field) { field = value; }
    ~Setting() { field_ = saved_; }
    Setting(const Setting&) = delete;
    Setting& operator=(const Setting&) = delete;

private:
    T& field_;
    T saved_;
};

// Replaces the tree in a slot by a copy of a definition taking the slot's place in
// the descriptor; returns the copy.
Tree* take_copy(Tree*& slot, const Tree* definition) {
    Tree* copy = Tree::copy_tree(definition);
    copy->where = slot->where;
    Free_Tree(&slot);
    slot = copy;
    return copy;
}

bool has_op(const Tree* t, int op) {
    if (!t) return false;
    if (t->op == op) return true;
    for (int k = 1; k <= t->nleaf; ++k)
        if (has_op(t->leaf(k), op)) return true;
    return false;
}

// Whether the tree reads a SUM index outside the SUM that binds it (the summand, its
// third leaf, binds the index of its own number). Such an index, w[i] of a summand
// looked at on its own, has a value only while its SUM runs. The walk keeps its own
// stack: a constant may be a sum of many thousand terms.
bool reads_unbound_sum_index(const Tree* tree) {
    constexpr int kBoundSlots = 64;
    std::vector<std::pair<const Tree*, uint64_t>> pending{{tree, 0}};
    while (!pending.empty()) {
        auto [t, bound] = pending.back();
        pending.pop_back();
        if (!t) continue;
        if (t->op == ops::sumvar) {
            if (t->index < 1 || t->index >= kBoundSlots || !(bound >> t->index & 1)) return true;
            continue;
        }
        for (int k = 1; k <= t->nleaf; ++k) {
            uint64_t inside = bound;
            if (t->op == ops::sumop && k == 3 && t->index >= 1 && t->index < kBoundSlots)
                inside |= uint64_t{1} << t->index;
            pending.emplace_back(t->leaf(k), inside);
        }
    }
    return false;
}

// A SUM is expanded into at most this many terms, with indices of at most this size;
// any other stays a loop.
constexpr double kMaxUnrolledTerms = 10000;
constexpr double kMaxUnrolledIndex = 1e9;

// Every sumvar of SUM number `sum` in the tree becomes the constant k, except inside
// the summand of a SUM of the same number, which binds its own (a user function with
// a SUM, inlined within its own argument). The walk keeps its own stack, like the
// search above.
void substitute_sum_index(Tree* tree, int sum, int k) {
    std::vector<Tree*> pending{tree};
    while (!pending.empty()) {
        Tree* t = pending.back();
        pending.pop_back();
        if (!t) continue;
        if (t->op == ops::sumvar) {
            if (t->index == sum) Tree::make_real(t, k);
            continue;
        }
        int last = t->op == ops::sumop && t->index == sum ? 2 : t->nleaf;
        for (int j = 1; j <= last; ++j) pending.push_back(t->leaf(j));
    }
}

// The reduction records whose numbers find_fits collects.
bool is_listed_record(int op) {
    switch (op) {
        case ops::fitfun: case ops::resolfun: case ops::SAVE: case ops::LUMP: case ops::globalmin:
        case ops::globalmax: case ops::timemin: case ops::timemax: case ops::volint: case ops::surfint:
        case ops::bdryint: case ops::timeint: case ops::jelem: case ops::valop: case ops::Edgedistop:
        case ops::Frontop: case ops::bxposop: case ops::byposop: case ops::bzposop:
            return true;
        default:
            return false;
    }
}

// Searches that look through definitions visit each definition once: a definition
// used twice answers the same, and one that refers back to itself ends the search
// instead of repeating it.
class DefinitionSearch {
public:
    explicit DefinitionSearch(Modifier& m) : m_(m) {}

protected:
    bool first_visit(const Tree* definition) { return definition && seen_.insert(definition).second; }
    ParameterList& list() { return m_.parameter_list(); }

    Modifier& m_;

private:
    std::unordered_set<const Tree*> seen_;
};

class FitSearch : public DefinitionSearch {
public:
    FitSearch(Modifier& m, NVector& found) : DefinitionSearch(m), found_(found) {}

    void walk(const Tree* t) {
        if (!t) return;
        switch (t->op) {
            case ops::param: case ops::stageparam:
                through(list().get(t->index, m_.region));
                return;
            case ops::function:
                through(list().get(t->index, m_.region));
                break;   // the arguments may name records too
            default:
                if (is_listed_record(t->op) && t->index >= 1) {
                    found_.push_nonzero(static_cast<uint16_t>(t->index));
                    if (records_.insert(t->index).second) walk(m_.run_context().fit_expression(t->index));
                    return;
                }
                break;
        }
        for (int k = 1; k <= t->nleaf; ++k) walk(t->leaf(k));
    }

private:
    void through(const Tree* definition) {
        if (first_visit(definition)) walk(definition);
    }

    NVector& found_;
    std::unordered_set<int> records_;
};

class OpSearch : public DefinitionSearch {
public:
    OpSearch(Modifier& m, int op, int index, bool with_index) : DefinitionSearch(m), op_(op), index_(index), with_index_(with_index) {}

    Tree* walk(Tree* t) {
        if (!t) return nullptr;
        if (t->op == op_ && (!with_index_ || t->index == index_)) return t;
        if (with_index_) {
            if (t->op == ops::param) return through(list().get(t->index, 0));
        } else if (t->op == ops::param || t->op == ops::stageparam) {
            return through(list().get(t->index, m_.region));
        } else if (is_fit_record(t->op)) {
            return t->index >= 1 ? through(m_.run_context().fit_region_tree(t->index, m_.region, 0)) : nullptr;
        }
        for (int k = 1; k <= t->nleaf; ++k)
            if (Tree* found = walk(t->leaf(k))) return found;
        return nullptr;
    }

private:
    Tree* through(Tree* tree) { return first_visit(tree) ? walk(tree) : nullptr; }

    int op_;
    int index_;
    bool with_index_;
};

// Whether a tree takes an element of an ARRAY, a MATRIX or an array of variables,
// itself or through the definitions and user functions it names.
class ElementSearch : public DefinitionSearch {
public:
    explicit ElementSearch(Modifier& m) : DefinitionSearch(m) {}

    bool walk(const Tree* t) {
        if (!t) return false;
        switch (t->op) {
            case ops::arrayix: case ops::matrixix: case ops::varrayix: case ops::garrayix:
                return true;
            case ops::param: case ops::stageparam:
                return through(list().get(t->index, m_.region));
            case ops::function:
                if (through(list().get(t->index, m_.region))) return true;
                break;   // an argument may take the element
            default:
                break;
        }
        for (int k = 1; k <= t->nleaf; ++k)
            if (walk(t->leaf(k))) return true;
        return false;
    }

private:
    bool through(const Tree* definition) { return first_visit(definition) && walk(definition); }
};

class ParameterSearch : public DefinitionSearch {
public:
    // held: look for a parameter that must not be expanded; otherwise for one with
    // overrides.
    ParameterSearch(Modifier& m, bool held) : DefinitionSearch(m), held_(held) {}

    int walk(const Tree* t) {
        if (!t) return 0;
        if (t->op == ops::param || (!held_ && t->op == ops::stageparam)) {
            const Parameter& p = list()[t->index];
            if (held_ ? p.no_expand != 0 : p.has_overrides != 0) return t->index;
            return first_visit(p.definition) ? walk(p.definition) : 0;
        }
        for (int k = 1; k <= t->nleaf; ++k)
            if (int found = walk(t->leaf(k))) return found;
        return 0;
    }

private:
    bool held_;
};

// The tree reads an argument of the function.
bool has_argument_of(const Tree* t, int function) {
    if (!t) return false;
    if (t->op == ops::fargop && t->index >= 0 && t->index / kArgumentsPerFunction == function) return true;
    for (int k = 1; k <= t->nleaf; ++k)
        if (has_argument_of(t->leaf(k), function)) return true;
    return false;
}

// A record in the body whose expression reads an argument of the function: its value
// depends on the call's arguments, which only the evaluator's call frame supplies.
bool reads_argument_record(const Modifier& m, const Tree* body, int function) {
    if (!body) return false;
    if (is_listed_record(body->op) && body->index >= 1 &&
        has_argument_of(m.run_context().fit_expression(body->index), function))
        return true;
    for (int k = 1; k <= body->nleaf; ++k)
        if (reads_argument_record(m, body->leaf(k), function)) return true;
    return false;
}

// Subrefs of a replacement that pointed at its root point at the node it overwrote.
void repoint_references(Tree* t, const Tree* from, Tree* to) {
    if (!t) return;
    if (t->op == ops::subref && t->left == from) t->left = to;
    for (int k = 1; k <= t->nleaf; ++k) repoint_references(t->leaf(k), from, to);
}

}  // namespace

ParameterList& Modifier::parameter_list() const {
    ParameterList* list = run_context().parameters();
    if (!list) tree_internal_error("UNDEFINED PARAM");
    return *list;
}

void Modifier::recursive_definition(const Tree* node, const void* key, const char* name) const {
    std::string message = format_text("Recursive definition of %s\n", name ? name : "");
    size_t first = open_definitions_.size();
    for (size_t i = 0; i < open_definitions_.size(); ++i)
        if (open_definitions_[i].key == key) {
            first = i;
            break;
        }
    for (size_t i = first + 1; i < open_definitions_.size(); ++i)
        message += format_text("->%s\n", open_definitions_[i].name ? open_definitions_[i].name : "");
    message += format_text("->%s\n", name ? name : "");
    tree_node_error(node, message.c_str());
}

// ---- copy_params ----

Tree* Modifier::copy_params(Tree* tree) {
    copy_params_in_place(tree);
    return tree;
}

void Modifier::copy_params_in_place(Tree*& slot) {
    TRACE_OWNED("Modifier::copy_params", thread);
    Tree* t = slot;
    if (!t) return;
    check_nesting(t, trace_scope_.context());
    RecursionDepthScope recursion(depth);
    if (t->group > weirdops) Tree::illegal_op(t, kWho);
    // A sum or product of many terms: its links keep their places, their leaves are
    // processed in a loop.
    auto link = [](const Tree* x) { return binary_link(x) && x->op != ops::matrixix; };
    if (link(t) && link(t->left)) {
        walk_left_chain(t, link, [this](Tree*& leaf) { copy_params_in_place(leaf); }, [](Tree*) {});
        return;
    }
    switch (t->op) {
        case ops::param: case ops::stageparam:
            inline_parameter(slot);
            return;
        case ops::fargop:
            inline_argument(slot);
            return;
        case ops::varble: case ops::globalvar:
            intercept_reference(slot, ivars);
            return;
        case ops::coordop:
            intercept_reference(slot, icoords);
            return;
        case ops::varrayix: case ops::garrayix:
            element_variable(slot);
            return;
        case ops::arrayix:
            array_element(slot);
            return;
        case ops::matrixix:
            matrix_element(slot);
            return;
        case ops::function:
            inline_function(slot);
            return;
        case ops::complex0: case ops::nullvector: case ops::vmul: case ops::unormop:
            return;
        case ops::evalop:
            copy_leaves(t, 1, 1);
            if (!is(t->right, ops::param)) copy_leaves(t, 2, 2);
            return;
        case ops::ifthen: case ops::swageif: case ops::rampif: case ops::floorop: case ops::ceilop:
            copy_leaves(t, 3, 3);
            copy_leaves(t, 1, 2);
            return;
        case ops::sumop:
            copy_leaves(t, 1, 2);
            if (!unroll_sum(slot)) copy_leaves(t, 3, 3);
            return;
        case ops::pointval: case ops::movepoint: case ops::cylspec:
            copy_leaves(t, 1, 3);
            return;
        case ops::fuzzop: case ops::fuzzdif: case ops::nodexyz: case ops::bxposop: case ops::byposop:
        case ops::bzposop:
            copy_leaves(t, 1, 1);
            return;
        case ops::vdot: case ops::vcross:
            copy_leaves(t, 1, 2);
            return;
        case ops::vector: case ops::tensor:
            copy_leaves(t, 1, 3);
            return;
        case ops::pointvec: case ops::argchain: case ops::subdef: case ops::subref: case ops::kkkrhs:
        case ops::kkktime: case ops::kkkord: case ops::kkkxyz: case ops::cubicf: case ops::cubicg:
        case ops::Frontop: case ops::lastop:
            Tree::illegal_op(t, kWho);
        default:
            break;
    }
    switch (t->group) {
        case leafops:
            return;
        case binops:
            copy_leaves(t, 1, 2);
            return;
        case complexops:
            copy_leaves(t, 1, 3);
            return;
        default:
            // unary, integral and derivative operators, lengths and components
            copy_leaves(t, 1, 1);
            return;
    }
}

void Modifier::copy_leaves(Tree* node, int first, int last) {
    for (int k = first; k <= last && k <= node->nleaf; ++k) copy_params_in_place(node->leaf(k));
}

void Modifier::expand(Tree*& slot, const Tree* definition, const char* name) {
    OpenDefinitionScope open(*this, slot, definition, name);
    take_copy(slot, definition);
    copy_params_in_place(slot);
}

void Modifier::inline_parameter(Tree*& slot) {
    Tree* t = slot;
    ParameterList& list = parameter_list();
    int current = run_context().current_stage();
    int number = t->op == ops::stageparam && current >= 1 ? t->index + current - 1 : t->index;
    Parameter& p = list[number];
    if (markparams) p.referenced = 1;
    if (p.no_expand) return;
    Tree* definition = list.get(number, region);
    if (!definition) return;
    for (int j = 1; j <= nintercept; ++j)
        if (iparams[j] == number) {
            intercept_at(slot, j);
            return;
        }
    expand(slot, definition, p.name());
}

void Modifier::intercept_at(Tree*& slot, int j) {
    Tree* argument = Tree::allocate();
    argument->init_index(ops::fargop, kInterceptBase + j);
    argument->where = slot->where;
    argument->refname = slot->refname;
    Free_Tree(&slot);
    slot = argument;
}

void Modifier::intercept_reference(Tree*& slot, const int32_t* numbers) {
    for (int j = 1; j <= nintercept; ++j)
        if (numbers[j] != 0 && numbers[j] == slot->index) {
            intercept_at(slot, j);
            return;
        }
}

// An argument of the innermost open call of its function. Expanding it happens in the
// body's context; meeting the same call's argument again inside that expansion means
// the function refers to itself.
void Modifier::inline_argument(Tree*& slot) {
    Tree* t = slot;
    if (t->index < 0) return;
    int function = t->index / kArgumentsPerFunction;
    int argument = t->index % kArgumentsPerFunction;
    for (int level = calldepth; level >= 1; --level) {
        if (callfunc[level] != function) continue;
        if (argument < 1 || argument > callargc[level] || !callargs[level][argument]) return;
        if (level_busy_[level]) recursive_definition(t, nullptr, parameter_list()[function].name());
        Setting<bool> busy(level_busy_[level], true);
        take_copy(slot, callargs[level][argument]);
        copy_params_in_place(slot);
        return;
    }
}

void Modifier::inline_function(Tree*& slot) {
    Tree* t = slot;
    check_function_number(t);
    Tree* body = parameter_list().get(t->index, region);
    if (!body) tree_internal_error("Missing FUNCOP definition");
    if (!inlinefuncs) {
        fitlist.resize(0);
        find_fits(fitlist, body);
        return;
    }
    if (calldepth >= kMaxCallLevels) tree_node_error(t, "Too many nested Functions");
    int count = 0;
    for (const Tree* link = t->left; is(link, ops::argchain); link = link->right)
        if (++count > kMaxCallArguments) tree_node_error(t, "Too many Function arguments");
    // A body whose record reads the arguments stays a call, so that the record is
    // computed at this call's argument values; only the arguments are inlined.
    if (reads_argument_record(*this, body, t->index)) {
        for (Tree* link = t->left; is(link, ops::argchain); link = link->right) copy_params_in_place(link->left);
        return;
    }
    // The call level borrows the arguments from the chain, which lives until it closes.
    OwnedTree chain(t->left);
    t->left = nullptr;
    CallLevelScope level(*this, t->index, chain.get());
    take_copy(slot, body);
    copy_params_in_place(slot);
}

// u[i] of an array variable: the variable named "U_i" in the global scope.
void Modifier::element_variable(Tree*& slot) {
    Tree* t = slot;
    copy_leaves(t, 1, 1);
    const TextLoc* place = t->left ? t->left->where.get() : t->where.get();
    int k = truncated(constize(t->left, place));
    std::string name = format_text("%s_%d", t->refname ? t->refname->c_str() : "", k);
    GlobalSymbol entry;
    if (!run_context().find_global_symbol(name.c_str(), entry))
        tree_node_error(t, format_text("Undefined Name: %s\n", name.c_str()).c_str());
    Free_Tree(&t->left);
    Tree::set_op_index(t, t->op == ops::varrayix ? ops::varble : ops::globalvar, entry.index);
    t->refname = entry.name;
    t->right = nullptr;
    t->extra = nullptr;
}

// An element taken by its SUM's index is known only while the sum runs, and its
// derivative is that of no one element: a SUM whose summand takes elements is written
// out term by term, each with its index a constant, so that every element is inlined
// like one named by a number. The limits are evaluated and truncated as the running
// sum does; an empty range gives 0. A SUM with limits that are not constants, or
// with too many terms, stays a loop.
bool Modifier::unroll_sum(Tree*& slot) {
    Tree* t = slot;
    double from = 0;
    double to = 0;
    if (!ElementSearch(*this).walk(t->extra) || !fold_constant(t->left, from) || !fold_constant(t->right, to))
        return false;
    from = std::trunc(from);
    to = std::trunc(to);
    const double count = to < from ? 0 : to - from + 1;
    if (count > kMaxUnrolledTerms || std::abs(from) > kMaxUnrolledIndex || std::abs(to) > kMaxUnrolledIndex)
        return false;
    OwnedTree terms;
    for (int k = static_cast<int>(from); k <= static_cast<int>(to); ++k) {
        Tree* term = Tree::copy_tree(t->extra);
        substitute_sum_index(term, t->index, k);
        terms.reset(terms ? tree_build::at(tree_build::add(terms.release(), term), t) : term);
    }
    Tree* sum = terms ? terms.release() : tree_build::real(0, t);
    Free_Tree(&slot);
    slot = sum;
    copy_params_in_place(slot);
    return true;
}

// Folds an element index that is constant but not yet a number, c[i + 1] of a SUM
// written out or a sum of definitions, so that it picks its element. The index of a
// SUM still running is no constant, though it classifies as one.
void Modifier::constant_index(Tree*& index) {
    if (classify_rhs(index) != Constex || is(index, ops::realval) || is(index, ops::realzero) ||
        reads_unbound_sum_index(index))
        return;
    uint8_t changed = 0;
    fold_in_place(index, changed);
    classify_rhs(index);
}

void Modifier::array_element(Tree*& slot) {
    Tree* t = slot;
    copy_leaves(t, 1, 1);
    Parameter& p = parameter_list()[t->index];
    if (markparams) p.referenced = 1;
    constant_index(t->left);
    if (!is(t->left, ops::realval) || t->left->rhsclass != Constex) return;
    int k = truncated(t->left->val);
    const TreeVector* elements = &p.elements;
    if (p.has_overrides && region > 0 && region <= p.compartment_elements.count() &&
        p.compartment_elements[region].count() > 0)
        elements = &p.compartment_elements[region];
    if (k < 1 || k > elements->count() || !(*elements)[k]) return;
    expand(slot, (*elements)[k], p.name());
}

void Modifier::matrix_element(Tree*& slot) {
    Tree* t = slot;
    copy_leaves(t, 1, 2);
    Parameter& p = parameter_list()[t->index];
    if (markparams) p.referenced = 1;
    constant_index(t->left);
    constant_index(t->right);
    if (!is(t->left, ops::realval) || t->left->rhsclass != Constex || !is(t->right, ops::realval) ||
        t->right->rhsclass != Constex)
        return;
    int row = truncated(t->left->val);
    int column = truncated(t->right->val);
    const TreeVector2* matrix = &p.matrix;
    if (p.has_overrides && region > 0 && region <= p.compartment_matrices.count() &&
        p.compartment_matrices[region].count() > 0)
        matrix = &p.compartment_matrices[region];
    if (row < 1 || row > matrix->count() || column < 1 || column > (*matrix)[row].count()) return;
    const Tree* element = (*matrix)[row][column];
    if (element) expand(slot, element, p.name());
}

// ---- interception and argument substitution ----

Tree* Modifier::intercept_params(Tree* tree, const InterceptedName* names, int count) {
    TRACE_OWNED("Modifier::intercept_params", thread);
    int n = std::min(std::max(count, 0), kMaxIntercepts);
    for (int j = 1; j <= kMaxIntercepts; ++j) iparams[j] = ivars[j] = icoords[j] = 0;
    for (int j = 1; j <= n; ++j) {
        const InterceptedName& name = names[j - 1];
        if (name.kind == kDefinitionKind || name.kind == kStagedDefinitionKind) iparams[j] = name.number;
        else if (name.kind == kVariableKind) ivars[j] = name.number;
        else if (name.kind == kCoordinateKind) icoords[j] = name.number;
    }
    Setting<int32_t> intercepting(nintercept, n);
    copy_params_in_place(tree);
    return tree;
}

Tree* Modifier::arg_substitute(Tree* tree, const Tree* first, const Tree* second) {
    arg_substitute_in_place(tree, first, second);
    return tree;
}

namespace {

void substitute(Tree*& slot, const Tree* first, const Tree* second) {
    Tree* t = slot;
    if (!t) return;
    if (t->op == ops::fargop && t->index >= kInterceptBase && t->index < kInterceptBase + kArgumentsPerFunction) {
        int argument = t->index - kInterceptBase;
        const Tree* value = argument == 1 ? first : argument == 2 ? second : nullptr;
        if (!value) tree_node_error(t, "Illegal argument index");
        Tree* copy = Tree::copy_tree(value);
        Free_Tree(&slot);
        slot = copy;
        return;
    }
    for (int k = 1; k <= t->nleaf; ++k) substitute(t->leaf(k), first, second);
}

}  // namespace

void Modifier::arg_substitute_in_place(Tree*& tree, const Tree* first, const Tree* second) {
    TRACE_OWNED("Modifier::arg_substitute", thread);
    ::substitute(tree, first, second);
    uint8_t changed = 0;
    simplify_in_place(tree, changed);
}

// ---- constants ----

bool Modifier::fold_constant(const Tree* tree, double& value) {
    Tree* copy = Tree::copy_tree(tree);
    SlotOwner owner(copy);
    {
        // A constant is read, not used: no marks, no interception, and calls are
        // expanded whatever the caller's setting (so fitlist stays the caller's).
        Setting<uint8_t> inline_calls(inlinefuncs, 1);
        Setting<uint8_t> no_marks(markparams, 0);
        Setting<int32_t> no_intercepts(nintercept, 0);
        copy_params_in_place(copy);
    }
    uint8_t changed = 0;
    fold_in_place(copy, changed);
    if (classify_rhs(copy) != Constex || reads_unbound_sum_index(copy)) return false;
    classify_value(copy, 0);
    if (copy->op == ops::realzero || copy->op == ops::realval) {
        value = copy->op == ops::realzero ? 0.0 : copy->val;
        return true;
    }
    if (has_op(copy, ops::fargop)) return false;
    value = run_context().evaluate(copy, region);
    return true;
}

double Modifier::constize(const Tree* tree, const TextLoc* place) {
    TRACE_OWNED("Modifier::constize", thread);
    double value = 0;
    if (fold_constant(tree, value)) return value;
    if (place) place->parse_error("A Constant value is required");
    parse_error("A Constant value is required");
}

// ---- searches ----

void Modifier::find_fits(NVector& list, const Tree* tree) {
    TRACE_OWNED("Modifier::find_fits", thread);
    FitSearch(*this, list).walk(tree);
}

Tree* Modifier::find_op(Tree* tree, int op) {
    TRACE_OWNED("Modifier::find_op", thread);
    return OpSearch(*this, op, 0, false).walk(tree);
}

const Table* Modifier::find_table(Tree* tree) {
    TRACE_OWNED("Modifier::find_table", thread);
    Tree* found = find_op(tree, ops::tableval);
    if (!found) return nullptr;
    const ParameterTables* tables = parameter_list().tables();
    if (!tables) tree_internal_error("Data tables are not available in this build");
    if (found->index < 1 || found->index > tables->count()) return nullptr;
    return tables->table(found->index);
}

Tree* Modifier::find_opix(Tree* tree, int op, int index) {
    TRACE_OWNED("Modifier::find_opix", thread);
    return OpSearch(*this, op, index, true).walk(tree);
}

void Modifier::replace_opix(Tree* tree, int op, int index, const Tree* replacement) {
    TRACE_OWNED("Modifier::replace_opix", thread);
    if (!tree || !replacement) return;
    for (int k = 1; k <= tree->nleaf; ++k) replace_opix(tree->leaf(k), op, index, replacement);
    if (tree->op != op || tree->index != index) return;
    Tree* copy = Tree::copy_tree(replacement);
    Tree::free_leaves(tree);
    *tree = *copy;
    repoint_references(tree, copy, tree);
    Tree::delete_node(copy);
}

bool Modifier::find_regional_param(const Tree* tree) {
    TRACE_OWNED("Modifier::find_regional_param", thread);
    return ParameterSearch(*this, false).walk(tree) != 0;
}

int Modifier::find_held_param(const Tree* tree) {
    TRACE_OWNED("Modifier::find_held_param", thread);
    return ParameterSearch(*this, true).walk(tree);
}
