// The record look-ups that intern the uses of FIT and integral functions, through their
// hashed buckets: equal trees share a record in any order of commuting operands, a
// record appended and filled in by hand is found by the next look-up, and of several
// equal records the last one is the answer.
#include <gtest/gtest.h>

#include "language/expressions/tree.h"
#include "solve/formulation/fit_list.h"

namespace {

Tree* leaf(int op, int index) {
    Tree* t = Tree::allocate();
    t->init(op);
    t->index = index;
    return t;
}
Tree* u() { return leaf(ops::varble, 1); }
Tree* x() { return leaf(ops::coordop, 1); }
Tree* product(Tree* a, Tree* b) {
    Tree* t = Tree::new_node(a, ops::mulop);
    t->right = b;
    return t;
}

TEST(FitInterning, CommutedOperandsShareOneRecord) {
    FitList list;
    int first = list.find_numbered(product(u(), x()), 0, ops::volint, 0);
    EXPECT_EQ(list.find_numbered(product(x(), u()), 0, ops::volint, 0), first);
    EXPECT_NE(list.find_numbered(product(u(), u()), 0, ops::volint, 0), first);
    EXPECT_NE(list.find_numbered(product(u(), x()), 0, ops::volint, 1), first);
    EXPECT_EQ(list.count(), 3);
}

TEST(FitInterning, TheLastEqualRecordIsFoundIncludingOnesAppendedByHand) {
    FitList list;
    int first = list.find_pair(u(), x(), ops::fitfun);
    // A record of its own with the same key, as a request limited to names gets one.
    int own = list.grow();
    list[own].kind = ops::fitfun;
    list[own].expression = u();
    list[own].second = x();
    EXPECT_NE(own, first);
    EXPECT_EQ(list.find_pair(u(), x(), ops::fitfun), own);
    EXPECT_EQ(list.count(), 2);
}

}  // namespace
