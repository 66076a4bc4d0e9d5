// The refinement pass on tetrahedral cube grids (six tetrahedra a cube) of about 10^4,
// 10^5 and 10^6 cells with their sides, legs and one field at orders 1 to 3: a refine
// pass in which every cell is over the threshold, and the coarsen pass with every
// estimate 0 that merges the splits back. Items are the cells the pass made or joined.
// Goal: a refine pass makes at least 8e4 tetrahedra a second, the rate asked of the
// layer mesher. Medians at 105 456 cells on a shared 15-core machine (load about 30):
// order 1 303k/s, order 2 118k/s, order 3 76k/s (85k-92k/s at load about 20; 27k/s
// before the split interpolation stopped repeating its placements and derivatives).
#include <benchmark/benchmark.h>

#include <memory>

#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/tet_fixtures.h"

namespace {

constexpr int kNoLimit = 1 << 30;
constexpr double kSplitThreshold = 0.5;
constexpr double kMergeThreshold = 0.005;

struct CubeGrid {
    std::unique_ptr<Domain> box;
    CompMesh mesh{nullptr, false, false};
    DVector u;
    CubeGrid(int n, int order) {
        init_mesh_tables_once();
        box = tet_test::box_domain();
        tet_test::make_linked_grid(mesh, box.get(), n);
        mesh.set_basis(3, order, 0);
        mesh.build_coefficients();
        u.resize(mesh.meshdof);
        u.fill(1);
        mesh.ucoflist = {&u};
        mesh.ucofnum.resize(0);
        mesh.ucofnum.push(mesh.ubasis_ndof);
    }
    int refine_all() {
        mesh.measure.fill(1);
        return mesh.refine(kNoLimit, false, kSplitThreshold, kMergeThreshold);
    }
    int coarsen_all() {
        mesh.measure.fill(0);
        return mesh.refine(kNoLimit, true, kSplitThreshold, kMergeThreshold);
    }
};

// Arguments: cubes a side (6 n^3 cells: 10368, 105456, 998250) and the order.
void BM_RefinePass3(benchmark::State& state) {
    CubeGrid grid(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const int before = grid.mesh.live_cells();
    int made = 0;
    for (auto _ : state) {
        grid.refine_all();
        state.PauseTiming();
        made = grid.mesh.live_cells() - before;
        grid.coarsen_all();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * made);
    state.counters["cells"] = before;
    state.counters["made"] = made;
}

void BM_CoarsenPass3(benchmark::State& state) {
    CubeGrid grid(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    int joined = 0;
    int refined = 0;
    for (auto _ : state) {
        state.PauseTiming();
        grid.refine_all();
        refined = grid.mesh.live_cells();
        state.ResumeTiming();
        grid.coarsen_all();
        joined = refined - grid.mesh.live_cells();
    }
    state.SetItemsProcessed(state.iterations() * joined);
    state.counters["cells"] = refined;
    state.counters["joined"] = joined;
}

void sizes(benchmark::internal::Benchmark* b) {
    for (int order = 1; order <= 3; ++order)
        for (int n : {12, 26, 55}) b->Args({n, order});
    b->Unit(benchmark::kMillisecond)->Iterations(1);
}
BENCHMARK(BM_RefinePass3)->Apply(sizes);
BENCHMARK(BM_CoarsenPass3)->Apply(sizes);

}  // namespace
