/*
 * Answers tree analysis's questions about a run by looking them up in the run's data and its
 * formulas at the moment of the call, so an answer can change as the run moves on. Records,
 * variables, files and fields are numbered from 1, and a number outside its list yields null,
 * false or a fallback instead of being used as an index. Nearly everything here only reads; the
 * exception is storing a fit derivative, which changes the shared fit list although the method is
 * const.
 */
#include "solve/formulation/run_analysis.h"

#include "geometry/mesh/basis_tables.h"
#include "geometry/mesh/comp_mesh.h"
#include "language/descriptor/definition_record.h"
#include "language/descriptor/pde_sym_table.h"
#include "language/expressions/tree.h"
#include "output/transfer/transfer_reader.h"
#include "run/pde_data.h"
#include "run/run_parse_link.h"
#include "solve/formulation/fit_list.h"
#include "solve/formulation/formulas.h"

namespace {

// The context the parse bound its analysis to: it knows the coordinate system.
const AnalysisContext* parse_context(const PDEData& run) {
    // Both the link and the pointer it returns may be null. The context is fetched anew on each
    // call, so a later rebinding is seen.
    if (!run.parse_link) return nullptr;
    AnalysisContext* const* context = run.parse_link->analysis_context();
    return context ? *context : nullptr;
}

}  // namespace

bool RunAnalysis::dont_simplify() const { return run_.dontsimplify != 0; }
bool RunAnalysis::do_mulmul() const { return run_.domulmul != 0; }
bool RunAnalysis::do_divdiv() const { return run_.dodivdiv != 0; }

ParameterList* RunAnalysis::parameters() const { return &formulas_.parameters; }

int RunAnalysis::space_dimensions() const { return formulas_.record.dimension; }

int RunAnalysis::current_stage() const { return run_.stage; }

bool RunAnalysis::jacobian_depends_on_unknowns() const { return formulas_.definitions.moving_mesh; }

bool RunAnalysis::complex_eigenvalue() const { return run_.eigenvalue && run_.force_rgg == 0; }

Tree* RunAnalysis::fit_expression(int record) const {
    const FitList& fits = formulas_.fits;
    return record >= 1 && record <= fits.count() ? fits[record].expression : nullptr;
}

// The record's analysed tree of the region once the FIT stage has built it, else the
// record's own expression.
Tree* RunAnalysis::fit_region_tree(int record, int region, int) const {
    const FitList& fits = formulas_.fits;
    if (record < 1 || record > fits.count()) return nullptr;
    const Fit& fit = fits[record];
    // A region outside the list, or one whose entry is still null, falls through to the record's
    // expression: with 3 regional trees, region 4 gets that expression.
    if (region >= 1 && region <= fit.regional.count() && fit.regional[region]) return fit.regional[region];
    return fit.expression;
}

bool RunAnalysis::find_global_symbol(const char* name, GlobalSymbol& entry) const {
    if (!run_.parse_link) return false;
    const SymTableNest& nest = run_.parse_link->symbol_nest();
    // Only table 1 of the nest is searched; a name found solely in a deeper table gives false. On
    // false, entry is left as it was.
    if (nest.depth() < 1 || !nest.table(1)) return false;
    const IDRecord* found = pde_symbols::find(*nest.table(1), BString(name));
    if (!found) return false;
    entry.kind = found->kind;
    entry.index = found->index;
    // This is the address of the record's own name, not a copy, so entry.name must not be used
    // once that name is gone.
    entry.name = &found->name();
    return true;
}

const CoordinateMetric* RunAnalysis::coordinate_metric() const {
    const AnalysisContext* parse = parse_context(run_);
    return parse ? parse->coordinate_metric() : nullptr;
}

int RunAnalysis::variable_basis(int variable) const {
    // A zero entry means the variable has no basis of its own.
    if (variable >= 1 && variable <= run_.vbasisid.length() && run_.vbasisid[variable] != 0)
        return run_.vbasisid[variable];
    // The mesh's basis once one is chosen, else the basis of the run's order.
    const CompMesh* mesh = run_.comp_mesh.get();
    if (mesh && mesh->ubasis && mesh->ubasis->id != basis_id::no_basis) return mesh->ubasis->id;
    int dimension = formulas_.record.dimension;
    int order = run_.active_order;
    // Guards the table look-up: dimension 2 with order 3 reads basis_table[2][3], while order 4
    // gives no_basis.
    if (dimension < 1 || dimension > 3 || order < 1 || order > 3) return basis_id::no_basis;
    return basis_table[dimension][order];
}

// With current_variable at 0 this gives the mesh's or the run order's basis.
int RunAnalysis::current_basis() const { return variable_basis(current_variable); }

bool RunAnalysis::table_argument_unit(int variable) const {
    const std::vector<VariableSettings>& settings = formulas_.definitions.variables;
    // Slot 0 belongs to no variable, so 5 settings serve variables 1 to 4.
    return variable >= 1 && variable < static_cast<int>(settings.size()) && settings[variable].table_argument_unit;
}

// A record without a region selection (before the FIT stage) covers every region.
bool RunAnalysis::transfer_field_varies(int file, int field) const {
    if (file < 1 || file > static_cast<int>(run_.transfers.size())) return false;
    const Transfer& reader = *run_.transfers[static_cast<size_t>(file - 1)];
    // Fields count from 1 but the flags from 0: field 1 reads isfieldvar[0].
    return field >= 1 && field <= reader.nitems && reader.isfieldvar[static_cast<size_t>(field - 1)] != 0;
}

bool RunAnalysis::integral_covers_region(int record, int region) const {
    const FitList& fits = formulas_.fits;
    if (record < 1 || record > fits.count()) return false;
    const BitVector& regions = fits[record].selected_regions;
    // A region below 1 names no particular region and counts as covered; this must come before the
    // bit test.
    if (regions.length() == 0 || region < 1) return true;
    return regions.test(region);
}

void RunAnalysis::store_fit_derivative(int record, int region, int selector, Tree* derivative) const {
    FitList& fits = formulas_.fits;
    if (record < 1 || record > fits.count() || region < 1) {
        // The derivative is this method's to dispose of, so a rejected one is freed here and the
        // caller must not use it afterwards.
        Free_Tree(&derivative);
        return;
    }
    fits[record].store_derivative(region, selector, derivative, formulas_.variable_count());
}
