// The filing of equations into the equation list and the current equation group, the
// integral test of constraints, and the closing checks of a descriptor.
#include "baselib/rt_exception.h"
#include "baselib/trace_stack.h"
#include "language/definition_record.h"
#include "language/modifier.h"
#include "language/parse_context.h"
#include "language/pde_parser_data.h"
#include "language/tree.h"
#include "language/tree_builders.h"
#include "language/tree_ops.h"

namespace {

// The equation kind of a variable: a global variable has a global equation.
int equation_kind_of(const ParseRecord& r, int variable) {
    // The range test comes first because named_variables is 1-based; a number outside it gives a
    // field equation instead of an error.
    if (variable >= 1 && variable <= r.named_variables.count() &&
        r.named_variables[variable].kind == NamedVar::kGlobal)
        return equation_kind::global;
    return equation_kind::field;
}

// Grows the flags on demand and zeroes the new entries so that skipped variables read as
// undefined: with length 2 and variable 5, entries 3 to 5 are cleared and then 5 is set.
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
    // The tree stays as it is unless it holds a divergence and the first gradient found acts
    // directly on this variable; a gradient of a product or of another variable is not rewritten.
    if (!analyzer.find_op(tree, ops::vdiv)) return;
    Tree* gradient = analyzer.find_op(tree, ops::grad);
    if (!gradient || !gradient->left || gradient->left->op != ops::varble || gradient->left->index != variable) return;
    gradient->left = tree_build::deriv_of(gradient->left, kTimeCoordinate);
}

// A variable beyond the current length counts as undefined, so the flags need no sizing before the
// first equation.
bool is_defined(const BVector& flags, int variable) {
    return variable >= 1 && variable <= flags.length() && flags[variable] != 0;
}

}  // namespace

// Sets eqsetindex and eqset as a pair: defeq stamps the index on each equation, and nexteq adds
// the equation to the group through the pointer.
int PDEParserData::open_equation_group(int kind, const TextLoc& loc) {
    ParsedProblem& p = ctx->record().problem;
    int group = p.groups.new_group(kind);
    if (group == 0) loc.parse_error("Too many equation groups");
    eqsetindex = group;
    eqset = &p.groups[group];
    return group;
}

// Files "left = right" as the single tree left - right, checks it, then hands it to defeq. A
// second equation for a variable is refused unless eqrepeat is set.
void PDEParserData::nexteq(int variable, PDEValue& left, PDEValue& right, const TextLoc& loc, int wrap_op,
                           bool copy, bool vector_check) {
    TRACE("PDEParserData::nexteq");
    ParseRecord& r = ctx->record();
    ParsedProblem& p = r.problem;
    if (is_defined(eqdefined, variable) && !eqrepeat)
        loc.parse_error("This Variable already has an associated Equation");
    Tree* a = copy ? Tree::copy_tree(left.tree) : left.tree;
    Tree* b = copy ? Tree::copy_tree(right.tree) : right.tree;
    // Without a copy the new tree takes over both operands, so the values must let go of them or
    // two owners would hold the same nodes.
    if (!copy) left.tree = right.tree = nullptr;
    Tree* tree = Tree::allocate();
    tree->init_at(ops::subop, std::make_shared<const TextLoc>(right.loc));
    tree->left = a;
    tree->right = b;
    if (vector_check && analyzer->classify_value(tree, 0) != vclass::Vector) {
        // The place is copied out before the tree is freed, because tree->where belongs to the
        // node being released.
        TextLoc place = tree->where ? *tree->where : loc;
        Free_Tree(&tree);
        place.parse_error("Using a scalar equation to define a vector variable");
    }
    // The wrapping operator goes around the whole difference, so it applies to both sides of the
    // equation.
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
    // The flag is or-ed in, so a variable with several equations stays time-dependent once one of
    // them is.
    if (variable >= 1 && variable < static_cast<int>(r.variables.size()))
        r.variables[variable].time_dependent |= eqtimedep;
    set_defined(eqdefined, variable);
}

// Both operands of a sum or difference must pass, down to the leaves: the sum of two integrals is
// accepted, while an integral minus a constant, or a null tree, is not.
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
        return is_integral_sum(tree->left) && is_integral_sum(tree->right);
    default:
        return false;
    }
}

void PDEParserData::endup(PDEValue& end_value) {
    TRACE("PDEParserData::endup");
    ParsedProblem& p = ctx->record().problem;
    tcheck(end_value.loc);
    if (!boundaries) end_value.loc.parse_error("No BOUNDARIES Specified");
    // The error points at the loop on top of the stack, the one opened last.
    if (p.loops.count() > 0) p.loops.top().place.parse_error("Unclosed REPEAT loop");
    // Initial time derivatives are read by the time integration only.
    if (p.has_initial_rate.length() > 0 && !ctx->record().time_dependent)
        p.first_rate_place.parse_error("Initial time derivatives are only used in time-dependent problems");
}
