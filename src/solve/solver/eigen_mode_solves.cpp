// The solves of an inverse-iteration sweep side by side. Every mode set's solve has the
// same matrix and a right-hand side of its own, so once the sweep's right-hand sides are
// built (one after another, each residual on the job's workers), the solves are shared
// out to the job's threads, one solve each at a time, and each thread keeps a solver of
// its own. The solvers read one incomplete factor and one copy of the matrix, built by
// the caller's solver before the solves start and kept by the matrix's stamp from pass
// to pass (as the system's solver keeps its own); a preconditioner of another kind is
// built by each solver for itself. A solve run on one thread gives what
// the system's solver gives on its pool, bit for bit: the same method, preconditioner,
// tolerances, block lists and norm length, iterations summed in the same order. What
// the system's solve leaves (its job log line, count, name and solution) is set mode by
// mode afterwards, in the order of the modes.
//
// A solve that fails goes through the system's own solve again, which repeats it and
// then tries its FALLBACK; the sweep's other settings that the side-by-side solves do
// not take (a direct solution, matrix displays, the random shadow residual drawn from
// the run's generator, the per-iteration trace, a matrix rebuilt for every mode) keep
// the sweep on the system's own solve.
#include <memory>

#include "baselib/numerics/solver_strategy.h"
#include "baselib/numerics/sparse_cg.h"
#include "baselib/runtime/service_threads.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "solve/solver/eigen_solver.h"
#include "solve/solver/master_matrix.h"
#include "solve/solver/solution_set.h"

namespace {

constexpr int kRandomShadow = 1;   // SolverStrategy::RT: a random shadow residual

ServiceThreadVector* job_pool(const PDEData& run) { return run.job_thread ? run.job_thread->pool.get() : nullptr; }

// The settings the system's solver takes from the run's strategy, with no pool and
// no shared work vectors: each solver runs on one thread and keeps its vectors.
void copy_settings(SolverStrategy& to, const SolverStrategy& from) {
    to.Method = from.Method;
    to.Precon = from.Precon;
    to.RT = from.RT;
    to.Relerr = from.Relerr;
    to.Abserr = from.Abserr;
    to.Rabort = from.Rabort;
    to.Itlimit = from.Itlimit;
    to.bandwidth = from.bandwidth;
}

// One solver per thread of the pool (the caller first), set up as the system sets up
// its own. The caller's builds the preconditioner (or keeps the one it built while the
// matrix is unchanged) and the others solve with it where they can, each building its
// own where they cannot.
void set_up_solvers(PDEData& run, EigenState& s, int threads) {
    MasterMatrix& mm = *run.master_matrix;
    if (!s.mode_strategy) s.mode_strategy = std::make_unique<SolverStrategy>(nullptr, nullptr, nullptr);
    SolverStrategy& strategy = *s.mode_strategy;
    copy_settings(strategy, run.strategy);
    while (static_cast<int>(s.mode_solvers.size()) < threads) s.mode_solvers.push_back(std::make_unique<SparseCG>());
    const bool node_lists = strategy.Precon != Preconditioner::BlockInv;
    for (int k = 0; k < threads; ++k) {
        SparseCG& solver = *s.mode_solvers[static_cast<size_t>(k)];
        solver.set_matrix(&mm.matrix, "Tmx");
        mm.prepare_solver(solver, strategy, node_lists);
    }
    SparseCG& owner = *s.mode_solvers[0];
    if (!owner.prepare_shared()) return;
    for (int k = 1; k < threads; ++k) s.mode_solvers[static_cast<size_t>(k)]->share_from(owner);
}

// Item m of the shared service: mode m solved by the thread's own solver.
void solve_one_mode(void* data, int first, int last, int worker, int) {
    EigenState& s = *static_cast<EigenState*>(data);
    SparseCG& solver = *s.mode_solvers[static_cast<size_t>(worker)];
    for (int m = first; m <= last; ++m) {
        EigenState::ModeSolve& result = s.mode_results[static_cast<size_t>(m - 1)];
        result.status = solver.cg(s.mode_x[m], s.mode_rhs[m]);
        result.count = solver.count();
        result.itlimit = solver.itlimit();
        result.xnorm = solver.xnorm();
        result.name = solver.name();
    }
}

}  // namespace

namespace Eigensol {

bool solves_side_by_side(const PDEData& run) {
    const ServiceThreadVector* pool = job_pool(run);
    const MasterMatrix& mm = *run.master_matrix;
    return pool && pool->worker_count() >= 1 && run.eigu->count() >= 2 && !run.nonlinear && !mm.direct &&
           mm.n_t > 0 && mm.n_t >= mm.direct_blimit && !mm.show_modes_flag && !mm.show_condition_flag &&
           run.strategy.RT != kRandomShadow && !solver_settings::cg_trace;
}

void solve_modes(PDEData& run, int count) {
    EigenState& s = state(run);
    MasterMatrix& mm = *run.master_matrix;
    ServiceThreadVector& pool = *job_pool(run);
    set_up_solvers(run, s, pool.worker_count() + 1);
    s.mode_results.assign(static_cast<size_t>(count), EigenState::ModeSolve{});
    s.mode_x.Resize(count, 0);
    // The stamp is drawn here, on one thread, before the solvers read it on several.
    mm.matrix.stamp();
    pool.shared_service(solve_one_mode, &s, count, "eigensolve");
}

void take_mode_solution(PDEData& run, int m) {
    EigenState& s = state(run);
    MasterMatrix& mm = *run.master_matrix;
    const EigenState::ModeSolve& result = s.mode_results[static_cast<size_t>(m - 1)];
    if (result.status < 0) {
        // The system's own solve repeats this one, logs it and tries its fallback.
        mm.rhs.assign(s.mode_rhs[m]);
        mm.solve(false, run.print_digits);
        return;
    }
    mm.rhs.assign(s.mode_rhs[m]);
    mm.solution.assign(s.mode_x[m]);
    mm.record_solve(result.name.c_str(), result.count, result.itlimit, result.status, result.xnorm);
}

}  // namespace Eigensol
