// Moving meshes: the mesh follows its mover variables through a time run. This build
// has no moving-mesh steps; a run with MOVING is refused before it starts.
#include "baselib/runtime/error_raisers.h"
#include "run/pde_data.h"
#include "solve/solver/solution_set.h"
#include "solve/solver/time_solve.h"

namespace TimeSolve {

void move_nodes(PDEData&, const SolutionSet&) { fatal_error("Moving meshes are not available in this build."); }

double vol_change(PDEData&, int&, char&) { fatal_error("Moving meshes are not available in this build."); }

}  // namespace TimeSolve
