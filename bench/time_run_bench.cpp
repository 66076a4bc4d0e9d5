// Whole time runs: heat flow on the unit square from u = sin(pi x) sin(pi y), u = 0 on
// the border, to t = 0.1 at order 2, run as a batch job runs it.
//  - TimeRun: ERRLIM 1e-4 with REGRID off, NGRID 116 (about 6 10^4 unknowns).
//  - HeatDecay: the mesh adapted to ERRLIM 10^-k (k = 3, 4, 5) from the default grid, as
//    a user runs it without selecting anything else.
// Counters: the unknowns and cells of the last step, the steps and the retried steps of
// the job log, the seconds of the whole job, and the relative error of the centre value
// at t = 0.1 against e^(-0.2 pi^2). One iteration.
//     build/release/bench/time_run_bench
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <regex>
#include <sstream>
#include <string>

#include "geometry/mesh/element.h"

#include "bench_job.h"

namespace {

std::string heat(const std::string& select) {
    return "TITLE 'heat'\nSELECT\n  ORDER = 2\n" + select +
           "VARIABLES\n  u\nINITIAL VALUES\n  u = sin(pi*x)*sin(pi*y)\nEQUATIONS\n  dt(u) = div(grad(u))\n"
           "BOUNDARIES\n  REGION 1\n    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
           "TIME 0 TO 0.1\nPLOTS\n  FOR T = 0.1\n    SUMMARY PRINT MERGE REPORT(VAL(u, 0.5, 0.5)) AS \"uc\"\nEND\n";
}

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A file of the job beside its descriptor or in its output folder.
std::string job_file(const std::filesystem::path& descriptor, const std::string& suffix) {
    const std::string stem = descriptor.stem().string();
    const std::filesystem::path beside = descriptor.parent_path() / (stem + suffix);
    if (std::filesystem::exists(beside)) return read_text(beside);
    return read_text(descriptor.parent_path() / (stem + "_output") / (stem + suffix));
}

int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The last match of the pattern's first group in the text, 0 when none.
double last_number(const std::string& text, const std::regex& pattern) {
    double value = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) value = std::stod((*it)[1]);
    return value;
}

void run_heat(benchmark::State& state, const std::string& select) {
    init_mesh_tables_once();   // as the program does at start-up
    bench_job::BatchJob job("calydor-time-run-bench", "heat", heat(select));
    const std::filesystem::path descriptor(job.path());
    // A run imports the initial mesh an earlier one stored beside its descriptor: each
    // case starts from its own.
    std::filesystem::remove_all(descriptor.parent_path() / "heat_output");
    double seconds = 0;
    for (auto _ : state) seconds = bench_job::seconds_of([&] { job.run(); });
    const std::string log = job_file(descriptor, "_log.txt");
    static const std::regex dofs(" Step [0-9]+ Time=[^\n]* DOF=([0-9]+)");
    static const std::regex cells(" Step [0-9]+ Time=[^\n]* Cells=([0-9]+)");
    state.counters["unknowns"] = last_number(log, dofs);
    state.counters["cells"] = last_number(log, cells);
    state.counters["steps"] = count(log, " Step ");
    state.counters["retries"] = count(log, "STEP FAILED at Dt=");
    state.counters["seconds"] = seconds;
    const std::string printed = job_file(descriptor, ".p01");
    std::smatch m;
    static const std::regex uc("uc= *([-+.0-9eE]+)");
    const double exact = std::exp(-0.2 * std::numbers::pi * std::numbers::pi);
    state.counters["error"] = std::regex_search(printed, m, uc) ? std::fabs(std::stod(m[1]) / exact - 1) : -1;
    std::filesystem::remove_all(descriptor.parent_path());
}

void TimeRun(benchmark::State& state) {
    run_heat(state, "  ERRLIM = 1e-4\n  REGRID = OFF\n  NGRID = " + std::to_string(state.range(0)) + "\n");
}

// The argument k of ERRLIM = 10^-k.
void HeatDecay(benchmark::State& state) { run_heat(state, "  ERRLIM = 1e-" + std::to_string(state.range(0)) + "\n"); }

BENCHMARK(TimeRun)->Arg(116)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(HeatDecay)->Arg(3)->Arg(4)->Arg(5)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
