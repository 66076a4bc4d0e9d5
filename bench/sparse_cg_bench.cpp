// The iterative solver and the products it runs, on the 5-point Laplacian of n x n grids
// (n = 100, 316 and 1000: 10^4, 10^5 and 10^6 unknowns), b = A 1, the default tolerances.
//  - Product: y = A x three ways on the same matrix, best of five: SparseMatrix::multiply
//    over the matrix's own rows, the compressed copy the solver multiplies by during a
//    solve, and a plain 0-based CSR loop in double written here as the reference.
//    ProductBesidePlainCSR takes the three in turn and gives their best times and ratios.
//  - DefaultSolve: the method and preconditioner the solver chooses itself (Orthomin with
//    the incomplete Cholesky factor up to 99999 rows, with the diagonal above), serially
//    and on pools of 2, 4 and 8 workers: its iterations and the time of one, best of three.
//  - OrthominILU: the same method with the incomplete Cholesky factor at every size.
//  - CroutILU: the Crout LU factor of the convection-diffusion matrix alone.
//  - ICSweeps: the two triangular sweeps of the incomplete Cholesky factor (what the
//    preconditioner applies once an iteration), serially and on pools of 2, 4 and 8
//    workers, which share out the tiles of a factor of 40000 rows or more, or leave
//    them to the caller where that has been the faster. Below 40000 rows a pooled
//    solve runs on the caller alone, so the pooled 10^4 figures are the serial ones.
// The counters give the iterations, the set-up (symmetry test and factor) and one
// iteration's share of the solve.
// Figures (load average about 30 on 15 cores, two alternated runs, medians of three):
// the serial DefaultSolve at grid 1000 took 12.4 and 12.9 ms an iteration with the
// diagonal split's direction made in a pass of its own, 11.8 and 11.2 with it made in
// the pass of the next product.
//     build/release/bench/sparse_cg_bench --benchmark_filter=Product
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "baselib/containers/dvector.h"
#include "baselib/containers/work_pools.h"
#include "baselib/numerics/ran_table.h"
#include "baselib/numerics/solver_strategy.h"
#include "baselib/numerics/sparse_cg.h"
#include "baselib/numerics/sparse_cg_kernels.h"
#include "baselib/numerics/sparse_compressed_rows.h"
#include "baselib/numerics/sparse_matrix.h"
#include "baselib/runtime/service_threads.h"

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

int64_t nonzeros(const SparseMatrix& a) {
    int64_t total = 0;
    for (int i = 1; i <= a.nrow(); ++i) total += a.row(i).count();
    return total;
}

DVector operand(int length) {
    DVector x(length);
    for (int i = 1; i <= length; ++i) x[i] = std::sin(0.001 * i);
    return x;
}

// The reference: 0-based compressed rows and a double accumulator, as a plain C loop.
struct PlainCSR {
    explicit PlainCSR(const SparseMatrix& a) : rows(a.nrow()), start(static_cast<size_t>(a.nrow()) + 1, 0) {
        for (int i = 1; i <= rows; ++i) {
            const LDVector& r = a.row(i);
            for (int p = 1; p <= r.count(); ++p) column.push_back(r.first(p) - 1), value.push_back(r.second(p));
            start[static_cast<size_t>(i)] = static_cast<int>(column.size());
        }
    }
    void multiply(double* y, const double* x) const {
        for (int i = 0; i < rows; ++i) {
            double sum = 0;
            for (int p = start[i]; p < start[i + 1]; ++p) sum += value[p] * x[column[p]];
            y[i] = sum;
        }
    }
    int rows;
    std::vector<int> start, column;
    std::vector<double> value;
};

void product_counters(benchmark::State& state, const SparseMatrix& a) {
    state.counters["unknowns"] = a.nrow();
    state.SetItemsProcessed(state.iterations() * nonzeros(a));
}

void ProductRows(benchmark::State& state) {
    const SparseMatrix& a = grid(static_cast<int>(state.range(0)), 0);
    DVector x = operand(a.ncol()), y;
    for (auto _ : state) {
        a.multiply(y, x);
        benchmark::DoNotOptimize(y.data());
    }
    product_counters(state, a);
}

void ProductCompressed(benchmark::State& state) {
    const SparseMatrix& a = grid(static_cast<int>(state.range(0)), 0);
    CompressedRows rows;
    rows.assign(a);
    DVector x = operand(a.ncol()), y;
    for (auto _ : state) {
        rows.multiply(y, x, nullptr);
        benchmark::DoNotOptimize(y.data());
    }
    product_counters(state, a);
}

void ProductPlainCSR(benchmark::State& state) {
    const SparseMatrix& a = grid(static_cast<int>(state.range(0)), 0);
    const PlainCSR csr(a);
    DVector x = operand(a.ncol()), y(a.nrow());
    for (auto _ : state) {
        csr.multiply(y.data() + 1, x.data() + 1);
        benchmark::DoNotOptimize(y.data());
    }
    product_counters(state, a);
}

// The three products of one matrix taken in turn within each benchmark iteration, so that
// a shared machine's load falls on all of them alike: the best time of each and the
// ratios of the solver's product (the compressed copy) and of the matrix's own rows to
// the plain loop.
void ProductBesidePlainCSR(benchmark::State& state) {
    const SparseMatrix& a = grid(static_cast<int>(state.range(0)), 0);
    CompressedRows rows;
    rows.assign(a);
    const PlainCSR csr(a);
    DVector x = operand(a.ncol()), y(a.nrow());
    double best_rows = 1e300, best_compressed = 1e300, best_plain = 1e300;
    auto timed = [](double& best, auto product) {
        const auto start = std::chrono::steady_clock::now();
        product();
        best = std::min(best, seconds_since(start));
    };
    for (auto _ : state) {
        timed(best_rows, [&] { a.multiply(y, x); });
        timed(best_compressed, [&] { rows.multiply(y, x, nullptr); });
        timed(best_plain, [&] { csr.multiply(y.data() + 1, x.data() + 1); });
        benchmark::DoNotOptimize(y.data());
    }
    state.counters["unknowns"] = a.nrow();
    state.counters["compressed_us"] = 1e6 * best_compressed;
    state.counters["rows_us"] = 1e6 * best_rows;
    state.counters["plain_csr_us"] = 1e6 * best_plain;
    state.counters["compressed_ratio"] = best_compressed / best_plain;
    state.counters["rows_ratio"] = best_rows / best_plain;
}

// One solve per benchmark iteration, from a new solver object (symmetry test, factor,
// iteration); the counters split the set-up from the iteration.
void solve(benchmark::State& state, int method, int precon, ServiceThreadVector* pool) {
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
    strategy.Method = method;
    strategy.Precon = precon;
    int iterations = 0, status = 0, chosen = Preconditioner::Undef;
    double setup = 0, iterating = 0, error = 0;
    for (auto _ : state) {
        SparseCG solver;
        solver.set_strategy(strategy);
        solver.set_matrix(&a, "Poisson");
        const auto start = std::chrono::steady_clock::now();
        solver.setup_precon();
        setup += seconds_since(start);
        const auto iterate = std::chrono::steady_clock::now();
        status = solver.cg(x, b);
        iterating += seconds_since(iterate);
        iterations = solver.count();
        chosen = solver.precon();
    }
    for (int i = 1; i <= x.length(); ++i) error = std::max(error, std::fabs(x[i] - 1));
    state.SetLabel(precon_name(chosen));
    state.counters["unknowns"] = a.nrow();
    state.counters["iterations"] = iterations;
    state.counters["status"] = status;
    state.counters["max_error"] = error;
    state.counters["setup_s"] = benchmark::Counter(setup, benchmark::Counter::kAvgIterations);
    state.counters["iteration_ms"] = 1e3 * iterating / std::max<double>(1, double(iterations) * state.iterations());
}

// A pool of the run's own (the second argument gives its workers): workers must not
// outlive the toolkit's static objects.
void on_pool(benchmark::State& state, int method, int precon) {
    ServiceThreadVector pool(static_cast<int>(state.range(1)), stdout, stdout);
    solve(state, method, precon, &pool);
}

void DefaultSolve(benchmark::State& state) { solve(state, KrylovMethod::Undef, Preconditioner::Undef, nullptr); }
void DefaultSolvePool(benchmark::State& state) { on_pool(state, KrylovMethod::Undef, Preconditioner::Undef); }
void OrthominILU(benchmark::State& state) { solve(state, KrylovMethod::Orthomin, Preconditioner::ILU, nullptr); }
void OrthominILUPool(benchmark::State& state) { on_pool(state, KrylovMethod::Orthomin, Preconditioner::ILU); }

void CroutILU(benchmark::State& state) {
    const SparseMatrix& a = grid(static_cast<int>(state.range(0)), 0.4);
    SparseMatrix f;
    DVector d;
    for (auto _ : state) benchmark::DoNotOptimize(f.ilu_factor(a, d));
    state.counters["unknowns"] = a.nrow();
}

// The factor is laid out for the pool (tiled from 40000 rows) as the solver lays it out.
void ic_sweeps(benchmark::State& state, ServiceThreadVector* pool) {
    const SparseMatrix& a = grid(static_cast<int>(state.range(0)), 0);
    SparseMatrix f;
    f.ic_factor(a, 0);
    CompressedFactor factor;
    factor.assign_cholesky(f, pool != nullptr);
    DVector b = operand(a.nrow()), x;
    const ServiceThreadVector::SpinHold awake(pool);
    for (auto _ : state) {
        factor.ic_solve(x, b, pool);
        benchmark::DoNotOptimize(x.data());
    }
    state.counters["unknowns"] = a.nrow();
}

void ICSweeps(benchmark::State& state) { ic_sweeps(state, nullptr); }
void ICSweepsPool(benchmark::State& state) {
    ServiceThreadVector pool(static_cast<int>(state.range(1)), stdout, stdout);
    ic_sweeps(state, &pool);
}

// The kernels of one Orthomin iteration with the diagonal split, each timed alone: q =
// D A w with p.q in one pass over A (its rows by lengths, as the solver takes them),
// the update of x and r with r.r and their norms, and the direction p = r + beta p
// with its scaled copy w = D p; serially (workers 0) or on a pool, where each kernel
// shares its lanes out to the caller and the free workers. Best and mean of the
// benchmark's iterations: on a loaded machine the mean shows the stalls.
void KrylovKernels(benchmark::State& state) {
    const SparseMatrix& a = grid(static_cast<int>(state.range(0)), 0);
    const int workers = static_cast<int>(state.range(1));
    std::unique_ptr<ServiceThreadVector> owned;
    if (workers > 0) owned = std::make_unique<ServiceThreadVector>(workers, stdout, stdout);
    ServiceThreadVector* pool = owned.get();
    CompressedRows rows;
    rows.assign(a);
    krylov::LaneRows grouped;
    grouped.assign(rows);
    const int n = a.nrow();
    DVector d(n), p = operand(n), x = operand(n), r = operand(n), q, w;
    d.fill(0.25);
    constexpr int kKernels = 3;
    double best[kKernels] = {1e300, 1e300, 1e300}, total[kKernels] = {};
    auto timed = [&](int k, auto kernel) {
        const auto start = std::chrono::steady_clock::now();
        kernel();
        const double took = seconds_since(start);
        best[k] = std::min(best[k], took);
        total[k] += took;
    };
    w.prod(p, d, nullptr);
    const ServiceThreadVector::SpinHold awake(pool);
    for (auto _ : state) {
        timed(0, [&] { benchmark::DoNotOptimize(krylov::scaled_product_dot(q, rows, w, d, p, pool, &grouped)); });
        timed(1, [&] { benchmark::DoNotOptimize(krylov::orthomin_update(x, r, p, q, 1e-3, n, pool)); });
        timed(2, [&] { krylov::zaxpy_scaled(p, w, r, p, 0.5, d, pool); });
    }
    const char* names[kKernels] = {"product", "update", "direction"};
    const double runs = std::max<double>(1, static_cast<double>(state.iterations()));
    state.counters["unknowns"] = n;
    for (int k = 0; k < kKernels; ++k) {
        state.counters[std::string(names[k]) + "_best_ms"] = 1e3 * best[k];
        state.counters[std::string(names[k]) + "_mean_ms"] = 1e3 * total[k] / runs;
    }
}

double smallest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

void products(benchmark::internal::Benchmark* b) {
    b->ArgName("grid")->Arg(100)->Arg(316)->Arg(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();
    b->Repetitions(5)->ComputeStatistics("best", smallest)->DisplayAggregatesOnly(true);
}

void repeated_solves(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseRealTime();
    b->Repetitions(3)->ComputeStatistics("best", smallest)->DisplayAggregatesOnly(true);
}

void solves(benchmark::internal::Benchmark* b) {
    b->ArgName("grid")->Arg(100)->Arg(316)->Arg(1000);
    repeated_solves(b);
}

void pooled_solves(benchmark::internal::Benchmark* b) {
    b->ArgNames({"grid", "workers"})->ArgsProduct({{100, 316, 1000}, {2, 4, 8}});
    repeated_solves(b);
}

}  // namespace

BENCHMARK(ProductRows)->Apply(products);
BENCHMARK(ProductCompressed)->Apply(products);
BENCHMARK(ProductPlainCSR)->Apply(products);
BENCHMARK(ProductBesidePlainCSR)->ArgName("grid")->Arg(100)->Arg(316)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(DefaultSolve)->Apply(solves);
BENCHMARK(DefaultSolvePool)->Apply(pooled_solves);
BENCHMARK(OrthominILU)->Apply(solves);
BENCHMARK(OrthominILUPool)->Apply(pooled_solves);
BENCHMARK(ICSweeps)->Apply(products);
BENCHMARK(ICSweepsPool)
    ->ArgNames({"grid", "workers"})
    ->ArgsProduct({{100, 316, 1000}, {2, 4, 8}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ComputeStatistics("best", smallest)
    ->DisplayAggregatesOnly(true);
BENCHMARK(KrylovKernels)
    ->ArgNames({"grid", "workers"})
    ->ArgsProduct({{316, 1000}, {0, 2, 4, 8}})
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(CroutILU)->ArgName("grid")->Arg(100)->Arg(316)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
