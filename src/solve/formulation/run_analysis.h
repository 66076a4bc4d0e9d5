// RunAnalysis: the analysis context of a run's formula analysis. The analysis objects of
// the analysis stage are bound to it; it answers what the expression code asks of the
// run: the SELECT switches, the parameter list, the coordinate system and stage, the
// descriptor's global names, the variables' bases, and the FIT and integral records
// (their expressions per region, the regions an integral covers, and the derivative
// trees the differentiator stores in them).
#pragma once

#include "language/expressions/analysis_context.h"

class PDEData;
class Formulas;

class RunAnalysis : public AnalysisContext {
public:
    explicit RunAnalysis(PDEData& run, Formulas& formulas) : run_(run), formulas_(formulas) {}

    bool dont_simplify() const override;
    bool do_mulmul() const override;
    bool do_divdiv() const override;
    ParameterList* parameters() const override;
    int space_dimensions() const override;
    int current_stage() const override;
    bool jacobian_depends_on_unknowns() const override;
    bool complex_eigenvalue() const override;
    Tree* fit_expression(int record) const override;
    Tree* fit_region_tree(int record, int region, int layer) const override;
    bool find_global_symbol(const char* name, GlobalSymbol& entry) const override;
    const CoordinateMetric* coordinate_metric() const override;
    // The basis of the mesh order the variable is interpolated with.
    int variable_basis(int variable) const override;
    // The basis of the variable whose equation is being analysed.
    int current_basis() const override;
    // The flag of the variable's record in the descriptor's VARIABLES settings.
    bool table_argument_unit(int variable) const override;
    bool integral_expansion() const override { return global_analysis; }
    bool integral_covers_region(int record, int region) const override;
    void store_fit_derivative(int record, int region, int selector, Tree* derivative) const override;
    // Whether an imported item is a field (it varies over space) rather than a global.
    bool transfer_field_varies(int file, int field) const override;

    // Set while constraints and global equations are analysed.
    bool global_analysis = false;
    // The variable of the equation being analysed (0: none).
    int current_variable = 0;

private:
    PDEData& run_;
    Formulas& formulas_;
};
