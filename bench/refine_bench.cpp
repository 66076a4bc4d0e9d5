// The refinement pass on triangle grids of about 10^4, 10^5 and 10^6 cells with their
// sides and one linear field: a refine pass in which every cell is over the threshold
// (each square's diagonal is split once, doubling the cells), and the coarsen pass with
// every estimate 0 that merges them all back. The cells are sorted once per sweep, so
// both should grow with the cell count alone.
#include <benchmark/benchmark.h>

#include "geometry/mesh/comp_mesh.h"

namespace {

constexpr int kNoLimit = 1 << 30;
constexpr double kSplitThreshold = 0.5;
constexpr double kMergeThreshold = 0.005;

// A k x k grid of unit squares, each cut into two triangles along the diagonal that
// is the longest side of both, numbered at order 1 with one value vector linked.
struct Grid {
    CompMesh mesh{nullptr, false, false};
    DVector u;
    explicit Grid(int k) {
        init_mesh_tables_once();
        mesh.set_basis(2, 1, 0);
        int side = k + 1;
        for (int j = 0; j < side; ++j)
            for (int i = 0; i < side; ++i) mesh.new_node({1.0 * i, 1.0 * j, 0}, 0);
        for (int j = 0; j < k; ++j)
            for (int i = 0; i < k; ++i) {
                int a = j * side + i + 1;
                int b = a + 1;
                int c = a + side;
                int d = c + 1;
                mesh.new_cell2d(a, b, c, 1);
                mesh.new_cell2d(c, b, d, 1);
            }
        mesh.resolve_nabors2();
        mesh.build_side_lists(true);
        mesh.set_basis(2, 1, 0);
        mesh.build_coefficients();
        u.resize(mesh.meshdof);
        u.fill(1);
        mesh.ucoflist = {&u};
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

void report(benchmark::State& state, int cells, int changes) {
    state.SetItemsProcessed(state.iterations() * cells);
    state.counters["cells"] = cells;
    state.counters["changes"] = changes;
}

// Argument: grid size; 2 k^2 cells: 10082, 100352 and 999698.
void BM_RefinePass(benchmark::State& state) {
    Grid grid(static_cast<int>(state.range(0)));
    int cells = grid.mesh.live_cells();
    int changes = 0;
    for (auto _ : state) {
        changes = grid.refine_all();
        state.PauseTiming();
        grid.coarsen_all();
        state.ResumeTiming();
    }
    report(state, cells, changes);
}
BENCHMARK(BM_RefinePass)->Arg(71)->Arg(224)->Arg(707)->Unit(benchmark::kMillisecond);

void BM_CoarsenPass(benchmark::State& state) {
    Grid grid(static_cast<int>(state.range(0)));
    int changes = 0;
    int cells = 0;
    for (auto _ : state) {
        state.PauseTiming();
        grid.refine_all();
        cells = grid.mesh.live_cells();
        state.ResumeTiming();
        changes = grid.coarsen_all();
    }
    report(state, cells, changes);
}
BENCHMARK(BM_CoarsenPass)->Arg(71)->Arg(224)->Arg(707)->Unit(benchmark::kMillisecond);

}  // namespace
