/*
 * Exercises vectors whose elements are vectors themselves, following who holds which storage while
 * the outer array is created, grown, hidden, copied and released. Elements count from 1, and a
 * spare record 0 lies in front of them. The outer array holds records that point to separately
 * allocated element storage, so the tests compare both contents and pointers. Accounting is
 * checked as a difference of the thread's memory counter.
 */
#include <gtest/gtest.h>

#include "baselib/containers/integer_vectors.h"
#include "support/capture.h"

using test_support::ErrorFileCapture;
using test_support::LogCapture;
using test_support::TempFile;

namespace {
int64_t memory() { return find_thread_context(-1)->memory.load(); }
}  // namespace

TEST(NestedVector, CreateGivesEmptyElementRecords) {
    LVector2 table;
    table.create(3, 5);
    EXPECT_EQ(table.length(), 3);
    EXPECT_EQ(table.capacity(), 5);
    // Runs from 0 through the capacity, so the spare record and the hidden records 4 and 5 must be
    // empty as well.
    for (int i = 0; i <= 5; ++i) EXPECT_EQ(table[i].data(), nullptr);
    EXPECT_EQ(table.name(), nullptr);
}

TEST(NestedVector, GrowingMovesRecordsNotTheirStorage) {
    LVector2 table;
    for (int i = 1; i <= 8; ++i) table[table.push_empty()].push(i);
    EXPECT_EQ(table.capacity(), 8);
    const int* before = table[3].data();
    // The ninth element does not fit in 8, so the outer array is reallocated while the inner
    // pointer of element 3 must survive.
    table.push_empty();
    EXPECT_EQ(table.capacity(), 18);
    EXPECT_EQ(table[3].data(), before);
    EXPECT_EQ(table[3][1], 3);
}

TEST(NestedVector, HiddenElementsKeepTheirContents) {
    LVector2 table;
    for (int i = 1; i <= 4; ++i) table[table.push_empty()].push(10 * i);
    // Lowers the length without releasing records 3 and 4, which is why the next push_empty brings
    // 30 back.
    table.Resize(2, 0);
    EXPECT_EQ(table.push_empty(), 3);
    EXPECT_EQ(table[3][1], 30);
    table.clear_all();
    EXPECT_EQ(table[3].length(), 0);
    EXPECT_NE(table[3].data(), nullptr);
}

TEST(NestedVector, ReleaseCreditsElementsAndTheOuterArray) {
    int64_t before = memory();
    {
        LVector2 table;
        table.create(3, 3);
        table[2].create(4, 4);
        EXPECT_EQ(memory() - before, LVector2::record_bytes(3) + LVector::storage_bytes(4));
        table.Release(true);
    }
    EXPECT_EQ(memory(), before);
}

TEST(NestedVector, ShapesAndCopies) {
    LVector2 a;
    a.create(2, 2);
    a[1].push2(1, 2);
    a[2].push(3);
    LVector2 b;
    b.create_like(a);
    // create_like takes the lengths of a but leaves zeros, not the values.
    EXPECT_EQ(b[1].length(), 2);
    EXPECT_EQ(b[1][1], 0);
    EXPECT_EQ(b[2].length(), 1);
    b.assign(a);
    EXPECT_EQ(b[1][2], 2);
    b.add_all(a);
    EXPECT_EQ(b[1][2], 4);
    LVector2 c;
    c.set_sum_all(a, b);
    // b[2][1] was doubled to 6 by add_all, so the sum is 3 + 6 = 9.
    EXPECT_EQ(c[2][1], 9);
    LVector2 d;
    d.set_name("cells");
    d.resize_all(3, 2);
    EXPECT_EQ(d.length(), 3);
    EXPECT_EQ(d[3].length(), 2);
    EXPECT_STREQ(d[3].name(), "cells");
    LVector3 deep;
    deep.resize_all(2, 4);
    EXPECT_EQ(deep[2].length(), 4);
    EXPECT_EQ(deep[2].owner(), 0);   // its own Resize made the storage here
}

TEST(NestedVector, CombiningUnequalOperandsIsALengthError) {
    LogCapture log;
    ErrorFileCapture err;
    LVector2 a, b, c;
    a.create(3, 3);
    b.create(2, 2);
    EXPECT_THROW(c.set_sum_all(a, b), RTException);
    EXPECT_THROW(a.add_all(b), RTException);
}

TEST(NestedVector, Prints) {
    LVector2 t;
    t.create(5, 5);
    t[1].push2(1, 2);
    t[5].push(7);
    TempFile file;
    t.print_rows(file.get(), "nodes", 2, 4);
    EXPECT_EQ(file.text(), "nodes(5)\nnodes[1] 1 2\n...\nnodes[5] 7\n");
    TempFile named;
    BStringVector labels;
    labels.push_text("first");
    t.Resize(2, 0);
    t.print_rows_named(named.get(), "n", labels, 2, 4);
    // There is one label for two rows; the second row is empty and prints as a blank line.
    EXPECT_EQ(named.text(), "n(2)\nfirst 1 2\n\n");
    TempFile name;
    t.print_name(name.get(), "t", "\n");
    EXPECT_EQ(test_support::mask_addresses(name.text()), "t LVector2(2,5,%p)\n");
}
