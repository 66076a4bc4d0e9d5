// The table methods of the parse state: the run's list of tables, the completion of a
// TABLE or TABLEDEF reference (its file read into its tables, each finished with the
// modifier), the TABULATE tables filled from an expression evaluated at every point of
// their grid or from a LIST, and the declaration of their coordinates in the table
// scope, where the coordinate names stand for the table's arguments.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/sym_table.h"
#include "baselib/runtime/trace_stack.h"
#include "language/expressions/modifier.h"
#include "language/descriptor/pde_action_support.h"
#include "language/descriptor/pde_actions.h"
#include "language/descriptor/pde_sym_table.h"
#include "language/descriptor/table.h"
#include "language/descriptor/table_reader.h"
#include "language/expressions/tree_builders.h"

using namespace pde_actions;

namespace {

constexpr int kExpressionDefinition = 78;   // the action that defines a name by a tree
// The argument references of a table's coordinates: function level 2047, so that no
// user function's call binds them (index 0x7ff0 + argument).
constexpr int kArgumentBase = kInterceptLevel * kArgumentsPerFunction;
constexpr int kMaxTableArguments = PDEParserData::kTableSlots - 1;

const char* const kSurrogateName =
    "Surrogate TABLE coordinates must be known names\n(In order that value may later be computed.)";

// ---- modifiers ----

// What a modifier value carries, its trees owned by the run's table list.
struct TableModifier {
    int kind = table_modifier::none;
    Tree* first = nullptr;
    Tree* second = nullptr;
    bool staged = false;   // an argument depends on the stage
};

// The tree refers to the stage, directly or through the definitions it names.
bool refers_to_stage(const ParameterList& list, const Tree* t, std::vector<char>& seen) {
    if (!t) return false;
    if (t->op == ops::stageparam || t->op == ops::stageval) return true;
    if (t->op == ops::param && t->index >= 1 && t->index <= list.count() && !seen[t->index]) {
        seen[t->index] = 1;
        if (refers_to_stage(list, list.get(t->index, 0), seen)) return true;
    }
    if (t->group == leafops) return false;
    for (int k = 1; k <= t->nleaf; ++k)
        if (refers_to_stage(list, t->leaf(k), seen)) return true;
    return false;
}

bool stage_dependent(PDEParserData& d, const Tree* tree) {
    if (!tree) return false;
    const ParameterList& list = definitions_of(d).parameters;
    std::vector<char> seen(static_cast<size_t>(list.count()) + 1, 0);
    return refers_to_stage(list, tree, seen) || (d.ctx && d.ctx->depends_on_stage(tree));
}

// Frees the tree in a slot that rewriting may replace, when the scope ends.
class SlotOwner {
public:
    explicit SlotOwner(Tree*& slot) : slot_(slot) {}
    ~SlotOwner() { Free_Tree(&slot_); }
    SlotOwner(const SlotOwner&) = delete;
    SlotOwner& operator=(const SlotOwner&) = delete;
    Tree* release() { return std::exchange(slot_, nullptr); }

private:
    Tree*& slot_;
};

// A modifier argument with the definitions it names put in and simplified: a number
// where they make it constant, so that the table reads its value; otherwise the tree
// as written. The list keeps the result.
Tree* prepared_argument(PDEParserData& d, Tree* written) {
    if (!written) return nullptr;
    SlotOwner written_owner(written);
    Tree* folded = Tree::copy_tree(written);
    SlotOwner folded_owner(folded);
    d.analyzer->copy_params_in_place(folded);
    uint8_t changed = 0;
    d.analyzer->simplify_in_place(folded, changed);
    TableList& list = d.table_list();
    if (tree_build::is_constant(folded)) return list.keep(folded_owner.release());
    return list.keep(written_owner.release());
}

// Takes the modifier's kind and arguments out of its value.
TableModifier take_modifier(PDEParserData& d, PDEValue& value) {
    TableModifier m;
    m.kind = value.count;
    Tree* first = take_tree(value);
    Tree* second = value.aux;
    value.aux = nullptr;
    tree_build::Held second_held(second);
    m.staged = stage_dependent(d, first) || stage_dependent(d, second);
    m.first = prepared_argument(d, first);
    m.second = prepared_argument(d, second_held.release());
    return m;
}

void finish(PDEParserData& d, Table& table, const TableModifier& m, const TextLoc& place) {
    table.place = place;
    table.staged = m.staged;
    table.modify(m.kind, m.first, m.second, *d.ctx);
}

Table& tabulated_table(PDEParserData& d) {
    if (!d.curtable) exec_error("A TABULATE definition without its table");
    return *d.curtable;
}

// The end of a TABULATE: its coordinate names leave with the table scope.
void close_table_scope(PDEParserData& d) {
    d.scopes->unnest();
    for (IDRecord*& entry : d.tablenames) entry = nullptr;
    d.nargs = 0;
    d.tablecoords = false;
    d.curtable = nullptr;
}

// ---- evaluation over the grid ----

// Replaces the argument references 1 to count by the point's coordinates.
void put_point(Tree*& slot, const double* point, int count) {
    Tree* t = slot;
    if (!t) return;
    int argument = t->op == ops::fargop ? t->index - kArgumentBase : 0;
    if (argument >= 1 && argument <= count) {
        Tree* value = tree_build::real(point[argument - 1], t);
        Free_Tree(&slot);
        slot = value;
        return;
    }
    for (int k = 1; k <= t->nleaf; ++k) put_point(t->leaf(k), point, count);
}

// The tabulated expression, prepared once: references to the quantities the coordinates
// stand for, also through definitions and user functions, become the table's
// arguments, which each point then replaces by its coordinates.
class GridEvaluation {
public:
    GridEvaluation(PDEParserData& d, Tree* expression, const TextLoc& place)
        : d_(d), analysis_(d.ctx ? d.ctx->analysis_context() : nullptr, 0, 0), place_(place), count_(d.nargs) {
        SlotOwner owner(expression);
        InterceptedName names[Modifier::kMaxIntercepts];
        int n = 0;
        for (int j = 1; j <= count_ && j <= Modifier::kMaxIntercepts; ++j, ++n) {
            const IDRecord* source = d.tablesources[j];
            names[n] = {source ? source->kind : 0, source ? source->index : 0};
        }
        analysis_.inlinefuncs = 1;
        prepared_ = analysis_.intercept_params(owner.release(), names, n);
    }
    ~GridEvaluation() { Free_Tree(&prepared_); }
    GridEvaluation(const GridEvaluation&) = delete;
    GridEvaluation& operator=(const GridEvaluation&) = delete;

    double at(const double* point) {
        Tree* t = Tree::copy_tree(prepared_);
        SlotOwner owner(t);
        put_point(t, point, count_);
        uint8_t changed = 0;
        analysis_.simplify_in_place(t, changed);
        if (tree_build::is(t, ops::realzero)) return 0;
        if (tree_build::is(t, ops::realval)) return t->val;
        double value = 0;
        if (t && analysis_.classify_rhs(t) == Constex && d_.ctx && d_.ctx->evaluate_constant(t, 0, value)) return value;
        place_.parse_error("A Constant value is required");
    }

private:
    PDEParserData& d_;
    Modifier analysis_;
    Tree* prepared_ = nullptr;
    TextLoc place_;
    int count_;
};

void evaluate_grid(Table& t, GridEvaluation& e) {
    const DVector& x = t.coordinates[1];
    double p[Table::kAxes] = {};
    switch (t.dimension) {
    case 1:
        for (int i = 1; i <= t.points(1); ++i) {
            p[0] = x[i];
            t.values1[i] = e.at(p);
        }
        break;
    case 2:
        for (int j = 1; j <= t.points(2); ++j)
            for (int i = 1; i <= t.points(1); ++i) {
                p[0] = x[i];
                p[1] = t.coordinates[2][j];
                t.values2[j][i] = e.at(p);
            }
        break;
    case 3:
        for (int k = 1; k <= t.points(3); ++k)
            for (int j = 1; j <= t.points(2); ++j)
                for (int i = 1; i <= t.points(1); ++i) {
                    p[0] = x[i];
                    p[1] = t.coordinates[2][j];
                    p[2] = t.coordinates[3][k];
                    t.values3[k][j][i] = e.at(p);
                }
        break;
    default: break;
    }
}

}  // namespace

// ---- the run's tables ----

void PDEParserData::no_modifier(PDEValue& value) {
    value.count = table_modifier::none;
    Free_Tree(&value.tree);
    Free_Tree(&value.aux);
}

TableList& PDEParserData::table_list() {
    ParameterList& parameters = definitions_of(*this).parameters;
    if (!parameters.tables()) parameters.set_tables(std::make_unique<TableList>());
    auto* list = dynamic_cast<TableList*>(parameters.tables());
    if (!list) exec_error("The run's parameter list holds no table list");
    return *list;
}

void PDEParserData::define_table(PDEValue& name, PDEValue& reference) {
    PDEValue values[3];
    values[0].take_all(name);
    values[2].tree = take_tree(reference);
    values[2].loc = reference.loc;
    try {
        parser->actions().run(*parser, kExpressionDefinition, values, 2);
    } catch (...) {
        Free_Tree(&values[2].tree);
        name.take_all(values[0]);
        throw;
    }
    name.take_all(values[0]);
}

// ---- TABLE files ----

void PDEParserData::complete_table(PDEValue& modifier, PDEValue& reference) {
    TRACE("PDEParserData::complete_table");
    if (!tablereader) exec_error("A TABLE reference without its reader");
    TableReader& reader = *tablereader;
    reader.read();
    TableModifier m = take_modifier(*this, modifier);
    TableList& list = table_list();
    for (int n = 1; n <= reader.targets.length(); ++n) finish(*this, list[reader.targets[n]], m, reference.loc);
    tablereader.reset();
}

// ---- TABULATE ----

void PDEParserData::tabulation_arg(PDEValue& name) {
    TRACE("PDEParserData::tabulation_arg");
    global_table();
    SymTable& scope = *scopes->table(scopes->depth());
    IDRecord* source = name.id;
    const BString& text = source ? source->name() : name.text;
    // A name given twice is found in the table scope already.
    if (pde_symbols::find(scope, text)) name.loc.parse_error("Duplicate Table Coordinate Name");
    if (nargs >= kMaxTableArguments)
        name.loc.parse_error(format_text("Too many TABLE coordinates (at most %d)", kMaxTableArguments).c_str());
    if (tablecoords) {
        if (!source || source->kind == idkind::Nullid) name.loc.parse_error(kSurrogateName);
        int code = TableReader::dependency_code(*source);
        if (code == 0) name.loc.parse_error("Bad dependency selector");
        // A fourth coordinate would make a table that cannot be evaluated.
        if (nargs >= Table::kAxes) name.loc.parse_error("Too many TABLE coordinates (at most 3)");
        tabulated_table(*this).dependency[nargs] = static_cast<uint16_t>(code);
    }
    auto entry = std::make_unique<IDRecord>(text);
    ++nargs;
    entry->set_entry(idkind::FunctionArgument, kArgumentBase + nargs % kArgumentsPerFunction, 0, 0, nullptr);
    IDRecord* declared = entry.get();
    scope.insert(entry.release());
    tablesources[nargs] = source;
    tablenames[nargs] = declared;
}

void PDEParserData::process_tabulate(PDEValue& modifier, PDEValue& reference, PDEValue& expression) {
    TRACE("PDEParserData::process_tabulate");
    Table& t = tabulated_table(*this);
    {
        GridEvaluation evaluation(*this, take_tree(expression), expression.loc);
        t.size_values();
        evaluate_grid(t, evaluation);
    }
    close_table_scope(*this);
    finish(*this, t, take_modifier(*this, modifier), reference.loc);
}

void PDEParserData::process_tabulatelist(PDEValue& modifier, PDEValue& reference, PDEValue& list) {
    TRACE("PDEParserData::process_tabulatelist");
    Table& t = tabulated_table(*this);
    TreeVector& items = list.trees;
    if (t.dimension != 1) list.loc.parse_error("Data dimensionality does not match declaration.");
    if (items.count() != t.points(1)) list.loc.parse_error("Wrong number of entries.");
    t.size_values();
    for (int i = 1; i <= items.count(); ++i) t.values1[i] = constize(items[i], list.loc, false);
    items.release(true);
    close_table_scope(*this);
    finish(*this, t, take_modifier(*this, modifier), reference.loc);
}

void PDEParserData::process_tabulategrid(PDEValue& modifier, PDEValue& reference, PDEValue& grid) {
    TRACE("PDEParserData::process_tabulategrid");
    Table& t = tabulated_table(*this);
    TreeVector2& rows = grid.rows;
    if (t.dimension != 2) grid.loc.parse_error("Data dimensionality does not match declaration.");
    if (rows.count() != t.points(2)) grid.loc.parse_error("Wrong number of entries.");
    for (int j = 1; j <= rows.count(); ++j)
        if (rows[j].count() != t.points(1)) grid.loc.parse_error("Wrong number of entries.");
    t.size_values();
    for (int j = 1; j <= rows.count(); ++j)
        for (int i = 1; i <= rows[j].count(); ++i) t.values2[j][i] = constize(rows[j][i], grid.loc, false);
    rows.release(true);
    close_table_scope(*this);
    finish(*this, t, take_modifier(*this, modifier), reference.loc);
}
