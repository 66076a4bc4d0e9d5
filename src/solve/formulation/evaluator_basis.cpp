// Basis arrays: an expression evaluated at one point not to a number but to its
// derivative with respect to each coefficient of the cell, the form in which the
// Jacobian trees of the weak forms are evaluated. An array holds one value per basis
// function (length n), or one value applied to every basis function (length 1), or
// nothing, which counts as zero (length 0). Wherever two arrays meet, a single value is
// spread over the other's length and an empty array counts as zeros of it.
#include <atomic>
#include <cmath>

#include "baselib/containers/bit_vector.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/thread_table.h"
#include "geometry/mesh/core_mesh.h"
#include "language/descriptor/definition_record.h"
#include "language/expressions/tree.h"
#include "run/pde_data.h"
#include "run/run_parse_link.h"
#include "solve/formulation/evaluator.h"
#include "solve/formulation/evaluator_work.h"

using evaluator_work::PointLoop;
using evaluator_work::SumScope;
using evaluator_work::WorkVector;

namespace {

constexpr double kTinyRatio = 1e-300;          // |numerator| * this > |denominator|: refused
constexpr double kDiscontinuity = 0.001;       // relative gap of two IF branches that warns
constexpr int kArraySubexpressionStep = 8;

void set_single(DVector& out, double value) {
    out.resize(1);
    out[1] = value;
}

// Element i of an array as it meets an array of greater length.
double element_of(const DVector& a, int i) {
    int n = a.length();
    return n == 1 ? a[1] : n == 0 ? 0 : a[i];
}

// Brings an array to length n in place: a single value spreads, an empty array becomes
// zeros; an array of length n stays.
void spread(DVector& a, int n) {
    int length = a.length();
    if (length == n) return;
    double value = length == 1 ? a[1] : 0;
    a.resize(n);
    a.fill(value);
}

// The length two arrays combine to, or -1 when both hold more than one value and their
// lengths differ.
int joint_length(const DVector& a, const DVector& b) {
    int na = a.length();
    int nb = b.length();
    if (na > 1 && nb > 1 && na != nb) return -1;
    return na > 1 ? na : nb > 1 ? nb : (na == 1 || nb == 1 ? 1 : 0);
}

bool arithmetic(int op) { return op == ops::addop || op == ops::subop || op == ops::mulop || op == ops::divop; }

// The two branches of a checked IF differ: in length, or by more than 0.1 % somewhere.
bool arrays_differ(const DVector& t, const DVector& e) {
    if (t.length() != e.length()) return true;
    for (int i = 1; i <= t.length(); ++i)
        if (std::fabs(t[i] - e[i]) > kDiscontinuity * (std::fabs(t[i]) + std::fabs(e[i]))) return true;
    return false;
}

// The boundary integral of a global equation's basis array (below).
void unweighted_boundary_integral(Evaluator& e, DVector& out, const Tree* node);

}  // namespace

// ---- values and derivatives of the basis ----

void Evaluator::basis_array(DVector& out, int s1, int s2, int s3) {
    int kind = 0;
    switch (Locator::derivative_kind(kind, s1, s2, s3)) {
        case 0:
            if (!locator->basis_ready) locator->eval_basis();
            out.assign(locator->b);
            return;
        case 1: {
            if (kind > 3) return;
            if (!locator->gradients_ready) locator->eval_gradients();
            const DVector* gradients[4] = {nullptr, &locator->bx, &locator->by, &locator->bz};
            if (kind > element.dim) {
                set_single(out, 0);
                return;
            }
            out.assign(*gradients[kind]);
            return;
        }
        case 2: locator->basis_second_derivatives(out, kind); return;
        default: third_derivatives(out, kind); return;
    }
}

// On a line the Locator gives the third derivatives directly; in a cell of more
// dimensions they are the interpolants of the unit coefficient vectors.
void Evaluator::third_derivatives(DVector& out, int kind) {
    if (element.dim == 1) {
        locator->basis_third_derivatives_1d(out);
        return;
    }
    int n = element.ndof;
    WorkVector unit(*this);
    DVector& e = unit.get();
    e.resize(n);
    e.fill(0);
    out.resize(n);
    for (int i = 1; i <= n; ++i) {
        e[i] = 1;
        out[i] = locator->interpolate_third_derivative(e, kind);
        e[i] = 0;
    }
}

double Evaluator::basis_length(const Tree* leaf) {
    WorkVector work(*this);
    DVector& a = work.get();
    basis_array(a, leaf->dc1, leaf->dc2, leaf->dc3);
    double sum = 0;
    for (double v : a) sum += v * v;
    return std::sqrt(sum);
}

// ---- evaluation ----

void Evaluator::eval_ba(DVector& out, const Tree* node) {
    set_single(out, 0);
    if (!node) return;
    const Tree* caller = current_node;
    current_node = node;
    switch (node->group) {
        case leafops: ba_leaf(out, node); break;
        case unops: ba_unary(out, node); break;
        case binops: ba_binop(out, node->op, node); break;
        case integrops: unweighted_integral(out, node); break;
        case vectorops: vscalar_ba(out, node); break;
        case weirdops: ba_special(out, node); break;
        default: illegal_operator(node);
    }
    current_node = caller;
}

void Evaluator::ba_leaf(DVector& out, const Tree* node) {
    switch (node->op) {
        case ops::febasis: basis_array(out, node->dc1, node->dc2, node->dc3); return;
        case ops::valop:
            // The coefficient derivatives of a VAL come with its record.
            if (node->dc1 != 0 || node->du1 != 0) refresh_fit(node->index);
            set_single(out, eval_leafop(node));
            return;
        default: set_single(out, eval_leafop(node)); return;
    }
}

void Evaluator::ba_unary(DVector& out, const Tree* node) {
    eval_ba(out, node->left);
    if (out.length() == 1) {
        out[1] = eval_unop(node, out[1]);
        return;
    }
    switch (node->op) {
        case ops::negateop:
            for (double& v : out) v = -v;
            return;
        case ops::passive: return;
        default: exec_error("Illegal Unary Operator in Basis Array");
    }
}

void Evaluator::ba_binop(DVector& out, int op, const Tree* node) {
    eval_ba(out, node->left);
    WorkVector work(*this);
    DVector& right = work.get();
    eval_ba(right, node->right);
    int n = joint_length(out, right);
    if (n >= 0 && n <= 1) {
        double l = out.length() == 1 ? out[1] : 0;
        double r = right.length() == 1 ? right[1] : 0;
        set_single(out, single_binop(node, op, l, r));
        return;
    }
    if (!arithmetic(op)) illegal_operator(node);
    if (n < 0) vector_mismatch(node, out, right);
    spread(out, n);
    for (int i = 1; i <= n; ++i) {
        double r = element_of(right, i);
        switch (op) {
            case ops::addop: out[i] += r; break;
            case ops::subop: out[i] -= r; break;
            case ops::mulop: out[i] *= r; break;
            default: out[i] = ba_divide(node, out[i], r); break;
        }
    }
}

// Two single values combine by the scalar rule, but for the operators that make no
// sense here, UPULSE in its value form and the division of basis arrays.
double Evaluator::single_binop(const Tree* node, int op, double l, double r) {
    switch (op) {
        case ops::gammai: case ops::matrixix: illegal_operator(node);
        case ops::upulsef: return evaluator_work::pulse_value(l, r);
        case ops::divop: return ba_divide(node, l, r);
        default: return eval_binop(node, l, r);
    }
}

// Unlike the scalar division there is no substitute value: a divisor too small for its
// numerator is always refused.
double Evaluator::ba_divide(const Tree* node, double l, double r) {
    if (l == 0) return 0;
    if (std::fabs(l) * kTinyRatio > std::fabs(r)) {
        if (FILE* file = find_thread_context(thread_index)->error_file)
            std::fprintf(file, "DIVIDE %g / %g : %g\n", std::fabs(l), std::fabs(r), kTinyRatio);
        raise_error(node, "DIVIDE BY ZERO");
    }
    return l / r;
}

// ---- vector operators ----

// The component arrays of a literal vector, brought to one length: a single value
// spreads; two arrays of different lengths do not combine.
void Evaluator::vector_components(const Tree* node, const Tree* vec, DVector* parts[3], int count) {
    for (int k = 1; k <= count; ++k) eval_ba(*parts[k - 1], vec->leaf(k));
    int n = 0;
    for (int k = 0; k < count; ++k) n = std::max(n, parts[k]->length());
    for (int k = 0; k < count; ++k) {
        DVector& part = *parts[k];
        if (part.length() > 1 && part.length() != n) {
            if (element.dim == 3) vector_length_mismatch(node, part, n);
            for (int j = 0; j < count; ++j)
                if (parts[j]->length() == n) vector_mismatch(node, *parts[j], part);
        }
    }
    for (int k = 0; k < count; ++k) spread(*parts[k], n);
}

void Evaluator::vscalar_ba(DVector& out, const Tree* node) {
    switch (element.dim) {
        case 1: vscalar_ba_1d(out, node); return;
        case 2: vscalar_ba_2d(out, node); return;
        case 3: vscalar_ba_3d(out, node); return;
        default: exec_error("Illegal");
    }
}

void Evaluator::vscalar_ba_2d(DVector& out, const Tree* node) {
    if (node->op == ops::vdot) {
        DPoint3 a, b;
        eval_vec(a, node->left);
        eval_vec(b, node->right);
        set_single(out, a.x * b.x + a.y * b.y);
        return;
    }
    const Tree* vec = node->left;
    switch (node->op) {
        case ops::vecleng: case ops::vecleng2: case ops::vncomp: case ops::vtcomp: case ops::vxcomp:
        case ops::vycomp:
            break;
        default: illegal_operator(node);
    }
    if (!vec || vec->op != ops::vector) raise_error(node, "A Vector Value is required.");
    if (node->op == ops::vxcomp || node->op == ops::vycomp) {
        eval_ba(out, vec->leaf(node->op == ops::vxcomp ? 1 : 2));
        return;
    }
    WorkVector second(*this);
    DVector& b = second.get();
    DVector* parts[3] = {&out, &b, nullptr};
    vector_components(node, vec, parts, 2);
    // NORMAL and TANGENTIAL need the boundary at the point; TANGENTIAL takes the same
    // tangent and sign as its values do.
    double nx = 0, ny = 0;
    if (node->op == ops::vncomp || node->op == ops::vtcomp) {
        bool found = node->op == ops::vncomp ? locator->normal_set || locator->face_normal()
                                             : locator->tangent_set || locator->edge_tangent();
        if (!found) raise_error(node, "NORMAL must be Evaluated on a Boundary.");
        const double* d = node->op == ops::vncomp ? locator->normal : locator->tangent;
        double sign = node->op == ops::vtcomp ? tangent_sign : 1.0;
        nx = d[0] * sign;
        ny = d[1] * sign;
    }
    for (int i = 1; i <= out.length(); ++i) {
        double x = out[i], y = b[i];
        switch (node->op) {
            case ops::vecleng: out[i] = std::sqrt(x * x + y * y); break;
            case ops::vecleng2: out[i] = x * x + y * y; break;
            default: out[i] = nx * x + ny * y; break;
        }
    }
}

void Evaluator::vscalar_ba_3d(DVector& out, const Tree* node) {
    if (node->op == ops::vdot) {
        DPoint3 a, b;
        eval_vec(a, node->left);
        eval_vec(b, node->right);
        set_single(out, a.x * b.x + a.y * b.y + a.z * b.z);
        return;
    }
    const Tree* vec = node->left;
    switch (node->op) {
        case ops::vecleng: case ops::vecleng2: case ops::vncomp: case ops::vtcomp: case ops::vxcomp:
        case ops::vycomp: case ops::vzcomp:
            break;
        default: illegal_operator(node);
    }
    if (!vec || vec->op != ops::vector) illegal_operator(node);
    if (node->op == ops::vxcomp || node->op == ops::vycomp || node->op == ops::vzcomp) {
        eval_ba(out, vec->leaf(node->op - ops::vxcomp + 1));
        return;
    }
    WorkVector second(*this), third(*this);
    DVector& b = second.get();
    DVector& c = third.get();
    DVector* parts[3] = {&out, &b, &c};
    vector_components(node, vec, parts, 3);
    const double* n = locator->normal;
    const double* t = locator->tangent;
    bool along_tangent = false;
    double sign = 1.0;
    if (node->op == ops::vncomp && !locator->normal_set && !locator->face_normal())
        raise_error(node, "NORMAL must be Evaluated on a Boundary.");
    if (node->op == ops::vtcomp) {
        // Along an edge the tangent itself; on a face the length of the in-face part.
        along_tangent = locator->tangent_set || locator->edge_tangent();
        if (!along_tangent && !locator->normal_set && !locator->face_normal())
            raise_error(node, "NORMAL must be Evaluated on a Boundary.");
        sign = tangent_sign;
    }
    for (int i = 1; i <= out.length(); ++i) {
        double x = out[i], y = b[i], z = c[i];
        switch (node->op) {
            case ops::vecleng: out[i] = std::sqrt(x * x + y * y + z * z); break;
            case ops::vecleng2: out[i] = x * x + y * y + z * z; break;
            case ops::vncomp: out[i] = n[0] * x + n[1] * y + n[2] * z; break;
            default: {
                if (along_tangent) {
                    out[i] = (t[0] * x + t[1] * y + t[2] * z) * sign;
                    break;
                }
                double along = n[0] * x + n[1] * y + n[2] * z;
                double px = x - along * n[0], py = y - along * n[1], pz = z - along * n[2];
                out[i] = std::sqrt(px * px + py * py + pz * pz) * sign;
            }
        }
    }
}

// In 1D a vector is its first component.
void Evaluator::vscalar_ba_1d(DVector& out, const Tree* node) {
    auto first_component = [this](DVector& into, const Tree* argument) {
        eval_ba(into, argument && argument->op == ops::vector ? argument->left : argument);
    };
    switch (node->op) {
        case ops::vdot: {
            first_component(out, node->left);
            WorkVector work(*this);
            DVector& b = work.get();
            first_component(b, node->right);
            if (out.length() != b.length()) vector_mismatch(node, out, b);
            for (int i = 1; i <= out.length(); ++i) out[i] *= b[i];
            return;
        }
        case ops::vecleng: case ops::vxcomp: case ops::vncomp: first_component(out, node->left); return;
        case ops::vecleng2:
            first_component(out, node->left);
            for (double& v : out) v *= v;
            return;
        default: illegal_operator(node);
    }
}

// ---- integrals inside basis arrays ----

namespace {

// The factor of a side point that a boundary integral's s1 selects: the weight, or a
// component of the weighted normal; others give 0.
double side_factor(const PointWeights& at, int s1) {
    switch (s1) {
        case 0: return at.weight;
        case 1: return at.normal.x;
        case 2: return at.normal.y;
        case 3: return at.normal.z;
        default: return 0;
    }
}

// out += factor * a over the cell's n functions: a single value applies to every one;
// "MATRIX MISMATCH" for an array of another length.
void accumulate(DVector& out, const DVector& a, double factor) {
    int n = out.length();
    int length = a.length();
    if (length != 1 && length != n && length != 0) exec_error("MATRIX MISMATCH");
    for (int j = 1; j <= n && length > 0; ++j) out[j] += factor * element_of(a, j);
}

}  // namespace

void Evaluator::unweighted_integral(DVector& out, const Tree* node) {
    int n = element.ndof;
    out.resize(n);
    out.fill(0);
    if (node->op == ops::bintegral) return unweighted_boundary_integral(*this, out, node);
    if (node->op != ops::integral) illegal_operator(node);
    if (region_set && !region_set->test(element.region)) return;
    WorkVector work(*this);
    DVector& inner = work.get();
    PointLoop loop(*this, error_root);
    for (int i = 1; i <= volume_count; ++i) {
        loop.visit(volume_points, volume_data, i);
        eval_ba(inner, node->left);
        accumulate(out, inner, volume_data[i].weight);
    }
}

namespace {

// A boundary integral of a global equation: the sides of the cell on the boundaries its
// record selected (segments in 2D, faces in 3D) contribute, in the regions the record
// covers, with their side points (loaded by the caller). A segment with the same region
// on both sides is met from both cells, so each takes half.
void unweighted_boundary_integral(Evaluator& e, DVector& out, const Tree* node) {
    const DefinitionRecord* definitions = e.run && e.run->parse_link ? e.run->parse_link->definitions() : nullptr;
    if (!definitions || node->index < 1 || node->index > definitions->fits.count()) e.invalid_fit_reference(node);
    const Fit& record = definitions->fits[node->index];
    const CoreMesh* mesh = e.element.mesh;
    if (!mesh || !record.selected_regions.test(e.element.region)) return;
    WorkVector work(e);
    DVector& inner = work.get();
    PointLoop loop(e, e.error_root);
    for (int s = 1; s <= e.element.dim + 1 && s <= Evaluator::kSidePointLists; ++s) {
        int boundary = mesh->cell_side_bdid(e.element.cell, s);
        if (boundary <= 0) continue;
        bool solid = e.element.dim == 3;
        if (!(solid ? record.selected_faces : record.selected_boundaries).test(boundary)) continue;
        double share = !solid && record.inner_boundaries.test(boundary) ? 0.5 : 1.0;
        for (int j = 1; j <= e.side_count; ++j) {
            loop.visit(e.side_points[s], e.side_data[s], j);
            e.eval_ba(inner, node->left);
            accumulate(out, inner, share * side_factor(e.side_data[s][j], node->dc1));
        }
    }
}

}  // namespace

// ---- conditionals, smoothing, sums and subexpressions ----

void Evaluator::ba_special(DVector& out, const Tree* node) {
    switch (node->op) {
        case ops::ifthen: ba_ifthen(out, node); return;
        case ops::swageif: case ops::rampif: ba_blend(out, node); return;
        case ops::fuzzop:
            eval_ba(out, node->left);
            for (double& v : out) v = evaluator_work::fuzz_step(v, node->index);
            return;
        case ops::fuzzdif: ba_fuzz_slope(out, node); return;
        case ops::floorop: case ops::ceilop: ba_floor(out, node); return;
        case ops::sumop: ba_sum(out, node); return;
        case ops::evalop: set_single(out, evalat(node)); return;
        case ops::subdef: ba_subdef(out, node); return;
        case ops::subref: {
            int slot = node->index;
            if (slot >= 1 && slot <= array_subexpressions.length() && array_subexpressions[slot].length() > 0)
                out.assign(array_subexpressions[slot]);
            else
                set_single(out, slot >= 1 && slot <= subexpressions.length() ? subexpressions[slot] : 0);
            return;
        }
        default: illegal_operator(node);
    }
}

// Without the check flag (or once the run has reported a discontinuity) only the
// branch the condition picks is evaluated. With it both are, and a gap between them is
// reported once per node and once per run.
void Evaluator::ba_ifthen(DVector& out, const Tree* node) {
    std::atomic_ref<int32_t> check(const_cast<Tree*>(node)->index);
    bool reported = run && run->discontinuity_reported.load(std::memory_order_relaxed);
    if (check.load(std::memory_order_relaxed) == 0 || reported) {
        eval_ba(out, eval(node->extra) != 0 ? node->left : node->right);
        return;
    }
    eval_ba(out, node->left);
    WorkVector work(*this);
    DVector& otherwise = work.get();
    eval_ba(otherwise, node->right);
    if (arrays_differ(out, otherwise)) {
        int32_t set = check.load(std::memory_order_relaxed);
        bool first_here = set != 0 && check.compare_exchange_strong(set, 0);
        bool first_in_run = !run || !run->discontinuity_reported.exchange(true);
        if (first_here && first_in_run) array_discontinuity_warning(out, otherwise, node);
    }
    if (eval(node->extra) == 0) out.assign(otherwise);
}

// SWAGE and RAMP blend the first and second leaf by the third. The blend runs over the
// longer of the two arrays, so that a branch that is a single value (a constant's
// derivative) or empty neither cuts the other short nor stands for all of it.
void Evaluator::ba_blend(DVector& out, const Tree* node) {
    double f = eval(node->extra);
    if (f <= -0.5) {
        eval_ba(out, node->left);
        return;
    }
    if (f >= 0.5) {
        eval_ba(out, node->right);
        return;
    }
    eval_ba(out, node->left);
    WorkVector work(*this);
    DVector& second = work.get();
    eval_ba(second, node->right);
    int n = joint_length(out, second);
    if (n < 0) vector_mismatch(node, out, second);
    spread(out, n);
    for (int i = 1; i <= n; ++i) out[i] = out[i] * (0.5 - f) + element_of(second, i) * (0.5 + f);
}

void Evaluator::ba_fuzz_slope(DVector& out, const Tree* node) {
    eval_ba(out, node->left);
    WorkVector work(*this);
    DVector& slope = work.get();
    eval_ba(slope, node->right);
    int n = joint_length(out, slope);
    if (n < 0) vector_mismatch(node, out, slope);
    spread(out, n);
    for (int i = 1; i <= n; ++i) out[i] = evaluator_work::fuzz_slope(out[i], element_of(slope, i), node->index);
}

// The derivative form (index set) has leaves (d, s, dd): the step factor of each
// element of d times the matching element of dd. The value form bounds each element of
// the first leaf by the level and band, both single values.
void Evaluator::ba_floor(DVector& out, const Tree* node) {
    bool floor = node->op == ops::floorop;
    if (node->index == 0) {
        eval_ba(out, node->left);
        double level = eval(node->right);
        double band = eval(node->extra);
        for (double& v : out)
            v = floor ? evaluator_work::floor_value(v, level, band) : evaluator_work::ceiling_value(v, level, band);
        return;
    }
    eval_ba(out, node->left);
    double band = eval(node->right);
    WorkVector work(*this);
    DVector& slope = work.get();
    eval_ba(slope, node->extra);
    int n = joint_length(out, slope);
    if (n < 0) vector_mismatch(node, out, slope);
    spread(out, n);
    for (int i = 1; i <= n; ++i) {
        double factor = floor ? evaluator_work::floor_factor(out[i], band) : evaluator_work::ceiling_factor(out[i], band);
        out[i] = factor * element_of(slope, i);
    }
}

void Evaluator::ba_sum(DVector& out, const Tree* node) {
    int slot = node->index;
    if (slot < 1) illegal_operator(node);
    double from = std::trunc(eval(node->left));
    double to = std::trunc(eval(node->right));
    if (sum_values.length() < slot) {
        sum_values.resize(slot, 0);
        sum_active.resize(slot, 0);
    }
    SumScope scope(sum_active, slot);
    set_single(out, 0);
    WorkVector work(*this);
    DVector& term = work.get();
    for (double i = from; i <= to; ++i) {
        sum_values[slot] = i;
        eval_ba(term, node->extra);
        int n = joint_length(out, term);
        if (n < 0) vector_mismatch(node, out, term);
        spread(out, n);
        for (int j = 1; j <= n; ++j) out[j] += element_of(term, j);
    }
}

// A single value goes to the scalar table, leaving the array entry empty, so that a
// later reference reads the right one.
void Evaluator::ba_subdef(DVector& out, const Tree* node) {
    eval_ba(out, node->left);
    int slot = node->index;
    if (slot < 1) return;
    if (array_subexpressions.length() < slot)
        array_subexpressions.Resize(slot, (slot / kArraySubexpressionStep + 1) * kArraySubexpressionStep);
    if (out.length() == 1) {
        if (subexpressions.length() < slot) subexpressions.resize(slot, slot + kArraySubexpressionStep);
        subexpressions[slot] = out[1];
        array_subexpressions[slot].resize(0);
        return;
    }
    array_subexpressions[slot].assign(out);
}

// ---- the raisers of arrays ----

void Evaluator::vector_mismatch(const Tree* node, const DVector& left, const DVector& right) {
    if (FILE* file = find_thread_context(thread_index)->error_file) {
        std::fprintf(file, "VECTOR MISMATCH LEFT=%d, RIGHT=%d\n", left.length(), right.length());
        Tree::print_tree(node, file, "SIZE MISMATCH");
        left.print(file, "V1", 10, 10);
        right.print(file, "V2", 10, 10);
    }
    raise_error(node, "Vector Size Mismatch.");
}

void Evaluator::vector_length_mismatch(const Tree* node, const DVector& array, int test_length) {
    if (FILE* file = find_thread_context(thread_index)->error_file) {
        std::fprintf(file, "VECTOR MISMATCH LEFT=%d, TEST=%d\n", array.length(), test_length);
        Tree::print_tree(node, file, "SIZE MISMATCH");
        array.print(file, "V1", 10, 10);
    }
    raise_error(node, "Vector Size Mismatch.");
}
