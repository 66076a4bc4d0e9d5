// The analysis driver: Formulas::analyze_eq runs the stages in their order, and
// build_equations analyses every field equation in every ordinary, active region:
// parameters inlined for the region, the tree split into operator and source, the
// operator into its time and space parts, each with its Galerkin forms and Jacobians.
#include <string>
#include <vector>

#include "baselib/runtime/error_raisers.h"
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
#include "run/front_end.h"
#include "run/pde_data.h"
#include "solve/formulation/bc_sets.h"
#include "solve/formulation/equations.h"
#include "solve/formulation/fit_list.h"
#include "solve/formulation/formulas.h"

using namespace tree_build;

namespace {

constexpr int kUnusedLineWidth = 120;

// Adds every member of the set to the sorted set `into`.
void merge_sorted(NVector& into, const NVector& set) {
    // The sets are numbered from 1, so an empty one adds nothing.
    for (int i = 1; i <= set.length(); ++i) into.insert_sorted(set[i]);
}

// In an eigenvalue run the rest of the split is the eigenvalue's terms, which become
// the mass side once LAMBDA is 1. A term that then holds no unknown is a source, which
// the eigenvalue problem has no place for.
bool has_source_term(const Tree* rest, Modifier& m) {
    // The terms are walked with a list of their own: a long sum is not a deep recursion.
    std::vector<const Tree*> pending{rest};
    // Signs are irrelevant here, since only the class of a term is tested: sums, differences and
    // negations are all opened up until single terms remain. For LAMBDA*U + 3 the terms are
    // LAMBDA*U and 3, and the 3 makes the result true.
    while (!pending.empty()) {
        const Tree* t = pending.back();
        pending.pop_back();
        if (!t || t->op == ops::realzero) continue;
        if (t->op == ops::addop || t->op == ops::subop) {
            pending.push_back(t->left);
            pending.push_back(t->right);
            continue;
        }
        if (t->op == ops::negateop) {
            pending.push_back(t->left);
            continue;
        }
        // Replacing LAMBDA changes the tree in place, and build_source still needs the original
        // rest, so the test works on a copy that is freed before either outcome.
        Tree* term = Tree::copy_tree(t);
        Tree::lambda_to_constants(term);
        const bool source = m.classify_rhs(term) < Varex;
        Free_Tree(&term);
        if (source) return true;
    }
    return false;
}

// Detaches leaf k of a node; the node keeps a null slot.
Tree* take_leaf(Tree* node, int k) {
    // Clearing the slot hands ownership of the leaf to the caller: freeing the node afterwards no
    // longer reaches it.
    Tree* leaf = node->leaf(k);
    node->leaf(k) = nullptr;
    return leaf;
}

}  // namespace

// ---- the whole analysis ----

int Formulas::analyze_eq() {
    // The order of the stages matters. Parameters are ordered and locked before any tree is built
    // from them, the equation stage collects FIT references that add_dependencies later extends,
    // and each summary follows the stage that fills its tables.
    TRACE_OWNED("Formulas::analyze_eq", thread_index);
    int64_t started = clock_ms();
    // Trees are listed on request, but not for a coded descriptor, whose formula text stays out of
    // the file.
    bool listing = owner.debug.formulas2 != 0 && !coded();
    FILE* file = debug_file();
    if (listing && file) {
        std::fprintf(file, "ENCRYPTED=%d\n", record.has_coded ? 1 : 0);
        write_listing_header(file);
    }
    // The shared subexpression table and its counter start empty, so a repeated analysis does not
    // link to trees of the previous one.
    cse_table.release();
    cse_table.create(0, 0);
    cse_count = 0;
    // These lists are filled by adding to them during the build stages, as prepare does with
    // equation_fits, so they have to be empty first.
    for (NVector* list : {&equation_fits, &initial_fits, &rate_fits, &bc_fits}) list->resize(0, 0);
    // A second clock reading, so that the parameter time is reported apart from the total, which
    // counts from started.
    int64_t stage = clock_ms();
    order_parameters();
    lock_params();
    if (!coded() && file) parameters.summarize(file, listing);
    timing_line("Timing: Parameters %d ms\n", stage);
    build_fits(listing);
    build_equations(listing);
    build_globals(listing);
    if (file) summarize_equations(file);
    build_bcs(listing);
    if (file) summarize_bcs(file);
    build_constraints(listing);
    build_init(initial_values, initial_value_forms, initial_fits, "INITIAL VAL", listing);
    build_init(initial_rates, initial_rate_forms, rate_fits, "INITIAL DT", listing);
    fits.add_dependencies(equation_fits);
    fits.check_time_integrals(equation_fits);
    tag_movable_points();
    build_plots(listing);
    if (file) summarize_plots(file);
    // Runs before summarize_fits, whose CSE column counts the nodes as they are when it prints.
    if (owner.cse) cse_fits();
    if (file) {
        summarize_fits(file);
        std::fprintf(file, "\n\n=== %d STORED COMMON SUBEXPRESSIONS === \n\n", cse_count);
        write_unused_parameters(file);
    }
    timing_line("Timing: Total FORMULA processing %d ms\n", started);
    return 1;
}

// Relies on parameters.used, to which analyse_field_equation adds the references of each field
// equation; called earlier, it would list parameters that are still to be used.
void Formulas::write_unused_parameters(FILE* file) const {
    std::fputs("\n==UNUSED== PARAMETER DEFINITIONS:\n", file);
    int width = 0;
    for (int n = 1; n <= parameters.count(); ++n) {
        if (parameters.used.find(static_cast<uint16_t>(n))) continue;
        // fprintf returns the characters written, so the width includes the leading blank. With a
        // namewidth of 12 and no longer names, each takes 13: nine make 117 and the tenth makes
        // 130, which passes 120 and ends the line.
        width += std::fprintf(file, " %*s", parameters.namewidth, parameters[n].name());
        if (width > kUnusedLineWidth) {
            std::fputc('\n', file);
            width = 0;
        }
    }
    std::fputc('\n', file);
}

// ---- field equations ----

void RunReporter::log_line(const char* text) { formulas_.owner.log_line(text); }
FILE* RunReporter::debug_file() { return formulas_.debug_file(); }
bool RunReporter::report_discontinuities() const { return formulas_.owner.report_discontinuities != 0; }
BString RunReporter::variable_name(int variable) const { return BString(formulas_.variable_name(variable)); }

// The batch program and a silent run take the answer that goes on.
bool RunReporter::ask_continue(const char* question) {
    return Dialog::askyesno(formulas_.owner.script_name.c_str(), question, true);
}

// Covers the field equations; the others are skipped here, and analyze_eq calls build_globals and
// build_constraints after this stage.
void Formulas::build_equations(bool listing) {
    TRACE_OWNED("Formulas::build_equations", thread_index);
    int64_t started = clock_ms();
    int n = variable_count();
    // The coupling table has a row and a column for every variable and is cleared before the first
    // equation is analysed, so nothing from an earlier analysis remains.
    coupling.Resize(n, n);
    for (int v = 1; v <= n; ++v) {
        coupling[v].resize(n, n);
        coupling[v].fill(0);
    }
    for (int e = 1; e <= equations.count(); ++e)
        if (equations[e].kind == equation_kind::field) analyse_field_equation(equations[e], listing);
    // Counted afresh in a second pass, because point_equation is set while each equation is
    // analysed and the total must not add up over repeated analyses.
    point_equations = 0;
    for (int e = 1; e <= equations.count(); ++e)
        if (equations[e].kind == equation_kind::field && equations[e].point_equation) ++point_equations;
    timing_line("Timing: Analyze EQUATIONS Total = %d ms\n", started);
}

// Gives every region a slot, active or not, so that a region number can index the tables directly.
// Slots of inactive regions keep their empty or zero contents.
void Formulas::size_equation(Equation& e) {
    int regions = region_count();
    int n = variable_count();
    for (TreeVector* v : {&e.lhs, &e.source, &e.space_galerkin, &e.surface_galerkin, &e.upwind_velocity,
                          &e.upwind_diffusion}) {
        // Emptied before being sized, so an equation analysed again does not keep trees from the
        // last time.
        v->release(true);
        v->resize(regions, regions);
    }
    for (LVector* v : {&e.lhs_complexity, &e.source_complexity, &e.galerkin_complexity, &e.surface_complexity}) {
        v->resize(regions, regions);
        v->fill(0);
    }
    // Only the region rows of the Jacobian tree tables are sized here; their columns are not. The
    // complexity tables below get all n columns at once. Readers therefore check the column count
    // of a tree row.
    for (TreeVector2* v : {&e.space_jacobian, &e.surface_jacobian, &e.time_jacobian}) {
        v->release(true);
        v->resize(regions, regions);
    }
    for (LVector2* v : {&e.jacobian_complexity, &e.surface_jacobian_complexity}) {
        v->Resize(regions, regions);
        for (int r = 1; r <= regions; ++r) {
            (*v)[r].resize(n, n);
            (*v)[r].fill(0);
        }
    }
    // Released without a new size, so this table can be shorter than the number of regions;
    // strip_region and link_region compare r with its count before indexing.
    e.time_galerkin.release(true);
    if (definitions.moving_mesh) {
        e.motion_galerkin.release(true);
        e.motion_galerkin.resize(regions, regions);
        e.motion_jacobian.release(true);
        e.motion_jacobian.resize(regions, regions);
        e.motion_time_jacobian.release(true);
        e.motion_time_jacobian.resize(regions, regions);
    }
    e.coupled_vars.resize(0, 0);
    e.time_coupled_vars.resize(0, 0);
    // These flags describe the coming analysis and must not carry over from the last one.
    e.zero_diagonal = 0;
    e.zero_time_diagonal = 0;
    e.nonlinear = 0;
}

// Analyses one equation region by region. The regions share the equation's memo and its flags, so
// the diagonal flags can be combined only after the loop.
void Formulas::analyse_field_equation(Equation& e, bool) {
    TRACE_OWNED("Formulas::analyse_field_equation", thread_index);
    e.point_equation = owner.pointeqs;
    size_equation(e);
    e.param_refs.resize(0, 0);
    // Taken from the equation's own tree, where the parameters still appear as references; prepare
    // inlines them in copies, once for each region.
    collect_param_refs(parameters, e.tree, e.param_refs);
    merge_sorted(parameters.used, e.param_refs);
    // Shared analysis state that tells the stages below which variable the equation belongs to. It
    // is set before the regions are visited and returns to 0 afterwards, meaning none.
    analysis.current_variable = e.variable;
    FormsMemo memo;
    for (int r = 1; r <= region_count(); ++r)
        if (region_active(r)) analyse_region(e, r, memo);
    // In a time-dependent run the diagonal counts as zero only if both its space and its time part
    // are zero: flags of 1 and 0 give 0. A steady run keeps the space flag as it is.
    if (owner.time_dependent) e.zero_diagonal = e.zero_diagonal && e.zero_time_diagonal;
    analysis.current_variable = 0;
}

// The tree inlined and converted for the region: copy, volume factor in curvilinear
// coordinates, parameters, mesh motion, complex branch; FIT references collected.
Tree* Formulas::prepare(Tree* source, int region, Modifier& m) {
    // The source tree is copied because every region inlines its own parameters; working on the
    // original would leave the values of one region in the next.
    Held t(Tree::copy_tree(source));
    // Simplifying may replace the root, so the tree is released to a plain pointer, passed by
    // reference and taken back.
    auto simplify = [&] {
        uint8_t changed = 0;
        Tree* raw = t.release();
        m.simplify_in_place(raw, changed);
        t.reset(raw);
    };
    m.classify_value(t.get(), vclass::Scalar);
    const CoordinateMetric* metric = analysis.coordinate_metric();
    if (metric && metric->curvilinear() && metric->h123) {
        // The metric keeps its own h123, so the product gets a copy. The factor goes in before the
        // parameters are inlined and therefore covers the whole equation.
        t.reset(mul(t.release(), Tree::copy_tree(metric->h123)));
        simplify();
    }
    Tree* raw = t.release();
    m.copy_params_in_place(raw);
    t.reset(raw);
    t.reset(motion_convert(t.release(), m));
    simplify();
    t.reset(m.complex_branch(t.release()));
    // Classified again, since the steps above have put new nodes into the tree.
    m.classify_value(t.get(), vclass::Scalar);
    // Searched after the parameters are inlined, so that FIT references that sit inside parameter
    // definitions are found as well.
    m.find_fits(equation_fits, t.get());
    m.classify_rhs(t.get());
    if (owner.eigenvalue) {
        simplify();
        m.classify_rhs(t.get());
    }
    return t.release();
}

Tree* Formulas::motion_convert(Tree* tree, Modifier& m) const {
    // Without a moving mesh the same pointer comes back, so callers can release a tree into this
    // function and reset from its result in either case.
    if (!definitions.moving_mesh) return tree;
    NVector motion;
    motion.resize(3, 3);
    const BString* names[4] = {};
    for (int k = 1; k <= 3; ++k) {
        int v = definitions.moving_variable[k];
        motion[k] = static_cast<uint16_t>(v);
        // A coordinate that has no valid moving variable gets a null name; the bounds test keeps
        // such a number from indexing the name list. Slot 0 of the array is unused.
        names[k] = v >= 1 && v <= record.variable_names.length() ? &record.variable_names[v] : nullptr;
    }
    return m.motion_convert(tree, motion, names);
}

std::string Formulas::region_text(int region) const {
    BString label;
    domain()->region_label(label, region);
    std::string text = label.c_str();
    size_t first = text.find_first_not_of(' ');
    // Leading blanks are cut for use inside a message; a label made up of blanks alone is returned
    // unchanged.
    return first == std::string::npos ? text : text.substr(first);
}

// Takes one region from the equation's tree to its finished forms. Ownership of the trees moves
// along: prepare makes a copy, the split yields an operator and a rest, build_source consumes the
// rest, prepare_operator consumes the operator, and field_equation receives the space part.
bool Formulas::analyse_region(Equation& e, int r, FormsMemo& memo) {
    TRACE_OWNED("Formulas::analyse_region", thread_index);
    Modifier m(&analysis_pointer, r, owner.stage);
    m.inlinefuncs = 1;
    Held split(m.segregate_rhs(prepare(e.tree, r, m)));
    Held op;
    Held rest;
    if (is(split.get(), ops::kkkrhs)) {
        op.reset(take_leaf(split.get(), 1));
        rest.reset(take_leaf(split.get(), 2));
    } else if (split && m.classify_rhs(split.get()) == Varex) {
        // With no split node the tree is of one kind. If it holds the unknown it is all operator;
        // if it does not, there is no operator, which is an error where the variable is active.
        // Where the variable is inactive, operator and rest both become zero below.
        op.reset(split.release());
    } else if (variable_active(e.variable, r)) {
        std::string message = format_text("Equation is Empty in %s", region_text(r).c_str());
        tree_node_error(e.tree, message.c_str());
    }
    split.reset();
    // A missing part becomes an explicit zero, so the later steps have a tree to work on.
    if (!op) op.reset(real(0, e.tree));
    if (!rest) rest.reset(real(0, e.tree));
    // Has to come before build_source, which takes over the rest and turns LAMBDA into a constant.
    if (owner.eigenvalue && has_source_term(rest.get(), m))
        tree_node_error(e.tree, "An eigenvalue equation cannot have a source term: every term must hold a variable");
    build_source(e, r, rest.release(), m);
    Tree* space = prepare_operator(e, r, op.release(), m);
    // Guards the space tree while it is classified, copied and counted, so an exception there
    // frees it. The release below ends that guard just before field_equation takes the tree.
    Held kept(space);
    m.classify_torder(space);
    // The equation keeps a copy, as the tree itself goes on to field_equation. Its node count is
    // stored now, before link_region, to serve as the base figure in the listings.
    e.lhs.replace(r, Tree::copy_tree(space));
    e.lhs_complexity[r] = Tree::count_nodes(space);
    kept.release();
    field_equation(e, space, r, memo);
    // Decided after field_equation has built the forms. Stripping rewrites trees, so it precedes
    // the linking of common subexpressions.
    if (!e.upwind) strip_region(e, r, m);
    link_region(e, r);
    return true;
}

// The source is the negated rest of the split, wrapped in a volume integral weighted by
// the basis and the upwind modifier.
void Formulas::build_source(Equation& e, int r, Tree* rest, Modifier& m) {
    // A rest of 4 gives a source that integrates -4.
    Held s(neg(rest));
    uint8_t changed = 0;
    s.reset(m.expand_vecops(s.release()));
    m.classify_rhs(s.get());
    s.reset(m.differ_tree(s.release()));
    // LAMBDA is set to its constant after differentiation; the terms that carried it then stand in
    // the source as the mass side.
    if (owner.eigenvalue) Tree::lambda_to_constants(s.get());
    Tree* raw = s.release();
    m.simplify_in_place(raw, changed);
    s.reset(raw);
    m.classify_value(s.get(), vclass::Scalar);
    // Counted before the integral node is put on top, so the base figure covers the integrand
    // alone.
    e.source_complexity[r] = Tree::count_nodes(s.get());
    Tree* integral = at(unary(ops::integral, s.release()), e.tree);
    integral->index = SumWate;
    e.source.replace(r, integral);
}

// The operator with its vector operators expanded and its time part analysed; returns
// the space part.
Tree* Formulas::prepare_operator(Equation& e, int r, Tree* op, Modifier& m) {
    // Reduces the operator to component form in a fixed order: vector operators expanded, mesh
    // motion converted, axial derivatives adjusted, dimensions applied. Only then is it split by
    // time order, so the split sees the final derivatives.
    Held p(op);
    uint8_t changed = 0;
    auto simplified = [&]() {
        Tree* raw = p.release();
        m.simplify_in_place(raw, changed);
        p.reset(raw);
    };
    simplified();
    p.reset(m.expand_vecops(p.release()));
    // prepare has converted the tree once already; this pass sees the derivatives that the
    // expansion above has written out.
    p.reset(motion_convert(p.release(), m));
    simplified();
    m.classify_rhs(p.get());
    simplified();
    if (axial()) {
        Tree* raw = p.release();
        axialize_deriv(raw, m);
        p.reset(raw);
    }
    p.reset(m.dimensionalize(p.release(), record.dimension));
    m.classify_torder(p.get());
    p.reset(m.segregate_torder(p.release()));
    Held time;
    Held space;
    // Three outcomes: a kkktime node carries both parts, a tree with a nonzero time order is all
    // time, and anything else is all space. An operator consisting of a time derivative alone
    // therefore gets a zero space part below.
    if (is(p.get(), ops::kkktime)) {
        time.reset(take_leaf(p.get(), 1));
        space.reset(take_leaf(p.get(), 2));
        p.reset();
    } else if (p && m.classify_torder(p.get()) != 0) {
        time.reset(p.release());
    } else {
        space.reset(p.release());
    }
    if (time) {
        Tree* raw = time.release();
        m.simplify_in_place(raw, changed);
        time.reset(raw);
    }
    if (!space) space.reset(real(0, e.tree));
    Tree* raw = space.release();
    m.simplify_in_place(raw, changed);
    space.reset(raw);
    if (time) {
        if (lagrangian(e)) lagrangianize(e, time.get(), r);
        // One region with a time part is enough to mark the whole equation; regions without one do
        // not clear the flag.
        e.time_dependent = 1;
        build_timedep(e, time.get(), r);
    } else if (owner.time_dependent) {
        // In a time-dependent run, build_timedep is called for a region without a time part too,
        // with a null tree; in a steady run it is skipped.
        build_timedep(e, nullptr, r);
    }
    return space.release();
}

// Applies to variables on a moving, Lagrangian mesh, except those that are themselves moving
// coordinates. A variable number outside the definitions cannot be looked up and counts as an
// ordinary variable.
bool Formulas::lagrangian(const Equation& e) const {
    if (!definitions.moving_mesh || !problem.lagrangian) return false;
    int v = e.variable;
    return !(v >= 1 && v < static_cast<int>(definitions.variables.size()) &&
             definitions.variables[v].moving_coordinate != 0);
}

bool Formulas::axial() const {
    const CoordinateMetric* metric = analysis.coordinate_metric();
    return metric && (metric->system == 7 || metric->system == 8);
}

// Without an upwind velocity the upwind weighting of the region's forms goes.
void Formulas::strip_region(Equation& e, int r, Modifier& m) {
    // Takes the slot by reference, because stripping may return a different root that has to be
    // stored back. Empty slots are left alone.
    auto strip = [&m](Tree*& t) {
        if (t) t = m.strip_upwind(t);
    };
    strip(e.source[r]);
    strip(e.space_galerkin[r]);
    if (r <= e.space_jacobian.count())
        for (int i = 1; i <= e.space_jacobian[r].count(); ++i) strip(e.space_jacobian[r][i]);
    // The forms above exist for any equation; the time forms are looked at only if some region has
    // had a time part.
    if (!e.time_dependent) return;
    if (r <= e.time_galerkin.count()) strip(e.time_galerkin[r]);
    if (r <= e.time_jacobian.count())
        for (int i = 1; i <= e.time_jacobian[r].count(); ++i) strip(e.time_jacobian[r][i]);
}

void Formulas::link_region(Equation& e, int r) {
    if (!owner.cse) return;
    // A table may have fewer rows than there are regions, and a row may have no columns yet; the
    // count tests turn both cases into nothing to link.
    auto row = [&](TreeVector2& table) {
        if (r > table.count()) return;
        for (int i = 1; i <= table[r].count(); ++i) link(table[r][i]);
    };
    link(e.source[r]);
    link(e.space_galerkin[r]);
    link(e.surface_galerkin[r]);
    row(e.space_jacobian);
    row(e.surface_jacobian);
    if (r <= e.time_galerkin.count()) link(e.time_galerkin[r]);
    row(e.time_jacobian);
    if (r <= e.upwind_velocity.count()) link(e.upwind_velocity[r]);
}
