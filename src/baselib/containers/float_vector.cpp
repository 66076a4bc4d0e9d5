/*
 * Prints single floats, changes signs in place, and computes sums, norms and extremes of a float
 * vector on the calling thread. The reductions that take n first turn it into a count through
 * reduction_length and then work on elements 1..count. Floats are widened to double before they
 * are squared or summed in the loops here, so the intermediate results keep more digits than the
 * elements have.
 */
#include "baselib/containers/float_vector.h"

#include <cfloat>
#include <cmath>

#include "baselib/runtime/bstring.h"
#include "baselib/containers/dvector.h"
#include "baselib/runtime/numeric_helpers.h"
#include "baselib/containers/vector_kernels.h"

void SVector::print_element(FILE* file, int digits, float v) {
    BString text;
    format_number(text, digits, false, false, static_cast<double>(v));
    std::fputs(text.c_str(), file);
}

void SVector::print_hex_element(FILE* file, int width, float v) { vector_kernels::print_bits(file, width, v); }

// ---- serial arithmetic ----

SVector& SVector::negate_values() {
    vector_kernels::negate(*this, 1, length());
    return *this;
}

SVector& SVector::abs_values() {
    vector_kernels::fabs_of(*this, *this, 1, length());
    return *this;
}

SVector& SVector::abs_from(const SVector& x) {
    // No sizing is needed here, because abs_from_range calls size_to itself.
    abs_from_range(x, 1, x.length());
    return *this;
}

// ---- sums, extremes and norms ----

int SVector::reduction_length(int n, const char* where) const {
    return vector_kernels::reduction_length(*this, n, where);
}

double SVector::total() const { return vector_kernels::total(*this); }

// Serially the squares are doubles.
double SVector::selfdot_serial(int n) const {
    int count = reduction_length(n, "SVector::selfdot");
    return vector_kernels::wide_squares(*this, 1, count);
}

double SVector::dot_serial(const SVector& x, int n) const {
    int count = reduction_length(n, "SVector::dot");
    if (x.length() < count) length_error(x.length(), count, "SVector::dot");
    return dot_range(*this, x, 1, count);
}

double SVector::max_abs(int n) const {
    int count = reduction_length(n, "SVector::max_abs");
    double largest = 0;
    // A NaN element is passed over, because std::max keeps its first argument when the comparison
    // is false; in the sums of mean_abs and norm a NaN carries through.
    for (int i = 1; i <= count; ++i) largest = std::max(largest, std::fabs(static_cast<double>((*this)[i])));
    return largest;
}

double SVector::mean_abs(int n) const {
    int count = reduction_length(n, "SVector::mean_abs");
    if (count == 0) return 0;
    double sum = 0;
    for (int i = 1; i <= count; ++i) sum += std::fabs(static_cast<double>((*this)[i]));
    return sum / count;
}

double SVector::rms(int n) const {
    int count = reduction_length(n, "SVector::rms");
    if (count == 0) return 0;
    return std::sqrt(selfdot_serial(count) / count);
}

// The power mean of the absolute values: the mean of |v|^selector, then the root of that order.
// Selectors below 1 count as 1 and those above 8 give the maximum. Elements 1 and 3 give 2 for
// selector 1, about 2.236 for 2, about 2.530 for 4 and 3 for 9.
double SVector::norm(int selector, int n) const {
    int count = reduction_length(n, "SVector::norm");
    if (count == 0) return 0;
    if (selector < 1) selector = 1;
    if (selector > 8) return max_abs(count);
    double sum = 0;
    for (int i = 1; i <= count; ++i) {
        double v = (*this)[i];
        double square = v * v;
        switch (selector) {
            case 1: sum += std::fabs(v); break;
            case 2: sum += square; break;
            case 4: sum += square * square; break;
            case 8: sum += (square * square) * (square * square); break;
            default: sum += int_power(std::fabs(v), selector); break;
        }
    }
    double mean = sum / count;
    switch (selector) {
        case 1: return mean;
        case 2: return std::sqrt(mean);
        case 4: return std::sqrt(std::sqrt(mean));
        case 8: return std::sqrt(std::sqrt(std::sqrt(mean)));
        // Reached for 3, 5, 6 and 7. With all elements zero the logarithm is minus infinity and
        // exp returns 0, so no separate test is needed.
        default: return std::exp(std::log(mean) / selector);
    }
}

void SVector::min_max_at(SMinMaxAt& record, bool keep) const {
    // After a reset an index of 0 means that no element has been recorded. With keep, the search
    // goes on from the earlier extremes, and a new index refers to this vector, not to the one
    // scanned before.
    if (!keep) record = SMinMaxAt{0, 0, FLT_MAX, -FLT_MAX};
    for (int i = 1; i <= length(); ++i) {
        float v = (*this)[i];
        // The comparisons are strict, so the first of equal elements keeps its index: 5, 2, 2
        // gives the minimum at 2. The two tests are independent because the first element after a
        // reset usually sets both extremes.
        if (v < record.min) {
            record.min = v;
            record.index_min = i;
        }
        if (v > record.max) {
            record.max = v;
            record.index_max = i;
        }
    }
}

void copy_dvector_to_svector(SVector& s, const DVector& d) {
    if (s.capacity() < d.length()) s.resize(d.length(), d.capacity());
    // Runs whether or not the capacity had to grow, so that the length matches d before the loop
    // writes.
    s.resize(d.length(), 0);
    for (int i = 1; i <= d.length(); ++i) s[i] = static_cast<float>(d[i]);
}
