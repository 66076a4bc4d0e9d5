// Vector operator expansion: grad, div, curl and del2 of scalars, vectors and tensors
// become deriv nodes of one coordinate each, combined with the scale factors of the
// run's coordinate system; in a curvilinear system the derivatives of the unit
// vectors enter the derivative of a vector. Every use of a metric tree inserts a copy.
#include <cstdio>

#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "language/expressions/analysis_context.h"
#include "language/expressions/coordinate_metric.h"
#include "language/expressions/modifier.h"
#include "language/expressions/modifier_scopes.h"
#include "language/expressions/tree.h"
#include "language/expressions/tree_builders.h"
#include "language/expressions/tree_errors.h"

using namespace tree_build;

namespace {

constexpr const char* kWho = "Expression Analyzer";

FILE* job_log() {
    ThreadContext* context = find_thread_context(-1);
    return context ? context->job_log : nullptr;
}

// A copy of a metric tree; the real 1 where the metric has none (Cartesian).
Tree* metric_copy(const Tree* t, const Tree* place) { return t ? copy(t) : real(1, place); }

// Component k of a vector node, taken out of it; the real 0 where it has none.
Tree* take_component(Tree* v, int k, const Tree* place) {
    if (k > v->nleaf || !v->leaf(k)) return real(0, place);
    Tree* c = v->leaf(k);
    v->leaf(k) = nullptr;
    return c;
}

// A copy of component k, or the real 0.
Tree* component_copy(const Tree* v, int k, const Tree* place) {
    return k <= v->nleaf && v->leaf(k) ? copy(v->leaf(k)) : real(0, place);
}

// A new deriv node along coordinate c over the tree, at the place of model.
Tree* derivative(Tree* t, int c, const Tree* model) { return at(deriv_of(t, c), model); }

}  // namespace

const CoordinateMetric& Modifier::metric() const {
    static const CoordinateMetric cartesian;
    const CoordinateMetric* m = run_context().coordinate_metric();
    return m ? *m : cartesian;
}

Tree* Modifier::expand_vecops(Tree* t) {
    TRACE_OWNED("Modifier::expand_vecops", thread);
    if (!t) return t;
    RecursionDepthScope nesting(depth);
    uint8_t scratch = 0;
    if (t->group > weirdops) {
        if (FILE* log = job_log()) std::fprintf(log, "TRAP ILLEGAL EXPAND_VECOPS\n");
        Tree::illegal_op(t, kWho);
    }
    switch (t->group) {
        case leafops:
            return t;
        case unops: case integrops:
            t->left = expand_vecops(t->left);
            return t;
        case binops:
            t->left = expand_vecops(t->left);
            t->right = expand_vecops(t->right);
            return t;
        case derivops: {
            t->left = expand_vecops(t->left);
            simplify_in_place(t->left, scratch);
            switch (t->op) {
                case ops::vdiv: return expand_vdiv(t);
                case ops::grad: return expand_grad(t);
                case ops::vcurl: {
                    if (!is(t->left, ops::vector)) t->left = vectorize(t->left);
                    if (!is(t->left, ops::vector) && run_context().space_dimensions() == 2 &&
                        classify_value(t->left, vclass::Scalar) == vclass::Scalar)
                        t->left = vector_of(real(0, t->left), real(0, t->left), t->left, t->left);
                    if (!is(t->left, ops::vector)) tree_node_error(t, "Curl requires vector argument");
                    Tree* curl = expand_vcurl(t);
                    simplify_in_place(curl, scratch);
                    return curl;
                }
                case ops::del2: {
                    if (is(t->left, ops::vector)) return del2vec(t);
                    // del2 u = div grad u.
                    Tree::set_op(t, ops::grad);
                    Tree* g = expand_grad(t);
                    return expand_vdiv(at(unary(ops::vdiv, g), g));
                }
                default:
                    return t;
            }
        }
        case complexops:
            if (t->op == ops::complex0) return t;
            t->left = expand_vecops(t->left);
            if (t->nleaf == 2) t->right = expand_vecops(t->right);
            return t;
        case vectorops:
            if (t->op == ops::nullvector || t->op == ops::unormop) return t;
            for (int k = 1; k <= t->nleaf; ++k) t->leaf(k) = expand_vecops(t->leaf(k));
            switch (t->op) {
                case ops::vdot: case ops::vcross:
                    t->left = vectorize(t->left);
                    t->right = vectorize(t->right);
                    return v_products(t, scratch);
                case ops::vecleng: case ops::vecleng2: case ops::vncomp: case ops::vtcomp:
                    t->left = vectorize(t->left);
                    return t;
                default:
                    return t;
            }
        default:   // the special operators
            switch (t->op) {
                case ops::ifthen: case ops::swageif: case ops::rampif: case ops::floorop: case ops::ceilop:
                case ops::sumop:
                    for (int k = 1; k <= 3; ++k) t->leaf(k) = expand_vecops(t->leaf(k));
                    return t;
                case ops::fuzzop: case ops::fuzzdif: case ops::evalop:
                    t->left = expand_vecops(t->left);
                    return t;
                case ops::pointval: case ops::movepoint: case ops::nodexyz: case ops::function: case ops::cylspec:
                case ops::bxposop: case ops::byposop: case ops::bzposop:
                    return t;
                default:
                    if (FILE* log = job_log()) std::fprintf(log, "TRAP ILLEGAL EXPAND_VECOPS\n");
                    Tree::illegal_op(t, kWho);
            }
    }
}

Tree* Modifier::expand_grad(Tree* g) {
    TRACE_OWNED("Modifier::expand_grad", thread);
    if (!is(g, ops::grad)) tree_node_error(nullptr, "ILLEGAL EXPAND_GRAD");
    const AnalysisContext& run = run_context();
    if (run.space_dimensions() == 0) tree_internal_error("NULL DIMENSION");
    const CoordinateMetric& m = metric();
    uint8_t scratch = 0;
    Tree* u = g->left;
    if (is(u, ops::vector)) {
        // Row i: the derivative of the vector along coordinate i over h_i.
        Tree* rows[4] = {};
        for (int i = 1; i <= 3; ++i) {
            Tree* row = dervec(derivative(copy(u), i, g));
            if (is(row, ops::vector))
                for (int k = 1; k <= row->nleaf; ++k)
                    if (row->leaf(k)) row->leaf(k) = quo(row->leaf(k), metric_copy(m.h[i], g));
            rows[i] = simplify(row, scratch);
        }
        Tree* tensor = tensor_of(rows[1], rows[2], rows[3], g);
        Free_Tree(&g);
        return tensor;
    }
    // A scalar: (D1 u, D2 u, D3 u), g itself serving as the first derivative.
    Tree* d2 = derivative(copy(u), 2, g);
    Tree* d3 = derivative(copy(u), 3, g);
    Tree::set_op(g, ops::deriv);
    g->dc1 = 1;
    g->dc2 = g->dc3 = g->du1 = 0;
    Tree* v = vector_of(g, d2, d3, g);
    if (run.embedded_surface()) {
        // Projected onto the surface: Dk u - N_k (N . grad u).
        Tree* n[4] = {nullptr, leaf_op(ops::unormx, g), leaf_op(ops::unormy, g), leaf_op(ops::unormz, g)};
        Tree* dot = nullptr;
        for (int k = 1; k <= 3; ++k) {
            Tree* term = mul(copy(n[k]), copy(v->leaf(k)));
            dot = dot ? add(dot, term) : term;
        }
        for (int k = 1; k <= 3; ++k) v->leaf(k) = sub(v->leaf(k), mul(n[k], copy(dot)));
        Free_Tree(&dot);
        if (FILE* log = job_log()) Tree::print_tree(v, log, "EMBED GRAD");
    }
    if (m.curvilinear())
        for (int k = 1; k <= 3; ++k) v->leaf(k) = quo(v->leaf(k), metric_copy(m.h[k], v));
    return simplify(v, scratch);
}

Tree* Modifier::expand_vdiv(Tree* d) {
    TRACE_OWNED("Modifier::expand_vdiv", thread);
    uint8_t scratch = 0;
    if (!is(d->left, ops::vector) && !is(d->left, ops::tensor)) d->left = vectorize(d->left);
    Tree* a = d->left;
    if (!is(a, ops::vector) && !is(a, ops::tensor)) tree_node_error(a, "Divergence requires a Vector argument");
    const CoordinateMetric& m = metric();
    const Tree* products[4] = {nullptr, m.h23, m.h13, m.h12};
    Tree* result = nullptr;
    if (is(a, ops::tensor)) {
        // (D1(h2h3 T1) + (D2(h1h3 T2) + D3(h1h2 T3))) / h1h2h3, each derivative of a
        // vector with the derivatives of the unit vectors.
        for (int i = 3; i >= 1; --i) {
            Tree* row = take_component(a, i, d);
            Tree* scaled = vectorize(mul(metric_copy(products[i], d), row));
            Tree* term = dervec_shell(scaled, i);
            result = result ? add(term, result) : term;
        }
        result = quo(result, metric_copy(m.h123, d));
    } else {
        // Vectors are built with three slots, the third empty (a vector variable) or 0
        // (VECTOR(a, b)) in a plane problem, and both count as a zero component.
        if (a->nleaf < 3) tree_node_error(d, "deficient vector dimension");
        for (int i = 3; i >= 1; --i) {
            Tree* c = take_component(a, i, d);
            Tree* term = m.curvilinear() ? derivative(mul(metric_copy(products[i], d), c), i, d) : derivative(c, i, d);
            result = result ? add(term, result) : term;
        }
        if (m.curvilinear()) result = quo(result, metric_copy(m.h123, d));
    }
    at(result, d);
    Free_Tree(&d);
    return simplify(result, scratch);
}

Tree* Modifier::expand_vcurl(Tree* c) {
    TRACE_OWNED("Modifier::expand_vcurl", thread);
    Tree* a = c->left;
    a->dc1 = a->dc2 = a->dc3 = a->du1 = 0;
    const CoordinateMetric& m = metric();
    bool curved = m.curvilinear();
    // D_i(h_j a_j) in a curvilinear system, D_i a_j otherwise, over copies.
    auto d = [&](int i, int j) {
        Tree* aj = component_copy(a, j, c);
        return derivative(curved ? mul(metric_copy(m.h[j], c), aj) : aj, i, c);
    };
    Tree* result = nullptr;
    int n = a->nleaf;
    if (n == 1) {
        result = real(0, c);
    } else if (n == 2) {
        result = sub(d(1, 2), d(2, 1));
        if (curved) result = quo(mul(metric_copy(m.h[3], c), result), metric_copy(m.h123, c));
    } else if (n == 3) {
        Tree* parts[4] = {nullptr, sub(d(2, 3), d(3, 2)), sub(d(3, 1), d(1, 3)), sub(d(1, 2), d(2, 1))};
        if (curved)
            for (int k = 1; k <= 3; ++k) parts[k] = quo(mul(metric_copy(m.h[k], c), parts[k]), metric_copy(m.h123, c));
        result = vector_of(parts[1], parts[2], parts[3], c);
    } else {
        tree_internal_error("BAD METRIC");
    }
    at(result, c);
    Free_Tree(&c);
    return simplify(result, simpflag);
}

Tree* Modifier::dervec(Tree* d) {
    TRACE_OWNED("Modifier::dervec", thread);
    if (!is(d, ops::deriv)) tree_node_error(nullptr, "ILLEGAL DERVEC");
    Tree* v = d->left;
    if (is(v, ops::nullvector)) return Tree::select_leaf(d, 1);
    if (!is(v, ops::vector)) return d;
    int i = d->dc1;
    const CoordinateMetric& m = metric();
    bool turning = m.curvilinear() && i >= 1 && i <= 3 && m.varies[i];
    // V1 de1/dx_i + (V2 de2/dx_i + V3 de3/dx_i), on copies of the components.
    Tree* turn = nullptr;
    if (turning) {
        for (int k = 3; k >= 1; --k) {
            const Tree* e = m.unit_derivative[k][i];
            if (!e || is(e, ops::nullvector)) continue;
            Tree* term = mul(component_copy(v, k, d), copy(e));
            turn = turn ? add(term, turn) : term;
        }
    }
    // The derivative moves inside: d serves the first component.
    d->left = nullptr;
    bool first = true;
    for (int k = 1; k <= v->nleaf; ++k) {
        Tree* c = v->leaf(k);
        if (!c) continue;
        Tree* dk = first ? d : Tree::copy_node(d);
        first = false;
        dk->left = c;
        v->leaf(k) = dk;
    }
    if (first) Free_Tree(&d);
    Tree* result = v;
    if (m.curvilinear() && v->nleaf < 3) {
        Tree* widened = vector_of(take_component(v, 1, v), take_component(v, 2, v), take_component(v, 3, v), v);
        Free_Tree(&v);
        result = widened;
    }
    if (turn) result = at(add(result, turn), result);
    return simplify(result, simpflag);
}

Tree* Modifier::dervec_shell(Tree* tree, int i) {
    TRACE_OWNED("Modifier::dervec_shell", thread);
    return dervec(derivative(tree, i, tree));
}

Tree* Modifier::del2vec(Tree* d) {
    TRACE_OWNED("Modifier::del2vec", thread);
    const CoordinateMetric& m = metric();
    Tree* v = d->left;
    if (!m.curvilinear()) {
        // del2 of each component, the node header copied for each.
        d->left = nullptr;
        bool first = true;
        for (int k = 1; k <= v->nleaf; ++k) {
            if (!v->leaf(k)) continue;
            Tree* dk = first ? d : Tree::copy_node(d);
            first = false;
            dk->left = v->leaf(k);
            v->leaf(k) = dk;
        }
        if (first) Free_Tree(&d);
        return v;
    }
    // The divergence of the gradient tensor.
    Tree::set_op(d, ops::grad);
    return expand_vecops(at(unary(ops::vdiv, d), d));
}
