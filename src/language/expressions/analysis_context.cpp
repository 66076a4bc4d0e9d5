// The run-context services that later stages of the run provide: until a run context
// answers them, each raises a plain internal error. Constants go to the evaluator.
#include "language/expressions/analysis_context.h"

#include "language/expressions/tree.h"
#include "language/expressions/tree_errors.h"

namespace {

// Overrides just the three switches the base class leaves pure; everything else falls to the base
// defaults, which are either neutral values or internal errors.
class NoRunContext : public AnalysisContext {
public:
    bool dont_simplify() const override { return false; }
    bool do_mulmul() const override { return false; }
    bool do_divdiv() const override { return false; }
};

}  // namespace

// Only a run and its parse keep TRANSFER readers.
bool AnalysisContext::transfer_field_varies(int, int) const {
    tree_internal_error("No TRANSFER reader serves this analysis");
}

Tree* AnalysisContext::fit_expression(int) const {
    tree_internal_error("FIT and integral records are not available in this build");
}

Tree* AnalysisContext::fit_region_tree(int, int, int) const {
    tree_internal_error("FIT and integral records are not available in this build");
}

double (*constant_tree_evaluator)(const Tree* tree, int region) = nullptr;

double AnalysisContext::evaluate(const Tree* tree, int region) const {
    // Checked at each call, because the pointer stays null until an evaluator is installed; a
    // program without one gets an error instead of a call through null.
    if (!constant_tree_evaluator) tree_internal_error("No expression evaluator serves this program");
    return constant_tree_evaluator(tree, region);
}

bool AnalysisContext::find_global_symbol(const char*, GlobalSymbol&) const {
    tree_internal_error("The descriptor symbol table is not available in this build");
}

int AnalysisContext::variable_basis(int) const {
    tree_internal_error("Variable records are not available in this build");
}

int AnalysisContext::current_basis() const {
    tree_internal_error("Variable records are not available in this build");
}

bool AnalysisContext::table_argument_unit(int) const {
    tree_internal_error("Variable records are not available in this build");
}

bool AnalysisContext::integral_covers_region(int, int) const {
    tree_internal_error("FIT and integral records are not available in this build");
}

void AnalysisContext::store_fit_derivative(int, int, int, Tree* derivative) const {
    // The caller has handed the tree over, so it is freed first: tree_internal_error does not
    // return, as the functions above that end in it without a return value show.
    Free_Tree(&derivative);
    tree_internal_error("FIT and integral records are not available in this build");
}

const AnalysisContext& no_run_context() {
    // Built on the first call and kept to the end of the program, so the returned reference stays
    // valid. The object has no data, so all callers can share it.
    static const NoRunContext context;
    return context;
}
