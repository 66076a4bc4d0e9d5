// The Jacobian of a variable whose coefficients carry images tied to them (periodic
// pairs, the variables without a jump across a contact), checked against finite
// differences of the residual. A Newton step moves each image with its coefficient, so
// the check moves them together: the residual then changes as the sum of the moved
// columns of the matrix says, in every row.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "run/pde_data.h"
#include "solve/solver/master_matrix.h"
#include "solve/solver/solution_set.h"

namespace tied_columns {

// The largest magnitude in the matrix, the scale of the comparison.
inline double largest_entry(const MasterMatrix& mm) {
    double largest = 0;
    for (int r = 1; r <= mm.n_t; ++r)
        for (int c = 1; c <= mm.n_t; ++c) largest = std::max(largest, std::fabs(mm.matrix.get(r, c)));
    return largest;
}

// Every coefficient k of variable v that has a row and is no image moves by eps = 1e-7
// times the variable's range together with its images tied[k]; (base - rows(moved)) / eps
// must match the sum of their columns to 1e-6 of the largest entry. base is rows(run) at
// the values of the matrix; rows assembles every row of the residual at the set's values.
inline void expect_tied_columns(PDEData& run, int v, const std::vector<std::vector<int>>& tied,
                                const std::vector<double>& base, std::vector<double> (*rows)(PDEData&)) {
    const MasterMatrix& mm = *run.master_matrix;
    DVector& u = run.uset->values[v];
    std::vector<bool> image(static_cast<size_t>(u.length()) + 1);
    for (const std::vector<int>& images : tied)
        for (int i : images) image[static_cast<size_t>(i)] = true;
    const double largest = largest_entry(mm);
    const double eps = 1e-7 * run.urange[v];
    for (int k = 1; k <= u.length(); ++k) {
        if (image[static_cast<size_t>(k)] || mm.row_map[v][k] == 0) continue;
        std::vector<int> together = tied[static_cast<size_t>(k)];
        together.push_back(k);
        for (int i : together) u[i] += eps;
        const std::vector<double> moved = rows(run);
        for (int i : together) u[i] -= eps;
        for (int r = 1; r <= mm.n_t; ++r) {
            double column = 0;
            for (int i : together) column += mm.row_map[v][i] ? mm.matrix.get(r, mm.row_map[v][i]) : 0;
            const double difference = (base[static_cast<size_t>(r - 1)] - moved[static_cast<size_t>(r - 1)]) / eps;
            ASSERT_NEAR(column, difference, 1e-6 * largest) << "row " << r << " variable " << v << " coefficient " << k;
        }
    }
}

}  // namespace tied_columns
