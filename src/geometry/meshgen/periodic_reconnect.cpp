// Repair of periodic boundaries after mesh motion.
#include "baselib/runtime/error_raisers.h"
#include "geometry/mesh/comp_mesh.h"

void CompMesh::reconnect_2d_periodics() { exec_error("Mesh reconnection is not available in this build."); }
void CompMesh::relink_2d_periodic(int, int, int, int, const Periodic&) { exec_error("Mesh reconnection is not available in this build."); }
void CompMesh::reconnect_periodics() { exec_error("Mesh reconnection is not available in this build."); }
