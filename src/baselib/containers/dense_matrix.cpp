/*
 * Does dense arithmetic on row-major, 1-based matrices: scaling, padded sums, products, submatrix
 * copies, Cramer solves and determinants. Where dimensions must agree, they are checked before the
 * target is reshaped or written. The product forms either refuse an operand that is also the
 * target or work from a copy, because storing results would destroy values still to be read. The
 * matrix-vector members are thin fronts for matrix_times and matrix_times_nested, which take the
 * transposition as an argument. The small solves funnel into functions on plain doubles that test
 * the determinant before any output is written.
 */
#include "baselib/containers/dense_matrix.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "baselib/runtime/bstring.h"
#include "baselib/containers/dvector.h"
#include "baselib/containers/dvector_nested.h"
#include "baselib/numerics/points.h"

namespace {

// Callers index without further tests once this has passed, so a new operation must call it before
// it touches elements or reshapes its target.
void require(bool condition) {
    if (!condition) rt_uncle("MATRIX DIMENSION ERROR");
}

// The leading n x n block must exist for the closed-form solves.
void require_block(const DMatrix& m, int n) { require(m.rows() >= n && m.columns() >= n); }


}  // namespace

void DMatrix::print_element(FILE* file, int digits, double v) {
    BString text;
    format_number(text, digits, false, false, v);
    std::fprintf(file, " %s", text.c_str());
}

// ---- one matrix in place ----

void DMatrix::mul_const(double x) {
    for (int k = 0; k < lim(); ++k) storage()[k] *= x;
}

void DMatrix::negate_values() {
    // Works on the flat storage up to lim(), as mul_const does, so spare rows change sign too;
    // abs_values stops at rows().
    for (int k = 0; k < lim(); ++k) storage()[k] = -storage()[k];
}

void DMatrix::abs_values() {
    for (int i = 1; i <= rows(); ++i)
        for (int j = 1; j <= columns(); ++j) (*this)(i, j) = std::fabs((*this)(i, j));
}

// The diagonal element is stored last because both the row pass and the column pass clear (k, k).
// Used with a nonzero value on a square system matrix, this uncouples unknown k from the others.
void DMatrix::set_unit_row_column(int k, double value) {
    fill_row(k, 0);
    for (int i = 1; i <= rows(); ++i) (*this)(i, k) = 0;
    (*this)(k, k) = value;
}

// Visits each pair above the diagonal once and leaves the diagonal alone. The mean is computed
// before either store, so 2 at (1, 2) and 4 at (2, 1) both become 3.
void DMatrix::symmetrize() {
    require(rows() == columns());
    for (int i = 1; i <= rows(); ++i)
        for (int j = i + 1; j <= columns(); ++j) (*this)(i, j) = (*this)(j, i) = ((*this)(i, j) + (*this)(j, i)) / 2;
}

void DMatrix::transpose() {
    require(rows() == columns());
    // Starting j above the diagonal swaps each pair once; a full loop would swap every pair twice
    // and restore the original matrix.
    for (int i = 1; i <= rows(); ++i)
        for (int j = i + 1; j <= columns(); ++j) std::swap((*this)(i, j), (*this)(j, i));
}

void DMatrix::set_transpose(const DMatrix& a) {
    require(a.rows() == a.columns());
    // The self case must branch off here, since the copy loop below would overwrite elements it
    // has yet to read.
    if (&a == this) return transpose();
    shape(a.rows(), a.columns());
    for (int i = 1; i <= a.rows(); ++i)
        for (int j = 1; j <= a.columns(); ++j) (*this)(j, i) = a(i, j);
}

// Returns the sum without taking a root. n is not compared with columns(), so the caller must keep
// it within the row.
double DMatrix::row_norm2(int i, int n) const {
    if (n < 1) n = columns();
    double sum = 0;
    for (int j = 1; j <= n; ++j) sum += (*this)(i, j) * (*this)(i, j);
    return sum;
}

// The product starts from x, so a caller can feed in a sign or an earlier factor. With the parity
// from lu_factor as x, the diagonal of the factors gives the determinant. An empty matrix returns
// x unchanged.
double DMatrix::diag_product(double x) const {
    int n = std::min(rows(), columns());
    for (int i = 1; i <= n; ++i) x *= (*this)(i, i);
    return x;
}

// ---- two matrices ----

void DMatrix::add_mat(const DMatrix& a) {
    // The operation is handed over as a lambda, with the target's element as x and the operand's
    // as y; the order matters for the difference and the quotient.
    combine_padded(a, [](double x, double y) { return x + y; }, false);
}

void DMatrix::sub_mat(const DMatrix& a) {
    combine_padded(a, [](double x, double y) { return x - y; }, false);
}

void DMatrix::add_scaled(const DMatrix& a, double w) {
    combine_padded(a, [w](double x, double y) { return x + w * y; }, false);
}

void DMatrix::mul_elements(const DMatrix& a) {
    // The flag is true for the product and the quotient, whose elements outside either shape must
    // be 0, and false for the sums, where a value present in one operand has to survive.
    combine_padded(a, [](double x, double y) { return x * y; }, true);
}

void DMatrix::div_elements(const DMatrix& a) {
    combine_padded(a, [](double x, double y) { return x / y; }, true);
}

void DMatrix::set_sum(const DMatrix& a, const DMatrix& b) {
    set_padded(a, b, [](double x, double y) { return x + y; });
}

void DMatrix::set_sum_scaled(const DMatrix& a, const DMatrix& b, double w) {
    set_padded(a, b, [w](double x, double y) { return x + w * y; });
}

void DMatrix::set_elements_product(const DMatrix& a, const DMatrix& b) {
    require(a.rows() == b.columns() && a.columns() == b.rows());
    if (this == &a || this == &b) rt_uncle("MATRIX OVERWRITE");
    int n = a.rows();
    int m = b.columns();
    shape(n, m);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= m; ++j) (*this)(i, j) = a(i, j) * b(i, j);
}

// ---- products ----

// Each result element's inner sum runs over the inner index in increasing order, in
// 80-bit extended precision, rounded once. Both operands are read as rows (a transposed
// operand is first copied row by row), and four result elements are summed together
// so that the extended additions of one element need not wait for each other.

namespace {

// The columns of m as rows: element (j, k) of the copy is m(k, j).
std::vector<double> columns_as_rows(const DMatrix& m) {
    // Negative dimensions count as 0, because converting them to size_t would ask for an enormous
    // buffer.
    std::vector<double> t(static_cast<size_t>(std::max(m.rows(), 0)) * std::max(m.columns(), 0));
    // Column j of m becomes the contiguous row j of the copy, with stride m.rows(). For a 2 x 3
    // matrix, m(2, 3) goes to index (3 - 1) * 2 + (2 - 1) = 5, the last of the six slots.
    for (int k = 1; k <= m.rows(); ++k)
        for (int j = 1; j <= m.columns(); ++j) t[static_cast<size_t>(j - 1) * m.rows() + (k - 1)] = m(k, j);
    return t;
}

// out(i, j) = sum_k left[i][k] right[j][k] over k = 1..inner, rows of length inner.
void extended_row_products(DMatrix& out, const double* left, int rows, const double* right, int columns, int inner) {
    // Both inputs must be packed with a stride of exactly inner and must not overlap out, which is
    // written while later rows are still being read.
    for (int i = 1; i <= rows; ++i) {
        const double* l = left + static_cast<size_t>(i - 1) * inner;
        int j = 1;
        // Takes four columns while four remain. With 6 columns, j = 1 covers columns 1 to 4, then
        // j = 5 fails the test (8 > 6) and the loop below finishes 5 and 6.
        for (; j + 3 <= columns; j += 4) {
            const double* r0 = right + static_cast<size_t>(j - 1) * inner;
            const double* r1 = r0 + inner;
            const double* r2 = r1 + inner;
            const double* r3 = r2 + inner;
            long double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
            for (int k = 0; k < inner; ++k) {
                // Widening the left factor makes each product extended as well as each sum; a
                // double product would already be rounded before it was added.
                long double lk = l[k];
                s0 += lk * r0[k];
                s1 += lk * r1[k];
                s2 += lk * r2[k];
                s3 += lk * r3[k];
            }
            out(i, j) = static_cast<double>(s0);
            out(i, j + 1) = static_cast<double>(s1);
            out(i, j + 2) = static_cast<double>(s2);
            out(i, j + 3) = static_cast<double>(s3);
        }
        // Adds the terms in the same order and precision as the block of four, so a column's
        // result does not depend on which loop handled it.
        for (; j <= columns; ++j) {
            const double* r = right + static_cast<size_t>(j - 1) * inner;
            long double s = 0;
            for (int k = 0; k < inner; ++k) s += static_cast<long double>(l[k]) * r[k];
            out(i, j) = static_cast<double>(s);
        }
    }
}

}  // namespace

void DMatrix::set_product(const DMatrix& a, const DMatrix& b) {
    require(a.columns() == b.rows());
    if (this == &a || this == &b) rt_uncle("MATRIX OVERWRITE");
    // Reshaping before b is copied is harmless here, because the test above has ruled out that b
    // is this matrix.
    shape(a.rows(), b.columns());
    std::vector<double> bt = columns_as_rows(b);
    // The rows of a are already contiguous with stride a.columns(), so its storage serves directly
    // and b alone needs a transposed copy.
    extended_row_products(*this, a.storage(), a.rows(), bt.data(), b.columns(), a.columns());
}

void DMatrix::set_product_tn(const DMatrix& a, const DMatrix& b) {
    require(a.rows() == b.rows());
    if (this == &a || this == &b) rt_uncle("MATRIX OVERWRITE");
    shape(a.columns(), b.columns());
    // The columns of A are the rows of A^T, so both operands are copied and the shared length is
    // a.rows().
    std::vector<double> at = columns_as_rows(a);
    std::vector<double> bt = columns_as_rows(b);
    extended_row_products(*this, at.data(), a.columns(), bt.data(), b.columns(), a.rows());
}

void DMatrix::set_product_nt(const DMatrix& a, const DMatrix& b) {
    require(a.columns() == b.columns() && a.rows() == b.rows());
    if (this == &a || this == &b) rt_uncle("MATRIX OVERWRITE");
    int n = a.rows();
    int m = b.rows();
    int inner = a.columns();
    shape(n, m);
    for (int i = 1; i <= n; ++i) {
        // No copy is needed, since row j of B is column j of B^T. Sums are plain double, so
        // results can differ in the last bits from those of set_product on a transposed matrix.
        const double* ai = a.row(i);
        for (int j = 1; j <= m; ++j) {
            const double* bj = b.row(j);
            double sum = 0;
            for (int k = 0; k < inner; ++k) sum += ai[k] * bj[k];
            (*this)(i, j) = sum;
        }
    }
}

void DMatrix::set_gram(const DMatrix& a) {
    std::vector<double> at = columns_as_rows(a);   // taken first: the operand may be this matrix
    // The dimensions are also read before shape, which would change them if the operand is this
    // matrix.
    int rows = a.rows();
    int n = a.columns();
    shape(n, n);
    // The same packed copy serves as both operands. Elements (i, j) and (j, i) add the same
    // products in the same order, so the result is exactly symmetric.
    extended_row_products(*this, at.data(), n, at.data(), n, rows);
}

void DMatrix::set_product_into(const DMatrix& a, const DMatrix& b) {
    require(a.columns() == b.rows());
    require(rows() == a.rows() && columns() == b.columns());
    // An aliased operand would lose rows as results are stored, so the product is formed in a
    // temporary of the same shape and then assigned. The inner call does not alias and so recurses
    // no further.
    if (this == &a || this == &b) {
        DMatrix t;
        t.Create(rows(), columns(), 0);
        t.set_product_into(a, b);
        assign(t);
        return;
    }
    int m = columns();
    // One extra slot lets the buffer be indexed from 1 like the matrix; slot 0 stays unused.
    std::vector<double> sum(static_cast<size_t>(std::max(m, 0)) + 1);
    for (int i = 1; i <= rows(); ++i) {
        std::fill(sum.begin(), sum.end(), 0.0);
        // Adds multiples of whole rows of B instead of forming one inner product at a time, so B
        // is read along its storage. The buffer is cleared for each row i and stored once all k
        // are in.
        for (int k = 1; k <= a.columns(); ++k) {
            double aik = a(i, k);
            const double* bk = b.row(k);
            for (int j = 1; j <= m; ++j) sum[j] += aik * bk[j - 1];
        }
        for (int j = 1; j <= m; ++j) (*this)(i, j) = sum[j];
    }
}

// ---- submatrices ----

namespace {

// The last row written is r + s.rows() - 1, hence the comparison with rows() + 1. A block of 3
// rows fits a 5-row matrix at r = 3 (6 is not above 6) but not at r = 4. The whole block is tested
// before any element is written.
void check_fit(const DMatrix& m, const DMatrix& s, int r, int c) {
    if (r < 1 || c < 1 || r + s.rows() > m.rows() + 1 || c + s.columns() > m.columns() + 1)
        rt_uncle("Submatrix overrun");
}

}  // namespace

void DMatrix::set_submatrix(const DMatrix& s, int r, int c) {
    check_fit(*this, s, r, c);
    for (int i = 1; i <= s.rows(); ++i)
        for (int j = 1; j <= s.columns(); ++j) (*this)(r + i - 1, c + j - 1) = s(i, j);
}

void DMatrix::add_submatrix(const DMatrix& s, int r, int c) {
    check_fit(*this, s, r, c);
    for (int i = 1; i <= s.rows(); ++i)
        for (int j = 1; j <= s.columns(); ++j) (*this)(r + i - 1, c + j - 1) += s(i, j);
}

// ---- closed forms ----

double det3(double a11, double a12, double a13, double a21, double a22, double a23, double a31, double a32,
            double a33) {
    // Expansion along the first row, with the minus sign on the middle term.
    return a11 * (a22 * a33 - a23 * a32) - a12 * (a21 * a33 - a23 * a31) + a13 * (a21 * a32 - a22 * a31);
}

// Expands along the first row. The six 2 x 2 determinants of the lower two rows are shared by the
// four minors, so each is computed once; m0 to m3 are the minors left after removing column 0 to
// 3.
double det4(const double* m) {
    // 2 x 2 determinants of rows 3 and 4, columns p < q
    auto d = [m](int p, int q) { return m[8 + p] * m[12 + q] - m[8 + q] * m[12 + p]; };
    double d01 = d(0, 1), d02 = d(0, 2), d03 = d(0, 3), d12 = d(1, 2), d13 = d(1, 3), d23 = d(2, 3);
    double m0 = m[5] * d23 - m[6] * d13 + m[7] * d12;
    double m1 = m[4] * d23 - m[6] * d03 + m[7] * d02;
    double m2 = m[4] * d13 - m[5] * d03 + m[7] * d01;
    double m3 = m[4] * d12 - m[5] * d02 + m[6] * d01;
    return m[0] * m0 - m[1] * m1 + m[2] * m2 - m[3] * m3;
}

// Each unknown is the determinant with its column replaced by the right-hand side, over det. Rows
// (2, 1) and (1, 3) with right-hand side (3, 5) give det = 5, x = (9 - 5) / 5 = 0.8 and y = (10 -
// 3) / 5 = 1.4. Inputs come by value, so x and y may be variables that also supplied them.
int solve2_values(double& x, double& y, double a, double b, double c, double d, double e, double f) {
    double det = det2(a, b, c, d);
    if (det == 0) return 0;
    x = det2(e, b, f, d) / det;
    y = det2(a, e, c, f) / det;
    return 1;
}

int solve2_rows(double* x, const double* r1, const double* r2, const double* b) {
    // The elements of b are passed by value before x is written, so x and b may be the same array.
    return solve2_values(x[0], x[1], r1[0], r1[1], r2[0], r2[1], b[0], b[1]);
}

int solve3_values(double& x1, double& x2, double& x3, double a11, double a12, double a13, double a21, double a22,
                  double a23, double a31, double a32, double a33, double b1, double b2, double b3) {
    double det = det3(a11, a12, a13, a21, a22, a23, a31, a32, a33);
    if (det == 0) return 0;
    x1 = det3(b1, a12, a13, b2, a22, a23, b3, a32, a33) / det;
    x2 = det3(a11, b1, a13, a21, b2, a23, a31, b3, a33) / det;
    x3 = det3(a11, a12, b1, a21, a22, b2, a31, a32, b3) / det;
    return 1;
}

int DMatrix::solve2(double& x1, double& x2, double b1, double b2) const {
    // A larger matrix is accepted, and elements outside the leading 2 x 2 block play no part.
    require_block(*this, 2);
    const DMatrix& a = *this;
    return solve2_values(x1, x2, a(1, 1), a(1, 2), a(2, 1), a(2, 2), b1, b2);
}

int DMatrix::solve2_array(double* x, const double* b) const { return solve2(x[0], x[1], b[0], b[1]); }

int DMatrix::solve3(double& x1, double& x2, double& x3, double b1, double b2, double b3) const {
    require_block(*this, 3);
    const DMatrix& a = *this;
    return solve3_values(x1, x2, x3, a(1, 1), a(1, 2), a(1, 3), a(2, 1), a(2, 2), a(2, 3), a(3, 1), a(3, 2),
                         a(3, 3), b1, b2, b3);
}

int DMatrix::solve4_values(double& x1, double& x2, double& x3, double& x4, double b1, double b2, double b3,
                           double b4) const {
    require_block(*this, 4);
    double m[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m[4 * i + j] = (*this)(i + 1, j + 1);
    double det = det4(m);
    if (det == 0) return 0;
    const double b[4] = {b1, b2, b3, b4};
    double x[4];
    // Each unknown starts from a fresh copy of m, because the column replaced for the previous one
    // must be back in place. All four results are gathered in x before any output is assigned.
    for (int k = 0; k < 4; ++k) {
        double c[16];
        std::copy_n(m, 16, c);
        for (int i = 0; i < 4; ++i) c[4 * i + k] = b[i];
        x[k] = det4(c) / det;
    }
    x1 = x[0], x2 = x[1], x3 = x[2], x4 = x[3];
    return 1;
}

namespace {

// Expansion along the first column; one temporary minor per level, reused for each row.
double expand_determinant(const DMatrix& a) {
    // Needs n >= 1, which determinant() checks. The work grows factorially: order 6 already leads
    // to 6 * 5 * 4 = 120 evaluations of det3.
    int n = a.rows();
    if (n == 1) return a(1, 1);
    if (n == 2) return det2(a(1, 1), a(1, 2), a(2, 1), a(2, 2));
    if (n == 3) return det3(a(1, 1), a(1, 2), a(1, 3), a(2, 1), a(2, 2), a(2, 3), a(3, 1), a(3, 2), a(3, 3));
    DMatrix minor;
    minor.Create(n - 1, n - 1, 0);
    double det = 0;
    for (int i = 1; i <= n; ++i) {
        // Copies every row except i, without its first element. mr advances for kept rows alone:
        // with n = 4 and i = 2, rows 1, 3 and 4 become rows 1, 2 and 3 of the minor.
        for (int r = 1, mr = 1; r <= n; ++r) {
            if (r == i) continue;
            std::copy_n(a.row(r) + 1, n - 1, minor.row(mr++));
        }
        double term = a(i, 1) * expand_determinant(minor);
        // Cofactor signs alternate down the first column, starting with plus at row 1.
        det = i % 2 == 1 ? det + term : det - term;
    }
    return det;
}

}  // namespace

double DMatrix::determinant() const {
    require(rows() == columns() && rows() >= 1);
    return expand_determinant(*this);
}

// ---- with vectors ----

namespace {

void require_length(const DVector& v, int n) { require(v.length() >= n); }

// y takes n elements; those beyond its old length start at 0.
void shape_result(DVector& y, int n) {
    // The zero fill matters to the add and subtract modes, which read y[i] before storing it. A
    // vector that already has n elements keeps its values.
    int old = y.length();
    if (old == n) return;
    y.resize(n, -1);
    for (int i = old + 1; i <= n; ++i) y[i] = 0;
}

enum class Accumulate { set, add, subtract };

// y (op)= op(M) x with extended inner sums; a y that is x goes through a copy.
void matrix_times(const DMatrix& m, bool transposed, DVector& y, const DVector& x, Accumulate mode) {
    require(x.length() == m.columns());
    // The row loop below runs to rows() for either form, which matches the length of the
    // transposed result for a square matrix alone.
    if (transposed) require(m.rows() == m.columns());
    // Later rows still need the elements of x that earlier rows would overwrite. In the add and
    // subtract modes y keeps its old values as the starting point, while the copy supplies the
    // factors.
    if (&y == &x) {
        DVector copy;
        copy.assign(x);
        return matrix_times(m, transposed, y, copy, mode);
    }
    int n = m.rows();
    shape_result(y, n);
    for (int i = 1; i <= n; ++i) {
        long double sum = 0;
        if (transposed)
            for (int l = 1; l <= m.columns(); ++l) sum += static_cast<long double>(m(l, i)) * x[l];
        else {
            const double* row = m.row(i);
            for (int l = 1; l <= m.columns(); ++l) sum += static_cast<long double>(row[l - 1]) * x[l];
        }
        switch (mode) {
            case Accumulate::set: y[i] = static_cast<double>(sum); break;
            // The old element joins the sum while it is still extended, so the update is rounded
            // once, at the store.
            case Accumulate::add: y[i] = static_cast<double>(y[i] + sum); break;
            case Accumulate::subtract: y[i] = static_cast<double>(y[i] - sum); break;
        }
    }
}

// Y(i, k) = sum_l op(M)(i, l) X[l][k]; an element a member of X does not reach is 0.
void matrix_times_nested(const DMatrix& m, bool transposed, DVector2& y, const DVector2& x) {
    // The matrix must be square because Y takes the shape of X, whose member count has to equal
    // both rows() and columns().
    require(x.length() == m.columns() && m.rows() == m.columns());
    if (&y == &x) {
        DVector2 copy;
        copy.assign(x);
        return matrix_times_nested(m, transposed, y, copy);
    }
    y.resize_like(x);
    int n = m.rows();
    for (int i = 1; i <= n; ++i)
        for (int k = 1; k <= x[i].length(); ++k) {
            long double sum = 0;
            // Members of X may differ in length. If X[1] has 3 elements and X[2] has 1, Y[1][2] is
            // op(M)(1, 1) * X[1][2] alone, since X[2] has no second element.
            for (int l = 1; l <= n; ++l)
                if (k <= x[l].length()) sum += static_cast<long double>(transposed ? m(l, i) : m(i, l)) * x[l][k];
            y[i][k] = static_cast<double>(sum);
        }
}

}  // namespace

void DMatrix::scale_rows(const DVector& v) {
    // A longer v is accepted; elements beyond the row count are ignored.
    require_length(v, rows());
    for (int i = 1; i <= rows(); ++i)
        for (int j = 1; j <= columns(); ++j) (*this)(i, j) *= v[i];
}

void DMatrix::scale_columns(const DVector& v) {
    require_length(v, columns());
    for (int i = 1; i <= rows(); ++i)
        for (int j = 1; j <= columns(); ++j) (*this)(i, j) *= v[j];
}

// c and o count the elements skipped before the first one used: c = 2, o = 0, n = 3 pairs columns
// 3 to 5 with v[1] to v[3]. Neither range is checked here, and n < 1 gives 0.
double DMatrix::row_dot(int i, int c, const DVector& v, int o, int n) const {
    long double sum = 0;
    for (int k = 1; k <= n; ++k) sum += static_cast<long double>((*this)(i, c + k)) * v[o + k];
    return static_cast<double>(sum);
}

void DMatrix::times_vector(DVector& y, const DVector& x) const { matrix_times(*this, false, y, x, Accumulate::set); }
void DMatrix::add_times_vector(DVector& y, const DVector& x) const {
    matrix_times(*this, false, y, x, Accumulate::add);
}
void DMatrix::sub_times_vector(DVector& y, const DVector& x) const {
    matrix_times(*this, false, y, x, Accumulate::subtract);
}
void DMatrix::transpose_times_vector(DVector& y, const DVector& x) const {
    matrix_times(*this, true, y, x, Accumulate::set);
}
void DMatrix::add_transpose_times_vector(DVector& y, const DVector& x) const {
    matrix_times(*this, true, y, x, Accumulate::add);
}
void DMatrix::sub_transpose_times_vector(DVector& y, const DVector& x) const {
    matrix_times(*this, true, y, x, Accumulate::subtract);
}
void DMatrix::times_nested(DVector2& y, const DVector2& x) const { matrix_times_nested(*this, false, y, x); }
void DMatrix::transpose_times_nested(DVector2& y, const DVector2& x) const {
    matrix_times_nested(*this, true, y, x);
}

int DMatrix::solve2_vector(DVector& x, const DVector& b) const {
    require_length(b, 2);
    // Results go through locals, so a singular system leaves x alone, including its length, and x
    // may be the same vector as b.
    double x1, x2;
    if (!solve2(x1, x2, b[1], b[2])) return 0;
    // Grows a short vector but keeps a longer one; elements after the second stay as they were.
    if (x.length() < 2) x.resize(2, -1);
    x[1] = x1, x[2] = x2;
    return 1;
}

int DMatrix::solve3_vector(DVector& x, const DVector& b) const {
    require_length(b, 3);
    double x1, x2, x3;
    if (!solve3(x1, x2, x3, b[1], b[2], b[3])) return 0;
    if (x.length() < 3) x.resize(3, -1);
    x[1] = x1, x[2] = x2, x[3] = x3;
    return 1;
}

int DMatrix::solve3_point(DPoint3& x, const DPoint3& b) const {
    double x1, x2, x3;
    if (!solve3(x1, x2, x3, b.x, b.y, b.z)) return 0;
    // Stored after the solve has succeeded, so x and b may be the same point.
    x = DPoint3{x1, x2, x3};
    return 1;
}

int DMatrix::solve4(DVector& x, const DVector& b) const {
    require_length(b, 4);
    double x1, x2, x3, x4;
    if (!solve4_values(x1, x2, x3, x4, b[1], b[2], b[3], b[4])) return 0;
    if (x.length() < 4) x.resize(4, -1);
    x[1] = x1, x[2] = x2, x[3] = x3, x[4] = x4;
    return 1;
}

// The points are the equations, not the columns: p1 . x = b.x, p2 . x = b.y and p3 . x = b.z.
int solve3_rows(DPoint3& x, const DPoint3& p1, const DPoint3& p2, const DPoint3& p3, const DPoint3& b) {
    double x1, x2, x3;
    if (!solve3_values(x1, x2, x3, p1.x, p1.y, p1.z, p2.x, p2.y, p2.z, p3.x, p3.y, p3.z, b.x, b.y, b.z)) return 0;
    x = DPoint3{x1, x2, x3};
    return 1;
}

// Forms the cross product of p2 and p3, then its dot product with p1. The sign follows the order
// of the points: the unit vectors along x, y and z give 1, and swapping two of them gives -1.
double det3_points(const DPoint3& p1, const DPoint3& p2, const DPoint3& p3) {
    double cx = p2.y * p3.z - p2.z * p3.y;
    double cy = p2.z * p3.x - p2.x * p3.z;
    double cz = p2.x * p3.y - p2.y * p3.x;
    return p1.x * cx + p1.y * cy + p1.z * cz;
}
