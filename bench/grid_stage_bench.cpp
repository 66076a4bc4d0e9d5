// The grid stage of a quadratic Poisson problem on the unit square at NGRID 65, 210
// and 660 (about 10^4, 10^5 and 10^6 cells): the whole stage as a batch job runs it
// (Control::do_gridgen), then its own steps again on the finished mesh: the run's
// sizes (Control::sizes), the link lists (Control::ulinks) and the coefficient
// numbering (CompMesh::build_coefficients). Mesh generation is the rest of the stage.
// One iteration each; the counters are in seconds, with the cells and coefficients.
//     build/release/bench/grid_stage_bench
#include <benchmark/benchmark.h>

#include <string>

#include "geometry/mesh/comp_mesh.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_stages.h"

#include "bench_job.h"

namespace {

struct Timings {
    double stage = 0, sizes = 0, links = 0, numbering = 0;
    int cells = 0, coefficients = 0;
};
Timings timings;

// The real stage, timed, then its own steps once more; the job ends here.
int timed_grid_stage(PDEData& run) {
    int next = 0;
    timings.stage = bench_job::seconds_of([&] { next = Control::do_gridgen(run); });
    CompMesh& mesh = *run.comp_mesh;
    timings.sizes = bench_job::seconds_of([&] { Control::sizes(run); });
    timings.links = bench_job::seconds_of([&] { Control::ulinks(run); });
    // The mesh is numbered once: the numbering again from the start, as the stage did it.
    mesh.coefficients_built = false;
    timings.numbering = bench_job::seconds_of([&] { mesh.build_coefficients(); });
    timings.cells = mesh.live_cells();
    timings.coefficients = mesh.meshdof;
    return next == PDEGridded ? PDEDone : next;
}

std::string problem(int ngrid) {
    return "TITLE 'grid stage'\nSELECT\n  NGRID = " + std::to_string(ngrid) +
           "\n  ORDER = 2\n  AUTOMESH OFF\nVARIABLES\n  u\nEQUATIONS\n  div(grad(u)) + 4 = 0\nBOUNDARIES\n"
           "  REGION 1\n    START(0,0) VALUE(u)=0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n";
}

void BM_GridStage(benchmark::State& state) {
    const int ngrid = static_cast<int>(state.range(0));
    bench_job::BatchJob job("calydor-grid-stage-bench", "gridstage", problem(ngrid));
    run_stages().gridgen = timed_grid_stage;
    for (auto _ : state) {
        timings = Timings{};
        job.run();
        state.SetIterationTime(timings.stage);
    }
    const double own = timings.sizes + timings.links + timings.numbering;
    state.counters["cells"] = timings.cells;
    state.counters["coefficients"] = timings.coefficients;
    state.counters["stage_s"] = timings.stage;
    state.counters["meshing_s"] = timings.stage - own;
    state.counters["sizes_s"] = timings.sizes;
    state.counters["links_s"] = timings.links;
    state.counters["numbering_s"] = timings.numbering;
}
BENCHMARK(BM_GridStage)->ArgName("ngrid")->Arg(65)->Arg(210)->Arg(660)->UseManualTime()->Iterations(1)->Unit(
    benchmark::kSecond);

}  // namespace
