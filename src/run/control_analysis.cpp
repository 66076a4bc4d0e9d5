// The analysis stage: the run's formulas are made once per run context and analysed for
// every stage, between the grid stage and the solution. A 3D run ends here, after its
// mesh: the 3D solution is not in this build.
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/comp_mesh.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_stages.h"
#include "solve/formulation/formulas.h"

int Control::do_analyze(PDEData& run) {
    TRACE_OWNED("Control::do_analyze", run.slot_index);
    if (run.comp_mesh && run.comp_mesh->dim == 3) fatal_error("3D problems are meshed but not solved in this build.");
    if (!run.formulas) run.formulas = make_stage<Formulas>(run);
    run.formulas->analyze_eq();
    return PDEAnalyzed;
}
