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

#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/element.h"
#include "output/plots/do_plot.h"
#include "run/pde_data.h"
#include "run/run_stages.h"
#include "solve/solver/initial_values.h"

#include "bench_job.h"

namespace {

constexpr int kPoints = 1001;

struct Timing {
    double exports = 0;
    int cells = 0;
};
Timing timed;

int timed_exports(PDEData& run) {
    bench_job::prepare_solution(run);
    InitialVal::initial_val(run, 0);
    timed.cells = run.comp_mesh->live_cells();
    timed.exports = bench_job::seconds_of([&] { DoPlot::do_exports(run, run.export_list); });
    return PDEDone;
}

std::string problem(int ngrid) {
    return "TITLE 'ring'\nSELECT\n  NGRID = " + std::to_string(ngrid) +
           "\n  ORDER = 2\nVARIABLES\n  u\nDEFINITIONS\n  exact = x^2 + 3*y^2\nINITIAL VALUES\n  u = exact\n"
           "EQUATIONS\n  -div(grad(u)) = -8\nBOUNDARIES\n"
           "  REGION 1\n    START(1,0) VALUE(u) = exact ARC(CENTER=0,0) ANGLE=360\n"
           "  EXCLUDE\n    START(0.5,0) VALUE(u) = exact ARC(CENTER=0,0) ANGLE=360\n"
           "PLOTS\n  CDF(u) POINTS=" + std::to_string(kPoints) + "\nEND\n";
}

void BM_CdfExport(benchmark::State& state) {
    init_mesh_tables_once();
    bench_job::BatchJob job("calydor-cdf-bench", "ring", problem(static_cast<int>(state.range(0))));
    run_stages().runjob = timed_exports;
    for (auto _ : state) {
        timed = Timing{};
        job.run();
        state.SetIterationTime(timed.exports);
    }
    state.counters["cells"] = timed.cells;
    state.counters["export_s"] = timed.exports;
    state.counters["points_per_s"] = timed.exports > 0 ? double(kPoints) * kPoints / timed.exports : 0;
}
BENCHMARK(BM_CdfExport)->ArgName("ngrid")->Arg(90)->Arg(280)->Arg(880)->UseManualTime()->Iterations(1)->Unit(
    benchmark::kSecond);

}  // namespace
