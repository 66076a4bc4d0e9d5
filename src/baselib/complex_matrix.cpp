/*
 * Does arithmetic on dense complex matrices and stores each result in the matrix it is called on.
 * Whole-matrix passes walk storage() from 0 to lim() - 1, while element access by (row, column)
 * counts from 1. The padded sums and quotients hand a small function to combine_padded or
 * set_padded, and the matrix products share one triple loop that reads its operands through
 * accessor functions, so a transposed operand needs no copy. That loop writes while it still
 * reads, so a result must not be one of its operands. Nothing here conjugates: a transpose only
 * swaps indices.
 */
#include "baselib/complex_matrix.h"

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
    for (int k = 0; k < lim(); ++k) storage()[k] = storage()[k] * c;
}

void DComplexMatrix::negate_values() {
    for (int k = 0; k < lim(); ++k) storage()[k] = -storage()[k];
}

void DComplexMatrix::set_unit_row_column(int k, double re, double im) {
    // Row k and column k are cleared first and the diagonal is set last, because both passes also
    // zero element (k, k). With k = 2 in a 3 by 3 matrix, five elements change and the other four
    // stay.
    fill_row(k, DComplex{});
    for (int i = 1; i <= rows(); ++i) (*this)(i, k) = DComplex{};
    (*this)(k, k) = DComplex{re, im};
}

void DComplexMatrix::transpose() {
    require(rows() == columns());
    // Only pairs above the diagonal are visited. Starting j at 1 would swap each pair twice and
    // leave the matrix as it was.
    for (int i = 1; i <= rows(); ++i)
        for (int j = i + 1; j <= columns(); ++j) std::swap((*this)(i, j), (*this)(j, i));
}

void DComplexMatrix::set_transpose(const DComplexMatrix& a) {
    require(a.rows() == a.columns());
    // The matrix itself goes to the in-place form, since the copy loop would overwrite elements it
    // has yet to read. As a is square, its own shape is also the transposed one.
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
    // Shaping comes before any operand is read, so a_at and b_at must read from other matrices.
    shape(rows, columns);
    for (int i = 1; i <= rows; ++i)
        for (int j = 1; j <= columns; ++j) {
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

// Swapping the indices in the first accessor gives the transpose of a times b: a 3 by 2 and b 3 by
// 4 give a 2 by 4 result with an inner length of 3.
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

void DComplexMatrix::set_gram(const DComplexMatrix& a) {
    // When a is this matrix, the product is built in a temporary and then assigned, so a stays
    // readable throughout. The other products refuse this case.
    if (this == &a) {
        DComplexMatrix t;
        t.set_gram(a);
        assign(t);
        return;
    }
    product(a.columns(), a.columns(), a.rows(), [&](int i, int k) { return a(k, i); },
            [&](int k, int j) { return a(k, j); });
}
