// The filing of equations into the equation list and the current equation group, the
// integral and boundary-position records of the function calls, the integral test of
// constraints, and the closing checks of a descriptor.
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/trace_stack.h"
#include "language/descriptor/definition_record.h"
#include "language/expressions/modifier.h"
#include "language/descriptor/parse_context.h"
#include "language/descriptor/pde_parser_data.h"
#include "language/expressions/tree.h"
#include "language/expressions/tree_builders.h"
#include "language/expressions/tree_ops.h"
#include "solve/formulation/fit_list.h"

namespace {

// The equation kind of a variable: a global variable has a global equation.
int equation_kind_of(const ParseRecord& r, int variable) {
    // A number outside the named variables, such as 0, falls back to a field equation instead of
    // being used as an index.
    if (variable >= 1 && variable <= r.named_variables.count() &&
        r.named_variables[variable].kind == NamedVar::kGlobal)
        return equation_kind::global;
    return equation_kind::field;
}

void set_defined(BVector& flags, int variable) {
    if (flags.length() < variable) {
        int old = flags.length();
        flags.resize(variable, variable);
        for (int i = old + 1; i <= variable; ++i) flags[i] = 0;
    }
    flags[variable] = 1;
}

// A mesh-moving variable's equation div(grad(X)) = ... moves the mesh by the rate of X:
// the first gradient's own leaf X becomes dt(X).
void move_by_rate(Modifier& analyzer, Tree* tree, int variable) {
    if (!analyzer.find_op(tree, ops::vdiv)) return;
    Tree* gradient = analyzer.find_op(tree, ops::grad);
    // The tree is changed only when the leaf under the first gradient is this very variable: in
    // the equation of X, div(grad(u)) stays as it is.
    if (!gradient || !gradient->left || gradient->left->op != ops::varble || gradient->left->index != variable) return;
    gradient->left = tree_build::deriv_of(gradient->left, kTimeCoordinate);
}

// The flags grow only as equations are filed, so a number beyond their end counts as not defined.
bool is_defined(const BVector& flags, int variable) {
    return variable >= 1 && variable <= flags.length() && flags[variable] != 0;
}

}  // namespace

int PDEParserData::open_equation_group(int kind, const TextLoc& loc) {
    ParsedProblem& p = ctx->record().problem;
    int group = p.groups.new_group(kind);
    if (group == 0) loc.parse_error("Too many equation groups");
    eqsetindex = group;
    // The number and the pointer name the same group and must change together: defeq stamps the
    // number into the equation, and nexteq adds to the group through the pointer.
    eqset = &p.groups[group];
    return group;
}

// Turns left = right into one tree, left - right, files it through defeq and joins it to the open
// group, if there is one. Unless eqrepeat is set, a second equation for a variable is refused,
// before any tree is taken from the values.
void PDEParserData::nexteq(int variable, PDEValue& left, PDEValue& right, const TextLoc& loc, int wrap_op,
                           bool copy, bool vector_check) {
    TRACE("PDEParserData::nexteq");
    ParseRecord& r = ctx->record();
    ParsedProblem& p = r.problem;
    if (is_defined(eqdefined, variable) && !eqrepeat)
        loc.parse_error("This Variable already has an associated Equation");
    Tree* a = copy ? Tree::copy_tree(left.tree) : left.tree;
    Tree* b = copy ? Tree::copy_tree(right.tree) : right.tree;
    // Without copy the new tree takes both sides over, so the values let go of them; with copy the
    // values keep theirs and can serve for another equation.
    if (!copy) left.tree = right.tree = nullptr;
    Tree* tree = Tree::allocate();
    tree->init_at(ops::subop, std::make_shared<const TextLoc>(right.loc));
    tree->left = a;
    tree->right = b;
    if (vector_check && analyzer->classify_value(tree, 0) != vclass::Vector) {
        // The place is reached through the tree, so it is copied before the tree is freed; the
        // error needs it afterwards.
        TextLoc place = tree->where ? *tree->where : loc;
        Free_Tree(&tree);
        place.parse_error("Using a scalar equation to define a vector variable");
    }
    // Wrapped after the vector check, which has to see the bare difference.
    if (wrap_op) tree = Tree::new_node(tree, wrap_op);
    ++p.equation_count;
    int equation = p.equations.add(equation_kind_of(r, variable));
    DefinitionRecord* defs = ctx->definitions();
    if (defs && variable >= 1 && variable < static_cast<int>(defs->variables.size()) &&
        defs->variables[variable].moving_coordinate)
        move_by_rate(*analyzer, tree, variable);
    defeq(tree, variable, equation);
    if (eqset) static_cast<EquationGroup*>(eqset)->add(variable, equation, eqtimedep);
    set_defined(eqdefined, variable);
}

void PDEParserData::defeq(Tree* tree, int variable, int equation) {
    ParseRecord& r = ctx->record();
    ParsedProblem& p = r.problem;
    p.equations.set_tree(equation, tree);
    Equation& e = p.equations[equation];
    e.variable = variable;
    e.group = eqsetindex;
    e.time_dependent = eqtimedep;
    // Or-ed in, so a variable that has one time-dependent equation stays marked when a steady one
    // follows.
    if (variable >= 1 && variable < static_cast<int>(r.variables.size()))
        r.variables[variable].time_dependent |= eqtimedep;
    set_defined(eqdefined, variable);
}

namespace {

// The first node of the operator in the tree, without looking into definitions, or
// null. Only the slots up to nleaf hold leaves: a constant keeps its value there.
const Tree* node_of(const Tree* tree, int op) {
    if (!tree) return nullptr;
    // The node itself is tested before its leaves, so of nested matches the outermost is returned.
    if (tree->op == op) return tree;
    for (int k = 1; k <= tree->nleaf; ++k)
        if (const Tree* found = node_of(tree->leaf(k), op)) return found;
    return nullptr;
}

struct RecordKey {
    int selector = 0;
    BStringVector names;
};

// The common steps of the integral records: the prepared integrand interned under the
// key, the record's place and argument flag, and the leaf in the value.
int intern_integral(PDEParserData& d, PDEValue& value, Tree* integrand, const TextLoc& integrand_place,
                           const RecordKey& key, int op, const TextLoc& selector_place) {
    DefinitionRecord* defs = d.ctx ? d.ctx->definitions() : nullptr;
    if (!defs) {
        // The integrand belongs to this function from the start, so it is freed before raising,
        // here and in the handler below.
        Free_Tree(&integrand);
        exec_error("Integrals need the run's definition record");
    }
    try {
        uint8_t changed = 0;
        // This step may put another root into integrand. The handler frees through the same
        // variable and so frees the tree that is current.
        d.analyzer->simplify_in_place(integrand, changed);
        d.analyzer->classify_rhs(integrand);
        d.analyzer->classify_value(integrand, vclass::Scalar);
    } catch (...) {
        Free_Tree(&integrand);
        throw;
    }
    // Read before the integrand goes to find_named_list; from there on the code works with the
    // record.
    bool uses_arguments = node_of(integrand, ops::fargop) != nullptr;
    FitList& fits = defs->fits;
    int index = fits.find_named_list(integrand, key.selector, key.names, op);
    Fit& fit = fits[index];
    fit.selector_place = selector_place;
    // The flag is raised here but not reset, as one record can serve several calls.
    if (uses_arguments) fit.uses_arguments = 1;
    Tree* leaf = Tree::allocate();
    leaf->init_at(op, std::make_shared<const TextLoc>(integrand_place));
    leaf->index = index;
    value.tree = leaf;
    return index;
}

}  // namespace

int PDEParserData::make_integral_is(PDEValue& value, Tree* integrand, const TextLoc& integrand_place, int selector,
                                    const BString* name, int op, const TextLoc& selector_place) {
    TRACE("PDEParserData::make_integral_is");
    RecordKey key;
    key.selector = selector;
    key.names.create(0, 1);
    if (name) key.names.push(*name);
    int index = intern_integral(*this, value, integrand, integrand_place, key, op, selector_place);
    // An EDGE_DISTANCE inside the integrand measures from the integral's boundary when
    // it was given none of its own.
    FitList& fits = ctx->definitions()->fits;
    // The expression is read back from the record, because the integrand has been handed over.
    // Without a name there is no boundary to pass on, so the search is skipped. It stops at the
    // first EDGE_DISTANCE it meets.
    const Tree* edge = name ? node_of(fits[index].expression, ops::Edgedistop) : nullptr;
    if (edge && edge->index >= 1 && edge->index <= fits.count()) {
        Fit& measured = fits[edge->index];
        if (measured.names.length() == 0) {
            measured.names.push(*name);
            measured.names_used.resize(measured.names.length() + 1, 0);
        }
    }
    return index;
}

int PDEParserData::make_integral_ss(PDEValue& value, Tree* integrand, const TextLoc& integrand_place,
                                    const BString& first, const BString& second, int op,
                                    const TextLoc& selector_place) {
    TRACE("PDEParserData::make_integral_ss");
    // The selector stays 0 here; the integrand, the two names and the operator are what the record
    // is looked up by.
    RecordKey key;
    key.names.create(0, 2);
    key.names.push(first);
    key.names.push(second);
    return intern_integral(*this, value, integrand, integrand_place, key, op, selector_place);
}

int PDEParserData::make_integral_sss(PDEValue& value, Tree* integrand, const TextLoc& integrand_place,
                                     const BString& first, const BString& second, const BString& third, int op,
                                     const TextLoc& selector_place) {
    TRACE("PDEParserData::make_integral_sss");
    RecordKey key;
    key.names.create(0, 3);
    key.names.push(first);
    key.names.push(second);
    key.names.push(third);
    return intern_integral(*this, value, integrand, integrand_place, key, op, selector_place);
}

void PDEParserData::make_posop(PDEValue& value, const BString* function_name, PDEValue& text, FitList& list,
                               Tree* point, int op) {
    TRACE("PDEParserData::make_posop");
    // The record has no expression and selector 0, so the name and the operator are what it is
    // looked up by. The leaf made below refers to it by number.
    int index = list.find_named(nullptr, 0, text.text, op);
    list[index].selector_place = text.loc;
    Tree* leaf = Tree::allocate();
    leaf->init_at(op, std::make_shared<const TextLoc>(text.loc));
    leaf->index = index;
    leaf->refname = function_name;
    leaf->left = point;
    // Walks such as node_of go by nleaf, so it has to be 0 when there is no point.
    leaf->nleaf = point ? 1 : 0;
    value.tree = leaf;
    text.text = "";
}

bool PDEParserData::is_integral_sum(const Tree* tree) {
    if (!tree) return false;
    switch (tree->op) {
    case ops::areaint:
    case ops::volint:
    case ops::surfint:
    case ops::bdryint:
        return true;
    case ops::addop:
    case ops::subop:
        // Both sides have to pass: surfint - (volint + bdryint) is accepted, while volint + 1 is
        // not, since a constant is no integral.
        return is_integral_sum(tree->left) && is_integral_sum(tree->right);
    default:
        return false;
    }
}

// A failed check raises, so a descriptor with several errors reports the first one in the order
// below.
void PDEParserData::endup(PDEValue& end_value) {
    TRACE("PDEParserData::endup");
    ParsedProblem& p = ctx->record().problem;
    tcheck(end_value.loc);
    if (!boundaries) end_value.loc.parse_error("No BOUNDARIES Specified");
    // The top entry is the loop opened last, so with several loops open the error points at the
    // innermost.
    if (p.loops.count() > 0) p.loops.top().place.parse_error("Unclosed REPEAT loop");
    // Initial time derivatives are read by the time integration only.
    if (p.has_initial_rate.length() > 0 && !ctx->record().time_dependent)
        p.first_rate_place.parse_error("Initial time derivatives are only used in time-dependent problems");
}
