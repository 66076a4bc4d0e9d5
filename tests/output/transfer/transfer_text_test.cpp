// The text of the TRANSFER writer's large blocks: numbers with exactly format_number's
// text (the files must not change by a byte), integers with that of "%d", and blocks
// cut into ranges and formatted by any number of workers, written in record order.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "baselib/runtime/bstring.h"
#include "baselib/runtime/service_threads.h"
#include "output/transfer/transfer_text.h"

namespace {

std::string reference(int digits, bool trim, double value) {
    BString text;
    format_number(text, digits, trim, false, value);
    return text.c_str();
}

std::string fast(int digits, bool trim, double value) {
    char text[kNumberChars];
    return std::string(text, format_number_chars(text, digits, trim, false, value));
}

std::string percent_d(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return text;
}

// The digit counts the writer uses (12, 7), the ends of the range and those beyond it.
const int kDigitCounts[] = {12, 7, 1, 2, 17, 18, 0, 25};

void expect_same_text(double value, const char* what) {
    for (int digits : kDigitCounts)
        for (bool trim : {false, true})
            ASSERT_EQ(fast(digits, trim, value), reference(digits, trim, value))
                << what << " " << std::hexfloat << value << std::defaultfloat << " digits " << digits << " trim "
                << trim;
}

}  // namespace

TEST(FormatNumberChars, GivesFormatNumbersTextForEveryKindOfValue) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const double values[] = {
        0.0, -0.0, 1, -1, 2, 10, 100, 12345, -987654321, 2147483647.0, 1e11, 1e12, 1e15, 1e17,
        // zeros and tiny values: subnormals, where the scaling stops at 308 steps
        std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(), 1e-310, 4.9e-320,
        std::numeric_limits<double>::min(), 1e-300, 1e-308, 1e-30, -1.499760e-32,
        // huge values and those that are not numbers
        std::numeric_limits<double>::max(), -1.7e308, 1e308, 1e300, 1e37, -1e37, kInf, -kInf,
        std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
        // the switch between the fixed and the exponent form, on both sides
        1e-3, 9.99e-4, 0.00099999999999995, 0.001000000000004, 1e-4, 1e8, 999999999.0, 1e9, 99999999999.0,
        99999999999.95, 999999.95, 9999999.5,
        // roundings that carry into a new leading digit, two of them to exactly ten
        9.99999999995, 9.999995, 9.9999999999995, 9.99999999999949, 0.99999999999995, 99.999999999999, 0.0999999999999996, 9.9999995,
        // ordinary values of positions and coefficients
        0.1, 0.2, 0.3, 1.0 / 3, -2.0 / 3, 3.141592653589793, 0.5, 0.25, 0.125, 1e-5, 123456.789, 0.7071067811865476,
        -0.0625, 6.02214076e23, 1.602176634e-19, 12345678.9, 0.000123456789012345};
    for (double value : values) expect_same_text(value, "value");
}

// Values from every binade, and values next to the decimal numbers where a cut or a
// rounding turns: the text must be format_number's, last digit and all.
TEST(FormatNumberChars, MatchesFormatNumberOverAWideSweep) {
    std::mt19937_64 bits(20261228);
    for (int i = 0; i < 20000; ++i) {
        const double value = std::bit_cast<double>(bits());
        if (!std::isnan(value)) expect_same_text(value, "bits");
    }
    std::uniform_int_distribution<int> exponent(-40, 40);
    std::uniform_int_distribution<int64_t> mantissa(1, 999999999999);
    for (int i = 0; i < 20000; ++i) {
        const double decimal = static_cast<double>(mantissa(bits)) * std::pow(10.0, exponent(bits)) + 0.5e-12;
        for (double value : {decimal, std::nextafter(decimal, 0.0), std::nextafter(decimal, 1e300), -decimal})
            expect_same_text(value, "decimal");
    }
}

TEST(TextBlock, IntegersHaveTheTextOfPercentD) {
    const int values[] = {0, 1, -1, 9, 10, -10, 99999, 100000, 2147483647, -2147483647 - 1};
    for (int value : values) {
        char text[kIntChars + 1];
        EXPECT_EQ(std::string(text, field_chars(text, value)), " " + percent_d(value));
    }
}

// A value that is not finite refuses the block with the name of the first, and writes
// nothing in its place.
TEST(TextBlock, ANonFiniteValueRefusesTheBlockWithTheFirstName) {
    TextBlock text;
    char* out = text.room(3 * kNumberChars);
    out = finite_chars(out, text, 12, false, 0.5, "a position");
    out = finite_chars(out, text, 12, false, std::numeric_limits<double>::infinity(), "a bulge");
    out = finite_chars(out, text, 12, false, std::nan(""), "a value");
    text.end(out);
    EXPECT_STREQ(text.refused(), "a bulge");
    EXPECT_EQ(std::string(text.data(), text.size()), reference(12, false, 0.5));
}

namespace {

constexpr size_t kRecordChars = kIntChars + kNumberChars + 1;

// One record of the test block: its number and its value.
void put_record(TextBlock& text, int n, double value) {
    char* out = field_chars(text.room(kRecordChars), n);
    out = finite_chars(out, text, 12, false, value, "a record value");
    *out++ = '\n';
    text.end(out);
}

double value_of(int n) { return std::sin(n * 0.37) * std::pow(10.0, n % 23 - 11); }

std::string written(ServiceThreadVector* pool, int count, int bad_from, const char** refused) {
    FILE* file = std::tmpfile();
    BlockWriter writer(file, pool, 0);
    *refused = writer.write(count, kRecordChars, [&](TextBlock& text, int first, int last) {
        for (int n = first; n <= last; ++n)
            put_record(text, n, n >= bad_from && n % 1000 == 0 ? std::nan("") : value_of(n));
    });
    std::string text(static_cast<size_t>(std::ftell(file)), '\0');
    std::rewind(file);
    EXPECT_EQ(std::fread(text.data(), 1, text.size(), file), text.size());
    std::fclose(file);
    return text;
}

}  // namespace

// The file holds the records in order, one range after another and one round of ranges
// after another, whatever the number of workers that formatted them.
TEST(BlockWriter, WritesTheRecordsInOrderAtAnyWorkerCount) {
    const int kCounts[] = {0, 1, BlockWriter::kRangeRecords, BlockWriter::kRangeRecords + 1,
                           BlockWriter::kRangeRecords * BlockWriter::kRangesPerRound * 2 + 17};
    for (int count : kCounts) {
        TextBlock expected;
        for (int n = 1; n <= count; ++n) put_record(expected, n, value_of(n));
        const std::string serial(expected.data(), expected.size());
        for (int workers : {0, 1, 2, 3, 8}) {
            std::unique_ptr<ServiceThreadVector> pool;
            if (workers > 0) pool = std::make_unique<ServiceThreadVector>(workers, stdout, stdout);
            const char* refused = nullptr;
            EXPECT_EQ(written(pool.get(), count, count + 1, &refused), serial) << count << " " << workers;
            EXPECT_EQ(refused, nullptr);
        }
    }
}

// A refused value stops the block at the range that holds the first one, whichever
// range a worker finished first.
TEST(BlockWriter, StopsAtTheFirstRefusedValueInRecordOrder) {
    const int count = BlockWriter::kRangeRecords * BlockWriter::kRangesPerRound + 5000;
    const int bad_from = BlockWriter::kRangeRecords * 3 + 1;   // the first bad record is in range 4
    for (int workers : {0, 4}) {
        std::unique_ptr<ServiceThreadVector> pool;
        if (workers > 0) pool = std::make_unique<ServiceThreadVector>(workers, stdout, stdout);
        const char* refused = nullptr;
        const std::string text = written(pool.get(), count, bad_from, &refused);
        EXPECT_STREQ(refused, "a record value") << workers;
        TextBlock expected;
        for (int n = 1; n < bad_from; ++n) put_record(expected, n, value_of(n));
        EXPECT_EQ(text, std::string(expected.data(), expected.size())) << workers;
    }
}
