/*
 * Checks a bit vector stored in 32-bit words, its word-level helper functions and a nested vector
 * of such vectors. Bit 0 is the top bit of word 0, so bit n sits in word n / 32, n % 32 places
 * below the top. A length is the highest bit number in use rather than a count, which is why bit
 * 100 is valid at length 100. Most expected words, capacities and memory charges here follow from
 * that numbering.
 */
#include "baselib/containers/bit_vector.h"

#include <gtest/gtest.h>
#include <string>

#include "baselib/runtime/thread_table.h"
#include "support/capture.h"

using test_support::ErrorFileCapture;
using test_support::LogCapture;
using test_support::TempFile;

TEST(BitVector, StorageHoldsWholeWords) {
    struct Case { int length, capacity, words, bits; };
    // A nonzero capacity c takes c / 32 + 1 words and is rounded up to the last bit of the last
    // word: 100 gives 4 words and capacity 127, and 32 already needs a second word for bit 32. A
    // negative length is read as 0.
    const Case cases[] = {{0, 0, 0, 0}, {1, 1, 1, 31}, {32, 32, 2, 63}, {10, 100, 4, 127}, {-3, 0, 0, 0}};
    for (const auto& c : cases) {
        BitVector v;
        v.create(c.length, c.capacity);
        EXPECT_EQ(v.words(), c.words) << c.length << "," << c.capacity;
        EXPECT_EQ(v.capacity(), c.bits);
        EXPECT_EQ(v.length(), c.length);
        EXPECT_FALSE(v.test(5));
        EXPECT_EQ(v.count(), 0);
    }
}

TEST(BitVector, StorageIsChargedAndCreditedToTheThread) {
    ThreadContext* context = find_thread_context(-1);
    int64_t before = context->memory.load();
    {
        BitVector v;
        v.create(100, 0);
        // Length 100 needs 4 words or 16 bytes, and length 200 needs 7 words or 28 bytes. The
        // inner scope ends before the last check so that the destructor has given the bytes back.
        EXPECT_EQ(context->memory.load() - before, 16);
        v.resize(200, 0);
        EXPECT_EQ(context->memory.load() - before, 28);
    }
    EXPECT_EQ(context->memory.load(), before);
}

TEST(BitVector, SettingBeyondTheLengthGrowsTheVector) {
    BitVector v;
    // Bit 100 is 3 * 32 + 4, so it lands in word 3 as 0x80000000 shifted right by 4. Testing bit
    // 101 afterwards answers false because it is past the length.
    v.set(100);
    EXPECT_EQ(v.length(), 100);
    EXPECT_EQ(v.capacity(), 127);
    EXPECT_EQ(v.data()[3], 0x08000000u);   // the fifth bit from the top of word 3
    EXPECT_TRUE(v.test(100));
    EXPECT_FALSE(v.test(101));
    v.clear(100);
    EXPECT_EQ(v.count(), 0);
    v.set_bits({0, 31, 32, 64});
    EXPECT_EQ(v.data()[0], 0x80000001u);
    EXPECT_EQ(v.data()[1], 0x80000000u);
    v.clear_bits({0, 31});
    EXPECT_EQ(v.count(), 2);
}

TEST(BitVector, NegativeBitNumbersAreRefused) {
    LogCapture quiet;
    ErrorFileCapture errors;
    BitVector v;
    v.create(10, 10);
    // A test of a negative number simply answers false, whereas the calls that would write raise
    // an exception.
    EXPECT_FALSE(v.test(-1));
    EXPECT_THROW(v.set(-1), RTException);
    EXPECT_THROW(v.clear(-40), RTException);
}

TEST(BitVector, NextSetScansWordsAndStopsAtTheLength) {
    BitVector v;
    v.create(300, 0);
    v.set_bits({0, 5, 33, 200, 290});
    struct Case { int after, found; };
    // The search starts strictly after the given bit, so 0 finds 5, and a negative start begins at
    // bit 0. The second argument of next_set is what it returns when nothing is found.
    const Case cases[] = {{0, 5}, {5, 33}, {33, 200}, {-7, 0}, {200, 290}, {290, -1}, {300, -1}};
    for (const auto& c : cases) EXPECT_EQ(v.next_set(c.after, -1), c.found) << c.after;
    v.resize(250, 0);   // 290 is beyond the length now
    EXPECT_EQ(v.next_set(200, -1), -1);
    BitVector only_zero;
    only_zero.set(0);
    EXPECT_EQ(only_zero.next_set(0, 0), 0);
    EXPECT_EQ(bit_next_set(v.data(), 33, 250), 200);
    // The free function has no argument for the missing case and returns 0. That cannot be
    // mistaken for a hit when the start is 0 or more, since a found bit is then at least 1.
    EXPECT_EQ(bit_next_set(v.data(), 200, 250), 0);
}

TEST(BitVector, SetRangeFillsPartialAndWholeWords) {
    BitVector v;
    v.create(200, 0);
    v.set_range(30, 100);
    // Both ends are included: 100 - 30 + 1 = 71. Word 0 receives bits 30 and 31, words 1 and 2 are
    // filled, and word 3 receives its top five bits, 96 to 100.
    EXPECT_EQ(v.count(), 71);
    EXPECT_EQ(v.data()[0], 0x00000003u);
    EXPECT_EQ(v.data()[1], 0xFFFFFFFFu);
    EXPECT_EQ(v.data()[3], 0xF8000000u);
    v.clear_all();
    v.set_range(1, 1000);   // clipped to the length
    EXPECT_EQ(v.count(), 200);
    EXPECT_FALSE(v.test(201));
}

TEST(BitVector, WordWiseOperations) {
    BitVector a, b;
    a.create(64, 0);
    b.create(64, 0);
    a.set_bits({1, 2, 40});
    b.set_bits({2, 3, 40});
    BitVector c;
    // The operations change c in place, so it is reloaded from a before each one. With a = {1, 2,
    // 40} and b = {2, 3, 40}, the results are {1, 2, 3, 40} for or, {1, 3} for xor, {1} for
    // and_not, {3} for not_and and {2, 40} for and_any.
    c.assign(a);
    c.or_with(b);
    EXPECT_EQ(c.count(), 4);
    c.assign(a);
    c.xor_with(b);
    EXPECT_EQ(c.count(), 2);
    c.assign(a);
    c.and_not(b);
    EXPECT_EQ(c.next_set(0, 0), 1);
    c.assign(a);
    c.not_and(b);
    EXPECT_EQ(c.next_set(0, 0), 3);
    c.assign(a);
    EXPECT_NE(c.and_any(b), 0u);
    EXPECT_EQ(c.count(), 2);
    BitVector empty;
    EXPECT_EQ(c.and_any(empty), 0u);   // nothing is done with an empty other
    EXPECT_EQ(c.count(), 2);
    LogCapture quiet;
    ErrorFileCapture errors;
    BitVector small;
    small.create(10, 0);
    EXPECT_THROW(c.or_with(small), RTException);   // fewer words than this vector
}

TEST(BitVector, AssignMakesAnExactCopy) {
    BitVector big, v;
    big.create(300, 400);
    big.set(299);
    v.create(10, 10);
    // Filling v with ones first would expose old bits that survive the assignment. The copy takes
    // over the capacity too: 400 / 32 + 1 = 13 words, or 415.
    v.fill_words(0xFFFFFFFFu);
    v.assign(big);
    EXPECT_EQ(v.length(), 300);
    EXPECT_EQ(v.capacity(), 415);
    EXPECT_EQ(v.count(), 1);
    EXPECT_EQ(v.data()[12], 0u);   // storage beyond the copied words is zeroed
    BitVector moved;
    moved.move_from(v);
    EXPECT_EQ(v.words(), 0);
    EXPECT_TRUE(moved.test(299));
}

TEST(BitVector, PrintsRowsOfTenWords) {
    BitVector v;
    // Length 700 takes 22 words, so the rows start at bits 0, 320 and 640 and the last holds two
    // words. The header shows the number of set bits, and an empty vector prints nothing else.
    v.create(700, 0);
    v.set_bits({1, 640});
    TempFile out;
    v.print(out.get(), "marks");
    std::string text = out.text();
    EXPECT_EQ(text.rfind("    2 marks\n    0 |  40000000 00000000", 0), 0u) << text;
    EXPECT_NE(text.find("\n  320 | "), std::string::npos);
    EXPECT_NE(text.find("\n  640 |  80000000 00000000\n"), std::string::npos);
    TempFile set;
    v.print_set(set.get(), "on");
    EXPECT_EQ(set.text(), " on        1     640\n");
    BitVector empty;
    TempFile header;
    empty.print(header.get(), "none");
    EXPECT_EQ(header.text(), "    0 none\n");
}

TEST(BitVector, BitFieldsOfAWord) {
    EXPECT_EQ(bit_field(0xF0000000u, 0, 3), 0xFu);
    EXPECT_EQ(bit_field(0x12345678u, 0, 31), 0x12345678u);
    // Fields are given by first and last bit counted from the top, both included, and come back
    // shifted down to the low end. 0x100 is bit 23 in this numbering, the last bit of the field 20
    // to 23.
    EXPECT_EQ(bit_field(0x00000100u, 20, 23), 1u);
    uint32_t words[2] = {0, 0};
    bit_set(words, 33);
    EXPECT_EQ(words[1], 0x40000000u);
    EXPECT_TRUE(bit_test(words, 33));
    bit_clear(words, 33);
    EXPECT_EQ(words[1], 0u);
}

TEST(BitVector2, ElementsAreBitVectorsGrownLikeNestedVectors) {
    BitVector2 rows;
    rows.create(2, 2);
    rows[1].set(5);
    BitVector extra;
    extra.set(70);
    // The push goes past the two rows created and returns the new row's index. Row 1 must keep its
    // bit when the outer vector grows.
    EXPECT_EQ(rows.push_copy(extra), 3);
    EXPECT_TRUE(rows[3].test(70));
    EXPECT_TRUE(rows[1].test(5));
    BitVector2 shaped;
    // Only the shape is taken over, so row 3 has the capacity for bit 70 but starts with it clear.
    shaped.create_like(rows);
    EXPECT_EQ(shaped[3].capacity(), rows[3].capacity());
    EXPECT_FALSE(shaped[3].test(70));
    shaped.fill_all(0xFFFFFFFFu);
    EXPECT_TRUE(shaped[3].test(70));
    TempFile out;
    rows.print(out.get(), "rows");
    EXPECT_NE(out.text().find("    1 rows[3]\n"), std::string::npos);
}
