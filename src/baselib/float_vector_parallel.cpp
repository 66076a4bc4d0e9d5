// The element-wise operations and dot products of SVector on a worker pool, with the
// dispatch of the double vectors: one contiguous slice per worker, each computed by the
// operation's range form, partial results combined in double in worker order 1..N.
#include <algorithm>
#include <cmath>

#include "baselib/float_vector.h"
#include "baselib/service_threads.h"

namespace {

// One partial result per worker; a pool cannot have more workers than the thread table
// has slots, so no worker count can overrun the tables.
constexpr int kPartialSlots = kThreadSlots;

// The record of one parallel call, on the caller's stack; it holds pointers to the
// vector records, so every resize happens before the dispatch.
struct SVectorTask {
    // The vector the kernel writes. It stays null in the dot products, whose kernels store into
    // partial_a instead.
    SVector* result = nullptr;
    // The operands, in the order in which the range form takes them; a form with fewer operands
    // leaves the remaining pointers null.
    const SVector* first = nullptr;
    const SVector* second = nullptr;
    const SVector* third = nullptr;
    // Indexed by the worker number, which starts at 1, so slot 0 is unused. The arrays are not
    // initialised: a slot holds a value only once its worker's kernel has stored one, and a range
    // form given an empty slice stores 0.
    double partial_a[kPartialSlots];
    // The second sum of the one call that needs two: zaxpy with norms keeps the squares of a*x
    // here and the squares of z in partial_a.
    double partial_b[kPartialSlots];
    // The scalars in argument order. Kernels read them by position, so an entry point and its
    // kernel must agree on the index.
    float coefficient[3] = {};
};

// Undoes the conversion to void* made in dispatch. The cast checks nothing, so a kernel may only
// be run with the address of an SVectorTask.
SVectorTask& task_of(void* data) { return *static_cast<SVectorTask*>(data); }

// With no pool or a single worker the caller computes the whole range itself. A true result also
// guarantees at least two workers, which is why combined can read slot 1 without a test.
bool on_pool(const ServiceThreadVector* pool) { return pool && pool->worker_count() >= 2; }

// Worker numbers run up to worker_count() and index the partial arrays directly, so the count has
// to stay below the slot count; the check comes before any kernel can write. The task is on the
// caller's stack, so parallel_service must not return while a worker still uses it.
void dispatch(ServiceThreadVector& pool, SVectorTask& task, int count, const char* name, ServiceKernel kernel) {
    if (pool.worker_count() >= kPartialSlots) length_error(pool.worker_count(), kPartialSlots - 1, "SVectorTask");
    pool.parallel_service(kernel, &task, count, name);
}

// Slot 1 first, then 2, 3, ... N, in double.
double combined(const double* slots, int workers) {
    // The order is fixed because rounding makes floating-point addition depend on it: adding the
    // slots as workers finish could change the last bits from run to run.
    double total = slots[1];
    for (int w = 2; w <= workers; ++w) total += slots[w];
    return total;
}

// Forces an expression into double arithmetic. The product of two widened floats is exact, since
// 24 + 24 significant bits fit into the 53 of a double.
double wide(float x) { return x; }

}  // namespace

// ---- range forms ----

void SVector::negate_range(SVector& v, int first, int last) {
    // Elements are numbered from 1 and last is included, so a whole vector is 1..length(). A slice
    // with last < first, such as 1..0 for an empty vector, does nothing. The other loops here keep
    // the same convention.
    float* d = v.data();
    for (int i = first; i <= last; ++i) d[i] = -d[i];
}

// Flips the sign only where the comparison holds, so -0.0 and NaN stay as they are; abs_from_range
// uses fabs, which turns -0.0 into 0.0.
void SVector::abs_range(SVector& v, int first, int last) {
    float* d = v.data();
    for (int i = first; i <= last; ++i)
        if (d[i] < 0) d[i] = -d[i];
}

void SVector::copy_range(SVector& y, const SVector& x, int first, int last) {
    // The end pointer is one past last because last is inclusive. The guard keeps an empty slice
    // such as 5..3 from reaching std::copy as a reversed range.
    if (first <= last) std::copy(x.data() + first, x.data() + last + 1, y.data() + first);
}

void SVector::add_range(SVector& y, const SVector& x, int first, int last) {
    float* d = y.data();
    const float* s = x.data();
    for (int i = first; i <= last; ++i) d[i] = d[i] + s[i];
}

// Works in float, so the product may be rounded before the addition rounds again. zaxpy_range
// computes the same kind of expression in double and can differ in the last bits.
void SVector::addw_range(SVector& y, const SVector& x, int first, int last, float w) {
    float* d = y.data();
    const float* s = x.data();
    for (int i = first; i <= last; ++i) d[i] = d[i] + w * s[i];
}

void SVector::addc_range(SVector& v, int first, int last, float c) {
    float* d = v.data();
    for (int i = first; i <= last; ++i) d[i] = d[i] + c;
}

void SVector::sub_range(SVector& y, const SVector& x, int first, int last) {
    float* d = y.data();
    const float* s = x.data();
    for (int i = first; i <= last; ++i) d[i] = d[i] - s[i];
}

void SVector::subw_range(SVector& y, const SVector& x, int first, int last, float w) {
    float* d = y.data();
    const float* s = x.data();
    for (int i = first; i <= last; ++i) d[i] = d[i] - w * s[i];
}

void SVector::subc_range(SVector& v, int first, int last, float c) {
    float* d = v.data();
    for (int i = first; i <= last; ++i) d[i] = d[i] - c;
}

void SVector::mul_range(SVector& y, const SVector& x, int first, int last) {
    float* d = y.data();
    const float* s = x.data();
    for (int i = first; i <= last; ++i) d[i] = d[i] * s[i];
}

void SVector::mulc_range(SVector& v, int first, int last, float c) {
    float* d = v.data();
    for (int i = first; i <= last; ++i) d[i] = d[i] * c;
}

// Has no test for a zero divisor: under IEEE arithmetic a nonzero element over 0 becomes an
// infinity and 0/0 a NaN, and the loop goes on.
void SVector::div_range(SVector& y, const SVector& x, int first, int last) {
    float* d = y.data();
    const float* s = x.data();
    for (int i = first; i <= last; ++i) d[i] = d[i] / s[i];
}

// Divides each element rather than multiplying by 1/c, because the reciprocal would be rounded
// first and could change the last bit of a quotient.
void SVector::divc_range(SVector& v, int first, int last, float c) {
    float* d = v.data();
    for (int i = first; i <= last; ++i) d[i] = d[i] / c;
}

// The result may be one of the operands: each step reads index i of both before writing index i
// and touches no other element. The same holds for diff, prod, quot and the fused forms below.
void SVector::sum_range(SVector& r, const SVector& a, const SVector& b, int first, int last) {
    float* d = r.data();
    const float *p = a.data(), *q = b.data();
    for (int i = first; i <= last; ++i) d[i] = p[i] + q[i];
}

void SVector::diff_range(SVector& r, const SVector& a, const SVector& b, int first, int last) {
    float* d = r.data();
    const float *p = a.data(), *q = b.data();
    for (int i = first; i <= last; ++i) d[i] = p[i] - q[i];
}

void SVector::prod_range(SVector& r, const SVector& a, const SVector& b, int first, int last) {
    float* d = r.data();
    const float *p = a.data(), *q = b.data();
    for (int i = first; i <= last; ++i) d[i] = p[i] * q[i];
}

void SVector::quot_range(SVector& r, const SVector& a, const SVector& b, int first, int last) {
    float* d = r.data();
    const float *p = a.data(), *q = b.data();
    for (int i = first; i <= last; ++i) d[i] = p[i] / q[i];
}

double SVector::selfdot_range(const SVector& v, int first, int last) {
    const float* d = v.data();
    double sum = 0;
    for (int i = first; i <= last; ++i) {
        // The square is rounded to float before it enters the double sum, unlike the products in
        // dot_range. The two can therefore disagree on the same vector: an element of 1e20 squares
        // to infinity here, while dot_range adds about 1e40.
        float square = d[i] * d[i];
        sum += square;
    }
    return sum;
}

double SVector::dot_range(const SVector& u, const SVector& v, int first, int last) {
    const float *p = u.data(), *q = v.data();
    double sum = 0;
    // Both factors are widened before the multiplication, so only the additions round.
    for (int i = first; i <= last; ++i) sum += wide(p[i]) * wide(q[i]);
    return sum;
}

// Computes z = y + a*x, rounding to float once at the end. With a = x = 4097 and y = -16785408 the
// double product 16785409 gives 1; a product rounded to float would be 16785408 and give 0.
void SVector::zaxpy_range(SVector& z, const SVector& y, const SVector& x, int first, int last, float a) {
    float* d = z.data();
    const float *p = y.data(), *q = x.data();
    for (int i = first; i <= last; ++i) d[i] = static_cast<float>(wide(a) * q[i] + p[i]);
}

void SVector::zaxpy_norms_range(SVector& z, double& sum_z, double& sum_ax, const SVector& y, const SVector& x,
                                int first, int last, float a) {
    float* d = z.data();
    const float *p = y.data(), *q = x.data();
    // The sums build up in locals and are stored once at the end. In a pool call the references
    // point at neighbouring slots of the task, and writing those for every element would make
    // workers contend for the same cache lines.
    double sz = 0, sax = 0;
    for (int i = first; i <= last; ++i) {
        double ax = wide(q[i]) * wide(a);
        float zi = static_cast<float>(p[i] + ax);
        d[i] = zi;
        // The norm of z is taken from the stored float value, with the square rounded to float as
        // in selfdot_range, while the a*x sum stays in double throughout.
        float square = zi * zi;
        sz += square;
        sax += ax * ax;
    }
    sum_z = sz;
    sum_ax = sax;
}

void SVector::twosum_range(SVector& z, const SVector& u, const SVector& v, int first, int last, float a, float b) {
    float* d = z.data();
    const float *p = u.data(), *q = v.data();
    for (int i = first; i <= last; ++i) d[i] = static_cast<float>(wide(a) * p[i] + wide(b) * q[i]);
}

// Here u has the implicit coefficient 1, a belongs to v and b to w. In the overload with three
// scalars a belongs to u, so the same letter scales a different vector.
void SVector::threesum_range(SVector& z, const SVector& u, const SVector& v, const SVector& w, int first, int last,
                             float a, float b) {
    float* d = z.data();
    const float *p = u.data(), *q = v.data(), *s = w.data();
    // The parentheses fix the order of the additions, and with it the rounding; regrouping them
    // could change the last bits.
    for (int i = first; i <= last; ++i) d[i] = static_cast<float>((wide(p[i]) + wide(a) * q[i]) + wide(b) * s[i]);
}

void SVector::threesum_range(SVector& z, const SVector& u, const SVector& v, const SVector& w, int first, int last,
                             float a, float b, float c) {
    float* d = z.data();
    const float *p = u.data(), *q = v.data(), *s = w.data();
    for (int i = first; i <= last; ++i)
        d[i] = static_cast<float>((wide(a) * p[i] + wide(b) * q[i]) + wide(c) * s[i]);
}

// Sets its own length, unlike the static range forms. Slices that run concurrently need the length
// to be right beforehand, or one of them would resize while others write.
void SVector::abs_from_range(const SVector& x, int first, int last) {
    if (length() != x.length()) resize(x.length(), -1);
    for (int i = first; i <= last; ++i) (*this)[i] = std::fabs(x[i]);
}

// Does not size y, which must already hold elements up to last. Each element is read before it is
// written, so y may be x.
void SVector::swap_copy_range(SVector& y, const SVector& x, int first, int last) {
    for (int i = first; i <= last; ++i) y[i] = container::byte_swapped(x[i]);
}

// ---- the sizing and checking step, shared by the serial and the pool paths ----

void SVector::size_to(const SVector& x) {
    // A differing length is no error here: the vector takes the length of x. The run helpers then
    // use that length as the element count, so no slice reads past the end of x.
    if (length() != x.length()) resize(x.length(), -1);
}

// The operands are compared first, so a mismatch is reported before the result changes length.
// When the result is itself an operand the lengths already agree and no resize touches the data
// about to be read.
void SVector::size_for_pair(const SVector& a, const SVector& b, const char* where) {
    if (a.length() != b.length()) length_error(a.length(), b.length(), where);
    if (length() != a.length()) resize(a.length(), -1);
}

// A null w means a two-operand form. On a resize the second argument is the smaller capacity of u
// and v; w has no say in it.
void SVector::size_for_fused(const SVector& u, const SVector& v, const SVector* w, const char* where) {
    if (u.length() != v.length()) length_error(u.length(), v.length(), where);
    if (w && u.length() != w->length()) length_error(u.length(), w->length(), where);
    if (length() != u.length()) resize(u.length(), std::min(u.capacity(), v.capacity()));
}

// ---- entry points ----

namespace {

// The range form is a template argument, so each instantiation is a plain function with the
// signature the pool calls, and everything else travels through the task. Worker number and count
// are ignored because elementwise results need no partial slot.
template <void (*Range)(SVector&, int, int)>
void one_vector_kernel(void* data, int first, int last, int, int) {
    Range(*task_of(data).result, first, last);
}
template <void (*Range)(SVector&, int, int, float)>
void one_vector_const_kernel(void* data, int first, int last, int, int) {
    SVectorTask& t = task_of(data);
    Range(*t.result, first, last, t.coefficient[0]);
}
template <void (*Range)(SVector&, const SVector&, int, int)>
void two_vector_kernel(void* data, int first, int last, int, int) {
    SVectorTask& t = task_of(data);
    Range(*t.result, *t.first, first, last);
}
template <void (*Range)(SVector&, const SVector&, int, int, float)>
void two_vector_scaled_kernel(void* data, int first, int last, int, int) {
    SVectorTask& t = task_of(data);
    Range(*t.result, *t.first, first, last, t.coefficient[0]);
}
template <void (*Range)(SVector&, const SVector&, const SVector&, int, int)>
void three_vector_kernel(void* data, int first, int last, int, int) {
    SVectorTask& t = task_of(data);
    Range(*t.result, *t.first, *t.second, first, last);
}

// Both branches run the same range form, and each element depends only on its own index, so the
// result does not depend on how many workers share the vector.
template <void (*Range)(SVector&, int, int)>
void run_one(SVector& v, ServiceThreadVector* pool, const char* name) {
    if (!on_pool(pool)) return Range(v, 1, v.length());
    SVectorTask task;
    task.result = &v;
    dispatch(*pool, task, v.length(), name, one_vector_kernel<Range>);
}

template <void (*Range)(SVector&, int, int, float)>
void run_one_const(SVector& v, float c, ServiceThreadVector* pool, const char* name) {
    if (!on_pool(pool)) return Range(v, 1, v.length(), c);
    SVectorTask task;
    task.result = &v;
    task.coefficient[0] = c;
    dispatch(*pool, task, v.length(), name, one_vector_const_kernel<Range>);
}

// Takes the element count from y alone, so the caller has to match the lengths first, as the entry
// points do with size_to.
template <void (*Range)(SVector&, const SVector&, int, int)>
void run_two(SVector& y, const SVector& x, ServiceThreadVector* pool, const char* name) {
    if (!on_pool(pool)) return Range(y, x, 1, y.length());
    SVectorTask task;
    task.result = &y;
    task.first = &x;
    dispatch(*pool, task, y.length(), name, two_vector_kernel<Range>);
}

template <void (*Range)(SVector&, const SVector&, int, int, float)>
void run_two_scaled(SVector& y, const SVector& x, float w, ServiceThreadVector* pool, const char* name) {
    if (!on_pool(pool)) return Range(y, x, 1, y.length(), w);
    SVectorTask task;
    task.result = &y;
    task.first = &x;
    task.coefficient[0] = w;
    dispatch(*pool, task, y.length(), name, two_vector_scaled_kernel<Range>);
}

// Expects size_for_pair to have run: the count is that of r, and a and b are read up to it without
// a check.
template <void (*Range)(SVector&, const SVector&, const SVector&, int, int)>
void run_three(SVector& r, const SVector& a, const SVector& b, ServiceThreadVector* pool, const char* name) {
    if (!on_pool(pool)) return Range(r, a, b, 1, r.length());
    SVectorTask task;
    task.result = &r;
    task.first = &a;
    task.second = &b;
    dispatch(*pool, task, r.length(), name, three_vector_kernel<Range>);
}

}  // namespace

// Returns the vector itself, as the other elementwise entry points do, so calls can be chained. It
// works in place and needs no sizing step.
SVector& SVector::negate(ServiceThreadVector* pool) {
    run_one<negate_range>(*this, pool, "SVector::negate");
    return *this;
}

SVector& SVector::abs(ServiceThreadVector* pool) {
    run_one<abs_range>(*this, pool, "SVector::abs");
    return *this;
}

SVector& SVector::copy(const SVector& x, ServiceThreadVector* pool) {
    // Sizing has to precede run_two, which reads the length for its slices and may hand the
    // vector's address to the workers.
    size_to(x);
    run_two<copy_range>(*this, x, pool, "SVector::copy");
    return *this;
}

SVector& SVector::add(const SVector& x, ServiceThreadVector* pool) {
    size_to(x);
    run_two<add_range>(*this, x, pool, "SVector::add");
    return *this;
}

SVector& SVector::addw(const SVector& x, float w, ServiceThreadVector* pool) {
    size_to(x);
    run_two_scaled<addw_range>(*this, x, w, pool, "SVector::addw");
    return *this;
}

SVector& SVector::addc(float c, ServiceThreadVector* pool) {
    run_one_const<addc_range>(*this, c, pool, "SVector::addc");
    return *this;
}

SVector& SVector::sub(const SVector& x, ServiceThreadVector* pool) {
    size_to(x);
    run_two<sub_range>(*this, x, pool, "SVector::sub");
    return *this;
}

SVector& SVector::subw(const SVector& x, float w, ServiceThreadVector* pool) {
    size_to(x);
    run_two_scaled<subw_range>(*this, x, w, pool, "SVector::subw");
    return *this;
}

SVector& SVector::subc(float c, ServiceThreadVector* pool) {
    run_one_const<subc_range>(*this, c, pool, "SVector::subc");
    return *this;
}

SVector& SVector::mul(const SVector& x, ServiceThreadVector* pool) {
    size_to(x);
    run_two<mul_range>(*this, x, pool, "SVector::mul");
    return *this;
}

SVector& SVector::mulc(float c, ServiceThreadVector* pool) {
    run_one_const<mulc_range>(*this, c, pool, "SVector::mulc");
    return *this;
}

SVector& SVector::div(const SVector& x, ServiceThreadVector* pool) {
    size_to(x);
    run_two<div_range>(*this, x, pool, "SVector::div");
    return *this;
}

SVector& SVector::divc(float c, ServiceThreadVector* pool) {
    run_one_const<divc_range>(*this, c, pool, "SVector::divc");
    return *this;
}

SVector& SVector::sum(const SVector& a, const SVector& b, ServiceThreadVector* pool) {
    size_for_pair(a, b, "SVector::sum");
    run_three<sum_range>(*this, a, b, pool, "SVector::sum");
    return *this;
}

SVector& SVector::diff(const SVector& a, const SVector& b, ServiceThreadVector* pool) {
    size_for_pair(a, b, "SVector::diff");
    run_three<diff_range>(*this, a, b, pool, "SVector::diff");
    return *this;
}

SVector& SVector::prod(const SVector& a, const SVector& b, ServiceThreadVector* pool) {
    size_for_pair(a, b, "SVector::prod");
    run_three<prod_range>(*this, a, b, pool, "SVector::prod");
    return *this;
}

SVector& SVector::quot(const SVector& a, const SVector& b, ServiceThreadVector* pool) {
    size_for_pair(a, b, "SVector::quot");
    run_three<quot_range>(*this, a, b, pool, "SVector::quot");
    return *this;
}

// Sums the first count elements, where count is what reduction_length makes of n. Each worker's
// slice sum starts from 0, so the grouping of the additions, and possibly the last bits, vary with
// the number of workers.
double SVector::selfdot(int n, ServiceThreadVector* pool) const {
    int count = reduction_length(n, "SVector::selfdot");
    if (!on_pool(pool)) return selfdot_serial(count);
    SVectorTask task;
    task.first = this;
    dispatch(*pool, task, count, "SVector::selfdot", [](void* data, int first, int last, int worker, int) {
        SVectorTask& t = task_of(data);
        t.partial_a[worker] = selfdot_range(*t.first, first, last);
    });
    return combined(task.partial_a, pool->worker_count());
}

double SVector::dot(const SVector& v, int n, ServiceThreadVector* pool) const {
    int count = reduction_length(n, "SVector::dot");
    // Only a vector that is too short is refused. A longer v is fine, because no element beyond
    // count is read.
    if (v.length() < count) length_error(v.length(), count, "SVector::dot");
    if (!on_pool(pool)) return dot_serial(v, count);
    SVectorTask task;
    task.first = this;
    task.second = &v;
    dispatch(*pool, task, count, "SVector::dot", [](void* data, int first, int last, int worker, int) {
        SVectorTask& t = task_of(data);
        t.partial_a[worker] = dot_range(*t.first, *t.second, first, last);
    });
    return combined(task.partial_a, pool->worker_count());
}

// The vector that is added comes first and the scaled one second; task.first and task.second keep
// that order for zaxpy_range, and swapping them would scale the wrong operand.
void SVector::zaxpy(const SVector& y, const SVector& x, float a, ServiceThreadVector* pool) {
    size_for_fused(y, x, nullptr, "SVector::twosum");
    if (!on_pool(pool)) return zaxpy_range(*this, y, x, 1, length(), a);
    SVectorTask task;
    task.result = this;
    task.first = &y;
    task.second = &x;
    task.coefficient[0] = a;
    dispatch(*pool, task, length(), "SVector::zaxpy", [](void* data, int first, int last, int, int) {
        SVectorTask& t = task_of(data);
        zaxpy_range(*t.result, *t.first, *t.second, first, last, t.coefficient[0]);
    });
}

double SVector::zaxpy(double& norm_z, double& norm_ax, const SVector& y, const SVector& x, float a,
                      ServiceThreadVector* pool) {
    // The serial form does its own sizing, so the test can come before size_for_fused here.
    if (!on_pool(pool)) return zaxpy_norms_serial(norm_z, norm_ax, y, x, a);
    size_for_fused(y, x, nullptr, "SVector::twosum");
    SVectorTask task;
    task.result = this;
    task.first = &y;
    task.second = &x;
    task.coefficient[0] = a;
    dispatch(*pool, task, length(), "SVector::zaxpy", [](void* data, int first, int last, int worker, int) {
        SVectorTask& t = task_of(data);
        zaxpy_norms_range(*t.result, t.partial_a[worker], t.partial_b[worker], *t.first, *t.second, first, last,
                          t.coefficient[0]);
    });
    int workers = pool->worker_count();
    // Roots are taken only after the slices are combined, since squares add up and norms do not.
    // With a = 2, x = {3, 4}, y = {-3, -4} and two workers, z = {3, 4}: partial_a holds 9 and 16,
    // so norm_z = 5, and partial_b holds 36 and 64, so norm_ax = 10.
    norm_z = std::sqrt(combined(task.partial_a, workers));
    norm_ax = std::sqrt(combined(task.partial_b, workers));
    return norm_ax;
}

void SVector::twosum(const SVector& u, const SVector& v, float a, float b, ServiceThreadVector* pool) {
    // Runs ahead of the pool test so that both paths work on checked operands and a result of the
    // right length.
    size_for_fused(u, v, nullptr, "SVector::twosum");
    if (!on_pool(pool)) return twosum_range(*this, u, v, 1, length(), a, b);
    SVectorTask task;
    task.result = this;
    task.first = &u;
    task.second = &v;
    task.coefficient[0] = a;
    task.coefficient[1] = b;
    dispatch(*pool, task, length(), "SVector::twosum", [](void* data, int first, int last, int, int) {
        SVectorTask& t = task_of(data);
        twosum_range(*t.result, *t.first, *t.second, first, last, t.coefficient[0], t.coefficient[1]);
    });
}

void SVector::threesum(const SVector& u, const SVector& v, const SVector& w, float a, float b,
                       ServiceThreadVector* pool) {
    // Passing w has its length checked too; the range form reads all three operands up to the
    // length of u.
    size_for_fused(u, v, &w, "SVector::threesum");
    if (!on_pool(pool)) return threesum_range(*this, u, v, w, 1, length(), a, b);
    SVectorTask task;
    task.result = this;
    task.first = &u;
    task.second = &v;
    task.third = &w;
    task.coefficient[0] = a;
    task.coefficient[1] = b;
    dispatch(*pool, task, length(), "SVector::threesum", [](void* data, int first, int last, int, int) {
        SVectorTask& t = task_of(data);
        threesum_range(*t.result, *t.first, *t.second, *t.third, first, last, t.coefficient[0], t.coefficient[1]);
    });
}

void SVector::threesum(const SVector& u, const SVector& v, const SVector& w, float a, float b, float c,
                       ServiceThreadVector* pool) {
    size_for_fused(u, v, &w, "SVector::threesum");
    if (!on_pool(pool)) return threesum_range(*this, u, v, w, 1, length(), a, b, c);
    SVectorTask task;
    task.result = this;
    task.first = &u;
    task.second = &v;
    task.third = &w;
    task.coefficient[0] = a;
    task.coefficient[1] = b;
    task.coefficient[2] = c;
    dispatch(*pool, task, length(), "SVector::threesum", [](void* data, int first, int last, int, int) {
        SVectorTask& t = task_of(data);
        threesum_range(*t.result, *t.first, *t.second, *t.third, first, last, t.coefficient[0], t.coefficient[1],
                       t.coefficient[2]);
    });
}

// ---- the serial fused forms ----

void SVector::zaxpy_serial(const SVector& y, const SVector& x, float a) {
    // The serial forms share sizing and range form with the pool versions, so the vectors they
    // produce are the same.
    size_for_fused(y, x, nullptr, "SVector::twosum");
    zaxpy_range(*this, y, x, 1, length(), a);
}

// Adds all squares in one run from 1 to length(), whereas the pool version adds per slice and then
// combines, so the norms may differ in the last bits while z is identical.
double SVector::zaxpy_norms_serial(double& norm_z, double& norm_ax, const SVector& y, const SVector& x, float a) {
    size_for_fused(y, x, nullptr, "SVector::twosum");
    double sum_z = 0, sum_ax = 0;
    zaxpy_norms_range(*this, sum_z, sum_ax, y, x, 1, length(), a);
    norm_z = std::sqrt(sum_z);
    norm_ax = std::sqrt(sum_ax);
    return norm_ax;
}

void SVector::twosum_serial(const SVector& u, const SVector& v, float a, float b) {
    size_for_fused(u, v, nullptr, "SVector::twosum");
    twosum_range(*this, u, v, 1, length(), a, b);
}

void SVector::threesum_serial(const SVector& u, const SVector& v, const SVector& w, float a, float b) {
    size_for_fused(u, v, &w, "SVector::threesum");
    threesum_range(*this, u, v, w, 1, length(), a, b);
}

void SVector::threesum_serial(const SVector& u, const SVector& v, const SVector& w, float a, float b, float c) {
    size_for_fused(u, v, &w, "SVector::threesum");
    threesum_range(*this, u, v, w, 1, length(), a, b, c);
}
