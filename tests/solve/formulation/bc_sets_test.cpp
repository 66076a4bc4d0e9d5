// Boundary-condition records and BC sets: interning, the merge rules where boundaries
// meet, combination and the set listing.
#include <gtest/gtest.h>

#include <string>

#include "baselib/runtime/rt_exception.h"
#include "language/expressions/tree.h"
#include "solve/formulation/bc_sets.h"
#include "support/capture.h"

namespace {

Tree* number(double x) {
    Tree* t = Tree::allocate();
    t->init_real(x);
    return t;
}

// The place in the list is the variable number, counted from 1: {a, 0} gives variable 1 condition
// a and leaves variable 2 without one. Condition numbers are narrowed to 16 bits on the way in.
NVector set_of(std::initializer_list<int> items) {
    NVector v;
    for (int i : items) v.push(static_cast<uint16_t>(i));
    return v;
}

// Formulas are compared by content, not by pointer: the second tree holding 1 finds the first
// record. The caller still owns that tree after a match, so it has to free it.
TEST(BCExprList, FindOrAddSharesEqualConditionsOnly) {
    BCExprList list;
    EXPECT_EQ(list.find_or_add(nullptr, bc_kind::none, 1, 0), 0);
    int a = list.find_or_add(number(1), bc_kind::value, 1, 0);
    Tree* same = number(1);
    EXPECT_EQ(list.find_or_add(same, bc_kind::value, 1, 0), a);
    Free_Tree(&same);   // not taken over
    EXPECT_NE(list.find_or_add(number(1), bc_kind::value, 1, 1), a);   // another priority
    EXPECT_NE(list.find_or_add(number(1), bc_kind::natural, 1, 0), a);
    EXPECT_NE(list.find_or_add(number(2), bc_kind::value, 1, 0), a);
    EXPECT_EQ(list.count(), 4);
    // The four conditions above and nine blank records make 13, so 13 is the last valid index and
    // 14 must raise.
    for (int i = 1; i <= 9; ++i) list.append();
    EXPECT_EQ(list[13].kind, bc_kind::none);
    EXPECT_THROW(list[14], RTException);
}

// A slot is the position in the region list, counted from 1. Region 2 was pushed second, so its
// slot is 2.
TEST(BoundaryCondition, RegionSlotsAndAnUnlistedRegion) {
    BoundaryCondition c;
    c.regions.push(4);
    c.regions.push(2);
    EXPECT_EQ(c.region_slot(2), 2);
    test_support::TempFile debug;
    try {
        c.region_slot(3, debug.get());
        FAIL();
    } catch (const RTException& e) {
        EXPECT_NE(std::string(e.message()).find("Look Up BC in Unlisted Region"), std::string::npos);
    }
    // The dump is written before the exception leaves the call. It gives the region asked for (3),
    // the number of regions listed (2), then the regions in the order they were pushed.
    EXPECT_EQ(debug.text(), "UNLISTED REGION 3 OF 2: 4 2\n");
}

class BCSets : public ::testing::Test {
protected:
    // Condition numbers for variable 1 of each kind, priority and formula value.
    int cond(int kind, int priority, double formula, int variable = 1) {
        // Equal arguments return the same number, so a test that needs two separate conditions
        // must vary at least one of them, usually the formula.
        return table.conditions().find_or_add(number(formula), kind, variable, priority);
    }
    // Merges a one-variable stored set {n} into the working set {w}: the kept number
    // and the conflict result.
    std::pair<int, int> merge(int w, int n) {
        // The stored set goes in by its interned number, while the working set is changed in
        // place; its first entry is therefore read only after the merge.
        NVector working = set_of({w});
        int conflict = table.merge(working, table.intern(set_of({n})));
        return {working[1], conflict};
    }
    BCSetTable table;
};

TEST_F(BCSets, InterningKeepsEachSetOnceAndNeverTheAllZeroSet) {
    EXPECT_EQ(table.intern(set_of({0, 0})), 0);
    EXPECT_EQ(table.intern(NVector()), 0);
    EXPECT_EQ(table.set_count(), 0);
    int a = cond(bc_kind::value, 0, 1);
    EXPECT_EQ(table.intern(set_of({a, 0})), 1);
    EXPECT_EQ(table.intern(set_of({a, 0})), 1);
    EXPECT_EQ(table.intern(set_of({a})), 2);   // another length
    // These ten sets of length 4 become sets 3 to 12, since even {a, 0, 0, 0} differs in length
    // from the two before it. Set 2 must keep its contents while the table fills up.
    for (int i = 0; i < 10; ++i) table.intern(set_of({a, 0, 0, static_cast<int>(i)}));
    EXPECT_EQ(table.set(2)[1], a);
}

TEST_F(BCSets, MergeRules) {
    // The two values of priority 0 differ in nothing but their formula, which is what the
    // equal-priority conflict case depends on.
    int val0 = cond(bc_kind::value, 0, 1);
    int val0b = cond(bc_kind::value, 0, 2);
    int val1 = cond(bc_kind::value, 1, 3);
    int nat0 = cond(bc_kind::natural, 0, 4);
    int nat1 = cond(bc_kind::natural, 1, 5);
    int jmp = cond(bc_kind::jump, 0, 6);
    int lpt = cond(bc_kind::point_load, 0, 7);
    int equ = cond(bc_kind::equation, 0, 8);
    struct Case {
        const char* what;
        // The first three are condition numbers, with 0 for no condition. The last is the variable
        // in conflict, or 0, so a 1 here means variable 1.
        int working, stored, kept, conflict;
    };
    const Case cases[] = {
        {"natural into none", 0, nat0, nat0, 0},
        {"higher natural wins", nat0, nat1, nat1, 0},
        {"lower natural loses", nat1, nat0, nat1, 0},
        {"natural into value keeps value", val0, nat1, val0, 0},
        {"value into natural takes value", nat1, val0, val0, 0},
        {"value of priority 1 over 0", val0, val1, val1, 0},
        {"value of priority 0 under 1 conflicts", val1, val0, val1, 1},
        {"equal priority other formula conflicts", val0, val0b, val0, 1},
        {"jump kept against value", jmp, val1, jmp, 0},
        {"jump kept against natural", jmp, nat1, jmp, 0},
        {"point load replaces jump", jmp, lpt, lpt, 0},
        {"jump replaces value", val0, jmp, jmp, 0},
        {"value replaces equation", equ, val0, val0, 0},
        {"equation never replaces", nat0, equ, nat0, 0},
    };
    for (const Case& c : cases) {
        auto [kept, conflict] = merge(c.working, c.stored);
        EXPECT_EQ(kept, c.kept) << c.what;
        EXPECT_EQ(conflict, c.conflict) << c.what;
    }
}

TEST_F(BCSets, MergeGrowsTheWorkingSetAndReportsTheLastConflict) {
    int a1 = cond(bc_kind::value, 0, 1, 1), b1 = cond(bc_kind::value, 0, 2, 1);
    int a3 = cond(bc_kind::value, 0, 1, 3), b3 = cond(bc_kind::value, 0, 2, 3);
    NVector working = set_of({a1});
    // Variable 1 has two different values of equal priority, so it conflicts and keeps a1.
    // Variable 3 lies beyond the working set's single entry, so the set grows to three and takes
    // b3 without a conflict.
    EXPECT_EQ(table.merge(working, table.intern(set_of({b1, 0, b3}))), 1);
    EXPECT_EQ(working.length(), 3);
    EXPECT_EQ(working[3], b3);
    working = set_of({a1, 0, a3});
    // Now variables 1 and 3 both conflict, and the result names the later one.
    EXPECT_EQ(table.merge(working, table.intern(set_of({b1, 0, b3}))), 3);
}

TEST_F(BCSets, Combine) {
    int v = cond(bc_kind::value, 0, 1, 1);
    int n = cond(bc_kind::natural, 0, 2, 2);
    int a = table.intern(set_of({v, 0}));
    int b = table.intern(set_of({0, n}));
    EXPECT_EQ(table.combine(a, 0), a);
    EXPECT_EQ(table.combine(0, b), b);
    EXPECT_EQ(table.combine(a, a), a);
    int both = table.combine(a, b);
    EXPECT_EQ(table.set(both)[1], v);
    EXPECT_EQ(table.set(both)[2], n);
    // The merged set {v, n} is interned, so combining in the other order finds the same number.
    // The count of 3 below shows that a, b and this one are the only sets stored.
    EXPECT_EQ(table.combine(b, a), both);
    EXPECT_EQ(table.set_count(), 3);
}

TEST_F(BCSets, ListingNamesEachVariableAndRefusesAMismatch) {
    BStringVector names;
    names.create(2, 2);
    names[1] = "U";
    names[2] = "TEMP";
    int v = cond(bc_kind::value, 0, 1, 1);
    int s = table.intern(set_of({v, 0}));
    test_support::TempFile file;
    table.print(file.get(), names, 2);
    // A variable without a condition is listed as nat(0), the natural condition with formula
    // number 0.
    EXPECT_EQ(file.text(),
              "\nBOUNDARY CONDITION TAGS with associated BC INDEX\n"
              "BC SET   1: BC(   U)= val(1)\n            BC(TEMP)= nat(0)\n            \n");
    // The condition was made for variable 1 but sits in the place of variable 2, which the listing
    // must refuse.
    int wrong = table.intern(set_of({0, v}));
    try {
        table.print_set(file.get(), wrong, names, 2);
        FAIL();
    } catch (const RTException& e) {
        EXPECT_NE(std::string(e.message()).find("BC variable mismatch"), std::string::npos);
    }
    (void)s;
}

}  // namespace
