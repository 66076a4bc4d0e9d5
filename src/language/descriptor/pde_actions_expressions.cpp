// The reduce actions of operators, primaries, constructors, strings, literals, relations and
// conditionals, and passing a value through "=" or ",".
// The installer enters each routine of the family into the action table; the actions
// it does not enter raise the not-available error when a reduction needs them.
#include "language/descriptor/pde_actions.h"

#include <cmath>
#include <filesystem>

#include "baselib/runtime/bstring.h"
#include "language/descriptor/pde_action_support.h"
#include "language/descriptor/pde_grammar.h"
#include "language/descriptor/pde_sym_table.h"
#include "language/descriptor/table.h"

using namespace pde_actions;

namespace {

// The limit is inclusive and shared: selected_variable applies it to old time levels and to power
// selectors alike, and special_selected to DELTAT. A selector of 3 passes and 4 raises the error.
constexpr int kMaxTimeIndex = 3;        // old time levels a selector may name
constexpr int kMaxDollarWidth = 64;     // digits or width of a $[n] term
// Stands in for a missing width only when the value is not written as an integer; dollar_text
// gives integers a width of 1 instead.
constexpr int kDefaultDigits = 6;

// ---- passing values ----

void pass_text(PDEParser&, PDEValue* v, int) { v[0].text = v[1].text; }
void pass_second(PDEParser&, PDEValue* v, int) { move_keeping_start(v[0], v[1]); }
// An integer token arrives with its value in count. Copying it to number lets literal build the
// constant from the same field for integers and floats.
void literal_integer(PDEParser&, PDEValue* v, int) { v[0].number = v[0].count; }
// A float token already has its value in number, where literal reads it, so nothing is left to do.
// The entry must still exist, because a reduction with no routine raises the not-available error.
void literal_float(PDEParser&, PDEValue*, int) {}

// ---- operators ----

// A two-operand node at the operator's place over the first and third values.
void binary(PDEValue* v, int op, double number) {
    // The left operand has to be taken out of v[0] before v[0].tree is overwritten with the new
    // node, or its subtree would be lost. The node gets the operator's place, not that of the
    // first operand.
    Tree* t = node_at(op, v[1].loc);
    t->left = take_tree(v[0]);
    t->right = take_tree(v[2]);
    v[0].tree = t;
    // The callers work out this number from both operands before binary is entered, so changing
    // v[0] here does not disturb it. It runs beside the tree and does not replace it: the
    // operation itself stays in the node.
    v[0].number = number;
}

// A zero divisor gives back the dividend, so 6/3 yields 2 and 6/0 yields 6. Zero is common here,
// since identifier sets number to 0 for a name: 6/x therefore carries 6, while the tree still
// holds the division.
double quotient(double a, double b) { return b != 0 ? a / b : a; }

void add(PDEParser&, PDEValue* v, int) { binary(v, ops::addop, v[0].number + v[2].number); }
void subtract(PDEParser&, PDEValue* v, int) { binary(v, ops::subop, v[0].number - v[2].number); }
void multiply(PDEParser&, PDEValue* v, int) { binary(v, ops::mulop, v[0].number * v[2].number); }
void divide(PDEParser&, PDEValue* v, int) { binary(v, ops::divop, quotient(v[0].number, v[2].number)); }
void muladd(PDEParser&, PDEValue* v, int) { binary(v, ops::muladdop, v[0].number * v[2].number); }
void mulmul(PDEParser&, PDEValue* v, int) { binary(v, ops::mulmulop, v[0].number * v[2].number); }
void divdiv(PDEParser&, PDEValue* v, int) { binary(v, ops::divdivop, quotient(v[0].number, v[2].number)); }
// Power and the logical operators, like relation, carry the left operand's number on unchanged;
// their result is expressed by the tree alone.
void power(PDEParser&, PDEValue* v, int) { binary(v, ops::powerop, v[0].number); }
void logical_and(PDEParser&, PDEValue* v, int) { binary(v, ops::logand, v[0].number); }
void logical_or(PDEParser&, PDEValue* v, int) { binary(v, ops::logor, v[0].number); }

void negate(PDEParser&, PDEValue* v, int) {
    // A prefix operator stands in v[0] and its operand in v[1], so the node takes its place from
    // v[0] and v[0].tree can be set without saving an operand first.
    Tree* t = node_at(ops::negateop, v[0].loc);
    t->left = take_tree(v[1]);
    v[0].tree = t;
    v[0].number = -v[1].number;
}

void logical_not(PDEParser&, PDEValue* v, int) {
    Tree* t = node_at(ops::lognot, v[0].loc);
    t->left = take_tree(v[1]);
    v[0].tree = t;
    v[0].number = v[1].number;
}

void relation(PDEParser&, PDEValue* v, int) {
    // Zero means no operator was matched. The default case relies on parse_error not returning, as
    // otherwise binary would build a node with operator 0.
    int op = 0;
    switch (v[1].kind) {
        case pde_terminal::ltn: op = ops::ltnop; break;
        case pde_terminal::leq: op = ops::leqop; break;
        case pde_terminal::equal: op = ops::equop; break;
        case pde_terminal::neq: op = ops::neqop; break;
        case pde_terminal::geq: op = ops::geqop; break;
        case pde_terminal::gtr: op = ops::gtrop; break;
        default: v[1].loc.parse_error("Illegal relational operator");
    }
    binary(v, op, v[0].number);
}

// ---- conditionals ----

void if_expression(PDEParser&, PDEValue* v, int) {
    // Builds only half of the conditional: the condition goes into extra, and left and right wait
    // for the branches. if_then_else or if_then_else_strings fills them in later, through this
    // same node in v[0].
    Tree* t = node_at(ops::ifthen, v[0].loc);
    t->extra = take_tree(v[1]);
    v[0].tree = t;
}

void if_without_else(PDEParser&, PDEValue* v, int) { v[2].loc.parse_error("'ELSE' Clause Required."); }

void if_then_else(PDEParser&, PDEValue* v, int) {
    // No node is created here; v[0].tree must already be the ifthen node from if_expression. The
    // branches are at v[2] and v[4], with the keywords between them.
    v[0].tree->left = take_tree(v[2]);
    v[0].tree->right = take_tree(v[4]);
}

Tree* string_node(PDEParser& parser, const PDEValue& v) {
    Tree* t = node_at(ops::treestring, v.loc);
    // The node refers to its text by pointer, so the text is first handed to the definitions to
    // keep; a pointer into the parser's value would not outlast that value.
    t->refname = definitions_of(parser).keep_text(v.text);
    t->valclass = vclass::String;
    return t;
}

void if_then_else_strings(PDEParser& parser, PDEValue* v, int) {
    // The branches of this form are texts, not trees, so each is wrapped in a string node before
    // it is hung on the conditional.
    v[0].tree->left = string_node(parser, v[2]);
    v[0].tree->right = string_node(parser, v[4]);
}

// ---- constructors ----

Tree* zero_real(const TextLoc& loc) { return real_at(0, loc); }

void vector1(PDEParser&, PDEValue* v, int) {
    Tree* t = node_at(ops::vector, v[0].loc);
    // The components sit in neighbouring slots from v[2] on, unlike the rows of tensor, which lie
    // two apart. Components that were not written become zero constants, so one argument a gives
    // (a, 0, 0) and no leaf stays empty.
    t->left = take_tree(v[2]);
    t->right = zero_real(v[0].loc);
    t->extra = zero_real(v[0].loc);
    v[0].tree = t;
}

void vector2(PDEParser&, PDEValue* v, int) {
    Tree* t = node_at(ops::vector, v[0].loc);
    t->left = take_tree(v[2]);
    t->right = take_tree(v[3]);
    t->extra = zero_real(v[0].loc);
    v[0].tree = t;
}

void vector3(PDEParser&, PDEValue* v, int) {
    Tree* t = node_at(ops::vector, v[0].loc);
    t->left = take_tree(v[2]);
    t->right = take_tree(v[3]);
    t->extra = take_tree(v[4]);
    v[0].tree = t;
}

Tree* zero_vector(const TextLoc& loc) {
    Tree* t = Tree::allocate();
    // A single constant node holds all three zeros, instead of a vector node over three leaves. It
    // does not come from node_at, so its place is set by hand.
    t->init_vector_const(0, 0, 0);
    t->where = place_of(loc);
    return t;
}

Tree* as_vector(Tree* point) {
    // The node is relabelled in place and keeps its leaves, so a point's coordinates become the
    // vector's components. A null tree is passed through.
    if (point) Tree::set_op(point, ops::vector);
    return point;
}

// TENSOR over rows at v[2], v[4] and v[6] (when three); points become vectors.
void tensor(PDEValue* v, int rows, bool points) {
    Tree* t = node_at(ops::tensor, v[0].loc);
    for (int k = 1; k <= 3; ++k) {
        // With rows = 2, leaves 1 and 2 come from v[2] and v[4], and leaf 3 is a zero vector. That
        // filler is already a vector, so it is not relabelled even when the rows are points.
        Tree* row = k <= rows ? take_tree(v[2 * k]) : zero_vector(v[0].loc);
        t->leaf(k) = points && k <= rows ? as_vector(row) : row;
    }
    v[0].tree = t;
}

void tensor_points2(PDEParser&, PDEValue* v, int) { tensor(v, 2, true); }
void tensor_points3(PDEParser&, PDEValue* v, int) { tensor(v, 3, true); }
void tensor_vectors2(PDEParser&, PDEValue* v, int) { tensor(v, 2, false); }
void tensor_vectors3(PDEParser&, PDEValue* v, int) { tensor(v, 3, false); }

void unit_normal(PDEParser&, PDEValue* v, int) {
    Tree* t = node_at(ops::vector, v[0].loc);
    t->left = node_at(ops::unormx, v[0].loc);
    t->right = node_at(ops::unormy, v[0].loc);
    t->extra = node_at(ops::unormz, v[0].loc);
    v[0].tree = t;
}

void complex_value(PDEParser&, PDEValue* v, int) {
    Tree* t = node_at(ops::complexval, v[0].loc);
    t->left = take_tree(v[2]);
    t->right = take_tree(v[3]);
    v[0].tree = t;
}

// ---- names ----

// A varble node for a variable number, named from the run's variable names.
Tree* variable_node(PDEParser& parser, int number, const TextLoc& loc) {
    // Variable numbers start at 1. A number outside the list gives a node without a name instead
    // of a read past the list; the number itself is stored either way.
    const BStringVector& names = data_of(parser).ctx->record().variable_names;
    const BString* name = number >= 1 && number <= names.length()
                              ? definitions_of(parser).keep_text(names[number])
                              : nullptr;
    return named_at(ops::varble, number, name, loc);
}

void identifier(PDEParser& parser, PDEValue* v, int) {
    PDEParserData& d = data_of(parser);
    IDRecord* e = v[0].id;
    const TextLoc& loc = v[0].loc;
    // The lines below use e without another test, so they depend on undefined_name not returning.
    if (!e) d.undefined_name(v[0]);
    // Most nodes keep this pointer into the entry itself, so the entry has to live as long as the
    // tree. A new kind whose entries go away earlier must keep its name through the definitions,
    // as FunctionArgument does.
    const BString* name = &e->name();
    switch (e->kind) {
        case idkind::Nullid:
            // When default_names returns true it must have supplied the tree for v[0], since
            // nothing after the switch does so.
            if (!d.default_names(v[0], e, loc)) d.undefined_name(e, loc);
            break;
        // Each use gets its own copy, because the entry keeps its tree for the next use and the
        // parse tree must be free to change or release its own.
        case idkind::Literal: v[0].tree = Tree::copy_tree(e->value); break;
        case idkind::Coordinate:
            v[0].tree = named_at(ops::coordop, e->index, name, loc);
            // Merely naming time in an expression is enough to mark the problem as time dependent.
            if (e->index == kTimeCoordinate) d.set_timedep(loc);
            break;
        case idkind::Variable: v[0].tree = named_at(ops::varble, e->index, name, loc); break;
        case idkind::Global: v[0].tree = named_at(ops::globalvar, e->index, name, loc); break;
        case idkind::Parameter: v[0].tree = named_at(ops::param, e->index, name, loc); break;
        case idkind::StagedParameter: v[0].tree = named_at(ops::stageparam, e->index, name, loc); break;
        case idkind::FunctionArgument:
            // The argument's entry goes with the function's own table: the node keeps
            // a name of the run's.
            v[0].tree = named_at(ops::fargop, e->index, definitions_of(parser).keep_text(e->name()), loc);
            break;
        case idkind::ArrayName: v[0].tree = named_at(ops::arrayref, e->index, name, loc); break;
        case idkind::MatrixName: v[0].tree = named_at(ops::matrixref, e->index, name, loc); break;
        case idkind::RepeatVariable:
            // The loop variable is replaced by its value at this moment: with current at 3 the
            // tree holds the constant 3 and no link to the loop. A SumVariable, by contrast, stays
            // a node that refers to its index.
            v[0].tree = real_at(d.ctx->record().problem.loops[e->index].current, loc);
            break;
        case idkind::SumVariable: v[0].tree = named_at(ops::sumvar, e->index, nullptr, loc); break;
        case idkind::VariableArray:
        case idkind::GlobalArray: {
            Tree* t = named_at(e->kind == idkind::VariableArray ? ops::varrayref : ops::garrayref, e->index, name, loc);
            t->idat = 0;
            t->jdat = e->size;
            v[0].tree = t;
            break;
        }
        case idkind::ComplexVariable: {
            Tree* t = node_at(ops::complexval, loc);
            // A complex variable occupies two consecutive variable numbers, so an entry with index
            // 5 joins variables 5 and 6.
            t->left = variable_node(parser, e->index, loc);
            t->right = variable_node(parser, e->index + 1, loc);
            v[0].tree = t;
            break;
        }
        case idkind::VectorVariable: {
            Tree* t = node_at(ops::vector, loc);
            // component_flags[k] holds the variable number of component k, or 0 when there is
            // none. Flags 4, 0, 5 put variable 4 in leaf 1 and variable 5 in leaf 3, and leave
            // leaf 2 as node_at made it.
            for (int k = 1; k <= 3; ++k)
                if (e->component_flags[k]) t->leaf(k) = variable_node(parser, e->component_flags[k], loc);
            v[0].tree = t;
            break;
        }
        default: loc.parse_error("Bad Identifier Class");
    }
    // Names add nothing to the running number, whatever their kind, so x + 2 carries 2.
    v[0].number = 0;
}

// A name with a time-level or power selector: a variable's node holding the literal.
void selected_variable(PDEValue* v, int op, const char* beyond) {
    IDRecord* e = v[0].id;
    if (!e || e->kind != idkind::Variable) v[0].loc.parse_error("The name of a VARIABLE is required");
    if (v[2].number > kMaxTimeIndex) v[2].loc.parse_error(beyond);
    Tree* t = named_at(op, e->index, &e->name(), v[0].loc);
    // The selector is stored as an integer, and the cast drops any fraction. The entry's index
    // still says which variable is meant.
    t->idat = static_cast<int32_t>(v[2].number);
    v[0].tree = t;
}

void old_variable(PDEParser&, PDEValue* v, int) { selected_variable(v, ops::oldvarble, "Illegal time index"); }
void variable_power(PDEParser&, PDEValue* v, int) { selected_variable(v, ops::varpower, "Illegal power selector"); }

void special_selected(PDEParser&, PDEValue* v, int) {
    if (!(v[0].text == "DELTAT")) v[0].loc.parse_error("Illegal Form");
    if (v[2].number > kMaxTimeIndex) v[2].loc.parse_error("Illegal time index");
    Tree* t = node_at(ops::deltat, v[0].loc);
    // The level goes into index here, while selected_variable puts it into idat and uses index for
    // the variable. Code that reads time levels has to tell the two nodes apart.
    t->index = static_cast<int32_t>(v[2].number);
    v[0].tree = t;
}

void special(PDEParser&, PDEValue* v, int) {
    const BString& s = v[0].text;
    // The last choice has no test of its own: any text not listed becomes scalesize. A new keyword
    // needs its own comparison above it.
    int op = s == "MODE" ? ops::mode
             : s == "STAGE" ? ops::stageval
             : s == "DELTAT" ? ops::deltat
             : s == "VOLJAC" ? ops::voljac
             : s == "CELL_SIZE" ? ops::cellsize
             : ops::scalesize;
    v[0].tree = node_at(op, v[0].loc);
}

void lambda(PDEParser& parser, PDEValue* v, int) {
    // The test is made while the name is being reduced, so the modal setting must be in place
    // before the first expression that uses LAMBDA.
    if (!definitions_of(parser).modal) v[0].loc.parse_error("LAMBDA is reserved for eigenvalue problems");
    const BString& s = v[0].text;
    int op = s == "RLAMBDA" ? ops::Rlambda : s == "ILAMBDA" ? ops::Ilambda : ops::Lambda;
    v[0].tree = node_at(op, v[0].loc);
}

// The number is left in v[0] after the node is built, and the arithmetic routines go on from it.
void literal(PDEParser&, PDEValue* v, int) { v[0].tree = real_at(v[0].number, v[0].loc); }

// ---- indexing ----

bool is_table(const IDRecord* e) { return e->kind == idkind::Parameter && e->value && e->value->op == ops::tableval; }

// t[i] of a one-coordinate table that no modifier changed: the entry as read.
void table_entry(PDEParser& parser, PDEValue* v) {
    IDRecord* e = v[0].id;
    // The value node's index, not the entry's, is the table's number in the list, and the
    // tablentry node stores that same number.
    int number = e->value->index;
    const Table& table = data_of(parser).table_list()[number];
    if (table.dimension != 1) v[3].loc.parse_error("Wrong number of indices");
    if (table.modifier != table_modifier::none) v[1].loc.parse_error("Modified TABLES cannot be indexed.");
    Tree* t = named_at(ops::tablentry, number, &e->name(), v[0].loc);
    // The index is the node's one leaf in use, so that copies and frees take it along.
    t->nleaf = 1;
    t->left = take_tree(v[2]);
    v[0].tree = t;
}

void one_index(PDEParser& parser, PDEValue* v, int) {
    IDRecord* e = v[0].id;
    if (!e) v[1].loc.parse_error("Name is not an ARRAY");
    // Tables are tried first, because their kind is Parameter and the choice below would refuse
    // them as not being an array.
    if (is_table(e)) return table_entry(parser, v);
    int op = e->kind == idkind::ArrayName ? ops::arrayix
             : e->kind == idkind::VariableArray ? ops::varrayix
             : e->kind == idkind::GlobalArray ? ops::garrayix
             : 0;
    if (op == 0) v[1].loc.parse_error("Name is not an ARRAY");
    Tree* t = named_at(op, e->index, &e->name(), v[0].loc);
    t->left = take_tree(v[2]);
    v[0].tree = t;
}

void two_indices(PDEParser&, PDEValue* v, int) {
    IDRecord* e = v[0].id;
    // Tested before the matrix check so that a table gets its own message instead of being called
    // not a matrix.
    if (e && is_table(e)) v[1].loc.parse_error("Indexing of TABLES is not available in this build");
    if (!e || e->kind != idkind::MatrixName) v[1].loc.parse_error("Name is not a MATRIX");
    Tree* t = named_at(ops::matrixix, e->index, &e->name(), v[0].loc);
    t->left = take_tree(v[2]);
    t->right = take_tree(v[3]);
    v[0].tree = t;
}

// A whole row or column (a star index) has no meaning in an expression: refused at
// the star rather than leaving the value without a tree.
void star_first(PDEParser&, PDEValue* v, int) { v[2].loc.parse_error("A '*' index is not allowed here"); }
void star_second(PDEParser&, PDEValue* v, int) { v[4].loc.parse_error("A '*' index is not allowed here"); }

// ---- string terms ----

void string_append(PDEParser&, PDEValue* v, int) {
    // The text is joined in a separate string because v[0].text is both a source and the
    // destination.
    BString joined;
    joined.assign_concat(v[0].text.c_str(), v[2].text.c_str());
    v[0].text = joined;
    v[2].text = BString("");
}

void current_directory(PDEParser&, PDEValue* v, int) {
    std::error_code error;
    // This overload reports failure through error instead of throwing, so the failure can be
    // raised as a parse error at the statement's place.
    std::string folder = std::filesystem::current_path(error).string();
    if (error) v[0].loc.parse_error("The working directory cannot be read");
    // The closing separator lets a file name be appended directly, for instance by string_append.
    folder += "/";
    v[0].text = BString(folder.c_str());
    v[0].kind = PDEValue::kText;
}

void string_identifier(PDEParser&, PDEValue* v, int) {
    const IDRecord* e = v[0].id;
    const Tree* t = e ? e->value : nullptr;
    // A name that is unknown, has no value or holds something other than a string gives an empty
    // text, not an error.
    v[0].text = BString(t && t->op == ops::treestring && t->refname ? t->refname->c_str() : "");
    v[0].kind = PDEValue::kText;
}

// Zero means that no width was given. This routine or dollar_width must run before dollar_text,
// which reads count to choose between the given width and its defaults.
void dollar(PDEParser&, PDEValue* v, int) { v[0].count = 0; }

// The width or digits are limited, so that the text built from them stays bounded.
void dollar_width(PDEParser& parser, PDEValue* v, int) {
    // The place is copied before constize works on v[2], so the error below can name it whatever
    // happens to that value.
    TextLoc loc = v[2].loc;
    double n = data_of(parser).constize(v[2], false);
    int width = static_cast<int>(std::trunc(n));
    // The limits are tested on the value before truncation: 5.9 gives a width of 5, while 0.5 and
    // 64.5 are refused.
    if (n < 1 || n > kMaxDollarWidth)
        loc.parse_error(format_text("The width of a '$' term must be 1 to %d", kMaxDollarWidth).c_str());
    v[0].count = width;
}

void dollar_text(PDEParser& parser, PDEValue* v, int) {
    double x = data_of(parser).constize(v[1], false);
    BString text;
    // Whole values are written as integers, but only within this bound, which keeps the cast to
    // int defined. So 12 takes the integer form, while 2.5 and the whole number 3e9 go to
    // format_number, where count means digits and not width.
    if (x == std::trunc(x) && std::fabs(x) < 2147483647.0)
        text.assign_int_width(static_cast<int>(x), v[0].count ? v[0].count : 1);
    else
        format_number(text, v[0].count ? v[0].count : kDefaultDigits, false, false, x);
    text.trim();
    v[0].text = text;
    v[0].kind = PDEValue::kText;
}

}  // namespace

// Each number names a grammar reduction, and the routine must suit that rule's layout of values.
// All routines share one signature, so a wrong pairing still compiles and then reads the wrong
// slots of v.
void install_expression_actions(PDEActionTable& table) {
    table.set(42, pass_text);
    table.set(45, pass_second);
    table.set(420, pass_second);
    table.set(402, pass_second);
    table.set(410, pass_second);
    table.set(411, pass_second);
    table.set(469, literal_integer);
    table.set(470, literal_float);
    table.set(398, add);
    table.set(399, subtract);
    table.set(404, multiply);
    table.set(405, divide);
    table.set(406, muladd);
    table.set(407, mulmul);
    table.set(408, divdiv);
    table.set(409, power);
    table.set(475, logical_and);
    table.set(476, logical_or);
    table.set(403, negate);
    table.set(478, logical_not);
    table.set(477, relation);
    // This reduction must come before 472 and 473, which write into the node it leaves in v[0].
    table.set(474, if_expression);
    table.set(471, if_without_else);
    table.set(472, if_then_else);
    table.set(473, if_then_else_strings);
    table.set(412, vector1);
    table.set(413, vector2);
    table.set(414, vector3);
    table.set(415, tensor_points2);
    table.set(416, tensor_points3);
    table.set(417, tensor_vectors2);
    table.set(418, tensor_vectors3);
    table.set(419, unit_normal);
    table.set(457, complex_value);
    table.set(421, identifier);
    table.set(422, old_variable);
    table.set(423, variable_power);
    table.set(431, special_selected);
    table.set(430, special);
    table.set(429, lambda);
    table.set(424, literal);
    table.set(425, one_index);
    table.set(426, two_indices);
    table.set(427, star_first);
    table.set(428, star_second);
    table.set(462, string_append);
    table.set(463, current_directory);
    table.set(464, string_identifier);
    table.set(466, dollar);
    table.set(467, dollar_width);
    table.set(465, dollar_text);
}
