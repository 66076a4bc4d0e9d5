/*
 * Builds small trees by hand, runs one scan or rewriting pass over them, and compares the result
 * through its notation, its node pointers or the text of the error raised. The passes link
 * repeated subtrees, sort out time derivatives, replace symbols by constants, look for variables
 * and factors, and read plane coefficients. Many of them change the tree in place, so a test
 * builds a new tree wherever an earlier pass could have altered the old one. Trees are held either
 * by Owned, which frees them at the end of the scope, or by a case table whose loop calls
 * Free_Tree.
 */
#include <gtest/gtest.h>

#include <string>

#include "baselib/containers/byte_vectors.h"
#include "baselib/containers/pointer_vector.h"
#include "baselib/runtime/rt_exception.h"
#include "language/expressions/tree.h"
#include "language/expressions/tree_fixtures.h"

using namespace tree_test;

namespace {

// The order of the members matters: scope takes the address of names, and since members are
// destroyed in reverse order, names outlives the scope that points at it.
class TreeScan : public ::testing::Test {
protected:
    FakeNames names;
    TreeNamesScope scope{&names};
};

// Every call makes new nodes, so two products from ab() are equal in structure but not in address.
// The duplicate search has to find them by comparison.
Tree* ab() { return bin(ops::mulop, var("a", 1), var("b", 2)); }
// Sets both derivative codes at once; leaving out dc2 resets it to 0. In the notation expected
// below, code 1 prints as .X and code 6 as .T.
Tree* with_dc(Tree* t, int dc1, int dc2 = 0) {
    t->dc1 = static_cast<uint8_t>(dc1);
    t->dc2 = static_cast<uint8_t>(dc2);
    return t;
}

// Turns a raised RTException into its text, copied into a string before the exception object goes
// away. If nothing is thrown the result is "(no error)", so a missing error shows up as a readable
// mismatch. The plain function pointer accepts only lambdas without captures.
std::string message_of(void (*action)(Tree*), Tree* t) {
    try {
        action(t);
    } catch (const RTException& e) {
        return e.message();
    }
    return "(no error)";
}

// find_duplicates and link_common over a tree, with the notation of the result.
std::string shared(Tree* t, PVector& table) {
    // The tree is passed twice so that it is searched for repeats within itself. This has to run
    // before link_common, which enters the shared subtrees in the table and numbers them.
    Tree::find_duplicates(t, t);
    Tree::link_common(t, table);
    return notation(t);
}

}  // namespace

TEST_F(TreeScan, CommonSubexpressions) {
    struct Case {
        Tree* tree;
        const char* printed;
        int entries;
    };
    // A repeated product is shared even when its operands are swapped, but a single variable is
    // not worth an entry. The two branches of an if are not shared with each other, though repeats
    // inside one branch are. A product under Eval is not matched with one outside it, and two
    // Random calls stay separate. When a whole sum repeats, the sum gets the one entry and the
    // product inside it gets none. The third leaf of ifthen is the condition, as the printed form
    // shows.
    Case cases[] = {
        {bin(ops::addop, ab(), ab()), "(def#1(a*b))+(ref#1)", 1},
        {bin(ops::addop, var("a", 1), var("a", 1)), "a+a", 0},
        {bin(ops::addop, ab(), bin(ops::mulop, var("b", 2), var("a", 1))), "(def#1(a*b))+(ref#1)", 1},
        {tri(ops::ifthen, ab(), ab(), var("c", 3)), "if(c) then(a*b) else(a*b)", 0},
        {tri(ops::ifthen, bin(ops::addop, ab(), ab()), ab(), var("c", 3)),
         "if(c) then((def#1(a*b))+(ref#1)) else(a*b)", 1},
        {bin(ops::addop, bin(ops::evalop, ab(), var("c", 3)), ab()), "(#Eval()#)+(a*b)", 0},
        {bin(ops::addop, bin(ops::addop, ab(), var("c", 3)), bin(ops::addop, ab(), var("c", 3))),
         "(def#1((a*b)+c))+(ref#1)", 1},
        {bin(ops::addop, un(ops::randomf, var("a", 1)), un(ops::randomf, var("a", 1))), "Random(a)+Random(a)", 0},
    };
    for (Case& c : cases) {
        // A new table for each case makes the numbering start again at #1; entries left from an
        // earlier case would shift it.
        PVector table;
        EXPECT_EQ(shared(c.tree, table), c.printed);
        EXPECT_EQ(table.length(), c.entries) << c.printed;
        Free_Tree(&c.tree);
    }
}

// The node that held the product is turned into the definition, and the multiplication moves one
// level down to first->left. Pointers to the old node therefore stay valid, and the parent needs
// no relinking. The table counts from 1, and the index in the definition is its slot there.
TEST_F(TreeScan, TheDefinitionStandsWhereItsSubtreeWas) {
    Owned t(bin(ops::addop, ab(), ab()));
    Tree* first = t->left;
    PVector table;
    shared(t.get(), table);
    EXPECT_EQ(t->left, first);
    EXPECT_EQ(first->op, ops::subdef);
    EXPECT_EQ(first->index, 1);
    EXPECT_EQ(first->left->op, ops::mulop);
    EXPECT_EQ(table[1], first);
    EXPECT_EQ(t->right->left, first);
}

// Slot 1 is empty and slot 2 is taken, so the new definition goes into slot 1 and prints as #1.
// The length stays 2 because nothing is appended.
TEST_F(TreeScan, ATargetPlacedInAnEmptiedSlotBecomesADefinition) {
    Tree* other = var("z", 9);
    PVector table;
    table.push(nullptr);
    table.push(other);
    Owned t(bin(ops::addop, ab(), ab()));
    EXPECT_EQ(shared(t.get(), table), "(def#1(a*b))+(ref#1)");
    EXPECT_EQ(table[1], t->left);
    EXPECT_EQ(table.length(), 2);
    Free_Tree(&other);
}

TEST_F(TreeScan, LinkCommonRefusesAFullTableAndABrokenReference) {
    Tree dummy;
    PVector table;
    // The address of one node fills the whole table. With no null slot to reuse and no room to
    // append, the single definition in the tree has nowhere to go.
    for (int i = 1; i <= Tree::kMaxSubexpressions; ++i) table.push(&dummy);
    Owned t(bin(ops::addop, ab(), ab()));
    Tree::find_duplicates(t.get(), t.get());
    try {
        Tree::link_common(t.get(), table);
        FAIL() << "no error";
    } catch (const RTException& e) {
        EXPECT_STREQ(e.message(), "Common Subexpression Table has Overflowed.");
    }

    PVector empty;
    // This subref leaf is given no target, so there is no definition it could be linked to.
    Owned broken(bin(ops::addop, var("a", 1), leaf(ops::subref)));
    try {
        Tree::link_common(broken.get(), empty);
        FAIL() << "no error";
    } catch (const RTException& e) {
        EXPECT_STREQ(e.message(), " INVALID SUBREF");
        EXPECT_EQ(e.category(), stop_exec);
    }
}

TEST_F(TreeScan, FindDuplicateLinks) {
    Owned t(bin(ops::addop, ab(), real(1)));
    Owned copy(Tree::copy_tree(t.get()));
    // The count is of nodes found at the same address in both trees. Compared with itself, (a*b)+1
    // gives 5: the sum, the product, a, b and the constant. A deep copy gives 0.
    EXPECT_EQ(Find_Duplicate_Links(t.get(), t.get()), 5);
    EXPECT_EQ(Find_Duplicate_Links(t.get(), copy.get()), 0);
    Tree* saved = copy->right;
    copy->right = t->right;   // one shared leaf
    EXPECT_EQ(Find_Duplicate_Links(t.get(), copy.get()), 1);
    // Both trees are freed by their holders, so the copy must get its own leaf back first.
    // Otherwise the shared leaf would be freed twice and the saved one lost.
    copy->right = saved;
    // Here the left operand is a single variable where the other tree has a product. The two trees
    // are walked in step, so a difference in shape is an error and not a count of 0.
    Owned other(bin(ops::addop, var("a", 1), real(1)));
    try {
        Find_Duplicate_Links(t.get(), other.get());
        FAIL() << "no error";
    } catch (const RTException& e) {
        EXPECT_STREQ(e.message(), "Trees don't match in Find_Duplicate_Links");
    }
}

TEST_F(TreeScan, TimeDerivativePasses) {
    using Pass = bool (*)(Tree*);
    struct Case {
        const char* what;
        Pass pass;
        Tree* tree;
        bool reported;
        const char* printed;
    };
    Tree* dotted = leaf(ops::vardot, 1, "u");
    // Numbers print with a leading blank, hence " 0". The check reports true when a basis function
    // carries the time derivative, and in a sum with such a term the plain u_t becomes 0. The
    // split of u_t*basis_t - basis leaves only the static part, 0-Beta. Stripping removes the time
    // code but keeps a space derivative, so v + u_xt gives 0+u.X: the term without a time
    // derivative is zeroed. Dotted variables lose their dot without being reported.
    Case cases[] = {
        {"u_t", Tree::check_time_derivs, with_dc(var("u", 1), 6), false, "u.T"},
        {"u_tx", Tree::check_time_derivs, with_dc(var("u", 1), 6, 1), false, "u.T.X"},
        {"u_xt", Tree::check_time_derivs, with_dc(var("u", 1), 1, 6), false, "u.T.X"},
        {"g_t", Tree::check_time_derivs, with_dc(leaf(ops::globalvar, 1, "g"), 6), false, "g.T"},
        {"basis_t", Tree::check_time_derivs, with_dc(leaf(ops::febasis, 4), 6), true, "W/Dt*Beta"},
        {"u_t + basis_t", Tree::check_time_derivs,
         bin(ops::addop, with_dc(var("u", 1), 6), with_dc(leaf(ops::febasis, 4), 6)), true, " 0+(W/Dt*Beta)"},
        {"split u_t*basis + basis", Tree::split_static,
         bin(ops::subop, bin(ops::mulop, with_dc(var("u", 1), 6), with_dc(leaf(ops::febasis, 4), 6)),
             leaf(ops::febasis, 4)),
         true, " 0-Beta"},
        {"strip u_t*v", Tree::strip_time_derivs, bin(ops::mulop, with_dc(var("u", 1), 6), var("v", 2)), true,
         "u*v"},
        {"strip dots", Tree::strip_time_derivs, bin(ops::mulop, dotted, leaf(ops::vardot, 2, "v")), false, "u*v"},
        {"strip keeps the reported term", Tree::strip_time_derivs,
         bin(ops::addop, var("v", 2), with_dc(var("u", 1), 1, 6)), true, " 0+u.X"},
    };
    for (Case& c : cases) {
        EXPECT_EQ(c.pass(c.tree), c.reported) << c.what;
        EXPECT_EQ(notation(c.tree), c.printed) << c.what;
        Free_Tree(&c.tree);
    }
}

TEST_F(TreeScan, TimeDerivativeErrors) {
    Owned second(with_dc(var("u", 1), 6, 6));
    // The lambda drops the bool that the pass returns, since message_of takes a function returning
    // void.
    EXPECT_EQ(message_of([](Tree* t) { Tree::check_time_derivs(t); }, second.get()), "Illegal Second Time Derivative");
    Owned twice(with_dc(var("u", 1), 6, 6));
    EXPECT_EQ(message_of([](Tree* t) { Tree::strip_time_derivs(t); }, twice.get()), "Illegal Second Time Derivative");
    // Each factor has just one time derivative, which is legal alone; it is their product that is
    // refused.
    Owned product(bin(ops::mulop, with_dc(var("u", 1), 6), with_dc(var("v", 2), 6)));
    EXPECT_EQ(message_of([](Tree* t) { Tree::strip_time_derivs(t); }, product.get()),
              "Illegal Product of Time Derivatives");
}

TEST_F(TreeScan, CoefficientOfAVariableDerivative) {
    Owned t(bin(ops::subop, bin(ops::mulop, real(3), with_dc(var("u", 1), 1)), var("v", 2)));
    // Asks for variable 1 with derivative codes 1 and 0, that is u_x. In 3*u_x - v the match
    // becomes 1 and the unrelated term v becomes 0, which leaves (3*1)-0, so the value of the tree
    // is the coefficient 3.
    EXPECT_TRUE(Tree::coefficient_of(t.get(), 1, 1, 0));
    EXPECT_EQ(notation(t.get()), "( 3* 1)- 0");
    Owned none(bin(ops::addop, var("u", 1), var("v", 2)));
    // Plain u has derivative code 0 and does not match u_x. Without a match the result is false
    // and the tree stays as it was.
    EXPECT_FALSE(Tree::coefficient_of(none.get(), 1, 1, 0));
    EXPECT_EQ(notation(none.get()), "u+v");
}

TEST_F(TreeScan, ConstantReplacements) {
    Owned basis(bin(ops::addop, leaf(ops::febasis, 4), with_dc(leaf(ops::febasis, 4), 1)));
    // The basis function itself becomes 1 and its derivative 0, as for a constant basis.
    Tree::basis_to_constants(basis.get());
    EXPECT_EQ(notation(basis.get()), " 1+ 0");
    Owned lambda(bin(ops::addop, bin(ops::mulop, leaf(ops::Rlambda), leaf(ops::Ilambda)), leaf(ops::Lambda)));
    // Rlambda becomes 1, Ilambda becomes 0 and Lambda becomes 1.
    Tree::lambda_to_constants(lambda.get());
    EXPECT_EQ(notation(lambda.get()), "( 1* 0)+ 1");
    Owned stage(bin(ops::mulop, leaf(ops::stageval), real(2)));
    Tree::set_stage_value(stage.get(), 5);
    EXPECT_EQ(notation(stage.get()), " 5* 2");
}

TEST_F(TreeScan, FindVar) {
    Owned t(bin(ops::addop, un(ops::sinop, var("a", 1)), bin(ops::mulop, real(2), leaf(ops::jump, 2, "v"))));
    NVector set;
    set.push(2);
    // The set holds variable numbers. Number 2 occurs only in the jump node, so the search must
    // look at more than plain variables. After fill(7) the set names a variable the tree lacks,
    // and the result is null.
    EXPECT_EQ(Tree::find_var(t.get(), set), t->right->right);
    set.fill(7);
    EXPECT_EQ(Tree::find_var(t.get(), set), nullptr);
}

TEST_F(TreeScan, FindDerivFactor) {
    Tree* du = un(ops::deriv, var("u", 1));
    du->Xorder = 1;
    Owned t(bin(ops::mulop, var("a", 1), du));
    EXPECT_EQ(Tree::find_deriv_factor(t.get(), 1), du);

    Tree* dv = un(ops::deriv, var("v", 2));
    dv->Xorder = 1;
    Tree* dw = un(ops::deriv, var("u", 1));
    dw->Xorder = 1;
    Owned both(bin(ops::mulop, dv, dw));
    // Both factors are derivatives, so the variable under the derivative decides: 1 picks dw
    // although dv comes first.
    EXPECT_EQ(Tree::find_deriv_factor(both.get(), 1), dw);
    EXPECT_EQ(Tree::find_deriv_factor(both.get(), 2), dv);

    Owned quotient(bin(ops::mulop, var("a", 1), bin(ops::divop, var("b", 2), un(ops::deriv, var("u", 1)))));
    // The search goes on below the product into the quotient and finds the factor in its
    // denominator.
    EXPECT_EQ(Tree::find_deriv_factor(quotient.get(), 1), quotient->right->right);

    Owned plain(bin(ops::mulop, var("a", 1), var("b", 2)));
    // Without a matching factor the result is not null: the root itself is turned into realzero
    // and returned. The product a*b is gone afterwards, so a caller who still needs it must copy
    // it first.
    Tree* zero = Tree::find_deriv_factor(plain.get(), 1);
    EXPECT_EQ(zero, plain.get());
    EXPECT_EQ(zero->op, ops::realzero);
}

TEST_F(TreeScan, VectorSizeAndAngleFlags) {
    Tree* two = tri(ops::vector, var("a", 1), var("b", 2), nullptr);
    // The third slot is null, so the leaf count is set to 2 to match. The larger of the sizes 2
    // and 3 is the result for the sum; a tree without a vector gives 0.
    two->nleaf = 2;
    Owned t(bin(ops::addop, two, tri(ops::vector, var("c", 3), var("d", 4), var("e", 5))));
    EXPECT_EQ(Tree::vector_size(t.get()), 3);
    Owned none(var("a", 1));
    EXPECT_EQ(Tree::vector_size(none.get()), 0);

    Owned angles(bin(ops::addop, un(ops::sinop, var("a", 1)), var("b", 2)));
    angles->left->left->bitflags = tree_flag::DEGREES | tree_flag::DONTSIMPLIFY;
    angles->right->bitflags = tree_flag::RADIANS;
    // The result joins all flags found below, but the nodes above keep only the angle units.
    // DONTSIMPLIFY reaches the return value and is not stored in the sine or the sum.
    EXPECT_EQ(Tree::mark_angles(angles.get()), tree_flag::DEGREES | tree_flag::DONTSIMPLIFY | tree_flag::RADIANS);
    EXPECT_EQ(angles->left->bitflags, tree_flag::DEGREES);
    EXPECT_EQ(angles->bitflags, tree_flag::DEGREES | tree_flag::RADIANS);
}

TEST_F(TreeScan, PlanarCoefficients) {
    // 2*X + Y*1 - (Z*4 + 3)
    Owned t(bin(ops::subop, bin(ops::addop, bin(ops::mulop, real(2), coord(1)), bin(ops::mulop, coord(2), real(1))),
                bin(ops::addop, bin(ops::mulop, coord(3), real(4)), real(3))));
    // Slots 1 to 3 take the factors of X, Y and Z and slot 4 the constant term; slot 0 is not used
    // by the checks. The array starts at zero. The right side of the difference is counted with
    // its sign turned, so Z*4 + 3 gives -4 and -3.
    double c[5] = {};
    Tree::planar_coefficients(t.get(), c, 1);
    EXPECT_EQ(c[1], 2);
    EXPECT_EQ(c[2], 1);
    EXPECT_EQ(c[3], -4);
    EXPECT_EQ(c[4], -3);
    EXPECT_EQ(t->left->right->left->op, ops::realval);   // Y*1 was turned round

    struct Case {
        Tree* tree;
        const char* what;
    };
    Case refused[] = {
        {bin(ops::mulop, coord(1), coord(2)), "X*Y"},
        {un(ops::sinop, coord(1)), "Sin(X)"},
        {coord(4), "R has no coefficient of its own"},
        {bin(ops::mulop, real(2), coord(6)), "time has no coefficient"},
    };
    for (Case& r : refused) {
        EXPECT_EQ(message_of([](Tree* x) {
                      // The array lives inside the lambda because message_of cannot take one with
                      // captures.
                      double e[5] = {};
                      Tree::planar_coefficients(x, e, 1);
                  }, r.tree),
                  "Planar Surface Required")
            << r.what;
        Free_Tree(&r.tree);
    }
}
