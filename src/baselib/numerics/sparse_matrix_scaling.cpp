// SparseMatrix: row and column scaling, the column cross index, the symmetry test and
// splitting, block extraction and the filters by size, and the bandwidths.
//
// A scaling vector must cover every row or column it is read at; a short one raises
// "VECTOR LENGTH ERROR" before anything is scaled.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "baselib/numerics/sparse_matrix.h"
#include "baselib/numerics/sparse_matrix_internal.h"
#include "baselib/numerics/sparse_vector.h"
#include "baselib/runtime/service_threads.h"
#include "baselib/runtime/trace_stack.h"

namespace {

int64_t cross_array_bytes(int capacity) { return (int64_t{capacity} + 1) * int64_t{sizeof(LLVector)}; }

// Removes the entries of r that fail keep(column, value), keeping the order.
template <class Keep>
void keep_entries(LDVector& r, Keep keep) {
    int32_t* c = r.firsts();
    double* v = r.seconds();
    int kept = 0;
    for (int p = 1; p <= r.count(); ++p) {
        if (!keep(c[p], v[p])) continue;
        ++kept;
        c[kept] = c[p];
        v[kept] = v[p];
    }
    r.xresize(kept, 0);
}

}  // namespace

// ---- checks of the scaling vectors ----

int SparseMatrix::max_column() const {
    int largest = 0;
    for (int i = 1; i <= nrow_; ++i) {
        const LDVector& r = rows_[i];
        if (r.count() > 0) largest = std::max(largest, r.first(r.count()));
    }
    return largest;
}

void SparseMatrix::check_column_vector(const DVector& v) const {
    int needed = max_column();
    if (v.length() < needed) throw_length_error(v.length(), needed);
}

// ---- row scaling ----

void SparseMatrix::row_scale_range(const DVector& v, int start, int end, int first_column, int last_column) {
    mark_changed();
    if (start <= 0) {
        if (v.length() < nrow_) throw_length_error(v.length(), nrow_);
        int entries = 0, zeros = 0;
        for (int i = 1; i <= nrow_; ++i) {
            LDVector& r = rows_[i];
            double* values = r.seconds();
            entries += r.count();
            for (int p = 1; p <= r.count(); ++p) {
                if (values[p] == 0)
                    ++zeros;
                else
                    values[p] *= v[i];
            }
        }
        scaled_entries_ = entries;
        scaled_zeros_ = zeros;
        return;
    }
    end = std::min(end <= 0 ? nrow_ : end, nrow_);
    if (v.length() < end) throw_length_error(v.length(), end);
    for (int i = start; i <= end; ++i) scale_row_entries(i, first_column, last_column, v[i]);
}

void SparseMatrix::row_scale(const DVector& v, int start, int end, int first_column, int last_column) {
    mark_changed();
    DVector reciprocals;
    reciprocals.recip_from(v);
    row_scale_range(reciprocals, start, end, first_column, last_column);
}

void SparseMatrix::scale_row_entries(int row, int first_column, int last_column, double x) {
    mark_changed();
    if (row < 1 || row > nrow_) return;
    if (first_column <= 0) first_column = 1;
    if (last_column <= 0) last_column = nrow_;
    LDVector& r = rows_[row];
    for (int p = sparse::position_from(r, first_column); p <= r.count() && r.first(p) <= last_column; ++p)
        r.second(p) *= x;
}

void SparseMatrix::divide_row_entries(int row, int first_column, int last_column, double x) {
    mark_changed();
    scale_row_entries(row, first_column, last_column, 1 / x);
}

// ---- column scaling ----

void SparseMatrix::column_scale_range(const DVector& v, int first_row, int last_row, int start, int end) {
    mark_changed();
    if (first_row <= 0) {
        check_column_vector(v);
        for (int i = 1; i <= nrow_; ++i) {
            LDVector& r = rows_[i];
            const int32_t* c = r.firsts();
            double* values = r.seconds();
            for (int p = 1; p <= r.count(); ++p) values[p] *= v[c[p]];
        }
        return;
    }
    if (start <= 0) start = 1;
    if (end <= 0) end = nrow_;
    if (!cross_ready_) cross_index();
    end = std::min(end, cross_capacity_);
    if (v.length() < end) throw_length_error(v.length(), end);
    for (int c = start; c <= end; ++c) scale_column_walk(c, first_row, last_row, v[c]);
}

void SparseMatrix::column_scale(const DVector& v, int first_row, int last_row, int start, int end) {
    mark_changed();
    DVector reciprocals;
    reciprocals.recip_from(v);
    column_scale_range(reciprocals, first_row, last_row, start, end);
}

double SparseMatrix::scale_column_entries(int column, int first_row, int last_row, double x) {
    if (!cross_ready_) cross_index();
    scale_column_walk(column, first_row, last_row, x);
    return x;
}

double SparseMatrix::divide_column_entries(int column, int first_row, int last_row, double x) {
    return scale_column_entries(column, first_row, last_row, 1 / x);
}

// The column's cross-index list from first_row on, stopping past last_row. A stale list
// (the structure changed since it was built) never leads outside a row.
void SparseMatrix::scale_column_walk(int column, int first_row, int last_row, double x) {
    mark_changed();
    if (column < 1 || column > cross_capacity_) return;
    if (first_row <= 0) first_row = 1;
    if (last_row <= 0) last_row = nrow_;
    const LLVector& list = cross_[column];
    const int32_t* rows = list.firsts();
    int q = static_cast<int>(std::lower_bound(rows + 1, rows + list.count() + 1, first_row) - rows);
    for (; q <= list.count(); ++q) {
        int i = list.first(q), p = list.second(q);
        if (i > last_row) break;
        if (i > nrow_ || p < 1 || p > rows_[i].count()) continue;
        rows_[i].second(p) *= x;
    }
}

// ---- cross index ----

// One list per column slot: as many as the larger of the row capacity, the column count
// and the largest column present, so that no entry falls outside the index.
void SparseMatrix::cross_index() {
    TRACE("SparseMatrix::cross_index");
    int slots = std::max({row_capacity_, ncol_, max_column()});
    if (cross_ && cross_capacity_ != slots) {
        cross_.reset();
        container::charge(find_thread_context(-1), -cross_array_bytes(cross_capacity_));
    }
    if (!cross_) {
        cross_ = std::make_unique<LLVector[]>(static_cast<size_t>(slots) + 1);
        container::charge(find_thread_context(-1), cross_array_bytes(slots));
    }
    cross_capacity_ = slots;
    std::vector<int> counts(static_cast<size_t>(slots) + 1, 0);
    for (int i = 1; i <= nrow_; ++i) {
        const LDVector& r = rows_[i];
        for (int p = 1; p <= r.count(); ++p) ++counts[r.first(p)];
    }
    for (int j = 1; j <= slots; ++j) cross_[j].xresize(0, counts[j]);
    for (int i = 1; i <= nrow_; ++i) {
        const LDVector& r = rows_[i];
        for (int p = 1; p <= r.count(); ++p) cross_[r.first(p)].push(i, p);
    }
    cross_ready_ = true;
}

// ---- symmetry ----

namespace {

// Below this many rows the check runs on the caller: the hand-out costs more.
constexpr int kPooledSymmetryRows = 20000;

struct SymmetryRanges {
    const SparseMatrix* matrix;
    int first, last;
    double tolerance;
    std::atomic<bool> asymmetric{false};
};

// The rows of one item of the pooled check: short, so that a thread off its core holds
// up little, and the items after an entry that breaks the symmetry are soon skipped.
constexpr int kSymmetryPiece = 512;

}  // namespace

// The mirror of (i, c) is the first entry of row c at or after column i.
bool SparseMatrix::rows_symmetric(int from, int to, int first, int last, double tolerance) const {
    for (int i = from; i <= to; ++i) {
        const double tol = std::sqrt(row_sum_squares(i, 0)) * tolerance;
        const LDVector& r = rows_[i];
        for (int p = 1; p <= r.count(); ++p) {
            const int c = r.first(p);
            if (c > last || (c < first && i < first)) continue;
            const LDVector& mirror_row = rows_[c];
            if (mirror_row.count() == 0) return false;
            const int32_t* mc = mirror_row.firsts();
            const int q = std::min(static_cast<int>(std::lower_bound(mc + 1, mc + mirror_row.count() + 1, i) - mc),
                                   mirror_row.count());
            const double v = r.second(p);
            if (mc[q] == i ? std::fabs(v - mirror_row.second(q)) > tol : std::fabs(v) > tol) return false;
        }
    }
    return true;
}

// The mirror of (i, c) is looked for in row c from the cursor of that row on: row c's
// mirrors are met in increasing i, so the search never goes back. The pooled check
// looks for each mirror by a search of its row, and finds the same entries.
int SparseMatrix::check_symmetry(int first, int count, double tolerance, ServiceThreadVector* pool) {
    TRACE("SparseMatrix::check_symmetry");
    if (first <= 0) first = 1;
    int last = count > 0 ? std::min(first + count - 1, nrow_) : nrow_;
    if (pool && pool->worker_count() >= 2 && last >= kPooledSymmetryRows) {
        SymmetryRanges work{this, first, last, tolerance};
        auto pieces = [](void* data, int first_piece, int last_piece, int, int) {
            auto& w = *static_cast<SymmetryRanges*>(data);
            for (int k = first_piece; k <= last_piece && !w.asymmetric.load(std::memory_order_relaxed); ++k) {
                const int from = (k - 1) * kSymmetryPiece + 1, to = std::min(w.last, k * kSymmetryPiece);
                if (!w.matrix->rows_symmetric(from, to, w.first, w.last, w.tolerance))
                    w.asymmetric.store(true, std::memory_order_relaxed);
            }
        };
        const int count_of_pieces = (last + kSymmetryPiece - 1) / kSymmetryPiece;
        pool->shared_service(pieces, &work, count_of_pieces, "SparseMatrix::check_symmetry");
        return work.asymmetric.load() ? 0 : 1;
    }
    std::vector<int> cursor(static_cast<size_t>(std::max(last, 0)) + 1, 0);
    for (int i = 1; i <= last; ++i) {
        const double tol = std::sqrt(row_sum_squares(i, 0)) * tolerance;
        const LDVector& r = rows_[i];
        for (int p = 1; p <= r.count(); ++p) {
            const int c = r.first(p);
            const double v = r.second(p);
            if (c > last || (c < first && i < first)) continue;
            const LDVector& mirror_row = rows_[c];
            if (mirror_row.count() == 0) return 0;
            const int32_t* mc = mirror_row.firsts();
            // the mirror rows are read in increasing i, so the sought entry is mostly
            // the one after the last found: look there before searching
            const int from = std::min(cursor[c] + 1, mirror_row.count());
            int q = from;
            if (mc[from] < i)
                q = std::min(static_cast<int>(std::lower_bound(mc + from + 1, mc + mirror_row.count() + 1, i) - mc),
                             mirror_row.count());
            if (mc[q] == i) {
                if (std::fabs(v - mirror_row.second(q)) > tol) return 0;
                cursor[c] = q;
            } else if (std::fabs(v) > tol) {
                return 0;
            }
        }
    }
    return 1;
}

void SparseMatrix::symmetrize() {
    mark_changed();
    for (int i = 1; i <= nrow_; ++i) {
        LDVector& r = rows_[i];
        for (int p = 1; p <= r.count() && r.first(p) <= i; ++p) {
            const int c = r.first(p);
            const double y = (r.second(p) + get(c, i)) / 2;
            r.second(p) = y;
            if (c != i) store(c, i, 0, y);
        }
    }
}

// Row c < i was split before row i, so its (c, i) values are already the parts; the
// mirrors above the diagonal are read before their rows are split.
void SparseMatrix::split_symmetric(SparseMatrix& other) {
    mark_changed();
    other.copy_structure(*this);
    for (int i = 1; i <= nrow_; ++i) {
        LDVector& r = rows_[i];
        LDVector& o = other.rows_[i];
        for (int p = 1; p <= r.count(); ++p) {
            const int c = r.first(p);
            if (c > i) {
                const double b = r.second(p);
                const double a = get(c, i);
                r.second(p) = (b + a) / 2;
                o.second(p) = (b - a) / 2;
            } else if (c < i) {
                r.second(p) = get(c, i);
                o.second(p) = -other.get(c, i);
            }
        }
    }
}

// ---- blocks and filtering ----

// The block's entries of a row are one run of positions; moving them out closes the
// rest of the row up behind them.
void SparseMatrix::extract_block(SparseMatrix& dest, int first_row, int first_column, int nrows, int ncols) {
    mark_changed();
    if (&dest == this) {
        SparseMatrix block;
        extract_block(block, first_row, first_column, nrows, ncols);
        take_rows(block);
        return;
    }
    extract_block_copy(dest, first_row, first_column, nrows, ncols);
    for (int k = 1; k <= nrows; ++k) {
        const int i = first_row + k - 1;
        if (i < 1 || i > nrow_) continue;
        LDVector& r = rows_[i];
        const int from = sparse::position_from(r, first_column);
        const int to = sparse::position_from(r, first_column + ncols);   // one past the block
        if (to <= from) continue;
        std::copy(r.firsts() + to, r.firsts() + r.count() + 1, r.firsts() + from);
        std::copy(r.seconds() + to, r.seconds() + r.count() + 1, r.seconds() + from);
        r.xresize(r.count() - (to - from), 0);
    }
}

void SparseMatrix::extract_block_copy(SparseMatrix& dest, int first_row, int first_column, int nrows,
                                      int ncols) const {
    if (&dest == this) {
        SparseMatrix block;
        extract_block_copy(block, first_row, first_column, nrows, ncols);
        dest.take_rows(block);
        return;
    }
    dest.resize1(nrows, ncols, -1);
    dest.empty_rows();
    for (int k = 1; k <= nrows; ++k) {
        const int i = first_row + k - 1;
        if (i < 1 || i > nrow_) continue;
        const LDVector& r = rows_[i];
        const int from = sparse::position_from(r, first_column);
        const int n = sparse::position_from(r, first_column + ncols) - from;
        if (n <= 0) continue;
        LDVector& d = dest.rows_[k];
        sparse::set_row_count(d, n);
        for (int p = 0; p < n; ++p) {
            d.first(p + 1) = r.first(from + p) - first_column + 1;
            d.second(p + 1) = r.second(from + p);
        }
    }
}

void SparseMatrix::drop_small(double x) {
    mark_changed();
    for (int i = 1; i <= nrow_; ++i) keep_entries(rows_[i], [x](int, double v) { return std::fabs(v) > x; });
}

void SparseMatrix::drop_relative(const NVector& var_map, const DVector& weights, double x) {
    mark_changed();
    const int classes = weights.length();
    auto class_of = [&](int column) { return column <= var_map.length() ? int{var_map[column]} : classes + 1; };
    for (int i = 1; i <= nrow_; ++i) {
        LDVector& r = rows_[i];
        long double sum = 0;
        for (int p = 1; p <= r.count(); ++p) {
            int k = class_of(r.first(p));
            if (k > classes) continue;
            long double weighted = static_cast<long double>(r.second(p)) * weights[k];
            sum += weighted * weighted;
        }
        const double bound = static_cast<double>(std::sqrt(sum)) * x;
        keep_entries(r, [&](int column, double v) {
            int k = class_of(column);
            return k > classes || std::fabs(v * weights[k]) > bound;
        });
    }
}

void SparseMatrix::copy_large(const SparseMatrix& other, double x) {
    mark_changed();
    if (&other == this) return drop_small(x);
    resize1(other.nrow_, other.ncol_, -1);
    for (int i = 1; i <= other.nrow_; ++i) {
        const LDVector& o = other.rows_[i];
        LDVector& r = rows_[i];
        int n = 0;
        for (int p = 1; p <= o.count(); ++p)
            if (std::fabs(o.second(p)) > x) ++n;
        sparse::set_row_count(r, n);
        int w = 0;
        for (int p = 1; p <= o.count(); ++p) {
            if (!(std::fabs(o.second(p)) > x)) continue;
            ++w;
            r.first(w) = o.first(p);
            r.second(w) = o.second(p);
        }
    }
}

// A bandwidth is never below 0: a row entirely above (or below) the diagonal does not
// make the other band negative.
int64_t SparseMatrix::bandwidths() const {
    int lower = 0, upper = 0;
    for (int i = 1; i <= nrow_; ++i) {
        const LDVector& r = rows_[i];
        if (r.count() == 0) continue;
        lower = std::max(lower, i - r.first(1));
        upper = std::max(upper, r.first(r.count()) - i);
    }
    return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(upper)) << 32) |
                                static_cast<uint32_t>(lower));
}
