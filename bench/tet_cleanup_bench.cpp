// The per-region clean-up of a tetrahedral fill of the unit cube (relax_hooks3: one
// relaxation, then flat-cell scans, relaxations and long-leg scans while a pass fixes
// something), on a block of the size a fill of 4 x 4, 8 x 8, 16 x 16 and 32 x 32
// squares a face gives: the cube cut into k^3 small cubes of six tetrahedra each, the
// interior nodes moved at random by up to 0.3 of the spacing, the boundary nodes on
// the border list with the spacing 1/k. Reported: tetrahedra cleaned a second and the
// passes used. The goal with the fill: fill plus clean-up at least 8 10^4 tetrahedra a
// second at 32 x 32 with a log-log slope of the time below 1.15. One run on a loaded
// machine: 196 608 cells cleaned in 1.2 s at 32 (1.6e5 a second, one pass), 24 576 in
// 0.15 s at 16.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "geometry/domain/plan_evaluator.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/tet_fixtures.h"

namespace {

class NoFormulas : public PlanEvaluator {
public:
    double eval_root_p2(const Tree*, const DPoint2&) override { return 0; }
};

// The jittered grid of k^3 cubes over the box domain, linked, with its border list
// and boxes.
std::unique_ptr<CompMesh> jittered_block(Domain* box, int k) {
    init_mesh_tables_once();
    auto mesh = std::make_unique<CompMesh>(nullptr, true, false);
    tet_test::make_cube_grid(*mesh, k);
    mesh->domain = box;
    mesh->resolve_nabors3(0);
    const double h = 1.0 / k;
    std::mt19937 random(17);
    std::uniform_real_distribution<double> offset(-0.3 * h, 0.3 * h);
    mesh->default_spacing = 1e37;
    mesh->borders.Resize(1, 1);
    for (int n = 1; n <= mesh->nnodes; ++n) {
        mesh->nodescale[n] = h;
        if (mesh->nodekind[n] != NodeKind::Interior) {
            mesh->borders[1].push(n, h);
            continue;
        }
        mesh->nbdid[n] = 1;
        mesh->pos[n].x += offset(random);
        mesh->pos[n].y += offset(random);
        mesh->pos[n].z += offset(random);
    }
    mesh->build_border_boxes(1);
    return mesh;
}

void BM_CleanUp(benchmark::State& state) {
    const int k = static_cast<int>(state.range(0));
    std::unique_ptr<Domain> box = tet_test::box_domain();
    NoFormulas evaluator;
    const NVector no_features;
    double cells = 0;
    int passes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CompMesh> mesh = jittered_block(box.get(), k);
        cells = mesh->ncells;
        state.ResumeTiming();
        passes = mesh->relax_hooks3(1, no_features, evaluator);
        benchmark::DoNotOptimize(mesh->pos[1]);
        state.PauseTiming();
        mesh.reset();
        state.ResumeTiming();
    }
    state.counters["cells"] = cells;
    state.counters["passes"] = passes;
    state.counters["cells/s"] = benchmark::Counter(cells, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CleanUp)->Arg(4)->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
