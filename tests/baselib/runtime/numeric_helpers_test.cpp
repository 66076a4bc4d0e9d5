/*
 * These tests check small numeric helpers at the edges of their ranges: powers, searches in
 * arrays, and the reversal of bits, text and bytes. The doubles are compared exactly, without a
 * tolerance.
 */
#include "baselib/runtime/numeric_helpers.h"

#include <cmath>
#include <gtest/gtest.h>

#include "baselib/runtime/rt_exception.h"
#include "support/capture.h"

TEST(NumericHelpers, PowersOfTwoAndTen) {
    EXPECT_EQ(power_of_2(0), 1u);
    // 2^31 is the largest power of two that 32 unsigned bits can hold, so an exponent of 32
    // raises.
    EXPECT_EQ(power_of_2(31), 2147483648u);
    {
        test_support::LogCapture log;
        test_support::ErrorFileCapture err;
        EXPECT_THROW(power_of_2(32), RTException);
    }
    EXPECT_EQ(power_of_2_real(20), 1048576.0);
    EXPECT_EQ(power_of_2_real(40), 1099511627776.0);
    EXPECT_EQ(power_of_10(-2), 1.0 / 100);
    EXPECT_EQ(power_of_10(17), 1e9 * 1e8);
    EXPECT_EQ(power_of_10(0), 1.0);
    // Extreme exponents stay finite work: no endless recursion.
    EXPECT_EQ(power_of_10(-32768), 0.0);
    EXPECT_TRUE(std::isinf(power_of_10(32767)));
}

TEST(NumericHelpers, IntPowerGuardsTheReciprocal) {
    struct Case { double x; int n; double expected; };
    // Reciprocals are limited to 1e300 in size. Zero to the power -1 gives that limit, and -1e-101
    // cubed is -1e-303, whose reciprocal of -1e303 is cut to -1e300.
    const Case cases[] = {
        {2, -3, 0.125}, {2, 10, 1024}, {3, 0, 1}, {0, -1, 1e300}, {-1e-101, -3, -1e300}, {-2, 3, -8},
    };
    for (const auto& c : cases) EXPECT_EQ(int_power(c.x, c.n), c.expected) << c.x << "^" << c.n;
}

TEST(NumericHelpers, FindFirstSearchesElementsOneToCount) {
    const int32_t seven_first[] = {7, 1, 7, 2};
    const int32_t seven_later[] = {5, 1, 7, 2};
    // The count of 3 covers elements 1 to 3, and the result is an index. That leaves 0 free to
    // mean not found, as it also does for a negative count.
    EXPECT_EQ(find_first_int(seven_later, 7, 3), 2);
    EXPECT_EQ(find_first_int(seven_first, 7, 3), 2);   // element 0 is not part of the array
    const uint8_t zeroed[5] = {};
    EXPECT_EQ(find_first_byte(zeroed, 0, 4), 1);       // zero is found in a zeroed array
    const int16_t shorts[] = {0, 4, 5};
    EXPECT_EQ(find_first_short(shorts, 5, 2), 2);
    EXPECT_EQ(find_first_short(shorts, 6, 2), 0);
    EXPECT_EQ(find_first_short(shorts, 4, -1), 0);
}

TEST(NumericHelpers, BitAndByteReversal) {
    EXPECT_EQ(reverse_bits(1u), 0x80000000u);
    EXPECT_EQ(reverse_bits(0x0000000Fu), 0xF0000000u);
    char text[] = "abcde";
    // The second argument is a length: only abcd is reversed and the e stays in place.
    reverse_text(text, 4);
    EXPECT_STREQ(text, "dcbae");
    reverse_text(text, 1);
    EXPECT_STREQ(text, "dcbae");
    uint32_t words[2] = {0x01020304u, 0xA0B0C0D0u};
    swap_bytes_4(words, 2);
    EXPECT_EQ(words[0], 0x04030201u);
    EXPECT_EQ(words[1], 0xD0C0B0A0u);
    uint16_t halves[1] = {0x0102};
    swap_bytes_2(halves, 1);
    EXPECT_EQ(halves[0], 0x0201);
}
