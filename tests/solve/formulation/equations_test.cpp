// The equation list and the equation groups: records, growth, the collections the
// solver shells make of one or several groups, and the group dump; the integrals an
// equation uses and its solution-dependent conditionals, on equations of parsed
// descriptors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "language/descriptor/definitions_fixture.h"
#include "language/expressions/tree.h"
#include "solve/formulation/equations.h"
#include "solve/formulation/fit_list.h"
#include "support/capture.h"

namespace {

Tree* number(double x) {
    Tree* t = Tree::allocate();
    t->init_real(x);
    return t;
}

// Each number is followed by a space, the last one too, so expected strings end in a blank.
std::string values(const NVector& v) {
    std::string s;
    for (int i = 1; i <= v.length(); ++i) s += std::to_string(v[i]) + " ";
    return s;
}

// Equations 1..n for the given variables, in one group each as listed.
struct Problem {
    EquationList equations;
    EquationGroupTable groups;

    Problem() { groups.init_table(nullptr); }
    // The number returned follows the order of the calls, not the variable: in the first collect
    // test variable 3 gets equation 1. Expected equation lists have to be worked out from that
    // order.
    int equation(int variable, bool nonlinear = false, bool tdep = false) {
        int e = equations.add(equation_kind::field);
        equations[e].variable = variable;
        equations[e].nonlinear = nonlinear;
        equations[e].time_dependent = tdep;
        return e;
    }
};

NVector list(std::initializer_list<int> items) {
    NVector v;
    for (int i : items) v.push(static_cast<uint16_t>(i));
    return v;
}

TEST(EquationList, GrowsByEightAndKeepsRecordsAndTrees) {
    // The owner is an arbitrary address; the test only compares it with what a record carries.
    EquationList list(reinterpret_cast<void*>(0x10));
    for (int i = 1; i <= 17; ++i) EXPECT_EQ(list.add(i == 17 ? equation_kind::constraint : equation_kind::field), i);
    // Seventeen records need three blocks of eight. The checks on records 9 and 17 look past the
    // first and second growth.
    EXPECT_EQ(list.capacity(), 24);
    EXPECT_EQ(list[17].kind, equation_kind::constraint);
    EXPECT_EQ(list[9].index, 9);
    EXPECT_EQ(list[9].owner, reinterpret_cast<void*>(0x10));
    list.set_tree(3, number(1));
    list.set_tree(3, number(2));   // the first tree is freed
    // The tree was set without naming a region and is read back as region 0; region 4 has no tree
    // of its own and gives null.
    EXPECT_EQ(list[3].region_tree(0)->val, 2);
    EXPECT_EQ(list[3].region_tree(4), nullptr);
    EXPECT_STREQ(list[3].flag_faces.name(), "flag_faces");
    EXPECT_THROW(list[18], RTException);
    list.destruct();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.capacity(), 0);
}

TEST(EquationGroupTable, CollectSortsVariablesWithTheirEquations) {
    Problem p;
    int g = p.groups.new_group(group_kind::primary);
    // Equations 1, 2 and 3 belong to variables 3, 1 and 2. Sorting by variable must carry the
    // equations along, giving 2 3 1.
    p.groups[g].add(3, p.equation(3), false);
    p.groups[g].add(1, p.equation(1, true), false);
    p.groups[g].add(2, p.equation(2), false);
    NVector vars, eqs;
    bool nonlinear = true;
    EXPECT_TRUE(p.groups.collect(g, p.equations, false, vars, eqs, nonlinear));
    EXPECT_EQ(values(vars), "1 2 3 ");
    EXPECT_EQ(values(eqs), "2 3 1 ");
    EXPECT_TRUE(nonlinear);   // equation 2 is nonlinear
    // A group with no entries yields false, so the result tells the caller whether there is
    // anything to solve.
    int empty = p.groups.new_group(group_kind::then_block);
    EXPECT_FALSE(p.groups.collect(empty, p.equations, false, vars, eqs, nonlinear));
}

TEST(EquationGroupTable, CollectSetsKeepsAVariableOnceWithTheLaterEquation) {
    Problem p;
    int g1 = p.groups.new_group(group_kind::primary);
    // Variable 2 has equation 1, while variable 1 has equation 2 here and equation 3 in the second
    // group. The later group wins, so the variables 1 2 go with the equations 3 1.
    p.groups[g1].add(2, p.equation(2), false);
    p.groups[g1].add(1, p.equation(1), true);
    int g2 = p.groups.new_group(group_kind::then_block);
    p.groups[g2].add(1, p.equation(1, true, true), true);
    NVector vars, eqs;
    bool nonlinear = false;
    EXPECT_EQ(p.groups.collect_sets(list({g1, g2}), p.equations, vars, eqs, nonlinear), 2);
    EXPECT_EQ(values(vars), "1 2 ");
    EXPECT_EQ(values(eqs), "3 1 ");
    EXPECT_TRUE(nonlinear);
    // Variable 2 drops out because neither its group entry nor its equation is marked time
    // dependent. Only variable 1 with equation 3 is left.
    EXPECT_EQ(p.groups.collect_timedep(list({g1, g2}), p.equations, vars, eqs, nonlinear), 1);
    EXPECT_EQ(values(eqs), "3 ");
}

TEST(EquationGroupTable, CollectFinalTakesTheFirstFinallyGroupOrWritesNothing) {
    Problem p;
    int g1 = p.groups.new_group(group_kind::primary);
    p.groups[g1].add(1, p.equation(1), false);
    // The 7s are markers: with no finally group the call must return false and leave both vectors
    // and the flag as they were, even though the selector is on.
    NVector vars = list({7}), eqs = list({7});
    bool nonlinear = false;
    EXPECT_FALSE(p.groups.collect_final(list({g1}), p.equations, true, vars, eqs, nonlinear));
    EXPECT_EQ(values(vars), "7 ");
    EXPECT_FALSE(nonlinear);
    int g2 = p.groups.new_group(group_kind::finally_block);
    p.groups[g2].add(1, p.equation(1), false);
    EXPECT_TRUE(p.groups.collect_final(list({g1, g2}), p.equations, true, vars, eqs, nonlinear));
    // Only the finally group's equation is taken, although the primary group comes first in the
    // list. That equation is linear, so the flag can come only from the selector.
    EXPECT_EQ(values(eqs), "2 ");
    EXPECT_TRUE(nonlinear);   // the NONLINEAR selector
}

TEST(EquationGroupTable, HoldsAsksTheFirstGroupListingTheEquation) {
    Problem p;
    int g1 = p.groups.new_group(group_kind::primary);
    p.groups[g1].add(1, p.equation(1), false);
    p.groups[g1].add(2, p.equation(2), false);
    int g2 = p.groups.new_group(group_kind::then_block);
    // Equation 1 now stands in both groups, for variable 1 in the first and variable 3 in the
    // second. The search stops at the first group, which lacks variable 3. Equation 5 is in no
    // group, so the last check is false.
    p.groups[g2].add(3, 1, false);
    EXPECT_TRUE(p.groups.holds(1, 2));
    EXPECT_FALSE(p.groups.holds(1, 3));   // group 1 decides
    EXPECT_FALSE(p.groups.holds(5, 1));
}

TEST(EquationGroupTable, HasRoomForNineGroups) {
    EquationGroupTable t;
    t.init_table(nullptr);
    for (int i = 1; i <= EquationGroupTable::kMaxGroups; ++i) EXPECT_EQ(t.new_group(group_kind::then_block), i);
    // A full table answers 0, which is no group number since groups count from 1, and its count
    // stays unchanged. A caller has to test for 0 before using the result.
    EXPECT_EQ(t.new_group(group_kind::then_block), 0);
    EXPECT_EQ(t.count(), EquationGroupTable::kMaxGroups);
}

TEST(EquationGroup, PrintShowsTheThreeRows) {
    EquationGroup g;
    g.kind = group_kind::then_block;
    g.add(1, 4, true);
    g.add(2, 5, false);
    test_support::TempFile file;
    g.print(file.get());
    // Addresses in the dump change from run to run, so they are masked before the text is
    // compared.
    std::string text = test_support::mask_addresses(file.text());
    // Each column of the rows is one entry: variable 1 with equation 4 and time dependence 1, then
    // variable 2 with equation 5 and 0.
    EXPECT_NE(text.find(" Vars=2 type=2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("DoVars\n    1 |       1      2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("DoEqs\n    1 |       4      5\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Tdep\n    1 |    1   0\n"), std::string::npos) << text;
}

// ---- integrals and conditionals of parsed equations ----

// A descriptor read through the program's actions; a BOUNDARIES section is stood in
// by its flag.
struct ParsedEquations {
    pde_test::DefinitionParse p;
    explicit ParsedEquations(const std::string& text) {
        p.parser.set_actions(nullptr);
        // The texts have no BOUNDARIES section, so the flag must be set before the parse reaches
        // END.
        p.data.boundaries = true;
        p.parse(text);
    }
    Equation& equation(int n) { return p.run.parsed.problem.equations[n]; }
    // This is the list the parse filled, returned by reference, so that a test can mark regions in
    // a record and the equation then sees them.
    FitList& fits() { return p.run.defs.fits; }
    // The record of the integral a definition stands for.
    Fit& record_of(const char* name) { return fits()[p.entry(name)->value->index]; }
};

void select(BitVector& bits, int length, std::initializer_list<int> set) {
    // Clearing after the resize drops marks left from an earlier use, so exactly the listed bits
    // are set.
    bits.resize(length, length);
    bits.clear_all();
    for (int i : set) bits.set(i);
}

std::string bits_of(const BitVector& bits) {
    std::string s;
    // The loop runs from bit 0 to the length inclusive, so a stray bit 0 would show up in the
    // result.
    for (int i = 0; i <= bits.length(); ++i)
        if (bits.test(i)) s += std::to_string(i) + " ";
    return s;
}

// Volume integrals mark their regions, boundary integrals their regions and edges,
// also through definitions and by the stage of a staged definition.
TEST(EquationIntegrals, TheRegionsOfTheIntegralsAnEquationUses) {
    constexpr int kRegions = 4, kFaces = 0, kEdges = 6;
    ParsedEquations d("VARIABLES u v\nDEFINITIONS a = INTEGRAL(u, 'left')  b = INTEGRAL(u, 'right')\n"
                      " s = STAGED(INTEGRAL(u, 'left'), INTEGRAL(u, 'right'))\n"
                      "EQUATIONS\n u: div(grad(u)) = a + BINTEGRAL(u, 'arc')\n v: div(grad(v)) = s\nEND\n");
    // Regions are put into the records by hand because no boundaries were parsed. The staged
    // definition writes its integrals out again, yet is expected to give these same regions, so
    // equal integrals must share one record.
    select(d.record_of("A").selected_regions, kRegions, {1});
    select(d.record_of("B").selected_regions, kRegions, {2, 3});
    // The right side of equation 1 is a sum, and its right operand is the BINTEGRAL, whose index
    // is its record number. The check on the kind guards this path through the tree before
    // anything is marked.
    Fit& arc = d.fits()[d.equation(1).tree->right->right->index];
    ASSERT_EQ(arc.kind, ops::bdryint);
    select(arc.selected_regions, kRegions, {4});
    select(arc.selected_boundaries, kEdges, {5, 6});
    const ParameterList& parameters = d.p.run.defs.parameters;
    Equation& field = d.equation(1);
    // Equation 1 reaches region 1 through definition a, and region 4 with edges 5 and 6 through
    // its own boundary integral. Regions 2 and 3 belong to b, which it does not use, and must stay
    // out.
    field.flag_regions(d.fits(), parameters, 1, kRegions, kFaces, kEdges);
    EXPECT_EQ(bits_of(field.flag_vregions), "1 ");
    EXPECT_EQ(bits_of(field.flag_sregions), "4 ");
    EXPECT_EQ(bits_of(field.flag_edges), "5 6 ");
    EXPECT_EQ(field.flag_edges.length(), kEdges);
    Equation& staged = d.equation(2);
    struct Case {
        int stage;
        const char* regions;
    };
    // Stage 0 reads the first stage just as 1 does. Going on to stage 2 must give 2 3 without the
    // earlier 1, so each call has to start its flags afresh.
    for (const Case& c : {Case{0, "1 "}, Case{1, "1 "}, Case{2, "2 3 "}}) {
        staged.flag_regions(d.fits(), parameters, c.stage, kRegions, kFaces, kEdges);
        EXPECT_EQ(bits_of(staged.flag_vregions), c.regions) << c.stage;
        EXPECT_EQ(bits_of(staged.flag_sregions), "") << c.stage;
    }
}

// Reports to the test instead of the run; the user's answer is set beforehand.
class Reporter : public ConditionalReporter {
public:
    void log_line(const char* text) override { logged.push_back(text); }
    FILE* debug_file() override { return dump.get(); }
    bool report_discontinuities() const override { return report; }
    // The question is kept so that a test can check its wording; the answer given is the one set
    // in advance.
    bool ask_continue(const char* question) override {
        asked = question;
        return answer;
    }
    // Only variable 1 has a name; a wrong variable number would show as ? in the warning.
    BString variable_name(int variable) const override { return BString(variable == 1 ? "u" : "?"); }

    std::vector<std::string> logged;
    test_support::TempFile dump;
    bool report = false;
    bool answer = true;
    std::string asked;
};

// Conditionals of the coordinates give 0 and no warning; an IF of the solution is
// marked for the evaluator and reported once per equation; a USTEP of the solution
// counts too; with REPORT_DISCONTINUITIES a refusal stops the analysis.
TEST(EquationConditionals, OnlySolutionDependentConditionalsAreReportedOncePerEquation) {
    const char* warning =
        "WARNING: Equation analysis shows that the Jacobian Matrix for variable u contains a conditional "
        "expression.\nThis can cause instability or slow execution.\n";
    ParsedEquations d("VARIABLES u\nDEFINITIONS c = IF x > 0 THEN 1 ELSE 2  k = IF u > 1 THEN 2 ELSE 1\n"
                      "EQUATIONS\n u: div(c*grad(u)) = k + USTEP(u - 1)\nEND\n");
    Modifier& analyzer = *d.p.data.analyzer;
    Equation& e = d.equation(1);
    Reporter run;
    Tree* coordinates_only = e.tree->left;   // div(c*grad(u)): c depends on x alone
    // This call comes first on purpose: had it marked the equation as reported, the next call
    // would log nothing and the test would fail.
    EXPECT_EQ(e.block_conditionals(coordinates_only, analyzer, "the Jacobian Matrix", run), 0);
    EXPECT_TRUE(run.logged.empty());

    // The equation holds two conditionals of the solution, the IF in k and the USTEP, yet the
    // result is 1: it says whether there are any, not how many.
    EXPECT_EQ(e.block_conditionals(e.tree, analyzer, "the Jacobian Matrix", run), 1);
    const Tree* k = d.p.run.defs.parameters.get(d.p.entry("K")->index, 0);
    ASSERT_EQ(k->op, ops::ifthen);
    EXPECT_EQ(k->index, 1) << "marked for the evaluator";
    // The walk over the whole equation passes through c as well, but its condition depends on x
    // alone, so its mark stays 0.
    EXPECT_EQ(d.p.run.defs.parameters.get(d.p.entry("C")->index, 0)->index, 0);
    ASSERT_EQ(run.logged.size(), 1u);
    EXPECT_EQ(run.logged[0], warning);
    std::string dumped = run.dump.text();
    // Searching backwards from position 0 can match only at the start, so this tests that the dump
    // begins with the rule and the warning.
    EXPECT_EQ(dumped.rfind("=====================================\n" + std::string(warning), 0), 0u) << dumped;
    EXPECT_EQ(e.conditional_reported, 1);
    // The conditional is still found under another matrix name; only the report is held back.
    EXPECT_EQ(e.block_conditionals(e.tree, analyzer, "the Time Jacobian", run), 1);
    EXPECT_EQ(run.logged.size(), 1u) << "reported once per equation";

    // A fresh equation is needed, since the first has already been reported and would not ask
    // again.
    ParsedEquations step("VARIABLES u\nEQUATIONS\n u: div(grad(u)) = USTEP(u - 1)\nEND\n");
    Reporter asked;
    asked.report = true;
    asked.answer = false;
    pde_test::Failure f = pde_test::failure_of([&] {
        step.equation(1).block_conditionals(step.equation(1).tree, *step.p.data.analyzer, "the Jacobian Matrix",
                                            asked);
    });
    EXPECT_EQ(f.message, warning);
    // The error is placed on the equation itself, the third line of the descriptor text.
    EXPECT_EQ(f.line, 3);
    EXPECT_EQ(asked.asked, std::string(warning) + "Continue?");
}

}  // namespace
