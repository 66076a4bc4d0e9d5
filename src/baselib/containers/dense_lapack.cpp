// The LAPACK paths of DMatrix: row-major LU factors and solves through LAPACKE.
#include <lapacke.h>

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "baselib/containers/dense_matrix.h"
#include "baselib/containers/dvector.h"
#include "baselib/containers/integer_vectors.h"
#include "baselib/containers/lapack_threads.h"

// LVector elements are passed straight to LAPACKE as the pivot array, so a LAPACK built with
// 64-bit integers must fail here rather than write past 32-bit slots.
static_assert(std::is_same_v<lapack_int, int32_t>, "LAPACK pivots are held in an LVector");

int DMatrix::lapack_lu_factor(LVector& pivots) {
    int n = std::min(rows(), columns());
    if (pivots.length() != n) pivots.resize(n, 0);
    // An empty matrix returns before &pivots[1] is formed, since that element would not exist.
    if (n <= 0) return 0;
    use_single_lapack_thread();
    return LAPACKE_dgetrf(LAPACK_ROW_MAJOR, rows(), columns(), storage(), columns(), &pivots[1]);
}

int DMatrix::lapack_lu_solve(DVector& b, const LVector& pivots, char transpose) const {
    int n = rows();
    if (n <= 0) return 0;
    if (b.length() < n || pivots.length() < n) rt_uncle("MATRIX DIMENSION ERROR");
    use_single_lapack_thread();
    // The matrix's columns() serves as the row stride, matching the row-major layout the factors
    // were written in.
    return LAPACKE_dgetrs(LAPACK_ROW_MAJOR, transpose, n, 1, storage(), columns(), &pivots[1], &b[1], 1);
}
