// Eigenvalue runs on a fixed mesh (REGRID off), each run as a batch job runs it: the
// drum div(grad(u)) + lambda*u = 0 on the unit square with 6 modes at P2 and about
// 6.6 10^4 unknowns, and the L-shaped membrane with 1 mode at P1 and about 2 10^5.
// Counters: the unknowns, the seconds of the run stage, the passes, the solves of a
// pass (one per subspace vector, each one inverse-iteration solve), the mean iterations
// of a solve, the seconds of a pass, and the relative error of lambda1 (2 pi^2 on the
// square, 9.6397238440219 on the L-shape). The matrix of a grid is assembled once; the
// solves of a pass run side by side on the job's threads, each thread's solver keeping
// its preconditioner from pass to pass.
//     build/release/bench/eigen_bench
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <regex>
#include <sstream>
#include <string>

#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/element.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_stages.h"

#include "bench_job.h"

namespace {

struct Outcome {
    double run = 0, lambda1 = 0;
    int unknowns = 0;
    std::string job_log;
};
Outcome outcome;

int timed_run_stage(PDEData& run) {
    int next = 0;
    outcome.run = bench_job::seconds_of([&] { next = Control::do_runjob(run); });
    outcome.unknowns = run.comp_mesh->meshdof;
    outcome.lambda1 = run.eigvalr.length() > 0 ? run.eigvalr[1] : 0;
    if (run.job_thread) outcome.job_log = run.job_thread->job_log_path.c_str();
    return next;
}

// The pass lines of the job log: their number, the solves of each and their iterations.
struct Passes {
    int passes = 0, solves = 0, iterations = 0;
};
Passes read_passes(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string log = text.str();
    static const std::regex line(" Pass [0-9]+ Lambda Err=[^ ]+  [^=]*=\\(([0-9,]*)\\)");
    static const std::regex number("[0-9]+");
    Passes p;
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it) {
        ++p.passes;
        const std::string counts = (*it)[1];
        for (std::sregex_iterator n(counts.begin(), counts.end(), number); n != end; ++n) {
            ++p.solves;
            p.iterations += std::stoi(n->str());
        }
    }
    return p;
}

std::string square(int ngrid) {
    return "TITLE 'drum'\nSELECT\n  MODES = 6\n  ORDER = 2\n  NGRID = " + std::to_string(ngrid) +
           "\n  REGRID = OFF\n  AUTOMESH OFF\nVARIABLES\n  u\nEQUATIONS\n  div(grad(u)) + lambda*u = 0\n"
           "BOUNDARIES\n  REGION 1\n    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n";
}

std::string lshape(int ngrid) {
    return "TITLE 'lshape'\nSELECT\n  MODES = 1\n  ORDER = 1\n  NGRID = " + std::to_string(ngrid) +
           "\n  REGRID = OFF\n  AUTOMESH OFF\nVARIABLES\n  u\nEQUATIONS\n  div(grad(u)) + lambda*u = 0\n"
           "BOUNDARIES\n  REGION 1\n    START(-1,-1) VALUE(u) = 0 LINE TO (0,-1) TO (0,0) TO (1,0) TO (1,1) TO (-1,1)"
           " TO CLOSE\nEND\n";
}

void run_case(benchmark::State& state, const std::string& text, double exact) {
    init_mesh_tables_once();   // as the program does at start-up
    bench_job::BatchJob job("calydor-eigen-bench", "eigen", text);
    run_stages().runjob = timed_run_stage;
    for (auto _ : state) {
        outcome = Outcome{};
        job.run();
    }
    const Passes p = read_passes(outcome.job_log);
    state.counters["unknowns"] = outcome.unknowns;
    state.counters["run_s"] = outcome.run;
    state.counters["passes"] = p.passes;
    state.counters["solves_per_pass"] = p.passes > 0 ? static_cast<double>(p.solves) / p.passes : 0;
    state.counters["iterations_per_solve"] = p.solves > 0 ? static_cast<double>(p.iterations) / p.solves : 0;
    state.counters["pass_s"] = p.passes > 0 ? outcome.run / p.passes : 0;
    state.counters["lambda1_error"] = std::fabs(outcome.lambda1 / exact - 1);
    std::filesystem::remove_all(std::filesystem::path(job.path()).parent_path());
}

// About 1.1 NGRID^2 nodes on the unit square, 4 unknowns a node at P2: 65,601 at NGRID 122.
void BM_SquareSixModesP2(benchmark::State& state) {
    run_case(state, square(122), 2 * std::numbers::pi * std::numbers::pi);
}

// The L-shape fills three quarters of its 2 x 2 box: about 0.83 NGRID^2 nodes, 2 10^5.
void BM_LShapeP1(benchmark::State& state) { run_case(state, lshape(490), 9.6397238440219); }

BENCHMARK(BM_SquareSixModesP2)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_LShapeP1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
