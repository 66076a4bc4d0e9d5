// The equation list and the equation groups: records, growth, the collections the
// solver shells make of one or several groups, and the group dump.
#include <gtest/gtest.h>

#include <string>

#include "language/tree.h"
#include "solve/equations.h"
#include "support/capture.h"

namespace {

// The caller gets a tree that nothing else holds yet. Here each one goes straight to set_tree, and
// the list then takes care of freeing it.
Tree* number(double x) {
    Tree* t = Tree::allocate();
    t->init_real(x);
    return t;
}

// Entries count from 1, and each is followed by a space, so an expected string needs its trailing
// space: entries 1, 2, 3 give "1 2 3 ".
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
    // The number returned follows the order of the calls, not the variable: the first call gives
    // equation 1 even for variable 3. The equation joins no group until the caller adds it to one.
    int equation(int variable, bool nonlinear = false, bool tdep = false) {
        int e = equations.add(equation_kind::field);
        equations[e].variable = variable;
        equations[e].nonlinear = nonlinear;
        equations[e].time_dependent = tdep;
        return e;
    }
};

// Taking int lets group numbers be listed in braces without a narrowing error. The cast keeps 16
// bits, so entries must stay within 0 to 65535.
NVector list(std::initializer_list<int> items) {
    NVector v;
    for (int i : items) v.push(static_cast<uint16_t>(i));
    return v;
}

TEST(EquationList, GrowsByEightAndKeepsRecordsAndTrees) {
    // The owner is a marker address that is only compared, never dereferenced.
    EquationList list(reinterpret_cast<void*>(0x10));
    // Seventeen records pass two growth steps, 8 to 16 to 24. Record 9, checked below, is the
    // first one added after a growth.
    for (int i = 1; i <= 17; ++i) EXPECT_EQ(list.add(i == 17 ? equation_kind::constraint : equation_kind::field), i);
    EXPECT_EQ(list.capacity(), 24);
    EXPECT_EQ(list[17].kind, equation_kind::constraint);
    EXPECT_EQ(list[9].index, 9);
    EXPECT_EQ(list[9].owner, reinterpret_cast<void*>(0x10));
    list.set_tree(3, number(1));
    list.set_tree(3, number(2));   // the first tree is freed
    EXPECT_EQ(list[3].region_tree(0)->val, 2);
    EXPECT_EQ(list[3].region_tree(4), nullptr);
    EXPECT_STREQ(list[3].flag_faces.name(), "flag_faces");
    // The bound is the count of 17, not the capacity: slot 18 is allocated but still refused.
    EXPECT_THROW(list[18], RTException);
    list.destruct();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.capacity(), 0);
}

TEST(EquationGroupTable, CollectSortsVariablesWithTheirEquations) {
    Problem p;
    int g = p.groups.new_group(group_kind::primary);
    // Variables 3, 1, 2 receive equations 1, 2, 3 in that order. Sorting by variable therefore has
    // to give equations 2, 3, 1.
    p.groups[g].add(3, p.equation(3), false);
    p.groups[g].add(1, p.equation(1, true), false);
    p.groups[g].add(2, p.equation(2), false);
    NVector vars, eqs;
    bool nonlinear = true;
    EXPECT_TRUE(p.groups.collect(g, p.equations, false, vars, eqs, nonlinear));
    EXPECT_EQ(values(vars), "1 2 3 ");
    EXPECT_EQ(values(eqs), "2 3 1 ");
    EXPECT_TRUE(nonlinear);   // equation 2 is nonlinear
    int empty = p.groups.new_group(group_kind::then_block);
    EXPECT_FALSE(p.groups.collect(empty, p.equations, false, vars, eqs, nonlinear));
}

TEST(EquationGroupTable, CollectSetsKeepsAVariableOnceWithTheLaterEquation) {
    Problem p;
    int g1 = p.groups.new_group(group_kind::primary);
    // Variable 2 has equation 1, while variable 1 has equation 2 in the first group and equation 3
    // in the second. The merge drops equation 2, leaving two variables.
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
    // Variable 1 is marked time dependent in both groups but comes out once, with equation 3. The
    // vectors still hold the previous result, which must be replaced, not extended.
    EXPECT_EQ(p.groups.collect_timedep(list({g1, g2}), p.equations, vars, eqs, nonlinear), 1);
    EXPECT_EQ(values(eqs), "3 ");
}

TEST(EquationGroupTable, CollectFinalTakesTheFirstFinallyGroupOrWritesNothing) {
    Problem p;
    int g1 = p.groups.new_group(group_kind::primary);
    p.groups[g1].add(1, p.equation(1), false);
    // The sevens are markers: they must survive a call that finds no finally group.
    NVector vars = list({7}), eqs = list({7});
    bool nonlinear = false;
    EXPECT_FALSE(p.groups.collect_final(list({g1}), p.equations, true, vars, eqs, nonlinear));
    EXPECT_EQ(values(vars), "7 ");
    EXPECT_FALSE(nonlinear);
    int g2 = p.groups.new_group(group_kind::finally_block);
    p.groups[g2].add(1, p.equation(1), false);
    EXPECT_TRUE(p.groups.collect_final(list({g1, g2}), p.equations, true, vars, eqs, nonlinear));
    EXPECT_EQ(values(eqs), "2 ");
    EXPECT_TRUE(nonlinear);   // the NONLINEAR selector
}

TEST(EquationGroupTable, HoldsAsksTheFirstGroupListingTheEquation) {
    Problem p;
    int g1 = p.groups.new_group(group_kind::primary);
    p.groups[g1].add(1, p.equation(1), false);
    p.groups[g1].add(2, p.equation(2), false);
    int g2 = p.groups.new_group(group_kind::then_block);
    // Equation 1 is now listed in both groups, with variable 3 only in the second.
    p.groups[g2].add(3, 1, false);
    // Equation 1 was added with variable 1, yet variable 2 also counts: the question is whether
    // the group has the variable, not whether the two are paired.
    EXPECT_TRUE(p.groups.holds(1, 2));
    EXPECT_FALSE(p.groups.holds(1, 3));   // group 1 decides
    EXPECT_FALSE(p.groups.holds(5, 1));
}

TEST(EquationGroupTable, HasRoomForNineGroups) {
    EquationGroupTable t;
    t.init_table(nullptr);
    for (int i = 1; i <= EquationGroupTable::kMaxGroups; ++i) EXPECT_EQ(t.new_group(group_kind::then_block), i);
    // A full table answers 0, which cannot be mistaken for a group because numbers start at 1.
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
    std::string text = test_support::mask_addresses(file.text());
    // The kind is printed as a number, so renumbering group_kind changes this text.
    EXPECT_NE(text.find(" Vars=2 type=2\n"), std::string::npos) << text;
    // Column widths are part of the match: entries here are spaced seven apart, the flags under
    // Tdep four.
    EXPECT_NE(text.find("DoVars\n    1 |       1      2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("DoEqs\n    1 |       4      5\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Tdep\n    1 |    1   0\n"), std::string::npos) << text;
}

}  // namespace
