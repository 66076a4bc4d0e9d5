// Element-wise operations and dot products of DVector over lengths 10^2 .. 10^7 on
// pools of 1, 2, 4 and 8 workers (1 takes the serial path), and one dispatch of an empty
// kernel to pools of 2, 4 and 8 workers, spinning or asleep. Shows what one dispatch to
// the pool costs and the length from which the pool pays off.
//     build/release/bench/vector_ops_bench --benchmark_filter=Dot
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>

#include "baselib/containers/dvector.h"
#include "baselib/runtime/service_threads.h"

namespace {

// The pool of one benchmark run, made outside the timed loop. Pools are never left to
// static destruction: the toolkit's own statics may be gone by then.
class Pool {
public:
    explicit Pool(const benchmark::State& state) {
        int workers = static_cast<int>(state.range(1));
        if (workers >= 2) pool_ = std::make_unique<ServiceThreadVector>(workers, stdout, stdout);
    }
    // Null for one worker: the serial path.
    ServiceThreadVector* get() const { return pool_.get(); }

private:
    std::unique_ptr<ServiceThreadVector> pool_;
};

DVector filled(int n, double phase) {
    DVector v(n);
    for (int i = 1; i <= n; ++i) v[i] = std::sin(0.001 * i + phase);
    return v;
}

void set_counters(benchmark::State& state, int n, int vectors) {
    state.SetItemsProcessed(state.iterations() * int64_t{n});
    state.SetBytesProcessed(state.iterations() * int64_t{n} * vectors * int64_t{sizeof(double)});
}

void Add(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    Pool owner(state);
    ServiceThreadVector* pool = owner.get();
    DVector y = filled(n, 0.0), x = filled(n, 1.0);
    for (auto _ : state) {
        y.add(x, pool);
        benchmark::DoNotOptimize(y.data());
    }
    set_counters(state, n, 3);
}

void Sum(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    Pool owner(state);
    ServiceThreadVector* pool = owner.get();
    DVector r(n), a = filled(n, 0.0), b = filled(n, 1.0);
    for (auto _ : state) {
        r.sum(a, b, pool);
        benchmark::DoNotOptimize(r.data());
    }
    set_counters(state, n, 3);
}

void Zaxpy(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    Pool owner(state);
    ServiceThreadVector* pool = owner.get();
    DVector z(n), y = filled(n, 0.0), x = filled(n, 1.0);
    for (auto _ : state) {
        z.zaxpy(y, x, 0.5, pool);
        benchmark::DoNotOptimize(z.data());
    }
    set_counters(state, n, 3);
}

void Dot(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    Pool owner(state);
    ServiceThreadVector* pool = owner.get();
    DVector u = filled(n, 0.0), v = filled(n, 1.0);
    for (auto _ : state) benchmark::DoNotOptimize(u.dot(v, 0, pool));
    set_counters(state, n, 2);
}

void Selfdot(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    Pool owner(state);
    ServiceThreadVector* pool = owner.get();
    DVector u = filled(n, 0.0);
    for (auto _ : state) benchmark::DoNotOptimize(u.selfdot(0, pool));
    set_counters(state, n, 1);
}

void empty_kernel(void*, int, int, int, int) {}

// One parallel service of an empty kernel: the hand-off to every worker and back, with
// the workers still spinning from the service before.
void Dispatch(benchmark::State& state) {
    ServiceThreadVector pool(static_cast<int>(state.range(0)), stdout, stdout);
    for (auto _ : state) pool.parallel_service(empty_kernel, nullptr, 1000, "Bench::dispatch");
}

// The same after the caller has worked alone for longer than the workers spin (as in
// a triangular solve between two pooled products): the workers must be woken. Only the
// service is timed.
void DispatchToSleepingWorkers(benchmark::State& state) {
    ServiceThreadVector pool(static_cast<int>(state.range(0)), stdout, stdout);
    const auto pause = std::chrono::microseconds(4 * HandOff::kSpinMicroseconds);
    for (auto _ : state) {
        const auto quiet = std::chrono::steady_clock::now() + pause;
        while (std::chrono::steady_clock::now() < quiet) {
        }
        const auto start = std::chrono::steady_clock::now();
        pool.parallel_service(empty_kernel, nullptr, 1000, "Bench::dispatch");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

void lengths_and_workers(benchmark::internal::Benchmark* b) {
    for (int64_t n = 100; n <= 10000000; n *= 10)
        for (int workers : {1, 2, 4, 8}) b->Args({n, workers});
    b->ArgNames({"n", "workers"});
    b->UseRealTime();   // the caller sleeps while the workers run
}

}  // namespace

BENCHMARK(Dispatch)->ArgName("workers")->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(DispatchToSleepingWorkers)
    ->ArgName("workers")
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime();
BENCHMARK(Add)->Apply(lengths_and_workers);
BENCHMARK(Sum)->Apply(lengths_and_workers);
BENCHMARK(Zaxpy)->Apply(lengths_and_workers);
BENCHMARK(Dot)->Apply(lengths_and_workers);
BENCHMARK(Selfdot)->Apply(lengths_and_workers);
