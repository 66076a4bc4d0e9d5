// Whole steady 3D runs: Poisson on the unit cube with u = sin(pi x) sin(pi y) sin(pi z),
// u = 0 on its six faces, REGRID off, at orders 1 and 2 with about 10^4, 10^5 and
// 2.75 10^5 unknowns, THREADS 1 and 8, each run as a batch job runs it with the timing
// switch on. Counters: the unknowns and NGRID, the seconds of the mesh (grid stage), of
// the matrix assembly (the Build_Matrix lines of the job log), of the rest of the
// equation set's solve (residuals and linear solves: its Solve Equation Set line less
// the matrix), of the whole run stage, and the L2 error SQRT(INTEGRAL((u - exact)^2)).
// One iteration each.
// Figures (P1, NGRID 62, 229 689 unknowns, THREADS 1, load average about 38 on 15 cores):
// mesh 177 s, matrix 4.48 s, solve 6.93 s, L2 error 3.06e-4. The same case at load 36
// before the side points of straight cells shared their map and the Jacobian's integral
// sums were fused gave matrix 7.51 s and solve 12.5 s; sampled processor time of the
// matrix's cell loop, old and new side by side, fell by about 10-20% (the loaded machine
// makes the wall figures of runs apart no measure of the change).
//     build/release/bench/solve3d_runs_bench --benchmark_filter='order:1/size:3/threads:1'
#include <benchmark/benchmark.h>
#include <strings.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "baselib/runtime/report_flags.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/element.h"
#include "language/descriptor/definition_record.h"
#include "language/expressions/parameters.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_parse_link.h"
#include "run/run_stages.h"
#include "solve/formulation/evaluator.h"
#include "solve/solver/solution_set.h"

#include "bench_job.h"
#include "timed_runs.h"

namespace {

using timed_runs::outcome;

// NGRID for about the unknowns asked for: the layer mesher makes about 1.15 NGRID^3
// nodes in the unit cube, and per node about 1 and 7.5 unknowns at orders 1 and 2.
int ngrid_for(int order, double unknowns) {
    const double per_node[] = {0, 1, 7.5};
    return static_cast<int>(std::lround(std::cbrt(unknowns / (1.15 * per_node[order]))));
}

std::string problem(int order, int ngrid, int threads) {
    return "TITLE 'solve3d runs'\nCOORDINATES cartesian3\nSELECT\n  NGRID = " + std::to_string(ngrid) +
           "\n  ORDER = " + std::to_string(order) + "\n  THREADS = " + std::to_string(threads) +
           "\n  REGRID = OFF\n  AUTOMESH OFF\nVARIABLES\n  u\nDEFINITIONS\n"
           "  exact = sin(pi*x)*sin(pi*y)*sin(pi*z)\n  err = SQRT(INTEGRAL((u - exact)^2))\n"
           "EQUATIONS\n  -div(grad(u)) = 3*pi^2*exact\nEXTRUSION\n  SURFACE 'bottom' z = 0\n  LAYER 'all'\n"
           "  SURFACE 'top' z = 1\nBOUNDARIES\n  SURFACE 'bottom' VALUE(u) = 0\n  SURFACE 'top' VALUE(u) = 0\n"
           "  REGION 1\n    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n";
}

// The unknowns of the three sizes.
constexpr double kSizes[] = {0, 1e4, 1e5, 2.75e5};

// Arguments: order, size (1 to 3), THREADS.
void BM_Solve3DRun(benchmark::State& state) {
    const int order = static_cast<int>(state.range(0));
    const int ngrid = ngrid_for(order, kSizes[state.range(1)]);
    const int threads = static_cast<int>(state.range(2));
    init_mesh_tables_once();   // as the program does at start-up
    bench_job::BatchJob job("calydor-solve3d-runs-bench", "solve3d", problem(order, ngrid, threads));
    timed_runs::run_timed(state, job);
    const double matrix = timed_runs::matrix_seconds();
    const double set = timed_runs::equation_set_seconds();
    state.counters["unknowns"] = outcome.unknowns;
    state.counters["ngrid"] = ngrid;
    state.counters["mesh_s"] = outcome.mesh;
    state.counters["matrix_s"] = matrix;
    state.counters["solve_s"] = set - matrix;
    state.counters["run_s"] = outcome.run;
    state.counters["L2_error"] = outcome.error;
    report_flags::set_timing(false);
    std::filesystem::remove_all(std::filesystem::path(job.path()).parent_path());
}

BENCHMARK(BM_Solve3DRun)
    ->ArgsProduct({{1, 2}, {1, 2, 3}, {1, 8}})
    ->ArgNames({"order", "size", "threads"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
