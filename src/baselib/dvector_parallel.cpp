// The element-wise operations and dot products of DVector on a worker pool: one
// contiguous slice of the range per worker, each slice computed by the operation's
// range form, and the reductions' partial results combined in worker order 1..N so a
// result is the same on every run with the same worker count.
#include <algorithm>
#include <cmath>

#include "baselib/dvector.h"
#include "baselib/service_threads.h"

namespace {

// One partial result per worker. A pool cannot have more workers than the thread table
// has slots, so the tables are sized by the table: no worker count can overrun them.
constexpr int kPartialSlots = kThreadSlots;

// The record of one parallel call, on the caller's stack. It holds pointers to the
// vector records, so every resize happens before the dispatch. The partial tables are
// not cleared: worker w always writes slot w and only slots 1..N are read.
struct VectorTask {
    // Stays null for selfdot and dot, whose kernels only read; the other kernels write through it,
    // so it must point to a vector already at its final length.
    DVector* result = nullptr;
    const DVector* first = nullptr;
    const DVector* second = nullptr;
    // Set by the two threesum forms alone; the other kernels do not touch it.
    const DVector* third = nullptr;
    // Slot 0 is unused because workers count from 1. selfdot and dot store partial sums already
    // rounded to double here, while the norm form of zaxpy stores its sum for z in extended
    // precision.
    long double partial_a[kPartialSlots];
    // Used only by the norm form of zaxpy, for the squares of a * x, so that one pass over the
    // data yields both reductions.
    long double partial_b[kPartialSlots];
    // Scalars in the order in which the range form takes them; a two-coefficient call fills [0]
    // and [1] and leaves [2] at 0.
    double coefficient[3] = {};
};

// The pool passes the record through as an untyped pointer, so this cast is valid only for kernels
// started by dispatch, which hands over the address of a VectorTask.
VectorTask& task_of(void* data) { return *static_cast<VectorTask*>(data); }

// With no pool or a single worker, splitting gains nothing, so the entry points run the range form
// over 1..length on the calling thread and build no task.
bool on_pool(const ServiceThreadVector* pool) { return pool && pool->worker_count() >= 2; }

// The largest worker count accepted is kPartialSlots - 1, since slot 0 is unused: with 5 slots, 4
// workers write slots 1 to 4, while a fifth would write past the end. The check covers operations
// without partial results too, so one limit holds for all of them.
void dispatch(ServiceThreadVector& pool, VectorTask& task, int count, const char* name, ServiceKernel kernel) {
    // Checked where the tables are: worker w writes slot w.
    if (pool.worker_count() >= kPartialSlots) length_error(pool.worker_count(), kPartialSlots - 1, "VectorTask");
    // The task is a local of the calling method and its partial slots are read straight after this
    // call, so the code depends on every slice being finished when parallel_service returns.
    pool.parallel_service(kernel, &task, count, name);
}

// Slot 1 first, then 2, 3, ... N, in extended precision.
long double combined(const long double* slots, int workers) {
    // Starting from slot 1 needs at least one worker, which on_pool guarantees. Each later slot is
    // added to the running total, so 4 workers give ((s1 + s2) + s3) + s4; another grouping could
    // round differently.
    long double total = slots[1];
    for (int w = 2; w <= workers; ++w) total += slots[w];
    return total;
}

// Widening one operand is enough: the usual arithmetic conversions then carry the whole product,
// and the sum around it, in long double.
long double widened(double x) { return x; }

}  // namespace

// ---- range forms ----

void DVector::negate_range(DVector& v, int first, int last) {
    // Here and in the range forms below, data() is indexed with the element number itself, 1 for
    // the first element, and both bounds are inclusive. A slice with first > last, such as 1..0
    // for an empty vector, runs no step.
    double* d = v.data();
    for (int i = first; i <= last; ++i) d[i] = -d[i];
}

// The test d[i] < 0 is false for negative zero and for NaN, so both stay as they are;
// abs_from_range uses fabs, which clears the sign of a negative zero as well.
void DVector::abs_range(DVector& v, int first, int last) {
    double* d = v.data();
    for (int i = first; i <= last; ++i)
        if (d[i] < 0) d[i] = -d[i];
}

void DVector::copy_range(DVector& y, const DVector& x, int first, int last) {
    // std::copy takes a half-open range, hence the + 1: first = 3 and last = 5 copies the three
    // elements 3, 4 and 5. The test keeps an empty slice from forming a range whose end lies
    // before its start.
    if (first <= last) std::copy(x.data() + first, x.data() + last + 1, y.data() + first);
}

void DVector::add_range(DVector& y, const DVector& x, int first, int last) {
    double* d = y.data();
    const double* s = x.data();
    for (int i = first; i <= last; ++i) d[i] = d[i] + s[i];
}

// The expression is written in double, unlike zaxpy_range, which widens before multiplying; the
// two can therefore differ in the last digit for the same inputs.
void DVector::addw_range(DVector& y, const DVector& x, int first, int last, double w) {
    double* d = y.data();
    const double* s = x.data();
    for (int i = first; i <= last; ++i) d[i] = d[i] + w * s[i];
}

void DVector::addc_range(DVector& v, int first, int last, double c) {
    double* d = v.data();
    for (int i = first; i <= last; ++i) d[i] = d[i] + c;
}

void DVector::sub_range(DVector& y, const DVector& x, int first, int last) {
    double* d = y.data();
    const double* s = x.data();
    for (int i = first; i <= last; ++i) d[i] = d[i] - s[i];
}

void DVector::subw_range(DVector& y, const DVector& x, int first, int last, double w) {
    double* d = y.data();
    const double* s = x.data();
    for (int i = first; i <= last; ++i) d[i] = d[i] - w * s[i];
}

void DVector::subc_range(DVector& v, int first, int last, double c) {
    double* d = v.data();
    for (int i = first; i <= last; ++i) d[i] = d[i] - c;
}

void DVector::mul_range(DVector& y, const DVector& x, int first, int last) {
    double* d = y.data();
    const double* s = x.data();
    for (int i = first; i <= last; ++i) d[i] = d[i] * s[i];
}

void DVector::mulc_range(DVector& v, int first, int last, double c) {
    double* d = v.data();
    for (int i = first; i <= last; ++i) d[i] = d[i] * c;
}

// Divisors are not tested for zero. Under IEEE arithmetic such an element becomes an infinity or
// NaN and the loop carries on with the rest.
void DVector::div_range(DVector& y, const DVector& x, int first, int last) {
    double* d = y.data();
    const double* s = x.data();
    for (int i = first; i <= last; ++i) d[i] = d[i] / s[i];
}

// Each element is divided by c rather than multiplied by 1 / c, which would round twice: once for
// the reciprocal and once for the product.
void DVector::divc_range(DVector& v, int first, int last, double c) {
    double* d = v.data();
    for (int i = first; i <= last; ++i) d[i] = d[i] / c;
}

// Element i of the result depends only on element i of the operands, and both are read before the
// write, so r may be the same vector as a or b. This holds for diff_range, prod_range and
// quot_range too.
void DVector::sum_range(DVector& r, const DVector& a, const DVector& b, int first, int last) {
    double* d = r.data();
    const double *p = a.data(), *q = b.data();
    for (int i = first; i <= last; ++i) d[i] = p[i] + q[i];
}

void DVector::diff_range(DVector& r, const DVector& a, const DVector& b, int first, int last) {
    double* d = r.data();
    const double *p = a.data(), *q = b.data();
    for (int i = first; i <= last; ++i) d[i] = p[i] - q[i];
}

void DVector::prod_range(DVector& r, const DVector& a, const DVector& b, int first, int last) {
    double* d = r.data();
    const double *p = a.data(), *q = b.data();
    for (int i = first; i <= last; ++i) d[i] = p[i] * q[i];
}

void DVector::quot_range(DVector& r, const DVector& a, const DVector& b, int first, int last) {
    double* d = r.data();
    const double *p = a.data(), *q = b.data();
    for (int i = first; i <= last; ++i) d[i] = p[i] / q[i];
}

// The square is stored in a double before it joins the extended sum, whereas dot_range multiplies
// in extended precision. So v.selfdot and v.dot(v) may differ slightly, and an element of 1e200
// already gives an infinite square here.
double DVector::selfdot_range(const DVector& v, int first, int last) {
    const double* d = v.data();
    long double sum = 0;
    for (int i = first; i <= last; ++i) {
        double square = d[i] * d[i];
        sum += square;
    }
    return static_cast<double>(sum);
}

double DVector::dot_range(const DVector& u, const DVector& v, int first, int last) {
    const double *p = u.data(), *q = v.data();
    long double sum = 0;
    // Only p[i] is widened explicitly; q[i] follows by conversion, so the product is not rounded
    // to double before it is added.
    for (int i = first; i <= last; ++i) sum += widened(p[i]) * q[i];
    return static_cast<double>(sum);
}

// Computes z = y + a * x, with y passed before x. Product and sum stay in extended precision and
// are rounded to double once, on the store. z may be y or x itself, since each element is read
// before it is written.
void DVector::zaxpy_range(DVector& z, const DVector& y, const DVector& x, int first, int last, double a) {
    double* d = z.data();
    const double *p = y.data(), *q = x.data();
    for (int i = first; i <= last; ++i) d[i] = static_cast<double>(widened(a) * q[i] + p[i]);
}

// Stores z = y + a * x and in the same pass sums the squares of z and of a * x. It hands back
// sums, not roots, because partial roots cannot be added: partial sums 9 and 16 give a norm of 5,
// while their roots would add up to 7.
void DVector::zaxpy_norms_range(DVector& z, long double& sum_z, long double& sum_ax, const DVector& y,
                                const DVector& x, int first, int last, double a) {
    double* d = z.data();
    const double *p = y.data(), *q = x.data();
    long double sz = 0, sax = 0;
    for (int i = first; i <= last; ++i) {
        long double ax = widened(a) * q[i];
        // The norm of z is taken from this rounded value, the one actually stored, while a * x is
        // squared in extended precision because it is never stored.
        double zi = static_cast<double>(ax + p[i]);
        d[i] = zi;
        double square = zi * zi;
        sz += square;
        sax += ax * ax;
    }
    // The outputs are written once, after the loop, so workers do not keep writing to neighbouring
    // slots of the partial tables. An empty slice writes 0, which leaves the combined total
    // unchanged.
    sum_z = sz;
    sum_ax = sax;
}

void DVector::twosum_range(DVector& z, const DVector& u, const DVector& v, int first, int last, double a, double b) {
    double* d = z.data();
    const double *p = u.data(), *q = v.data();
    for (int i = first; i <= last; ++i) d[i] = static_cast<double>(widened(a) * p[i] + widened(b) * q[i]);
}

// Computes u + a * v + b * w: u has no coefficient, and a belongs to v. The parentheses fix the
// order of the additions, and with it the rounding.
void DVector::threesum_range(DVector& z, const DVector& u, const DVector& v, const DVector& w, int first, int last,
                             double a, double b) {
    double* d = z.data();
    const double *p = u.data(), *q = v.data(), *s = w.data();
    for (int i = first; i <= last; ++i) d[i] = static_cast<double>((widened(p[i]) + widened(a) * q[i]) + widened(b) * s[i]);
}

// Computes a * u + b * v + c * w. Here a belongs to u, whereas in the two-coefficient overload it
// belongs to v, so adding a coefficient to an existing call means shifting the others.
void DVector::threesum_range(DVector& z, const DVector& u, const DVector& v, const DVector& w, int first, int last,
                             double a, double b, double c) {
    double* d = z.data();
    const double *p = u.data(), *q = v.data(), *s = w.data();
    for (int i = first; i <= last; ++i)
        d[i] = static_cast<double>((widened(a) * p[i] + widened(b) * q[i]) + widened(c) * s[i]);
}

// Unlike the other range forms, this one sets its own length first, to the whole length of x
// rather than to the slice; only elements first..last are then computed.
void DVector::abs_from_range(const DVector& x, int first, int last) {
    if (length() != x.length()) resize(x.length(), -1);
    for (int i = first; i <= last; ++i) (*this)[i] = std::fabs(x[i]);
}

// y is not resized here, so it must already reach element last.
void DVector::swap_copy_range(DVector& y, const DVector& x, int first, int last) {
    for (int i = first; i <= last; ++i) y[i] = container::byte_swapped(x[i]);
}

// ---- the sizing and checking step, shared by the serial and the pool paths ----

void DVector::size_to(const DVector& x) {
    // The target takes the length of x, whether it was shorter or longer. In-place operations such
    // as add call this before their loop, so a target of length 3 with an x of length 5 is
    // processed over 5 elements. Equal lengths skip the resize.
    if (length() != x.length()) resize(x.length(), -1);
}

// Comparing the operands first also covers aliasing: if this vector is a or b and the lengths
// agree, its own length already matches, so no operand is resized before it is read.
void DVector::size_for_pair(const DVector& a, const DVector& b, const char* where) {
    if (a.length() != b.length()) length_error(a.length(), b.length(), where);
    if (length() != a.length()) resize(a.length(), -1);
}

// w is null for the two-operand forms. As in size_for_pair, a target that is also an operand
// already has the right length once the checks pass, so it is not resized.
void DVector::size_for_fused(const DVector& u, const DVector& v, const DVector* w, const char* where) {
    if (u.length() != v.length()) length_error(u.length(), v.length(), where);
    if (w && u.length() != w->length()) length_error(u.length(), w->length(), where);
    // A resized target asks for the smaller capacity of u and v; w does not count. With length 10
    // and capacities 16 and 12 the call is resize(10, 12).
    if (length() != u.length()) resize(u.length(), std::min(u.capacity(), v.capacity()));
}

// ---- entry points ----

namespace {

// The one-vector operations: a kernel per range form.
template <void (*Range)(DVector&, int, int)>
void one_vector_kernel(void* data, int first, int last, int, int) {
    // The range form is a template argument, so each operation gets its own kernel and the record
    // needs no function pointer. The two unnamed arguments, the first of them the worker number,
    // matter only to the reductions.
    Range(*task_of(data).result, first, last);
}
template <void (*Range)(DVector&, int, int, double)>
void one_vector_const_kernel(void* data, int first, int last, int, int) {
    VectorTask& t = task_of(data);
    Range(*t.result, first, last, t.coefficient[0]);
}
template <void (*Range)(DVector&, const DVector&, int, int)>
void two_vector_kernel(void* data, int first, int last, int, int) {
    VectorTask& t = task_of(data);
    Range(*t.result, *t.first, first, last);
}
template <void (*Range)(DVector&, const DVector&, int, int, double)>
void two_vector_scaled_kernel(void* data, int first, int last, int, int) {
    VectorTask& t = task_of(data);
    Range(*t.result, *t.first, first, last, t.coefficient[0]);
}
// first and second reach the range form in that order, which decides the result for diff and quot,
// where the operands cannot be exchanged.
template <void (*Range)(DVector&, const DVector&, const DVector&, int, int)>
void three_vector_kernel(void* data, int first, int last, int, int) {
    VectorTask& t = task_of(data);
    Range(*t.result, *t.first, *t.second, first, last);
}

// The serial and the pool path call the same range form, so an element's value does not depend on
// how the range was cut into slices.
template <void (*Range)(DVector&, int, int)>
void run_one(DVector& v, ServiceThreadVector* pool, const char* name) {
    if (!on_pool(pool)) return Range(v, 1, v.length());
    VectorTask task;
    task.result = &v;
    dispatch(*pool, task, v.length(), name, one_vector_kernel<Range>);
}

template <void (*Range)(DVector&, int, int, double)>
void run_one_const(DVector& v, double c, ServiceThreadVector* pool, const char* name) {
    if (!on_pool(pool)) return Range(v, 1, v.length(), c);
    VectorTask task;
    task.result = &v;
    task.coefficient[0] = c;
    dispatch(*pool, task, v.length(), name, one_vector_const_kernel<Range>);
}

// The element count comes from y alone, so the caller must have matched y to x with size_to
// beforehand; nothing here checks that x reaches as far.
template <void (*Range)(DVector&, const DVector&, int, int)>
void run_two(DVector& y, const DVector& x, ServiceThreadVector* pool, const char* name) {
    if (!on_pool(pool)) return Range(y, x, 1, y.length());
    VectorTask task;
    task.result = &y;
    task.first = &x;
    dispatch(*pool, task, y.length(), name, two_vector_kernel<Range>);
}

template <void (*Range)(DVector&, const DVector&, int, int, double)>
void run_two_scaled(DVector& y, const DVector& x, double w, ServiceThreadVector* pool, const char* name) {
    if (!on_pool(pool)) return Range(y, x, 1, y.length(), w);
    VectorTask task;
    task.result = &y;
    task.first = &x;
    task.coefficient[0] = w;
    dispatch(*pool, task, y.length(), name, two_vector_scaled_kernel<Range>);
}

// The count is the length of r, which size_for_pair has made equal to that of a and b before this
// is called.
template <void (*Range)(DVector&, const DVector&, const DVector&, int, int)>
void run_three(DVector& r, const DVector& a, const DVector& b, ServiceThreadVector* pool, const char* name) {
    if (!on_pool(pool)) return Range(r, a, b, 1, r.length());
    VectorTask task;
    task.result = &r;
    task.first = &a;
    task.second = &b;
    dispatch(*pool, task, r.length(), name, three_vector_kernel<Range>);
}

}  // namespace

DVector& DVector::negate(ServiceThreadVector* pool) {
    run_one<negate_range>(*this, pool, "DVector::negate");
    return *this;
}

DVector& DVector::abs(ServiceThreadVector* pool) {
    run_one<abs_range>(*this, pool, "DVector::abs");
    return *this;
}

// size_to has to come before run_two: the count is taken from this vector, and the workers must
// not meet a resize while they write.
DVector& DVector::copy(const DVector& x, ServiceThreadVector* pool) {
    size_to(x);
    run_two<copy_range>(*this, x, pool, "DVector::copy");
    return *this;
}

DVector& DVector::add(const DVector& x, ServiceThreadVector* pool) {
    size_to(x);
    run_two<add_range>(*this, x, pool, "DVector::add");
    return *this;
}

DVector& DVector::addw(const DVector& x, double w, ServiceThreadVector* pool) {
    size_to(x);
    run_two_scaled<addw_range>(*this, x, w, pool, "DVector::addw");
    return *this;
}

DVector& DVector::addc(double c, ServiceThreadVector* pool) {
    run_one_const<addc_range>(*this, c, pool, "DVector::addc");
    return *this;
}

DVector& DVector::sub(const DVector& x, ServiceThreadVector* pool) {
    size_to(x);
    run_two<sub_range>(*this, x, pool, "DVector::sub");
    return *this;
}

DVector& DVector::subw(const DVector& x, double w, ServiceThreadVector* pool) {
    size_to(x);
    run_two_scaled<subw_range>(*this, x, w, pool, "DVector::subw");
    return *this;
}

DVector& DVector::subc(double c, ServiceThreadVector* pool) {
    run_one_const<subc_range>(*this, c, pool, "DVector::subc");
    return *this;
}

DVector& DVector::mul(const DVector& x, ServiceThreadVector* pool) {
    size_to(x);
    run_two<mul_range>(*this, x, pool, "DVector::mul");
    return *this;
}

DVector& DVector::mulc(double c, ServiceThreadVector* pool) {
    run_one_const<mulc_range>(*this, c, pool, "DVector::mulc");
    return *this;
}

DVector& DVector::div(const DVector& x, ServiceThreadVector* pool) {
    size_to(x);
    run_two<div_range>(*this, x, pool, "DVector::div");
    return *this;
}

DVector& DVector::divc(double c, ServiceThreadVector* pool) {
    run_one_const<divc_range>(*this, c, pool, "DVector::divc");
    return *this;
}

// The name is passed twice: to the length check for its error report, and to the pool as the name
// of the job.
DVector& DVector::sum(const DVector& a, const DVector& b, ServiceThreadVector* pool) {
    size_for_pair(a, b, "DVector::sum");
    run_three<sum_range>(*this, a, b, pool, "DVector::sum");
    return *this;
}

DVector& DVector::diff(const DVector& a, const DVector& b, ServiceThreadVector* pool) {
    size_for_pair(a, b, "DVector::diff");
    run_three<diff_range>(*this, a, b, pool, "DVector::diff");
    return *this;
}

DVector& DVector::prod(const DVector& a, const DVector& b, ServiceThreadVector* pool) {
    size_for_pair(a, b, "DVector::prod");
    run_three<prod_range>(*this, a, b, pool, "DVector::prod");
    return *this;
}

DVector& DVector::quot(const DVector& a, const DVector& b, ServiceThreadVector* pool) {
    size_for_pair(a, b, "DVector::quot");
    run_three<quot_range>(*this, a, b, pool, "DVector::quot");
    return *this;
}

// The vector itself is not changed, so it goes into the record as first, the const operand, and
// result stays null. reduction_length turns n into the number of elements used, before either path
// is chosen.
double DVector::selfdot(int n, ServiceThreadVector* pool) const {
    int count = reduction_length(n, "DVector::selfdot");
    if (!on_pool(pool)) return selfdot_serial(count);
    VectorTask task;
    task.first = this;
    // The lambda captures nothing; all it needs comes through the record, and the worker number
    // selects the slot it may write.
    dispatch(*pool, task, count, "DVector::selfdot", [](void* data, int first, int last, int worker, int) {
        VectorTask& t = task_of(data);
        t.partial_a[worker] = selfdot_range(*t.first, first, last);
    });
    // Each slice was rounded to double before this sum, so a different worker count can change the
    // last digits. The count must be the one the dispatch ran with, or a slot would be missed or
    // read without having been written.
    return static_cast<double>(combined(task.partial_a, pool->worker_count()));
}

double DVector::dot(const DVector& v, int n, ServiceThreadVector* pool) const {
    int count = reduction_length(n, "DVector::dot");
    // Only a shorter v is refused: for a count of 4, a v of length 6 contributes its first four
    // elements, while one of length 3 is an error.
    if (v.length() < count) length_error(v.length(), count, "DVector::dot");
    if (!on_pool(pool)) return dot_serial(v, count);
    VectorTask task;
    task.first = this;
    task.second = &v;
    dispatch(*pool, task, count, "DVector::dot", [](void* data, int first, int last, int worker, int) {
        VectorTask& t = task_of(data);
        t.partial_a[worker] = dot_range(*t.first, *t.second, first, last);
    });
    return static_cast<double>(combined(task.partial_a, pool->worker_count()));
}

// Sizing comes before the choice of path, so both find the target at its final length. A length
// mismatch between y and x is reported under the name DVector::twosum, while the pool job is named
// DVector::zaxpy.
void DVector::zaxpy(const DVector& y, const DVector& x, double a, ServiceThreadVector* pool) {
    size_for_fused(y, x, nullptr, "DVector::twosum");
    if (!on_pool(pool)) return zaxpy_range(*this, y, x, 1, length(), a);
    VectorTask task;
    task.result = this;
    // first carries y and second carries x, the order zaxpy_range expects; exchanging them would
    // scale y instead of x.
    task.first = &y;
    task.second = &x;
    task.coefficient[0] = a;
    dispatch(*pool, task, length(), "DVector::zaxpy", [](void* data, int first, int last, int, int) {
        VectorTask& t = task_of(data);
        zaxpy_range(*t.result, *t.first, *t.second, first, last, t.coefficient[0]);
    });
}

void DVector::zaxpy(long double& norm_z, long double& norm_ax, const DVector& y, const DVector& x, double a,
                    ServiceThreadVector* pool) {
    // The serial form does its own sizing, so this path leaves before size_for_fused and the
    // lengths are checked only once.
    if (!on_pool(pool)) return zaxpy_norms_serial(norm_z, norm_ax, y, x, a);
    size_for_fused(y, x, nullptr, "DVector::twosum");
    VectorTask task;
    task.result = this;
    task.first = &y;
    task.second = &x;
    task.coefficient[0] = a;
    dispatch(*pool, task, length(), "DVector::zaxpy", [](void* data, int first, int last, int worker, int) {
        VectorTask& t = task_of(data);
        zaxpy_norms_range(*t.result, t.partial_a[worker], t.partial_b[worker], *t.first, *t.second, first, last,
                          t.coefficient[0]);
    });
    int workers = pool->worker_count();
    // The partial sums of squares are combined first and the root is taken once at the end. The
    // total is narrowed to double before sqrt, as in zaxpy_norms_serial, so the long double
    // outputs carry only double precision.
    norm_z = std::sqrt(static_cast<double>(combined(task.partial_a, workers)));
    norm_ax = std::sqrt(static_cast<double>(combined(task.partial_b, workers)));
}

// Sets this vector to a * u + b * v, which may overwrite u or v in place. a travels in
// coefficient[0] and b in coefficient[1].
void DVector::twosum(const DVector& u, const DVector& v, double a, double b, ServiceThreadVector* pool) {
    size_for_fused(u, v, nullptr, "DVector::twosum");
    if (!on_pool(pool)) return twosum_range(*this, u, v, 1, length(), a, b);
    VectorTask task;
    task.result = this;
    task.first = &u;
    task.second = &v;
    task.coefficient[0] = a;
    task.coefficient[1] = b;
    dispatch(*pool, task, length(), "DVector::twosum", [](void* data, int first, int last, int, int) {
        VectorTask& t = task_of(data);
        twosum_range(*t.result, *t.first, *t.second, first, last, t.coefficient[0], t.coefficient[1]);
    });
}

void DVector::threesum(const DVector& u, const DVector& v, const DVector& w, double a, double b,
                       ServiceThreadVector* pool) {
    // Passing &w adds the third length check, so all three operands must agree with u before any
    // element is computed.
    size_for_fused(u, v, &w, "DVector::threesum");
    if (!on_pool(pool)) return threesum_range(*this, u, v, w, 1, length(), a, b);
    VectorTask task;
    task.result = this;
    task.first = &u;
    task.second = &v;
    task.third = &w;
    task.coefficient[0] = a;
    task.coefficient[1] = b;
    dispatch(*pool, task, length(), "DVector::threesum", [](void* data, int first, int last, int, int) {
        VectorTask& t = task_of(data);
        threesum_range(*t.result, *t.first, *t.second, *t.third, first, last, t.coefficient[0], t.coefficient[1]);
    });
}

// Unlike the overload above, this one also scales u, so all three coefficient slots are filled and
// the kernel must pass them on in the order of u, v, w.
void DVector::threesum(const DVector& u, const DVector& v, const DVector& w, double a, double b, double c,
                       ServiceThreadVector* pool) {
    size_for_fused(u, v, &w, "DVector::threesum");
    if (!on_pool(pool)) return threesum_range(*this, u, v, w, 1, length(), a, b, c);
    VectorTask task;
    task.result = this;
    task.first = &u;
    task.second = &v;
    task.third = &w;
    task.coefficient[0] = a;
    task.coefficient[1] = b;
    task.coefficient[2] = c;
    dispatch(*pool, task, length(), "DVector::threesum", [](void* data, int first, int last, int, int) {
        VectorTask& t = task_of(data);
        threesum_range(*t.result, *t.first, *t.second, *t.third, first, last, t.coefficient[0], t.coefficient[1],
                       t.coefficient[2]);
    });
}

// ---- the serial fused forms ----

void DVector::zaxpy_serial(const DVector& y, const DVector& x, double a) {
    // Follows the same steps as the pool version without a pool, including the name used for a
    // length mismatch, so both give the same elements.
    size_for_fused(y, x, nullptr, "DVector::twosum");
    zaxpy_range(*this, y, x, 1, length(), a);
}

void DVector::zaxpy_norms_serial(long double& norm_z, long double& norm_ax, const DVector& y, const DVector& x,
                                 double a) {
    size_for_fused(y, x, nullptr, "DVector::twosum");
    // zaxpy_norms_range overwrites both sums even for an empty range, so vectors of length 0 give
    // two norms of 0.
    long double sum_z = 0, sum_ax = 0;
    zaxpy_norms_range(*this, sum_z, sum_ax, y, x, 1, length(), a);
    norm_z = std::sqrt(static_cast<double>(sum_z));
    norm_ax = std::sqrt(static_cast<double>(sum_ax));
}

void DVector::twosum_serial(const DVector& u, const DVector& v, double a, double b) {
    size_for_fused(u, v, nullptr, "DVector::twosum");
    twosum_range(*this, u, v, 1, length(), a, b);
}

void DVector::threesum_serial(const DVector& u, const DVector& v, const DVector& w, double a, double b) {
    size_for_fused(u, v, &w, "DVector::threesum");
    threesum_range(*this, u, v, w, 1, length(), a, b);
}

// The coefficients apply to u, v and w in that order; the overload with two coefficients leaves u
// unscaled.
void DVector::threesum_serial(const DVector& u, const DVector& v, const DVector& w, double a, double b, double c) {
    size_for_fused(u, v, &w, "DVector::threesum");
    threesum_range(*this, u, v, w, 1, length(), a, b, c);
}
