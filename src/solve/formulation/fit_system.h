// FitSystem: the least-squares system of a FIT projection, the mass matrix (with the
// smoothing terms of a weighted fit) over the coefficients of one region, and the two
// maps between its rows and the mesh's coefficients. Fit::fit_matrix fills it and
// Fit::fit solves it for one right-hand side after another.
#pragma once

#include "baselib/containers/integer_vectors.h"
#include "baselib/numerics/sparse_matrix.h"

struct FitSystem {
    SparseMatrix matrix;
    LVector coefficients;   // row i fits mesh coefficient coefficients[i]
    LVector rows;           // mesh coefficient k is row rows[k], 0 outside the region
};
