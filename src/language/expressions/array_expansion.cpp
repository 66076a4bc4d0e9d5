// ARRAY and MATRIX expressions expanded element by element: a tree whose value is an
// array (a matrix) becomes one scalar tree per element (per row and column), which the
// formulation handles like any other expression. Element trees are owned by the
// result; operands used more than once are copied.
#include <algorithm>

#include "baselib/runtime/trace_stack.h"
#include "language/expressions/modifier.h"
#include "language/expressions/modifier_scopes.h"
#include "language/expressions/parameters.h"
#include "language/expressions/tree.h"
#include "language/expressions/tree_builders.h"
#include "language/expressions/tree_errors.h"
#include "language/expressions/tree_vector.h"

using namespace tree_build;

namespace {

constexpr const char* kWho = "Expression Analyzer";

// The plain product counts as element by element; the matrix product mulmulop does not, and
// expand_array handles it separately.
bool element_wise_op(int op) {
    return op == ops::addop || op == ops::subop || op == ops::mulop || op == ops::divop;
}

// Copies, because the source trees belong to a parameter's definition, while the callers wrap and
// move the elements they receive. Elements count from 1.
void copy_elements(TreeVector& out, const TreeVector& from) {
    out.release(true);
    for (int i = 1; i <= from.count(); ++i) out.push(copy(from[i]));
}

void copy_rows(TreeVector2& out, const TreeVector2& from) {
    out.release(true);
    for (int r = 1; r <= from.count(); ++r) {
        int row = out.push();
        copy_elements(out[row], from[r]);
    }
}

// A new node of t's operator and header over the leaves.
Tree* like(const Tree* t, Tree* a, Tree* b) {
    // Both child links are set anew, so nothing of t's own operands is shared. The new node takes
    // a and b; a unary operator passes null for b.
    Tree* n = Tree::copy_node(t);
    n->left = a;
    n->right = b;
    return n;
}

bool is_valued(const Tree* t, int valclass) { return t && t->valclass == valclass; }
bool is_scalar_or_complex(const Tree* t) { return is_valued(t, vclass::Scalar) || is_valued(t, vclass::Complex); }

}  // namespace

// Takes the tree and fills out with one scalar tree per element. The recursion follows the value
// classes already set on the nodes: a binary node is expanded according to which operands are
// matrices. A null tree leaves out as it was.
int Modifier::expand_matrix(TreeVector2& out, Tree* tree) {
    TRACE_OWNED("Modifier::expand_matrix", thread);
    if (!tree) return vclass::Unknown;
    Held t(tree);
    RecursionDepthScope nesting(depth);
    if (t->group == leafops) {
        if (t->op != ops::matrixref) Tree::illegal_op(t.get(), kWho);
        const Parameter& p = parameter_list()[t->index];
        // Regions count from 1 and 0 means none. With three compartment matrices, region 2 reads
        // its own, while regions 0 and 4 fall back to the general matrix.
        bool regional = p.has_overrides && region != 0 && region <= p.compartment_matrices.count();
        copy_rows(out, regional ? p.compartment_matrices[region] : p.matrix);
        return vclass::Matrix;
    }
    if (t->group == unops) {
        TreeVector2 inner;
        expand_matrix(inner, t->left);
        t->left = nullptr;
        if (t->op == ops::transposop) {
            // The transpose of any shape: element (i, j) becomes element (j, i); a ragged
            // matrix counts its missing elements as 0.
            int columns = 0;
            // The widest row sets the number of result rows: [a b] over [c d e] becomes [a c], [b
            // d], [0 e].
            for (int r = 1; r <= inner.count(); ++r) columns = std::max(columns, inner[r].count());
            out.release(true);
            for (int j = 1; j <= columns; ++j) {
                int row = out.push();
                for (int i = 1; i <= inner.count(); ++i) {
                    TreeVector& source = inner[i];
                    Tree* e = j <= source.count() ? source[j] : nullptr;
                    // The element moves to out, so its old slot is cleared to leave it a single
                    // owner.
                    if (j <= source.count()) source[j] = nullptr;
                    out[row].push(e ? e : real(0, t.get()));
                }
            }
            return vclass::Matrix;
        }
        // Any other unary operator is applied to each element by itself, so -M becomes a matrix of
        // negated elements.
        for (int r = 1; r <= inner.count(); ++r)
            for (int c = 1; c <= inner[r].count(); ++c) inner[r][c] = like(t.get(), inner[r][c], nullptr);
        out.take(inner);
        return vclass::Matrix;
    }
    if (t->group != binops) Tree::illegal_op(t.get(), kWho);
    Tree* a = t->left;
    Tree* b = t->right;
    bool am = is_valued(a, vclass::Matrix);
    bool bm = is_valued(b, vclass::Matrix);
    if (am && bm) {
        if (!element_wise_op(t->op)) tree_node_error(t.get(), "Operator cannot be expanded by Element");
        TreeVector2 left, right;
        // Cut off first, because each call below takes the operand it is given. The bare node
        // stays as the pattern for like and as the place errors refer to.
        t->left = t->right = nullptr;
        expand_matrix(left, a);
        expand_matrix(right, b);
        // Row counts are compared first, and the loop stops once same is false, so no row is read
        // that right does not have.
        bool same = left.count() == right.count();
        for (int r = 1; same && r <= left.count(); ++r) same = left[r].count() == right[r].count();
        if (!same) tree_node_error(t.get(), "MATRIX Length Mismatch");
        for (int r = 1; r <= left.count(); ++r)
            for (int c = 1; c <= left[r].count(); ++c) {
                left[r][c] = like(t.get(), left[r][c], right[r][c]);
                // The new node now holds this tree, so right must let go of it.
                right[r][c] = nullptr;
            }
        out.take(left);
        return vclass::Matrix;
    }
    if (am && is_scalar_or_complex(b)) {
        if (!element_wise_op(t->op)) tree_node_error(t.get(), "Operator cannot be expanded by Element");
        TreeVector2 left;
        // Only the matrix operand is cut off. The scalar stays on t, and every element gets its
        // own copy of it.
        t->left = nullptr;
        expand_matrix(left, a);
        for (int r = 1; r <= left.count(); ++r)
            for (int c = 1; c <= left[r].count(); ++c) left[r][c] = like(t.get(), left[r][c], copy(b));
        out.take(left);
        return vclass::Matrix;
    }
    if (is_scalar_or_complex(a) && bm) {
        // A matrix can be divided by a scalar, but a scalar cannot be divided by a matrix;
        // expand_array does accept a scalar over an array.
        if (t->op == ops::divop || !element_wise_op(t->op)) tree_node_error(t.get(), "Operator cannot be expanded by Element");
        TreeVector2 right;
        t->right = nullptr;
        expand_matrix(right, b);
        for (int r = 1; r <= right.count(); ++r)
            for (int c = 1; c <= right[r].count(); ++c) right[r][c] = like(t.get(), copy(a), right[r][c]);
        out.take(right);
        return vclass::Matrix;
    }
    Tree::illegal_op(t.get(), kWho);
}

// Works like expand_matrix for one dimension and takes the tree in the same way. The partner of an
// array must be of class Scalar here, whereas a matrix also accepts a Complex one. A matrix times
// an array is expanded here as well, since its value is an array.
int Modifier::expand_array(TreeVector& out, Tree* tree) {
    TRACE_OWNED("Modifier::expand_array", thread);
    if (!tree) return vclass::Unknown;
    Held t(tree);
    RecursionDepthScope nesting(depth);
    if (t->group == leafops) {
        if (t->op != ops::arrayref) Tree::illegal_op(t.get(), kWho);
        const Parameter& p = parameter_list()[t->index];
        // The same choice as for matrices: the region's own elements when the parameter has
        // overrides and the list reaches that region, otherwise the general ones.
        bool regional = p.has_overrides && region != 0 && region <= p.compartment_elements.count();
        copy_elements(out, regional ? p.compartment_elements[region] : p.elements);
        return vclass::Array;
    }
    if (t->group == unops) {
        TreeVector inner;
        expand_array(inner, t->left);
        t->left = nullptr;
        for (int i = 1; i <= inner.count(); ++i) inner[i] = like(t.get(), inner[i], nullptr);
        out.take(inner);
        return vclass::Array;
    }
    if (t->group != binops) Tree::illegal_op(t.get(), kWho);
    Tree* a = t->left;
    Tree* b = t->right;
    bool aa = is_valued(a, vclass::Array);
    bool ba = is_valued(b, vclass::Array);
    if (aa && ba) {
        if (!element_wise_op(t->op)) Tree::illegal_op(t.get(), kWho);
        TreeVector left, right;
        // Both calls below take their operand, so t must not keep a link to either.
        t->left = t->right = nullptr;
        expand_array(left, a);
        expand_array(right, b);
        if (left.count() != right.count()) tree_node_error(t.get(), "ARRAY Length Mismatch");
        // Pairs elements by position, so {a, b} * {c, d} becomes {a*c, b*d}.
        for (int i = 1; i <= left.count(); ++i) {
            left[i] = like(t.get(), left[i], right[i]);
            right[i] = nullptr;
        }
        out.take(left);
        return vclass::Array;
    }
    if (aa && is_valued(b, vclass::Scalar)) {
        if (!element_wise_op(t->op)) Tree::illegal_op(t.get(), kWho);
        TreeVector left;
        t->left = nullptr;
        expand_array(left, a);
        for (int i = 1; i <= left.count(); ++i) left[i] = like(t.get(), left[i], copy(b));
        out.take(left);
        return vclass::Array;
    }
    if (is_valued(a, vclass::Scalar) && ba) {
        if (!element_wise_op(t->op)) Tree::illegal_op(t.get(), kWho);
        TreeVector right;
        t->right = nullptr;
        expand_array(right, b);
        // The order of the operands is kept, which matters for subtraction and division: s - {a,
        // b} gives {s - a, s - b}.
        for (int i = 1; i <= right.count(); ++i) right[i] = like(t.get(), copy(a), right[i]);
        out.take(right);
        return vclass::Array;
    }
    if (is_valued(a, vclass::Matrix) && ba && t->op == ops::mulmulop) {
        TreeVector2 m;
        TreeVector v;
        t->left = t->right = nullptr;
        expand_matrix(m, a);
        expand_array(v, b);
        // Needs at least one row, and every row as long as the array: three rows of two elements
        // need an array of two and give an array of three.
        bool fits = m.count() > 0;
        for (int r = 1; fits && r <= m.count(); ++r) fits = m[r].count() == v.count();
        if (!fits) tree_node_error(t.get(), "MATRIX/ARRAY Length Mismatch");
        // Emptied only after the lengths have been checked, so a mismatch is reported before out
        // is changed.
        out.release(true);
        // Row i: M(i,n)*A(n) + (... + (M(i,2)*A(2) + M(i,1)*A(1))).
        for (int r = 1; r <= m.count(); ++r) {
            Tree* sum = nullptr;
            for (int j = 1; j <= v.count(); ++j) {
                // Each matrix element is used once and moves into its product, while v[j] is
                // needed again for the next row and is therefore copied.
                Tree* term = at(mul(m[r][j], copy(v[j])), t.get());
                m[r][j] = nullptr;
                sum = sum ? at(add(term, sum), t.get()) : term;
            }
            out.push(sum);
        }
        return vclass::Array;
    }
    // Reached by every other pairing, such as an array with a Complex operand or a matrix with an
    // array under another operator.
    Tree::illegal_op(t.get(), kWho);
}
