/*
 * Checks how Tree nodes are initialised, built, compared, copied, rewritten and freed. Ownership
 * runs through all of it: select_leaf, the distribute functions and sum_leaves take over the tree
 * they are given and return the one to keep, so their results go straight into Owned, while
 * copy_tree leaves its source alone. References between subtrees do not own their target, which
 * decides the order in which some tests create and free things. Errors are checked through the
 * message or category of an RTException.
 */
#include "language/expressions/tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "baselib/numerics/points.h"
#include "baselib/containers/pointer_vector.h"
#include "baselib/runtime/rt_exception.h"
#include "support/capture.h"
#include "language/expressions/tree_fixtures.h"

using namespace tree_test;

namespace {

// The name scope must be in place while a test builds its trees, because coordinate nodes take
// their names from it at that moment.
class TreeBuild : public ::testing::Test {
protected:
    FakeNames names;
    TreeNamesScope scope{&names};
};

// Returns the same node, so an index can be set in the middle of a nested expression.
Tree* with_index(Tree* t, int index) {
    t->index = index;
    return t;
}

// Gives -1 when the action raises nothing.
int category_of(void (*action)()) {
    try {
        action();
    } catch (const RTException& e) {
        return e.category();
    }
    return -1;
}

}  // namespace

TEST_F(TreeBuild, InitialisersTakeGroupAndLeavesFromTheTable) {
    Tree t;
    // These codes are not kept as they are: the node gets lastop, group weirdops and no leaves.
    // The same node is used throughout, so each init must also overwrite the group and leaf count
    // left by the one before.
    for (int code : {211, 212, 250}) {
        t.init(code);
        EXPECT_EQ(t.op, ops::lastop) << code;
        EXPECT_EQ(t.group, weirdops) << code;
        EXPECT_EQ(t.nleaf, 0) << code;
    }
    t.init(ops::ifthen);
    EXPECT_EQ(t.group, weirdops);
    EXPECT_EQ(t.nleaf, 3);
    t.init(ops::vdot);
    EXPECT_EQ(t.group, vectorops);
    EXPECT_EQ(t.nleaf, 2);
}

TEST_F(TreeBuild, InitIndexReadsSixteenBitsAndNewNodeIndexThirtyTwo) {
    int big = 40000;
    Tree t;
    t.init_index(ops::param, big);
    // Only the low sixteen bits survive and are read as signed: 40000 - 65536 = -25536. The same
    // number passes through new_node_index unchanged.
    EXPECT_EQ(t.index, -25536);
    Owned n(Tree::new_node_index(nullptr, ops::intpower, big));
    EXPECT_EQ(n->index, 40000);
}

TEST_F(TreeBuild, InitIndexInPlaceKeepsThePlaceOnlyWhenAsked) {
    Tree t;
    // The test needs just a place that is not null. The address of names serves as one, and the
    // deleter does nothing because names belongs to the fixture.
    t.init_at(ops::varble, std::shared_ptr<const TextLoc>(reinterpret_cast<const TextLoc*>(&names), [](auto*) {}));
    ASSERT_TRUE(t.where);
    t.init_index(ops::param, 3, true);
    EXPECT_TRUE(t.where);
    EXPECT_EQ(t.index, 3);
    // Without the third argument the place is cleared, so a node reused for something else does
    // not keep its old script position.
    t.init_index(ops::param, 3);
    EXPECT_FALSE(t.where);
}

TEST_F(TreeBuild, CoordTagNamesTheCoordinateFromTheJob) {
    Owned x(coord(1));
    ASSERT_NE(x->refname, nullptr);
    EXPECT_STREQ(x->refname->c_str(), "X");
    // Replaces the names until the end of the test. The coordinate is still built and keeps its
    // index; it just has no name.
    TreeNamesScope none(nullptr);
    Owned y(coord(2));
    EXPECT_EQ(y->refname, nullptr);
    EXPECT_EQ(y->index, 2);
}

TEST_F(TreeBuild, RealInitialisersAlwaysMakeRealval) {
    Owned zero(real(0));
    // Even 0 stays a realval here, unlike in make_real, which turns it into realzero.
    EXPECT_EQ(zero->op, ops::realval);
    Owned v(Tree::allocate());
    v->init_vector_const(1, 2, 3);
    EXPECT_EQ(v->nleaf, 3);
    EXPECT_EQ(v->extra->val, 3);
    Owned p(Tree::allocate());
    p->init_point(DPoint3{4, 5, 6});
    EXPECT_EQ(p->op, ops::pointval);
    EXPECT_EQ(p->left->val, 4);
    // The point counts as one node and its three components as three more.
    EXPECT_EQ(Tree::count_nodes(p.get()), 4);
}

TEST_F(TreeBuild, NewNodeTakesClassesAndPlaceFromItsLeaf) {
    Tree* a = var("u", 1);
    // The values must be set before new_node is called, because the parent copies them from its
    // leaf while it is built.
    a->rhsclass = Varex;
    a->valclass = vclass::Vector;
    a->Xorder = 2;
    Owned n(Tree::new_node(a, ops::negateop));
    EXPECT_EQ(n->left, a);
    EXPECT_EQ(n->rhsclass, Varex);
    EXPECT_EQ(n->valclass, vclass::Vector);
    EXPECT_EQ(n->Xorder, 2);
}

TEST_F(TreeBuild, CountNodes) {
    Owned t(bin(ops::addop, var("a", 1), bin(ops::mulop, var("b", 2), var("c", 3))));
    EXPECT_EQ(Tree::count_nodes(t.get()), 5);
    EXPECT_EQ(Tree::count_nodes(nullptr), 0);
}

TEST_F(TreeBuild, SameTree) {
    struct Case {
        const char* what;
        Tree* a;
        Tree* b;
        bool same;
    };
    // Two separate Random nodes are never equal, but a node compared with itself is. This one is
    // kept out of the table, where both trees of a case are freed.
    Tree* shared_random = un(ops::randomf, coord(1));
    // Sums, products, min and dot products match with swapped operands, at any depth; differences,
    // quotients, comparisons and if branches need the same order. So (a-b)+c does not match
    // c+(b-a): the outer swap is allowed, the inner one is not. Operator, value, index, derivative
    // codes and text all count, which is why a realval of 0 differs from realzero and u^2 from
    // u^3. NaN equals nothing, as in ordinary floating-point comparison. Separate fuzz nodes and x
    // normals do not match even when they look alike.
    Case cases[] = {
        {"a+b = b+a", bin(ops::addop, var("a", 1), var("b", 2)), bin(ops::addop, var("b", 2), var("a", 1)), true},
        {"a-b != b-a", bin(ops::subop, var("a", 1), var("b", 2)), bin(ops::subop, var("b", 2), var("a", 1)), false},
        {"min(a,b) = min(b,a)", bin(ops::minop, var("a", 1), var("b", 2)), bin(ops::minop, var("b", 2), var("a", 1)),
         true},
        {"a/b != b/a", bin(ops::divop, var("a", 1), var("b", 2)), bin(ops::divop, var("b", 2), var("a", 1)), false},
        {"a.b = b.a", bin(ops::vdot, var("a", 1), var("b", 2)), bin(ops::vdot, var("b", 2), var("a", 1)), true},
        {"a<b != b<a", bin(ops::ltnop, var("a", 1), var("b", 2)), bin(ops::ltnop, var("b", 2), var("a", 1)), false},
        {"Random(x) twice", un(ops::randomf, coord(1)), un(ops::randomf, coord(1)), false},
        {"realval 0 != realzero", real(0), leaf(ops::realzero), false},
        {"2 = 2", real(2), real(2), true},
        {"NaN != NaN", real(std::nan("")), real(std::nan("")), false},
        {"u != u_x", var("u", 1), [] { Tree* t = var("u", 1); t->dc1 = 1; return t; }(), false},
        {"u^2 != u^3", Tree::new_node_index(var("u", 1), ops::intpower, 2),
         Tree::new_node_index(var("u", 1), ops::intpower, 3), false},
        {"sin(u) = sin(u)", un(ops::sinop, var("u", 1)), un(ops::sinop, var("u", 1)), true},
        {"'ab' = 'ab'", leaf(ops::treestring, 0, "ab"), leaf(ops::treestring, 0, "ab"), true},
        {"'ab' != 'abc'", leaf(ops::treestring, 0, "ab"), leaf(ops::treestring, 0, "abc"), false},
        {"cell sizes", leaf(ops::cellsize), leaf(ops::cellsize), true},
        {"unit normals x never", leaf(ops::unormx), leaf(ops::unormx), false},
        {"if keeps branch order", tri(ops::ifthen, var("a", 1), var("b", 2), var("c", 3)),
         tri(ops::ifthen, var("b", 2), var("a", 1), var("c", 3)), false},
        {"fuzz never", un(ops::fuzzop, var("a", 1)), un(ops::fuzzop, var("a", 1)), false},
        {"null vectors", leaf(ops::nullvector), leaf(ops::nullvector), true},
        {"commuted at both levels",
         bin(ops::mulop, bin(ops::addop, var("a", 1), var("b", 2)), bin(ops::addop, var("c", 3), var("d", 4))),
         bin(ops::mulop, bin(ops::addop, var("d", 4), var("c", 3)), bin(ops::addop, var("b", 2), var("a", 1))), true},
        {"commuted inside commuted", bin(ops::addop, var("x", 5), bin(ops::mulop, var("a", 1), var("b", 2))),
         bin(ops::addop, bin(ops::mulop, var("b", 2), var("a", 1)), var("x", 5)), true},
        {"commuted over a difference", bin(ops::addop, bin(ops::subop, var("a", 1), var("b", 2)), var("c", 3)),
         bin(ops::addop, var("c", 3), bin(ops::subop, var("b", 2), var("a", 1))), false},
    };
    for (Case& c : cases) {
        EXPECT_EQ(Tree::same_tree(c.a, c.b), c.same) << c.what;
        Free_Tree(&c.a);
        Free_Tree(&c.b);
    }
    EXPECT_TRUE(Tree::same_tree(shared_random, shared_random));
    Free_Tree(&shared_random);
}

TEST_F(TreeBuild, SameTreeComparesCallsOverTheCommonPartOfTheirArguments) {
    auto call = [](int arguments) {
        Tree* chain = nullptr;
        // Builds the list from the last argument back, so that the head of the chain holds
        // argument 1. Each link has its argument on the left and the next link on the right, and
        // the last link ends in null.
        for (int k = arguments; k >= 1; --k) chain = bin(ops::argchain, var("a", k), chain);
        Tree* f = un(ops::function, chain);
        f->index = 1;
        return Owned(f);
    };
    Owned two = call(2), three = call(3);
    // Only the first two arguments are compared, since the shorter call ends there; the extra
    // third one does not make the calls differ.
    EXPECT_TRUE(Tree::same_tree(two.get(), three.get()));
    // Takes the head link, then the second link, then its argument, and changes the index from 2
    // to 9.
    three->left->right->left->index = 9;   // the second argument differs
    EXPECT_FALSE(Tree::same_tree(two.get(), three.get()));
    // A call whose argument is no chain link: its slots hold a value, not links.
    Owned one(with_index(un(ops::function, real(1)), 1));
    Owned other(with_index(un(ops::function, real(2)), 1));
    EXPECT_FALSE(Tree::same_tree(one.get(), other.get()));
    Owned again(with_index(un(ops::function, real(1)), 1));
    EXPECT_TRUE(Tree::same_tree(one.get(), again.get()));
}

TEST_F(TreeBuild, SubrefEqualsTheNodeItPointsAt) {
    Owned product(bin(ops::mulop, var("a", 1), var("b", 2)));
    Owned ref(leaf(ops::subref));
    ref->left = product.get();
    EXPECT_TRUE(Tree::same_tree(ref.get(), product.get()));
    EXPECT_TRUE(Tree::same_tree(product.get(), ref.get()));
    // It has the same structure as the target but another address. A reference equals the very
    // node it points at, not an equal product elsewhere.
    Owned other(bin(ops::mulop, var("a", 1), var("b", 2)));
    EXPECT_FALSE(Tree::same_tree(ref.get(), other.get()));
    ref->left = nullptr;   // the holder frees only the product
}

TEST_F(TreeBuild, CopyTreeIsDeepAndKeepsForeignReferences) {
    // Declared first and so destroyed last, after source and copy, which both point at it.
    Owned product(bin(ops::mulop, var("a", 1), var("b", 2)));
    Owned source(bin(ops::addop, leaf(ops::subref), real(1)));
    source->left->left = product.get();
    Owned copy(Tree::copy_tree(source.get()));
    EXPECT_NE(copy.get(), source.get());
    EXPECT_NE(copy->right, source->right);
    EXPECT_TRUE(Tree::same_tree(copy.get(), source.get()));
    // The definition lies outside the copied tree: the reference still points at it.
    EXPECT_EQ(copy->left->left, product.get());
    EXPECT_EQ(Tree::copy_tree(nullptr), nullptr);
}

TEST_F(TreeBuild, CopyTreeReferencesItsOwnDefinitions) {
    Tree* source = bin(ops::addop, bin(ops::mulop, var("a", 1), var("b", 2)),
                       bin(ops::mulop, var("a", 1), var("b", 2)));
    // The marks must be set before link_common can turn the second product into a reference to the
    // first.
    Tree::find_duplicates(source, source);
    PVector table;
    Tree::link_common(source, table);
    Owned copy(Tree::copy_tree(source));
    // The source is freed before the copy is examined. A reference still leading into the old tree
    // would now dangle, so the copy must point at its own definition.
    Free_Tree(&source);
    ASSERT_EQ(copy->right->op, ops::subref);
    EXPECT_EQ(copy->right->left, copy->left);
    EXPECT_EQ(notation(copy.get()), "(def#1(a*b))+(ref#1)");
}

TEST_F(TreeBuild, MakeReal) {
    Owned t(bin(ops::addop, var("a", 1), var("b", 2)));
    t->index = 7;
    t->valclass = vclass::Complex;
    // The node is changed in place and loses its leaves, while index and valclass stay. Exactly 0
    // gives realzero; a value as small as 1e-300 is still a realval and is not rounded away.
    Tree::make_real(t.get(), 0);
    EXPECT_EQ(t->op, ops::realzero);
    EXPECT_EQ(t->nleaf, 0);
    EXPECT_EQ(t->group, leafops);
    EXPECT_EQ(t->index, 7);
    EXPECT_EQ(t->valclass, vclass::Complex);
    Tree::make_real(t.get(), 1e-300);
    EXPECT_EQ(t->op, ops::realval);
    EXPECT_EQ(t->val, 1e-300);
}

TEST_F(TreeBuild, NullNodesAreInvalidTreeAddresses) {
    EXPECT_EQ(category_of([] { Tree::make_real(nullptr, 1); }), stop_exec);
    EXPECT_EQ(category_of([] { Tree::select_leaf(nullptr, 1); }), stop_exec);
    EXPECT_EQ(category_of([] { Tree::distribute_left(nullptr); }), stop_exec);
    try {
        Tree::sum_leaves(nullptr);
    } catch (const RTException& e) {
        // The message contains the address, which is replaced by %p so that the text can be
        // compared.
        EXPECT_EQ(test_support::mask_addresses(e.message()), "Invalid Tree Address %p");
    }
}

TEST_F(TreeBuild, SelectLeaf) {
    Tree* t = tri(ops::ifthen, var("a", 1), var("b", 2), var("c", 3));
    // The chosen branch comes back as a tree of its own. The if node and its other branches are
    // given up with the call, so t must not be used or freed afterwards.
    Owned b(Tree::select_leaf(t, 2));
    EXPECT_STREQ(b->refname->c_str(), "b");
    EXPECT_EQ(Tree::count_nodes(b.get()), 1);

    // A negation has one leaf, so selector 2 is out of range. The tree stays with its holder after
    // the error, which means the selector has to be checked before anything is freed.
    Owned n(un(ops::negateop, var("a", 1)));
    try {
        Tree::select_leaf(n.get(), 2);
        FAIL() << "no error";
    } catch (const RTException& e) {
        EXPECT_STREQ(e.message(), "Illegal Leaf Selector");
    }
}

TEST_F(TreeBuild, DistributeUnaryKeepsTheWholeOperator) {
    Tree* d = un(ops::deriv, bin(ops::addop, var("a", 1), var("b", 2)));
    d->dc1 = 1;
    d->dc2 = 2;
    // Both new derivative nodes must carry the codes 1 and 2 of the original, which the notation
    // shows as DXY. In the same way the power below keeps its exponent 2 on each factor.
    Owned sum(Tree::distribute_unary(d));
    EXPECT_EQ(notation(sum.get()), "(DXY(a))+(DXY(b))");
    Tree* p = Tree::new_node_index(bin(ops::mulop, var("a", 1), var("b", 2)), ops::intpower, 2);
    Owned product(Tree::distribute_unary(p));
    EXPECT_EQ(notation(product.get()), "(a)^2*(b)^2");
}

TEST_F(TreeBuild, DistributeOverComponents) {
    // The scalar is needed once per component, so p appears three times in the result.
    Owned left(Tree::distribute_left(bin(ops::mulop, var("p", 1), tri(ops::vector, var("x", 2), var("y", 3),
                                                                         var("z", 4)))));
    EXPECT_EQ(notation(left.get()), "vector(p*x,p*y,p*z)");
    // The operands keep their sides: each component stays the dividend, giving x/p and not p/x.
    Owned right(Tree::distribute_right(bin(ops::divop, bin(ops::complexval, var("x", 2), var("y", 3)),
                                           var("p", 1))));
    EXPECT_EQ(notation(right.get()), "Complex(x/p,y/p)");
    // An empty slot of a segregation node stays empty.
    Owned gaps(Tree::distribute_left(bin(ops::mulop, var("p", 1), tri(ops::kkkord, nullptr, var("y", 3),
                                                                         var("z", 4)))));
    EXPECT_EQ(gaps->left, nullptr);
    EXPECT_EQ(notation(gaps->right), "p*y");
    EXPECT_EQ(notation(gaps->extra), "p*z");
}

TEST_F(TreeBuild, SumLeaves) {
    Owned three(Tree::sum_leaves(tri(ops::vector, var("a", 1), var("b", 2), var("c", 3))));
    // The sum is built from the left, so three leaves give (a+b)+c.
    EXPECT_EQ(notation(three.get()), "(a+b)+c");
    Owned two(Tree::sum_leaves(bin(ops::complexval, var("a", 1), var("b", 2))));
    EXPECT_EQ(notation(two.get()), "a+b");
}

TEST_F(TreeBuild, FreeTreeKeepsANodeWithAnIllegalOperator) {
    Tree* bad = Tree::allocate();
    bad->op = 230;
    Tree* kept = bad;
    // The capture must exist before Free_Tree runs, because the complaint goes to the log and not
    // into an exception.
    test_support::LogCapture log;
    Free_Tree(&bad);
    // A successful Free_Tree sets the pointer to null, as it does for sum further down. A pointer
    // that is unchanged therefore tells the caller that the node was not freed.
    EXPECT_EQ(bad, kept);
    EXPECT_NE(test_support::mask_addresses(log.text()).find("Free_Tree %p ILLEGAL OP=230\n"), std::string::npos);
    // Below another node it is kept too, and the rest of the tree is freed.
    Tree* sum = bin(ops::addop, var("a", 1), un(ops::negateop, kept));
    Free_Tree(&sum);
    EXPECT_EQ(sum, nullptr);
    EXPECT_EQ(kept->op, 230);
    // Free_Tree leaves this node alone, so the test releases it directly.
    Tree::delete_node(kept);
}

TEST_F(TreeBuild, IllegalOpNamesTheRaiserAndTheOperator) {
    Owned t(un(ops::cothhop, var("a", 1)));
    try {
        // The text is put together from the caller's description and the printed name of the
        // operator, here Coth.
        Tree::illegal_op(t.get(), "Expression Classifier");
        FAIL() << "no error";
    } catch (const RTException& e) {
        EXPECT_STREQ(e.message(), "Expression Classifier has encountered\nan ILLEGAL OPERATOR (Coth)");
        // A tree made without script text has no place: the error goes out as internal.
        EXPECT_EQ(e.category(), stop_exec);
    }
}
