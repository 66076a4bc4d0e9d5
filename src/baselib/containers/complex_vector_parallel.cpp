// The element-wise operations and dot products of DComplexVector on a worker pool, with
// the dispatch of the double vectors (vector_kernels.h): one contiguous slice per
// worker, each computed by the operation's range form, complex partial results added
// part by part in worker order 1..N.
#include <cmath>

#include "baselib/containers/complex_vector.h"
#include "baselib/containers/vector_kernels.h"

namespace vk = vector_kernels;
using Pool = vk::Dispatch<DComplexVector>;

namespace {

// Must stay the same formula as in zaxpy_norms_serial, or the norms would depend on whether a pool
// is used.
DComplex root_of(const DComplex& sum) { return DComplex{complex_root_modulus(sum.re, sum.im), 0}; }

// A worker's part of x . y.
DComplex dot_partial(const DComplexVector& x, const DComplexVector& y, int first, int last) {
    // dot_range is a non-static member, so this wrapper gives it the plain function shape, with
    // both vectors as arguments, that is passed to reduce_pair as a template argument.
    return x.dot_range(y, first, last);
}

}  // namespace

// ---- range forms ----
// Written out rather than taken from the real families' kernels: the complex products
// take their operands in this family's own order (x w, not w x), and that order, with
// the way the compiler pairs the parts, decides which of two NaNs a result carries.

void DComplexVector::copy_range(DComplexVector& y, const DComplexVector& x, int first, int last) {
    // data() is addressed with the same 1-based numbers as the elements, so first = 1 and last = 3
    // copy from data() + 1 up to, but not including, data() + 4. The test keeps an empty slice
    // away from std::copy: first = 5 with last = 3 would put the end before the beginning.
    if (first <= last) std::copy(x.data() + first, x.data() + last + 1, y.data() + first);
}

void DComplexVector::negate_range(DComplexVector& v, int first, int last) {
    DComplex* d = v.data();
    for (int i = first; i <= last; ++i) d[i] = -d[i];
}

void DComplexVector::abs_range(DComplexVector& v, int first, int last) {
    DComplex* d = v.data();
    // The modulus is computed from both parts before the element is overwritten, so working in
    // place loses nothing: (3,4) becomes (5,0).
    for (int i = first; i <= last; ++i) d[i] = DComplex{modulus(d[i]), 0};
}

void DComplexVector::abs_from_range(const DComplexVector& x, int first, int last) {
    // This slice function sizes its own target. A resize while other slices are writing would pull
    // the storage from under them, so it suits one call over the whole range, as abs_from makes
    // it; slices run side by side would need equal lengths beforehand. When x is this vector the
    // lengths agree and the work is done in place.
    if (length() != x.length()) resize(x.length(), -1);
    for (int i = first; i <= last; ++i) (*this)[i] = DComplex{modulus(x[i]), 0};
}

// Step i reads and writes index i alone, so slices that do not overlap are independent and x may
// be y itself, which doubles the vector. x must reach at least to last; the callers see to that.
void DComplexVector::add_range(DComplexVector& y, const DComplexVector& x, int first, int last) {
    DComplex* d = y.data();
    const DComplex* s = x.data();
    for (int i = first; i <= last; ++i) d[i] = d[i] + s[i];
}

// The weight is passed by value, so it stays fixed even if the caller took it from an element of
// y. Example: y = (1,0), x = (0,1) and w = (0,1) give a product of (-1,0) and the result (0,0).
void DComplexVector::addw_range(DComplexVector& y, const DComplexVector& x, int first, int last, DComplex w) {
    DComplex* d = y.data();
    const DComplex* s = x.data();
    for (int i = first; i <= last; ++i) d[i] = d[i] + s[i] * w;
}

void DComplexVector::sub_range(DComplexVector& y, const DComplexVector& x, int first, int last) {
    DComplex* d = y.data();
    const DComplex* s = x.data();
    for (int i = first; i <= last; ++i) d[i] = d[i] - s[i];
}

void DComplexVector::subw_range(DComplexVector& y, const DComplexVector& x, int first, int last, DComplex w) {
    DComplex* d = y.data();
    const DComplex* s = x.data();
    // The weight keeps its sign and the product is subtracted: d = (5,0), s = (1,1) and w = (2,0)
    // give (3,-2).
    for (int i = first; i <= last; ++i) d[i] = d[i] - s[i] * w;
}

void DComplexVector::mul_range(DComplexVector& y, const DComplexVector& x, int first, int last) {
    DComplex* d = y.data();
    const DComplex* s = x.data();
    // A full complex product, not a product part by part: (1,2) times (3,4) gives (3-8, 4+6) =
    // (-5,10).
    for (int i = first; i <= last; ++i) d[i] = d[i] * s[i];
}

void DComplexVector::div_range(DComplexVector& y, const DComplexVector& x, int first, int last) {
    DComplex* d = y.data();
    const DComplex* s = x.data();
    // Divisors are not examined here; what the complex division yields for a zero element is
    // stored as it comes.
    for (int i = first; i <= last; ++i) d[i] = d[i] / s[i];
}

void DComplexVector::addc_range(DComplexVector& v, int first, int last, DComplex c) {
    DComplex* d = v.data();
    for (int i = first; i <= last; ++i) d[i] = d[i] + c;
}

void DComplexVector::subc_range(DComplexVector& v, int first, int last, DComplex c) {
    DComplex* d = v.data();
    for (int i = first; i <= last; ++i) d[i] = d[i] - c;
}

void DComplexVector::mulc_range(DComplexVector& v, int first, int last, DComplex c) {
    DComplex* d = v.data();
    for (int i = first; i <= last; ++i) d[i] = d[i] * c;
}

void DComplexVector::divc_range(DComplexVector& v, int first, int last, DComplex c) {
    DComplex* d = v.data();
    // Divides every element by c instead of multiplying by a reciprocal computed once, which could
    // round differently in the last bits.
    for (int i = first; i <= last; ++i) d[i] = d[i] / c;
}

void DComplexVector::sum_range(DComplexVector& r, const DComplexVector& a, const DComplexVector& b, int first,
                               int last) {
    // r must already have the operands' length, since nothing is sized within a slice. r may be a
    // or b, because index i is read before it is written and no other index is touched.
    for (int i = first; i <= last; ++i) r[i] = a[i] + b[i];
}

void DComplexVector::diff_range(DComplexVector& r, const DComplexVector& a, const DComplexVector& b, int first,
                                int last) {
    for (int i = first; i <= last; ++i) r[i] = a[i] - b[i];
}

void DComplexVector::prod_range(DComplexVector& r, const DComplexVector& a, const DComplexVector& b, int first,
                                int last) {
    for (int i = first; i <= last; ++i) r[i] = a[i] * b[i];
}

void DComplexVector::quot_range(DComplexVector& r, const DComplexVector& a, const DComplexVector& b, int first,
                                int last) {
    for (int i = first; i <= last; ++i) r[i] = a[i] / b[i];
}

// re += re^2 - im^2, im += 2 re im
DComplex DComplexVector::selfdot_range(const DComplexVector& v, int first, int last) {
    DComplex sum;
    for (int i = first; i <= last; ++i) {
        const DComplex& z = v[i];
        // The square is written out from the two parts: (3,4) adds 9 - 16 = -7 here and 2 * 3 * 4
        // = 24 to the imaginary sum. Both lines read z, which the loop does not change.
        sum.re += z.re * z.re - z.im * z.im;
        sum.im += 2 * z.re * z.im;
    }
    return sum;
}

void DComplexVector::swap_copy_range(DComplexVector& y, const DComplexVector& x, int first, int last) {
    // The element is reversed as a 16-byte whole, so the bytes of the imaginary part come first in
    // the result; swapping the two parts separately would give another layout. A second pass
    // restores the original.
    for (int i = first; i <= last; ++i) y[i] = container::byte_swapped(x[i]);
}

void DComplexVector::zaxpy_range(DComplexVector& z, const DComplexVector& y, const DComplexVector& x, int first,
                                 int last, DComplex w) {
    // The product is the left operand of the sum, as in zaxpy_norms_range; keep the two alike so
    // that asking for norms does not alter z.
    for (int i = first; i <= last; ++i) z[i] = x[i] * w + y[i];
}

void DComplexVector::zaxpy_norms_range(DComplexVector& z, DComplex& sum_z, DComplex& sum_wx, const DComplexVector& y,
                                       const DComplexVector& x, int first, int last, DComplex w) {
    // Sums are gathered in locals and stored once after the loop. The output arguments are
    // overwritten, not added to, so a caller with several slices must give each its own pair and
    // add them up afterwards.
    DComplex sz, swx;
    for (int i = first; i <= last; ++i) {
        // The weighted element is computed once and serves both z and its own sum. Because wx and
        // zi are copies, storing z[i] cannot disturb the sums even when z is x or y. With x =
        // (1,0), w = (2,0) and y = (1,0), wx is (2,0), z is (3,0), and the sums grow by 4 and 9.
        DComplex wx = x[i] * w;
        DComplex zi = wx + y[i];
        z[i] = zi;
        sz = sz + zi * zi;
        swx = swx + wx * wx;
    }
    sum_z = sz;
    sum_wx = swx;
}

void DComplexVector::twosum_range(DComplexVector& z, const DComplexVector& u, const DComplexVector& v, int first,
                                  int last, DComplex a, DComplex b) {
    // The weights are left factors here, unlike the x[i] * w of the zaxpy forms, so the two are
    // not interchangeable where NaN operands meet.
    for (int i = first; i <= last; ++i) z[i] = a * u[i] + b * v[i];
}

void DComplexVector::threesum_range(DComplexVector& z, const DComplexVector& u, const DComplexVector& v,
                                    const DComplexVector& w, int first, int last, DComplex a, DComplex b) {
    // The brackets fix the rounding. With real parts u = 1, a v = 1e16 and b w = -1e16, the first
    // sum rounds to 1e16 and the result is 0, whereas adding the two large terms first would give
    // 1.
    for (int i = first; i <= last; ++i) z[i] = (u[i] + a * v[i]) + b * w[i];
}

void DComplexVector::threesum_range(DComplexVector& z, const DComplexVector& u, const DComplexVector& v,
                                    const DComplexVector& w, int first, int last, DComplex a, DComplex b, DComplex c) {
    for (int i = first; i <= last; ++i) z[i] = (a * u[i] + b * v[i]) + c * w[i];
}

// ---- the sizing and checking step, shared by the serial and the pool paths ----

void DComplexVector::size_to(const DComplexVector& x) { vk::size_to(*this, x); }

void DComplexVector::size_for_pair(const DComplexVector& a, const DComplexVector& b, const char* where) {
    vk::size_for_pair(*this, a, b, where);
}

// A null w means two operands; otherwise the third vector is passed along for the length check as
// well.
void DComplexVector::size_for_fused(const DComplexVector& u, const DComplexVector& v, const DComplexVector* w,
                                    const char* where) {
    vk::size_for_fused(*this, u, v, w, where);
}

// ---- entry points ----
DComplexVector& DComplexVector::negate(ServiceThreadVector* pool) {
    // The range function is a template argument, chosen at compile time, and the string names the
    // operation to the dispatcher.
    Pool::one<negate_range>(*this, pool, "DComplexVector::negate");
    return *this;
}

DComplexVector& DComplexVector::abs(ServiceThreadVector* pool) {
    Pool::one<abs_range>(*this, pool, "DComplexVector::abs");
    return *this;
}

DComplexVector& DComplexVector::copy(const DComplexVector& x, ServiceThreadVector* pool) {
    // Sizing comes before the split, so no worker changes the storage that the others are writing
    // to.
    size_to(x);
    Pool::two<copy_range>(*this, x, pool, "DComplexVector::copy");
    return *this;
}

DComplexVector& DComplexVector::add(const DComplexVector& x, ServiceThreadVector* pool) {
    // The target is fitted to x first, whereas the serial add_vec keeps its own length and merely
    // requires x to be long enough. The two are therefore not exchangeable when the lengths
    // differ.
    size_to(x);
    Pool::two<add_range>(*this, x, pool, "DComplexVector::add");
    return *this;
}

DComplexVector& DComplexVector::addw(const DComplexVector& x, double wre, double wim, ServiceThreadVector* pool) {
    size_to(x);
    Pool::two_scaled<addw_range>(*this, x, DComplex{wre, wim}, pool, "DComplexVector::addw");
    return *this;
}

DComplexVector& DComplexVector::addc(double re, double im, ServiceThreadVector* pool) {
    // With no second vector there is nothing to size against; the constant is packed once and
    // every slice uses the same value.
    Pool::one_const<addc_range>(*this, DComplex{re, im}, pool, "DComplexVector::addc");
    return *this;
}

DComplexVector& DComplexVector::sub(const DComplexVector& x, ServiceThreadVector* pool) {
    size_to(x);
    Pool::two<sub_range>(*this, x, pool, "DComplexVector::sub");
    return *this;
}

DComplexVector& DComplexVector::subw(const DComplexVector& x, double wre, double wim, ServiceThreadVector* pool) {
    size_to(x);
    Pool::two_scaled<subw_range>(*this, x, DComplex{wre, wim}, pool, "DComplexVector::subw");
    return *this;
}

DComplexVector& DComplexVector::subc(double re, double im, ServiceThreadVector* pool) {
    Pool::one_const<subc_range>(*this, DComplex{re, im}, pool, "DComplexVector::subc");
    return *this;
}

DComplexVector& DComplexVector::mul(const DComplexVector& x, ServiceThreadVector* pool) {
    size_to(x);
    Pool::two<mul_range>(*this, x, pool, "DComplexVector::mul");
    return *this;
}

DComplexVector& DComplexVector::mulc(double re, double im, ServiceThreadVector* pool) {
    Pool::one_const<mulc_range>(*this, DComplex{re, im}, pool, "DComplexVector::mulc");
    return *this;
}

DComplexVector& DComplexVector::div(const DComplexVector& x, ServiceThreadVector* pool) {
    size_to(x);
    Pool::two<div_range>(*this, x, pool, "DComplexVector::div");
    return *this;
}

DComplexVector& DComplexVector::divc(double re, double im, ServiceThreadVector* pool) {
    Pool::one_const<divc_range>(*this, DComplex{re, im}, pool, "DComplexVector::divc");
    return *this;
}

DComplexVector& DComplexVector::sum(const DComplexVector& a, const DComplexVector& b, ServiceThreadVector* pool) {
    // Checks the pair and sizes the result under this operation's own name, ahead of the split;
    // the serial set_sum does this step through size_set_form instead.
    size_for_pair(a, b, "DComplexVector::sum");
    Pool::three<sum_range>(*this, a, b, pool, "DComplexVector::sum");
    return *this;
}

DComplexVector& DComplexVector::diff(const DComplexVector& a, const DComplexVector& b, ServiceThreadVector* pool) {
    size_for_pair(a, b, "DComplexVector::diff");
    Pool::three<diff_range>(*this, a, b, pool, "DComplexVector::diff");
    return *this;
}

DComplexVector& DComplexVector::prod(const DComplexVector& a, const DComplexVector& b, ServiceThreadVector* pool) {
    size_for_pair(a, b, "DComplexVector::prod");
    Pool::three<prod_range>(*this, a, b, pool, "DComplexVector::prod");
    return *this;
}

DComplexVector& DComplexVector::quot(const DComplexVector& a, const DComplexVector& b, ServiceThreadVector* pool) {
    size_for_pair(a, b, "DComplexVector::quot");
    Pool::three<quot_range>(*this, a, b, pool, "DComplexVector::quot");
    return *this;
}

DComplex DComplexVector::selfdot(int n, ServiceThreadVector* pool) const {
    int count = reduction_length(n, "DComplexVector::selfdot");
    // The test must come before *pool is formed, because the reduction takes the pool by reference
    // and the pointer may be null.
    if (!vk::on_pool(pool)) return selfdot_range(*this, 1, count);
    // Partial sums are added in worker order, so a given split is repeatable, but another number
    // of workers groups the terms differently and may change the last bits.
    return Pool::reduce<selfdot_range>(*this, count, *pool, "DComplexVector::selfdot");
}

DComplex DComplexVector::dot(const DComplexVector& y, int n, ServiceThreadVector* pool) const {
    int count = reduction_length(n, "DComplexVector::dot");
    // Checked ahead of the branch, so a short y is reported in the same way with and without a
    // pool, and before any worker reads it.
    if (y.length() < count) length_error(y.length(), count, "DComplexVector::dot");
    if (!vk::on_pool(pool)) return dot_range(y, 1, count);
    return Pool::reduce_pair<dot_partial>(*this, y, count, *pool, "DComplexVector::dot");
}

void DComplexVector::zaxpy(const DComplexVector& y, const DComplexVector& x, double wre, double wim,
                           ServiceThreadVector* pool) {
    // The check reports under the twosum name although the operation is zaxpy; zaxpy_norms_serial
    // uses the same text, so code that matches the message sees one wording.
    size_for_fused(y, x, nullptr, "DComplexVector::twosum");
    Pool::zaxpy<zaxpy_range>(*this, y, x, DComplex{wre, wim}, pool, "DComplexVector::zaxpy");
}

double DComplexVector::zaxpy(DComplex& norm_z, DComplex& norm_wx, const DComplexVector& y, const DComplexVector& x,
                             double wre, double wim, ServiceThreadVector* pool) {
    // Leaves before the sizing step because the serial form sizes the result itself.
    if (!vk::on_pool(pool)) return zaxpy_norms_serial(norm_z, norm_wx, y, x, wre, wim);
    size_for_fused(y, x, nullptr, "DComplexVector::twosum");
    DComplex sum_z, sum_wx;
    Pool::zaxpy_norms<zaxpy_norms_range>(*this, sum_z, sum_wx, y, x, DComplex{wre, wim}, *pool,
                                         "DComplexVector::zaxpy");
    // The root is taken after the workers' sums are combined, since roots of parts do not add up:
    // partial sums (9,0) and (16,0) give the root of 25, which is 5, not 3 + 4 = 7.
    norm_z = root_of(sum_z);
    norm_wx = root_of(sum_wx);
    return norm_wx.re;
}

void DComplexVector::twosum(const DComplexVector& u, const DComplexVector& v, double are, double aim, double bre,
                            double bim, ServiceThreadVector* pool) {
    size_for_fused(u, v, nullptr, "DComplexVector::twosum");
    Pool::twosum<twosum_range>(*this, u, v, DComplex{are, aim}, DComplex{bre, bim}, pool, "DComplexVector::twosum");
}

void DComplexVector::threesum(const DComplexVector& u, const DComplexVector& v, const DComplexVector& w, double are,
                              double aim, double bre, double bim, ServiceThreadVector* pool) {
    // The address of w brings the third operand into the length check, so that its slices cannot
    // run past its end.
    size_for_fused(u, v, &w, "DComplexVector::threesum");
    // threesum_range is overloaded. Two weights go with the form that takes u unscaled; the
    // overload below passes three and uses the form that scales u too.
    Pool::threesum<threesum_range>(*this, u, v, w, DComplex{are, aim}, DComplex{bre, bim}, pool,
                                   "DComplexVector::threesum");
}

void DComplexVector::threesum(const DComplexVector& u, const DComplexVector& v, const DComplexVector& w, double are,
                              double aim, double bre, double bim, double cre, double cim, ServiceThreadVector* pool) {
    size_for_fused(u, v, &w, "DComplexVector::threesum");
    Pool::threesum<threesum_range>(*this, u, v, w, DComplex{are, aim}, DComplex{bre, bim}, DComplex{cre, cim}, pool,
                                   "DComplexVector::threesum");
}
