// The 3D plot meshes and the 3D VTK export: the unit cube with u = 1 + x^2 + 2y^2 + 3z^2
// as its initial value, at about 10^4, 10^5 and 10^6 tetrahedra and orders 1 to 3. The
// job runs to the end of its analysis and meshing; the run stage is replaced by the
// timed work: the plot mesh of CONTOUR(u) ON z = 0.37 and of CONTOUR(u) ON SURFACE 'top'
// (each built three times, the bases made stale between builds, the fastest kept), or
// one VTK(u) export of the whole linearised mesh. Counters: the computational cells, the
// plot cells of the cut and of the surface, their best build in milliseconds, and the
// export's seconds. The 10^6 cases spend minutes in the mesher before anything is timed.
// Figures (89 711 cells, one worker, load average 30 to 48 on 15 cores): the cut 67, 81
// and 39 ms at orders 1, 2, 3 (17 972 plot cells), the surface 20, 18 and 6 ms; VTK 0.23,
// 3.27 and 11.7 s. The same mesh at order 2 assembles its matrix in 1.32 s (Build_Matrix,
// Calydor8n -TM, same load), and its tetrahedra split in 1.58 s of the VTK export's 3.27.
// At 11 454 cells: cut 12.7 ms, VTK 0.03, 0.31 and 1.06 s.
// The export after its speed-up, against the same runs before it, taken in turn (89 711
// cells, load average 13 to 29): VTK 0.31, 2.0 and 7.2 s at orders 1, 2, 3 (before: 0.53,
// 3.5 and 11.3 s), the split 1.5 s of the 2.0; the assembly of that mesh at order 2 1.78
// s (Build_Matrix to the end of its threads, load 12). At 835 274 cells (load 21 to 27):
// the cut 460, 611 and 501 ms (26 533 plot cells), the surface 44, 157 and 43 ms; VTK
// 3.1 s at order 1 and 25.8 s at order 2 (split 18.1 s, its pieces 9.6 s of that; the
// plot mesh freed in 2.4 s), the assembly 21.3 s (29.7 s to the end of Build_Matrix).
// Order 3 at that size (27 pieces a cell) needs more memory than a shared machine spares.
//     build/release/bench/plot3d_mesh_bench --benchmark_filter='Cut.*order:2/log10_cells:5'
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "bench_job.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/element.h"
#include "output/plots/do_plot.h"
#include "output/plots/plot.h"
#include "output/plots/plot_base.h"
#include "output/plots/plot_list.h"
#include "output/plots/plot_mesh.h"
#include "run/pde_data.h"
#include "solve/formulation/evaluator.h"
#include "solve/solver/initial_values.h"

namespace {

constexpr int kBuilds = 3;

struct Figures {
    int cells = 0;
    int plot_cells[2] = {0, 0};
    double best_ms[2] = {0, 0};
};
Figures figures;

// The run stage: each plot's mesh alone, timed.
int timed_plot_meshes(PDEData& run) {
    bench_job::prepare_solution(run);
    InitialVal::initial_val(run, 0);
    EvaluatorScope taken(run.slot_index);
    Evaluator& e = taken.get();
    e.attach(&run);
    e.attach_mesh(*run.comp_mesh);
    e.set_solution(run.uset.get(), run.time);
    figures.cells = run.comp_mesh->live_cells();
    for (int k = 1; k <= std::min(2, run.plots->count()); ++k) {
        NVector list;
        list.push(static_cast<uint16_t>(k));
        double best = 1e300;
        for (int build = 1; build <= kBuilds; ++build) {
            PlotBase::invalidate_plotmeshes(*run.plot_bases);
            best = std::min(best, 1000 * bench_job::seconds_of([&] { DoPlot::get_mesh_list(run, list, "Plots", e); }));
        }
        figures.best_ms[k - 1] = best;
        const PlotMesh* mesh = run.plots->at(k).plot_base->pmesh.get();
        figures.plot_cells[k - 1] = mesh ? mesh->ncells : 0;
    }
    e.attach(nullptr);
    return PDEDone;
}

// NGRID for about the cells asked for: the layer mesher makes about 6.5 NGRID^3
// tetrahedra in the unit cube.
int ngrid_for(double cells) { return std::max(2, static_cast<int>(std::lround(std::cbrt(cells / 6.5)))); }

std::string problem(double cells, int order, const std::string& plots) {
    return "TITLE 'plot3d meshes'\nCOORDINATES cartesian3\nSELECT\n  NGRID = " + std::to_string(ngrid_for(cells)) +
           "\n  ORDER = " + std::to_string(order) + "\n  THREADS = 1\n  REGRID = OFF\n  AUTOMESH OFF\nVARIABLES\n  u\n"
           "DEFINITIONS\n  exact = 1 + x^2 + 2*y^2 + 3*z^2\nINITIAL VALUES\n  u = exact\n"
           "EQUATIONS\n  -div(grad(u)) = -12\nEXTRUSION\n  SURFACE 'bottom' z = 0\n  LAYER 'all'\n"
           "  SURFACE 'top' z = 1\nBOUNDARIES\n  SURFACE 'bottom' VALUE(u) = exact\n  SURFACE 'top' VALUE(u) = exact\n"
           "  REGION 1\n    START(0,0) VALUE(u) = exact LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nPLOTS\n" +
           plots + "END\n";
}

// Arguments: the interpolation order, the decimal exponent of the cells.
void BM_CutAndSurface(benchmark::State& state) {
    const int order = static_cast<int>(state.range(0));
    const double cells = std::pow(10.0, static_cast<double>(state.range(1)));
    init_mesh_tables_once();   // as the program does at start-up
    bench_job::BatchJob job("calydor-plot3d-mesh-bench", "plot3d",
                            problem(cells, order, "  CONTOUR(u) ON z = 0.37\n  CONTOUR(u) ON SURFACE 'top'\n"));
    run_stages().runjob = timed_plot_meshes;
    for (auto _ : state) {
        figures = Figures{};
        job.run();
        state.SetIterationTime((figures.best_ms[0] + figures.best_ms[1]) / 1000);
    }
    state.counters["cells"] = figures.cells;
    state.counters["cut_cells"] = figures.plot_cells[0];
    state.counters["cut_ms"] = figures.best_ms[0];
    state.counters["surface_cells"] = figures.plot_cells[1];
    state.counters["surface_ms"] = figures.best_ms[1];
}

void BM_Vtk(benchmark::State& state) {
    const int order = static_cast<int>(state.range(0));
    const double cells = std::pow(10.0, static_cast<double>(state.range(1)));
    init_mesh_tables_once();
    bench_job::BatchJob job("calydor-plot3d-mesh-bench", "vtk3d", problem(cells, order, "  VTK(u)\n"));
    bench_job::time_exports(state, job);
}

BENCHMARK(BM_CutAndSurface)
    ->ArgsProduct({{1, 2, 3}, {4, 5, 6}})
    ->ArgNames({"order", "log10_cells"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_Vtk)
    ->ArgsProduct({{1, 2, 3}, {4, 5, 6}})
    ->ArgNames({"order", "log10_cells"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
