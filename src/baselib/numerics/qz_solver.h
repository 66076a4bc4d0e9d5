// QZSolver: all eigenvalues, and on request all eigenvectors, of the dense real
// generalized problem A x = lambda B x, by the QZ algorithm of Moler and Stewart:
// reduce (A upper Hessenberg, B upper triangular), iterate (A quasi-triangular by
// implicit double-shift QZ steps), eigenvalues (the 2x2 blocks split, the diagonal
// pairs read), then the eigenvectors of the triangular pair by back-substitution,
// carried back by the accumulated right transformations. The eigenvalue solver of a
// run hands it the small dense pair of each subspace pass.
//
// Eigenvalue j is (alfr[j] + i alfi[j]) / beta[j]; beta[j] = 0 marks an infinite one. A
// complex pair fills two consecutive entries (alfi of opposite signs), and columns j and
// j + 1 of Z hold the real and imaginary parts of the vector of eigenvalue j. A and B
// are overwritten; after iterate, B(n, 1) holds the tolerance epsb the later steps read.
#pragma once

#include <cstdint>

#include "baselib/containers/dense_matrix.h"
#include "baselib/containers/dvector.h"

class QZSolver {
public:
    // The tolerance factor of every solve (no caller tolerance) and the iteration budget.
    static constexpr double kEpsilon = 2.220446049250313e-16;
    static constexpr int kStepsPerOrder = 30;   // QZ steps for the whole reduction: 30 n

    // The whole computation; error receives 0, or the index of the eigenvalue that had
    // not converged when the budget ran out (no vectors are computed then).
    static void solve(DMatrix& a, DMatrix& b, DVector& alfr, DVector& alfi, DVector& beta, bool vectors, DMatrix& z,
                      int32_t* error);
    // Hessenberg-triangular reduction; with vectors Z starts as the identity and
    // accumulates the right transformations.
    static void reduce(DMatrix& a, DMatrix& b, bool vectors, DMatrix& z);
    // QZ steps until A is quasi-triangular; sets the error index.
    static void iterate(DMatrix& a, DMatrix& b, bool vectors, DMatrix& z, int32_t* error);
    // Splits the 2x2 blocks of real pairs and gives the eigenvalues.
    static void eigenvalues(DMatrix& a, DMatrix& b, DVector& alfr, DVector& alfi, DVector& beta, bool vectors,
                            DMatrix& z);
    // The eigenvectors of the triangular pair, transformed by Z into Z's columns and
    // normalised (largest component magnitude, or largest complex modulus, 1).
    static void vectors(DMatrix& a, DMatrix& b, const DVector& alfr, const DVector& alfi, const DVector& beta,
                        DMatrix& z);
};
