// The EQUATIONS, CONSTRAINTS and INITIAL VALUES actions run directly on their values:
// equation groups with THEN, FINALLY and iteration brackets, tags of plain, complex and
// vector variables, the completeness check, constraint multipliers and initial rates.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "language/descriptor/definitions_fixture.h"
#include "language/descriptor/parse_fixture.h"
#include "language/descriptor/selector_link.h"
#include "language/descriptor/pde_actions.h"
#include "language/descriptor/pde_parser.h"
#include "language/descriptor/run_link.h"
#include "language/descriptor/selectors.h"
#include "language/expressions/tree.h"
#include "language/expressions/tree_builders.h"
#include "support/capture.h"

namespace {

using pde_test::failure_of;

// A run whose selectors the actions read; none of its other services is used.
class EigenRun : public pde_test::FakeRun, public pde_test::SelectorLink {
public:
    // This one object is both the run handed to the parser data and the link through which the
    // run's services are asked for.
    RunLink* run_link() override { return this; }

    DefinitionRecord* definitions() override { return &defs; }

    // The record is a member so that it lives as long as the run, and so that a test can change it
    // directly, as the mesh mover test does.
    DefinitionRecord defs;
};

// The array v plays the part of the parser's value stack: a helper fills slots, then an action
// runs on them. The order of the members matters, since data takes the address of run and parser
// is built on data.
struct Bench {
    EigenRun run;
    PDEParserData data{&run};
    PDEParser parser{data};
    PDEValue v[8];
    TextLoc place;
    ParsedProblem& problem = run.parsed.problem;

    // Trees still held by a slot when the test ends are freed here, whether the last action
    // succeeded or was refused.
    ~Bench() {
        for (PDEValue& value : v) Free_Tree(&value.tree);
    }
    Bench() {
        // The place comes first because name() copies it into the slot. The coordinate system is
        // then chosen through the action table, before a test declares its variables.
        place.set(nullptr, 3, 5, 3, 9);
        PDEActionTable::program().run(parser, 47, name(1, "CARTESIAN2"), 1);
    }

    // The place is one column wide and carries no file.
    TextLoc at(int line, int column) {
        TextLoc t;
        t.set(nullptr, line, column, line, column + 1);
        return t;
    }
    // Looks the upper-cased name up in the outermost table and makes an undeclared entry when it
    // is unknown, so a slot filled here has an id in either case. It returns the base of the
    // stack, not slot k, so the result can be passed straight to an action.
    PDEValue* name(int k, const char* text) {
        BString n(text);
        n.upper();
        v[k].clear();
        v[k].kind = pde_terminal::identifier;
        v[k].text = n;
        IDRecord* known = pde_symbols::find(*run.nest.table(1), n);
        v[k].id = known ? known : data.new_undeclared(n, place);
        v[k].loc = place;
        return v;
    }
    void number(int k, double x, TextLoc loc) {
        // The slot may still hold a tree from an earlier step; it must be freed before clear() and
        // the new allocation replace the pointer.
        Free_Tree(&v[k].tree);
        v[k].clear();
        v[k].tree = Tree::allocate();
        v[k].tree->init_real(x);
        v[k].loc = loc;
    }
    void keyword(int k, const char* text, TextLoc loc) {
        v[k].clear();
        v[k].text = text;
        v[k].loc = loc;
    }
    // Actions get the base of the stack, and n is the top slot of the construct: 1 for "left =
    // right" in slots 0 and 1, 2 when a tag in slot 0 moves the two sides up by one.
    void run_action(int action, int n) { PDEActionTable::program().run(parser, action, v, n); }
    // Gives the text alone; failure_of reports "(no error)" when nothing was refused, which some
    // tests compare with.
    std::string message(const std::function<void()>& f) { return failure_of(f).message; }

    // Variables are numbered in the order given, so declare({"u", "v"}) makes u variable 1 and v
    // variable 2. The section is set by hand because no VARIABLES keyword is run.
    void declare(std::initializer_list<const char*> names) {
        data.section = pde_section::variables;
        for (const char* n : names) {
            name(1, n);
            data.newvar(v[1], place);
        }
    }
    // Action 159 opens the main equations; 162 opens the initial equations in the same way.
    void header(int action = 159) {
        keyword(0, "EQUATIONS", at(10, 1));
        run_action(action, 0);
    }
    // tag: left = right, each side a number.
    void tagged(const char* variable, double left, double right, int line = 12) {
        name(0, variable);
        v[0].loc = at(line, 1);
        number(1, left, at(line, 4));
        number(2, right, at(line, 8));
        run_action(156, 2);
    }
    // Without a tag the left side lies in slot 0 and the right side in slot 1, and another action
    // files the equation.
    void untagged(double left, double right, int line = 12) {
        number(0, left, at(line, 1));
        number(1, right, at(line, 5));
        run_action(155, 1);
    }
    void group_word(int action, const char* text, int line) {
        keyword(1, text, at(line, 1));
        run_action(action, 1);
    }
    void end_section() {
        v[0].clear();
        v[0].loc = at(10, 1);
        run_action(16, 0);
    }
    std::string groups() {
        test_support::TempFile file;
        problem.groups.print_table(file.get());
        // The table prints addresses that change from run to run; masking turns each into %p so
        // that the text can be compared.
        return test_support::mask_addresses(file.text());
    }
};

struct Equations : Bench, ::testing::Test {};

// With a single variable the tag may be left out, since the equation can only belong to that one.
TEST_F(Equations, OneVariableWithoutATag) {
    declare({"u"});
    header();
    untagged(1, 2);
    end_section();
    ASSERT_EQ(problem.equations.count(), 1);
    const Equation& e = problem.equations[1];
    EXPECT_EQ(e.variable, 1);
    EXPECT_EQ(e.group, 1);
    EXPECT_EQ(e.kind, equation_kind::field);
    // An equation is filed as the difference of its sides: 1 = 2 becomes the tree 1 - 2, with the
    // left side under left and the right side under right.
    ASSERT_TRUE(tree_build::is(e.tree, ops::subop));
    EXPECT_EQ(e.tree->left->val, 1);
    EXPECT_EQ(e.tree->right->val, 2);
    EXPECT_EQ(groups(),
              "EquationGroup %p  Vars=1 type=1\n\n        DoVars\n    1 |       1\n\n        DoEqs\n    1 |       1\n"
              "\n        Tdep\n    1 |    0\n");
    // The one variable already has its equation, so another without a tag has nothing to belong
    // to.
    EXPECT_EQ(message([&] { untagged(3, 4, 13); }), "Too Many Equations");
}

// Equations are numbered in the order they are filed, across groups: v and u get 1 and 2, THEN
// opens group 2 with u as 3 and v as 4, and FINALLY opens group 3 with u as 5. The last group
// leaves v out and the section still closes.
TEST_F(Equations, TaggedGroupsWithThenAndFinally) {
    declare({"u", "v"});
    header();
    tagged("v", 1, 0);
    tagged("u", 2, 0);
    group_word(150, "THEN", 14);
    tagged("u", 3, 0);
    tagged("v", 4, 0);
    group_word(151, "FINALLY", 16);
    tagged("u", 5, 0);
    end_section();
    EXPECT_EQ(problem.groups.count(), 3);
    EXPECT_EQ(problem.group_sequence.length(), 3);
    EXPECT_EQ(problem.groups[1].kind, group_kind::primary);
    EXPECT_EQ(problem.groups[2].kind, group_kind::then_block);
    EXPECT_EQ(problem.groups[3].kind, group_kind::finally_block);
    EXPECT_EQ(data.section, pde_section::finally_equations);
    NVector vars, eqs;
    bool nonlinear = false;
    // Collecting group 2 must give that group's equations 3 and 4, not the first ones filed for u
    // and v.
    problem.groups.collect(2, problem.equations, false, vars, eqs, nonlinear);
    EXPECT_EQ(vars[1], 1);
    EXPECT_EQ(eqs[1], 3);
    EXPECT_EQ(eqs[2], 4);
    EXPECT_EQ(problem.equations[5].group, 3);
    EXPECT_NE(groups().find("Vars=1 type=4"), std::string::npos);
}

TEST_F(Equations, IterationBracketsAllowASecondEquationAndListTheirGroups) {
    declare({"u"});
    header();
    // Actions 153 and 154 open and close the iteration brackets. Between them u may have two
    // equations in one group, which is refused elsewhere.
    run_action(153, 1);
    tagged("u", 1, 0);
    tagged("u", 2, 0);
    group_word(150, "THEN", 14);
    tagged("u", 3, 0);
    run_action(154, 1);
    group_word(150, "THEN", 16);
    tagged("u", 4, 0);
    EXPECT_EQ(problem.equations.count(), 4);
    ASSERT_EQ(problem.iteration_groups.length(), 2);
    EXPECT_EQ(problem.iteration_groups[1], 1);
    EXPECT_EQ(problem.iteration_groups[2], 2);
    EXPECT_EQ(message([&] { tagged("u", 5, 0, 17); }), "This Variable already has an associated Equation");
}

TEST_F(Equations, ErrorsWithTheirPlaces) {
    struct Case {
        const char* what;
        std::function<void(Bench&)> act;
        const char* message;
        int line;
    };
    const Case cases[] = {
        {"two variables without a tag", [](Bench& t) { t.untagged(1, 2); },
         "Each equation must identify its primary variable\n with the prefix 'variable_name :'", 12},
        {"THEN right after EQUATIONS", [](Bench& t) { t.group_word(150, "THEN", 14); }, "Empty Equation List", 14},
        {"two THEN in a row",
         [](Bench& t) {
             t.tagged("u", 1, 0);
             t.tagged("v", 1, 0);
             t.group_word(150, "THEN", 14);
             t.group_word(150, "THEN", 15);
         },
         "Empty Equation List", 15},
        {"FINALLY right after EQUATIONS", [](Bench& t) { t.group_word(151, "FINALLY", 14); },
         "Empty Equation List", 14},
        {"THEN in an eigenvalue problem",
         [](Bench& t) {
             // The flag is set on the run itself, and the action reads it when THEN arrives.
             t.run.select.eigenvalue = true;
             t.tagged("u", 1, 0);
             t.group_word(150, "THEN", 14);
         },
         "'THEN' equations are illegal\nin eigenvalue problems", 14},
        {"a second equal sign", [](Bench& t) { t.group_word(152, "=", 18); },
         "Second Equal Sign\nDid you omit an equation tag?", 18},
        {"two equations for one variable",
         [](Bench& t) {
             t.tagged("u", 1, 0);
             t.tagged("u", 1, 0, 13);
         },
         "This Variable already has an associated Equation", 13},
        {"a tag that is not a variable", [](Bench& t) { t.tagged("w", 1, 0, 19); },
         "The name of a VARIABLE is required", 19},
        {"a variable left without an equation",
         [](Bench& t) {
             t.tagged("u", 1, 0);
             // Only u has an equation here. The gap is noticed when the section closes, and the
             // message gives the name in upper case, as it is stored.
             t.end_section();
         },
         "Variable V is not associated with any Equation.", 10},
        {"a tag outside an equation section",
         [](Bench& t) {
             t.data.section = pde_section::definitions;
             t.name(0, "u");
             t.keyword(1, ":", t.at(20, 3));
             t.run_action(157, 1);
         },
         "This construct is not allowed here", 20},
    };
    for (const Case& c : cases) {
        // Each case gets a bench of its own, apart from the fixture's, because a refused action
        // may leave the data half changed.
        Bench t;
        t.declare({"u", "v"});
        t.header();
        pde_test::Failure f = failure_of([&] { c.act(t); });
        EXPECT_EQ(f.message, c.message) << c.what;
        EXPECT_EQ(f.line, c.line) << c.what;
    }
}

// The main section would refuse a v without an equation on closing; the initial section accepts
// it. Its group is filed under initial_groups and stays out of the sequence of the main groups.
TEST_F(Equations, InitialEquationsNeedNotCoverEveryVariable) {
    declare({"u", "v"});
    header(162);
    EXPECT_EQ(data.section, pde_section::initial_equations);
    tagged("u", 1, 0);
    end_section();
    EXPECT_EQ(problem.initial_groups.length(), 1);
    EXPECT_EQ(problem.group_sequence.length(), 0);
    EXPECT_EQ(problem.groups[1].kind, group_kind::initial);
}

TEST_F(Equations, ComplexAndVectorVariablesGetOneEquationPerPart) {
    declare({"c"});
    name(1, "c");
    name(2, "cr");
    name(3, "ci");
    v[1].id = pde_symbols::find(*run.nest.table(1), BString("C"));
    // The parts take the places in the numbering: cr and ci are variables 1 and 2, and wx and wy
    // below become 3 and 4.
    data.complexvars(v[1], v[2], v[3]);
    name(1, "w");
    data.newvar(v[1], place);
    name(2, "wx");
    name(3, "wy");
    // The null third part makes w a vector of two components.
    data.vectorvar(v[1], &v[2], &v[3], nullptr);
    header();
    tagged("c", 1, 2);
    // The slots are filled by hand because tagged() can only make numbers, and a vector variable
    // needs vector sides.
    name(0, "w");
    v[0].loc = at(13, 1);
    v[1].clear();
    v[1].tree = tree_build::vector_of(tree_build::real(1), tree_build::real(2), nullptr, nullptr);
    v[1].loc = at(13, 4);
    v[2].clear();
    v[2].tree = tree_build::vector_of(tree_build::real(0), tree_build::real(0), nullptr, nullptr);
    v[2].loc = at(13, 9);
    run_action(156, 2);
    end_section();
    ASSERT_EQ(problem.equations.count(), 4);
    struct Expect {
        int variable;
        int op;
    };
    // The two parts of c come first, then the components of w. The array counts from 0 and the
    // equations from 1, hence the i - 1 below.
    const Expect expected[] = {{1, ops::realpart}, {2, ops::imagpart}, {3, ops::vxcomp}, {4, ops::vycomp}};
    for (int i = 1; i <= 4; ++i) {
        const Equation& e = problem.equations[i];
        EXPECT_EQ(e.variable, expected[i - 1].variable) << i;
        ASSERT_TRUE(tree_build::is(e.tree, expected[i - 1].op)) << i;
        // The part is taken of the whole difference: the equation for cr is the real part of (1 -
        // 2), not a difference of two real parts.
        EXPECT_TRUE(tree_build::is(e.tree->left, ops::subop)) << i;
    }
    // A scalar for w would be refused as well, as the next test shows, so this message proves that
    // the duplicate is noticed first.
    EXPECT_EQ(message([&] { tagged("w", 1, 0, 14); }), "This Variable already has an associated Equation");
}

// A complex variable takes a scalar equation, as the test above shows, but a vector variable does
// not: a number has no components to share out.
TEST_F(Equations, AScalarEquationForAVectorVariableIsRefused) {
    declare({"w"});
    name(1, "w");
    name(2, "wx");
    name(3, "wy");
    v[1].id = pde_symbols::find(*run.nest.table(1), BString("W"));
    data.vectorvar(v[1], &v[2], &v[3], nullptr);
    header();
    EXPECT_EQ(message([&] { tagged("w", 1, 2); }), "Using a scalar equation to define a vector variable");
}

// integral = value, with the integral built of integral leaves.
struct Constraint {
    const char* what;
    // A function and not a finished tree, because the tree goes into a stack slot that then owns
    // it.
    std::function<Tree*()> integral;
    bool accepted;
};

// A bare leaf without an integrand is enough, since the check goes by the operators in the tree.
Tree* integral(int op) { return tree_build::leaf_op(op); }

TEST_F(Equations, ConstraintsAcceptSumsOfIntegralsOnly) {
    using tree_build::add;
    using tree_build::sub;
    // The two nested sums lean to opposite sides, so the check must go down both branches, through
    // differences as well as sums. One number anywhere in the sum spoils it, even next to a valid
    // integral.
    const Constraint cases[] = {
        {"one integral", [] { return integral(ops::volint); }, true},
        {"three integrals added left first",
         [] { return add(add(integral(ops::volint), integral(ops::surfint)), integral(ops::areaint)); }, true},
        {"three integrals added right first",
         [] { return add(integral(ops::bdryint), sub(integral(ops::volint), integral(ops::areaint))); }, true},
        {"an integral plus a number", [] { return add(tree_build::real(1), integral(ops::volint)); }, false},
        {"a number", [] { return tree_build::real(1); }, false},
    };
    for (const Constraint& c : cases) {
        Bench t;
        t.declare({"u"});
        t.keyword(0, "CONSTRAINTS", t.at(30, 1));
        t.run_action(163, 0);
        t.v[1].clear();
        t.v[1].tree = c.integral();
        t.v[1].loc = t.at(31, 1);
        t.number(2, 0, t.at(31, 10));
        // The constraint's integral is in slot 1 and its value in slot 2.
        pde_test::Failure f = failure_of([&] { t.run_action(164, 2); });
        if (c.accepted) {
            EXPECT_EQ(f.message, "(no error)") << c.what;
        } else {
            EXPECT_EQ(f.message, "Only Integrals may be constrained") << c.what;
            EXPECT_EQ(f.line, 31) << c.what;
            // A refused constraint has not taken over its two sides, so they are still here to be
            // freed.
            Free_Tree(&t.v[1].tree);
            Free_Tree(&t.v[2].tree);
        }
    }
}

// The variable u is unknown 1, so constraints 1 and 2 bring the unknowns 2 and 3, named Cx1 and
// Cx2.
TEST_F(Equations, ConstraintMultipliersAreTheUnknownsAfterTheVariables) {
    declare({"u"});
    keyword(0, "CONSTRAINTS", at(30, 1));
    run_action(163, 0);
    EXPECT_EQ(data.section, pde_section::constraints);
    for (int k = 1; k <= 2; ++k) {
        // Action 165 reads the integral and the value from slots 2 and 3, one further up than
        // action 164 does.
        v[2].clear();
        v[2].tree = integral(ops::volint);
        v[2].loc = at(30 + k, 1);
        number(3, k, at(30 + k, 9));
        run_action(165, 3);
    }
    ASSERT_EQ(problem.constraint_count, 2);
    for (int k = 1; k <= 2; ++k) {
        // constraint_equations leads from the constraint's number to its place among all
        // equations.
        const Equation& e = problem.equations[problem.constraint_equations[k]];
        EXPECT_EQ(e.kind, equation_kind::constraint);
        EXPECT_EQ(e.variable, 1 + k) << "the multiplier's own unknown";
        // The loop above gave constraint k the value k, so the right side tells whether the pairs
        // were mixed up.
        EXPECT_EQ(e.tree->right->val, k);
        EXPECT_STREQ(run.parsed.variable_names[1 + k].c_str(), ("Cx" + std::to_string(k)).c_str());
    }
}

TEST_F(Equations, InitialValuesAndRates) {
    declare({"u", "v"});
    keyword(0, "INITIAL", at(40, 1));
    run_action(143, 1);
    EXPECT_EQ(data.section, pde_section::initial_values);
    // u = 5
    name(0, "u");
    // The item is in slot 0 and its value in slot 2; action 144 files one pair.
    number(2, 5, at(41, 5));
    run_action(144, 2);
    // dt(u) = 7: the inner item, then the time-derivative function around it.
    name(2, "u");
    v[0].clear();
    v[0].id = pde_symbols::find(*run.nest.table(1), BString("DT"));
    v[0].loc = at(42, 1);
    // DT was not declared by the test, so it has to be among the names known from the start.
    ASSERT_NE(v[0].id, nullptr);
    run_action(147, 3);
    // The tag 'D' marks the item as a rate. The next run of action 144 reads it and files the 7
    // among the rates, not over the 5 already given for u.
    EXPECT_EQ(v[0].tag, 'D');
    number(2, 7, at(42, 10));
    run_action(144, 2);
    ASSERT_EQ(problem.initial_values.count(), 1);
    EXPECT_EQ(problem.initial_values[1]->val, 5) << "the rate leaves u's own value alone";
    ASSERT_EQ(problem.initial_rates.count(), 1);
    EXPECT_EQ(problem.initial_rates[1]->val, 7);
    EXPECT_EQ(problem.has_initial_rate[1], 1);
    // LAMBDA = 2
    number(2, 2, at(43, 10));
    // The eigenvalue needs no item, so only the value slot is filled.
    run_action(145, 2);
    EXPECT_EQ(problem.initial_eigenvalue->val, 2);
    // Another function than the time derivative.
    name(0, "dx");
    v[0].loc = at(44, 1);
    name(2, "u");
    // The name dx is known too, so the refusal is about which function it is and not about a
    // missing name.
    EXPECT_EQ(message([&] { run_action(147, 3); }), "Illegal Function reference");
    // A name that is not a variable.
    name(0, "q");
    v[0].loc = at(45, 1);
    number(2, 1, at(45, 5));
    EXPECT_EQ(message([&] { run_action(144, 2); }), "The name of a VARIABLE is required");
    Free_Tree(&v[2].tree);
}

TEST_F(Equations, AnInitialRateIsRefusedWhereNoTimeIntegrationReadsIt) {
    declare({"u"});
    // Sets the flag that stands for a BOUNDARIES section, so that the closing check reaches the
    // initial rates.
    data.boundaries = true;
    v[0].clear();
    // The tag is written directly, in place of running the function action that would set it.
    v[0].tag = 'D';
    v[0].id = pde_symbols::find(*run.nest.table(1), BString("U"));
    v[0].loc = at(42, 1);
    number(2, 7, at(42, 10));
    run_action(144, 2);
    v[1].clear();
    v[1].loc = at(90, 1);
    pde_test::Failure f = failure_of([&] { data.endup(v[1]); });
    EXPECT_EQ(f.message, "Initial time derivatives are only used in time-dependent problems");
    EXPECT_EQ(f.line, 42);
    // The same data is closed a second time, now as a time-dependent problem with a time range,
    // and the rate that was refused before is accepted.
    run.parsed.time_dependent = true;
    data.timerange = true;
    EXPECT_EQ(message([&] { data.endup(v[1]); }), "(no error)");
}

}  // namespace

namespace {

TEST_F(Equations, AMeshMoverIsFiledWithTheRateUnderItsGradient) {
    declare({"xm", "u"});
    // Marks variable 1, xm, as the mover of the first coordinate without parsing a MOVE
    // declaration.
    run.defs.variable(1).moving_coordinate = 1;
    header();
    // xm: div(grad(xm)) = 0, u: div(grad(xm)) = 0 (only the mover's own equation changes)
    for (const char* tag : {"xm", "u"}) {
        name(0, tag);
        v[0].loc = at(12, 1);
        v[1].clear();
        Tree* x = tree_build::leaf_op(ops::varble);
        // Index 1 is xm in both passes, so the two equations start from equal trees and differ
        // only in their tag.
        x->index = 1;
        v[1].tree = tree_build::unary(ops::vdiv, tree_build::unary(ops::grad, x));
        v[1].loc = at(12, 4);
        number(2, 0, at(12, 20));
        run_action(156, 2);
    }
    // From the root the path goes through the difference and the divergence to the gradient. In
    // the mover's equation a time derivative now lies between the gradient and xm, which makes it
    // div(grad(dt(xm))).
    const Tree* mover = problem.equations[1].tree->left->left;
    ASSERT_TRUE(tree_build::is(mover, ops::grad));
    ASSERT_TRUE(tree_build::is(mover->left, ops::deriv));
    EXPECT_EQ(mover->left->dc1, kTimeCoordinate);
    EXPECT_TRUE(tree_build::is(mover->left->left, ops::varble));
    // One more step down the same path finds the plain variable, because the equation of u must
    // stay as written.
    EXPECT_TRUE(tree_build::is(problem.equations[2].tree->left->left->left, ops::varble));
}

}  // namespace

namespace {

TEST_F(Equations, ATenthEquationGroupIsRefusedAtItsKeyword) {
    declare({"u"});
    header();
    // The header opened group 1, and the THEN of each pass opens the group numbered by the loop,
    // so the table is full when the loop ends.
    for (int group = 2; group <= EquationGroupTable::kMaxGroups; ++group) {
        tagged("u", group, 0);
        group_word(150, "THEN", 10 + group);
    }
    // The last group needs an equation, or the next THEN would be refused for an empty list
    // instead of for the number of groups.
    tagged("u", 1, 0);
    pde_test::Failure f = failure_of([&] { group_word(150, "THEN", 40); });
    EXPECT_EQ(f.message, "Too many equation groups");
    EXPECT_EQ(f.line, 40);
}

}  // namespace

namespace {

// Whole descriptors through the program's actions. The BOUNDARIES section is stood in
// by its flag, so that END's closing checks pass.
struct Parsed {
    pde_test::DefinitionParse p;
    // before runs on the run's parse record ahead of the parse (a later parse of a run).
    explicit Parsed(const std::string& text, const std::function<void(ParsedProblem&)>& before = {}) {
        // With no other table given, the parser runs the program's own actions.
        p.parser.set_actions(nullptr);
        p.data.boundaries = true;
        if (before) before(problem());
        p.parse(text);
    }
    ParsedProblem& problem() { return p.run.parsed.problem; }
    FitList& fits() { return p.run.defs.fits; }
    // The value a definition was given, when it is a number.
    double value_of(const char* name) {
        IDRecord* e = p.entry(name);
        // The result is -1 for an unknown name, for a name of another kind and for a definition
        // that is not a plain number, so no test may use -1 as a value.
        if (!e || e->kind != idkind::Parameter) return -1;
        const Tree* t = p.run.defs.parameters[e->index].definition;
        return tree_build::is(t, ops::realval) ? t->val : -1;
    }
};

TEST(EquationDescriptors, RepeatLoopsFileOneEquationPerPass) {
    struct Case {
        const char* loop;
        int equations;
        double last;
    };
    // Both ends count: 0 BY 0.1 TO 1 makes 11 passes, and the last must not be lost to rounding. A
    // loop whose start is already past its end, 5 TO 1 with no BY, still makes one pass. The
    // iteration brackets in the text are what allow u several equations.
    const Case cases[] = {{"1 TO 3", 3, 3}, {"0 BY 0.1 TO 1", 11, 1}, {"5 TO 1", 1, 5}, {"3 TO 1 BY -1", 3, 1}};
    for (const Case& c : cases) {
        Parsed d(std::string("VARIABLES u\nEQUATIONS\nSTART_ITERATION\nREPEAT i = ") + c.loop +
                 "\n  u: div(grad(u)) = i\nENDREPEAT\nEND_ITERATION\nEND\n");
        ASSERT_EQ(d.problem().equations.count(), c.equations) << c.loop;
        const Tree* right = d.problem().equations[c.equations].tree->right;
        // The loop index has been replaced by its number in the filed equation.
        ASSERT_TRUE(tree_build::is(right, ops::realval)) << c.loop;
        EXPECT_NEAR(right->val, c.last, 1e-9) << c.loop;
        // Closed loops leave no entry behind.
        EXPECT_EQ(d.problem().loops.count(), 0) << c.loop;
    }
}

TEST(EquationDescriptors, GroupsOfSmallDescriptors) {
    Parsed d("VARIABLES u v\nEQUATIONS\n u: div(grad(u)) = v\n v: div(grad(v)) = 1\nTHEN\n v: v = u\n"
             "FINALLY\n u: u = 0\nEND\n");
    const EquationGroupTable& g = d.problem().groups;
    ASSERT_EQ(g.count(), 3);
    // The equations are numbered through the text: u and v in group 1 get 1 and 2, v after THEN
    // gets 3, and u after FINALLY gets 4. DoVars holds variable numbers and DoEqs these equation
    // numbers.
    EXPECT_EQ(g[1].size(), 2);
    EXPECT_EQ(g[2].kind, group_kind::then_block);
    EXPECT_EQ(g[2].DoVars[1], 2);
    EXPECT_EQ(g[3].kind, group_kind::finally_block);
    EXPECT_EQ(g[3].DoEqs[1], 4);
}

TEST(EquationDescriptors, ErrorsAtTheirPlaces) {
    struct Case {
        const char* text;
        const char* message;
        int line;
    };
    const Case cases[] = {
        {"VARIABLES u v\nEQUATIONS\n div(grad(u)) = 0\nEND\n",
         "Each equation must identify its primary variable\n with the prefix 'variable_name :'", 3},
        {"VARIABLES u v\nEQUATIONS\n u: div(grad(u)) = 0 = 1\n v: v = 0\nEND\n",
         "Second Equal Sign\nDid you omit an equation tag?", 3},
        {"VARIABLES u v\nEQUATIONS\n u: div(grad(u)) = 0\nEND\n", "Variable V is not associated with any Equation.", 0},
        {"VARIABLES u\nEQUATIONS\n u: div(grad(u)) = 0\nREPEAT i = 1 TO 2\nEND\n", "Unclosed REPEAT loop", 4},
        {"VARIABLES u\nEQUATIONS\n u: div(grad(u)) = 0\nENDREPEAT\nEND\n", "ENDREPEAT has no matching REPEAT", 4},
    };
    for (const Case& c : cases) {
        pde_test::Failure f = failure_of([&] { Parsed d(c.text); });
        EXPECT_EQ(f.message, c.message) << c.text;
        if (c.line) {
            EXPECT_EQ(f.line, c.line) << c.text;
        }
    }
}

// "$i" writes the loop's current value into a name: each pass interns the integral of
// its own boundary, and nested loops write both indices.
TEST(EquationDescriptors, LoopIndicesInNamesGiveOneRecordPerName) {
    Parsed d("VARIABLES u\nEQUATIONS\nSTART_ITERATION\nREPEAT i = 1 TO 2\nREPEAT j = 1 TO 2\n"
             "  u: div(grad(u)) = BINTEGRAL(u, 'arc' + $i + '_' + $j)\nENDREPEAT\nENDREPEAT\nEND_ITERATION\nEND\n");
    const char* names[] = {"arc1_1", "arc1_2", "arc2_1", "arc2_2"};
    // Two passes of i times two of j give four equations, with j running fastest, as in the order
    // of the names above.
    ASSERT_EQ(d.problem().equations.count(), 4);
    ASSERT_EQ(d.fits().count(), 4);
    for (int k = 1; k <= 4; ++k) {
        const Fit& fit = d.fits()[k];
        EXPECT_EQ(fit.kind, ops::bdryint) << k;
        ASSERT_EQ(fit.names.length(), 1) << k;
        EXPECT_STREQ(fit.names[1].c_str(), names[k - 1]) << k;
        const Tree* right = d.problem().equations[k].tree->right;
        ASSERT_TRUE(tree_build::is(right, ops::bdryint)) << k;
        // The integral in equation k refers to its record by number; four different names must
        // give four records and not one shared by all passes.
        EXPECT_EQ(right->index, k);
    }
}

// RESOLVE requests are FIT records of kind resolfun with their ON names in one list;
// a weight is simplified; FRONT requests are Frontop records over a pair. A request
// limited by ON names never shares its record with another request, before or after.
TEST(EquationDescriptors, ResolveAndFrontRequests) {
    // The requests are numbered across the three RESOLVE lines: two on the first, two on the
    // second and one on the third.
    Parsed d("VARIABLES u\nEQUATIONS\n u: div(grad(u)) = 0\n"
             "RESOLVE (u) ON 'a' ON REGION 'b', (u, 2*3) ON LAYER 'c'\nRESOLVE (u), (u, 6)\n"
             "RESOLVE (u) ON 'd'\nFRONT (u, 1 + 1)\nEND\n");
    const ParsedProblem& p = d.problem();
    ASSERT_EQ(p.resolves.length(), 5);
    ASSERT_EQ(p.fronts.length(), 1);
    struct Case {
        int request;
        double weight;   // 0: none
        const char* names;
    };
    // Requests 1, 3 and 5 ask for the same u and differ only in their names, and so do 2 and 4
    // with the weight 6, which request 2 gets from 2*3.
    const Case cases[] = {{1, 0, "a b "}, {2, 6, "c "}, {3, 0, ""}, {4, 6, ""}, {5, 0, "d "}};
    for (const Case& c : cases) {
        const Fit& fit = d.fits()[p.resolves[c.request]];
        EXPECT_EQ(fit.kind, ops::resolfun) << c.request;
        EXPECT_TRUE(tree_build::is(fit.expression, ops::varble)) << c.request;
        if (c.weight == 0) {
            EXPECT_EQ(fit.second, nullptr) << c.request;
        } else {
            ASSERT_TRUE(tree_build::is(fit.second, ops::realval)) << c.request;
            EXPECT_EQ(fit.second->val, c.weight) << c.request;
        }
        std::string names;
        // A space follows each name, the last one too, which is why the expected texts end in one.
        for (int k = 1; k <= fit.names.length(); ++k) names += std::string(fit.names[k].c_str()) + " ";
        EXPECT_EQ(names, c.names) << c.request;
        for (int other = 1; other < c.request; ++other)
            EXPECT_NE(p.resolves[other], p.resolves[c.request]) << c.request << " and " << other;
    }
    EXPECT_EQ(d.fits()[p.resolves[1]].selector_place.start_line, 4);
    const Fit& front = d.fits()[p.fronts[1]];
    EXPECT_EQ(front.kind, ops::Frontop);
    ASSERT_TRUE(tree_build::is(front.second, ops::realval));
    // The second member of the pair is simplified as a weight is: 1 + 1 is stored as 2.
    EXPECT_EQ(front.second->val, 2);
}

// VS design variables: new names and declared definitions take their start on the
// first parse, with open bounds unless bounds are given; a later parse takes the
// optimiser's trial values; a name of another kind is refused.
TEST(EquationDescriptors, DesignVariablesOfTheOptimiser) {
    // Two numbers give start and step, four add the lower and upper bound. The definitions a and b
    // are declared without a value, and c is first named in the VS list.
    const char* text =
        "VARIABLES u\nDEFINITIONS\n a b\nEQUATIONS\n u: div(grad(u)) = a*b\n"
        "MINIMIZE INTEGRAL(u) VS a(1, 0.1) b(2, 0.5, -1, 3), c(5, 1)\nEND\n";
    Parsed first(text);
    const ParsedOptimiser& o = first.problem().optimiser;
    ASSERT_EQ(o.definitions.length(), 3);
    EXPECT_EQ(first.value_of("a"), 1);
    EXPECT_EQ(first.value_of("b"), 2);
    EXPECT_EQ(first.value_of("c"), 5) << "a new name becomes a definition";
    EXPECT_EQ(o.step[1], 0.1);
    EXPECT_EQ(o.lower[1], -ParsedOptimiser::kNoBound);
    EXPECT_EQ(o.upper[1], ParsedOptimiser::kNoBound);
    EXPECT_EQ(o.lower[2], -1);
    EXPECT_EQ(o.upper[2], 3);
    // Only b was given bounds, and the list holds its position among the design variables, which
    // is 2.
    ASSERT_EQ(o.bounded.length(), 1);
    EXPECT_EQ(o.bounded[1], 2);
    EXPECT_TRUE(first.p.run.defs.forward.empty()) << "the design variables give a and b their values";
    // position_of goes from the index of a definition to its position in the VS list.
    EXPECT_EQ(o.position_of(first.p.entry("b")->index), 2);

    // The later parse of the run: the same descriptor, read with the optimiser's state.
    ParsedOptimiser& kept = first.problem().optimiser;
    Parsed later(text, [&](ParsedProblem& p) {
        ParsedOptimiser& next = p.optimiser;
        // This flag makes the parse take the trial values instead of the starts, so the lists have
        // to be filled before the text is read.
        next.started = true;
        for (int k = 1; k <= kept.definitions.length(); ++k) {
            // The definition numbers stay valid because the same text declares the same
            // definitions in the same order.
            next.definitions.push(kept.definitions[k]);
            next.start.push(kept.start[k]);
            next.step.push(kept.step[k]);
            next.lower.push(kept.lower[k]);
            next.upper.push(kept.upper[k]);
            // The trials 10, 20 and 30 differ from the starts 1, 2 and 5, so the checks below can
            // tell which were used.
            next.trial.push(10.0 * k);
        }
    });
    EXPECT_EQ(later.value_of("a"), 10);
    EXPECT_EQ(later.value_of("b"), 20);
    EXPECT_EQ(later.value_of("c"), 30);
    // The VS list is read again but must not be added to the entries already there, or there would
    // be six.
    EXPECT_EQ(later.problem().optimiser.definitions.length(), 3);

    pde_test::Failure f = failure_of([] {
        // Here u is a variable, and a design variable has to be a definition or a new name.
        Parsed d("VARIABLES u\nEQUATIONS\n u: div(grad(u)) = 0\nMINIMIZE INTEGRAL(u) VS u(1, 0.1)\nEND\n");
    });
    EXPECT_EQ(f.message, "Bad Identifier Class");
    EXPECT_EQ(f.line, 4);
}

}  // namespace
