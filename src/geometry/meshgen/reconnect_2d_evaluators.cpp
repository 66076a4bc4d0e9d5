// The evaluators of 2D reconnection: whether an operator may act and with what weight.
#include "baselib/runtime/error_raisers.h"
#include "geometry/mesh/comp_mesh.h"

int CompMesh::evaluate_swapside(double&, int) { exec_error("Mesh reconnection is not available in this build."); }
int CompMesh::evaluate_splitside(double&, int) { exec_error("Mesh reconnection is not available in this build."); }
int CompMesh::evaluate_purge_2dnode(double&, int) { exec_error("Mesh reconnection is not available in this build."); }
int CompMesh::evaluate_insert_2dnode(double&, int) { exec_error("Mesh reconnection is not available in this build."); }
int CompMesh::evaluate_recenter_2dnode(double&, int) { exec_error("Mesh reconnection is not available in this build."); }
