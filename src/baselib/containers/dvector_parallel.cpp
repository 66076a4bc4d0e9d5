// The element-wise operations and dot products of DVector on a worker pool: one
// contiguous slice of the range per worker, each slice computed by the operation's
// range form, and the reductions' partial results combined in worker order 1..N so a
// result is the same on every run with the same worker count. The kernels and the
// dispatch are those of vector_kernels.h, carried in extended precision.
#include <cmath>

#include "baselib/containers/dvector.h"
#include "baselib/containers/vector_kernels.h"

namespace vk = vector_kernels;
using Pool = vk::Dispatch<DVector>;

// ---- range forms ----

void DVector::negate_range(DVector& v, int first, int last) { vk::negate(v, first, last); }
// Only elements that compare below zero are flipped, so a negative zero keeps its sign and a NaN
// passes through.
void DVector::abs_range(DVector& v, int first, int last) { vk::abs_real(v, first, last); }
// Slice bounds are 1-based and inclusive on both ends: slices 1..5 and 6..10 cover ten elements
// with no overlap.
void DVector::copy_range(DVector& y, const DVector& x, int first, int last) { vk::copy(y, x, first, last); }
void DVector::add_range(DVector& y, const DVector& x, int first, int last) { vk::add(y, x, first, last); }
void DVector::addw_range(DVector& y, const DVector& x, int first, int last, double w) {
    vk::addw(y, x, first, last, w);
}
void DVector::addc_range(DVector& v, int first, int last, double c) { vk::addc(v, first, last, c); }
void DVector::sub_range(DVector& y, const DVector& x, int first, int last) { vk::sub(y, x, first, last); }
void DVector::subw_range(DVector& y, const DVector& x, int first, int last, double w) {
    vk::subw(y, x, first, last, w);
}
void DVector::subc_range(DVector& v, int first, int last, double c) { vk::subc(v, first, last, c); }
void DVector::mul_range(DVector& y, const DVector& x, int first, int last) { vk::mul(y, x, first, last); }
void DVector::mulc_range(DVector& v, int first, int last, double c) { vk::mulc(v, first, last, c); }
void DVector::div_range(DVector& y, const DVector& x, int first, int last) { vk::div(y, x, first, last); }
void DVector::divc_range(DVector& v, int first, int last, double c) { vk::divc(v, first, last, c); }
void DVector::sum_range(DVector& r, const DVector& a, const DVector& b, int first, int last) {
    vk::sum(r, a, b, first, last);
}
void DVector::diff_range(DVector& r, const DVector& a, const DVector& b, int first, int last) {
    vk::diff(r, a, b, first, last);
}
void DVector::prod_range(DVector& r, const DVector& a, const DVector& b, int first, int last) {
    vk::prod(r, a, b, first, last);
}
void DVector::quot_range(DVector& r, const DVector& a, const DVector& b, int first, int last) {
    vk::quot(r, a, b, first, last);
}

// Each square is rounded to double before it enters the extended sum, unlike in selfdot_serial, so
// the two paths can differ in the last bits. The cast then rounds the slice's partial once more.
double DVector::selfdot_range(const DVector& v, int first, int last) {
    return static_cast<double>(vk::element_squares(v, first, last));
}

// The products stay extended and only the slice's total is rounded, so four workers mean four
// roundings before the partials are combined.
double DVector::dot_range(const DVector& u, const DVector& v, int first, int last) {
    return static_cast<double>(vk::dot(u, v, first, last));
}

void DVector::zaxpy_range(DVector& z, const DVector& y, const DVector& x, int first, int last, double a) {
    vk::zaxpy(z, y, x, first, last, a);
}

// The sums are handed back unrounded and before any square root, because partial norms cannot be
// added: slices with sums 9 and 16 give a norm of 5, not 3 + 4 = 7.
void DVector::zaxpy_norms_range(DVector& z, long double& sum_z, long double& sum_ax, const DVector& y,
                                const DVector& x, int first, int last, double a) {
    vk::zaxpy_norms(z, sum_z, sum_ax, y, x, first, last, a);
}

void DVector::twosum_range(DVector& z, const DVector& u, const DVector& v, int first, int last, double a, double b) {
    vk::twosum(z, u, v, first, last, a, b);
}

// The first operand is unscaled here. With u, v, w = 1, 2, 3 and a, b = 10, 100 an element becomes
// 1 + 20 + 300 = 321.
void DVector::threesum_range(DVector& z, const DVector& u, const DVector& v, const DVector& w, int first, int last,
                             double a, double b) {
    vk::threesum(z, u, v, w, first, last, a, b);
}

// Here a belongs to u, so the scalars shift by one place against the two-scalar overload: 1, 2, 3
// with 10, 100, 1000 gives 10 + 200 + 3000 = 3210.
void DVector::threesum_range(DVector& z, const DVector& u, const DVector& v, const DVector& w, int first, int last,
                             double a, double b, double c) {
    vk::threesum(z, u, v, w, first, last, a, b, c);
}

// Sizes its own target, to the whole of x and not to the slice, so the vector has x's length even
// when only part of it is filled.
void DVector::abs_from_range(const DVector& x, int first, int last) {
    size_to(x);
    vk::fabs_of(*this, x, first, last);
}

// Byte reversal is its own inverse; until it is reversed again, y holds bytes for storage or
// exchange, not usable numbers.
void DVector::swap_copy_range(DVector& y, const DVector& x, int first, int last) { vk::swap_copy(y, x, first, last); }

// ---- the sizing and checking step, shared by the serial and the pool paths ----

void DVector::size_to(const DVector& x) { vk::size_to(*this, x); }

void DVector::size_for_pair(const DVector& a, const DVector& b, const char* where) {
    vk::size_for_pair(*this, a, b, where);
}

// A null w marks the two-operand operations; the three-operand ones pass its address so that its
// length is checked too.
void DVector::size_for_fused(const DVector& u, const DVector& v, const DVector* w, const char* where) {
    vk::size_for_fused(*this, u, v, w, where);
}

// ---- entry points ----

DVector& DVector::negate(ServiceThreadVector* pool) {
    // In-place operations with no vector operand run over the current length, so no sizing step
    // comes first.
    Pool::one<negate_range>(*this, pool, "DVector::negate");
    return *this;
}

DVector& DVector::abs(ServiceThreadVector* pool) {
    Pool::one<abs_range>(*this, pool, "DVector::abs");
    return *this;
}

DVector& DVector::copy(const DVector& x, ServiceThreadVector* pool) {
    // Sizing must be finished before the dispatch, since the workers write straight into this
    // vector's elements.
    size_to(x);
    Pool::two<copy_range>(*this, x, pool, "DVector::copy");
    return *this;
}

DVector& DVector::add(const DVector& x, ServiceThreadVector* pool) {
    // The target follows the operand's length although it is also an input here; the same holds
    // for the other updates that take a vector x.
    size_to(x);
    Pool::two<add_range>(*this, x, pool, "DVector::add");
    return *this;
}

DVector& DVector::addw(const DVector& x, double w, ServiceThreadVector* pool) {
    size_to(x);
    Pool::two_scaled<addw_range>(*this, x, w, pool, "DVector::addw");
    return *this;
}

DVector& DVector::addc(double c, ServiceThreadVector* pool) {
    Pool::one_const<addc_range>(*this, c, pool, "DVector::addc");
    return *this;
}

DVector& DVector::sub(const DVector& x, ServiceThreadVector* pool) {
    size_to(x);
    Pool::two<sub_range>(*this, x, pool, "DVector::sub");
    return *this;
}

DVector& DVector::subw(const DVector& x, double w, ServiceThreadVector* pool) {
    size_to(x);
    Pool::two_scaled<subw_range>(*this, x, w, pool, "DVector::subw");
    return *this;
}

DVector& DVector::subc(double c, ServiceThreadVector* pool) {
    Pool::one_const<subc_range>(*this, c, pool, "DVector::subc");
    return *this;
}

DVector& DVector::mul(const DVector& x, ServiceThreadVector* pool) {
    size_to(x);
    Pool::two<mul_range>(*this, x, pool, "DVector::mul");
    return *this;
}

DVector& DVector::mulc(double c, ServiceThreadVector* pool) {
    Pool::one_const<mulc_range>(*this, c, pool, "DVector::mulc");
    return *this;
}

DVector& DVector::div(const DVector& x, ServiceThreadVector* pool) {
    size_to(x);
    Pool::two<div_range>(*this, x, pool, "DVector::div");
    return *this;
}

DVector& DVector::divc(double c, ServiceThreadVector* pool) {
    Pool::one_const<divc_range>(*this, c, pool, "DVector::divc");
    return *this;
}

DVector& DVector::sum(const DVector& a, const DVector& b, ServiceThreadVector* pool) {
    // The first operand sets the length, and b has to cover it. This is settled before any slice
    // starts, because the slices index both operands without a further check here.
    size_for_pair(a, b, "DVector::sum");
    Pool::three<sum_range>(*this, a, b, pool, "DVector::sum");
    return *this;
}

DVector& DVector::diff(const DVector& a, const DVector& b, ServiceThreadVector* pool) {
    size_for_pair(a, b, "DVector::diff");
    Pool::three<diff_range>(*this, a, b, pool, "DVector::diff");
    return *this;
}

DVector& DVector::prod(const DVector& a, const DVector& b, ServiceThreadVector* pool) {
    size_for_pair(a, b, "DVector::prod");
    Pool::three<prod_range>(*this, a, b, pool, "DVector::prod");
    return *this;
}

DVector& DVector::quot(const DVector& a, const DVector& b, ServiceThreadVector* pool) {
    size_for_pair(a, b, "DVector::quot");
    Pool::three<quot_range>(*this, a, b, pool, "DVector::quot");
    return *this;
}

double DVector::selfdot(int n, ServiceThreadVector* pool) const {
    // Turns n = 0 into the full length, so both paths below receive the same explicit count. For
    // an empty vector the count stays 0, which selfdot_serial again reads as the whole, equally
    // empty, length.
    int count = reduction_length(n, "DVector::selfdot");
    // This test must come before the pool is dereferenced below, as a null pool is a valid
    // argument.
    if (!vk::on_pool(pool)) return selfdot_serial(count);
    return static_cast<double>(Pool::reduce<selfdot_range>(*this, count, *pool, "DVector::selfdot"));
}

double DVector::dot(const DVector& v, int n, ServiceThreadVector* pool) const {
    int count = reduction_length(n, "DVector::dot");
    // The count was settled from this vector alone, so v needs its own test. With lengths 5 and 8
    // and n = 0 the count is 5 and v's last three elements are ignored; with v of length 4 the
    // error reports 4 and 5.
    if (v.length() < count) length_error(v.length(), count, "DVector::dot");
    if (!vk::on_pool(pool)) return dot_serial(v, count);
    return static_cast<double>(Pool::reduce_pair<dot_range>(*this, v, count, *pool, "DVector::dot"));
}

void DVector::zaxpy(const DVector& y, const DVector& x, double a, ServiceThreadVector* pool) {
    // A length mismatch is reported under the name DVector::twosum, while the dispatch below
    // carries DVector::zaxpy; anyone searching for the message should expect the former.
    size_for_fused(y, x, nullptr, "DVector::twosum");
    Pool::zaxpy<zaxpy_range>(*this, y, x, a, pool, "DVector::zaxpy");
}

void DVector::zaxpy(long double& norm_z, long double& norm_ax, const DVector& y, const DVector& x, double a,
                    ServiceThreadVector* pool) {
    // The serial form does its own sizing, so it is entered before the sizing step here.
    if (!vk::on_pool(pool)) return zaxpy_norms_serial(norm_z, norm_ax, y, x, a);
    size_for_fused(y, x, nullptr, "DVector::twosum");
    long double sum_z, sum_ax;
    Pool::zaxpy_norms<zaxpy_norms_range>(*this, sum_z, sum_ax, y, x, a, *pool, "DVector::zaxpy");
    // The root is taken once, over the combined sum, after rounding it to double. The result is
    // therefore a double value held in a long double, exactly as in zaxpy_norms_serial.
    norm_z = std::sqrt(static_cast<double>(sum_z));
    norm_ax = std::sqrt(static_cast<double>(sum_ax));
}

void DVector::twosum(const DVector& u, const DVector& v, double a, double b, ServiceThreadVector* pool) {
    size_for_fused(u, v, nullptr, "DVector::twosum");
    Pool::twosum<twosum_range>(*this, u, v, a, b, pool, "DVector::twosum");
}

void DVector::threesum(const DVector& u, const DVector& v, const DVector& w, double a, double b,
                       ServiceThreadVector* pool) {
    size_for_fused(u, v, &w, "DVector::threesum");
    // threesum_range names two overloads; the number of scalars in the dispatch call goes with the
    // one that is meant, so the two must be changed together.
    Pool::threesum<threesum_range>(*this, u, v, w, a, b, pool, "DVector::threesum");
}

void DVector::threesum(const DVector& u, const DVector& v, const DVector& w, double a, double b, double c,
                       ServiceThreadVector* pool) {
    size_for_fused(u, v, &w, "DVector::threesum");
    Pool::threesum<threesum_range>(*this, u, v, w, a, b, c, pool, "DVector::threesum");
}

// ---- the serial fused forms: the pool forms without a pool ----

void DVector::zaxpy_serial(const DVector& y, const DVector& x, double a) { zaxpy(y, x, a, nullptr); }

// Does the work itself instead of calling the pool form with a null pool like its neighbours: that
// form comes here when it has no pool to use, and the two would call each other without end.
void DVector::zaxpy_norms_serial(long double& norm_z, long double& norm_ax, const DVector& y, const DVector& x,
                                 double a) {
    size_for_fused(y, x, nullptr, "DVector::twosum");
    long double sum_z = 0, sum_ax = 0;
    // The whole vector is one slice. The length is read after sizing, so it is that of the
    // operands; when they are empty the slice is 1..0, nothing is computed and both norms come out
    // 0.
    zaxpy_norms_range(*this, sum_z, sum_ax, y, x, 1, length(), a);
    norm_z = std::sqrt(static_cast<double>(sum_z));
    norm_ax = std::sqrt(static_cast<double>(sum_ax));
}

// The null pool selects the serial path, so the length check, its message and the rounding are
// shared with the pool form.
void DVector::twosum_serial(const DVector& u, const DVector& v, double a, double b) { twosum(u, v, a, b, nullptr); }

void DVector::threesum_serial(const DVector& u, const DVector& v, const DVector& w, double a, double b) {
    threesum(u, v, w, a, b, nullptr);
}

void DVector::threesum_serial(const DVector& u, const DVector& v, const DVector& w, double a, double b, double c) {
    threesum(u, v, w, a, b, c, nullptr);
}
