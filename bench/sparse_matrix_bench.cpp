// The sparse matrix-vector product y = A x on the 5-point Laplacian of n x n grids
// (n = 500 and 1000), serially and on pools of 1, 2, 4 and 8 workers (1 takes the serial
// path). Items are nonzeros: items_per_second reads as nonzeros multiplied per second.
//     build/release/bench/sparse_matrix_bench --benchmark_filter=Pool
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>

#include "baselib/containers/dvector.h"
#include "baselib/runtime/service_threads.h"
#include "baselib/numerics/sparse_matrix.h"

namespace {

// The 5-point Laplacian of an n x n grid, numbered row by row, built once per size from
// compressed rows, so that every row has exactly its five (or fewer) entries' room, as
// the node structure of an assembly gives it.
const SparseMatrix& laplacian(int n) {
    static std::map<int, std::unique_ptr<SparseMatrix>> matrices;
    auto& m = matrices[n];
    if (m) return *m;
    DVector values;
    LVector columns, starts;
    auto entry = [&](int column, double value) { values.push(value), columns.push(column); };
    for (int gy = 0; gy < n; ++gy)
        for (int gx = 0; gx < n; ++gx) {
            const int i = gy * n + gx + 1;
            starts.push(columns.length() + 1);
            if (gy > 0) entry(i - n, -1);
            if (gx > 0) entry(i - 1, -1);
            entry(i, 4);
            if (gx < n - 1) entry(i + 1, -1);
            if (gy < n - 1) entry(i + n, -1);
        }
    starts.push(columns.length() + 1);
    m = std::make_unique<SparseMatrix>();
    m->from_compressed_rows(values, columns, starts);
    return *m;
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

void Serial(benchmark::State& state) {
    const SparseMatrix& a = laplacian(static_cast<int>(state.range(0)));
    DVector x = operand(a.ncol()), y;
    for (auto _ : state) {
        a.multiply(y, x);
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(state.iterations() * nonzeros(a));
}

void Pool(benchmark::State& state) {
    const SparseMatrix& a = laplacian(static_cast<int>(state.range(0)));
    // A pool of the run's own: workers must not outlive the toolkit's static objects.
    ServiceThreadVector pool(static_cast<int>(state.range(1)), stdout, stdout);
    DVector x = operand(a.ncol()), y;
    for (auto _ : state) {
        a.multiply(y, x, &pool);
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(state.iterations() * nonzeros(a));
}

}  // namespace

BENCHMARK(Serial)->ArgName("grid")->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Pool)
    ->ArgNames({"grid", "workers"})
    ->ArgsProduct({{500, 1000}, {1, 2, 4, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
