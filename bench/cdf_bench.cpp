// The CDF export at POINTS 1001 (10^6 grid points, a float file of 4 MB) on the ring
// between the radii 0.5 and 1, on meshes of the grid stage with about 10^4, 10^5 and
// 10^6 cells; a quarter of the points lie in the hole and a sixth beyond the rim.
// Each descriptor runs as a batch job through the parse and the grid stage; the
// solution stage projects u = x^2 + 3y^2 as the initial value instead of solving and
// times the export. The counters are the cells, the seconds of the export and the
// grid points written per second.
//     build/release/bench/cdf_bench
#include <benchmark/benchmark.h>

#include <string>

#include "geometry/mesh/element.h"

#include "bench_job.h"

namespace {

constexpr int kPoints = 1001;

void BM_CdfExport(benchmark::State& state) {
    init_mesh_tables_once();
    const int ngrid = static_cast<int>(state.range(0));
    const std::string plot = "CDF(u) POINTS=" + std::to_string(kPoints);
    bench_job::BatchJob job("calydor-cdf-bench", "ring", bench_job::ring_problem(ngrid, plot));
    bench_job::time_exports(state, job);
    const double seconds = bench_job::export_timing().exports;
    state.counters["points_per_s"] = seconds > 0 ? double(kPoints) * kPoints / seconds : 0;
}
BENCHMARK(BM_CdfExport)->ArgName("ngrid")->Arg(90)->Arg(280)->Arg(880)->UseManualTime()->Iterations(1)->Unit(
    benchmark::kSecond);

}  // namespace
