// The reduce actions of ARRAY and MATRIX definitions and of the number lists and grids
// they are given: a declaration, an optional size, a list or grid of elements, elements
// set one at a time, or an expression computed over one or two coordinate ranges.
// The installer enters each routine of the family into the action table; the actions
// it does not enter raise the not-available error when a reduction needs them.
#include "language/descriptor/pde_actions.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "language/expressions/modifier.h"
#include "language/expressions/tree_builders.h"
#include "language/descriptor/pde_action_support.h"
#include "language/descriptor/pde_sym_table.h"

using namespace pde_actions;

namespace {

// A BY ... TO list longer than this is refused rather than filling memory.
constexpr int kMaxListValues = 100000;
constexpr double kCountRounding = 0.99999;
constexpr uint8_t kConstantFlag = 1;   // the declaration value's flag: CONST ARRAY or CONST MATRIX

SymTable& innermost(PDEParserData& d) {
    d.global_table();
    return *d.scopes->table(d.scopes->depth());
}

// ---- declarations ----

// name = [CONST] ARRAY or MATRIX: the keyword at v[keyword].
void declare(PDEParser& parser, PDEValue* v, int keyword, int kind, bool constant) {
    PDEParserData& d = data_of(parser);
    DefinitionRecord& defs = definitions_of(d);
    if (d.curregion != 0) v[keyword].loc.parse_error("This construct is not allowed here");
    IDRecord* e = v[0].id;
    if (e) {
        IDRecord* global = pde_symbols::find(d.global_table(), e->name());
        if (global) e = global;
    }
    if (!e || e->kind != idkind::Nullid) v[0].loc.parse_error("Name has already been defined");
    e = d.declare(e, innermost(d));
    bool matrix = kind == idkind::MatrixName;
    int number = defs.add_parameter(e);
    Tree* undef = node_at(ops::undef, v[0].loc);
    undef->valclass = matrix ? vclass::Matrix : vclass::Array;
    undef->rhsclass = Constex;
    defs.parameters[number].valclass = undef->valclass;
    e->set_entry(kind, number, 0, 0, undef);
    defs.parameters.define(number, 0, 0, undef);
    v[0].id = e;
    v[0].count = number;
    v[0].flag = constant ? kConstantFlag : 0;
    d.arraylen = 0;
    d.matrixcols = 0;
}

void array_declaration(PDEParser& p, PDEValue* v, int) { declare(p, v, 2, idkind::ArrayName, false); }
void const_array_declaration(PDEParser& p, PDEValue* v, int) { declare(p, v, 3, idkind::ArrayName, true); }
void func_array_declaration(PDEParser& p, PDEValue* v, int) { declare(p, v, 3, idkind::ArrayName, false); }
void matrix_declaration(PDEParser& p, PDEValue* v, int) { declare(p, v, 2, idkind::MatrixName, false); }
void const_matrix_declaration(PDEParser& p, PDEValue* v, int) { declare(p, v, 3, idkind::MatrixName, true); }

Parameter& parameter_of(PDEParser& parser, const PDEValue& declaration) {
    return definitions_of(parser).parameters[declaration.count];
}

int size_of(PDEParserData& d, PDEValue& value) {
    TextLoc loc = value.loc;
    double n = d.constize(value, false);
    if (n < 0 || n > kMaxListValues) loc.parse_error("Invalid ARRAY Index");
    return static_cast<int>(std::trunc(n));
}

void array_size(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    int n = size_of(d, v[2]);
    Parameter& p = parameter_of(parser, v[0]);
    p.elements.release(true);
    p.elements.resize(n, n);
    d.arraylen = n;
}

void matrix_size(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    int m = size_of(d, v[2]);
    int n = size_of(d, v[3]);
    Parameter& p = parameter_of(parser, v[0]);
    p.matrix.release(true);
    p.matrix.resize(m, m);
    for (int i = 1; i <= m; ++i) p.matrix[i].resize(n, n);
    d.arraylen = m;
    d.matrixcols = n;
}

// ---- elements ----

// Classifies an element, raises the name's RHS class and, for a constant name,
// replaces the element by its value.
void finish_element(PDEParserData& d, Tree*& element, Tree* definition, bool constant, const TextLoc& loc) {
    int rhs = d.analyzer->classify_rhs(element);
    if (definition && rhs > definition->rhsclass) definition->rhsclass = static_cast<uint8_t>(rhs);
    if (!constant) return;
    TextLoc place = element && element->where ? *element->where : loc;
    double x = d.constize(element, place, false);
    element = real_at(x, place);
}

void array_from_list(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    PDEValue& list = v[2];
    int given = list.trees.count();
    if (d.arraylen != 0 && given != d.arraylen)
        list.loc.parse_error(format_text("Incompatible ARRAY Length (%d : %d)", d.arraylen, given).c_str());
    Parameter& p = parameter_of(parser, v[0]);
    p.elements.take(list.trees);
    for (int i = 1; i <= p.elements.count(); ++i)
        finish_element(d, p.elements[i], p.definition, v[0].flag & kConstantFlag, list.loc);
}

void matrix_from_grid(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    PDEValue& grid = v[2];
    int given = grid.rows.count();
    if (d.arraylen != 0 && given != d.arraylen)
        grid.loc.parse_error(format_text("Incompatible Column Length (%d : %d)", d.arraylen, given).c_str());
    Parameter& p = parameter_of(parser, v[0]);
    p.matrix.take(grid.rows);
    for (int i = 1; i <= p.matrix.count(); ++i)
        for (int j = 1; j <= p.matrix[i].count(); ++j)
            finish_element(d, p.matrix[i][j], p.definition, v[0].flag & kConstantFlag, grid.loc);
}

void array_element(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    IDRecord* e = v[0].id;
    if (!e || e->kind != idkind::ArrayName) v[0].loc.parse_error("Invalid ARRAY Identifier");
    TextLoc place = v[2].loc;
    double i = std::trunc(d.constize(v[2], false));
    Parameter& p = definitions_of(d).parameters[e->index];
    if (i < 1 || i > p.elements.count()) place.parse_error("Invalid ARRAY Index");
    p.elements.replace(static_cast<int>(i), take_tree(v[5]));
}

void matrix_element(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    IDRecord* e = v[0].id;
    if (!e || e->kind != idkind::MatrixName) v[0].loc.parse_error("Invalid MATRIX Identifier");
    double i = std::trunc(d.constize(v[2], false));
    double j = std::trunc(d.constize(v[3], false));
    Parameter& p = definitions_of(d).parameters[e->index];
    if (i < 1 || i > p.matrix.count() || j < 1 || j > p.matrix[static_cast<int>(i)].count())
        v[0].loc.parse_error("Invalid MATRIX Index");
    p.matrix[static_cast<int>(i)].replace(static_cast<int>(j), take_tree(v[6]));
}

// ---- computed over coordinate ranges ----

// 106, 113: name = ARRAY or MATRIX VERSUS (or FOR): the coordinate names of the ranges
// that follow are declared in a table of their own, where they stand for the
// expression's arguments.
void open_range_scope(PDEParser& parser, PDEValue*, int) {
    PDEParserData& d = data_of(parser);
    d.global_table();
    d.scopes->nest();
    d.nargs = 0;
    for (int j = 1; j < PDEParserData::kTableSlots; ++j) {
        d.tablesources[j] = nullptr;
        d.tablenames[j] = nullptr;
    }
}

// 107: the declaration keeps the range's values.
void array_range(PDEParser&, PDEValue* v, int) { v[0].numbers = std::move(v[1].numbers); }

// 114: the declaration keeps the values of both ranges.
void matrix_range(PDEParser&, PDEValue* v, int) {
    v[0].numbers = std::move(v[1].numbers);
    v[0].numbers2 = std::move(v[3].numbers);
}

// The expression of a computed ARRAY or MATRIX with the range coordinates bound to its
// arguments, also where it reaches them through definitions; each element is a copy
// with the arguments replaced by the element's coordinate values.
class RangeExpression {
public:
    RangeExpression(PDEParserData& d, Tree* expression, int coordinates) : d_(d) {
        InterceptedName names[Modifier::kMaxIntercepts];
        for (int j = 1; j <= coordinates; ++j) {
            const IDRecord* source = d.tablesources[j];
            names[j - 1] = {source ? source->kind : 0, source ? source->index : 0};
        }
        prepared_.reset(d.analyzer->intercept_params(expression, names, coordinates));
    }

    // A new element at the coordinate values; the slot owns it while it is simplified.
    void element(Tree*& slot, double first, double second, const TextLoc& place) {
        tree_build::Held a(real_at(first, place));
        tree_build::Held b(real_at(second, place));
        slot = Tree::copy_tree(prepared_.get());
        d_.analyzer->arg_substitute_in_place(slot, a.get(), b.get());
    }

private:
    PDEParserData& d_;
    tree_build::Held prepared_;
};

// The range's coordinate names leave with their table.
void close_range_scope(PDEParserData& d, PDEValue& declaration) {
    d.scopes->unnest();
    for (IDRecord*& entry : d.tablenames) entry = nullptr;
    d.nargs = 0;
    declaration.numbers.release();
    declaration.numbers2.release();
}

// 105: name = ARRAY VERSUS x(values) : expression. An element that is constant is
// stored as its value; under CONST every element must be.
void array_over_range(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    Parameter& p = parameter_of(parser, v[0]);
    RangeExpression expression(d, take_tree(v[2]), 1);
    const DVector& xs = v[0].numbers;
    bool constant = v[0].flag & kConstantFlag;
    p.elements.release(true);
    for (int i = 1; i <= xs.length(); ++i) {
        int k = p.elements.push(nullptr);
        expression.element(p.elements[k], xs[i], 0, v[2].loc);
        bool fixed = constant || d.analyzer->classify_rhs(p.elements[k]) == Constex;
        finish_element(d, p.elements[k], p.definition, fixed, v[2].loc);
    }
    close_range_scope(d, v[0]);
}

// 112: name = MATRIX VERSUS x(values) FOR y(values) : expression. Row i holds the
// values at the i-th x, one element for each y.
void matrix_over_ranges(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    Parameter& p = parameter_of(parser, v[0]);
    RangeExpression expression(d, take_tree(v[2]), 2);
    const DVector& xs = v[0].numbers;
    const DVector& ys = v[0].numbers2;
    bool constant = v[0].flag & kConstantFlag;
    p.matrix.release(true);
    for (int i = 1; i <= xs.length(); ++i) {
        TreeVector& row = p.matrix[p.matrix.push()];
        for (int j = 1; j <= ys.length(); ++j) {
            int k = row.push(nullptr);
            expression.element(row[k], xs[i], ys[j], v[2].loc);
            finish_element(d, row[k], p.definition, constant, v[2].loc);
        }
    }
    close_range_scope(d, v[0]);
}

// ---- lists and grids ----

// The list owns its elements; the value keeps no tree of its own.
void list_first(PDEParser&, PDEValue* v, int) {
    Tree* t = take_tree(v[0]);
    v[0].trees.release(true);
    v[0].trees.push(t);
}

void list_next(PDEParser&, PDEValue* v, int) { v[0].trees.push(take_tree(v[2])); }

void list_range(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    double a = 0;
    TreeVector& list = v[0].trees;
    if (!d.if_constant(list[list.count()], a)) v[0].loc.parse_error("A Constant value is required");
    TextLoc step_place = v[2].loc;
    TextLoc end_place = v[4].loc;
    double b = d.constize(v[2], false);
    double c = d.constize(v[4], false);
    if (b == 0) step_place.parse_error("Zero step");
    double span = std::trunc((c - a) / b + kCountRounding);
    if (span <= 0) end_place.parse_error("Empty List");
    if (span > kMaxListValues)
        step_place.parse_error(format_text("A BY ... TO list may hold at most %d values", kMaxListValues).c_str());
    int count = static_cast<int>(span);
    double x = a;
    for (int k = 1; k < count; ++k) {
        x += b;
        v[0].trees.push(real_at(x, step_place));
    }
    v[0].trees.push(real_at(c, end_place));
}

void check_row(const PDEValue& list, int expected) {
    int given = list.trees.count();
    if (expected != 0 && given != expected)
        list.loc.parse_error(format_text("Incompatible Row Length (%d : %d)", expected, given).c_str());
}

void grid_first(PDEParser& parser, PDEValue* v, int) {
    PDEValue& list = v[1];
    check_row(list, data_of(parser).matrixcols);
    v[0].rows.release(true);
    int row = v[0].rows.push();
    v[0].rows[row].take(list.trees);
}

void grid_next(PDEParser& parser, PDEValue* v, int) {
    PDEValue& list = v[3];
    int expected = data_of(parser).matrixcols;
    if (expected == 0) expected = v[0].rows[v[0].rows.count()].count();
    check_row(list, expected);
    int row = v[0].rows.push();
    v[0].rows[row].take(list.trees);
}

}  // namespace

void install_array_actions(PDEActionTable& table) {
    table.set(73, array_element);
    table.set(75, matrix_element);
    table.set(100, array_declaration);
    table.set(101, const_array_declaration);
    table.set(102, func_array_declaration);
    table.set(103, array_size);
    table.set(104, array_from_list);
    table.set(105, array_over_range);
    table.set(106, open_range_scope);
    table.set(107, array_range);
    table.set(108, matrix_declaration);
    table.set(109, const_matrix_declaration);
    table.set(110, matrix_size);
    table.set(111, matrix_from_grid);
    table.set(112, matrix_over_ranges);
    table.set(113, open_range_scope);
    table.set(114, matrix_range);
    table.set(115, list_first);
    table.set(116, list_next);
    table.set(117, list_range);
    table.set(118, grid_first);
    table.set(119, grid_next);
}
