/*
 * Exercises two one-based containers: a list of named records that grows in blocks, and a table of
 * variable sets, each with an identifier. The helpers turn calls into comparable values: one
 * reports a refused write as text, the other gathers a set's members by repeated lookups. The
 * tests build small lists, resize or renumber them and read them back through the public calls, so
 * what survives each step is part of what is checked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "baselib/runtime/rt_exception.h"
#include "language/expressions/variable_lists.h"
#include "support/capture.h"

namespace {

// The text "no error" stands for a call that returned normally, so an accepted write fails the
// comparison with the expected message.
std::string set_error(VariableSetList& list, int s, int v) {
    try {
        list.set(s, v);
    } catch (const RTException& e) {
        return e.message() ? e.message() : "";
    }
    return "no error";
}

std::vector<int> members(const VariableSetList& list, int s) {
    std::vector<int> found;
    // Zero is both the start value and the end mark, so variables count from 1, and each call
    // resumes after the last member found.
    for (int v = list.next_member(s, 0); v != 0; v = list.next_member(s, v)) found.push_back(v);
    return found;
}

TEST(NamedVarList, AddsRecordsInDeclarationOrderAndGrowsBy32) {
    NamedVarList list;
    EXPECT_EQ(list.add(nullptr, "u", nullptr, NamedVar::kVariable), 1);
    EXPECT_EQ(list.add(nullptr, "flux", nullptr, NamedVar::kGlobal), 2);
    EXPECT_EQ(list.capacity(), 32);
    // These 31 adds bring the count to 33, one past the first block of 32, so the capacity steps
    // to 64. The repeated name still gets a record each time.
    for (int n = 3; n <= 33; ++n) list.add(nullptr, "w", nullptr, NamedVar::kVariable);
    EXPECT_EQ(list.count(), 33);
    EXPECT_EQ(list.capacity(), 64);
    const NamedVar& u = list[1];
    EXPECT_EQ(u.name, "u");
    EXPECT_EQ(u.kind, 1);
    EXPECT_EQ(u.is_variable, 1);
    EXPECT_EQ(u.is_global, 0);
    EXPECT_EQ(u.factor, 1.0);
    EXPECT_EQ(u.values.length(), 0);
    EXPECT_EQ(list[2].name, "flux");
    EXPECT_EQ(list[2].is_global, 1);
    EXPECT_EQ(list[2].is_variable, 0);
    list.release();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.capacity(), 0);
}

TEST(VariableSetList, SetTestsItsRangeAndRowsHoldTheHighestVariable) {
    VariableSetList list(3, 40, 3);
    list.set(3, 40);
    list.set(3, 33);
    EXPECT_TRUE(list.test(3, 40));
    EXPECT_TRUE(list.test(3, 33));
    EXPECT_FALSE(list.test(2, 40));
    // Set 0 has no row: writing it would fall before the storage.
    for (auto [s, v] : {std::pair{4, 1}, {1, 41}, {0, 1}, {1, -1}})
        EXPECT_EQ(set_error(list, s, v), "Bad call to VariableSetList::set") << s << "," << v;
    // Reads outside the range answer false, where set throws.
    EXPECT_FALSE(list.test(0, 1));
    EXPECT_FALSE(list.test(4, 1));
    EXPECT_FALSE(list.test(1, 99));
}

TEST(VariableSetList, NextMemberWalksASetInOrder) {
    VariableSetList list(2, 70, 2);
    // Added out of order, so the ascending result must come from the variable numbers. 70 is the
    // last variable of the row.
    for (int v : {5, 2, 64, 70}) list.set(1, v);
    EXPECT_EQ(members(list, 1), (std::vector<int>{2, 5, 64, 70}));
    EXPECT_EQ(members(list, 2), std::vector<int>{});
    EXPECT_TRUE(list.is_nonempty(1));
    EXPECT_FALSE(list.is_nonempty(2));
}

TEST(VariableSetList, PushFindOrPushAndRenumber) {
    VariableSetList list;
    list.resize(0, 10, 0);
    // push takes an identifier and returns the position of the new set. From capacity 0 the growth
    // gives 0 * 5/4 + 8 = 8.
    EXPECT_EQ(list.push(17), 1);
    EXPECT_EQ(list.capacity(), 8);   // capacity * 5/4 + 8
    EXPECT_EQ(list.push(23), 2);
    list.set(2, 4);
    EXPECT_EQ(list.find_or_push(17), 1);
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list.find_or_push(5), 3);
    EXPECT_FALSE(list.is_nonempty(3));
    // Replaces the identifiers 17, 23 and 5 by the positions 1, 2 and 3, and empties the rows: set
    // 2 held variable 4 until here.
    list.renumber();
    for (int s = 1; s <= 3; ++s) {
        EXPECT_EQ(list.id(s), s);
        EXPECT_FALSE(list.is_nonempty(s));
    }
}

TEST(VariableSetList, ResizeKeepsSetsAndSetsThatComeBackAreEmpty) {
    VariableSetList list(2, 10, 2);
    list.set(1, 3);
    list.set(2, 7);
    list.resize(2, 50, 4);   // a wider row keeps what the rows held
    EXPECT_TRUE(list.test(1, 3));
    EXPECT_TRUE(list.test(2, 7));
    list.set(2, 45);
    // Set 2 still holds 7 and 45 when the count drops to 1. Growing back within the same capacity
    // must not bring them back.
    list.resize(1, 50, 4);
    list.resize(2, 50, 4);
    EXPECT_FALSE(list.is_nonempty(2));
    EXPECT_TRUE(list.test(1, 3));
    list.clear();
    EXPECT_EQ(list.count() + list.capacity() + list.nbits(), 0);
}

TEST(VariableSetList, PrintsSetsColumnByColumn) {
    VariableSetList list(5, 3, "sets");
    EXPECT_STREQ(list.name(), "sets");
    list.renumber();
    list.set(1, 2);
    list.set(4, 1);
    list.set(4, 3);
    test_support::TempFile file;
    // Five sets in two columns need three lines, filled downwards: 1 to 3 on the left, 4 and 5 on
    // the right.
    list.print(file.get(), "VARSETS", 2);
    EXPECT_EQ(file.text(),
              "VARSETS DB=0\n"
              "      1 ( 2)    \t|      4 ( 1 3)  \t\n"
              "      2 ()      \t|      5 ()      \t\n"
              "      3 ()      \t\n");
}

TEST(VariableSetList, PrintSkipsLinesWithoutPositiveIdentifiers) {
    VariableSetList zeros(3, 1, 3);   // identifiers 0
    test_support::TempFile file;
    zeros.print(file.get(), "none", 1);
    EXPECT_EQ(file.text(), "none DB=0\n");
}

}  // namespace
