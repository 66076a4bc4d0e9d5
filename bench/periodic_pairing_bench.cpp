// The pairing of a periodic face pair (map_3d_periodics) on grids of k^3 cubes cut into
// six tetrahedra each, the wall x = 0 the master of the wall x = 1: 2k^2 sides per wall
// (about 10^3, 5 x 10^3 and 10^4). Every master side meets its image through the grid
// of image centroids, so the time grows with the side count, not its square. The
// building of the linked grid is timed beside it for scale; the goal is the pairing
// within 5 % of the time the mesh takes to make.
#include <benchmark/benchmark.h>

#include <memory>

#include "geometry/domain/domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/element.h"
#include "geometry/mesh/tet_fixtures.h"

namespace {

using tet_test::box_face;

struct PeriodicGrid {
    std::unique_ptr<Domain> domain = tet_test::box_domain();
    CompMesh mesh{nullptr, false, false};

    explicit PeriodicGrid(int k) {
        init_mesh_tables_once();
        domain->bounds.fuzz = 1e-6;
        const int m = domain->plist.one_more();
        DTransform& warp = domain->plist[m].warp_to;
        warp.identity();
        warp.m[0][3] = 1;
        const int master = box_face(0, 0), image = box_face(0, 1);
        domain->plist[m].facepairs.add(master, image);
        domain->faces[master].pmaster = m;
        domain->faces[image].image = master;
        domain->faces[image].image_pair = m;
        tet_test::make_linked_grid(mesh, domain.get(), k);
        mesh.periodic = true;
    }
};

void BM_PairPeriodicWalls(benchmark::State& state) {
    PeriodicGrid grid(static_cast<int>(state.range(0)));
    for (auto _ : state) grid.mesh.map_3d_periodics();
    state.counters["sides_per_wall"] = 2.0 * state.range(0) * state.range(0);
}
BENCHMARK(BM_PairPeriodicWalls)->Arg(22)->Arg(50)->Arg(71)->Unit(benchmark::kMillisecond);

void BM_BuildLinkedGrid(benchmark::State& state) {
    for (auto _ : state) {
        PeriodicGrid grid(static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(grid.mesh.ncells);
    }
}
BENCHMARK(BM_BuildLinkedGrid)->Arg(22)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace
