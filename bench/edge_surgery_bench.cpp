// The edge surgery on large drawings, up to 10^5 edges:
// - SplitGrid/K: split_edges on K horizontal and K vertical FEATURE lines across the
//   unit square, each its own path; they cross K^2 times, and the K^2 crossing cuts leave
//   2K(K + 1) edges. The crossing phase starts again from the first pair after every cut.
// - MergeDuplicates/N: merge_edges on a path of N line edges drawn a second time edge by
//   edge, every other copy the other way round: N merges leave N edges.
// items_per_second reads as edges left per second.
//     build/release/bench/edge_surgery_bench
#include <benchmark/benchmark.h>

#include <memory>

#include "geometry/domain/domain.h"
#include "solve/formulation/bc_sets.h"

namespace {

std::unique_ptr<Domain> feature_grid(int k) {
    auto d = std::make_unique<Domain>(nullptr);
    d->dim = 2;
    auto joint = [&](double x, double y) { return d->joints.add_joint(DPoint3{x, y, 0}, d->bounds, 0); };
    for (int across = 0; across < 2; ++across)
        for (int i = 0; i < k; ++i) {
            double at = (i + 0.5) / k;
            int a = across ? joint(at, 0) : joint(0, at);
            int b = across ? joint(at, 1) : joint(1, at);
            int loop = d->loops.new_loop();
            d->loops.add_edge(loop, Edge::make_line_edge(d->edges, a, b, &d->bounds, nullptr));
            int region = d->regions.new_region(featurereg, 0, 1);
            d->regions[region].loops.push(loop);
        }
    return d;
}

void SplitGrid(benchmark::State& state) {
    int k = static_cast<int>(state.range(0));
    int edges = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<Domain> d = feature_grid(k);
        state.ResumeTiming();
        d->split_edges();
        edges = d->edges.count();
    }
    state.counters["edges"] = edges;
    state.SetItemsProcessed(state.iterations() * edges);
}
BENCHMARK(SplitGrid)->Arg(16)->Arg(32)->Arg(64)->Arg(128)->Arg(224)->Unit(benchmark::kMillisecond);

// A zigzag of n line edges in one loop and its copy, edge by edge, in another: the
// copies are made without the constructors' look-up, as the surgery leaves them, and
// the loops are filled directly (LoopList::add_edge looks for a repeat first).
std::unique_ptr<Domain> doubled_path(int n) {
    auto d = std::make_unique<Domain>(nullptr);
    d->dim = 2;
    d->feature_induction = 0;   // every point is a joint of its own: no look-up
    int first = d->loops.new_loop(), second = d->loops.new_loop();
    int at = d->joints.add_joint(DPoint3{0, 0, 0}, d->bounds, 0);
    for (int i = 1; i <= n; ++i) {
        int next = d->joints.add_joint(DPoint3{static_cast<double>(i), static_cast<double>(i % 2), 0}, d->bounds, 0);
        int e = Edge::new_edge(d->edges, at, next, nullptr);
        d->edges[e].set_line();
        int copy = i % 2 ? Edge::new_edge(d->edges, next, at, nullptr) : Edge::new_edge(d->edges, at, next, nullptr);
        d->edges[copy].set_line();
        d->loops[first].edges.push(e);
        d->loops[second].edges.push(i % 2 ? -copy : copy);
        at = next;
    }
    return d;
}

void MergeDuplicates(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    int edges = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<Domain> d = doubled_path(n);
        BCSetTable sets;
        state.ResumeTiming();
        d->merge_edges(sets, 1);
        edges = d->edges.count();
    }
    state.counters["edges"] = edges;
    state.SetItemsProcessed(state.iterations() * edges);
}
BENCHMARK(MergeDuplicates)->RangeMultiplier(10)->Range(50, 50000)->Unit(benchmark::kMillisecond);

}  // namespace
