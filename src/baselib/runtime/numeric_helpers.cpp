/*
 * Computes powers by splitting the exponent, and searches or reverses small arrays in place with
 * plain loops. The functions keep no state between calls; the three typed searches share one
 * template, and the powers of ten share one table and recursion.
 */
#include "baselib/runtime/numeric_helpers.h"

#include <cstring>
#include <utility>
#include <limits>

#include "baselib/runtime/rt_exception.h"

namespace {

constexpr double kPowersOf10[10] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
constexpr int kDoubleExponentLimit = 400;   // beyond this 10^n is inf or 0 in double
constexpr double kHuge = 1e300;
constexpr double kTiny = 1e-300;

// 10^n for n >= 0: table up to 9, else the product of the two halves.
double positive_power_of_10(int n) {
    if (n <= 9) return kPowersOf10[n];
    // The larger half takes the odd one: 25 splits into 13 and 12, then 7, 6, 6 and 6, all within
    // the table.
    int half = n / 2;
    return positive_power_of_10(n - half) * positive_power_of_10(half);
}

template <class T>
int find_first(const T* array, T value, int count) {
    // Element 0 is never read, so the array must reach index count; a count of 0 or less gives 0.
    for (int i = 1; i <= count; ++i)
        if (array[i] == value) return i;
    return 0;
}

}  // namespace

uint32_t power_of_2(uint16_t n) {
    // Shifting a 32-bit value by 32 or more is undefined, so n is checked first.
    if (n > 31) rt_uncle("BAD POWER OF 2");
    return uint32_t{1} << n;
}

double power_of_2_real(uint16_t n) {
    double value = 1.0;
    // For n = 40 two rounds give 2^32 and the remainder 8 gives 256, together 2^40. From n = 1024
    // on the result is infinity.
    for (int sixteens = n / 16; sixteens > 0; --sixteens) value *= 65536.0;
    return value * static_cast<double>(uint32_t{1} << (n % 16));
}

double power_of_10(int16_t n) {
    int magnitude = n < 0 ? -int{n} : int{n};
    if (magnitude > kDoubleExponentLimit) return n < 0 ? 0.0 : std::numeric_limits<double>::infinity();
    return n < 0 ? 1.0 / positive_power_of_10(magnitude) : positive_power_of_10(magnitude);
}

double int_power(double x, int32_t n) {
    // Negating as unsigned keeps the lowest int32_t valid: it becomes 2^31 without overflow.
    uint32_t bits = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    double result = 1.0;
    // For n = 13, binary 1101, the result collects x, x^4 and x^8. An n of 0 leaves 1 for any x.
    for (double square = x; bits != 0; bits >>= 1, square *= square)
        if (bits & 1u) result *= square;
    if (n >= 0) return result;
    if (result > kTiny || result < -kTiny) return 1.0 / result;
    return result < 0 ? -kHuge : kHuge;
}

int find_first_byte(const uint8_t* array, uint8_t value, int count) { return find_first(array, value, count); }
int find_first_short(const int16_t* array, int16_t value, int count) { return find_first(array, value, count); }
int find_first_int(const int32_t* array, int32_t value, int count) { return find_first(array, value, count); }

uint32_t reverse_bits(uint32_t value) {
    uint32_t result = 0;
    // All 32 rounds run even when value reaches 0, so that leading zeros move too: 1 becomes
    // 0x80000000.
    for (int i = 0; i < 32; ++i, value >>= 1) result = (result << 1) | (value & 1u);
    return result;
}

void reverse_text(char* text, int n) {
    // A middle character stays put. A terminating NUL must not be counted in n, or it would move
    // to the front.
    for (int i = 0, j = n - 1; i < j; ++i, --j) {
        char c = text[i];
        text[i] = text[j];
        text[j] = c;
    }
}

void swap_bytes_4(void* data, uint16_t n) {
    auto* bytes = static_cast<unsigned char*>(data);
    for (int w = 0; w < n; ++w, bytes += 4) {
        std::swap(bytes[0], bytes[3]);
        std::swap(bytes[1], bytes[2]);
    }
}

void swap_bytes_2(void* data, uint16_t n) {
    auto* bytes = static_cast<unsigned char*>(data);
    for (int w = 0; w < n; ++w, bytes += 2) std::swap(bytes[0], bytes[1]);
}
