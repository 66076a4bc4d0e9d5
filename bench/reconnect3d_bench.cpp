// One reconnection pass over the quadratic tetrahedral mesh of the unit cube (one
// layer) at NGRID 11 and 26 (about 10^4 and 10^5 cells) after every interior node was
// moved by 0.2 s in a random direction, s its node scale (a move that would turn a cell
// over is not made). BM_ReconnectPass3D runs RECONNECT(ON) (swap, purge and split in 3D,
// RECONNECT_PASSES 1): the first pass evaluates every leg, node and cell once for each
// kind; the counters are the cells, the candidates evaluated, the operations that
// succeeded and their share of the evaluations, and both per second. BM_RecenterPass3D runs the recentring alone at NGRID 11, whose every success
// checks the whole mesh: check_share is the time of one full check, measured after the
// pass, times the successes over the pass's time.
// Goal: the pass over 10^5 jittered cells in at most the time the layer mesher's goal
// gives for meshing them (a tenth of 1 572 864 tetrahedra in 1.92 s: 1.23 s for 100 652
// cells). Two runs on a loaded 15-core machine (load average 22 to 32): NGRID 11 (8 912
// cells) 0.131 and 0.137 s, 25 570 candidates (1.9e5 a second), 73 operations (0.29% of
// the candidates); NGRID 26 (100 652 cells) 1.16 and 1.53 s, 270 640 candidates (1.8e5
// to 2.3e5 a second), 1 276 operations (0.47%): at the goal on the quieter run, a quarter
// above it on the busier. The recentring alone at NGRID 11: 0.23 to 0.36 s for 15
// successes of 2 012 candidates, its full checks 53% to 80% of that time.
//     build/release/bench/reconnect3d_bench
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>

#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/reconnect_codes.h"
#include "run/pde_data.h"
#include "run/run_stages.h"
#include "solve/formulation/evaluator.h"

#include "bench_job.h"

namespace {

constexpr double kJitter = 0.2;
constexpr int kCheckAll = 319;

struct Timings {
    double seconds = 0, check_seconds = 0;
    int cells = 0, evaluated = 0, operations = 0;
};
Timings timings;
bool recentring_only = false;

double volume(const CompMesh& mesh, int c) {
    return CoreMesh::tet_volume(mesh.pos[mesh.nodix(c, 1)], mesh.pos[mesh.nodix(c, 2)], mesh.pos[mesh.nodix(c, 3)],
                                mesh.pos[mesh.nodix(c, 4)]);
}

void jitter(CompMesh& mesh) {
    std::mt19937 random(7);
    std::normal_distribution<double> normal(0, 1);
    for (int n = 1; n <= mesh.nnodes; ++n) {
        if (!(mesh.nodeflags[n] & NodeFlag::LIVE) || mesh.nodekind[n] != NodeKind::Interior) continue;
        const DPoint3 start = mesh.pos[n];
        DPoint3 d{normal(random), normal(random), normal(random)};
        const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        const double step = kJitter * mesh.nodescale[n] / length;
        mesh.pos[n] = {start.x + step * d.x, start.y + step * d.y, start.z + step * d.z};
        for (int c : mesh.nodecells[n])
            if (volume(mesh, c) <= 0) mesh.pos[n] = start;
    }
}

// The real grid stage, the run's region switches, the jitter, then the timed pass; the
// job ends here.
int timed_reconnection(PDEData& run) {
    Control::do_gridgen(run);
    Control::reconnection_lists(run);
    CompMesh& mesh = *run.comp_mesh;
    jitter(mesh);
    timings.cells = mesh.live_cells();
    timings.evaluated = recentring_only ? mesh.nnodes : 2 * mesh.nlegs + mesh.nnodes;
    timings.seconds = bench_job::seconds_of([&] { timings.operations = mesh.do_reconnections(*run.evaluator); });
    timings.check_seconds = bench_job::seconds_of([&] { mesh.check_mesh("bench", kCheckAll); });
    return PDEDone;
}

std::string problem(int ngrid, const char* operations) {
    return "TITLE 'reconnect'\nCOORDINATES cartesian3\nSELECT\n  NGRID = " + std::to_string(ngrid) +
           "\n  ORDER = 2\n  RECONNECT(" + operations + ")\n  RECONNECT_PASSES = 1\nVARIABLES\n  u\n"
           "EQUATIONS\n  div(grad(u)) + 4 = 0\nEXTRUSION\n  SURFACE 'bottom' z = 0\n  LAYER 'all'\n"
           "  SURFACE 'top' z = 1\nBOUNDARIES\n  REGION 1\n    START(0,0) VALUE(u)=0 LINE TO (1,0) TO (1,1) TO (0,1) "
           "TO CLOSE\nEND\n";
}

void report(benchmark::State& state) {
    state.counters["cells"] = timings.cells;
    state.counters["evaluated"] = timings.evaluated;
    state.counters["operations"] = timings.operations;
    state.counters["evaluated_per_s"] = timings.seconds > 0 ? timings.evaluated / timings.seconds : 0;
    state.counters["operations_per_s"] = timings.seconds > 0 ? timings.operations / timings.seconds : 0;
    state.counters["operations_per_evaluated"] = timings.evaluated > 0 ? static_cast<double>(timings.operations) / timings.evaluated : 0;
}

void BM_ReconnectPass3D(benchmark::State& state) {
    const int ngrid = static_cast<int>(state.range(0));
    init_mesh_tables_once();   // as the program does at start-up
    recentring_only = false;
    bench_job::BatchJob job("calydor-reconnect3d-bench", "reconnect", problem(ngrid, "ON"));
    run_stages().gridgen = timed_reconnection;
    for (auto _ : state) {
        timings = Timings{};
        job.run();
        state.SetIterationTime(timings.seconds);
    }
    report(state);
}
BENCHMARK(BM_ReconnectPass3D)->ArgName("ngrid")->Arg(11)->Arg(26)->UseManualTime()->Iterations(1)->Unit(
    benchmark::kSecond);

void BM_RecenterPass3D(benchmark::State& state) {
    const int ngrid = static_cast<int>(state.range(0));
    init_mesh_tables_once();
    recentring_only = true;
    bench_job::BatchJob job("calydor-reconnect3d-bench", "recenter", problem(ngrid, "RECENTER"));
    run_stages().gridgen = timed_reconnection;
    for (auto _ : state) {
        timings = Timings{};
        job.run();
        state.SetIterationTime(timings.seconds);
    }
    report(state);
    state.counters["check_share"] =
        timings.seconds > 0 ? timings.operations * timings.check_seconds / timings.seconds : 0;
}
BENCHMARK(BM_RecenterPass3D)->ArgName("ngrid")->Arg(11)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
