/*
 * Supplies the numeric members of a 1-based double vector: element-wise transforms, random fills,
 * subvector updates, reductions, extremes, prints and the refusal messages. The members ending in
 * _from size this vector to their source before filling it, while those ending in _values work in
 * place. Most reductions first turn the requested n into a count through reduction_length, then
 * add in long double and round at the end. Part of the work is passed on to vector_kernels.
 */
#include "baselib/containers/dvector.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "baselib/runtime/bstring.h"
#include "baselib/runtime/bstring_vector.h"
#include "baselib/containers/integer_vectors.h"
#include "baselib/runtime/numeric_helpers.h"
#include "baselib/numerics/ran_table.h"
#include "baselib/containers/vector_kernels.h"

namespace {

// Kept finite on purpose of the arithmetic: 0 times this value is 0, whereas 0 times an infinite
// reciprocal would be NaN.
constexpr double kReciprocalOfZero = 1e300;

long double square(long double x) { return x * x; }

}  // namespace

void DVector::print_element(FILE* file, int digits, double v) {
    BString text;
    format_number(text, digits, false, false, v);
    std::fprintf(file, " %s", text.c_str());
}

void DVector::print_hex_element(FILE* file, int width, double v) { vector_kernels::print_bits(file, width, v); }

// ---- serial arithmetic ----

DVector& DVector::negate_values() {
    vector_kernels::negate(*this, 1, length());
    return *this;
}

DVector& DVector::abs_values() {
    vector_kernels::fabs_of(*this, *this, 1, length());
    return *this;
}

DVector& DVector::abs_from(const DVector& x) {
    abs_from_range(x, 1, x.length());
    return *this;
}

DVector& DVector::assign_scaled(const DVector& x, double w) {
    // Storage grows only when x does not fit. Since x may be this vector, which then scales in
    // place, that case skips the resize.
    if (this != &x && capacity() < x.length()) resize(x.length(), x.capacity());
    set_length(x.length());
    for (int i = 1; i <= x.length(); ++i) (*this)[i] = w * x[i];
    return *this;
}

DVector& DVector::recip_from(const DVector& x) {
    if (length() != x.length() || capacity() < x.capacity()) resize(x.length(), x.capacity());
    // Negative zero also compares equal to 0, so it too yields the positive constant.
    for (int i = 1; i <= length(); ++i) (*this)[i] = x[i] == 0 ? kReciprocalOfZero : 1.0 / x[i];
    return *this;
}

DVector& DVector::sqrt_values() {
    for (double& v : *this) {
        // Written as a negated >= so that NaN is caught along with negative values; v < 0 would
        // let NaN through. Elements before the offending one already hold their roots at that
        // point.
        if (!(v >= 0)) rt_trap("Negative Square Root");
        v = std::sqrt(v);
    }
    return *this;
}

DVector& DVector::sqrt_abs_values() {
    for (double& v : *this) v = std::sqrt(std::fabs(v));
    return *this;
}

DVector& DVector::sqrt_from(const DVector& x) {
    if (length() != x.length() || capacity() < x.capacity()) resize(x.length(), x.capacity());
    for (int i = 1; i <= length(); ++i) {
        if (!(x[i] >= 0)) rt_trap("Negative Square Root");
        (*this)[i] = std::sqrt(x[i]);
    }
    return *this;
}

DVector& DVector::sqrt_abs_from(const DVector& x) {
    if (length() != x.length() || capacity() < x.capacity()) resize(x.length(), x.capacity());
    for (int i = 1; i <= length(); ++i) (*this)[i] = std::sqrt(std::fabs(x[i]));
    return *this;
}

DVector& DVector::fill_random(RanTable& generator, double a, double b) {
    for (double& v : *this) {
        double r = generator.ranf();
        // Maps a draw r linearly, r = 0 to a and r = 1 to b: with a = 2, b = 6 and r = 0.25 the
        // element is 3. The branches for a == 0 skip needless arithmetic, and b == 1 stores the
        // draw unchanged.
        v = a == 0 ? (b == 1 ? r : r * b) : a + r * (b - a);
    }
    return *this;
}

// x lands on elements k to k + x.length() - 1. Into 5 elements, a 2-element x fits at k = 4 (6 is
// not above 6) but not at k = 5. The sum is 64-bit so that a huge k cannot wrap around and pass
// the test.
DVector& DVector::set_sub(const DVector& x, int k) {
    // A start below 1 would write before element 1.
    if (k < 1 || int64_t{k} + x.length() > int64_t{length()} + 1) rt_uncle("Subvector overrun");
    for (int j = 1; j <= x.length(); ++j) (*this)[k + j - 1] = x[j];
    return *this;
}

DVector& DVector::add_sub(const DVector& x, int k) {
    if (k < 1 || int64_t{k} + x.length() > int64_t{length()} + 1) rt_uncle("Subvector overrun");
    for (int j = 1; j <= x.length(); ++j) (*this)[k + j - 1] += x[j];
    return *this;
}

// ---- sums, extremes and norms ----

int DVector::reduction_length(int n, const char* where) const {
    return vector_kernels::reduction_length(*this, n, where);
}

double DVector::total() const { return static_cast<double>(vector_kernels::total(*this)); }

// Serially the squares are extended.
double DVector::selfdot_serial(int n) const {
    int count = reduction_length(n, "DVector::selfdot");
    return static_cast<double>(vector_kernels::wide_squares(*this, 1, count));
}

double DVector::dot_serial(const DVector& x, int n) const {
    int count = reduction_length(n, "DVector::dot");
    // x may be longer than count, but a shorter one is reported before any element past its end is
    // read.
    if (x.length() < count) length_error(x.length(), count, "DVector::dot");
    return dot_range(*this, x, 1, count);
}

double DVector::max_abs(int n) const {
    int count = reduction_length(n, "DVector::max_abs");
    double largest = 0;
    // std::max keeps its first argument when the comparison is false, so NaN elements are skipped
    // here; an empty range gives 0.
    for (int i = 1; i <= count; ++i) largest = std::max(largest, std::fabs((*this)[i]));
    return largest;
}

double DVector::mean_abs(int n) const {
    int count = reduction_length(n, "DVector::mean_abs");
    // An empty range returns 0 here instead of dividing 0 by 0.
    if (count == 0) return 0;
    long double sum = 0;
    for (int i = 1; i <= count; ++i) sum += std::fabs((*this)[i]);
    return static_cast<double>(sum / count);
}

double DVector::rms(int n) const {
    int count = reduction_length(n, "DVector::rms");
    if (count == 0) return 0;
    long double sum = 0;
    for (int i = 1; i <= count; ++i) sum += square((*this)[i]);
    return std::sqrt(static_cast<double>(sum / count));
}

// A power mean, not a plain sum: the mean of |v|^p, then its p-th root. Selectors below 1 act as
// 1, and those above 8 give the largest magnitude. For (3, -4), selector 1 gives 3.5, selector 2
// gives sqrt(12.5), about 3.54, and selector 9 gives 4.
double DVector::norm(int selector, int n) const {
    int count = reduction_length(n, "DVector::norm");
    if (count == 0) return 0;
    if (selector < 1) selector = 1;
    if (selector > 8) return max_abs(count);
    long double sum = 0;
    for (int i = 1; i <= count; ++i) {
        double v = (*this)[i];
        switch (selector) {
            case 1: sum += std::fabs(v); break;
            case 2: sum += square(v); break;
            case 4: sum += square(square(v)); break;
            case 8: sum += square(square(square(v))); break;
            default: sum += int_power(std::fabs(v), selector); break;
        }
    }
    double mean = static_cast<double>(sum / count);
    switch (selector) {
        case 1: return mean;
        case 2: return std::sqrt(mean);
        case 4: return std::sqrt(std::sqrt(mean));
        case 8: return std::sqrt(std::sqrt(std::sqrt(mean)));
        // The remaining powers take their root through logarithms. For all-zero elements log(0) is
        // minus infinity and exp brings the result back to 0.
        default: return std::exp(std::log(static_cast<double>(sum) / count) / selector);
    }
}

std::pair<double, double> DVector::bounds() const {
    // Starting from reversed limits lets the first ordinary element set both ends. An empty vector
    // returns this reversed pair, so callers can recognise it by first > second.
    std::pair<double, double> range{DBL_MAX, -DBL_MAX};
    for (double v : *this) {
        range.first = std::min(range.first, v);
        range.second = std::max(range.second, v);
    }
    return range;
}

void DVector::min_max_at(MinMaxAt& record, bool keep) const {
    // With keep set, the record carries over from earlier calls, so extremes can be gathered over
    // several vectors; an index then refers to the vector that supplied the value.
    if (!keep) record = MinMaxAt{0, 0, DBL_MAX, -DBL_MAX};
    for (int i = 1; i <= length(); ++i) {
        double v = (*this)[i];
        // Strict comparisons keep the first index among equal values. The two tests are
        // independent, because the first element may be both minimum and maximum.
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

// ---- prints ----

void DVector::print_labelled(FILE* file, int first, int last, const LVector& idx, const LVector& num,
                             const BStringVector& names, const char* title) const {
    std::fprintf(file, "%s\n", title ? title : "");
    // last = 0 stands for the end of the vector, and a larger last is cut to the length.
    int end = last == 0 ? length() : std::min(last, length());
    BString value;
    for (int i = std::max(first, 1); i <= end; ++i) {
        // Elements beyond idx, or with an index outside names, print an empty name, and those
        // beyond num print 0, so short label tables never cause a read past their end.
        int name_index = i <= idx.length() ? idx[i] : 0;
        const char* name = name_index >= 1 && name_index <= names.length() ? names[name_index].c_str() : "";
        format_number_default(value, (*this)[i]);
        std::fprintf(file, "(%s.%d) %8s\n", name ? name : "", i <= num.length() ? num[i] : 0, value.c_str());
    }
}

void DVector::print_tagged(FILE* file, int first, int last, const char* prefix, const char* title) const {
    std::fprintf(file, "%s\n", title ? title : "");
    int end = last == 0 ? length() : std::min(last, length());
    BString value;
    // Labels count the printed lines rather than the elements: first = 5 and last = 7 print as 1,
    // 2 and 3 after the prefix.
    int count = 0;
    for (int i = std::max(first, 1); i <= end; ++i) {
        format_number_default(value, (*this)[i]);
        std::fprintf(file, "(%s%d) %8s\n", prefix ? prefix : "", ++count, value.c_str());
    }
}

// ---- refusals ----

void DVector::refuse_create(int length, int capacity) const {
    // The message pairs the requested length and capacity with the present ones and the data
    // address, which tells which vector was involved.
    rt_trap(format_text("CREATE DVECTORREF(%d,%d) was(%d,%d,%p)", length, capacity, this->length(), this->capacity(),
                        static_cast<const void*>(data()))
                .c_str());
}

void DVector::refuse_resize(int length, int capacity) const {
    rt_trap(format_text("RESIZE DVECTORREF(%d,%d) was(%d,%d,%p)", length, capacity, this->length(), this->capacity(),
                        static_cast<const void*>(data()))
                .c_str());
}

void DVector::refuse_release() const {
    rt_trap(format_text("RELEASE DVECTORREF was(%d,%d,%p)", length(), capacity(), static_cast<const void*>(data()))
                .c_str());
}
