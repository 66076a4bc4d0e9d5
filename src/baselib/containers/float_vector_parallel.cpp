// The element-wise operations and dot products of SVector on a worker pool, with the
// dispatch of the double vectors (vector_kernels.h): one contiguous slice per worker,
// each computed by the operation's range form, partial results combined in double in
// worker order 1..N.
#include <cmath>

#include "baselib/containers/float_vector.h"
#include "baselib/containers/vector_kernels.h"

namespace vk = vector_kernels;
using Pool = vk::Dispatch<SVector>;

// ---- range forms ----

void SVector::negate_range(SVector& v, int first, int last) { vk::negate(v, first, last); }
void SVector::abs_range(SVector& v, int first, int last) { vk::abs_real(v, first, last); }
void SVector::copy_range(SVector& y, const SVector& x, int first, int last) { vk::copy(y, x, first, last); }
void SVector::add_range(SVector& y, const SVector& x, int first, int last) { vk::add(y, x, first, last); }
// The range forms with a constant or weight take it after the range, and the dispatch hands it on
// unchanged, so it is the same for every slice.
void SVector::addw_range(SVector& y, const SVector& x, int first, int last, float w) {
    vk::addw(y, x, first, last, w);
}
void SVector::addc_range(SVector& v, int first, int last, float c) { vk::addc(v, first, last, c); }
void SVector::sub_range(SVector& y, const SVector& x, int first, int last) { vk::sub(y, x, first, last); }
void SVector::subw_range(SVector& y, const SVector& x, int first, int last, float w) {
    vk::subw(y, x, first, last, w);
}
void SVector::subc_range(SVector& v, int first, int last, float c) { vk::subc(v, first, last, c); }
void SVector::mul_range(SVector& y, const SVector& x, int first, int last) { vk::mul(y, x, first, last); }
void SVector::mulc_range(SVector& v, int first, int last, float c) { vk::mulc(v, first, last, c); }
void SVector::div_range(SVector& y, const SVector& x, int first, int last) { vk::div(y, x, first, last); }
void SVector::divc_range(SVector& v, int first, int last, float c) { vk::divc(v, first, last, c); }
// The three-operand forms write to r and take both sources as const, where the two-operand forms
// above update their first argument.
void SVector::sum_range(SVector& r, const SVector& a, const SVector& b, int first, int last) {
    vk::sum(r, a, b, first, last);
}
void SVector::diff_range(SVector& r, const SVector& a, const SVector& b, int first, int last) {
    vk::diff(r, a, b, first, last);
}
void SVector::prod_range(SVector& r, const SVector& a, const SVector& b, int first, int last) {
    vk::prod(r, a, b, first, last);
}
void SVector::quot_range(SVector& r, const SVector& a, const SVector& b, int first, int last) {
    vk::quot(r, a, b, first, last);
}

// Squaring in float rounds earlier than selfdot_serial does: 4097 squared is 16785409, which a
// float stores as 16785408, while a double holds it exactly. The two paths of selfdot can
// therefore differ in their last digits.
double SVector::selfdot_range(const SVector& v, int first, int last) {
    return vk::element_squares(v, first, last);
}

// Serves both paths: dot_serial calls it once over 1..count, and the pool calls it once per slice.
// The results can differ through the grouping of the additions, not through the products.
double SVector::dot_range(const SVector& u, const SVector& v, int first, int last) {
    return vk::dot(u, v, first, last);
}

void SVector::zaxpy_range(SVector& z, const SVector& y, const SVector& x, int first, int last, float a) {
    vk::zaxpy(z, y, x, first, last, a);
}

// Hands back sums of squares and not norms, because partial sums can be added across slices while
// roots cannot: slices with sums 9 and 16 make a norm of 5, not 3 + 4. The callers take the root
// once at the end.
void SVector::zaxpy_norms_range(SVector& z, double& sum_z, double& sum_ax, const SVector& y,
                                const SVector& x, int first, int last, float a) {
    vk::zaxpy_norms(z, sum_z, sum_ax, y, x, first, last, a);
}

void SVector::twosum_range(SVector& z, const SVector& u, const SVector& v, int first, int last, float a, float b) {
    vk::twosum(z, u, v, first, last, a, b);
}

void SVector::threesum_range(SVector& z, const SVector& u, const SVector& v, const SVector& w, int first, int last,
                             float a, float b) {
    vk::threesum(z, u, v, w, first, last, a, b);
}

void SVector::threesum_range(SVector& z, const SVector& u, const SVector& v, const SVector& w, int first, int last,
                             float a, float b, float c) {
    vk::threesum(z, u, v, w, first, last, a, b, c);
}

// Unlike the static range forms this one sizes its target, and to the whole of x, not to last. It
// is a member that abs_from calls over the full range; it is not used as a slice kernel by the
// entry points below.
void SVector::abs_from_range(const SVector& x, int first, int last) {
    size_to(x);
    vk::fabs_of(*this, x, first, last);
}

// The reversal is within each element, and the order of the elements stays: 1.0f, with the bits
// 3F800000, becomes 0000803F. The elements of y are then bit patterns to be stored or sent, not
// numbers to calculate with.
void SVector::swap_copy_range(SVector& y, const SVector& x, int first, int last) { vk::swap_copy(y, x, first, last); }

// ---- the sizing and checking step, shared by the serial and the pool paths ----

void SVector::size_to(const SVector& x) { vk::size_to(*this, x); }

// where is the name of the public operation, so that a length error names what the caller used and
// not this helper.
void SVector::size_for_pair(const SVector& a, const SVector& b, const char* where) {
    vk::size_for_pair(*this, a, b, where);
}

// w is a pointer because the two-operand operations have no third vector and pass null; threesum
// passes the address of its w.
void SVector::size_for_fused(const SVector& u, const SVector& v, const SVector* w, const char* where) {
    vk::size_for_fused(*this, u, v, w, where);
}

// ---- entry points ----

SVector& SVector::negate(ServiceThreadVector* pool) {
    // The range form is a template argument, so the kernel is fixed at compile time and the
    // dispatch receives just the vector, the pool and a name. There is no sizing step, since the
    // vector is its own operand.
    Pool::one<negate_range>(*this, pool, "SVector::negate");
    return *this;
}

SVector& SVector::abs(ServiceThreadVector* pool) {
    Pool::one<abs_range>(*this, pool, "SVector::abs");
    return *this;
}

SVector& SVector::copy(const SVector& x, ServiceThreadVector* pool) {
    // Sizing comes before the dispatch, here and in the operations below that take other vectors:
    // the slices are cut from the target and written at the same time by several workers, so its
    // length and storage must be settled by then.
    size_to(x);
    Pool::two<copy_range>(*this, x, pool, "SVector::copy");
    return *this;
}

SVector& SVector::add(const SVector& x, ServiceThreadVector* pool) {
    size_to(x);
    Pool::two<add_range>(*this, x, pool, "SVector::add");
    return *this;
}

SVector& SVector::addw(const SVector& x, float w, ServiceThreadVector* pool) {
    size_to(x);
    Pool::two_scaled<addw_range>(*this, x, w, pool, "SVector::addw");
    return *this;
}

SVector& SVector::addc(float c, ServiceThreadVector* pool) {
    Pool::one_const<addc_range>(*this, c, pool, "SVector::addc");
    return *this;
}

SVector& SVector::sub(const SVector& x, ServiceThreadVector* pool) {
    size_to(x);
    Pool::two<sub_range>(*this, x, pool, "SVector::sub");
    return *this;
}

SVector& SVector::subw(const SVector& x, float w, ServiceThreadVector* pool) {
    size_to(x);
    Pool::two_scaled<subw_range>(*this, x, w, pool, "SVector::subw");
    return *this;
}

SVector& SVector::subc(float c, ServiceThreadVector* pool) {
    Pool::one_const<subc_range>(*this, c, pool, "SVector::subc");
    return *this;
}

SVector& SVector::mul(const SVector& x, ServiceThreadVector* pool) {
    size_to(x);
    Pool::two<mul_range>(*this, x, pool, "SVector::mul");
    return *this;
}

SVector& SVector::mulc(float c, ServiceThreadVector* pool) {
    Pool::one_const<mulc_range>(*this, c, pool, "SVector::mulc");
    return *this;
}

SVector& SVector::div(const SVector& x, ServiceThreadVector* pool) {
    size_to(x);
    Pool::two<div_range>(*this, x, pool, "SVector::div");
    return *this;
}

SVector& SVector::divc(float c, ServiceThreadVector* pool) {
    Pool::one_const<divc_range>(*this, c, pool, "SVector::divc");
    return *this;
}

SVector& SVector::sum(const SVector& a, const SVector& b, ServiceThreadVector* pool) {
    // Both operands are checked against each other and the target is sized from them in one step,
    // before any slice is computed.
    size_for_pair(a, b, "SVector::sum");
    Pool::three<sum_range>(*this, a, b, pool, "SVector::sum");
    return *this;
}

SVector& SVector::diff(const SVector& a, const SVector& b, ServiceThreadVector* pool) {
    size_for_pair(a, b, "SVector::diff");
    Pool::three<diff_range>(*this, a, b, pool, "SVector::diff");
    return *this;
}

SVector& SVector::prod(const SVector& a, const SVector& b, ServiceThreadVector* pool) {
    size_for_pair(a, b, "SVector::prod");
    Pool::three<prod_range>(*this, a, b, pool, "SVector::prod");
    return *this;
}

SVector& SVector::quot(const SVector& a, const SVector& b, ServiceThreadVector* pool) {
    size_for_pair(a, b, "SVector::quot");
    Pool::three<quot_range>(*this, a, b, pool, "SVector::quot");
    return *this;
}

double SVector::selfdot(int n, ServiceThreadVector* pool) const {
    int count = reduction_length(n, "SVector::selfdot");
    // The test must come before the reduction, which takes the pool by reference and so needs a
    // real one. The element-wise dispatches take the pointer itself and accept null, as the serial
    // fused forms at the end show. count is already resolved, so selfdot_serial covers the same
    // elements.
    if (!vk::on_pool(pool)) return selfdot_serial(count);
    return Pool::reduce<selfdot_range>(*this, count, *pool, "SVector::selfdot");
}

double SVector::dot(const SVector& v, int n, ServiceThreadVector* pool) const {
    int count = reduction_length(n, "SVector::dot");
    // v may be longer than count, and its further elements are ignored. The check stands before
    // the branch so that a short v is reported in the same way on either path.
    if (v.length() < count) length_error(v.length(), count, "SVector::dot");
    if (!vk::on_pool(pool)) return dot_serial(v, count);
    return Pool::reduce_pair<dot_range>(*this, v, count, *pool, "SVector::dot");
}

void SVector::zaxpy(const SVector& y, const SVector& x, float a, ServiceThreadVector* pool) {
    // y and x go in as the two operands of a fused sum, so a length mismatch is reported under the
    // name SVector::twosum, while the dispatch itself runs under SVector::zaxpy.
    size_for_fused(y, x, nullptr, "SVector::twosum");
    Pool::zaxpy<zaxpy_range>(*this, y, x, a, pool, "SVector::zaxpy");
}

double SVector::zaxpy(double& norm_z, double& norm_ax, const SVector& y, const SVector& x, float a,
                    ServiceThreadVector* pool) {
    // Branches before sizing, because zaxpy_norms_serial does its own. For a = 2, x = (3, 4) and y
    // = (-6, 0), z becomes (0, 8), so norm_z is 8, and norm_ax, which is also returned, is 10.
    if (!vk::on_pool(pool)) return zaxpy_norms_serial(norm_z, norm_ax, y, x, a);
    size_for_fused(y, x, nullptr, "SVector::twosum");
    double sum_z, sum_ax;
    Pool::zaxpy_norms<zaxpy_norms_range>(*this, sum_z, sum_ax, y, x, a, *pool, "SVector::zaxpy");
    norm_z = std::sqrt(sum_z);
    norm_ax = std::sqrt(sum_ax);
    return norm_ax;
}

void SVector::twosum(const SVector& u, const SVector& v, float a, float b, ServiceThreadVector* pool) {
    size_for_fused(u, v, nullptr, "SVector::twosum");
    Pool::twosum<twosum_range>(*this, u, v, a, b, pool, "SVector::twosum");
}

void SVector::threesum(const SVector& u, const SVector& v, const SVector& w, float a, float b,
                       ServiceThreadVector* pool) {
    size_for_fused(u, v, &w, "SVector::threesum");
    // threesum_range names two overloads; the parameter type the dispatch expects selects the one
    // with two weights here and the one with three weights in the next method. A change to either
    // signature must be matched in the dispatch.
    Pool::threesum<threesum_range>(*this, u, v, w, a, b, pool, "SVector::threesum");
}

void SVector::threesum(const SVector& u, const SVector& v, const SVector& w, float a, float b, float c,
                       ServiceThreadVector* pool) {
    size_for_fused(u, v, &w, "SVector::threesum");
    Pool::threesum<threesum_range>(*this, u, v, w, a, b, c, pool, "SVector::threesum");
}

// ---- the serial fused forms: the pool forms without a pool ----

void SVector::zaxpy_serial(const SVector& y, const SVector& x, float a) { zaxpy(y, x, a, nullptr); }

// Does the work itself instead of forwarding with a null pool like its neighbours: the norm form
// of zaxpy calls this method when there is no pool, so forwarding would recurse without end.
double SVector::zaxpy_norms_serial(double& norm_z, double& norm_ax, const SVector& y, const SVector& x,
                                 float a) {
    size_for_fused(y, x, nullptr, "SVector::twosum");
    double sum_z = 0, sum_ax = 0;
    // length() is read after size_for_fused, so the single slice covers the whole resized target.
    // An empty target leaves both sums at 0 and gives norms of 0.
    zaxpy_norms_range(*this, sum_z, sum_ax, y, x, 1, length(), a);
    norm_z = std::sqrt(sum_z);
    norm_ax = std::sqrt(sum_ax);
    return norm_ax;
}

void SVector::twosum_serial(const SVector& u, const SVector& v, float a, float b) { twosum(u, v, a, b, nullptr); }

void SVector::threesum_serial(const SVector& u, const SVector& v, const SVector& w, float a, float b) {
    threesum(u, v, w, a, b, nullptr);
}

// The number of weights decides which threesum is called: three weights and the null pool make
// seven arguments, against six in the method above.
void SVector::threesum_serial(const SVector& u, const SVector& v, const SVector& w, float a, float b, float c) {
    threesum(u, v, w, a, b, c, nullptr);
}
