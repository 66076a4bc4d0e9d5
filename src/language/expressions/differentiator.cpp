// Symbolic differentiation: the derivative of a tree with respect to a space
// coordinate (selector 1 to 3), time (6) or variable v (-v). Nodes that cannot be
// differentiated symbolically (variables, tables, FIT values, the basis) keep pending
// derivatives in dc1 to dc3 and du1, which the evaluator applies. Every result is
// simplified.
//
// Each rule reads the node it differentiates and builds its derivative from copies;
// differentiate frees the node afterwards, and holds every piece it builds until the
// result is whole, so that the tree given is consumed even when an error is raised.
#include <utility>

#include "baselib/runtime/trace_stack.h"
#include "language/expressions/analysis_context.h"
#include "language/expressions/coordinate_metric.h"
#include "language/expressions/modifier.h"
#include "language/expressions/modifier_scopes.h"
#include "language/expressions/parameters.h"
#include "language/expressions/tree.h"
#include "language/expressions/tree_builders.h"
#include "language/expressions/tree_errors.h"

using namespace tree_build;

namespace {

constexpr const char* kWho = "Expression Differentiator";
// Table argument codes 4 + v stand for variable v.
constexpr int kTableVariableBase = 4;
// This is 2/sqrt(pi), the constant factor in the derivative of the error function: D erf(u) =
// 2/sqrt(pi)*exp(-Sqr(u))*Du.
constexpr double kTwoOverRootPi = 1.1283791670955126;
// This is 1/ln(10). It turns the natural logarithm rule Du/u into the base 10 rule.
constexpr double kInverseLn10 = 0.43429448190325176;
// The slope of the smooth step Fuzz at 0: 1/A for the fuzz range 10.
constexpr double kFuzzSteepness = 3.0765855219587928;
// The clamped step (index 0) has its derivative spread over a band eight times narrower.
constexpr double kClampedFuzzScale = 8;

// Selector 0 is neither a variable nor a coordinate, so the rules that can meet it test for it
// separately.
bool is_variable_selector(int s) { return s < 0; }
// Time (6) passes this test as well. A rule that holds for the three space coordinates alone must
// also check s <= 3, as the coordop rule does.
bool is_coordinate_selector(int s) { return s >= 1; }

// The error of an operator without a derivative rule, at the node's place; the node
// is freed first.
[[noreturn]] void cannot_differentiate(Tree* node) {
    // The place and the operator are saved first, because the message needs them after the node is
    // gone. Callers pass copy(t) when the node at hand still belongs to differentiate, which frees
    // it itself; a tree the caller built and owns is passed directly.
    Tree place;
    place.where = node->where;
    place.op = node->op;
    Free_Tree(&node);
    tree_node_error(&place, "Can't Differentiate This Function");
}

Tree* zero_at(const Tree* t) { return real(0, t); }

// Whether a value of the RHS class can change with the selector: by a variable only
// one that depends on the unknowns, by a coordinate or time also one that depends on
// the coordinates.
bool element_varies(int rhs, int s) {
    if (is_variable_selector(s)) return rhs == Varex;
    return rhs == Coordex || rhs == Varex;
}

// A copy of the node with its pending derivatives, over copies of its leaves.
Tree* tagged_copy(const Tree* t) { return copy(t); }

}  // namespace

// ---- entry points ----

Tree* Modifier::differentiate(Tree* t, int s) {
    TRACE_OWNED("Differentiator::differentiate", thread);
    if (!t) return t;
    check_nesting(t, trace_scope_.context());
    RecursionDepthScope nesting(depth);
    // From here the given tree is freed on every way out. The rules therefore only read it, and
    // must return neither the node nor one of its subtrees, only new nodes and copies.
    Held node(t);
    Held result(differ_node(t, s));
    // The source can go before the simplification, since the result shares nothing with it.
    node.reset();
    // simplify_in_place works through the reference and may put another root into raw, while
    // result still holds the pointer from before. That is why both exits below release result
    // without freeing through it and use raw instead.
    Tree* raw = result.get();
    uint8_t scratch = 0;
    // The slot keeps the whole tree while it is simplified, so it can be freed on an error.
    try {
        simplify_in_place(raw, scratch);
    } catch (...) {
        result.release();
        Free_Tree(&raw);
        throw;
    }
    result.release();
    return raw;
}

// The derivative of a copy of t; t stays with the caller.
Tree* Modifier::differ_copy(const Tree* t, int s) { return differentiate(copy(t), s); }

// Chooses the rule by operator group. The node is only borrowed: the rules return a new tree that
// is not yet simplified as a whole, and differentiate does the simplifying and the freeing.
Tree* Modifier::differ_node(Tree* t, int s) {
    switch (t->group) {
        case leafops: return differ_leafop(t, s);
        case unops: return differ_unop(t, s);
        case binops: return differ_binop(t, s);
        case integrops: {
            Tree* result = Tree::copy_node(t);
            // The derivative is taken under the integral: the integral node is repeated with its
            // own settings and gets the derivative of the integrand as its operand.
            result->left = differ_copy(t->left, s);
            return result;
        }
        case derivops: {
            if (t->op != ops::deriv) cannot_differentiate(copy(t));
            Held inner(copy(t->left));
            // The pending derivatives are carried out before the new one, oldest first. tag_deriv
            // puts the newest in dc1, so the order is dc3, dc2, dc1.
            for (int c : {t->dc3, t->dc2, t->dc1})
                if (c) inner.reset(differentiate(inner.release(), c));
            return differentiate(inner.release(), s);
        }
        case complexops: return differ_complex(t, s);
        case vectorops: return differ_vector(t, s);
        case weirdops: return differ_special(t, s);
        default: cannot_differentiate(copy(t));
    }
}

// Records one more pending derivative on a node in place. A variable goes to du1, which has room
// for one; coordinates and time share dc1 to dc3, which have room for three. One too many raises
// an internal error rather than losing a derivative. Callers leave out selector 0 where it can
// occur, because it would land in the variable branch.
void Modifier::tag_deriv(Tree* x, int s) {
    TRACE_OWNED("Differentiator::tag_deriv", thread);
    if (s < 1) {
        if (x->du1) tree_internal_error("TOO MANY DERIVATIVES");
        x->du1 = static_cast<uint8_t>(-s);
        return;
    }
    if (x->dc1 && x->dc2 && x->dc3) tree_internal_error("TOO MANY DERIVATIVES");
    // The older entries move up before dc1 is overwritten, highest first, so that none is lost.
    // With dc1 = 1 and dc2 = 2, tagging with 3 gives dc3 = 2, dc2 = 1, dc1 = 3.
    if (x->dc2) x->dc3 = x->dc2;
    if (x->dc1) x->dc2 = x->dc1;
    x->dc1 = static_cast<uint8_t>(s);
}

// Carries out the deriv nodes of a tree from the root down and returns the new root; the tree
// given is consumed. A deriv node over a fargop operand stays as it is, and the walk goes on into
// its leaves.
Tree* Modifier::differ_tree(Tree* t) {
    TRACE_OWNED("Differentiator::differ_tree", thread);
    if (!t) return t;
    check_nesting(t, trace_scope_.context());
    RecursionDepthScope nesting(depth);
    // A derivative of a product keeps a copy of an inner deriv node as a factor, which
    // can come out as the new root: the replacement repeats until the root is resolved.
    while (t && t->op == ops::deriv && !is(t->left, ops::fargop)) {
        // The operand differentiated by dc3, dc2 and dc1 (each when set), then by the
        // variable du1.
        int selectors[4] = {t->dc3, t->dc2, t->dc1, t->du1 ? -static_cast<int>(t->du1) : 0};
        // The selectors were collected beforehand because only the operand is kept from here on.
        // With dc2 = 2, dc1 = 1 and du1 = 3 the list is 0, 2, 1, -3: the operand is differentiated
        // by coordinate 2, then by coordinate 1, then by variable 3, and the 0 is skipped.
        Tree* inner = Tree::select_leaf(t, 1);
        for (int s : selectors)
            if (s) inner = differentiate(inner, s);
        t = inner;
    }
    if (!t) return t;
    // The leaves come after the root, so deriv nodes that the differentiation above copied into
    // the new tree are resolved too.
    for (int k = 1; k <= t->nleaf; ++k) t->leaf(k) = differ_tree(t->leaf(k));
    return t;
}

// Builds the vector of the three coordinate derivatives of f, which stays with the caller. Each
// component is held until all three exist, because a later one can still raise an error. The new
// vector is classified here, since differentiate does not see it as a whole.
Tree* Modifier::gradient3(const Tree* f) {
    TRACE_OWNED("Differentiator::gradient3", thread);
    Held d1(differ_copy(f, 1));
    Held d2(differ_copy(f, 2));
    Held d3(differ_copy(f, 3));
    Tree* v = vector_of(d1.release(), d2.release(), d3.release(), f);
    classify_rhs(v);
    classify_value(v, vclass::Scalar);
    return v;
}

// Builds the second derivatives from a gradient g, using its first two components only: D1 of the
// first, D2 of the first, D2 of the second. The mixed derivative appears once. For f = Sqr(x)*y
// the gradient starts with 2*x*y, Sqr(x), and the result is (2*y, 2*x, 0).
Tree* Modifier::curvature3(const Tree* g) {
    TRACE_OWNED("Differentiator::curvature3", thread);
    Held xx(differ_copy(g->left, 1));
    Held xy(differ_copy(g->left, 2));
    Held yy(differ_copy(g->right, 2));
    Tree* v = vector_of(xx.release(), xy.release(), yy.release(), g);
    classify_rhs(v);
    classify_value(v, vclass::Scalar);
    return v;
}

// ---- leaves ----

Tree* Modifier::differ_leafop(Tree* x, int s) {
    TRACE_OWNED("Differentiator::differ_leafop", thread);
    const AnalysisContext& run = run_context();
    // Postpones the derivative: the result is the same leaf with s added to its pending ones.
    // Selector 0 gives a plain copy.
    auto tag = [&]() {
        Held t(tagged_copy(x));
        if (s != 0) tag_deriv(t.get(), s);
        return t.release();
    };
    switch (x->op) {
        case ops::coordop:
            // Equality is tested before the range, so a coordinate node whose index equals a
            // selector above 3 still gives 1.
            if (x->index == s) return real(1, x);
            if (!is_coordinate_selector(s) || s > 3) return zero_at(x);
            // Only the radius (4) and the angle (5) depend on other coordinates. The remaining
            // ones are independent of each other and give 0.
            if (x->index == 4) return differ_radius(x, s);
            if (x->index == 5) return differ_angle(x, s);
            return zero_at(x);
        case ops::varble: case ops::vardot: case ops::jump:
            if (is_variable_selector(s)) {
                // Variables are independent of each other: the derivative of variable 2 by
                // variable 3 is 0, whatever space derivatives are pending on it.
                if (x->index != -s) return zero_at(x);
                // The basis function carries the variable's space derivatives.
                Tree* basis = leaf_op(ops::febasis, x);
                basis->index = run.variable_basis(-s);
                basis->dc1 = x->dc1;
                basis->dc2 = x->dc2;
                basis->dc3 = x->dc3;
                // A time derivative of the variable depends on the unknown through the basis
                // function times the dotwate factor.
                if (x->op == ops::vardot) return mul(basis, leaf_op(ops::dotwate, x));
                return basis;
            }
            // By a coordinate or by time the variable stays in the tree and the selector joins its
            // pending derivatives.
            return tag();
        case ops::globalvar: case ops::globaldot:
            // A global variable has one value for the whole domain, so its derivative by itself is
            // 1 and not a basis function, and by a space coordinate it is 0. Only its time
            // derivative stays pending.
            if (is_variable_selector(s) && x->index == -s)
                return x->op == ops::globaldot ? mul(real(1, x), leaf_op(ops::dotwate, x)) : real(1, x);
            if (s == kTimeCoordinate) return tag();
            return zero_at(x);
        case ops::undef: case ops::realzero: case ops::realval: case ops::oldvarble: case ops::arrayref:
        case ops::matrixref: case ops::stageval: case ops::voljac: case ops::Rlambda: case ops::Ilambda:
        case ops::treestring: case ops::globalmin: case ops::globalmax: case ops::gminspot: case ops::gmaxspot:
        case ops::timemin: case ops::timemax: case ops::tminspot: case ops::tmaxspot: case ops::jelem:
        case ops::sumvar: case ops::scalesize: case ops::cellsize: case ops::celldx2: case ops::celldy2:
        case ops::celldz2: case ops::unormx: case ops::unormy: case ops::unormz: case ops::unitx: case ops::unity:
        case ops::unitz:
            // These leaves count as constants for every selector, coordinates and time included.
            return zero_at(x);
        case ops::param: {
            const ParameterList* list = run.parameters();
            // A parameter has to be expanded into its definition before it gets here. The
            // exception is one in the list marked no_expand, which counts as a constant; the index
            // is checked against the list before it is used.
            if (list && x->index >= 1 && x->index <= list->count() && (*list)[x->index].no_expand) return zero_at(x);
            Tree::illegal_op(x, kWho);
        }
        case ops::stageparam:
            Tree::illegal_op(x, kWho);
        case ops::febasis:
            // The basis function comes out of a differentiation by a variable and does not itself
            // depend on the unknowns. Here it accepts coordinates and time only, as further
            // pending derivatives.
            if (s <= 0) tree_internal_error("BASIS.U");
            return tag();
        case ops::tableval: return differ_table(x, s);
        case ops::xferval:
            // These values depend on neither time nor the unknowns; a space derivative is left
            // pending.
            if (s == kTimeCoordinate || is_variable_selector(s)) return zero_at(x);
            return tag();
        case ops::fitfun: case ops::SAVE: case ops::LUMP:
            if (is_variable_selector(s)) return zero_at(x);
            return tag();
        case ops::volint: case ops::surfint: case ops::bdryint: {
            // An integral that does not cover the current region has no derivative there.
            if (!run.integral_covers_region(x->index, region)) return zero_at(x);
            // differ_fit is called even when the expanded form below is returned instead, because
            // it also stores the derivative of the defining tree for this region. Its own result
            // is then simply freed.
            Held derivative(differ_fit(x, s));
            if (!run.integral_expansion()) return derivative.release();
            const Tree* integrand = run.fit_region_tree(x->index, region, 0);
            Tree* inner = integrand ? differ_copy(integrand, s) : zero_at(x);
            // Written out, the derivative is a new integral over the differentiated integrand:
            // volint becomes integral, surfint and bdryint become bintegral. The index is carried
            // over so that the node still refers to the same integral.
            Tree* integral = at(unary(x->op == ops::volint ? ops::integral : ops::bintegral, inner), x);
            integral->index = x->index;
            return integral;
        }
        case ops::timeint: {
            // The time derivative of a time integral is its integrand, so a copy of that is the
            // whole answer. Every other selector gives 0.
            if (s != kTimeCoordinate) return zero_at(x);
            const Tree* integrand = run.fit_region_tree(x->index, region, 0);
            return integrand ? copy(integrand) : zero_at(x);
        }
        case ops::valop: return differ_fit(x, s);
        case ops::Edgedistop:
            // The derivatives along the first two coordinates are the normal turned by a quarter
            // turn, which is the unit tangent: the normal (1, 0) gives (0, 1).
            if (s == 1) return neg(leaf_op(ops::unormy, x));
            if (s == 2) return leaf_op(ops::unormx, x);
            if (s == 3) return leaf_op(ops::utanz, x);
            return zero_at(x);
        default:
            cannot_differentiate(copy(x));
    }
}

// The radius R about the cylinder axis: y/R, z/R (axis X) or x/R, z/R (axis Y).
Tree* Modifier::differ_radius(const Tree* x, int s) {
    int axis = metric().axis;
    if (axis != 1 && axis != 2) cannot_differentiate(copy(x));
    if (s == axis) return zero_at(x);
    // With axis X and the point y = 3, z = 4 the radius is 5, and the derivatives are 3/5 along y
    // and 4/5 along z.
    return quo(coordinate(s, x), coordinate(4, x));
}

// The angle about the cylinder axis: -(z/Sqr(R)) along the other plane coordinate,
// that coordinate over Sqr(R) along z.
Tree* Modifier::differ_angle(const Tree* x, int s) {
    // The axis decides which coordinate pairs with z, so without an axis of 1 or 2 there is no
    // rule. With axis X, y = 3 and z = 4 the results are -4/25 along y and 3/25 along z.
    int axis = metric().axis;
    if (axis != 1 && axis != 2) cannot_differentiate(copy(x));
    if (s == axis) return zero_at(x);
    int other = axis == 1 ? 2 : 1;
    if (s == other) return neg(quo(coordinate(3, x), unary(ops::square, coordinate(4, x))));
    return quo(coordinate(other, x), unary(ops::square, coordinate(4, x)));
}

// Chain rule over the arguments of a table: the sum over k of the table differentiated by argument
// k, times the derivative of that argument by s. For T(x, y) and selector 1 this is T tagged 1
// times 1 plus T tagged 2 times 0, which simplifies to the first factor.
Tree* Modifier::differ_table(const Tree* t, int s) {
    TRACE_OWNED("Differentiator::differ_table", thread);
    // A table node carries at most two derivatives; the next one is taken as 0.
    if (t->dc2) return zero_at(t);
    const ParameterList& list = parameter_list();
    Held sum;
    for (int k = 1; k <= kTableArguments; ++k) {
        int code = list.table_code(t->index, k);
        if (code == 0) continue;
        Held factor(differ_table_arg(code, s, t));
        Tree* tagged = copy(t);
        // On a table node dc1 and dc2 hold argument numbers, not coordinate selectors, and the
        // later derivative goes into dc2. tag_deriv must not be used here: it would shift the
        // entries and store s itself.
        if (tagged->dc1) tagged->dc2 = static_cast<uint8_t>(k);
        else tagged->dc1 = static_cast<uint8_t>(k);
        Tree* term = mul(tagged, factor.release());
        sum.reset(sum ? add(sum.release(), term) : term);
    }
    return sum ? sum.release() : zero_at(t);
}

// The derivative of one table argument by s. The code says what the argument is: a parameter, a
// variable or a coordinate.
Tree* Modifier::differ_table_arg(int code, int s, const Tree* place) {
    TRACE_OWNED("Differentiator::differ_table_arg", thread);
    if (code > kTableParameterBase) {
        // An argument given by a parameter varies as its definition in the current region does.
        // The definition is copied and its own parameters are expanded first, because a param leaf
        // would raise an error in differentiate. Deriv nodes left in the result are then carried
        // out, and the tree is simplified again.
        const Tree* definition = parameter_list().get(code - kTableParameterBase, region);
        if (!definition) return zero_at(place);
        Held expanded(copy_params(copy(definition)));
        Tree* d = differentiate(expanded.release(), s);
        d = differ_tree(d);
        uint8_t scratch = 0;
        simplify_in_place(d, scratch);
        return d;
    }
    if (is_variable_selector(s)) {
        int v = -s;
        // Only the argument that is variable v itself depends on it. For variable 2 that is code
        // 6.
        if (code != kTableVariableBase + v) return zero_at(place);
        const AnalysisContext& run = run_context();
        // The run decides whether the derivative of the argument by its variable is 1 or the
        // current basis function.
        if (run.table_argument_unit(v)) return real(1, place);
        Tree* basis = leaf_op(ops::febasis, place);
        basis->index = run.current_basis();
        return basis;
    }
    if (s == 0) return zero_at(place);
    return real(code == s ? 1 : 0, place);
}

// Differentiates the tree that defines the value in this region and hands it to the run under
// index, region and s. The node itself comes back only with a pending derivative, which refers to
// what was stored.
Tree* Modifier::differ_fit(const Tree* x, int s) {
    TRACE_OWNED("Differentiator::differ_fit", thread);
    const AnalysisContext& run = run_context();
    const Tree* defining = run.fit_region_tree(x->index, region, 0);
    Held derivative(defining ? differ_copy(defining, s) : zero_at(x));
    classify_rhs(derivative.get());
    classify_value(derivative.get(), vclass::Scalar);
    // This is read while the derivative is still held, because the store below takes it over. The
    // derivative is stored even when it is 0, and only then is the node replaced by 0.
    bool zero = is(derivative.get(), ops::realzero);
    Held tagged(copy(x));
    // Tagging can raise an error, so it comes before the store, while both trees are still held.
    if (s != 0) tag_deriv(tagged.get(), s);
    run.store_fit_derivative(x->index, region, s, derivative.release());
    if (zero) return zero_at(x);
    return tagged.release();
}

// ---- one-operand operators ----

Tree* Modifier::differ_unop(Tree* t, int s) {
    TRACE_OWNED("Differentiator::differ_unop", thread);
    // Works in two passes. The first switch settles the operators that need no operand derivative
    // and refuses those without a rule; the second applies the chain rule to the ones that remain,
    // and each of its branches uses or frees du exactly once. An operator added here needs an
    // entry in both.
    const Tree* u = t->left;
    auto U = [&]() { return copy(u); };
    auto fn = [&](int op) { return at(unary(op, copy(u)), t); };
    switch (t->op) {
        case ops::round: case ops::signop: case ops::ustepf:
            // Step-like functions are flat between their jumps, and the jumps themselves are left
            // out.
            return zero_at(t);
        case ops::arrayix:
            // Left in the tree, an element whose index is not a constant (in a SUM
            // too long, or with limits too loose, to be written out) takes the class
            // of its whole ARRAY. Its derivative is 0 only when no element varies
            // with the selector: 0 otherwise would drop the term from the Jacobian
            // without a word.
            if (element_varies(classify_rhs(t), s)) cannot_differentiate(copy(t));
            return zero_at(t);
        case ops::gamma: case ops::eifun: case ops::expint: {
            // There is no rule for these functions, so they pass only with an operand that is
            // constant throughout. The class is worked out on a copy to leave the node as it was.
            Held operand(copy(u));
            if (operand->rhsclass == NoRHSclass) classify_rhs(operand.get());
            if (operand->rhsclass == Constex) return zero_at(t);
            cannot_differentiate(copy(t));
        }
        case ops::passive:
            // A passive term is constant for the variables and so adds nothing to the Jacobian. By
            // coordinates and time it is differentiated as usual and stays passive.
            if (!is_coordinate_selector(s)) return zero_at(t);
            break;
        case ops::negateop: case ops::lognot: case ops::intpower: case ops::square: case ops::sqrt: case ops::abs:
        case ops::asinop: case ops::acosop: case ops::atanop: case ops::sinop: case ops::cosop: case ops::tanop:
        case ops::tanhop: case ops::sinhop: case ops::coshop: case ops::sechop: case ops::cothhop: case ops::cschop:
        case ops::besjop: case ops::besyop: case ops::besiop: case ops::beskop: case ops::erfop: case ops::erfcop:
        case ops::expop: case ops::logop: case ops::log10op: case ops::recipop:
            break;
        default:
            cannot_differentiate(copy(t));
    }
    Tree* du = differ_copy(u, s);
    switch (t->op) {
        case ops::negateop: return neg(du);
        case ops::lognot: return at(unary(ops::lognot, du), t);
        case ops::passive: return at(unary(ops::passive, du), t);
        case ops::intpower: {
            int n = t->index;
            if (n == 0) {
                Free_Tree(&du);
                return zero_at(t);
            }
            if (n == 1) return du;
            // u to the power n gives n*(u to the power n-1)*Du. The lower power is written in its
            // simplest form: u for n = 2, Sqr(u) for n = 3, and an intpower node otherwise, for
            // example power 4 from n = 5.
            Tree* lower = n == 2 ? U() : n == 3 ? fn(ops::square) : at(Tree::new_node_index(U(), ops::intpower, n - 1), t);
            return mul(real(n, t), mul(lower, du));
        }
        case ops::square: return mul(real(2, t), mul(U(), du));
        case ops::sqrt: return mul(real(0.5, t), quo(du, fn(ops::sqrt)));
        // At u = 0 the result follows whatever the sign operator gives there.
        case ops::abs: return mul(fn(ops::signop), du);
        case ops::asinop: return quo(du, unary(ops::sqrt, sub(real(1, t), unary(ops::square, U()))));
        case ops::acosop: return neg(quo(du, unary(ops::sqrt, sub(real(1, t), unary(ops::square, U())))));
        case ops::atanop: return quo(du, add(real(1, t), unary(ops::square, U())));
        case ops::sinop: return mul(fn(ops::cosop), du);
        case ops::cosop: return mul(neg(fn(ops::sinop)), du);
        case ops::tanop: return quo(du, unary(ops::square, fn(ops::cosop)));
        case ops::tanhop: return quo(du, unary(ops::square, fn(ops::coshop)));
        case ops::sinhop: return mul(fn(ops::coshop), du);
        case ops::coshop: return mul(fn(ops::sinhop), du);
        // Written with sinh and cosh only: D sech(u) = -sinh(u)*Du/Sqr(cosh(u)). The cosech rule
        // below swaps the two functions.
        case ops::sechop: return mul(neg(fn(ops::sinhop)), quo(du, unary(ops::square, fn(ops::coshop))));
        case ops::cothhop: return neg(quo(du, unary(ops::square, fn(ops::sinhop))));
        case ops::cschop: return mul(neg(fn(ops::coshop)), quo(du, unary(ops::square, fn(ops::sinhop))));
        case ops::besjop: case ops::besyop: case ops::besiop: case ops::beskop: {
            int n = t->index;
            Tree* own = at(Tree::new_node_index(U(), t->op, n), t);
            Tree* next = at(Tree::new_node_index(U(), t->op, n + 1), t);
            Tree* first = mul(quo(real(n, t), U()), own);
            Tree* bracket = t->op == ops::besiop ? add(first, next) : sub(first, next);
            return mul(du, bracket);
        }
        case ops::erfop: case ops::erfcop: {
            Tree* d = mul(du, mul(real(kTwoOverRootPi, t), unary(ops::expop, neg(unary(ops::square, U())))));
            return t->op == ops::erfop ? d : neg(d);
        }
        case ops::expop: return mul(fn(ops::expop), du);
        case ops::logop: return quo(du, U());
        case ops::log10op: return mul(real(kInverseLn10, t), quo(du, U()));
        default:   // recipop
            return neg(quo(du, unary(ops::square, U())));
    }
}

// ---- two-operand operators ----

Tree* Modifier::differ_binop(Tree* t, int s) {
    TRACE_OWNED("Differentiator::differ_binop", thread);
    const Tree* a = t->left;
    const Tree* b = t->right;
    auto A = [&]() { return copy(a); };
    auto B = [&]() { return copy(b); };
    switch (t->op) {
        case ops::addop: case ops::subop: case ops::mulop: case ops::divop: case ops::modop: case ops::powerop:
        case ops::atan2op: case ops::atan2piop: case ops::minop: case ops::maxop: case ops::urampf:
        case ops::upulsef:
            break;
        default:
            cannot_differentiate(copy(t));
    }
    // The rule differentiates the quotient a/(a-b) as a tree of its own and guards it with two
    // conditions, so it returns before the separate derivatives of a and b are built.
    if (t->op == ops::urampf) {
        // IF a < 0 THEN 0 ELSE (IF b < 0 THEN D(a/(a-b)) ELSE 0)
        Tree* inner_d = differentiate(quo(A(), sub(A(), B())), s);
        Tree* inner = tri_node(ops::ifthen, inner_d, zero_at(t), binary(ops::ltnop, B(), zero_at(t)), t);
        return tri_node(ops::ifthen, zero_at(t), inner, binary(ops::ltnop, A(), zero_at(t)), t);
    }
    Held da(differ_copy(a, s));
    Held db(differ_copy(b, s));
    switch (t->op) {
        case ops::addop: return add(da.release(), db.release());
        case ops::subop: return sub(da.release(), db.release());
        case ops::mulop: return add(mul(A(), db.release()), mul(da.release(), B()));
        // The quotient rule as Da/b - Db*(a/Sqr(b)), which leaves a single term once a constant
        // divisor makes Db vanish.
        case ops::divop: return sub(quo(da.release(), B()), mul(db.release(), quo(A(), unary(ops::square, B()))));
        case ops::modop: {
            // Mod(a, b) = a - trunc(a/b)*b, and trunc(a/b) = (a - Mod(a, b))/b.
            Tree* quotient = quo(sub(A(), copy(t)), B());
            // For Mod(7, 2) = 1 the quotient is (7 - 1)/2 = 3, so the derivative is Da - 3*Db. The
            // jumps of trunc are left out.
            return sub(da.release(), mul(quotient, db.release()));
        }
        case ops::powerop: {
            Tree* power = copy(t);
            // The first term is the power rule in the form power*(Da*b/a), which holds for any
            // exponent that is constant in the selector.
            Tree* result = mul(power, quo(mul(da.release(), B()), A()));
            // The logarithmic term where the exponent varies with the selector.
            uint8_t scratch = 0;
            // The exponent derivative is simplified so that a constant exponent shows up as
            // realzero. The term with log(a) is then left out, which matters because the logarithm
            // is not defined for a negative base, though Sqr-like powers of it are. The holder
            // takes dexp only afterwards, since the simplification may change the root.
            Tree* dexp = db.release();
            simplify_in_place(dexp, scratch);
            Held exponent_d(dexp);
            if (!is(dexp, ops::realzero))
                result = add(result, mul(copy(t), mul(unary(ops::logop, A()), exponent_d.release())));
            return result;
        }
        case ops::atan2op: case ops::atan2piop:
            return quo(sub(mul(da.release(), B()), mul(A(), db.release())),
                       add(unary(ops::square, A()), unary(ops::square, B())));
        case ops::minop: case ops::maxop:
            // The derivative is that of the argument which is chosen. The comparison is strict, so
            // where a equals b the derivative of b is used, for the minimum and the maximum alike.
            return tri_node(ops::ifthen, da.release(), db.release(),
                            binary(t->op == ops::minop ? ops::ltnop : ops::gtrop, A(), B()), t);
        default: {   // upulsef: the derivative form, with the derivatives of its arguments
            uint8_t scratch = 0;
            Tree* dl = da.release();
            Tree* dr = db.release();
            Held hl(dl), hr(dr);
            // The simplification may replace the root that hl still points to. The holder
            // therefore lets the old pointer go without freeing it and then takes the new one; the
            // same is done for dr.
            simplify_in_place(dl, scratch);
            hl.release();
            hl.reset(dl);
            simplify_in_place(dr, scratch);
            hr.release();
            hr.reset(dr);
            // With both arguments constant in the selector there is no derivative form to build.
            if (is(dl, ops::realzero) && is(dr, ops::realzero)) return zero_at(t);
            // The result is the same pulse with s pending and a third leaf, a pointval pair (Da,
            // Db). nleaf must be raised to 3, or walks over the leaves would miss the pair.
            Held pulse(copy(t));
            tag_deriv(pulse.get(), s);
            Tree* point = tri_node(ops::pointval, hl.release(), hr.release(), nullptr, t);
            Tree* result = pulse.release();
            result->nleaf = 3;
            result->extra = point;
            return result;
        }
    }
}

// ---- complex, vector and special operators ----

Tree* Modifier::differ_complex(Tree* t, int s) {
    switch (t->op) {
        // The derivative of complex zero is complex zero again, so the node can be repeated.
        case ops::complex0:
            return copy(t);
        case ops::complexval: {
            Held da(differ_copy(t->left, s));
            Held db(differ_copy(t->right, s));
            return complex_of(da.release(), db.release(), t);
        }
        case ops::realpart: case ops::imagpart: case ops::conjg: {
            Tree* result = Tree::copy_node(t);
            // These operators are linear, so they move onto the derivative of the operand. The
            // leaf is cleared before the node is held, so that freeing it after an error cannot
            // reach the operand of t.
            result->left = nullptr;
            Held hold(result);
            result->left = differ_copy(t->left, s);
            return hold.release();
        }
        case ops::cexpop:
            // The rule needs the real and imaginary parts separately. cexpop finds them inside a
            // complexval operand, while cexpop2 has them as its own two leaves.
            if (!is(t->left, ops::complexval)) cannot_differentiate(copy(t));
            return differ_cexp(t, t->left->left, t->left->right, s);
        case ops::cexpop2:
            return differ_cexp(t, t->left, t->right, s);
        case ops::cargop: {
            // The argument of a + i*b is rewritten as atan2(b, a), imaginary part first, and the
            // rule for atan2 does the rest.
            if (!is(t->left, ops::complexval)) cannot_differentiate(copy(t));
            Tree* angle = at(binary(ops::atan2op, copy(t->left->right), copy(t->left->left)), t);
            return differentiate(angle, s);
        }
        case ops::cabsop: case ops::cabs2:
            return differ_vlength(t, s);
        case ops::csqrtop: {
            if (!is(t->left, ops::complexval)) cannot_differentiate(copy(t));
            // The square root has no rule of its own. Simplifying a copy is expected to split it
            // into real and imaginary parts, which are then differentiated; if it does not come
            // out as a complexval, that copy is freed with the error.
            Tree* rewritten = copy(t);
            uint8_t scratch = 0;
            simplify_in_place(rewritten, scratch);
            if (!is(rewritten, ops::complexval)) cannot_differentiate(rewritten);
            return differentiate(rewritten, s);
        }
        default:
            cannot_differentiate(copy(t));
    }
}

// Cexp2(a, b) becomes Cexp2(a, b)*complexval(Da, Db).
Tree* Modifier::differ_cexp(const Tree* t, const Tree* a, const Tree* b, int s) {
    TRACE_OWNED("Differentiator::differ_cexp", thread);
    Held da(differ_copy(a, s));
    Held db(differ_copy(b, s));
    return mul(copy(t), complex_of(da.release(), db.release(), t));
}

// Length(u) and Cabs: (sum of u_i*Du_i)/the length; Length2: 2*(sum of u_i*Du_i).
Tree* Modifier::differ_vlength(const Tree* t, int s) {
    TRACE_OWNED("Differentiator::differ_vlength", thread);
    // cabs2 has the two parts as its own leaves; the other operators have one operand, a vector or
    // a complexval, whose leaves are the components.
    const Tree* holder = t->op == ops::cabs2 ? t : t->left;
    if (t->op != ops::cabs2 && !is(holder, ops::vector) && !is(holder, ops::complexval)) cannot_differentiate(copy(t));
    Held sum;
    for (int k = 1; k <= holder->nleaf; ++k) {
        const Tree* c = holder->leaf(k);
        if (!c) continue;
        Held dc(differ_copy(c, s));
        Tree* term = mul(copy(c), dc.release());
        sum.reset(sum ? add(sum.release(), term) : term);
    }
    if (!sum) return zero_at(t);
    // For components (3, 4) with derivatives (1, 0) the sum is 3: Length2 gives 6, and the length
    // 5 gives 3/5. The copy of t serves as the divisor, so the length is not built again.
    if (t->op == ops::vecleng2) return mul(sum.release(), real(2, t));
    return quo(sum.release(), copy(t));
}

Tree* Modifier::differ_vector(Tree* t, int s) {
    switch (t->op) {
        case ops::nullvector:
            return copy(t);
        case ops::vector: {
            // A variable changes only the components, so they can be differentiated one by one
            // below. For every other selector dervec_shell takes over the copy.
            if (!is_variable_selector(s)) return dervec_shell(copy(t), s);
            Held v(copy(t));
            for (int k = 1; k <= v->nleaf; ++k)
                if (v->leaf(k)) v->leaf(k) = differentiate(v->leaf(k), s);
            return v.release();
        }
        case ops::vdot: case ops::vcross: {
            Held da(differ_copy(t->left, s));
            Held db(differ_copy(t->right, s));
            // The product rule keeps the left operand on the left in both terms. For the cross
            // product this is needed, because swapping the operands changes the sign.
            Tree* first = at(binary(t->op, copy(t->left), db.release()), t);
            Tree* second = at(binary(t->op, da.release(), copy(t->right)), t);
            return add(first, second);
        }
        case ops::vecleng: case ops::vecleng2:
            return differ_vlength(t, s);
        case ops::vxcomp: case ops::vycomp: case ops::vzcomp: case ops::vncomp: case ops::vtcomp: {
            Tree* result = Tree::copy_node(t);
            result->left = nullptr;
            Held hold(result);
            result->left = differ_copy(t->left, s);
            return hold.release();
        }
        case ops::unormop:
            // The unit normal is treated as constant for every selector.
            return leaf_op(ops::nullvector, t);
        default:
            cannot_differentiate(copy(t));
    }
}

Tree* Modifier::differ_special(Tree* t, int s) {
    switch (t->op) {
        case ops::ifthen: {
            Held then_d(differ_copy(t->left, s));
            Held else_d(differ_copy(t->right, s));
            // Each branch is differentiated and the condition is copied unchanged, so a jump where
            // the condition switches adds nothing.
            return tri_node(ops::ifthen, then_d.release(), else_d.release(), copy(t->extra), t);
        }
        case ops::swageif: case ops::rampif: return differ_switch(t, s);
        case ops::fuzzop: case ops::fuzzdif: return differ_fuzz(t, s);
        case ops::floorop: case ops::ceilop: {
            // The derivative form (d, s, Dd) of the bound g against a over the band,
            // plus the derivative of a: the value follows a wherever it is not g.
            if (t->index != 0) cannot_differentiate(copy(t));
            Tree* difference = sub(copy(t->left), copy(t->right));
            Held dd(differ_copy(difference, s));
            Held da(differ_copy(t->right, s));
            // The form takes over difference, g - a, which was only read by differ_copy before.
            // Index 1 then tells this node from the original bound, which has the same operator.
            Tree* form = tri_node(t->op, difference, copy(t->extra), dd.release(), t);
            form->index = 1;
            return add(form, da.release());
        }
        case ops::sumop: {
            Tree* result = Tree::copy_node(t);
            // The first two leaves are copied as they stand; only the third, the term being
            // summed, is differentiated.
            result->left = copy(t->left);
            result->right = copy(t->right);
            result->extra = nullptr;
            Held hold(result);
            result->extra = differ_copy(t->extra, s);
            return hold.release();
        }
        case ops::evalop:
            if (!is_coordinate_selector(s)) return zero_at(t);
            return differ_copy(t->left, s);
        case ops::pointval: case ops::nodexyz: case ops::function: case ops::bxposop: case ops::byposop:
        case ops::bzposop:
            return zero_at(t);
        case ops::kkkxyz: {
            Held result(Tree::copy_node(t));
            // All leaves are cleared first, so that an error part way through frees the new
            // derivatives only and not the leaves of t.
            result->left = result->right = result->extra = nullptr;
            for (int k = 1; k <= t->nleaf; ++k)
                if (t->leaf(k)) result->leaf(k) = differ_copy(t->leaf(k), s);
            return result.release();
        }
        case ops::cylspec: {
            if (is_variable_selector(s)) return zero_at(t);
            Tree* result = copy(t);
            // The first selector goes into dc1 and the next into dc2, the reverse of the order
            // tag_deriv keeps.
            if (result->dc1) result->dc2 = static_cast<uint8_t>(s);
            else result->dc1 = static_cast<uint8_t>(s);
            return result;
        }
        default:
            cannot_differentiate(copy(t));
    }
}

// Swage and Ramp blends f(a, b, c): f(Da, Db, c) + (b - a)*Dc.
Tree* Modifier::differ_switch(const Tree* t, int s) {
    TRACE_OWNED("Differentiator::differ_switch", thread);
    Held da(differ_copy(t->left, s));
    Held db(differ_copy(t->right, s));
    Held dc(differ_copy(t->extra, s));
    Tree* blend = tri_node(t->op, da.release(), db.release(), copy(t->extra), t);
    // The index is copied so that the blend of the derivatives works like the original one. With a
    // = 1, b = 5 and Dc = 2 the second term adds (5 - 1)*2 = 8.
    blend->index = t->index;
    return add(blend, mul(sub(copy(t->right), copy(t->left)), dc.release()));
}

// Fuzz(u) becomes fuzzdif(u, Du); fuzzdif(u, w) is k*w/(1+Sqr(k*u)) scaled as the
// evaluator has it (k the fuzz steepness, eight times steeper for the clamped step
// of index 0, whose derivative form carries the factor 8 too).
Tree* Modifier::differ_fuzz(const Tree* t, int s) {
    TRACE_OWNED("Differentiator::differ_fuzz", thread);
    if (t->op == ops::fuzzop) {
        Held du(differ_copy(t->left, s));
        Tree* result = at(binary(ops::fuzzdif, copy(t->left), du.release()), t);
        // The index tells the clamped step from the others, and the second derivative below
        // depends on it.
        result->index = t->index;
        return result;
    }
    bool clamped = t->index == 0;
    // The second derivative is reached by writing fuzzdif out as a quotient and differentiating
    // that by the ordinary rules. For index 0, k is 8*3.0766, about 24.61, and the numerator is
    // 8*w; otherwise k is 3.0766 and the numerator w.
    double k = clamped ? kClampedFuzzScale * kFuzzSteepness : kFuzzSteepness;
    Tree* numerator = clamped ? mul(real(kClampedFuzzScale, t), copy(t->right)) : copy(t->right);
    Tree* value = quo(numerator, add(real(1, t), unary(ops::square, mul(real(k, t), copy(t->left)))));
    return differentiate(value, s);
}

// A node of a three-leaf operator at the place of model.
Tree* Modifier::tri_node(int op, Tree* a, Tree* b, Tree* c, const Tree* model) {
    Tree* t = leaf_op(op, model);
    t->left = a;
    t->right = b;
    t->extra = c;
    return t;
}
