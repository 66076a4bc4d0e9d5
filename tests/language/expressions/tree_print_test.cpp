/*
 * Compares the text written for expression trees with exact expected strings: the one-line
 * notation, the sideways dump, derivative labels, the printers of single fields and the layout
 * listing. A tree is put together with the small builders, printed into a temporary file and read
 * back as a string. Names of variables and coordinates come from a FakeNames object that a
 * TreeNamesScope makes current, so a test can change its switches and print again to see the
 * effect. Trees on the heap stay with the test, which frees them after printing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "language/expressions/tree.h"
#include "support/capture.h"
#include "language/expressions/tree_fixtures.h"

using namespace tree_test;

namespace {

class TreePrint : public ::testing::Test {
protected:
    FakeNames names;
    // Declared after names so that it is built later and destroyed earlier; the scope is given the
    // address of names.
    TreeNamesScope scope{&names};
};

// Sets all three fields, so derivative codes left out are reset to 0, and hands the node back so
// that calls can be nested. Code 1 prints as X, 2 as Y and 3 as Z: a global variable g with 2 and
// 3 shows as g.YZ.
Tree* with(Tree* t, int index, int dc1 = 0, int dc2 = 0) {
    t->index = index;
    t->dc1 = static_cast<uint8_t>(dc1);
    t->dc2 = static_cast<uint8_t>(dc2);
    return t;
}
Tree* named(Tree* t, const char* n) {
    t->refname = name(n);
    return t;
}
Tree* idat(Tree* t, int i) {
    t->idat = i;
    return t;
}

}  // namespace

TEST_F(TreePrint, DescriptorNotation) {
    struct Case {
        Tree* tree;
        const char* printed;
    };
    // These three nodes are used up by one case. A node may belong to just one tree, since the
    // loop frees the tree of each case, so the other cases call the lambdas below for new nodes.
    Tree* a = var("a", 1);
    Tree* b = var("b", 2);
    Tree* c = var("c", 3);
    auto va = [] { return var("a", 1); };
    auto vb = [] { return var("b", 2); };
    auto vc = [] { return var("c", 3); };
    // Arguments form a chain: left holds the argument, right the next link, and null ends it.
    auto args = [&] { return bin(ops::argchain, va(), bin(ops::argchain, vb(), nullptr)); };
    // The value 999999 is still printed in full, 1000000 as 1.00e+6. The index of a function
    // argument is the function number times 16 plus the argument, counted from 0: 16+1 is argument
    // 1 of function 1, named b, while function 5 has no name and falls back to fun5zrg2. A
    // conditional keeps its condition in extra, so the leaves a, b, c print as if(c) then(a)
    // else(b).
    Case cases[] = {
        {real(2), " 2"},
        {bin(ops::addop, coord(1), real(1)), "X+ 1"},
        {real(999999), " 999999"},
        {real(1000000), " 1.00e+6"},
        {real(-3.5), "-3.50000"},
        {real(0.25), " 0.25000"},
        {leaf(ops::realzero), " 0"},
        {leaf(ops::undef), " undefined"},
        {bin(ops::subop, a, bin(ops::subop, b, c)), "a-(b-c)"},
        {bin(ops::subop, bin(ops::subop, va(), vb()), vc()), "(a-b)-c"},
        {bin(ops::addop, un(ops::negateop, va()), vb()), "-(a)+b"},
        {bin(ops::addop, va(), bin(ops::mulop, vb(), vc())), "a+(b*c)"},
        {bin(ops::geqop, va(), vb()), "a>=b"},
        {bin(ops::gtrop, va(), vb()), "a>b"},
        {bin(ops::powerop, va(), real(2)), "a^ 2"},
        {un(ops::sinop, va()), "Sin(a)"},
        {un(ops::recipop, va()), "1/(a)"},
        {Tree::new_node_index(va(), ops::intpower, 3), "(a)^3"},
        {named(un(ops::arrayix, va()), "A"), "A[a]"},
        {named(bin(ops::matrixix, va(), vb()), "M"), "M[a][b]"},
        {bin(ops::atan2op, va(), vb()), "Atan2(a,b)"},
        {coord(2), "Y"},
        {leaf(ops::coordop, 2), "c_2"},
        {with(leaf(ops::vardot, 1, "u"), 1, 1), "u.T.X"},
        {idat(var("u", 1), 2), "u#2"},
        {leaf(ops::varble, 3), "var3"},
        {with(leaf(ops::globalvar, 1, "g"), 1, 2, 3), "g.YZ"},
        {leaf(ops::varpower, 2, "u"), "quadratic(u)"},
        {leaf(ops::jump, 1, "u"), "jump(u)"},
        {named(leaf(ops::arrayref, 1), "A"), "A[]"},
        {param("k"), "k"},
        {leaf(ops::Rlambda), "RLambda"},
        {leaf(ops::fargop, 16 + 1), "F:b"},
        {leaf(ops::fargop, 5 * 16 + 2), "fun5zrg2"},
        {with(leaf(ops::febasis), 2, 1), "Lagrange2.X"},
        {leaf(ops::febasis, 4), "Beta"},
        {leaf(ops::treestring, 0, "Ab c"), "'Ab c'"},
        {leaf(ops::tableval, 3), "table#3"},
        {leaf(ops::xferval, 0), "Xfer"},
        {idat(leaf(ops::xferval, 2), 4), "Xfer#2,4"},
        {leaf(ops::sumvar, 1), "I"},
        {leaf(ops::sumvar, 7), "SumVar#7"},
        {leaf(ops::deltat), "Dt"},
        {leaf(ops::fitfun, 2), "Fit#2"},
        {leaf(ops::utanx), "Tx"},
        {leaf(ops::Edgedistop), "EDist"},
        {with(un(ops::integral, va()), BaseWate, 1), "<Vb.X>(a)"},
        {un(ops::integral, va()), "<V>(a)"},
        {un(ops::bintegral, va()), "<S0>(a)"},
        {with(un(ops::bintegral, va()), 0, 2), "<S.Y>(a)"},
        {with(un(ops::deriv, va()), 0, 1, 1), "DXX(a)"},
        {un(ops::grad, va()), "GRAD(a)"},
        {leaf(ops::complex0), "C(0,0)"},
        {bin(ops::complexval, va(), vb()), "Complex(a,b)"},
        {un(ops::conjg, va()), "Conj(a)"},
        {leaf(ops::nullvector), "vector(0,0,0)"},
        {tri(ops::vector, va(), vb(), vc()), "vector(a,b,c)"},
        {bin(ops::vdot, va(), vb()), "(a)<.>(b)"},
        {tri(ops::tensor, va(), vb(), vc()), "#Tensor#"},
        {un(ops::vxcomp, va()), "Xcomp(a)"},
        {tri(ops::ifthen, va(), vb(), vc()), "if(c) then(a) else(b)"},
        {tri(ops::swageif, va(), vb(), vc()), "Swage(c,a,b)"},
        {un(ops::fuzzop, va()), "framp(a)"},
        {with(bin(ops::fuzzdif, va(), vb()), 1), "dfatan(a, b)"},
        {tri(ops::pointval, real(1), real(2), real(3)), "point( 1, 2, 3)"},
        {tri(ops::floorop, va(), vb(), vc()), "Floor(a,b,c)"},
        {un(ops::bxposop, va()), "Xboundary(a)"},
        {with(leaf(ops::Frontop), 2), "FRONT#2"},
        {with(un(ops::function, args()), 1), "F(a,b)"},
        {with(tri(ops::sumop, va(), vb(), vc()), 1), "sum(I,a,b,c)"},
        {bin(ops::evalop, va(), vb()), "#Eval()#"},
        {with(un(ops::subdef, va()), 4), "def#4(a)"},
        {with(leaf(ops::subref), 4), "ref#4"},
    };
    // Taken by reference because Free_Tree receives the address of the pointer held in the case.
    // The check is not fatal, so the tree is freed even after a mismatch.
    for (Case& c : cases) {
        EXPECT_EQ(notation(c.tree), c.printed) << c.printed;
        Free_Tree(&c.tree);
    }
    EXPECT_EQ(notation(nullptr), "Null");
    Tree* illegal = leaf(ops::lastop);
    EXPECT_EQ(notation(illegal), "");
    Tree::delete_node(illegal);   // Free_Tree keeps nodes with an illegal operator
}

TEST_F(TreePrint, PrefixAndSuffixSurroundTheNotation) {
    Owned t(var("u", 1));
    test_support::TempFile file;
    Tree::pretty_print(t.get(), file.get(), "u = ", "\n");
    EXPECT_EQ(file.text(), "u = u\n");
}

TEST_F(TreePrint, SwitchesOfTheJob) {
    Owned dot(with(leaf(ops::vardot, 1, "u"), 1, 1));
    Owned x(coord(1));
    names.suffix = true;
    EXPECT_EQ(notation(dot.get()), "u.T.X_1");
    names.suffix = false;
    names.trees = true;
    EXPECT_EQ(notation(x.get()), "X_1");
    names.trees = false;
    names.has_coordinates = false;   // the default names
    EXPECT_EQ(notation(dot.get()), "u.T.X");
}

TEST(TreeLabel, DerivativeLabels) {
    BString text;
    // Outside the TreePrint fixture no names object has been made current yet, so the first label
    // shows the defaults. Codes 1, 2 and 6 give X, Y and T, and the last argument picks the
    // variable.
    Tree::dlabel(text, "D", 1, 2, 6, 1);
    EXPECT_STREQ(text.c_str(), "DXYTVar1");   // no job: default names, numbered variables
    FakeNames names;
    TreeNamesScope scope(&names);
    Tree::dlabel(text, ".", 1, 0, 0, 2);
    EXPECT_STREQ(text.c_str(), ".Xv");
    names.coordinates[2] = "";
    Tree::dlabel(text, "D", 2, 0, 0, 0);
    EXPECT_STREQ(text.c_str(), "D_2");   // an empty name shows the number
    names.suffix = true;
    Tree::dlabel(text, "D", 1, 3, 0, 0);
    EXPECT_STREQ(text.c_str(), "DX_1Z_3");
}

TEST_F(TreePrint, SidewaysDump) {
    Owned t(bin(ops::addop, var("a", 1), bin(ops::mulop, var("b", 2), var("c", 3))));
    const std::string dashes = "----------------------------------------\n";
    // The root stands at the left. The right leaf continues the line, and the left leaf follows on
    // a line of its own, ten columns further in per level. So c ends the first line, b starts at
    // column 20 and a at column 10.
    EXPECT_EQ(dump(t.get(), "Tree"), "Tree\n"
                                     "|       + |       * |        c\n"
                                     "                    |        b\n"
                                     "          |        a\n" +
                                         dashes);
    EXPECT_EQ(dump(nullptr), "|   (null)\n" + dashes);
}

TEST_F(TreePrint, DumpTexts) {
    struct Case {
        Tree* tree;
        const char* dumped;
    };
    // Each label is padded to nine characters after the bar, and longer ones are printed whole, as
    // globalmax#2 is with eleven. A coordinate shows its number here even though the trees switch
    // is off.
    Case cases[] = {
        {real(2.5), "|  2.50000"},
        {leaf(ops::realzero), "|    zero "},
        {coord(1), "|      X_1"},
        {leaf(ops::coordop, 4), "|       c4"},
        {with(leaf(ops::vardot, 1, "u"), 1, 2), "|  u.DOT.Y"},
        {idat(leaf(ops::timerror, 1, "u"), 2), "| u#2.TERR"},
        {leaf(ops::jump, 1), "|(null).JUMP"},
        {leaf(ops::fargop, 2047 * 16 + 3), "| TabArg,3"},
        {leaf(ops::fargop, 2 * 16 + 3), "|  arg#2,3"},
        {leaf(ops::xferval, 2), "| xfer#2,0"},
        {with(leaf(ops::subref), 3), "|    ref#3"},
        {leaf(ops::globalmax, 2), "|globalmax#2"},
        {with(un(ops::besjop, real(1)), 2), "|  besjop2|  1.00000"},
        {with(leaf(ops::gminspot), 1, 1), "| gmin_X#1"},
        {Tree::new_node_index(var("u", 1), ops::intpower, 2), "| ipower^2|        u"},
        {bin(ops::neqop, var("a", 1), var("b", 2)), "|       <>|        b\n          |        a"},
        {un(ops::sinop, var("a", 1)), "|   sinop |        a"},
        {with(un(ops::integral, var("a", 1)), SumWate), "|      <V>|SumWate\n          |        a"},
        {leaf(ops::undef), "|undefined"},
    };
    const std::string dashes = "\n----------------------------------------\n";
    for (Case& c : cases) {
        EXPECT_EQ(dump(c.tree), c.dumped + dashes) << c.dumped;
        Free_Tree(&c.tree);
    }
    // A local node, so there is nothing to free afterwards. Code 240 lies above the last table
    // row, and the dump shows the number itself.
    Tree bad;
    bad.op = 240;
    EXPECT_EQ(dump(&bad), "|ILLEGAL OP 240" + dashes);
}

// A sum of many terms is one level deeper per term: its notation is printed whole, and
// its dump, which is indented one step further per level, shows "..." at the hundredth.
TEST_F(TreePrint, ASumOfManyTermsPrintsWholeAndItsDumpIsCut) {
    constexpr int kTerms = 100000;
    Owned sum(var("a", 1));
    // The old sum becomes the left leaf of the new node. It is released first, so that reset does
    // not free what the new node now holds; the result is a chain of 99999 additions.
    for (int i = 1; i < kTerms; ++i) sum.reset(bin(ops::addop, sum.release(), var("b", 2)));
    // ((a+b)+b)+b: four characters a term after the first two, "a+b".
    std::string printed = notation(sum.get());
    // Three terms print as (a+b)+b, which is 7 characters or 3+4*1; 100000 terms give 399995.
    EXPECT_EQ(printed.size(), 3u + 4u * (kTerms - 2));
    EXPECT_EQ(printed.substr(0, 4), "((((");
    EXPECT_EQ(printed.substr(printed.size() - 9), ")+b)+b)+b");
    // One line per level down to the hundredth, then the cut one step further in.
    std::string dumped = dump(sum.get());
    const std::string hundredth(10 + 100 * 10, ' ');
    EXPECT_NE(dumped.find("\n" + hundredth + "|      ...\n---"), std::string::npos);
    // Levels 0 to 100 take 101 lines, the cut takes one and the dashes one, 103 in all.
    EXPECT_EQ(std::count(dumped.begin(), dumped.end(), '\n'), 101 + 1 + 1);
}

TEST_F(TreePrint, DumpShowsAddressesUnderTheDebugSwitch) {
    names.addresses = true;
    Owned t(un(ops::negateop, var("a", 1)));
    EXPECT_EQ(test_support::mask_addresses(dump(t.get())),
              "|%p     neg |%p        a\n----------------------------------------\n");
}

TEST_F(TreePrint, OneLinePrinters) {
    Owned t(un(ops::sinop, var("a", 1)));
    // The fields get values that can be recognised in the output: index 5 shows as I5, dc1 as D2,
    // and the classes and flags by name.
    t->rhsclass = Coordex;
    t->valclass = vclass::Complex;
    t->Xorder = 1;
    t->index = 5;
    t->dc1 = 2;
    t->bitflags = tree_flag::DONTSIMPLIFY | tree_flag::RADIANS;
    struct Case {
        void (*print)(const Tree*, FILE*, const char*);
        const char* printed;
    };
    const Case cases[] = {
        {Tree::print_classes, "%p sinop(RHS:Coordex,TIME:0,XORDER:1,VALUE:Complex) end"},
        {Tree::print_group, "%p unops(sinop,I5,D2) end"},
        {Tree::print_flags, "DONTSIMPLIFY RADIANS end"},
        {Tree::print_rhs_class, "%p Coordex end"},
        {Tree::print_value_class, "%p Complex end"},
        {Tree::print_summary,
         "end:\nop=79 group=1 nleaf=1 RHSClass=2 valueclass=2 Torder=0 Xorder=1\n"
         "Leaves=1 Group=1 Commute=0 OpName=sinop TrapName=Sin\n"},
    };
    for (const Case& c : cases) {
        test_support::TempFile file;
        c.print(t.get(), file.get(), "end");
        EXPECT_EQ(test_support::mask_addresses(file.text()), c.printed);
    }
    auto printed = [](auto print) {
        test_support::TempFile file;
        print(file.get());
        return test_support::mask_addresses(file.text());
    };
    EXPECT_EQ(printed([&](FILE* f) { Tree::print_op(t.get(), f, "x", true); }), "%p sinop x");
    EXPECT_EQ(printed([&](FILE* f) { Tree::print_op(t.get(), f, "x", false); }), "sinop x");
    EXPECT_EQ(printed([&](FILE* f) { Tree::print_op(nullptr, f, "x", true); }), "%p BAD Tree PTR x");
    EXPECT_EQ(printed([&](FILE* f) { Tree::print_op_code(ops::addop, f, "x"); }), "71 addop x");
    EXPECT_EQ(printed([&](FILE* f) { Tree::print_rhs_class_code(7, f, "x"); }), "BADRHS x");
    Owned plain(var("a", 1));
    EXPECT_EQ(printed([&](FILE* f) { Tree::print_flags(plain.get(), f, ""); }), "(no flags)\n");
}

TEST_F(TreePrint, LayoutShowsEachFieldsPosition) {
    Owned t(var("a", 1));
    test_support::TempFile file;
    Tree::print_layout(t.get(), file.get());
    std::string text = file.text();
    // A backward search from position 0 can only match at the very start, so this tests the
    // beginning of the text and leaves out the address, which varies between runs.
    EXPECT_EQ(text.rfind("this     0x", 0), 0u);
    // The newlines on both sides make each search match a whole line, so 0x8 is not found inside
    // 0x80. Moving a field within Tree changes these numbers.
    EXPECT_NE(text.find("\ngroup    0x1\n"), std::string::npos);
    EXPECT_NE(text.find("\nindex    0x8\n"), std::string::npos);
    EXPECT_NE(text.find("\nleft     0x28\n"), std::string::npos);
    EXPECT_NE(text.find("\nkdat     0x30\n"), std::string::npos);
    EXPECT_NE(text.find("\ntotal    40\n"), std::string::npos);
}
