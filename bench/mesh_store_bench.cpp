// The mesh store: one-at-a-time creation of 10^6 nodes and of 10^6 triangles on them,
// and one compression after deleting every tenth cell.
#include <benchmark/benchmark.h>

#include <memory>

#include "baselib/runtime/rt_exception.h"
#include "geometry/mesh/core_mesh.h"

namespace {

class BenchMesh : public CoreMesh {
public:
    BenchMesh() : CoreMesh(nullptr) { select_basis(2, 1, 0); }
    // The benchmarks catch nothing, so a mesh error reported through here ends the run with the
    // message instead of timing a broken mesh.
    void pause_quit(const char* message, int) override { throw RTException(message, stop_exec); }
};

constexpr int kNodes = 1000000;
constexpr int kSide = 708;   // a 708 x 708 grid of nodes carries 2 x 707 x 707 = 999698 triangles

// Row by row from an empty mesh, so the node at column i of row j gets number j * kSide + i + 1,
// which add_grid_cells counts on; 708 x 708 makes 501264 nodes.
void add_grid_nodes(CoreMesh& mesh) {
    for (int j = 0; j < kSide; ++j)
        for (int i = 0; i < kSide; ++i) mesh.new_node({1.0 * i, 1.0 * j, 0}, 0);
}

void add_grid_cells(CoreMesh& mesh) {
    for (int j = 0; j + 1 < kSide; ++j)
        for (int i = 0; i + 1 < kSide; ++i) {
            // Node numbers start at 1: the square at i = 0, j = 1 has a = 709, b = 710, c = 1417
            // and d = 1418.
            int a = j * kSide + i + 1;
            int b = a + 1;
            int c = a + kSide;
            int d = c + 1;
            // Both triangles run counterclockwise and share the diagonal b-c.
            mesh.new_cell2d(a, b, c, 1);
            mesh.new_cell2d(c, b, d, 1);
        }
}

void BM_NewNode(benchmark::State& state) {
    for (auto _ : state) {
        // Built and destroyed inside the timed loop, so growth from empty and teardown count too.
        BenchMesh mesh;
        for (int n = 0; n < kNodes; ++n) mesh.new_node({1.0 * n, 0, 0}, 0);
        benchmark::DoNotOptimize(mesh.pos[kNodes].x);
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_NewNode)->Unit(benchmark::kMillisecond);

void BM_NewCell2d(benchmark::State& state) {
    int cells = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto mesh = std::make_unique<BenchMesh>();
        add_grid_nodes(*mesh);
        state.ResumeTiming();
        add_grid_cells(*mesh);
        cells = mesh->ncells;
        state.PauseTiming();
        // Freed while the clock is stopped; left to the end of the scope, the destructor would be
        // timed.
        mesh.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * cells);
    state.counters["cells"] = cells;
}
BENCHMARK(BM_NewCell2d)->Unit(benchmark::kMillisecond);

void BM_CompressAfterDeletingTenPercent(benchmark::State& state) {
    int survivors = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto mesh = std::make_unique<BenchMesh>();
        add_grid_nodes(*mesh);
        add_grid_cells(*mesh);
        // From 999698 cells this takes 1, 11, ... 999691, 99970 in all, so the gaps spread over
        // the whole number range.
        for (int c = 1; c <= mesh->ncells; c += 10) mesh->delete_cell(c);
        state.ResumeTiming();
        mesh->mesh_compress(0, false);
        survivors = mesh->ncells;
        state.PauseTiming();
        mesh.reset();
        state.ResumeTiming();
    }
    state.counters["cells"] = survivors;
}
BENCHMARK(BM_CompressAfterDeletingTenPercent)->Unit(benchmark::kMillisecond);

}  // namespace
