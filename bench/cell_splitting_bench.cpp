// Conforming bisection on jittered grids of 10^4, 10^5 and 10^6 triangles at orders 1
// and 3: bisect2 once on every cell the grid started with, on a plain mesh (the split
// hooks do nothing) and on a computational mesh with one field, whose hooks carry the
// field over to every new dof. Cells per second counts the cells the grid started with.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "baselib/containers/lapack_threads.h"
#include "baselib/runtime/rt_exception.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/core_mesh.h"
#include "geometry/mesh/element.h"

namespace {

class PlainMesh : public CoreMesh {
public:
    PlainMesh() : CoreMesh(nullptr) {}
    void pause_quit(const char* message, int) override { throw RTException(message, stop_exec); }
};

// n x n unit squares, two triangles each, interior nodes moved by up to 0.3, with their
// neighbours and sides (with reference nodes) at the order.
void fill_grid(CoreMesh& mesh, int n, int order) {
    mesh.select_basis(2, 1, 0);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> shift(-0.3, 0.3);
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            bool inner = i > 0 && i < n && j > 0 && j < n;
            mesh.new_node({i + (inner ? shift(random) : 0), j + (inner ? shift(random) : 0), 0}, 0);
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            int a = j * (n + 1) + i + 1;
            int c = a + n + 1;
            mesh.new_cell2d(a, a + 1, c, 1);
            mesh.new_cell2d(c, a + 1, c + 1, 1);
        }
    mesh.resolve_nabors2();
    mesh.build_side_lists(true);
    mesh.select_basis(2, order, 1);
}

struct Grid {
    std::unique_ptr<CoreMesh> mesh;
    DVector u;
};

void make_grid(Grid& grid, int n, int order, bool hooks) {
    if (!hooks) {
        grid.mesh = std::make_unique<PlainMesh>();
        fill_grid(*grid.mesh, n, order);
        return;
    }
    auto mesh = std::make_unique<CompMesh>(nullptr, false, false);
    mesh->split_factor = 0.25;   // as a refinement pass sets it
    fill_grid(*mesh, n, 1);
    mesh->set_basis(2, order, 1);
    mesh->build_coefficients();
    grid.u.resize(mesh->meshdof);
    for (int i = 1; i <= mesh->meshdof; ++i) grid.u[i] = 1.0 / i;
    mesh->ucoflist = {&grid.u};
    mesh->ucofnum.resize(0);
    mesh->ucofnum.push(mesh->ubasis_ndof);
    grid.mesh = std::move(mesh);
}

// Arguments: squares a side (71, 224 and 707 give about 10^4, 10^5 and 10^6 cells), the
// order, and whether the hooks carry a field.
void BM_BisectEveryCell(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    int order = static_cast<int>(state.range(1));
    bool hooks = state.range(2) != 0;
    init_mesh_tables_once();
    use_single_lapack_thread();   // as the programs run it
    int cells = 0;
    int after = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Grid grid;
        make_grid(grid, n, order, hooks);
        CoreMesh& mesh = *grid.mesh;
        cells = mesh.ncells;
        state.ResumeTiming();
        for (int c = 1; c <= cells; ++c) mesh.bisect2(c, true);
        state.PauseTiming();
        after = mesh.ncells;
        grid.mesh.reset();
        state.ResumeTiming();
    }
    state.counters["cells"] = cells;
    state.counters["after"] = after;
    state.counters["cells/s"] = benchmark::Counter(static_cast<double>(cells) * state.iterations(),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BisectEveryCell)
    ->ArgsProduct({{71, 224, 707}, {1, 3}, {0, 1}})
    ->ArgNames({"n", "order", "hooks"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
