// Ring triangulation: the valid triangulation of a small ring of nodes with the
// shortest diagonals.
#include "geometry/meshgen/ring_triangulation.h"

#include "baselib/runtime/error_raisers.h"
#include "geometry/mesh/comp_mesh.h"

PurgeWork::PurgeWork() { cutnodes.Create(kMaxTriangles, 3, kMaxTriangles); }
int CompMesh::cut_ring(PurgeWork&, int, const LVector&, int, LVector*, bool) { exec_error("Mesh reconnection is not available in this build."); }
