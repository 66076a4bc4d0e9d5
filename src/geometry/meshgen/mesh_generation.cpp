// The mesh generation drivers of the grid stage. In 1D a named or stored mesh is
// imported, else the domain's cell-size features give the nodes along every edge and
// the line cells join them; the 2D and 3D drivers come with their meshers.
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "output/transfer/mesh_import.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "solve/formulation/evaluator.h"

int CompMesh::grid1d() {
    TRACE_OWNED("MeshGeneration::grid1d", thread);
    PDEData* job = run();
    if (!job || !domain || !job->evaluator) exec_error("The 1D mesh generation needs a run and its domain");
    if (MeshImport::import_run_mesh(*this)) return PDEGridded;
    Evaluator& evaluator = *job->evaluator;
    domain->build_features(job->ngrid, evaluator, 0);
    default_spacing = domain->max_cell;
    assign_joint_nodes();
    grid_edges(0, evaluator);
    oned_cells();
    return PDEGridded;
}
