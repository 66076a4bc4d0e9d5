// The tetrahedral mesh kernel on grids of k^3 cubes cut into six tetrahedra each (about
// 10^4, 10^5 and 10^6 cells): the face links (resolve_nabors3), the legs
// (build_leg_lists), the check of the refinement loop (319: neighbours, shared
// vertices, measures, sides, legs, warp flags), all three together, and one
// subdivide3 of every cell. The goal for a 10^6-cell mesh is the links and the check
// within 1.2 s. The coincident-node test (0x80) compares every pair of nodes; it runs
// on the smallest grid with two nodes moved within the tolerance, and must name the
// first such pair.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "baselib/runtime/rt_exception.h"
#include "geometry/mesh/core_mesh.h"
#include "geometry/mesh/element.h"
#include "geometry/mesh/tet_fixtures.h"

namespace {

class BenchMesh : public CoreMesh {
public:
    BenchMesh() : CoreMesh(nullptr) { select_basis(3, 1, 0); }
    void pause_quit(const char* message, int) override { throw RTException(message, stop_exec); }
};

using tet_test::grid_node;

// Nodes and cells of the k x k x k grid of cubes over the unit box.
std::unique_ptr<BenchMesh> cube_grid(int n) {
    init_mesh_tables_once();
    auto mesh = std::make_unique<BenchMesh>();
    mesh->more_nodes(0, (n + 1) * (n + 1) * (n + 1));
    mesh->more_cells(0, 6 * n * n * n);
    tet_test::make_cube_grid(*mesh, n);
    mesh->bounding_box();
    return mesh;
}

std::unique_ptr<BenchMesh> linked_grid(int n) {
    auto mesh = cube_grid(n);
    mesh->resolve_nabors3(0);
    mesh->build_side_lists(false);
    mesh->build_leg_lists(true);
    return mesh;
}

void label(benchmark::State& state, const CoreMesh& mesh) {
    state.counters["cells"] = mesh.ncells;
    state.SetLabel(std::to_string(mesh.ncells) + " cells");
}

void BM_ResolveNabors3(benchmark::State& state) {
    auto mesh = cube_grid(static_cast<int>(state.range(0)));
    for (auto _ : state) mesh->resolve_nabors3(0);
    label(state, *mesh);
}

void BM_BuildLegLists(benchmark::State& state) {
    auto mesh = cube_grid(static_cast<int>(state.range(0)));
    mesh->resolve_nabors3(0);
    for (auto _ : state) mesh->build_leg_lists(true);
    label(state, *mesh);
}

void BM_CheckMesh319(benchmark::State& state) {
    auto mesh = linked_grid(static_cast<int>(state.range(0)));
    for (auto _ : state)
        if (mesh->check_mesh("BENCH", 319)) state.SkipWithError("the grid fails its check");
    label(state, *mesh);
}

// The links of a new mesh and its check: what the goal is set for.
void BM_LinksAndCheck(benchmark::State& state) {
    auto mesh = cube_grid(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        mesh->resolve_nabors3(0);
        mesh->build_side_lists(false);
        mesh->build_leg_lists(true);
        if (mesh->check_mesh("BENCH", 319)) state.SkipWithError("the grid fails its check");
    }
    label(state, *mesh);
}

void BM_SubdivideEveryCell(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto mesh = linked_grid(static_cast<int>(state.range(0)));
        int cells = mesh->ncells;
        state.ResumeTiming();
        for (int c = 1; c <= cells; ++c)
            if (mesh->cellflags[c] & CellFlag::LIVE) mesh->subdivide3(c, 1);
        state.PauseTiming();
        label(state, *mesh);
        mesh.reset();
        state.ResumeTiming();
    }
}

void BM_CoincidentNodes(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto mesh = cube_grid(n);
    // Two pairs closer than 1e-6 of the box diagonal; the lower pair comes first.
    const double tol = 1e-6 * std::sqrt(3.0);
    const int a = grid_node(1, 1, 1, n), b = grid_node(2, 1, 1, n);
    const int c = grid_node(3, 3, 3, n), d = grid_node(3, 4, 3, n);
    mesh->pos[b] = {mesh->pos[a].x + tol / 2, mesh->pos[a].y, mesh->pos[a].z};
    mesh->pos[d] = {mesh->pos[c].x, mesh->pos[c].y + tol / 4, mesh->pos[c].z};
    const std::string expected = "Node " + std::to_string(a) + " Duplicates Node " + std::to_string(b) + "!";
    for (auto _ : state) {
        std::string message;
        try {
            const char* returned = mesh->check_mesh("BENCH", 0x80);
            message = returned ? returned : "";
        } catch (const RTException& e) {
            message = e.message() ? e.message() : "";
        }
        if (message.find(expected) == std::string::npos) state.SkipWithError("another first pair");
    }
    label(state, *mesh);
}

}  // namespace

BENCHMARK(BM_ResolveNabors3)->Arg(12)->Arg(26)->Arg(55)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildLegLists)->Arg(12)->Arg(26)->Arg(55)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckMesh319)->Arg(12)->Arg(26)->Arg(55)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinksAndCheck)->Arg(12)->Arg(26)->Arg(55)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubdivideEveryCell)->Arg(12)->Arg(26)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CoincidentNodes)->Arg(12)->Unit(benchmark::kMillisecond);
