/*
 * Exercises PVector, a growable list of untyped pointers counted from 1, and PVector2, a table of
 * such lists. The pointers come from a small static array and are compared only by identity.
 * Storage position 0 is a spare that has to stay null, and releasing the storage checks it.
 * Printed text goes to a temporary file and is compared with its addresses masked, since they
 * differ between runs.
 */
#include "baselib/containers/pointer_vector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "baselib/runtime/rt_exception.h"
#include "support/capture.h"

using test_support::ErrorFileCapture;
using test_support::LogCapture;
using test_support::mask_addresses;
using test_support::TempFile;

namespace {

int objects[8];
void* P = &objects[0];
void* Q = &objects[1];
void* R = &objects[2];

std::vector<void*> pointers(const PVector& v) {
    std::vector<void*> out;
    for (int i = 1; i <= v.count(); ++i) out.push_back(v[i]);
    return out;
}

int64_t memory() { return find_thread_context(-1)->memory.load(); }

}  // namespace

TEST(PVector, StorageIsUnchargedAndGrowsByTheRule) {
    int64_t before = memory();
    PVector v;
    v.create(0, 0);
    EXPECT_EQ(v.data(), nullptr);
    // Nothing has been allocated yet, so this release must be harmless and leave the vector usable
    // for the pushes below.
    v.release();
    for (int i = 0; i < 8; ++i) v.push(P);
    EXPECT_EQ(v.capacity(), 8);
    v.push(Q);
    EXPECT_EQ(v.capacity(), 18);
    EXPECT_EQ(memory(), before);
    EXPECT_EQ(v.data()[0], nullptr);
}

TEST(PVector, SearchesReportAbsenceWithMinusOne) {
    PVector v;
    v.push(P);
    v.push(nullptr);
    v.push(Q);
    EXPECT_EQ(v.find(Q), 3);
    EXPECT_EQ(v.find(R), -1);
    // Null is stored at position 2, yet the answer is 0: null is never looked up or added.
    EXPECT_EQ(v.find_or_push(nullptr), 0);
    EXPECT_EQ(v.find_or_push(Q), 3);
    EXPECT_EQ(v.find_or_push(R), 2);   // the first null position takes it
    EXPECT_EQ(v.find_or_push(&objects[3]), 4);
    // The return value is the position found. Q and the fourth object then each move down by one.
    EXPECT_EQ(v.remove(R), 2);
    EXPECT_EQ(pointers(v), (std::vector<void*>{P, Q, &objects[3]}));
    EXPECT_EQ(v.data()[4], nullptr);   // the vacated last position
    EXPECT_EQ(v.remove(R), -1);
    EXPECT_EQ(v.remove_at(0), -1);
    EXPECT_EQ(v.remove_at(4), -1);
    // Here the return value is the count that remains, 2, not the position.
    EXPECT_EQ(v.remove_at(1), 2);
    EXPECT_EQ(v.pop(), &objects[3]);
    EXPECT_EQ(v.pop(), Q);
    EXPECT_EQ(v.pop(), nullptr);
    EXPECT_EQ(v.count(), 0);
}

TEST(PVector, CopiesAndNestedTables) {
    PVector a;
    a.push(P);
    a.push(Q);
    PVector b;
    b.assign(a);
    b.fill(R);
    EXPECT_EQ(pointers(b), (std::vector<void*>{R, R}));
    PVector2 table;
    table.create(2, 0);
    table.set_name("lists");
    table[1].push(P);
    table.push_copy(a);
    table.fill_all(Q);
    // The copy of a became list 3. fill_all overwrites existing elements only, so it holds two Qs
    // and list 1 holds one.
    EXPECT_EQ(pointers(table[3]), (std::vector<void*>{Q, Q}));
    EXPECT_EQ(pointers(table[1]), (std::vector<void*>{Q}));
    table.resize_all(3, 1);
    EXPECT_STREQ(table[2].name(), "lists");
    table.clear_all();
    EXPECT_EQ(table[3].count(), 0);
    EXPECT_GE(table[3].capacity(), 2);
}

TEST(PVector, Prints) {
    TempFile out;
    PVector v;
    v.print(out.get(), "none", 4);
    v.print_row(out.get(), "t[1]", 4);   // nothing for an element title
    v.print_row(out.get(), "", 4);
    v.print_row(out.get(), "list", 4);
    v.push(P);
    v.push(Q);
    v.push(R);
    v.print(out.get(), "all", 2);
    // With 2 pointers to a row, the third starts a second row.
    v.print_row(out.get(), "row", 2);
    EXPECT_EQ(mask_addresses(out.text()),
              "\n        none\n    1 | \nlist\n"
              "\n        all\n    1 | %p %p \n    3 | %p \n"
              "row%p %p \n   | %p \n");
}

TEST(PVector, AWrittenSpareIsRefusedAndLoggedAtDestruction) {
    LogCapture log;
    ErrorFileCapture err;
    {
        PVector v;
        v.push(P);
        // An aligned pointer's low-order byte is zero; the write must still be seen.
        v.data()[0] = reinterpret_cast<void*>(uintptr_t{0x1000});
        try {
            v.release();
            FAIL();
        } catch (const RTException& e) {
            EXPECT_STREQ(e.message(), "PVector zero store!");
        }
        // The refused release keeps the storage, so the destructor meets the same written spare
        // again and must not let an exception out.
        EXPECT_NE(v.data(), nullptr);
    }
    EXPECT_NE(log.text().find("PVector zero store!"), std::string::npos);
}
