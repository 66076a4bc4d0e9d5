// The node operators of 2D reconnection: purge and recentre.
#include "baselib/runtime/error_raisers.h"
#include "geometry/mesh/comp_mesh.h"

int CompMesh::purge_2dnode(int, PlanEvaluator&) { exec_error("Mesh reconnection is not available in this build."); }
int CompMesh::recenter_2dnode(int, PlanEvaluator&) { exec_error("Mesh reconnection is not available in this build."); }
