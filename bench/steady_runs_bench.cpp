// Whole steady runs: Poisson on the unit square with u = sin(pi x) sin(pi y), REGRID
// off, at orders 1 to 3 with about 10^4, 10^5 and 10^6 unknowns, THREADS 1 and 8, each
// run as a batch job runs it with the timing switch on. Counters: the unknowns, the
// seconds of the mesh (grid stage), of the matrix assembly (the Build_Matrix lines of
// the job log), of the rest of the equation set's solve (residuals and linear solves:
// its Solve Equation Set line less the matrix), of the error measure (its Measure
// line), of the initial values, of the whole run stage and of its part outside the
// equation set's solve, and the L2 error SQRT(INTEGRAL((u - exact)^2)) of the
// solution. One iteration each.
//     build/release/bench/steady_runs_bench --benchmark_filter='/1/'    # 10^4 only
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

using timed_runs::logged_seconds;
using timed_runs::outcome;

// NGRID for about the unknowns asked for: about 1.1 NGRID^2 nodes, and per node 1, 4
// and 9 unknowns at orders 1, 2 and 3.
int ngrid_for(int order, double unknowns) {
    const double per_node[] = {0, 1, 4, 9};
    return static_cast<int>(std::lround(std::sqrt(unknowns / (1.1 * per_node[order]))));
}

std::string problem(int order, int ngrid, int threads) {
    return "TITLE 'steady runs'\nSELECT\n  NGRID = " + std::to_string(ngrid) + "\n  ORDER = " +
           std::to_string(order) + "\n  THREADS = " + std::to_string(threads) +
           "\n  REGRID = OFF\n  AUTOMESH OFF\nVARIABLES\n  u\nDEFINITIONS\n  exact = sin(pi*x)*sin(pi*y)\n"
           "  err = SQRT(INTEGRAL((u - exact)^2))\nEQUATIONS\n  -div(grad(u)) = 2*pi^2*exact\nBOUNDARIES\n"
           "  REGION 1\n    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n";
}

// Arguments: order, decimal exponent of the unknowns, THREADS.
void BM_SteadyRun(benchmark::State& state) {
    const int order = static_cast<int>(state.range(0));
    const int ngrid = ngrid_for(order, std::pow(10.0, static_cast<double>(state.range(1))));
    const int threads = static_cast<int>(state.range(2));
    init_mesh_tables_once();   // as the program does at start-up
    bench_job::BatchJob job("calydor-steady-runs-bench", "steady", problem(order, ngrid, threads));
    timed_runs::run_timed(state, job);
    const double matrix = timed_runs::matrix_seconds();
    const double set = timed_runs::equation_set_seconds();
    const double measure = logged_seconds(outcome.job_log, "Timing: Measure ms=([0-9]+)") +
                           logged_seconds(outcome.debug_file, "Timing: Measure ms=([0-9]+)");
    const double initial = logged_seconds(outcome.job_log, "Timing: Initial Values ms=([0-9]+)");
    state.counters["unknowns"] = outcome.unknowns;
    state.counters["mesh_s"] = outcome.mesh;
    state.counters["matrix_s"] = matrix;
    state.counters["solve_s"] = set - matrix;
    state.counters["measure_s"] = measure;
    state.counters["initial_s"] = initial;
    // Everything of the run stage that is not the equation set's solve: initial values,
    // the error measure, plots, exports and reports.
    state.counters["rest_s"] = outcome.run - set;
    state.counters["run_s"] = outcome.run;
    state.counters["L2_error"] = outcome.error;
    report_flags::set_timing(false);
    std::filesystem::remove_all(std::filesystem::path(job.path()).parent_path());
}

BENCHMARK(BM_SteadyRun)
    ->ArgsProduct({{1, 2, 3}, {4, 5, 6}, {1, 8}})
    ->ArgNames({"order", "log10_unknowns", "threads"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
