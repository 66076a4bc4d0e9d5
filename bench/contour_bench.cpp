// CONTOUR plots and VTK exports against the mesh size, and the grid print of a ring.
// Each descriptor runs as a batch job through the parse and the grid stage; the
// solution stage projects u = x^2 + 3y^2 as the initial value instead of solving, then
// times the plot pass (or the export pass) and measures the files written. P3 cells
// are cut into nine straight triangles each for the pictures and the VTK file.
//   BM_PaintedContour: CONTOUR(u) PAINTED EPS SVG on the unit square; the pass's
//     seconds and the sizes of the two pages.
//   BM_VtkExport: VTK(u) on the unit square; seconds and file size.
//   BM_RingGridPrint: CONTOUR(u) PRINT POINTS=201 on the ring between radii 0.5 and 1,
//     where a quarter of the points lie in the hole and a sixth beyond the rim.
//     build/release/bench/contour_bench
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "geometry/mesh/comp_mesh.h"
#include "language/descriptor/parse_context.h"
#include "language/descriptor/parsed_problem.h"
#include "output/plots/do_plot.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_parse_link.h"
#include "run/run_stages.h"
#include "solve/formulation/evaluator.h"
#include "solve/solver/initial_values.h"
#include "solve/solver/loading.h"
#include "solve/solver/solution_set.h"

#include "bench_job.h"

namespace {

struct Timing {
    double seconds = 0;
    int cells = 0;
};
Timing timed;
bool time_exports = false;

int timed_pass(PDEData& run) {
    bench_job::prepare_solution(run);
    InitialVal::initial_val(run, 0);
    timed.cells = run.comp_mesh->live_cells();
    timed.seconds = bench_job::seconds_of([&] {
        if (time_exports)
            DoPlot::do_exports(run, run.export_list);
        else
            DoPlot::show_plots(run, run.plot_list);
    });
    return PDEDone;
}

const char* const kSquare =
    "  REGION 1\n    START(0,0) VALUE(u) = exact LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n";
const char* const kRing =
    "  REGION 1\n    START(1,0) VALUE(u) = exact ARC(CENTER=0,0) ANGLE=360\n"
    "  EXCLUDE\n    START(0.5,0) VALUE(u) = exact ARC(CENTER=0,0) ANGLE=360\n";

std::string problem(int ngrid, const char* boundaries, const char* plots) {
    return "TITLE 'contour'\nSELECT\n  NGRID = " + std::to_string(ngrid) +
           "\n  ORDER = 3\nVARIABLES\n  u\nDEFINITIONS\n  exact = x^2 + 3*y^2\nINITIAL VALUES\n  u = exact\n"
           "EQUATIONS\n  -div(grad(u)) = -8\nBOUNDARIES\n" + boundaries + "PLOTS\n" + plots + "END\n";
}

double file_mb(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<double>(size) / 1e6;
}

// One job of the descriptor; the files it wrote lie in <job>_output.
void run_job(benchmark::State& state, const char* name, const std::string& text, bool exports) {
    init_mesh_tables_once();
    bench_job::BatchJob job("calydor-contour-bench", name, text);
    run_stages().runjob = timed_pass;
    time_exports = exports;
    for (auto _ : state) {
        timed = Timing{};
        job.run();
        state.SetIterationTime(timed.seconds);
    }
    state.counters["cells"] = timed.cells;
    state.counters["seconds"] = timed.seconds;
}

std::string output_of(const char* name, const char* file) {
    return (std::filesystem::temp_directory_path() / "calydor-contour-bench" / (std::string(name) + "_output") / file)
        .string();
}

void BM_PaintedContour(benchmark::State& state) {
    run_job(state, "painted", problem(static_cast<int>(state.range(0)), kSquare, "  CONTOUR(u) PAINTED EPS SVG\n"),
            false);
    state.counters["eps_MB"] = file_mb(output_of("painted", "painted_01.eps"));
    state.counters["svg_MB"] = file_mb(output_of("painted", "painted_01.svg"));
}
BENCHMARK(BM_PaintedContour)->ArgName("ngrid")->Arg(30)->Arg(120)->Arg(240)->UseManualTime()->Iterations(1)->Unit(
    benchmark::kSecond);

void BM_VtkExport(benchmark::State& state) {
    run_job(state, "vtk", problem(static_cast<int>(state.range(0)), kSquare, "  VTK(u)\n"), true);
    state.counters["vtk_MB"] = file_mb(output_of("vtk", "vtk_01.vtk"));
}
BENCHMARK(BM_VtkExport)->ArgName("ngrid")->Arg(30)->Arg(120)->Arg(240)->UseManualTime()->Iterations(1)->Unit(
    benchmark::kSecond);

void BM_RingGridPrint(benchmark::State& state) {
    run_job(state, "ring", problem(static_cast<int>(state.range(0)), kRing, "  CONTOUR(u) PRINT PRINTONLY POINTS=201\n"),
            false);
}
BENCHMARK(BM_RingGridPrint)->ArgName("ngrid")->Arg(30)->Arg(120)->Arg(240)->UseManualTime()->Iterations(1)->Unit(
    benchmark::kSecond);

}  // namespace
