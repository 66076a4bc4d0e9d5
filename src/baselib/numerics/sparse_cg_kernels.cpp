// The Krylov iteration's vector kernels: every one runs lanes first..last of its task.
// On a pool the lanes are shared out to the caller and whichever workers are free
// (ServiceThreadVector::shared_service) one lane at a time, so that a worker that is
// slow to come leaves only the lane it took to be waited for; without a pool the caller
// runs them all.
#include "baselib/numerics/sparse_cg_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>

#include "baselib/containers/vector_kernels.h"
#include "baselib/numerics/sparse_compressed_rows.h"
#include "baselib/numerics/sparse_matrix.h"
#include "baselib/numerics/sparse_matrix_internal.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/service_threads.h"

namespace krylov {
namespace {

// The cut of 1..n into lanes, which depends on n alone.
struct Lanes {
    explicit Lanes(int length) : n(length), count(length <= 0 ? 0 : std::clamp(length / kLaneElements, 1, kMaxLanes)) {}
    int first(int lane) const { return static_cast<int>(int64_t{lane - 1} * n / count) + 1; }
    int last(int lane) const { return static_cast<int>(int64_t{lane} * n / count); }
    int n;
    int count;
};

// The dot products (and the scaled product by row lengths) sum this many lanes side by
// side (four_lane_dots), and take their lanes this many at a time.
constexpr int kDotWays = 4;

// The record of one call, on the caller's stack; lane j writes only sums[k][j].
struct LaneTask {
    explicit LaneTask(int length) : lanes(length) {}
    Lanes lanes;
    const double* u = nullptr;
    const double* v = nullptr;
    double* x = nullptr;
    double* r = nullptr;
    double alpha = 0;
    int norm_length = 0;
    // the scaled product: y = D (A x)
    const CompressedRows* rows = nullptr;
    const LaneRows* grouped = nullptr;
    const double* operand = nullptr;
    const double* scale = nullptr;
    double* y = nullptr;
    bool pooled = false;   // the lanes are shared out to a pool
    long double sums[3][kMaxLanes + 1];
};

LaneTask& task_of(void* data) { return *static_cast<LaneTask*>(data); }

// The kernel runs items 1..items, each of lanes_per_item lanes (items = all lanes for one).
void run(ServiceKernel kernel, LaneTask& task, ServiceThreadVector* pool, const char* name, int lanes_per_item = 1) {
    const int items = (task.lanes.count + lanes_per_item - 1) / lanes_per_item;
    if (items == 0) return;
    task.pooled = pool && pool->worker_count() >= 2 && items >= 2;
    if (task.pooled)
        pool->shared_service(kernel, &task, items, name);
    else
        kernel(&task, 1, items, 1, 0);
}

long double combined(const long double* sums, int lanes) {
    long double total = 0;
    for (int j = 1; j <= lanes; ++j) total += sums[j];
    return total;
}

long double fourth_power(double v) {
    const long double square = static_cast<long double>(v) * v;
    return square * square;
}

// The finish of DVector::norm of kind 4 on the sum of the fourth powers of count elements.
double fourth_root_of_mean(long double sum, int count) {
    if (count == 0) return 0;
    return std::sqrt(std::sqrt(static_cast<double>(sum / count)));
}

// sum + the terms u[i] v[i] of i = begin .. end - 1, added in index order.
long double span_dot(long double sum, const double* u, const double* v, int begin, int end) {
    for (int i = begin; i < end; ++i) sum += static_cast<long double>(u[i]) * v[i];
    return sum;
}

// The dots u.v of lanes first .. first + 3 in one loop, into sums[first .. first + 3]:
// each lane's sum still adds its own terms in index order, but the four sums do not
// wait for each other, where one lane's sum alone waits for each extended addition
// before the next (this took a sixth of the serial scaled product). Four named sums: an array
// of them would live in memory. The lanes of one cut differ in length by one at most;
// the loop takes the common length, and each lane then its last element.
void four_lane_dots(const Lanes& lanes, const double* u, const double* v, int first, long double* sums) {
    static_assert(kDotWays == 4);
    const int b0 = lanes.first(first), b1 = lanes.first(first + 1), b2 = lanes.first(first + 2),
              b3 = lanes.first(first + 3);
    const int shortest = std::min({b1 - b0, b2 - b1, b3 - b2, lanes.last(first + 3) - b3 + 1});
    long double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    for (int k = 0; k < shortest; ++k) {
        s0 += static_cast<long double>(u[b0 + k]) * v[b0 + k];
        s1 += static_cast<long double>(u[b1 + k]) * v[b1 + k];
        s2 += static_cast<long double>(u[b2 + k]) * v[b2 + k];
        s3 += static_cast<long double>(u[b3 + k]) * v[b3 + k];
    }
    const long double head[kDotWays] = {s0, s1, s2, s3};
    for (int w = 0; w < kDotWays; ++w)
        sums[first + w] = span_dot(head[w], u, v, lanes.first(first + w) + shortest, lanes.last(first + w) + 1);
}

// The dots u.v of lanes first..last into sums, four at a time.
void lane_dots(const Lanes& lanes, const double* u, const double* v, int first, int last, long double* sums) {
    int lane = first;
    for (; lane + kDotWays - 1 <= last; lane += kDotWays) four_lane_dots(lanes, u, v, lane, sums);
    for (; lane <= last; ++lane) sums[lane] = span_dot(0, u, v, lanes.first(lane), lanes.last(lane) + 1);
}

// The lanes of items first..last of kDotWays lanes each.
int first_lane_of(int item) { return (item - 1) * kDotWays + 1; }
int last_lane_of(int item, const Lanes& lanes) { return std::min(item * kDotWays, lanes.count); }

// Items of kDotWays lanes.
void dot_kernel(void* data, int first, int last, int, int) {
    LaneTask& t = task_of(data);
    lane_dots(t.lanes, t.u, t.v, first_lane_of(first), last_lane_of(last, t.lanes), t.sums[0]);
}

// The lanes of the whole vector, up to the norm length.
void fourth_powers_kernel(void* data, int first, int last, int, int) {
    LaneTask& t = task_of(data);
    for (int lane = first; lane <= last; ++lane) {
        long double sum = 0;
        for (int i = t.lanes.first(lane), end = std::min(t.lanes.last(lane), t.norm_length); i <= end; ++i)
            sum += fourth_power(t.u[i]);
        t.sums[0][lane] = sum;
    }
}

// Row i of A (its starts, columns and values) times x in extended precision, rounded
// once, as CompressedRows::multiply stores it (an empty row gives +0); a row of the
// given length (above 0) is summed without a loop.
template <int length>
double row_product(const int32_t* start, const int32_t* c, const double* v, const double* x, int i) {
    const int begin = start[i], end = start[i + 1];
    if constexpr (length > 0)
        if (end - begin == length)
            return static_cast<double>(CompressedRows::fixed_sum<length>(c + begin, v + begin, x));
    if (begin == end) return 0;
    long double sum = 0;
    int k = begin;
    do sum += static_cast<long double>(v[k]) * x[c[k]];
    while (++k < end);
    return static_cast<double>(sum);
}

template <int length>
void scaled_product_dot_lanes(LaneTask& t, int first, int last) {
    const int32_t* start = t.rows->starts();
    const int32_t* c = t.rows->column();
    const double* v = t.rows->value();
    const double* x = t.operand;
    const double* d = t.scale;
    const double* p = t.u;
    for (int lane = first; lane <= last; ++lane) {
        long double sum = 0;
        for (int i = t.lanes.first(lane), end = t.lanes.last(lane); i <= end; ++i) {
            const double yi = row_product<length>(start, c, v, x, i) * d[i];
            t.y[i] = yi;
            sum += static_cast<long double>(p[i]) * yi;
        }
        t.sums[0][lane] = sum;
    }
}

// The terms v[j] x[c[j]] of a row of length entries, as CompressedRows::fixed_sum adds
// them, with columns of either width.
template <int length, class Index>
long double row_terms(const Index* c, const double* v, const double* x) {
    long double sum = 0;
    [&]<int... j>(std::integer_sequence<int, j...>) {
        ((sum += static_cast<long double>(v[j]) * x[c[j]]), ...);
    }(std::make_integer_sequence<int, length>());
    return sum;
}

// A group's rows are not in row order, so the processor cannot foresee which elements
// of d and y its rows read and write next. A product on one thread, which waits for
// each, asks for those of the row this many places on (ahead); on a pool, bound by
// memory, that only added to its traffic. On a P1 mesh of 678,300 rows the serial
// solve took a tenth to a sixth less, the pooled one 4 % more.
constexpr int kPrefetchRows = 16;

// y[i] = D (A x) for the rows of one group, each row as row_product sums it (a group of
// empty rows gives 0 d[i]). Relative: the columns are offsets from the row, so row i
// reads x from x + i.
template <int length, bool relative, bool ahead, class Index>
void scaled_group(const LaneRows::Group& g, const int32_t* row, const Index* c, const double* v, const double* x,
                  const double* d, double* y) {
    const Index* cc = c + g.column;
    const double* vv = v + g.entry;
    for (int k = g.first; k < g.last; ++k, cc += length, vv += length) {
        const int i = row[k];
        if constexpr (ahead) {
            const int next = row[std::min(k + kPrefetchRows, g.last - 1)];
            __builtin_prefetch(d + next);
            __builtin_prefetch(y + next, 1);
        }
        if constexpr (length == 0)
            y[i] = 0.0 * d[i];
        else
            y[i] = static_cast<double>(row_terms<length>(cc, vv, relative ? x + i : x)) * d[i];
    }
}

template <bool relative, class Index>
void scaled_group_any(const LaneRows::Group& g, const int32_t* row, const Index* c, const double* v,
                      const double* x, const double* d, double* y) {
    const Index* cc = c + g.column;
    const double* vv = v + g.entry;
    for (int k = g.first; k < g.last; ++k, cc += g.length, vv += g.length) {
        const int i = row[k];
        const double* xr = relative ? x + i : x;
        long double sum = 0;
        for (int j = 0; j < g.length; ++j) sum += static_cast<long double>(vv[j]) * xr[cc[j]];
        y[i] = static_cast<double>(sum) * d[i];
    }
}

// The rows of group g, with its columns in c.
template <bool relative, bool ahead, class Index>
void scaled_group_of_length(const LaneRows::Group& g, const int32_t* row, const Index* c, const double* v,
                            const double* x, const double* d, double* y) {
    switch (g.length) {
        case 0: return scaled_group<0, relative, ahead>(g, row, c, v, x, d, y);
        case 1: return scaled_group<1, relative, ahead>(g, row, c, v, x, d, y);
        case 2: return scaled_group<2, relative, ahead>(g, row, c, v, x, d, y);
        case 3: return scaled_group<3, relative, ahead>(g, row, c, v, x, d, y);
        case 4: return scaled_group<4, relative, ahead>(g, row, c, v, x, d, y);
        case 5: return scaled_group<5, relative, ahead>(g, row, c, v, x, d, y);
        case 6: return scaled_group<6, relative, ahead>(g, row, c, v, x, d, y);
        case 7: return scaled_group<7, relative, ahead>(g, row, c, v, x, d, y);
        case 8: return scaled_group<8, relative, ahead>(g, row, c, v, x, d, y);
        case 9: return scaled_group<9, relative, ahead>(g, row, c, v, x, d, y);
        case 10: return scaled_group<10, relative, ahead>(g, row, c, v, x, d, y);
        case 11: return scaled_group<11, relative, ahead>(g, row, c, v, x, d, y);
        case 12: return scaled_group<12, relative, ahead>(g, row, c, v, x, d, y);
        default: return scaled_group_any<relative>(g, row, c, v, x, d, y);
    }
}

// The groups of lane j: those of wide rows with their column numbers, the others with
// their offsets.
template <bool ahead>
void scaled_lane_groups(LaneTask& t, int lane) {
    const LaneRows& a = *t.grouped;
    const int32_t* row = a.row();
    const double* v = a.value();
    const double* x = t.operand;
    const double* d = t.scale;
    double* y = t.y;
    for (int k = a.lane_first(lane), end = a.lane_first(lane + 1); k < end; ++k) {
        const LaneRows::Group& g = a.groups()[k];
        if (g.wide)
            scaled_group_of_length<false, ahead>(g, row, a.column(), v, x, d, y);
        else
            scaled_group_of_length<true, ahead>(g, row, a.offset(), v, x, d, y);
    }
}

// The lanes' rows by groups, then their p.y in row order, as the rows in turn add it.
void grouped_scaled_product_dot(LaneTask& t, int first, int last) {
    for (int lane = first; lane <= last; ++lane) {
        if (t.pooled)
            scaled_lane_groups<false>(t, lane);
        else
            scaled_lane_groups<true>(t, lane);
    }
    lane_dots(t.lanes, t.u, t.y, first, last, t.sums[0]);
}

// Items of kDotWays lanes by row lengths; else of one lane, the rows of A's common
// length, as in its product, summed without a loop.
void scaled_product_dot_kernel(void* data, int first, int last, int, int) {
    LaneTask& t = task_of(data);
    if (t.grouped)
        return grouped_scaled_product_dot(t, first_lane_of(first), last_lane_of(last, t.lanes));
    switch (t.rows->common_length()) {
        case 1: return scaled_product_dot_lanes<1>(t, first, last);
        case 2: return scaled_product_dot_lanes<2>(t, first, last);
        case 3: return scaled_product_dot_lanes<3>(t, first, last);
        case 4: return scaled_product_dot_lanes<4>(t, first, last);
        case 5: return scaled_product_dot_lanes<5>(t, first, last);
        case 6: return scaled_product_dot_lanes<6>(t, first, last);
        case 7: return scaled_product_dot_lanes<7>(t, first, last);
        case 8: return scaled_product_dot_lanes<8>(t, first, last);
        case 9: return scaled_product_dot_lanes<9>(t, first, last);
        default: return scaled_product_dot_lanes<0>(t, first, last);
    }
}

void product_kernel(void* data, int first, int last, int, int) {
    LaneTask& t = task_of(data);
    t.rows->multiply_range(t.y, t.operand, t.lanes.first(first), t.lanes.last(last));
}

void zaxpy_kernel(void* data, int first, int last, int, int) {
    LaneTask& t = task_of(data);
    const double* y = t.v;
    const double* x = t.u;
    double* z = t.y;
    const long double a = t.alpha;
    for (int i = t.lanes.first(first), end = t.lanes.last(last); i <= end; ++i)
        z[i] = static_cast<double>(a * x[i] + y[i]);
}

// z = a x + y, then w = z d from the element just stored, for elements begin..end.
void scaled_zaxpy_span(double* z, double* w, const double* y, const double* x, long double a, const double* d,
                       int begin, int end) {
    for (int i = begin; i <= end; ++i) {
        const double zi = static_cast<double>(a * x[i] + y[i]);
        z[i] = zi;
        w[i] = zi * d[i];
    }
}

void zaxpy_scaled_kernel(void* data, int first, int last, int, int) {
    LaneTask& t = task_of(data);
    scaled_zaxpy_span(t.y, t.x, t.v, t.u, t.alpha, t.scale, t.lanes.first(first), t.lanes.last(last));
}

// The norms take the elements up to the norm length only.
void orthomin_kernel(void* data, int first, int last, int, int) {
    LaneTask& t = task_of(data);
    double* x = t.x;
    double* r = t.r;
    const double* p = t.u;
    const double* q = t.v;
    const double alpha = t.alpha;
    for (int lane = first; lane <= last; ++lane) {
        long double rho = 0, r4 = 0, x4 = 0;
        const int begin = t.lanes.first(lane), end = t.lanes.last(lane);
        const int normed = std::min(end, t.norm_length);
        int i = begin;
        for (; i <= normed; ++i) {
            x[i] = x[i] + alpha * p[i];
            r[i] = r[i] - alpha * q[i];
            rho += static_cast<long double>(r[i]) * r[i];
            r4 += fourth_power(r[i]);
            x4 += fourth_power(x[i]);
        }
        for (; i <= end; ++i) {
            x[i] = x[i] + alpha * p[i];
            r[i] = r[i] - alpha * q[i];
            rho += static_cast<long double>(r[i]) * r[i];
        }
        t.sums[0][lane] = rho;
        t.sums[1][lane] = r4;
        t.sums[2][lane] = x4;
    }
}

void check_length(const DVector& u, const DVector& v, const char* where) {
    if (v.length() != u.length()) length_error(u.length(), v.length(), where);
}

}  // namespace

double dot(const DVector& u, const DVector& v, ServiceThreadVector* pool) {
    check_length(u, v, "DVector::dot");
    LaneTask task(u.length());
    task.u = u.data();
    task.v = v.data();
    run(dot_kernel, task, pool, "DVector::dot", kDotWays);
    return static_cast<double>(combined(task.sums[0], task.lanes.count));
}

double norm(const DVector& v, int kind, int n, ServiceThreadVector* pool) {
    if (kind != 4) return v.norm(kind, n);
    if (n < 0 || n > v.length()) length_error(n, v.length(), "DVector::norm");
    const int count = n == 0 ? v.length() : n;
    LaneTask task(v.length());
    task.u = v.data();
    task.norm_length = count;
    run(fourth_powers_kernel, task, pool, "DVector::norm");
    return fourth_root_of_mean(combined(task.sums[0], task.lanes.count), count);
}

double scaled_product_dot(DVector& y, const CompressedRows& a, const DVector& x, const DVector& d, const DVector& p,
                          ServiceThreadVector* pool, const LaneRows* grouped) {
    const int n = a.rows();
    sparse::size_vector(y, n);
    if (x.length() != a.columns()) throw_length_error(x.length(), a.columns());
    if (d.length() != n) length_error(n, d.length(), "DVector::prod");
    if (p.length() != n) length_error(p.length(), n, "DVector::dot");
    LaneTask task(n);
    task.rows = &a;
    task.grouped = grouped && grouped->rows() == n ? grouped : nullptr;
    task.operand = x.data();
    task.scale = d.data();
    task.u = p.data();
    task.y = y.data();
    run(scaled_product_dot_kernel, task, pool, "SparseMatrix::mvthread", task.grouped ? kDotWays : 1);
    return static_cast<double>(combined(task.sums[0], task.lanes.count));
}

double direction_product_dot(DVector& p, DVector& w, DVector& q, const DVector& r, double beta, const DVector& d,
                             const LaneRows& a) {
    const int n = a.rows();
    if (p.length() != n) throw_length_error(p.length(), n);
    vector_kernels::size_for_fused(p, r, p, static_cast<const DVector*>(nullptr), "DVector::twosum");
    if (d.length() != n) length_error(n, d.length(), "DVector::prod");
    sparse::size_vector(w, n);
    sparse::size_vector(q, n);
    LaneTask task(n);
    task.grouped = &a;
    task.operand = w.data();
    task.scale = d.data();
    task.u = p.data();
    task.y = q.data();
    double* pp = p.data();
    double* ww = w.data();
    const long double b = beta;
    int made = 0;   // p and w are new up to here
    const int lanes = task.lanes.count;
    for (int item_first = 1; item_first <= lanes; item_first += kDotWays) {
        const int item_last = std::min(item_first + kDotWays - 1, lanes);
        for (int lane = item_first; lane <= item_last; ++lane) {
            const int reach = a.lane_reach(lane);
            if (made < reach) scaled_zaxpy_span(pp, ww, r.data(), pp, b, d.data(), made + 1, reach);
            made = std::max(made, reach);
            scaled_lane_groups<true>(task, lane);
        }
        lane_dots(task.lanes, pp, q.data(), item_first, item_last, task.sums[0]);
    }
    if (made < n) scaled_zaxpy_span(pp, ww, r.data(), pp, b, d.data(), made + 1, n);
    return static_cast<double>(combined(task.sums[0], lanes));
}

void product(DVector& y, const CompressedRows& a, const DVector& x, ServiceThreadVector* pool) {
    sparse::size_vector(y, a.rows());
    if (x.length() != a.columns()) throw_length_error(x.length(), a.columns());
    LaneTask task(a.rows());
    task.rows = &a;
    task.operand = x.data();
    task.y = y.data();
    run(product_kernel, task, pool, "SparseMatrix::mvthread");
}

void zaxpy(DVector& z, const DVector& y, const DVector& x, double a, ServiceThreadVector* pool) {
    vector_kernels::size_for_fused(z, y, x, static_cast<const DVector*>(nullptr), "DVector::twosum");
    LaneTask task(y.length());
    task.y = z.data();
    task.v = y.data();
    task.u = x.data();
    task.alpha = a;
    run(zaxpy_kernel, task, pool, "DVector::zaxpy");
}

void zaxpy_scaled(DVector& z, DVector& w, const DVector& y, const DVector& x, double a, const DVector& d,
                  ServiceThreadVector* pool) {
    vector_kernels::size_for_fused(z, y, x, static_cast<const DVector*>(nullptr), "DVector::twosum");
    if (d.length() != z.length()) length_error(z.length(), d.length(), "DVector::prod");
    sparse::size_vector(w, z.length());
    LaneTask task(y.length());
    task.y = z.data();
    task.x = w.data();
    task.v = y.data();
    task.u = x.data();
    task.scale = d.data();
    task.alpha = a;
    run(zaxpy_scaled_kernel, task, pool, "DVector::zaxpy");
}

// Whether some entry of row i lies more than kMaxOffset from it.
bool LaneRows::wide_row(const CompressedRows& a, int i) {
    for (int k = a.begin(i); k < a.end(i); ++k)
        if (std::abs(a.column()[k] - i) > kMaxOffset) return true;
    return false;
}

void LaneRows::assign(const CompressedRows& a) {
    clear();
    rows_ = a.rows();
    const Lanes lanes(rows_);
    row_.reserve(static_cast<size_t>(rows_));
    offset_.reserve(static_cast<size_t>(a.entries()));
    value_.reserve(static_cast<size_t>(a.entries()));
    lane_groups_.push_back(0);
    std::vector<std::pair<int32_t, int32_t>> order;   // (2 length + wide, row)
    for (int lane = 1; lane <= lanes.count; ++lane) {
        order.clear();
        for (int i = lanes.first(lane); i <= lanes.last(lane); ++i)
            order.push_back({2 * (a.end(i) - a.begin(i)) + (wide_row(a, i) ? 1 : 0), i});
        std::stable_sort(order.begin(), order.end(), [](const auto& e, const auto& f) { return e.first < f.first; });
        for (const auto& [kind, i] : order) {
            const int n = kind / 2;
            const bool wide = kind % 2 == 1;
            if (groups_.size() == static_cast<size_t>(lane_groups_.back()) || groups_.back().length != n ||
                groups_.back().wide != wide) {
                const size_t column = wide ? column_.size() : offset_.size();
                groups_.push_back({n, static_cast<int32_t>(row_.size()), static_cast<int32_t>(row_.size()),
                                   static_cast<int32_t>(value_.size()), static_cast<int32_t>(column), wide});
            }
            row_.push_back(i);
            ++groups_.back().last;
            for (int k = a.begin(i); k < a.end(i); ++k) {
                if (wide)
                    column_.push_back(a.column()[k]);
                else
                    offset_.push_back(static_cast<int16_t>(a.column()[k] - i));
                value_.push_back(a.value()[k]);
            }
        }
        lane_groups_.push_back(static_cast<int32_t>(groups_.size()));
        int reach = std::max(lanes.last(lane), reach_.empty() ? 0 : reach_.back());
        for (int i = lanes.first(lane); i <= lanes.last(lane); ++i)
            for (int k = a.begin(i); k < a.end(i); ++k) reach = std::max(reach, a.column()[k]);
        reach_.push_back(reach);
    }
}

// Gives the storage back: a copy of a large matrix is as large.
void LaneRows::clear() { *this = LaneRows(); }

OrthominUpdate orthomin_update(DVector& x, DVector& r, const DVector& p, const DVector& q, double alpha,
                               int norm_length, ServiceThreadVector* pool) {
    check_length(p, x, "DVector::addw");
    check_length(q, r, "DVector::subw");
    check_length(x, r, "SparseCG::orthomin");
    if (norm_length < 0 || norm_length > x.length()) length_error(norm_length, x.length(), "DVector::norm");
    LaneTask task(x.length());
    task.x = x.data();
    task.r = r.data();
    task.u = p.data();
    task.v = q.data();
    task.alpha = alpha;
    task.norm_length = norm_length;
    run(orthomin_kernel, task, pool, "SparseCG::orthomin");
    const int lanes = task.lanes.count;
    return {static_cast<double>(combined(task.sums[0], lanes)),
            fourth_root_of_mean(combined(task.sums[1], lanes), norm_length),
            fourth_root_of_mean(combined(task.sums[2], lanes), norm_length)};
}

}  // namespace krylov
