// The paths and lineout data of ELEVATION plots in a steady run on the unit square at
// about 10^4, 10^5 and 10^6 linear cells, with ELEVATIONGRID 401 and 4001: a diagonal
// FROM/TO path and the boundary loop, each printed. Each job is run by the Calydor8n
// built beside this program (in ../src/batch/) with the timing switch, as a user runs
// it; the counters are the cells, the milliseconds of building the two paths and of
// evaluating their data (the LINE PATH and LINEOUT DATA timing lines), and the seconds
// of the whole job.
//     build/release/bench/elevation_bench --benchmark_filter='log10_cells:4'
#include <benchmark/benchmark.h>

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

std::string problem(int ngrid, int samples) {
    return "TITLE 'lineout'\nSELECT\n  NGRID = " + std::to_string(ngrid) + "\n  ELEVATIONGRID = " +
           std::to_string(samples) +
           "\n  ORDER = 1\n  REGRID = OFF\n  ERRLIM = 0.01\nVARIABLES\n  u\nDEFINITIONS\n  exact = x^2 + 3*y^2\n"
           "EQUATIONS\n  -div(grad(u)) = -8\nBOUNDARIES\n"
           "  REGION 1\n    START 'outer' (0,0) VALUE(u) = exact LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nPLOTS\n"
           "  ELEVATION(u, dx(u)) FROM (-0.1,0.05) TO (1.1,0.95) PRINT\n"
           "  ELEVATION(u, NORMAL(grad(u))) ON 'outer' PRINT\nEND\n";
}

std::string text_of(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The sum of the numbers captured by the pattern in the text.
double summed(const std::string& text, const char* pattern) {
    double sum = 0;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
        sum += std::stod((*it)[1]);
    return sum;
}

std::filesystem::path program() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "src/batch/Calydor8n";
}

// Arguments: decimal exponent of the cells, ELEVATIONGRID.
void BM_Elevation(benchmark::State& state) {
    const int ngrid = ngrid_for(std::pow(10.0, static_cast<double>(state.range(0))));
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "calydor-elevation-bench";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "home");
    std::ofstream(folder / "lineout.pde") << problem(ngrid, static_cast<int>(state.range(1)));
    const std::string command = "cd " + folder.string() + " && HOME=" + (folder / "home").string() + " " +
                                program().string() + " -TM lineout.pde < /dev/null > console.txt 2>&1";
    double job_seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) state.SkipWithError("the job failed");
        job_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const std::string log = text_of(folder / "lineout_output/lineout_log.txt");
    const std::string debug = text_of(folder / "lineout_output/lineout_debug.txt") + log;
    std::smatch cells;
    if (std::regex_search(log, cells, std::regex(R"(GRID \d+ Nodes=\d+ Cells=(\d+))")))
        state.counters["cells"] = std::stod(cells[1]);
    state.counters["path_ms"] = summed(debug, R"(Timing: LINE PATH \d+ nodes=(\d+) ms)");
    state.counters["data_ms"] = summed(debug, R"(Timing: LINEOUT DATA \d+ nodes=(\d+) ms)");
    state.counters["job_s"] = job_seconds;
}

BENCHMARK(BM_Elevation)
    ->ArgsProduct({{4, 5, 6}, {401, 4001}})
    ->ArgNames({"log10_cells", "samples"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
