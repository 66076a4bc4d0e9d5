/*
 * Keeps a band matrix as a rectangle of n rows by w_ columns and gives two separate routes to
 * solve A x = b with it. On one route factor overwrites the band with Crout factors, which
 * solve_factored reads through at. On the other, factor_pivot shifts the band to the left, puts
 * its multipliers in lower_ and its row choices in pivots_, and solve reads all three. The band
 * thus holds either the matrix or one kind of factors, and a solver needs its own factorisation
 * run first. The solvers are const, so one factorisation serves several right-hand sides.
 */
#include "baselib/containers/band_matrix.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "baselib/containers/dvector.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/rt_exception.h"

namespace {

constexpr double kTinyPivot = 1e-20;   // stands in for a zero pivot of the pivoted factorisation

void check_width(int m, const char* where) {
    if (m < 0 || m > std::numeric_limits<uint16_t>::max())
        length_error(m, std::numeric_limits<uint16_t>::max(), where);
}

}  // namespace

void DBandMatrix::set_widths(int m1, int m2) {
    if (m2 < 0) m2 = m1;
    check_width(m1, "DBandMatrix::m1");
    check_width(m2, "DBandMatrix::m2");
    // Two widths can each fit 16 bits while their sum does not: 40000 + 40000 + 1 = 80001.
    check_width(m1 + m2 + 1, "DBandMatrix::width");
    m1_ = static_cast<uint16_t>(m1);
    m2_ = static_cast<uint16_t>(m2);
    w_ = static_cast<uint16_t>(m1 + m2 + 1);
}

void DBandMatrix::create(int n, int m1, int m2) {
    set_widths(m1, m2);
    band_.Create(n, w_, 0);
}

void DBandMatrix::resize(int n, int m1, int m2) {
    set_widths(m1, m2);
    // Shapes of equal width, such as m1, m2 = 1, 3 and 2, 2 (both 5), leave the storage untouched,
    // so old values then stand for other matrix columns.
    if (band_.rows() != n || band_.columns() != w_) band_.Resize(n, w_, 0);
}

void DBandMatrix::resize_like(const DBandMatrix& b) {
    m1_ = b.m1_;
    m2_ = b.m2_;
    w_ = b.w_;
    if (band_.rows() != b.order() || band_.columns() != w_) band_.Resize(b.order(), w_, 0);
}

void DBandMatrix::release() {
    m1_ = m2_ = w_ = 0;
    band_.Release();
}

void DBandMatrix::release_all() {
    release();
    lower_.Release();
    pivots_.release();
}

void DBandMatrix::set_identity() {
    for (int i = 1; i <= order(); ++i) {
        band_.fill_row(i, 0);
        band_(i, m1_ + 1) = 1;
    }
}

void DBandMatrix::transpose(const DBandMatrix& b) {
    // Row i reads neighbouring rows, so working in place would read rows already overwritten.
    if (&b == this) {
        DBandMatrix copy;
        copy.resize_like(b);
        copy.band_.assign(b.band_);
        return transpose(copy);
    }
    resize_like(b);
    if (m1_ != m2_) rt_uncle("transpose unsymmetric band matrix");
    int m = m1_;
    int n = order();
    for (int i = 1; i <= n; ++i)
        for (int c = 1; c <= w_; ++c) {
            int j = i - m - 1 + c;
            // For m = 1, i = 2, c = 3 the target is A(2, 3), and column 2 * 1 + 2 - 3 = 1 of row 3
            // in b holds B(3, 2).
            if (j >= 1 && j <= n) band_(i, c) = b.band_(j, 2 * m + 2 - c);
        }
}

int DBandMatrix::factor(int* zero_pivot) {
    int n = order();
    int m1 = m1_;
    int m2 = m2_;
    int first_zero = 0;
    for (int i = 1; i <= n; ++i) {
        for (int j = i; j <= std::min(i + m2, n); ++j) {
            double s = at(i, j);
            // The sum covers only p where both factors lie inside the band: with m1 = 2, m2 = 1
            // and i = j = 5 it starts at max(1, 3, 4) = 4.
            for (int p = std::max({1, i - m1, j - m2}); p < i; ++p) s -= at(i, p) * at(p, j);
            at(i, j) = s;
        }
        double diagonal = at(i, i);
        if (diagonal == 0 && first_zero == 0) first_zero = i;
        for (int j = i + 1; j <= std::min(i + m2, n); ++j) at(i, j) /= diagonal;
        for (int r = i + 1; r <= std::min(i + m1, n); ++r) {
            double s = at(r, i);
            for (int p = std::max({1, r - m1, i - m2}); p < i; ++p) s -= at(r, p) * at(p, i);
            at(r, i) = s;
        }
    }
    if (first_zero) log_message("DBandMatrix::factor: zero pivot in row %d of %d\n", first_zero, n);
    if (zero_pivot) *zero_pivot = first_zero;
    return n == 0 ? 0 : 1;
}

double DBandMatrix::factor_pivot(int* zero_pivot) {
    int n = order();
    if (zero_pivot) *zero_pivot = 0;
    if (n == 0) return 1.0;
    int m1 = m1_;
    int w = w_;
    if (lower_.rows() != n || lower_.columns() != m1) lower_.Resize(n, m1, 0);
    if (pivots_.length() != n) pivots_.resize(n, 0);
    DMatrix& a = band_;
    // the first m1 rows start outside the matrix: shift them left
    for (int i = 1, l = m1; i <= std::min(m1, n); ++i) {
        // With m1 = 2 and w = 4, row 1 moves columns 3 and 4 to 1 and 2 and zeroes 3 and 4; row 2
        // moves by one place. From here on at() no longer finds the right elements.
        for (int j = m1 + 2 - i; j <= w; ++j) a(i, j - l) = a(i, j);
        --l;
        for (int j = w - l; j <= w; ++j) a(i, j) = 0;
    }
    double parity = 1;
    int first_zero = 0;
    for (int k = 1, l = m1; k <= n; ++k) {
        // Rows k to l are the candidates for pivot k, each with its column k element in band
        // column 1.
        if (l < n) ++l;
        double pivot = a(k, 1);
        int row = k;
        for (int j = k + 1; j <= l; ++j)
            if (std::fabs(a(j, 1)) > std::fabs(pivot)) {
                pivot = a(j, 1);
                row = j;
            }
        pivots_[k] = row;
        // The pivot is the largest in size, so zero means the candidates are all zero: row is
        // still k, and the multipliers below become 0.
        if (pivot == 0) {
            a(k, 1) = kTinyPivot;
            if (first_zero == 0) first_zero = k;
        }
        if (row != k) {
            parity = -parity;
            // Multipliers of earlier steps in lower_ are not swapped along, so forward_solve must
            // apply each interchange just before its own elimination step.
            std::swap_ranges(a.row(k), a.row(k) + w, a.row(row));
        }
        for (int i = k + 1; i <= l; ++i) {
            double f = a(i, 1) / a(k, 1);
            lower_(k, i - k) = f;
            // Storing to j - 1 drops the eliminated element and moves the row left, which puts
            // column k + 1 in band column 1 for the next step.
            for (int j = 2; j <= w; ++j) a(i, j - 1) = a(i, j) - f * a(k, j);
            a(i, w) = 0;
        }
    }
    if (first_zero)
        log_message("DBandMatrix::factor_pivot: zero pivot in row %d of %d replaced by 1e-20\n", first_zero, n);
    if (zero_pivot) *zero_pivot = first_zero;
    return parity;
}

// ---- with vectors ----

void DBandMatrix::check_length(const DVector& b) const {
    if (b.length() != order()) throw RTException("SIZE MISMATCH", stop_exec);
}

void DBandMatrix::times_vector(DVector& y, const DVector& x) const {
    int n = order();
    if (x.length() != n) rt_uncle("SIZE MISMATCH");
    if (&y == &x) {
        DVector copy;
        copy.assign(x);
        return times_vector(y, copy);
    }
    if (y.length() != n) y.resize(n, n);
    for (int i = 1; i <= n; ++i) {
        double sum = 0;
        for (int c = 1; c <= w_; ++c) {
            int j = i - m1_ - 1 + c;
            if (j >= 1 && j <= n) sum += band_(i, c) * x[j];
        }
        y[i] = sum;
    }
}

void DBandMatrix::solve_factored(DVector& x, const DVector& b) const {
    check_length(b);
    int n = order();
    if (x.length() < n || x.capacity() < n) x.resize(n, n);
    if (n == 0) return;
    x[1] = b[1] / at(1, 1);
    for (int i = 2; i <= n; ++i) {
        double s = b[i];
        // Only finished x[p] are used and b[i] is read before x[i] is written, so x may be b.
        for (int p = std::max(1, i - m1_); p < i; ++p) s -= at(i, p) * x[p];
        x[i] = s / at(i, i);
    }
    // U has a unit diagonal, so this pass needs no division.
    for (int i = n - 1; i >= 1; --i)
        for (int j = i + 1; j <= std::min(n, i + m2_); ++j) x[i] -= at(i, j) * x[j];
}

void DBandMatrix::forward_solve(DVector& x, const DVector& b) const {
    check_length(b);
    if (&x != &b) x.assign(b);
    int n = order();
    for (int k = 1, l = m1_; k <= n; ++k) {
        int p = pivots_[k];
        if (p != k) std::swap(x[k], x[p]);
        if (l < n) ++l;
        for (int i = k + 1; i <= l; ++i) x[i] -= lower_(k, i - k) * x[k];
    }
}

void DBandMatrix::back_solve(DVector& x, const DVector& b) const {
    check_length(b);
    int n = order();
    if (&x != &b && x.length() != n) x.resize(n, 0);
    // l counts the band columns of row i that lie inside the matrix: 1 for the last row, then one
    // more per row up to w_.
    for (int i = n, l = 1; i >= 1; --i) {
        double s = b[i];
        for (int c = 2; c <= l; ++c) s -= band_(i, c) * x[c + i - 1];
        x[i] = s / band_(i, 1);
        if (l < w_) ++l;
    }
}

void DBandMatrix::solve(DVector& x, const DVector& b) const {
    forward_solve(x, b);
    // Solving in place works because back_solve reads b[i] before it writes x[i] and otherwise
    // uses only finished elements.
    back_solve(x, x);
}
