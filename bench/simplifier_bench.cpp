// The expression simplifier on the shapes formulas take after inlining and
// differentiation: a long left-deep sum whose every term simplifies (each level of the
// sum then takes a second pass), and balanced trees of products and sums. Each case
// builds its tree, simplifies it and frees the result; the Build cases do the same
// without simplifying, so the difference is the simplifier's time. The recursion is
// bounded by the trace stack: a left-deep sum of some 8000 terms raises "TRACEBACK
// OVERFLOW.".
//     build/release/bench/simplifier_bench
#include <benchmark/benchmark.h>

#include "language/expressions/modifier.h"
#include "language/expressions/tree.h"

namespace {

Tree* coordinate(int n) {
    Tree* t = Tree::allocate();
    t->init_index(ops::coordop, n);
    return t;
}
Tree* variable(int n) {
    Tree* t = Tree::allocate();
    t->init_index(ops::varble, n);
    return t;
}
Tree* constant(double x) {
    Tree* t = Tree::allocate();
    t->init_real(x);
    return t;
}
Tree* binary(int op, Tree* a, Tree* b) {
    Tree* t = Tree::new_node(a, op);
    t->right = b;
    return t;
}

// 2*(3*(X*(u_k/X))) - -(v_k): simplifies to 6*u_k + v_k.
Tree* term(int k) {
    Tree* product = binary(ops::mulop, coordinate(1), binary(ops::divop, variable(k), coordinate(1)));
    Tree* scaled = binary(ops::mulop, constant(2), binary(ops::mulop, constant(3), product));
    return binary(ops::subop, scaled, Tree::new_node(variable(k + 1), ops::negateop));
}

Tree* long_sum(int terms) {
    Tree* sum = term(1);
    for (int k = 2; k <= terms; ++k) sum = binary(ops::addop, sum, term(k));
    return sum;
}

// Depth d of alternating products and sums over terms.
Tree* balanced(int depth, int& k) {
    if (depth == 0) return term(++k);
    Tree* a = balanced(depth - 1, k);
    Tree* b = balanced(depth - 1, k);
    return binary(depth % 2 ? ops::mulop : ops::addop, a, b);
}

void simplify_and_free(Modifier& modifier, Tree* tree) {
    uint8_t changed = 0;
    Tree* result = modifier.simplify(tree, changed);
    benchmark::DoNotOptimize(result);
    Free_Tree(&result);
}

void BM_SimplifyLongSum(benchmark::State& state) {
    Modifier modifier(nullptr, 0, 0);
    for (auto _ : state) simplify_and_free(modifier, long_sum(static_cast<int>(state.range(0))));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SimplifyLongSum)->RangeMultiplier(10)->Range(10, 1000);

void BM_BuildLongSum(benchmark::State& state) {
    for (auto _ : state) {
        Tree* tree = long_sum(static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(tree);
        Free_Tree(&tree);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildLongSum)->RangeMultiplier(10)->Range(10, 1000);

void BM_SimplifyBalanced(benchmark::State& state) {
    Modifier modifier(nullptr, 0, 0);
    for (auto _ : state) {
        int k = 0;
        simplify_and_free(modifier, balanced(static_cast<int>(state.range(0)), k));
    }
    state.SetItemsProcessed(state.iterations() * (int64_t{1} << state.range(0)));
}
BENCHMARK(BM_SimplifyBalanced)->DenseRange(4, 12, 4);

}  // namespace
