// Reconnection data of a 2D mesh: the cells' metrics, reference areas and the border
// spacing lists.
#include "baselib/runtime/error_raisers.h"
#include "geometry/mesh/comp_mesh.h"

void CompMesh::prepare_reconnect_2d(PlanEvaluator&) { exec_error("Mesh reconnection is not available in this build."); }
void CompMesh::prepare_cells_2d(PlanEvaluator&) { exec_error("Mesh reconnection is not available in this build."); }
void CompMesh::get_cell_reconnect_data_2d(int, PlanEvaluator&) { exec_error("Mesh reconnection is not available in this build."); }
bool CompMesh::region_reconnects(int, int) const { exec_error("Mesh reconnection is not available in this build."); }
