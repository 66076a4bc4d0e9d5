// Nice steps and level lists of the axes and legends, and the small number and letter
// helpers of their labels.
#include <algorithm>
#include <cmath>

#include "baselib/containers/dvector.h"
#include "drawing/axes.h"
#include "drawing/drawing.h"

// keep the offsets and the digits in step: position j of a row is 1, 2, 4 ... of its decade
const LogLevelRow kLogLevels[5] = {
    {0, {}, {}},
    {1, {0}, {1}},
    {2, {0, 0.69315}, {1, 2}},
    {4, {0, 0.69315, 1.38629, 2.07944}, {1, 2, 4, 8}},
    {9, {0, 0.69315, 1.09861, 1.38629, 1.60944, 1.79176, 1.94591, 2.07944, 2.19722}, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
};

namespace {

constexpr double kLn10 = 2.302585092994046;
constexpr double kStepsPerInterval = 1.5;   // s = range / (1.5 n)
constexpr double kSqrt50 = 7.071;           // the scaled step lies in [0.7071, 7.071)
constexpr double kSqrt10 = 3.162;
constexpr double kSqrt3 = 1.732;
constexpr double kSqrt2 = 1.414;
constexpr double kLevelIndexRound = 0.9999;
constexpr double kSnapFirst = 0.99999;      // lo this close below L2 makes L1 a near-duplicate
constexpr double kSnapLast = 0.0001;        // hi this close above L(n-1) makes Ln one
constexpr double kLowestLogRatio = 1e-18;   // the lowest logarithmic level against hi

// The integer part of |v| + 0.9999, negated for negative v.
int level_index(double v) {
    int i = static_cast<int>(std::fabs(v) + kLevelIndexRound);
    return v < 0 ? -i : i;
}

// The scaled step (1 <= s < 10 brought to 0.7071 <= s < 7.071) and its power of ten.
void scale_step(NiceStep& r, double& s) {
    while (s < 1) s *= 10, r.power /= 10, --r.exponent;
    while (s >= kSqrt50) s /= 10, r.power *= 10, ++r.exponent;
}

void choose_mantissa(NiceStep& r, double s) {
    if (s > kSqrt10)
        r.mantissa = 5, r.minor = 5;
    else if (s > kSqrt3)
        r.mantissa = 3, r.minor = 3;
    else if (s > kSqrt2)
        r.mantissa = 2, r.minor = 5;
    else
        r.mantissa = 1, r.minor = 5;
}

// Moves powers of ten between the label number and power; the levels stay the same.
void rescale_labels(NiceStep& r) {
    while (std::fabs(r.mantissa * r.first) >= 10 && std::fabs(r.mantissa * r.last) >= 10)
        r.mantissa /= 10, r.power *= 10, ++r.exponent;
    if (r.first == 0 && r.last == 0) return;   // no label number to bring up to 1
    while (std::fabs(r.mantissa * r.first) < 1 && std::fabs(r.mantissa * r.last) < 1)
        r.mantissa *= 10, r.power /= 10, --r.exponent;
}

// The levels of a step; the count.
int fill_levels(DVector& levels, const NiceStep& r) {
    int count = std::max(r.last - r.first + 1, 0);
    levels.resize(0, count);
    for (int i = r.first; i <= r.last; ++i) levels.push(r.level(i));
    return count;
}

// Lets the list start at lo and end at hi without a near-duplicate next to either.
void snap_levels(DVector& levels, double lo, double hi) {
    if ((lo - levels[1]) / (levels[2] - levels[1]) > kSnapFirst) levels.remove_at(1);
    levels[1] = lo;
    int n = levels.length();
    if (n >= 2 && (hi - levels[n - 1]) / (levels[n] - levels[n - 1]) < kSnapLast) levels.remove_at(n--);
    levels[n] = hi;
}

}  // namespace

void Drawing::nice_step(int n, NiceStep& r, double lo, double hi, double slack) {
    r = NiceStep{};
    r.power = 1;
    if (lo > hi) std::swap(lo, hi);
    double largest = std::max(std::fabs(lo), std::fabs(hi));
    double tolerance = largest > 0 ? 1e-6 * largest : 1e-6;
    double s = (hi - lo) / (kStepsPerInterval * std::max(n, 1));
    // A range of (nearly) one value, or one that no step can divide, is the one level hi.
    if (std::fabs(hi - lo) < tolerance || !std::isfinite(s)) {
        r.first = r.last = 1;
        r.mantissa = hi;
        r.minor = 1;
        return;
    }
    scale_step(r, s);
    choose_mantissa(r, s);
    double step = r.step();
    r.first = level_index(lo / step);
    if (lo > (r.first + slack) * step) ++r.first;
    r.last = level_index(hi / step);
    if ((r.last - slack) * step > hi) --r.last;
    rescale_labels(r);
}

int Drawing::nice_levels(int n, DVector& levels, bool extend, bool snap, double lo, double hi) {
    NiceStep r;
    for (n = std::max(n, 1);; --n) {
        nice_step(n, r, lo, hi, 0.01);
        if (extend) {
            if (r.level(r.first) > lo) --r.first;
            if (hi > r.level(r.last)) ++r.last;
        }
        if (r.last - r.first + 1 <= kMaxNiceLevels || n <= 1) break;
    }
    int count = fill_levels(levels, r);
    if (count == 0) {
        levels.push(lo);
        return 1;
    }
    if (snap && count >= 2) snap_levels(levels, lo, hi);
    return levels.length();
}

void Drawing::log_decades(int n, DecadeRange& r, double ln_lo, double ln_hi) {
    double lower = std::min(ln_lo, ln_hi) / kLn10;
    double upper = std::max(ln_lo, ln_hi) / kLn10;
    r = DecadeRange{};
    if (!std::isfinite(lower) || !std::isfinite(upper)) return;
    r.first = static_cast<int32_t>(std::floor(lower));
    r.last = static_cast<int32_t>(std::ceil(upper));
    double span = upper - lower;
    r.density = span > n ? 1 : span > n / 2.0 ? 2 : span > n / 4.0 ? 3 : 4;
}

int Drawing::nice_log_levels(int n, DVector& levels, bool include_below, double lo, double hi) {
    levels.resize(0);
    // Only a positive finite top has decades; the list is then lo alone, as nice_levels
    // never returns an empty one either.
    if (!(hi > 0) || !std::isfinite(hi)) {
        levels.push(lo);
        return 1;
    }
    double lowest = std::max(kLowestLogRatio * hi, lo);
    DecadeRange r;
    log_decades(n, r, std::log(lowest), std::log(hi));
    const LogLevelRow& row = kLogLevels[r.density];
    double previous = hi;
    bool above = false;
    // A level above hi always lies in decade last + 1, so the bound ends nothing early.
    for (int d = r.first; d <= r.last + 1 && !above; ++d) {
        for (int j = 0; j < row.count && !above; ++j) {
            double v = std::exp(d * kLn10 + row.offsets[j]);
            if (v >= lowest) {
                if (include_below && lowest > previous) levels.push(previous == 0 ? 0 : sig3_level(previous));
                levels.push(sig3_level(v));
            }
            previous = v;
            above = v > hi;
        }
        if (d >= r.last && !include_below) break;
    }
    return levels.length();
}

int scale_exponent(double x) {
    double a = std::fabs(x);
    if (a > 999.999) return static_cast<int>(std::log10(a));
    if (a > 0 && a < 0.1) return -1 - static_cast<int>(std::fabs(std::log10(a)));
    return 0;
}

double sig3_level(double x) {
    if (x == 0 || !std::isfinite(x)) return x;
    double a = std::pow(10.0, 3 - std::ceil(std::log10(std::fabs(x))));
    return std::round(x * a) / a;
}

char label_letter(int n) {
    if (n >= 1 && n <= 26) return static_cast<char>('a' + n - 1);
    if (n >= 27 && n <= 52) return static_cast<char>('A' + n - 27);
    if (n > 52) return static_cast<char>(n + 44);
    return '?';
}

char label_digit(int n) {
    if (n < 10) return static_cast<char>('0' + n);
    if (n <= 36) return static_cast<char>('A' + n - 10);
    return 0;
}

char hex_digit(int n) { return static_cast<char>(n <= 9 ? '0' + n : 'A' + n - 10); }
