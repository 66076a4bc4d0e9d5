// The expression simplifier: folds constants, removes neutral elements, moves signs
// outwards and constant factors to the left, cancels common factors, turns real powers
// into integer powers and square roots, and evaluates functions of constant arguments.
// A folded constant is always the value the evaluator computes for the same operands;
// where the evaluator has no plain value (the root or logarithm of a negative number, a
// fractional power of one, the reciprocal of zero) the node is left for it to report.
// Non-scalar operands (complex values, vectors, tensors) are handed on to the value
// rules of simplifier_values.cpp.
#include <cmath>
#include <cstdint>
#include <utility>

#include "baselib/runtime/numeric_helpers.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/numerics/special_functions.h"
#include "baselib/runtime/trace_stack.h"
#include "language/expressions/modifier.h"
#include "language/expressions/tree.h"
#include "language/expressions/tree_errors.h"
#include "language/expressions/tree_walk.h"

namespace {

// Limits shared with the evaluator.
constexpr double kExpLimit = 690.7755279;          // |x| beyond this: Exp is clamped
constexpr double kExpHuge = 1e300;                 // Exp above the limit
constexpr double kLogFloor = 1e-300;               // Ln of anything in [0, 1e-300] is Ln(1e-300)
constexpr double kLn10 = 2.302585092994046;
constexpr double kAsinSlack = 1.00001;             // Asin and Acos accept |x| up to this
constexpr double kTinyDivisor = 1e-300;            // a constant divisor at most this small ...
constexpr double kHugeQuotient = 1e300;            // ... gives the numerator times this
// Coth and Csch are 0 within this of 0, as the evaluator has them (single precision).
constexpr double kHyperbolicZero = static_cast<double>(1e-37f);
constexpr double kPulseWidth = 0.01;               // edge width of Upulse, per unit of span
constexpr double kPulseSteepness = 4;

// Keeps the recursion counter of the analysis object while a rewriting method runs.
class DepthScope {
public:
    explicit DepthScope(int32_t& depth) : depth_(depth) { ++depth_; }
    ~DepthScope() { --depth_; }
    DepthScope(const DepthScope&) = delete;
    DepthScope& operator=(const DepthScope&) = delete;

private:
    int32_t& depth_;
};

bool is(const Tree* t, int op) { return t && t->op == op; }
bool is_constant(const Tree* t) { return t && (t->op == ops::realzero || t->op == ops::realval); }
double value_of(const Tree* t) { return t->op == ops::realzero ? 0.0 : t->val; }
bool is_sum(const Tree* t) { return is(t, ops::addop) || is(t, ops::subop); }
bool is_parameter(const Tree* t) { return is(t, ops::param) || is(t, ops::stageparam) || is(t, ops::fargop); }
bool is_nonscalar_value(const Tree* t) {
    return is(t, ops::complexval) || is(t, ops::vector) || is(t, ops::tensor);
}
// The six comparisons, whose operands may change sides.
bool is_comparison(int op) { return op >= ops::ltnop && op <= ops::gtrop; }

// A tree whose value is never negative, whatever its operands.
bool is_nonnegative(const Tree* t) {
    switch (t->op) {
        case ops::realzero: case ops::square: case ops::abs: case ops::expop: case ops::vecleng:
        case ops::vecleng2:
            return true;
        case ops::realval:
            return t->val >= 0;
        case ops::intpower:
            return t->index % 2 == 0;
        default:
            return false;
    }
}

Tree* new_zero() {
    Tree* t = Tree::allocate();
    t->init(ops::realzero);
    return t;
}

// a o b, the new node taking its classes and place from a.
Tree* new_binary(int op, Tree* a, Tree* b) {
    Tree* t = Tree::new_node(a, op);
    t->right = b;
    return t;
}

// Frees the node alone; its leaves belong to the caller.
void drop_node(Tree* node) { Tree::delete_node(node); }

// The leaf in slot k of the node, the rest freed.
Tree* keep_leaf(Tree* node, int k) { return Tree::select_leaf(node, k); }

// The node becomes a leaf operator (complex zero, null vector) with no derivatives.
void become_leaf_op(Tree* node, int op) {
    Tree::free_leaves(node);
    Tree::set_op(node, op);
    node->left = node->right = node->extra = nullptr;
    node->dc1 = node->dc2 = node->dc3 = node->du1 = 0;
}

// c/k for a constant divisor; one of magnitude at most 1e-300 gives +-c*1e300.
double constant_quotient(double c, double k) {
    if (std::fabs(k) > kTinyDivisor) return c / k;
    return k >= 0 ? c * kHugeQuotient : -c * kHugeQuotient;
}

// A real exponent that is a whole number within the 32-bit range.
bool whole_exponent(double b, int32_t& k) {
    if (!(std::fabs(b) <= static_cast<double>(INT32_MAX)) || b != std::trunc(b)) return false;
    k = static_cast<int32_t>(b);
    return true;
}

// a^b of constants has a plain value in the evaluator: a positive base, or an integer
// power that is not a negative power of zero, or a fractional power of zero.
bool power_has_value(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return false;
    if (a > 0) return true;
    if (b == std::trunc(b)) return !(a == 0 && b < 0);
    return a == 0 && b > 0;
}

// Whether the evaluator gives a one-argument function a plain value at x (it raises
// for the others, or warns through its status bits).
bool unary_has_value(int op, double x) {
    switch (op) {
        case ops::sqrt: case ops::logop: case ops::log10op:
            return x >= 0;
        case ops::recipop:
            return x != 0;
        default:
            return true;
    }
}

// The value of a comparison or logical operator at constants.
bool relation_value(int op, double a, double b) {
    switch (op) {
        case ops::ltnop: return a < b;
        case ops::leqop: return a <= b;
        case ops::equop: return a == b;
        case ops::neqop: return !(a == b);
        case ops::geqop: return a >= b;
        case ops::gtrop: return a > b;
        case ops::logor: return a > 0 || b > 0;
        default: return a > 0 && b > 0;   // logand
    }
}

double ln_with_floor(double x) { return x > kLogFloor ? std::log(x) : std::log(kLogFloor); }

double upulse_value(double a, double b) {
    double w = kPulseWidth * (a - b);
    if (a < -w || b > w) return 0;
    if (a < w) return half_erfc(-kPulseSteepness * a / w);
    if (b > -w) return half_erfc(kPulseSteepness * b / w);
    return 1;
}

// The slot holds a negation -y: the negation takes the node's place and the node takes
// y, so that f(-y) becomes -(f(y)). Returns the negation.
Tree* lift_negation(Tree* node, Tree*& slot) {
    Tree* negation = slot;
    slot = negation->left;
    negation->left = node;
    return negation;
}

}  // namespace

// ---- entry and driver ----

Tree* Modifier::simplify(Tree* tree, uint8_t& changed) {
    simplify_in_place(tree, changed);
    return tree;
}

void Modifier::simplify_in_place(Tree*& tree, uint8_t& changed) {
    TRACE_OWNED("Simplifier::simplify", thread);
    const AnalysisContext* run = context();
    if (!tree || (run && run->dont_simplify()) || (tree->bitflags & tree_flag::DONTSIMPLIFY)) return;
    simplify_slot(tree, changed);
}

Tree* Modifier::simplifier(Tree* tree, uint8_t& changed) {
    simplify_slot(tree, changed);
    return tree;
}

namespace {

// A node under simplification: its slot, the pass over it, the next leaf to simplify,
// and what its passes changed so far.
struct OpenNode {
    Tree** slot;
    int pass;
    int next_leaf;
    uint8_t leaves_changed;   // the leaves changed in this pass
    uint8_t changed;          // this node changed in some pass
};

}  // namespace

// Every replacement goes into its slot at once, and the rules raise only before they
// change anything, so that the tree stays whole when an error ends the walk.
//
// The driver works down to the leaves and back up with a list of the open nodes rather
// than by calling itself, so that a sum of many terms, one level each, needs no call
// frame and no trace entry per term. Each node is simplified exactly as a recursive
// driver would: its leaves first, each a fixed point, then the node's rule, and another
// pass when the rule rewrote it.
void Modifier::simplify_slot(Tree*& tree, uint8_t& changed) {
    TRACE_OWNED("Simplifier::simplifier", thread);
    DepthScope nesting(depth);
    WalkStack<OpenNode, 32> open;
    open.push({&tree, 1, 1, 0, 0});
    while (!open.empty()) {
        OpenNode& node = open.top();
        Tree* t = *node.slot;
        if (node.next_leaf <= t->nleaf) {
            Tree*& leaf = t->leaf(node.next_leaf++);
            if (leaf) {
                open.push({&leaf, 1, 1, 0, 0});
            } else {
                leaf = new_zero();
                node.leaves_changed = 1;
            }
            continue;
        }
        uint8_t rule_changed = 0;
        bool rewrote = false;
        *node.slot = operator_rule(t, rule_changed, rewrote);
        if (rule_changed || node.leaves_changed) node.changed = 1;
        // When the rule found nothing to do, the node is a fixed point: its leaves are
        // fixed points already, and another pass would meet the very same tree. So a
        // pass is repeated only after the rule rewrote the node (a rewrite that is
        // simplified already repeats only when its leaves changed too).
        bool again = rule_changed || (node.leaves_changed && rewrote);
        if (again && node.pass >= pass_limit) {
            log_message("Simplifier::simplifier: no fixed point after %d passes at %s\n", node.pass,
                        op_name((*node.slot)->op));
            again = false;
        }
        if (again) {
            ++node.pass;
            node.next_leaf = 1;
            node.leaves_changed = 0;
            continue;
        }
        uint8_t node_changed = node.changed;
        open.pop();
        if (!node_changed) continue;
        if (open.empty())
            changed = 1;
        else
            open.top().leaves_changed = 1;
    }
}

Tree* Modifier::operator_rule(Tree* node, uint8_t& changed, bool& rewrote) {
    switch (node->op) {
        case ops::realval:
            if (node->val == 0) {
                Tree::make_real(node, 0);
                changed = 1;
            }
            return node;
        case ops::negateop: return negations(node, changed);
        case ops::intpower: return intpowers(node, changed);
        case ops::powerop: return powerfuns(node, changed);
        case ops::addop: return sums(node, changed);
        case ops::subop: return differences(node, changed);
        case ops::mulop: return products(node, changed);
        case ops::divop: return quotients(node, changed);
        case ops::ltnop: case ops::leqop: case ops::equop: case ops::neqop: case ops::geqop: case ops::gtrop:
        case ops::logor: case ops::logand:
            return relations(node, changed);
        case ops::square: return square_rule(node, changed);
        case ops::sqrt: return sqrt_rule(node, changed, rewrote);
        case ops::abs: case ops::cosop: case ops::coshop: case ops::sechop:
            return unary_sign_rule(node, changed, true);
        case ops::asinop: case ops::atanop: case ops::sinop: case ops::tanop: case ops::sinhop: case ops::tanhop:
        case ops::cothhop: case ops::cschop: case ops::erfop: case ops::recipop:
            return unary_sign_rule(node, changed, false);
        // Sign is not odd: Sign(0) and Sign(-0) are both 1.
        case ops::signop: case ops::acosop: case ops::erfcop: case ops::expop: case ops::log10op: case ops::logop:
        case ops::ustepf:
            return fold_unary(node, changed);
        case ops::modop: case ops::atan2op: case ops::minop: case ops::maxop: case ops::urampf: case ops::upulsef:
            return fold_binary(node, changed);
        case ops::integral: case ops::bintegral:
            return integral_rule(node, changed);
        case ops::deriv: case ops::vdiv: case ops::grad: case ops::vcurl: case ops::del2:
            return derivative_rule(node, changed, rewrote);
        case ops::ifthen: case ops::swageif: case ops::rampif:
            return conditional_rule(node, changed);
        case ops::sumop:
            if (is(node->extra, ops::realzero)) {
                changed = 1;
                return keep_leaf(node, 3);
            }
            return node;
        case ops::subdef: case ops::subref:
            // A subdef becomes its constant in place, so that the subrefs that point at
            // it see the constant too.
            if (is_constant(node->left)) {
                Tree::make_real(node, value_of(node->left));
                changed = 1;
            }
            return node;
        case ops::complexval: case ops::realpart: case ops::imagpart: case ops::conjg: case ops::cexpop:
        case ops::cexpop2: case ops::clogop: case ops::clog2: case ops::cabsop: case ops::cabs2: case ops::csqrtop:
        case ops::csqrtop2: case ops::vector: case ops::tensor: case ops::vecleng: case ops::vecleng2: case ops::vncomp:
        case ops::vtcomp: case ops::vxcomp: case ops::vycomp: case ops::vzcomp: case ops::txxcomp: case ops::txycomp:
        case ops::txzcomp: case ops::tyxcomp: case ops::tyycomp: case ops::tyzcomp: case ops::tzxcomp:
        case ops::tzycomp: case ops::tzzcomp: case ops::transposop: case ops::mulmulop: case ops::vdot:
        case ops::vcross: case ops::vmul:
            return value_rule(node, changed, rewrote);
        case ops::nodexyz:
            if (is(node->left, ops::pointval) && node->index >= 1 && node->index <= 3) {
                int k = node->index;
                Tree* point = node->left;
                node->left = nullptr;
                drop_node(node);
                rewrote = true;
                return keep_leaf(point, k);
            }
            return node;
        default:
            return node;
    }
}

// ---- rules of one-operand functions ----

Tree* Modifier::square_rule(Tree* node, uint8_t& changed) {
    Tree* x = node->left;
    if (is_constant(x)) return fold_unary(node, changed);
    if (is(x, ops::negateop)) {
        node->left = x->left;
        drop_node(x);
        changed = 1;
        return node;
    }
    if (is(x, ops::sqrt)) {
        // Sqrt(y) of a negative y is -Sqrt(|y|), so its square is |y|: it is y only
        // where y cannot be negative.
        Tree* y = x->left;
        drop_node(x);
        node->left = y;
        changed = 1;
        if (is_nonnegative(y)) return keep_leaf(node, 1);
        Tree::set_op(node, ops::abs);
        return node;
    }
    if (is(x, ops::vector)) {
        Tree::set_op(node, ops::vecleng2);
        changed = 1;
    }
    if (is(x, ops::complexval)) return complex_square(node, changed);
    return node;
}

Tree* Modifier::sqrt_rule(Tree* node, uint8_t& changed, bool& rewrote) {
    Tree* x = node->left;
    if (is_constant(x)) return fold_unary(node, changed);
    if (is(x, ops::vecleng2) || is(x, ops::square)) {
        Tree::set_op(x, is(x, ops::square) ? ops::abs : ops::vecleng);
        node->left = nullptr;
        drop_node(node);
        rewrote = true;
        return x;
    }
    return node;
}

// Even functions drop the negation of their operand; odd ones move it outside.
Tree* Modifier::unary_sign_rule(Tree* node, uint8_t& changed, bool even) {
    Tree* x = node->left;
    if (is_constant(x)) return fold_unary(node, changed);
    if (!is(x, ops::negateop)) return node;
    changed = 1;
    if (!even) return lift_negation(node, node->left);
    node->left = x->left;
    drop_node(x);
    return node;
}

Tree* Modifier::fold_unary(Tree* node, uint8_t& changed) {
    Tree* x = node->left;
    if (!is_constant(x)) return node;
    double v = value_of(x);
    if (!unary_has_value(node->op, v)) return node;
    Tree::make_real(node, funeval(node, v));
    changed = 1;
    return node;
}

Tree* Modifier::fold_binary(Tree* node, uint8_t& changed) {
    if (!is_constant(node->left) || !is_constant(node->right)) return node;
    // A pulse with a derivative selector is the derivative form, which the evaluator
    // computes from further operands.
    if (node->op == ops::upulsef && node->dc1 != 0) return node;
    Tree::make_real(node, funeval2(node, value_of(node->left), value_of(node->right)));
    changed = 1;
    return node;
}

Tree* Modifier::integral_rule(Tree* node, uint8_t& changed) {
    Tree* x = node->left;
    if (is(x, ops::realzero)) {
        changed = 1;
        return keep_leaf(node, 1);
    }
    if (is(x, ops::negateop)) {
        changed = 1;
        return lift_negation(node, node->left);
    }
    return node;
}

Tree* Modifier::derivative_rule(Tree* node, uint8_t& changed, bool& rewrote) {
    Tree* x = node->left;
    if (node->op == ops::deriv && node->dc2 == 0 && is(x, ops::coordop)) {
        Tree::make_real(node, node->dc1 == x->index ? 1 : 0);
        rewrote = true;
        return node;
    }
    if (is_constant(x) || is(x, ops::nullvector)) {
        Tree::make_real(node, 0);
        changed = 1;
    } else if (is(x, ops::complex0)) {
        become_leaf_op(node, ops::complex0);
        changed = 1;
    } else if (is(x, ops::negateop)) {
        changed = 1;
        return lift_negation(node, node->left);
    } else if (is_nonscalar_value(x) || node->op == ops::vcurl) {
        return value_derivative(node, changed);
    }
    return node;
}

// IF c THEN a ELSE b (leaves a, b, c), and the blends Swage and Ramp of two values.
Tree* Modifier::conditional_rule(Tree* node, uint8_t& changed) {
    if (node->op == ops::ifthen && is_constant(node->extra)) {
        changed = 1;
        return keep_leaf(node, is(node->extra, ops::realzero) ? 2 : 1);
    }
    if (Tree::same_tree(node->left, node->right)) {
        changed = 1;
        return keep_leaf(node, 1);
    }
    return node;
}

double Modifier::funeval(const Tree* node, double x) {
    TRACE_OWNED("Simplifier::funeval", thread);
    switch (node->op) {
        case ops::square: return x * x;
        case ops::sqrt: return x < 0 ? -std::sqrt(-x) : std::sqrt(x);
        case ops::abs: return std::fabs(x);
        case ops::asinop:
        case ops::acosop: {
            if (std::fabs(x) > kAsinSlack)
                tree_node_error(node, node->op == ops::asinop ? "ASIN Argument Out of Range"
                                                              : "ACOS Argument Out of Range");
            double clamped = x > 1 ? 1 : x < -1 ? -1 : x;
            return node->op == ops::asinop ? std::asin(clamped) : std::acos(clamped);
        }
        case ops::atanop: return std::atan(x);
        case ops::sinop: return std::sin(x);
        case ops::cosop: return std::cos(x);
        case ops::tanop: return std::tan(x);
        case ops::sinhop: return std::sinh(x);
        case ops::coshop: return std::cosh(x);
        case ops::tanhop: return std::tanh(x);
        case ops::sechop: return 1 / std::cosh(x);
        case ops::cothhop: return std::fabs(x) > kHyperbolicZero ? std::cosh(x) / std::sinh(x) : 0;
        case ops::cschop: return std::fabs(x) > kHyperbolicZero ? 1 / std::sinh(x) : 0;
        case ops::erfcop: return erfc_approx(x);
        case ops::erfop: return 1 - erfc_approx(x);
        case ops::expop:
            if (x < -kExpLimit) return 0;
            if (x > kExpLimit) return kExpHuge;
            return std::exp(x);
        case ops::logop: return ln_with_floor(x);
        case ops::log10op: return ln_with_floor(x) / kLn10;
        case ops::recipop: return 1 / x;
        case ops::signop: return x < 0 ? -1 : 1;
        case ops::ustepf: return x < 0 ? 0 : 1;
        default: Tree::illegal_op(node, "Expression Simplifier");
    }
}

double Modifier::funeval2(const Tree* node, double a, double b) {
    TRACE_OWNED("Simplifier::funeval2", thread);
    switch (node->op) {
        case ops::modop: return std::fmod(a, b);
        case ops::atan2op: return std::atan2(a, b);
        case ops::minop: return a < b ? a : b;
        case ops::maxop: return a > b ? a : b;
        case ops::urampf: return a < 0 ? 0 : b < 0 ? a / (a - b) : 1;
        case ops::upulsef: return upulse_value(a, b);
        default: Tree::illegal_op(node, "Expression Simplifier");
    }
}

// ---- negations and signs ----

Tree* Modifier::negations(Tree* node, uint8_t& changed) {
    TRACE_OWNED("Simplifier::negations", thread);
    Tree* x = node->left;
    switch (x->op) {
        case ops::realzero:
            changed = 1;
            return keep_leaf(node, 1);
        case ops::realval:
            x->val = -x->val;
            changed = 1;
            return keep_leaf(node, 1);
        case ops::negateop:
            changed = 1;
            return keep_leaf(keep_leaf(node, 1), 1);
        case ops::subop:
            std::swap(x->left, x->right);
            changed = 1;
            return keep_leaf(node, 1);
        case ops::mulop:
            for (int k : {2, 1}) {
                Tree*& factor = x->leaf(k);
                if (!is(factor, ops::negateop) && !is(factor, ops::subop)) continue;
                uint8_t scratch = 0;
                factor = negations(Tree::new_node(factor, ops::negateop), scratch);
                changed = 1;
                return keep_leaf(node, 1);
            }
            return node;
        case ops::complexval: case ops::vector: case ops::tensor:
            for (int k = 1; k <= x->nleaf; ++k)
                if (x->leaf(k)) x->leaf(k) = Tree::new_node(x->leaf(k), ops::negateop);
            changed = 1;
            return keep_leaf(node, 1);
        case ops::complex0: case ops::nullvector:
            changed = 1;
            return keep_leaf(node, 1);
        default:
            return node;
    }
}

Tree* Modifier::mult_signs(Tree* node, uint8_t& changed) {
    TRACE_OWNED("Simplifier::mult_signs", thread);
    Tree* a = node->left;
    Tree* b = node->right;
    bool negative_a = is(a, ops::negateop);
    bool negative_b = is(b, ops::negateop);
    if (negative_a && negative_b) {
        node->left = a->left;
        node->right = b->left;
        drop_node(a);
        drop_node(b);
        changed = 1;
        return node;
    }
    if (negative_a || negative_b) {
        changed = 1;
        return lift_negation(node, negative_a ? node->left : node->right);
    }
    return node;
}

// ---- products ----

Tree* Modifier::products(Tree* node, uint8_t& changed) {
    TRACE_OWNED("Simplifier::products", thread);
    uint8_t signs = 0;
    Tree* signed_result = mult_signs(node, signs);
    if (signs) {
        changed = 1;
        return signed_result;
    }
    Tree* a = node->left;
    Tree* b = node->right;
    if (is_parameter(a) || is_parameter(b)) return node;
    if (node->rhsclass == Lamdex && (is_sum(a) || is_sum(b))) {
        changed = 1;
        return is_sum(a) ? Tree::distribute_right(node) : Tree::distribute_left(node);
    }
    if (is(a, ops::realzero) || is(b, ops::realzero)) {
        Tree::make_real(node, 0);
        changed = 1;
        return node;
    }
    if (is(a, ops::nullvector) || is(b, ops::nullvector)) {
        changed = 1;
        return keep_leaf(node, is(a, ops::nullvector) ? 1 : 2);
    }
    bool done = false;
    Tree* result = node;
    if (is(a, ops::realval))
        result = product_with_constant(node, 1, changed, done);
    else if (is(b, ops::realval))
        result = product_with_constant(node, 2, changed, done);
    if (done) return result;
    result = product_with_quotient(node, changed, done);
    if (done) return result;
    return product_regroup(node, changed);
}

// Steps with a constant factor c in slot k (1: c*b, 2: a*c): the other factor constant,
// c = 1 or -1, the other a product with a constant factor, or a value of components.
Tree* Modifier::product_with_constant(Tree* node, int k, uint8_t& changed, bool& done) {
    Tree* c = node->leaf(k);
    Tree* other = node->leaf(3 - k);
    double value = c->val;
    done = true;
    if (k == 1 && is(other, ops::realval)) {
        Tree::make_real(node, value * other->val);
        changed = 1;
        return node;
    }
    if (value == 1) {
        changed = 1;
        return keep_leaf(node, 3 - k);
    }
    if (value == -1) {
        Free_Tree(&node->leaf(k));
        changed = 1;
        return negate_only(node, other);
    }
    if (is(other, ops::mulop)) {
        Tree* factor = is(other->right, ops::realval) ? other->right : is(other->left, ops::realval) ? other->left : nullptr;
        if (factor) {
            factor->val *= value;
            changed = 1;
            return keep_leaf(node, 3 - k);
        }
    }
    if (is_nonscalar_value(other)) {
        changed = 1;
        return k == 1 ? Tree::distribute_left(node) : Tree::distribute_right(node);
    }
    done = false;
    return node;
}

// Steps with a quotient or a negative integer power as one factor.
Tree* Modifier::product_with_quotient(Tree* node, uint8_t& changed, bool& done) {
    done = true;
    for (int k : {2, 1}) {
        // a*(x/y) (k = 2) or (x/y)*b (k = 1); f is the other factor.
        Tree* quotient = node->leaf(k);
        if (!is(quotient, ops::divop)) continue;
        changed = 1;
        Tree* f = node->leaf(3 - k);
        Tree* y = quotient->right;
        if (Tree::same_tree(y, f)) {
            Tree* x = quotient->left;
            quotient->left = nullptr;
            Free_Tree(&node);
            return x;
        }
        if ((is(y, ops::square) || is(y, ops::intpower)) && Tree::same_tree(y->left, f)) {
            if (is(y, ops::square)) {
                quotient->right = y->left;
                drop_node(y);
            } else {
                y->index -= 1;
            }
            node->leaf(k) = nullptr;
            Free_Tree(&node);
            return quotient;
        }
        // a*(x/y) becomes (a*x)/y, (x/y)*b becomes (x*b)/y.
        node->leaf(k) = quotient->left;
        quotient->left = node;
        return quotient;
    }
    for (int k : {1, 2}) {
        Tree* power = node->leaf(k);
        if (!is(power, ops::intpower) || power->index >= 0) continue;
        // a^-n * b becomes b/a^n, a * b^-n becomes a/b^n.
        power->index = -power->index;
        if (k == 1) std::swap(node->left, node->right);
        Tree::set_op(node, ops::divop);
        changed = 1;
        return node;
    }
    done = false;
    return node;
}

// The last steps: coordinates distributed over sums, constant factors of nested
// products moved out, and a*a.
Tree* Modifier::product_regroup(Tree* node, uint8_t& changed) {
    Tree* a = node->left;
    Tree* b = node->right;
    if ((is(a, ops::coordop) && is_sum(b)) || (is(b, ops::coordop) && is_sum(a))) {
        changed = 1;
        return is(a, ops::coordop) ? Tree::distribute_left(node) : Tree::distribute_right(node);
    }
    // (p*q)*b with a constant p or q becomes p*(q*b) or q*(p*b); a*(p*q) becomes
    // p*(a*q) or q*(p*a).
    for (int k : {1, 2}) {
        Tree* inner = node->leaf(k);
        if (!is(inner, ops::mulop)) continue;
        bool constant_left = is(inner->left, ops::realval);
        if (!constant_left && !is(inner->right, ops::realval)) continue;
        Tree* constant = constant_left ? inner->left : inner->right;
        Tree* rest = constant_left ? inner->right : inner->left;
        Tree* outer = node->leaf(3 - k);
        bool outer_first = k == 2 && constant_left;
        node->left = outer_first ? outer : rest;
        node->right = outer_first ? rest : outer;
        inner->left = constant;
        inner->right = node;
        changed = 1;
        return inner;
    }
    if (is_nonscalar_value(a) || is_nonscalar_value(b)) return value_product(node, changed);
    if (Tree::same_tree(a, b)) {
        Free_Tree(&node->right);
        Tree::set_op(node, ops::square);
        changed = 1;
    }
    return node;
}

// ---- cancellation ----

bool Modifier::left_cancel(Tree* node, const Tree* y) {
    TRACE_OWNED("Simplifier::left_cancel", thread);
    return cancel_factor(node->left, y);
}

bool Modifier::right_cancel(Tree* node, const Tree* y) {
    TRACE_OWNED("Simplifier::right_cancel", thread);
    return cancel_factor(node->right, y);
}

// The product in slot loses its first factor equal to y: the slot takes the other.
bool Modifier::cancel_factor(Tree*& slot, const Tree* y) {
    Tree* product = slot;
    if (!is(product, ops::mulop)) return false;
    for (int k : {1, 2}) {
        if (!Tree::same_tree(product->leaf(k), y)) continue;
        slot = product->leaf(3 - k);
        product->leaf(3 - k) = nullptr;
        Free_Tree(&product);
        return true;
    }
    if (is(product->left, ops::mulop)) return left_cancel(product, y);
    if (is(product->right, ops::mulop)) return right_cancel(product, y);
    return false;
}

// ---- quotients ----

Tree* Modifier::quotients(Tree* node, uint8_t& changed) {
    TRACE_OWNED("Simplifier::quotients", thread);
    uint8_t signs = 0;
    Tree* signed_result = mult_signs(node, signs);
    if (signs) {
        changed = 1;
        return signed_result;
    }
    Tree* n = node->left;
    Tree* d = node->right;
    if (is(d, ops::complexval)) return complex_quotient(node, changed);
    if (is(n, ops::realzero)) {
        changed = 1;
        return keep_leaf(node, 1);
    }
    if (is(n, ops::realval)) return quotient_of_constant(node, changed);
    if (is(n, ops::mulop) && left_cancel(node, d)) {
        changed = 1;
        return keep_leaf(node, 1);
    }
    if (is_nonscalar_value(n)) return value_quotient(node, changed);
    if (is(n, ops::complex0) || is(n, ops::nullvector)) {
        changed = 1;
        return keep_leaf(node, 1);
    }
    return quotient_rest(node, changed);
}

// c/d with a constant numerator c: constants folded and constant factors of d taken
// into c.
Tree* Modifier::quotient_of_constant(Tree* node, uint8_t& changed) {
    Tree* n = node->left;
    Tree* d = node->right;
    double c = n->val;
    if (is(d, ops::realzero)) tree_node_error(node, "DIVIDE BY ZERO!");
    if (is(d, ops::realval)) {
        Tree::make_real(node, constant_quotient(c, d->val));
        changed = 1;
        return node;
    }
    if (!is(d, ops::mulop) && !is(d, ops::divop)) return node;
    bool product = is(d, ops::mulop);
    // The constant slot of d: the left factor first for a product; the numerator, then
    // the denominator, for a quotient.
    int k = is(d->left, ops::realval) ? 1 : is(d->right, ops::realval) ? 2 : 0;
    if (k == 0) return node;
    double kv = d->leaf(k)->val;
    n->val = product || k == 1 ? constant_quotient(c, kv) : c * kv;
    node->right = d->leaf(3 - k);
    d->leaf(3 - k) = nullptr;
    Free_Tree(&d);
    // c/(k/y) is (c/k)*y.
    if (!product && k == 1) Tree::set_op(node, ops::mulop);
    changed = 1;
    return node;
}

Tree* Modifier::quotient_rest(Tree* node, uint8_t& changed) {
    Tree* n = node->left;
    Tree* d = node->right;
    if (is(d, ops::realzero)) tree_node_error(node, "DIVIDE BY ZERO!");
    if (is(d, ops::realval)) {
        changed = 1;
        if (d->val == 1) return keep_leaf(node, 1);
        d->val = constant_quotient(1, d->val);
        Tree::set_op(node, ops::mulop);
        return node;
    }
    if (is(d, ops::coordop) && is_sum(n)) {
        changed = 1;
        return Tree::distribute_right(node);
    }
    if ((n->op == d->op && Tree::same_tree(n, d)) || (is(d, ops::subref) && d->left == n)) {
        Tree::make_real(node, 1);
        changed = 1;
    }
    return node;
}

// ---- relations ----

Tree* Modifier::relations(Tree* node, uint8_t& changed) {
    TRACE_OWNED("Simplifier::relations", thread);
    Tree* a = node->left;
    Tree* b = node->right;
    if (is_constant(a) && is_constant(b)) {
        Tree::make_real(node, relation_value(node->op, value_of(a), value_of(b)) ? 1 : 0);
        changed = 1;
        return node;
    }
    if (!is_comparison(node->op)) return node;
    if (is(a, ops::negateop) && is(b, ops::negateop)) {
        node->left = b->left;
        node->right = a->left;
        drop_node(a);
        drop_node(b);
        changed = 1;
        return node;
    }
    if ((is(a, ops::subdef) || is(a, ops::subref)) && is(b, ops::subref) && a->index == b->index) {
        bool equal_holds = node->op == ops::leqop || node->op == ops::equop || node->op == ops::geqop;
        Tree::make_real(node, equal_holds ? 1 : 0);
        changed = 1;
    }
    return node;
}

// ---- powers ----

Tree* Modifier::intpowers(Tree* node, uint8_t& changed) {
    TRACE_OWNED("Simplifier::intpowers", thread);
    Tree* x = node->left;
    int32_t n = node->index;
    if (is_constant(x)) {
        // 0^0 is 1 and 0^-n is the huge value, as the evaluator's integer power has them.
        Tree::make_real(node, int_power(value_of(x), n));
        changed = 1;
        return node;
    }
    switch (n) {
        case 0:
            Tree::make_real(node, 1);
            changed = 1;
            return node;
        case 1:
            changed = 1;
            return keep_leaf(node, 1);
        case 2:
            Tree::set_op_index(node, ops::square, 0);
            changed = 1;
            return node;
        default:
            return node;
    }
}

Tree* Modifier::powerfuns(Tree* node, uint8_t& changed) {
    TRACE_OWNED("Simplifier::powerfuns", thread);
    try {
        return power_rule(node, changed);
    } catch (const RTException&) {
        tree_node_error(node, "Illegal Power Function");
    }
}

Tree* Modifier::power_rule(Tree* node, uint8_t& changed) {
    Tree* a = node->left;
    Tree* b = node->right;
    // A zero base folds too where the evaluator has a value (0^b = 0 for b > 0).
    if (is_constant(a) && is_constant(b) && power_has_value(value_of(a), value_of(b))) {
        Tree::make_real(node, std::pow(value_of(a), value_of(b)));
        changed = 1;
        return node;
    }
    if (is(a, ops::realval)) {
        if (a->val == 1) {
            changed = 1;
            return keep_leaf(node, 1);
        }
    }
    if (is(b, ops::realzero)) {
        Tree::make_real(node, 1);
        changed = 1;
        return node;
    }
    if (a->valclass == vclass::Complex) {
        // a^b = Cexp(b*Clog(a))
        Tree* clog = Tree::new_node(a, ops::clogop);
        clog->valclass = vclass::Complex;
        Tree* cexp = Tree::new_node(new_binary(ops::mulop, b, clog), ops::cexpop);
        cexp->valclass = vclass::Complex;
        node->left = node->right = nullptr;
        drop_node(node);
        changed = 1;
        return cexp;
    }
    if (!is(b, ops::realval)) return node;
    double exponent = b->val;
    int32_t k = 0;
    if (exponent == 1) {
        changed = 1;
        return keep_leaf(node, 1);
    }
    if (exponent == 0.5) {
        Free_Tree(&node->right);
        Tree::set_op(node, ops::sqrt);
        changed = 1;
        return node;
    }
    if (whole_exponent(exponent, k)) {
        Free_Tree(&node->right);
        Tree::set_op_index(node, ops::intpower, k);
        changed = 1;
        return intpowers(node, changed);
    }
    return node;
}

// ---- sums and differences ----

Tree* Modifier::sums(Tree* node, uint8_t& changed) {
    TRACE_OWNED("Simplifier::sums", thread);
    Tree* a = node->left;
    Tree* b = node->right;
    if (!a || !b) {
        changed = 1;
        return keep_leaf(node, a ? 1 : 2);
    }
    if (is(a, ops::negateop) || is(b, ops::negateop)) {
        // -x + b becomes b - x; a + -y becomes a - y.
        if (is(a, ops::negateop)) std::swap(node->left, node->right);
        Tree* negation = node->right;
        node->right = negation->left;
        drop_node(negation);
        Tree::set_op(node, ops::subop);
        changed = 1;
        return node;
    }
    if (is(a, ops::realval) && is(b, ops::realval)) {
        Tree::make_real(node, a->val + b->val);
        changed = 1;
        return node;
    }
    if (is(a, ops::realzero) || is(b, ops::realzero)) {
        changed = 1;
        return keep_leaf(node, is(a, ops::realzero) ? 2 : 1);
    }
    uint8_t factored = 0;
    Tree* result = common_factor(node, factored);
    if (factored) {
        changed = 1;
        return result;
    }
    return value_sum(node, changed);
}

Tree* Modifier::differences(Tree* node, uint8_t& changed) {
    TRACE_OWNED("Simplifier::differences", thread);
    Tree* a = node->left;
    Tree* b = node->right;
    if (!a || !b) {
        changed = 1;
        if (b) return negate_only(node, b);
        return keep_leaf(node, 1);
    }
    if (is(a, ops::realval)) {
        if (is(b, ops::realval)) {
            Tree::make_real(node, a->val - b->val);
            changed = 1;
            return node;
        }
        if (is(b, ops::realzero)) {
            changed = 1;
            return keep_leaf(node, 1);
        }
        if (is(b, ops::negateop)) return plus_operand_of_negation(node, changed);
        return difference_of_others(node, changed);
    }
    if (is(a, ops::realzero)) {
        changed = 1;
        Free_Tree(&node->left);
        return negate_only(node, b);
    }
    if (is(b, ops::realzero)) {
        changed = 1;
        return keep_leaf(node, 1);
    }
    if (is(a, ops::negateop)) {
        changed = 1;
        if (is(b, ops::negateop)) {
            // -x - -y becomes y - x.
            node->left = b->left;
            node->right = a->left;
            drop_node(a);
            drop_node(b);
            return node;
        }
        // -x - b becomes -(x + b).
        node->left = a->left;
        Tree::set_op(node, ops::addop);
        a->left = node;
        return a;
    }
    if (is(b, ops::negateop)) return plus_operand_of_negation(node, changed);
    if (a->op == b->op) return difference_of_likes(node, changed);
    return difference_of_others(node, changed);
}

// The node becomes -(operand), its other slot already empty.
Tree* Modifier::negate_only(Tree* node, Tree* operand) {
    node->left = operand;
    node->right = nullptr;
    Tree::set_op(node, ops::negateop);
    return node;
}

// a - -y becomes a + y.
Tree* Modifier::plus_operand_of_negation(Tree* node, uint8_t& changed) {
    Tree* negation = node->right;
    node->right = negation->left;
    drop_node(negation);
    Tree::set_op(node, ops::addop);
    changed = 1;
    return node;
}

// a - b with operands of one operator.
Tree* Modifier::difference_of_likes(Tree* node, uint8_t& changed) {
    uint8_t factored = 0;
    Tree* result = common_factor(node, factored);
    if (factored) {
        changed = 1;
        return result;
    }
    Tree* a = node->left;
    if (is(a, ops::complexval) || is(a, ops::vector)) return value_difference(node, changed);
    if (Tree::same_tree(a, node->right)) {
        Tree::make_real(node, 0);
        changed = 1;
        return node;
    }
    return value_difference(node, changed);
}

// a - b with operands of different operators.
Tree* Modifier::difference_of_others(Tree* node, uint8_t& changed) {
    Tree* a = node->left;
    Tree* b = node->right;
    if (!is(a, ops::subop)) {
        if (is(b, ops::subop) && Tree::same_tree(b->left, a)) {
            // a - (a - q) is q.
            Tree* q = b->right;
            b->right = nullptr;
            Free_Tree(&node);
            changed = 1;
            return q;
        }
        if (is(b, ops::subref) && b->left == a) {
            Tree::make_real(node, 0);
            changed = 1;
            return node;
        }
        return value_difference(node, changed);
    }
    if (Tree::same_tree(a->left, b)) {
        // (p - q) - p is 0 - q, which the next pass makes -q.
        Free_Tree(&a->left);
        a->left = new_zero();
        node->left = nullptr;
        Free_Tree(&node);
        changed = 1;
        return a;
    }
    return value_difference(node, changed);
}

// With DOMULMUL, p*c o p*y becomes p*(c o y) (c a coordinate, p not) and x*q o y*q
// becomes (x o y)*q (q not a coordinate); with DODIVDIV, x/q o y/q becomes (x o y)/q
// (q not a coordinate). o is the node's sum or difference.
Tree* Modifier::common_factor(Tree* node, uint8_t& changed) {
    Tree* a = node->left;
    Tree* b = node->right;
    int op = node->op;
    if (is(a, ops::mulop) && is(b, ops::mulop) && domulmul() && a->rhsclass != Lamdex && b->rhsclass != Lamdex) {
        if (is(a->right, ops::coordop) && !is(a->left, ops::coordop) && Tree::same_tree(a->left, b->left)) {
            // p*(c o y)
            Tree* p = a->left;
            a->left = a->right;
            a->right = b->right;
            b->right = nullptr;
            Free_Tree(&b);
            Tree::set_op(a, op);
            node->left = p;
            node->right = a;
            Tree::set_op(node, ops::mulop);
            changed = 1;
            return node;
        }
        if (!is(a->right, ops::coordop) && Tree::same_tree(a->right, b->right))
            return factor_right(node, ops::mulop, changed);
    }
    if (is(a, ops::divop) && is(b, ops::divop) && dodivdiv() && !is(a->right, ops::coordop) &&
        Tree::same_tree(a->right, b->right))
        return factor_right(node, ops::divop, changed);
    return node;
}

// x*q o y*q becomes (x o y)*q, x/q o y/q becomes (x o y)/q.
Tree* Modifier::factor_right(Tree* node, int outer, uint8_t& changed) {
    Tree* a = node->left;
    Tree* b = node->right;
    Tree* q = a->right;
    a->right = b->left;
    b->left = nullptr;
    Free_Tree(&b);
    Tree::set_op(a, node->op);
    node->right = q;
    Tree::set_op(node, outer);
    changed = 1;
    return node;
}

bool Modifier::domulmul() const {
    const AnalysisContext* run = context();
    return run && run->do_mulmul();
}

bool Modifier::dodivdiv() const {
    const AnalysisContext* run = context();
    return run && run->do_divdiv();
}
