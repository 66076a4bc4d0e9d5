// CompressedRows and CompressedFactor: the copies and the products and solves over them.
// Each loop is the one of the SparseMatrix operation it stands for, over the flat arrays.
#include "baselib/numerics/sparse_compressed_rows.h"

#include <algorithm>
#include <limits>

#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/service_threads.h"
#include "baselib/numerics/sparse_matrix.h"
#include "baselib/numerics/sparse_matrix_internal.h"

namespace {

// The LU solves let the job check in after every this many rows, as the factor's own do.
constexpr int kCheckInRows = 256;
// The rows a triangular sweep orders by level at a time.
constexpr int kSweepBlockRows = 4096;

bool in_part(CompressedRows::Part part, int row, int column) {
    switch (part) {
        case CompressedRows::Part::Lower: return column < row;
        case CompressedRows::Part::Upper: return column > row;
        default: return true;
    }
}

// The record of one pooled product, on the caller's stack.
struct ProductTask {
    const CompressedRows* rows;
    double* y;
    const double* x;
};

void multiply_kernel(void* data, int first, int last, int, int) {
    const ProductTask& t = *static_cast<const ProductTask*>(data);
    t.rows->multiply_range(t.y, t.x, first, last);
}

void gather_kernel(void* data, int first, int last, int, int) {
    const ProductTask& t = *static_cast<const ProductTask*>(data);
    t.rows->gather_range(t.y, t.x, first, last);
}

void run_rows(ServiceKernel kernel, const CompressedRows& rows, DVector& y, const DVector& x,
              ServiceThreadVector* pool, void (CompressedRows::*serial)(double*, const double*, int, int) const) {
    sparse::size_vector(y, rows.rows());
    if (x.length() != rows.columns()) throw_length_error(x.length(), rows.columns());
    if (rows.rows() == 0) return;
    if (!pool || pool->worker_count() < 2) return (rows.*serial)(y.data(), x.data(), 1, rows.rows());
    ProductTask task{&rows, y.data(), x.data()};
    pool->parallel_service(kernel, &task, rows.rows(), "SparseMatrix::mvthread");
}

}  // namespace

// ---- CompressedRows ----

// The storage goes too: a solver keeps its copies only while it solves.
void CompressedRows::clear() {
    rows_ = columns_ = 0;
    std::vector<int32_t>(2, 0).swap(start_);
    std::vector<int32_t>(1, 0).swap(column_);
    std::vector<double>(1, 0.0).swap(value_);
}

void CompressedRows::size_rows(int rows, int columns) {
    rows_ = std::max(rows, 0);
    columns_ = columns;
    start_.assign(static_cast<size_t>(rows_) + 2, 0);
}

// start_[i] holds row i's entry count: the running sums make it the row's first
// position, counting from 1, and start_[rows + 1] one past the last.
void CompressedRows::finish_starts() {
    constexpr int64_t kMostEntries = std::numeric_limits<int32_t>::max();
    int64_t total = 1;
    for (int i = 1; i <= rows_ + 1; ++i) {
        const int64_t count = start_[i];
        start_[i] = static_cast<int32_t>(total);
        total += count;
        if (total > kMostEntries)
            length_error(static_cast<long>(total), static_cast<long>(kMostEntries), "CompressedRows");
    }
    column_.resize(static_cast<size_t>(start_[rows_ + 1]));
    value_.resize(column_.size());
}

// The whole rows are copied as blocks; a part is picked entry by entry.
void CompressedRows::assign(const SparseMatrix& a, Part part, int limit) {
    if (limit <= 0) limit = a.ncol();
    size_rows(a.nrow(), a.ncol());
    const bool whole = part == Part::Whole;
    for (int i = 1; i <= rows_; ++i) {
        const LDVector& r = a.row(i);
        const int n = sparse::entries_upto(r, limit);
        if (whole) {
            start_[i] = n;
            continue;
        }
        for (int p = 1; p <= n; ++p) start_[i] += in_part(part, i, r.first(p)) ? 1 : 0;
    }
    finish_starts();
    for (int i = 1; i <= rows_; ++i) {
        const LDVector& r = a.row(i);
        int q = start_[i];
        if (whole) {
            const int n = start_[i + 1] - q;
            std::copy_n(r.firsts() + 1, n, column_.data() + q);
            std::copy_n(r.seconds() + 1, n, value_.data() + q);
            continue;
        }
        const int n = sparse::entries_upto(r, limit);
        for (int p = 1; p <= n; ++p) {
            if (!in_part(part, i, r.first(p))) continue;
            column_[q] = r.first(p);
            value_[q++] = r.second(p);
        }
    }
}

void CompressedRows::assign_transpose(const SparseMatrix& a, Part part, int limit) {
    const int n = a.nrow();
    if (limit <= 0) {
        for (int i = 1; i <= n; ++i) {
            const LDVector& r = a.row(i);
            if (r.count() > 0 && r.first(r.count()) > n) throw_size_mismatch();
        }
        limit = n;
    }
    size_rows(limit, n);
    for (int i = 1; i <= n; ++i) {
        const LDVector& r = a.row(i);
        const int last = sparse::entries_upto(r, limit);
        for (int p = 1; p <= last; ++p)
            if (r.first(p) >= 1 && in_part(part, i, r.first(p))) ++start_[r.first(p)];
    }
    finish_starts();
    std::vector<int32_t> next(start_.begin(), start_.end());
    for (int i = 1; i <= n; ++i) {
        const LDVector& r = a.row(i);
        const int last = sparse::entries_upto(r, limit);
        for (int p = 1; p <= last; ++p) {
            const int j = r.first(p);
            if (j < 1 || !in_part(part, i, j)) continue;   // no column has a number below 1
            const int q = next[j]++;
            column_[q] = i;
            value_[q] = r.second(p);
        }
    }
}

void CompressedRows::assign_rows(const CompressedRows& source, const std::vector<int32_t>& order) {
    size_rows(source.rows_, source.columns_);
    for (int k = 1; k <= rows_; ++k) start_[k] = source.end(order[k]) - source.begin(order[k]);
    finish_starts();
    for (int k = 1; k <= rows_; ++k) {
        const int from = source.begin(order[k]), to = source.end(order[k]);
        std::copy(source.column_.begin() + from, source.column_.begin() + to, column_.begin() + start_[k]);
        std::copy(source.value_.begin() + from, source.value_.begin() + to, value_.begin() + start_[k]);
    }
}

void CompressedRows::multiply(DVector& y, const DVector& x, ServiceThreadVector* pool) const {
    run_rows(multiply_kernel, *this, y, x, pool, &CompressedRows::multiply_range);
}

// Written out rather than through row_sum: the empty row's zero must stay apart from
// the other rows' sums (sparse::store_zero).
void CompressedRows::multiply_range(double* y, const double* x, int first, int last) const {
    const int32_t* start = start_.data();
    const int32_t* c = column_.data();
    const double* v = value_.data();
    for (int i = first; i <= last; ++i) {
        const int begin = start[i], end = start[i + 1];
        if (begin == end) {
            sparse::store_zero(y + i);
            continue;
        }
        // a row that is not empty has an entry at begin: the loop runs at least once
        long double sum = 0;
        int p = begin;
        do sum += static_cast<long double>(v[p]) * x[c[p]];
        while (++p < end);
        y[i] = static_cast<double>(sum);
    }
}

void CompressedRows::gather_transpose(DVector& y, const DVector& x, ServiceThreadVector* pool) const {
    run_rows(gather_kernel, *this, y, x, pool, &CompressedRows::gather_range);
}

void CompressedRows::gather_range(double* y, const double* x, int first, int last) const {
    const int32_t* c = column_.data();
    const double* v = value_.data();
    for (int j = first; j <= last; ++j) {
        double sum = 0;
        for (int p = start_[j], end = start_[j + 1]; p < end; ++p) sum += v[p] * x[c[p]];
        y[j] = sum;
    }
}

// ---- CompressedFactor ----

// Rows are taken in blocks of kSweepBlockRows rows in the sweep's direction, and within
// a block by level, counting only what a row waits for in its block (the blocks before
// it are solved by then); a counting sort keeps the rows of one level in sweep order.
// Levels over the whole matrix would give a level more rows, but scatter each level
// over the whole of the vectors, which costs more than it gains once they leave the
// cache: a block keeps a level's rows within a few grid lines of each other.
void CompressedFactor::Sweep::assign(const CompressedRows& rows, bool forward) {
    const int n = rows.rows();
    const int32_t* c = rows.column();
    // the row at a step of the sweep, and the step of a row
    auto row_at = [&](int step) { return forward ? step : n + 1 - step; };
    auto step_of = row_at;
    std::vector<int32_t> level(static_cast<size_t>(n) + 1, 0), next;
    row.assign(static_cast<size_t>(n) + 1, 0);
    for (int from = 1; from <= n; from += kSweepBlockRows) {
        const int to = std::min(n, from + kSweepBlockRows - 1);
        int levels = 0;
        for (int step = from; step <= to; ++step) {
            const int i = row_at(step);
            int highest = 0;
            for (int p = rows.begin(i); p < rows.end(i); ++p)
                if (step_of(c[p]) >= from) highest = std::max(highest, level[c[p]]);
            level[i] = highest + 1;
            levels = std::max(levels, level[i]);
        }
        next.assign(static_cast<size_t>(levels) + 2, 0);
        for (int step = from; step <= to; ++step) ++next[level[row_at(step)] + 1];
        next[1] = from;
        for (int l = 2; l <= levels + 1; ++l) next[l] += next[l - 1];
        for (int step = from; step <= to; ++step) row[next[level[row_at(step)]]++] = row_at(step);
    }
    entries.assign_rows(rows, row);
}

void CompressedFactor::Sweep::clear() {
    row.assign(1, 0);
    entries.clear();
}

void CompressedFactor::clear() {
    lower_.clear();
    upper_.clear();
    lower_columns_.clear();
    upper_columns_.clear();
    diagonal_.clear();
    rows_ = 0;
    hooks_ = nullptr;
}

void CompressedFactor::assign_cholesky(const SparseMatrix& f) {
    const int n = f.nrow();
    CompressedRows part;
    part.assign(f, CompressedRows::Part::Lower, n);
    lower_.assign(part, true);
    part.assign(f, CompressedRows::Part::Upper, n);
    upper_.assign(part, false);
    diagonal_.assign(static_cast<size_t>(n) + 1, 0.0);
    for (int i = 1; i <= n; ++i) {
        const LDVector& r = f.row(i);
        const int p = sparse::position_from(r, i);
        if (p <= r.count() && r.first(p) == i) diagonal_[i] = r.second(p);
    }
    lower_columns_.clear();
    upper_columns_.clear();
    rows_ = n;
    hooks_ = nullptr;
}

void CompressedFactor::assign_lu(SparseMatrix& f, bool transposed) {
    assign_cholesky(f);
    if (transposed) {
        CompressedRows part;
        part.assign_transpose(f, CompressedRows::Part::Lower, f.nrow());
        lower_columns_.assign(part, false);
        part.assign_transpose(f, CompressedRows::Part::Upper, f.nrow());
        upper_columns_.assign(part, true);
    }
    hooks_ = &f;
}

void CompressedFactor::check_in(int rows_done) const {
    if (hooks_ && rows_done % kCheckInRows == 0) hooks_->check_in();
}

// The sums run in increasing column order, the diagonal apart.
void CompressedFactor::forward_solve(DVector& y, const DVector& b) const {
    const int n = rows();
    if (b.length() < n) throw_length_error(b.length(), n);
    sparse::size_vector(y, b.length());
    double* yv = y.data();
    const double* bv = b.data();
    for (int k = 1; k <= n; ++k) {
        const int i = lower_.row[k];
        yv[i] = static_cast<double>(diagonal_[i] * (bv[i] - lower_.entries.row_sum(k, yv)));
    }
}

void CompressedFactor::backward_solve(DVector& x, const DVector& y) const {
    const int n = rows();
    if (y.length() < n) throw_length_error(y.length(), n);
    sparse::size_vector(x, y.length());
    double* xv = x.data();
    const double* yv = y.data();
    for (int k = 1; k <= n; ++k) {
        const int i = upper_.row[k];
        xv[i] = static_cast<double>(diagonal_[i] * (yv[i] - upper_.entries.row_sum(k, xv)));
    }
}

void CompressedFactor::ic_solve(DVector& x, const DVector& b) const {
    if (b.length() != rows()) throw_length_error(b.length(), rows());
    sparse::size_vector(x, b.length());
    forward_solve(x, b);
    backward_solve(x, x);
}

void CompressedFactor::check_solve(DVector& x, const DVector& b, const DVector* d) const {
    if (b.length() != rows()) throw_length_error(b.length(), rows());
    sparse::size_vector(x, rows());
    if (d && d->length() < rows()) throw_length_error(d->length(), rows());
}

void CompressedFactor::ilu_solve(DVector& x, const DVector& d, const DVector& b) const {
    check_solve(x, b, &d);
    const int n = rows();
    double* xv = x.data();
    const double* bv = b.data();
    const double* dv = d.data();
    for (int k = 1; k <= n; ++k) {
        const int i = lower_.row[k];
        xv[i] = static_cast<double>(bv[i] - lower_.entries.row_sum(k, xv));
        check_in(k);
    }
    for (int k = 1; k <= n; ++k) {
        const int i = upper_.row[k];
        xv[i] = static_cast<double>((xv[i] - upper_.entries.row_sum(k, xv)) / dv[i]);
        check_in(k);
    }
}

// U^T: row i of the upper columns holds U(k, i) for k < i in increasing k, the order in
// which the factor's own solve adds them up; L^T: the lower columns, added from the last
// row up.
void CompressedFactor::ilu_solve_transpose(DVector& x, const DVector& d, const DVector& b) const {
    check_solve(x, b, &d);
    const int n = rows();
    if (upper_columns_.entries.rows() != n || lower_columns_.entries.rows() != n)
        rt_uncle("CompressedFactor: the transposed solve needs the factor's columns");
    double* xv = x.data();
    const double* bv = b.data();
    const double* dv = d.data();
    for (int k = 1; k <= n; ++k) {
        const int i = upper_columns_.row[k];
        xv[i] = static_cast<double>((bv[i] - upper_columns_.entries.row_sum(k, xv)) / dv[i]);
        check_in(k);
    }
    for (int k = 1; k <= n; ++k) {
        const int i = lower_columns_.row[k];
        xv[i] = static_cast<double>(xv[i] - lower_columns_.entries.row_sum_backward(k, xv));
        check_in(k);
    }
}
