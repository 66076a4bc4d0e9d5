/*
 * Checks a seeded random table for repeatable sequences, for values in [0, 1) with a plausible
 * mean, and for the printed form of its state.
 */
#include "baselib/numerics/ran_table.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/capture.h"

namespace {

// Drawing advances the table, so a second call continues the sequence; comparisons need freshly
// seeded tables.
std::vector<double> draws(RanTable& table, int n) {
    std::vector<double> values(n);
    for (double& v : values) v = table.ranf();
    return values;
}

}  // namespace

TEST(RanTable, TheSameSeedGivesTheSameSequence) {
    for (uint32_t seed : {0u, 1u, 12345u, 4000000000u}) {
        RanTable a, b, c;
        a.seed(seed);
        b.seed(seed);
        // Even the largest seed stays below 2^32 after the addition. A wrapped sum would have a
        // different remainder, since 2^32 is not a multiple of 259200.
        c.seed(seed + 259200);   // the first generator's modulus: the same start
        std::vector<double> first = draws(a, 1000);
        EXPECT_EQ(first, draws(b, 1000)) << seed;
        EXPECT_EQ(first, draws(c, 1000)) << seed;
    }
    RanTable a, b;
    a.seed(1);
    b.seed(2);
    EXPECT_NE(draws(a, 10), draws(b, 10));
}

TEST(RanTable, EveryValueLiesInTheUnitIntervalAndTheMeanIsAHalf) {
    RanTable table;
    table.seed(2024);
    double sum = 0;
    const int n = 200000;
    for (int i = 0; i < n; ++i) {
        double r = table.ranf();
        ASSERT_GE(r, 0.0) << i;
        ASSERT_LT(r, 1.0) << i;
        sum += r;
    }
    // The mean of 200000 uniform values has a standard error of about 0.00065, so the bound is
    // more than seven times that.
    EXPECT_NEAR(sum / n, 0.5, 0.005);
    RanTable clocked;
    clocked.init();
    EXPECT_EQ(clocked.file, nullptr);
    // No expected sequence is given for this start, so only the range is checked.
    for (double r : draws(clocked, 100)) EXPECT_TRUE(r >= 0.0 && r < 1.0);
    double process = process_random_table().ranf();
    EXPECT_TRUE(process >= 0.0 && process < 1.0);
}

TEST(RanTable, PrintWritesTheStateAndEveryEntry) {
    test_support::TempFile file;
    RanTable table;
    table.seed(7);
    table.print(file.get());
    EXPECT_EQ(table.file, file.get());
    std::string text = test_support::mask_addresses(file.text());
    // The first RM value is 1 / 259200 to six digits.
    std::string head = "RANTABLE @%p IX(" + std::to_string(table.ix[0]) + "," + std::to_string(table.ix[1]) + "," +
                       std::to_string(table.ix[2]) + ") RM(3.85802e-06,7.43738e-06)\nTABLE:\n[0] ";
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(text.rfind(head, 0), 0u) << text.substr(0, 120);
    // Entry 96 present and 97 absent means that the listing ends after 97 entries.
    EXPECT_NE(text.find("\n[96] "), std::string::npos);
    EXPECT_EQ(text.find("[97]"), std::string::npos);
}
