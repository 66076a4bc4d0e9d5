// The formulas of the FIT, integral and extremum records and of the plots: each record
// gets its domain selection and one analysed tree per region it covers, with the
// records it depends on (a record that depends on itself is refused); each plot one
// analysed tree per expression and region, and its report expressions.
#include <string>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/run_clock.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/core_mesh.h"
#include "geometry/mesh/comp_mesh.h"
#include "language/descriptor/definition_record.h"
#include "language/descriptor/parse_context.h"
#include "language/expressions/parameters.h"
#include "language/expressions/tree.h"
#include "language/expressions/tree_builders.h"
#include "language/expressions/tree_errors.h"
#include "output/plots/plot.h"
#include "output/plots/plot_list.h"
#include "run/pde_data.h"
#include "solve/formulation/evaluator.h"
#include "solve/formulation/fit_list.h"
#include "solve/formulation/formulas.h"

using namespace tree_build;

namespace {

// Starts a running minimum at the positive value and a maximum at the negative one, so that the
// first ordinary sample replaces it.
constexpr double kNoExtreme = 1e+300;
constexpr int kSolutionClass = Varex;

// The simplifier may put another tree in t, hence the reference. A guard holding the old pointer
// must let go before this is called.
void simplified(Modifier& m, Tree*& t) {
    uint8_t changed = 0;
    m.simplify_in_place(t, changed);
}

void merge_sorted(NVector& into, const NVector& set) {
    for (int i = 1; i <= set.length(); ++i) into.insert_sorted(set[i]);
}

bool boundary_position(int kind) { return kind == ops::bxposop || kind == ops::byposop || kind == ops::bzposop; }

// The first node of the operator in the tree, or null.
const Tree* first_of(const Tree* t, int op) {
    // Searches the node itself, then its leaves in order from 1. The result points into the tree
    // searched and is good only as long as that tree lives.
    if (!t) return nullptr;
    if (t->op == op) return t;
    if (t->group == leafops) return nullptr;
    for (int k = 1; k <= t->nleaf; ++k)
        if (const Tree* found = first_of(t->leaf(k), op)) return found;
    return nullptr;
}

bool refers_to_time(const Tree* t) {
    if (!t) return false;
    if (t->op == ops::coordop && t->index == kTimeCoordinate) return true;
    if (t->group == leafops) return false;
    for (int k = 1; k <= t->nleaf; ++k)
        if (refers_to_time(t->leaf(k))) return true;
    return false;
}

const char* class_name(int valclass) {
    // The names are indexed by the vclass value, so their order must follow that enumeration, with
    // Point last.
    static const char* const names[] = {"Scalar", "Vector", "Complex", "CxVector", "Array",
                                        "Matrix", "Tensor", "String",  "Point"};
    return valclass >= 0 && valclass <= vclass::Point ? names[valclass] : "Unknown";
}

// Recognises an absent component or a literal zero only. An expression that merely works out to
// zero does not count, so the tree should be simplified first.
bool zero_component(const Tree* t) { return !t || t->op == ops::realzero; }

}  // namespace

// ---- FIT and integral records ----

void Formulas::build_fits(bool listing) {
    TRACE_OWNED("Formulas::build_fits", thread_index);
    int64_t started = clock_ms();
    int regions = region_count();
    // Records and regions count from 1, so both sizes have one spare entry at index 0.
    fit_complexity.assign(fits.count() + 1, std::vector<int>(regions + 1, 0));
    for (int f = 1; f <= fits.count(); ++f) analyse_fit(f, listing);
    // Only once every record knows what it uses can a chain back to itself be seen.
    for (int f = 1; f <= fits.count(); ++f) {
        Fit& fit = fits[f];
        // The closure starts with the direct dependencies and not with the record itself, so
        // finding the record in it proves a chain back. If record 1 uses 2 and 2 uses 1, the
        // closure of 1 becomes 2 and 1. A separate vector keeps the record's own list as it was.
        NVector closure;
        for (int d = 1; d <= fit.dependencies.length(); ++d) closure.push(static_cast<uint16_t>(fit.dependencies[d]));
        fits.add_dependencies(closure);
        if (closure.find(static_cast<uint16_t>(f)))
            tree_node_error(fit.expression, "Circular Reference\nA Definition Refers to Itself");
    }
    timing_line("Timing: Analyze FITS = %d ms\n", started);
}

void Formulas::select_fit(Fit& fit) {
    const Domain* d = domain();
    int dimension = record.dimension;
    switch (fit.kind) {
        // This kind needs a basis and no region selection, so it returns before the domain is
        // looked at. The mesh's own basis is preferred to the one from the analysis.
        case ops::fitfun: {
            const CompMesh* mesh = owner.comp_mesh.get();
            fit.basis = mesh && mesh->ubasis ? mesh->ubasis->id : analysis.variable_basis(0);
            return;
        }
        // An extreme over time covers no part of the domain; it only needs its starting value and
        // the mark that it changes with the solution.
        case ops::timemin:
        case ops::timemax:
            fit.solution_dependent = 1;
            fit.value = fit.kind == ops::timemin ? kNoExtreme : -kNoExtreme;
            return;
        default: break;
    }
    if (!d) return;
    bool volume = fit.kind == ops::resolfun || fit.kind == ops::globalmin || fit.kind == ops::globalmax ||
                  fit.kind == ops::volint;
    bool boundary = fit.kind == ops::bdryint || fit.kind == ops::Edgedistop || boundary_position(fit.kind);
    if (volume) fit.select_volume_regions(*d);
    // Must come before the general boundary case: boundary positions satisfy both tests, and in 3D
    // they are selected by surface. In 2D the same kinds fall through to the boundary selection
    // below.
    if (dimension == 3 && (fit.kind == ops::surfint || boundary_position(fit.kind))) {
        fit.select_surfaces(*d);
    } else if (dimension == 3 && boundary) {
        fit.select_boundary_3d(*d);
    } else if (boundary && dimension == 2) {
        fit.select_boundary_2d(*d);
    }
}

void Formulas::analyse_fit(int number, bool) {
    Fit& fit = fits[number];
    fit.reset_analysis();
    fit.owner = &owner;
    // A lower bound for the level: the loop over the regions raises it to the highest class found
    // and never lowers it.
    fit.level = definitions.moving_mesh ? 3 : 1;
    select_fit(fit);
    if (!fit.expression) return;
    int regions = region_count();
    // Every region gets a slot, and those skipped below have no tree put in them; cse_fits
    // therefore tests each slot before use.
    fit.regional.resize(regions, regions);
    NVector uses;
    for (int r = 1; r <= regions; ++r) {
        if (!ordinary_region(r)) continue;
        // An empty selection means no restriction, so the record is then analysed in every
        // ordinary region.
        if (fit.selected_regions.length() > 0 && !fit.selected_regions.test(r)) continue;
        Modifier m(&analysis_pointer, r, owner.stage);
        m.inlinefuncs = 1;
        Tree* t = fit_region_form(fit, r);
        Held held(t);
        int rhs = m.classify_rhs(t);
        if (rhs > fit.level) fit.level = rhs;
        if (refers_to_time(t)) fit.solution_dependent = 1;
        if (rhs >= Coordex) fit.solution_dependent = 1;
        m.find_fits(uses, t);
        // The first region that mentions a variable settles the list, with at most one plain
        // variable and one time derivative. Later regions do not add to it.
        if (fit.dependent_variables.length() == 0) {
            if (const Tree* v = first_of(t, ops::varble)) fit.dependent_variables.push(v->index);
            if (const Tree* v = first_of(t, ops::vardot)) fit.dependent_variables.push(v->index);
        }
        if (first_of(t, ops::fargop)) fit.uses_arguments = 1;
        fit_complexity[number][r] = Tree::count_nodes(t);
        fit.regional.replace(r, held.release());
    }
    // The references of all regions were gathered in one set, so the dependencies hold for the
    // record as a whole and not for one region.
    for (int k = 1; k <= uses.length(); ++k) fit.dependencies.push(uses[k]);
}

// The record's expression analysed for a region, reduced to a scalar as its kind needs.
Tree* Formulas::fit_region_form(Fit& fit, int r) {
    Modifier m(&analysis_pointer, r, owner.stage);
    m.inlinefuncs = 1;
    // Works on a copy, because the same expression is analysed afresh for each region with that
    // region's definitions.
    Tree* t = Tree::copy_tree(fit.expression);
    Held held(t);
    m.copy_params_in_place(t);
    held.release();
    // The guard lets go before each step that may replace the tree and takes the result
    // afterwards. Keeping hold across such a step would leave it with a pointer to a tree already
    // consumed.
    held.reset(t = motion_convert(t, m));
    held.release();
    simplified(m, t);
    held.reset(t = m.expand_vecops(t));
    held.release();
    simplified(m, t);
    // Classification has to follow the expansion of the vector operators and come before
    // differentiation.
    m.classify_rhs(t);
    held.reset(t = m.differ_tree(t));
    held.release();
    simplified(m, t);
    held.reset(t);
    Tree::check_time_derivs(t);
    int valclass = m.classify_value(t, vclass::Scalar);
    // Boundary positions are the exception to the scalar rule: a coordinate point is a proper
    // argument and is returned whole.
    if (boundary_position(fit.kind)) {
        if (valclass != vclass::Scalar && valclass != vclass::Point) tree_node_error(t, "Argument must be a coordinate");
        return held.release();
    }
    if (valclass == vclass::Scalar) return held.release();
    if (t->op != ops::vector) {
        if (FILE* file = debug_file()) std::fprintf(file, "%s : ", class_name(valclass));
        tree_node_error(fit.expression, "Argument must be scalar");
    }
    int k = 0;
    // A 2D vector with nothing in the plane is taken as its third component, so vector(0, 0, c)
    // becomes c. In 1D the first component is taken, and any other vector is refused.
    if (record.dimension == 2 && zero_component(t->left) && zero_component(t->right))
        k = 3;
    else if (record.dimension == 1)
        k = 1;
    else
        tree_node_error(fit.expression, "Argument must be scalar");
    // The component is detached from its parent before the guard frees the vector; otherwise the
    // tree returned would be freed with it.
    Tree* component = t->leaf(k);
    t->leaf(k) = nullptr;
    held.reset();
    // A component that was never given stands for zero, and the caller still receives a tree of
    // its own.
    if (!component) component = real(0, fit.expression);
    m.classify_value(component, vclass::Scalar);
    return component;
}

void Formulas::cse_fits() {
    TRACE_OWNED("Formulas::cse_fits", thread_index);
    for (int f = 1; f <= fits.count(); ++f) {
        Fit& fit = fits[f];
        for (int r = 1; r <= fit.regional.count(); ++r) {
            if (!fit.regional[r]) continue;
            link(fit.regional[r]);
            // The node count is taken again since linking can change the tree. The bounds test
            // covers a complexity table that was not sized for this record or region.
            if (f < static_cast<int>(fit_complexity.size()) && r < static_cast<int>(fit_complexity[f].size()))
                fit_complexity[f][r] = Tree::count_nodes(fit.regional[r]);
        }
    }
}

// ---- plots ----

void Formulas::build_plots(bool) {
    TRACE_OWNED("Formulas::build_plots", thread_index);
    int64_t started = clock_ms();
    PlotList* list = owner.plots.get();
    int count = list ? list->count() : 0;
    plot_complexity.assign(count + 1, {});
    plot_regional.assign(count + 1, false);
    for (int p = 1; p <= count; ++p) {
        Plot& plot = list->at(p);
        analyse_plot(plot);
    }
    // The summary's reports use the default definitions and are not linked, unlike the reports of
    // the plots themselves.
    if (Plot* summary = owner.eig_summary.get()) {
        // One value list per REPORT, as for the plots' own summaries.
        if (summary->report_values.count() < summary->report_exprs.count())
            summary->report_values.resize(summary->report_exprs.count(), summary->report_exprs.count());
        for (int i = 1; i <= summary->report_exprs.count(); ++i) {
            summary->report_values[i].release(true);
            for (int j = 1; j <= summary->report_exprs[i].count(); ++j)
                summary->report_values[i].push(plot_form(summary->report_exprs[i][j], 0, false));
        }
    }
    timing_line("Timing: Analyze PLOTS = %d ms\n", started);
}

void Formulas::analyse_plot(Plot& plot) {
    // The plot is identified by its address in the list. One that is not there keeps number 0 and
    // uses the spare first entry of the tables.
    int number = 0;
    PlotList* list = owner.plots.get();
    for (int p = 1; list && p <= list->count(); ++p)
        if (&list->at(p) == &plot) number = p;
    int regions = region_count();
    int expressions = plot.functions.count();
    auto& complexity = plot_complexity[number];
    complexity.assign(expressions + 1, std::vector<int>(regions + 1, 0));
    plot.function_forms.release(true);
    plot.function_forms.resize(expressions, expressions);
    NVector uses;
    for (int k = 1; k <= expressions; ++k) {
        const Tree* expression = plot.functions[k];
        NVector refs;
        collect_param_refs(parameters, expression, refs);
        merge_sorted(parameters.used, refs);
        // A single definition with overrides marks the whole plot as regional, whichever
        // expression refers to it.
        for (int i = 1; i <= refs.length(); ++i)
            if (parameters[refs[i]].has_overrides) plot_regional[number] = true;
        TreeVector& forms = plot.function_forms[k];
        forms.resize(regions, regions);
        for (int r = 1; r <= regions; ++r) {
            // A region that is not ordinary gets a plain copy, so that every slot holds a tree and
            // can be indexed by region.
            Tree* t = ordinary_region(r) ? plot_form(expression, r, true) : Tree::copy_tree(expression);
            Modifier m(&analysis_pointer, r, owner.stage);
            m.inlinefuncs = 1;
            m.find_fits(uses, t);
            complexity[k][r] = Tree::count_nodes(t);
            forms.replace(r, t);
        }
    }
    // The AT expressions are only searched for the records they use; their trees stay as they are.
    for (int i = 1; i <= plot.at_exprs.count(); ++i) {
        Modifier m(&analysis_pointer, 0, owner.stage);
        m.inlinefuncs = 1;
        m.find_fits(uses, plot.at_exprs[i]);
    }
    if (plot.at_exprs.count() > 0) tag_movable_atpoints(plot);
    if (plot.report_values.count() < plot.report_exprs.count())
        plot.report_values.resize(plot.report_exprs.count(), plot.report_exprs.count());
    for (int i = 1; i <= plot.report_exprs.count(); ++i) {
        plot.report_values[i].release(true);
        for (int j = 1; j <= plot.report_exprs[i].count(); ++j) {
            NVector refs;
            collect_param_refs(parameters, plot.report_exprs[i][j], refs);
            merge_sorted(parameters.used, refs);
            Tree* t = plot_form(plot.report_exprs[i][j], 0, true);
            Modifier m(&analysis_pointer, 0, owner.stage);
            m.inlinefuncs = 1;
            m.find_fits(uses, t);
            plot.report_values[i].push(t);
        }
    }
    // Extends the set to indirect dependencies before it is copied, so the plot's list also names
    // the records that its records need.
    fits.add_dependencies(uses);
    plot.fit_list.resize(0, 0);
    for (int i = 1; i <= uses.length(); ++i) plot.fit_list.push(uses[i]);
}

// A plot expression analysed for a region (0: the default definitions).
Tree* Formulas::plot_form(const Tree* tree, int r, bool link_it) {
    if (!tree) return nullptr;
    Modifier m(&analysis_pointer, r, owner.stage);
    m.inlinefuncs = 1;
    Tree* t = Tree::copy_tree(tree);
    m.copy_params_in_place(t);
    Held held(t = motion_convert(t, m));
    held.release();
    simplified(m, t);
    // The complex forms are resolved before the vector operators are expanded, and both before
    // differentiation.
    held.reset(t = m.complexify(t));
    held.release();
    held.reset(t = m.complex_branch(t));
    held.release();
    held.reset(t = m.expand_vecops(t));
    m.classify_rhs(t);
    held.release();
    held.reset(t = m.differ_tree(t));
    Tree::basis_to_constants(t);
    Tree::check_time_derivs(t);
    held.release();
    // The axial rewrite works on the derivatives that differentiation has produced, and the
    // simplification after it tidies up both.
    if (axial()) axialize_deriv(t, m);
    simplified(m, t);
    // Sets the class in the tree without demanding a scalar: unlike a record, a plot may show a
    // vector. The caller owns the tree returned.
    m.classify_value(t, vclass::Scalar);
    if (link_it) link(t);
    return t;
}

// The points of AT clauses are worked out now; a point tied to a mesh node is
// evaluated at its place until the mesh records the nodes of the domain's joints.
void Formulas::tag_movable_atpoints(Plot& plot) {
    EvaluatorScope taken(thread_index);
    // The evaluator is borrowed for this scope and must be attached to the owner before it
    // evaluates anything.
    Evaluator& evaluator = taken.get();
    evaluator.attach(&owner);
    int n = plot.at_exprs.count();
    if (plot.at_points.length() < n) plot.at_points.resize(n, n);
    for (int i = 1; i <= n && i <= plot.at_nodes.length(); ++i) {
        if (plot.at_nodes[i] <= 0) continue;
        evaluator.eval_point(plot.at_points[i], plot.at_exprs[i], record.dimension);
        // Clearing the node number turns the entry into a fixed point, so a second call passes
        // over it.
        plot.at_nodes[i] = 0;
    }
}
