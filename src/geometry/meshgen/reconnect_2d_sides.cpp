// The side and cell operators of 2D reconnection: diagonal swap, side split and node
// insertion.
#include "baselib/runtime/error_raisers.h"
#include "geometry/mesh/comp_mesh.h"

int CompMesh::swap_side(int, PlanEvaluator&) { exec_error("Mesh reconnection is not available in this build."); }
int CompMesh::split_side(int, PlanEvaluator&) { exec_error("Mesh reconnection is not available in this build."); }
int CompMesh::insert_2dnode(int) { exec_error("Mesh reconnection is not available in this build."); }
void CompMesh::insert_patch_node(const int*, const int*) { exec_error("Mesh reconnection is not available in this build."); }
