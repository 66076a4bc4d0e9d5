// The formulas besides the field equations: every boundary condition per region it
// touches (its value, residual form and Jacobians), the integral constraints, the
// equations of global variables and the initial values and rates.
#include <string>

#include "baselib/runtime/run_clock.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "language/descriptor/definition_record.h"
#include "language/descriptor/parse_context.h"
#include "language/expressions/coordinate_metric.h"
#include "language/expressions/parameters.h"
#include "language/expressions/tree.h"
#include "language/expressions/tree_builders.h"
#include "language/expressions/tree_errors.h"
#include "run/pde_data.h"
#include "solve/formulation/bc_sets.h"
#include "solve/formulation/equations.h"
#include "solve/formulation/fit_list.h"
#include "solve/formulation/formulas.h"

using namespace tree_build;

namespace {

// Starts with a newline, which the second use in a heading skips by passing kRule + 1. The text
// has to keep a newline as its first character for that to work.
constexpr const char* kRule = "\n========================================================\n";

// Takes the pointer by reference, so a caller must go on with the variable it passed and not with
// an older copy of the pointer. The changed flag is dropped because no caller here repeats the
// pass until nothing changes.
void simplified(Modifier& m, Tree*& t) {
    uint8_t changed = 0;
    m.simplify_in_place(t, changed);
}

void merge_sorted(NVector& into, const NVector& set) {
    for (int i = 1; i <= set.length(); ++i) into.insert_sorted(set[i]);
}

// Region numbers start at 1, so 0 or less stands for a side without a region and is dropped.
// Repeats are dropped too: adding 3, 0, 5 and 3 gives the list 3, 5. The position in this list
// later serves as the slot number of the condition's trees.
void add_region(LVector& regions, int region) {
    if (region > 0 && !regions.find(region)) regions.push(region);
}

// A leaf of variable v (its time derivative with rate).
Tree* variable_node(const Formulas& f, int v, bool rate, const Tree* place) {
    Tree* t = leaf_op(rate ? ops::vardot : ops::varble, place);
    t->index = v;
    // The node points at the name inside the record and holds no copy, so variable_names must stay
    // in place as long as the tree is used. A number outside the list gives a leaf without a name.
    if (v >= 1 && v <= f.record.variable_names.length()) t->refname = &f.record.variable_names[v];
    return t;
}

void size_trees(TreeVector& v, int n) {
    v.release(true);
    v.resize(n, n);
}

// Rows and entries count from 1. For a condition's Jacobians, two regions and three variables give
// two rows of three entries, addressed as v[slot][variable].
void size_rows(TreeVector2& v, int rows, int n) {
    v.release(true);
    v.resize(rows, rows);
    for (int r = 1; r <= rows; ++r) v[r].resize(n, n);
}

}  // namespace

// ---- boundary conditions ----

void Formulas::build_bcs(bool) {
    TRACE_OWNED("Formulas::build_bcs", thread_index);
    int64_t started = clock_ms();
    BCExprList& conditions = bc_tables.conditions();
    // Conditions of kind explicit_value are passed over, so no regions, residual or Jacobians are
    // built for them here.
    for (int b = 1; b <= conditions.count(); ++b)
        if (conditions[b].kind != bc_kind::explicit_value) analyse_bc(b);
    // Runs after the loop because analyse_bc_slot fills bc_fits condition by condition. The merge
    // into equation_fits comes last, so it works on the list as add_dependencies leaves it.
    fits.add_dependencies(bc_fits);
    for (int i = 1; i <= bc_fits.length(); ++i) equation_fits.insert_sorted(bc_fits[i]);
    timing_line("Timing: Analyze BOUNDARY CONDITIONS = %d ms\n", started);
}

// The regions of every edge, face and joint whose condition for the variable is this one.
void Formulas::gather_bc_regions(int number) {
    BoundaryCondition& c = bc_tables.conditions()[number];
    // The list is emptied before the domain is looked up. Without a domain it stays empty, and
    // analyse_bc then has zero slots and builds no trees.
    c.regions.resize(0, 0);
    const Domain* d = domain();
    if (!d) return;
    for (int e = 1; e <= d->edges.count(); ++e) {
        const Edge& edge = d->edges[e];
        // The domain decides which condition governs an edge for this variable; the edge counts
        // only if the answer is this very number. The same test selects faces and joints below.
        if (!(edge.flags & edge_alive) || d->find_edge_bc(e, c.variable, bc_tables) != number) continue;
        if (record.dimension == 1) tree_node_error(c.tree, "Use POINT conditions in 1D");
        add_region(c.regions, edge.leftregion);
        add_region(c.regions, edge.rightregion);
        for (int r : edge.regions) add_region(c.regions, r);   // the bricks around a 3D edge
        // Regions that meet the edge only at an end joint get a slot as well. The range test skips
        // an end whose joint number is 0 or otherwise not in the list.
        for (int j : {edge.j1, edge.j2})
            if (j >= 1 && j <= d->joints.count())
                for (int k = 1; k <= d->joints[j].regions.length(); ++k) add_region(c.regions, d->joints[j].regions[k]);
    }
    for (int f = 1; f <= d->faces.count(); ++f) {
        if (!d->faces.valid(f) || d->find_face_bc(f, c.variable, bc_tables) != number) continue;
        add_region(c.regions, d->faces[f].lreg);
        add_region(c.regions, d->faces[f].rreg);
    }
    for (int j = 1; j <= d->joints.count(); ++j) {
        const Joint& joint = d->joints[j];
        if (!joint.alive || d->find_joint_bc(j, c.variable, bc_tables) != number) continue;
        // A joint without edges has no neighbours to ask, so its region is looked up from its
        // position, using x and y alone. The result passes through add_region, which drops it if
        // no region was found and the number is 0.
        if (joint.edges.length() == 0) {
            add_region(c.regions, d->find_region(DPoint2{joint.pos.x, joint.pos.y}));
            continue;
        }
        for (int k = 1; k <= joint.edges.length(); ++k) {
            const Edge& edge = d->edges[joint.edges[k]];
            add_region(c.regions, edge.leftregion);
            add_region(c.regions, edge.rightregion);
        }
    }
}

// Prepares one condition and runs analyse_bc_slot for its regions. The regions must be gathered
// before the arrays are sized, because slot s of values, residuals, residual_rates and jacobians
// belongs to c.regions[s]. With regions 2 and 5, slot 2 holds the trees for region 5.
void Formulas::analyse_bc(int number) {
    BoundaryCondition& c = bc_tables.conditions()[number];
    c.param_refs.resize(0, 0);
    collect_param_refs(parameters, c.tree, c.param_refs);
    merge_sorted(parameters.used, c.param_refs);
    gather_bc_regions(number);
    int slots = c.regions.length();
    int n = variable_count();
    size_trees(c.values, slots);
    size_trees(c.residuals, slots);
    size_trees(c.residual_rates, slots);
    size_rows(c.jacobians, slots, n);
    bool velocity = c.kind == bc_kind::velocity || c.kind == bc_kind::point_velocity;
    if (definitions.moving_mesh || velocity) size_rows(c.time_jacobians, slots, n);
    // Shared analysis state that stays set while the slots are worked on; it goes back to 0 at the
    // end so that later analysis is not tied to this variable.
    analysis.current_variable = c.variable;
    for (int s = 1; s <= slots; ++s) {
        int region = c.regions[s];
        // An inactive region keeps its place in the list, so the slot numbers of the regions after
        // it do not shift.
        if (!region_active(region)) continue;
        Modifier m(&analysis_pointer, region, owner.stage);
        m.inlinefuncs = 1;
        analyse_bc_slot(number, s, m);
    }
    analysis.current_variable = 0;
}

// The factor that turns a boundary integral of the computational plane into one over
// the surface it stands for: h3 times the length of the side's unit tangent t in the
// scaled coordinates, h3 sqrt(h1^2 t1^2 + h2^2 t2^2), with t = (-n2, n1) from the
// side's outward normal. On a side of constant first coordinate this is h2 h3; in the
// cylinders (h1 = h2 = 1) it is h3 on every side. Off the plane it is h2 h3.
Tree* Formulas::surface_weight(const Tree* place) const {
    // A null result means that no factor is needed, and residual_form then leaves the flux as it
    // is. Otherwise the caller owns the returned tree, which is why the metric's own trees are
    // copied.
    const CoordinateMetric* metric = analysis.coordinate_metric();
    if (!metric || !metric->curvilinear()) return nullptr;
    if (record.dimension != 2) return metric->h23 ? Tree::copy_tree(metric->h23) : nullptr;
    // A missing scale factor counts as 1. Only a literal 1 is recognised; an expression that
    // merely equals 1 takes the longer path below and gives the same value.
    auto unit = [](const Tree* h) { return !h || (h->op == ops::realval && h->val == 1); };
    Tree* h3 = metric->h[3] ? Tree::copy_tree(metric->h[3]) : real(1, place);
    if (unit(metric->h[1]) && unit(metric->h[2])) return h3;
    // (h_k t_k)^2, with t1^2 = n2^2 and t2^2 = n1^2.
    auto scaled = [&](int k, int normal) {
        Tree* n = leaf_op(normal, place);
        Tree* h = metric->h[k] ? mul(Tree::copy_tree(metric->h[k]), n) : n;
        return unary(ops::square, h);
    };
    // The normal components are crossed over: h1 goes with the y component and h2 with the x
    // component. For normal (1, 0) the root is sqrt(0 + h2^2) = h2, for normal (0, 1) it is
    // sqrt(h1^2 + 0) = h1.
    Tree* length = unary(ops::sqrt, add(scaled(1, ops::unormy), scaled(2, ops::unormx)));
    return mul(h3, length);
}

// A point of the plane stands for the circle it sweeps about the axis, whose length
// goes with h3 alone; a point of a 3D problem keeps the surface factor.
Tree* Formulas::point_weight(const Tree* place) const {
    // As with the surface factor, null stands for a weight of 1, here also when the metric has no
    // h3.
    const CoordinateMetric* metric = analysis.coordinate_metric();
    if (!metric || !metric->curvilinear()) return nullptr;
    if (record.dimension != 2) return metric->h23 ? Tree::copy_tree(metric->h23) : nullptr;
    return metric->h[3] ? Tree::copy_tree(metric->h[3]) : nullptr;
}

void Formulas::analyse_bc_slot(int number, int s, Modifier& m) {
    BoundaryCondition& c = bc_tables.conditions()[number];
    Held f(Tree::copy_tree(c.tree));
    // The tree is taken out of its holder while steps that may exchange the root work on the bare
    // pointer. The holder takes over again with the result of expand_vecops.
    Tree* raw = f.release();
    m.copy_params_in_place(raw);
    if (axial()) axialize_deriv(raw, m);
    simplified(m, raw);
    f.reset(m.expand_vecops(raw));
    m.classify_value(f.get(), vclass::Scalar);
    f.reset(motion_convert(f.release(), m));
    f.reset(m.complex_branch(f.release()));
    m.classify_rhs(f.get());
    f.reset(m.differ_tree(f.release()));
    raw = f.release();
    simplified(m, raw);
    f.reset(raw);
    Tree::check_time_derivs(f.get());
    // The value needs its own copy because residual_form takes the formula over a few lines below.
    Tree* value = Tree::copy_tree(f.get());
    simplified(m, value);
    m.classify_value(value, vclass::Scalar);
    m.find_fits(equation_fits, value);
    c.values.replace(s, value);
    Held residual(residual_form(c, f.release(), m));
    int n = variable_count();
    for (int i = 1; i <= n; ++i) {
        // A negative coordinate number asks for the derivative by a variable: -2 means variable 2.
        // For a value condition u = 3 the residual is u - 3, so the entry of u is 1 and those of
        // the other variables are 0.
        Tree* j = m.differentiate(Tree::copy_tree(residual.get()), -i);
        simplified(m, j);
        j = m.negate_into_integral(j);
        Tree::check_time_derivs(j);
        // A derivative that still depends on variables makes the problem nonlinear in this one.
        // With the value u^2 the residual is u - u^2 and its derivative 1 - 2u still contains u.
        if (m.classify_rhs(j) == Varex) set_nonlinear_variable(c.variable);
        m.classify_value(j, vclass::Scalar);
        link(j);
        c.jacobians[s].replace(i, j);
    }
    Tree* r = residual.release();
    m.classify_value(r, vclass::Scalar);
    m.find_fits(bc_fits, r);
    // The rate is differentiated from a copy taken before r itself is linked and stored; steady
    // problems get no rate tree.
    if (owner.time_dependent) {
        Tree* rate = m.differentiate(Tree::copy_tree(r), kTimeCoordinate);
        link(rate);
        c.residual_rates.replace(s, rate);
    }
    link(r);
    c.residuals.replace(s, r);
}

// The boundary term of a condition of variable u with the analysed formula F (taken).
Tree* Formulas::residual_form(const BoundaryCondition& c, Tree* formula, Modifier& m) {
    // Value and velocity conditions become "variable minus formula" or "rate minus formula", which
    // is zero when the condition holds. Natural, jump and load conditions use the formula itself
    // as the boundary term. The formula is owned here from the first line on, so it has to be
    // released exactly once on each path.
    Held f(formula);
    const Tree* place = c.tree;
    Tree* r = nullptr;
    switch (c.kind) {
        case bc_kind::value: case bc_kind::point_value:
            r = sub(variable_node(*this, c.variable, false, place), f.release());
            break;
        case bc_kind::velocity: case bc_kind::point_velocity:
            r = sub(variable_node(*this, c.variable, true, place), f.release());
            break;
        case bc_kind::normal: case bc_kind::tangential: {
            int op = c.kind == bc_kind::normal ? ops::vncomp : ops::vtcomp;
            Tree* gradient = at(unary(ops::grad, variable_node(*this, c.variable, false, place)), place);
            // The gradient component is newly built and has not been through vector expansion and
            // differencing, unlike the formula, which analyse_bc_slot has already processed. It
            // must be expanded before the two are joined.
            Tree* component = m.differ_tree(m.expand_vecops(at(unary(op, gradient), place)));
            r = sub(component, f.release());
            break;
        }
        case bc_kind::natural: case bc_kind::jump: {
            // The weight goes inside the boundary integral, since it can vary along the side.
            Tree* weight = surface_weight(place);
            Tree* flux = weight ? mul(f.release(), weight) : f.release();
            Tree* integral = at(unary(ops::bintegral, flux), place);
            r = integral;
            break;
        }
        // A load acts at a point, so its weighted formula is used without a boundary integral
        // around it.
        case bc_kind::point_load: {
            Tree* weight = point_weight(place);
            r = weight ? mul(f.release(), weight) : f.release();
            break;
        }
        default:
            r = f.release();
            break;
    }
    simplified(m, r);
    return m.negate_into_integral(r);
}

// ---- integral constraints ----

void Formulas::build_constraints(bool listing) {
    // Differentiates every constraint by each variable, separately for each ordinary region,
    // because parameters are resolved per region. Only the Jacobian entries are kept; the regional
    // copy of the constraint is freed at the end of each pass.
    TRACE_OWNED("Formulas::build_constraints", thread_index);
    int64_t started = clock_ms();
    FILE* file = debug_file();
    bool headed = false;
    int regions = region_count();
    int n = variable_count();
    for (int k = 1; k <= equations.count(); ++k) {
        Equation& e = equations[k];
        if (e.kind != equation_kind::constraint) continue;
        if (listing && file && !headed) {
            std::fprintf(file, "%s     CONSTRAINTS%s", kRule, kRule + 1);
            headed = true;
        }
        // Shared flag that covers the differentiation of this constraint and is cleared again
        // before the next equation is looked at.
        analysis.global_analysis = true;
        size_rows(e.space_jacobian, regions, n);
        e.param_refs.resize(0, 0);
        collect_param_refs(parameters, e.tree, e.param_refs);
        merge_sorted(parameters.used, e.param_refs);
        for (int r = 1; r <= regions; ++r) {
            if (!ordinary_region(r)) continue;
            Modifier m(&analysis_pointer, r, owner.stage);
            m.inlinefuncs = 1;
            Tree* t = Tree::copy_tree(e.tree);
            m.copy_params_in_place(t);
            t = motion_convert(t, m);
            simplified(m, t);
            t = m.expand_vecops(t);
            Held held(t);
            m.find_fits(equation_fits, t);
            for (int i = 1; i <= n; ++i) {
                Tree* d = m.differentiate(Tree::copy_tree(t), -i);
                simplified(m, d);
                m.classify_value(d, vclass::Scalar);
                // One entry that still contains variables, in whichever region, is enough to mark
                // the whole constraint nonlinear.
                if (m.classify_rhs(d) == Varex) e.nonlinear = 1;
                link(d);
                e.space_jacobian[r].replace(i, d);
            }
        }
        analysis.global_analysis = false;
        flag_equation_regions(e);
    }
    timing_line("Timing: Analyze CONSTRAINTS = %d ms\n", started);
}

bool Formulas::ordinary_region(int region) const {
    // The tests run from left to right, so the region is read only when there is a domain and the
    // number is in range. Callers skip the other regions but still size their rows, which keeps
    // the region number usable as row index.
    const Domain* d = domain();
    return d && region >= 1 && region <= d->regions.count() && d->regions[region].kind == includereg;
}

void Formulas::flag_equation_regions(Equation& e) {
    const Domain* d = domain();
    int edges = d ? d->edges.count() : 0;
    int faces = d ? d->face_count() : 0;
    e.flag_regions(fits, parameters, owner.stage, region_count(), faces, edges);
}

// ---- global variables ----

void Formulas::build_globals(bool listing) {
    TRACE_OWNED("Formulas::build_globals", thread_index);
    int64_t started = clock_ms();
    FILE* file = listing ? debug_file() : nullptr;
    bool headed = false;
    // Stays on for the whole loop. global_jacobians switches it off for part of its work and
    // relies on this value when it sets it back to true.
    analysis.global_analysis = true;
    for (int k = 1; k <= equations.count(); ++k) {
        Equation& e = equations[k];
        if (e.kind != equation_kind::global) continue;
        if (file && !headed) {
            std::fprintf(file, "%s     GLOBAL VARIABLES%s", kRule, kRule + 1);
            headed = true;
        }
        analyse_global(e, file);
    }
    analysis.global_analysis = false;
    timing_line("Timing: Analyze GLOBAL EQUATIONS = %d ms\n", started);
}

// Splits the equation into a time part and a remainder. The time part goes to global_timedep, the
// remainder plus the source becomes global_space_tree, and global_jacobians then differentiates
// that tree.
void Formulas::analyse_global(Equation& e, FILE* file) {
    // Region 0 means that the split is made for the equation as a whole; the regions come in with
    // the Jacobians.
    Modifier m(&analysis_pointer, 0, owner.stage);
    m.inlinefuncs = 1;
    analysis.current_variable = e.variable;
    Tree* t = Tree::copy_tree(e.tree);
    m.copy_params_in_place(t);
    t = motion_convert(t, m);
    e.param_refs.resize(0, 0);
    collect_param_refs(parameters, e.tree, e.param_refs);
    merge_sorted(parameters.used, e.param_refs);
    m.classify_rhs(t);
    Held split(m.segregate_rhs(t));
    Held op;
    Held source;
    if (is(split.get(), ops::kkkrhs)) {
        op.reset(split->left);
        source.reset(m.expand_vecops(split->right));
        // Both children now belong to op and source. They are detached first so that freeing the
        // split node does not free them as well.
        split->left = split->right = nullptr;
        split.reset();
    } else {
        op.reset(split.release());
    }
    // A zero source lets the branches below add or release it without asking whether there was
    // one.
    if (!source) source.reset(real(0, e.tree));
    m.classify_torder(op.get());
    Held parts(m.segregate_torder(op.release()));
    Held rest;
    if (is(parts.get(), ops::kkktime)) {
        global_timedep(e, parts->left, e.variable, file != nullptr, m);
        parts->left = nullptr;
        rest.reset(add(parts->right, source.release()));
        parts->right = nullptr;
        parts.reset();
    } else if (parts && m.classify_torder(parts.get()) != 0) {
        global_timedep(e, parts.release(), e.variable, file != nullptr, m);
        rest.reset(source.release());
    } else {
        rest.reset(parts ? add(parts.release(), source.release()) : source.release());
        // In a time-dependent problem an equation without a time part still gets a zero time tree
        // and a time Jacobian, which also replaces what an earlier build left there.
        if (owner.time_dependent) global_timedep(e, nullptr, e.variable, file != nullptr, m);
    }
    Tree* remainder = rest.release();
    simplified(m, remainder);
    Tree::check_time_derivs(remainder);
    Free_Tree(&e.global_space_tree);
    e.global_space_tree = remainder;
    if (file) dbeqn(file, e.variable, 0, 0, remainder, "GLOBAL SPATIAL EQUATION");
    // The Jacobians read the stored tree, so it must be in place before this call, and they are
    // taken before differ_tree changes it on the next line.
    global_jacobians(e, file);
    e.global_space_tree = m.differ_tree(e.global_space_tree);
    flag_equation_regions(e);
    analysis.current_variable = 0;
}

void Formulas::global_jacobians(Equation& e, FILE* file) {
    int regions = region_count();
    int fields = field_count();
    int n = variable_count();
    size_rows(e.space_jacobian, regions, n);
    size_trees(e.global_jacobian, global_count());
    for (int r = 1; r <= regions; ++r) {
        if (!ordinary_region(r)) continue;
        Modifier m(&analysis_pointer, r, owner.stage);
        m.inlinefuncs = 1;
        // Parameters are resolved again on a fresh copy for each region, because the stored tree
        // was prepared with region 0.
        Tree* q = Tree::copy_tree(e.global_space_tree);
        m.copy_params_in_place(q);
        simplified(m, q);
        q = m.expand_vecops(q);
        m.classify_rhs(q);
        Held held(q);
        m.find_fits(equation_fits, q);
        for (int i = 1; i <= n; ++i) {
            // Variables are numbered with the fields first and the globals after them. The flag is
            // on while differentiating by a field and off for a global, and it is set back to true
            // after the loop.
            analysis.global_analysis = i <= fields;
            Tree* d = m.differentiate(Tree::copy_tree(q), -i);
            d = m.expand_vecops(d);
            if (m.classify_rhs(d) == Varex) e.nonlinear = 1;
            link(d);
            if (file) dbeqn(file, e.variable, r, i, d, "VOLUME JACOBIAN");
            // Field derivatives are kept per region, those by global variables in one list without
            // a region. With 3 fields, variable 5 goes to entry 5 - 3 = 2 of global_jacobian.
            if (i <= fields)
                e.space_jacobian[r].replace(i, d);
            else
                e.global_jacobian.replace(i - fields, d);
        }
        analysis.global_analysis = true;
    }
}

// Takes ownership of the time tree, so the caller must detach or release it when passing it in.
// Null stands for a zero time part.
void Formulas::global_timedep(Equation& e, Tree* time, int global, bool listing, Modifier& m) {
    TRACE_OWNED("Formulas::global_timedep", thread_index);
    FILE* file = listing ? debug_file() : nullptr;
    Tree* t = time ? m.pullup(time) : real(0, e.tree);
    m.classify_rhs(t);
    m.classify_xorder(t);
    t = m.differ_tree(t);
    simplified(m, t);
    Tree::check_time_derivs(t);
    if (file) dbeqn(file, global, 0, 0, t, "GLOBAL_TIMEDEP TIME GALERKIN");
    int fields = field_count();
    size_trees(e.global_time_jacobian, global_count());
    for (int k = 1; k <= global_count(); ++k) {
        // Only global variables are differentiated by here. With 3 fields the second global is
        // variable 5, hence coordinate -5, and its derivative is stored as entry 2.
        Tree* d = m.differentiate(Tree::copy_tree(t), -(fields + k));
        simplified(m, d);
        simplified(m, d);
        if (file) dbeqn(file, global, 0, fields + k, d, "GLOBAL_TIMEDEP TIME JACOBIAN");
        if (m.classify_rhs(d) == Varex) e.nonlinear = 1;
        link(d);
        e.global_time_jacobian.replace(k, d);
    }
    Tree::check_time_derivs(t);
    if (file) dbeqn(file, global, 0, 0, t, "GLOBAL_TIMEDEP TIME GALERKIN");
    // The earlier tree is freed just before the pointer is overwritten; from then on the equation
    // owns t.
    Free_Tree(&e.global_time_tree);
    e.global_time_tree = t;
}

// ---- initial values ----

void Formulas::build_init(TreeVector& initial, TreeVector2& analysed, NVector& fit_list, const char*, bool) {
    TRACE_OWNED("Formulas::build_init", thread_index);
    int n = variable_count();
    int regions = region_count();
    // The list may hold fewer entries than there are variables. New entries are set to null so
    // that the next loop finds them and fills in 0: with 4 variables and 2 given values, variables
    // 3 and 4 start at zero.
    if (initial.count() < n) {
        int old = initial.count();
        initial.resize(n, n);
        for (int v = old + 1; v <= n; ++v) initial[v] = nullptr;
    }
    for (int v = 1; v <= n; ++v)
        if (!initial[v]) initial[v] = real(0);
    // Rows are variables and columns are regions, the reverse of the Jacobian tables, whose rows
    // are regions.
    size_rows(analysed, n, regions);
    for (int v = 1; v <= n; ++v) {
        NVector refs;
        collect_param_refs(parameters, initial[v], refs);
        merge_sorted(parameters.used, refs);
        for (int r = 1; r <= regions; ++r) {
            if (!ordinary_region(r)) continue;
            Modifier m(&analysis_pointer, r, owner.stage);
            m.inlinefuncs = 1;
            // The given expression stays as it is; each ordinary region gets its own copy with
            // that region's parameters put in.
            Tree* t = Tree::copy_tree(initial[v]);
            m.copy_params_in_place(t);
            simplified(m, t);
            t = m.expand_vecops(t);
            m.classify_rhs(t);
            t = m.differ_tree(t);
            Tree::basis_to_constants(t);
            Tree::check_time_derivs(t);
            simplified(m, t);
            m.classify_value(t, vclass::Scalar);
            m.find_fits(fit_list, t);
            link(t);
            analysed[v].replace(r, t);
        }
    }
    // Called once at the end, when the fits of all variables and regions have been collected in
    // the caller's list.
    fits.add_dependencies(fit_list);
}
