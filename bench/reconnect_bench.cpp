// One reconnection pass (RECONNECT(ON): purge, swap and insert, RECONNECT_PASSES 1) over
// the quadratic mesh of the unit square at NGRID 65 and 210 (about 10^4 and 10^5 cells)
// after every interior node was moved by 0.3 h in a random direction, h the mean length
// of its sides (a move that would turn a cell over is not made). The first pass
// evaluates every side, cell and node once; the counters are the cells, the entities
// evaluated, the operations that succeeded, and evaluations and operations per second.
//     build/release/bench/reconnect_bench
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>

#include "geometry/mesh/comp_mesh.h"
#include "run/pde_data.h"
#include "run/run_stages.h"
#include "solve/formulation/evaluator.h"

#include "bench_job.h"

namespace {

constexpr double kJitter = 0.3;

struct Timings {
    double seconds = 0;
    int cells = 0, evaluated = 0, operations = 0;
};
Timings timings;

double twice_area(const CompMesh& mesh, int c) {
    const DPoint3& p = mesh.pos[mesh.nodix(c, 1)];
    const DPoint3& q = mesh.pos[mesh.nodix(c, 2)];
    const DPoint3& r = mesh.pos[mesh.nodix(c, 3)];
    return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
}

double mean_side(const CompMesh& mesh, int n) {
    LVector ring;
    mesh.node_nabors(ring, n);
    double sum = 0;
    for (int m : ring) sum += std::hypot(mesh.pos[m].x - mesh.pos[n].x, mesh.pos[m].y - mesh.pos[n].y);
    return ring.length() > 0 ? sum / ring.length() : 0;
}

void jitter(CompMesh& mesh) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> turn(0, 2 * std::numbers::pi);
    for (int n = 1; n <= mesh.nnodes; ++n) {
        if (!(mesh.nodeflags[n] & NodeFlag::LIVE) || mesh.nodekind[n] != NodeKind::Interior) continue;
        const DPoint3 start = mesh.pos[n];
        const double step = kJitter * mean_side(mesh, n), angle = turn(random);
        mesh.pos[n] = {start.x + step * std::cos(angle), start.y + step * std::sin(angle), 0};
        for (int c : mesh.nodecells[n])
            if (twice_area(mesh, c) <= 0) mesh.pos[n] = start;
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
    timings.evaluated = mesh.nsides + mesh.ncells + mesh.nnodes;
    timings.seconds = bench_job::seconds_of([&] { timings.operations = mesh.do_reconnections(*run.evaluator); });
    return PDEDone;
}

std::string problem(int ngrid) {
    return "TITLE 'reconnect'\nSELECT\n  NGRID = " + std::to_string(ngrid) +
           "\n  ORDER = 2\n  AUTOMESH OFF\n  RECONNECT(ON)\n  RECONNECT_PASSES = 1\nVARIABLES\n  u\n"
           "EQUATIONS\n  div(grad(u)) + 4 = 0\nBOUNDARIES\n"
           "  REGION 1\n    START(0,0) VALUE(u)=0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n";
}

void BM_ReconnectPass(benchmark::State& state) {
    const int ngrid = static_cast<int>(state.range(0));
    init_mesh_tables_once();   // as the program does at start-up
    bench_job::BatchJob job("calydor-reconnect-bench", "reconnect", problem(ngrid));
    run_stages().gridgen = timed_reconnection;
    for (auto _ : state) {
        timings = Timings{};
        job.run();
        state.SetIterationTime(timings.seconds);
    }
    state.counters["cells"] = timings.cells;
    state.counters["evaluated"] = timings.evaluated;
    state.counters["operations"] = timings.operations;
    state.counters["evaluated_per_s"] = timings.seconds > 0 ? timings.evaluated / timings.seconds : 0;
    state.counters["operations_per_s"] = timings.seconds > 0 ? timings.operations / timings.seconds : 0;
}
BENCHMARK(BM_ReconnectPass)->ArgName("ngrid")->Arg(65)->Arg(210)->UseManualTime()->Iterations(1)->Unit(
    benchmark::kSecond);

}  // namespace
