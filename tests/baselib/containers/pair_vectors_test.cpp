/*
 * Tests containers that keep pairs in two parallel arrays, an integer index beside a double,
 * integer or byte value, together with their nested tables and a fixed-size ring of integers.
 * Positions count from 1; slot 0 is a spare that must stay zero, and release checks it to detect
 * stray writes. Searches that rely on order need pairs sorted by index, and a caller-held hint
 * carries the last position from one search to the next. Memory tests compare the thread's counter
 * before and after.
 */
#include "baselib/containers/pair_vectors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "baselib/runtime/rt_exception.h"
#include "support/capture.h"

using test_support::ErrorFileCapture;
using test_support::LogCapture;
using test_support::TempFile;

namespace {

int64_t memory() { return find_thread_context(-1)->memory.load(); }

// Pushes the pairs in the order given without sorting, so a row meant for locate, bracket or
// set_sorted must be listed by ascending index.
LDVector make_row(std::initializer_list<std::pair<int, double>> pairs) {
    LDVector v;
    for (auto [i, x] : pairs) v.push(i, x);
    return v;
}

std::vector<std::pair<int, double>> pairs_of(const LDVector& v) {
    std::vector<std::pair<int, double>> out;
    for (int i = 1; i <= v.count(); ++i) out.emplace_back(v.first(i), v.second(i));
    return out;
}

// Serves both the integer and the byte vectors; a byte value is widened to int so that it compares
// as a number.
template <class V>
std::vector<std::pair<int, int>> int_pairs(const V& v) {
    std::vector<std::pair<int, int>> out;
    for (int i = 1; i <= v.count(); ++i) out.emplace_back(v.first(i), v.second(i));
    return out;
}

// Lists the values by rank, from the oldest at rank 1 to the newest at rank count.
std::vector<int> ring(const LClist& list) {
    std::vector<int> out;
    for (int r = 1; r <= list.count(); ++r) out.push_back(list.at_rank(r));
    return out;
}

}  // namespace

TEST(PairVectors, StorageIsChargedForBothArrays) {
    struct Case {
        int64_t ld, ll, lb;
    };
    int64_t before = memory();
    LDVector d;
    LLVector l;
    LBVector b;
    d.create(0, 3);
    l.create(0, 3);
    b.create(0, 3);
    // A capacity of 3 takes 4 slots because of the spare. A slot costs 12 bytes for int and
    // double, 8 for two ints and 5 for int and byte, so the total is 48 + 32 + 20 = 100.
    EXPECT_EQ(memory() - before, 4 * 12 + 4 * 8 + 4 * 5);
    EXPECT_EQ(d.owner(), 0);
    d.xresize(2, 10);
    EXPECT_EQ(d.capacity(), 10);
    EXPECT_EQ(d.count(), 2);
    d.release();
    l.release();
    b.release();
    EXPECT_EQ(memory(), before);
    LDVector none;
    // With capacity 0 not even the spare slot is allocated.
    none.create(0, 0);
    EXPECT_EQ(none.firsts(), nullptr);
    // growth on push: 0 -> 8 -> 18
    for (int i = 1; i <= 9; ++i) none.push(i, i);
    EXPECT_EQ(none.capacity(), 18);
}

TEST(LDVector, SetSortedReplacesOrInsertsInOrder) {
    struct Case {
        int index;
        double value;
        int position;
        std::vector<std::pair<int, double>> after;
    };
    // The starting row holds indexes 2 and 5. The cases replace an existing index, insert between
    // the two, append after the last and insert before the first; the result is the 1-based
    // position of the pair.
    const Case cases[] = {
        {5, 7.0, 2, {{2, 1.0}, {5, 7.0}}},
        {3, 4.0, 2, {{2, 1.0}, {3, 4.0}, {5, 2.0}}},
        {9, 1.5, 3, {{2, 1.0}, {5, 2.0}, {9, 1.5}}},
        {1, 0.5, 1, {{1, 0.5}, {2, 1.0}, {5, 2.0}}},
    };
    for (const auto& c : cases) {
        LDVector v = make_row({{2, 1.0}, {5, 2.0}});
        EXPECT_EQ(v.set_sorted(c.index, c.value), c.position) << c.index;
        EXPECT_EQ(pairs_of(v), c.after) << c.index;
    }
    LDVector empty;
    EXPECT_EQ(empty.set_sorted(4, 1.0), 1);
}

TEST(LDVector, LocateBisectsFarAheadAndWalksNearby) {
    LDVector v;
    for (int i = 1; i <= 20; ++i) v.push(i, i * 0.5);
    // The hint is both input and output. A hit leaves the position found; a miss leaves the last
    // pair with a smaller index, or 0 if there is none.
    int hint = 0;
    EXPECT_TRUE(v.locate(17, hint));
    EXPECT_EQ(hint, 17);
    EXPECT_TRUE(v.locate(18, hint));
    EXPECT_EQ(hint, 18);
    EXPECT_FALSE(v.locate(25, hint));
    EXPECT_EQ(hint, 20);
    EXPECT_FALSE(v.locate(0, hint));
    EXPECT_EQ(hint, 0);
    // A hint past the sought index, or outside the vector, starts again.
    hint = 19;
    EXPECT_TRUE(v.locate(3, hint));
    EXPECT_EQ(hint, 3);
    hint = 40;
    EXPECT_TRUE(v.locate(20, hint));
    EXPECT_EQ(hint, 20);

    LDVector gaps = make_row({{2, 0}, {4, 0}, {6, 0}});
    hint = 0;
    EXPECT_FALSE(gaps.locate(5, hint));
    // Index 5 is absent, so the hint stops at position 2, the pair with index 4.
    EXPECT_EQ(hint, 2);
    LDVector empty;
    EXPECT_FALSE(empty.locate(1, hint));
    EXPECT_EQ(hint, 0);
}

TEST(LDVector, BracketAndHint) {
    LDVector v = make_row({{1, 0}, {3, 0}, {5, 0}, {7, 0}});
    struct Case {
        int index, expected;
    };
    // The result is the position of the pair that starts the enclosing interval, clamped to 1 and
    // count: index 6 lies between 5 and 7 and gives 3, while 0 gives 1 and 9 gives 4.
    const Case cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 2}, {6, 3}, {7, 4}, {9, 4}};
    for (const auto& c : cases) EXPECT_EQ(v.bracket(c.index, 0, 0), c.expected) << c.index;
    int hint = 2;
    EXPECT_EQ(v.bracket_hint(4, &hint), 2);   // within the hinted interval
    EXPECT_EQ(v.bracket_hint(6, &hint), 3);
    EXPECT_EQ(hint, 3);
    // The search must also go backwards: 2 lies before the hinted pair, in the interval from 1 to
    // 3.
    EXPECT_EQ(v.bracket_hint(2, &hint), 1);
    EXPECT_EQ(hint, 1);
    hint = 4;   // no next pair to compare with
    EXPECT_EQ(v.bracket_hint(4, &hint), 2);
    EXPECT_EQ(v.bracket_hint(6, nullptr), 3);
    // Position 0 tells the caller that the vector has no pair to start from.
    EXPECT_EQ(LDVector().bracket(3, 0, 0), 0);
}

TEST(LDVector, ValuesSortsAndSlots) {
    LDVector v = make_row({{4, -3.0}, {2, 4.0}, {0, 1.0}});
    EXPECT_EQ(v.sum(), 2.0);
    EXPECT_EQ(v.sum_abs(), 8.0);
    EXPECT_DOUBLE_EQ(v.norm2(), std::sqrt(26.0));
    EXPECT_EQ(LDVector().norm2(), 0);
    EXPECT_EQ(v.find(2), 2);
    EXPECT_EQ(v.find(7), 0);
    // The pair exists, so its position is returned and the offered 9.0 is ignored.
    EXPECT_EQ(v.find_or_push(2, 9.0), 2);
    EXPECT_EQ(v.second(2), 4.0);
    EXPECT_EQ(v.find_or_push(8, 9.0), 3);   // the free pair (index 0) is reused
    // The free pair has been used up, so this one is appended.
    EXPECT_EQ(v.find_or_push(6, 5.0), 4);
    LVector perm;
    v.sort_index_by_value(perm);
    // The values are now -3, 4, 9 and 5; ascending order visits positions 1, 2, 4, 3. The pairs
    // themselves have not moved.
    EXPECT_EQ(std::vector<int>(perm.begin(), perm.end()), (std::vector<int>{1, 2, 4, 3}));
    v.sort_by_index();
    EXPECT_EQ(pairs_of(v), (std::vector<std::pair<int, double>>{{2, 4.0}, {4, -3.0}, {6, 5.0}, {8, 9.0}}));
    v.sort_by_value();
    EXPECT_EQ(pairs_of(v), (std::vector<std::pair<int, double>>{{4, -3.0}, {2, 4.0}, {6, 5.0}, {8, 9.0}}));
    v.remove_first(2);
    v.negate_values();
    EXPECT_EQ(pairs_of(v), (std::vector<std::pair<int, double>>{{4, 3.0}, {6, -5.0}, {8, -9.0}}));
    LDVector scaled;
    scaled.assign_scaled(v, 2);
    EXPECT_EQ(scaled.second(3), -18.0);
    LDVector moved;
    moved.push(1, 1);
    moved.move_from(v);
    // The pair that moved held before is gone, and v is left without pairs or capacity.
    EXPECT_EQ(moved.count(), 3);
    EXPECT_EQ(v.count(), 0);
    EXPECT_EQ(v.capacity(), 0);
}

TEST(LDVector, AWrittenSpareIsCorruptAndASecondReleaseFrees) {
    LogCapture log;
    ErrorFileCapture err;
    int64_t before = memory();
    struct Case {
        int first;
        double second;
    };
    // Either half of the spare pair counts as a write. NaN has its own case because it does not
    // order as above or below zero.
    const Case cases[] = {{3, 0}, {0, 2.5}, {0, std::numeric_limits<double>::quiet_NaN()}};
    for (const auto& c : cases) {
        LDVector v;
        v.push(1, 1.0);
        v.first(0) = c.first;
        v.second(0) = c.second;
        try {
            v.release();
            ADD_FAILURE() << c.first << " " << c.second;
        } catch (const RTException& e) {
            EXPECT_STREQ(e.message(), "LDVector[0] corrupt!");
        }
        // The first call threw after finding the damage; calling again completes the release, so
        // the error does not leak the arrays.
        v.release();
        EXPECT_EQ(v.firsts(), nullptr);
    }
    EXPECT_EQ(memory(), before);
}

TEST(PairVectors, ZeroStoreChecksRaiseOnReleaseAndLogOnDestruction) {
    LogCapture log;
    ErrorFileCapture err;
    int64_t before = memory();
    {
        LLVector l;
        l.push(1, 2);
        l.second(0) = 0x100;   // a value whose low-order byte is zero is a write too
        try {
            l.release();
            FAIL();
        } catch (const RTException& e) {
            EXPECT_STREQ(e.message(), "LLVector zero store!");
        }
        LBVector b;
        b.push(1, 2);
        b.second(0) = 1;
        try {
            b.release();
            FAIL();
        } catch (const RTException& e) {
            EXPECT_STREQ(e.message(), "LBVector zero store!");
        }
        // This damage is met first by the destructor, which logs it because an exception leaving a
        // destructor would normally end the program. The destructors of l and b likewise free what
        // their throwing releases left behind.
        LDVector2 table;
        table.create(1, 1);
        table[1].push(1, 1.0);
        table[1].first(0) = 5;
    }
    // Every byte charged in the scope is credited again in spite of the damaged spares.
    EXPECT_EQ(memory(), before);
    std::string text = log.text();
    EXPECT_NE(text.find("LLVector zero store!"), std::string::npos);
    EXPECT_NE(text.find("LBVector zero store!"), std::string::npos);
    EXPECT_NE(text.find("LDVector[0] corrupt!"), std::string::npos);
}

TEST(PairVectors, LLAndLBPairOperations) {
    LLVector l;
    l.push(5, 50);
    l.insert_sorted(3, 30);
    l.insert_sorted(7, 70);
    l.insert_sorted(5, 99);   // present: unchanged
    EXPECT_EQ(int_pairs(l), (std::vector<std::pair<int, int>>{{3, 30}, {5, 50}, {7, 70}}));
    EXPECT_EQ(l.find_first(5), 2);
    EXPECT_EQ(l.find_second(70), 3);
    EXPECT_EQ(l.find_pair(5, 50), 2);
    EXPECT_EQ(l.find_pair(5, 70), 0);
    // The pair (5, 50) is already there, so only (1, 10) is added and the count becomes 4. It may
    // break the order, hence the sort that follows.
    l.push_unique(5, 50);
    l.push_unique(1, 10);
    EXPECT_EQ(l.count(), 4);
    l.sort_by_first();
    l.remove_pair(7, 70);
    // Position 9 is past the end of the three remaining pairs, so (8, 80) is appended; position 1
    // inserts in front, and removing position 0 does nothing.
    l.insert_at(9, 8, 80);
    l.insert_at(1, 0, 0);
    l.remove_at(0);
    EXPECT_EQ(int_pairs(l), (std::vector<std::pair<int, int>>{{0, 0}, {1, 10}, {3, 30}, {5, 50}, {8, 80}}));
    LLVector copy;
    copy.assign(l);
    copy.append(l);
    EXPECT_EQ(copy.count(), 10);

    LBVector b;
    EXPECT_EQ(b.find_or_push(4, 2), 1);
    // Both halves must match: (4, 3) is new although index 4 exists, while the repeated (4, 2) is
    // found at position 1.
    EXPECT_EQ(b.find_or_push(4, 3), 2);
    EXPECT_EQ(b.find_or_push(4, 2), 1);
    b.insert_sorted(1, 9);
    EXPECT_EQ(int_pairs(b), (std::vector<std::pair<int, int>>{{1, 9}, {4, 2}, {4, 3}}));
}

TEST(PairVectors, Prints) {
    TempFile out;
    LLVector empty;
    empty.print(out.get(), "none", 3, 4);
    LLVector l;
    l.push(1, 2);
    l.push(3, 4);
    l.push(5, 6);
    // Two pairs go on a line, and each line starts with the position of its first pair, here 1 and
    // then 3.
    l.print(out.get(), "ll", 2, 2);
    LBVector b;
    b.push(7, 255);
    // The byte prints as the unsigned number 255, even though that is wider than the requested 2
    // characters.
    b.print(out.get(), "lb", 2, 4);
    LDVector d = make_row({{3, 1.5}});
    d.print(out.get(), "ld", 4, 4);
    EXPECT_EQ(out.text(),
              "\n        none\n    1 | \n"
              "\n        ll\n    1 |  ( 1  2) ( 3  4)\n    3 |  ( 5  6)\n"
              "\n        lb\n    1 |  ( 7 255)\n"
              "\n        ld\n    1 |  (     3) 1.50\n");
}

TEST(PairVectors, NestedTablesGrowByMovingRecords) {
    LDVector2 rows;
    rows.create(2, 2);
    rows.set_name("rows");
    rows[1].push(4, 1.0);
    int32_t* storage = rows[1].firsts();
    // Twelve rows exceed the capacity of 2, so the records move; the pointer inside row 1 must not
    // change.
    for (int i = 0; i < 10; ++i) rows.push_empty();
    EXPECT_EQ(rows[1].firsts(), storage);
    rows.resize_all(3, 2);
    EXPECT_EQ(rows[3].count(), 2);
    EXPECT_STREQ(rows[3].name(), "rows");
    TempFile out;
    LLVector2 pairs;
    pairs.create(2, 0);
    pairs[2].push(1, 1);
    pairs.print(out.get(), "p", 1, 4);
    // An empty row still prints its heading and the first position label.
    EXPECT_EQ(out.text(), "\n        p[1]\n    1 | \n\n        p[2]\n    1 |  (1 1)\n");
}

TEST(LClist, KeepsTheMostRecentValues) {
    LClist list;
    list.create(3);
    list.push3(1, 2, 3);
    // The ring is full, so 4 overwrites the oldest value, 1, and the count stays 3.
    list.push(4);
    EXPECT_EQ(ring(list), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(list.count(), 3);
    // find returns a rank, not a storage slot: in 2, 3, 4 the value 3 has rank 2.
    EXPECT_EQ(list.find(3), 2);
    EXPECT_EQ(list.find(1), 0);
    TempFile out;
    list.print(out.get(), "ring", 2);
    EXPECT_EQ(out.text(), "\n        ring\n 2 3 4");
    EXPECT_EQ(list.pop_newest(), 4);
    EXPECT_EQ(list.pop_oldest(), 2);
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(list.pop_oldest(), 3);
    EXPECT_EQ(list.count(), 0);
    // An empty ring yields 0, so a caller that may have stored 0 must look at count first.
    EXPECT_EQ(list.pop_newest(), 0);

    LClist one;
    one.create(1);
    one.push2(5, 6);
    EXPECT_EQ(ring(one), (std::vector<int>{6}));
    list.push2(7, 8);
    // Appending the ring to itself runs through 7, 8, 7, 8, of which capacity 3 keeps the last
    // three. The old values must be read before the wrap overwrites them.
    list.append(list);
    EXPECT_EQ(ring(list), (std::vector<int>{8, 7, 8}));
    list.reset(3);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.capacity(), 3);
}

TEST(LClist, PushWithoutStorageTraps) {
    LogCapture log;
    ErrorFileCapture err;
    LClist list;
    // Capacity 0 leaves no slot to overwrite, so push must raise instead of writing.
    list.create(0);
    try {
        list.push(1);
        FAIL();
    } catch (const RTException& e) {
        EXPECT_STREQ(e.message(), "Illegal LClist Not Allocated");
    }
}
