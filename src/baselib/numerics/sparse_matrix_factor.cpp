// SparseMatrix: the incomplete factorisations of the preconditioners (Cholesky, and LU
// in Crout form), their direct and transposed triangular solves, the two symbolic
// fill-in builders and the symmetric Gauss-Seidel solves, point and block.
//
// None of these walks every row for every column. The LU factor visits, for each
// column, only the rows above it whose span reaches the column (kept in an ordered
// list) and the rows below that hold it (from a column list built once). The transposed
// solves scatter each value, once final, into extended accumulators of the columns its
// row holds: that adds the same terms in the same order as summing down the column.
// The inner sums of the factorisations and of the point solves are extended; the block
// Gauss-Seidel sums are plain doubles.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "baselib/numerics/dtensor3.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/numerics/sparse_matrix.h"
#include "baselib/numerics/sparse_matrix_internal.h"

namespace {

// Every pivot of the incomplete Cholesky factor is raised by 1% of the diagonal.
constexpr double kPivotBoost = 1.01;
// The factorisations let the job check in after this many rows, and report progress
// at row numbers that are multiples of kProgressRows; the solves check in as often.
constexpr int kCheckInRows = 100;
constexpr int kProgressRows = 256;
// Row positions are kept in 16-bit lists; longer rows find their diagonal by search.
constexpr int kMaxStoredPosition = 65535;
// A level of fill that no path reaches.
constexpr int kNoLevel = 32767;

[[noreturn]] void report_no_rowdot(const LDVector& r, int position, int limit) {
    const int column = position <= r.count() ? r.first(position) : 0;
    if (FILE* log = sparse::thread_log()) {
        std::fprintf(log, "NO ROWDOT ELEMENT, LISTI=%d, COL=%d, LIM=%d\n", position, column, limit);
        std::fflush(log);
    }
    throw RTException("NO ROWDOT ELEMENT", stop_exec);
}

// The position of row i's diagonal, 0 when it has none.
int diagonal_of(const LDVector& r, int i) {
    const int p = sparse::position_from(r, i);
    return p <= r.count() && r.first(p) == i ? p : 0;
}

// The sum of v x[c] over the entries p of r in first..last (columns up to the length of x).
long double row_sum(const LDVector& r, int first, int last, const DVector& x) {
    const int32_t* c = r.firsts();
    const double* v = r.seconds();
    long double s = 0;
    for (int p = first; p <= last; ++p)
        if (c[p] <= x.length()) s += static_cast<long double>(v[p]) * x[c[p]];
    return s;
}

// The number of leading entries of r below column i.
int entries_below(const LDVector& r, int i) { return sparse::position_from(r, i) - 1; }

uint16_t stored_position(int p) { return static_cast<uint16_t>(std::min(p, kMaxStoredPosition)); }

}  // namespace

// ---- incomplete Cholesky ----

long double SparseMatrix::rowdot(int row, int row2, int limit) const {
    const LDVector& a = rows_[row];
    const LDVector& b = rows_[row2];
    const int end = sparse::position_from(a, limit);
    if (end > a.count() || a.first(end) != limit) report_no_rowdot(a, end, limit);
    long double sum = 0;
    int q = 1;
    for (int p = 1; p < end; ++p) {
        const int c = a.first(p);
        while (q <= b.count() && b.first(q) < c) ++q;
        if (q > b.count() || b.first(q) >= limit) break;
        if (b.first(q) == c) sum += static_cast<long double>(a.second(p)) * b.second(q);
    }
    return sum;
}

bool SparseMatrix::ic_factor(const SparseMatrix& a, int limit) {
    if (&a == this) return ic_factor_in_place(limit);
    copy_structure(a);
    return ic_sweep(a, limit) && ic_mirror();
}

bool SparseMatrix::ic_factor_in_place(int limit) { return ic_sweep(*this, limit) && ic_mirror(); }

// Row by row: the lower entries and the pivot from the rows above. Each value of a is
// read at the position it is written to, so a may be this matrix; the upper entries are
// cleared for the mirror phase.
//
// The sum of entry (i, c) is rowdot(c, i, c): the terms F(c, k) F(i, k) of the columns
// k < c that both rows hold, in increasing k. Row c is walked up to its diagonal (which
// it holds: its own sweep found it) and row i is read through the position of each of
// its columns, so the same terms are added in the same order without the merge.
bool SparseMatrix::ic_sweep(const SparseMatrix& a, int limit) {
    mark_changed();
    const int n = nrow_;
    const int h = progress_start("Factoring", n);
    const int negative_from = limit == 0 ? n : limit;   // negative pivots pass in rows above this
    std::vector<int> diag(static_cast<size_t>(n) + 1, 0);
    std::vector<int> position(static_cast<size_t>(n) + 1, 0);   // of each column in row i, 0: absent
    for (int i = 1; i <= n; ++i) {
        LDVector& f = rows_[i];
        const LDVector& ar = a.rows_[i];
        const int lower = sparse::entries_upto(f, i);
        // a column below 1 has no position: such a row takes the merge
        const bool merge = lower > 0 && f.first(1) < 1;
        for (int p = 1; p <= lower && !merge; ++p) position[f.first(p)] = p;
        auto row_sum = [&](int c, int end) {
            if (merge) return rowdot(c, i, c);
            const LDVector& rc = rows_[c];
            long double sum = 0;
            for (int q = 1; q < end; ++q) {
                const int k = rc.first(q);
                if (k >= 1 && position[k] != 0) sum += static_cast<long double>(rc.second(q)) * f.second(position[k]);
            }
            return sum;
        };
        bool failed = f.count() == 0;
        for (int p = 1; p <= f.count() && !failed; ++p) {
            const int c = f.first(p);
            if (c > i) break;
            const long double s = row_sum(c, c == i ? p : diag[c]);
            if (c < i) {
                f.second(p) = static_cast<double>((ar.second(p) - s) * rows_[c].second(diag[c]));
                continue;
            }
            const double e = static_cast<double>(static_cast<long double>(kPivotBoost) * ar.second(p) - s);
            diag[i] = p;
            if (e > 0)
                f.second(p) = 1 / std::sqrt(e);
            else if (e < 0 && i > negative_from)
                f.second(p) = 1 / std::sqrt(-e);
            else
                failed = true;
        }
        for (int p = 1; p <= lower && !merge; ++p) position[f.first(p)] = 0;
        if (failed || diag[i] == 0) {
            progress_start_default(h);
            return false;
        }
        for (int p = diag[i] + 1; p <= f.count(); ++p) f.second(p) = 0;
        if (i % kCheckInRows == 0) check_in();
        if ((i + 1) % kProgressRows == 0) progress_update(h, i + 1);
    }
    progress_start_default(h);
    return true;
}

// Every upper entry (j, r) takes the value of its mirror (r, j), which is inserted
// (holding 0) where the pattern lacks it.
bool SparseMatrix::ic_mirror() {
    mark_changed();
    const int n = nrow_;
    const int h = progress_start("Transpose", n);
    for (int j = 1; j <= n; ++j) {
        LDVector& rj = rows_[j];
        for (int p = sparse::position_from(rj, j + 1); p <= rj.count(); ++p) {
            const int r = rj.first(p);
            if (r > n) break;
            LDVector& rr = rows_[r];
            const int q = sparse::position_from(rr, j);
            if (q > rr.count() || rr.first(q) != j) rr.insert_at(q, j, rj.second(p));
            rj.second(p) = rr.second(q);
        }
        if (j % kCheckInRows == 0) {
            check_in();
            if (stop_requested()) {
                progress_start_default(h);
                return false;
            }
        }
        if (j % kProgressRows == 0) progress_update(h, j);
    }
    progress_start_default(h);
    return true;
}

// Both sweeps find a row's diagonal by walking in from the nearer end, which is quicker
// than a search on rows of a few entries, and sum in increasing column order.
void SparseMatrix::forward_solve(DVector& y, const DVector& b) const {
    const int n = nrow_;
    if (b.length() < n) throw_length_error(b.length(), n);
    sparse::size_vector(y, b.length());
    double* yv = y.data();
    const double* bv = b.data();
    for (int i = 1; i <= n; ++i) {
        const LDVector& r = rows_[i];
        const int32_t* c = r.firsts();
        const double* v = r.seconds();
        const int count = r.count();
        long double s = 0;
        int p = 1;
        for (; p <= count && c[p] < i; ++p) s += static_cast<long double>(v[p]) * yv[c[p]];
        const double pivot = p <= count && c[p] == i ? v[p] : 0.0;
        yv[i] = static_cast<double>(pivot * (bv[i] - s));
    }
}

void SparseMatrix::backward_solve(DVector& x, const DVector& y) const {
    const int n = nrow_;
    if (y.length() < n) throw_length_error(y.length(), n);
    sparse::size_vector(x, y.length());
    double* xv = x.data();
    const double* yv = y.data();
    for (int i = n; i >= 1; --i) {
        const LDVector& r = rows_[i];
        const int32_t* c = r.firsts();
        const double* v = r.seconds();
        int last = r.count();
        while (last >= 1 && c[last] > n) --last;   // columns beyond the rows hold no unknown
        int d = last;
        while (d >= 1 && c[d] > i) --d;
        long double s = 0;
        for (int p = d + 1; p <= last; ++p) s += static_cast<long double>(v[p]) * xv[c[p]];
        const double pivot = d >= 1 && c[d] == i ? v[d] : 0.0;
        xv[i] = static_cast<double>(pivot * (yv[i] - s));
    }
}

void SparseMatrix::ic_solve(DVector& x, const DVector& b) const {
    if (b.length() != nrow_) throw_length_error(b.length(), nrow_);
    sparse::size_vector(x, b.length());
    forward_solve(x, b);
    backward_solve(x, x);
}

// ---- incomplete LU ----

bool SparseMatrix::ilu_factor(const SparseMatrix& a, DVector& d) {
    if (&a != this) copy_structure(a);
    return ilu_sweep(a, d);
}

bool SparseMatrix::ilu_factor_in_place(DVector& d) { return ilu_sweep(*this, d); }

// Column c: the rows k <= c that span it, in increasing order, give U(k, c) where the
// pattern holds it and a value that only feeds the later rows of the column where it
// does not (work[k] holds either); a row whose last column is below c contributes 0.
// Then the pivot, then L(r, c) for the rows below that hold column c. Each value of a
// is read at the position it is written to, so a may be this matrix.
bool SparseMatrix::ilu_sweep(const SparseMatrix& a, DVector& d) {
    mark_changed();
    const int n = nrow_;
    sparse::size_vector(d, n);
    d.fill(0);
    sparse::size_vector(work_, n);
    work_.fill(0);
    diag_pos_.resize(n, 0);
    const int h = progress_start("Factoring", n);

    // The rows below the diagonal holding each column, with their positions (counting sort).
    std::vector<int> start(static_cast<size_t>(n) + 2, 0);
    for (int i = 1; i <= n; ++i) {
        const LDVector& r = rows_[i];
        for (int p = 1; p <= r.count() && r.first(p) < i; ++p) ++start[r.first(p) + 1];
    }
    for (int c = 1; c <= n + 1; ++c) start[c] += start[c - 1];
    std::vector<int> below_row(static_cast<size_t>(start[n + 1])), below_position(below_row.size());
    {
        std::vector<int> next(start.begin(), start.end());
        for (int i = 1; i <= n; ++i) {
            const LDVector& r = rows_[i];
            for (int p = 1; p <= r.count() && r.first(p) < i; ++p) {
                const int slot = next[r.first(p)]++;
                below_row[slot] = i;
                below_position[slot] = p;
            }
        }
    }

    std::vector<int> active;               // rows k <= c whose last column is >= c
    std::vector<int> lower(static_cast<size_t>(n) + 1, 0);   // entries of row k left of k
    std::vector<int> upper(static_cast<size_t>(n) + 1, 0);   // row k's first entry at column >= c
    double* work = work_.data();
    int64_t operations = 0;
    for (int c = 1; c <= n; ++c) {
        if (operations > n) {
            check_in();
            progress_update(h, c);
            operations = 0;
        }
        size_t kept = 0;
        for (int k : active) {
            const LDVector& r = rows_[k];
            if (r.first(r.count()) >= c)
                active[kept++] = k;
            else
                work[k] = 0;
        }
        active.resize(kept);
        const LDVector& rc = rows_[c];
        if (rc.count() > 0 && rc.first(rc.count()) >= c) {
            lower[c] = entries_below(rc, c);
            upper[c] = lower[c] + 1;
            active.push_back(c);
        }
        for (int k : active) {
            LDVector& f = rows_[k];
            long double s = 0;
            for (int p = 1; p <= lower[k]; ++p) s += static_cast<long double>(f.second(p)) * work[f.first(p)];
            int& q = upper[k];
            if (q <= f.count() && f.first(q) == c) {
                f.second(q) = static_cast<double>(a.rows_[k].second(q) - s);
                work[k] = f.second(q);
                ++q;
            } else {
                work[k] = static_cast<double>(-s);
            }
            ++operations;
        }
        const double pivot = work[c];
        d[c] = pivot;
        if (pivot == 0 || !std::isfinite(pivot)) {
            progress_start_default(h);
            return false;
        }
        for (int slot = start[c]; slot < start[c + 1]; ++slot) {
            const int r = below_row[slot];
            const int position = below_position[slot];
            LDVector& f = rows_[r];
            long double s = 0;
            for (int p = 1; p < position; ++p) s += static_cast<long double>(f.second(p)) * work[f.first(p)];
            f.second(position) = static_cast<double>((a.rows_[r].second(position) - s) / pivot);
            ++operations;
        }
    }
    progress_start_default(h);
    return true;
}

void SparseMatrix::check_solve(DVector& x, const DVector& b) const {
    if (b.length() != nrow_) throw_length_error(b.length(), nrow_);
    sparse::size_vector(x, nrow_);
}

void SparseMatrix::ilu_solve(DVector& x, const DVector& d, const DVector& b) {
    check_solve(x, b);
    const int n = nrow_;
    if (d.length() < n) throw_length_error(d.length(), n);
    diag_pos_.resize(n, 0);
    for (int i = 1; i <= n; ++i) {
        const LDVector& r = rows_[i];
        const int below = entries_below(r, i);
        x[i] = static_cast<double>(b[i] - row_sum(r, 1, below, x));
        diag_pos_[i] = stored_position(below + 1);
        if (i % kProgressRows == 0) check_in();
    }
    for (int i = n; i >= 1; --i) {
        const LDVector& r = rows_[i];
        int after = r.count() < kMaxStoredPosition ? diag_pos_[i] : entries_below(r, i) + 1;
        if (after <= r.count() && r.first(after) == i) ++after;
        const long double s = row_sum(r, after, sparse::entries_upto(r, n), x);
        x[i] = static_cast<double>((x[i] - s) / d[i]);
        if ((n - i + 1) % kProgressRows == 0) check_in();
    }
}

// U^T first: x[i] = (b[i] - sum over k < i of U(k, i) x[k]) / d[i], the sums gathered
// in sums_ as each x[k] becomes final; then L^T the same way from the last row up.
void SparseMatrix::ilu_solve_transpose(DVector& x, const DVector& d, const DVector& b) {
    check_solve(x, b);
    const int n = nrow_;
    if (d.length() < n) throw_length_error(d.length(), n);
    sums_.assign(static_cast<size_t>(n) + 1, 0.0L);
    for (int i = 1; i <= n; ++i) {
        const LDVector& r = rows_[i];
        x[i] = static_cast<double>((b[i] - sums_[i]) / d[i]);
        const int last = sparse::entries_upto(r, n);
        for (int p = sparse::position_from(r, i + 1); p <= last; ++p)
            sums_[r.first(p)] += static_cast<long double>(r.second(p)) * x[i];
        if (i % kProgressRows == 0) check_in();
    }
    std::fill(sums_.begin(), sums_.end(), 0.0L);
    for (int i = n; i >= 1; --i) {
        const LDVector& r = rows_[i];
        x[i] = static_cast<double>(x[i] - sums_[i]);
        const int below = entries_below(r, i);
        for (int p = 1; p <= below; ++p) sums_[r.first(p)] += static_cast<long double>(r.second(p)) * x[i];
        if ((n - i + 1) % kProgressRows == 0) check_in();
    }
}

// ---- symbolic fill-in ----

// Row i: A's own columns, and the columns n >= its first column that a row k between
// its first column and i - 1 holds (in this result) within k's last column in A.
void SparseMatrix::fill_in(const SparseMatrix& a) {
    mark_changed();
    const int n = a.nrow_;
    const int h = progress_start("Matrix Fill-in", n);
    std::vector<int> last(static_cast<size_t>(n) + 1, 0);
    int widest = n;
    for (int k = 1; k <= n; ++k) {
        const LDVector& r = a.rows_[k];
        last[k] = r.count() > 0 ? r.first(r.count()) : 0;
        widest = std::max(widest, last[k]);
    }
    if (&a != this) resize1(n, a.ncol_, a.row_capacity_);
    std::vector<unsigned char> mark(static_cast<size_t>(widest) + 1, 0);
    std::vector<int> columns;
    LDVector built;
    for (int i = 1; i <= n; ++i) {
        const LDVector& ar = a.rows_[i];
        columns.clear();
        auto take = [&](int c) {
            if (!mark[c]) mark[c] = 1, columns.push_back(c);
        };
        const int first = ar.count() > 0 ? ar.first(1) : 0;
        for (int p = 1; p <= ar.count(); ++p) take(ar.first(p));
        for (int k = std::max(first, 1); first > 0 && k < i; ++k) {
            const LDVector& rk = rows_[k];
            for (int p = sparse::position_from(rk, first); p <= rk.count() && rk.first(p) <= last[k]; ++p)
                take(rk.first(p));
        }
        std::sort(columns.begin(), columns.end());
        built.xresize(0, static_cast<int>(columns.size()));
        int hint = 0;
        for (int c : columns) {
            mark[c] = 0;
            built.push(c, ar.locate(c, hint) ? ar.second(hint) : 0.0);
        }
        rows_[i].assign(built);
        if (i % kProgressRows == 0) {
            progress_update(h, i);
            check_in();
        }
    }
    progress_start_default(h);
}

// Levels of rows 1..i-1 are kept between each row's first column and its reach.
void SparseMatrix::fill_in_levels(const SparseMatrix& a, int max_level) {
    mark_changed();
    const int n = a.nrow_;
    const int h = progress_start("Matrix Fill-in", n);
    std::vector<int> first(static_cast<size_t>(n) + 1, 0), reach(static_cast<size_t>(n) + 1, 0);
    std::vector<std::vector<uint16_t>> levels(static_cast<size_t>(n) + 1);
    auto level_of = [&](int k, int j) -> int {
        if (first[k] == 0 || j < first[k] || j > reach[k]) return kNoLevel;
        return levels[k][j - first[k]];
    };
    if (&a != this) resize1(n, a.ncol_, a.row_capacity_);
    std::vector<double> values;
    LDVector built;
    int end = 0;
    for (int i = 1; i <= n; ++i) {
        const LDVector& ar = a.rows_[i];
        built.xresize(0, 0);
        if (ar.count() > 0) {
            const int f = ar.first(1);
            end = std::max(end, ar.first(ar.count()));
            first[i] = f;
            reach[i] = end;
            std::vector<uint16_t>& li = levels[i];
            li.assign(static_cast<size_t>(end - f + 1), kNoLevel);
            values.assign(li.size(), 0.0);
            for (int p = 1; p <= ar.count(); ++p) {
                li[ar.first(p) - f] = 0;
                values[ar.first(p) - f] = ar.second(p);
            }
            for (int j = f; f <= i - 1 && j <= end; ++j) {
                int level = li[j - f];
                if (level == 0) continue;
                for (int k = f; k <= i - 1; ++k)
                    if (reach[k] >= j) level = std::min(level, std::max(level_of(k, j), level_of(i, k)) + 1);
                li[j - f] = static_cast<uint16_t>(level);
            }
            for (int j = f; j <= end; ++j)
                if (li[j - f] <= max_level) built.push(j, values[j - f]);
        } else {
            reach[i] = end;
        }
        rows_[i].assign(built);
        if (i % kProgressRows == 0) {
            progress_update(h, i);
            check_in();
        }
    }
    progress_start_default(h);
}

// ---- Gauss-Seidel ----

void SparseMatrix::diagonal_positions() {
    diag_pos_.resize(nrow_, 0);
    for (int j = 1; j <= nrow_; ++j) {
        const int p = diagonal_of(rows_[j], j);
        if (p == 0) rt_uncle("No Diagonal Element");
        diag_pos_[j] = stored_position(p);
    }
}

// Recomputed when diag_pos is not of this matrix's length or does not point at the
// diagonal of the middle row.
void SparseMatrix::refresh_diagonal_positions() {
    const int middle = std::max(nrow_ / 2, 1);
    const int d = nrow_ > 0 ? diagonal_of(rows_[middle], middle) : 0;
    if (diag_pos_.length() != nrow_ || d == 0 || d != diag_pos_[middle]) diagonal_positions();
}

void SparseMatrix::sgs_solve(DVector& x, const DVector& b) {
    check_solve(x, b);
    const int n = nrow_;
    diag_pos_.resize(n, 0);
    for (int i = 1; i <= n; ++i) {
        const LDVector& r = rows_[i];
        const int d = diagonal_of(r, i);
        if (d == 0) rt_uncle("No Diagonal Element");
        diag_pos_[i] = stored_position(d);
        x[i] = static_cast<double>((b[i] - row_sum(r, 1, d - 1, x)) / r.second(d));
    }
    for (int i = n - 1; i >= 1; --i) {
        const LDVector& r = rows_[i];
        const int d = r.count() < kMaxStoredPosition ? diag_pos_[i] : diagonal_of(r, i);
        const long double s = row_sum(r, d + 1, sparse::entries_upto(r, n), x);
        x[i] = static_cast<double>(x[i] - s / r.second(d));
    }
}

// The sums down the columns are scattered as in ilu_solve_transpose.
void SparseMatrix::sgs_solve_transpose(DVector& x, const DVector& b) {
    check_solve(x, b);
    const int n = nrow_;
    diagonal_positions();
    auto diagonal = [&](const LDVector& r, int i) {
        return r.count() < kMaxStoredPosition ? static_cast<int>(diag_pos_[i]) : diagonal_of(r, i);
    };
    sums_.assign(static_cast<size_t>(n) + 1, 0.0L);
    for (int i = 1; i <= n; ++i) {
        const LDVector& r = rows_[i];
        const int d = diagonal(r, i);
        x[i] = static_cast<double>((b[i] - sums_[i]) / r.second(d));
        const int last = sparse::entries_upto(r, n);
        for (int p = d + 1; p <= last; ++p) sums_[r.first(p)] += static_cast<long double>(r.second(p)) * x[i];
    }
    std::fill(sums_.begin(), sums_.end(), 0.0L);
    for (int i = n; i >= 1; --i) {
        const LDVector& r = rows_[i];
        const int d = diagonal(r, i);
        x[i] = static_cast<double>(x[i] - sums_[i] / r.second(d));
        for (int p = 1; p < d; ++p) sums_[r.first(p)] += static_cast<long double>(r.second(p)) * x[i];
    }
}

namespace {

// x over block k (rows base + 1 .. base + m) = or -= slice k times work.
void apply_slice(DVector& x, const DTensor3& t, int k, int m, const DVector& work, bool subtract) {
    const int base = (k - 1) * m;
    for (int r = 1; r <= m; ++r) {
        const double* row = t.row(base + r);
        double s = 0;
        for (int c = 1; c <= m; ++c) s += row[c - 1] * work[c];
        x[base + r] = subtract ? x[base + r] - s : s;
    }
}

}  // namespace

void SparseMatrix::bsgs_solve(DVector& x, const DTensor3& inverse_blocks, const DVector& b) {
    check_solve(x, b);
    const int n = nrow_;
    const int m = inverse_blocks.rows_per_slice();
    const int blocks = inverse_blocks.slices();
    if (m < 1 || int64_t{blocks} * m != n || inverse_blocks.columns() != m) throw_length_error(blocks * m, n);
    sparse::size_vector(work_, m);
    refresh_diagonal_positions();
    for (int k = 1; k <= blocks; ++k) {
        const int base = (k - 1) * m;
        for (int r = 1; r <= m; ++r) {
            const LDVector& row = rows_[base + r];
            double s = 0;
            for (int p = 1; p <= row.count() && row.first(p) <= base; ++p) s += row.second(p) * x[row.first(p)];
            work_[r] = b[base + r] - s;
        }
        apply_slice(x, inverse_blocks, k, m, work_, false);
    }
    for (int k = blocks - 1; k >= 1; --k) {
        const int base = (k - 1) * m;
        for (int r = 1; r <= m; ++r) {
            const LDVector& row = rows_[base + r];
            const int last = sparse::entries_upto(row, n);
            double s = 0;
            for (int p = sparse::position_from(row, base + m + 1); p <= last; ++p) s += row.second(p) * x[row.first(p)];
            work_[r] = s;
        }
        apply_slice(x, inverse_blocks, k, m, work_, true);
    }
}

void SparseMatrix::bsgs_solvet(DVector& x, const DTensor3& inverse_blocks, const DVector& b) {
    check_solve(x, b);
    const int n = nrow_;
    const int m = inverse_blocks.rows_per_slice();
    const int blocks = inverse_blocks.slices();
    if (m < 1 || int64_t{blocks} * m != n || inverse_blocks.columns() != m) throw_length_error(blocks * m, n);
    sparse::size_vector(work_, m);
    refresh_diagonal_positions();
    rt_uncle("bsgs_solvet not implemented");
}
