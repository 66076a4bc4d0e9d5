// Point location in one region bounded by a regular N-gon of line edges (N = 10^2 to
// 10^5), with points drawn evenly over the region's box, a quarter of them level with a
// corner: items_per_second reads as points located per second. Each query asks every
// edge of the boundary, so the rate falls as 1/N.
//     build/release/bench/find_region_bench
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "geometry/domain/domain.h"

namespace {

// The N-gon of radius 1 about the origin, built once per size as the boundary clauses
// build a LINE path (feature induction off: no look-up of earlier joints, which the
// corners never repeat).
const Domain& polygon(int n) {
    static std::map<int, std::unique_ptr<Domain>> domains;
    auto& d = domains[n];
    if (d) return *d;
    d = std::make_unique<Domain>(nullptr);
    d->dim = 2;
    d->feature_induction = 0;
    std::vector<int> corners;
    for (int i = 0; i < n; ++i) {
        double angle = 2 * std::numbers::pi * i / n;
        corners.push_back(d->joints.add_joint(DPoint3{std::cos(angle), std::sin(angle), 0}, d->bounds, 0));
    }
    int loop = d->loops.new_loop();
    for (int i = 0; i < n; ++i)
        d->loops.add_edge(loop, Edge::make_line_edge(d->edges, corners[i], corners[(i + 1) % n], &d->bounds, nullptr));
    int region = d->regions.new_region(includereg, 0, 1);
    d->regions[region].loops.push(loop);
    d->bound_regions();
    return *d;
}

std::vector<DPoint2> queries(const Domain& d, int count) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(-1.001, 1.001);
    std::uniform_int_distribution<int> corner(1, d.joints.count());
    std::vector<DPoint2> points;
    for (int i = 0; i < count; ++i) {
        DPoint2 p{unit(random), unit(random)};
        if (i % 4 == 0) p.y = d.joints[corner(random)].pos.y;
        points.push_back(p);
    }
    return points;
}

void FindRegion(benchmark::State& state) {
    const Domain& d = polygon(static_cast<int>(state.range(0)));
    const std::vector<DPoint2> points = queries(d, 1024);
    size_t next = 0;
    int found = 0;
    for (auto _ : state) {
        found += d.find_region(points[next]);
        next = (next + 1) % points.size();
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FindRegion)->RangeMultiplier(10)->Range(100, 100000);

}  // namespace
