// The mesh consistency check with the options of the refinement loop (319: neighbours,
// shared vertices, cell measures, side links and warp flags) on triangle grids of about
// 10^4, 10^5 and 10^6 cells, linked and with their sides. The cost should grow with the
// cell count alone.
#include <benchmark/benchmark.h>

#include <memory>

#include "baselib/runtime/rt_exception.h"
#include "geometry/mesh/core_mesh.h"

namespace {

class BenchMesh : public CoreMesh {
public:
    BenchMesh() : CoreMesh(nullptr) { select_basis(2, 1, 0); }
    void pause_quit(const char* message, int) override { throw RTException(message, stop_exec); }
};

// A k x k grid of squares, each cut into two triangles.
std::unique_ptr<BenchMesh> grid_mesh(int k) {
    auto mesh = std::make_unique<BenchMesh>();
    int side = k + 1;
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) mesh->new_node({1.0 * i, 1.0 * j, 0}, 0);
    for (int j = 0; j < k; ++j)
        for (int i = 0; i < k; ++i) {
            int a = j * side + i + 1;
            int b = a + 1;
            int c = a + side;
            int d = c + 1;
            mesh->new_cell2d(a, b, c, 1);
            mesh->new_cell2d(c, b, d, 1);
        }
    mesh->resolve_nabors2();
    mesh->build_side_lists(true);
    return mesh;
}

void BM_CheckMesh319(benchmark::State& state) {
    auto mesh = grid_mesh(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const char* message = mesh->check_mesh("BENCH", 319);
        if (message) state.SkipWithError(message);
        benchmark::DoNotOptimize(message);
    }
    state.SetItemsProcessed(state.iterations() * mesh->ncells);
    state.counters["cells"] = mesh->ncells;
}
// 2 k^2 cells: 10082, 100352 and 999698.
BENCHMARK(BM_CheckMesh319)->Arg(71)->Arg(224)->Arg(707)->Unit(benchmark::kMillisecond);

}  // namespace
