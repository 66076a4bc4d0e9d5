// SURFACE and VECTOR plots on the unit square, each job run as a batch job with the
// timing switch, its run stage replaced by one plot pass over the exact initial values
// (u = x^2 + 3y^2 is exact at P3). SURFACE at P3 (every computational cell drawn as 9
// plot cells) at about 10^4, 10^5 and 10^6 plot cells; VECTOR at VECTORGRID 71 and 301
// on the mesh of about 10^5 plot cells. Counters: the plot cells, the milliseconds of
// drawing the surface (the SHOW_SURFACE timing line: projection, sort and painting),
// the seconds of the plot pass (plot mesh, data, drawing and the EPS page), and the
// size of the EPS page in KiB.
//     build/release/bench/surface_bench --benchmark_filter='Surface/log10_cells:4'
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "baselib/runtime/report_flags.h"
#include "geometry/mesh/comp_mesh.h"
#include "language/descriptor/parse_context.h"
#include "language/descriptor/parsed_problem.h"
#include "output/plots/do_plot.h"
#include "run/pde_data.h"
#include "run/run_parse_link.h"
#include "run/run_stages.h"
#include "solve/formulation/evaluator.h"
#include "solve/solver/initial_values.h"
#include "solve/solver/loading.h"
#include "solve/solver/solution_set.h"

#include "bench_job.h"

namespace {

constexpr double kSubCells = 9;   // plot cells of a cubic cell

double pass_seconds = 0;
int cells = 0;

// The run stage: the solution sized to the mesh, the initial values, one plot pass.
int timed_pass(PDEData& run) {
    bench_job::prepare_solution(run);
    InitialVal::initial_val(run, 0);
    cells = run.comp_mesh->live_cells();
    pass_seconds = bench_job::seconds_of([&] { DoPlot::show_plots(run, run.plot_list); });
    return PDEDone;
}

// About 2.2 NGRID^2 triangles on the unit square.
int ngrid_for(double cells) { return static_cast<int>(std::lround(std::sqrt(cells / 2.2))); }

// SURFACEGRID 1 leaves the plot mesh unrefined: each cell gives its 9 straight pieces.
std::string problem(int ngrid, const std::string& plot) {
    return "TITLE 'surface'\nSELECT\n  ORDER = 3\n  NGRID = " + std::to_string(ngrid) +
           "\n  SURFACEGRID = 1\nVARIABLES\n  u\n"
           "DEFINITIONS\n  exact = x^2 + 3*y^2\nINITIAL VALUES\n  u = exact\nEQUATIONS\n  -div(grad(u)) = -8\nBOUNDARIES\n"
           "  REGION 1\n    START(0,0) VALUE(u) = exact LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nPLOTS\n  " +
           plot + " EPS\nEND\n";
}

std::string text_of(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

double captured(const std::string& text, const char* pattern) {
    std::smatch m;
    return std::regex_search(text, m, std::regex(pattern)) ? std::stod(m[1]) : -1;
}

void run_plot(benchmark::State& state, double plot_cells, const std::string& plot) {
    init_mesh_tables_once();
    report_flags::set_timing(true);
    bench_job::BatchJob job("calydor-surface-bench", "surface", problem(ngrid_for(plot_cells / kSubCells), plot));
    run_stages().runjob = timed_pass;
    for (auto _ : state) {
        job.run();
        state.SetIterationTime(pass_seconds);
    }
    report_flags::set_timing(false);
    const std::filesystem::path out = std::filesystem::path(job.path()).parent_path() / "surface_output";
    const std::string debug = text_of(out / "surface_debug.txt");
    state.counters["plot_cells"] = kSubCells * cells;
    if (const double ms = captured(debug, R"(Timing: SHOW_SURFACE = (\d+) ms)"); ms >= 0) state.counters["surface_ms"] = ms;
    const std::filesystem::path eps = out / "surface_01.eps";
    state.counters["eps_kib"] = std::filesystem::exists(eps) ? std::filesystem::file_size(eps) / 1024.0 : -1;
}

// Argument: decimal exponent of the plot cells.
void BM_Surface(benchmark::State& state) {
    run_plot(state, std::pow(10.0, static_cast<double>(state.range(0))), "SURFACE(u)");
}

// Argument: VECTORGRID.
void BM_Vector(benchmark::State& state) {
    run_plot(state, 1e5, "VECTOR(grad(u)) POINTS = " + std::to_string(state.range(0)));
}

BENCHMARK(BM_Surface)->DenseRange(4, 6)->ArgName("log10_cells")->Iterations(1)->Unit(benchmark::kSecond)->UseManualTime();
BENCHMARK(BM_Vector)->Arg(71)->Arg(301)->ArgName("vectorgrid")->Iterations(1)->Unit(benchmark::kSecond)->UseManualTime();

}  // namespace
