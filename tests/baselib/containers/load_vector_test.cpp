/*
 * Checks a list that records pairs of target address and typed value, then writes the values to
 * their targets in one pass. Each push adds an entry, and store_all replays them in recording
 * order without consuming them. The storage has a spare entry 0 whose target must stay null;
 * release examines it to detect writes before the first element. The memory checks count that
 * spare entry, at 24 bytes per entry.
 */
#include "baselib/containers/load_vector.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "support/capture.h"

using test_support::ErrorFileCapture;
using test_support::LogCapture;
using test_support::mask_addresses;
using test_support::TempFile;

namespace {
int64_t memory() { return find_thread_context(-1)->memory.load(); }

// The settings a descriptor's selectors write into.
struct Settings {
    char flag = 0;
    int16_t count16 = 0;
    int32_t count = 0;
    unsigned char byte = 0;
    double limit = 0;
};
}  // namespace

TEST(LoadVector, StoresEveryKindInRecordingOrder) {
    Settings s;
    LoadVector v;
    EXPECT_EQ(v.push_int(&s.count, 7), 1);
    v.push_double(&s.limit, 0.5);
    // Only the low byte fits a char, so 0x41 is stored.
    v.push_char(&s.flag, 0x141);
    v.push_short(&s.count16, -2);
    v.push_byte(&s.byte, 200);
    v.push_int(&s.count, 9);   // a later store to one target wins
    EXPECT_EQ(v.length(), 6);
    v.store_all();
    EXPECT_EQ(s.count, 9);
    EXPECT_EQ(s.limit, 0.5);
    EXPECT_EQ(s.flag, 0x41);
    EXPECT_EQ(s.count16, -2);
    EXPECT_EQ(s.byte, 200);
    s.count = 0;
    v.store_all();   // the entries stay and apply again
    EXPECT_EQ(s.count, 9);

    LoadVector copy;
    // Copied entries keep the original addresses, so both lists write into the same Settings.
    copy.assign(v);
    EXPECT_EQ(copy.length(), 6);
    EXPECT_EQ(copy[2].target, &s.limit);
}

TEST(LoadVector, UnknownKindsAreSkipped) {
    int32_t target = 5;
    LoadVector v;
    // Kind 9 matches no known type: the entry is kept and printed with its address alone, and
    // nothing is stored.
    v.push_entry(&target, 9);
    v.store_all();
    EXPECT_EQ(target, 5);
    TempFile out;
    v.print(out.get(), "loads");
    EXPECT_EQ(mask_addresses(out.text()), "\n        loads\n    1 | %p \n");
}

TEST(LoadVector, CreateOfNothingStillHoldsTheSpareEntry) {
    int64_t before = memory();
    LoadVector v;
    v.Create(0, 0);
    EXPECT_NE(v.data(), nullptr);
    EXPECT_EQ(v.capacity(), 0);
    EXPECT_EQ(memory() - before, 24);
    // Growing from there must not lose the spare entry's storage.
    int target = 0;
    v.push_int(&target, 1);
    EXPECT_EQ(v.capacity(), 8);
    // Capacity 8 plus the spare entry makes 9 entries; the first 24 bytes must have been credited
    // back.
    EXPECT_EQ(memory() - before, 9 * 24);
    v.release();
    EXPECT_EQ(memory(), before);
    EXPECT_EQ(v.data(), nullptr);
}

TEST(LoadVector, PrintsTheValueOfEachKind) {
    uint16_t a = 0;
    int32_t b = 0;
    double c = 0;
    LoadVector v;
    // Prints as 65535 and not as -1, so the value is not narrowed to a signed short.
    v.push_short(&a, 65535);
    v.push_int(&b, -3);
    v.push_double(&c, 2.5);
    TempFile out;
    v.print(out.get(), "T");
    EXPECT_EQ(mask_addresses(out.text()),
              "\n        T\n    1 | %p    65535 \n    2 | %p       -3 \n    3 | %p      2.5 \n");
}

TEST(LoadVector, AWrittenSpareEntryIsRefused) {
    LogCapture log;
    ErrorFileCapture err;
    static char anchor[4];
    // Taken outside the inner block, so the final comparison runs after the destructor.
    int64_t before = memory();
    {
        LoadVector v;
        int target = 0;
        v.push_int(&target, 1);
        // A non-null target in entry 0 stands for a stray write before the first element.
        v[0].target = &anchor[1];
        try {
            v.release();
            FAIL() << "the write into entry 0 went unnoticed";
        } catch (const RTException& e) {
            EXPECT_STREQ(e.message(), "LoadVector zero store!");
        }
        EXPECT_NE(v.data(), nullptr);   // the storage is kept
        // A pointer whose low-order byte is zero is still a write.
        v[0].target = reinterpret_cast<void*>(uintptr_t{0x1000});
        // Looking at one byte of the pointer would miss this value; the whole address has to be
        // compared with null.
        EXPECT_THROW(v.release(), RTException);
        // The destructor logs the write and frees the storage.
    }
    EXPECT_EQ(memory(), before);
    EXPECT_NE(log.text().find("LoadVector zero store!"), std::string::npos);
}
