// The 3D mesh of the unit box between the surfaces z = 0 and z = 1 as a batch job's grid
// stage makes it (Control::do_gridgen: the surface meshes, the walls, the fill of the
// layer by the 3D front and its clean-up, the finished mesh), at NGRID 11, 24 and 51
// (about 10^4, 10^5 and 10^6 tetrahedra). One iteration each on one core; the counters
// are the cells, tetrahedra per second, the smallest dihedral angle in degrees, the
// share of cells with a dihedral angle below 10 degrees and the largest Ratio
// (TetQuality: circumradius over inradius, 3 for a regular tetrahedron). The log-log
// slope of the time over the cells is read off the three sizes.
//
// Reference: structured unit-cube meshes of two peers, 1 572 864 tetrahedra in 1.92 s
// and in 4.84 s; the goal is the 10^6-cell box in at most 12 s with a slope below 1.15.
// One run on a loaded 15-core machine (load average 8 to 16) gave 8 912 cells in
// 0.58 s, 79 753 in 5.4 s and 699 347 in 57 s (1.2e4 tetrahedra a second at NGRID 51,
// against 8.2e5 and 3.2e5 of the peers; log-log slope 1.05 over the three, 1.09 between
// the last two), smallest dihedral angles 24.8, 26.2 and 20.6 degrees, no cell below 10
// degrees, largest Ratio 10.7, 10.2 and 18.0. The same machine just before, with the
// clean-up as it was before its speed work, took 0.82, 7.8 and 77 s. Most of the time
// is still the clean-up of the filled block: its twenty-odd relaxations of every node of
// the block (each node against its opposite faces, with the angle guard of its cells)
// take half of it.
// The relaxations then learnt to pass over the nodes left settled (their last move taken
// back, nothing changed round them since) and the angle guard to measure only the cells
// whose face-normal estimate may pass the node's worst angle. Interleaved runs on the
// same machine (load average 13 to 34), before and after: NGRID 24 8.4 and 5.7 s, then
// 5.7 and 4.9 s; NGRID 51 74.7 and 46.6 s, then 63.8 and 48.0 s (1.5e4 tetrahedra a
// second); the relaxation's share of the time at NGRID 51 fell from about half to
// about 37 % (relax_pass3 22 %, the angle guard 8 %). The meshes are the same, bit for bit.
// The label is a fingerprint of the mesh (its node positions and cells, bit for bit). The
// surface copy's search for a node already at a place, a scan of every volume node once
// per surface node, became a search of plan boxes; the meshes stayed the same with
// either. With the clean-up emptying its removed legs each pass, NGRID 11, 24 and 51 give
// "nodes=2012 mesh=7b6cf121f854037d", "nodes=15936 mesh=f4af07676c5c0f3b" and
// "nodes=130536 mesh=907f40a534d411c6"; the speed work of the clean-up kept all three.
//     build/release/bench/layer_mesh_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>

#include "baselib/numerics/point_math.h"
#include "baselib/numerics/tet_quality.h"
#include "baselib/runtime/rt_exception.h"
#include "bench_job.h"
#include "mesh_fingerprint.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/element.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_stages.h"

namespace {

struct Timing {
    double seconds = 0;
    int cells = 0;
    double smallest_angle = 180;
    int below_ten = 0;
    double largest_ratio = 0;
    std::string fingerprint;
};
Timing timing;

// The smallest of the six dihedral angles of the tetrahedron, in degrees.
double smallest_dihedral(const DPoint3 x[4]) {
    using namespace point_math;
    double least = 180;
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) {
            int k = 0;
            while (k == i || k == j) ++k;
            const int l = 6 - i - j - k;
            const DPoint3 e = sub(x[j], x[i]);
            const DPoint3 u = cross(e, sub(x[k], x[i]));
            const DPoint3 v = cross(e, sub(x[l], x[i]));
            const double cosine = dot(u, v) / (norm(u) * norm(v));
            least = std::min(least, std::acos(std::clamp(cosine, -1.0, 1.0)) * 180 / std::numbers::pi);
        }
    return least;
}

void measure_quality(const CompMesh& mesh) {
    for (int c = 1; c <= mesh.ncells; ++c) {
        if (!(mesh.cellflags[c] & CellFlag::LIVE)) continue;
        ++timing.cells;
        const DPoint3 x[4] = {mesh.pos[mesh.nodix(c, 1)], mesh.pos[mesh.nodix(c, 2)], mesh.pos[mesh.nodix(c, 3)],
                              mesh.pos[mesh.nodix(c, 4)]};
        const double angle = smallest_dihedral(x);
        timing.smallest_angle = std::min(timing.smallest_angle, angle);
        if (angle < 10) ++timing.below_ten;
        TetQuality q;
        timing.largest_ratio = std::max(timing.largest_ratio, q.compute(x[0], x[1], x[2], x[3]));
    }
}

// The real stage, timed; the job ends after it.
int timed_grid_stage(PDEData& run) {
    try {
        timing.seconds = bench_job::seconds_of([&] { Control::do_gridgen(run); });
    } catch (const RTException& e) {
        std::fprintf(stderr, "the grid stage stopped: %s\n", e.message() ? e.message() : "");
        return PDEDone;
    }
    measure_quality(*run.comp_mesh);
    timing.fingerprint = mesh_fingerprint(*run.comp_mesh, 4);
    return PDEDone;
}

std::string box(int ngrid) {
    return "TITLE 'box'\nCOORDINATES cartesian3\nSELECT\n  NGRID = " + std::to_string(ngrid) +
           "\n  AUTOMESH OFF\nVARIABLES\n  u\nEQUATIONS\n  div(grad(u)) = 0\nEXTRUSION z = 0, 1\nBOUNDARIES\n"
           "  REGION 1\n    START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n";
}

void BM_LayeredBox(benchmark::State& state) {
    const int ngrid = static_cast<int>(state.range(0));
    init_mesh_tables_once();   // as the program does at start-up
    bench_job::BatchJob job("calydor-layer-mesh-bench", "box", box(ngrid));
    run_stages().gridgen = timed_grid_stage;
    for (auto _ : state) {
        timing = Timing{};
        job.run();
        state.SetIterationTime(timing.seconds);
    }
    state.SetLabel(timing.fingerprint);
    state.counters["cells"] = timing.cells;
    state.counters["tets_per_s"] = timing.seconds > 0 ? timing.cells / timing.seconds : 0;
    state.counters["min_dihedral"] = timing.smallest_angle;
    state.counters["below_10deg"] = timing.cells > 0 ? static_cast<double>(timing.below_ten) / timing.cells : 0;
    state.counters["max_ratio"] = timing.largest_ratio;
}
BENCHMARK(BM_LayeredBox)->ArgName("ngrid")->Arg(11)->Arg(24)->Arg(51)->UseManualTime()->Iterations(1)->Unit(
    benchmark::kSecond);

}  // namespace
