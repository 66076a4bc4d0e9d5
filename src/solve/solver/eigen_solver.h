// Eigensol: the eigenvalue runs (MODES > 0). The MODES eigenvalues of smallest
// magnitude of the generalized problem the equations set up, and their modes, are found
// by subspace iteration on an adaptively refined mesh: each pass sweeps the nsub vectors
// of the mode sets ("eigu") once by inverse iteration, projects the operators onto the
// solved block, solves the small dense pencil and replaces the block by the expanded
// modes, until the eigenvalues stop changing; then the modes' spatial error decides
// whether the mesh is refined, as in the steady shell.
//
//     int next = run.force_rgg ? Eigensol::real_eigen(run) : Eigensol::complex_eigen(run);
//
// The real driver solves the reduced pencil in real arithmetic (QZSolver), the complex
// driver in complex arithmetic (LAPACKE_zggev) after pairing the real and imaginary
// part variables of each COMPLEX variable. An eigenvalue whose denominator is 0 is
// infinite: it sorts after every finite one and is never reported as a mode.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "baselib/containers/byte_vectors.h"
#include "baselib/containers/complex_matrix.h"
#include "baselib/containers/complex_vector.h"
#include "baselib/containers/dense_matrix.h"
#include "baselib/containers/dvector.h"
#include "baselib/containers/dvector_nested.h"
#include "baselib/containers/integer_vectors.h"
#include "baselib/numerics/solver_strategy.h"
#include "baselib/numerics/sparse_cg.h"
#include "drawing/plot_style.h"
#include "run/stage_owner.h"

class Evaluator;
class FDrawing;
class PDEData;

// What an eigenvalue run keeps between its passes and grids (run.eigen_state, made by
// the driver). The vectors Y and W are in master order, nsub of length T each.
struct EigenState {
    DVector2 subspace_y;        // the vectors solved in the last sweep, as solved (scaled)
    DVector2 subspace_w;        // A Y, then the expanded modes
    DVector scratch;            // the constraint part of a scatter, not kept
    // Real reduced problem: |lambda| and the type letter ('R', 'P', 'M') of each
    // eigenvalue after sorting.
    DVector emag;
    BVector etype;
    // Complex reduced problem: the pairing of part variables into complex variables and
    // the master rows of each complex variable's real and imaginary part per coefficient.
    int nc = 0;
    LVector re2c, im2c, c2re, c2im;
    LVector2 remap_re, remap_im;
    DComplexVector2 complex_y, complex_x;
    DComplexVector2 za, zb;     // per thread of the job's pool, the caller's first
    // The passes of the last grid and how many infinite eigenvalues the last reduced
    // solve sorted out of the modes.
    int passes = 0;
    int infinite = 0;
    int32_t mode_row = 0;       // the status table's "Mode" row
    // The eigenvalue page when the run has no eigenvalue summary plot, and its style.
    StageOwner<FDrawing> drawing;
    PlotStyle style;
    // The sweep's solves side by side: a solver per thread of the job's pool (the
    // caller's first) with their settings, each mode's right-hand side and solution,
    // and what each mode's solve reported.
    struct ModeSolve {
        int status = 0, count = 0, itlimit = 0;
        double xnorm = 0;
        std::string name;
    };
    std::vector<std::unique_ptr<SparseCG>> mode_solvers;
    std::unique_ptr<SolverStrategy> mode_strategy;
    DVector2 mode_rhs, mode_x;
    std::vector<ModeSolve> mode_results;
};

namespace Eigensol {

// The drivers: the grid loop of passes; both return PDESolved.
int real_eigen(PDEData& run);
int complex_eigen(PDEData& run);
// One inverse-iteration sweep: every mode set m solved from the sources of its current
// vector, Y_m kept as solved and the unscaled solution written back into the set.
void e_solve(PDEData& run, Evaluator& e);
// Whether the sweep's solves may run side by side on the job's threads: an iterative
// solve of one matrix for every mode, with nothing that ties one solve to the order of
// the others (eigen_mode_solves.cpp).
bool solves_side_by_side(const PDEData& run);
// The modes 1..count solved from the right-hand sides in the state's mode_rhs, on the
// job's threads; then, mode by mode in order, take_mode_solution leaves in the system
// what its own solve of mode m would have left (solution, right-hand side, count,
// name, job log line), repeating a failed solve there with its fallback.
void solve_modes(PDEData& run, int count);
void take_mode_solution(PDEData& run, int m);
// The status table of an eigenvalue run.
void eig_status(PDEData& run);
// The run's eigenvalue state, made on first use.
EigenState& state(PDEData& run);

// ---- the real reduced problem ----
// A_r(i, j) = Y_i . A Y_j and B_r(i, j) = Y_i . b_j, b_j the sources of mode set j.
void real_subspace(PDEData& run, DMatrix& a_r, DMatrix& b_r);
// The n eigenpairs of A_r v = lambda B_r v by QZ, ascending by magnitude (infinite ones
// last), each conjugate pair 'P' before 'M'; "RGG failure" when QZ fails.
void real_subeigs(PDEData& run, DComplexVector& evals, DMatrix& v, DMatrix& a_r, DMatrix& b_r, int n);
// The modes X = Y V, unscaled, renormalised and written into the mode sets.
void real_eigexpand(PDEData& run, const DMatrix& v);

// ---- the complex reduced problem ----
// The complex variables and their master rows, once per grid.
void complex_remap(PDEData& run);
// The complex, node-major form of a master-order vector, and back (a missing row
// contributes 0 and receives nothing).
void complex_extract(PDEData& run, DComplexVector& z, const DVector& x);
void complex_scatter(PDEData& run, DVector& x, const DComplexVector& z);
void complex_subspace(PDEData& run, DComplexMatrix& k_r, DComplexMatrix& m_r);
// The n eigenpairs of K_r v = lambda M_r v by LAPACKE_zggev, ascending by magnitude
// (infinite ones last); "ZGGEV failure" when it fails.
void subeigs(PDEData& run, DComplexVector& evals, DComplexMatrix& v, DComplexMatrix& k_r, DComplexMatrix& m_r,
             int n);
void complex_eigexpand(PDEData& run, const DComplexMatrix& v);

// The order of n eigenvalues by magnitude: stable (equal magnitudes keep their order),
// an infinite eigenvalue (flagged) after every finite one. order[k] is the 1-based
// index of the k-th.
void magnitude_order(const DVector& magnitude, const BVector& infinite, int n, LVector& order);

}  // namespace Eigensol
