/*
 * Does the serial arithmetic, ordering, reductions and refusals for vectors of complex values
 * numbered from 1, and applies them member by member for the nested type. In-place operations hand
 * the range 1..length() to the range functions that the worker-pool entry points also use, so both
 * paths compute an element alike. Operand lengths are checked, or the result is sized, before a
 * two- or three-vector range function runs, because those functions do not compare lengths
 * themselves. The fused serial forms go the other way and call the pool entry points with a null
 * pool, except the one that also yields norms.
 */
#include "baselib/containers/complex_vector.h"

#include <algorithm>

#include "baselib/containers/dvector.h"
#include "baselib/containers/index_heap_sort.h"
#include "baselib/containers/integer_vectors.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/containers/vector_kernels.h"

namespace {

DComplex pair(double re, double im) { return DComplex{re, im}; }

}  // namespace

// ---- one vector in place ----

DComplexVector& DComplexVector::negate_values() {
    negate_range(*this, 1, length());
    return *this;
}

DComplexVector& DComplexVector::abs_values() {
    abs_range(*this, 1, length());
    return *this;
}

DComplexVector& DComplexVector::abs_from(const DComplexVector& x) {
    // The range comes from x, not from this vector, because abs_from_range brings this vector to
    // x's length before it writes.
    abs_from_range(x, 1, x.length());
    return *this;
}

DComplexVector& DComplexVector::add_const(double re, double im) {
    addc_range(*this, 1, length(), pair(re, im));
    return *this;
}

DComplexVector& DComplexVector::subtract_const(double re, double im) {
    subc_range(*this, 1, length(), pair(re, im));
    return *this;
}

DComplexVector& DComplexVector::mul_const(double re, double im) {
    mulc_range(*this, 1, length(), pair(re, im));
    return *this;
}

DComplexVector& DComplexVector::div_const(double re, double im) {
    divc_range(*this, 1, length(), pair(re, im));
    return *this;
}

// The constant is the left operand, so this is not subtract_const with the sign left alone: c =
// (1,0) and v = (3,2) give (-2,-2).
DComplexVector& DComplexVector::const_minus(double re, double im) {
    DComplex c = pair(re, im);
    for (DComplex& v : *this) v = c - v;
    return *this;
}

// ---- with another vector ----

void DComplexVector::check_operand(const DComplexVector& x, const char* where) const {
    // A longer x is accepted and its tail ignored. With 3 elements here, an x of 5 contributes
    // x[1..3], while an x of 2 goes to length_error with (2, 3).
    if (x.length() < length()) length_error(x.length(), length(), where);
}

DComplexVector& DComplexVector::add_vec(const DComplexVector& x) {
    check_operand(x, "DComplexVector::add_vec");
    add_range(*this, x, 1, length());
    return *this;
}

DComplexVector& DComplexVector::sub_vec(const DComplexVector& x) {
    check_operand(x, "DComplexVector::sub_vec");
    sub_range(*this, x, 1, length());
    return *this;
}

DComplexVector& DComplexVector::mul_vec(const DComplexVector& x) {
    check_operand(x, "DComplexVector::mul_vec");
    mul_range(*this, x, 1, length());
    return *this;
}

DComplexVector& DComplexVector::div_vec(const DComplexVector& x) {
    check_operand(x, "DComplexVector::div_vec");
    div_range(*this, x, 1, length());
    return *this;
}

DComplexVector& DComplexVector::add_scaled(const DComplexVector& x, double wre, double wim) {
    check_operand(x, "DComplexVector::add_scaled");
    addw_range(*this, x, 1, length(), pair(wre, wim));
    return *this;
}

DComplexVector& DComplexVector::sub_scaled(const DComplexVector& x, double wre, double wim) {
    check_operand(x, "DComplexVector::sub_scaled");
    subw_range(*this, x, 1, length(), pair(wre, wim));
    return *this;
}

DComplexVector& DComplexVector::set_scaled(const DComplexVector& x, double wre, double wim) {
    check_operand(x, "DComplexVector::set_scaled");
    DComplex w = pair(wre, wim);
    // The weight is the left factor here, while addw_range and subw_range put it on the right;
    // keep the order, since it can decide which of two NaNs survives.
    for (int i = 1; i <= length(); ++i) (*this)[i] = w * x[i];
    return *this;
}

namespace {

// Sizes r for a op b as the double vectors' set_ forms do.
void size_set_form(DComplexVector& r, const DComplexVector& a, const DComplexVector& b, const char* where) {
    // The two operands must match exactly, unlike check_operand, which lets the second one be
    // longer.
    if (a.length() != b.length()) length_error(a.length(), b.length(), where);
    // Storage is renewed here when r cannot hold the result, taking the smaller operand capacity.
    // For operands of length 10 with capacities 16 and 12 and an r of capacity 4, the request is
    // resize(10, 12).
    if (r.capacity() < b.length()) r.resize(a.length(), std::min(a.capacity(), b.capacity()));
    // Handles an r with enough room but another length, for example capacity 20 and length 3 for a
    // result of 10. An r that already fits is left alone, so r may also be one of the operands.
    if (r.length() != a.length()) r.resize(a.length(), 0);
}

}  // namespace

DComplexVector& DComplexVector::set_sum(const DComplexVector& a, const DComplexVector& b) {
    size_set_form(*this, a, b, "DComplexVector::set_sum");
    sum_range(*this, a, b, 1, length());
    return *this;
}

DComplexVector& DComplexVector::set_diff(const DComplexVector& a, const DComplexVector& b) {
    size_set_form(*this, a, b, "DComplexVector::set_diff");
    diff_range(*this, a, b, 1, length());
    return *this;
}

DComplexVector& DComplexVector::set_prod(const DComplexVector& a, const DComplexVector& b) {
    size_set_form(*this, a, b, "DComplexVector::set_prod");
    prod_range(*this, a, b, 1, length());
    return *this;
}

DComplexVector& DComplexVector::set_quot(const DComplexVector& a, const DComplexVector& b) {
    size_set_form(*this, a, b, "DComplexVector::set_quot");
    quot_range(*this, a, b, 1, length());
    return *this;
}

DComplexVector& DComplexVector::assign_swapped(const DComplexVector& x) {
    // A capacity larger than x's is kept when the lengths agree, so repeated calls with vectors of
    // one size reuse the storage.
    if (length() != x.length() || capacity() < x.capacity()) resize(x.length(), x.capacity());
    swap_copy_range(*this, x, 1, length());
    return *this;
}

// ---- order by modulus ----

void DComplexVector::min_max(DComplex& min, DComplex& max) const {
    for (const DComplex& v : *this) {
        double m = modulus(v);
        if (m <= modulus(min)) min = v;
        if (m >= modulus(max)) max = v;
    }
}

// Exchange sort: after pass i, position i holds the smallest modulus of positions i..length(). It
// makes n(n-1)/2 comparisons, so its cost grows with the square of the length. Equal moduli are
// not swapped directly, yet their order may change: moduli 2a, 2b, 1 become 1, 2b, 2a when the
// first pass swaps positions 1 and 3.
void DComplexVector::sort() {
    for (int i = 1; i < length(); ++i)
        for (int k = i + 1; k <= length(); ++k)
            if (modulus((*this)[i]) > modulus((*this)[k])) std::swap((*this)[i], (*this)[k]);
}

// Runs the exchanges of sort() and repeats each one in companion, so pairs stay together. The
// companion is indexed by the same positions and therefore needs at least length() elements; its
// values do not influence the order.
void DComplexVector::sort_with(DComplexVector& companion) {
    for (int i = 1; i < length(); ++i)
        for (int k = i + 1; k <= length(); ++k)
            if (modulus((*this)[i]) > modulus((*this)[k])) {
                std::swap((*this)[i], (*this)[k]);
                std::swap(companion[i], companion[k]);
            }
}

void DComplexVector::sort_index(LVector& idx) const {
    // The comparison receives element positions and looks the moduli up, so the values stay in
    // place and the order goes into idx.
    heap_sort_index(idx, length(), [this](int a, int b) { return modulus((*this)[a]) < modulus((*this)[b]); });
}

void DComplexVector::sort_index2(LVector& idx, const DComplexVector& t) const {
    heap_sort_index(idx, length(), [this, &t](int a, int b) {
        const DComplex& va = (*this)[a];
        const DComplex& vb = (*this)[b];
        // The second key counts for equal values, not for equal moduli. (3,4) and (5,0) both have
        // modulus 5 but differ as values, so neither precedes the other and t is not consulted.
        return modulus(va) < modulus(vb) || (va == vb && modulus(t[a]) < modulus(t[b]));
    });
}

void DComplexVector::sort_index3(LVector& idx, const DComplexVector& t, const DComplexVector& s) const {
    heap_sort_index(idx, length(), [this, &t, &s](int a, int b) {
        const DComplex& va = (*this)[a];
        const DComplex& vb = (*this)[b];
        if (modulus(va) < modulus(vb)) return true;
        // From here on the two values are identical; differing values whose modulus is not smaller
        // end here, before t or s is read.
        if (!(va == vb)) return false;
        return modulus(t[a]) < modulus(t[b]) || (t[a] == t[b] && modulus(s[a]) < modulus(s[b]));
    });
}

// ---- reductions ----

int DComplexVector::reduction_length(int n, const char* where) const {
    // The qualified name is needed: inside the class, the plain name would find this two-argument
    // member instead.
    return vector_kernels::reduction_length(*this, n, where);
}

DComplex DComplexVector::selfdot_serial(int n) const {
    return selfdot_range(*this, 1, reduction_length(n, "DComplexVector::selfdot"));
}

DComplex DComplexVector::dot_serial(const DComplexVector& y, int n) const {
    int count = reduction_length(n, "DComplexVector::dot");
    // y has to cover the summed count, not this vector's whole length, so a shorter y is accepted
    // when n is small enough.
    if (y.length() < count) length_error(y.length(), count, "DComplexVector::dot");
    return dot_range(y, 1, count);
}

DComplex DComplexVector::dot_range(const DComplexVector& y, int first, int last) const {
    DComplex sum;
    // No conjugate is taken, so a vector dotted with itself need not give a real or positive sum:
    // the single element (1,2) gives (1-4, 4) = (-3,4).
    for (int i = first; i <= last; ++i) sum = sum + (*this)[i] * y[i];
    return sum;
}

// ---- fused, serial: the pool forms without a pool ----

void DComplexVector::zaxpy_serial(const DComplexVector& y, const DComplexVector& x, double wre, double wim) {
    zaxpy(y, x, wre, wim, nullptr);
}

// Does the work itself instead of calling the norm-giving zaxpy with a null pool, because that
// function returns to this one when there is no pool and the two would call each other without
// end.
double DComplexVector::zaxpy_norms_serial(DComplex& norm_z, DComplex& norm_wx, const DComplexVector& y,
                                          const DComplexVector& x, double wre, double wim) {
    size_for_fused(y, x, nullptr, "DComplexVector::twosum");
    DComplex sum_z, sum_wx;
    zaxpy_norms_range(*this, sum_z, sum_wx, y, x, 1, length(), pair(wre, wim));
    // The sum of squares is complex, so its root modulus is not the usual length in general. One
    // element (3,4) gives S = (-7,24), |S| = 25 and norm 5, but the elements (1,0) and (0,1) give
    // S = 0 and norm 0.
    norm_z = DComplex{complex_root_modulus(sum_z.re, sum_z.im), 0};
    norm_wx = DComplex{complex_root_modulus(sum_wx.re, sum_wx.im), 0};
    return norm_wx.re;
}

void DComplexVector::twosum_serial(const DComplexVector& u, const DComplexVector& v, double are, double aim,
                                   double bre, double bim) {
    twosum(u, v, are, aim, bre, bim, nullptr);
}

void DComplexVector::threesum_serial(const DComplexVector& u, const DComplexVector& v, const DComplexVector& w,
                                     double are, double aim, double bre, double bim) {
    threesum(u, v, w, are, aim, bre, bim, nullptr);
}

void DComplexVector::threesum_serial(const DComplexVector& u, const DComplexVector& v, const DComplexVector& w,
                                     double are, double aim, double bre, double bim, double cre, double cim) {
    threesum(u, v, w, are, aim, bre, bim, cre, cim, nullptr);
}

// ---- refusals ----

void DComplexVector::vsqrt(const DComplexVector&) { rt_trap("DComplexVector::vsqrt"); }

// The parameters hide the members of the same name, so the current sizes are read through this->.
// The formatted text is a temporary that lives until the full call ends, which keeps c_str() valid
// for rt_trap. The function is declared noreturn, so rt_trap must not come back.
void DComplexVector::refuse_create(int length, int capacity) const {
    rt_trap(format_text("CREATE DComplexVectorREF(%d,%d) was(%d,%d,%p)", length, capacity, this->length(),
                        this->capacity(), static_cast<const void*>(data()))
                .c_str());
}

void DComplexVector::refuse_resize(int length, int capacity) const {
    rt_trap(format_text("RESIZE DComplexVectorREF(%d,%d) was(%d,%d,%p)", length, capacity, this->length(),
                        this->capacity(), static_cast<const void*>(data()))
                .c_str());
}

void DComplexVector::refuse_release() const {
    rt_trap(format_text("RELEASE DComplexVectorREF was(%d,%d,%p)", length(), capacity(),
                        static_cast<const void*>(data()))
                .c_str());
}

// ---- DComplexVector2 ----

void DComplexVector2::fill(double c) { fill_all(DComplex{c, 0}); }
void DComplexVector2::add_const(double c) { each([c](DComplexVector& e) { e.add_const(c, 0); }); }
void DComplexVector2::subtract_const(double c) { each([c](DComplexVector& e) { e.subtract_const(c, 0); }); }
void DComplexVector2::mul_const(double c) { each([c](DComplexVector& e) { e.mul_const(c, 0); }); }
void DComplexVector2::div_const(double c) { each([c](DComplexVector& e) { e.div_const(c, 0); }); }
void DComplexVector2::addc(double c, ServiceThreadVector* pool) {
    // The pool is handed on to the member's own addc, which splits that member's elements.
    each([c, pool](DComplexVector& e) { e.addc(c, 0, pool); });
}
void DComplexVector2::subc(double c, ServiceThreadVector* pool) {
    each([c, pool](DComplexVector& e) { e.subc(c, 0, pool); });
}
void DComplexVector2::mulc(double c, ServiceThreadVector* pool) {
    each([c, pool](DComplexVector& e) { e.mulc(c, 0, pool); });
}
void DComplexVector2::divc(double c, ServiceThreadVector* pool) {
    each([c, pool](DComplexVector& e) { e.divc(c, 0, pool); });
}

void DComplexVector2::zaxpy(const DComplexVector2& x, const DComplexVector2& y, double a) {
    size_for(x, y, "zaxpy");
    // The argument order changes here: this function takes x before y, the member function y
    // before x. With x[i] = (2,0), y[i] = (1,0) and a = 3 the result is (7,0). The loop bound is
    // this vector's own length, so size_for must come first.
    for (int i = 1; i <= length(); ++i) (*this)[i].zaxpy_serial(y[i], x[i], a, 0);
}

void DComplexVector2::twosum(const DComplexVector2& u, const DComplexVector2& v, double a, double b) {
    size_for(u, v, "twosum");
    for (int i = 1; i <= length(); ++i) (*this)[i].twosum_serial(u[i], v[i], a, 0, b, 0);
}

void DComplexVector2::vsqrt(const DComplexVector2& x) {
    Resize(x.length(), x.capacity());
    // The member call does not return, so one call is enough; an x without members leaves just the
    // resize and returns normally.
    if (length() >= 1) (*this)[1].vsqrt(x[1]);
}

void DComplexVector2::print_columns(FILE* file, const char* name, int digits, int per_line) const {
    int count = length();
    DVector row(count);
    // Starting from 0 means that a vector with no members, or with empty members alone, prints its
    // title line and no rows.
    int longest = 0;
    for (int j = 1; j <= count; ++j) longest = std::max(longest, (*this)[j].length());
    std::fprintf(file, "%s(%d)\n", name ? name : "", count);
    for (int i = 1; i <= longest; ++i) {
        // The length test guards the read of shorter members, whose missing places print as 0.0.
        // With members of lengths 3 and 1, rows 2 and 3 show 0.0 in column 2. Each pass rewrites
        // the whole row, so no value carries over.
        for (int j = 1; j <= count; ++j) row[j] = i <= (*this)[j].length() ? (*this)[j][i].re : 0.0;
        row.print_row(file, format_text("%s[*][%d]", name ? name : "", i).c_str(), digits, per_line);
    }
}
