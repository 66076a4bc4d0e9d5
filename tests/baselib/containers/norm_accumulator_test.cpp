/*
 * Checks an accumulator that raises magnitudes to a selected power, sums them, and returns the
 * matching root of their mean. A guard derived from the selector caps what one value can
 * contribute, so huge values and NaN give a large finite norm instead of an overflow. Beside the
 * sum it keeps the largest magnitude with the two tags of where it occurred. State persists from
 * add to add until reset.
 */
#include "baselib/containers/norm_accumulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "baselib/runtime/rt_exception.h"
#include "support/capture.h"

using test_support::ErrorFileCapture;
using test_support::LogCapture;

TEST(NormAccumulator, SumsPowersAndKeepsTheLargestMagnitude) {
    NormAccumulator a(2);
    a.add(1, 1, 3);
    a.add(2, 5, -4);
    a.add(3, 1, 4);   // an equal magnitude keeps the first tags
    // With selector 2 the sum is 9 + 16 + 16 = 41; the sign of -4 plays no part.
    EXPECT_EQ(a.sum, 41);
    EXPECT_EQ(a.count, 3);
    EXPECT_DOUBLE_EQ(a.norm(), std::sqrt(41.0 / 3));
    EXPECT_DOUBLE_EQ(a.mean(), 41.0 / 3);
    EXPECT_EQ(a.maximum, 4);
    EXPECT_EQ(a.first_tag, 2);
    EXPECT_EQ(a.second_tag, 5);
    a.reset();
    // With nothing added the results are 0 instead of 0/0, and the selector survives for the next
    // measurement.
    EXPECT_EQ(a.norm(), 0);
    EXPECT_EQ(a.mean(), 0);
    EXPECT_EQ(a.selector, 2);
}

TEST(NormAccumulator, EverySelectorFrom1To16) {
    const double x = -1.25;
    for (int p = 1; p <= 16; ++p) {
        NormAccumulator a(p);
        EXPECT_NEAR(a.power(x), std::pow(1.25, p), 1e-14 * std::pow(1.25, p)) << p;
        // The guard is the p-th root of 1e300, so for p = 2 a magnitude up to about 1e150 can be
        // squared without passing 1e300.
        EXPECT_NEAR(a.guard, std::pow(1e300, 1.0 / p), 1e-12 * a.guard) << p;
        a.add(0, 0, x);
        a.add(0, 0, x);
        EXPECT_NEAR(a.norm(), 1.25, 1e-9) << p;   // the root undoes the power
    }
    NormAccumulator one(1);
    one.add(0, 0, -2);
    one.add(0, 0, 4);
    EXPECT_EQ(one.guard, 1e300);
    EXPECT_EQ(one.norm(), 3);   // the mean absolute value
}

TEST(NormAccumulator, RootsOfTheFastSelectors) {
    // Selectors 3 and 6 are allowed a relative error of 1e-9, whereas 5 is held near double
    // precision and 1 and 16 must be exact.
    EXPECT_NEAR(norm_root(3, 27), 3, 3e-9);
    EXPECT_EQ(norm_root(16, 65536), 2);
    EXPECT_NEAR(norm_root(6, 64), 2, 2e-9);
    EXPECT_NEAR(norm_root(5, 32), 2, 1e-14);
    EXPECT_EQ(norm_root(1, 7), 7);
}

TEST(NormAccumulator, ValuesBeyondTheGuardSaturateTheSum) {
    NormAccumulator a(2);
    EXPECT_NEAR(a.guard, 1e150, 1e138);
    a.add(0, 0, 5);
    a.add(7, 8, 1e151);
    EXPECT_EQ(a.sum, 1e300);   // replaced, whatever it held
    a.add(0, 0, 2);
    // Adding 4 is lost in rounding at this size, so a later small value leaves the saturated sum
    // as it was.
    EXPECT_EQ(a.sum, 1e300 + 4);
    EXPECT_EQ(a.first_tag, 7);
    EXPECT_TRUE(std::isfinite(a.norm()));
    EXPECT_EQ(a.power(1e200), 1e300);
}

TEST(NormAccumulator, ANaNIsReportedAndNotAccumulated) {
    LogCapture log;
    NormAccumulator a(2);
    a.add(1, 1, 0.5);
    a.add(12, 3, std::numeric_limits<double>::quiet_NaN());
    a.add(13, 3, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(a.sum, 1e300);
    EXPECT_EQ(a.not_a_number, 2);
    EXPECT_FALSE(std::isnan(a.norm()));
    EXPECT_GT(a.norm(), 1e100);   // the norm shows the failure instead of comparing as small
    EXPECT_EQ(a.maximum, 0.5);
    std::string text = log.text();
    EXPECT_NE(text.find("value is not a number at (12,3)"), std::string::npos);
    EXPECT_EQ(text.find("(13,3)"), std::string::npos);   // once per measurement
}

TEST(NormAccumulator, BadSelectorsRaiseWithinTheGuard) {
    LogCapture log;
    ErrorFileCapture err;
    for (int p : {0, 17, -1}) {
        // Construction accepts a bad selector; the error appears at the first add that has to
        // compute a power.
        NormAccumulator a(p);
        try {
            a.add(0, 0, 1);
            ADD_FAILURE() << p;
        } catch (const RTException& e) {
            EXPECT_STREQ(e.message(), "Bad Norm Selector") << p;
        }
    }
    NormAccumulator big(17);
    big.add(0, 0, 1e200);   // beyond the guard: saturates before the test
    EXPECT_EQ(big.sum, 1e300);
}

TEST(NormAccumulator, MergeAddsSumsAndCounts) {
    NormAccumulator a(2), b(2);
    a.add(1, 1, 1);
    a.add(1, 2, 2);
    b.add(2, 1, 3);
    b.add(2, 2, 4);
    b.add(2, 3, 5);
    a.merge(b);
    EXPECT_EQ(a.count, 5);
    EXPECT_EQ(a.sum, 55);
    // The sum is 1 + 4 + 9 + 16 + 25 = 55, but the maximum and its tags stay those of a, although
    // b has seen 5.
    EXPECT_EQ(a.maximum, 2);
    EXPECT_EQ(a.second_tag, 2);
}
