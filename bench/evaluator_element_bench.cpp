// The element vector and matrix of one cell, as assembly computes them: the weak form
// of -div(k grad(u)) with the nonlinear k = 1 + u^2, over a jittered grid of
// 2 x 40 x 40 triangles at basis orders 1 to 3, with the cell and side rules the run
// chooses for the order. Per cell: the cell loaded with its coefficients and volume
// points ("points only"), then the Galerkin vector (the residual's terms) or the
// Jacobian matrix. The counter "per_cell" is the time of one cell; the vector's and the
// matrix's own costs are the differences from "points only".
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "baselib/containers/lapack_threads.h"
#include "baselib/runtime/thread_table.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/element.h"
#include "language/expressions/tree.h"
#include "run/pde_data.h"
#include "solve/formulation/evaluator.h"
#include "solve/solver/solution_set.h"

namespace {

constexpr int kSquares = 40;
constexpr int kCellPoints[4] = {0, 4, 7, 13};   // the run's 2D cell rules by order

using Owned = std::unique_ptr<Tree, void (*)(Tree*)>;
Owned own(Tree* t) {
    return Owned(t, [](Tree* p) { Free_Tree(&p); });
}

Tree* num(double x) {
    Tree* t = Tree::allocate();
    t->init_real(x);
    return t;
}
Tree* leaf(int op, int index, int c1 = 0) {
    Tree* t = Tree::allocate();
    t->init(op);
    t->index = index;
    t->dc1 = static_cast<uint8_t>(c1);
    return t;
}
Tree* bin(int op, Tree* a, Tree* b) {
    Tree* t = Tree::new_node(a, op);
    t->right = b;
    return t;
}
Tree* u(int c1 = 0) { return leaf(ops::varble, 1, c1); }
Tree* phi(int c1 = 0) { return leaf(ops::febasis, 0, c1); }
Tree* k() { return bin(ops::addop, num(1), bin(ops::mulop, u(), u())); }
// The integral of the inner value against the test functions' derivative along c1.
Tree* against_slope(Tree* inner, int c1) {
    Tree* t = Tree::new_node(inner, ops::integral);
    t->index = BaseWate;
    t->dc1 = static_cast<uint8_t>(c1);
    return t;
}
// k du/dc against dphi/dc, summed over x and y.
Tree* galerkin() {
    return bin(ops::addop, against_slope(bin(ops::mulop, k(), u(1)), 1), against_slope(bin(ops::mulop, k(), u(2)), 2));
}
// Its derivative along each trial function: k dphi/dc + 2 u phi du/dc.
Tree* jacobian_term(int c) {
    Tree* linear = bin(ops::mulop, k(), phi(c));
    Tree* from_k = bin(ops::mulop, bin(ops::mulop, bin(ops::mulop, num(2), u()), phi()), u(c));
    return against_slope(bin(ops::addop, linear, from_k), c);
}
Tree* jacobian() { return bin(ops::addop, jacobian_term(1), jacobian_term(2)); }

struct Problem {
    PDEData run{nullptr, BString("bench"), BString(""), 1, false};

    explicit Problem(int order) {
        use_single_lapack_thread();
        init_mesh_tables_once();
        CompMesh& mesh = *run.comp_mesh;
        mesh.select_basis(2, order, 0);
        std::mt19937 random(40);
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
        mesh.set_basis(2, order, 0);
        mesh.build_coefficients();
        run.uset->size(1, 0, false, nullptr);
        DVector& values = run.uset->values[1];
        values.resize(mesh.meshdof, 0);
        std::uniform_real_distribution<double> value(-1, 1);
        for (double& v : values) v = value(random);
        run.cell_rule.select(2, kCellPoints[order]);
    }
};

Problem& problem(int order) {
    static std::unique_ptr<Problem> problems[4];
    if (!problems[order]) problems[order] = std::make_unique<Problem>(order);
    return *problems[order];
}

enum Work { kPoints, kVector, kMatrix };

void element_work(benchmark::State& state, Work work) {
    int order = static_cast<int>(state.range(0));
    Problem& p = problem(order);
    CompMesh& mesh = *p.run.comp_mesh;
    EvaluatorPool::of_context(find_thread_context(-1)).bind(&p.run);
    EvaluatorScope taken(-1);
    Evaluator& e = taken.get();
    e.attach_mesh(mesh);
    e.set_solution(p.run.uset.get(), 0);
    Owned g = own(galerkin());
    Owned j = own(jacobian());
    DVector vector;
    DMatrix matrix;
    double sum = 0;
    for (auto _ : state) {
        for (int c = 1; c <= mesh.ncells; ++c) {
            mesh.load_element(e.element, c);
            e.element.clear_sources();
            e.load_slices();
            e.volume_weights();
            if (work == kVector) {
                e.vol_galerkin(vector, g.get());
                sum += vector[1];
            } else if (work == kMatrix) {
                e.vol_jacobian(matrix, j.get());
                sum += matrix(1, 1);
            }
        }
    }
    benchmark::DoNotOptimize(sum);
    state.counters["per_cell"] = benchmark::Counter(static_cast<double>(mesh.ncells),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
    state.counters["dofs"] = e.element.ndof;
}

void BM_points_only(benchmark::State& state) { element_work(state, kPoints); }
void BM_element_vector(benchmark::State& state) { element_work(state, kVector); }
void BM_element_matrix(benchmark::State& state) { element_work(state, kMatrix); }

BENCHMARK(BM_points_only)->DenseRange(1, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_element_vector)->DenseRange(1, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_element_matrix)->DenseRange(1, 3)->Unit(benchmark::kMillisecond);

}  // namespace
