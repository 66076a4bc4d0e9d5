// The master system of a Poisson problem on the unit square, with the value u = x + 2y
// on the boundary and no source (the discrete solution is x + 2y itself), at about 10^4,
// 10^5 and 10^6 unknowns: linear triangles on n x n nodes (n = 100, 316, 1000) and
// quadratic ones on m x m squares (m = 50, 158, 500). Each pass times the steps of a
// linear step as the run takes them:
//  - map: Loading::map_master over the computational mesh (the value conditions'
//    coefficients tagged as the tabulation tags them);
//  - assemble: the element matrices and value rows loaded (single thread);
//  - condense: reduce and reduce_rhs (the B block cut out and solved);
//  - scale: the SCALING 11 factors, the scaled matrix and right-hand side;
//  - solve: MasterMatrix::solve and the unscaled solution;
//  - resolve (iterative only): the same system solved again, as a run solves an
//    unchanged matrix: the solver keeps its preconditioner, so this is the iteration
//    alone, and solve less resolve is the set-up (symmetry test and factor).
// Iterative: the solver's own choice (Orthomin with the incomplete Cholesky factor up to
// 99999 rows, with the diagonal above). Direct: DIRECT at the 10^4 sizes only; beyond
// DIRECT_LIMIT (20000) a DIRECT run takes the iterative path, and its dense copy would
// not fit (80 GB at 10^5 unknowns).
//     build/release/bench/master_matrix_bench --benchmark_filter=P1
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>

#include "baselib/containers/dense_matrix.h"
#include "baselib/runtime/thread_table.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/element.h"
#include "run/pde_data.h"
#include "solve/solver/loading.h"
#include "solve/solver/master_matrix.h"
#include "solve/solver/solution_set.h"

namespace {

constexpr int u = 1;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One run with its mesh of the grid, numbered and tagged, made once per order and size.
struct Problem {
    PDEData run{nullptr, BString("poisson"), BString("./"), 1, false};
    int order = 1;
    int cells_per_side = 0;

    CompMesh& mesh() { return *run.comp_mesh; }
    bool on_boundary(const DPoint3& p) const { return p.x == 0 || p.y == 0 || p.x == 1 || p.y == 1; }

    void build(int order_wanted, int squares) {
        order = order_wanted;
        cells_per_side = squares;
        CompMesh& m = mesh();
        m.select_basis(2, 1, 0);
        const int n = squares + 1;
        for (int iy = 0; iy < n; ++iy)
            for (int ix = 0; ix < n; ++ix) m.new_node({double(ix) / squares, double(iy) / squares, 0}, 0);
        for (int iy = 0; iy < squares; ++iy)
            for (int ix = 0; ix < squares; ++ix) {
                const int a = iy * n + ix + 1, b = a + 1, c = a + n, d = c + 1;
                m.new_cell2d(a, b, d, 1);
                m.new_cell2d(a, d, c, 1);
            }
        m.resolve_nabors2();
        m.build_side_lists(true);
        m.set_basis(2, order, 0);
        m.build_coefficients();
        run.uset->size(1, 0, false, nullptr);
        run.active_variables.resize(0);
        run.active_variables.push(u);
        run.active_count = 1;
        run.unrestricted = true;
        tag_boundary();
        run.bcs_tabulated = true;
    }

    // The coefficients of boundary nodes and boundary sides carry the value condition.
    void tag_boundary() {
        CompMesh& m = mesh();
        run.vbccofs.resize(0, 1, 100);
        for (int k = 1; k <= m.nnodes; ++k)
            if (on_boundary(m.pos[k])) run.vbccofs.set(run.vbccofs.push(m.nodecoflist[1][k]), u);
        if (order < 2) return;
        for (int s = 1; s <= m.nsides; ++s) {
            if (m.sidecells(s, 2) > 0) continue;
            run.vbccofs.set(run.vbccofs.push(m.sidecoflist[1][s]), u);
        }
    }

    // The element's coefficients (vertices, then the sides 12, 23, 31) and its matrix.
    void element(int c, LVector& coefficients, DMatrix& e) {
        CompMesh& m = mesh();
        const int v[3] = {m.nodix(c, 1), m.nodix(c, 2), m.nodix(c, 3)};
        double bx[3], by[3];
        for (int i = 0; i < 3; ++i) {
            const DPoint3 &p = m.pos[v[(i + 1) % 3]], &q = m.pos[v[(i + 2) % 3]];
            bx[i] = p.y - q.y;
            by[i] = q.x - p.x;
        }
        const double area = 0.5 * std::fabs(bx[0] * by[1] - bx[1] * by[0]);
        for (int i = 0; i < 3; ++i) bx[i] /= 2 * area, by[i] /= 2 * area;   // the gradients of the barycentrics
        coefficients.resize(0);
        for (int i = 0; i < 3; ++i) coefficients.push(m.nodecoflist[1][v[i]]);
        if (order == 1) {
            e.Create(3, 3, 0);
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) e(i + 1, j + 1) = area * (bx[i] * bx[j] + by[i] * by[j]);
            return;
        }
        for (int i = 0; i < 3; ++i) coefficients.push(side_coefficient(c, v[i], v[(i + 1) % 3]));
        // The gradients of the six basis functions at the three side midpoints, a rule
        // exact for their products.
        e.Create(6, 6, 0);
        for (int q = 0; q < 3; ++q) {
            double lambda[3] = {0, 0, 0};
            lambda[q] = lambda[(q + 1) % 3] = 0.5;
            double gx[6], gy[6];
            for (int i = 0; i < 3; ++i) {
                gx[i] = (4 * lambda[i] - 1) * bx[i];
                gy[i] = (4 * lambda[i] - 1) * by[i];
                const int j = (i + 1) % 3;
                gx[3 + i] = 4 * (lambda[i] * bx[j] + lambda[j] * bx[i]);
                gy[3 + i] = 4 * (lambda[i] * by[j] + lambda[j] * by[i]);
            }
            for (int a = 0; a < 6; ++a)
                for (int b = 0; b < 6; ++b) e(a + 1, b + 1) += area / 3 * (gx[a] * gx[b] + gy[a] * gy[b]);
        }
    }

    int side_coefficient(int c, int p, int q) {
        CompMesh& m = mesh();
        for (int k = 1; k <= 3; ++k) {
            int a, b;
            m.cell_side_vertices(a, b, c, k);
            if ((a == p && b == q) || (a == q && b == p)) return m.sidecoflist[1][m.sidix(c, k)];
        }
        return 0;
    }

    // The value x + 2y of a coefficient's node or side midpoint.
    double boundary_value(int k) {
        CompMesh& m = mesh();
        const int owner = m.ucofindex[k];
        if ((m.ucofflags[k] & 7) == CofKind::Node) return m.pos[owner].x + 2 * m.pos[owner].y;
        const int c = m.sidecells(owner, 1);
        for (int k = 1; k <= 3; ++k) {
            if (m.sidix(c, k) != owner) continue;
            int p, q;
            m.cell_side_vertices(p, q, c, k);
            return (m.pos[p].x + m.pos[q].x) / 2 + (m.pos[p].y + m.pos[q].y);
        }
        return 0;
    }

    void assemble() {
        MasterMatrix& mm = *run.master_matrix;
        mm.clear_values();
        mm.zero_rhs();
        LVector coefficients;
        DMatrix e;
        CompMesh& m = mesh();
        for (int c = 1; c <= m.ncells; ++c) {
            element(c, coefficients, e);
            mm.load_submatrix("IM", coefficients, e, u, u, 0);
        }
        for (int k = 1; k <= m.meshdof; ++k) {
            const int row = mm.row_map[u][k];
            if (row <= mm.n_i) continue;
            mm.load_element("BM", k, u, u, 0, 1);
            mm.load_rhs("B", u, k, 0, boundary_value(k));
        }
    }

    double max_error() {
        MasterMatrix& mm = *run.master_matrix;
        CompMesh& m = mesh();
        double worst = 0;
        for (int k = 1; k <= m.nnodes; ++k) {
            const double x = m.pos[k].x + 2 * m.pos[k].y;
            worst = std::max(worst, std::fabs(mm.solution[mm.row_map[u][m.nodecoflist[1][k]]] - x));
        }
        return worst;
    }
};

Problem& problem(int order, int squares) {
    static std::map<std::pair<int, int>, std::unique_ptr<Problem>> problems;
    auto& p = problems[{order, squares}];
    if (!p) {
        init_mesh_tables_once();
        find_thread_context(-1)->job_log = nullptr;   // no solver lines between the results
        p = std::make_unique<Problem>();
        p->build(order, squares);
    }
    return *p;
}

void poisson(benchmark::State& state, int order, bool direct) {
    Problem& p = problem(order, static_cast<int>(state.range(0)));
    PDEData& run = p.run;
    MasterMatrix& mm = *run.master_matrix;
    run.strategy.direct = direct;
    double map = 0, assemble = 0, condense = 0, scale = 0, solve = 0, resolve = 0;
    int status = 0;
    DVector ranges(1), scales(1), globals;
    ranges[1] = scales[1] = 1;
    for (auto _ : state) {
        mm.set_strategy(run.strategy);
        auto t = std::chrono::steady_clock::now();
        Loading::map_master(run);
        map += seconds_since(t);
        t = std::chrono::steady_clock::now();
        p.assemble();
        assemble += seconds_since(t);
        t = std::chrono::steady_clock::now();
        mm.reduce(false);
        mm.reduce_rhs();
        condense += seconds_since(t);
        t = std::chrono::steady_clock::now();
        mm.scale_factors(ranges, globals, scales, 11);
        mm.apply_scaling();
        mm.scale_rhs();
        scale += seconds_since(t);
        t = std::chrono::steady_clock::now();
        status = mm.solve(false, 10);
        mm.unscale_solution();
        solve += seconds_since(t);
        if (direct) continue;
        t = std::chrono::steady_clock::now();
        mm.solve(false, 10);
        mm.unscale_solution();
        resolve += seconds_since(t);
    }
    const double n = static_cast<double>(state.iterations());
    state.SetLabel(mm.solve_name.c_str());
    state.counters["unknowns"] = mm.n_t;
    state.counters["B_rows"] = mm.n_b;
    state.counters["iterations"] = mm.solve_count;
    state.counters["status"] = status;
    state.counters["max_error"] = p.max_error();
    state.counters["map_ms"] = 1e3 * map / n;
    state.counters["assemble_ms"] = 1e3 * assemble / n;
    state.counters["condense_ms"] = 1e3 * condense / n;
    state.counters["scale_ms"] = 1e3 * scale / n;
    state.counters["solve_ms"] = 1e3 * solve / n;
    if (!direct) state.counters["resolve_ms"] = 1e3 * resolve / n;
}

void P1Iterative(benchmark::State& state) { poisson(state, 1, false); }
void P2Iterative(benchmark::State& state) { poisson(state, 2, false); }
void P1Direct(benchmark::State& state) { poisson(state, 1, true); }
void P2Direct(benchmark::State& state) { poisson(state, 2, true); }

}  // namespace

BENCHMARK(P1Iterative)->ArgName("squares")->Arg(99)->Arg(315)->Arg(999)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(P2Iterative)->ArgName("squares")->Arg(50)->Arg(158)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(P1Direct)->ArgName("squares")->Arg(99)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(P2Direct)->ArgName("squares")->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
