// Solution sets: sizing keeps what it can, copies follow the source's shape on any
// number of workers, and the numbered list keeps a spare set 0.
#include "solve/solver/solution_set.h"

#include <gtest/gtest.h>

#include <memory>

#include "baselib/runtime/service_threads.h"

namespace {

// Variable k's coefficient i is 100 k + i; global g is -g, its rate -10 g.
void fill(SolutionSet& set, int length) {
    for (int k = 1; k <= set.values.length(); ++k) {
        set.values[k].resize(length, 0);
        for (int i = 1; i <= length; ++i) set.values[k][i] = 100 * k + i;
    }
    for (int k = 1; k <= set.rates.length(); ++k) {
        set.rates[k].resize(length, 0);
        for (int i = 1; i <= length; ++i) set.rates[k][i] = -(100 * k + i);
    }
    for (int g = 1; g <= set.globals.length(); ++g) set.globals[g] = -g;
    for (int g = 1; g <= set.global_rates.length(); ++g) set.global_rates[g] = -10 * g;
}

bool same(const DVector& a, const DVector& b) {
    if (a.length() != b.length()) return false;
    for (int i = 1; i <= a.length(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

bool same(const DVector2& a, const DVector2& b) {
    if (a.length() != b.length()) return false;
    for (int k = 1; k <= a.length(); ++k)
        if (!same(a[k], b[k])) return false;
    return true;
}

TEST(SolutionSet, SizingKeepsTheVectorsItKeeps) {
    BVector counts(2);
    SolutionSet set(2, 3, true);
    fill(set, 4);
    set.size_named(3, 0, false, &counts, "uset");
    EXPECT_STREQ(set.name, "uset");
    EXPECT_EQ(set.basis_sizes, &counts);
    ASSERT_EQ(set.values.length(), 3);
    EXPECT_EQ(set.values[2][4], 204);
    EXPECT_EQ(set.values[3].length(), 0);
    // No globals asked: they keep their length and values; without rates the rates stay.
    EXPECT_EQ(set.globals.length(), 3);
    EXPECT_EQ(set.globals[3], -3);
    EXPECT_EQ(set.rates.length(), 2);
    // More globals: the new ones are 0, the old ones stay.
    set.size(3, 5, true, &counts);
    EXPECT_EQ(set.globals.length(), 5);
    EXPECT_EQ(set.globals[2], -2);
    EXPECT_EQ(set.globals[5], 0);
    EXPECT_EQ(set.global_rates[5], 0);
    EXPECT_EQ(set.rates.length(), 3);
    // Fewer, then more again: the storage does not shrink, the entries come back as 0.
    set.size(3, 1, false, &counts);
    EXPECT_EQ(set.globals.length(), 1);
    set.size(3, 4, false, &counts);
    EXPECT_EQ(set.globals[1], -1);
    EXPECT_EQ(set.globals[4], 0);
}

// A copy with one or four workers is the copy without a pool.
TEST(SolutionSet, CopiesAgreeOnAnyNumberOfWorkers) {
    SolutionSet source(3, 2, true);
    fill(source, 10001);
    SolutionSet serial;
    serial.copy_from(source, nullptr);
    ASSERT_TRUE(same(serial.values, source.values));
    EXPECT_TRUE(same(serial.rates, source.rates));
    EXPECT_TRUE(same(serial.globals, source.globals));
    EXPECT_TRUE(same(serial.global_rates, source.global_rates));
    for (int workers : {1, 4}) {
        ServiceThreadVector pool(workers, nullptr, nullptr);
        SolutionSet copy(5, 0, false);   // more vectors than the source: it takes the source's count
        fill(copy, 3);
        copy.copy_from(source, &pool);
        EXPECT_TRUE(same(copy.values, serial.values)) << workers;
        EXPECT_TRUE(same(copy.rates, serial.rates)) << workers;
        EXPECT_TRUE(same(copy.globals, serial.globals)) << workers;
    }
}

// From a set without rates or globals, the destination keeps its own.
TEST(SolutionSet, ACopyKeepsWhatTheSourceHasNot) {
    SolutionSet plain(2, 0, false);
    fill(plain, 5);
    SolutionSet timed(2, 2, true);
    fill(timed, 7);
    timed.copy_from(plain, nullptr);
    EXPECT_TRUE(same(timed.values, plain.values));
    EXPECT_EQ(timed.rates[1].length(), 7);
    EXPECT_EQ(timed.rates[1][7], -107);
    EXPECT_EQ(timed.globals.length(), 2);
    EXPECT_EQ(timed.global_rates[2], -20);
}

TEST(SolutionSet, ElementsResizeInBothBlocks) {
    SolutionSet set(2, 0, true);
    fill(set, 4);
    set.resize_elements(9, 16);
    for (int k = 1; k <= 2; ++k) {
        EXPECT_EQ(set.values[k].length(), 9);
        EXPECT_GE(set.values[k].capacity(), 16);
        EXPECT_EQ(set.values[k][4], 100 * k + 4);
        EXPECT_EQ(set.rates[k].length(), 9);
    }
}

TEST(SolutionSetList, SetsAreNumberedFromOneWithASpareSetZero) {
    SolutionSetList empty;
    empty.create(0);
    EXPECT_EQ(empty.count(), 0);
    EXPECT_EQ(empty.allocated(), 0);
    empty[0].size(1, 0, false, nullptr);   // the spare exists and is released with the list

    SolutionSetList list;
    list.create(3);
    BVector counts(1);
    list.size_all(2, 1, false, &counts, "eigu");
    for (int i = 1; i <= 3; ++i) {
        EXPECT_STREQ(list[i].name, "eigu");
        EXPECT_EQ(list[i].values.length(), 2);
        EXPECT_EQ(list[i].globals.length(), 1);
    }
    EXPECT_EQ(list[0].values.length(), 0);   // the spare is never sized
    list.resize_elements(6, 0);
    EXPECT_EQ(list[3].values[2].length(), 6);
    list.destroy();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.allocated(), 0);

    SolutionSetList initialised;   // only initialised: destroying it clears its fields
    initialised.destroy();
    EXPECT_EQ(initialised.count(), 0);
}

}  // namespace
