// Table meshes and bend adaptation, one core, one iteration each:
// - TableMesh: CompMesh::tablemesh of the unit square's plan on a 300 x 300 grid (the
//   triangles of 299^2 squares, about 1.8e5; every grid point looks for a boundary node
//   to reuse as a scan of the boundary nodes would find it, through a sorted index);
// - BrokenSheets: DomainSpec::broken_sheets on the first surface of an ALIGN_MESH box
//   whose surfaces bend against a thin layer, NGRID 50 (about 10^4 triangles once the grid stage has adapted it), with a
//   BEND_FRACTION small enough that it refines to twice its nodes;
// - RegularBox: the grid stage of the REGULAR_MESH unit box between z = 0, 0.5 and 1
//   (Control::do_gridgen), NGRID 26 (about 10^5 tetrahedra).
// Counters: triangles or cells, and their rate per second.
//
// Goals: the table mesh in at most the time the 2D front takes for as many triangles
// (mesh2d_bench), the REGULAR_MESH box at about the rate of the plain box of
// layer_mesh_bench. One run on a loaded 15-core machine: the table mesh of 178 802
// triangles in 0.29 s, where the 2D front took 1.04 s for 95 058 (square, NGRID 210);
// the bend adaptation of 11 648 triangles in 34 ms; the REGULAR_MESH box of 93 788 cells
// in 11.6 s (8.1e3 a second) against the plain box's 79 753 in 8.8 s (9.0e3 a second)
// in the same session.
//     build/release/bench/layer_tables_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "baselib/runtime/rt_exception.h"
#include "bench_job.h"
#include "geometry/domain/layered_domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/element.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_parse_link.h"
#include "run/run_stages.h"

namespace {

struct Timing {
    double seconds = 0;
    int cells = 0;
};
Timing timing;

int live_cells(const CoreMesh& mesh) {
    int n = 0;
    for (int c = 1; c <= mesh.ncells; ++c) n += (mesh.cellflags[c] & CellFlag::LIVE) != 0;
    return n;
}

int grid_points = 300;

// The 2D stage, then the plan's domain in table mode on the grid, its boundary nodes,
// and the timed table mesh on a fresh mesh.
int timed_table_mesh(PDEData& run) {
    try {
        Control::do_gridgen(run);
        Domain& d = *run.comp_mesh->domain;
        StageOwner<CompMesh> fresh = make_run_mesh(run.context_slot);
        fresh->domain = &d;
        fresh->set_basis(2, 1, 1);
        run.comp_mesh = std::move(fresh);
        CompMesh& mesh = *run.comp_mesh;
        d.regular = 1;
        DLinearTable& t = d.surface_block;
        t.dimension = 2;
        t.X.resize(grid_points);
        t.Y.resize(grid_points);
        for (int i = 1; i <= grid_points; ++i) t.X[i] = t.Y[i] = (i - 1.0) / (grid_points - 1);
        t.set_sizes(grid_points, grid_points, 0);
        mesh.scaled = true;
        mesh.assign_joint_nodes();
        mesh.grid_edges(0, *run.evaluator);
        timing.seconds = bench_job::seconds_of([&] { mesh.tablemesh("table"); });
        timing.cells = live_cells(mesh);
    } catch (const RTException& e) {
        std::fprintf(stderr, "the table mesh stopped: %s\n", e.message() ? e.message() : "");
    }
    return PDEDone;
}

void BM_TableMesh(benchmark::State& state) {
    init_mesh_tables_once();
    bench_job::BatchJob job("calydor-layer-tables-bench", "plan",
                            "TITLE 'plan'\nSELECT\n  NGRID = 4\n  AUTOMESH OFF\nVARIABLES u\nEQUATIONS div(grad(u)) = 0\n"
                            "BOUNDARIES\n  REGION 1\n    START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n");
    run_stages().gridgen = timed_table_mesh;
    for (auto _ : state) {
        timing = Timing{};
        job.run();
        state.SetIterationTime(timing.seconds);
    }
    state.counters["triangles"] = timing.cells;
    state.counters["per_s"] = timing.seconds > 0 ? timing.cells / timing.seconds : 0;
}
BENCHMARK(BM_TableMesh)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The surface meshes as the grid stage leaves them before the fill, then the timed
// adaptation of the first one once more.
int timed_broken_sheets(PDEData& run) {
    DomainSpec& spec = *run.parse_link->domain_spec();
    spec.stop_before_fill = true;
    try {
        Control::do_gridgen(run);
    } catch (const RTException&) {
    }
    if (spec.sheet_meshes.size() < 2 || !spec.sheet_meshes[1]) return PDEDone;
    timing.cells = live_cells(spec.sheet_mesh(1));
    try {
        timing.seconds = bench_job::seconds_of([&] { spec.broken_sheets(*run.evaluator); });
    } catch (const RTException& e) {
        std::fprintf(stderr, "the bend adaptation stopped: %s\n", e.message() ? e.message() : "");
    }
    return PDEDone;
}

void BM_BrokenSheets(benchmark::State& state) {
    init_mesh_tables_once();
    bench_job::BatchJob job("calydor-layer-tables-bench", "bends",
                            "TITLE 'bends'\nCOORDINATES cartesian3\nSELECT\n  NGRID = 50\n  ALIGN_MESH\n"
                            "  BEND_FRACTION = 0.0001\n  AUTOMESH OFF\nVARIABLES u\nEQUATIONS div(grad(u)) = 0\n"
                            "EXTRUSION z = 0.05*sin(6*x), 0.05 + 0.05*sin(6*x)\nBOUNDARIES\n"
                            "  REGION 1\n    START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n");
    run_stages().gridgen = timed_broken_sheets;
    for (auto _ : state) {
        timing = Timing{};
        job.run();
        state.SetIterationTime(timing.seconds);
    }
    state.counters["triangles"] = timing.cells;
    state.counters["per_s"] = timing.seconds > 0 ? timing.cells / timing.seconds : 0;
}
BENCHMARK(BM_BrokenSheets)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

int timed_grid_stage(PDEData& run) {
    try {
        timing.seconds = bench_job::seconds_of([&] { Control::do_gridgen(run); });
    } catch (const RTException& e) {
        std::fprintf(stderr, "the grid stage stopped: %s\n", e.message() ? e.message() : "");
        return PDEDone;
    }
    timing.cells = live_cells(*run.comp_mesh);
    return PDEDone;
}

void BM_RegularBox(benchmark::State& state) {
    init_mesh_tables_once();
    const std::string ngrid = std::to_string(state.range(0));
    bench_job::BatchJob job("calydor-layer-tables-bench", "regular",
                            "TITLE 'regular'\nCOORDINATES cartesian3\nSELECT\n  NGRID = " + ngrid +
                                "\n  REGULAR_MESH\n  AUTOMESH OFF\nVARIABLES u\nEQUATIONS div(grad(u)) = 0\n"
                                "EXTRUSION z = 0, 0.5, 1\nBOUNDARIES\n"
                                "  REGION 1\n    START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n");
    run_stages().gridgen = timed_grid_stage;
    for (auto _ : state) {
        timing = Timing{};
        job.run();
        state.SetIterationTime(timing.seconds);
    }
    state.counters["cells"] = timing.cells;
    state.counters["per_s"] = timing.seconds > 0 ? timing.cells / timing.seconds : 0;
}
BENCHMARK(BM_RegularBox)->ArgName("ngrid")->Arg(26)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
