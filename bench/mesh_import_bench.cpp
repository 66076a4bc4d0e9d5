// The stored initial mesh against generation: the grid stage of a quadratic Poisson
// problem on the unit square at NGRID 65, 210 and 660 (about 10^4, 10^5 and 10^6
// cells), first without a stored mesh (the mesh is generated and written), then
// again on the same descriptor, which reads the stored mesh and imports it. Each run
// ends after its grid stage (Control::do_gridgen, timed). One iteration each; the
// counters are the cells and the seconds of both stages.
//     build/release/bench/mesh_import_bench
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "geometry/mesh/comp_mesh.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_stages.h"

#include "bench_job.h"

namespace {

struct Timing {
    double stage = 0;
    int cells = 0;
    bool imported = false;
};
Timing timing;

int timed_grid_stage(PDEData& run) {
    int next = 0;
    timing.stage = bench_job::seconds_of([&] { next = Control::do_gridgen(run); });
    timing.cells = run.comp_mesh->live_cells();
    timing.imported = run.stored_mesh != nullptr;
    return next == PDEGridded ? PDEDone : next;
}

std::string problem(int ngrid) {
    return "TITLE 'mesh import'\nSELECT\n  NGRID = " + std::to_string(ngrid) +
           "\n  ORDER = 2\n  AUTOMESH ON\nVARIABLES\n  u\nEQUATIONS\n  div(grad(u)) + 4 = 0\nBOUNDARIES\n"
           "  REGION 1\n    START(0,0) VALUE(u)=0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n";
}

void BM_StoredMeshAgainstGeneration(benchmark::State& state) {
    const int ngrid = static_cast<int>(state.range(0));
    bench_job::BatchJob job("calydor-mesh-import-bench", "meshimport", problem(ngrid));
    run_stages().gridgen = timed_grid_stage;
    const std::filesystem::path output = std::filesystem::path(job.path()).parent_path() / "meshimport_output";
    Timing generated, imported;
    for (auto _ : state) {
        std::filesystem::remove_all(output);
        timing = Timing{};
        job.run();
        generated = timing;
        timing = Timing{};
        job.run();
        imported = timing;
        state.SetIterationTime(imported.stage);
    }
    state.counters["cells"] = imported.cells;
    state.counters["generate_s"] = generated.stage;
    state.counters["import_s"] = imported.stage;
    state.counters["imported"] = imported.imported && imported.cells == generated.cells ? 1 : 0;
}
BENCHMARK(BM_StoredMeshAgainstGeneration)
    ->ArgName("ngrid")
    ->Arg(65)
    ->Arg(210)
    ->Arg(660)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
