// The plot-mesh pass of a steady run's plots: eight CONTOUR plots of distinct bases
// (POINTS 2 to 9, so that the copy is cut to straight cells without further refinement)
// on the unit square at about 10^3 to 10^5 computational cells, linear (one plot cell
// per cell) and cubic (nine). The job runs to the end of its analysis; the run stage is
// replaced by the pass, built three times (the bases made stale between builds) on the
// job's pool of THREADS workers, one base per worker. Counters: the computational and
// plot cells, the fastest build in milliseconds, and the container storage the eight
// plot meshes of the first build hold, in MB.
//     build/release/bench/plot_mesh_bench --benchmark_filter='order:3'
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "bench_job.h"
#include "baselib/runtime/thread_table.h"
#include "geometry/mesh/comp_mesh.h"
#include "output/plots/do_plot.h"
#include "output/plots/plot.h"
#include "output/plots/plot_base.h"
#include "output/plots/plot_list.h"
#include "output/plots/plot_mesh.h"
#include "run/pde_data.h"
#include "solve/formulation/evaluator.h"

namespace {

constexpr int kBases = 8;
constexpr int kBuilds = 3;

struct Figures {
    int cells = 0;
    int plot_cells = 0;
    double best_ms = 0;
    double memory_mb = 0;
};
Figures figures;

// The container storage held by every thread, in MB: the workers that build plot meshes
// charge their own counters.
double container_mb() {
    int64_t bytes = 0;
    for (int i = 0; i < slots_in_use(); ++i)
        if (ThreadContext* context = thread_context_at(i)) bytes += context->memory.load(std::memory_order_relaxed);
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// The run stage: the plot-mesh pass over every plot, timed.
int timed_plot_meshes(PDEData& run) {
    NVector list;
    for (int k = 1; k <= run.plots->count(); ++k) list.push(static_cast<uint16_t>(k));
    EvaluatorScope taken(run.slot_index);
    Evaluator& e = taken.get();
    e.attach(&run);
    e.attach_mesh(*run.comp_mesh);
    e.set_solution(run.uset.get(), run.time);
    figures.cells = run.comp_mesh->live_cells();
    figures.best_ms = 1e300;
    for (int build = 1; build <= kBuilds; ++build) {
        PlotBase::invalidate_plotmeshes(*run.plot_bases);
        const double before = container_mb();
        const double seconds = bench_job::seconds_of([&] { DoPlot::get_mesh_list(run, list, "Plots", e); });
        figures.best_ms = std::min(figures.best_ms, 1000 * seconds);
        if (build > 1) continue;
        figures.memory_mb = container_mb() - before;
        figures.plot_cells = 0;
        for (int k = 1; k <= run.plots->count(); ++k) figures.plot_cells += run.plots->at(k).plot_base->pmesh->ncells;
    }
    e.attach(nullptr);
    return PDEDone;
}

// About 2.2 NGRID^2 triangles on the unit square.
std::string problem(double cells, int order, int threads) {
    const int ngrid = static_cast<int>(std::lround(std::sqrt(cells / 2.2)));
    std::string plots;
    for (int k = 2; k < 2 + kBases; ++k) plots += "  CONTOUR(u) POINTS=" + std::to_string(k) + "\n";
    return "TITLE 'plot meshes'\nSELECT\n  NGRID = " + std::to_string(ngrid) + "\n  ORDER = " + std::to_string(order) +
           "\n  THREADS = " + std::to_string(threads) +
           "\n  REGRID = OFF\nVARIABLES\n  u\nEQUATIONS\n  -div(grad(u)) = -8\nBOUNDARIES\n"
           "  REGION 1\n    START(0,0) VALUE(u) = x^2 + 3*y^2 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nPLOTS\n" +
           plots + "END\n";
}

// Arguments: the interpolation order, the decimal exponent of the cells, the workers.
void BM_PlotMeshes(benchmark::State& state) {
    const int order = static_cast<int>(state.range(0));
    const double cells = std::pow(10.0, static_cast<double>(state.range(1)));
    const int threads = static_cast<int>(state.range(2));
    bench_job::BatchJob job("calydor-plot-mesh-bench", "plotmeshes", problem(cells, order, threads));
    run_stages().runjob = timed_plot_meshes;
    for (auto _ : state) {
        figures = Figures{};
        job.run();
        state.SetIterationTime(figures.best_ms / 1000);
    }
    state.counters["cells"] = figures.cells;
    state.counters["plot_cells"] = figures.plot_cells;
    state.counters["build_ms"] = figures.best_ms;
    state.counters["memory_mb"] = figures.memory_mb;
}

BENCHMARK(BM_PlotMeshes)
    ->ArgsProduct({{1, 3}, {3, 4, 5}, {1, 8}})
    ->ArgNames({"order", "log10_cells", "threads"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
