// The cell-size features (Domain::build_features) of N-gons, N = 10^2 to 10^4: one
// region bounded by a closed path of N line edges on the unit circle, analysed once,
// the features built at NGRID 20 in every iteration. The searches gather only the
// edges and joints near enough to lower a size; Full/N times the scans of every edge
// and joint, which must give the same tables to the last digit (checked before the
// timing of every N; a difference stops the benchmark with an error).
// items_per_second reads as edges sized per second.
//     build/release/bench/size_features_bench
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>

#include "geometry/domain/domain.h"
#include "geometry/domain/plan_evaluator.h"

namespace {

constexpr int kNgrid = 20;

// A domain without a run evaluates nothing: no surface functions, no spacing controls.
class NoEvaluation : public PlanEvaluator {
public:
    double eval_root_p2(const Tree*, const DPoint2&) override { return 0; }
};

std::unique_ptr<Domain> polygon(int n) {
    auto d = std::make_unique<Domain>(nullptr);
    d->dim = 2;
    d->feature_induction = 0;   // the points are distinct: no look-ups while drawing
    int loop = d->loops.new_loop();
    int first = 0, last = 0;
    for (int i = 0; i < n; ++i) {
        double angle = 2 * std::numbers::pi * i / n;
        int j = d->joints.add_joint(DPoint3{std::cos(angle), std::sin(angle), 0}, d->bounds, 0);
        if (i == 0) first = j;
        if (last) {
            int e = Edge::new_edge(d->edges, last, j, nullptr);
            d->edges[e].set_line();
            d->loops[loop].edges.push(e);
        }
        last = j;
    }
    int e = Edge::new_edge(d->edges, last, first, nullptr);
    d->edges[e].set_line();
    d->loops[loop].edges.push(e);
    int region = d->regions.new_region(includereg, 0, 1);
    d->regions[region].loops.push(loop);
    d->feature_induction = Domain::kDefaultFeatureInduction;
    NoEvaluation none;
    d->domain_analysis2(none, DomainFormulas{});
    return d;
}

std::string dump_of(const Domain& d) {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&buffer, &size);
    for (int e = 1; e <= d.edges.count(); ++e) d.edges[e].show_featuretable(f);
    for (int j = 1; j <= d.joints.count(); ++j) std::fprintf(f, "J%d %.17g\n", j, d.joints[j].featuresize);
    std::fclose(f);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

void features(benchmark::State& state, bool full) {
    const int n = static_cast<int>(state.range(0));
    std::unique_ptr<Domain> d = polygon(n);
    NoEvaluation none;
    if (!full) {
        d->build_features(kNgrid, none, 0);
        std::string limited = dump_of(*d);
        d->full_feature_search = true;
        d->build_features(kNgrid, none, 0);
        if (dump_of(*d) != limited) state.SkipWithError("the limited searches differ from the full scans");
        d->full_feature_search = false;
    } else {
        d->full_feature_search = true;
    }
    for (auto _ : state) d->build_features(kNgrid, none, 0);
    state.SetItemsProcessed(state.iterations() * n);
}

void Limited(benchmark::State& state) { features(state, false); }
void Full(benchmark::State& state) { features(state, true); }

}  // namespace

BENCHMARK(Limited)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(Full)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(Full)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
