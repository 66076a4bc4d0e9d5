/*
 * Checks how a Modifier rewrites expression trees by putting definitions in place of the
 * references to them. A test first registers parameters, functions or arrays, which hands back
 * their numbers, then builds a tree from those numbers, passes it to the modifier, and compares
 * the result's printed notation or counts the operators left in it. The modifier, the parameter
 * list and the fake run are shared by the statements of a test, so a changed region, stage, flag
 * or FIT list stays in force for the checks after it. Later tests cover constant reading, argument
 * interception, searches and node replacement on the same definitions.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "language/expressions/analysis_fixtures.h"

using namespace tree_test;

namespace {

// GoogleTest builds a new fixture object for each test, so every test here starts with function
// inlining on and a test that needs it off clears the flag itself.
class Inlining : public AnalysisFixture {
protected:
    Inlining() { modifier.inlinefuncs = 1; }

    // The descriptor notation of the copied tree.
    std::string copied(Tree* t) {
        // Ownership passes to the raw pointer before the call, because the in-place copy may put
        // another root node into the slot and an Owned still holding the first root could then
        // free the wrong tree.
        Owned result(t);
        Tree* slot = result.release();
        try {
            modifier.copy_params_in_place(slot);
        } catch (...) {
            // At this point result owns nothing, so whatever the slot holds must be freed here
            // before the exception goes on to error_of.
            Free_Tree(&slot);
            throw;
        }
        result.reset(slot);
        return notation(result.get());
    }
    // The notation is dropped; the message of the exception is what counts, and copied has already
    // freed the tree by the time error_of sees it.
    std::string copy_error(Tree* t) {
        return error_of([&] { copied(t); });
    }
    // Counts the node itself and then its leaves, which are numbered from 1 to nleaf. An empty
    // leaf slot adds 0, so trees with null children can be counted too.
    int ops_in(const Tree* t, int op) {
        if (!t) return 0;
        int n = t->op == op;
        for (int k = 1; k <= t->nleaf; ++k) n += ops_in(t->leaf(k), op);
        return n;
    }
};

TEST_F(Inlining, DefinitionsAreInlinedToTheBottom) {
    int b = define("B", add(u(), real(1)));
    int a = define("A", mul(ref(b, "B"), real(2)));
    // The replacement goes through two levels: A gives B*2, and the B inside it gives u+1, hence
    // ((u+1)*2)+X with no parameter node left.
    Owned t(modifier.copy_params(add(ref(a, "A"), X())));
    EXPECT_EQ(ops_in(t.get(), ops::param), 0);
    EXPECT_EQ(notation(t.get()), "((u+ 1)* 2)+X");
    // The definitions themselves are untouched.
    EXPECT_EQ(notation(list.get(a, 0)), "B* 2");
    // A null tree is valid input and comes back as null.
    EXPECT_EQ(modifier.copy_params(nullptr), nullptr);
}

TEST_F(Inlining, RegionsStagesMarksAndHeldParameters) {
    int k = define("K", real(1));
    // The override applies to region 2 in layer 0. Region 2 therefore reads 2, while region 3,
    // which has no override, falls back to the default 1.
    list.define(k, 2, 0, real(2));
    modifier.region = 2;
    EXPECT_EQ(copied(ref(k, "K")), " 2");
    modifier.region = 3;
    EXPECT_EQ(copied(ref(k, "K")), " 1");

    int s1 = define("S1", real(10));
    // The number of S2 is not kept, because the reference below carries just s1; changing the
    // run's stage to 2 is enough to make it read 20.
    define("S2", real(20));
    EXPECT_EQ(copied(staged(s1)), " 10");
    run.stage = 2;
    EXPECT_EQ(copied(staged(s1)), " 20");

    int held = define("H", u());
    // A held parameter keeps its name in the result although it has a definition, so H does not
    // turn into u.
    list[held].no_expand = 1;
    modifier.markparams = 1;
    // K still reads 1 here because the region was left at 3 above.
    EXPECT_EQ(copied(add(ref(held, "H"), ref(k, "K"))), "H+ 1");
    EXPECT_TRUE(list[held].referenced);
    EXPECT_TRUE(list[k].referenced);
    // S1 was copied before markparams was switched on, so its flag stays clear. H and K are both
    // marked, whether held or expanded.
    EXPECT_FALSE(list[s1].referenced);
    // A parameter without a definition stays a reference.
    int open = define("O", nullptr);
    EXPECT_EQ(copied(ref(open, "O")), "O");
}

TEST_F(Inlining, UserFunctionsAreInlinedWithTheirArguments) {
    // The first number of an argument is that of its function and the second its position. F is
    // the first definition of the test, so it is function 1.
    int f = function("F", mul(argument(1, 1), argument(1, 1)));
    EXPECT_EQ(copied(call(f, {add(u(), real(1))})), "(u+ 1)*(u+ 1)");
    // g(y, z) = f(y) + z: the call inside g's body sees g's argument.
    int g = function("G", add(call(f, {argument(2, 1)}), argument(2, 2)));
    // With y = X and z = Y, the inner call f(y) becomes X*X and the sum (X*X)+Y. Reading y as an
    // argument of f instead would lose the X.
    EXPECT_EQ(copied(call(g, {X(), Y()})), "(X*X)+Y");
    // f(f(u)): the inner call is an argument of the outer one.
    EXPECT_EQ(copied(call(f, {call(f, {u()})})), "(u*u)*(u*u)");
    EXPECT_EQ(modifier.calldepth, 0);
    // An argument the call does not have stays a reference.
    int h = function("H", add(argument(3, 1), argument(3, 2)));
    // H has one argument in this call, so position 1 becomes u and position 2 remains as the
    // single fargop node. The temporary Owned lives to the end of the full expression, long enough
    // for the count.
    EXPECT_EQ(ops_in(Owned(modifier.copy_params(call(h, {u()}))).get(), ops::fargop), 1);
}

TEST_F(Inlining, TenNestedCallsAndTenArgumentsAreTheLimits) {
    // f1(x) = x, f(k)(x) = f(k-1)(x) + 1.
    std::vector<int> f{0, function("F1", argument(1, 1))};
    // Entry 0 of the vector is a placeholder, so f[k] is the k-th function and its number is k as
    // well. The argument nodes depend on that match.
    for (int k = 2; k <= 11; ++k) f.push_back(function("F", add(call(f[k - 1], {argument(k, 1)}), real(1))));
    Owned ten(modifier.copy_params(call(f[10], {u()})));
    // Calling f[10] opens ten calls, one inside the other, and leaves no function node. f[11]
    // needs an eleventh and fails.
    EXPECT_EQ(ops_in(ten.get(), ops::function), 0);
    EXPECT_EQ(copy_error(call(f[11], {u()})), "Too many nested Functions");
    // The depth must be back at 0 after the error as well, or later copies would have fewer levels
    // to use.
    EXPECT_EQ(modifier.calldepth, 0);

    std::vector<Tree*> ten_arguments;
    // The body names function 12 before that function exists. The eleven functions above take the
    // numbers 1 to 11, and the assertion below stops the test if that ever changes.
    Tree* body = argument(12, 10);
    for (int k = 1; k <= 10; ++k) ten_arguments.push_back(real(k));
    int wide = function("W", body);
    ASSERT_EQ(wide, 12);
    EXPECT_EQ(copied(call(wide, ten_arguments)), " 10");
    std::vector<Tree*> eleven;
    for (int k = 1; k <= 11; ++k) eleven.push_back(real(k));
    EXPECT_EQ(copy_error(call(wide, eleven)), "Too many Function arguments");
}

TEST_F(Inlining, RecursiveDefinitionsAndFunctionsEndWithAnError) {
    // A is first registered without a definition so that B can refer to its number; the loop is
    // closed afterwards.
    int a = define("A", nullptr);
    int b = define("B", mul(ref(a, "A"), real(2)));
    list.define(a, 0, 0, add(ref(b, "B"), real(1)));
    // The message is the path of the expansion: it starts at A, goes on to B and ends where A
    // turns up again.
    EXPECT_EQ(copy_error(ref(a, "A")), "Recursive definition of A\n->B\n->A\n");
    // f(x) = x + f(x): the inner call's argument is its own argument again.
    int f = define("F", nullptr, ParameterSymbol::function);
    list.define(f, 0, 0, add(argument(f, 1), call(f, {argument(f, 1)})));
    EXPECT_EQ(copy_error(call(f, {u()})), "Recursive definition of F\n->F\n");
    // g(x) = g(x) + 1 opens a new call each time.
    int g = define("G", nullptr, ParameterSymbol::function);
    list.define(g, 0, 0, add(call(g, {argument(g, 1)}), real(1)));
    // Here the limit on nested calls ends the recursion, not the check for a recursive definition
    // as with F.
    EXPECT_EQ(copy_error(call(g, {u()})), "Too many nested Functions");
    EXPECT_EQ(modifier.calldepth, 0);
}

TEST_F(Inlining, WithoutInliningACallStaysAndItsBodysRecordsAreListed) {
    run.fits[2].reset(real(1));
    // Record 5 refers back to record 2, which K also names directly, so record 2 is reached twice
    // and must still be listed once.
    run.fits[5].reset(leaf(ops::volint, 2));
    int k = define("K", add(leaf(ops::fitfun, 2), leaf(ops::volint, 5)));
    int f = function("F", mul(argument(2, 1), ref(k, "K")));
    ASSERT_EQ(f, 2);
    modifier.inlinefuncs = 0;
    // This leftover entry shows that copy_params starts a new list: afterwards the list holds 2
    // and 5 and no 9.
    modifier.fitlist.push(9);
    Owned t(modifier.copy_params(call(f, {ref(k, "K")})));
    EXPECT_EQ(t->op, ops::function);
    EXPECT_EQ(t->left->left->op, ops::param);   // the arguments are not processed
    ASSERT_EQ(modifier.fitlist.length(), 2);
    EXPECT_EQ(modifier.fitlist[1], 2);
    EXPECT_EQ(modifier.fitlist[2], 5);
    // find_fits lists every record once, also those named in call arguments.
    NVector found;
    Owned many(add(mul(ref(k, "K"), ref(k, "K")), call(f, {leaf(ops::LUMP, 7)})));
    // K brings in records 2 and 5 however often it occurs, and the LUMP in the call's argument
    // adds 7, which makes three.
    run.fits[7].reset(real(0));
    modifier.find_fits(found, many.get());
    ASSERT_EQ(found.length(), 3);
    EXPECT_EQ(found[3], 7);
}

TEST_F(Inlining, ArrayAndMatrixElements) {
    int a = array("A", {X(), Y()});
    auto element = [&](Tree* index) { return Tree::new_node_index(index, ops::arrayix, a); };
    // Elements count from 1, so index 2 picks Y.
    EXPECT_EQ(copied(element(real(2))), "Y");
    // An index of 0 or 3 lies outside the two elements, and X is not a constant. In these three
    // cases the arrayix node stays in the tree and no error is raised.
    EXPECT_EQ(ops_in(Owned(modifier.copy_params(element(zero()))).get(), ops::arrayix), 1);
    EXPECT_EQ(ops_in(Owned(modifier.copy_params(element(real(3)))).get(), ops::arrayix), 1);
    EXPECT_EQ(ops_in(Owned(modifier.copy_params(element(X()))).get(), ops::arrayix), 1);
    // The index is inlined first.
    int two = define("TWO", real(2));
    EXPECT_EQ(copied(element(ref(two, "TWO"))), "Y");
    // Expanded elements of a compartment replace the defaults there.
    list[a].has_overrides = 1;
    // Compartments 1 to 3 get element lists but just the third is filled. Region 3 therefore reads
    // u as its second element, while region 1 finds an empty list and gets the default Y.
    list[a].compartment_elements.resize(3, 3);
    list[a].compartment_elements[3].push(Z());
    list[a].compartment_elements[3].push(u());
    modifier.region = 3;
    EXPECT_EQ(copied(element(real(2))), "u");
    modifier.region = 1;
    EXPECT_EQ(copied(element(real(2))), "Y");

    // The rows differ in length: [1][2] exists and gives X, but row 2 has one entry, so [2][2]
    // stays a matrixix node.
    int m = matrix("M", {{real(1), X()}, {u()}});
    auto entry = [&](Tree* row, Tree* column) {
        Tree* t = bin(ops::matrixix, row, column);
        t->index = m;
        return t;
    };
    EXPECT_EQ(copied(entry(real(1), real(2))), "X");
    EXPECT_EQ(ops_in(Owned(modifier.copy_params(entry(real(2), real(2)))).get(), ops::matrixix), 1);
}

// u[k] names the variable "U_k" of the array; the index is read from a copy, so the
// node's own index tree is freed exactly once.
TEST_F(Inlining, ArrayVariableElementsBecomeTheirVariables) {
    run.add_global("U_2", 3, 7);
    run.add_global("W_1", 4, 2);
    // The index has to be inlined and folded first: K is 1+1, so the name looked up is U_2.
    int k = define("K", add(real(1), real(1)));
    Tree* element = Tree::new_node(ref(k, "K"), ops::varrayix);
    element->refname = name("U");
    Owned variable(modifier.copy_params(element));
    EXPECT_EQ(variable->op, ops::varble);
    EXPECT_EQ(variable->index, 7);
    // The index tree must be gone from the result, since a variable node has no leaves.
    EXPECT_EQ(variable->nleaf, 0);
    EXPECT_EQ(*variable->refname, "U_2");
    Tree* global = Tree::new_node(real(1), ops::garrayix);
    global->refname = name("W");
    Owned g(modifier.copy_params(global));
    EXPECT_EQ(g->op, ops::globalvar);
    EXPECT_EQ(g->index, 2);

    Tree* missing = Tree::new_node(real(9), ops::varrayix);
    missing->refname = name("U");
    EXPECT_EQ(copy_error(missing), "Undefined Name: U_9\n");
    Tree* moving = Tree::new_node(X(), ops::varrayix);
    moving->refname = name("U");
    EXPECT_EQ(copy_error(moving), "A Constant value is required");
}

TEST_F(Inlining, ConstizeReadsAConstantWithoutChangingIt) {
    Owned product(mul(real(2), real(3)));
    // constize gets a borrowed pointer; the product stays with its owner and still prints as 2*3
    // afterwards.
    EXPECT_EQ(modifier.constize(product.get(), nullptr), 6);
    EXPECT_EQ(notation(product.get()), " 2* 3");
    int k = define("K", real(4));
    Owned reference(add(ref(k, "K"), real(1)));
    EXPECT_EQ(modifier.constize(reference.get(), nullptr), 5);
    Owned coordinate(X());
    EXPECT_EQ(error_of([&] { modifier.constize(coordinate.get(), nullptr); }), "A Constant value is required");
    // What the simplifier cannot fold is the evaluator's.
    Owned table(leaf(ops::tablentry, 1));
    EXPECT_EQ(error_of([&] { modifier.constize(table.get(), nullptr); }),
              "No expression evaluator serves this program");
    run.has_evaluator = true;
    run.evaluated = 2.5;
    EXPECT_EQ(modifier.constize(table.get(), nullptr), 2.5);
    // The sums and products above were folded without the evaluator; just the table entry was
    // handed to it.
    EXPECT_EQ(run.evaluations, 1);
    // Reading a constant leaves the caller's settings and FIT list alone.
    modifier.inlinefuncs = 0;
    modifier.fitlist.push(4);
    int f = function("F", add(argument(2, 1), real(1)));
    Owned called(call(f, {real(1)}));
    // The result 2 is the inlined 1+1 and not the evaluator's 2.5, so the call is expanded
    // although the flag is off. The flag and the FIT list must read the same afterwards.
    EXPECT_EQ(modifier.constize(called.get(), nullptr), 2);
    EXPECT_EQ(modifier.inlinefuncs, 0);
    EXPECT_EQ(modifier.fitlist.length(), 1);
}

TEST_F(Inlining, InterceptedNamesBecomeArgumentsThatSubstitutionFills) {
    int k = define("K", real(5));
    // The position in this array decides the argument number: X becomes argument 1, K argument 2
    // and u argument 3, while Y is not listed and stays.
    InterceptedName names[] = {{2, 1}, {5, k}, {3, 1}};
    Owned e(modifier.intercept_params(add(mul(X(), ref(k, "K")), add(u(), Y())), names, 3));
    EXPECT_EQ(modifier.nintercept, 0);
    EXPECT_EQ(ops_in(e.get(), ops::fargop), 3);
    EXPECT_EQ(e->left->left->index, 0x7ff0 + 1);
    EXPECT_EQ(e->left->right->index, 0x7ff0 + 2);
    EXPECT_EQ(e->right->left->index, 0x7ff0 + 3);
    // Arguments 1 and 2 of an outer evaluation.
    Owned two(modifier.intercept_params(add(mul(X(), X()), Y()), names, 1));
    Owned y_value(real(10));
    Owned x_value(real(3));
    // arg_substitute takes over the tree it fills, so it gets a copy. The two value trees are
    // borrowed and used again below.
    Tree* filled = Tree::copy_tree(two.get());
    Owned result(modifier.arg_substitute(filled, x_value.get(), y_value.get()));
    // With X = 3 the product folds to 9. The value 10 is not used, because Y was never made an
    // argument.
    EXPECT_EQ(notation(result.get()), " 9+Y");
    InterceptedName both[] = {{2, 1}, {2, 2}};
    Owned three(modifier.intercept_params(add(mul(X(), X()), Y()), both, 2));
    Owned value(modifier.arg_substitute(Tree::copy_tree(three.get()), x_value.get(), y_value.get()));
    // Now Y is argument 2 as well, so 3*3+10 folds to 19.
    EXPECT_EQ(notation(value.get()), " 19");
    Tree* third = leaf(ops::fargop, 0x7ff0 + 3);
    EXPECT_EQ(error_of([&] { modifier.arg_substitute_in_place(third, x_value.get(), nullptr); }),
              "Illegal argument index");
    // The in-place form leaves the tree with the caller when it throws.
    Free_Tree(&third);
    // Argument 2 is within range, but its value is null, which is refused in the same way.
    Tree* second = leaf(ops::fargop, 0x7ff0 + 2);
    EXPECT_EQ(error_of([&] { modifier.arg_substitute_in_place(second, x_value.get(), nullptr); }),
              "Illegal argument index");
    Free_Tree(&second);
}

TEST_F(Inlining, SearchesLookThroughDefinitions) {
    set_tables({{0, 1, 0}, {0, 0, 0}});
    int r = define("R", real(1));
    list.define(r, 2, 0, real(2));
    int t = define("T", add(leaf(ops::tableval, 2), ref(r, "R")));
    int h = define("H", real(0));
    list[h].no_expand = 1;
    int p = define("P", add(ref(t, "T"), ref(h, "H")));
    Owned tree(mul(ref(p, "P"), X()));
    // The table node lies two definitions below the tree: P leads to T, and T holds it.
    Tree* found = modifier.find_op(tree.get(), ops::tableval);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->index, 2);
    EXPECT_EQ(modifier.find_table(tree.get()), list.tables()->table(2));
    EXPECT_EQ(modifier.find_op(tree.get(), ops::vardot), nullptr);
    EXPECT_EQ(modifier.find_opix(tree.get(), ops::param, r)->refname, name("R"));
    EXPECT_EQ(modifier.find_opix(tree.get(), ops::param, 99), nullptr);
    // The override of R in region 2 is found through P and T. H has no override, so the plain tree
    // answers false.
    EXPECT_TRUE(modifier.find_regional_param(tree.get()));
    Owned plain(mul(ref(h, "H"), X()));
    EXPECT_FALSE(modifier.find_regional_param(plain.get()));
    EXPECT_EQ(modifier.find_held_param(tree.get()), h);
    EXPECT_EQ(modifier.find_held_param(plain.get()), h);
    Owned none(X());
    // Parameter numbers start at 1, which leaves 0 free to mean that none was found.
    EXPECT_EQ(modifier.find_held_param(none.get()), 0);
}

TEST_F(Inlining, ReplaceOpixOverwritesNodesInPlace) {
    Owned tree(add(mul(ref(1, "A"), ref(2, "B")), ref(1, "A")));
    // Kept to prove that the node is overwritten where it stands, so pointers to it from elsewhere
    // in the tree stay valid.
    Tree* first = tree->left->left;
    Owned replacement(add(u(), real(1)));
    // Both references to parameter 1 are replaced, while the replacement remains owned by the test
    // and is freed apart from the tree.
    modifier.replace_opix(tree.get(), ops::param, 1, replacement.get());
    EXPECT_EQ(tree->left->left, first);
    EXPECT_EQ(notation(tree.get()), "((u+ 1)*B)+(u+ 1)");
}

TEST_F(Inlining, UnsupportedOperatorsAreRejected) {
    EXPECT_EQ(copy_error(un(ops::subdef, X())), "Expression Analyzer has encountered\nan ILLEGAL OPERATOR (CSE Define)");
    EXPECT_EQ(copy_error(tri(ops::pointvec, X(), Y(), Z())),
              "Expression Analyzer has encountered\nan ILLEGAL OPERATOR (Point Vector)");
    int f = function("F", nullptr);
    // A function without a body is an error, unlike a parameter without a definition, which stays
    // a reference.
    EXPECT_EQ(copy_error(call(f, {u()})), "Missing FUNCOP definition");
}

}  // namespace
