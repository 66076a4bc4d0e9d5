// The TABLE export at POINTS 201 on the ring between the radii 0.5 and 1, on meshes of
// the grid stage with about 10^4, 10^5 and 10^6 cells. A quarter of the 40401 grid
// points lie in the hole and a sixth beyond the rim, outside the mesh. Each descriptor
// runs as a batch job through the parse and the grid stage; the solution stage projects
// u = x^2 + 3y^2 as the initial value instead of solving and times the export. The
// counters are the cells and the seconds of the export.
//     build/release/bench/table_bench
#include <benchmark/benchmark.h>

#include "geometry/mesh/element.h"

#include "bench_job.h"

namespace {

void BM_TableExport(benchmark::State& state) {
    init_mesh_tables_once();
    const int ngrid = static_cast<int>(state.range(0));
    bench_job::BatchJob job("calydor-table-bench", "ring", bench_job::ring_problem(ngrid, "TABLE(u) POINTS=201"));
    bench_job::time_exports(state, job);
}
BENCHMARK(BM_TableExport)->ArgName("ngrid")->Arg(90)->Arg(280)->Arg(880)->UseManualTime()->Iterations(1)->Unit(
    benchmark::kSecond);

}  // namespace
