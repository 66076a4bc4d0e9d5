// Neighbours of tetrahedral meshes: two cells are neighbours across a face when both
// hold its three nodes, in opposite orientations. The cells of a face are those common
// to the cell lists of its nodes, so a whole mesh, one cell or the cells around one
// node are linked without a sort or a hash of faces.
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/core_mesh.h"
#include "geometry/mesh/local_numbering.h"
#include "geometry/mesh/mesh_messages.h"

namespace ln = local_numbering;

void CoreMesh::find_face_nabors(int c, LVector& work) {
    for (int k = 1; k <= 4; ++k) {
        int x = nodix(c, ln::kTetFace[k][0]);
        int y = nodix(c, ln::kTetFace[k][1]);
        int z = nodix(c, ln::kTetFace[k][2]);
        int count = face_cells(work, x, y, z);
        if (count == 0) continue;
        if (count > 2) {
            ThreadContext* here = find_thread_context(thread);
            const char* message =
                mesh_messages::compose(here, format_text("Too Many Neighbors for (%d,%d,%d)", x, y, z));
            mesh_messages::write_log(here, format_text("%s\n", message));
            pause_quit(message, 0);
            continue;
        }
        if (count == 1) {
            if (work[1] != c) exec_error("Neighbor Failure");
            nabor(c, k) = 0;
            continue;
        }
        if (work[1] != c && work[2] != c) exec_error("Neighbor Failure");
        int d = work[1] == c ? work[2] : work[1];
        int m = local_face3(d, x, z, y);
        if (m == 0) exec_error("Neighbor Failure");
        nabor(c, k) = d;
        nabor(d, m) = c;
    }
}

void CoreMesh::nabor_node_cells(int n, LVector& work) {
    const LVector& cells = nodecells[n];
    for (int i = 1; i <= cells.length(); ++i)
        if (cells[i] > 0) find_face_nabors(cells[i], work);
}

void CoreMesh::renabor_node(int n) {
    LVector work;
    work.set_name("facecells");
    nabor_node_cells(n, work);
}

void CoreMesh::resolve_nabors3(int region) {
    TRACE_OWNED("CoreMesh::resolve_nabors3", thread);
    LVector work;
    work.set_name("facecells");
    for (int c = 1; c <= ncells; ++c) {
        if (!(cellflags[c] & CellFlag::LIVE)) continue;
        if (region == 0 || cellreg[c] == region) find_face_nabors(c, work);
    }
    if (region == 0) validnabors = true;
}
