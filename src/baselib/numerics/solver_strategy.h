// SolverStrategy: the settings record a caller fills in and hands to the iterative
// solver (SparseCG::set_strategy): the Krylov method and the preconditioner, the
// tolerances and the iteration limit, and the shared resources the solver may use (a
// pool of work vectors, the worker pool, a random generator). The global systems, the
// FIT systems and the spline interpolation each keep one. It also carries settings of
// the caller's direct solver (direct, directlimit, lublocksize, MKL), which the
// iterative solver does not read. Callers name those settings after their selectors:
// MKL is the LAPACK switch, directlimit DIRECT_LIMIT and spare DIRECT_BLIMIT; a switch
// for constraint rows is the caller's own and not kept here.
//
// The method and preconditioner numbers and their names are the one table of both the
// record and the solver; the process-wide solver settings live here too.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "baselib/runtime/bstring_vector.h"

class DVectorPool;
class ServiceThreadVector;
struct RanTable;

// Krylov method numbers. Keep in step with the names in solver_strategy.cpp.
struct KrylovMethod {
    enum : int32_t {
        Orthomin = 0,     // conjugate gradients, split preconditioning; needs a symmetric matrix
        Lanczos = 1,      // biconjugate gradients, left preconditioning
        Lanczos2 = 2,     // two-sided Lanczos with normalised Lanczos vectors
        Vandenberg = 3,   // conjugate gradients on the normal equations
        BiCGstab = 4,     // right preconditioning
        QMRCGstab = 5,    // right preconditioning
        FGMRes = 6,       // named only: no iteration exists for it
        Undef = 7,        // the solver chooses
    };
};

// Preconditioner numbers. Keep in step with the names in solver_strategy.cpp.
struct Preconditioner {
    enum : int32_t {
        No = 0,
        DInv = 1,       // diagonal (Jacobi type) scaling
        AtA = 2,        // scaling by the reciprocal column norms
        BInv = 3,       // inverted diagonal blocks
        ILU = 4,        // incomplete Cholesky (symmetric) or incomplete LU
        BLU = 5,        // banded LU of the band of width `bandwidth`
        BlockInv = 6,   // LU-factored diagonal blocks
        Undef = 7,      // the solver chooses
    };
};

// "Orthomin" .. "Undef"; "Unknown" outside 0..7.
const char* method_name(int method);
// "No" .. "Undef"; "Unknown" outside 0..7.
const char* precon_name(int precon);
// Only Orthomin needs a symmetric matrix.
bool method_needs_symmetric(int method);

// Process-wide settings of the iterative solver.
namespace solver_settings {
// The method for nonsymmetric systems when the strategy leaves it open or asks for one
// that needs a symmetric matrix; the DEFAULT_ selectors of a descriptor set it.
inline std::atomic<int> default_nonsymmetric_method{KrylovMethod::Lanczos};
// The debug switches SPARSECG (a trace line per iteration) and TIMING.
inline std::atomic<bool> cg_trace{false};
inline std::atomic<bool> timing{false};
// The iteration count of the last solve, written at the end of every solve.
inline std::atomic<int> last_iteration_count{0};
}  // namespace solver_settings

struct SolverStrategy {
    // Every default below; a null bv selects a process-wide holder of no pool (serial
    // operation).
    SolverStrategy(DVectorPool* work, ServiceThreadVector** bv, RanTable* randgen);
    SolverStrategy(const SolverStrategy&) = delete;
    SolverStrategy& operator=(const SolverStrategy&) = delete;

    void set_limits(int itlimit, double relerr, double abserr);
    void set_vnames(const BStringVector& names);
    // "STRATEGY %s %p", the settings on three lines, then the names.
    void print(FILE* file, const char* title) const;

    int32_t Method = KrylovMethod::Undef;
    int32_t Precon = Preconditioner::Undef;
    int32_t RT = 0;               // shadow residual: 0 the initial residual, 1 random, 2 ones
    double Relerr = 1e-6;         // relative tolerance
    double Abserr = 0;            // absolute tolerance
    double Rabort = 1e16;         // divergence: the residual average above Rabort times its minimum
    int32_t Itlimit = 1000;
    int32_t bandwidth = 0;        // of the banded LU preconditioner
    int32_t lublocksize = 0;      // the caller's direct solver
    bool direct = false;          // the caller's direct solver: solve directly
    bool MKL = true;              // the caller's direct solver
    int32_t directlimit = 20000;  // the size up to which the caller solves directly
    int32_t spare = 50;           // kept for the caller
    RanTable* randgen = nullptr;  // source of the random shadow residual
    DVectorPool* Work = nullptr;  // pool of the solver's work vectors
    ServiceThreadVector** Bv = nullptr;   // the place holding the worker pool (null pool: serial)
    BStringVector Vnames;         // names of the unknowns, for reports
};
