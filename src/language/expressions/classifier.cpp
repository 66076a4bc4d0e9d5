// The expression classifier: four walks over a tree that write into every node what it
// depends on (RHS class), what kind of value it is (value class) and its time and
// space derivative orders, and reject operands that do not fit. Parameter, function,
// array-element and FIT trees are classified on the way; a definition met again while
// it is being classified is a recursive definition and raises its error instead of
// recursing without end.
#include <algorithm>
#include <cmath>
#include <string>

#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "language/expressions/modifier.h"
#include "language/expressions/modifier_scopes.h"
#include "language/expressions/parameters.h"
#include "language/expressions/tree.h"
#include "language/expressions/tree_errors.h"
#include "language/expressions/tree_walk.h"

namespace {

// Works out the RHS class, value class, time order and space order of expression nodes in four
// recursive walks of one shape: leaves answer first, a merge combines what they stored, and the
// result is both stored in the node and returned. A function call records its arguments' answers
// in classcalls and argclasses, where the body's fargop leaves look them up for the same walk. RHS
// classes of definitions stay in their roots and value classes in value_memo_, so repeated uses do
// not walk a definition again. The space-order walk needs the RHS class of a derivative's leaf and
// starts that walk itself when the class is missing.
constexpr const char* kWho = "Expression Classifier";

using vclass::Array;
using vclass::Complex;
using vclass::CxVector;
using vclass::Matrix;
using vclass::Point;
using vclass::Scalar;
using vclass::String;
using vclass::Tensor;
using vclass::Unknown;
using vclass::Vector;

// ---- RHS merge tables (row: class so far, column: the next leaf's) ----

constexpr int kRhsClasses = 5;
// Row and column 0 stand for an unclassified leaf and absorb everything, so one unclassified term
// leaves the whole sum unclassified. Varex outranks Lamdex here: a Varex term plus a Lamdex term
// is Varex.
constexpr uint8_t kSumMerge[kRhsClasses][kRhsClasses] = {
    {0, 0, 0, 0, 0},
    {0, Constex, Coordex, Varex, Lamdex},
    {0, Coordex, Coordex, Varex, Lamdex},
    {0, Varex, Varex, Varex, Varex},
    {0, Lamdex, Lamdex, Varex, Lamdex},
};
// Differs from the sum table where Varex meets Lamdex: their product is Lamdex, while their sum is
// Varex.
constexpr uint8_t kProductMerge[kRhsClasses][kRhsClasses] = {
    {0, 0, 0, 0, 0},
    {0, Constex, Coordex, Varex, Lamdex},
    {0, Coordex, Coordex, Varex, Lamdex},
    {0, Varex, Varex, Varex, Lamdex},
    {0, Lamdex, Lamdex, Lamdex, Lamdex},
};

// A class outside the table answers NoRHSclass instead of reading past the array, so a stray value
// in a node spreads as "unclassified".
int merged(const uint8_t (&table)[kRhsClasses][kRhsClasses], int a, int b) {
    if (a < 0 || a >= kRhsClasses || b < 0 || b >= kRhsClasses) return NoRHSclass;
    return table[a][b];
}

// A global quantity (FIT, integral, extremum) of a constant is still a quantity of
// the mesh.
int global_quantity(int c) { return c == Constex ? Coordex : c; }

// ---- value-class tables of the arithmetic operators (row: first leaf, column:
// second; U = undefined) ----

constexpr uint8_t U = 255;
// Table rows and columns are indexed by the numeric value of the class, so the order of the value
// classes and the order of the rows must change together.
constexpr int kValueClasses = 9;   // Scalar to Point
using ValueTable = uint8_t[kValueClasses][kValueClasses];

// The result depends on which leaf comes first, so callers must not swap the operands. Scalar with
// Vector gives Vector either way round, while String and Point combine with nothing but their own
// kind.
constexpr ValueTable kAddTable = {
    {Scalar, Vector, Complex, CxVector, Array, Matrix, U, U, U},
    {Vector, Vector, U, CxVector, U, U, U, U, U},
    {Complex, U, Complex, U, U, U, U, U, U},
    {CxVector, CxVector, CxVector, CxVector, U, U, U, U, U},
    {Array, U, U, U, Array, U, U, U, U},
    {Matrix, U, U, U, U, Matrix, U, U, U},
    {U, U, U, U, U, Tensor, Tensor, U, U},
    {U, U, U, U, U, U, U, String, U},
    {U, U, U, U, U, U, U, U, Point},
};
// Two Vectors multiply to a Tensor, and a Matrix times an Array is an Array, while an Array times
// a Matrix is undefined. The String and Point rows are undefined throughout.
constexpr ValueTable kMulTable = {
    {Scalar, Vector, Complex, CxVector, Array, Matrix, Tensor, U, U},
    {Vector, Tensor, U, CxVector, U, U, U, U, U},
    {Complex, U, Complex, CxVector, U, Matrix, Tensor, U, U},
    {CxVector, CxVector, CxVector, U, U, U, U, U, U},
    {Array, U, U, U, Array, U, U, U, U},
    {Matrix, U, U, U, Array, Matrix, U, U, U},
    {Tensor, U, Tensor, U, U, U, U, U, U},
    {U, U, U, U, U, U, U, U, U},
    {U, U, U, U, U, U, U, U, U},
};
// Division is far from symmetric: Vector by Scalar gives Vector, but Scalar by Vector is
// undefined. No entry has a CxVector, String or Point on either side.
constexpr ValueTable kDivTable = {
    {Scalar, U, Complex, U, Array, Matrix, U, U, U},
    {Vector, U, Vector, U, U, Vector, U, U, U},
    {Complex, U, Complex, U, U, U, U, U, U},
    {U, U, U, U, U, U, U, U, U},
    {Array, U, U, U, Array, Array, U, U, U},
    {Matrix, U, U, U, U, Matrix, U, U, U},
    {Tensor, U, U, U, U, U, U, U, U},
    {U, U, U, U, U, U, U, U, U},
    {U, U, U, U, U, U, U, U, U},
};

// Classes outside Scalar to Point answer U as well, so arithmetic_class reports them as an
// undefined pair like any other misfit.
int table_class(const ValueTable& table, int a, int b) {
    if (a < 0 || a >= kValueClasses || b < 0 || b >= kValueClasses) return U;
    return table[a][b];
}

// Accepts a null node and answers false, which lets callers test an optional leaf without a check
// of their own.
bool is(const Tree* t, int op) { return t && t->op == op; }

// Pending derivatives of a quantity: how many are time, how many space.
int time_derivatives(const Tree* t) {
    // Each comparison counts as 0 or 1. With time in dc1 and dc2 and a space coordinate in dc3 the
    // answer is 2, and space_derivatives gives 1 for the same node.
    return (t->dc1 == kTimeCoordinate) + (t->dc2 == kTimeCoordinate) + (t->dc3 == kTimeCoordinate);
}
// Space coordinates are numbered from 1 up to just below kTimeCoordinate; a slot holding 0 counts
// neither as space nor as time.
bool is_space(int c) { return c >= 1 && c < kTimeCoordinate; }
int space_derivatives(const Tree* t) { return is_space(t->dc1) + is_space(t->dc2) + is_space(t->dc3); }

// Reads the class stored in the root of the symbol's value and starts no walk, so a symbol without
// a value, or one not yet classified, answers NoRHSclass.
int symbol_class(const Parameter& p) {
    const Tree* value = p.symbol ? p.symbol->parameter_value() : nullptr;
    return value ? int{value->rhsclass} : int{NoRHSclass};
}

// May answer null when the thread has no context or no job log, so callers test the result before
// they print.
FILE* thread_log() {
    ThreadContext* context = find_thread_context(-1);
    return context ? context->job_log : nullptr;
}

// Cuts towards zero instead of rounding: an index of 2.9 selects element 2, and 0.9 gives 0, which
// the range checks of the callers then turn away.
int truncated(double value) { return static_cast<int>(std::trunc(value)); }

// A chain of two or more links: a sum or product of many terms, walked in a loop.
bool starts_chain(const Tree* t) { return binary_link(t) && binary_link(t->left); }

// The class a classified leaf answered with; an empty slot answers Unknown.
int class_of(const Tree* t) { return t ? int{t->valclass} : int{vclass::Unknown}; }

}  // namespace

// ---- shared pieces ----

int Modifier::staged_number(const Tree* node) const {
    // Stages count from 1: with index 12 and stage 3 a stageparam node means parameter 14. At
    // stage 0 it means parameter 12, as a plain param node with that index would.
    return node->op == ops::stageparam && stage > 0 ? node->index + stage - 1 : node->index;
}

// Answers a fargop node from the calls now open. The node's index packs the function number and
// the argument number; with 100 arguments per function, for example, 702 would be argument 2 of
// function 7.
int Modifier::recorded_argument(const Tree* node, int walk) {
    if (node->index < 0) return 0;
    int function = node->index / kArgumentsPerFunction;
    int argument = node->index % kArgumentsPerFunction;
    // Searched from the innermost call outwards, so nested calls of one function see their own
    // arguments. The walk must match too, because each walk records a different kind of answer for
    // the same argument.
    for (int k = classcalls.length(); k >= 1; --k) {
        if (classcalls[k] != function || classwalks_[k] != walk) continue;
        const BVector& answers = argclasses[k];
        // The first matching call decides: an argument number beyond its recorded answers gives 0,
        // and no outer call is tried. Arguments count from 1.
        return argument >= 1 && argument <= answers.length() ? answers[argument] : 0;
    }
    return 0;
}

// Lets function_walk serve all four walks. The basis class matters to the value walk alone; any
// walk number other than the first three cases is taken as the value walk.
int Modifier::classify_walk(Tree* tree, int walk, int basis_class) {
    switch (walk) {
        case kRhsWalk: return classify_rhs(tree);
        case kTorderWalk: return classify_torder(tree);
        case kXorderWalk: return classify_xorder(tree);
        default: return classify_value(tree, basis_class);
    }
}

// A user-function call: the arguments' answers are recorded for the fargop nodes of
// the body, then the body is classified and its answer becomes the call's.
int Modifier::function_walk(Tree* node, int walk, int basis_class) {
    check_function_number(node);
    ParameterList& list = parameter_list();
    Tree* body = list.get(node->index, region);
    // Opened before the arguments are classified, since their answers go into the record this
    // scope adds, and kept until the body is done, since fargop nodes read it. The scope must be
    // gone when the method leaves, or later lookups would find a finished call.
    ClassCallScope call(*this, node->index, walk);
    // Arguments hang on a right-leaning list: each argchain link holds one argument on its left
    // and the next link on its right. The loop ends at the first node that is not an argchain.
    for (Tree* link = node->left; is(link, ops::argchain); link = link->right) {
        int answer = classify_walk(link->left, walk, 0);
        // The record is looked up after the argument has been classified, because a call inside
        // the argument opens and closes records of its own in the meantime. Each answer is kept in
        // one byte.
        argclasses[classcalls.length()].push(static_cast<uint8_t>(answer));
    }
    // Opened after the arguments, so that f(f(x)) is not taken for a recursive definition: the
    // inner call has closed the body again before the outer one opens it.
    OpenDefinitionScope open(*this, node, body, list[node->index].name());
    // The body is walked anew for every call because its answer depends on the arguments. The
    // classes left in the body's nodes are therefore those of the latest call, and callers must
    // use the returned answer.
    return classify_walk(body, walk, 0);
}

bool Modifier::index_value(const Tree* index, int& value) {
    // While evaluation is pending the index cannot be worked out, so element 1 stands in for
    // whichever element is meant and the call counts as a success.
    if (run_context().evaluation_pending()) {
        value = 1;
        return true;
    }
    double x = 0;
    // False tells the caller that the index is not a constant, in which case value is left
    // untouched.
    if (!fold_constant(index, x)) return false;
    value = truncated(x);
    return true;
}

// ---- RHS classes ----

int Modifier::classify_rhs(Tree* t) {
    TRACE_OWNED("Classifier::classify_rhs", thread);
    if (!t) return NoRHSclass;
    check_nesting(t, trace_scope_.context());
    // The groups up to weirdops are the ones an expression may hold; a node of a later group is
    // refused before its leaves are touched.
    if (t->group > weirdops) Tree::illegal_op(t, kWho);
    // matrixix is a binary link whose class comes from the matrix element it selects, not from
    // merging its two indices, so it is kept out of the chain loop and reaches its own case below.
    auto rhs_link = [](const Tree* x) { return binary_link(x) && x->op != ops::matrixix; };
    if (rhs_link(t) && rhs_link(t->left)) {
        walk_left_chain(t, rhs_link, [this](Tree*& x) { classify_rhs(x); }, [this](Tree* x) { classmerge_rhs(x); });
        return t->rhsclass;
    }
    int c = NoRHSclass;
    switch (t->op) {
        case ops::undef:
            break;
        case ops::realzero: case ops::realval: case ops::stageval: case ops::treestring: case ops::tablentry:
        case ops::sumvar: case ops::bxposop: case ops::byposop: case ops::bzposop: case ops::nullvector:
        case ops::complex0:
            c = Constex;
            break;
        case ops::coordop: case ops::mode: case ops::febasis: case ops::deltat: case ops::dotwate:
        case ops::scalesize: case ops::cellsize: case ops::celldx2: case ops::celldy2: case ops::celldz2:
        case ops::unormx: case ops::unormy: case ops::unormz: case ops::timerror: case ops::Edgedistop:
        case ops::unormop: case ops::movepoint: case ops::nodexyz: case ops::cubicf: case ops::cubicg:
            c = Coordex;
            break;
        case ops::varble: case ops::vardot: case ops::oldvarble: case ops::varpower: case ops::globalvar:
        case ops::globaldot: case ops::jump: case ops::varrayref: case ops::garrayref: case ops::errorval:
        case ops::varrayix: case ops::garrayix:
            c = Varex;
            break;
        case ops::Rlambda: case ops::Ilambda: case ops::Lambda:
            c = Lamdex;
            break;
        case ops::voljac:
            c = run_context().jacobian_depends_on_unknowns() ? Varex : Coordex;
            break;
        // The node takes the class of the definition valid in the current region, so the same
        // parameter node can classify differently from region to region.
        case ops::param: case ops::stageparam: {
            ParameterList& list = parameter_list();
            int number = staged_number(t);
            c = rhs_of_definition(t, list.get(number, region), list[number].name());
            break;
        }
        case ops::arrayref: case ops::matrixref:
            c = symbol_class(parameter_list()[t->index]);
            break;
        // Takes the strongest class among the table's arguments: Varex wins over Coordex, and
        // Coordex over Constex. Arguments of any other class leave the result as it is, so a table
        // whose arguments are all constant is Constex.
        case ops::tableval: {
            c = Constex;
            for (int k = 1; k <= kTableArguments; ++k) {
                int argument = tableclass(parameter_list().table_code(t->index, k));
                if (argument == Varex) c = Varex;
                else if (argument == Coordex && c != Varex) c = Coordex;
            }
            break;
        }
        case ops::xferval:
            c = run_context().transfer_field_varies(t->index, t->idat) ? Coordex : Constex;
            break;
        case ops::valop:
            // A valop reuses the class stored in its FIT tree if there is one, while the FIT
            // records in the default case classify theirs anew each time.
            c = global_quantity(rhs_of_fit(t, run_context().fit_region_tree(t->index, region, t->du1), true));
            break;
        case ops::fargop:
            c = recorded_argument(t, kRhsWalk);
            break;
        case ops::function:
            c = function_walk(t, kRhsWalk, 0);
            break;
        case ops::arrayix:
            c = rhs_of_array_element(t);
            break;
        case ops::matrixix:
            c = rhs_of_matrix_element(t);
            break;
        case ops::integral: case ops::bintegral:
            c = global_quantity(classify_rhs(t->left));
            break;
        case ops::vxcomp: case ops::vycomp: case ops::vzcomp:
            c = vcompclass(t);
            break;
        case ops::txxcomp: case ops::txycomp: case ops::txzcomp: case ops::tyxcomp: case ops::tyycomp:
        case ops::tyzcomp: case ops::tzxcomp: case ops::tzycomp: case ops::tzzcomp:
            c = tcompclass(t);
            break;
        // All three leaves are classified before the merge, including the condition in extra: an
        // IF with constant branches still becomes Varex when its condition is Varex.
        case ops::ifthen: case ops::swageif: case ops::rampif: case ops::floorop: case ops::ceilop: case ops::sumop:
            classify_rhs(t->extra);
            classify_rhs(t->left);
            classify_rhs(t->right);
            classmerge_rhs(t);
            c = t->rhsclass;
            break;
        case ops::fuzzop: case ops::evalop: case ops::subdef: case ops::subref:
            c = classify_rhs(t->left);
            break;
        case ops::pointval: case ops::cylspec:
            c = rhs_of_point(t);
            break;
        case ops::farrayref: case ops::resolfun: case ops::partfun: case ops::areaint: case ops::utanx:
        case ops::utany: case ops::utanz: case ops::unitx: case ops::unity: case ops::unitz: case ops::pointvec:
        case ops::argchain: case ops::kkkrhs: case ops::kkktime: case ops::kkkord: case ops::kkkxyz:
        case ops::Frontop: case ops::lastop:
            // No break follows, because illegal_op is relied on not to return; the same holds for
            // the other calls of it that end a case.
            Tree::illegal_op(t, kWho);
        default:
            if (is_fit_record(t->op)) {
                // Single-leaf nodes take the class of that leaf unchanged, whatever their group,
                // so taking the derivative of a Varex expression leaves it Varex.
                c = global_quantity(rhs_of_fit(t, run_context().fit_region_tree(t->index, region, 0), false));
            } else if (t->group == unops || t->group == derivops || t->nleaf == 1) {
                c = classify_rhs(t->left);
            } else if (t->group == binops || t->group == complexops || t->group == vectorops ||
                       t->op == ops::fuzzdif) {
                for (int k = 1; k <= t->nleaf; ++k) classify_rhs(t->leaf(k));
                classmerge_rhs(t);
                c = t->rhsclass;
            } else {
                Tree::illegal_op(t, kWho);
            }
            break;
    }
    t->rhsclass = static_cast<uint8_t>(c);
    return c;
}

// Combines the stored classes of up to three leaves. A node without a left leaf starts from the
// class it already holds, so the caller's earlier value takes part.
void Modifier::classmerge_rhs(Tree* node) {
    TRACE_OWNED("Classifier::classmerge_rhs", thread);
    int c = node->left ? node->left->rhsclass : node->rhsclass;
    if (node->nleaf >= 2 && node->right)
        c = merged(node->op == ops::mulop ? kProductMerge : kSumMerge, c, node->right->rhsclass);
    // The third leaf is merged by the sum table even if the first two were merged as a product.
    if (node->nleaf == 3 && node->extra) c = merged(kSumMerge, c, node->extra->rhsclass);
    node->rhsclass = static_cast<uint8_t>(c);
}

// Turns one argument code of a table into a class. Codes up to 0 are constants, 1 to 3
// coordinates, and those up to kTableParameterBase unknowns; above that the excess is a parameter
// number, so kTableParameterBase + 7 means parameter 7.
int Modifier::tableclass(int code) {
    TRACE_OWNED("Classifier::tableclass", thread);
    if (code <= 0) return Constex;
    if (code <= 3) return Coordex;
    if (code <= kTableParameterBase) return Varex;
    ParameterList& list = parameter_list();
    int number = code - kTableParameterBase;
    // No node is passed because a table argument exists as a code and not as a tree, so
    // rhs_of_definition must cope with a null node.
    return rhs_of_definition(nullptr, list.get(number, region), list[number].name());
}

int Modifier::vcompclass(Tree* node) {
    TRACE_OWNED("Classifier::vcompclass", thread);
    Tree* leaf = node->left;
    // For an explicit vector just the selected component is classified, so the y-component of a
    // vector with a Varex x and a constant y is Constex. An x-component, or a vector that is not
    // written out, takes the class of the whole leaf.
    if ((node->op == ops::vycomp || node->op == ops::vzcomp) && is(leaf, ops::vector)) {
        Tree* component = node->op == ops::vycomp ? leaf->right : leaf->extra;
        if (!component) tree_node_error(leaf, node->op == ops::vycomp ? "Illegal Y-Component" : "Illegal Z-Component");
        int c = classify_rhs(component);
        // The vector node receives the class of the selected component, not a merge of all its
        // components.
        leaf->rhsclass = static_cast<uint8_t>(c);
        node->rhsclass = static_cast<uint8_t>(c);
        return c;
    }
    int c = classify_rhs(leaf);
    node->rhsclass = static_cast<uint8_t>(c);
    return c;
}

int Modifier::tcompclass(Tree* node) {
    TRACE_OWNED("Classifier::tcompclass", thread);
    // The nine selectors must be numbered consecutively from txxcomp to tzzcomp, row by row; the
    // arithmetic on the selector below rests on it.
    if (node->op < ops::txxcomp || node->op > ops::tzzcomp) tree_node_error(node, "Illegal Tensor component selector");
    Tree* leaf = node->left;
    int c = classify_rhs(leaf);
    if (is(leaf, ops::tensor)) {
        // Splits the selector into row and column: tyzcomp is number 5 from txxcomp, so 5 / 3 + 1
        // gives row 2 and 5 % 3 + 1 gives element 3.
        int selector = node->op - ops::txxcomp;
        const Tree* row = leaf->leaf(selector / 3 + 1);
        const Tree* element = is(row, ops::vector) ? row->leaf(selector % 3 + 1) : nullptr;
        // The element's class is already stored because the whole tensor was classified above. If
        // the row is not a written-out vector, the class of the whole tensor stands.
        if (element) c = element->rhsclass;
    }
    node->rhsclass = static_cast<uint8_t>(c);
    return c;
}

// A parameter's definition is classified on its first use; later uses read the class
// stored in its root.
int Modifier::rhs_of_definition(Tree* node, Tree* definition, const char* name) {
    if (!definition) return NoRHSclass;
    // The stored class is believed as long as it is not NoRHSclass, so code that changes a
    // definition in place has to reset its root or the old class stays in force.
    if (definition->rhsclass != NoRHSclass) return definition->rhsclass;
    OpenDefinitionScope open(*this, node, definition, name);
    return classify_rhs(definition);
}

// With when_unclassified set, a class already stored in the FIT tree is reused; otherwise the tree
// is walked again. A missing tree answers NoRHSclass, which global_quantity passes on unchanged.
int Modifier::rhs_of_fit(Tree* node, Tree* fit, bool when_unclassified) {
    if (!fit) return NoRHSclass;
    if (when_unclassified && fit->rhsclass != NoRHSclass) return fit->rhsclass;
    OpenDefinitionScope open(*this, node, fit, trap_name(node->op));
    return classify_rhs(fit);
}

// Element v of an ARRAY, v evaluated from the index; an index that is not a constant
// or lies outside the array gives the class of the array as a whole.
int Modifier::rhs_of_array_element(Tree* node) {
    const Parameter& p = parameter_list()[node->index];
    int v = 0;
    // The order of the tests matters: v is valid only after index_value succeeds, and the element
    // may be read only after both bounds hold. Elements count from 1, and an empty slot also falls
    // back to the array as a whole.
    if (!index_value(node->left, v) || v < 1 || v > p.elements.count() || !p.elements[v]) return symbol_class(p);
    return rhs_of_definition(node, p.elements[v], p.name());
}

int Modifier::rhs_of_matrix_element(Tree* node) {
    const Parameter& p = parameter_list()[node->index];
    int row = 0;
    int column = 0;
    if (!index_value(node->left, row) || !index_value(node->right, column)) return symbol_class(p);
    // The row is checked before its column count is asked for, because rows may differ in length
    // and p.matrix[row] needs a valid row.
    if (row < 1 || row > p.matrix.count() || column < 1 || column > p.matrix[row].count() || !p.matrix[row][column])
        return symbol_class(p);
    return rhs_of_definition(node, p.matrix[row][column], p.name());
}

// A point of constant coordinates is constant; any other point, and the data of a
// cylinder, depends on the coordinates. A 2D point has no third coordinate.
int Modifier::rhs_of_point(Tree* node) {
    bool constant = true;
    // Stops at the first coordinate that is not constant, since the answer is settled by then; the
    // coordinates after it are not classified by this call.
    for (int k = 1; k <= 3 && constant; ++k)
        if (Tree* coordinate = node->leaf(k)) constant = classify_rhs(coordinate) == Constex;
    return constant && node->op == ops::pointval ? Constex : Coordex;
}

// ---- time orders ----

int Modifier::classify_torder(Tree* t) {
    TRACE_OWNED("Classifier::classify_torder", thread);
    if (!t) return 0;
    check_nesting(t, trace_scope_.context());
    if (t->group > weirdops) Tree::illegal_op(t, kWho);
    if (starts_chain(t)) {
        walk_left_chain(t, binary_link, [this](Tree*& x) { classify_torder(x); }, [this](Tree* x) { merge_torder(x); });
        return t->Torder;
    }
    int c = 0;
    switch (t->group) {
        case leafops:
            c = torder_of_leaf(t);
            break;
        case unops:
            c = classify_torder(t->left);
            break;
        case binops:
            classify_torder(t->left);
            classify_torder(t->right);
            merge_torder(t);
            c = t->Torder;
            break;
        case integrops:
            Tree::illegal_op(t, kWho);
        case derivops:
            // Adds one when the derivative's first coordinate is time: dt of a leaf of order 1
            // gives 2, and dx of it leaves 1.
            c = classify_torder(t->left) + (t->dc1 == kTimeCoordinate ? 1 : 0);
            break;
        case complexops: case vectorops:
            for (int k = 1; k <= t->nleaf; ++k) classify_torder(t->leaf(k));
            // merge_torder reads the left slot whenever it is set, without looking at nleaf, so
            // nodes without leaves are kept away from it and answer 0.
            if (t->nleaf > 0) merge_torder(t);
            c = t->nleaf > 0 ? t->Torder : 0;
            break;
        default:
            switch (t->op) {
                // These nodes have order 0 whatever lies beneath them, and their leaves are not
                // visited.
                case ops::pointval: case ops::nodexyz: case ops::evalop: case ops::cylspec: case ops::bxposop:
                case ops::byposop: case ops::bzposop:
                    break;
                case ops::fuzzop:
                    c = classify_torder(t->left);
                    break;
                case ops::fuzzdif:
                    classify_torder(t->left);
                    classify_torder(t->right);
                    merge_torder(t);
                    c = t->Torder;
                    break;
                case ops::ifthen: case ops::swageif: case ops::rampif: case ops::floorop: case ops::ceilop:
                case ops::sumop:
                    classify_torder(t->extra);
                    classify_torder(t->left);
                    classify_torder(t->right);
                    merge_torder(t);
                    c = t->Torder;
                    break;
                case ops::function:
                    c = function_walk(t, kTorderWalk, 0);
                    break;
                default:
                    Tree::illegal_op(t, kWho);
            }
            break;
    }
    t->Torder = static_cast<uint8_t>(c);
    return c;
}

int Modifier::torder_of_leaf(Tree* node) {
    switch (node->op) {
        case ops::fargop:
            return recorded_argument(node, kTorderWalk);
        case ops::varble: case ops::globalvar:
            return time_derivatives(node);
        // Already a time derivative by its kind, or counted as one in the case of the Lambda
        // nodes, so the answer is 1 without regard to the derivative slots.
        case ops::vardot: case ops::globaldot: case ops::Rlambda: case ops::Ilambda: case ops::Lambda:
            return 1;
        default:
            return 0;
    }
}

// Takes the maximum and not the sum, for products as well as sums: a factor of order 1 times a
// factor of order 2 has order 2.
void Modifier::merge_torder(Tree* node) {
    TRACE_OWNED("Classifier::merge_torder", thread);
    int c = node->left ? node->left->Torder : 0;
    if (node->nleaf >= 2 && node->right) c = std::max<int>(c, node->right->Torder);
    if (node->nleaf == 3 && node->extra) c = std::max<int>(c, node->extra->Torder);
    node->Torder = static_cast<uint8_t>(c);
}

// ---- space orders ----

int Modifier::classify_xorder(Tree* t) {
    TRACE_OWNED("Classifier::classify_xorder", thread);
    if (!t) return 0;
    check_nesting(t, trace_scope_.context());
    if (t->group > weirdops) Tree::illegal_op(t, kWho);
    if (starts_chain(t)) {
        walk_left_chain(t, binary_link, [this](Tree*& x) { classify_xorder(x); }, [this](Tree* x) { merge_xorder(x); });
        return t->Xorder;
    }
    int c = 0;
    switch (t->group) {
        case leafops:
            switch (t->op) {
                case ops::fargop:
                    c = recorded_argument(t, kXorderWalk);
                    break;
                case ops::varble: case ops::vardot: case ops::globalvar: case ops::globaldot: case ops::varrayref:
                case ops::garrayref: case ops::param: case ops::stageparam:
                    c = space_derivatives(t);
                    break;
                // A jump counts as first order in space, whatever its derivative slots hold.
                case ops::jump:
                    c = 1;
                    break;
                default:
                    break;
            }
            break;
        case unops:
            c = classify_xorder(t->left);
            break;
        case integrops:
            Tree::illegal_op(t, kWho);
        case derivops:
            c = xorder_of_derivative(t);
            break;
        case binops: case complexops: case vectorops:
            for (int k = 1; k <= t->nleaf; ++k) classify_xorder(t->leaf(k));
            if (t->nleaf > 0) merge_xorder(t);
            c = t->nleaf > 0 ? t->Xorder : 0;
            break;
        default:
            switch (t->op) {
                case ops::evalop: case ops::bxposop: case ops::byposop: case ops::bzposop:
                    break;
                case ops::fuzzop:
                    c = classify_xorder(t->left);
                    break;
                case ops::fuzzdif:
                    classify_xorder(t->left);
                    classify_xorder(t->right);
                    merge_xorder(t);
                    c = t->Xorder;
                    break;
                case ops::ifthen: case ops::swageif: case ops::rampif: case ops::floorop: case ops::ceilop:
                    classify_xorder(t->extra);
                    classify_xorder(t->left);
                    classify_xorder(t->right);
                    merge_xorder(t);
                    c = t->Xorder;
                    break;
                case ops::sumop:
                    // The extra leaf alone sets the order of a sum; its left and right leaves are
                    // not visited, whereas the time-order walk merges all three.
                    c = classify_xorder(t->extra);
                    break;
                case ops::function:
                    c = function_walk(t, kXorderWalk, 0);
                    break;
                default:
                    Tree::illegal_op(t, kWho);
            }
            break;
    }
    t->Xorder = static_cast<uint8_t>(c);
    return c;
}

// A derivative adds its own space coordinates to the order of a leaf that depends on
// the unknowns; the derivative of anything else adds none.
int Modifier::xorder_of_derivative(Tree* node) {
    Tree* leaf = node->left;
    int c = classify_xorder(leaf);
    // The space order can be asked for before the RHS walk has run, so a missing class is worked
    // out here. If the leaf still has none, whether the derivative adds to the order cannot be
    // decided and the error is raised.
    if (leaf && leaf->rhsclass == NoRHSclass) classify_rhs(leaf);
    if (!leaf || leaf->rhsclass == NoRHSclass) tree_node_error(node, "UNCLASSIFIABLE EXPRESSION");
    // For a Varex leaf of order 1 under a derivative with space coordinates in dc1 and dc2 the
    // result is 1 + 2 = 3. For a Coordex leaf the derivative adds 0.
    return c + (leaf->rhsclass == Varex ? space_derivatives(node) : 0);
}

void Modifier::merge_xorder(Tree* node) {
    TRACE_OWNED("Classifier::merge_xorder", thread);
    int c = node->left ? node->left->Xorder : 0;
    if (node->nleaf >= 2 && node->right) c = std::max<int>(c, node->right->Xorder);
    if (node->nleaf == 3 && node->extra) c = std::max<int>(c, node->extra->Xorder);
    node->Xorder = static_cast<uint8_t>(c);
}

// ---- value classes ----

int Modifier::classify_value(Tree* t, int basis_class) {
    TRACE_OWNED("Classifier::classify_value", thread);
    if (!t) return Unknown;
    check_nesting(t, trace_scope_.context());
    ValueWalkScope walk(*this);
    if (t->group > weirdops) Tree::illegal_op(t, kWho);
    // A muladdop link is refused before its leaves are looked at.
    auto value_link = [](const Tree* x) { return binary_link(x) && x->op != ops::muladdop; };
    if (value_link(t) && value_link(t->left)) {
        auto leaf = [this, basis_class](Tree*& x) { classify_value(x, basis_class); };
        // Does for one link of the chain what value_of_arithmetic does by recursion, with both
        // leaves already classified, so the two paths must apply the same rules.
        auto merge = [this](Tree* x) {
            x->valclass = static_cast<uint8_t>(arithmetic_class(x, class_of(x->left), class_of(x->right)));
        };
        walk_left_chain(t, value_link, leaf, merge);
        return t->valclass;
    }
    int c = Unknown;
    switch (t->group) {
        case leafops:
            c = value_of_leaf(t, basis_class);
            break;
        case unops: {
            // For arrayix the left leaf is the index, classified for its checks while the result
            // is one element and so Scalar. The square of a Vector is Scalar too, and other unary
            // operators keep the class of their leaf.
            int a = classify_value(t->left, basis_class);
            c = t->op == ops::arrayix || (t->op == ops::square && a == Vector) ? Scalar : a;
            break;
        }
        case binops:
            c = value_of_arithmetic(t, basis_class);
            break;
        case integrops:
            // The walk checks the integrand, but the integral keeps the value class already stored
            // in its node.
            classify_value(t->left, basis_class);
            c = t->valclass;
            break;
        case derivops:
            c = value_of_function_op(t, basis_class);
            break;
        case complexops:
            c = value_of_function_op(t, basis_class);
            break;
        case vectorops:
            c = value_of_vector_op(t, basis_class);
            break;
        default:
            c = value_of_weird_op(t, basis_class);
            break;
    }
    t->valclass = static_cast<uint8_t>(c);
    return c;
}

int Modifier::value_of_leaf(Tree* node, int basis_class) {
    switch (node->op) {
        case ops::varrayref: case ops::garrayref:
            // A leaf node keeps the array's length in the slot a leaf would take.
            return node->nleaf > 0 && node->left ? Scalar : Array;
        case ops::arrayref:
            return Array;
        case ops::matrixref:
            return Matrix;
        case ops::param: case ops::stageparam:
            return value_of_parameter(node, staged_number(node), basis_class);
        case ops::Lambda:
            return run_context().complex_eigenvalue() ? Complex : Scalar;
        case ops::febasis:
            return basis_class;
        case ops::treestring:
            return String;
        case ops::fargop:
            return recorded_argument(node, kValueWalk);
        default:
            return Scalar;
    }
}

// Definitions met again answer from the memory of classified definitions, which lasts
// across walks until a definition changes (value_memo_key), so a definition used many
// times, or by each link of a chain, is classified once.
int Modifier::value_of_parameter(Tree* node, int number, int basis_class) {
    ParameterList& list = parameter_list();
    Tree* definition = list.get(number, region);
    if (!definition) return Unknown;
    auto known = value_memo_.find(definition);
    // An entry packs the basis class above the low byte and the value class in it: basis 1 with
    // class 2 is stored as 258, from which the shift gives back 1 and the mask 2. An entry made
    // for another basis class does not count.
    if (known != value_memo_.end() && (known->second >> 8) == basis_class) return known->second & 0xff;
    OpenDefinitionScope open(*this, node, definition, list[number].name());
    int c = classify_value(definition, basis_class);
    // Written only once the walk has finished, so a definition still being classified finds no
    // finished answer for itself and reaches the recursion check. A new basis class replaces the
    // earlier entry.
    value_memo_[definition] = static_cast<uint16_t>(basis_class << 8 | c);
    return c;
}

int Modifier::value_of_arithmetic(Tree* node, int basis_class) {
    if (node->op == ops::muladdop) Tree::illegal_op(node, kWho);
    int a = classify_value(node->left, basis_class);
    int b = classify_value(node->right, basis_class);
    return arithmetic_class(node, a, b);
}

int Modifier::arithmetic_class(Tree* node, int a, int b) {
    // Starts undefined, so a pair that no table or test below accepts ends in undefined_pair.
    int c = U;
    switch (node->op) {
        case ops::addop: case ops::subop:
            c = table_class(kAddTable, a, b);
            break;
        case ops::mulop:
            c = table_class(kMulTable, a, b);
            break;
        case ops::divop:
            c = table_class(kDivTable, a, b);
            break;
        case ops::powerop:
            if (a == Scalar && b == Scalar) return Scalar;
            // Does not go through the undefined check: for pairs other than two Scalars, with a
            // base that is not Complex, the node keeps the value class it already had.
            return a == Complex ? int{Complex} : int{node->valclass};
        case ops::mulmulop:
            if (a == Scalar && b == Scalar)
                tree_node_error(node, "Version 6 and later allow only ^ as the exponentiation operator.");
            // Here the operator is a matrix product: Matrix by Array gives Array, and Array by
            // Array gives Scalar. Pairs not listed stay undefined.
            if (a == Matrix && b == Matrix) c = Matrix;
            else if (a == Matrix && b == Array) c = Array;
            else if (a == Array && b == Array) c = Scalar;
            else if (a == Tensor && b == Tensor) c = Tensor;
            break;
        case ops::divdivop:
            // Only a Matrix may stand second, and the result has the class of the first leaf.
            if (b == Matrix && (a == Array || a == Matrix)) c = a;
            break;
        default:
            // mod, the two-argument functions, comparisons, logic, gammai, matrixix
            if (a != Scalar || b != Scalar) not_scalar(node);
            return Scalar;
    }
    if (c == U) undefined_pair(node, a, b);
    return c;
}

// Derivative operators and complex functions.
int Modifier::value_of_function_op(Tree* node, int basis_class) {
    switch (node->op) {
        case ops::deriv: case ops::del2:
            return classify_value(node->left, basis_class);
        case ops::grad: {
            int a = classify_value(node->left, basis_class);
            // The gradient raises the class by one rank, from Scalar to Vector and from Vector to
            // Tensor; other classes pass through unchanged.
            return a == Scalar ? Vector : a == Vector ? Tensor : a;
        }
        case ops::vcurl: {
            int a = classify_value(node->left, basis_class);
            return a == Complex || a == CxVector ? CxVector : Vector;
        }
        case ops::vdiv: {
            int a = classify_value(node->left, basis_class);
            // In one dimension the divergence is Scalar whatever the leaf's class, so this test
            // comes before the Tensor case.
            if (a == Vector || run_context().space_dimensions() == 1) return Scalar;
            return a == Tensor ? Vector : a;
        }
        case ops::complex0:
            return Complex;
        case ops::complexval: case ops::cexpop2: case ops::clog2: case ops::csqrtop2:
            // Both leaves are walked so that their own errors are raised and their classes stored,
            // but the classes do not affect the result.
            classify_value(node->left, basis_class);
            classify_value(node->right, basis_class);
            return Complex;
        case ops::cexpop: case ops::conjg: case ops::clogop: case ops::csqrtop:
            if (classify_value(node->left, basis_class) != Complex) Tree::illegal_op(node, kWho);
            return Complex;
        case ops::realpart: case ops::imagpart: case ops::cargop: case ops::cabsop:
            // The leaf must be a complex value; its rewriting into complex form belongs
            // to the complex rules of the simplifier, and its class is the same either way.
            if (classify_value(node->left, basis_class) != Complex) Tree::illegal_op(node, kWho);
            return Scalar;
        case ops::cargop2: case ops::cabs2:
            if (classify_value(node->left, basis_class) != Scalar || classify_value(node->right, basis_class) != Scalar)
                Tree::illegal_op(node, kWho);
            return Scalar;
        default:
            Tree::illegal_op(node, kWho);
    }
}

int Modifier::value_of_vector_op(Tree* node, int basis_class) {
    switch (node->op) {
        case ops::nullvector: case ops::unormop:
            return Vector;
        case ops::vector: case ops::tensor:
            for (int k = 1; k <= node->nleaf; ++k) classify_value(node->leaf(k), basis_class);
            return node->op == ops::vector ? Vector : Tensor;
        case ops::vdot: {
            int a = classify_value(node->left, basis_class);
            int b = classify_value(node->right, basis_class);
            // A literal zero classifies as Scalar and would fail every pair test below, so it is
            // accepted first. A Tensor dotted with it gives Vector, and anything else Scalar.
            if (is(node->right, ops::realzero)) return a == Tensor ? Vector : Scalar;
            if (a == Vector && b == Vector) return Scalar;
            if (a == Vector && b == Tensor) return Vector;
            if (a == Tensor && b == Tensor) return Tensor;
            if (a == Tensor && b == Vector) return Vector;
            Tree::illegal_op(node, kWho);
        }
        case ops::vcross: {
            int a = classify_value(node->left, basis_class);
            int b = classify_value(node->right, basis_class);
            // A literal zero on either side is accepted without regard to the other leaf, since
            // zero itself is Scalar and would not pass as a Vector.
            if (!(a == Vector && b == Vector) && !is(node->left, ops::realzero) && !is(node->right, ops::realzero))
                Tree::illegal_op(node, kWho);
            // With up to two dimensions the cross product has a single component and is Scalar.
            return run_context().space_dimensions() > 2 ? Vector : Scalar;
        }
        case ops::vmul: {
            int a = classify_value(node->left, basis_class);
            int b = classify_value(node->right, basis_class);
            if (a != Vector || b != Vector) undefined_pair(node, a, b);
            return Vector;
        }
        default:
            // lengths, vector and tensor components
            classify_value(node->left, basis_class);
            return Scalar;
    }
}

int Modifier::value_of_weird_op(Tree* node, int basis_class) {
    switch (node->op) {
        case ops::ifthen: case ops::swageif: case ops::rampif: case ops::floorop: case ops::ceilop: {
            // The condition or control value in extra must be Scalar, and both branches must agree
            // exactly: a Scalar branch beside a Vector branch is refused, without widening.
            if (classify_value(node->extra, basis_class) != Scalar) not_scalar(node);
            int a = classify_value(node->left, basis_class);
            int b = classify_value(node->right, basis_class);
            if (a != b) undefined_pair(node, a, b);
            return a;
        }
        case ops::fuzzop:
            return classify_value(node->left, basis_class);
        case ops::fuzzdif: {
            int a = classify_value(node->left, basis_class);
            // Walked for its checks and stored classes; the left leaf alone decides the class of
            // the difference.
            classify_value(node->right, basis_class);
            return a;
        }
        case ops::pointval: case ops::movepoint:
            for (int k = 1; k <= node->nleaf; ++k) {
                Tree* coordinate = node->leaf(k);
                // Coordinates are classified with basis class 0, and an empty slot is passed over,
                // as a point may have fewer than three coordinates.
                if (coordinate && classify_value(coordinate, 0) != Scalar) tree_node_error(node, "Scalar Argument Required");
            }
            return Point;
        case ops::nodexyz: case ops::cubicf: case ops::bxposop: case ops::byposop: case ops::bzposop:
            return Scalar;
        case ops::cubicg:
            return Vector;
        case ops::sumop:
            classify_value(node->left, basis_class);
            classify_value(node->right, basis_class);
            // Just the extra leaf has to be Scalar. The other two are walked so that errors inside
            // them are still raised.
            if (classify_value(node->extra, basis_class) != Scalar) not_scalar(node);
            return Scalar;
        case ops::evalop:
            if (classify_value(node->left, basis_class) != Scalar) not_scalar(node);
            return Scalar;
        case ops::cylspec:
            for (int k = 1; k <= 3; ++k) {
                Tree* point = node->leaf(k);
                // All three slots must hold a pointval node; an empty slot fails this test as
                // well, because is() answers false for null.
                if (!is(point, ops::pointval)) tree_node_error(node, "Cylinder arguments must be points or coordinates");
                classify_value(point, basis_class);
            }
            return Scalar;
        case ops::function:
            return function_walk(node, kValueWalk, 0);
        default:
            Tree::illegal_op(node, kWho);
    }
}

// The tree is printed to the job log before the error is raised, since control does not come back
// from tree_node_error. Without a log the error is raised all the same.
void Modifier::not_scalar(Tree* node) {
    if (FILE* log = thread_log()) Tree::print_tree(node, log, "RESULT IS NOT SCALAR");
    tree_node_error(node, "RESULT IS NOT SCALAR");
}

// Reports the operator and both classes in leaf order, so the message shows which operand came
// first. The log, if there is one, receives the tree and the message before the error is raised.
void Modifier::undefined_pair(Tree* node, int first, int second) {
    FILE* log = thread_log();
    if (log) Tree::print_tree(node, log, "CLASSIFY VALUE REJECTS TREE");
    std::string message = format_text("The %s Operation is undefined for the pair (%s,%s)\n", trap_name(node->op),
                                      value_class_name(first), value_class_name(second));
    if (log) std::fputs(message.c_str(), log);
    tree_node_error(node, message.c_str());
}

// Reads the RHS class stored in the root and starts no walk, so classify_rhs should have run on
// the tree beforehand. A FIT value or an EVAL is ruled out first, whatever its class.
bool Modifier::is_field_value(Tree* tree) {
    TRACE_OWNED("Classifier::is_field_value", thread);
    if (!tree || tree->op == ops::valop || tree->op == ops::evalop) return false;
    // A constant expression counts as a field value only if it holds a regional parameter, in
    // which case its value can differ between regions.
    if (tree->rhsclass == Constex) return find_regional_param(tree);
    // Everything else qualifies except Lamdex expressions and bare global variables or their time
    // derivatives; a sum with a global variable in it is not excluded, because just the root's
    // operator is looked at.
    return !(tree->rhsclass == Lamdex || tree->op == ops::globalvar || tree->op == ops::globaldot);
}
