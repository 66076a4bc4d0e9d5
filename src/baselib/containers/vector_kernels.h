// The kernels shared by the vector families of floats (SVector), doubles (DVector) and
// complex values (DComplexVector). All three share the sizing step of the serial and the
// pool paths and the dispatch of one contiguous slice per worker of a job's pool, the
// partial results combined in worker order 1..N. The two real families also share the
// work of one slice: a family's trait names its element and the wider type its sums and
// fused operations are carried in (double for floats, 80-bit extended for doubles), and
// a kernel works in that type in index order and rounds once. For the families' sources.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "baselib/containers/complex_number.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/containers/scalar_vector.h"
#include "baselib/runtime/service_threads.h"
#include "baselib/runtime/thread_table.h"

class SVector;
class DVector;
class DComplexVector;

namespace vector_kernels {

// ---- the families ----

template <class Vector>
struct Family;

template <>
struct Family<SVector> {
    using Element = float;
    using Wide = double;
    static constexpr const char* kTaskName = "SVectorTask";
};

template <>
struct Family<DVector> {
    using Element = double;
    using Wide = long double;
    static constexpr const char* kTaskName = "VectorTask";
};

template <>
struct Family<DComplexVector> {
    using Element = DComplex;
    using Wide = DComplex;
    static constexpr const char* kTaskName = "DComplexVectorTask";
};

template <class Vector>
using ElementOf = typename Family<Vector>::Element;
template <class Vector>
using WideOf = typename Family<Vector>::Wide;

// ---- the work of one slice of a real family, first..last inclusive (nothing when
// first > last) ----
// The operations' lambdas take their operands by reference: the loops then compile as
// the written loops of each family did, so even which of two NaNs a result carries stays.

// v[i] = op(v[i])
template <class V, class Op>
void update(V& v, int first, int last, Op op) {
    ElementOf<V>* d = v.data();
    for (int i = first; i <= last; ++i) d[i] = op(d[i]);
}

// y[i] = op(y[i], x[i])
template <class V, class Op>
void update_with(V& y, const V& x, int first, int last, Op op) {
    ElementOf<V>* d = y.data();
    const ElementOf<V>* s = x.data();
    for (int i = first; i <= last; ++i) d[i] = op(d[i], s[i]);
}

// r[i] = op(a[i], b[i])
template <class V, class Op>
void combine(V& r, const V& a, const V& b, int first, int last, Op op) {
    ElementOf<V>* d = r.data();
    const ElementOf<V> *p = a.data(), *q = b.data();
    for (int i = first; i <= last; ++i) d[i] = op(p[i], q[i]);
}

template <class V>
void copy(V& y, const V& x, int first, int last) {
    if (first <= last) std::copy(x.data() + first, x.data() + last + 1, y.data() + first);
}

// r[i] = |x[i]| by std::fabs (-0 becomes 0); r may be x.
template <class V>
void fabs_of(V& r, const V& x, int first, int last) {
    for (int i = first; i <= last; ++i) r[i] = std::fabs(x[i]);
}

// y[i] = x[i] with its bytes reversed.
template <class V>
void swap_copy(V& y, const V& x, int first, int last) {
    for (int i = first; i <= last; ++i) y[i] = container::byte_swapped(x[i]);
}

template <class V>
void negate(V& v, int first, int last) {
    update(v, first, last, [](const ElementOf<V>& e) { return -e; });
}

// v = -v where v < 0 (a real family's abs: -0 and NaN stay as they are).
template <class V>
void abs_real(V& v, int first, int last) {
    ElementOf<V>* d = v.data();
    for (int i = first; i <= last; ++i)
        if (d[i] < 0) d[i] = -d[i];
}

template <class V>
void add(V& y, const V& x, int first, int last) {
    update_with(y, x, first, last, [](const ElementOf<V>& e, const ElementOf<V>& s) { return e + s; });
}
template <class V>
void sub(V& y, const V& x, int first, int last) {
    update_with(y, x, first, last, [](const ElementOf<V>& e, const ElementOf<V>& s) { return e - s; });
}
template <class V>
void mul(V& y, const V& x, int first, int last) {
    update_with(y, x, first, last, [](const ElementOf<V>& e, const ElementOf<V>& s) { return e * s; });
}
template <class V>
void div(V& y, const V& x, int first, int last) {
    update_with(y, x, first, last, [](const ElementOf<V>& e, const ElementOf<V>& s) { return e / s; });
}
template <class V>
void addw(V& y, const V& x, int first, int last, ElementOf<V> w) {
    update_with(y, x, first, last, [w](const ElementOf<V>& e, const ElementOf<V>& s) { return e + w * s; });
}
template <class V>
void subw(V& y, const V& x, int first, int last, ElementOf<V> w) {
    update_with(y, x, first, last, [w](const ElementOf<V>& e, const ElementOf<V>& s) { return e - w * s; });
}

template <class V>
void addc(V& v, int first, int last, ElementOf<V> c) {
    update(v, first, last, [c](const ElementOf<V>& e) { return e + c; });
}
template <class V>
void subc(V& v, int first, int last, ElementOf<V> c) {
    update(v, first, last, [c](const ElementOf<V>& e) { return e - c; });
}
template <class V>
void mulc(V& v, int first, int last, ElementOf<V> c) {
    update(v, first, last, [c](const ElementOf<V>& e) { return e * c; });
}
template <class V>
void divc(V& v, int first, int last, ElementOf<V> c) {
    update(v, first, last, [c](const ElementOf<V>& e) { return e / c; });
}

template <class V>
void sum(V& r, const V& a, const V& b, int first, int last) {
    combine(r, a, b, first, last, [](const ElementOf<V>& p, const ElementOf<V>& q) { return p + q; });
}
template <class V>
void diff(V& r, const V& a, const V& b, int first, int last) {
    combine(r, a, b, first, last, [](const ElementOf<V>& p, const ElementOf<V>& q) { return p - q; });
}
template <class V>
void prod(V& r, const V& a, const V& b, int first, int last) {
    combine(r, a, b, first, last, [](const ElementOf<V>& p, const ElementOf<V>& q) { return p * q; });
}
template <class V>
void quot(V& r, const V& a, const V& b, int first, int last) {
    combine(r, a, b, first, last, [](const ElementOf<V>& p, const ElementOf<V>& q) { return p / q; });
}

// ---- sums in the wide type ----

template <class V>
WideOf<V> total(const V& v) {
    WideOf<V> sum{};
    for (int i = 1; i <= v.length(); ++i) sum = sum + v[i];
    return sum;
}

// Each element squared in the element type, the squares summed wide: a worker's part.
template <class V>
WideOf<V> element_squares(const V& v, int first, int last) {
    const ElementOf<V>* d = v.data();
    WideOf<V> sum{};
    for (int i = first; i <= last; ++i) {
        ElementOf<V> square = d[i] * d[i];
        sum = sum + square;
    }
    return sum;
}

// Each element widened, then squared and summed: the serial sum of squares.
template <class V>
WideOf<V> wide_squares(const V& v, int first, int last) {
    const ElementOf<V>* d = v.data();
    WideOf<V> sum{};
    for (int i = first; i <= last; ++i) {
        WideOf<V> x = d[i];
        sum = sum + x * x;
    }
    return sum;
}

// sum u[i] v[i], each product of the widened elements.
template <class V>
WideOf<V> dot(const V& u, const V& v, int first, int last) {
    const ElementOf<V> *p = u.data(), *q = v.data();
    WideOf<V> sum{};
    for (int i = first; i <= last; ++i) sum = sum + WideOf<V>(p[i]) * WideOf<V>(q[i]);
    return sum;
}

// ---- fused operations: evaluated wide, rounded to the element once ----

// z = a x + y
template <class V>
void zaxpy(V& z, const V& y, const V& x, int first, int last, ElementOf<V> a) {
    using W = WideOf<V>;
    ElementOf<V>* d = z.data();
    const ElementOf<V> *p = y.data(), *q = x.data();
    for (int i = first; i <= last; ++i) d[i] = static_cast<ElementOf<V>>(W(a) * q[i] + p[i]);
}

// zaxpy, with the sums of z[i]^2 (the stored z squared in the element type) and of
// (a x[i])^2 (wide) over the slice.
template <class V>
void zaxpy_norms(V& z, WideOf<V>& sum_z, WideOf<V>& sum_ax, const V& y, const V& x, int first, int last,
                 ElementOf<V> a) {
    using W = WideOf<V>;
    ElementOf<V>* d = z.data();
    const ElementOf<V> *p = y.data(), *q = x.data();
    W sz{}, sax{};
    for (int i = first; i <= last; ++i) {
        W ax = W(a) * q[i];
        ElementOf<V> zi = static_cast<ElementOf<V>>(ax + p[i]);
        d[i] = zi;
        ElementOf<V> square = zi * zi;
        sz = sz + square;
        sax = sax + ax * ax;
    }
    sum_z = sz;
    sum_ax = sax;
}

// z = a u + b v
template <class V>
void twosum(V& z, const V& u, const V& v, int first, int last, ElementOf<V> a, ElementOf<V> b) {
    using W = WideOf<V>;
    ElementOf<V>* d = z.data();
    const ElementOf<V> *p = u.data(), *q = v.data();
    for (int i = first; i <= last; ++i) d[i] = static_cast<ElementOf<V>>(W(a) * p[i] + W(b) * q[i]);
}

// z = (u + a v) + b w
template <class V>
void threesum(V& z, const V& u, const V& v, const V& w, int first, int last, ElementOf<V> a, ElementOf<V> b) {
    using W = WideOf<V>;
    ElementOf<V>* d = z.data();
    const ElementOf<V> *p = u.data(), *q = v.data(), *s = w.data();
    for (int i = first; i <= last; ++i) d[i] = static_cast<ElementOf<V>>((W(p[i]) + W(a) * q[i]) + W(b) * s[i]);
}

// z = (a u + b v) + c w
template <class V>
void threesum(V& z, const V& u, const V& v, const V& w, int first, int last, ElementOf<V> a, ElementOf<V> b,
              ElementOf<V> c) {
    using W = WideOf<V>;
    ElementOf<V>* d = z.data();
    const ElementOf<V> *p = u.data(), *q = v.data(), *s = w.data();
    for (int i = first; i <= last; ++i)
        d[i] = static_cast<ElementOf<V>>((W(a) * p[i] + W(b) * q[i]) + W(c) * s[i]);
}

// ---- prints ----

// A real element's bit pattern in hexadecimal, right-aligned in `width`, then "h".
template <class T>
void print_bits(FILE* file, int width, T v) {
    std::conditional_t<sizeof(T) == sizeof(uint64_t), uint64_t, uint32_t> bits;
    static_assert(sizeof bits == sizeof v);
    std::memcpy(&bits, &v, sizeof bits);
    std::fprintf(file, "%*jxh", width, static_cast<uintmax_t>(bits));
}

// ---- the sizing and checking step, shared by the serial and the pool paths ----

template <class V>
void size_to(V& r, const V& x) {
    if (r.length() != x.length()) r.resize(x.length(), -1);
}

template <class V>
void size_for_pair(V& r, const V& a, const V& b, const char* where) {
    if (a.length() != b.length()) length_error(a.length(), b.length(), where);
    if (r.length() != a.length()) r.resize(a.length(), -1);
}

template <class V>
void size_for_fused(V& r, const V& u, const V& v, const V* w, const char* where) {
    if (u.length() != v.length()) length_error(u.length(), v.length(), where);
    if (w && u.length() != w->length()) length_error(u.length(), w->length(), where);
    if (r.length() != u.length()) r.resize(u.length(), std::min(u.capacity(), v.capacity()));
}

// n, or the length for n = 0.
template <class V>
int reduction_length(const V& v, int n, const char* where) {
    if (n == 0) return v.length();
    // Elements beyond the length are not there to be read.
    if (n < 0 || n > v.length()) length_error(n, v.length(), where);
    return n;
}

// ---- the pool ----

// A null pool or a pool of one worker takes the serial path.
inline bool on_pool(const ServiceThreadVector* pool) { return pool && pool->worker_count() >= 2; }

// One partial result per worker. A pool cannot have more workers than the thread table
// has slots, so the tables are sized by the table: no worker count can overrun them.
constexpr int kPartialSlots = kThreadSlots;

// The record of one parallel call, on the caller's stack. It holds pointers to the
// vector records, so every resize happens before the dispatch. The partial tables are
// not cleared: worker w always writes slot w and only slots 1..N are read.
template <class V>
struct Task {
    V* result = nullptr;
    const V* first = nullptr;
    const V* second = nullptr;
    const V* third = nullptr;
    WideOf<V> partial_a[kPartialSlots];
    WideOf<V> partial_b[kPartialSlots];
    ElementOf<V> coefficient[3] = {};
};

// The entry points' pool side for family V: each takes the serial path (the range form
// over 1..length) off the pool, else fills a task and hands one slice to each worker.
template <class V>
class Dispatch {
    using E = ElementOf<V>;
    using W = WideOf<V>;
    using T = Task<V>;

public:
    template <void (*Range)(V&, int, int)>
    static void one(V& v, ServiceThreadVector* pool, const char* name) {
        if (!on_pool(pool)) return Range(v, 1, v.length());
        T task;
        task.result = &v;
        run(*pool, task, v.length(), name, [](void* data, int first, int last, int, int) {
            Range(*task_of(data).result, first, last);
        });
    }

    template <void (*Range)(V&, int, int, E)>
    static void one_const(V& v, E c, ServiceThreadVector* pool, const char* name) {
        if (!on_pool(pool)) return Range(v, 1, v.length(), c);
        T task;
        task.result = &v;
        task.coefficient[0] = c;
        run(*pool, task, v.length(), name, [](void* data, int first, int last, int, int) {
            T& t = task_of(data);
            Range(*t.result, first, last, t.coefficient[0]);
        });
    }

    template <void (*Range)(V&, const V&, int, int)>
    static void two(V& y, const V& x, ServiceThreadVector* pool, const char* name) {
        if (!on_pool(pool)) return Range(y, x, 1, y.length());
        T task;
        task.result = &y;
        task.first = &x;
        run(*pool, task, y.length(), name, [](void* data, int first, int last, int, int) {
            T& t = task_of(data);
            Range(*t.result, *t.first, first, last);
        });
    }

    template <void (*Range)(V&, const V&, int, int, E)>
    static void two_scaled(V& y, const V& x, E w, ServiceThreadVector* pool, const char* name) {
        if (!on_pool(pool)) return Range(y, x, 1, y.length(), w);
        T task;
        task.result = &y;
        task.first = &x;
        task.coefficient[0] = w;
        run(*pool, task, y.length(), name, [](void* data, int first, int last, int, int) {
            T& t = task_of(data);
            Range(*t.result, *t.first, first, last, t.coefficient[0]);
        });
    }

    template <void (*Range)(V&, const V&, const V&, int, int)>
    static void three(V& r, const V& a, const V& b, ServiceThreadVector* pool, const char* name) {
        if (!on_pool(pool)) return Range(r, a, b, 1, r.length());
        T task;
        task.result = &r;
        task.first = &a;
        task.second = &b;
        run(*pool, task, r.length(), name, [](void* data, int first, int last, int, int) {
            T& t = task_of(data);
            Range(*t.result, *t.first, *t.second, first, last);
        });
    }

    // The partials of elements 1..count of v (and u) on the pool, combined. The serial
    // path is the caller's: a family's serial sum may differ from its workers' sums.
    template <auto Partial>
    static W reduce(const V& v, int count, ServiceThreadVector& pool, const char* name) {
        T task;
        task.first = &v;
        run(pool, task, count, name, [](void* data, int first, int last, int worker, int) {
            T& t = task_of(data);
            t.partial_a[worker] = Partial(*t.first, first, last);
        });
        return combined(task.partial_a, pool.worker_count());
    }

    template <auto Partial>
    static W reduce_pair(const V& u, const V& v, int count, ServiceThreadVector& pool, const char* name) {
        T task;
        task.first = &u;
        task.second = &v;
        run(pool, task, count, name, [](void* data, int first, int last, int worker, int) {
            T& t = task_of(data);
            t.partial_a[worker] = Partial(*t.first, *t.second, first, last);
        });
        return combined(task.partial_a, pool.worker_count());
    }

    template <void (*Range)(V&, const V&, const V&, int, int, E)>
    static void zaxpy(V& z, const V& y, const V& x, E a, ServiceThreadVector* pool, const char* name) {
        if (!on_pool(pool)) return Range(z, y, x, 1, z.length(), a);
        T task;
        fill_fused(task, z, y, x, nullptr, a);
        run(*pool, task, z.length(), name, [](void* data, int first, int last, int, int) {
            T& t = task_of(data);
            Range(*t.result, *t.first, *t.second, first, last, t.coefficient[0]);
        });
    }

    // The pool form only; the combined sums of squares into sum_z and sum_ax.
    template <void (*Range)(V&, W&, W&, const V&, const V&, int, int, E)>
    static void zaxpy_norms(V& z, W& sum_z, W& sum_ax, const V& y, const V& x, E a, ServiceThreadVector& pool,
                            const char* name) {
        T task;
        fill_fused(task, z, y, x, nullptr, a);
        run(pool, task, z.length(), name, [](void* data, int first, int last, int worker, int) {
            T& t = task_of(data);
            Range(*t.result, t.partial_a[worker], t.partial_b[worker], *t.first, *t.second, first, last,
                  t.coefficient[0]);
        });
        sum_z = combined(task.partial_a, pool.worker_count());
        sum_ax = combined(task.partial_b, pool.worker_count());
    }

    template <void (*Range)(V&, const V&, const V&, int, int, E, E)>
    static void twosum(V& z, const V& u, const V& v, E a, E b, ServiceThreadVector* pool, const char* name) {
        if (!on_pool(pool)) return Range(z, u, v, 1, z.length(), a, b);
        T task;
        fill_fused(task, z, u, v, nullptr, a, b);
        run(*pool, task, z.length(), name, [](void* data, int first, int last, int, int) {
            T& t = task_of(data);
            Range(*t.result, *t.first, *t.second, first, last, t.coefficient[0], t.coefficient[1]);
        });
    }

    template <void (*Range)(V&, const V&, const V&, const V&, int, int, E, E)>
    static void threesum(V& z, const V& u, const V& v, const V& w, E a, E b, ServiceThreadVector* pool,
                         const char* name) {
        if (!on_pool(pool)) return Range(z, u, v, w, 1, z.length(), a, b);
        T task;
        fill_fused(task, z, u, v, &w, a, b);
        run(*pool, task, z.length(), name, [](void* data, int first, int last, int, int) {
            T& t = task_of(data);
            Range(*t.result, *t.first, *t.second, *t.third, first, last, t.coefficient[0], t.coefficient[1]);
        });
    }

    template <void (*Range)(V&, const V&, const V&, const V&, int, int, E, E, E)>
    static void threesum(V& z, const V& u, const V& v, const V& w, E a, E b, E c, ServiceThreadVector* pool,
                         const char* name) {
        if (!on_pool(pool)) return Range(z, u, v, w, 1, z.length(), a, b, c);
        T task;
        fill_fused(task, z, u, v, &w, a, b, c);
        run(*pool, task, z.length(), name, [](void* data, int first, int last, int, int) {
            T& t = task_of(data);
            Range(*t.result, *t.first, *t.second, *t.third, first, last, t.coefficient[0], t.coefficient[1],
                  t.coefficient[2]);
        });
    }

private:
    static T& task_of(void* data) { return *static_cast<T*>(data); }

    static void run(ServiceThreadVector& pool, T& task, int count, const char* name, ServiceKernel kernel) {
        // Checked where the tables are: worker w writes slot w.
        if (pool.worker_count() >= kPartialSlots)
            length_error(pool.worker_count(), kPartialSlots - 1, Family<V>::kTaskName);
        pool.parallel_service(kernel, &task, count, name);
    }

    // Slot 1 first, then 2, 3, ... N, in the wide type (complex: part by part).
    static W combined(const W* slots, int workers) {
        W total = slots[1];
        for (int w = 2; w <= workers; ++w) total = total + slots[w];
        return total;
    }

    static void fill_fused(T& task, V& z, const V& u, const V& v, const V* w, E a, E b = E{}, E c = E{}) {
        task.result = &z;
        task.first = &u;
        task.second = &v;
        task.third = w;
        task.coefficient[0] = a;
        task.coefficient[1] = b;
        task.coefficient[2] = c;
    }
};

}  // namespace vector_kernels
