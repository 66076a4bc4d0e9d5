// The analysis listings in the job's debug file: the explanatory header of
// DEBUG(FORMULAS), the summaries of equations, boundary conditions, plots and FIT
// records with the node count of every analysed tree when it was built and now (after
// common subexpressions were linked), and the entries of the global-equation listing.
// A coded descriptor gets every numeric column but no formula text.
#include <algorithm>
#include <cstring>
#include <string>

#include "baselib/runtime/report_flags.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "language/descriptor/parse_context.h"
#include "language/expressions/parameters.h"
#include "language/expressions/tree.h"
#include "output/plots/plot.h"
#include "output/plots/plot_kinds.h"
#include "output/plots/plot_list.h"
#include "run/pde_data.h"
#include "solve/formulation/bc_sets.h"
#include "solve/formulation/equations.h"
#include "solve/formulation/fit_list.h"
#include "solve/formulation/formulas.h"

namespace {

// The MEMORY column is an estimate, the current node count times this figure: 12 nodes show as
// 768.
constexpr int kBytesPerNode = 64;
// Least width of the name columns; longer variable names widen them.
constexpr int kMinNameWidth = 8;
constexpr int kNamesPerLine = 10;

void dashes(FILE* file, int count) {
    for (int i = 0; i < count; ++i) std::fputc('-', file);
    std::fputc('\n', file);
}

// A missing tree counts as 0 nodes, so rows can be printed for forms that were not built.
int nodes(const Tree* t) { return t ? Tree::count_nodes(t) : 0; }

// Missing and zero trees are treated alike, which lets the summaries leave out Jacobians that
// contribute nothing.
bool is_zero(const Tree* t) { return !t || t->op == ops::realzero; }

// Checked lookup, numbered from 1. Some tables are left unsized when the analysis does not need
// them, so an index beyond the end yields null instead of reading outside the table.
const Tree* entry(const TreeVector& v, int i) { return i >= 1 && i <= v.count() ? v[i] : nullptr; }

// Both levels are checked, as a row can exist without having any columns.
const Tree* entry(const TreeVector2& v, int i, int j) { return i >= 1 && i <= v.count() ? entry(v[i], j) : nullptr; }

// The counterpart for node counts: a figure that was not recorded shows as 0.
int entry(const LVector& v, int i) { return i >= 1 && i <= v.length() ? v[i] : 0; }

int entry(const LVector2& v, int i, int j) { return i >= 1 && i <= v.length() ? entry(v[i], j) : 0; }

void flush_if_asked(FILE* file) {
    if (report_flags::flush()) std::fflush(file);
}

}  // namespace

// Finishes a row whose numeric columns the caller has already written. For a coded descriptor it
// writes just the line end, so the numbers stay readable and the formula does not appear.
void Formulas::print_summary_tree(FILE* file, const Tree* tree) const {
    if (coded()) {
        std::fputc('\n', file);
    } else if (owner.fulltrees) {
        Tree::print_tree(tree, file, "");
    } else {
        Tree::pretty_print(tree, file, " : ", "\n");
    }
}

// Written once by analyze_eq before the first tree, and only when the listing is on, because it
// explains the sideways layout of the trees that follow.
void Formulas::write_listing_header(FILE* file) const {
    std::fputs("\n----------- EQUATION ANALYSIS ---------------\n", file);
    std::fputs("Equations in the following listings are presented as computation trees turned sideways.\n", file);
    std::fputs("Columns represent levels of the Tree, and are delimited by '|'\n", file);
    std::fputs("In this representation, the expression a+b*c appears as:\n", file);
    std::fputs("|   + |   * |   C\n", file);
    std::fputs("            |   B\n", file);
    std::fputs("      |   A\n", file);
    std::fputs("Derivatives are represented by appending a dot and the differentiated coordinate.\n", file);
    std::fputs("The operator <V> represents volume integration weighted by basis function.\n", file);
    std::fputs("A dotted volume integral represents volume integration weighted by the indicated\n", file);
    std::fputs("derivative of the basis function.\n", file);
    std::fputs("The operator <S.c> represents surface integration weighted by the indicated\n", file);
    std::fputs("direction cosine.\n", file);
    std::fputs("Vector components are listed top to bottom as Z,Y,X, so that turning\n", file);
    std::fputs("the Tree sideways produces X,Y,Z left to right.\n\n\n", file);
}

// A region or column of 0 means that it does not apply, and it is left out of the heading; exactly
// one of the four tests holds. Region 2, column 0 and label Source for variable U give REGION 2
// Source [U].
void Formulas::dbeqn(FILE* file, int variable, int region, int column, const Tree* tree, const char* label) const {
    if (coded() || !file) return;
    const char* name = variable_name(variable);
    if (region == 0 && column == 0) std::fprintf(file, "%s [%s]\n", label, name);
    if (region == 0 && column != 0) std::fprintf(file, "%s [%s][%s]\n", label, name, variable_name(column));
    if (region != 0 && column == 0) std::fprintf(file, "REGION %d %s [%s]\n", region, label, name);
    if (region != 0 && column != 0)
        std::fprintf(file, "REGION %d %s [%s][%s]\n", region, label, name, variable_name(column));
    Tree::pretty_print(tree, file, "", "\n");
}

// ---- equations ----

void Formulas::term_row(FILE* file, int width, const char* label, int base, const Tree* tree) const {
    // Counted at the time of printing, while base was recorded when the tree was built; a
    // difference between the two shows what linking common subexpressions has changed.
    int n = nodes(tree);
    // The blank field spans the position and name columns. With a width of 8 it is 31 characters,
    // and the row up to the definition is 81.
    std::fprintf(file, "%*s %*s %10d %10d %10d", 2 * width + 15, " ", 16, label, base, n, kBytesPerNode * n);
    print_summary_tree(file, tree);
}

void Formulas::jacobian_row(FILE* file, int width, int variable, const char* label, int base,
                            const Tree* tree) const {
    int n = nodes(tree);
    // The blanks, a separator and the variable name together fill what term_row leaves blank: for
    // a width of 8 that is 22 + 1 + 8 = 31. The label and number columns therefore line up in both
    // kinds of row; change the two formats together.
    std::fprintf(file, "%*s %*s %*s %10d %10d %10d", width + 14, " ", width, variable_name(variable), 16, label, base,
                 n, kBytesPerNode * n);
    print_summary_tree(file, tree);
}

// Prints the equation as written, then for each active region its operator, source, Galerkin forms
// and Jacobians. The position is the number shown in the first column, not an index into the
// equations.
void Formulas::summarize_field(FILE* file, const Equation& e, int position, int width) const {
    // The padding brings the definition to the same column as in term_row: a width of 8 gives
    // 6+1+8+1+15+1+16+1+31+1 = 81 characters.
    std::fprintf(file, "%6d %*s %*s %*s %*s ", position, width, variable_name(e.variable), width + 7, " ", 16,
                 "Generic Equation", 31, " ");
    print_summary_tree(file, e.tree);
    bool timedep = e.time_dependent != 0;
    int n = variable_count();
    for (int r = 1; r <= region_count(); ++r) {
        if (!region_active(r)) continue;
        term_row(file, width, "LHS Equation", entry(e.lhs_complexity, r), entry(e.lhs, r));
        term_row(file, width, "Source", entry(e.source_complexity, r), entry(e.source, r));
        term_row(file, width, "Space Galerkin", entry(e.galerkin_complexity, r), entry(e.space_galerkin, r));
        // The time forms are passed a base of 0, so their BASE column shows 0 whatever their size.
        if (timedep) term_row(file, width, "Time Galerkin", 0, entry(e.time_galerkin, r));
        for (int m = 1; m <= n; ++m) {
            const Tree* j = entry(e.space_jacobian, r, m);
            // The diagonal entry is printed even when it is zero, so each active region shows at
            // least one Jacobian row; other columns appear only if they hold something.
            if (!is_zero(j) || m == e.variable)
                jacobian_row(file, width, m, "Space Jacobian", entry(e.jacobian_complexity, r, m), j);
        }
        if (timedep)
            for (int m = 1; m <= n; ++m) {
                const Tree* j = entry(e.time_jacobian, r, m);
                if (!is_zero(j)) jacobian_row(file, width, m, "Time Jacobian", 0, j);
            }
        const Tree* surface = entry(e.surface_galerkin, r);
        int count = nodes(surface);
        // This row is written for every active region, with counts of 0 where there is no surface
        // form. The 16-letter label stands in for the label field of term_row, which keeps the
        // columns aligned.
        std::fprintf(file, "%*s Surface Galerkin %10d %10d %10d", 2 * width + 15, " ", entry(e.surface_complexity, r),
                     count, kBytesPerNode * count);
        print_summary_tree(file, surface);
        for (int m = 1; m <= n; ++m) {
            const Tree* j = entry(e.surface_jacobian, r, m);
            if (!is_zero(j))
                jacobian_row(file, width, m, "Surface Jacobian", entry(e.surface_jacobian_complexity, r, m), j);
        }
    }
}

// A global equation has one set of forms for the whole problem, so these rows come first and do
// not repeat by region; its dependence on field variables is printed region by region afterwards.
void Formulas::summarize_global(FILE* file, const Equation& e, int position, int width) const {
    std::fprintf(file, "%6d %*s %*s %*s  %*s ", position, width, variable_name(e.variable), width + 7, " ", 16,
                 "Global Equation", 30, " ");
    print_summary_tree(file, e.tree);
    // Judged by whether a time tree exists, not by the time_dependent flag that the field
    // equations use.
    bool timedep = e.global_time_tree != nullptr;
    term_row(file, width, "Space Galerkin", 0, e.global_space_tree);
    if (timedep) term_row(file, width, "Time Galerkin", 0, e.global_time_tree);
    int fields = field_count();
    for (int k = 1; k <= global_count(); ++k) {
        // Global variables are numbered after the fields: with 3 fields, the first global is
        // variable 4. Unlike the regional rows below, these are printed even when the entry is
        // zero.
        jacobian_row(file, width, fields + k, "Space Jacobian", 0, entry(e.global_jacobian, k));
        if (timedep) jacobian_row(file, width, fields + k, "Time Jacobian", 0, entry(e.global_time_jacobian, k));
    }
    for (int r = 1; r <= region_count(); ++r) {
        if (!region_active(r)) continue;
        for (int m = 1; m <= variable_count(); ++m) {
            const Tree* j = entry(e.space_jacobian, r, m);
            if (!is_zero(j)) jacobian_row(file, width, m, "Space Jacobian", 0, j);
        }
    }
}

void Formulas::summarize_equations(FILE* file) const {
    TRACE_OWNED("Formulas::summarize_equations", thread_index);
    int width = kMinNameWidth;
    // Widened to the longest name among all variables, globals included, since any of them can
    // appear as a Jacobian column.
    for (int v = 1; v <= variable_count(); ++v) width = std::max(width, static_cast<int>(std::strlen(variable_name(v))));
    std::fputs("\n==========================\nSUMMARIZE EQUATIONS\n==========================\n", file);
    std::fputs("In the following equation definitions\n", file);
    std::fputs("Derivatives are represented by appending a dot and the differentiated coordinate.\n", file);
    std::fputs("The operator <V> represents volume integration. \n<Vb> is weighted by basis function.\n", file);
    std::fputs("<Vu> is weighted by the upwind modifer. \n<Vbu> is weighted by both.\n", file);
    std::fputs("A dotted volume integral (eg, <Vb.x>) represents volume integration weighted by the indicated\n", file);
    std::fputs("derivative of the basis function.\n", file);
    std::fputs("'tri3', 'tet20', etc., represents a basis function in the indicated basis.\n", file);
    std::fputs("The operator <S.c> represents surface integration weighted by the indicated\n", file);
    std::fputs("direction cosine.\n\n", file);
    dashes(file, 98);
    const EquationGroupTable& groups = problem.groups;
    for (int g = 1; g <= groups.count(); ++g) {
        NVector variables, numbers;
        bool nonlinear = false;
        // A group for which collect returns false gets no heading and no rows.
        if (!groups.collect(g, equations, false, variables, numbers, nonlinear)) continue;
        switch (groups[g].kind) {
            case group_kind::primary: std::fputs("\nPRIMARY EQUATIONS\n--------------------\n", file); break;
            case group_kind::then_block: std::fputs("\nTHEN EQUATIONS\n--------------------\n", file); break;
            case group_kind::finally_block: std::fputs("\nFINAL EQUATIONS\n--------------------\n", file); break;
            case group_kind::initial: std::fputs("\nINITIAL EQUATIONS\n--------------------\n", file); break;
            default: break;
        }
        std::fprintf(file, "%*s %*s %*s %*s %*s\n", width + 7, "DEFINES", 5, "REGION/", width, "DEPENDS", 26, "BASE",
                     10, "CSE");
        std::fprintf(file, "EQUATION %*s %*s %*s %*s %*s %*s %*s %*s\n", width - 2, "VAR", 6, "BLOCK", width + 1,
                     "ON VAR", 15, "FUNCTION", 11, "COMPLEXITY", 10, "COMPLEXITY", 9, "MEMORY", 20, "DEFINITION");
        dashes(file, 110);
        // Here n is the place within the group, and numbers[n] gives the index into the equations.
        // The first column shows n, so numbering starts again at 1 in each group.
        for (int n = 1; n <= numbers.length(); ++n) {
            const Equation& e = equations[numbers[n]];
            // Constraints are passed over but still use up a position, so the printed numbers can
            // have gaps.
            if (e.kind == equation_kind::constraint) continue;
            if (e.kind == equation_kind::global)
                summarize_global(file, e, n, width);
            else
                summarize_field(file, e, n, width);
            std::fputc('\n', file);
        }
    }
    // Parameter names belong to the formula text and are withheld from a coded descriptor. The
    // number printed here is the index in the whole equation list, not the position within a group
    // used above.
    if (!coded()) {
        for (int k = 1; k <= equations.count(); ++k) {
            const Equation& e = equations[k];
            if (e.kind == equation_kind::constraint || e.param_refs.length() == 0) continue;
            std::fprintf(file, "\nEQUATION %d PARAMETER DEPENDENCIES:\n", k);
            int counter = 0;
            for (int i = 1; i <= e.param_refs.length(); ++i) {
                // Tested before a name is written, so the line breaks ahead of the 11th name and a
                // list of exactly 10 does not leave an empty line behind.
                if (counter == kNamesPerLine) {
                    std::fputc('\n', file);
                    counter = 0;
                }
                // Names are padded or cut to 12 characters to keep the columns straight.
                std::fprintf(file, " %12.12s", parameters[e.param_refs[i]].name());
                ++counter;
            }
            std::fputc('\n', file);
        }
    }
    flush_if_asked(file);
}

// ---- boundary conditions ----

void Formulas::summarize_bcs(FILE* file) const {
    TRACE_OWNED("Formulas::summarize_bcs", thread_index);
    int width = kMinNameWidth;
    // The minimum width is raised by field names only, unlike in summarize_equations, which also
    // measures the globals.
    for (int v = 1; v <= field_count(); ++v) width = std::max(width, static_cast<int>(std::strlen(variable_name(v))));
    std::fputs("\n========================================================\n     SUMMARIZE BOUNDARY CONDITIONS\n"
               "========================================================\n",
               file);
    bc_tables.print(file, record.variable_names, field_count());
    std::fputc('\n', file);
    std::fprintf(file, "    BC  KIND %*s %*s %*s     FUNCTION  COMPLEXITY    MEMORY    DEFINITION\n", width + 1,
                 "DEFINES", 5, "REGION", width, "DEPENDS");
    dashes(file, 101);
    const BCExprList& conditions = bc_tables.conditions();
    for (int b = 1; b <= conditions.count(); ++b) {
        const BoundaryCondition& c = conditions[b];
        const char* kind = bc_kind::summary_label(c.kind);
        const char* name = variable_name(c.variable);
        // An explicit value has no surface residual or Jacobians by region, so it takes a single
        // row with region 0 and the tree of the condition itself.
        if (c.kind == bc_kind::explicit_value) {
            int n = nodes(c.tree);
            std::fprintf(file, "%6d", b);
            std::fprintf(file, " %5s %*s   %5d                       %10d %10d", kind, width, name, 0, n,
                         kBytesPerNode * n);
            print_summary_tree(file, c.tree);
            continue;
        }
        bool first = true;
        // The index s is a place in the condition's own region list, and residuals and jacobians
        // are indexed by it. The region number proper is c.regions[s], which is what the activity
        // test needs.
        for (int s = 1; s <= c.regions.length(); ++s) {
            if (!region_active(c.regions[s])) continue;
            // The condition number appears on its first active region; later ones get six blanks
            // of the same width. A condition without an active region prints nothing.
            if (first)
                std::fprintf(file, "%6d", b);
            else
                std::fputs("      ", file);
            first = false;
            const Tree* residual = entry(c.residuals, s);
            int n = nodes(residual);
            std::fprintf(file, " %5s %*s   %5d         Surf Galerkin %10d %10d", kind, width, name, s, n,
                         kBytesPerNode * n);
            print_summary_tree(file, residual);
            for (int v = 1; v <= variable_count(); ++v) {
                const Tree* j = entry(c.jacobians, s, v);
                // Columns on which the residual does not depend are left out, the condition's own
                // variable included.
                if (is_zero(j)) continue;
                int m = nodes(j);
                std::fprintf(file, "%*s %*s   Surf Jacobian %10d %10d", width + 18, " ", width, variable_name(v), m,
                             kBytesPerNode * m);
                print_summary_tree(file, j);
            }
        }
    }
    flush_if_asked(file);
}

// ---- plots and records ----

void Formulas::summarize_plots(FILE* file) const {
    TRACE_OWNED("Formulas::summarize_plots", thread_index);
    std::fputs("\n===============================\n  SUMMARIZE PLOTS\n===============================\n", file);
    std::fputs("                      REGION/       BASE        CSE\n", file);
    std::fputs("  PLOT    TYPE     COMPARTMENT  COMPLEXITY  COMPLEXITY    MEMORY    DEFINITION\n", file);
    dashes(file, 78);
    const PlotList* list = owner.plots.get();
    // The list may be null, in which case the headings are printed without any rows.
    for (int p = 1; list && p <= list->count(); ++p) {
        const Plot& plot = list->at(p);
        // The kind is checked against the table's range and for a null class name before use; a
        // kind that fails either test prints as blank.
        const char* kind =
            plot.kind >= 0 && plot.kind <= plot_kind::kLastKind && plot_kind::kKinds[plot.kind].class_name
                ? plot_kind::kKinds[plot.kind].class_name
                : "";
        // Summaries get their number and kind alone; their report values are not listed.
        if (plot.kind == plot_kind::summary || plot.kind == plot_kind::modal_summary) {
            std::fprintf(file, "%6d %11.11s\n", p, kind);
            continue;
        }
        // A plot beyond the end of this record counts as not regional.
        bool regional = p < static_cast<int>(plot_regional.size()) && plot_regional[p];
        bool first = true;
        for (int k = 1; k <= plot.function_forms.count(); ++k) {
            for (int r = 1; r <= plot.function_forms[k].count(); ++r) {
                // A regional plot has a form for each region, and the ordinary ones are printed.
                // Any other plot shows just its first form, with 0 in the compartment column.
                if (regional ? !ordinary_region(r) : r > 1) continue;
                const Tree* t = plot.function_forms[k][r];
                // The recorded counts are nested by plot, function and region, and each level may
                // be shorter than the index asks for; a missing figure prints as 0.
                int base = p < static_cast<int>(plot_complexity.size()) && k < static_cast<int>(plot_complexity[p].size()) &&
                                   r < static_cast<int>(plot_complexity[p][k].size())
                               ? plot_complexity[p][k][r]
                               : 0;
                int n = nodes(t);
                if (first)
                    std::fprintf(file, "%6d %11.11s %10d %10d %10d %12d", p, kind, regional ? r : 0, base, n,
                                 kBytesPerNode * n);
                else
                    std::fprintf(file, "                   %10d %10d %10d %12d", regional ? r : 0, base, n,
                                 kBytesPerNode * n);
                // Cleared once per plot, not per function, so number and kind appear on one row
                // only, however many functions and regions follow.
                first = false;
                print_summary_tree(file, t);
            }
        }
        for (int i = 1; i <= plot.report_values.count(); ++i)
            for (int j = 1; j <= plot.report_values[i].count(); ++j) {
                const Tree* t = plot.report_values[i][j];
                int n = nodes(t);
                // For a report value the base is counted now from the expression in report_exprs,
                // not taken from a figure recorded earlier.
                std::fprintf(file, "             Report  %8d %10d %10d %12d", 0, nodes(entry(plot.report_exprs, i, j)), n,
                             kBytesPerNode * n);
                print_summary_tree(file, t);
            }
    }
    flush_if_asked(file);
}

void Formulas::summarize_fits(FILE* file) const {
    TRACE_OWNED("Formulas::summarize_fits", thread_index);
    // A problem without fits gets no heading at all.
    if (fits.count() == 0) return;
    std::fputs("\n================================\nSUMMARIZE FITS AND INTEGRALS\n=================================\n",
               file);
    std::fputs("                             REGION/       BASE        CSE\n", file);
    std::fputs("    FIT         KIND       COMPARTMENT  COMPLEXITY  COMPLEXITY  MEMORY  DEFINITION\n", file);
    dashes(file, 89);
    for (int f = 1; f <= fits.count(); ++f) {
        const Fit& fit = fits[f];
        bool first = true;
        for (int r = 1; r <= fit.regional.count(); ++r) {
            // Regions that are not ordinary, or for which the fit has no tree, take no row and do
            // not use up the first-row number and kind.
            if (!ordinary_region(r) || !fit.regional[r]) continue;
            const Tree* t = fit.regional[r];
            int base = f < static_cast<int>(fit_complexity.size()) && r < static_cast<int>(fit_complexity[f].size())
                           ? fit_complexity[f][r]
                           : 0;
            int n = nodes(t);
            if (first)
                std::fprintf(file, "%6d %20s %7d %11d %10d %10d   ", f, trap_name(fit.kind), r, base, n,
                             kBytesPerNode * n);
            else
                std::fprintf(file, "%*s %7d %11d %10d %10d   ", 27, " ", r, base, n, kBytesPerNode * n);
            first = false;
            // The tree is printed without a line end of its own, and the newline follows
            // separately, so rows of a coded descriptor end properly too. The Dynamic mark is
            // given to fits that use arguments.
            if (!coded()) Tree::pretty_print(t, file, fit.uses_arguments ? "  : (Dynamic)" : "  : ", "");
            std::fputc('\n', file);
        }
    }
    flush_if_asked(file);
}
