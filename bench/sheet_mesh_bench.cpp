// The surface mesh of one extrusion surface of a layered domain (CompMesh::grid_surface:
// the region fronts on the surface, the curvature limit of the size, the stretch that
// keeps the nodes on the surface) on the unit square between z = 0 and a sloped surface
// z = x or a curved one z = 0.2(x^2 + y^2) + 0.1, at NGRID 65 and 210 (about 10^4 and
// 10^5 triangles), against the landed 2D mesher on the plan (the features, the layout
// and newmesh2 of the unit square at the same NGRID, as mesh2d_bench runs it). The
// surfaces are made by a real job's grid stage, stopped before the layers are filled; the surface's edge nodes are then laid out again untimed and only its mesh is
// timed. ns_per_cell is the time per triangle; the goal is at most 1.5 times the plan's.
// cpu_ns_per_cell is the job thread's processor time per triangle. The label is a
// fingerprint of the mesh (its node positions and cells, bit for bit), checked against
// the recorded one.
// Two runs on a loaded 15-core machine gave, in microseconds per triangle at 10^4 and
// 10^5: the plan 8.2-14 and 8.4-12.6, the slope 9.3-9.9 and 10.4-12.2 (within the goal),
// the curved surface 54-81 and 47-57 (not: every size query there evaluates the surface
// ten times for its curvature, and every new point is pushed onto it). With the probes
// and the push's bracket each under one evaluator entry, runs alternating with the
// earlier build at load 18-24 gave 46-76 against 53-82 and 43-52 against 51-59 for the
// curved surface (the same meshes); beside the plan's 12-15.6 there it is still 4-5
// times as dear. About 22 size queries and 45 pushes go to every triangle, and half the
// time is the evaluation of the surface's tree itself.
// With the surface functions and gradients compiled for the mesher (plain_formula.h),
// the probes' batches two points to an instruction and the slope factor's powers only
// where the curvature can reach its limit, three sets of runs alternating with the
// earlier build at load 12-20 gave, in processor microseconds per triangle (the least of
// three or four runs) at 10^4 and 10^5: the plan 8.4-9.5 and 8.6-10.0, the slope 6.1-6.5
// and 6.6-7.7, the curved surface 12.4-13.2 and 13.3-15.5 against 36-52 and 37-49
// before, with the same meshes by the fingerprints. The curved surface is 1.4-1.8 times
// the plan, about at the goal, the 10^5 case varying most. What is left beside the
// plan's work is the arithmetic of the surface itself: some 22 curvature probes of nine
// values and 29 pushes per triangle.
// A size query now takes its nine heights in one pass of the compiled steps, built in
// place (the list filled after its construction stalled on its stores), and the common
// push, a Newton step that lands, takes the compiled values without the evaluator's
// entries or the trace. Runs alternating with the earlier build at load 5-9 gave, in
// processor microseconds per triangle (the least of four or five runs) at 10^4 and
// 10^5: the plan 7.4-7.9 and 8.1-8.7, the curved surface 10.2-11.2 and 10.1-12.3
// against 12.1-13.1 and 12.3-13.0 before, the same meshes by the fingerprints: 1.3-1.45
// times the plan where it was 1.5-1.65.
// The grid stage behind the timed mesh copies both surfaces into the volume mesh; its
// search for a volume node already at a place scanned every node per surface node and
// took some 36-40 % of the process (perf) at 10^5. Through plan boxes it no longer shows:
// the slope case at NGRID 210 ran in 3.8 s of process time against 9.8 s just before
// (one run each at load 10-12), with the same fingerprints.
//
// BM_NearestNode: the nearest node of the upper surface for every node of the lower one
// by the box search (NearestNodes::find) and by a scan of all nodes (NearestNodes::scan)
// on the first 500 nodes; the run stops when the two disagree. pass_ns_per_query is the
// box search as the proximity pass asks it, within the distance that can still lower
// the node's scale (the surfaces here lie 0.1 to 0.5 apart, so the unbounded search
// covers many boxes). The ns_per_query counters are the time of one look-up.
//     build/release/bench/sheet_mesh_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "baselib/runtime/rt_exception.h"
#include "bench_job.h"
#include "mesh_fingerprint.h"
#include "geometry/domain/domain.h"
#include "geometry/domain/layered_domain.h"
#include "geometry/meshgen/nearest_nodes.h"

namespace {

constexpr int kScannedQueries = 500;

const char* surface_of(int kind) { return kind == 0 ? "0" : kind == 1 ? "x" : "0.2*(x^2 + y^2) + 0.1"; }

std::string problem(int kind, int ngrid) {
    return "TITLE 'sheets'\nCOORDINATES cartesian3\nSELECT\n  NGRID = " + std::to_string(ngrid) +
           "\n  PROXIMITY = OFF\nVARIABLES\n  u\nEQUATIONS\n  div(grad(u)) = 0\nEXTRUSION z = 0, " + surface_of(kind) +
           "\nBOUNDARIES\n  REGION 1\n    START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n";
}

struct Timing {
    double seconds = 0;
    double cpu_seconds = 0;   // of the job's thread, which a loaded machine disturbs less
    int cells = 0;
    double box = 0, scan = 0, reached = 0;
    int queries = 0;
    bool agree = true;
    std::string fingerprint;
};
Timing timing;

// The calling thread's processor time.
double thread_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// Times the work by the clock and by the thread's processor time.
void time_work(const std::function<void()>& work) {
    const double cpu = thread_seconds();
    timing.seconds = bench_job::seconds_of(work);
    timing.cpu_seconds = thread_seconds() - cpu;
}

// The fingerprints of the meshes as the mesher made them when they were recorded. Work
// meant to make the mesher faster must keep them to the last bit; a case whose mesh
// differs reports an error (record the new ones when a change means to alter a mesh).
struct Recorded {
    int kind, ngrid;
    const char* fingerprint;
};
constexpr Recorded kRecorded[] = {
    {0, 65, "nodes=4843 mesh=79ed626b77f8ead4"},   {1, 65, "nodes=6835 mesh=b8656eaad9ddf356"},
    {2, 65, "nodes=5086 mesh=04bf77b78e8afe8b"},   {0, 210, "nodes=47950 mesh=ffc667d09483fd72"},
    {1, 210, "nodes=67516 mesh=58c37e2ddc2bce59"}, {2, 210, "nodes=51498 mesh=d490b9d355fe75a2"},
};

const char* recorded_fingerprint(int kind, int ngrid) {
    for (const Recorded& r : kRecorded)
        if (r.kind == kind && r.ngrid == ngrid) return r.fingerprint;
    return nullptr;
}

void grid_stage(PDEData& run) {
    run.parse_link->domain_spec()->stop_before_fill = true;
    try {
        Control::do_gridgen(run);
    } catch (const RTException&) {
        // The stage is stopped where the layers would be filled; the surfaces are made.
    }
}

// The upper surface meshed again from its edge nodes, timed.
int timed_surface(PDEData& run) {
    grid_stage(run);
    DomainSpec& spec = *run.parse_link->domain_spec();
    CompMesh mesh(run.context_slot, true, false);
    mesh.domain = &spec.sheet_domains[2];
    mesh.layered = &spec;
    mesh.set_basis(2, 1, 1);
    mesh.default_spacing = spec.sheet_domains[2].max_cell;
    mesh.assign_joint_nodes();
    mesh.grid_edges(2, *run.evaluator);
    time_work([&] { mesh.grid_surface(2, *run.evaluator); });
    timing.cells = mesh.live_cells();
    timing.fingerprint = mesh_fingerprint(mesh, 3);
    return PDEDone;
}

// The plan's own 2D mesh: the unit square as a plain domain, meshed again from its edge
// nodes by newmesh2 as the 2D stage runs it, timed.
int timed_plan(PDEData& run) {
    Control::do_gridgen(run);
    CompMesh mesh(run.context_slot, true, false);
    mesh.domain = run.comp_mesh->domain;
    mesh.set_basis(2, 1, 1);
    mesh.default_spacing = mesh.domain->max_cell;
    mesh.assign_joint_nodes();
    mesh.grid_edges(0, *run.evaluator);
    time_work([&] { mesh.newmesh2(run.ngrid, "Mesh Generation", run.relax2, true, 0, *run.evaluator); });
    timing.cells = mesh.live_cells();
    timing.fingerprint = mesh_fingerprint(mesh, 3);
    return PDEDone;
}

int timed_nearest(PDEData& run) {
    grid_stage(run);
    DomainSpec& spec = *run.parse_link->domain_spec();
    const CompMesh& lower = spec.sheet_mesh(1);
    const CompMesh& upper = spec.sheet_mesh(2);
    std::vector<int> found(lower.nnodes + 1, 0);
    timing.box = bench_job::seconds_of([&] {
        NearestNodes nearest(upper);
        for (int n = 1; n <= lower.nnodes; ++n) found[n] = nearest.find(lower.pos[n]);
    });
    timing.queries = lower.nnodes;
    // As the proximity pass asks: only nodes near enough to lower the node's scale.
    const double rate = run.grow3d > 0 ? run.grow3d : 0.25;
    timing.reached = bench_job::seconds_of([&] {
        NearestNodes nearest(upper);
        for (int n = 1; n <= lower.nnodes; ++n) benchmark::DoNotOptimize(nearest.find(lower.pos[n], lower.nodescale[n] / rate));
    });
    const int scanned = std::min(kScannedQueries, lower.nnodes);
    timing.scan = bench_job::seconds_of([&] {
        for (int n = 1; n <= scanned; ++n)
            if (NearestNodes::scan(upper, lower.pos[n]) != found[n]) timing.agree = false;
    }) / scanned * lower.nnodes;
    return PDEDone;
}

void BM_SheetMesh(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const int ngrid = static_cast<int>(state.range(1));
    std::string text = kind == 0 ? "TITLE 'plan'\nSELECT\n  NGRID = " + std::to_string(ngrid) +
                                       "\nVARIABLES\n  u\nEQUATIONS\n  div(grad(u)) = 0\nBOUNDARIES\n  REGION 1\n"
                                       "    START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n"
                                 : problem(kind, ngrid);
    // A name per case: a plane run stores its initial mesh, which the next would import.
    const std::string name = "sheets" + std::to_string(kind) + "_" + std::to_string(ngrid);
    bench_job::BatchJob job("calydor-sheet-mesh-bench", name.c_str(), text);
    run_stages().gridgen = kind == 0 ? timed_plan : timed_surface;
    // The stored initial mesh of an earlier run would be imported instead of meshing.
    const std::filesystem::path output = std::filesystem::path(job.path()).parent_path() / (name + "_output");
    for (auto _ : state) {
        std::filesystem::remove_all(output);
        timing = Timing{};
        job.run();
        state.SetIterationTime(timing.seconds);
    }
    state.SetLabel(timing.fingerprint);
    const char* recorded = recorded_fingerprint(kind, ngrid);
    if (recorded && timing.fingerprint != recorded)
        state.SkipWithError(("the mesh differs from the recorded one: " + timing.fingerprint).c_str());
    state.counters["cells"] = timing.cells;
    state.counters["ns_per_cell"] = timing.cells > 0 ? timing.seconds * 1e9 / timing.cells : 0;
    state.counters["cpu_ns_per_cell"] = timing.cells > 0 ? timing.cpu_seconds * 1e9 / timing.cells : 0;
}
// Kind 0: the plan in 2D; 1: the slope z = x; 2: the curved surface.
BENCHMARK(BM_SheetMesh)
    ->ArgNames({"surface", "ngrid"})
    ->Args({0, 65})
    ->Args({1, 65})
    ->Args({2, 65})
    ->Args({0, 210})
    ->Args({1, 210})
    ->Args({2, 210})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

void BM_NearestNode(benchmark::State& state) {
    const int ngrid = static_cast<int>(state.range(0));
    bench_job::BatchJob job("calydor-sheet-mesh-bench", "sheets", problem(2, ngrid));
    run_stages().gridgen = timed_nearest;
    for (auto _ : state) {
        timing = Timing{};
        job.run();
        if (!timing.agree) std::abort();
        state.SetIterationTime(timing.box);
    }
    state.counters["queries"] = timing.queries;
    state.counters["box_ns_per_query"] = timing.queries > 0 ? timing.box * 1e9 / timing.queries : 0;
    state.counters["pass_ns_per_query"] = timing.queries > 0 ? timing.reached * 1e9 / timing.queries : 0;
    state.counters["scan_ns_per_query"] = timing.queries > 0 ? timing.scan * 1e9 / timing.queries : 0;
}
BENCHMARK(BM_NearestNode)->ArgName("ngrid")->Arg(65)->Arg(210)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
