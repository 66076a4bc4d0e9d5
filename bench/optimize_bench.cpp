// A whole MINIMIZE run: u = a x^2 + b y^2 on the unit square at order 2, fitted to the
// target 2 x^2 + 0.5 y^2 by the two parameters from the start (1, 1), each trial a
// steady solve. Counters: the trials (stages) to convergence, the solves, the seconds
// of the whole job and the distance of the best point from (2, 0.5). One iteration.
//     build/release/bench/optimize_bench
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "geometry/mesh/element.h"
#include "run/optimizer.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_stages.h"

#include "bench_job.h"

namespace {

struct Outcome {
    int trials = 0;
    int solves = 0;
    double a = 0, b = 0;
};
Outcome outcome;
RunStages real_stages;

int counted_runjob(PDEData& run) {
    ++outcome.solves;
    return real_stages.runjob(run);
}

int counted_nextstage(PDEData& run) {
    const int next = real_stages.nextstage(run);
    outcome.trials = run.stage;
    if (run.job_thread && run.job_thread->optimizer) {
        const DVector& point = run.job_thread->optimizer->current_point;
        if (point.length() >= 2) {
            outcome.a = point[1];
            outcome.b = point[2];
        }
    }
    return next;
}

std::string problem(int ngrid) {
    return "TITLE 'fit2'\nSELECT\n  ORDER = 2\n  NGRID = " + std::to_string(ngrid) +
           "\n  REGRID = OFF\nVARIABLES\n  u\nDEFINITIONS\n  target = 2*x^2 + 0.5*y^2\n"
           "MINIMIZE INTEGRAL((u - target)^2)\n  VS a(1, 1), b(1, 1)\n"
           "EQUATIONS\n  -div(grad(u)) = -2*(a + b)\nBOUNDARIES\n  REGION 1\n"
           "    START(0,0) VALUE(u) = a*x^2 + b*y^2 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n";
}

void MinimizeTwoParameters(benchmark::State& state) {
    const int ngrid = static_cast<int>(state.range(0));
    init_mesh_tables_once();   // as the program does at start-up
    bench_job::BatchJob job("calydor-optimize-bench", "fit2", problem(ngrid));
    real_stages = run_stages();
    run_stages().runjob = counted_runjob;
    run_stages().nextstage = counted_nextstage;
    double seconds = 0;
    for (auto _ : state) {
        outcome = Outcome{};
        seconds = bench_job::seconds_of([&] { job.run(); });
    }
    state.counters["trials"] = outcome.trials;
    state.counters["solves"] = outcome.solves;
    state.counters["seconds"] = seconds;
    state.counters["distance"] = std::hypot(outcome.a - 2, outcome.b - 0.5);
}

BENCHMARK(MinimizeTwoParameters)->Arg(10)->Arg(40)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
