// The column-oriented factorisation of the direct solver on 1 to 8 workers around the
// column-update threshold, and the dense products of the matrix arithmetic (extended
// and double inner sums) next to a LAPACK LU of the same order. Run by hand:
//     build/release/bench/dense_matrix_bench --benchmark_filter=Factor
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "baselib/containers/column_matrix.h"
#include "baselib/containers/dense_matrix.h"
#include "baselib/containers/integer_vectors.h"
#include "baselib/runtime/service_threads.h"

namespace {

// Times LU factorisations and matrix products on reproducible random matrices. A given order and
// seed yield the same entries, so both factorisations, which use seed 1, work on equal matrices.
// Each factorisation gets a new copy of its source with the clock paused, while the products reuse
// their operands. Worker pools outlive the single benchmarks, and the global column-update
// threshold is changed only for the length of one.
void fill_random(DMatrix& m, int n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    m.Create(n, n, 0);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) m(i, j) = u(gen);
}

// One pool per worker count, kept for the whole run.
ServiceThreadVector* pool_of(int workers) {
    // Indexed by worker count, so counts up to 8 fit. One worker gets a null pool, and the others
    // are created at first request, which falls in the caller's paused section.
    static std::unique_ptr<ServiceThreadVector> pools[9];
    if (workers <= 1) return nullptr;
    if (!pools[workers]) pools[workers] = std::make_unique<ServiceThreadVector>(workers, stdout, stdout);
    return pools[workers].get();
}

// Arguments: order, workers, column-update threshold.
void BM_ColumnFactor(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    int workers = static_cast<int>(state.range(1));
    // minthread is global, so the old value is put back after the loop for the benchmarks that
    // follow.
    int saved = minthread.load();
    minthread = static_cast<int>(state.range(2));
    DMatrix source;
    fill_random(source, n, 1);
    DColMatrix a;
    LVector pivots;
    for (auto _ : state) {
        state.PauseTiming();
        a.assign(source);
        a.set_pool(pool_of(workers));
        state.ResumeTiming();
        benchmark::DoNotOptimize(a.factor(pivots));
    }
    minthread = saved;
    // An LU of order n takes about 2/3 n^3 operations: n=1000 is 0.667 GFlop, so 0.1 s reads as
    // 6.7 GFlop/s. The product is formed in double because n^3 exceeds an int at these orders.
    state.counters["GFlop/s"] =
        benchmark::Counter(2.0 / 3.0 * n * double(n) * n * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
}

void factor_arguments(benchmark::internal::Benchmark* b) {
    for (int n : {500, 1000, 2000, 3000})
        for (int workers : {1, 2, 4, 8})
            for (int threshold : {100, 1000}) {
                // Without a pool one threshold is enough, which leaves seven cases per order, 28
                // in all.
                if (workers == 1 && threshold != 100) continue;
                b->Args({n, workers, threshold});
            }
}

void BM_LapackFactor(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    DMatrix source;
    fill_random(source, n, 1);
    DMatrix a;
    LVector pivots;
    for (auto _ : state) {
        state.PauseTiming();
        a.assign(source);
        state.ResumeTiming();
        benchmark::DoNotOptimize(a.lapack_lu_factor(pivots));
    }
}

enum Product { plain, transposed_left, transposed_right, gram };

void BM_Product(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    auto form = static_cast<Product>(state.range(1));
    DMatrix a, b, c;
    fill_random(a, n, 2);
    fill_random(b, n, 3);
    for (auto _ : state) {
        switch (form) {
            case plain: c.set_product(a, b); break;
            case transposed_left: c.set_product_tn(a, b); break;
            case transposed_right: c.set_product_nt(a, b); break;
            case gram: c.set_gram(a); break;
        }
        benchmark::DoNotOptimize(c.storage());
    }
    // Every form is credited with the full 2 n^3 operations, 0.128 GFlop at n=400, so at one order
    // the rates compare just as the times do.
    state.counters["GFlop/s"] =
        benchmark::Counter(2.0 * n * double(n) * n * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

// Real time is needed here, since the main thread's CPU time would leave out the work done by the
// pool's threads.
BENCHMARK(BM_ColumnFactor)->Apply(factor_arguments)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_LapackFactor)->Arg(500)->Arg(1000)->Arg(2000)->Arg(3000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Product)
    ->ArgsProduct({{100, 200, 400}, {plain, transposed_left, transposed_right, gram}})
    ->Unit(benchmark::kMillisecond);
