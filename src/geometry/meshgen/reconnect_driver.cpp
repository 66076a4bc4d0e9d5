// Mesh reconnection driver: the passes, the candidate queue and the scanners.
#include <algorithm>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/comp_mesh.h"

namespace {

// Operators of a pass make new entities beyond the sets sized when the driver began:
// the set grows with the entity's capacity rather than word by word.
void mark(BitVector& set, int i, int capacity) {
    if (i > set.length()) set.resize(i, std::max(i, capacity));
    set.set(i);
}

}  // namespace

int CompMesh::do_reconnections(PlanEvaluator&) { exec_error("Mesh reconnection is not available in this build."); }
int CompMesh::queue_reconnect(int, int, double) { exec_error("Mesh reconnection is not available in this build."); }
void CompMesh::queue_reconnect_if(bool, int, int, double) { exec_error("Mesh reconnection is not available in this build."); }
void CompMesh::print_priorities(bool, const char*) const { exec_error("Mesh reconnection is not available in this build."); }
void CompMesh::print_rejects(FILE*, int, int, int) { exec_error("Mesh reconnection is not available in this build."); }
void CompMesh::push_splitnode(int, int, int) { exec_error("Mesh reconnection is not available in this build."); }

void CompMesh::mark_relinked(int c, PlanEvaluator& evaluator) {
    TRACE_OWNED("CompRefine::mark_relinked", thread);
    if (dim == 3) exec_error("Mesh reconnection in three dimensions is not available in this build.");
    mark(relinkedcells, c, maxcells);
    for (int k = 1; k <= nverts; ++k) mark(relinkednodes, nodix(c, k), maxnodes);
    if (dim != 2) return;
    get_cell_reconnect_data_2d(c, evaluator);
    if (validsides)
        for (int k = 1; k <= 3; ++k) mark(relinkedlegs, sidix(c, k), maxsides);
}

void CompMesh::evaluate_swaps() { exec_error("Mesh reconnection is not available in this build."); }
void CompMesh::evaluate_splits() { exec_error("Mesh reconnection is not available in this build."); }
void CompMesh::evaluate_inserts() { exec_error("Mesh reconnection is not available in this build."); }
void CompMesh::evaluate_purges() { exec_error("Mesh reconnection is not available in this build."); }
void CompMesh::evaluate_recenters() { exec_error("Mesh reconnection is not available in this build."); }
