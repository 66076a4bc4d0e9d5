// The analysis stage: the run's formulas are made once per run context and analysed for
// every stage, between the grid stage and the solution.
#include "baselib/runtime/trace_stack.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_stages.h"
#include "solve/formulation/formulas.h"

int Control::do_analyze(PDEData& run) {
    TRACE_OWNED("Control::do_analyze", run.slot_index);
    if (!run.formulas) run.formulas = make_stage<Formulas>(run);
    run.formulas->analyze_eq();
    return PDEAnalyzed;
}
