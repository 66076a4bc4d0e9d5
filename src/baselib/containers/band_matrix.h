// DBandMatrix: a band matrix in compact band storage, factored and solved with row
// interchanges (the banded preconditioner of the iterative solvers, and its transpose)
// or without them (the banded interpolation system of the NURBS curves). Column c of
// band row i holds A(i, i - m1 - 1 + c): column m1 + 1 is the diagonal.
//
// Both factorisations keep their specified results on a singular matrix (a zero pivot
// of the pivoted form becomes 1e-20, the unpivoted form divides by it), but they log the
// first zero pivot and hand its row to the caller, so a singular system is never taken
// for a clean solve.
#pragma once

#include <cstdint>

#include "baselib/containers/dense_matrix.h"
#include "baselib/containers/integer_vectors.h"

class DVector;

class DBandMatrix {
public:
    // n rows of width m1 + m2 + 1 (m2 = m1 when the given m2 is negative).
    void create(int n, int m1, int m2);
    // Sets the bandwidths; resizes (a new width reshapes) when n or the width differs.
    void resize(int n, int m1, int m2);
    void resize_like(const DBandMatrix& b);
    // Bandwidths 0 and the band storage released.
    void release();
    // Also the lower factors and the pivots.
    void release_all();
    // Every band row 0 with 1 on its diagonal.
    void set_identity();
    // y = A x; "SIZE MISMATCH" unless x has n elements.
    void times_vector(DVector& y, const DVector& x) const;
    // this = B^T; B must have m1 = m2.
    void transpose(const DBandMatrix& b);

    // Unpivoted Crout factorisation in place (L with its diagonal, U unit upper): 0 for
    // n = 0, else 1. *zero_pivot (when given) gets the first row with L(i, i) = 0, or 0.
    int factor(int* zero_pivot = nullptr);
    // Solves with the unpivoted factors.
    void solve_factored(DVector& x, const DVector& b) const;
    // Band elimination with partial pivoting: the parity +-1.0 (1.0 for n = 0); a zero
    // pivot becomes 1e-20 and its row goes to *zero_pivot (0 when none).
    double factor_pivot(int* zero_pivot = nullptr);
    // x = L^-1 P b with the pivoted factors.
    void forward_solve(DVector& x, const DVector& b) const;
    // x = U^-1 b with the pivoted factors.
    void back_solve(DVector& x, const DVector& b) const;
    // forward_solve (x, b), then back_solve (x, x).
    void solve(DVector& x, const DVector& b) const;

    // Element A(i, j) of the band, j within i - m1 .. i + m2.
    double& at(int i, int j) { return band_(i, j - i + m1_ + 1); }
    double at(int i, int j) const { return band_(i, j - i + m1_ + 1); }
    DMatrix& band() { return band_; }
    const DMatrix& band() const { return band_; }
    const DMatrix& lower_factors() const { return lower_; }
    const LVector& pivots() const { return pivots_; }
    int order() const { return band_.rows(); }
    int m1() const { return m1_; }
    int m2() const { return m2_; }
    int width() const { return w_; }

private:
    void set_widths(int m1, int m2);
    void check_length(const DVector& b) const;

    DMatrix band_;
    uint16_t m1_ = 0;
    uint16_t m2_ = 0;
    uint16_t w_ = 0;
    DMatrix lower_;
    LVector pivots_;
};
