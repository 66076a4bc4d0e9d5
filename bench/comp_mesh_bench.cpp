// The coefficient numbering of the computational mesh on triangle grids of about 10^4,
// 10^5 and 10^6 cells with their sides: the first numbering at orders 1 to 3, the
// renumbering from order 2 to 3 (values kept), and the compression after a tenth of the
// cells has been deleted. Each should grow with the cell count alone.
#include <benchmark/benchmark.h>

#include <memory>

#include "geometry/mesh/comp_mesh.h"

namespace {

// A k x k grid of squares, each cut into two triangles, with its sides, at the order,
// one value vector linked.
struct Grid {
    CompMesh mesh{nullptr, false, false};
    DVector u;
    Grid(int k, int order) {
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
        mesh.set_basis(2, order, 0);
        mesh.ucoflist = {&u};
        mesh.ucofnum.push(mesh.ubasis_ndof);
    }
};

void report(benchmark::State& state, const CompMesh& mesh) {
    state.SetItemsProcessed(state.iterations() * mesh.ncells);
    state.counters["cells"] = mesh.ncells;
    state.counters["meshdof"] = mesh.meshdof;
}

// Arguments: grid size, order.
void BM_BuildCoefficients(benchmark::State& state) {
    Grid grid(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        grid.mesh.coefficients_built = false;
        grid.mesh.build_coefficients();
        benchmark::DoNotOptimize(grid.u.data());
    }
    report(state, grid.mesh);
}
// 2 k^2 cells: 10082, 100352 and 999698.
BENCHMARK(BM_BuildCoefficients)
    ->ArgsProduct({{71, 224, 707}, {1, 2, 3}})
    ->Unit(benchmark::kMillisecond);

void BM_ConvertQuadraticToCubic(benchmark::State& state) {
    Grid grid(static_cast<int>(state.range(0)), 2);
    for (auto _ : state) {
        state.PauseTiming();
        grid.mesh.set_basis(2, 2, 0);
        grid.mesh.coefficients_built = false;
        grid.mesh.build_coefficients();
        const BasisDesc& quadratic = *grid.mesh.ubasis;
        grid.mesh.set_basis(2, 3, 0);
        state.ResumeTiming();
        grid.mesh.convert_coefficients(quadratic, *grid.mesh.ubasis);
        benchmark::DoNotOptimize(grid.u.data());
    }
    report(state, grid.mesh);
}
BENCHMARK(BM_ConvertQuadraticToCubic)->Arg(71)->Arg(224)->Arg(707)->Unit(benchmark::kMillisecond);

// Every tenth cell deleted with what only it used, then the compression of the
// entities and of the coefficient numbers (cubic).
void BM_CompressAfterDeletingATenth(benchmark::State& state) {
    int k = static_cast<int>(state.range(0));
    int live = 0;
    int dof = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto grid = std::make_unique<Grid>(k, 3);
        grid->mesh.build_coefficients();
        for (int c = 1; c <= grid->mesh.ncells; c += 10) grid->mesh.expunge(c);
        state.ResumeTiming();
        grid->mesh.mesh_compress(0, false);
        state.PauseTiming();
        live = grid->mesh.ncells;
        dof = grid->mesh.meshdof;
        grid.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * live);
    state.counters["cells_kept"] = live;
    state.counters["meshdof"] = dof;
}
BENCHMARK(BM_CompressAfterDeletingATenth)->Arg(71)->Arg(224)->Arg(707)->Unit(benchmark::kMillisecond);

}  // namespace
