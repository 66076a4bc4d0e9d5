// DColMatrix: a square matrix held column by column (column k of A is row k of the
// record, so A(i, k) is storage element (k, i)), factored by Gaussian elimination with
// partial pivoting in column-oriented form. The direct solver of the global system uses
// it when LAPACK is not selected; the column updates of a long step run on the job's
// worker pool in one dispatch (each worker takes a slice of the rows of every column),
// each element computed exactly as on one thread.
#pragma once

#include <atomic>
#include <cstdio>

#include "baselib/containers/dense_matrix.h"

class DVector;
class LVector;
class ServiceThreadVector;

// Column updates longer than this go to the pool (100 at start; the run context resets
// it and the descriptor's MINTHREAD selector sets it).
inline std::atomic<int> minthread{100};

class DColMatrix : public DMatrix {
public:
    using DMatrix::DMatrix;

    // Element (i, k) of the represented matrix A.
    double& entry(int i, int k) { return (*this)(k, i); }
    double entry(int i, int k) const { return (*this)(k, i); }

    // Attaches the worker pool (null: none).
    void set_pool(ServiceThreadVector* pool) { pool_ = pool; }
    ServiceThreadVector* pool() const { return pool_; }
    // Elimination in place; 0, or the index of the last column with a zero pivot. Steps
    // whose column updates are longer than minthread go to the attached pool.
    int factor(LVector& pivots);
    // Solves A x = b in place in b with the factors.
    void solve(DVector& b, const LVector& pivots) const;
    // factor, then solve when it returned 0; returns the factor's result.
    int factor_solve(DVector& b, LVector& pivots);
    // y[k] += a x[k] for k = 1 .. n (arrays indexed from 1); on the pool when it has
    // more than one worker.
    void daxpy(int n, const double* x, double* y, ServiceThreadVector* pool, double a) const;
    // The row i >= k of largest |A(i, k)|, the first of equal ones.
    int pivot_index(int k) const;
    // The table print of A (the storage transposed back).
    void print(FILE* file, const char* title, int digits, int per_line) const;

private:
    ServiceThreadVector* pool_ = nullptr;
};

// y[k] += a x[k] for k = 1 .. n on the calling thread (arrays indexed from 1).
void daxpy_serial(int n, const double* x, double* y, double a);
