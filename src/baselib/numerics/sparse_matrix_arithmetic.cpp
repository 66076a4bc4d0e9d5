// SparseMatrix: copies and sums of matrices, the matrix-vector products, the products
// of matrices and the norms, in their serial forms. The thread-pool forms run the
// ranged forms here on row ranges (sparse_matrix_parallel.cpp).
//
// Reads never leave the operands: a row is cut at the last column its vector holds, and
// ranges are cut at the rows both matrices have.
#include <algorithm>
#include <cmath>

#include "baselib/numerics/sparse_matrix.h"
#include "baselib/numerics/sparse_matrix_internal.h"
#include "baselib/numerics/sparse_vector.h"
#include "baselib/runtime/trace_stack.h"

namespace {

long double sum_of_squares(const DVector& v) {
    long double sum = 0;
    for (int i = 1; i <= v.length(); ++i) sum += static_cast<long double>(v[i]) * v[i];
    return sum;
}

// The row product without the entry in column `diagonal`.
long double row_product_offdiag(const LDVector& r, int diagonal, const DVector& x) {
    const int n = sparse::entries_upto(r, x.length());
    const int32_t* c = r.firsts();
    const double* v = r.seconds();
    const double* xv = x.data();
    long double sum = 0;
    for (int p = 1; p <= n; ++p)
        if (c[p] != diagonal) sum += static_cast<long double>(v[p]) * xv[c[p]];
    return sum;
}

}  // namespace

namespace sparse {

// Builds one row of A times B. Each entry (k, a) of a_row adds a times row k of B into work.sum,
// and out receives the non-zero sums in column order. With a_row {(1,2),(3,1)}, B's row 1 {(2,5)}
// and row 3 {(2,-10),(4,7)}, sum[2] is 10 - 10 = 0 and sum[4] is 7, so out is {(4,7)}. The marks
// must be 0 on entry and reach up to column b.ncol().
void product_row(const LDVector& a_row, const SparseMatrix& b, LDVector& out, ProductWork& work) {
    work.touched.clear();
    for (int p = 1; p <= a_row.count(); ++p) {
        int k = a_row.first(p);
        // Columns ascend along a row, so the first k past B's last row ends the walk.
        if (k > b.nrow()) break;
        const long double a = a_row.second(p);
        const LDVector& b_row = b.row(k);
        const int n = entries_upto(b_row, b.ncol());
        const int32_t* c = b_row.firsts();
        const double* v = b_row.seconds();
        for (int q = 1; q <= n; ++q) {
            int j = c[q];
            // The first hit on a column clears its sum and lists it, so sums left by an earlier
            // row need no sweep over the full width.
            if (!work.mark[j]) {
                work.mark[j] = 1;
                work.sum[j] = 0;
                work.touched.push_back(j);
            }
            work.sum[j] += a * v[q];
        }
    }
    // Columns were listed in the order they were hit; out must ascend, because loops such as the
    // one in row_norm stop at the first column past their limit.
    std::sort(work.touched.begin(), work.touched.end());
    int kept = 0;
    for (int j : work.touched)
        if (work.sum[j] != 0) ++kept;
    set_row_count(out, kept);
    int w = 0;
    for (int j : work.touched) {
        // The mark is cleared before the zero test: a cancelled column left marked would keep its
        // old sum and stay unlisted when the next row reaches it.
        work.mark[j] = 0;
        if (work.sum[j] == 0) continue;
        ++w;
        out.first(w) = j;
        out.second(w) = static_cast<double>(work.sum[j]);
    }
}

}  // namespace sparse

// ---- copies and sums ----

void SparseMatrix::copy_rows(const SparseMatrix& other, int start, int end) {
    mark_changed();
    // An end of 0 or less runs to other's last row and takes over other's shape first. A positive
    // end keeps the shape here and is cut below: with 5 rows here, 8 in other and end 10, the copy
    // stops at row 5.
    if (end <= 0) {
        end = other.nrow_;
        resize1(other.nrow_, other.ncol_, other.row_capacity_);
    }
    end = std::min({end, nrow_, other.nrow_});
    for (int i = first_row_of(start); i <= end; ++i) rows_[i].assign(other.rows_[i]);
}

void SparseMatrix::copy_rows_scaled(const SparseMatrix& other, int start, int end, double w) {
    mark_changed();
    if (end <= 0) {
        end = other.nrow_;
        resize1(other.nrow_, other.ncol_, other.row_capacity_);
    }
    end = std::min({end, nrow_, other.nrow_});
    for (int i = first_row_of(start); i <= end; ++i) rows_[i].assign_scaled(other.rows_[i], w);
}

// Applies combine to row i of both matrices. mismatch_line is a printf format and must take
// exactly two ints, the row count here and then other's.
template <class Combine>
void SparseMatrix::merge_rows(const SparseMatrix& other, int start, int end, const char* mismatch_line,
                              Combine combine) {
    mark_changed();
    // The whole-matrix form demands equal row counts and throws before a row is altered. A
    // positive end is cut to the rows both have instead, so 4 rows against 6 with end 6 merges up
    // to row 4.
    if (end <= 0) {
        end = nrow_;
        if (nrow_ != other.nrow_) {
            if (FILE* log = sparse::thread_log()) std::fprintf(log, mismatch_line, nrow_, other.nrow_);
            throw_size_mismatch();
        }
    }
    end = std::min({end, nrow_, other.nrow_});
    for (int i = first_row_of(start); i <= end; ++i) combine(rows_[i], other.rows_[i]);
}

void SparseMatrix::add(const SparseMatrix& other, int start, int end) {
    merge_rows(other, start, end, "ADD SparseMatrix DEST.LENGTH=%d SRC.LENGTH=%d\n",
               [](LDVector& d, const LDVector& s) { add_sparse(d, s); });
}

void SparseMatrix::addw(const SparseMatrix& other, int start, int end, double w) {
    merge_rows(other, start, end, "ADDW SparseMatrix DEST.LENGTH=%d SRC.LENGTH=%d\n",
               [w](LDVector& d, const LDVector& s) { add_scaled_sparse(d, s, w); });
}

void SparseMatrix::sub(const SparseMatrix& other, int start, int end) {
    merge_rows(other, start, end, "SUB SparseMatrix DEST.LENGTH=%d SRC.LENGTH=%d\n",
               [](LDVector& d, const LDVector& s) { sub_sparse(d, s); });
}

// Every entry this row held ends negated and other's values are added: other - this.
void SparseMatrix::rsub(const SparseMatrix& other, int start, int end) {
    mark_changed();
    merge_rows(other, start, end, "SUB SparseMatrix DEST.LENGTH=%d SRC.LENGTH=%d\n",
               [](LDVector& d, const LDVector& s) {
                   // The three functions serve a column in both rows, one only in d and one only
                   // in s. With 3 in d and 5 in s the entry becomes 2; a lone 3 in d becomes -3
                   // and a lone 5 from s stays 5.
                   sparse::merge_into(
                       d, s, [](double a, double b) { return b - a; }, [](double a) { return -a; },
                       [](double b) { return b; });
               });
}

// ---- matrix-vector products ----

template <class Store>
void SparseMatrix::multiply_rows(DVector& y, const DVector& x, int start, int end, Store store) const {
    // An end of 0 or less stands for the last row, and the cut at y.length() keeps yv[i] in
    // bounds: 10 rows, a y of 6 and end 0 give 6.
    end = std::min({end <= 0 ? nrow_ : end, nrow_, y.length()});
    double* yv = y.data();
    for (int i = first_row_of(start); i <= end; ++i) store(yv[i], rows_[i], i);
}

void SparseMatrix::sized_product(DVector& y, const DVector& x) const {
    sparse::size_vector(y, nrow_);
    if (x.length() != ncol_) throw_length_error(x.length(), ncol_);
}

void SparseMatrix::sized_transpose(DVector& y, const DVector& x) const {
    sparse::size_vector(y, ncol_);
    if (x.length() != nrow_) throw_length_error(x.length(), nrow_);
}

void SparseMatrix::multiply(DVector& y, const DVector& x) const {
    sized_product(y, x);
    if (nrow_ == 0) return;
    multiply_range(y, x, 1, nrow_);
}

// The row pointers and counts are read once per row, and an empty row stores its zero
// apart (sparse::store_zero).
void SparseMatrix::multiply_range(DVector& y, const DVector& x, int start, int end) const {
    // This form neither sizes y nor checks x. It writes y[i] for its own rows alone, so disjoint
    // ranges can fill one y. x and y must be different vectors, or row 2 would read the y[1] just
    // written.
    end = std::min({end <= 0 ? nrow_ : end, nrow_, y.length()});
    const int limit = x.length();
    const double* xv = x.data();
    double* yv = y.data();
    for (int i = first_row_of(start); i <= end; ++i) {
        const LDVector& r = rows_[i];
        const int n = sparse::entries_upto(r, limit);
        // An empty row has to leave here, since the do loop below reads entry 1 before it compares
        // p with n.
        if (n == 0) {
            sparse::store_zero(yv + i);
            continue;
        }
        const int32_t* c = r.firsts();
        const double* v = r.seconds();
        // n >= 1 here: the loop runs at least once, so no zero of its own meets the sum
        long double sum = 0;
        int p = 1;
        do sum += static_cast<long double>(v[p]) * xv[c[p]];
        while (++p <= n);
        yv[i] = static_cast<double>(sum);
    }
}

// Row i leaves out its diagonal entry: row 2 {(1,4),(2,9),(3,1)} with x = (1,1,2) gives 4 + 2 = 6.
// With a positive end the caller must have sized y.
void SparseMatrix::multiply_offdiag(DVector& y, const DVector& x, int start, int end) const {
    if (end <= 0) sized_product(y, x);
    multiply_rows(y, x, start, end, [&x](double& yi, const LDVector& r, int i) {
        yi = static_cast<double>(row_product_offdiag(r, i, x));
    });
}

void SparseMatrix::multiply_scaled(DVector& y, const DVector& x, int start, int end, double w) const {
    if (end <= 0) sized_product(y, x);
    multiply_rows(y, x, start, end, [&x, w](double& yi, const LDVector& r, int) {
        yi = static_cast<double>(w * sparse::row_product(r, x));
    });
}

void SparseMatrix::multiply_add(DVector& y, const DVector& x) const {
    sized_product(y, x);
    multiply_rows(y, x, 1, nrow_, [&x](double& yi, const LDVector& r, int) {
        yi = static_cast<double>(yi + sparse::row_product(r, x));
    });
}

void SparseMatrix::multiply_add_scaled(DVector& y, const DVector& x, double w) const {
    sized_product(y, x);
    multiply_rows(y, x, 1, nrow_, [&x, w](double& yi, const LDVector& r, int) {
        yi = static_cast<double>(yi + w * sparse::row_product(r, x));
    });
}

void SparseMatrix::multiply_sub(DVector& y, const DVector& x) const {
    sized_product(y, x);
    multiply_rows(y, x, 1, nrow_, [&x](double& yi, const LDVector& r, int) {
        yi = static_cast<double>(yi - sparse::row_product(r, x));
    });
}

// Each row i adds its entries times factor(x[i]) into y, in double.
template <class Factor>
void SparseMatrix::transpose_rows(DVector& y, const DVector& x, int start, int end, Factor factor) const {
    // Here the row number indexes x and the columns index y, so the range is cut at x.length() and
    // each row at y.length(). y is added to and not cleared, which the adding forms rely on. Two
    // ranges can hit the same element, so ranges run at the same time need a y each.
    end = std::min({end <= 0 ? nrow_ : end, nrow_, x.length()});
    double* yv = y.data();
    const double* xv = x.data();
    for (int i = first_row_of(start); i <= end; ++i) {
        const LDVector& r = rows_[i];
        const int n = sparse::entries_upto(r, y.length());
        const int32_t* c = r.firsts();
        const double* v = r.seconds();
        // The factor is applied once per row. Row 1 {(1,2),(3,4)} with x[1] = 5 and the plain
        // factor adds 10 to y[1] and 20 to y[3].
        const double t = factor(xv[i]);
        for (int p = 1; p <= n; ++p) yv[c[p]] += v[p] * t;
    }
}

// With no rows A^T x is the zero vector of ncol elements.
void SparseMatrix::multiply_transpose(DVector& y, const DVector& x) const {
    sized_transpose(y, x);
    y.fill(0);
    if (nrow_ == 0) return;
    transpose_rows(y, x, 1, nrow_, [](double xi) { return xi; });
}

void SparseMatrix::multiply_transpose_range(DVector& y, const DVector& x, int start, int end) const {
    // The whole of y is cleared, because these rows may reach any column. The result is their
    // share of A^T x; the shares of disjoint ranges that cover the matrix add up to the product,
    // apart from rounding.
    y.fill(0);
    transpose_rows(y, x, start, end, [](double xi) { return xi; });
}

void SparseMatrix::multiply_transpose_scaled(DVector& y, const DVector& x, int start, int end, double w) const {
    if (end <= 0) sized_transpose(y, x);
    y.fill(0);
    transpose_rows(y, x, start, end, [w](double xi) { return w * xi; });
}

void SparseMatrix::multiply_transpose_add(DVector& y, const DVector& x) const {
    sized_transpose(y, x);
    transpose_rows(y, x, 1, nrow_, [](double xi) { return xi; });
}

void SparseMatrix::multiply_transpose_add_scaled(DVector& y, const DVector& x, double w) const {
    sized_transpose(y, x);
    transpose_rows(y, x, 1, nrow_, [w](double xi) { return w * xi; });
}

// y - a x[i] is y + a (-x[i]) exactly, so the subtraction shares the adding loop.
void SparseMatrix::multiply_transpose_sub(DVector& y, const DVector& x) const {
    sized_transpose(y, x);
    transpose_rows(y, x, 1, nrow_, [](double xi) { return -xi; });
}

double SparseMatrix::check_mv(const DVector& b, const DVector& x) const {
    TRACE("SparseMatrix::check_mv");
    // x is held to nrow_ here and to ncol_ inside multiply, so only a square matrix gets through.
    if (b.length() != nrow_ || x.length() != nrow_) throw_length_error(x.length(), nrow_);
    DVector ax;
    multiply(ax, x);
    return static_cast<double>(std::sqrt(sum_of_squares(ax)) / std::sqrt(sum_of_squares(b)));
}

double SparseMatrix::check_mvt(const DVector& b, const DVector& x) const {
    if (b.length() != nrow_ || x.length() != nrow_) throw_length_error(x.length(), nrow_);
    DVector atx;
    multiply_transpose(atx, x);
    return static_cast<double>(std::sqrt(sum_of_squares(atx)) / std::sqrt(sum_of_squares(b)));
}

void SparseMatrix::multiply_sparse(DVector& y, const LDVector& x) const {
    // y is not resized: a shorter one throws, and in a longer one the elements past nrow_ keep
    // their values.
    if (y.length() < nrow_) throw_length_error(y.length(), nrow_);
    for (int i = 1; i <= nrow_; ++i) y[i] = dot_upto(rows_[i], x, nrow_);
}

void SparseMatrix::multiply_sparse_drop(LDVector& out, const LDVector& x, double threshold) const {
    // out is reset before x is read, so the two must be different vectors. The strict comparison
    // below drops products equal to the threshold: with 0.5 and products 0.5, -2 and 0, out ends
    // as {(2,-2)}.
    out.xresize(0, 0);
    for (int i = 1; i <= nrow_; ++i) {
        double v = dot_upto(rows_[i], x, nrow_);
        if (std::fabs(v) > threshold) out.push(i, v);
    }
}

// ---- matrix-matrix products ----

void SparseMatrix::multiply_matrix_range(const SparseMatrix& a, const SparseMatrix& b, int start, int end) {
    mark_changed();
    // Resizing and emptying the destination would destroy an operand that is the same object, so
    // the product is built in a local matrix whose rows are then taken over.
    if (this == &a || this == &b) {
        SparseMatrix result;
        result.multiply_matrix_range(a, b, start, end);
        take_rows(result);
        return;
    }
    if (FILE* log = sparse::thread_log()) std::fprintf(log, "MM(%d,%d)\n", start, end);
    resize1(a.nrow_, b.ncol_, -1);
    // Rows outside start..end and rows where A has no entries are not written below, so emptying
    // is what rids them of old entries.
    empty_rows();
    end = end <= 0 ? a.nrow_ : std::min(end, a.nrow_);
    sparse::ProductWork work(b.ncol_);
    for (int i = first_row_of(start); i <= end; ++i)
        if (a.rows_[i].count() > 0) sparse::product_row(a.rows_[i], b, rows_[i], work);
}

void SparseMatrix::multiply_matrix(const SparseMatrix& a, const SparseMatrix& b) {
    multiply_matrix_range(a, b, 1, a.nrow_);
}

void SparseMatrix::product_abt_structure(const SparseMatrix& a, const SparseMatrix& b) {
    build_abt(a, b, false, false);
}

void SparseMatrix::product_abt(const SparseMatrix& a, const SparseMatrix& b) { build_abt(a, b, false, true); }

// The pattern is that of A A^T. With with_values an entry takes A's own value at its place, or 0
// where A has none: pattern {1,2,3} over a row {(1,4),(3,2)} gives 4, 0, 2.
void SparseMatrix::product_aat_structure(const SparseMatrix& a, bool with_values) {
    build_abt(a, a, with_values, false);
}

void SparseMatrix::product_aat(const SparseMatrix& a) { build_abt(a, a, false, true); }

// Entry (i, j) exists when rows i of A and j of B share a column. Walking B by columns
// (its transpose) visits, for each j, the shared columns k in increasing order, so a
// sum comes out as the ordered merge of the two rows gives it.
void SparseMatrix::build_abt(const SparseMatrix& a, const SparseMatrix& b, bool with_values, bool sums) {
    mark_changed();
    // Columns ascend, so testing a row's last entry covers the row. Both operands are checked
    // before the rows of this matrix are changed.
    for (int i = 1; i <= a.nrow_; ++i) {
        const LDVector& r = a.rows_[i];
        if (r.count() > 0 && r.first(r.count()) > b.nrow_) throw_size_mismatch();
    }
    for (int j = 1; j <= b.nrow_; ++j) {
        const LDVector& r = b.rows_[j];
        if (r.count() > 0 && r.first(r.count()) > a.nrow_) throw_size_mismatch();
    }
    if (this == &a || this == &b) {
        SparseMatrix result;
        result.build_abt(a, b, with_values, sums);
        take_rows(result);
        return;
    }
    SparseMatrix bt;
    bt.transpose_of_rows(b, a.nrow_);
    resize1(a.nrow_, a.ncol_, -1);
    empty_rows();
    sparse::ProductWork work(b.nrow_);
    for (int i = 1; i <= a.nrow_; ++i) {
        const LDVector& ar = a.rows_[i];
        work.touched.clear();
        for (int p = 1; p <= ar.count(); ++p) {
            const int k = ar.first(p);
            if (k > bt.nrow_) break;
            const long double av = ar.second(p);
            const LDVector& column = bt.rows_[k];
            for (int q = 1; q <= column.count(); ++q) {
                const int j = column.first(q);
                if (!work.mark[j]) {
                    work.mark[j] = 1;
                    work.sum[j] = 0;
                    work.touched.push_back(j);
                }
                if (sums) work.sum[j] += av * column.second(q);
            }
        }
        std::sort(work.touched.begin(), work.touched.end());
        LDVector& out = rows_[i];
        // Unlike in product_row, a column whose sum cancels to 0 keeps its entry, so the structure
        // and valued forms give the same pattern: {(1,1),(2,1)} against {(1,3),(2,-3)} stores a 0.
        sparse::set_row_count(out, static_cast<int>(work.touched.size()));
        int w = 0, hint = 0;
        for (int j : work.touched) {
            work.mark[j] = 0;
            ++w;
            out.first(w) = j;
            if (sums)
                out.second(w) = static_cast<double>(work.sum[j]);
            else
                out.second(w) = with_values && ar.locate(j, hint) ? ar.second(hint) : 0.0;
        }
    }
}

// ---- norms ----

double SparseMatrix::norm_inf() const {
    // The result is the largest row sum of absolute values: rows {1,-4} and {3} give max(5, 3) =
    // 5.
    long double largest = 0;
    for (int i = 1; i <= nrow_; ++i) {
        const LDVector& r = rows_[i];
        long double sum = 0;
        for (int p = 1; p <= r.count(); ++p) sum += std::fabs(r.second(p));
        largest = std::max(largest, sum);
    }
    return static_cast<double>(largest);
}

double SparseMatrix::row_norm(int row, int selector, int first_column, int last_column) const {
    if (selector != 0) throw RTException("BAD NORM SELECTOR", stop_exec);
    if (row < 1 || row > nrow_) return 0;
    if (first_column <= 0) first_column = 1;
    if (last_column <= 0) last_column = nrow_;
    const LDVector& r = rows_[row];
    double largest = 0;
    // position_from skips the entries left of first_column, and the ascending columns let the loop
    // end at the first one past last_column: {(2,-7),(5,3),(9,8)} over columns 3 to 8 gives 3.
    for (int p = sparse::position_from(r, first_column); p <= r.count() && r.first(p) <= last_column; ++p)
        largest = std::max(largest, std::fabs(r.second(p)));
    return largest;
}

double SparseMatrix::column_norm(int column, int selector, int first_row, int last_row) {
    if (selector != 0) throw RTException("BAD NORM SELECTOR", stop_exec);
    // The column lists may have to be built first, which is why this norm is not const.
    // cross_[column] pairs a row with the entry's position in that row.
    if (!cross_ready_) cross_index();
    if (column < 1 || column > cross_capacity_) return 0;
    if (first_row <= 0) first_row = 1;
    if (last_row <= 0) last_row = nrow_;
    const LLVector& list = cross_[column];
    double largest = 0;
    for (int q = 1; q <= list.count(); ++q) {
        int i = list.first(q), p = list.second(q);
        if (i > last_row) break;
        // A pair whose row or position lies outside the matrix is passed over, which keeps
        // second(p) within its row.
        if (i < first_row || i > nrow_ || p > rows_[i].count()) continue;
        largest = std::max(largest, std::fabs(rows_[i].second(p)));
    }
    return largest;
}

double SparseMatrix::row_sum_squares(int row, int limit) const {
    if (row < 1 || row > nrow_) return 0;
    // limit is exclusive, so ncol_ + 1 takes in column ncol_. Row {(1,3),(2,4),(5,1)} gives 9 + 16
    // = 25 with limit 5, and 26 with limit 0 and 5 columns.
    if (limit == 0) limit = ncol_ + 1;
    const LDVector& r = rows_[row];
    long double sum = 0;
    for (int p = 1; p <= r.count() && r.first(p) < limit; ++p) sum += static_cast<long double>(r.second(p)) * r.second(p);
    return static_cast<double>(sum);
}
