// Names, coordinates and the time range: the COORDINATES, TIME and angle actions, the
// declarations of variables, the predefined names and the constant reductions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "language/descriptor/parse_fixture.h"
#include "language/descriptor/pde_actions.h"
#include "language/descriptor/pde_parser.h"
#include "language/expressions/tree.h"

namespace {

using pde_test::failure_of;

// Runs the parser's actions directly, without any script. The tests fill v as the parser's value
// stack would be filled, with v[k] as the k-th value of a rule, and then call an action by number.
// The member order matters: data is built from run and parser from data.
struct Names : ::testing::Test {
    pde_test::FakeRun run;
    PDEParserData data{&run};
    PDEParser parser{data};
    PDEValue v[8];
    TextLoc place;

    Names() { place.set(nullptr, 3, 5, 3, 9); }

    // Builds what the lexer would deliver for an undeclared name: upper-cased text and a new
    // entry. That entry is not the one in the global table, so a test that means a declared name
    // must set id itself.
    PDEValue& name(int k, const char* text) {
        BString n(text);
        n.upper();
        v[k].kind = pde_terminal::identifier;
        v[k].text = n;
        v[k].id = data.new_undeclared(n, place);
        v[k].loc = place;
        return v[k];
    }
    // The text keeps its case; the actions that turn a string into a name do the upper-casing.
    PDEValue& string(int k, const char* text) {
        v[k].kind = pde_terminal::string;
        v[k].text = text;
        v[k].loc = place;
        return v[k];
    }
    // Allocates a tree for the value. Actions that reduce it to a number free it, otherwise the
    // test has to call Free_Tree.
    PDEValue& number(int k, double x) {
        v[k].tree = Tree::allocate();
        v[k].tree->init_real(x);
        v[k].loc = place;
        return v[k];
    }
    void run_action(int action, int n) { PDEActionTable::program().run(parser, action, v, n); }
    // COORDINATES system (names...).
    void coordinates(const char* system, std::vector<const char*> given) {
        name(1, system);
        // Names sit in every second slot from v[3], with the punctuation between them. Two names
        // fill v[3] and v[5] and run action 49 with 6 values; no names run action 47 with 1.
        for (size_t i = 0; i < given.size(); ++i) string(3 + 2 * static_cast<int>(i), given[i]);
        run_action(47 + static_cast<int>(given.size()), given.empty() ? 1 : 2 + 2 * static_cast<int>(given.size()));
    }
    // Returns null for a name that is not registered. The text is not upper-cased here, so callers
    // pass it in upper case.
    IDRecord* global(const char* text) { return pde_symbols::find(*run.nest.table(1), BString(text)); }
    std::string message(std::function<void()> f) { return failure_of(f).message; }
};

// All three names are filled in whatever the dimension, so cartesian1 still has Y and Z. A
// cylinder without an axis letter behaves as the x form, and only cylinders have an axis.
TEST_F(Names, EveryCoordinateSystemWithItsDefaultNames) {
    struct Case {
        const char* keyword;
        int dimension;
        const char* names[3];
        char axis;
    };
    const Case cases[] = {
        {"cartesian1", 1, {"X", "Y", "Z"}, 0},    {"Cartesian2", 2, {"X", "Y", "Z"}, 0},
        {"CARTESIAN3", 3, {"X", "Y", "Z"}, 0},    {"cylinder1", 1, {"R", "PHI", "Z"}, 'x'},
        {"cylinder2", 2, {"Z", "R", "PHI"}, 'x'}, {"xcylinder", 2, {"Z", "R", "PHI"}, 'x'},
        {"xcylinder2", 2, {"Z", "R", "PHI"}, 'x'}, {"ycylinder", 2, {"R", "Z", "PHI"}, 'y'},
        {"ycylinder2", 2, {"R", "Z", "PHI"}, 'y'}, {"cylinder3", 3, {"X", "Y", "Z"}, 'x'},
        {"xcylinder3", 3, {"X", "Y", "Z"}, 'x'},  {"ycylinder3", 3, {"X", "Y", "Z"}, 'y'},
        {"sphere1", 1, {"R", "THETA", "PHI"}, 0}, {"sphere2", 2, {"R", "THETA", "PHI"}, 0},
        {"sphere3", 3, {"R", "THETA", "PHI"}, 0},
    };
    for (const Case& c : cases) {
        // Each keyword needs its own run and parse, because a second coordinate system in one
        // parse is refused.
        pde_test::FakeRun fresh;
        PDEParserData d(&fresh);
        PDEParser p(d);
        PDEValue w[2];
        w[1].text = c.keyword;
        w[1].text.upper();
        PDEActionTable::program().run(p, 47, w, 1);
        EXPECT_EQ(fresh.parsed.dimension, c.dimension) << c.keyword;
        // The run's names count from 1 and the table's from 0.
        for (int k = 1; k <= 3; ++k) EXPECT_STREQ(fresh.names[k].c_str(), c.names[k - 1]) << c.keyword << " " << k;
        EXPECT_EQ(d.axis, c.axis) << c.keyword;
        // The axis is kept both in the parser data and in the parsed result, and the two must
        // agree.
        EXPECT_EQ(fresh.parsed.axis, c.axis) << c.keyword;
        EXPECT_TRUE(fresh.metric.built) << c.keyword;
        EXPECT_NE(pde_symbols::find(*fresh.nest.table(1), fresh.names[1]), nullptr) << c.keyword;
    }
}

TEST_F(Names, Cartesian2RegistersItsOperatorsAndComponents) {
    coordinates("CARTESIAN2", {});
    for (const char* n : {"X", "Y", "DX", "DXX", "DY", "DXY", "DYX", "DYY", "@DL", "@DLL", "DT", "XCOMP", "YCOMP",
                          "ZCOMP", "XXCOMP", "XYCOMP", "ZZCOMP"})
        EXPECT_NE(global(n), nullptr) << n;
    // The two numbers are the coordinate slots in the order of differentiation: DXY is slot 1,
    // then slot 2.
    EXPECT_EQ(global("DXY")->deriv1, 1);
    EXPECT_EQ(global("DXY")->deriv2, 2);
    // Time has slot 6 whatever the dimension, so DT exists here even though the name T does not
    // yet.
    EXPECT_EQ(global("DT")->deriv1, 6);
    EXPECT_EQ(global("DX")->kind, idkind::DifferentialOp);
    EXPECT_EQ(global("T"), nullptr) << "time is registered when the problem becomes time-dependent";
    // Z is still the third default name of the system, but in two dimensions it is not registered.
    EXPECT_EQ(global("Z"), nullptr);
}

// The one given name replaces X. It also equals the default third name, which therefore becomes
// C3; Y is untouched.
TEST_F(Names, GivenNamesReplaceTheDefaultsAndRepeatedOnesAreRenamed) {
    coordinates("CARTESIAN2", {"z"});
    EXPECT_STREQ(run.names[1].c_str(), "Z");
    EXPECT_STREQ(run.names[2].c_str(), "Y");
    EXPECT_STREQ(run.names[3].c_str(), "C3");
    // This is 1, the number of names given, although the system has two dimensions.
    EXPECT_EQ(data.ncoords, 1);
    EXPECT_EQ(global("Z")->kind, idkind::Coordinate);
}

// Names are compared after upper-casing, so "x" and "X" clash, and the third is checked against
// the first as well. The calls share one parse: a refused system does not count as given, or the
// second call would report the section order instead.
TEST_F(Names, CoordinateErrors) {
    EXPECT_EQ(message([&] { coordinates("POLAR", {}); }), "BAD COORDINATE SPECIFIER");
    EXPECT_EQ(message([&] { coordinates("CARTESIAN2", {"x", "X"}); }), "Duplicate coordinate name");
    EXPECT_EQ(message([&] { coordinates("cartesian3", {"a", "b", "A"}); }), "Duplicate coordinate name");
}

TEST_F(Names, ASecondCoordinateSystemIsOutOfOrder) {
    coordinates("CARTESIAN2", {});
    EXPECT_EQ(message([&] { coordinates("CARTESIAN3", {}); }), "SECTION OUT OF ORDER");
}

// The given "r" does not rename X. In these systems R and PHI are registered in addition to the
// Cartesian names, with operators that mix both sets.
TEST_F(Names, TheThreeDimensionalCylindersKeepTheirNamesAndAddRAndPhi) {
    coordinates("XCYLINDER3", {"r"});
    EXPECT_STREQ(run.names[1].c_str(), "X");
    for (const char* n : {"R", "PHI", "DR", "DPHI", "DRX", "DXR", "DXPHI", "DPHIX", "DPHIPHI"})
        EXPECT_NE(global(n), nullptr) << n;
    EXPECT_EQ(global("DXR")->deriv1, 1);
    // R has slot 4, after the three Cartesian coordinates, so DXR is slot 1 followed by slot 4.
    EXPECT_EQ(global("DXR")->deriv2, 4);
}

// Naming the time coordinate makes the problem time-dependent at once and also names its operator,
// so TAU gives DTAU in slot 6.
TEST_F(Names, TimeCoordinateName) {
    coordinates("CARTESIAN2", {"x", "y"});
    string(3, "tau");
    run_action(52, 4);
    EXPECT_STREQ(run.names[6].c_str(), "TAU");
    EXPECT_TRUE(run.parsed.time_dependent);
    EXPECT_EQ(global("TAU")->kind, idkind::Coordinate);
    EXPECT_EQ(global("DTAU")->deriv1, 6);
}

TEST_F(Names, TimeNamedLikeACoordinateIsRefused) {
    coordinates("CARTESIAN2", {});
    // The lower-case "x" must be matched with the default name X, which this system uses without
    // it having been given.
    string(3, "x");
    EXPECT_EQ(message([&] { run_action(52, 4); }), "Duplicate time coordinate name");
}

TEST_F(Names, TheTimeVariableCannotBeUsedTwice) {
    coordinates("CARTESIAN2", {});
    // COORDINATES leaves T free, so a variable can take it first. The clash appears only when the
    // problem becomes time-dependent and needs T for itself.
    auto* t = static_cast<IDRecord*>(run.nest.table(1)->insert(new IDRecord(BString("T"))));
    t->kind = idkind::Variable;
    EXPECT_EQ(message([&] { data.set_timedep(place); }), "Duplicate use of time variable T");
}

TEST_F(Names, ACoordinateDefinitionIsUnimplemented) {
    number(3, 1);
    EXPECT_EQ(message([&] { run_action(51, 3); }), "This Feature is currently Unimplemented");
    // The action fails before it takes the tree, so the test still has to free it.
    Free_Tree(&v[3].tree);
}

TEST_F(Names, UndefinedNamesAreReportedUpperCased) {
    name(1, "speed");
    pde_test::Failure e = failure_of([&] { data.undefined_name(v[1]); });
    // rfind with position 0 tests for a prefix; further text may follow the first line of the
    // message.
    EXPECT_EQ(e.message.rfind("Undefined Name: SPEED\n", 0), 0u) << e.message;
    EXPECT_EQ(e.line, 3);
    EXPECT_EQ(e.column, 5);
}

// Each part of the range has its own action, and the parts arrive one by one. The value is in v[1]
// or v[2], depending on how many words come before it in the rule. Action 298 runs once per
// critical time and appends, so the list keeps the order 1, 2, 3.
TEST_F(Names, TimeRange) {
    number(1, 0);
    run_action(294, 1);
    number(1, 10);
    run_action(296, 1);
    number(1, 0.5);
    run_action(297, 1);
    number(2, 9);
    run_action(291, 2);
    number(2, 100);
    run_action(293, 2);
    for (double t : {1.0, 2.0, 3.0}) {
        number(1, t);
        run_action(298, 1);
    }
    const ParsedTimeRange& time = run.parsed.time;
    EXPECT_EQ(time.start, 0);
    EXPECT_EQ(time.end, 10);
    EXPECT_EQ(time.by, 0.5);
    EXPECT_EQ(time.halt, 9);
    EXPECT_EQ(time.limit, 100);
    ASSERT_EQ(time.critical.length(), 3);
    EXPECT_EQ(time.critical[1], 1);
    EXPECT_EQ(time.critical[3], 3);
    EXPECT_TRUE(run.parsed.time_dependent);
    EXPECT_TRUE(data.timerange);
    EXPECT_EQ(v[1].tree, nullptr) << "the reduced value's tree is freed";
    // The range has already been set, so another range action is refused. Its value is left in
    // v[0] for the test to free.
    number(0, 0);
    EXPECT_EQ(message([&] { run_action(295, 0); }), "TIME RANGE DUPLICATION");
    Free_Tree(&v[0].tree);
}

// build_coords sets up a metric here without a COORDINATES section. It must not reset the range,
// because starttime can only be resolved while one is known.
TEST_F(Names, ATimeRangeBeforeTheCoordinateSystemIsKept) {
    number(1, 0);
    run_action(294, 1);
    data.build_coords();
    EXPECT_TRUE(run.metric.built);
    EXPECT_TRUE(data.timerange);
    name(1, "starttime");
    EXPECT_TRUE(data.default_names(v[1], v[1].id, place));
    Free_Tree(&v[1].tree);
}

// Being time-dependent is not enough for endtime: without a range there is no value to give, and
// the name fails instead of being treated as unknown.
TEST_F(Names, NoTimeRangeInATimeDependentProblem) {
    run.parsed.time_dependent = true;
    name(1, "endtime");
    EXPECT_EQ(message([&] { data.default_names(v[1], v[1].id, place); }), "No Time Range Has been Specified");
}

// Unlike the numeric halt, a condition is not reduced. The tree itself moves into the parsed time
// range, and the slot is cleared so that it does not keep a second pointer to it.
TEST_F(Names, TheHaltConditionIsKeptAsATree) {
    number(2, 1);
    Tree* condition = v[2].tree;
    run_action(292, 2);
    EXPECT_EQ(run.parsed.time.halt_condition, condition);
    EXPECT_EQ(v[2].tree, nullptr);
}

// Action 401 marks the tree first and 400 then replaces the mark. Masking both flags shows that
// RADIANS has been cleared and not merely joined by DEGREES.
TEST_F(Names, AngleMarksTheLastOneHolds) {
    name(0, "x");
    v[0].tree = Tree::allocate();
    v[0].tree->init(ops::coordop);
    run_action(401, 1);
    run_action(400, 1);
    EXPECT_EQ(v[0].tree->bitflags & (tree_flag::DEGREES | tree_flag::RADIANS), tree_flag::DEGREES);
    Free_Tree(&v[0].tree);
}

// The end of a paragraph closes the material and boundary condition blocks, but a default block
// stays open across it.
TEST_F(Names, AParagraphEndClosesNamedBlocksOnly) {
    data.inmaterial = data.inbcdef = data.indefault = true;
    run_action(14, 1);
    EXPECT_FALSE(data.inmaterial);
    EXPECT_FALSE(data.inbcdef);
    EXPECT_TRUE(data.indefault);
}

TEST_F(Names, PredefinedNames) {
    coordinates("CARTESIAN2", {});
    struct Case {
        const char* name;
        double value;
    } cases[] = {{"VERSION", 8}, {"ERRLIM", 0.002}, {"XERRLIM", 0.003}, {"TERRLIM", 0.004}};
    // Each name becomes a constant node. The limits all have different values, so a mix-up between
    // them would show.
    for (const Case& c : cases) {
        name(1, c.name);
        ASSERT_TRUE(data.default_names(v[1], v[1].id, place)) << c.name;
        ASSERT_NE(v[1].tree, nullptr);
        EXPECT_EQ(v[1].tree->op, ops::realval) << c.name;
        EXPECT_EQ(v[1].tree->val, c.value) << c.name;
        Free_Tree(&v[1].tree);
    }
    name(1, "r");
    ASSERT_TRUE(data.default_names(v[1], v[1].id, place));
    // R is not replaced by its formula. The first use registers a global parameter R that holds
    // the formula, and the name itself becomes a reference to it.
    EXPECT_EQ(v[1].tree->op, ops::param);
    IDRecord* r = global("R");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->kind, idkind::Parameter);
    ASSERT_EQ(r->value->op, ops::vecleng);
    EXPECT_EQ(r->value->left->left->op, ops::coordop);
    EXPECT_EQ(r->value->left->extra, nullptr) << "in 2D R is the length of (x, y)";
    EXPECT_EQ(r->value->rhsclass, Coordex) << "the definition is classified";
    // The reference and the definition are separate trees, so each is freed.
    Free_Tree(&v[1].tree);
    Free_Tree(&r->value);
    // Using T is enough to make the problem time-dependent; no TIME section is needed.
    name(1, "t");
    ASSERT_TRUE(data.default_names(v[1], v[1].id, place));
    EXPECT_EQ(v[1].tree->op, ops::coordop);
    EXPECT_EQ(v[1].tree->index, 6);
    EXPECT_TRUE(run.parsed.time_dependent);
    Free_Tree(&v[1].tree);
    // An unknown name is answered with false and not with a failure, which leaves the caller to
    // decide what to do.
    name(1, "other");
    EXPECT_FALSE(data.default_names(v[1], v[1].id, place));
}

// Variables are numbered in the order of declaration, and a group reuses the number of the name it
// replaces. U is declared as 2; once it is complex, UR takes 2 and UI gets the new 3. V is
// declared as 4; VX then takes 4 and VY gets 5.
TEST_F(Names, VariablesComplexAndVectorDeclarations) {
    coordinates("CARTESIAN2", {});
    data.section = pde_section::variables;
    name(1, "a");
    EXPECT_EQ(data.newvar(v[1], place), 1);
    name(1, "u");
    EXPECT_EQ(data.newvar(v[1], place), 2);
    name(2, "ur");
    name(3, "ui");
    data.complexvars(v[1], v[2], v[3]);
    EXPECT_EQ(global("U")->kind, idkind::ComplexVariable);
    EXPECT_EQ(global("UR")->index, 2);
    EXPECT_EQ(global("UI")->index, 3);
    EXPECT_TRUE(run.parsed.variables[3].complex);
    // The two parts point to each other: the real part 2 names its partner 3, and part 3 names its
    // base 2.
    EXPECT_EQ(run.parsed.variables[2].partner, 3);
    EXPECT_EQ(run.parsed.variables[3].partner_base, 2);
    EXPECT_STREQ(run.parsed.variable_names[2].c_str(), "UR");
    name(1, "v");
    data.newvar(v[1], place);
    name(2, "vx");
    name(3, "vy");
    data.vectorvar(v[1], &v[2], &v[3], nullptr);
    EXPECT_EQ(global("V")->kind, idkind::VectorVariable);
    EXPECT_EQ(global("VX")->index, 4);
    EXPECT_EQ(global("VY")->index, 5);
    EXPECT_EQ(global("V")->component_flags[3], 0) << "the third slot stays empty";
    EXPECT_EQ(run.parsed.variables[5].component, 2);
    // A vector stands for its first component here, so V gives the 4 of VX.
    EXPECT_EQ(data.forcevar(v[1]), 4);
    name(2, "a");
    // name() made an undeclared entry, so the declared one is put in its place. UR is already a
    // variable and cannot become the imaginary part of A.
    v[2].id = global("A");
    name(3, "p");
    name(4, "ur");
    v[4].id = global("UR");
    EXPECT_EQ(message([&] { data.complexvars(v[2], v[3], v[4]); }), "Name has already been defined");
    data.section = pde_section::global_variables;
    name(1, "g");
    // Global variables continue the same numbering. The refused declaration above used up no
    // number, so G is 6.
    EXPECT_EQ(data.newvar(v[1], place), 6);
    EXPECT_EQ(global("G")->kind, idkind::Global);
    EXPECT_EQ(run.parsed.gvaractive.length(), 1);
    EXPECT_EQ(message([&] { data.forcevar(v[1]); }), "The name of a VARIABLE is required");
}

// An element is looked up by a name joined from the array, an underscore and the index. The index
// is cut to an integer: 2.7 finds A_2.
TEST_F(Names, IndexedVariablesNameTheirElements) {
    coordinates("CARTESIAN2", {});
    auto* array = static_cast<IDRecord*>(run.nest.table(1)->insert(new IDRecord(BString("A"))));
    array->kind = idkind::VariableArray;
    auto* element = static_cast<IDRecord*>(run.nest.table(1)->insert(new IDRecord(BString("A_2"))));
    element->kind = idkind::Variable;
    name(1, "a");
    v[1].id = array;
    number(2, 2.7);
    EXPECT_EQ(data.indexed_var(v[1], v[2]), element);
    name(1, "a");
    v[1].id = array;
    number(2, 3);
    EXPECT_EQ(message([&] { data.indexed_var(v[1], v[2]); }), "Undefined Name: A_3\n");
    name(1, "b");
    // B is not an array, so the answer is null instead of an undefined name error.
    EXPECT_EQ(data.indexed_var(v[1], v[2]), nullptr);
    Free_Tree(&v[2].tree);
}

TEST_F(Names, ConstantsAndDomainNames) {
    number(1, 2.5);
    Tree* kept = v[1].tree;
    // With true as the second argument the value is returned and the tree stays in the slot, still
    // to be freed by the test.
    EXPECT_EQ(data.constize(v[1], true), 2.5);
    EXPECT_EQ(v[1].tree, kept);
    Free_Tree(&v[1].tree);
    v[1].tree = Tree::allocate();
    v[1].tree->init_index(ops::varble, 1);
    EXPECT_EQ(message([&] { data.constize(v[1], false); }), "A Constant value is required");
    // The fake run now evaluates any tree, yet constize must still refuse: it asks whether the
    // tree is constant, not whether it has a value at the moment.
    run.evaluate_any = true;   // a value at the current point is still not a constant
    EXPECT_EQ(message([&] { data.constize(v[1], false); }), "A Constant value is required");
    run.evaluate_any = false;
    double x = -1;
    EXPECT_FALSE(data.if_constant(v[1].tree, x));
    // A missing tree counts as constant but leaves x as it was, so a caller can preset its
    // default.
    EXPECT_TRUE(data.if_constant(nullptr, x));
    EXPECT_EQ(x, -1);
    Free_Tree(&v[1].tree);
    run.domain_names.insert("WALL");
    pde_test::Failure e = failure_of([&] { data.uniquename("WALL", place); });
    EXPECT_EQ(e.message.rfind("Duplicated Domain component Name: WALL\n", 0), 0u) << e.message;
    EXPECT_NE(e.message.find("Component names must be unique."), std::string::npos);
    EXPECT_TRUE(data.uniquename("INLET", place));
}

TEST(Metric, ConversionsOfTheCylindricalSystems) {
    Metric m;
    BStringVector names, given;
    m.set_coordinates("XCYLINDER3", given, names);
    // The result is (x, r, phi) about the x axis. For y = 0 and z = 2 the radius is 2 and the
    // angle a quarter turn, pi / 2.
    DPoint3 p = m.to_coords({1, 0, 2});
    EXPECT_DOUBLE_EQ(p.x, 1);
    EXPECT_DOUBLE_EQ(p.y, 2);
    EXPECT_DOUBLE_EQ(p.z, M_PI / 2);
    // The angle of (1, -1) would be -pi / 4; moved into the range it is 7 pi / 4, about 5.5.
    EXPECT_GT(m.to_coords({1, 1, -1}).z, M_PI) << "angles lie in [0, 2 pi)";
    DPoint3 back = m.to_cartesian(p);
    // The cosine of the rounded pi / 2 is about 6e-17 and not 0, so the way back is compared
    // within a tolerance.
    EXPECT_NEAR(back.y, 0, 1e-15);
    EXPECT_NEAR(back.z, 2, 1e-15);
    // An unknown system is reported by a result of 0 and not by a failure.
    EXPECT_EQ(m.set_coordinates("POLAR", given, names), 0);
}

}  // namespace
