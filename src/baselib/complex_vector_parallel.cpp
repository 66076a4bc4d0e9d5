// The element-wise operations and dot products of DComplexVector on a worker pool, with
// the dispatch of the double vectors: one contiguous slice per worker, each computed by
// the operation's range form, complex partial results added part by part in worker
// order 1..N.
#include <algorithm>
#include <cmath>

#include "baselib/complex_vector.h"
#include "baselib/scalar_vector.h"
#include "baselib/service_threads.h"

namespace {

// One partial result per worker; a pool cannot have more workers than the thread table
// has slots, so no worker count can overrun the tables.
constexpr int kPartialSlots = kThreadSlots;

// The record of one parallel call, on the caller's stack; it holds pointers to the
// vector records, so every resize happens before the dispatch.
struct DComplexVectorTask {
    // Kernels write through result and only read through the other three. Each entry point fills
    // just the pointers its own kernel uses, and the rest stay null, so a kernel and the code that
    // fills its record must be changed together.
    DComplexVector* result = nullptr;
    const DComplexVector* first = nullptr;
    const DComplexVector* second = nullptr;
    const DComplexVector* third = nullptr;
    // Both tables are indexed by worker number, which starts at 1, so slot 0 stays unused. The dot
    // products need partial_a alone; the zaxpy that also returns norms keeps its sums for z in
    // partial_a and those for the scaled x in partial_b.
    DComplex partial_a[kPartialSlots];
    DComplex partial_b[kPartialSlots];
    // The factors sit in argument order: a single factor is in [0], twosum uses [0] and [1], and
    // the threesum with three factors uses all of them.
    DComplex coefficient[3] = {};
};

// The cast is unchecked: data has to be the task pointer that dispatch passed to the pool.
DComplexVectorTask& task_of(void* data) { return *static_cast<DComplexVectorTask*>(data); }

// A missing pool or one with a single worker means the caller's thread does the work itself,
// without a task record. Code after a dispatch can therefore count on at least two workers.
bool on_pool(const ServiceThreadVector* pool) { return pool && pool->worker_count() >= 2; }

void dispatch(ServiceThreadVector& pool, DComplexVectorTask& task, int count, const char* name, ServiceKernel kernel) {
    // Workers are numbered from 1, so the highest usable number is kPartialSlots - 1. If the table
    // had 8 slots, 7 workers would fill slots 1 to 7, and an eighth would write past the end.
    if (pool.worker_count() >= kPartialSlots)
        length_error(pool.worker_count(), kPartialSlots - 1, "DComplexVectorTask");
    // The task lives in the caller's frame and its partial results are read right after this call,
    // so everything here depends on parallel_service returning only when all slices are finished.
    pool.parallel_service(kernel, &task, count, name);
}

// Slot 1 first, then 2, 3, ... N, real and imaginary parts separately.
DComplex combined(const DComplex* slots, int workers) {
    // The fixed order makes the rounding repeatable for a given number of workers. Another number
    // of workers cuts the slices elsewhere, so the last digits of a sum may differ. Partials 1+2i
    // and 3-1i give 4+1i.
    DComplex total = slots[1];
    for (int w = 2; w <= workers; ++w) total = total + slots[w];
    return total;
}

// The root is stored as the real part with a zero imaginary part, so a caller that wants a plain
// double can take re alone.
DComplex root_of(const DComplex& sum) { return DComplex{complex_root_modulus(sum.re, sum.im), 0}; }

}  // namespace

// ---- range forms ----

void DComplexVector::copy_range(DComplexVector& y, const DComplexVector& x, int first, int last) {
    // Both ends of a range are inclusive, hence the + 1 for the end pointer. The test skips an
    // empty slice, where last lies below first and the pointers could run backwards. The loops in
    // the other range forms get the same effect from their condition.
    if (first <= last) std::copy(x.data() + first, x.data() + last + 1, y.data() + first);
}

void DComplexVector::negate_range(DComplexVector& v, int first, int last) {
    DComplex* d = v.data();
    for (int i = first; i <= last; ++i) d[i] = -d[i];
}

// The result stays a complex vector: the modulus goes into the real part and the imaginary part
// becomes 0, so the phase is lost.
void DComplexVector::abs_range(DComplexVector& v, int first, int last) {
    DComplex* d = v.data();
    for (int i = first; i <= last; ++i) d[i] = DComplex{modulus(d[i]), 0};
}

// This form sizes its own vector, which copy_range and sum_range leave to their callers. Anyone
// who splits the range among workers has to set the length beforehand, or several of them could
// resize the same vector at once.
void DComplexVector::abs_from_range(const DComplexVector& x, int first, int last) {
    if (length() != x.length()) resize(x.length(), -1);
    for (int i = first; i <= last; ++i) (*this)[i] = DComplex{modulus(x[i]), 0};
}

void DComplexVector::add_range(DComplexVector& y, const DComplexVector& x, int first, int last) {
    DComplex* d = y.data();
    const DComplex* s = x.data();
    for (int i = first; i <= last; ++i) d[i] = d[i] + s[i];
}

// The product with w is a full complex one, so w can rotate x as well as scale it. With x = 2+1i
// and w = 0+1i the added term is -1+2i, and y = 1 becomes 0+2i.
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
    for (int i = first; i <= last; ++i) d[i] = d[i] - s[i] * w;
}

// Each right-hand side is complete before it is stored and uses only index i, so x may be the same
// vector as y; the elements are then squared. The same holds for the add, subtract and divide
// forms.
void DComplexVector::mul_range(DComplexVector& y, const DComplexVector& x, int first, int last) {
    DComplex* d = y.data();
    const DComplex* s = x.data();
    for (int i = first; i <= last; ++i) d[i] = d[i] * s[i];
}

void DComplexVector::div_range(DComplexVector& y, const DComplexVector& x, int first, int last) {
    DComplex* d = y.data();
    const DComplex* s = x.data();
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

// The factor arrives by value. A caller may therefore pass an element of v itself, and the loop
// still uses the old value after that element has been overwritten.
void DComplexVector::mulc_range(DComplexVector& v, int first, int last, DComplex c) {
    DComplex* d = v.data();
    for (int i = first; i <= last; ++i) d[i] = d[i] * c;
}

void DComplexVector::divc_range(DComplexVector& v, int first, int last, DComplex c) {
    DComplex* d = v.data();
    for (int i = first; i <= last; ++i) d[i] = d[i] / c;
}

// The result must already have at least last elements, since nothing is sized here. It may be a or
// b, because an element is read only at the index being written.
void DComplexVector::sum_range(DComplexVector& r, const DComplexVector& a, const DComplexVector& b, int first,
                               int last) {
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
    // The square is not conjugated, so this is not the squared length of the vector. A single
    // element 3+4i gives 9 - 16 = -7 and 2 * 3 * 4 = 24, that is -7+24i and not 25. An empty range
    // leaves the sum at its starting zero.
    DComplex sum;
    for (int i = first; i <= last; ++i) {
        const DComplex& z = v[i];
        sum.re += z.re * z.re - z.im * z.im;
        sum.im += 2 * z.re * z.im;
    }
    return sum;
}

void DComplexVector::swap_copy_range(DComplexVector& y, const DComplexVector& x, int first, int last) {
    for (int i = first; i <= last; ++i) y[i] = container::byte_swapped(x[i]);
}

// Element i of z depends only on element i of x and y, so z may be either operand, and the slices
// can be computed in any order with the same result.
void DComplexVector::zaxpy_range(DComplexVector& z, const DComplexVector& y, const DComplexVector& x, int first,
                                 int last, DComplex w) {
    for (int i = first; i <= last; ++i) z[i] = x[i] * w + y[i];
}

void DComplexVector::zaxpy_norms_range(DComplexVector& z, DComplex& sum_z, DComplex& sum_wx, const DComplexVector& y,
                                       const DComplexVector& x, int first, int last, DComplex w) {
    // The sums are kept in locals and handed out once after the loop. The output arguments may be
    // neighbouring slots of a table shared by the workers, and an empty slice still stores zeros
    // there.
    DComplex sz, swx;
    for (int i = first; i <= last; ++i) {
        // The scaled x and the new z are both computed before z[i] is written, so the two sums
        // stay right even when z is the same vector as x or y.
        DComplex wx = x[i] * w;
        DComplex zi = wx + y[i];
        z[i] = zi;
        // As in selfdot_range, these are plain complex squares without conjugation, so the sums
        // can have an imaginary part and can cancel.
        sz = sz + zi * zi;
        swx = swx + wx * wx;
    }
    sum_z = sz;
    sum_wx = swx;
}

void DComplexVector::twosum_range(DComplexVector& z, const DComplexVector& u, const DComplexVector& v, int first,
                                  int last, DComplex a, DComplex b) {
    for (int i = first; i <= last; ++i) z[i] = a * u[i] + b * v[i];
}

// Here u has no factor, in contrast to the overload with three. The terms are added from left to
// right, and another grouping could change the rounding. With u = 1, a = 2, v = 3, b = 4 and w = 5
// the element is (1 + 6) + 20 = 27.
void DComplexVector::threesum_range(DComplexVector& z, const DComplexVector& u, const DComplexVector& v,
                                    const DComplexVector& w, int first, int last, DComplex a, DComplex b) {
    for (int i = first; i <= last; ++i) z[i] = (u[i] + a * v[i]) + b * w[i];
}

void DComplexVector::threesum_range(DComplexVector& z, const DComplexVector& u, const DComplexVector& v,
                                    const DComplexVector& w, int first, int last, DComplex a, DComplex b, DComplex c) {
    for (int i = first; i <= last; ++i) z[i] = (a * u[i] + b * v[i]) + c * w[i];
}

// ---- the sizing and checking step, shared by the serial and the pool paths ----

void DComplexVector::size_to(const DComplexVector& x) {
    // The test keeps a vector of the right length untouched, which also covers x being this
    // vector. It has to run before a task is dispatched, because the workers index straight into
    // the data.
    if (length() != x.length()) resize(x.length(), -1);
}

// The operands are compared before the result is touched. If the result is itself a or b, its
// length already matches at that point and no resize happens, so in-place use such as a = a + b
// keeps its input.
void DComplexVector::size_for_pair(const DComplexVector& a, const DComplexVector& b, const char* where) {
    if (a.length() != b.length()) length_error(a.length(), b.length(), where);
    if (length() != a.length()) resize(a.length(), -1);
}

// The third operand is a pointer so that the forms with two operands can pass null and skip its
// check. All length checks come before the resize.
void DComplexVector::size_for_fused(const DComplexVector& u, const DComplexVector& v, const DComplexVector* w,
                                    const char* where) {
    if (u.length() != v.length()) length_error(u.length(), v.length(), where);
    if (w && u.length() != w->length()) length_error(u.length(), w->length(), where);
    if (length() != u.length()) resize(u.length(), std::min(u.capacity(), v.capacity()));
}

// ---- entry points ----

namespace {

using Vector = DComplexVector;

// The range form is a template argument, so each operation gets a kernel of its own with the plain
// signature the pool expects, and the task needs no field saying which operation to run. The
// worker number is ignored because these operations leave no partial result.
template <void (*Range)(Vector&, int, int)>
void one_vector_kernel(void* data, int first, int last, int, int) {
    Range(*task_of(data).result, first, last);
}
template <void (*Range)(Vector&, int, int, DComplex)>
void one_vector_const_kernel(void* data, int first, int last, int, int) {
    DComplexVectorTask& t = task_of(data);
    Range(*t.result, first, last, t.coefficient[0]);
}
template <void (*Range)(Vector&, const Vector&, int, int)>
void two_vector_kernel(void* data, int first, int last, int, int) {
    DComplexVectorTask& t = task_of(data);
    Range(*t.result, *t.first, first, last);
}
// The factor is copied from the shared task into the argument of each slice's call, so the workers
// only read the record.
template <void (*Range)(Vector&, const Vector&, int, int, DComplex)>
void two_vector_scaled_kernel(void* data, int first, int last, int, int) {
    DComplexVectorTask& t = task_of(data);
    Range(*t.result, *t.first, first, last, t.coefficient[0]);
}
template <void (*Range)(Vector&, const Vector&, const Vector&, int, int)>
void three_vector_kernel(void* data, int first, int last, int, int) {
    DComplexVectorTask& t = task_of(data);
    Range(*t.result, *t.first, *t.second, first, last);
}

template <void (*Range)(Vector&, int, int)>
void run_one(Vector& v, ServiceThreadVector* pool, const char* name) {
    // The whole vector is the range 1 to length(). For an empty vector that is 1 to 0, which the
    // range forms treat as nothing to do. Both paths run the same range form, so they give the
    // same elements.
    if (!on_pool(pool)) return Range(v, 1, v.length());
    DComplexVectorTask task;
    task.result = &v;
    dispatch(*pool, task, v.length(), name, one_vector_kernel<Range>);
}

template <void (*Range)(Vector&, int, int, DComplex)>
void run_one_const(Vector& v, DComplex c, ServiceThreadVector* pool, const char* name) {
    if (!on_pool(pool)) return Range(v, 1, v.length(), c);
    DComplexVectorTask task;
    task.result = &v;
    task.coefficient[0] = c;
    dispatch(*pool, task, v.length(), name, one_vector_const_kernel<Range>);
}

template <void (*Range)(Vector&, const Vector&, int, int)>
void run_two(Vector& y, const Vector& x, ServiceThreadVector* pool, const char* name) {
    // The count comes from y alone, so the entry points first bring y to the length of x. Without
    // that step a shorter x would be read past its end.
    if (!on_pool(pool)) return Range(y, x, 1, y.length());
    DComplexVectorTask task;
    task.result = &y;
    task.first = &x;
    dispatch(*pool, task, y.length(), name, two_vector_kernel<Range>);
}

template <void (*Range)(Vector&, const Vector&, int, int, DComplex)>
void run_two_scaled(Vector& y, const Vector& x, DComplex w, ServiceThreadVector* pool, const char* name) {
    if (!on_pool(pool)) return Range(y, x, 1, y.length(), w);
    DComplexVectorTask task;
    task.result = &y;
    task.first = &x;
    task.coefficient[0] = w;
    dispatch(*pool, task, y.length(), name, two_vector_scaled_kernel<Range>);
}

// The caller must have run size_for_pair: r supplies the count, and neither a nor b is checked
// again here.
template <void (*Range)(Vector&, const Vector&, const Vector&, int, int)>
void run_three(Vector& r, const Vector& a, const Vector& b, ServiceThreadVector* pool, const char* name) {
    if (!on_pool(pool)) return Range(r, a, b, 1, r.length());
    DComplexVectorTask task;
    task.result = &r;
    task.first = &a;
    task.second = &b;
    dispatch(*pool, task, r.length(), name, three_vector_kernel<Range>);
}

}  // namespace

DComplexVector& DComplexVector::negate(ServiceThreadVector* pool) {
    run_one<negate_range>(*this, pool, "DComplexVector::negate");
    return *this;
}

DComplexVector& DComplexVector::abs(ServiceThreadVector* pool) {
    run_one<abs_range>(*this, pool, "DComplexVector::abs");
    return *this;
}

DComplexVector& DComplexVector::copy(const DComplexVector& x, ServiceThreadVector* pool) {
    // Sizing happens on the calling thread before the choice between the serial and the pool path,
    // so both start from a finished vector.
    size_to(x);
    run_two<copy_range>(*this, x, pool, "DComplexVector::copy");
    return *this;
}

DComplexVector& DComplexVector::add(const DComplexVector& x, ServiceThreadVector* pool) {
    size_to(x);
    run_two<add_range>(*this, x, pool, "DComplexVector::add");
    return *this;
}

DComplexVector& DComplexVector::addw(const DComplexVector& x, double wre, double wim, ServiceThreadVector* pool) {
    size_to(x);
    run_two_scaled<addw_range>(*this, x, DComplex{wre, wim}, pool, "DComplexVector::addw");
    return *this;
}

// Operations with a constant have no second vector, so they need no sizing step and keep the
// current length. The real and imaginary parts are joined into one factor before any slice starts.
DComplexVector& DComplexVector::addc(double re, double im, ServiceThreadVector* pool) {
    run_one_const<addc_range>(*this, DComplex{re, im}, pool, "DComplexVector::addc");
    return *this;
}

DComplexVector& DComplexVector::sub(const DComplexVector& x, ServiceThreadVector* pool) {
    size_to(x);
    run_two<sub_range>(*this, x, pool, "DComplexVector::sub");
    return *this;
}

DComplexVector& DComplexVector::subw(const DComplexVector& x, double wre, double wim, ServiceThreadVector* pool) {
    size_to(x);
    run_two_scaled<subw_range>(*this, x, DComplex{wre, wim}, pool, "DComplexVector::subw");
    return *this;
}

DComplexVector& DComplexVector::subc(double re, double im, ServiceThreadVector* pool) {
    run_one_const<subc_range>(*this, DComplex{re, im}, pool, "DComplexVector::subc");
    return *this;
}

DComplexVector& DComplexVector::mul(const DComplexVector& x, ServiceThreadVector* pool) {
    size_to(x);
    run_two<mul_range>(*this, x, pool, "DComplexVector::mul");
    return *this;
}

DComplexVector& DComplexVector::mulc(double re, double im, ServiceThreadVector* pool) {
    run_one_const<mulc_range>(*this, DComplex{re, im}, pool, "DComplexVector::mulc");
    return *this;
}

DComplexVector& DComplexVector::div(const DComplexVector& x, ServiceThreadVector* pool) {
    size_to(x);
    run_two<div_range>(*this, x, pool, "DComplexVector::div");
    return *this;
}

DComplexVector& DComplexVector::divc(double re, double im, ServiceThreadVector* pool) {
    run_one_const<divc_range>(*this, DComplex{re, im}, pool, "DComplexVector::divc");
    return *this;
}

// The name passed to size_for_pair is the one reported when a and b differ in length; the one
// passed to run_three labels the parallel call.
DComplexVector& DComplexVector::sum(const DComplexVector& a, const DComplexVector& b, ServiceThreadVector* pool) {
    size_for_pair(a, b, "DComplexVector::sum");
    run_three<sum_range>(*this, a, b, pool, "DComplexVector::sum");
    return *this;
}

DComplexVector& DComplexVector::diff(const DComplexVector& a, const DComplexVector& b, ServiceThreadVector* pool) {
    size_for_pair(a, b, "DComplexVector::diff");
    run_three<diff_range>(*this, a, b, pool, "DComplexVector::diff");
    return *this;
}

DComplexVector& DComplexVector::prod(const DComplexVector& a, const DComplexVector& b, ServiceThreadVector* pool) {
    size_for_pair(a, b, "DComplexVector::prod");
    run_three<prod_range>(*this, a, b, pool, "DComplexVector::prod");
    return *this;
}

DComplexVector& DComplexVector::quot(const DComplexVector& a, const DComplexVector& b, ServiceThreadVector* pool) {
    size_for_pair(a, b, "DComplexVector::quot");
    run_three<quot_range>(*this, a, b, pool, "DComplexVector::quot");
    return *this;
}

DComplex DComplexVector::selfdot(int n, ServiceThreadVector* pool) const {
    // The number of elements to sum is settled once, before the paths split, so the serial and the
    // pool path cover the same elements.
    int count = reduction_length(n, "DComplexVector::selfdot");
    if (!on_pool(pool)) return selfdot_range(*this, 1, count);
    DComplexVectorTask task;
    task.first = this;
    // The lambda captures nothing and finds its operands through data, as the kernel templates do.
    // Each worker stores into its own slot, so no lock is needed while the slices run.
    dispatch(*pool, task, count, "DComplexVector::selfdot", [](void* data, int first, int last, int worker, int) {
        DComplexVectorTask& t = task_of(data);
        t.partial_a[worker] = selfdot_range(*t.first, first, last);
    });
    return combined(task.partial_a, pool->worker_count());
}

DComplex DComplexVector::dot(const DComplexVector& y, int n, ServiceThreadVector* pool) const {
    int count = reduction_length(n, "DComplexVector::dot");
    // Only a y that is too short is rejected. With count = 5, a y of length 8 is accepted and its
    // last three elements are not used.
    if (y.length() < count) length_error(y.length(), count, "DComplexVector::dot");
    if (!on_pool(pool)) return dot_range(y, 1, count);
    DComplexVectorTask task;
    task.first = this;
    task.second = &y;
    dispatch(*pool, task, count, "DComplexVector::dot", [](void* data, int first, int last, int worker, int) {
        DComplexVectorTask& t = task_of(data);
        // dot_range is called on the first operand, so the task carries this vector as first and y
        // as second. The serial path makes the same call over 1 to count.
        t.partial_a[worker] = t.first->dot_range(*t.second, first, last);
    });
    return combined(task.partial_a, pool->worker_count());
}

// Computes x * w + y into this vector, with w built from wre and wim. Note the order: y comes
// before x in the arguments, in the task (first is y, second is x) and in the range form.
// Exchanging them in one place would scale the wrong vector.
void DComplexVector::zaxpy(const DComplexVector& y, const DComplexVector& x, double wre, double wim,
                           ServiceThreadVector* pool) {
    size_for_fused(y, x, nullptr, "DComplexVector::twosum");
    if (!on_pool(pool)) return zaxpy_range(*this, y, x, 1, length(), DComplex{wre, wim});
    DComplexVectorTask task;
    task.result = this;
    task.first = &y;
    task.second = &x;
    task.coefficient[0] = DComplex{wre, wim};
    dispatch(*pool, task, length(), "DComplexVector::zaxpy", [](void* data, int first, int last, int, int) {
        DComplexVectorTask& t = task_of(data);
        zaxpy_range(*t.result, *t.first, *t.second, first, last, t.coefficient[0]);
    });
}

double DComplexVector::zaxpy(DComplex& norm_z, DComplex& norm_wx, const DComplexVector& y, const DComplexVector& x,
                             double wre, double wim, ServiceThreadVector* pool) {
    if (!on_pool(pool)) return zaxpy_norms_serial(norm_z, norm_wx, y, x, wre, wim);
    size_for_fused(y, x, nullptr, "DComplexVector::twosum");
    DComplexVectorTask task;
    task.result = this;
    task.first = &y;
    task.second = &x;
    task.coefficient[0] = DComplex{wre, wim};
    dispatch(*pool, task, length(), "DComplexVector::zaxpy", [](void* data, int first, int last, int worker, int) {
        // One pass produces the new elements and both sums, so the vectors are not read again for
        // the norms. The same worker number selects the slot in both tables.
        DComplexVectorTask& t = task_of(data);
        zaxpy_norms_range(*t.result, t.partial_a[worker], t.partial_b[worker], *t.first, *t.second, first, last,
                          t.coefficient[0]);
    });
    // The root is taken only after all partial sums are added, since roots of the single slices
    // could not be added up to the root of the whole.
    int workers = pool->worker_count();
    norm_z = root_of(combined(task.partial_a, workers));
    norm_wx = root_of(combined(task.partial_b, workers));
    // root_of leaves the imaginary part at 0, so returning re alone gives the complete second norm
    // as a double.
    return norm_wx.re;
}

void DComplexVector::twosum(const DComplexVector& u, const DComplexVector& v, double are, double aim, double bre,
                            double bim, ServiceThreadVector* pool) {
    size_for_fused(u, v, nullptr, "DComplexVector::twosum");
    // The factors are assembled once and used by both paths. In the task, a belongs to u and b to
    // v, and the kernel has to read them back in that order.
    DComplex a{are, aim}, b{bre, bim};
    if (!on_pool(pool)) return twosum_range(*this, u, v, 1, length(), a, b);
    DComplexVectorTask task;
    task.result = this;
    task.first = &u;
    task.second = &v;
    task.coefficient[0] = a;
    task.coefficient[1] = b;
    dispatch(*pool, task, length(), "DComplexVector::twosum", [](void* data, int first, int last, int, int) {
        DComplexVectorTask& t = task_of(data);
        twosum_range(*t.result, *t.first, *t.second, first, last, t.coefficient[0], t.coefficient[1]);
    });
}

void DComplexVector::threesum(const DComplexVector& u, const DComplexVector& v, const DComplexVector& w, double are,
                              double aim, double bre, double bim, ServiceThreadVector* pool) {
    size_for_fused(u, v, &w, "DComplexVector::threesum");
    DComplex a{are, aim}, b{bre, bim};
    // Without a pool the overload with two factors is chosen by the argument count. The pool path
    // must keep to the same overload, because its task sets only coefficient[0] and
    // coefficient[1], and here they belong to v and w, not to u.
    if (!on_pool(pool)) return threesum_range(*this, u, v, w, 1, length(), a, b);
    DComplexVectorTask task;
    task.result = this;
    task.first = &u;
    task.second = &v;
    task.third = &w;
    task.coefficient[0] = a;
    task.coefficient[1] = b;
    dispatch(*pool, task, length(), "DComplexVector::threesum", [](void* data, int first, int last, int, int) {
        DComplexVectorTask& t = task_of(data);
        threesum_range(*t.result, *t.first, *t.second, *t.third, first, last, t.coefficient[0], t.coefficient[1]);
    });
}

// This form scales u as well, so coefficient[0] belongs to u, [1] to v and [2] to w, one place
// further along than in the form with two factors. With a = 1 it computes the same sum as that
// form does with b and c.
void DComplexVector::threesum(const DComplexVector& u, const DComplexVector& v, const DComplexVector& w, double are,
                              double aim, double bre, double bim, double cre, double cim, ServiceThreadVector* pool) {
    size_for_fused(u, v, &w, "DComplexVector::threesum");
    DComplex a{are, aim}, b{bre, bim}, c{cre, cim};
    if (!on_pool(pool)) return threesum_range(*this, u, v, w, 1, length(), a, b, c);
    DComplexVectorTask task;
    task.result = this;
    task.first = &u;
    task.second = &v;
    task.third = &w;
    task.coefficient[0] = a;
    task.coefficient[1] = b;
    task.coefficient[2] = c;
    dispatch(*pool, task, length(), "DComplexVector::threesum", [](void* data, int first, int last, int, int) {
        DComplexVectorTask& t = task_of(data);
        threesum_range(*t.result, *t.first, *t.second, *t.third, first, last, t.coefficient[0], t.coefficient[1],
                       t.coefficient[2]);
    });
}
