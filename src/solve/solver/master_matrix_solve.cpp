// MasterMatrix: the condensation of the B block and the solution of the system, dense
// or iterative, with the FALLBACK retry.
#include <cmath>

#include "baselib/runtime/report_flags.h"
#include "baselib/runtime/run_clock.h"
#include "baselib/runtime/trace_stack.h"
#include "solve/solver/master_matrix.h"

namespace {

void timing_line(FILE* log, const char* format, int64_t start) {
    if (log && report_flags::timing()) std::fprintf(log, format, static_cast<int>(clock_ms() - start));
}

// The first row of d without a nonzero element; 0 when every row has one.
int first_zero_row(const DMatrix& d) {
    for (int i = 1; i <= d.rows(); ++i) {
        bool zero = true;
        for (int j = 1; j <= d.columns() && zero; ++j) zero = d(i, j) == 0;
        if (zero) return i;
    }
    return 0;
}

bool all_finite(const DVector& v, int n) {
    for (int i = 1; i <= n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

bool is_built(int precon) { return precon >= Preconditioner::No && precon <= Preconditioner::BlockInv; }

}  // namespace

// ---- condensation ----

void MasterMatrix::reduce(bool symmetrize) {
    TRACE_OWNED("MasterMatrix::reduce", thread_index);
    const int64_t start = clock_ms();
    FILE* log = job_log();
    auto interior_symmetric = [this] {
        return n_i == 0 || matrix.check_symmetry(1, n_i, kSymmetryTolerance, solve_pool_) == 1;
    };
    const bool c = interior_symmetric();
    nonsymmetric_copy = false;
    system_changed = true;
    bool d = c;
    reduced = c && !bi_coupled && !full_b_matrix && n_b >= 1 && n_g == 0 && n_k == 0;
    if (reduced) {
        matrix.extract_block(ib, 1, n_i + 1, n_i, n_b);
        timing_line(log, "Timing: extract IB %d\n", start);
        matrix.extract_block(bb, n_i + 1, n_i + 1, n_b, n_b);
        timing_line(log, "Timing: extract BB %d\n", start);
        b_strategy_ = std::make_unique<SolverStrategy>(strategy_->Work, strategy_->Bv, strategy_->randgen);
        b_solver.set_strategy(*b_strategy_);
        b_solver.set_matrix(&bb, "BBmx");
        b_solver.test_symmetry();
        for (int r = n_i + 1; r <= n_m; ++r) matrix.set_unit_row(r, 1);
        timing_line(log, "Timing: clear rowcol %d\n", start);
        // The row norms no longer hold the cut-out entries.
        d = interior_symmetric();
        if (!d && symmetrize) {
            nonsymmetric.copy_rows(matrix, 0, 0);
            nonsymmetric_copy = true;
            d = c;
        }
    } else if (n_g > 0 || full_b_matrix) {
        d = c && matrix.check_symmetry(1, n_m + n_g, kSymmetryTolerance, solve_pool_) == 1;
    }
    symmetric = d;
}

// Boundary values that the B block's solver did not accept would move every value
// condition: its failures and unaccepted stops fall back on the dense solution where
// that fits.
int MasterMatrix::solve_b_block(DVector& b_values) {
    if (n_b < direct_blimit) return solve_direct(bb, b_values, rhs_b, n_i);
    const int status = b_solver.cg(b_values, rhs_b);
    if (status == SolverStatus::Ok || n_b > direct_limit) return status;
    return solve_direct(bb, b_values, rhs_b, n_i);
}

int MasterMatrix::reduce_rhs() {
    TRACE_OWNED("MasterMatrix::reduce_rhs", thread_index);
    if (n_b == 0 || !reduced) return 0;
    const int status = solve_b_block(b_values_);
    if (status < 0) {
        ++b_solve_failures;
        return status;
    }
    ib.multiply(product, b_values_);
    for (int i = 1; i <= n_i; ++i) rhs_i[i] -= product[i];
    for (int k = 1; k <= n_b; ++k) rhs_b[k] = b_values_[k];
    return status;
}

// ---- solution ----

int MasterMatrix::solve(bool dump, int print_digits) {
    TRACE_OWNED("MasterMatrix::solve", thread_index);
    matrix.set_digits(print_digits);
    FILE* log = job_log();
    if (dump && log) {
        print_matrix(log, "Matrix", "**");
        print_rhs(log, "RHS", '*');
    }
    if (n_t == 0) return 0;
    if (show_modes_flag || show_condition_flag) {
        SolveWorkspace workspace;
        if (show_modes_flag) show_modes(workspace, "Primary", false);
        if (show_condition_flag) show_condition(workspace, "Primary", false);
        workspace.release();
    }
    bool dense_path = n_t < direct_blimit;
    if (direct) {
        if (log) std::fprintf(log, "Solve Direct size=%d Limit=%d\n", n_t, direct_limit);
        // Beyond the limit the T x T expansion may not fit: the iterative solver takes it,
        // in a silent run too.
        dense_path = n_t <= direct_limit;
        if (!dense_path && !limit_warned) {
            limit_warned = true;
            confirm("Problem size exceeds DIRECT_LIMIT. Using iterative solver.");
        }
    }
    if (!dense_path) return solve_iterative();
    solve_name.assign_text("Direct", 0);
    solve_count = 0;
    const int status = solve_direct(matrix, solution, rhs, 0);
    // A dense solution of a nearly singular system can overflow without a zero pivot:
    // it fails like an iterative one whose norms overflowed.
    if (status == 0 && !all_finite(solution, n_t)) return SolverStatus::NotFinite;
    return status;
}

int MasterMatrix::solve_iterative() {
    solution.fill(0);
    if (system_changed) set_up_solver(*strategy_, strategy_->Precon != Preconditioner::BlockInv);
    int status = run_solver();
    if (status < 0 && fallback && status != SolverStatus::Interrupt) status = fallback_retry(status);
    if (show_modes_flag || show_condition_flag) {
        SolveWorkspace workspace;
        if (show_modes_flag) show_modes(workspace, "Preconditioned", true);
        if (show_condition_flag) show_condition(workspace, "Preconditioned", true);
        workspace.release();
    }
    return status;
}

// The block preconditioners take the node blocks, or for BlockInv the merged ones; the
// constraint rows come after k_offset.
void MasterMatrix::prepare_solver(SparseCG& s, const SolverStrategy& strategy, bool node_lists) const {
    s.set_strategy(strategy);
    const int ic_limit = n_k > 0 ? k_offset : 0;
    if (node_lists)
        s.set_blocks(g_block, k_block, ic_limit, node_blocks);
    else
        s.set_blocks(merged_g_block, merged_k_block, ic_limit, merged_blocks);
    // The constraint multipliers stay out of the solution norm.
    s.set_norm_length(k_offset);
}

void MasterMatrix::record_solve(const char* name, int count, int itlimit, int status, double xnorm) {
    solve_name.assign_text(name, 0);
    solve_count = count;
    last_xnorm = xnorm;
    if (FILE* log = job_log())
        std::fprintf(log, "CG it=%d itlimit=%d Flag=%s Xnorm=%g\n", count, itlimit, SparseCG::flag_name(status), xnorm);
}

void MasterMatrix::set_up_solver(const SolverStrategy& strategy, bool node_lists) {
    prepare_solver(solver, strategy, node_lists);
    system_changed = false;
}

int MasterMatrix::run_solver() {
    // The constraint multipliers stay out of the solution norm.
    solver.set_norm_length(k_offset);
    const int status = solver.cg(solution, rhs);
    record_solve(solver.name(), solver.count(), solver.itlimit(), status, solver.xnorm());
    return status;
}

// A failed Lanczos solution is tried again by Vandenberg with four times the limit;
// whatever still fails leaves the preconditioned right-hand side as the solution.
int MasterMatrix::fallback_retry(int status) {
    const int method = solver.method();
    if (method == KrylovMethod::Lanczos || method == KrylovMethod::Lanczos2) {
        const SolverStrategy& run = *strategy_;
        retry_strategy_ = std::make_unique<SolverStrategy>(run.Work, run.Bv, run.randgen);
        SolverStrategy& retry = *retry_strategy_;
        retry.Method = KrylovMethod::Vandenberg;
        // Vandenberg cannot run on the factored blocks; it takes the inverted ones.
        retry.Precon = run.Precon == Preconditioner::BlockInv ? Preconditioner::BInv : run.Precon;
        retry.RT = run.RT;
        retry.Relerr = run.Relerr;
        retry.Abserr = run.Abserr;
        retry.Rabort = run.Rabort;
        retry.Itlimit = 4 * run.Itlimit;
        retry.bandwidth = run.bandwidth;
        set_up_solver(retry, true);
        // The next solve goes back to the run's own settings.
        system_changed = true;
        solution.fill(0);
        status = run_solver();
    }
    const bool built = status != SolverStatus::BadInitialization && status != SolverStatus::BadLength;
    if (status < 0 && status != SolverStatus::Interrupt && built && is_built(solver.precon()))
        solver.apply_precon(solution, nullptr, rhs);
    return status;
}

int MasterMatrix::solve_direct(SparseMatrix& system, DVector& x, const DVector& b, int first_row) {
    TRACE_OWNED("MasterMatrix::solve_direct", thread_index);
    FILE* log = job_log();
    const int n = system.nrow();
    const int handle = system.progress_start("Solve Direct", n);
    const int64_t start = clock_ms();
    system.to_dense_rows(dense, 0);
    timing_line(log, "Timing: Explode Tmx time=%d ms\n", start);
    x.resize(n);
    for (int i = 1; i <= n; ++i) x[i] = b[i];
    const int64_t solving = clock_ms();
    int singular_row = 0, result = 0;
    if (use_lapack) {
        int info = dense.lapack_lu_factor(pivots);
        if (info == 0) info = dense.lapack_lu_solve(x, pivots, 'N');
        if (info != 0) {
            if (log) {
                std::fprintf(log, "DGESV RETURNS %d\n", info);
                if (report_flags::flush()) std::fflush(log);
            }
            if (info > 0) singular_row = info;
            result = -3;
        }
    } else {
        DVector row_scales;
        int zero_pivot = 0;
        const double parity = dense.lu_factor(row_scales, pivots, &zero_pivot);
        if (parity == 0 || zero_pivot > 0) {
            singular_row = zero_pivot > 0 ? zero_pivot : first_zero_row(dense);
            result = -3;
        } else {
            dense.lu_solve(x, x, pivots);
        }
    }
    timing_line(log, "Timing: Solve Direct Tmx time=%d ms\n", solving);
    system.progress_start_default(handle);
    if (singular_row > 0) singular_trap(first_row + singular_row);
    return result;
}
