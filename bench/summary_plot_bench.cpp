// The plot pass of a steady run with a SUMMARY of 100 reports (50 INTEGRALs and 50
// VALs) drawn, printed and exported as EPS and SVG, on the unit square at about 10^4 and
// 10^6 linear cells (ERRLIM 0.01, so that the solve converges at 10^6). Each job is run
// by the Calydor8n built beside this program (in ../src/batch/) with the timing switch,
// as a user runs it; the counters are the cells, the milliseconds of the plot pass (the
// SHOW_PLOTS timing line: drawing, the print file, the two pages and the plot-file
// group) and the seconds of the whole job.
//     build/release/bench/summary_plot_bench --benchmark_filter='log10_cells:4'
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

// About 2.2 NGRID^2 triangles on the unit square.
int ngrid_for(double cells) { return static_cast<int>(std::lround(std::sqrt(cells / 2.2))); }

std::string problem(int ngrid) {
    std::string reports;
    for (int k = 1; k <= 50; ++k) {
        const std::string at = std::to_string(k / 51.0);
        reports += " REPORT(INTEGRAL(u*" + std::to_string(k) + ")) AS \"I" + std::to_string(k) + "\"";
        reports += " REPORT(VAL(u, " + at + ", " + at + ")) AS \"V" + std::to_string(k) + "\"";
    }
    return "TITLE 'summary'\nSELECT\n  NGRID = " + std::to_string(ngrid) +
           "\n  ORDER = 1\n  REGRID = OFF\n  ERRLIM = 0.01\nVARIABLES\n  u\nDEFINITIONS\n  exact = x^2 + 3*y^2\n"
           "EQUATIONS\n  -div(grad(u)) = -8\nBOUNDARIES\n"
           "  REGION 1\n    START(0,0) VALUE(u) = exact LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nPLOTS\n"
           "  SUMMARY PRINT EPS SVG" + reports + "\nEND\n";
}

std::string text_of(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The first number captured by the pattern in the text; -1 when absent.
double captured(const std::string& text, const char* pattern) {
    std::smatch match;
    if (!std::regex_search(text, match, std::regex(pattern))) return -1;
    return std::stod(match[1]);
}

std::filesystem::path program() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "src/batch/Calydor8n";
}

// Argument: decimal exponent of the cells.
void BM_SummaryPlot(benchmark::State& state) {
    const int ngrid = ngrid_for(std::pow(10.0, static_cast<double>(state.range(0))));
    // The files of the last job are kept for a look at the pages.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "calydor-summary-plot-bench";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "home");
    std::ofstream(folder / "summary.pde") << problem(ngrid);
    const std::string command = "cd " + folder.string() + " && HOME=" + (folder / "home").string() + " " +
                                program().string() + " -TM summary.pde < /dev/null > console.txt 2>&1";
    double job_seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) state.SkipWithError("the job failed");
        job_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const std::string log = text_of(folder / "summary_output/summary_log.txt");
    const std::string debug = text_of(folder / "summary_output/summary_debug.txt");
    state.counters["cells"] = captured(log, R"(GRID \d+ Nodes=\d+ Cells=(\d+))");
    state.counters["plots_ms"] = captured(debug, R"(Timing: SHOW_PLOTS TIME=(\d+) MS)");
    state.counters["job_s"] = job_seconds;
}

BENCHMARK(BM_SummaryPlot)
    ->Arg(4)
    ->Arg(6)
    ->ArgNames({"log10_cells"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
