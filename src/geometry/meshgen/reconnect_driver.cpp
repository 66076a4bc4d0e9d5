// Mesh reconnection driver: the passes, the candidate queue and the scanners.
#include "baselib/runtime/error_raisers.h"
#include "geometry/mesh/comp_mesh.h"

int CompMesh::do_reconnections(PlanEvaluator&) { exec_error("Mesh reconnection is not available in this build."); }
int CompMesh::queue_reconnect(int, int, double) { exec_error("Mesh reconnection is not available in this build."); }
void CompMesh::queue_reconnect_if(bool, int, int, double) { exec_error("Mesh reconnection is not available in this build."); }
void CompMesh::print_priorities(bool, const char*) const { exec_error("Mesh reconnection is not available in this build."); }
void CompMesh::print_rejects(FILE*, int, int, int) { exec_error("Mesh reconnection is not available in this build."); }
void CompMesh::push_splitnode(int, int, int) { exec_error("Mesh reconnection is not available in this build."); }
void CompMesh::mark_relinked(int, PlanEvaluator&) { exec_error("Mesh reconnection is not available in this build."); }
void CompMesh::evaluate_swaps() { exec_error("Mesh reconnection is not available in this build."); }
void CompMesh::evaluate_splits() { exec_error("Mesh reconnection is not available in this build."); }
void CompMesh::evaluate_inserts() { exec_error("Mesh reconnection is not available in this build."); }
void CompMesh::evaluate_purges() { exec_error("Mesh reconnection is not available in this build."); }
void CompMesh::evaluate_recenters() { exec_error("Mesh reconnection is not available in this build."); }
