// The 2D domain analysis (Domain::domain_analysis2: surgery, joinings, region boxes,
// edge sides, joint conditions, materials, joint regions and live joints) on large
// drawings, up to 10^5 edges. The edge sides ask the region search four times per edge
// and measure each edge's probe distance against the edges near it.
// - Polygon/N: one region bounded by a closed path of N line edges, the N-gon a LINE
//   LIST of N points on the unit circle makes.
// - FeatureGrid/K: the unit square with K horizontal and K vertical FEATURE lines
//   across it, ending on its sides: the cuts leave 2K(K + 1) grid edges and 4(K + 1)
//   pieces of the square's sides.
// Each drawing is timed twice: the whole analysis, and the edge sides alone
// (Domain::tag_edges on the drawing after its surgery, joinings and region boxes).
// items_per_second reads as edges analysed per second.
//     build/release/bench/domain_analysis_bench
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "geometry/domain/domain.h"
#include "geometry/domain/plan_evaluator.h"
#include "solve/formulation/bc_sets.h"

namespace {

// The analysis evaluates nothing in a domain without periodic maps.
class NoEvaluation : public PlanEvaluator {
public:
    double eval_root_p2(const Tree*, const DPoint2&) override { return 0; }
};

// Joints and edges are made without the look-ups for an existing one (feature induction
// off while drawing), as the points and edges of these drawings are all distinct; the
// analysis then runs with the default induction, cuts included.
std::unique_ptr<Domain> drawing() {
    auto d = std::make_unique<Domain>(nullptr);
    d->dim = 2;
    d->feature_induction = 0;
    return d;
}

int joint(Domain& d, double x, double y) { return d.joints.add_joint(DPoint3{x, y, 0}, d.bounds, 0); }

// A line edge made without the constructors' look-up for the same edge drawn before.
int line(Domain& d, int a, int b) {
    int e = Edge::new_edge(d.edges, a, b, nullptr);
    d.edges[e].set_line();
    return e;
}

int closed_path(Domain& d, int kind, const std::vector<int>& joints) {
    int loop = d.loops.new_loop();
    for (size_t i = 0; i < joints.size(); ++i)
        d.loops[loop].edges.push(line(d, joints[i], joints[(i + 1) % joints.size()]));
    int region = d.regions.new_region(kind, 0, 1);
    d.regions[region].loops.push(loop);
    return region;
}

std::unique_ptr<Domain> polygon(int n) {
    std::unique_ptr<Domain> d = drawing();
    std::vector<int> joints;
    for (int i = 0; i < n; ++i) {
        double angle = 2 * std::numbers::pi * i / n;
        joints.push_back(joint(*d, std::cos(angle), std::sin(angle)));
    }
    closed_path(*d, includereg, joints);
    d->feature_induction = Domain::kDefaultFeatureInduction;
    return d;
}

std::unique_ptr<Domain> feature_grid(int k) {
    std::unique_ptr<Domain> d = drawing();
    closed_path(*d, includereg, {joint(*d, 0, 0), joint(*d, 1, 0), joint(*d, 1, 1), joint(*d, 0, 1)});
    for (int across = 0; across < 2; ++across)
        for (int i = 0; i < k; ++i) {
            double at = (i + 0.5) / k;
            int a = across ? joint(*d, at, 0) : joint(*d, 0, at);
            int b = across ? joint(*d, at, 1) : joint(*d, 1, at);
            int loop = d->loops.new_loop();
            int e = line(*d, a, b);
            d->edges[e].flags |= edge_feature;
            d->loops[loop].edges.push(e);
            int region = d->regions.new_region(featurereg, 0, 1);
            d->regions[region].loops.push(loop);
        }
    d->feature_induction = Domain::kDefaultFeatureInduction;
    return d;
}

template <class Make>
void analyse(benchmark::State& state, Make make) {
    int n = static_cast<int>(state.range(0));
    int edges = 0;
    NoEvaluation none;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<Domain> d = make(n);
        state.ResumeTiming();
        d->domain_analysis2(none, DomainFormulas{});
        edges = d->edges.count();
    }
    state.counters["edges"] = edges;
    state.SetItemsProcessed(state.iterations() * edges);
}

// The steps of domain_analysis2 before the edge sides, untimed.
template <class Make>
void edge_sides(benchmark::State& state, Make make) {
    int n = static_cast<int>(state.range(0));
    int edges = 0;
    BCSetTable no_sets;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<Domain> d = make(n);
        d->split_edges();
        d->merge_edges(no_sets, 0);
        Edge::joinings(d->edges, d->joints);
        d->bound_regions();
        state.ResumeTiming();
        d->tag_edges();
        edges = d->edges.count();
    }
    state.counters["edges"] = edges;
    state.SetItemsProcessed(state.iterations() * edges);
}

void Polygon(benchmark::State& state) { analyse(state, polygon); }
BENCHMARK(Polygon)->RangeMultiplier(10)->Range(100, 100000)->Unit(benchmark::kMillisecond);

void FeatureGrid(benchmark::State& state) { analyse(state, feature_grid); }
BENCHMARK(FeatureGrid)->Arg(16)->Arg(32)->Arg(64)->Arg(128)->Arg(224)->Unit(benchmark::kMillisecond);

void PolygonEdgeSides(benchmark::State& state) { edge_sides(state, polygon); }
BENCHMARK(PolygonEdgeSides)->RangeMultiplier(10)->Range(100, 100000)->Unit(benchmark::kMillisecond);

void FeatureGridEdgeSides(benchmark::State& state) { edge_sides(state, feature_grid); }
BENCHMARK(FeatureGridEdgeSides)->Arg(16)->Arg(32)->Arg(64)->Arg(128)->Arg(224)->Unit(benchmark::kMillisecond);

}  // namespace
