// The parameter list: records, definitions and their look-ups, the dependency pass
// that orders the list and finds recursive definitions, and the parameter listings.
#include "language/expressions/parameters.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "baselib/containers/pointer_vector.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "language/expressions/modifier.h"
#include "language/expressions/tree.h"
#include "language/expressions/tree_errors.h"
#include "language/expressions/tree_walk.h"

namespace {

constexpr int kOverrideBlock = 16;       // new override vectors: the next multiple of 16 above the number
constexpr int kCompartmentBlock = 8;     // compartment and layer-region rows: the shortfall rounded up to 8
constexpr int kElementIndent = 27;       // blanks before an ARRAY or MATRIX element of the table
constexpr int kLockedIndent = 44;        // blanks past the name before an expanded default
constexpr int kOverrideIndent = 20;      // blanks past the name before an override
constexpr int kTableRule = 79;           // dashes under the parameter table's heading
constexpr int kSizeRule = 62;            // dashes under the size summary's heading
constexpr int kNamesPerLine = 10;        // names of the wrapped name list on one line
constexpr int kNodeBytes = sizeof(Tree);

// Does nothing when the number already has a slot, so the vector never shrinks here. The quotient
// is raised by one even for an exact multiple: number 5 gives 16 slots, number 16 gives 32.
void grow_overrides(TreeVector& vector, int number) {
    if (vector.count() >= number) return;
    int size = (number / kOverrideBlock + 1) * kOverrideBlock;
    vector.resize(size, size);
}

// Adds layer rows by the same rule as the one-level form. The rows' own lengths are left to
// grow_by_shortfall.
void grow_overrides(TreeVector2& vector, int number) {
    if (vector.count() >= number) return;
    int size = (number / kOverrideBlock + 1) * kOverrideBlock;
    vector.resize(size, size);
}

// Rounds the missing part and not the total, so the size depends on the present count: number 9
// gives 16 slots from an empty vector, while number 5 on a vector of 3 gives 3 + 8 = 11.
void grow_by_shortfall(TreeVector& vector, int number) {
    if (vector.count() >= number) return;
    int shortfall = number - vector.count();
    int size = vector.count() + (shortfall + kCompartmentBlock - 1) / kCompartmentBlock * kCompartmentBlock;
    vector.resize(size, size);
}

// Stores a tree at a slot, freeing what was there; true when something was.
bool store(TreeVector& vector, int slot, Tree* tree) {
    // The slot must exist already, so callers grow the vector first. The vector's cell takes over
    // the tree; whether it was occupied is noted before the old tree is freed and the cell
    // overwritten.
    Tree*& cell = vector[slot];
    bool replaced = cell != nullptr;
    Free_Tree(&cell);
    cell = tree;
    return replaced;
}

void dashes(FILE* file, int count) {
    for (int i = 0; i < count; ++i) std::fputc('-', file);
    std::fputc('\n', file);
}

// Null when the thread has no context or its context has no log, so the result must be tested
// before it is written to.
FILE* thread_log() {
    ThreadContext* context = find_thread_context(-1);
    return context ? context->job_log : nullptr;
}

// An index expression of an element reference, truncated as every array index is.
int truncated(double value) { return static_cast<int>(std::trunc(value)); }

}  // namespace

namespace {

// A number below 1 is an internal error, while one above the limit is reported to the user at the
// call node. The limit in the message, 2046, keeps function numbers clear of 2047, the level that
// Modifier::intercept_params uses for its argument references.
void check_function(int function, const Tree* call) {
    if (function < 1) tree_internal_error("UNDEFINED PARAM");
    if (function > kMaxFunctionNumber) tree_node_error(call, "User functions must be among the first 2046 definitions");
}

}  // namespace

// Packs function and argument into one index, each function owning a block of
// kArgumentsPerFunction numbers. The argument must stay below that size or the index falls into
// the next function's block.
int function_argument_index(int function, int argument, const Tree* call) {
    check_function(function, call);
    return function * kArgumentsPerFunction + argument;
}

// A null call is checked as function 0, which ends in the internal error instead of reading
// through the null pointer.
void check_function_number(const Tree* call) { check_function(call ? call->index : 0, call); }

void startup_hook() {}

// ---- the record ----

Parameter::~Parameter() {
    // The record owns both trees: define and define_region hand them over and free the one they
    // replace.
    Free_Tree(&definition);
    Free_Tree(&locked);
}

// A record without a symbol has an empty name, so listings and messages can print the result
// without a test.
const char* Parameter::name() const { return symbol ? symbol->parameter_name().c_str() : ""; }

int Parameter::name_length() const { return symbol ? symbol->parameter_name().length() : 0; }

// A record without a symbol counts as plain and so takes the default branch in
// collect_dependencies and print.
ParameterSymbol::Kind Parameter::kind() const { return symbol ? symbol->parameter_kind() : ParameterSymbol::plain; }

// ---- the list ----

ParameterList::ParameterList() = default;
// Defined in a source that includes modifier.h, because destroying the object held by analyzer_
// needs the complete Modifier type.
ParameterList::~ParameterList() = default;

void ParameterList::undefined_param() { tree_internal_error("UNDEFINED PARAM"); }

// One counter serves all lists and threads, so two lists never share a revision and a value memo
// filled for one cannot match another. The first number given out is 1, which leaves 0 free for
// ValueMemoKey's "no list".
uint64_t ParameterList::next_revision() {
    static std::atomic<uint64_t> last{0};
    return ++last;
}

// Parameters are numbered from 1 and the number is the slot in items_, which is why capacity + 1
// slots are allocated and slot 0 stays empty. Growth moves only the owning pointers, so references
// to existing records remain valid.
int ParameterList::add(const ParameterSymbol* symbol) {
    if (count_ >= capacity_) {
        int capacity = capacity_ + kGrowth;
        auto items = std::make_unique<std::unique_ptr<Parameter>[]>(capacity + 1);
        for (int i = 1; i <= count_; ++i) items[i] = std::move(items_[i]);
        items_ = std::move(items);
        capacity_ = capacity;
    }
    auto parameter = std::make_unique<Parameter>();
    parameter->symbol = symbol;
    parameter->number = ++count_;
    // The widest name so far sets the name column of the listings.
    namewidth = std::max(namewidth, parameter->name_length());
    items_[count_] = std::move(parameter);
    return count_;
}

void ParameterList::release() {
    // Value memos are keyed by tree address, and a later tree may get the address of one freed
    // here. The new revision makes the memo's key differ, so the next outermost value walk clears
    // it.
    revision_ = next_revision();
    items_.reset();
    count_ = 0;
    capacity_ = 0;
    used.release();
    order.release();
    tables_.reset();
}

// Takes ownership of the tree in every case: it is freed before an error is raised. Region and
// layer 0 together mean the default definition, one of them 0 an override by the other, and
// neither 0 an override for that layer and region. True is returned only when an override was
// replaced, never for a default.
bool ParameterList::define(int number, int region, int layer, Tree* tree) {
    if (number < 1 || number > count_) {
        Free_Tree(&tree);
        undefined_param();
    }
    if (region < 0 || layer < 0) {
        Free_Tree(&tree);
        tree_internal_error("Illegal region or layer number in a definition");
    }
    Parameter& p = *items_[number];
    // A first default definition leaves the revision alone, so value classes remembered so far are
    // kept while a list is being filled. Replacing a default or storing an override changes it,
    // and the memo starts afresh.
    if (p.definition || region != 0 || layer != 0) revision_ = next_revision();
    if (region == 0 && layer == 0) {
        Free_Tree(&p.definition);
        p.definition = tree;
        return false;
    }
    // The flag also changes the listings: dump_definitions and summarize_sizes then go through the
    // compartment trees instead of the default.
    p.has_overrides = 1;
    if (layer == 0) {
        grow_overrides(p.region_overrides, region);
        return store(p.region_overrides, region, tree);
    }
    p.has_layer_overrides = 1;
    if (region == 0) {
        grow_overrides(p.layer_overrides, layer);
        return store(p.layer_overrides, layer, tree);
    }
    // The outer vector is indexed by layer and each row by region. The row can be taken only after
    // the outer vector has grown to hold that layer, and the row is then grown on its own.
    grow_overrides(p.layer_region_overrides, layer);
    TreeVector& row = p.layer_region_overrides[layer];
    grow_by_shortfall(row, region);
    return store(row, region, tree);
}

// Stores the tree for one compartment, and for compartment 0 the locked tree, which print shows
// after "=>" as the expanded default. The tree is owned from the call on and is freed before the
// error for a bad number. Unlike define, it changes the revision on every valid call and leaves
// has_overrides alone.
void ParameterList::define_region(int number, int compartment, Tree* tree) {
    if (number < 1 || number > count_ || compartment < 0) {
        Free_Tree(&tree);
        undefined_param();
    }
    Parameter& p = *items_[number];
    revision_ = next_revision();
    if (compartment == 0) {
        Free_Tree(&p.locked);
        p.locked = tree;
        return;
    }
    grow_by_shortfall(p.compartments, compartment);
    store(p.compartments, compartment, tree);
}

void ParameterList::set_tables(std::unique_ptr<ParameterTables> tables) { tables_ = std::move(tables); }

// Tables are numbered from 1. A returned code above kTableParameterBase names a parameter, base +
// 7 being parameter 7; other codes do not refer to a parameter.
int ParameterList::table_code(int table, int k) const {
    if (!tables_) tree_internal_error("Data tables are not available in this build");
    if (table < 1 || table > tables_->count()) index_error(table, tables_->count(), "ParameterList", "tables");
    return tables_->argument_code(table, k);
}

// Created on first use, for region 0 and stage 0, and then shared by all callers, so a region or
// flag set on it is still there for the next one. Being a Modifier, it belongs to one thread.
Modifier& ParameterList::analyzer() {
    if (!analyzer_) {
        TRACE("Parameter::get_modifier");
        analyzer_ = std::make_unique<Modifier>(run_, 0, 0);
    }
    return *analyzer_;
}

// ---- references ----

namespace {

// The parameter a table refers to: its third argument when that is a parameter, else
// its second, else its first; 0 when none is.
int table_parameter(const ParameterList& list, int table) {
    // Searches from the last argument down, so with parameters in both the first and third
    // arguments the third one wins.
    for (int k = kTableArguments; k >= 1; --k) {
        int code = list.table_code(table, k);
        if (code > kTableParameterBase) return code - kTableParameterBase;
    }
    return 0;
}

// Adds the parameter and its recorded dependencies. The result covers indirect dependencies only
// once param_dependencies has closed the lists.
void add_with_deps(const ParameterList& list, int number, NVector& set) {
    set.insert_sorted(static_cast<uint16_t>(number));
    set.merge_sorted(list[number].deps);
}

}  // namespace

// The set is sorted whatever the order of the visits: the walk takes the tree without a
// call frame per level, for a sum of many terms.
void collect_param_refs(const ParameterList& list, const Tree* tree, NVector& set) {
    // The set is added to and not cleared, so calls for several trees collect their union.
    visit_leaves_first(tree, [&](const Tree* node) {
        if (node->op == ops::param || node->op == ops::stageparam) {
            add_with_deps(list, node->index, set);
        } else if (node->op == ops::tableval) {
            if (int number = table_parameter(list, node->index)) add_with_deps(list, number, set);
        }
    });
}

// ---- the dependency pass ----

namespace {

// Collects the dependencies of one parameter from one of its trees. An element's row
// and column tell its own references apart from those to other elements.
class DependencyCollector {
public:
    DependencyCollector(ParameterList& list, Parameter& owner) : list_(list), owner_(owner) {}

    // Row and column are 0 for a tree that is not an element. Elements count from 1, so a constant
    // index of 1 or more then never matches the tree's own position.
    void collect(Tree* tree, int override_number, int row, int column) {
        override_ = override_number;
        row_ = row;
        column_ = column;
        walk(tree);
    }

private:
    void walk(Tree* t) {
        if (!t) return;
        switch (t->op) {
            case ops::param: case ops::stageparam: case ops::arrayref: case ops::matrixref: case ops::function:
                // A direct self-reference is recorded in the list's selfref fields and not in
                // deps. check_recursion therefore does not raise for it, and param_dependencies
                // returns it to its caller. The leaves of such a node are not walked.
                if (t->index == owner_.number) {
                    self_reference();
                    return;
                }
                add(t->index);
                break;
            case ops::tableval:
                // All arguments of the table count here, whereas table_parameter settles on one.
                for (int k = 1; k <= kTableArguments; ++k) {
                    int code = list_.table_code(t->index, k);
                    if (code > kTableParameterBase) add(code - kTableParameterBase);
                }
                break;
            // An element of another array or matrix is an ordinary dependency. One of the owner's
            // own is a self-reference only if it may be the element being walked; otherwise
            // nothing is added. In each case the walk goes on into the index expressions, which
            // can refer to parameters too.
            case ops::arrayix: case ops::matrixix:
                if (t->index != owner_.number) add(t->index);
                else if (refers_to_itself(t)) self_reference();
                break;
            default:
                break;
        }
        for (int k = 1; k <= t->nleaf; ++k) walk(t->leaf(k));
    }

    void add(int number) {
        if (number >= 1) owner_.deps.insert_sorted(static_cast<uint16_t>(number));
    }

    // A later self-reference overwrites an earlier one, so after the pass the fields describe the
    // last one met.
    void self_reference() {
        list_.selfref_override = override_;
        list_.selfref_param = owner_.number;
    }

    // An element reference of the parameter's own ARRAY or MATRIX refers to itself
    // unless its indices are constants naming another element.
    bool refers_to_itself(Tree* t) {
        // While element 3 of an array is walked, a reference to its element 2 is harmless, one to
        // element 3 is a self-reference, and one with a variable index counts as one because it
        // could reach element 3. A matrix element must match in both row and column.
        int row = 0;
        if (!constant_index(t->left, row)) return true;
        if (t->op == ops::arrayix) return row == row_;
        int column = 0;
        if (!constant_index(t->right, column)) return true;
        return row == row_ && column == column_;
    }

    bool constant_index(Tree* index, int& value) {
        Modifier& analyzer = list_.analyzer();
        // constize raises an error for an expression that is not constant, so the class is tested
        // first. A null index has NoRHSclass and leaves here before its place is read.
        if (analyzer.classify_rhs(index) != Constex) return false;
        // A value of 2.9 names element 2.
        value = truncated(analyzer.constize(index, index->where.get()));
        return true;
    }

    ParameterList& list_;
    Parameter& owner_;
    int override_ = 0;
    int row_ = 0;
    int column_ = 0;
};

void collect_dependencies(ParameterList& list, Parameter& p) {
    // Emptied first so that the pass can be repeated after definitions change.
    p.deps.resize(0);
    DependencyCollector collector(list, p);
    switch (p.kind()) {
        case ParameterSymbol::array:
            collector.collect(p.definition, 0, 0, 0);
            for (int i = 1; i <= p.elements.count(); ++i) collector.collect(p.elements[i], 0, i, 0);
            return;
        case ParameterSymbol::matrix:
            collector.collect(p.definition, 0, 0, 0);
            for (int i = 1; i <= p.matrix.count(); ++i)
                for (int j = 1; j <= p.matrix[i].count(); ++j) collector.collect(p.matrix[i][j], 0, i, j);
            return;
        default:
            break;
    }
    if (!p.definition) return;
    collector.collect(p.definition, 0, 0, 0);
    if (!p.has_overrides) return;
    // The override number passed on is the region here and the layer in the two loops below, so a
    // layer and region override reports only its layer.
    for (int r = 1; r <= p.region_overrides.count(); ++r) collector.collect(p.region_overrides[r], r, 0, 0);
    for (int l = 1; l <= p.layer_overrides.count(); ++l) collector.collect(p.layer_overrides[l], l, 0, 0);
    for (int l = 1; l <= p.layer_region_overrides.count(); ++l)
        for (int r = 1; r <= p.layer_region_overrides[l].count(); ++r)
            collector.collect(p.layer_region_overrides[l][r], l, 0, 0);
}

// Closes every dependency list: each parameter comes to depend on everything its
// dependencies depend on. A parameter on a cycle reaches itself.
void close_dependencies(ParameterList& list) {
    int n = list.count();
    // The direct lists are copied because deps is overwritten parameter by parameter below, while
    // later searches still need the original links. Each number is checked against n since it is
    // used as an index; numbers below 1 were dropped by add.
    std::vector<std::vector<uint16_t>> direct(n + 1);
    for (int p = 1; p <= n; ++p) {
        const NVector& deps = list[p].deps;
        for (int i = 1; i <= deps.length(); ++i) {
            if (deps[i] > n) tree_internal_error("UNDEFINED PARAM");
            direct[p].push_back(deps[i]);
        }
    }
    std::vector<char> reached(n + 1);
    std::vector<uint16_t> frontier;
    for (int p = 1; p <= n; ++p) {
        std::fill(reached.begin(), reached.end(), 0);
        frontier.assign(direct[p].begin(), direct[p].end());
        // Only the direct dependencies are marked at the start, not p itself, so p enters its own
        // list only if some path leads back to it. With 1 depending on 2 and 2 on 1, the search
        // for 1 starts from 2, reaches 1 and yields 1, 2.
        for (uint16_t d : frontier) reached[d] = 1;
        for (size_t next = 0; next < frontier.size(); ++next)
            for (uint16_t d : direct[frontier[next]])
                if (!reached[d]) {
                    reached[d] = 1;
                    frontier.push_back(d);
                }
        NVector& deps = list[p].deps;
        deps.resize(0);
        // Going through the numbers in ascending order keeps deps sorted and free of duplicates,
        // as the sorted merge in add_with_deps expects.
        for (int d = 1; d <= n; ++d)
            if (reached[d]) deps.push(static_cast<uint16_t>(d));
    }
}

// A parameter that depends on one with overrides gets overrides itself; one that
// depends on itself is a recursive definition.
void check_recursion(ParameterList& list) {
    for (int k = 1; k <= list.count(); ++k) {
        Parameter& p = list[k];
        for (int i = 1; i <= p.deps.length(); ++i) {
            int d = p.deps[i];
            // Since the lists are closed, one look at each dependency is enough: a parameter with
            // overrides is found directly even when it is reached through several others.
            if (list[d].has_overrides) p.has_overrides = 1;
            if (d != k) continue;
            std::string message = format_text("Recursive definition of %s\n", p.name());
            // The names are those of p's closed list in ascending number up to p itself, not the
            // order in which the definitions refer to each other.
            for (int j = 1; j <= i; ++j) message += format_text("->%s\n", list[p.deps[j]].name());
            if (FILE* log = thread_log()) std::fprintf(log, "%s\n", message.c_str());
            tree_node_error(p.definition, message.c_str());
        }
    }
}

// Orders the list so that every parameter stands after those it depends on.
void order_parameters(ParameterList& list) {
    int n = list.count();
    NVector& order = list.order;
    order.resize(0);
    // The inverse of order, kept in step with every swap, so that whether a dependency stands
    // later is a single look-up.
    std::vector<int> position(n + 1);
    for (int i = 1; i <= n; ++i) {
        order.push(static_cast<uint16_t>(i));
        position[i] = i;
    }
    std::vector<int> moved;
    // Settles one place at a time by swapping in a dependency that stands later, until the
    // parameter at place m has none. With 1 depending on 2 and 3, and 3 on 2, place 1 turns 1, 2,
    // 3 into 2, 1, 3 and place 2 turns that into 2, 3, 1. The last place needs no turn, as nothing
    // stands after it.
    for (int m = 1; m < n; ++m) {
        moved.clear();
        for (;;) {
            int i = order[m];
            moved.push_back(i);
            const NVector& deps = list[i].deps;
            int later = 0;
            for (int k = 1; k <= deps.length() && !later; ++k)
                if (position[deps[k]] > m) later = deps[k];
            if (!later) break;
            // A parameter returning to a place it has already held would make the swaps repeat
            // without end.
            if (std::find(moved.begin(), moved.end(), later) != moved.end())
                tree_node_error(list[i].definition, "Unable to order parameters.");
            int from = position[later];
            order[m] = static_cast<uint16_t>(later);
            order[from] = static_cast<uint16_t>(i);
            position[later] = m;
            position[i] = from;
        }
    }
}

}  // namespace

// The steps depend on their order: closing needs the direct lists of all parameters, and both the
// recursion check and the ordering read the closed lists. The result is 0 without a direct
// self-reference; otherwise it combines parameter and override, so parameter 7 in override 3 gives
// 7 + 3 * kSelfrefOverrideUnit.
int Parameter::param_dependencies(ParameterList& list) {
    TRACE("Parameter::param_dependencies");
    list.selfref_override = 0;
    list.selfref_param = 0;
    for (int p = 1; p <= list.count(); ++p) collect_dependencies(list, list[p]);
    close_dependencies(list);
    check_recursion(list);
    order_parameters(list);
    return list.selfref_param + ParameterList::kSelfrefOverrideUnit * list.selfref_override;
}

// ---- listings ----

void Parameter::print(FILE* file, int width, bool full) const {
    std::fprintf(file, " %4d ", number);
    std::fprintf(file, " %*s ", width, name());
    switch (kind()) {
        case ParameterSymbol::array:
            std::fprintf(file, "    Array[%d]\n", elements.count());
            if (!full) return;
            for (int i = 1; i <= elements.count(); ++i) {
                // Blanks and digits together make four columns, so the colons line up: 7 gets
                // three blanks, 42 gets two, and 1000 or more none.
                int pad = i < 10 ? 3 : i < 100 ? 2 : i < 1000 ? 1 : 0;
                std::fprintf(file, "%*s", kElementIndent, "");
                if (pad > 0) std::fprintf(file, "%*s", pad, " ");
                std::fprintf(file, "[%d] :", i);
                Tree::pretty_print(elements[i], file, nullptr, "\n");
            }
            return;
        case ParameterSymbol::matrix:
            // The column count is read from the first row, which exists only when the matrix has
            // rows.
            std::fprintf(file, "    Matrix[%d][%d]\n", matrix.count(), matrix.count() > 0 ? matrix[1].count() : 0);
            if (!full) return;
            for (int i = 1; i <= matrix.count(); ++i)
                for (int j = 1; j <= matrix[i].count(); ++j) {
                    std::fprintf(file, "%*s[%d][%d] :", kElementIndent, "", i, j);
                    Tree::pretty_print(matrix[i][j], file, nullptr, "\n");
                }
            return;
        default:
            break;
    }
    if (kind() == ParameterSymbol::function) std::fputs("User Function", file);
    else std::fprintf(file, "%12.12s ", value_class_name(valclass));
    Tree::pretty_print(definition, file, " (GLOBAL)               : ", "\n");
    if (locked) {
        // Common subexpressions are found and linked on a copy, so the stored locked tree is not
        // altered by being printed.
        Tree* copy = Tree::copy_tree(locked);
        PVector table;
        Tree::find_duplicates(copy, copy);
        Tree::link_common(copy, table);
        std::fprintf(file, "%*s => ", width + kLockedIndent, "");
        Tree::pretty_print(copy, file, nullptr, "\n");
        Free_Tree(&copy);
        table.release();
    }
    for (int r = 1; r <= region_overrides.count(); ++r) {
        // The override vectors grow in blocks, so many slots have no tree and are skipped.
        if (!region_overrides[r]) continue;
        std::fprintf(file, "%*s(REGION %3d)           : ", width + kOverrideIndent, "", r);
        Tree::pretty_print(region_overrides[r], file, nullptr, "\n");
    }
    for (int l = 1; l <= layer_overrides.count(); ++l) {
        if (!layer_overrides[l]) continue;
        std::fprintf(file, "%*s(LAYER %3d)            : ", width + kOverrideIndent, "", l);
        Tree::pretty_print(layer_overrides[l], file, nullptr, "\n");
    }
    for (int l = 1; l <= layer_region_overrides.count(); ++l)
        for (int r = 1; r <= layer_region_overrides[l].count(); ++r) {
            const Tree* tree = layer_region_overrides[l][r];
            if (!tree) continue;
            std::fprintf(file, "%*s(LAYER %3d REGION %3d) : ", width + kOverrideIndent, "", l, r);
            Tree::pretty_print(tree, file, nullptr, "\n");
        }
}

void ParameterList::summarize(FILE* file, bool full) const {
    std::fputs("\n==========================\n SUMMARIZE PARAMETERS\n==========================\n", file);
    // The blanks make up for the four letters of "name". A negative width would make printf pad on
    // the other side to its absolute value, so narrow names are held at 0.
    std::fprintf(file, " Param %*s name     Type       Domain               Definition\n", std::max(namewidth - 4, 0),
                 "");
    dashes(file, kTableRule);
    for (int n = 1; n <= count_; ++n) {
        const Parameter& p = *items_[n];
        p.print(file, namewidth, full);
        // The list is empty until param_dependencies has run, and afterwards includes indirect
        // dependencies.
        if (!full || p.deps.length() == 0) continue;
        std::fprintf(file, "%*s DEPENDS ON:   ", namewidth + kLockedIndent, "");
        for (int i = 1; i <= p.deps.length(); ++i)
            std::fprintf(file, "%s%s", i > 1 ? ", " : "", (*this)[p.deps[i]].name());
        std::fputc('\n', file);
    }
    std::fputs("\n\n", file);
    std::fflush(file);
}

void ParameterList::dump_definitions(FILE* file) const {
    for (int n = 1; n <= count_; ++n) {
        const Parameter& p = *items_[n];
        // The flag may have been inherited from a dependency by check_recursion, so a parameter
        // with only a default definition can also be listed by compartment.
        if (!p.has_overrides) {
            Tree::print_tree(get(n, 0), file, format_text("(GLOBAL) %s", p.name()).c_str());
            continue;
        }
        for (int c = 1; c <= p.compartments.count(); ++c)
            if (p.compartments[c])
                Tree::print_tree(p.compartments[c], file, format_text("(COMPARTMENT %d) %s", c, p.name()).c_str());
    }
}

void ParameterList::summarize_sizes(FILE* file) const {
    std::fprintf(file, "\nSUMMARIZE %d PARAMETERS (NO COMMON SUBEXPRESSION ELIMINATION)\n", count_);
    std::fputs("       Param         Type    Compartment  Complexity     Memory\n", file);
    dashes(file, kSizeRule);
    // Reads the tree's value class directly, so it must not be given null; both uses below test
    // the tree first. The memory column counts the nodes' own size only.
    auto row = [file](const Parameter& p, const Tree* tree, int compartment) {
        int nodes = Tree::count_nodes(tree);
        std::fprintf(file, "%15s %10s %6d %15d %10d\n", p.name(), value_class_name(tree->valclass), compartment, nodes,
                     nodes * kNodeBytes);
    };
    for (int n = 1; n <= count_; ++n) {
        const Parameter& p = *items_[n];
        if (!p.has_overrides) {
            if (const Tree* tree = get(n, 0)) row(p, tree, 0);
            continue;
        }
        for (int c = 1; c <= p.compartments.count(); ++c)
            if (p.compartments[c]) row(p, p.compartments[c], c);
    }
}

// The caller keeps counter between calls and starts it at 0 for a full first line. The eleventh
// name starts a new line and sets the counter back to 1, counting itself. Names are cut or padded
// to 12 characters to keep the columns.
void ParameterList::print_name(FILE* file, int number, int indentation, int& counter) const {
    const Parameter& p = checked(number);
    if (++counter > kNamesPerLine) {
        std::fprintf(file, "\n%*s", indentation, "");
        counter = 1;
    }
    std::fprintf(file, " %12.12s", p.name());
}
