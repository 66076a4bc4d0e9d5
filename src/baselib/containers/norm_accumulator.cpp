/*
 * Builds p-norms from a running sum. init fixes the selector and guard, add accumulates p-th
 * powers and tracks the peak magnitude with its tags, and norm passes the mean to norm_root. A
 * value over the guard skips the multiplications and replaces the sum with 1e300, so the failure
 * stays visible in the norm.
 */
#include "baselib/containers/norm_accumulator.h"

#include <cmath>

#include "baselib/runtime/process_log.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/numerics/special_functions.h"

void NormAccumulator::init(int p) {
    selector = p;
    reset();
    // For p = 4 this is about 1e75, whose fourth power is 1e300.
    guard = p <= 1 ? kSaturation : std::exp(std::log(kSaturation) / p);
}

void NormAccumulator::reset() {
    count = 0;
    sum = 0;
    maximum = 0;
    first_tag = 0;
    second_tag = 0;
    not_a_number = 0;
}

// Products of rounded doubles: x2 = x*x, x4 = x2*x2, x8 = x4*x4, x6 = x4*x2,
// x12 = x6*x6 and c = m*x2, the cube of m = |x|.
double NormAccumulator::power(double x) const {
    double m = std::fabs(x);
    // The negated comparison also catches a NaN, which fails every ordering test.
    if (!(m <= guard)) return kSaturation;
    if (selector <= 0 || selector > kMaxSelector) rt_uncle("Bad Norm Selector");
    double x2 = x * x;
    double x4 = x2 * x2;
    double x8 = x4 * x4;
    double x6 = x4 * x2;
    double x12 = x6 * x6;
    double c = m * x2;
    // Unused products may be infinite, as x2 is for p = 1 and x = 1e200; only the selected one is
    // returned.
    switch (selector) {
        case 1: return m;
        case 2: return x2;
        case 3: return c;
        case 4: return x4;
        case 5: return m * x4;
        case 6: return x6;
        case 7: return c * x4;
        case 8: return x8;
        case 9: return m * x8;
        case 10: return x8 * x2;
        case 11: return c * x8;
        case 12: return x12;
        case 13: return m * x12;
        case 14: return x12 * x2;
        case 15: return c * x12;
        default: return x8 * x8;
    }
}

void NormAccumulator::add(int tag1, int tag2, double x) {
    ++count;
    double m = std::fabs(x);
    if (std::isnan(x)) {
        if (not_a_number++ == 0) log_message("NormAccumulator: value is not a number at (%d,%d)\n", tag1, tag2);
        sum = kSaturation;
        return;
    }
    if (m > guard)
        sum = kSaturation;   // replaced, not increased
    else
        sum = power(x) + sum;
    // The strict comparison keeps the tags of the first among equal magnitudes.
    if (m > maximum) {
        maximum = m;
        first_tag = tag1;
        second_tag = tag2;
    }
}

double NormAccumulator::norm() const { return count == 0 ? 0 : norm_root(selector, sum / count); }

double NormAccumulator::mean() const { return count == 0 ? sum : sum / count; }

// Both sides need the same selector, because the sums hold p-th powers.
void NormAccumulator::merge(const NormAccumulator& other) {
    sum += other.sum;
    count += other.count;
}

double norm_root(int p, double v) {
    switch (p) {
        case 1: return v;
        case 2: return std::sqrt(v);
        case 3: return cube_root(v, std::sqrt(v));
        case 4: return std::sqrt(std::sqrt(v));
        case 6: {
            double r = std::sqrt(v);
            return cube_root(r, std::sqrt(r));
        }
        case 8: return std::sqrt(std::sqrt(std::sqrt(v)));
        case 16: return std::sqrt(std::sqrt(std::sqrt(std::sqrt(v))));
        // A zero mean still gives 0: log yields minus infinity and exp maps that to 0.
        default: return std::exp(std::log(v) / p);
    }
}
