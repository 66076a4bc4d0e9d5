// Expression trees built by hand for the tests of the evaluator and of the meshers that
// evaluate surfaces: an owning pointer that frees a whole tree, constants, leaves and
// one- and two-operand nodes.
#pragma once

#include <memory>

#include "language/expressions/tree.h"

namespace tree_build {

struct FreeTree {
    void operator()(Tree* t) const { Free_Tree(&t); }
};
using Owned = std::unique_ptr<Tree, FreeTree>;

inline Tree* num(double x) {
    Tree* t = Tree::allocate();
    t->init_real(x);
    return t;
}

inline Tree* leaf(int op, int index = 0) {
    Tree* t = Tree::allocate();
    t->init(op);
    t->index = index;
    return t;
}

// The coordinate k (1 x, 2 y, 3 z).
inline Tree* coordinate(int k) { return leaf(ops::coordop, k); }

inline Tree* un(int op, Tree* a, int index = 0) { return Tree::new_node_index(a, op, index); }

inline Tree* bin(int op, Tree* a, Tree* b) {
    Tree* t = Tree::new_node(a, op);
    t->right = b;
    return t;
}

}  // namespace tree_build
