/*
 * Checks the parameter list, from definition and look-up to the dependency pass and the printed
 * summaries. Parameters are numbered from 1 as they are defined, and a test often registers one
 * without a tree so that others can refer to its number before its definition is filled in.
 * Definitions as parsed are read by region and layer, while expanded ones are read by compartment.
 * The dependency pass works from the stored definitions, so it has to run before a test reads the
 * order, the dependencies or the inherited override flags, and again after a definition changes.
 */
#include <gtest/gtest.h>

#include <string>

#include "language/expressions/analysis_fixtures.h"

using namespace tree_test;

namespace {

class Parameters : public AnalysisFixture {
protected:
    // The descriptor notation of a look-up's answer, without the blank a number starts with.
    static std::string trimmed(std::string text) { return text.erase(0, text.find_first_not_of(' ')); }
    // Reads the definition as parsed, whereas got below also sees the expanded definitions set by
    // define_region.
    std::string at(int number, int region, int layer) { return trimmed(notation(list.get_at(number, region, layer))); }
    std::string got(int number, int compartment) { return trimmed(notation(list.get(number, compartment))); }
    // The names are joined without a separator, which stays readable because the tests that use it
    // have one-letter names.
    std::string order() {
        std::string text;
        for (int i = 1; i <= list.order.length(); ++i) text += list[list.order[i]].name();
        return text;
    }
    std::string deps(int number) {
        std::string text;
        for (int i = 1; i <= list[number].deps.length(); ++i) text += list[list[number].deps[i]].name();
        return text;
    }
};

TEST_F(Parameters, AddNumbersTheParametersAndGrowsTheArray) {
    // The same name may be registered again and gets a new number each time. Entry 33 has a name
    // of 12 characters, which sets the name width checked below.
    for (int i = 1; i <= 40; ++i) EXPECT_EQ(define(i == 33 ? "LONGEST_NAME" : "P", real(i)), i);
    EXPECT_EQ(list.count(), 40);
    EXPECT_EQ(list.capacity(), 64);
    EXPECT_EQ(list.namewidth, 12);
    EXPECT_EQ(got(40, 0), "40");
    EXPECT_EQ(list[40].valclass, vclass::Unknown);
    // Numbers 41 and 0 lie just outside the valid range of 1 to 40.
    EXPECT_EQ(error_of([&] { list.get(41, 0); }), "UNDEFINED PARAM");
    EXPECT_EQ(error_of([&] { list.get(0, 0); }), "UNDEFINED PARAM");
    list.release();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.capacity(), 0);
}

// A layer-region override wins over a layer override, which wins over a region
// override, which wins over the default.
TEST_F(Parameters, GetAtPrefersLayerRegionOverLayerOverRegion) {
    int p = define("P", real(0));
    // The result tells whether this place already had an override, so the first definition for
    // each place gives false.
    EXPECT_FALSE(list.define(p, 1, 0, real(1)));        // region 1
    EXPECT_FALSE(list.define(p, 0, 2, real(2)));        // layer 2
    EXPECT_FALSE(list.define(p, 3, 2, real(32)));       // region 3 of layer 2
    EXPECT_TRUE(list[p].has_overrides);
    EXPECT_TRUE(list[p].has_layer_overrides);
    struct Case {
        int region;
        int layer;
        const char* found;
    };
    // In region 1 of layer 2 both single overrides apply and the layer's 2 wins. The 32 needs
    // region 3 and layer 2 together, so region 3 of layer 1 gets the default 0, as do numbers
    // beyond any override.
    const Case cases[] = {
        {0, 0, "0"}, {1, 0, "1"}, {2, 0, "0"},  {1, 2, "2"},   {3, 2, "32"},
        {3, 1, "0"}, {1, 1, "1"}, {4, 2, "2"},  {40, 40, "0"}, {3, 0, "0"},
    };
    for (const Case& c : cases) EXPECT_EQ(at(p, c.region, c.layer), c.found) << c.region << "," << c.layer;
}

TEST_F(Parameters, GetPrefersTheCompartmentThenTheRegionOverrideThenTheExpandedDefault) {
    int p = define("P", X());
    list.define(p, 2, 0, real(2));
    EXPECT_EQ(got(p, 2), "2");
    EXPECT_EQ(got(p, 3), "X");
    list.define_region(p, 0, real(7));   // the expanded default
    EXPECT_EQ(got(p, 3), "7");
    EXPECT_EQ(got(p, 0), "7");
    // The expanded default replaces the parsed default X but does not yet hide the override of
    // region 2.
    EXPECT_EQ(got(p, 2), "2");
    EXPECT_EQ(at(p, 3, 0), "X");         // the definition as parsed
    // Storing compartment 5 creates the ones around it too, and from then on an empty compartment
    // 2 answers 7 where the region's override gave 2 before.
    list.define_region(p, 5, real(5));
    EXPECT_EQ(got(p, 5), "5");
    // Compartments 1 to 8 now exist; an empty one answers the default.
    EXPECT_EQ(got(p, 2), "7");
    // Compartment 9 lies past the eight that exist and gets the expanded default as well.
    EXPECT_EQ(got(p, 9), "7");
}

TEST_F(Parameters, RedefiningAnOverrideFreesTheFirstTree) {
    int p = define("P", real(0));
    EXPECT_FALSE(list.define(p, 2, 0, real(1)));
    // The second definition for region 2 reports true and takes the place of the first.
    EXPECT_TRUE(list.define(p, 2, 0, real(2)));
    EXPECT_EQ(at(p, 2, 0), "2");
    // Region 0 and layer 0 together mean the default, which can be replaced repeatedly and still
    // reports false.
    EXPECT_FALSE(list.define(p, 0, 0, real(3)));   // the default is not an override
    EXPECT_FALSE(list.define(p, 0, 0, real(4)));
    EXPECT_EQ(at(p, 0, 0), "4");
    EXPECT_TRUE(list.is_global(define("Q", real(1))));
    // P still has its override for region 2, so changing its default does not make it global.
    EXPECT_FALSE(list.is_global(p));
    EXPECT_EQ(error_of([&] { list.define(9, 0, 0, real(1)); }), "UNDEFINED PARAM");
}

TEST_F(Parameters, TheDependencyPassOrdersEveryParameterAfterItsDependencies) {
    // C gets number 1 and A number 3, the reverse of how they depend on each other, so the
    // expected order ABCD cannot come from the numbering.
    int c = define("C", nullptr);
    int b = define("B", nullptr);
    int a = define("A", real(3));
    list.define(c, 0, 0, add(ref(b, "B"), ref(a, "A")));
    list.define(b, 0, 0, mul(ref(a, "A"), real(2)));
    int d = define("D", mul(ref(c, "C"), X()));
    EXPECT_EQ(Parameter::param_dependencies(list), 0);
    EXPECT_EQ(order(), "ABCD");
    // The list holds indirect dependencies too: D names just C, but B and A come with it.
    EXPECT_EQ(deps(d), "CBA");
    EXPECT_EQ(deps(c), "BA");
    EXPECT_EQ(deps(a), "");
}

TEST_F(Parameters, ARecursiveDefinitionIsLoggedAndRaisedAtTheFirstParameter) {
    int a = define("A", nullptr);
    int b = define("B", mul(ref(a, "A"), real(2)));
    list.define(a, 0, 0, add(ref(b, "B"), real(1)));
    // The capture has to be in place before the pass runs, because the message is logged as well
    // as thrown; the log adds one more line end.
    JobLogCapture log;
    EXPECT_EQ(error_of([&] { Parameter::param_dependencies(list); }), "Recursive definition of A\n->A\n");
    EXPECT_EQ(log.text(), "Recursive definition of A\n->A\n\n");
}

TEST_F(Parameters, DependingOnARegionalParameterGivesOverrides) {
    int r = define("R", real(1));
    list.define(r, 2, 0, real(2));
    int p = define("P", add(ref(r, "R"), real(1)));
    int q = define("Q", ref(p, "P"));
    int g = define("G", real(5));
    Parameter::param_dependencies(list);
    EXPECT_TRUE(list[p].has_overrides);
    // The flag travels along the chain: Q refers to P, P to R, and R has an override in region 2.
    // G depends on none of them and stays clear.
    EXPECT_TRUE(list[q].has_overrides);
    EXPECT_FALSE(list[g].has_overrides);
    // Overrides are searched for dependencies too.
    int h = define("H", real(0));
    // G is named in the override for layer 3 alone, while the default of H is a plain 0.
    list.define(h, 0, 3, ref(g, "G"));
    Parameter::param_dependencies(list);
    EXPECT_EQ(deps(h), "G");
}

TEST_F(Parameters, SelfReferencesAreReportedInTheResult) {
    // The reference is written with number 1 before K exists, which holds because K is the first
    // definition of this test.
    int k = define("K", add(ref(1, "K"), real(1)));
    // A parameter that names itself directly is returned as a result, whereas a loop through
    // another parameter is raised as an error.
    EXPECT_EQ(Parameter::param_dependencies(list), k);
    list.define(k, 4, 0, ref(1, "K"));
    // The default no longer refers to K, so the one self-reference left is in the override for
    // region 4.
    list.define(k, 0, 0, real(1));
    // The parameter number sits below 65536 and the region above it: 1 + 65536*4 = 262145. The two
    // fields below hold the same pair separately.
    EXPECT_EQ(Parameter::param_dependencies(list), k + 65536 * 4);
    EXPECT_EQ(list.selfref_param, k);
    EXPECT_EQ(list.selfref_override, 4);
}

// An element that refers to another element of its own ARRAY by a constant index is
// no self-reference; one that refers to itself, or by a computed index, is.
TEST_F(Parameters, ElementReferencesWithinAnArrayOrMatrix) {
    // The node keeps the number of the array apart from the index tree, so a case can name any
    // element of the array under test.
    auto element = [](int array, Tree* index) { return Tree::new_node_index(index, ops::arrayix, array); };
    auto entry = [](int matrix, int row, int column) {
        Tree* t = bin(ops::matrixix, real(row), real(column));
        t->index = matrix;
        return t;
    };
    struct Case {
        const char* what;
        std::function<void(int)> elements;
        bool self;
    };
    const Case cases[] = {
        {"a[1] = a[2]+1", [&](int a) { list[a].elements.push(add(element(a, real(2)), real(1))); }, false},
        {"a[1] = a[1]*2", [&](int a) { list[a].elements.push(mul(element(a, real(1)), real(2))); }, true},
        {"a[1] = a[x]", [&](int a) { list[a].elements.push(element(a, X())); }, true},
        {"a[2] = a[1+1]",
         [&](int a) {
             // This fills a[1], so that the next push becomes a[2], the element the case is about.
             list[a].elements.push(real(1));
             list[a].elements.push(element(a, add(real(1), real(1))));
         },
         true},
    };
    for (const Case& c : cases) {
        // Both the list and the symbols are cleared so that a case does not see the definitions of
        // the one before.
        list.release();
        symbols.clear();
        // The array starts without elements, because its number must be known before a case can
        // build references to it.
        int a = define("A", nullptr, ParameterSymbol::array);
        c.elements(a);
        // Any result other than 0 stands for a self-reference; the label names the case that
        // failed.
        EXPECT_EQ(Parameter::param_dependencies(list) != 0, c.self) << c.what;
    }
    const Case matrix_cases[] = {
        {"m[1][3] = m[1][2]", [&](int m) { list[m].matrix[1].push(entry(m, 1, 2)); }, false},
        {"m[1][3] = m[2][3]", [&](int m) { list[m].matrix[1].push(entry(m, 2, 3)); }, false},
        {"m[1][3] = m[1][3]", [&](int m) { list[m].matrix[1].push(entry(m, 1, 3)); }, true},
    };
    for (const Case& c : matrix_cases) {
        list.release();
        symbols.clear();
        // Row 1 starts with two entries, so the one a case pushes becomes m[1][3]. A reference
        // counts as its own when row and column both match.
        int m = matrix("M", {{real(1), real(2)}});
        c.elements(m);
        EXPECT_EQ(Parameter::param_dependencies(list) != 0, c.self) << c.what;
    }
}

TEST_F(Parameters, CollectedReferencesCarryTheirDependencies) {
    int a = define("A", real(1));
    int b = define("B", ref(a, "A"));
    int c = define("C", X());
    int t = define("T", real(0));
    set_tables({{100 + c, 1, 100 + t}, {100 + c, 0, 0}});
    // The references are collected after this pass, so that the list of B already holds A.
    Parameter::param_dependencies(list);
    NVector set;
    Owned tree(add(ref(b, "B"), leaf(ops::tableval, 1)));
    collect_param_refs(list, tree.get(), set);
    ASSERT_EQ(set.length(), 3);
    // A comes before B although the tree names just B: dependencies are entered ahead of the
    // parameter that needs them.
    EXPECT_EQ(set[1], a);
    EXPECT_EQ(set[2], b);
    EXPECT_EQ(set[3], t);   // the table's third argument
    NVector second;
    Owned other(leaf(ops::tableval, 2));
    collect_param_refs(list, other.get(), second);
    ASSERT_EQ(second.length(), 1);
    EXPECT_EQ(second[1], c);
}

// A sum of 10^5 terms is as deep as it is long: its references are collected without a
// call per level, down to the first term.
TEST_F(Parameters, ReferencesAreCollectedFromASumOfManyTerms) {
    int a = define("A", real(1));
    int b = define("B", ref(a, "A"));
    Parameter::param_dependencies(list);
    Owned sum(ref(b, "B"));
    // The old root is released before the new one is stored, so it becomes the left operand
    // without being freed. After 99999 rounds the reference to B lies at the bottom of the left
    // side.
    for (int i = 1; i < 100000; ++i) sum.reset(add(sum.release(), real(0)));
    NVector set;
    collect_param_refs(list, sum.get(), set);
    ASSERT_EQ(set.length(), 2);
    EXPECT_EQ(set[1], a);
    EXPECT_EQ(set[2], b);
}

TEST_F(Parameters, TheParameterTable) {
    int f = function("F", mul(argument(1, 1), real(2)));
    int k = define("K", mul(real(2), X()));
    list.define(k, 2, 0, real(3));
    list.define(k, 0, 1, real(4));
    list.define(k, 2, 1, real(5));
    // Sets the type shown in the table. G is left alone and prints as Unknown.
    list[k].valclass = vclass::Scalar;
    array("AR", {real(1), X()});
    int g = define("G", add(ref(k, "K"), real(1)));
    // This is the expanded default, which the table prints after the arrow. X*X occurs twice in
    // it, so the first is written as a numbered def and the second as a ref.
    list.define_region(g, 0, add(mul(X(), X()), mul(X(), X())));
    // The body of F was built with function number 1, so the test stops if F got another.
    ASSERT_EQ(f, 1);
    // Without this pass the line with the dependencies of G would have nothing to list.
    Parameter::param_dependencies(list);
    test_support::TempFile file;
    list.summarize(file.get(), true);
    const std::string expected =
        "\n==========================\n SUMMARIZE PARAMETERS\n==========================\n"
        " Param  name     Type       Domain               Definition\n" +
        std::string(79, '-') + "\n" +
        "    1   F User Function (GLOBAL)               : F:b* 2\n"
        "    2   K       Scalar  (GLOBAL)               :  2*X\n"
        "                      (REGION   2)           :  3\n"
        "                      (LAYER   1)            :  4\n"
        "                      (LAYER   1 REGION   2) :  5\n"
        "    3  AR     Array[2]\n"
        "                              [1] : 1\n"
        "                              [2] :X\n"
        "    4   G      Unknown  (GLOBAL)               : K+ 1\n" +
        std::string(46, ' ') + " => " + "(def#1(X*X))+(ref#1)\n" +
        std::string(46, ' ') + " DEPENDS ON:   K\n"
        "\n\n";
    EXPECT_EQ(file.text(), expected);
}

TEST_F(Parameters, TheWrappedNameListStartsALineAfterTenNames) {
    int p = define("NAME", real(1));
    test_support::TempFile file;
    // print_name keeps the position within the line in this variable, so the same one is passed to
    // each call.
    int counter = 0;
    for (int i = 0; i < 11; ++i) list.print_name(file.get(), p, 4, counter);
    std::string line(10 * 13, ' ');
    // A name takes 13 columns, here 9 blanks and 4 letters, so name i starts at column 13*i+9 and
    // ten names fill 130 columns.
    for (int i = 0; i < 10; ++i) line.replace(i * 13 + 9, 4, "NAME");
    EXPECT_EQ(file.text(), line + "\n             NAME");
    // The eleventh name began a new line, and the count began again with it.
    EXPECT_EQ(counter, 1);
}

TEST_F(Parameters, TheSizeSummaryCountsNodes) {
    int p = define("P", mul(real(2), X()));
    // The type is set on the tree of the definition here, not on the parameter as in the table
    // test.
    list.get(p, 0)->valclass = vclass::Scalar;
    test_support::TempFile file;
    list.summarize_sizes(file.get());
    // The product has three nodes, the operator and its two operands, and the 192 in the memory
    // column comes to 64 for each.
    EXPECT_EQ(file.text(),
              "\nSUMMARIZE 1 PARAMETERS (NO COMMON SUBEXPRESSION ELIMINATION)\n"
              "       Param         Type    Compartment  Complexity     Memory\n" +
                  std::string(62, '-') + "\n" + "              P     Scalar      0               3        192\n");
}

}  // namespace
