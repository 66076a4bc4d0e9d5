// DMatrix: the dense double matrix, row-major with both indexes from 1. Besides the
// family operations it carries the dense arithmetic of the system (scaling, padded
// sums and element-wise products of matrices of different shapes, four product forms,
// matrix-vector products, submatrices, closed-form 2x2 to 4x4 solves and determinants)
// and the factorisations (Gauss-Jordan, Crout LU, LAPACK LU, Jacobi, generalized
// symmetric eigenpairs). Inner products of the products accumulate in 80-bit extended
// precision and round once.
#pragma once

#include <cstdio>

#include "baselib/containers/matrix_record.h"

class DVector;
class DVector2;
class LVector;
struct DPoint3;
struct RanTable;
struct WorkPool;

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
    // (i, j) times v[i], and times v[j], over the I x J block.
    void scale_rows(const DVector& v);
    void scale_columns(const DVector& v);
    // Sum over k = 1..n of (i, c + k) v[o + k], extended.
    double row_dot(int i, int c, const DVector& v, int o, int n) const;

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

    // ---- matrix-vector products, extended sums ----
    // y is resized to I when its length differs (new elements start at 0); x has J
    // elements. The transposed forms need a square matrix.

    void times_vector(DVector& y, const DVector& x) const;
    void add_times_vector(DVector& y, const DVector& x) const;
    void sub_times_vector(DVector& y, const DVector& x) const;
    void transpose_times_vector(DVector& y, const DVector& x) const;
    void add_transpose_times_vector(DVector& y, const DVector& x) const;
    void sub_transpose_times_vector(DVector& y, const DVector& x) const;
    // Y(i, k) = sum_l M(i, l) X(l, k) with the members of X as rows; Y is shaped like X.
    void times_nested(DVector2& y, const DVector2& x) const;
    // Y(i, k) = sum_l M(l, i) X(l, k).
    void transpose_times_nested(DVector2& y, const DVector2& x) const;

    // ---- submatrices ----

    // (r + i - 1, c + j - 1) = S(i, j); "Submatrix overrun" when S does not fit.
    void set_submatrix(const DMatrix& s, int r, int c);
    void add_submatrix(const DMatrix& s, int r, int c);

    // ---- closed-form small systems (Cramer's rule) on the leading block ----
    // Each returns 0 and leaves its outputs untouched when the determinant is exactly 0.

    int solve2(double& x1, double& x2, double b1, double b2) const;
    int solve2_array(double* x, const double* b) const;
    // Elements 1-2 (1-3, 1-4) of b into elements 1-2 (1-3, 1-4) of x.
    int solve2_vector(DVector& x, const DVector& b) const;
    int solve3(double& x1, double& x2, double& x3, double b1, double b2, double b3) const;
    int solve3_vector(DVector& x, const DVector& b) const;
    int solve3_point(DPoint3& x, const DPoint3& b) const;
    int solve4(DVector& x, const DVector& b) const;
    int solve4_values(double& x1, double& x2, double& x3, double& x4, double b1, double b2, double b3,
                      double b4) const;
    // The determinant of a square matrix; expansion along the first column from order 4.
    double determinant() const;

    // ---- factorisations (the order n is I, the row stride J) ----

    // Gauss-Jordan inversion with full pivoting, in place: 1, or 0 when singular (the
    // matrix then holds a partial result).
    int invert(WorkPool& pool);
    // Crout LU with implicit partial pivoting, in place: the parity +-1.0, 0.0 for a zero
    // row or n = 0, 1.0 for n < 0. A zero pivot becomes 1e-20; its column goes to
    // *zero_pivot (0 when none) and to the log.
    double lu_factor(DVector& scale, LVector& pivots, int* zero_pivot = nullptr);
    // Solves with the factors of lu_factor; b is left as it was (x may be b).
    void lu_solve(DVector& x, const DVector& b, const LVector& pivots) const;
    // lu_factor, then lu_solve into x: 0 when the factorisation returned 0, else 1.
    int solve(DVector& x, const DVector& b, LVector& pivots, int* zero_pivot = nullptr);
    // LAPACKE_dgetrf in place; the pivots are sized to min(I, J). Returns LAPACK's info.
    int lapack_lu_factor(LVector& pivots);
    // LAPACKE_dgetrs with one right-hand side: the solution replaces b. LAPACK's info.
    int lapack_lu_solve(DVector& b, const LVector& pivots, char transpose) const;
    // Every eigenpair of this symmetric matrix by Jacobi rotations (the upper triangle is
    // destroyed): eigenvalues in d, eigenvectors in the columns of V. The rotation count;
    // "Convergence Failure." after 50 sweeps.
    int jacobi_eigen(DVector& d, DMatrix& v, WorkPool& pool);
    // this = V diag(|lambda|^(-1/2^k)) V^T from the eigenpairs of the symmetric A (A may
    // be this matrix): 1, or 0 on a zero eigenvalue.
    int set_inverse(const DMatrix& a, int k, WorkPool& pool);
    // The dominant eigenvalue by power iteration from x = a u + b (u from the table) or
    // (b, -b, ...) when a is 0; 0 when the iterate vanishes.
    double power_eigen(DVector& x, DVector& y, RanTable& random, double a, double b, double tolerance) const;
    // The eigenpairs of A x = lambda B x for symmetric A and B, eigenvalues ascending by
    // magnitude in d, unit eigenvectors in the columns of this matrix: 1, or 0 when B is
    // not definite or the QL iteration does not converge.
    int gen_eigen(DVector& d, const DMatrix& a, const DMatrix& b);
    // Orders complex eigenvalue pairs by increasing modulus, the eigenvector columns of
    // this matrix alike.
    void sort_eigen_pairs(DVector& re, DVector& im);
};

// Closed-form systems given by their rows; 0 when singular (outputs untouched).
int solve2_rows(double* x, const double* r1, const double* r2, const double* b);
// Rows (a, b) and (c, d), right-hand side (e, f).
int solve2_values(double& x, double& y, double a, double b, double c, double d, double e, double f);
int solve3_values(double& x1, double& x2, double& x3, double a11, double a12, double a13, double a21, double a22,
                  double a23, double a31, double a32, double a33, double b1, double b2, double b3);

// The system with the rows p1, p2, p3; 0 when singular.
int solve3_rows(DPoint3& x, const DPoint3& p1, const DPoint3& p2, const DPoint3& p3, const DPoint3& b);

// Determinants, rows given in order.
inline double det2(double a, double b, double c, double d) { return a * d - b * c; }
double det3(double a11, double a12, double a13, double a21, double a22, double a23, double a31, double a32,
            double a33);
// The sixteen values row by row.
double det4(const double* m);
// p1 . (p2 x p3): the determinant with the points as rows.
double det3_points(const DPoint3& p1, const DPoint3& p2, const DPoint3& p3);
