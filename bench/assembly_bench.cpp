// Matrix and residual assembly of a nonlinear Poisson problem on the unit square: an n
// by n grid of right triangles at order 1 and 2 (about 40000 unknowns either way), at
// THREADS 1, 2, 4 and 8, with GROUPLOAD on and off. Each descriptor runs as a batch
// job through the parse, the domain build and the analysis; the solution stage builds
// the grid and times one Jacobian and one residual. The counters give the seconds per
// million unknowns.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "geometry/domain/domain.h"
#include "geometry/domain/layered_domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_parse_link.h"
#include "run/run_stages.h"
#include "solve/formulation/evaluator.h"
#include "solve/solver/coupling.h"
#include "solve/solver/loading.h"
#include "solve/solver/master_matrix.h"
#include "solve/solver/residual.h"
#include "solve/solver/solution_set.h"

#include "bench_job.h"

namespace {

// Two stage hooks, installed by BM_Assembly, replace the mesher and the solver, and these
// variables carry values between them and the benchmark. The grid size and order go in before a
// job starts; the two times and the unknown count come back from its solution stage. Within a job,
// build_domain prepares only the geometry, then timed_assembly makes the grid and times the two
// assemblies. Each job overwrites the results, so the benchmark adds the times up after every run.
int grid_order = 1, grid_cells = 200;
double matrix_seconds = 0, residual_seconds = 0, unknowns = 0;

// Stands in for the grid stage but makes no cells: it reports PDEGridded once the domain is built,
// and the mesh follows in build_grid.
int build_domain(PDEData& run) {
    run.apply_recorded();
    run.active_order = run.order;
    Domain& domain = *run.parse_link->domain_spec();
    domain.phoney_sheets();
    EvaluatorScope taken(run.slot_index);
    Evaluator& evaluator = taken.get();
    evaluator.attach(&run);
    domain.build_2d_domain(evaluator, domain.run_formulas());
    return PDEGridded;
}

// The boundary edge of the unit square through p (joints at the corners), as the
// mesher marks its nodes.
void mark_boundary_node(const Domain& domain, CompMesh& mesh, int n) {
    const DPoint3 p = mesh.pos[n];
    // Joints go first because a corner also lies on the lines of two edges; the strict bounds on
    // along below keep the end points out of the edge case.
    for (int j = 1; j <= domain.joints.count(); ++j)
        if (domain.joints[j].alive && std::hypot(domain.joints[j].pos.x - p.x, domain.joints[j].pos.y - p.y) < 1e-9) {
            mesh.nodekind[n] = NodeKind::Joint;
            mesh.nbdid[n] = j;
            return;
        }
    for (int e = 1; e <= domain.edges.count(); ++e) {
        if (!domain.edges.valid(e) || !(domain.edges[e].flags & edge_alive)) continue;
        const DPoint3 a = domain.joints[domain.edges[e].j1].pos, b = domain.joints[domain.edges[e].j2].pos;
        // across is the distance from the edge's line times the edge length, along the projection
        // times that length. For (0.5,0) on the edge from (0,0) to (1,0), across is 0 and along is
        // 0.5, between 0 and the squared length 1.
        const double across = (p.x - a.x) * (b.y - a.y) - (p.y - a.y) * (b.x - a.x);
        const double along = (p.x - a.x) * (b.x - a.x) + (p.y - a.y) * (b.y - a.y);
        if (std::fabs(across) < 1e-9 && along > 0 && along < (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y)) {
            mesh.nodekind[n] = NodeKind::Edge;
            mesh.nbdid[n] = e;
            return;
        }
    }
}

void build_grid(PDEData& run, int cells, int order) {
    init_mesh_tables_once();
    CompMesh& mesh = *run.comp_mesh;
    mesh.domain = run.plain_domain;
    mesh.select_basis(2, order, 0);
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i) {
            const int n = mesh.new_node({double(i) / cells, double(j) / cells, 0}, 0);
            if (i == 0 || j == 0 || i == cells || j == cells) mark_boundary_node(*run.plain_domain, mesh, n);
        }
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            // Nodes count from 1, row by row. With 200 cells a side, the square i=0, j=1 has
            // a=202, b=203, c=403 and d=404. Both triangles run counterclockwise and share the
            // diagonal b-c.
            const int a = j * (cells + 1) + i + 1, b = a + 1, c = a + cells + 1, d = c + 1;
            mesh.new_cell2d(a, b, c, 1);
            mesh.new_cell2d(c, b, d, 1);
        }
    mesh.resolve_nabors2();
    mesh.build_side_lists(true);
    mesh.set_basis(2, order, 0);
    mesh.build_coefficients();
    run.uset->size(1, 0, false, nullptr);
    // The vector takes its length from meshdof, so the coefficients must be numbered first.
    run.uset->values[1].resize(mesh.meshdof, 0);
    // A varying, nonzero u keeps the nonlinear terms in play: at u=0 the derivative of 1+u^2 would
    // vanish. The values repeat exactly from job to job.
    for (int k = 1; k <= mesh.meshdof; ++k) run.uset->values[1][k] = std::sin(0.001 * k);
    // The descriptor names no ORDER, so the benchmark's argument is put into the run here.
    run.order = order;
    Control::set_quadratures(run);
}

int timed_assembly(PDEData& run) {
    build_grid(run, grid_cells, grid_order);
    run.active_variables.resize(0);
    run.active_variables.push(1);
    run.active_equations.resize(0);
    run.active_equations.push(1);
    run.active_count = 1;
    run.bcs_tabulated = false;
    Loading::map_active_coefficients(run);
    Loading::map_master(run);
    unknowns = run.comp_mesh->meshdof;
    // Only the two calls inside the lambdas are timed; the grid and the maps are finished before
    // the clock starts.
    matrix_seconds = bench_job::seconds_of([&] { Coupling::build_matrix(run, *run.uset, 0); });
    residual_seconds = bench_job::seconds_of([&] { Residual::build_residual(run, *run.uset, false, true, 0); });
    return PDEDone;
}

// GROUPLOAD is written only to turn it off; otherwise the program's default applies.
std::string problem(int threads, bool groupload) {
    return "TITLE 'assembly'\nSELECT\n  THREADS=" + std::to_string(threads) + "\n" + (groupload ? "" : "  GROUPLOAD OFF\n") +
           "VARIABLES\n  u\nEQUATIONS\n  div((1+u^2)*grad(u)) + 1 + x*y = 0\nBOUNDARIES\n  REGION 1\n"
           "    START(0,0) VALUE(u)=0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n";
}

void BM_Assembly(benchmark::State& state) {
    grid_order = static_cast<int>(state.range(0));
    // Halving the cells at order 2 keeps the size equal: 201^2 = 40401 nodes at order 1, and 101^2
    // nodes plus 30200 sides, again 40401, at order 2.
    grid_cells = grid_order == 1 ? 200 : 100;
    const int threads = static_cast<int>(state.range(1));
    const bool groupload = state.range(2) != 0;
    bench_job::BatchJob job("calydor-assembly-bench", "assembly", problem(threads, groupload));
    // The hooks go in after job is constructed, because its constructor saves the stages that its
    // destructor puts back.
    run_stages().gridgen = build_domain;
    run_stages().runjob = timed_assembly;
    double matrix_total = 0, residual_total = 0;
    for (auto _ : state) {
        job.run();
        matrix_total += matrix_seconds;
        residual_total += residual_seconds;
        state.SetIterationTime(matrix_seconds + residual_seconds);
    }
    // Scales the summed times to a mean per million unknowns: 40401 unknowns and 3 iterations give
    // a factor of about 8.25, so 0.6 s in total reads as 4.95 s. The max calls prevent a division
    // by zero.
    const double per_million = 1e6 / std::max(unknowns, 1.0) / std::max<double>(state.iterations(), 1);
    state.counters["matrix_s_per_1e6"] = matrix_total * per_million;
    state.counters["residual_s_per_1e6"] = residual_total * per_million;
    state.counters["unknowns"] = unknowns;
    state.SetLabel(std::string("P") + std::to_string(grid_order) + (groupload ? " GROUPLOAD" : " GROUPLOAD OFF"));
}
BENCHMARK(BM_Assembly)
    ->ArgsProduct({{1, 2}, {1, 2, 4, 8}, {1, 0}})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
