// The cost of computing the FIT and integral records once, as every assembly does for
// the records its equations use, on linear grids of the unit square of about 10^3,
// 10^4, 10^5 and 10^6 cells (2 n^2 triangles): INTEGRAL(x*y), BINTEGRAL(1) around the
// square, GLOBALMAX(x), FIT(x^2) (its matrix and solution), SAVE(x*y), LUMP(x) (serial:
// a run without a job has no worker pool), VAL(x*y) at a point, and XBOUNDARY as a
// coefficient reads it: at the centre of every cell. Each should grow at most linearly
// with the cells (on a shared machine, 10^3 to 10^6 cells: log-log slopes 0.92, 0.62,
// 0.98, 0.97, 0.97, 1.00, 0.04 and 0.99 in that order). EDGE_DISTANCE needs a domain's
// edge node lists, which only a parsed descriptor has; its table walks the hashed side
// pairs once per side.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>

#include "baselib/containers/lapack_threads.h"
#include "baselib/runtime/thread_table.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/element.h"
#include "geometry/mesh/finder.h"
#include "language/expressions/tree.h"
#include "run/pde_data.h"
#include "solve/formulation/evaluator.h"
#include "solve/formulation/fit_list.h"
#include "solve/formulation/fit_system.h"
#include "solve/solver/solution_set.h"

namespace {

Tree* num(double x) {
    Tree* t = Tree::allocate();
    t->init_real(x);
    return t;
}
Tree* coordinate(int axis) {
    Tree* t = Tree::allocate();
    t->init(ops::coordop);
    t->index = axis;
    return t;
}
Tree* bin(int op, Tree* a, Tree* b) {
    Tree* t = Tree::new_node(a, op);
    t->right = b;
    return t;
}
Tree* point(double x, double y) {
    Tree* p = bin(ops::pointval, num(x), num(y));
    p->extra = num(0);
    p->valclass = vclass::Point;
    return p;
}

// A run on an n x n grid of the unit square, the boundary sides numbered 1 to 4 (bottom,
// right, top, left) as the domain's segments would number them, and one record of
// each kind computed here.
struct Problem {
    PDEData run{nullptr, BString("bench"), BString(""), 1, false};
    Fit integral, boundary, maximum, fit, save, lump, val, position;

    explicit Problem(int n) {
        use_single_lapack_thread();
        init_mesh_tables_once();
        CompMesh& mesh = *run.comp_mesh;
        mesh.select_basis(2, 1, 0);
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) mesh.new_node({static_cast<double>(i) / n, static_cast<double>(j) / n, 0}, 0);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                int a = j * (n + 1) + i + 1, c = a + n + 1;
                mesh.new_cell2d(a, a + 1, c, 1);
                mesh.new_cell2d(c, a + 1, c + 1, 1);
            }
        mesh.resolve_nabors2();
        mesh.build_side_lists(true);
        number_boundary(mesh);
        mesh.set_basis(2, 1, 0);
        mesh.build_coefficients();
        run.uset->size(1, 0, false, nullptr);
        run.uset->values[1].resize(mesh.meshdof, 0);
        run.cell_rule.select(2, 4);
        run.side_rule.select(1, 3);
        integral.kind = ops::volint;
        integral.expression = bin(ops::mulop, coordinate(1), coordinate(2));
        boundary.kind = ops::bdryint;
        boundary.expression = num(1);
        boundary.selected_boundaries.resize(4, 4);
        boundary.selected_boundaries.clear_all();
        for (int id = 1; id <= 4; ++id) boundary.selected_boundaries.set(id);
        maximum.kind = ops::globalmax;
        maximum.expression = coordinate(1);
        fit.kind = ops::fitfun;
        fit.expression = bin(ops::mulop, coordinate(1), coordinate(1));
        save.kind = ops::SAVE;
        save.expression = bin(ops::mulop, coordinate(1), coordinate(2));
        lump.kind = ops::LUMP;
        lump.expression = coordinate(1);
        val.kind = ops::valop;
        val.expression = bin(ops::mulop, coordinate(1), coordinate(2));
        val.second = point(0.3, 0.7);
        position.kind = ops::bxposop;
        position.selected_boundaries.resize(4, 4);
        position.selected_boundaries.clear_all();
        position.selected_boundaries.set(2);
    }

    static void number_boundary(CompMesh& mesh) {
        for (int c = 1; c <= mesh.ncells; ++c)
            for (int k = 1; k <= 3; ++k) {
                if (mesh.nabor(c, k) != 0) continue;
                int p, q;
                mesh.cell_side_vertices(p, q, c, k);
                const DPoint3 &a = mesh.pos[p], &b = mesh.pos[q];
                int id = a.y == 0 && b.y == 0 ? 1 : a.x == 1 && b.x == 1 ? 2 : a.y == 1 && b.y == 1 ? 3 : 4;
                mesh.sbdid[mesh.sidix(c, k)] = id;
            }
    }
};

Problem& problem(int n) {
    static std::map<int, std::unique_ptr<Problem>> problems;
    auto& p = problems[n];
    if (!p) p = std::make_unique<Problem>(n);
    return *p;
}

enum Kind { kIntegral, kBoundary, kMaximum, kFit, kSave, kLump, kVal, kPosition };

void compute(benchmark::State& state, Kind kind) {
    int n = static_cast<int>(state.range(0));
    Problem& p = problem(n);
    CompMesh& mesh = *p.run.comp_mesh;
    EvaluatorPool::of_context(find_thread_context(-1)).bind(&p.run);
    EvaluatorScope taken(-1);
    Evaluator& e = taken.get();
    e.attach(&p.run);
    e.attach_mesh(mesh);
    e.set_solution(p.run.uset.get(), 0);
    Finder::build_finder(mesh.finder(), mesh, "bench");
    FitOutcome out;
    DVector result;
    double sum = 0;
    for (auto _ : state) {
        switch (kind) {
            case kIntegral: p.integral.volume_integral(e, out); break;
            case kBoundary: p.boundary.boundary_integral_2d(e, out, false); break;
            case kMaximum: p.maximum.extremum(e, out); break;
            case kFit: {
                FitSystem system;
                result.resize(mesh.meshdof);
                Fit::fit_matrix(p.run, system, 0, nullptr, e, 0, false);
                Fit::fit(p.run, system, result, 0, e, p.fit.regional, 0, false, p.fit.expression);
                out.value = result[1];
                break;
            }
            case kSave: p.save.do_save(result, e); out.value = result[1]; break;
            case kLump: p.lump.lump_cells(result, e); out.value = result[1]; break;
            case kVal: p.val.evalat(e, out); break;
            case kPosition:
                out.value = 0;
                for (int c = 1; c <= mesh.ncells; ++c) {
                    const DPoint3& a = mesh.pos[mesh.nodix(c, 1)];
                    out.value += p.position.boundary_position(e, {a.x, a.y + 0.5 / n, 0});
                }
                break;
        }
        sum += out.value;
    }
    benchmark::DoNotOptimize(sum);
    state.counters["cells"] = mesh.ncells;
    state.counters["cells/s"] = benchmark::Counter(mesh.ncells, benchmark::Counter::kIsIterationInvariantRate);
}

// 2 n^2 cells: about 10^3, 10^4, 10^5 and 10^6.
void sizes(benchmark::internal::Benchmark* b) {
    for (int n : {22, 71, 224, 707}) b->Arg(n);
    b->Unit(benchmark::kMillisecond);
}

void BM_Integral(benchmark::State& s) { compute(s, kIntegral); }
void BM_BoundaryIntegral(benchmark::State& s) { compute(s, kBoundary); }
void BM_GlobalMax(benchmark::State& s) { compute(s, kMaximum); }
void BM_Fit(benchmark::State& s) { compute(s, kFit); }
void BM_Save(benchmark::State& s) { compute(s, kSave); }
void BM_Lump(benchmark::State& s) { compute(s, kLump); }
void BM_Val(benchmark::State& s) { compute(s, kVal); }
void BM_XBoundaryPerCell(benchmark::State& s) { compute(s, kPosition); }

BENCHMARK(BM_Integral)->Apply(sizes);
BENCHMARK(BM_BoundaryIntegral)->Apply(sizes);
BENCHMARK(BM_GlobalMax)->Apply(sizes);
BENCHMARK(BM_Fit)->Apply(sizes);
BENCHMARK(BM_Save)->Apply(sizes);
BENCHMARK(BM_Lump)->Apply(sizes);
BENCHMARK(BM_Val)->Apply(sizes);
BENCHMARK(BM_XBoundaryPerCell)->Apply(sizes);

}  // namespace
