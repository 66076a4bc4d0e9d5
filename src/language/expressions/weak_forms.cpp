// Weak forms: the terms of an equation are sorted into the Galerkin collector
// (integrated against the basis as they stand), the parts collector (a kkkxyz node of
// flux components, integrated by parts) and the optional upwind collector; pullup and
// pushdown move derivatives outward and inward, combine_xyz builds the per-direction
// integrals. Integration by parts of D_k(F) leaves -integral(F * D_k w) in the volume
// and the flux F n_k w on the boundary; the formulation adds those signs.
#include "baselib/runtime/trace_stack.h"
#include "language/expressions/analysis_context.h"
#include "language/expressions/modifier.h"
#include "language/expressions/modifier_scopes.h"
#include "language/expressions/tree.h"
#include "language/expressions/tree_builders.h"

using namespace tree_build;

namespace {

constexpr const char* kWho = "Expression Analyzer";

// slot o t where an empty slot holds nothing; the new node takes the collector's place.
Tree* join_at(Tree* slot, Tree* t, int op, const Tree* collector) {
    // In an empty slot an added term goes in bare, while a subtracted one needs a negation, there
    // being nothing to subtract it from.
    if (!slot) return op == ops::subop ? at(neg(t), collector) : t;
    return at(binary(op, slot, t), collector);
}

// Expects one of the two sum operators; any other value yields addop.
int opposite(int op) { return op == ops::addop ? ops::subop : ops::addop; }

bool is_derivative(const Tree* t) { return is(t, ops::deriv); }

}  // namespace

// ---- the collectors ----

void Modifier::add_to_tparts(Tree* parts, Tree* t, int op, int k) {
    TRACE_OWNED("Modifier::add_to_tparts", thread);
    // Takes ownership of t on both paths: a term whose direction is outside 1 to 3 is freed here
    // and leaves the parts untouched, so callers must not use t afterwards.
    if (k < 1 || k > 3) {
        Free_Tree(&t);
        return;
    }
    parts->leaf(k) = join_at(parts->leaf(k), t, op, parts);
}

// Expects a product f*g in t and wraps only its right factor, so f*D_k g is what reaches the
// collector. A factor to be differentiated must therefore be on the right before the call.
void Modifier::add_to_tgalerkin(Tree* gal, Tree* t, int op, int k) {
    TRACE_OWNED("Modifier::add_to_tgalerkin", thread);
    t->right = deriv_of(t->right, k);
    gal->left = join_at(gal->left, t, op, gal);
}

// Stores a copy because by_parts goes on to take the same term apart; the call must come before
// that, while the term is still whole.
void Modifier::add_to_tupwind(Tree* upwind, const Tree* t, int op) {
    TRACE_OWNED("Modifier::add_to_tupwind", thread);
    upwind->left = join_at(upwind->left, copy(t), op, upwind);
}

// ---- sorting the terms ----

void Modifier::galerkinize(Tree* term, Tree* gal, Tree* parts, Tree* upwind, bool firstbyparts) {
    TRACE_OWNED("Modifier::galerkinize", thread);
    // The order matters: pullup restructures the tree and creates nodes, so the classification has
    // to follow it. galerkint and by_parts then decide by the Xorder stored in the nodes and don't
    // compute it again.
    term = pullup(term);
    classify_rhs(term);
    classify_xorder(term);
    galerkint(term, gal, parts, upwind, false, firstbyparts);
}

// Consumes t. The sums and negations at the top are dissolved, with the sign carried down in
// negate instead of in nodes. For a - (b - c), a arrives with negate false, b with true, and c,
// flipped twice, with false, so c is added.
void Modifier::galerkint(Tree* t, Tree* gal, Tree* parts, Tree* upwind, bool negate, bool firstbyparts) {
    TRACE_OWNED("Modifier::galerkint", thread);
    if (!t) return;
    RecursionDepthScope nesting(depth);
    switch (t->op) {
        case ops::negateop: {
            Tree* x = t->left;
            t->left = nullptr;
            Tree::delete_node(t);
            galerkint(x, gal, parts, upwind, !negate, firstbyparts);
            return;
        }
        case ops::addop: case ops::subop: {
            Tree* a = t->left;
            Tree* b = t->right;
            bool flip = t->op == ops::subop;
            // The operands are detached before the node is deleted, because both are still to be
            // sorted.
            t->left = t->right = nullptr;
            Tree::delete_node(t);
            galerkint(a, gal, parts, upwind, negate, firstbyparts);
            galerkint(b, gal, parts, upwind, flip ? !negate : negate, firstbyparts);
            return;
        }
        default: break;
    }
    // Order 0 stays in the Galerkin collector, order 1 stays there unless firstbyparts asks
    // otherwise, and higher orders go on to by_parts.
    if (t->Xorder == 0 || (t->Xorder == 1 && !firstbyparts)) {
        gal->left = join_at(gal->left, t, negate ? ops::subop : ops::addop, gal);
        return;
    }
    by_parts(t, gal, parts, upwind, negate);
}

// Consumes t, whose pieces end up in the collectors. plus is the sign of the term itself and minus
// that of the correction a product or quotient leaves behind; with negate set, the two change
// places.
void Modifier::by_parts(Tree* t, Tree* gal, Tree* parts, Tree* upwind, bool negate) {
    TRACE_OWNED("Modifier::by_parts", thread);
    int plus = negate ? ops::subop : ops::addop;
    int minus = opposite(plus);
    if (is_derivative(t)) {
        // D_k f: f is the flux component k.
        if (upwind) add_to_tupwind(upwind, t, plus);
        int k = t->dc1;
        add_to_tparts(parts, Tree::select_leaf(t, 1), plus, k);
        return;
    }
    // Only a derivative standing directly under the product, beside a factor of order 0, can be
    // split. This is the shape pullup works towards by moving the higher-order factor outward.
    if (is(t, ops::mulop)) {
        // g * D_k f is taken as D_k f * g.
        if (!is_derivative(t->left) && is_derivative(t->right) && t->left->Xorder == 0) std::swap(t->left, t->right);
        if (is_derivative(t->left) && t->right && t->right->Xorder == 0) {
            if (upwind) add_to_tupwind(upwind, t, plus);
            // D_k(f*g) - f*D_k g: f*g goes to the parts, f*D_k g to the Galerkin terms.
            Tree* d = t->left;
            // The direction is read before select_leaf replaces the deriv node by its operand. For
            // D_2 f * g with negate false, f*g is added to parts slot 2 and f*D_2 g is subtracted
            // from the Galerkin terms.
            int k = d->dc1;
            t->left = Tree::select_leaf(d, 1);
            // The copy must precede add_to_tparts, which takes t over and frees it when k is no
            // direction.
            Tree* rest = copy(t);
            add_to_tparts(parts, t, plus, k);
            add_to_tgalerkin(gal, rest, minus, k);
            return;
        }
    }
    if (is(t, ops::divop) && is_derivative(t->left) && t->right && t->right->Xorder == 0) {
        if (upwind) add_to_tupwind(upwind, t, plus);
        // (D_k f)/g = D_k(f/g) - f*D_k(1/g).
        Tree* d = t->left;
        int k = d->dc1;
        t->left = Tree::select_leaf(d, 1);
        Tree* rest = copy(t);
        // The copied quotient f/g is turned into the product f*(1/g), since add_to_tgalerkin
        // differentiates the right operand of a product.
        rest->right = unary(ops::recipop, rest->right);
        Tree::set_op(rest, ops::mulop);
        add_to_tparts(parts, t, plus, k);
        add_to_tgalerkin(gal, rest, minus, k);
        return;
    }
    // A term of none of these shapes is not split: it joins the Galerkin terms with its
    // derivatives intact, and no upwind copy is made.
    gal->left = join_at(gal->left, t, plus, gal);
}

// ---- moving derivatives ----

namespace {

// Classifies afresh at every call, since the rewrites in pullup_binary regroup nodes and an order
// stored earlier may no longer fit. An empty tree counts as order 0.
int order_of(Modifier& m, Tree* t) {
    if (!t) return 0;
    m.classify_rhs(t);
    return m.classify_xorder(t);
}

bool same_derivative(const Tree* a, const Tree* b) {
    return a->dc1 == b->dc1 && a->dc2 == b->dc2 && a->dc3 == b->dc3;
}

}  // namespace

// Consumes t and returns the new root, which may be a different node, so the caller must store it
// back.
Tree* Modifier::pullup(Tree* t) {
    TRACE_OWNED("Modifier::pullup", thread);
    if (!t) return t;
    RecursionDepthScope nesting(depth);
    if (t->group > weirdops) Tree::illegal_op(t, kWho);
    switch (t->group) {
        case leafops:
            if ((t->op == ops::varble || t->op == ops::globalvar) && t->dc1) {
                // u with pending derivatives: the newest comes out as a deriv node.
                Tree* d = deriv_of(t, t->dc1);
                // The remaining coordinates move up one place. A variable with pending 1, 2
                // becomes a deriv along 1 over the variable with pending 2; one derivative comes
                // out per call.
                t->dc1 = t->dc2;
                t->dc2 = t->dc3;
                t->dc3 = 0;
                return d;
            }
            return t;
        case unops:
            t->left = pullup(t->left);
            if (t->op == ops::negateop && t->left && t->left->group == derivops) {
                // -(D x) becomes D(-x).
                Tree* d = t->left;
                t->left = d->left;
                d->left = t;
                return d;
            }
            return t;
        case binops:
            return pullup_binary(t);
        case derivops:
            // Only one coordinate is split off per call: a node with 1, 2, 3 becomes one with 1, 2
            // over an inner deriv along 3. A node with a single coordinate is returned as it is,
            // its operand not visited.
            if (t->op == ops::deriv && (t->dc3 || t->dc2)) {
                // The last derivative coordinate goes into an inner deriv node.
                uint8_t& last = t->dc3 ? t->dc3 : t->dc2;
                t->left = deriv_of(t->left, last);
                last = 0;
            }
            return t;
        case vectorops:
            if (t->op == ops::vector)
                for (int k = 1; k <= t->nleaf; ++k) t->leaf(k) = pullup(t->leaf(k));
            return t;
        case weirdops:
            switch (t->op) {
                case ops::ifthen: case ops::swageif: case ops::rampif: case ops::floorop: case ops::ceilop:
                case ops::sumop:
                    // Empty slots are harmless here, as pullup returns a null tree unchanged.
                    for (int k = 1; k <= 3; ++k) t->leaf(k) = pullup(t->leaf(k));
                    return t;
                case ops::fuzzop: t->left = pullup(t->left); return t;
                case ops::fuzzdif:
                    t->left = pullup(t->left);
                    t->right = pullup(t->right);
                    return t;
                case ops::evalop: return t;
                default: Tree::illegal_op(t, kWho);
            }
        default:   // integrals and complex values
            return t;
    }
}

// Sums are spread out first, then the factor of higher order is moved towards the root. Each
// regrouping reuses the existing nodes and starts pullup again from the new root, and it requires
// strictly different orders, so factors of equal order are not swapped back and forth.
Tree* Modifier::pullup_binary(Tree* t) {
    int op = t->op;
    if (op == ops::addop || op == ops::subop) {
        t->left = pullup(t->left);
        t->right = pullup(t->right);
        Tree* a = t->left;
        Tree* b = t->right;
        // The operands are pulled up first, so that derivatives brought out of them can meet here.
        // D_1 u - D_1 v becomes D_1(u - v): a's node stays as the derivative, t moves inside with
        // its operator, and b's node is dropped.
        if (is_derivative(a) && is_derivative(b) && same_derivative(a, b) && order_of(*this, a) == order_of(*this, b)) {
            // D x +- D y becomes D(x +- y).
            t->left = a->left;
            t->right = b->left;
            b->left = nullptr;
            Tree::delete_node(b);
            a->left = t;
            return a;
        }
        return t;
    }
    if (op != ops::mulop && op != ops::divop) {
        t->left = pullup(t->left);
        t->right = pullup(t->right);
        return t;
    }
    Tree* a = t->left;
    Tree* b = t->right;
    // The sum node becomes the root and keeps its own operator, which preserves the sign of the
    // second term. Each term needs its own factor, hence the copy of a.
    if (op == ops::mulop && is_sum(b)) {
        // a*(x +- y) becomes a*x +- a'*y.
        Tree* sum = b;
        t->right = sum->left;
        sum->left = t;
        sum->right = at(mul(copy(a), sum->right), t);
        return pullup(sum);
    }
    // Serves products and quotients alike, so (x + y)/b becomes x/b + y/b. A sum in the
    // denominator is not spread, because the rule above applies to products only.
    if (is_sum(a)) {
        // (x +- y) o b becomes x o b +- y o b'.
        Tree* sum = a;
        t->left = sum->left;
        sum->left = t;
        sum->right = at(binary(op, sum->right, copy(b)), t);
        return pullup(sum);
    }
    // With d of order 1 and e and b of order 0, (d*e)/b becomes d*(e/b), leaving the derivative
    // factor directly under a product where by_parts looks for it.
    if (is(a, ops::mulop) && order_of(*this, b) < order_of(*this, a)) {
        Tree* d = a->left;
        Tree* e = a->right;
        int od = order_of(*this, d);
        int oe = order_of(*this, e);
        if (oe < od) {
            // (d*e) o b becomes d*(e o b).
            t->left = e;
            a->right = t;
            return pullup(a);
        }
        if (od < oe) {
            // (d*e) o b becomes (d o b)*e.
            t->left = d;
            a->left = t;
            return pullup(a);
        }
    }
    if (op == ops::mulop && is(b, ops::mulop) && order_of(*this, a) < order_of(*this, b)) {
        Tree* d = b->left;
        Tree* e = b->right;
        int od = order_of(*this, d);
        int oe = order_of(*this, e);
        if (oe < od) {
            // s*(d*e) becomes d*(s*e).
            t->right = e;
            b->left = d;
            b->right = t;
            return pullup(b);
        }
        if (od < oe) {
            // s*(d*e) becomes e*(d*s).
            t->left = d;
            t->right = a;
            b->left = e;
            b->right = t;
            return pullup(b);
        }
    }
    // t is reused as the quotient s/e, its left operand s staying in place, and b as the outer
    // product.
    if (op == ops::mulop && is(b, ops::divop) && order_of(*this, a) < order_of(*this, b)) {
        Tree* d = b->left;
        Tree* e = b->right;
        if (order_of(*this, e) < order_of(*this, d)) {
            // s*(d/e) becomes d*(s/e).
            Tree::set_op(t, ops::divop);
            t->right = e;
            Tree::set_op(b, ops::mulop);
            b->left = d;
            b->right = t;
            return pullup(b);
        }
    }
    // No regrouping applied, so only the operands are worked on and the root keeps its form.
    t->left = pullup(t->left);
    t->right = pullup(t->right);
    return t;
}

// Works on a deriv node only and returns other trees unchanged. The operand is simplified first,
// because the choice between the sum and product rules depends on its final shape.
Tree* Modifier::pushdown(Tree* t) {
    TRACE_OWNED("Modifier::pushdown", thread);
    if (!is_derivative(t)) return t;
    RecursionDepthScope nesting(depth);
    uint8_t scratch = 0;
    simplify_in_place(t->left, scratch);
    Tree* x = t->left;
    Tree* result = t;
    if (is_sum(x)) {
        // D(a +- b) becomes D a +- D b.
        Tree* db = Tree::copy_node(t);
        // Copying the node header gives the second term the same derivative coordinates. Both
        // operands must be moved out of x before its slots receive the new derivatives.
        db->left = x->right;
        t->left = x->left;
        x->left = pushdown(simplify(t, scratch));
        x->right = pushdown(simplify(db, scratch));
        result = x;
    } else if (is(x, ops::mulop)) {
        // D(a*b) becomes a*D b + D a*b, the derivative coordinate copied into both.
        Tree* a = x->left;
        Tree* b = x->right;
        // The original b goes into D b and the original a stays in x, so the second product is
        // built from copies and no subtree has two parents.
        Tree* db = deriv_of(b, t->dc1);
        Tree* da = deriv_of(copy(a), t->dc1);
        x->right = db;
        Tree* second = at(mul(da, copy(b)), t);
        result = at(add(x, second), t);
        // x lives on inside the result, so it is detached before the old deriv node is deleted.
        t->left = nullptr;
        Tree::delete_node(t);
    }
    return simplify(result, scratch);
}

// Leaves a and b untouched by copying their components. In two dimensions the result is op(a1 +
// b1) + op(a2 + b2), each integral marked with its direction in dc1 and with index; a missing
// collector or component counts as 0. With zero dimensions the result is null.
Tree* Modifier::combine_xyz(const Tree* a, const Tree* b, int op, int index) {
    TRACE_OWNED("Modifier::combine_xyz", thread);
    int n = run_context().space_dimensions();
    Tree* sum = nullptr;
    for (int k = 1; k <= n && k <= 3; ++k) {
        const Tree* ak = a ? a->leaf(k) : nullptr;
        const Tree* bk = b ? b->leaf(k) : nullptr;
        const Tree* place = a ? a : b;
        Tree* inner = add(ak ? copy(ak) : real(0, place), bk ? copy(bk) : real(0, place));
        Tree* integral = at(unary(op, inner), place);
        integral->index = index;
        integral->dc1 = static_cast<uint8_t>(k);
        sum = sum ? at(add(sum, integral), place) : integral;
    }
    return sum;
}

// Upwind integrals become 0 and those weighted with the sum fall back to the base weight;
// integrals with another index stay as they are. The search stops at an integral and does not
// enter its integrand.
Tree* Modifier::strip_upwind(Tree* t) {
    TRACE_OWNED("Modifier::strip_upwind", thread);
    if (!t) return t;
    RecursionDepthScope nesting(depth);
    if (is(t, ops::integral)) {
        // The node is changed in place, and the simplify call on each enclosing node then gets to
        // fold the zero.
        if (t->index == UpWate) Tree::make_real(t, 0);
        else if (t->index == SumWate) t->index = BaseWate;
        return t;
    }
    for (int k = 1; k <= t->nleaf && t->group != leafops; ++k) t->leaf(k) = strip_upwind(t->leaf(k));
    uint8_t scratch = 0;
    return simplify(t, scratch);
}

// Turns -(integral of f) into the integral of -f by exchanging the two nodes, so the integral
// keeps its index and direction. Other trees come back unchanged.
Tree* Modifier::negate_into_integral(Tree* n) {
    TRACE_OWNED("Modifier::negate_into_integral", thread);
    if (!is(n, ops::negateop) || !(is(n->left, ops::integral) || is(n->left, ops::bintegral))) return n;
    Tree* integral = n->left;
    n->left = integral->left;
    integral->left = n;
    return integral;
}
