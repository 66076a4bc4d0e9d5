/*
 * Checks the integer vector family: storage growth and its per-thread memory accounting, reference
 * views, editing, arithmetic, sorting, searching and printing. Positions run from 1, and searches
 * return 0 for "not found". Storage holds one more element than the capacity, which is why the
 * expected byte counts are (capacity + 1) times the element size. Views share another vector's
 * storage, so they may write elements but not resize or release, and the tests detach them with
 * clear_view when done. Contents are compared through a copy into std::vector.
 */
#include "baselib/containers/integer_vectors.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "baselib/runtime/rt_exception.h"
#include "support/capture.h"

using test_support::ErrorFileCapture;
using test_support::LogCapture;
using test_support::mask_addresses;
using test_support::TempFile;

namespace {

LVector make(std::initializer_list<int> values) {
    LVector v;
    for (int x : values) v.push(x);
    return v;
}

// Copies just the current length, so reserved capacity and entry 0 do not take part in
// comparisons.
std::vector<int> values(const LVector& v) { return std::vector<int>(v.begin(), v.end()); }

// Bytes currently charged to the calling thread; tests compare differences, since earlier
// allocations may already be counted.
int64_t memory() { return find_thread_context(-1)->memory.load(); }

}  // namespace

TEST(VectorRecord, CreateChargesAndReleaseCreditsTheCallingThread) {
    int64_t before = memory();
    LVector v;
    v.create(3, 10);
    EXPECT_EQ(v.length(), 3);
    EXPECT_EQ(v.capacity(), 10);
    // Entry 0 and the reserve beyond length 3 are zeroed too, 11 ints in total, hence the 44 bytes
    // below.
    for (int i = 0; i <= 10; ++i) EXPECT_EQ(v.data()[i], 0) << i;
    EXPECT_EQ(memory() - before, 44);
    EXPECT_EQ(v.owner(), 0);
    v.release();
    EXPECT_EQ(memory(), before);
    EXPECT_EQ(v.data(), nullptr);
    LVector empty;
    // Releasing a vector without storage must not credit anything.
    empty.release();
    EXPECT_EQ(memory(), before);
}

TEST(VectorRecord, PushGrowsByAQuarterPlusEightAndResizeExactly) {
    LVector v;
    std::vector<int> capacities;
    for (int i = 1; i <= 20; ++i) {
        v.push(i);
        if (capacities.empty() || capacities.back() != v.capacity()) capacities.push_back(v.capacity());
    }
    // Each growth adds a quarter of the old capacity, rounded down, plus 8: 0 gives 8, 8 + 2 + 8 =
    // 18, and 18 + 4 + 8 = 30.
    EXPECT_EQ(capacities, (std::vector<int>{8, 18, 30}));
    EXPECT_EQ(v.length(), 20);
    LVector w(10);
    for (int i = 1; i <= 10; ++i) w[i] = i;
    // Shrinking changes the length alone. Elements 6 to 8 reappear with their old values when the
    // length grows again, so callers cannot expect zeros there.
    w.resize(5, 0);
    w.resize(8, 0);
    EXPECT_EQ(w[6], 6);
    EXPECT_EQ(w[8], 8);
    w.resize(10, 0);
    EXPECT_EQ(w.capacity(), 10);
    // An explicit resize past the capacity allocates exactly the requested size, without the
    // reserve that push adds, and zeroes the new element.
    w.resize(11, 0);
    EXPECT_EQ(w.capacity(), 11);
    EXPECT_EQ(w[11], 0);
    EXPECT_EQ(w[10], 10);
}

TEST(VectorRecord, SizesBeyondTheCapacityFieldRaiseLengthErrors) {
    LogCapture log;
    ErrorFileCapture err;
    LVector v;
    EXPECT_THROW(v.create(1 << 27, 0), RTException);
    EXPECT_THROW(v.resize(-1, 0), RTException);
    // Refused sizes leave the vector as it was, without storage.
    EXPECT_EQ(v.capacity(), 0);
}

TEST(VectorRecord, ReferenceViewsRefuseResizeAndRelease) {
    LogCapture log;
    ErrorFileCapture err;
    LVector whole = make({1, 2, 3, 4, 5});
    LVector view;
    // Starts at element 2 and spans three elements, so view[1] is whole[2] and view[3] is
    // whole[4].
    view.make_view(whole, 2, 3);
    EXPECT_EQ(view[1], 2);
    EXPECT_EQ(view[3], 4);
    try {
        view.resize(2, 0);
        FAIL() << "resize of a view succeeded";
    } catch (const RTException& e) {
        EXPECT_STREQ(e.message(), "Illegal LVector Reference Resize");
    }
    // The log records the requested length and reserve, then the old length, capacity and address.
    // A view's capacity equals its length here, so it has no room of its own to grow into.
    EXPECT_NE(mask_addresses(log.text()).find("RESIZE %p (2,0) was (3,3,%p) REF=1\n"), std::string::npos)
        << log.text();
    try {
        view.release();
        FAIL() << "release of a view succeeded";
    } catch (const RTException& e) {
        EXPECT_STREQ(e.message(), "Illegal LVector Reference Release");
    }
    TempFile file;
    view.print_name(file.get(), "v", "\n");
    whole.print_name(file.get(), "w", "\n");
    EXPECT_EQ(mask_addresses(file.text()), "v/Ref/(3,3,%p)\nw(5,8,%p)\n");
    view.clear_view();
}

TEST(VectorRecord, PushIntoAViewWritesTheViewedStorageUntilFull) {
    LogCapture log;
    ErrorFileCapture err;
    LVector whole = make({1, 2, 3, 4});
    LVector view;
    // Length and capacity are both 3, although whole has a fourth element behind them.
    view.make_view(whole, 1, 3);
    EXPECT_THROW(view.resize(0, 0), RTException);   // refused even within room
    // Popping shortens the view only, which makes room for one push into the shared element 3.
    EXPECT_EQ(view.pop(), 3);
    view.push(30);
    EXPECT_EQ(whole[3], 30);
    // The view is full again; growing would mean replacing storage it does not own, and writing on
    // would overwrite whole[4].
    EXPECT_THROW(view.push(40), RTException);
    EXPECT_EQ(whole[4], 4);
    view.clear_view();
}

TEST(VectorRecord, MoveFromCarriesTheViewFlag) {
    LogCapture log;
    ErrorFileCapture err;
    LVector whole = make({1, 2, 3});
    LVector view, target(0, "target");
    view.make_view(whole, 2, 2);
    // The view flag must travel with the pointer, otherwise target would later treat whole's
    // storage as its own. The source ends up empty and the target keeps its own name.
    target.move_from(view);
    EXPECT_TRUE(target.is_ref());
    EXPECT_EQ(target[1], 2);
    EXPECT_FALSE(view.is_ref());
    EXPECT_EQ(view.capacity(), 0);
    EXPECT_STREQ(target.name(), "target");
    LVector other = make({9});
    // A target that is itself a view refuses the move.
    EXPECT_THROW(target.move_from(other), RTException);
    target.clear_view();
}

TEST(VectorRecord, StorageIsChargedToTheThreadThatGrowsIt) {
    LogCapture log;
    int slot = take_thread_slot(nullptr, stdout, stdout);
    // Slot 0 belongs to the main thread, so a usable worker slot is positive; without one the rest
    // of the test has no meaning.
    ASSERT_GT(slot, 0);
    int64_t main_before = memory();
    LVector v;
    v.create(3, 3);   // 16 bytes on the main thread
    // With the check on, a resize by a thread other than the owner is logged, which the search in
    // the log below relies on.
    set_thread_check(true, false);
    std::thread worker([&] {
        // Has to run on the worker itself, before the resize, so that the charges land in its slot
        // and not in another thread's.
        record_thread_id(slot);
        v.resize(7, 0);   // 32 bytes charged here, 16 credited here
    });
    worker.join();
    set_thread_check(false, false);
    // Ownership moves to the thread that grew the storage. The main thread keeps its original 16
    // bytes on its count, while the worker's shows 32 - 16 = 16, so a single count need not match
    // what its thread still holds.
    EXPECT_EQ(v.owner(), slot);
    EXPECT_EQ(memory() - main_before, 16);
    EXPECT_EQ(thread_context_at(slot)->memory.load(), 16);
    EXPECT_NE(log.text().find(") in LVector::resize\n"), std::string::npos) << log.text();
    v.release();
    release_thread_slot(slot);
}

TEST(VectorRecord, AddingAndRemoving) {
    LVector v = make({4, 5});
    v.insert_at(1, 3);
    EXPECT_EQ(values(v), (std::vector<int>{3, 4, 5}));
    // One past the length is a valid position and appends.
    v.insert_at(4, 6);
    EXPECT_EQ(values(v), (std::vector<int>{3, 4, 5, 6}));
    v.insert_at(3, 9);
    EXPECT_EQ(values(v), (std::vector<int>{3, 4, 9, 5, 6}));
    v.remove_value(9);
    // Removing a value that does not occur changes nothing.
    v.remove_value(42);
    EXPECT_EQ(values(v), (std::vector<int>{3, 4, 5, 6}));
    // The argument is a value, not a position. The last element, 6, fills the gap, so the order is
    // not kept.
    v.remove_swap(3);
    EXPECT_EQ(values(v), (std::vector<int>{6, 4, 5}));
    // Returns the position found, or the position of the newly pushed element.
    EXPECT_EQ(v.find_or_push(4), 2);
    EXPECT_EQ(v.find_or_push(8), 4);
    EXPECT_EQ(v.push_nonzero(0), 0);
    // Drops what precedes position 2, so {6, 4, 5, 8} becomes {4, 5, 8}.
    v.keep_from(2);
    EXPECT_EQ(values(v), (std::vector<int>{4, 5, 8}));
    EXPECT_EQ(v.pop_front(), 4);
    EXPECT_EQ(v.pop(), 8);
    EXPECT_EQ(v.pop(), 5);
    // An empty vector pops 0, which a caller cannot tell from a stored 0 without checking the
    // length first.
    EXPECT_EQ(v.pop(), 0);
    EXPECT_EQ(v.pop_front(), 0);
    EXPECT_EQ(v.length(), 0);
    LVector z = make({0, 1, 0, 2, 0});
    z.remove_zeros();
    EXPECT_EQ(values(z), (std::vector<int>{1, 2}));
    EXPECT_EQ(z.find(7), 0);
    LVector signs = make({-3, 4});
    // Magnitudes are compared, so the sign of either side is ignored.
    EXPECT_EQ(signs.find_abs(3), 1);
    EXPECT_EQ(signs.find_abs(-4), 2);
    // The source length has to be fixed before the target grows, or the copy would run on into its
    // own output.
    z.append(z);
    EXPECT_EQ(values(z), (std::vector<int>{1, 2, 1, 2}));
}

TEST(VectorRecord, AssignCopiesAndKeepsNames) {
    LVector a(0, "a"), b(0, "b");
    a.push3(1, 2, 3);
    b.assign(a);
    EXPECT_EQ(values(b), (std::vector<int>{1, 2, 3}));
    EXPECT_STREQ(b.name(), "b");
    const int raw[] = {7, 8};
    b.assign_array(raw, 2);
    EXPECT_EQ(values(b), (std::vector<int>{7, 8}));
    b.fill(5);
    EXPECT_EQ(values(b), (std::vector<int>{5, 5}));
}

TEST(VectorRecord, Prints) {
    LVector v;
    for (int i = 1; i <= 12; ++i) v.push(i);
    TempFile file;
    // Field width 3, five values a row; each row is labelled with the position of its first
    // element.
    v.print(file.get(), "cells", 3, 5);
    EXPECT_EQ(file.text(),
              "\n        cells\n"
              "    1 |   1  2  3  4  5\n"
              "    6 |   6  7  8  9 10\n"
              "   11 |  11 12\n");
    TempFile rows;
    LVector short_one = make({1, 2, 3});
    short_one.print_row(rows.get(), "nd", 2, 2);
    short_one.print_hex(rows.get(), "h", 3, 5);
    LVector().print_row(rows.get(), "none", 2, 2);
    short_one.print_range(rows.get(), 2, 3, "r", 2, 1);
    short_one.print_plain(rows.get(), 2, 2);
    EXPECT_EQ(rows.text(),
              "nd 1 2\n  |  3\n"
              "h  1h  2h  3h\n"
              "none\n"
              "\n        r\n    2 |  2\n    3 |  3\n"
              " 1 2\n 3\n");
}

TEST(ScalarVector, ArithmeticWrapsAndChecksOperandLengths) {
    LogCapture log;
    ErrorFileCapture err;
    LVector a = make({1, 2, 3}), b = make({10, 20, 30});
    // Step by step: the sum {11, 22, 33}, doubled {22, 44, 66}, less one {21, 43, 65}.
    a.add(b).scale(2).subtract_const(1);
    EXPECT_EQ(values(a), (std::vector<int>{21, 43, 65}));
    a.const_minus(0).negate();
    EXPECT_EQ(values(a), (std::vector<int>{21, 43, 65}));
    LVector big = make({2147483647});
    big.add_const(1);
    // Overflow wraps to the smallest int. It is written as a difference because 2147483648 does
    // not fit an int.
    EXPECT_EQ(big[1], -2147483647 - 1);
    LVector shorter = make({1});
    EXPECT_THROW(a.add(shorter), RTException);
    LVector c;
    c.set_sum(b, b);
    EXPECT_EQ(values(c), (std::vector<int>{20, 40, 60}));
    EXPECT_THROW(c.set_diff(b, shorter), RTException);
    IVector i16;
    i16.push(32767);
    i16.add_const(1);
    EXPECT_EQ(i16[1], -32768);
}

TEST(ScalarVector, UnsignedAndWideFamilies) {
    UVector u;
    // Read as signed, 4000000000 would be negative: it would sort first and abs_values would alter
    // it.
    u.push3(4000000000u, 1u, 7u);
    u.sort();
    EXPECT_EQ(u[3], 4000000000u);
    u.abs_values();
    EXPECT_EQ(u[3], 4000000000u);
    L64Vector w;
    w.push(5000000000LL);
    TempFile file;
    // Ten digits in a field of 11 leave the single blank after the name.
    w.print_row(file.get(), "w", 11, 4);
    EXPECT_EQ(file.text(), "w 5000000000\n");
    LVector s = make({0x01020304});
    LVector swapped;
    swapped.assign_swapped(s);
    EXPECT_EQ(swapped[1], 0x04030201);
}

TEST(ScalarVector, SortsAndIndexSorts) {
    LVector v = make({3, 1, 2});
    LVector index;
    v.sort_index(index);
    // The index lists positions in ascending order of value: v[2] = 1, v[3] = 2, v[1] = 3.
    EXPECT_EQ(values(index), (std::vector<int>{2, 3, 1}));
    LVector none;
    // The index still holds three entries from the previous sort; an empty vector must clear them.
    none.sort_index(index);
    EXPECT_EQ(index.length(), 0);
    LVector ties = make({1, 1}), keys = make({5, 4});
    // Equal values are ordered by the second key, so position 2 with key 4 comes before position 1
    // with key 5.
    ties.sort_index2(index, keys);
    EXPECT_EQ(values(index), (std::vector<int>{2, 1}));
    LVector many = make({5, 3, 9, 1, 3, 7, 2, 8, 6, 4});
    many.sort_index(index);
    // The value 3 occurs twice and either order of its positions is acceptable, so only the
    // ordering is checked.
    for (int i = 1; i < many.length(); ++i) EXPECT_LE(many[index[i]], many[index[i + 1]]);
    LVector companion = make({50, 30, 90});
    LVector sorted = make({5, 3, 9});
    sorted.sort_with(companion);
    EXPECT_EQ(values(companion), (std::vector<int>{30, 50, 90}));
    int lo = 100, hi = -100;
    many.min_max(lo, hi);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 9);
}

TEST(ScalarVector, SortedSetsAndIntersection) {
    LVector v = make({1, 2, 4});
    v.insert_sorted(3);
    EXPECT_EQ(values(v), (std::vector<int>{1, 2, 3, 4}));
    // A value already present is not inserted again.
    v.insert_sorted(2);
    EXPECT_EQ(v.length(), 4);
    LVector e;
    e.insert_sorted(3);
    EXPECT_EQ(values(e), (std::vector<int>{3}));
    LVector a = make({1, 0, 2, 1}), b = make({2, 1}), out;
    // Common values appear once each, in the order of the first operand, although a holds 1 twice.
    EXPECT_EQ(out.intersect(a, b), 2);
    EXPECT_EQ(values(out), (std::vector<int>{1, 2}));
}

TEST(ScalarVector, BracketFindsTheInterval) {
    LogCapture log;
    ErrorFileCapture err;
    LVector v = make({1, 2, 3, 4});
    struct Case { int x; int expected; };
    const Case cases[] = {{2, 2}, {0, 1}, {1, 1}, {4, 3}, {9, 3}, {3, 3}};
    // The result i satisfies v[i] <= x < v[i + 1], clamped to 1 below the range and to length - 1
    // from the last value up. So 3 gives 3, and both 4 and 9 give 3 as well.
    for (const auto& c : cases) EXPECT_EQ(v.bracket(c.x, 0, 0), c.expected) << c.x;
    int hint = 2;
    EXPECT_EQ(v.bracket_hint(2, &hint), 2);
    EXPECT_EQ(hint, 2);
    // The hint is read and written back, letting a following search start from the last interval.
    // Passing null is allowed.
    EXPECT_EQ(v.bracket_hint(4, &hint), 3);
    EXPECT_EQ(hint, 3);
    EXPECT_EQ(v.bracket_hint(1, nullptr), 1);
    LVector one = make({5});
    // A single element forms no interval, so there is no index to return.
    EXPECT_THROW(one.bracket(5, 0, 0), RTException);
}

TEST(ScalarVector, FillStepsEndsExactly) {
    LVector v = make({9, 9, 9, 9, 9, 9});
    // Steps give 1, 3, 5; the next, 7, would pass the end, so 6 closes the list. Where a step
    // lands on the end, as with 0, 5, 10, it is not repeated.
    v.fill_steps(1, 2, 6);
    EXPECT_EQ(values(v), (std::vector<int>{1, 3, 5, 6}));
    v.fill_steps(0, 5, 10);
    EXPECT_EQ(values(v), (std::vector<int>{0, 5, 10}));
    // A zero step could never reach the end, so just the end value is stored.
    v.fill_steps(3, 0, 7);
    EXPECT_EQ(values(v), (std::vector<int>{7}));
    v.fill_steps(5, 1, 0);   // a step pointing away from the end
    EXPECT_EQ(values(v), (std::vector<int>{0}));
}

TEST(ScalarVector, Equal) {
    EXPECT_EQ(LVector().equal(LVector()), 1);
    EXPECT_EQ(make({1, 2}).equal(make({1, 2, 3})), 0);
    EXPECT_EQ(make({1, 2}).equal(make({1, 2})), 1);
}

TEST(IVector, PrintsDegreeOfFreedomCodes) {
    IVector codes;
    // The low three bits select the letter (1 prints N, 4 prints C), and the fields starting at
    // bits 3, 6 and 8 print as the three numbers. Bit 0x400 adds the trailing A.
    codes.push(static_cast<int16_t>(1 | (2 << 3) | (1 << 6) | (2 << 8)));
    codes.push(static_cast<int16_t>(4 | 0x400));
    TempFile file;
    codes.print_codes(file.get(), "dofs", 4);
    EXPECT_EQ(file.text(), "\n        dofs\n    1 | (N2,s1,o2) (C0,s0,o0)A\n");
}
