// The TRANSFER export of k*u on the unit square cut into 1, 10 and 100 vertical strips,
// each strip a material of its own (k = its number), at about 49 000 quadratic cells:
// the cost of the materials, whose cells the writer gathers in one pass. Each
// descriptor runs as a batch job through the parse and the grid stage; the solution
// stage projects u = x^2 + 3y^2 as the initial value instead of solving and times the
// export. The counters are the cells and the seconds of the export.
//     build/release/bench/transfer_bench
#include <benchmark/benchmark.h>

#include <string>

#include "geometry/mesh/element.h"

#include "bench_job.h"

namespace {

// Strip m covers m-1 to m of `strips` along x; later regions lie over the first.
std::string problem(int strips, int ngrid) {
    std::string regions = "  REGION 1\n    START(0,0) VALUE(u) = exact LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n";
    for (int m = 2; m <= strips; ++m) {
        const std::string left = std::to_string((m - 1.0) / strips), right = std::to_string(double(m) / strips);
        regions += "  REGION " + std::to_string(m) + "\n    k = " + std::to_string(m) + "\n    START(" + left +
                   ",0) LINE TO (" + right + ",0) TO (" + right + ",1) TO (" + left + ",1) TO CLOSE\n";
    }
    return "TITLE 'strips'\nSELECT\n  NGRID = " + std::to_string(ngrid) + "\n  ORDER = 2\nVARIABLES\n  u\nDEFINITIONS\n  k = 1\n"
           "  exact = x^2 + 3*y^2\nINITIAL VALUES\n  u = exact\nEQUATIONS\n  -div(k*grad(u)) = -8*k\nBOUNDARIES\n" +
           regions + "PLOTS\n  TRANSFER(k*u)\nEND\n";
}

void BM_TransferMaterials(benchmark::State& state) {
    init_mesh_tables_once();
    bench_job::BatchJob job("calydor-transfer-bench", "strips",
                            problem(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
    bench_job::time_exports(state, job);
}
// The NGRID of each strip count keeps the cells near 49 000.
BENCHMARK(BM_TransferMaterials)
    ->ArgNames({"materials", "ngrid"})
    ->Args({1, 150})
    ->Args({10, 145})
    ->Args({100, 125})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
