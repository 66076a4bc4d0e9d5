// The evaluator at the quadrature points of a run's mesh, as the integration loops
// evaluate: every cell of a jittered grid of 2 x 200 x 200 quadratic triangles loaded in
// turn and the 7 points of the cell rule visited, on 1 and on 8 threads, each thread
// with the evaluator of its own pool and a slice of the cells. Per point: a polynomial
// of the coordinates, a call of a descriptor function that calls another, and a field
// value (the cell's coefficients gathered once per cell, then interpolated), the path
// that the stored FIT values take too. "Placing only" loads the cells and places the
// point without evaluating: the evaluator's own cost is the difference. The "root" case
// is the polynomial through eval_root, which arms a recovery point for every value.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "baselib/containers/lapack_threads.h"
#include "baselib/runtime/thread_table.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/element.h"
#include "language/descriptor/definition_record.h"
#include "language/expressions/parameters.h"
#include "language/expressions/tree.h"
#include "run/pde_data.h"
#include "run/run_parse_link.h"
#include "solve/formulation/evaluator.h"
#include "solve/formulation/quadrature_rules.h"
#include "solve/solver/solution_set.h"

namespace {

constexpr int kSquares = 200;

Tree* num(double x) {
    Tree* t = Tree::allocate();
    t->init_real(x);
    return t;
}
Tree* leaf(int op, int index) {
    Tree* t = Tree::allocate();
    t->init(op);
    t->index = index;
    return t;
}
Tree* bin(int op, Tree* a, Tree* b) {
    Tree* t = Tree::new_node(a, op);
    t->right = b;
    return t;
}
Tree* x() { return leaf(ops::coordop, 1); }
Tree* y() { return leaf(ops::coordop, 2); }
Tree* argument(int f, int k) { return leaf(ops::fargop, f * 16 + k); }
Tree* call(int f, Tree* a, Tree* b) {
    Tree* t = leaf(ops::function, f);
    t->left = bin(ops::argchain, a, b ? bin(ops::argchain, b, nullptr) : nullptr);
    return t;
}

// A run with its mesh, u = x^2 + y at the nodes, and the functions
// f(a) = a*a + 1 and g(a, b) = f(a*b) + a.
struct Problem {
    PDEData run{nullptr, BString("bench"), BString(""), 1, false};
    QuadratureRule rule;
    std::unique_ptr<Tree, void (*)(Tree*)> polynomial{nullptr, [](Tree* t) { Free_Tree(&t); }};
    std::unique_ptr<Tree, void (*)(Tree*)> nested{nullptr, [](Tree* t) { Free_Tree(&t); }};
    std::unique_ptr<Tree, void (*)(Tree*)> field{nullptr, [](Tree* t) { Free_Tree(&t); }};

    Problem() {
        use_single_lapack_thread();   // as the program sets it at start-up
        init_mesh_tables_once();
        CompMesh& mesh = *run.comp_mesh;
        mesh.select_basis(2, 1, 0);
        std::mt19937 random(7);
        std::uniform_real_distribution<double> shift(-0.3, 0.3);
        for (int j = 0; j <= kSquares; ++j)
            for (int i = 0; i <= kSquares; ++i) {
                bool inner = i > 0 && i < kSquares && j > 0 && j < kSquares;
                mesh.new_node({(i + (inner ? shift(random) : 0)) / kSquares,
                               (j + (inner ? shift(random) : 0)) / kSquares, 0},
                              0);
            }
        for (int j = 0; j < kSquares; ++j)
            for (int i = 0; i < kSquares; ++i) {
                int a = j * (kSquares + 1) + i + 1;
                int c = a + kSquares + 1;
                mesh.new_cell2d(a, a + 1, c, 1);
                mesh.new_cell2d(c, a + 1, c + 1, 1);
            }
        mesh.resolve_nabors2();
        mesh.build_side_lists(true);
        mesh.set_basis(2, 2, 0);
        mesh.build_coefficients();
        run.uset->size(1, 0, false, nullptr);
        DVector& u = run.uset->values[1];
        u.resize(mesh.meshdof, 0);
        u.fill(0.5);
        rule.select(QuadratureRule::kTriangle, 7);

        run.parse_link = make_stage<RunParseLink>(run);
        ParameterList& list = run.parse_link->definitions()->parameters;
        list.add(nullptr);
        list.add(nullptr);
        list.define(1, 0, 0, bin(ops::addop, bin(ops::mulop, argument(1, 1), argument(1, 1)), num(1)));
        list.define(2, 0, 0, bin(ops::addop, call(1, bin(ops::mulop, argument(2, 1), argument(2, 2)), nullptr),
                                 argument(2, 1)));
        // x*(x*x + 2*y - 4) + y*y + 1: x^3 + 2xy - 4x + y^2 + 1 as the analysis leaves it
        Tree* cubic = bin(ops::mulop, x(), bin(ops::subop, bin(ops::addop, bin(ops::mulop, x(), x()),
                                                               bin(ops::mulop, num(2), y())),
                                               num(4)));
        polynomial.reset(bin(ops::addop, bin(ops::addop, cubic, bin(ops::mulop, y(), y())), num(1)));
        nested.reset(call(2, x(), y()));
        field.reset(bin(ops::mulop, leaf(ops::varble, 1), leaf(ops::varble, 1)));
    }
};

Problem& problem() {
    static Problem p;
    return p;
}

enum Kind { kPlacing, kPolynomial, kNested, kField, kRoot };

// Every point of every cell of this thread's slice, each evaluated once.
void evaluate_points(benchmark::State& state, Kind kind) {
    Problem& p = problem();
    CompMesh& mesh = *p.run.comp_mesh;
    EvaluatorPool::of_context(find_thread_context(-1)).bind(&p.run);
    EvaluatorScope taken(-1);
    Evaluator& e = taken.get();
    e.attach_mesh(mesh);
    e.set_solution(p.run.uset.get(), 0);
    const Tree* tree = kind == kNested ? p.nested.get() : kind == kField ? p.field.get() : p.polynomial.get();
    int threads = state.threads();
    int first = 1 + mesh.ncells * state.thread_index() / threads;
    int last = mesh.ncells * (state.thread_index() + 1) / threads;
    int points = 0;
    double sum = 0;
    for (auto _ : state) {
        for (int c = first; c <= last; ++c) {
            mesh.load_element(e.element, c);
            for (int q = 1; q <= p.rule.count(); ++q) {
                e.locator->at_reference(p.rule.points[q].coord);
                if (kind == kPlacing) continue;
                sum += kind == kRoot ? e.eval_root(tree) : e.eval(tree);
            }
        }
        points += (last - first + 1) * p.rule.count();
    }
    benchmark::DoNotOptimize(sum);
    // Points in units of 10^9, summed over the threads, per second of wall time,
    // inverted: nanoseconds of the run per point.
    state.counters["ns/point"] =
        benchmark::Counter(points * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PlacingOnly(benchmark::State& state) { evaluate_points(state, kPlacing); }
void BM_Polynomial(benchmark::State& state) { evaluate_points(state, kPolynomial); }
void BM_NestedCall(benchmark::State& state) { evaluate_points(state, kNested); }
void BM_FieldValue(benchmark::State& state) { evaluate_points(state, kField); }
void BM_PolynomialAtRoot(benchmark::State& state) { evaluate_points(state, kRoot); }

BENCHMARK(BM_PlacingOnly)->Threads(1)->Threads(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Polynomial)->Threads(1)->Threads(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NestedCall)->Threads(1)->Threads(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FieldValue)->Threads(1)->Threads(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolynomialAtRoot)->Threads(1)->Threads(8)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
