// The factorisations and eigenvalue routines of DMatrix, serial on the calling thread.
// Scratch vectors and matrices come from the thread's real work pool, so repeated calls
// of one order allocate nothing.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "baselib/containers/dense_matrix.h"
#include "baselib/containers/dvector.h"
#include "baselib/containers/integer_vectors.h"
#include "baselib/runtime/process_log.h"
#include "baselib/numerics/ran_table.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/containers/work_pools.h"

namespace {

constexpr double kTinyPivot = 1e-20;   // stands in for a zero pivot of the Crout factorisation
constexpr int kJacobiSweeps = 50;
constexpr int kPowerIterations = 101;
// Below this size power_eigen takes a squared length or a product of x and y for zero, before it
// divides by one.
constexpr double kVanishing = 1e-300;
constexpr int kQlSteps = 30;
constexpr int kMaxGeneralizedOrder = 65535;

// A vector that already has length n keeps its old contents, so a caller must write the elements
// before reading them, as invert does by filling count with 0.
void size_to(DVector& v, int n) {
    if (v.length() != n) v.resize(n, 0);
}
void size_to(LVector& v, int n) {
    if (v.length() != n) v.resize(n, 0);
}
void shape_square(DMatrix& m, int n) {
    if (m.rows() != n || m.columns() != n) m.Resize(n, n, 0);
}

// std::swap_ranges needs ranges that do not overlap, so callers skip the call when r equals s.
void swap_rows(DMatrix& a, int r, int s, int columns) { std::swap_ranges(a.row(r), a.row(r) + columns, a.row(s)); }

void swap_columns(DMatrix& a, int c, int d) {
    for (int i = 1; i <= a.rows(); ++i) std::swap(a(i, c), a(i, d));
}

}  // namespace

// ---- Gauss-Jordan ----

int DMatrix::invert(WorkPool& pool) {
    // Inverts in place with full pivoting: each step moves the largest remaining element onto the
    // diagonal by a row swap and clears its column in all other rows. The return value is 1 on
    // success and 0 for a singular matrix, which is then left partly reduced.
    int n = rows();
    DMatrix& a = *this;
    if (n == 1) {
        if (a(1, 1) == 0) return 0;
        a(1, 1) = 1 / a(1, 1);
        return 1;
    }
    LVector& count = pool.pivot_counts;
    LVector& row_of = pool.row_indices;
    LVector& column_of = pool.column_indices;
    size_to(count, n);
    size_to(row_of, n);
    size_to(column_of, n);
    count.fill(0);
    for (int step = 1; step <= n; ++step) {
        // the largest element in a row and a column not yet pivoted; a later equal one wins
        double big = 0;
        int irow = 0, icol = 0;
        for (int j = 1; j <= n; ++j) {
            if (count[j] == 1) continue;
            for (int k = 1; k <= n; ++k) {
                if (count[k] == 0) {
                    // Because big starts at 0 and the test is >=, a remaining block of zeros still
                    // yields a position; the zero is then caught by the pivot test after the swap.
                    if (std::fabs(a(j, k)) >= big) {
                        big = std::fabs(a(j, k));
                        irow = j;
                        icol = k;
                    }
                } else if (count[k] > 1) {
                    return 0;
                }
            }
        }
        if (icol == 0) return 0;   // nothing comparable left: not-a-number elements
        ++count[icol];
        if (irow != icol) swap_rows(a, irow, icol, n);
        row_of[step] = irow;
        column_of[step] = icol;
        if (a(icol, icol) == 0) return 0;
        double inverse = 1 / a(icol, icol);
        // The column that would become a unit column stores the growing inverse instead. Writing 1
        // here, and 0 in the other rows below, before the row operation makes that operation
        // produce the inverse's own elements.
        a(icol, icol) = 1;
        for (int l = 1; l <= n; ++l) a(icol, l) *= inverse;
        for (int ll = 1; ll <= n; ++ll) {
            if (ll == icol) continue;
            double f = a(ll, icol);
            a(ll, icol) = 0;
            for (int l = 1; l <= n; ++l) a(ll, l) -= a(icol, l) * f;
        }
    }
    // The row swaps left the columns of the inverse out of order, so they are undone last to
    // first. For rows (0, 2) and (4, 0) the 4 is pivoted first by swapping rows 2 and 1; the
    // reduced matrix is diag(0.25, 0.5), and swapping columns 2 and 1 gives (0, 0.25) and (0.5,
    // 0).
    for (int step = n; step >= 1; --step)
        if (row_of[step] != column_of[step]) swap_columns(a, row_of[step], column_of[step]);
    return 1;
}

// ---- Crout LU ----

double DMatrix::lu_factor(DVector& scale, LVector& pivots, int* zero_pivot) {
    // Overwrites the matrix with both factors: U on and above the diagonal, L below it with an
    // implied unit diagonal. The result is the sign of the row permutation, +1 or -1, or 0.0 for
    // an empty matrix or one with a row of zeros, which is detected before any element changes.
    int n = rows();
    if (zero_pivot) *zero_pivot = 0;
    if (n == 0) return 0.0;
    if (n < 0) return 1.0;
    size_to(pivots, n);
    size_to(scale, n);
    DMatrix& a = *this;
    for (int i = 1; i <= n; ++i) {
        double big = 0;
        for (int j = 1; j <= n; ++j) big = std::max(big, std::fabs(a(i, j)));
        if (big == 0) return 0.0;
        // Scaling makes the pivot choice independent of the units of a row: in column 1 of the
        // rows (1, 1000) and (1, 1) the figures are 0.001 and 1, so the second row is chosen.
        scale[i] = 1 / big;
    }
    double parity = 1;
    int first_zero = 0;
    for (int j = 1; j <= n; ++j) {
        for (int i = 1; i < j; ++i) {
            double sum = a(i, j);
            for (int k = 1; k < i; ++k) sum -= a(i, k) * a(k, j);
            a(i, j) = sum;
        }
        double big = 0;
        int imax = j;
        for (int i = j; i <= n; ++i) {
            double sum = a(i, j);
            for (int k = 1; k < j; ++k) sum -= a(i, k) * a(k, j);
            a(i, j) = sum;
            double figure = scale[i] * std::fabs(sum);
            if (figure > big) {
                big = figure;
                imax = i;
            }
        }
        if (imax != j) {
            swap_rows(a, imax, j, n);
            parity = -parity;
            // Only one direction is needed, since the factor of the row now in place j is not read
            // again.
            scale[imax] = scale[j];
        }
        // This records the row exchanged with row j at step j, not a finished permutation;
        // lu_solve has to replay the exchanges in the same order.
        pivots[j] = imax;
        if (a(j, j) == 0) {
            a(j, j) = kTinyPivot;
            if (first_zero == 0) first_zero = j;
        }
        if (j != n)
            for (int i = j + 1; i <= n; ++i) a(i, j) /= a(j, j);
    }
    if (first_zero)
        log_message("DMatrix::lu_factor: zero pivot in column %d of %d replaced by 1e-20\n", first_zero, n);
    if (zero_pivot) *zero_pivot = first_zero;
    return parity;
}

void DMatrix::lu_solve(DVector& x, const DVector& b, const LVector& pivots) const {
    int n = rows();
    if (n <= 0) {
        size_to(x, 0);
        return;
    }
    if (b.length() != n) rt_uncle("MATRIX DIMENSION ERROR");
    // The solve works in x; a right-hand side of its own is copied, never written.
    if (&x != &b) x.assign(b);
    const DMatrix& a = *this;
    // Forward substitution with the row exchanges folded in. The pivot index is never less than i,
    // so an exchange touches only elements not yet solved, and no division is needed because L has
    // a unit diagonal.
    for (int i = 1; i <= n; ++i) {
        int p = pivots[i];
        double s = x[p];
        x[p] = x[i];
        long double sum = 0;
        for (int k = 1; k < i; ++k) sum += static_cast<long double>(a(i, k)) * x[k];
        x[i] = s - static_cast<double>(sum);
    }
    // Back substitution runs upwards from the last row, so the x[k] to the right of the diagonal
    // are already final.
    x[n] /= a(n, n);
    for (int i = n - 1; i >= 1; --i) {
        long double sum = 0;
        for (int k = i + 1; k <= n; ++k) sum += static_cast<long double>(a(i, k)) * x[k];
        x[i] = (x[i] - static_cast<double>(sum)) / a(i, i);
    }
}

int DMatrix::solve(DVector& x, const DVector& b, LVector& pivots, int* zero_pivot) {
    // x holds the scale factors during the factorisation: a right-hand side that is x
    // itself needs scale factors of their own.
    DVector own_scale;
    DVector& scale = &x == &b ? own_scale : x;
    // A replaced zero pivot does not make this fail: the result is still 1, and only zero_pivot
    // tells the caller of it. The matrix holds its factors afterwards, and on a result of 0 x may
    // hold scale factors.
    if (lu_factor(scale, pivots, zero_pivot) == 0.0) return 0;
    lu_solve(x, b, pivots);
    return 1;
}

// ---- Jacobi ----

int DMatrix::jacobi_eigen(DVector& d, DMatrix& v, WorkPool& pool) {
    // Each rotation zeroes one element above the diagonal, and sweeps repeat until all of them are
    // exactly zero. Only the upper triangle is read and destroyed; the eigenvalues build up in d,
    // unsorted, with their vectors in the columns of v. The result is the number of rotations.
    int n = rows();
    if (n == 0) return 0;
    DMatrix& a = *this;
    DVector& b = pool.diagonal;
    DVector& z = pool.corrections;
    size_to(b, n);
    size_to(z, n);
    size_to(d, n);
    shape_square(v, n);
    v.set_diag(0, 1);
    for (int i = 1; i <= n; ++i) {
        b[i] = d[i] = a(i, i);
        z[i] = 0;
    }
    if (n == 1) return 0;
    int rotations = 0;
    // This is the plane rotation u' = c u - s w, w' = s u + c w, written with tau = s / (1 + c) as
    // a small correction to the old values to limit rounding.
    auto rotate = [](double& u, double& w, double s, double tau) {
        double g = u;
        double h = w;
        u = g - s * (h + g * tau);
        w = h + s * (g - h * tau);
    };
    for (int sweep = 1; sweep <= kJacobiSweeps; ++sweep) {
        long double off = 0;
        for (int p = 1; p < n; ++p)
            for (int q = p + 1; q <= n; ++q) off += std::fabs(a(p, q));
        if (off == 0) return rotations;
        double sm = static_cast<double>(off);
        // The first three sweeps skip small elements and spend rotations on the large ones: with n
        // = 3 and sm = 9 the threshold is 0.2.
        double threshold = sweep < 4 ? 0.2 * sm / (static_cast<double>(n) * n) : 0.0;
        for (int p = 1; p < n; ++p)
            for (int q = p + 1; q <= n; ++q) {
                double g = 100 * std::fabs(a(p, q));
                // From the fifth sweep on, an element is simply dropped when even 100 times its
                // size does not change either diagonal value in double precision.
                if (sweep > 4 && std::fabs(d[p]) + g == std::fabs(d[p]) && std::fabs(d[q]) + g == std::fabs(d[q])) {
                    a(p, q) = 0;
                } else if (std::fabs(a(p, q)) > threshold) {
                    double h = d[q] - d[p];
                    double t;
                    // When the diagonal gap dwarfs the element, t is taken as a / h, which avoids
                    // squaring a huge theta.
                    if (std::fabs(h) + g == std::fabs(h)) {
                        t = a(p, q) / h;
                    } else {
                        double theta = 0.5 * h / a(p, q);
                        // This is the smaller root, a turn of at most 45 degrees. For the rows (2,
                        // 1) and (1, 2) theta is 0 and t is 1, so d becomes 1 and 3.
                        t = 1 / (std::fabs(theta) + std::sqrt(theta * theta + 1));
                        if (theta < 0) t = -t;
                    }
                    double c = 1 / std::sqrt(t * t + 1);
                    double s = t * c;
                    double tau = s / (1 + c);
                    h = t * a(p, q);
                    z[p] -= h;
                    z[q] += h;
                    d[p] -= h;
                    d[q] += h;
                    a(p, q) = 0;
                    // Three loops follow row and column p and q around the diagonal, so that each
                    // index pair stays in the upper triangle.
                    for (int j = 1; j < p; ++j) rotate(a(j, p), a(j, q), s, tau);
                    for (int j = p + 1; j < q; ++j) rotate(a(p, j), a(j, q), s, tau);
                    for (int j = q + 1; j <= n; ++j) rotate(a(p, j), a(q, j), s, tau);
                    for (int j = 1; j <= n; ++j) rotate(v(j, p), v(j, q), s, tau);
                    ++rotations;
                }
            }
        // The sweep's corrections are summed in z and added to b once, which gathers less rounding
        // error than the running updates of d.
        for (int p = 1; p <= n; ++p) {
            b[p] += z[p];
            d[p] = b[p];
            z[p] = 0;
        }
    }
    rt_uncle("Convergence Failure.");
}

// ---- inverse roots ----

int DMatrix::set_inverse(const DMatrix& a, int k, WorkPool& pool) {
    int n = a.rows();
    if (n == 0) return 0;
    if (a.columns() != n) rt_uncle("MATRIX DIMENSION ERROR");
    if (n == 1) {
        double value = a(1, 1);
        shape_square(*this, 1);
        if (value == 0) {
            (*this)(1, 1) = 1;
            return 0;
        }
        (*this)(1, 1) = 1 / std::sqrt(std::fabs(value));
        return 1;
    }
    DMatrix& copy = pool.working_copy;
    DMatrix& vectors = pool.eigenvectors;
    DVector& lambda = pool.eigenvalues;
    // The matrix is copied first because jacobi_eigen destroys its upper triangle. As a is not
    // read after this, it may be the same object as the result.
    copy.assign(a);
    shape_square(*this, n);
    copy.jacobi_eigen(lambda, vectors, pool);
    set_diag(0, 1);
    for (int i = 1; i <= n; ++i) {
        double root = std::fabs(lambda[i]);
        // Each pass takes one square root: an eigenvalue of 16 with k = 2 goes to 4, then 2, and
        // puts 0.5 on the diagonal.
        for (int r = 0; r < k; ++r) root = std::sqrt(root);
        if (root == 0) return 0;
        (*this)(i, i) = 1 / root;
    }
    // With the diagonal matrix D in this object and the eigenvectors V, the two products form V D
    // V^T; copy is free to take the intermediate one.
    copy.set_product_nt(*this, vectors);
    set_product(vectors, copy);
    return 1;
}

// ---- power iteration ----

double DMatrix::power_eigen(DVector& x, DVector& y, RanTable& random, double a, double b, double tolerance) const {
    int n = rows();
    size_to(x, n);
    size_to(y, n);
    for (int i = 1; i <= n; ++i) {
        // With a = 0 the start needs no random numbers: b = 2 and n = 3 give 2, -2, 2.
        if (a != 0)
            x[i] = a * random.ranf() + b;
        else
            x[i] = i % 2 == 1 ? b : -b;
    }
    double previous = 1;
    double lambda = 0;
    for (int iteration = 1; iteration <= kPowerIterations; ++iteration) {
        double e = x.dot_serial(x, 0);
        if (e < kVanishing) return 0;
        times_vector(y, x);
        double r = x.dot_serial(y, 0);
        if (std::fabs(r) < kVanishing) return 0;
        double root = std::sqrt(e);
        // Dividing by the old length keeps the iterate from growing without bound, but x is not a
        // unit vector: on return its length is near the size of the eigenvalue.
        for (int i = 1; i <= n; ++i) x[i] = y[i] / root;
        // The Rayleigh quotient x·Ax / x·x carries the sign of the eigenvalue. If the loop runs
        // out, the last estimate is returned with nothing to mark it as unconverged.
        lambda = r / e;
        if (std::fabs(lambda - previous) <= std::fabs(lambda) * tolerance) return lambda;
        previous = lambda;
    }
    return lambda;
}

// ---- generalized symmetric eigenproblem ----

namespace {

// Cholesky factor L of the sign-adjusted B; the diagonal holds 1 / L(i, i) and the lower
// triangle is mirrored into the upper one. False when B is not definite.
bool cholesky(DMatrix& l, const DMatrix& b, double sign) {
    int n = b.rows();
    bool definite = true;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= i; ++j) {
            long double s = sign * b(i, j);
            for (int k = 1; k < j; ++k) s -= static_cast<long double>(l(i, k)) * l(j, k);
            double sum = static_cast<double>(s);
            if (j == i) {
                // The loop goes on with the magnitude after a bad pivot, so the contents of l are
                // only usable when the result is true.
                if (sum <= 0) definite = false;
                l(i, i) = 1 / std::sqrt(sum <= 0 ? std::fabs(sum) : sum);
            } else {
                // l(j, j) is already a reciprocal, hence the product. For b(1, 1) = 4, b(2, 1) = 2
                // and b(2, 2) = 5 the stored values are 0.5, 1 and 0.5.
                l(i, j) = sum * l(j, j);
            }
        }
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j < i; ++j) l(j, i) = l(i, j);
    return definite;
}

// Column c of m becomes L^-1 times itself: y[j] = (r[j] - sum_k<j L(j, k) y[k]) / L(j, j).
void forward_substitute(DMatrix& m, int c, const DMatrix& l) {
    int n = l.rows();
    // Ascending order lets the column be solved in place: the m(k, c) used here are already
    // results.
    for (int j = 1; j <= n; ++j) {
        long double s = m(j, c);
        for (int k = 1; k < j; ++k) s -= static_cast<long double>(l(j, k)) * m(k, c);
        m(j, c) = static_cast<double>(s) * l(j, j);
    }
}

// Column c of m becomes L^-T times itself.
void back_substitute(DMatrix& m, int c, const DMatrix& l) {
    int n = l.rows();
    // The transposed factor is upper triangular, so the order is reversed; l(k, j) reads it from
    // the lower triangle.
    for (int j = n; j >= 1; --j) {
        long double s = m(j, c);
        for (int k = j + 1; k <= n; ++k) s -= static_cast<long double>(l(k, j)) * m(k, c);
        m(j, c) = static_cast<double>(s) * l(j, j);
    }
}

// Householder reduction of the symmetric a to tridiagonal form: diagonal in d,
// subdiagonal in e[2..n], the accumulated orthogonal transform left in a.
void householder(DMatrix& a, DVector& d, DVector& e) {
    int n = a.rows();
    for (int i = n; i >= 2; --i) {
        int l = i - 1;
        double h = 0;
        if (l > 1) {
            double scale = 0;
            // Dividing the row by its absolute sum keeps the squares in h from overflowing or
            // vanishing. A sum of zero means there is nothing to eliminate.
            for (int k = 1; k <= l; ++k) scale += std::fabs(a(i, k));
            if (scale == 0) {
                e[i] = a(i, l);
            } else {
                for (int k = 1; k <= l; ++k) {
                    a(i, k) /= scale;
                    h += a(i, k) * a(i, k);
                }
                double f = a(i, l);
                // g takes the sign opposite to f so that f - g cannot cancel. For the row (3, 4)
                // scale is 7, f is 4/7 and g is -5/7, so e[i] becomes -5.
                double g = f >= 0 ? -std::sqrt(h) : std::sqrt(h);
                e[i] = scale * g;
                h -= f * g;
                a(i, l) = f - g;
                f = 0;
                for (int j = 1; j <= l; ++j) {
                    // Row i holds the reflection vector u and column i holds u / h; the
                    // accumulation loop at the end needs both.
                    a(j, i) = a(i, j) / h;
                    g = 0;
                    for (int k = 1; k <= j; ++k) g += a(j, k) * a(i, k);
                    for (int k = j + 1; k <= l; ++k) g += a(k, j) * a(i, k);
                    e[j] = g / h;
                    f += e[j] * a(i, j);
                }
                double hh = f / (h + h);
                for (int j = 1; j <= l; ++j) {
                    f = a(i, j);
                    // The part of e below i is still free and serves as scratch for the update
                    // vector of the two-sided reflection.
                    e[j] = g = e[j] - hh * f;
                    for (int k = 1; k <= j; ++k) a(j, k) -= f * e[k] + g * a(i, k);
                }
            }
        } else {
            e[i] = a(i, l);
        }
        // Until the second loop replaces it, d[i] only says whether step i made a reflection; zero
        // means none.
        d[i] = h;
    }
    d[1] = 0;
    e[1] = 0;
    for (int i = 1; i <= n; ++i) {
        int l = i - 1;
        if (d[i] != 0) {
            for (int j = 1; j <= l; ++j) {
                double g = 0;
                for (int k = 1; k <= l; ++k) g += a(i, k) * a(k, j);
                for (int k = 1; k <= l; ++k) a(k, j) -= g * a(k, i);
            }
        }
        d[i] = a(i, i);
        a(i, i) = 1;
        // Row and column i become those of a unit matrix, ready for the next larger reflection.
        for (int j = 1; j <= l; ++j) a(j, i) = a(i, j) = 0;
    }
}

// QL iteration with implicit shifts on the tridiagonal (d, e), the rotations accumulated
// into the columns of z. False after more than 30 shift steps for one eigenvalue.
bool ql_implicit(DVector& d, DVector& e, DMatrix& z) {
    int n = d.length();
    // Moving the subdiagonal down one place makes e[i] the coupling between d[i] and d[i + 1].
    for (int i = 2; i <= n; ++i) e[i - 1] = e[i];
    e[n] = 0;
    for (int l = 1; l <= n; ++l) {
        int steps = 0;
        int m;
        do {
            // This looks for the first coupling too small to change the sum of its diagonal
            // neighbours. If m equals l, d[l] is an eigenvalue; if none is found, m ends at n.
            for (m = l; m <= n - 1; ++m) {
                double dd = std::fabs(d[m]) + std::fabs(d[m + 1]);
                if (std::fabs(e[m]) + dd == dd) break;
            }
            if (m == l) break;
            if (steps++ == kQlSteps) return false;
            // The shift comes from the leading 2 by 2 block and is the eigenvalue of it nearer to
            // d[l], which speeds up convergence.
            double g = (d[l + 1] - d[l]) / (2 * e[l]);
            double r = std::sqrt(g * g + 1);
            g = d[m] - d[l] + e[l] / (g + (g >= 0 ? std::fabs(r) : -std::fabs(r)));
            double s = 1, c = 1, p = 0;
            for (int i = m - 1; i >= l; --i) {
                double f = s * e[i];
                double b = c * e[i];
                if (f == 0 && g == 0) {
                    // nothing to rotate: the plain step would divide 0 by 0
                    c = 1;
                    s = 0;
                    e[i + 1] = 0;
                } else if (std::fabs(f) >= std::fabs(g)) {
                    c = g / f;
                    r = std::sqrt(c * c + 1);
                    e[i + 1] = f * r;
                    c *= (s = 1 / r);
                } else {
                    s = f / g;
                    r = std::sqrt(s * s + 1);
                    e[i + 1] = g * r;
                    s *= (c = 1 / r);
                }
                g = d[i + 1] - p;
                r = (d[i] - g) * s + 2 * c * b;
                p = s * r;
                d[i + 1] = g + p;
                g = c * r - b;
                for (int k = 1; k <= z.rows(); ++k) {
                    f = z(k, i + 1);
                    z(k, i + 1) = s * z(k, i) + c * f;
                    z(k, i) = c * z(k, i) - s * f;
                }
            }
            d[l] -= p;
            e[l] = g;
            e[m] = 0;
        } while (m != l);
    }
    return true;
}

}  // namespace

// Solves A x = lambda B x for symmetric A and definite B by reducing it to an ordinary symmetric
// problem with the factor L of B. The eigenvectors end up in the columns of this matrix and the
// eigenvalues in d. The result is 0 when B is not definite or the QL iteration gives up.
int DMatrix::gen_eigen(DVector& d, const DMatrix& a, const DMatrix& b) {
    int n = a.rows();
    if (b.rows() != n || n > kMaxGeneralizedOrder) rt_uncle("Dimension Error");
    shape_square(*this, n);
    size_to(d, n);
    if (n == 0) return 1;
    // A negative first diagonal element can only belong to a negative definite B, so -B is
    // factored and the eigenvalues change sign at the end.
    bool negated = b(1, 1) < 0;
    DMatrix l;
    l.Create(n, n, 0);
    if (!cholesky(l, b, negated ? -1 : 1)) return 0;
    // the reduced matrix L^-1 A L^-T
    DMatrix& c = *this;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) c(i, j) = a(i, j);
    for (int col = 1; col <= n; ++col) forward_substitute(c, col, l);
    // The first pass leaves L^-1 A. Its transpose is A L^-T because A is symmetric, so the same
    // column routine can apply the second factor.
    c.transpose();
    for (int col = 1; col <= n; ++col) forward_substitute(c, col, l);
    DVector e(n);
    householder(c, d, e);
    if (!ql_implicit(d, e, c)) return 0;
    // Pairs are ordered by ascending magnitude, so the later change of sign for a negated B does
    // not disturb the order.
    for (int i = 1; i < n; ++i)
        for (int k = i + 1; k <= n; ++k)
            if (std::fabs(d[i]) > std::fabs(d[k])) {
                std::swap(d[i], d[k]);
                swap_columns(c, i, k);
            }
    for (int col = 1; col <= n; ++col) {
        if (negated) d[col] = -d[col];
        // The vectors found belong to the reduced matrix; L^-T turns them into solutions of the
        // given problem, which are then scaled to unit Euclidean length.
        back_substitute(c, col, l);
        long double norm = 0;
        for (int i = 1; i <= n; ++i) norm += static_cast<long double>(c(i, col)) * c(i, col);
        double length = std::sqrt(static_cast<double>(norm));
        if (length > 0)
            for (int i = 1; i <= n; ++i) c(i, col) /= length;
    }
    return 1;
}

void DMatrix::sort_eigen_pairs(DVector& re, DVector& im) {
    // Orders complex eigenvalues by ascending modulus, moving re and im together: 3 + 4i has
    // modulus 5 and goes after 1 + 0i. Values beyond the shorter vector are left alone.
    int n = std::min(re.length(), im.length());
    auto modulus = [&](int i) { return std::sqrt(re[i] * re[i] + im[i] * im[i]); };
    for (int i = 1; i < n; ++i)
        for (int k = i + 1; k <= n; ++k)
            if (modulus(i) > modulus(k)) {
                std::swap(re[i], re[k]);
                std::swap(im[i], im[k]);
                // Since i is less than k, this one test covers both columns; values without a
                // column of their own still change places.
                if (k <= columns()) swap_columns(*this, i, k);
            }
}
