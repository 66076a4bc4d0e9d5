// The TRANSFER export of k*u on the unit square cut into 1, 10 and 100 vertical strips,
// each strip a material of its own (k = its number), at about 49 000 quadratic cells:
// the cost of the materials, whose cells the writer gathers in one pass. Each
// descriptor runs as a batch job through the parse and the grid stage; the solution
// stage projects u = x^2 + 3y^2 as the initial value instead of solving and times the
// export. The counters are the cells and the seconds of the export.
//
// The dumps every run writes, the stored initial mesh and the restart file, of a
// linear unit square at about 10^5 and 10^6 nodes with THREADS 1 and 8: the solution
// stage projects the initial value and times each dump (the grid stage has already
// written the mesh once; the timed write replaces it).
//     build/release/bench/transfer_bench
//     build/release/bench/transfer_bench --benchmark_filter=Dumps
#include <benchmark/benchmark.h>

#include <string>

#include "geometry/mesh/element.h"
#include "run/run_stages.h"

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

std::string linear_square(int ngrid, int threads) {
    return "TITLE 'dumps'\nSELECT\n  THREADS = " + std::to_string(threads) + "\n  NGRID = " + std::to_string(ngrid) +
           "\n  ORDER = 1\n  REGRID = OFF\nVARIABLES\n  u\nDEFINITIONS\n  exact = sin(pi*x)*sin(pi*y)\n"
           "INITIAL VALUES\n  u = exact\nEQUATIONS\n  -div(grad(u)) = 2*pi^2*exact\nBOUNDARIES\n"
           "  REGION 1\n    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n";
}

struct DumpTiming {
    double mesh = 0, restart = 0;
    int nodes = 0;
};

DumpTiming& dump_timing() {
    static DumpTiming timing;
    return timing;
}

int timed_dumps(PDEData& run) {
    bench_job::prepare_solution(run);
    InitialVal::initial_val(run, 0);
    DumpTiming& timing = dump_timing();
    timing.nodes = run.comp_mesh->nnodes;
    timing.mesh = bench_job::seconds_of([&] { Control::mesh_dump(run); });
    timing.restart = bench_job::seconds_of([&] { Control::write_restart(run); });
    return PDEDone;
}

void BM_Dumps(benchmark::State& state) {
    init_mesh_tables_once();
    bench_job::BatchJob job("calydor-transfer-bench", "dumps",
                            linear_square(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
    run_stages().runjob = timed_dumps;
    for (auto _ : state) {
        dump_timing() = DumpTiming{};
        job.run();
        state.SetIterationTime(dump_timing().mesh + dump_timing().restart);
    }
    state.counters["nodes"] = dump_timing().nodes;
    state.counters["mesh_s"] = dump_timing().mesh;
    state.counters["restart_s"] = dump_timing().restart;
}
// NGRID 300 gives about 97 000 nodes, 950 about 10^6.
BENCHMARK(BM_Dumps)
    ->ArgNames({"ngrid", "threads"})
    ->Args({300, 1})
    ->Args({300, 8})
    ->Args({950, 1})
    ->Args({950, 8})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
