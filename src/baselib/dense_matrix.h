// DMatrix: the dense double matrix, row-major with both indexes from 1. Besides the
// family operations it carries the dense arithmetic of the system (scaling, padded
// sums and element-wise products of matrices of different shapes, four product forms,
// matrix-vector products, submatrices, closed-form 2x2 to 4x4 solves and determinants)
// and the factorisations (Gauss-Jordan, Crout LU, LAPACK LU, Jacobi, generalized
// symmetric eigenpairs). Inner products of the products accumulate in 80-bit extended
// precision and round once.
#pragma once

#include <cstdio>

#include "baselib/matrix_record.h"

class LVector;

class DMatrix : public MatrixRecord<double, DMatrix> {
public:
    static constexpr MatrixNames kNames = MATRIX_NAMES("DMatrix");
    using MatrixRecord::MatrixRecord;
    // " %s" with the value by format_number to width significant digits.
    static void print_element(FILE* file, int digits, double v);

    // ---- one matrix in place ----

    // Every stored element (spare rows included) times x.
    void mul_const(double x);
    void negate_values();
    // abs over the I x J block.
    void abs_values();
    // Row k and column k zero, then (k, k) = value.
    void set_unit_row_column(int k, double value);
    // (i, j) and (j, i) both their mean; square matrices only.
    void symmetrize();
    // In place; square matrices only.
    void transpose();
    // This becomes the transpose of the square matrix A.
    void set_transpose(const DMatrix& a);
    // Sum of squares of the first n elements of row i (n < 1: the whole row).
    double row_norm2(int i, int n) const;
    // x times the product of the diagonal elements.
    double diag_product(double x) const;

    // ---- two matrices: equal shapes in place, else padded to the larger shape ----

    void add_mat(const DMatrix& a);
    void sub_mat(const DMatrix& a);
    void add_scaled(const DMatrix& a, double w);
    // Element-wise product and quotient; 0 wherever either shape does not reach.
    void mul_elements(const DMatrix& a);
    void div_elements(const DMatrix& a);
    // this = A + B, and this = A + w B (A read inside this matrix's former shape).
    void set_sum(const DMatrix& a, const DMatrix& b);
    void set_sum_scaled(const DMatrix& a, const DMatrix& b, double w);
    // this = A o B element by element; A is I x J and B J x I.
    void set_elements_product(const DMatrix& a, const DMatrix& b);

    // ---- products (this matrix receives the result) ----

    // A B, extended sums.
    void set_product(const DMatrix& a, const DMatrix& b);
    // A^T B, extended sums.
    void set_product_tn(const DMatrix& a, const DMatrix& b);
    // A B^T, double sums; A and B of one shape.
    void set_product_nt(const DMatrix& a, const DMatrix& b);
    // A^T A, extended sums.
    void set_gram(const DMatrix& a);
    // A B into this matrix's present shape, which must be A.I x B.J; double sums.
    void set_product_into(const DMatrix& a, const DMatrix& b);

    // ---- submatrices ----

    // (r + i - 1, c + j - 1) = S(i, j); "Submatrix overrun" when S does not fit.
    void set_submatrix(const DMatrix& s, int r, int c);
    void add_submatrix(const DMatrix& s, int r, int c);

    // ---- closed-form small systems (Cramer's rule) on the leading block ----
    // Each returns 0 and leaves its outputs untouched when the determinant is exactly 0.

    int solve2(double& x1, double& x2, double b1, double b2) const;
    int solve2_array(double* x, const double* b) const;
    int solve3(double& x1, double& x2, double& x3, double b1, double b2, double b3) const;
    int solve4_values(double& x1, double& x2, double& x3, double& x4, double b1, double b2, double b3,
                      double b4) const;
    // The determinant of a square matrix; expansion along the first column from order 4.
    double determinant() const;

    // ---- LAPACK LU (row-major) ----

    // LAPACKE_dgetrf in place; the pivots are sized to min(I, J). Returns LAPACK's info.
    int lapack_lu_factor(LVector& pivots);
};

// Closed-form systems given by their rows; 0 when singular (outputs untouched).
int solve2_rows(double* x, const double* r1, const double* r2, const double* b);
// Rows (a, b) and (c, d), right-hand side (e, f).
int solve2_values(double& x, double& y, double a, double b, double c, double d, double e, double f);
int solve3_values(double& x1, double& x2, double& x3, double a11, double a12, double a13, double a21, double a22,
                  double a23, double a31, double a32, double a33, double b1, double b2, double b3);

// Determinants, rows given in order.
inline double det2(double a, double b, double c, double d) { return a * d - b * c; }
double det3(double a11, double a12, double a13, double a21, double a22, double a23, double a31, double a32,
            double a33);
// The sixteen values row by row.
double det4(const double* m);
