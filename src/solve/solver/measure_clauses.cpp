// The error clauses of the descriptor that add to the spatial measure: RESOLVE (the
// fit error of an expression, per cell) and FRONT (the rise of an expression across the
// cells its zero crosses). A run without such clauses measures nothing here.
#include "baselib/runtime/error_raisers.h"
#include "language/descriptor/parsed_problem.h"
#include "run/pde_data.h"
#include "solve/formulation/formulas.h"
#include "solve/solver/measure.h"

namespace Measure {

double resolve(PDEData& run, Evaluator&) {
    if (run.formulas && run.formulas->problem.resolves.length() > 0)
        exec_error("RESOLVE clauses are not available in this build.");
    return 0;
}

double map_fronts(PDEData& run, Evaluator&) {
    if (run.formulas && run.formulas->problem.fronts.length() > 0)
        exec_error("FRONT clauses are not available in this build.");
    return 0;
}

}  // namespace Measure
