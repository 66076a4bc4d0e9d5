// The simplifier's rules for values that are not real scalars: complex values
// (complexval), vectors (vector, nullvector) and tensors (tensor, whose leaves are row
// vectors). Arithmetic on them comes down to arithmetic on components, the component
// selectors, transposition and the vector products pick them apart, and the three
// passes complexify, vectorize and tensorize expose such values behind parameters.
// The driver and the product, quotient, sum and difference rules of simplifier.cpp
// hand these cases on to here.
#include <cstdio>
#include <utility>

#include "baselib/runtime/process_log.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "language/expressions/modifier.h"
#include "language/expressions/modifier_scopes.h"
#include "language/expressions/parameters.h"
#include "language/expressions/tree.h"
#include "language/expressions/tree_builders.h"
#include "language/expressions/tree_errors.h"

using namespace tree_build;

namespace {

constexpr const char* kWho = "Expression Simplifier";

// nullvector and complex0 are left out on purpose: they have no components to work on, so
// scalar_valued has to exclude them by name.
bool is_valued(const Tree* t) { return is(t, ops::complexval) || is(t, ops::vector) || is(t, ops::tensor); }
// The value class counts as well as the operator, so an expression that is classified as a tensor
// but not yet written out as one also passes. Callers that need the rows must still test for
// ops::tensor.
bool is_tensor_valued(const Tree* t) { return is(t, ops::tensor) || (t && t->valclass == vclass::Tensor); }

// A tree whose value is a plain real: classified Scalar and not itself a value of
// components or one of the zero values.
bool scalar_valued(const Tree* t) {
    return t && t->valclass == vclass::Scalar && !is_valued(t) && !is(t, ops::complex0) && !is(t, ops::nullvector);
}

// The node becomes a leaf operator with no leaves or derivatives.
void become(Tree* node, int op) {
    Tree::free_leaves(node);
    Tree::set_op(node, op);
    node->left = node->right = node->extra = nullptr;
    node->dc1 = node->dc2 = node->dc3 = node->du1 = 0;
}

// The node alone is freed; its leaves belong to the caller.
void drop(Tree* node) { Tree::delete_node(node); }

// Frees the node and its leaves except those detached already.
void discard(Tree* node) { Free_Tree(&node); }

// Component k of a vector as a copy, or null where it has none.
Tree* component_copy(const Tree* v, int k) { return k <= v->nleaf ? copy(v->leaf(k)) : nullptr; }

// Component k of a vector, or the real 0 where it has none.
Tree* component_or_zero(const Tree* v, int k, const Tree* place) {
    Tree* c = component_copy(v, k);
    return c ? c : real(0, place);
}

// Sqr(a) + Sqr(b) over copies.
Tree* sum_of_squares(const Tree* a, const Tree* b) {
    return add(unary(ops::square, copy(a)), unary(ops::square, copy(b)));
}

}  // namespace

// ---- the driver's cases ----

Tree* Modifier::value_rule(Tree* node, uint8_t& changed, bool& rewrote) {
    switch (node->op) {
        case ops::complexval: case ops::realpart: case ops::imagpart: case ops::conjg: case ops::cexpop:
        case ops::cexpop2: case ops::clogop: case ops::clog2: case ops::cabsop: case ops::cabs2: case ops::csqrtop:
        case ops::csqrtop2:
            return complex_rule(node, changed, rewrote);
        case ops::vector: case ops::tensor:
            // One leaf that is not the real 0 keeps the value as it is. vector(0, 0) with both
            // leaves real zeros collapses to nullvector, and so does a tensor whose rows are all
            // the real 0.
            for (int k = 1; k <= node->nleaf; ++k)
                if (!is(node->leaf(k), ops::realzero)) return node;
            become(node, ops::nullvector);
            node->valclass = vclass::Vector;
            changed = 1;
            return node;
        case ops::vecleng: case ops::vecleng2: return length_rule(node, changed);
        case ops::vncomp: case ops::vtcomp:
            if (is(node->left, ops::realzero) || is(node->left, ops::nullvector)) {
                Tree::make_real(node, 0);
                node->valclass = vclass::Scalar;
                changed = 1;
                return node;
            }
            // The sign is pulled outside by exchanging the two nodes: vncomp(-v) becomes
            // -vncomp(v). Nothing is allocated or freed, and the negation becomes the root that
            // the caller gets back.
            if (is(node->left, ops::negateop)) {
                Tree* negation = node->left;
                node->left = negation->left;
                negation->left = node;
                changed = 1;
                return negation;
            }
            return node;
        case ops::vxcomp: case ops::vycomp: case ops::vzcomp: return v_select(node, changed);
        case ops::txxcomp: case ops::txycomp: case ops::txzcomp: case ops::tyxcomp: case ops::tyycomp:
        case ops::tyzcomp: case ops::tzxcomp: case ops::tzycomp: case ops::tzzcomp:
            return t_select(node, changed);
        case ops::transposop:
            if (is_tensor_valued(node->left) || is(node->left, ops::realzero) || is(node->left, ops::nullvector))
                return transpose(node, changed);
            return node;
        case ops::mulmulop:
            if (!is_tensor_valued(node->left) || !is_tensor_valued(node->right)) return node;
            // Between two tensors this operator means the same as the dot product, so the node is
            // renamed and handed on. The new operator counts as a change even if v_products cannot
            // expand it yet.
            Tree::set_op(node, ops::vdot);
            changed = 1;
            return v_products(node, changed);
        case ops::vdot: case ops::vcross: case ops::vmul: return v_products(node, changed);
        default: return node;
    }
}

Tree* Modifier::complex_rule(Tree* node, uint8_t& changed, bool& rewrote) {
    if (node->op == ops::complexval) {
        int a = classify_value(node->left, vclass::Scalar);
        int b = classify_value(node->right, vclass::Scalar);
        // A complexval with two parts that are not complex is already in final form. Every other
        // operator in this function relies on that form when it takes the value apart.
        if (a != vclass::Complex && b != vclass::Complex) return node;
        // A part that is complex itself: the value is a + i*b.
        Tree* i = complex_of(real(0, node), real(1, node), node);
        // For example complexval(1, complexval(2, 3)) is 1 + i*(2 + 3i), which works out to
        // complexval(-2, 2). Both parts move into the sum, so the old node must let go of them
        // before it is dropped.
        Tree* sum = at(add(node->left, mul(i, node->right)), node);
        node->left = node->right = nullptr;
        drop(node);
        classify_value(sum, vclass::Scalar);
        // The inner simplification reports into a throwaway flag because the rewrite itself
        // already counts as a change.
        uint8_t scratch = 0;
        simplify_slot(sum, scratch);
        changed = 1;
        return sum;
    }
    bool one_operand = node->nleaf == 1;
    // An operator with one leaf needs a complexval as its operand. One with two leaves holds the
    // real and imaginary parts directly, so the node itself plays the role of z, and a and b are
    // read the same way in both cases.
    Tree* z = one_operand ? node->left : node;
    if (one_operand && !is(z, ops::complexval)) return node;
    Tree* a = z->left;
    Tree* b = z->right;
    // The formulas below treat a and b as real numbers. If either part is not classified Scalar,
    // the operator waits unchanged.
    if (classify_value(a, vclass::Scalar) != vclass::Scalar || classify_value(b, vclass::Scalar) != vclass::Scalar)
        return node;
    Tree* result = nullptr;
    switch (node->op) {
        case ops::realpart: case ops::imagpart: {
            // The wanted part is taken out of z, after which z is gone; node->left is cleared so
            // that nothing refers to it. This case reports through rewrote instead of changed.
            Tree* kept = Tree::select_leaf(z, node->op == ops::realpart ? 1 : 2);
            node->left = nullptr;
            drop(node);
            rewrote = true;
            return kept;
        }
        case ops::conjg:
            z->right = neg(b);
            node->left = nullptr;
            drop(node);
            changed = 1;
            return z;
        case ops::cexpop: case ops::cexpop2:
            // exp(a + ib) is exp(a)*(cos b + i*sin b). Here and in the cases below the parts are
            // copied, because the originals are freed together with node at the end.
            result = mul(unary(ops::expop, copy(a)),
                         complex_of(unary(ops::cosop, copy(b)), unary(ops::sinop, copy(b)), node));
            break;
        case ops::clogop: case ops::clog2:
            // The real part is the logarithm of the modulus and the imaginary part is the angle.
            // atan2 takes b first and keeps the quadrant: for a = -1, b = 0 the result is log(1) =
            // 0 and an angle of pi, where a plain arctangent of b/a would give 0.
            result = complex_of(unary(ops::logop, unary(ops::sqrt, sum_of_squares(a, b))),
                                binary(ops::atan2op, copy(b), copy(a)), node);
            break;
        case ops::cabsop: case ops::cabs2:
            result = unary(ops::sqrt, sum_of_squares(a, b));
            result->valclass = vclass::Scalar;
            break;
        case ops::csqrtop: case ops::csqrtop2: {
            // With r the modulus, the root is sqrt((r + a)/2) + i*sign(b)*sqrt((r - a)/2). For 3 +
            // 4i, r is 5 and the parts are sqrt(4) = 2 and sqrt(1) = 1. r is needed in both parts,
            // and a tree can hang in one place only, hence the copy.
            Tree* r = unary(ops::sqrt, sum_of_squares(a, b));
            Tree* r2 = copy(r);
            Tree* re = unary(ops::sqrt, mul(add(r, copy(a)), real(0.5, node)));
            Tree* im = mul(unary(ops::signop, copy(b)), unary(ops::sqrt, mul(sub(r2, copy(a)), real(0.5, node))));
            result = complex_of(re, im, node);
            break;
        }
        default:
            return node;
    }
    // This must come before discard, since it still reads node.
    at(result, node);
    discard(node);
    changed = 1;
    return result;
}

// Sqr of complexval(a, b): complexval(Sqr(a) - Sqr(b), 2*(a*b)).
Tree* Modifier::complex_square(Tree* node, uint8_t& changed) {
    Tree* z = node->left;
    Tree* a = z->left;
    Tree* b = z->right;
    Tree* re = sub(unary(ops::square, copy(a)), unary(ops::square, copy(b)));
    Tree* im = mul(real(2, node), mul(copy(a), copy(b)));
    Tree* result = complex_of(re, im, node);
    discard(node);
    changed = 1;
    return result;
}

// deriv, vdiv, grad, vcurl and del2 of complex values, vectors and tensors, and the
// curl of a scalar.
Tree* Modifier::value_derivative(Tree* node, uint8_t& changed) {
    Tree* x = node->left;
    if (is(x, ops::complexval)) {
        // complexval(D(a), D(b)), the derivative node copied for b.
        Tree* db = Tree::copy_node(node);
        db->left = x->right;
        node->left = x->left;
        x->left = node;
        x->right = db;
        changed = 1;
        return x;
    }
    Tree* result = node;
    if (is(x, ops::vector)) {
        switch (node->op) {
            case ops::deriv: result = dervec(node); break;
            case ops::vdiv: result = expand_vdiv(node); break;
            case ops::grad: result = expand_grad(node); break;
            case ops::vcurl: result = expand_vcurl(node); break;
            default: result = del2vec(node); break;
        }
    } else if (is(x, ops::tensor)) {
        // For a tensor only the divergence and del2 have a rule; the other derivatives of it are
        // returned unchanged.
        if (node->op == ops::vdiv) result = expand_vdiv(node);
        else if (node->op == ops::del2) result = del2vec(node);
    } else if (node->op == ops::vcurl) {
        if (classify_value(x, vclass::Scalar) != vclass::Scalar) return node;
        if (run_context().space_dimensions() != 2) tree_node_error(node, "Vector Argument Required");
        // In two dimensions a scalar under curl stands for the component perpendicular to the
        // plane, so x becomes vector(0, 0, x). The node remains a curl; with its operand now a
        // vector, the next visit takes the expand_vcurl branch above.
        node->left = vector_of(real(0, x), real(0, x), x, x);
        changed = 1;
        return node;
    }
    // The expanding functions signal that they did nothing by returning the node they were given,
    // so comparing pointers is enough to detect a change.
    if (result != node) changed = 1;
    return result;
}

// Length and Length2: the operand in vector form, then the root of the sum of squares
// of its scalar components.
Tree* Modifier::length_rule(Tree* node, uint8_t& changed) {
    // A parameter may hide the vector, so the operand is exposed before its form is tested. The
    // result has to be stored back, because the pass may replace the tree.
    node->left = vectorize(node->left);
    Tree* x = node->left;
    if (is(x, ops::realzero) || is(x, ops::nullvector)) {
        Tree::make_real(node, 0);
        node->valclass = vclass::Scalar;
        changed = 1;
        return node;
    }
    // A vector and its negative have the same length, so the sign is simply dropped: the operand
    // moves up and the negation node alone is freed.
    if (is(x, ops::negateop)) {
        node->left = x->left;
        drop(x);
        changed = 1;
        return node;
    }
    if (!is(x, ops::vector)) return node;
    // All components are checked before the first one is moved, so the error is raised while the
    // tree is still whole.
    for (int k = 1; k <= x->nleaf; ++k)
        if (x->leaf(k) && classify_value(x->leaf(k), vclass::Scalar) != vclass::Scalar)
            tree_node_error(x->leaf(k), "Vector components must be scalar");
    Tree* sum = nullptr;
    for (int k = 1; k <= x->nleaf; ++k) {
        Tree* c = x->leaf(k);
        // The component moves into the sum, so its slot is cleared; otherwise discard(node) below
        // would free a tree that the result still uses. Empty slots add nothing. For vector(3, 4)
        // the sum is 9 + 16, so vecleng gives sqrt(25) = 5 and vecleng2 gives 25.
        x->leaf(k) = nullptr;
        if (!c) continue;
        Tree* square = unary(ops::square, c);
        sum = sum ? add(sum, square) : square;
    }
    // Reached when the vector has no filled slot at all: its length is then 0.
    if (!sum) sum = real(0, node);
    at(sum, node);
    Tree* result = node->op == ops::vecleng ? unary(ops::sqrt, sum) : sum;
    result->valclass = vclass::Scalar;
    discard(node);
    changed = 1;
    return result;
}

// ---- selectors and transposition ----

Tree* Modifier::v_select(Tree* node, uint8_t& changed) {
    TRACE_OWNED("Simplifier::v_select", thread);
    Tree* x = node->left;
    if (is(x, ops::realzero) || is(x, ops::nullvector)) {
        Tree::make_real(node, 0);
        node->valclass = vclass::Scalar;
        changed = 1;
        return node;
    }
    node->left = vectorize(node->left);
    x = node->left;
    if (!is(x, ops::vector) && !is(x, ops::tensor)) return node;
    // This relies on vxcomp, vycomp and vzcomp being consecutive operator codes: vycomp gives k =
    // 2. With a tensor as operand, the selected leaf is row k, so the result is a vector.
    int k = node->op - ops::vxcomp + 1;
    changed = 1;
    // The empty third slot of a plane vector (or a slot beyond a short one) is 0.
    if (k > x->nleaf || !x->leaf(k)) {
        Tree::make_real(node, 0);
        node->valclass = vclass::Scalar;
        return node;
    }
    // x is detached first, so that the selector node can go while x lives on until its leaf k has
    // been taken out.
    node->left = nullptr;
    drop(node);
    return Tree::select_leaf(x, k);
}

Tree* Modifier::t_select(Tree* node, uint8_t& changed) {
    TRACE_OWNED("Simplifier::t_select", thread);
    int selector = node->op - ops::txxcomp;
    if (selector < 0 || selector > 8) {
        // The selector is range checked because row and column are computed from it. The message
        // is written only if a job log is at hand; either way the node goes back untouched.
        ThreadContext* context = find_thread_context(-1);
        FILE* log = context ? context->job_log : nullptr;
        if (log) {
            std::fprintf(log, "T_SELECT: Illegal Tensor component selector %d\n", node->op);
            std::fflush(log);
        }
        return node;
    }
    Tree* x = node->left;
    if (is(x, ops::realzero) || is(x, ops::nullvector)) {
        Tree::make_real(node, 0);
        node->valclass = vclass::Scalar;
        changed = 1;
        return node;
    }
    node->left = tensorize(node->left);
    Tree* t = node->left;
    // The nine selector codes must run row by row from txxcomp to tzzcomp. tyzcomp has offset 5,
    // so row = 5/3 + 1 = 2 and column = 5%3 + 1 = 3.
    int row = selector / 3 + 1;
    int column = selector % 3 + 1;
    if (!is(t, ops::tensor) || row > t->nleaf || !t->leaf(row)) return node;
    // The row may itself be a parameter or an expression, so it has to be exposed as a vector
    // before a column can be read from it.
    t->leaf(row) = vectorize(t->leaf(row));
    Tree* r = t->leaf(row);
    if (!is(r, ops::vector) || column > r->nleaf) return node;
    // The component is copied because discard frees the selector with the entire tensor below it.
    // An empty slot within the row counts as 0.
    Tree* component = r->leaf(column) ? copy(r->leaf(column)) : real(0, node);
    discard(node);
    changed = 1;
    return component;
}

namespace {

// Rows of a tensor that are vectors, and the largest row length; false when a row is
// missing or is not a vector.
bool tensor_shape(const Tree* t, int& rows, int& columns) {
    rows = t->nleaf;
    columns = 0;
    for (int i = 1; i <= rows; ++i) {
        const Tree* r = t->leaf(i);
        if (!is(r, ops::vector)) return false;
        if (r->nleaf > columns) columns = r->nleaf;
    }
    return true;
}

// The transpose of a tensor whose rows are vectors. A square one has its
// off-diagonal components swapped in place; any other shape is rebuilt, each missing
// component counting as 0.
Tree* transpose_tensor(Tree* t) {
    int rows = 0, columns = 0;
    if (!tensor_shape(t, rows, columns)) return t;
    bool square = true;
    // Square means that each row has as many components as there are rows. Comparing just the
    // longest row would let a tensor with one short row through, and the swaps below would then
    // reach past its end.
    for (int i = 1; i <= rows; ++i) square = square && t->leaf(i)->nleaf == rows;
    if (square && columns == rows) {
        // j starts above i so that each pair is exchanged once; running over all j would swap
        // every pair back again.
        for (int i = 1; i <= rows; ++i)
            for (int j = i + 1; j <= rows; ++j) std::swap(t->leaf(i)->leaf(j), t->leaf(j)->leaf(i));
        return t;
    }
    Tree* result = leaf_op(ops::tensor, t);
    result->valclass = vclass::Tensor;
    Tree::set_op(result, ops::tensor);
    // The rebuilt tensor has three rows of three whatever the old shape was. Rows (1, 2, 3) and
    // (4, 5, 6) become (1, 4, 0), (2, 5, 0) and (3, 6, 0).
    for (int j = 1; j <= 3; ++j) {
        Tree* row = vector_of(nullptr, nullptr, nullptr, t);
        for (int i = 1; i <= 3; ++i) {
            Tree* source = i <= rows ? t->leaf(i) : nullptr;
            Tree* c = source && j <= source->nleaf ? source->leaf(j) : nullptr;
            // Components move instead of being copied, so the old slot is cleared before the
            // remains of t are freed.
            if (source && c) source->leaf(j) = nullptr;
            row->leaf(i) = c ? c : real(0, t);
        }
        result->leaf(j) = row;
    }
    Free_Tree(&t);
    return result;
}

}  // namespace

Tree* Modifier::transpose(Tree* node, uint8_t& changed) {
    TRACE_OWNED("Simplifier::t_select", thread);
    Tree* x = node->left;
    if (is(x, ops::realzero) || is(x, ops::nullvector)) {
        Tree::make_real(node, 0);
        changed = 1;
        return node;
    }
    node->left = tensorize(node->left);
    if (!is(node->left, ops::tensor)) return node;
    Tree* t = node->left;
    node->left = nullptr;
    drop(node);
    changed = 1;
    return transpose_tensor(t);
}

// ---- vector products ----

Tree* Modifier::v_products(Tree* node, uint8_t& changed) {
    TRACE_OWNED("Simplifier::v_products", thread);
    Tree* a = node->left;
    Tree* b = node->right;
    int op = node->op;
    if (is(a, ops::nullvector) || is(b, ops::nullvector)) {
        changed = 1;
        if (op == ops::vdot) {
            Tree::make_real(node, 0);
            node->valclass = vclass::Scalar;
            return node;
        }
        // A cross or componentwise product with the zero vector is the zero vector, so the
        // nullvector operand itself serves as the result.
        return Tree::select_leaf(node, is(a, ops::nullvector) ? 1 : 2);
    }
    if (is(a, ops::tensor)) {
        if (op != ops::vdot)
            tree_node_error(node, is(b, ops::tensor) ? "tensor <cross> tensor is not implemented."
                                                     : "tensor <cross> vector is not implemented.");
        if (!is(b, ops::vector) && !is(b, ops::tensor)) return node;
        // vtdot and ttdot take over both operands and free them, so the node must no longer refer
        // to them when it is dropped.
        node->left = node->right = nullptr;
        Tree* result = is(b, ops::vector) ? vtdot(b, a, false) : ttdot(a, b);
        drop(node);
        changed = 1;
        return result;
    }
    if (is(a, ops::vector) && is(b, ops::tensor)) {
        if (op != ops::vdot) tree_node_error(node, "vector <cross> tensor is not implemented.");
        node->left = node->right = nullptr;
        Tree* result = vtdot(a, b, true);
        drop(node);
        changed = 1;
        return result;
    }
    // Vectors of different lengths are not an error here; the product is just left as it is.
    if (!is(a, ops::vector) || !is(b, ops::vector) || a->nleaf != b->nleaf) return node;
    int n = a->nleaf;
    Tree* result = nullptr;
    if (op == ops::vdot) {
        // (a3*b3) + ((a2*b2) + (a1*b1)): the components move into the result.
        for (int k = 1; k <= n; ++k) {
            Tree* term = mul(a->leaf(k) ? a->leaf(k) : real(0, node), b->leaf(k) ? b->leaf(k) : real(0, node));
            a->leaf(k) = b->leaf(k) = nullptr;
            result = result ? add(term, result) : term;
        }
        at(result, node);
        result->valclass = vclass::Scalar;
        discard(node);
        changed = 1;
        return result;
    }
    if (op == ops::vcross) {
        // Every component occurs in more than one term of a cross product, so copies are used and
        // the operands are freed with the node afterwards.
        auto c = [&](const Tree* v, int k) { return component_or_zero(v, k, node); };
        if (n == 2) {
            // In the plane the cross product has just the perpendicular component, so the result
            // is a scalar: (1, 2) and (3, 4) give 1*4 - 2*3 = -2.
            result = sub(mul(c(a, 1), c(b, 2)), mul(c(a, 2), c(b, 1)));
            result->valclass = vclass::Scalar;
        } else if (n == 3) {
            result = vector_of(sub(mul(c(a, 2), c(b, 3)), mul(c(a, 3), c(b, 2))),
                               sub(mul(c(a, 3), c(b, 1)), mul(c(a, 1), c(b, 3))),
                               sub(mul(c(a, 1), c(b, 2)), mul(c(a, 2), c(b, 1))), node);
        } else {
            return node;
        }
    } else {
        // vmul multiplies slot by slot: (2, 3) and (4, 5) give (8, 15). The leaf count is set to n
        // by hand so that the result has the same length as its operands.
        result = vector_of(nullptr, nullptr, nullptr, node);
        Tree::set_op(result, ops::vector);
        result->nleaf = static_cast<uint8_t>(n);
        for (int k = 1; k <= n; ++k) result->leaf(k) = mul(component_or_zero(a, k, node), component_or_zero(b, k, node));
    }
    at(result, node);
    discard(node);
    changed = 1;
    uint8_t scratch = 0;
    simplify_slot(result, scratch);
    return result;
}

// Component i of the result is v dotted with row i of t. With transposed set, t is turned first,
// so v meets the columns, as vector times tensor needs. For v = (1, 2) and rows (1, 2), (3, 4) the
// first two components are 5, 11 without it and 7, 10 with it. Both operands are consumed.
Tree* Modifier::vtdot(Tree* v, Tree* t, bool transposed) {
    TRACE_OWNED("Simplifier::vtdot", thread);
    if (transposed) t = transpose_tensor(t);
    Tree* result = vector_of(nullptr, nullptr, nullptr, t);
    for (int i = 1; i <= 3; ++i) {
        Tree* row = i <= t->nleaf ? t->leaf(i) : nullptr;
        if (!row) {
            result->leaf(i) = real(0, t);
            continue;
        }
        Tree* dot = at(binary(ops::vdot, copy(v), copy(row)), t);
        result->leaf(i) = expand_vecops(dot);
    }
    // The operands are freed last: v is copied for each row, and t is still passed to the builders
    // inside the loop.
    Free_Tree(&v);
    Free_Tree(&t);
    return result;
}

// Entry (i, j) is row i of a dotted with column j of b; b is transposed first so that its columns
// can be read as rows. Rows (1, 2), (3, 4) times (5, 6), (7, 8) give (19, 22), (43, 50). Missing
// rows fill up with 0, and both operands are consumed.
Tree* Modifier::ttdot(Tree* a, Tree* b) {
    TRACE_OWNED("Simplifier::ttdot", thread);
    b = transpose_tensor(b);
    Tree* result = tensor_of(nullptr, nullptr, nullptr, b);
    for (int i = 1; i <= 3; ++i) {
        Tree* row = vector_of(nullptr, nullptr, nullptr, b);
        Tree* ai = i <= a->nleaf ? a->leaf(i) : nullptr;
        for (int j = 1; j <= 3; ++j) {
            Tree* bj = j <= b->nleaf ? b->leaf(j) : nullptr;
            row->leaf(j) = ai && bj ? expand_vecops(at(binary(ops::vdot, copy(ai), copy(bj)), b)) : real(0, b);
        }
        result->leaf(i) = row;
    }
    Free_Tree(&a);
    Free_Tree(&b);
    return result;
}

// ---- products, quotients, sums and differences of values ----

// The last step of products: a*b with a vector, tensor or complex operand.
Tree* Modifier::value_product(Tree* node, uint8_t& changed) {
    Tree* a = node->left;
    Tree* b = node->right;
    if (is(a, ops::vector)) {
        changed = 1;
        // distribute_right spreads the product over the components of the left operand: (a1, a2)*b
        // becomes (a1*b, a2*b). distribute_left below does the same for a value on the right.
        if (!is(b, ops::vector)) return Tree::distribute_right(node);
        // The outer product: row i is a_i times b.
        Tree* result = tensor_of(nullptr, nullptr, nullptr, node);
        for (int i = 1; i <= 3; ++i) {
            Tree* row = vector_of(nullptr, nullptr, nullptr, node);
            for (int j = 1; j <= 3; ++j) {
                // An absent component of a two-component vector gives 0.
                bool present = i <= a->nleaf && a->leaf(i) && j <= b->nleaf && b->leaf(j);
                row->leaf(j) = present ? mul(copy(a->leaf(i)), copy(b->leaf(j))) : real(0, node);
            }
            result->leaf(i) = row;
        }
        discard(node);
        return result;
    }
    if (is(a, ops::tensor)) {
        changed = 1;
        return Tree::distribute_right(node);
    }
    if (is(b, ops::tensor) || is(b, ops::vector)) {
        changed = 1;
        return Tree::distribute_left(node);
    }
    // This test must stay behind the vector and tensor cases: a vector times itself is an outer
    // product, not a square. A complexval times itself does end up here, as a square for
    // complex_square to expand.
    if (Tree::same_tree(a, b)) {
        Free_Tree(&node->right);
        Tree::set_op(node, ops::square);
        changed = 1;
        return node;
    }
    if (is(b, ops::complexval)) {
        // Moving the complexval to the left lets scalar*complex and complex*scalar share one rule.
        // The new order stays even if the other factor turns out to be neither complex nor scalar;
        // the next visit then finds the complexval on the left and does not swap again.
        std::swap(node->left, node->right);
        changed = 1;
        std::swap(a, b);   // now a is the complex value and b the other factor
        if (is(b, ops::complexval)) {
            // complexval(1, 2)*complexval(3, 4) gives 1*3 - 2*4 = -5 and 1*4 + 2*3 = 10. Each part
            // enters twice, hence the copies.
            Tree* re = sub(mul(copy(b->left), copy(a->left)), mul(copy(b->right), copy(a->right)));
            Tree* im = add(mul(copy(b->left), copy(a->right)), mul(copy(b->right), copy(a->left)));
            Tree* result = complex_of(re, im, node);
            discard(node);
            return result;
        }
        if (scalar_valued(b)) return Tree::distribute_right(node);
        return node;
    }
    if (is(a, ops::complexval) && scalar_valued(b)) {
        changed = 1;
        return Tree::distribute_right(node);
    }
    return node;
}

// n/complexval(p, q) becomes (n*complexval(p, -q))/(Sqr(p)+Sqr(q)).
Tree* Modifier::complex_quotient(Tree* node, uint8_t& changed) {
    Tree* d = node->right;
    // The denominator is built from copies before q is negated, because d itself then moves into
    // the numerator as the conjugate. 1/complexval(3, 4) becomes (1*complexval(3, -4))/(9 + 16).
    Tree* denominator = at(sum_of_squares(d->left, d->right), d);
    d->right = neg(d->right);
    node->left = mul(node->left, d);
    node->right = denominator;
    changed = 1;
    return node;
}

// The quotient is spread over the numerator: complexval(6, 8)/2 becomes complexval(6/2, 8/2). A
// complex numerator needs a real denominator, which complex_quotient can supply. Any other
// numerator is distributed without a test, so the caller must pass one that has components.
Tree* Modifier::value_quotient(Tree* node, uint8_t& changed) {
    Tree* n = node->left;
    if (is(n, ops::complexval) && !scalar_valued(node->right)) return node;
    changed = 1;
    return Tree::distribute_right(node);
}

// Sums are formed inside one of the operands, which then replaces the node. Each part that moves
// over must be cleared in its old place, or it would be freed along with the node.
Tree* Modifier::value_sum(Tree* node, uint8_t& changed) {
    Tree* a = node->left;
    Tree* b = node->right;
    if (is(a, ops::complexval)) {
        if (is(b, ops::complex0)) {
            changed = 1;
            return Tree::select_leaf(node, 1);
        }
        if (is(b, ops::complexval)) {
            a->left = add(a->left, b->left);
            a->right = add(a->right, b->right);
            b->left = b->right = nullptr;
        } else if (scalar_valued(b)) {
            // A real number adds to the real part alone: complexval(1, 2) + 3 is complexval(4, 2).
            // b now lives inside a, so the node gives it up.
            a->left = add(a->left, b);
            node->right = nullptr;
        } else {
            return node;
        }
        changed = 1;
        return Tree::select_leaf(node, 1);
    }
    if (is(b, ops::complexval)) {
        if (is(a, ops::complex0)) {
            changed = 1;
            return Tree::select_leaf(node, 2);
        }
        if (!scalar_valued(a)) return node;
        b->left = add(a, b->left);
        node->left = nullptr;
        changed = 1;
        return Tree::select_leaf(node, 2);
    }
    if (is(a, ops::vector)) {
        if (is(b, ops::nullvector)) {
            changed = 1;
            return Tree::select_leaf(node, 1);
        }
        if (!is(b, ops::vector)) return node;
        if (a->nleaf != b->nleaf) tree_node_error(node, "Incompatible vector dimensions");
        for (int k = 1; k <= a->nleaf; ++k) {
            a->leaf(k) = add(a->leaf(k), b->leaf(k));
            b->leaf(k) = nullptr;
        }
        changed = 1;
        return Tree::select_leaf(node, 1);
    }
    if (is(a, ops::nullvector) && (is(b, ops::nullvector) || is(b, ops::vector))) {
        changed = 1;
        return Tree::select_leaf(node, 2);
    }
    if (is(a, ops::tensor)) return tensor_combine(node, ops::addop, changed);
    return node;
}

// Tensor sums and differences: the tensor of row sums or row differences.
Tree* Modifier::tensor_combine(Tree* node, int op, uint8_t& changed) {
    if (!is(node->right, ops::tensor)) node->right = tensorize(node->right);
    Tree* a = node->left;
    Tree* b = node->right;
    if (!is(b, ops::tensor)) return node;
    if (a->nleaf != b->nleaf) tree_node_error(node, "Incompatible tensor dimensions");
    for (int k = 1; k <= a->nleaf; ++k) {
        a->leaf(k) = binary(op, a->leaf(k), b->leaf(k));
        b->leaf(k) = nullptr;
    }
    changed = 1;
    return Tree::select_leaf(node, 1);
}

Tree* Modifier::value_difference(Tree* node, uint8_t& changed) {
    Tree* a = node->left;
    Tree* b = node->right;
    if (is(a, ops::complexval) && is(b, ops::complexval)) {
        a->left = sub(a->left, b->left);
        a->right = sub(a->right, b->right);
        b->left = b->right = nullptr;
        changed = 1;
        return Tree::select_leaf(node, 1);
    }
    if (is(a, ops::vector) && is(b, ops::vector)) {
        if (a->nleaf != b->nleaf) tree_internal_error("Incompatible vector dimensions");
        for (int k = 1; k <= a->nleaf; ++k) {
            a->leaf(k) = sub(a->leaf(k), b->leaf(k));
            b->leaf(k) = nullptr;
        }
        changed = 1;
        return Tree::select_leaf(node, 1);
    }
    if (is(a, ops::tensor)) return tensor_combine(node, ops::subop, changed);
    if (is(a, ops::vector) && is(b, ops::nullvector)) {
        changed = 1;
        return Tree::select_leaf(node, 1);
    }
    if (is(a, ops::nullvector) && is(b, ops::vector)) {
        // Zero minus a vector is the vector with each filled component negated; an empty slot
        // remains empty.
        for (int k = 1; k <= b->nleaf; ++k)
            if (b->leaf(k)) b->leaf(k) = neg(b->leaf(k));
        changed = 1;
        return Tree::select_leaf(node, 2);
    }
    if (is(b, ops::complexval) && !is(a, ops::complexval)) {
        if (is(a, ops::complex0)) {
            b->left = neg(b->left);
            b->right = neg(b->right);
        } else if (scalar_valued(a)) {
            // The subtracted value loses its sign in both parts, though the scalar enters only the
            // real one: 5 - complexval(1, 2) is complexval(4, -2).
            b->left = sub(a, b->left);
            b->right = neg(b->right);
            node->left = nullptr;
        } else {
            return node;
        }
        changed = 1;
        return Tree::select_leaf(node, 2);
    }
    if (is(a, ops::complexval)) {
        if (is(b, ops::complex0)) {
            changed = 1;
            return Tree::select_leaf(node, 1);
        }
        if (!scalar_valued(b)) return node;
        a->left = sub(a->left, b);
        node->right = nullptr;
        changed = 1;
        return Tree::select_leaf(node, 1);
    }
    return node;
}

// ---- the three passes ----

namespace {

// Which pass runs: the value it exposes.
enum class Pass { complex, vector, tensor };

int exposed_op(Pass pass) {
    return pass == Pass::complex ? ops::complexval : pass == Pass::vector ? ops::vector : ops::tensor;
}

}  // namespace

// One recursive walk serves all three passes. It rewrites leaves first, so that a value exposed
// deep down can climb through the operators above it. The tree passed in is consumed, and the
// caller must use the returned pointer in its place.
Tree* Modifier::value_pass(Tree* t, int which) {
    if (!t) return t;
    Pass pass = static_cast<Pass>(which);
    RecursionDepthScope nesting(depth);
    if (t->group > weirdops) Tree::illegal_op(t, kWho);
    uint8_t scratch = 0;
    switch (t->group) {
        case leafops: {
            const ParameterList* list = run_context().parameters();
            if (!is(t, ops::param) || !list || t->index < 1 || t->index > list->count()) return t;
            const Tree* definition = list->get(t->index, region);
            if (!definition) return t;
            // The pass works on a copy, so the stored definition stays intact. The parameter is
            // replaced only if the copy turned into the wanted value: vectorize swaps a parameter
            // defined as vector(x, y) for that vector, but keeps one defined as 2*x by name.
            Tree* expanded = value_pass(copy(definition), which);
            if (is(expanded, exposed_op(pass))) {
                Free_Tree(&t);
                return expanded;
            }
            Free_Tree(&expanded);
            return t;
        }
        case unops: {
            t->left = value_pass(t->left, which);
            Tree* x = t->left;
            if (t->op != ops::negateop || !is(x, exposed_op(pass))) return t;
            // The sign moves into the components, so -(vector(1, 2)) becomes vector(-1, -2) and
            // the value itself is on top, where callers look for it.
            for (int k = 1; k <= x->nleaf; ++k)
                if (x->leaf(k)) x->leaf(k) = neg(x->leaf(k));
            return Tree::select_leaf(t, 1);
        }
        case binops: {
            t->left = value_pass(t->left, which);
            t->right = value_pass(t->right, which);
            if (pass == Pass::complex) return simplify(t, scratch);
            int valued = exposed_op(pass);
            if (is_sum(t)) return simplify(t, scratch);
            if (t->op == ops::mulop) {
                bool left = is(t->left, valued);
                bool right = is(t->right, valued);
                // In the vector pass a product of two vectors is not distributed here; the
                // simplify call below turns it into the outer product. In the tensor pass one
                // tensor is enough, and if both factors are tensors the right one is spread.
                if (pass == Pass::vector && left != right)
                    t = left ? Tree::distribute_right(t) : Tree::distribute_left(t);
                else if (pass == Pass::tensor && (left || right))
                    t = right ? Tree::distribute_left(t) : Tree::distribute_right(t);
            } else if (t->op == ops::divop && is(t->left, valued)) {
                t = Tree::distribute_right(t);
            }
            return pass == Pass::vector ? simplify(t, scratch) : t;
        }
        case complexops:
            if (pass == Pass::tensor) Tree::illegal_op(t, kWho);
            if (t->op != ops::complexval) return t;
            t->left = value_pass(t->left, which);
            t->right = value_pass(t->right, which);
            if (pass == Pass::complex) {
                // After both parts have been through the pass, neither may be complex itself; such
                // nesting is what complex_rule resolves beforehand.
                if (is(t->left, ops::complexval) || is(t->right, ops::complexval)) Tree::illegal_op(t, kWho);
                return t;
            }
            if (is(t->left, ops::vector) && is(t->right, ops::vector)) {
                // complexval(U, W) becomes the vector of complexval(U_k, W_k).
                Tree* u = t->left;
                Tree* w = t->right;
                Tree* result = vector_of(nullptr, nullptr, nullptr, t);
                for (int k = 1; k <= 3; ++k) {
                    Tree* uk = k <= u->nleaf ? u->leaf(k) : nullptr;
                    Tree* wk = k <= w->nleaf ? w->leaf(k) : nullptr;
                    if (k <= u->nleaf) u->leaf(k) = nullptr;
                    if (k <= w->nleaf) w->leaf(k) = nullptr;
                    // For U = (1, 2) and W = (3, 4) the result is complexval(1, 3), complexval(2,
                    // 4) and, for the absent third slot, complexval(0, 0). The slots were cleared
                    // above, so freeing t leaves the moved components alone.
                    result->leaf(k) = complexify(complex_of(uk ? uk : real(0, t), wk ? wk : real(0, t), t));
                }
                Free_Tree(&t);
                return result;
            }
            return t;
        case vectorops:
            if (pass == Pass::complex && t->op == ops::vector) {
                for (int k = 1; k <= t->nleaf; ++k) t->leaf(k) = value_pass(t->leaf(k), which);
                return t;
            }
            if (pass == Pass::vector && t->op >= ops::vxcomp && t->op <= ops::vzcomp) {
                t->left = tensorize(t->left);
                int k = t->op - ops::vxcomp + 1;
                if (is(t->left, ops::vector) && k <= t->left->nleaf) return Tree::select_leaf(Tree::select_leaf(t, 1), k);
            }
            return t;
        case weirdops:
            if (t->op != ops::ifthen) return t;
            // All three leaves of the conditional are visited, but the node stays a conditional: a
            // value exposed in its branches is not lifted out.
            for (int k = 1; k <= 3; ++k) t->leaf(k) = value_pass(t->leaf(k), which);
            return t;
        default:   // integrals and derivatives
            return t;
    }
}

// A pass does not promise success: a tree that cannot be brought into the wanted form still comes
// back, so callers test the operator of the result before using its components.
Tree* Modifier::complexify(Tree* tree) {
    TRACE_OWNED("Simplifier::complexify", thread);
    return value_pass(tree, static_cast<int>(Pass::complex));
}

Tree* Modifier::vectorize(Tree* tree) {
    TRACE_OWNED("Simplifier::vectorize", thread);
    return value_pass(tree, static_cast<int>(Pass::vector));
}

// Unlike the other two passes, this one treats any complex operator it meets as illegal.
Tree* Modifier::tensorize(Tree* tree) {
    TRACE_OWNED("Simplifier::tensorize", thread);
    return value_pass(tree, static_cast<int>(Pass::tensor));
}
