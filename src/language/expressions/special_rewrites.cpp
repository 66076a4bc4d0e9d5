// Smaller rewrites and checks of analysed trees: operator and index substitution, the
// time derivative of a variable replaced, vector constructors checked, reduction to
// the problem dimension, coordinates of a moving mesh, real and imaginary branches,
// the sharing check between two trees, boundary fluxes collected into a vector, and
// the implicit function and gradient of an extrusion surface.
#include <cmath>
#include <cstdio>

#include "baselib/containers/byte_vectors.h"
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

// Most rewrites here work in place and recurse through the leaves: a method stores each rewritten
// leaf back in its slot and returns the node that now stands in its place. The root itself may be
// replaced and freed, so a caller has to keep the returned pointer. Methods that take a const tree
// leave it alone and build their result from copies. A result still under construction sits in a
// Held until it is released to the caller. The recursive rewrites stop at nodes of group leafops.
constexpr const char* kWho = "Expression Analyzer";
constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
// The system code of the 3D cylinder about x.
constexpr int kXCylinder3 = 7;

// Narrows an index as Tree::init_index does, so that an index searched for and an index stored go
// through the same conversion; 65537 becomes 1.
int16_t signed16(int v) { return static_cast<int16_t>(v); }

// Null when the thread has no context or its context has no log, so callers test the result before
// printing.
FILE* job_log() {
    ThreadContext* context = find_thread_context(-1);
    return context ? context->job_log : nullptr;
}

}  // namespace

// ---- substitution ----

Tree* Modifier::substitute(Tree* t, int from, int to) {
    TRACE_OWNED("Modifier::substitute", thread);
    if (!t) return t;
    RecursionDepthScope nesting(depth);
    // The match keeps its leaves, while set_op takes group and nleaf from the operator table. The
    // search ends here, so further occurrences of from below a match stay.
    if (t->op == from) {
        Tree::set_op(t, to);
        return t;
    }
    for (int k = 1; k <= t->nleaf && t->group != leafops; ++k) t->leaf(k) = substitute(t->leaf(k), from, to);
    // Simplified after the leaves, so a change deep down can fold upwards through each parent.
    uint8_t scratch = 0;
    return simplify(t, scratch);
}

// Unlike the overload above, this one does not simplify: the tree keeps its shape and its root.
// The name is stored as a pointer, so the string has to outlive the tree.
Tree* Modifier::substitute(Tree* t, int from, int to, int index, const BString* name) {
    TRACE_OWNED("Modifier::substitute", thread);
    if (!t) return t;
    RecursionDepthScope nesting(depth);
    if (t->op == from) {
        Tree::set_op_index(t, to, signed16(index));
        t->refname = name;
        return t;
    }
    for (int k = 1; k <= t->nleaf && t->group != leafops; ++k) t->leaf(k) = substitute(t->leaf(k), from, to, index, name);
    return t;
}

Tree* Modifier::substitute(Tree* t, int from, int from_index, int to, int to_index, const BString* name) {
    TRACE_OWNED("Modifier::substitute", thread);
    if (!t) return t;
    RecursionDepthScope nesting(depth);
    if (t->op == from && t->index == signed16(from_index)) {
        Tree::set_op_index(t, to, signed16(to_index));
        t->refname = name;
        return t;
    }
    for (int k = 1; k <= t->nleaf && t->group != leafops; ++k)
        t->leaf(k) = substitute(t->leaf(k), from, from_index, to, to_index, name);
    return t;
}

Tree* Modifier::copy_substitute(const Tree* t, int from, double value) {
    TRACE_OWNED("Modifier::copy_substitute", thread);
    if (!t) return nullptr;
    RecursionDepthScope nesting(depth);
    if (t->op == from) return real(value, t);
    // copy_node copies the leaf pointers too, so c shares the source's leaves until the loop has
    // overwritten each slot with a copy of its own.
    Tree* c = Tree::copy_node(t);
    if (c->group != leafops)
        for (int k = 1; k <= c->nleaf; ++k) c->leaf(k) = copy_substitute(t->leaf(k), from, value);
    uint8_t scratch = 0;
    return simplify(c, scratch);
}

Tree* Modifier::floatdt(Tree* t, int variable, const Tree* replacement) {
    TRACE_OWNED("Modifier::floatdt", thread);
    if (!t) return t;
    RecursionDepthScope nesting(depth);
    if (t->op == ops::deriv && t->dc1 == kTimeCoordinate && (is(t->left, ops::varble) || is(t->left, ops::globalvar)) &&
        t->left->index == variable) {
        // Each match gets its own copy, so no node ends up with two parents; the replacement stays
        // with the caller. The copy is not searched again, so it may itself contain the time
        // derivative of the same variable.
        Tree* r = copy(replacement);
        Free_Tree(&t);
        return r;
    }
    for (int k = 1; k <= t->nleaf && t->group != leafops; ++k) t->leaf(k) = floatdt(t->leaf(k), variable, replacement);
    return t;
}

// ---- vectors and dimensions ----

void Modifier::check_vectors(Tree* t) {
    TRACE_OWNED("Modifier::check_vectors", thread);
    if (!t || t->group == leafops) return;
    if (t->op == ops::vector) {
        for (int k = 1; k <= t->nleaf; ++k)
            if (t->leaf(k) && t->leaf(k)->valclass != vclass::Scalar)
                tree_node_error(t, "a vector must have scalar components");
        // The search ends at the outermost vector on each path; its components are judged by their
        // valclass alone.
        return;
    }
    for (int k = 1; k <= t->nleaf; ++k) check_vectors(t->leaf(k));
}

namespace {

// A derivative along a coordinate the problem does not have.
bool beyond(const Tree* t, int dimension) {
    // Only codes 1 to 3 can be out of range: with dimension 2 that is 3 alone, while 0 and codes
    // above 3 pass.
    auto out = [dimension](int c) { return c >= 1 && c <= 3 && c > dimension; };
    return out(t->dc1) || out(t->dc2);
}

}  // namespace

// An empty slot, or a component whose value simplifies to 0 (such as -(0) once the
// derivatives along z are gone).
bool Modifier::is_zero_component(const Tree* t) {
    if (!t || is(t, ops::realzero)) return true;
    uint8_t scratch = 0;
    // Simplification can restructure a tree, so it runs on a copy and the caller's component stays
    // as it was.
    Held value(simplify(copy(t), scratch));
    return is(value.get(), ops::realzero);
}

Tree* Modifier::dimensionalize(Tree* t, int n) {
    TRACE_OWNED("Modifier::dimensionalize", thread);
    if (!t || n >= 3) return t;
    RecursionDepthScope nesting(depth);
    if ((t->op == ops::varble || t->op == ops::deriv) && beyond(t, n)) {
        Tree::make_real(t, 0);
        return t;
    }
    // The leaves go first, so that derivatives already turned into zeros are seen by the vector
    // test below.
    if (t->group != leafops)
        for (int k = 1; k <= t->nleaf; ++k) t->leaf(k) = dimensionalize(t->leaf(k), n);
    if (t->op == ops::vector && t->nleaf > n) {
        // The plane curl (0, 0, c) stands for its out-of-plane component c; any other
        // vector keeps its first n components.
        bool curl_form = t->nleaf == 3;
        // For n = 2, (-(dz of A), dz of B, c) has by now become (-(0), 0, c), so both leading
        // components count as zero and c alone is returned, no longer inside a vector.
        for (int k = 1; k <= n && curl_form; ++k) curl_form = is_zero_component(t->leaf(k));
        if (curl_form && n == 2) return Tree::select_leaf(t, 3);
        // The surplus leaves are freed before nleaf drops, because Free_Tree visits only the first
        // nleaf leaves of a node.
        for (int k = n + 1; k <= t->nleaf; ++k) Free_Tree(&t->leaf(k));
        t->nleaf = static_cast<uint8_t>(n);
    }
    return t;
}

Tree* Modifier::motion_convert(Tree* t, const NVector& motion, const BString* const* names) {
    TRACE_OWNED("Modifier::motion_convert", thread);
    // motion[k] is the index of the variable that replaces coordinate k, and 0 leaves the
    // coordinate alone: (0, 5) turns coordinate 2 into variable 5. A later pass cannot touch an
    // earlier result, since that is a varble by then.
    for (int k = 1; k <= motion.length() && k <= 3; ++k)
        if (motion[k] != 0) t = substitute(t, ops::coordop, k, ops::varble, motion[k], names ? names[k] : nullptr);
    return t;
}

// ---- complex branches ----

namespace {

Tree* branch(Tree* t, int keep) {
    if (!t) return t;
    // select_leaf frees the node and the other part. The part kept is returned as it stands,
    // without a search inside it.
    if (t->op == ops::complexval) return Tree::select_leaf(t, keep);
    if (t->group != leafops)
        for (int k = 1; k <= t->nleaf; ++k) t->leaf(k) = branch(t->leaf(k), keep);
    return t;
}

}  // namespace

Tree* Modifier::real_branch(Tree* t) {
    TRACE_OWNED("Modifier::real_branch", thread);
    return branch(t, 1);
}

Tree* Modifier::imag_branch(Tree* t) {
    TRACE_OWNED("Modifier::imag_branch", thread);
    return branch(t, 2);
}

Tree* Modifier::complex_branch(Tree* t) {
    TRACE_OWNED("Modifier::complex_branch", thread);
    if (!t) return t;
    // The realpart node is dropped first and its operand then reduced, so realpart over
    // complexval(a, b) becomes a.
    if (t->op == ops::realpart) return real_branch(Tree::select_leaf(t, 1));
    if (t->op == ops::imagpart) return imag_branch(Tree::select_leaf(t, 1));
    if (t->group != leafops)
        for (int k = 1; k <= t->nleaf; ++k) t->leaf(k) = complex_branch(t->leaf(k));
    return t;
}

// ---- sharing ----

bool Modifier::crosslinked(const Tree* a, const Tree* b) {
    TRACE_OWNED("Modifier::crosslinked", thread);
    if (!a || !b) return false;
    // Compares addresses, not contents: two equal copies are not linked. A shared node matters
    // because Free_Tree deletes every node it reaches, so freeing both trees would delete it
    // twice.
    if (a == b) {
        if (FILE* log = job_log()) {
            std::fprintf(log, "\n\n=================\n");
            std::fprintf(log, "CROSS-LINKED treeS %p : %p\n", static_cast<const void*>(a), static_cast<const void*>(a));
            Tree::print_tree(a, log, "T1");
            Tree::print_tree(b, log, "T2");
        }
        return true;
    }
    // Descends a against the whole of b, then b against a. The same pair is reached along many
    // paths, so the cost grows much faster than the number of nodes.
    if (a->group != leafops)
        for (int k = 1; k <= a->nleaf; ++k)
            if (crosslinked(a->leaf(k), b)) return true;
    if (b->group != leafops)
        for (int k = 1; k <= b->nleaf; ++k)
            if (crosslinked(a, b->leaf(k))) return true;
    return false;
}

// ---- boundary fluxes and surfaces ----

namespace {

void collect_flux(const Tree* t, Tree* out, bool negative, int n) {
    // The sign travels down as a flag: in -(p - q), p arrives negative and q positive. An empty
    // tree is treated as undef and so reported as an illegal operator.
    switch (t ? static_cast<int>(t->op) : static_cast<int>(ops::undef)) {
        case ops::negateop: collect_flux(t->left, out, !negative, n); return;
        case ops::addop:
            collect_flux(t->left, out, negative, n);
            collect_flux(t->right, out, negative, n);
            return;
        case ops::subop:
            collect_flux(t->left, out, negative, n);
            collect_flux(t->right, out, !negative, n);
            return;
        case ops::bintegral:
            if (t->dc1 >= 1 && t->dc1 <= n) {
                // A later term for the same direction replaces the earlier one.
                Tree* c = copy(t->left);
                if (negative) c = neg(c);
                Free_Tree(&out->leaf(t->dc1));
                out->leaf(t->dc1) = c;
            }
            return;
        default:
            Tree::illegal_op(t, kWho);
    }
}

}  // namespace

Tree* Modifier::find_gflux(const Tree* t) {
    TRACE_OWNED("Modifier::find_gflux", thread);
    int n = run_context().space_dimensions();
    Held v(vector_of(nullptr, nullptr, nullptr, t));
    // The vector starts with empty slots, one for each dimension within 1 to 3; a direction
    // without a bintegral stays empty.
    v->nleaf = static_cast<uint8_t>(n < 1 ? 1 : n > 3 ? 3 : n);
    collect_flux(t, v.get(), false, v->nleaf);
    return v.release();
}

namespace {

bool holds_coordinate(const Tree* t) {
    if (!t) return false;
    if (t->op == ops::coordop) return true;
    if (t->group == leafops) return false;
    for (int k = 1; k <= t->nleaf; ++k)
        if (holds_coordinate(t->leaf(k))) return true;
    return false;
}

}  // namespace

Tree* Modifier::plane_normal(const Tree* t) {
    TRACE_OWNED("Modifier::plane_normal", thread);
    Held v(vector_of(nullptr, nullptr, nullptr, t));
    // The gradient of a plane is constant: 2*x + 3*y - z gives (2, 3, -1). For x*x the first
    // component still holds x, and the surface is refused.
    for (int k = 1; k <= 3; ++k) v->leaf(k) = differentiate(copy(t), k);
    for (int k = 1; k <= 3; ++k)
        if (holds_coordinate(v->leaf(k))) tree_node_error(t, "Planar Surface Required");
    return v.release();
}

Tree* Modifier::surface_function(Tree* t, Tree*& function, Tree*& gradient) {
    TRACE_OWNED("Modifier::surface_function", thread);
    // Takes ownership of t at once, so an error raised further down frees it.
    Held held(t);
    // A bare coordinate c is the surface c - 0.
    if (is(t, ops::coordop)) {
        Tree* difference = at(sub(held.release(), real(0, t)), t);
        held.reset(difference);
        t = difference;
    }
    const Tree* expression = t->nleaf >= 2 ? t->right : t;
    // Copies the shared pointer, because the tree that expression points into may be replaced
    // before the place is put back on the result.
    auto place = expression->where;
    const AnalysisContext& run = run_context();
    if (run.rotation_axis() != 0 && t->nleaf >= 2 && is(t->left, ops::coordop)) {
        int c = t->left->index;
        if (c == 4) tree_node_error(expression, "Planar face required");
        if (c == 5) {
            double angle = constize(expression, expression->where.get());
            if (expression->bitflags & tree_flag::DEGREES) angle *= kRadiansPerDegree;
            int p = metric().system == kXCylinder3 ? 2 : 1;
            // Counts eighths of a turn. Within one turn either way, the choice of form keeps the
            // factor at 1 or less in size, where the tangent of an angle near a quarter turn would
            // grow without bound. At 60 degrees e is 1.33, giving p - 0.577 * coordinate 3; at 30
            // degrees e is 0.67, giving coordinate 3 - 0.577 * p.
            double e = std::fabs(angle) * 4 / kPi;
            Tree* f = nullptr;
            if ((e >= 1 && e < 3) || (e >= 5 && e < 7))
                f = sub(coordinate(p, t), mul(coordinate(3, t), real(std::tan(kHalfPi - angle), t)));
            else
                f = sub(coordinate(3, t), mul(coordinate(p, t), real(std::tan(angle), t)));
            // From here on t and expression refer to the old tree and must not be used.
            held.reset(f);
        }
    }
    // Both members are set before the parameters are copied in and are not restored on return.
    region = 0;
    inlinefuncs = 1;
    Tree* f = copy_params(held.release());
    held.reset(f);
    simplify_in_place(f, simpflag);
    // Simplification may have replaced the root, so the old pointer is given up without freeing
    // before the new one is held.
    held.release();
    held.reset(f);
    if (f) f->where = place;
    // Built while f is still held, so an error here frees f and leaves function unassigned. The
    // return value is the same tree as gradient, not a second one to free.
    gradient = gradient3(f);
    function = held.release();
    return gradient;
}
