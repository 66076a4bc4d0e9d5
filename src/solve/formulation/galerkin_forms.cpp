// Galerkin, time and Jacobian forms of the field equations: the space part of an
// equation in one region becomes its volume and surface forms (integration by parts
// with the signs written in formulas.h) and their Jacobians by every variable of the
// equation's group; the time part its time form and time Jacobians; with UPWIND the
// upwind velocity and diffusion vectors; on moving meshes the Lagrangian correction.
#include <unordered_set>

#include "baselib/runtime/run_clock.h"
#include "baselib/runtime/trace_stack.h"
#include "language/descriptor/definition_record.h"
#include "language/descriptor/parse_context.h"
#include "language/expressions/coordinate_metric.h"
#include "language/expressions/tree.h"
#include "language/expressions/tree_builders.h"
#include "language/expressions/tree_errors.h"
#include "run/pde_data.h"
#include "solve/formulation/equations.h"
#include "solve/formulation/formulas.h"

using namespace tree_build;

namespace {

// Order 2 is the highest the split in build_galerkins has a slot for: parts[0] holds second order,
// parts[1] first and parts[2] zero.
constexpr int kMaxSpaceOrder = 2;

// Drops the changed flag of simplify_in_place. The pointer is passed by reference because
// simplification may replace the root node, so callers must go on with the updated t.
void simplified(Modifier& m, Tree*& t) {
    uint8_t changed = 0;
    m.simplify_in_place(t, changed);
}

// Detaches leaf k and hands it to the caller. Clearing the slot keeps a later free of the parent
// from taking the leaf with it.
Tree* take_leaf(Tree* node, int k) {
    Tree* leaf = node->leaf(k);
    node->leaf(k) = nullptr;
    return leaf;
}

// Recognises only a missing tree or a literal realzero node. An expression that merely evaluates
// to zero counts as nonzero until it has been simplified, so simplify before asking.
bool is_zero(const Tree* t) { return !t || t->op == ops::realzero; }

// A node whose three slots collect the flux components by direction.
Tree* component_node(const Tree* place) {
    // The three slots are cleared explicitly, because callers read an empty slot as no flux in
    // that direction.
    Tree* t = leaf_op(ops::kkkxyz, place);
    t->left = t->right = t->extra = nullptr;
    return t;
}

// The variables the equation's group solves, or the equation's own without a group.
NVector group_variables(const Formulas& f, const Equation& e) {
    // Group numbers start at 1, and a number outside 1..count means no group. The equation's own
    // variable is appended when the group's list lacks it, so the diagonal Jacobian is always
    // among those built.
    NVector vars;
    if (e.group >= 1 && e.group <= f.problem.groups.count()) vars.assign(f.problem.groups[e.group].DoVars);
    if (!vars.find(static_cast<uint16_t>(e.variable))) vars.push(static_cast<uint16_t>(e.variable));
    return vars;
}

// A structural hash that agrees with Tree::same_tree on trees of non-commutative
// operators (commutative ones hash their leaves in either order alike).
uint64_t tree_hash(const Tree* t) {
    // A missing subtree hashes to a fixed nonzero value, so an empty slot still contributes to its
    // parent's hash.
    if (!t) return 0x9e3779b97f4a7c15ull;
    uint64_t h = t->op * 1099511628211ull;
    h ^= static_cast<uint64_t>(static_cast<uint32_t>(t->index)) * 0x100000001b3ull;
    h ^= (static_cast<uint64_t>(t->dc1) << 8) ^ (static_cast<uint64_t>(t->dc2) << 16) ^
         (static_cast<uint64_t>(t->dc3) << 24) ^ (static_cast<uint64_t>(t->du1) << 32);
    if (t->op == ops::realval) {
        // The constant goes in by its bit pattern, so that trees differing only in a number, such
        // as 2*u and 3*u, normally get different hashes.
        uint64_t bits = 0;
        std::memcpy(&bits, &t->val, sizeof bits);
        h ^= bits;
    }
    if (t->group == leafops) return h;
    uint64_t leaves = 0;
    for (int k = 1; k <= t->nleaf; ++k) {
        uint64_t lh = tree_hash(t->leaf(k));
        // With leaf hashes 5 and 7 a commutative operator gives 12 in either order; any other
        // gives 5*31+7 = 162 or, swapped, 7*31+5 = 222.
        leaves = op_commutes(t->op) ? leaves + lh : leaves * 31 + lh;
    }
    return h * 0x9e3779b97f4a7c15ull + leaves;
}

// Records each reachable node by address. A node already in the set ends the descent, so shared
// subtrees are walked once.
void collect_nodes(const Tree* t, std::unordered_set<const Tree*>& nodes) {
    if (!t || !nodes.insert(t).second || t->group == leafops) return;
    for (int k = 1; k <= t->nleaf; ++k) collect_nodes(t->leaf(k), nodes);
}

// Frees the nodes of a tree that are not in the set, leaving those to their owner.
void free_new_nodes(Tree* t, const std::unordered_set<const Tree*>& owned) {
    // An owned node stops the descent, so everything below it is left alone too. The remaining
    // nodes are deleted after their leaves, since the leaves are reached through them.
    if (!t || owned.count(t)) return;
    if (t->group != leafops)
        for (int k = 1; k <= t->nleaf; ++k) free_new_nodes(t->leaf(k), owned);
    Tree::delete_node(t);
}

}  // namespace

// ---- the Galerkin forms of a part ----

int Formulas::build_galerkins(const Equation& e, Tree* tree, Galerkins& out, Modifier& m) {
    // Takes over the tree and returns its space order as classified before the split. Each nonzero
    // part is copied to out.part and then galerkinized into the shared volume integral and the
    // flux components of its order; the fluxes are combined afterwards into the volume and surface
    // forms. The caller gets the trees in out.
    TRACE_OWNED("Formulas::build_galerkins", thread_index);
    Held t(m.pullup(tree));
    m.classify_rhs(t.get());
    int order = m.classify_xorder(t.get());
    if (order > kMaxSpaceOrder) {
        std::string message = format_text("Calydor cannot model equations of order %d", order);
        tree_node_error(e.tree, message.c_str());
    }
    t.reset(m.segregate_xorder(t.release()));
    Held parts[3];   // second, first and zero order
    if (is(t.get(), ops::kkkord)) {
        // The leaves are detached before the kkkord node is reset, otherwise freeing the node
        // would free the three parts as well.
        for (int k = 0; k < 3; ++k) parts[k].reset(take_leaf(t.get(), k + 1));
        t.reset();
    } else {
        // Without a kkkord node the whole tree has a single order and goes to one slot: order 0 to
        // parts[2], order 1 to parts[1], order 2 to parts[0].
        parts[order == 0 ? 2 : order == 2 ? 0 : 1].reset(t.release());
    }
    // The integral starts with an empty operand that galerkinize fills across the passes of the
    // loop below. An operand still empty afterwards means that no part added a volume term.
    Held volume(leaf_op(ops::integral, e.tree));
    volume->index = SumWate;
    volume->left = nullptr;
    Held components[3] = {Held(component_node(e.tree)), Held(component_node(e.tree)), Held(component_node(e.tree))};
    Held upwind;
    if (owner.upwind) {
        upwind.reset(leaf_op(ops::integral, e.tree));
        upwind->index = UpWate;
        upwind->left = nullptr;
    }
    for (int k = 0; k < 3; ++k) {
        if (!parts[k]) continue;
        Tree* part = parts[k].release();
        simplified(m, part);
        if (is_zero(part)) {
            // A part that simplifies to zero leaves out.part[k] unset, which build_upwind later
            // reads as a part that is not there.
            Free_Tree(&part);
            continue;
        }
        // The copy is made before galerkinize, which receives the part itself; upwinding needs the
        // part as it was before the weights came in.
        out.part[k] = Tree::copy_tree(part);
        m.galerkinize(part, volume.get(), components[k].get(), upwind.get(), owner.firstparts != 0);
    }
    Tree* body = components[2].get();
    // A term without space derivatives has nothing to integrate by parts, so a flux component from
    // the zero-order part can only be an internal error.
    if (body->left || body->right || body->extra) tree_internal_error("ZERO-ORDER BODY TERMS!");
    // An integral needs an operand before it is simplified, so an empty one gets a literal zero.
    if (!volume->left) volume->left = real(0, e.tree);
    for (int k = 0; k < 2; ++k)
        for (int c = 1; c <= 3; ++c)
            if (components[k]->leaf(c)) simplified(m, components[k]->leaf(c));
    Tree* v = volume.release();
    simplified(m, v);
    if (upwind) {
        if (!upwind->left) upwind->left = real(0, e.tree);
        Tree* u = upwind.release();
        simplified(m, u);
        out.upwind = u;
        // The upwind term is kept apart in out.upwind and also added to the volume form. The copy
        // gives each of the two its own nodes.
        v = add(v, Tree::copy_tree(u));
    }
    Tree* flux_first = components[1].get();
    Tree* flux_second = components[0].get();
    // The same flux components are used twice: here under a volume integral with BaseWate,
    // subtracted from the volume form, and below under a boundary integral for the surface form.
    // They must therefore stay intact until the second call. A null result means there is no flux
    // to combine.
    Tree* by_parts = m.combine_xyz(flux_first, flux_second, ops::integral, BaseWate);
    v = by_parts ? sub(v, by_parts) : v;
    out.volume = finish_form(v, m);
    Tree* surface = m.combine_xyz(flux_first, flux_second, ops::bintegral, 0);
    // Without flux the surface form is a literal zero rather than null, so later code can copy and
    // differentiate it without a test.
    out.surface = finish_form(surface ? surface : real(0, e.tree), m);
    return order;
}

// Simplified, derivatives expanded, simplified again and checked for time derivatives.
Tree* Formulas::finish_form(Tree* form, Modifier& m) {
    // Takes over the form and returns the finished tree, which may have a different root. The
    // second simplification is needed because differ_tree builds new terms. Classification comes
    // last, so that it describes the final nodes.
    Held f(form);
    Tree* raw = f.release();
    simplified(m, raw);
    f.reset(m.differ_tree(raw));
    raw = f.release();
    simplified(m, raw);
    f.reset(raw);
    Tree::check_time_derivs(f.get());
    m.classify_value(f.get(), vclass::Scalar);
    m.classify_rhs(f.get());
    return f.release();
}

// ---- the space forms of a region ----

void Formulas::field_equation(Equation& e, Tree* space, int r, FormsMemo& memo) {
    // Takes over the space tree. The forms are looked up in the memo by the tree's structure and
    // built only on a miss; in both cases store_forms then copies them into the equation's entries
    // for region r. On moving meshes lagrangianize has to run first for this region, since its
    // motion trees are read here and below.
    TRACE_OWNED("Formulas::field_equation", thread_index);
    int64_t started = clock_ms();
    Held kept(space);
    // Set here and not in the analysis, so that it also holds when the forms come from the memo.
    if (definitions.moving_mesh && r <= e.motion_galerkin.count() && e.motion_galerkin[r]) e.nonlinear = 1;
    uint64_t hash = tree_hash(space);
    const FieldForms* forms = nullptr;
    auto range = memo.entries.equal_range(hash);
    // Equal hashes only make a candidate; same_tree decides, since different trees can share a
    // hash.
    for (auto it = range.first; it != range.second && !forms; ++it)
        if (Tree::same_tree(it->second.key, space)) forms = it->second.forms;
    if (!forms) {
        auto* made = new FieldForms;
        // The key is a copy because analyse_space consumes the original tree.
        FormsMemo::Entry entry{Tree::copy_tree(space), made};
        memo.entries.emplace(hash, entry);
        analyse_space(e, kept.release(), r, *made);
        forms = made;
    }
    store_forms(e, r, *forms);
    // The doubled percent sign survives the first formatting: equation 3 in region 2 gives "FIELD
    // EQUATION 3 in REGION 2 = %d ms", which leaves a place for the elapsed time.
    std::string line = format_text("Timing: Analyze FIELD EQUATION %d in REGION %d = %%d ms\n", e.index, r);
    timing_line(line.c_str(), started);
}

// Consumes the space tree and leaves its results in forms rather than in the equation, so that one
// analysis can be stored for several regions. Each Jacobian is the derivative of the finished
// volume or surface form by one variable of the group; entries of other variables stay empty.
void Formulas::analyse_space(Equation& e, Tree* space, int r, FieldForms& forms) {
    Modifier m(&analysis_pointer, r, owner.stage);
    m.inlinefuncs = 1;
    Galerkins g;
    forms.order = build_galerkins(e, space, g, m);
    // Order 0 means no space derivatives in this region. store_forms clears the equation's point
    // flag as soon as one region says otherwise.
    forms.point_equation_kept = forms.order == 0;
    int n = variable_count();
    forms.jacobian.resize(n, n);
    forms.surface_jacobian.resize(n, n);
    forms.jacobian_complexity.resize(n, n);
    forms.jacobian_complexity.fill(0);
    forms.surface_jacobian_complexity.resize(n, n);
    forms.surface_jacobian_complexity.fill(0);
    RunReporter reporter(*this);
    NVector vars = group_variables(*this, e);
    for (int k = 1; k <= vars.length(); ++k) {
        int i = vars[k];
        if (i < 1 || i > n) continue;
        // Variables are passed to differentiate as negative numbers, while coordinates are
        // positive: -2 means by variable 2. The copy keeps the form for the next variable.
        Tree* j = m.differentiate(Tree::copy_tree(g.volume), -i);
        simplified(m, j);
        if (definitions.moving_mesh && r <= e.motion_jacobian.count() && i <= e.motion_jacobian[r].count() &&
            e.motion_jacobian[r][i]) {
            // The motion correction is subtracted from the Jacobian here, and from the form itself
            // in store_forms. The two must stay paired, or the matrix would no longer be the
            // derivative of the residual.
            j = sub(j, Tree::copy_tree(e.motion_jacobian[r][i]));
            simplified(m, j);
        }
        m.classify_value(j, vclass::Scalar);
        // A derivative that still depends on the variables marks the equation nonlinear: u*u gives
        // 2*u, while 3*u gives the constant 3.
        if (m.classify_rhs(j) == Varex) forms.nonlinear = true;
        forms.jacobian_complexity[i] = Tree::count_nodes(j);
        if (!owner.discontinuity_reported) e.block_conditionals(j, m, "the Jacobian Matrix", reporter);
        forms.jacobian.replace(i, j);
        Tree* s = m.differentiate(Tree::copy_tree(g.surface), -i);
        simplified(m, s);
        m.classify_value(s, vclass::Scalar);
        if (m.classify_rhs(s) == Varex) forms.nonlinear = true;
        forms.surface_jacobian_complexity[i] = Tree::count_nodes(s);
        forms.surface_jacobian.replace(i, s);
    }
    forms.galerkin = g.volume;
    forms.surface = g.surface;
    // The forms now hold these trees, so g must let go of them.
    g.volume = g.surface = nullptr;
    if (owner.upwind && !definitions.moving_mesh) build_upwind(e, g.part[2], g.part[1], g.part[0], r, forms);
}

// Copies every tree, because the memo keeps its forms for later regions. Flags such as nonlinear
// and zero_diagonal are only raised here and point_equation only cleared, so one region is enough
// to settle them for the whole equation.
void Formulas::store_forms(Equation& e, int r, const FieldForms& forms) {
    if (!forms.point_equation_kept) e.point_equation = 0;
    if (forms.nonlinear) e.nonlinear = 1;
    int n = variable_count();
    e.space_jacobian[r].release(true);
    e.space_jacobian[r].resize(n, n);
    e.surface_jacobian[r].release(true);
    e.surface_jacobian[r].resize(n, n);
    for (int i = 1; i <= n && i <= forms.jacobian.count(); ++i) {
        const Tree* j = forms.jacobian[i];
        if (j) {
            e.space_jacobian[r][i] = Tree::copy_tree(j);
            e.jacobian_complexity[r][i] = forms.jacobian_complexity[i];
            // Only a nonzero Jacobian couples the variables. A zero one is still stored, and when
            // it belongs to the equation's own variable it is reported as a zero diagonal.
            if (!is_zero(j)) {
                e.coupled_vars.find_or_push(static_cast<uint16_t>(i));
                coupling[e.variable][i] = 1;
            } else if (i == e.variable) {
                e.zero_diagonal = 1;
            }
        }
        if (const Tree* s = forms.surface_jacobian[i]) {
            e.surface_jacobian[r][i] = Tree::copy_tree(s);
            e.surface_jacobian_complexity[r][i] = forms.surface_jacobian_complexity[i];
        }
    }
    Tree* galerkin = Tree::copy_tree(forms.galerkin);
    // The mesh motion term is subtracted after the copy, so the memo's form stays free of it. The
    // complexity below is counted on the corrected tree.
    if (r <= e.motion_galerkin.count() && e.motion_galerkin[r])
        galerkin = sub(galerkin, Tree::copy_tree(e.motion_galerkin[r]));
    e.space_galerkin.replace(r, galerkin);
    e.galerkin_complexity[r] = Tree::count_nodes(galerkin);
    e.surface_galerkin.replace(r, Tree::copy_tree(forms.surface));
    e.surface_complexity[r] = Tree::count_nodes(forms.surface);
    e.upwind = forms.upwind ? 1 : 0;
    e.upwind_velocity.replace(r, Tree::copy_tree(forms.upwind_velocity));
    e.upwind_diffusion.replace(r, Tree::copy_tree(forms.upwind_diffusion));
}

// ---- the time forms ----

void Formulas::build_timedep(Equation& e, Tree* time, int r) {
    // Works on a copy, so the caller keeps the time tree; a null one is treated as zero. Of the
    // Galerkin forms only the volume one is stored. The motion time Jacobians of lagrangianize are
    // read here, so that step comes first on moving meshes.
    TRACE_OWNED("Formulas::build_timedep", thread_index);
    Modifier m(&analysis_pointer, r, owner.stage);
    m.inlinefuncs = 1;
    bool path = lagrangian(e) && r <= e.motion_galerkin.count() && e.motion_galerkin[r];
    int regions = region_count();
    int n = variable_count();
    if (e.time_galerkin.count() == 0) e.time_galerkin.resize(regions, regions);
    if (e.time_jacobian.count() < regions) e.time_jacobian.resize(regions, regions);
    e.time_jacobian[r].release(true);
    e.time_jacobian[r].resize(n, n);
    Galerkins g;
    Tree* part = time ? Tree::copy_tree(time) : real(0, e.tree);
    build_galerkins(e, m.pullup(part), g, m);
    RunReporter reporter(*this);
    NVector vars = group_variables(*this, e);
    for (int k = 1; k <= vars.length(); ++k) {
        int i = vars[k];
        // Variables numbered above field_count get no time Jacobian, whereas the space forms go up
        // to variable_count.
        if (i < 1 || i > field_count()) continue;
        Tree* j = m.differentiate(Tree::copy_tree(g.volume), -i);
        simplified(m, j);
        if (path && r <= e.motion_time_jacobian.count() && i <= e.motion_time_jacobian[r].count() &&
            e.motion_time_jacobian[r][i])
            j = sub(j, Tree::copy_tree(e.motion_time_jacobian[r][i]));
        simplified(m, j);
        m.classify_value(j, vclass::Scalar);
        if (m.classify_rhs(j) == Varex) e.nonlinear = 1;
        if (!owner.discontinuity_reported) e.block_conditionals(j, m, "the Time Jacobian", reporter);
        if (!is_zero(j)) {
            e.time_coupled_vars.find_or_push(static_cast<uint16_t>(i));
            // Time and space terms mark the same coupling table, so two variables count as coupled
            // when either form links them.
            coupling[e.variable][i] = 1;
        } else if (i == e.variable) {
            e.zero_time_diagonal = 1;
        }
        e.time_jacobian[r].replace(i, j);
    }
    Tree* form = g.volume;
    g.volume = nullptr;
    Tree::check_time_derivs(form);
    simplified(m, form);
    m.classify_rhs(form);
    e.time_galerkin.replace(r, form);
}

// ---- upwinding ----

namespace {

// The coefficients of the variable's derivatives along each direction in a part: the
// part split by direction, each component with the derivative (the second when twice
// is set) replaced by 1 and the terms without it by 0. Null when every one is zero
// and zeros are not wanted.
Tree* derivative_coefficients(Modifier& m, const Tree* part, int variable, int dimensions, bool twice,
                              bool keep_zero) {
    // Works on a copy of the part throughout. For 3*dx(u) + 2*dy(u) in two dimensions, with twice
    // unset, the result is the vector (3, 2).
    Held t(m.pullup(Tree::copy_tree(part)));
    m.classify_rhs(t.get());
    m.classify_xorder(t.get());
    // The components from segregate_coord can share nodes with t. Noting t's nodes first lets the
    // loop free only the new ones, while t frees its own at the end.
    std::unordered_set<const Tree*> owned;
    collect_nodes(t.get(), owned);
    Held out(component_node(part));
    m.segregate_coord(t.get(), out.get(), variable, false);
    Tree* components[4] = {};
    bool any = false;
    for (int k = 1; k <= 3; ++k) {
        // The component is copied before its new nodes are freed, so the copy no longer depends on
        // t.
        Tree* c = out->leaf(k) ? Tree::copy_tree(out->leaf(k)) : nullptr;
        free_new_nodes(out->leaf(k), owned);
        out->leaf(k) = nullptr;
        if (c) {
            c = m.differ_tree(c);
            simplified(m, c);
            // Direction k is asked for once for a first derivative and twice for a second, so a
            // mixed derivative is not picked up as a diffusion coefficient. Without such a term
            // the component becomes zero.
            if (Tree::coefficient_of(c, variable, k, twice ? k : 0)) {
                simplified(m, c);
            } else {
                Free_Tree(&c);
            }
        }
        if (!c) c = real(0, part);
        any = any || !is_zero(c);
        components[k] = c;
    }
    if (!any && !keep_zero) {
        for (Tree*& c : components) Free_Tree(&c);
        return nullptr;
    }
    // Components beyond the problem's dimension are dropped, and the leaf count below is cut to
    // match, so that walks over the vector stop at the last real direction.
    for (int k = dimensions + 1; k <= 3; ++k) Free_Tree(&components[k]);
    Tree* v = vector_of(components[1], components[2], components[3], part);
    v->nleaf = static_cast<uint8_t>(dimensions);
    m.classify_rhs(v);
    // A component rebuilt by the simplifier (a negated coefficient, say) carries no value
    // class yet; the evaluator reads the vector's components as scalars.
    m.classify_value(v, vclass::Scalar);
    return v;
}

}  // namespace

// The velocity comes from the first-order part and the diffusion from the second-order part; the
// zero-order part is not used. Only a nonzero velocity turns upwinding on. The diffusion vector is
// kept even when all its components are zero, provided there is a second-order part.
void Formulas::build_upwind(const Equation& e, const Tree*, const Tree* first, const Tree* second, int r,
                            FieldForms& forms) {
    TRACE_OWNED("Formulas::build_upwind", thread_index);
    Modifier m(&analysis_pointer, r, owner.stage);
    m.inlinefuncs = 1;
    int n = record.dimension;
    if (first) {
        Tree* velocity = derivative_coefficients(m, first, e.variable, n, false, false);
        if (velocity) {
            forms.upwind_velocity = velocity;
            forms.upwind = true;
        }
    }
    if (second) forms.upwind_diffusion = derivative_coefficients(m, second, e.variable, n, true, true);
}

// ---- moving meshes ----

Tree* Formulas::mesh_advection(const Tree* d, Modifier&) {
    // Turns the time derivative of x into the mesh velocity dotted with grad(x). If only direction
    // 1 moves, by variable V, the velocity is (dt(V), 0, 0). The node d is only read; its operand
    // is copied.
    const Tree* x = d->left;
    Tree* rates[4] = {};
    for (int k = 1; k <= 3; ++k) {
        // A moving_variable of 0 means that the mesh does not move in that direction; directions
        // beyond the dimension are treated alike.
        int v = k <= record.dimension ? definitions.moving_variable[k] : 0;
        if (v == 0) {
            rates[k] = real(0, d);
            continue;
        }
        Tree* mover = leaf_op(ops::varble, d);
        mover->index = v;
        // The name is referenced, not copied, so the record's name list must outlive the tree.
        if (v <= record.variable_names.length()) mover->refname = &record.variable_names[v];
        rates[k] = deriv_of(mover, kTimeCoordinate);
    }
    Tree* velocity = vector_of(rates[1], rates[2], rates[3], d);
    Tree* gradient = at(unary(ops::grad, Tree::copy_tree(x)), d);
    return at(binary(ops::vdot, velocity, gradient), d);
}

// Takes over t and returns the tree to use in its place, so callers must store the result back.
// Only a time derivative without a second direction is replaced, and the search does not enter the
// replacement, whose mesh rates are time derivatives themselves and would otherwise be rewritten
// again.
Tree* Formulas::find_time_derivatives(Tree* t, Modifier& m) {
    if (!t) return t;
    if (t->op == ops::deriv && t->dc1 == kTimeCoordinate && !t->dc2) {
        Tree* advection = mesh_advection(t, m);
        Free_Tree(&t);
        return advection;
    }
    if (t->group != leafops)
        for (int k = 1; k <= t->nleaf; ++k) t->leaf(k) = find_time_derivatives(t->leaf(k), m);
    return t;
}

// Builds the advection caused by mesh motion from the equation's time part, integrates it with
// SumWate and differentiates it by every variable. The results are kept per region as corrections
// that the space and time forms later subtract. The time tree is copied, not consumed.
void Formulas::lagrangianize(Equation& e, const Tree* time, int r) {
    TRACE_OWNED("Formulas::lagrangianize", thread_index);
    Modifier m(&analysis_pointer, r, owner.stage);
    m.inlinefuncs = 1;
    Tree* p = m.expand_vecops(find_time_derivatives(Tree::copy_tree(time), m));
    m.classify_rhs(p);
    simplified(m, p);
    // Frees p at the end of the function. Until then p must stay alive, since floatdt gets both a
    // copy of it and p itself.
    Held advected(p);
    Tree* q = m.floatdt(Tree::copy_tree(p), e.variable, p);
    Tree* motion = at(unary(ops::integral, q), e.tree);
    motion->index = SumWate;
    motion = finish_form(motion, m);
    e.motion_galerkin.replace(r, motion);
    int n = variable_count();
    e.motion_jacobian[r].release(true);
    e.motion_jacobian[r].resize(n, n);
    e.motion_time_jacobian[r].release(true);
    e.motion_time_jacobian[r].resize(n, n);
    for (int i = 1; i <= n; ++i) {
        bool mover = false;
        // A variable counts as a mover when it drives any direction. If variable 3 moves direction
        // 1, the derivative by 3 goes to the time Jacobians and all others to the space ones.
        for (int k = 1; k <= 3; ++k) mover = mover || definitions.moving_variable[k] == i;
        // A mover's rate is its value times the step's weight plus the history: the
        // derivative of the rate keeps that weight (W/Dt), as the time Jacobians do.
        Tree* d = m.differentiate(Tree::copy_tree(motion), -i);
        simplified(m, d);
        (mover ? e.motion_time_jacobian : e.motion_jacobian)[r].replace(i, d);
    }
}

// ---- the 3D cylindrical rewrite ----

int Formulas::axialize_deriv(Tree*& t, Modifier& m) {
    // Rewrites derivatives by coordinates 4 (R) and 5 (PHI) in terms of the two Cartesian
    // coordinates across the axis, and returns how many were rewritten. Leaves come first, so
    // nested derivatives are already rewritten when their parent is reached.
    if (!t) return 0;
    int count = 0;
    if (t->group != leafops)
        for (int k = 1; k <= t->nleaf; ++k) count += axialize_deriv(t->leaf(k), m);
    if (t->op != ops::deriv || (t->dc1 != 4 && t->dc1 != 5)) return count;
    if (t->dc2 == 4 || t->dc2 == 5) {
        // A second derivative by R or PHI: nested first derivatives, rewritten in turn.
        Tree* inner = deriv_of(t->left, t->dc2);
        t->left = inner;
        t->dc2 = 0;
        // A derivative by 4 and then 5 becomes the derivative by 4 of a derivative by 5. The inner
        // one is rewritten here and the outer one below, so the pair counts as two.
        count += axialize_deriv(t->left, m);
    }
    const CoordinateMetric* metric = analysis.coordinate_metric();
    // The coordinates across the axis are 1 and 3 for system 8, otherwise 2 and 3.
    int a = metric && metric->system == 8 ? 1 : 2;
    int b = 3;
    const Tree* u = t->left;
    Tree* du_a = deriv_of(Tree::copy_tree(u), a);
    Tree* du_b = deriv_of(Tree::copy_tree(u), b);
    Tree* rewritten = nullptr;
    // The chain rule with a = R cos(PHI) and b = R sin(PHI). For u = a at a = 3, b = 4, R is 5:
    // the R derivative is 3/5 = 0.6 and the PHI derivative is 0*3 - 1*4 = -4.
    if (t->dc1 == 4) {
        rewritten = add(mul(du_a, quo(coordinate(a, t), coordinate(4, t))),
                        mul(du_b, quo(coordinate(b, t), coordinate(4, t))));
    } else {
        rewritten = sub(mul(du_b, coordinate(a, t)), mul(du_a, coordinate(b, t)));
    }
    // The old node can go only now: u points into it, and the coordinate nodes took their place
    // from it.
    Free_Tree(&t);
    t = m.differ_tree(rewritten);
    simplified(m, t);
    return count + 1;
}
