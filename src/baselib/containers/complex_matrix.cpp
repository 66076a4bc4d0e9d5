/*
 * Complex matrix arithmetic: scaling and transposing in place, combining two matrices element by
 * element, and multiplying matrices or vectors. The element-wise sums and quotients pass a lambda
 * to the padding helpers of the base record, while the matrix products share one triple loop that
 * reads its operands through index lambdas, so a transposed operand is only a swap of indices. The
 * vector products likewise funnel into two local helpers with a transpose flag. Results are
 * written while operands are still being read, so the products reject or copy an operand that is
 * also the result.
 */
#include "baselib/containers/complex_matrix.h"

#include <algorithm>
#include <vector>

namespace {

void require(bool condition) {
    if (!condition) rt_uncle("MATRIX DIMENSION ERROR");
}

}  // namespace

void DComplexMatrix::print_element(FILE* file, int, const DComplex& v) { complex_print(v, file, 10); }

// ---- one matrix in place ----

void DComplexMatrix::mul_const(double a, double b) {
    DComplex c{a, b};
    // The loop runs over the flat storage from 0, unlike the (i, j) access elsewhere, which counts
    // from 1.
    for (int k = 0; k < lim(); ++k) storage()[k] = storage()[k] * c;
}

void DComplexMatrix::negate_values() {
    for (int k = 0; k < lim(); ++k) storage()[k] = -storage()[k];
}

// The diagonal is written last because both clearing steps pass over it. With k = 1 and the value
// 1, the rows (1, 2) and (3, 4) become (1, 0) and (0, 4). k must be a valid row and a valid
// column.
void DComplexMatrix::set_unit_row_column(int k, double re, double im) {
    fill_row(k, DComplex{});
    for (int i = 1; i <= rows(); ++i) (*this)(i, k) = DComplex{};
    (*this)(k, k) = DComplex{re, im};
}

// Only pairs above the diagonal are visited, so each is swapped once; starting j at 1 would swap
// every pair back again.
void DComplexMatrix::transpose() {
    require(rows() == columns());
    for (int i = 1; i <= rows(); ++i)
        for (int j = i + 1; j <= columns(); ++j) std::swap((*this)(i, j), (*this)(j, i));
}

void DComplexMatrix::set_transpose(const DComplexMatrix& a) {
    require(a.rows() == a.columns());
    // An aliased operand must take the in-place path, since the copy loop below would overwrite
    // elements it has yet to read.
    if (&a == this) return transpose();
    shape(a.rows(), a.columns());
    for (int i = 1; i <= a.rows(); ++i)
        for (int j = 1; j <= a.columns(); ++j) (*this)(j, i) = a(i, j);
}

// ---- two matrices ----

void DComplexMatrix::add_mat(const DComplexMatrix& a) {
    combine_padded(a, [](DComplex x, DComplex y) { return x + y; }, false);
}

void DComplexMatrix::sub_mat(const DComplexMatrix& a) {
    combine_padded(a, [](DComplex x, DComplex y) { return x - y; }, false);
}

void DComplexMatrix::add_scaled(const DComplexMatrix& a, double re, double im) {
    DComplex c{re, im};
    combine_padded(a, [c](DComplex x, DComplex y) { return x + c * y; }, false);
}

void DComplexMatrix::mul_elements(const DComplexMatrix& a) {
    combine_padded(a, [](DComplex x, DComplex y) { return x * y; }, true);
}

void DComplexMatrix::div_elements(const DComplexMatrix& a) {
    // The quotient is unscaled: for a finite x, a zero y makes both numerators and the divisor
    // zero, so both parts come out NaN.
    combine_padded(a, [](DComplex x, DComplex y) { return x / y; }, true);
}

void DComplexMatrix::set_sum(const DComplexMatrix& a, const DComplexMatrix& b) {
    set_padded(a, b, [](DComplex x, DComplex y) { return x + y; });
}

void DComplexMatrix::set_sum_scaled(const DComplexMatrix& a, const DComplexMatrix& b, double re, double im) {
    DComplex c{re, im};
    set_padded(a, b, [c](DComplex x, DComplex y) { return x + c * y; });
}

void DComplexMatrix::set_elements_product(const DComplexMatrix& a, const DComplexMatrix& b) {
    require(a.rows() == b.columns() && a.columns() == b.rows());
    if (this == &a || this == &b) rt_uncle("MATRIX OVERWRITE");
    shape(a.rows(), b.columns());
    for (int i = 1; i <= rows(); ++i)
        for (int j = 1; j <= columns(); ++j) (*this)(i, j) = a(i, j) * b(i, j);
}

// ---- products ----

// Each element's real and imaginary sums run over the inner index in increasing order.
template <class A, class B>
void DComplexMatrix::product(int rows, int columns, int inner, A a_at, B b_at) {
    // The result is reshaped before any operand is read, so neither accessor may read from this
    // matrix; the callers rule that out first.
    shape(rows, columns);
    for (int i = 1; i <= rows; ++i)
        for (int j = 1; j <= columns; ++j) {
            // The sum starts at zero for each element, so an inner length of 0 yields a zero
            // matrix.
            DComplex sum;
            for (int k = 1; k <= inner; ++k) sum = sum + a_at(i, k) * b_at(k, j);
            (*this)(i, j) = sum;
        }
}

void DComplexMatrix::set_product(const DComplexMatrix& a, const DComplexMatrix& b) {
    require(a.columns() == b.rows());
    if (this == &a || this == &b) rt_uncle("MATRIX OVERWRITE");
    product(a.rows(), b.columns(), a.columns(), [&](int i, int k) { return a(i, k); },
            [&](int k, int j) { return b(k, j); });
}

// The product of A transposed and B: the rows of both are the inner index, so a 2 by 3 A and a 2
// by 4 B give a 3 by 4 result.
void DComplexMatrix::set_product_tn(const DComplexMatrix& a, const DComplexMatrix& b) {
    require(a.rows() == b.rows());
    if (this == &a || this == &b) rt_uncle("MATRIX OVERWRITE");
    product(a.columns(), b.columns(), a.rows(), [&](int i, int k) { return a(k, i); },
            [&](int k, int j) { return b(k, j); });
}

void DComplexMatrix::set_product_nt(const DComplexMatrix& a, const DComplexMatrix& b) {
    require(a.columns() == b.columns() && a.rows() == b.rows());
    if (this == &a || this == &b) rt_uncle("MATRIX OVERWRITE");
    product(a.rows(), b.rows(), a.columns(), [&](int i, int k) { return a(i, k); },
            [&](int k, int j) { return b(j, k); });
}

// A transposed times A, without conjugation, so the diagonal is not a squared norm: a column (1,
// i) gives 1 + i * i = 0. An aliased operand is computed into a temporary and then assigned, where
// the other products raise an error.
void DComplexMatrix::set_gram(const DComplexMatrix& a) {
    if (this == &a) {
        DComplexMatrix t;
        t.set_gram(a);
        assign(t);
        return;
    }
    product(a.columns(), a.columns(), a.rows(), [&](int i, int k) { return a(k, i); },
            [&](int k, int j) { return a(k, j); });
}

// ---- with vectors ----

namespace {

enum class Accumulate { set, add, subtract };

// Gives y the length n while keeping the elements it already had. Added elements are zeroed, so
// the add and subtract modes start from zero there; when y shrinks the loop does not run.
void shape_result(DComplexVector& y, int n) {
    int old = y.length();
    if (old == n) return;
    y.resize(n, n);
    for (int i = old + 1; i <= n; ++i) y[i] = DComplex{};
}

// y (op)= op(M) x, complex sums in double; a y that is x goes through a copy.
void matrix_times(const DComplexMatrix& m, bool transposed, DComplexVector& y, const DComplexVector& x,
                  Accumulate mode) {
    require(x.length() == m.columns());
    // The transposed form needs a square matrix because the loops below take the result length
    // from the rows and the inner length from the columns in both forms.
    if (transposed) require(m.rows() == m.columns());
    // Without the copy, y[1] would be overwritten before row 2 reads x[1]. The call repeats only
    // once, as the copy is a different object from y.
    if (&y == &x) {
        DComplexVector copy;
        copy.assign(x);
        return matrix_times(m, transposed, y, copy, mode);
    }
    int n = m.rows();
    shape_result(y, n);
    for (int i = 1; i <= n; ++i) {
        DComplex sum;
        for (int l = 1; l <= m.columns(); ++l) sum = sum + (transposed ? m(l, i) : m(i, l)) * x[l];
        switch (mode) {
            case Accumulate::set: y[i] = sum; break;
            case Accumulate::add: y[i] = y[i] + sum; break;
            case Accumulate::subtract: y[i] = y[i] - sum; break;
        }
    }
}

// Members of x may have different lengths, and a member too short for position k adds nothing to
// the sum. With lengths 2 and 1, y[1][2] is just the (1, 1) coefficient times x[1][2], and y[2]
// has no second element.
void matrix_times_nested(const DComplexMatrix& m, bool transposed, DComplexVector2& y, const DComplexVector2& x) {
    require(x.length() == m.columns() && m.rows() == m.columns());
    if (&y == &x) {
        DComplexVector2 copy;
        copy.assign(x);
        return matrix_times_nested(m, transposed, y, copy);
    }
    y.resize_like(x);
    int n = m.rows();
    for (int i = 1; i <= n; ++i)
        for (int k = 1; k <= x[i].length(); ++k) {
            DComplex sum;
            for (int l = 1; l <= n; ++l)
                if (k <= x[l].length()) sum = sum + (transposed ? m(l, i) : m(i, l)) * x[l][k];
            y[i][k] = sum;
        }
}

}  // namespace

void DComplexMatrix::scale_rows(const DComplexVector& v) {
    // A longer v is accepted and its extra elements are ignored.
    require(v.length() >= rows());
    for (int i = 1; i <= rows(); ++i)
        for (int j = 1; j <= columns(); ++j) (*this)(i, j) = (*this)(i, j) * v[i];
}

void DComplexMatrix::scale_columns(const DComplexVector& v) {
    require(v.length() >= columns());
    for (int i = 1; i <= rows(); ++i)
        for (int j = 1; j <= columns(); ++j) (*this)(i, j) = (*this)(i, j) * v[j];
}

void DComplexMatrix::times_vector(DComplexVector& y, const DComplexVector& x) const {
    matrix_times(*this, false, y, x, Accumulate::set);
}
void DComplexMatrix::add_times_vector(DComplexVector& y, const DComplexVector& x) const {
    matrix_times(*this, false, y, x, Accumulate::add);
}
void DComplexMatrix::sub_times_vector(DComplexVector& y, const DComplexVector& x) const {
    matrix_times(*this, false, y, x, Accumulate::subtract);
}
void DComplexMatrix::transpose_times_vector(DComplexVector& y, const DComplexVector& x) const {
    matrix_times(*this, true, y, x, Accumulate::set);
}
void DComplexMatrix::add_transpose_times_vector(DComplexVector& y, const DComplexVector& x) const {
    matrix_times(*this, true, y, x, Accumulate::add);
}
void DComplexMatrix::sub_transpose_times_vector(DComplexVector& y, const DComplexVector& x) const {
    matrix_times(*this, true, y, x, Accumulate::subtract);
}
void DComplexMatrix::times_nested(DComplexVector2& y, const DComplexVector2& x) const {
    matrix_times_nested(*this, false, y, x);
}
void DComplexMatrix::transpose_times_nested(DComplexVector2& y, const DComplexVector2& x) const {
    matrix_times_nested(*this, true, y, x);
}
