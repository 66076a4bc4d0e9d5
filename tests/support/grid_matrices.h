// The 5-point stencil matrices of square grids that the factorisation and solver tests
// share: the Laplacian, and convection-diffusion with central differences.
#pragma once

#include <vector>

#include "support/sparse_matrices.h"

namespace sparse_test {

// The 5-point stencil of an n x n grid numbered row by row: `centre` on the diagonal,
// -1 -/+ skew to the west/east neighbours and -1 -/+ skew / 2 to the south/north ones
// (skew 0: symmetric).
inline void grid_matrix(SparseMatrix& a, int n, double centre, double skew) {
    std::vector<Row> rows;
    rows.reserve(static_cast<size_t>(n) * n);
    for (int gy = 0; gy < n; ++gy)
        for (int gx = 0; gx < n; ++gx) {
            const int i = gy * n + gx + 1;
            Row r;
            if (gy > 0) r.push_back({i - n, -1 - skew / 2});
            if (gx > 0) r.push_back({i - 1, -1 - skew});
            r.push_back({i, centre});
            if (gx < n - 1) r.push_back({i + 1, -1 + skew});
            if (gy < n - 1) r.push_back({i + n, -1 + skew / 2});
            rows.push_back(r);
        }
    set_rows(a, n * n, rows);
}

}  // namespace sparse_test
