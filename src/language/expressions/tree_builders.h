// Small builders shared by the rewriting sources of the analysis object: new leaf
// and operator nodes at a given node's place, vector and complex values marked with
// their value class, and operator tests. Nothing here owns or frees a tree beyond
// what its name says.
#pragma once

#include <memory>

#include "language/expressions/tree.h"

namespace tree_build {

// Holds a tree that a raised error must not leak; release() hands it on.
struct FreeTree {
    void operator()(Tree* t) const { Free_Tree(&t); }
};
using Held = std::unique_ptr<Tree, FreeTree>;

inline bool is(const Tree* t, int op) { return t && t->op == op; }
inline bool is_constant(const Tree* t) { return is(t, ops::realzero) || is(t, ops::realval); }
inline bool is_sum(const Tree* t) { return is(t, ops::addop) || is(t, ops::subop); }

// The node takes the place of another (none when place is null).
inline Tree* at(Tree* node, const Tree* place) {
    if (place) node->where = place->where;
    return node;
}

// A new node of a leaf operator.
inline Tree* leaf_op(int op, const Tree* place = nullptr) {
    Tree* t = Tree::allocate();
    t->init(op);
    return at(t, place);
}
// A constant; 0 gives realzero.
inline Tree* real(double x, const Tree* place = nullptr) {
    Tree* t = Tree::allocate();
    t->init_real(x);
    if (x == 0) Tree::make_real(t, 0);
    return at(t, place);
}
inline Tree* coordinate(int n, const Tree* place = nullptr) {
    Tree* t = Tree::allocate();
    t->CoordTag(n);
    return at(t, place);
}

// op over the leaves; the new node takes its classes and place from the first leaf
// that is not null, or from place.
inline Tree* unary(int op, Tree* a) { return Tree::new_node(a, op); }
inline Tree* binary(int op, Tree* a, Tree* b) {
    Tree* t = Tree::new_node(a ? a : b, op);
    t->left = a;
    t->right = b;
    return t;
}
inline Tree* add(Tree* a, Tree* b) { return binary(ops::addop, a, b); }
inline Tree* sub(Tree* a, Tree* b) { return binary(ops::subop, a, b); }
inline Tree* mul(Tree* a, Tree* b) { return binary(ops::mulop, a, b); }
inline Tree* quo(Tree* a, Tree* b) { return binary(ops::divop, a, b); }
inline Tree* neg(Tree* a) { return unary(ops::negateop, a); }
inline Tree* copy(const Tree* t) { return Tree::copy_tree(t); }

// A vector of up to three components (null slots stay empty), marked Vector.
inline Tree* vector_of(Tree* a, Tree* b, Tree* c, const Tree* place) {
    Tree* t = Tree::allocate();
    t->init_vector(a, b, c);
    t->valclass = vclass::Vector;
    return at(t, place);
}
// A tensor of three rows, marked Tensor.
inline Tree* tensor_of(Tree* a, Tree* b, Tree* c, const Tree* place) {
    Tree* t = leaf_op(ops::tensor, place);
    t->left = a;
    t->right = b;
    t->extra = c;
    t->valclass = vclass::Tensor;
    return t;
}
// complexval(a, b), marked Complex.
inline Tree* complex_of(Tree* a, Tree* b, const Tree* place) {
    Tree* t = leaf_op(ops::complexval, place);
    t->left = a;
    t->right = b;
    t->valclass = vclass::Complex;
    return t;
}
// A deriv node along coordinate c over the tree.
inline Tree* deriv_of(Tree* a, int c) {
    Tree* d = Tree::new_node(a, ops::deriv);
    d->dc1 = static_cast<uint8_t>(c);
    return d;
}

}  // namespace tree_build
