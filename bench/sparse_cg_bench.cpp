// Orthomin with the incomplete Cholesky preconditioner on the 5-point Laplacian of n x n
// grids (10^4, 10^5 and 10^6 unknowns), b = A 1, the default tolerances: the whole
// solve (symmetry test, factorisation, iteration) serially and on a pool of 4 workers.
// The counters give the iterations and the factorisation's share of the time; the ILU
// benchmark times the Crout LU factor of the convection-diffusion matrix alone.
//     build/release/bench/sparse_cg_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>

#include "baselib/containers/dvector.h"
#include "baselib/numerics/ran_table.h"
#include "baselib/runtime/service_threads.h"
#include "baselib/numerics/solver_strategy.h"
#include "baselib/numerics/sparse_cg.h"
#include "baselib/numerics/sparse_matrix.h"
#include "baselib/containers/work_pools.h"

namespace {

// The 5-point stencil of an n x n grid numbered row by row, with the couplings -1 -/+
// skew west/east and -1 -/+ skew / 2 south/north; built once per size from compressed
// rows.
const SparseMatrix& grid(int n, double skew) {
    static std::map<std::pair<int, double>, std::unique_ptr<SparseMatrix>> matrices;
    auto& m = matrices[{n, skew}];
    if (m) return *m;
    DVector values;
    LVector columns, starts;
    auto entry = [&](int column, double value) { values.push(value), columns.push(column); };
    for (int gy = 0; gy < n; ++gy)
        for (int gx = 0; gx < n; ++gx) {
            const int i = gy * n + gx + 1;
            starts.push(columns.length() + 1);
            if (gy > 0) entry(i - n, -1 - skew / 2);
            if (gx > 0) entry(i - 1, -1 - skew);
            entry(i, 4);
            if (gx < n - 1) entry(i + 1, -1 + skew);
            if (gy < n - 1) entry(i + n, -1 + skew / 2);
        }
    starts.push(columns.length() + 1);
    m = std::make_unique<SparseMatrix>();
    m->from_compressed_rows(values, columns, starts);
    return *m;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void solve(benchmark::State& state, ServiceThreadVector* pool) {
    const int n = static_cast<int>(state.range(0));
    SparseMatrix& a = const_cast<SparseMatrix&>(grid(n, 0));
    DVector one(a.nrow()), b, x;
    one.fill(1);
    a.multiply(b, one);
    DVectorPool vectors;
    RanTable random;
    random.seed(1);
    ServiceThreadVector* holder = pool;
    SolverStrategy strategy(&vectors, &holder, &random);
    strategy.Method = KrylovMethod::Orthomin;
    strategy.Precon = Preconditioner::ILU;
    int iterations = 0, status = 0;
    double setup = 0, error = 0;
    for (auto _ : state) {
        SparseCG solver;
        solver.set_strategy(strategy);
        solver.set_matrix(&a, "Poisson");
        const auto start = std::chrono::steady_clock::now();
        solver.setup_precon();
        setup += seconds_since(start);
        status = solver.cg(x, b);
        iterations = solver.count();
    }
    for (int i = 1; i <= x.length(); ++i) error = std::max(error, std::fabs(x[i] - 1));
    state.counters["unknowns"] = a.nrow();
    state.counters["iterations"] = iterations;
    state.counters["status"] = status;
    state.counters["max_error"] = error;
    state.counters["setup_s"] = benchmark::Counter(setup, benchmark::Counter::kAvgIterations);
}

void OrthominILU(benchmark::State& state) { solve(state, nullptr); }

void OrthominILUPool(benchmark::State& state) {
    // A pool of the run's own: workers must not outlive the toolkit's static objects.
    ServiceThreadVector pool(4, stdout, stdout);
    solve(state, &pool);
}

void CroutILU(benchmark::State& state) {
    const SparseMatrix& a = grid(static_cast<int>(state.range(0)), 0.4);
    SparseMatrix f;
    DVector d;
    for (auto _ : state) benchmark::DoNotOptimize(f.ilu_factor(a, d));
    state.counters["unknowns"] = a.nrow();
}

}  // namespace

BENCHMARK(OrthominILU)->ArgName("grid")->Arg(100)->Arg(316)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OrthominILUPool)
    ->ArgName("grid")
    ->Arg(100)
    ->Arg(316)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(CroutILU)->ArgName("grid")->Arg(100)->Arg(316)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
