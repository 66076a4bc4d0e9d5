// DComplexMatrix: the complex member of the matrix families, used by the complex
// eigenvalue solver. Its arithmetic mirrors DMatrix's with complex products and
// quotients; every transpose is the plain one and every inner sum is in double.
#pragma once

#include <cstdio>

#include "baselib/containers/complex_number.h"
#include "baselib/containers/complex_vector.h"
#include "baselib/containers/integer_vectors.h"
#include "baselib/containers/matrix_record.h"

class DComplexMatrix : public MatrixRecord<DComplex, DComplexMatrix> {
public:
    static constexpr MatrixNames kNames = MATRIX_NAMES("DComplexMatrix");
    using MatrixRecord::MatrixRecord;
    using MatrixRecord::fill;
    using MatrixRecord::fill_row;
    using MatrixRecord::set_diag;
    // "(%s,%s)" with 10 significant digits whatever the width; no separator.
    static void print_element(FILE* file, int width, const DComplex& v);

    void fill(double re, double im) { fill(DComplex{re, im}); }
    void fill_row(int i, double re, double im) { fill_row(i, DComplex{re, im}); }
    void set_diag(double off_re, double off_im, double diag_re, double diag_im) {
        set_diag(DComplex{off_re, off_im}, DComplex{diag_re, diag_im});
    }

    // ---- one matrix in place ----

    // Every stored element times a + ib.
    void mul_const(double a, double b);
    void negate_values();
    // Row k and column k zero, then (k, k) = re + i im.
    void set_unit_row_column(int k, double re, double im);
    // In place; square matrices only.
    void transpose();
    // This becomes the transpose of the square matrix A.
    void set_transpose(const DComplexMatrix& a);
    // (i, j) times v[i], and times v[j].
    void scale_rows(const DComplexVector& v);
    void scale_columns(const DComplexVector& v);

    // ---- two matrices: equal shapes in place, else padded to the larger shape ----

    void add_mat(const DComplexMatrix& a);
    void sub_mat(const DComplexMatrix& a);
    // this += (a + ib) A
    void add_scaled(const DComplexMatrix& a, double re, double im);
    void mul_elements(const DComplexMatrix& a);
    void div_elements(const DComplexMatrix& a);
    void set_sum(const DComplexMatrix& a, const DComplexMatrix& b);
    // this = A + (a + ib) B
    void set_sum_scaled(const DComplexMatrix& a, const DComplexMatrix& b, double re, double im);
    void set_elements_product(const DComplexMatrix& a, const DComplexMatrix& b);

    // ---- products ----

    void set_product(const DComplexMatrix& a, const DComplexMatrix& b);
    void set_product_tn(const DComplexMatrix& a, const DComplexMatrix& b);
    void set_product_nt(const DComplexMatrix& a, const DComplexMatrix& b);
    void set_gram(const DComplexMatrix& a);

    // ---- matrix-vector products: y takes I elements when its length differs; x has J;
    // the transposed forms need a square matrix ----

    void times_vector(DComplexVector& y, const DComplexVector& x) const;
    void add_times_vector(DComplexVector& y, const DComplexVector& x) const;
    void sub_times_vector(DComplexVector& y, const DComplexVector& x) const;
    void transpose_times_vector(DComplexVector& y, const DComplexVector& x) const;
    void add_transpose_times_vector(DComplexVector& y, const DComplexVector& x) const;
    void sub_transpose_times_vector(DComplexVector& y, const DComplexVector& x) const;
    // Y(i, k) = sum_l M(i, l) X(l, k), the members of X as rows; Y shaped like X.
    void times_nested(DComplexVector2& y, const DComplexVector2& x) const;
    void transpose_times_nested(DComplexVector2& y, const DComplexVector2& x) const;

private:
    // this = op(A) op(B) with the inner index over inner elements.
    template <class A, class B>
    void product(int rows, int columns, int inner, A a_at, B b_at);
};

// The complex work pool of a thread, next to its real work pool; made empty on the
// thread's first request. Members are destroyed in reverse order.
struct ComplexWorkPool {
    LVector index[3];
    DComplexVector vector[3];
    DComplexMatrix matrix[3];
};

// The calling thread's complex work pool, made on first use.
ComplexWorkPool& complex_work_pool();
// Frees the calling thread's complex work pool (nothing without one).
void release_complex_pool();
