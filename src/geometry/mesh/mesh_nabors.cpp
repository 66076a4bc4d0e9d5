// Neighbour resolution of CoreMesh: the neighbour links derived from the node cell lists
// for a whole 1D or 2D mesh (3D: face_nabors.cpp) and around one node, and the edge collapse that links the
// cells around the surviving node again. Two cells are neighbours across a side when
// they hold its vertices in opposite orders; no sort or hash of sides is needed.
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/core_mesh.h"
#include "geometry/mesh/mesh_messages.h"

namespace {

bool has_repeated_vertex(const CoreMesh& mesh, int c) {
    int a = mesh.nodix(c, 1), b = mesh.nodix(c, 2), d = mesh.nodix(c, 3);
    return a == b || b == d || d == a;
}

}  // namespace

void CoreMesh::resolve_nabors1() {
    TRACE_OWNED("CoreMesh::resolve_nabors1", thread);
    nabor.fill(0);
    for (int n = 1; n <= nnodes; ++n) {
        const LVector& cells = nodecells[n];
        if (!(nodeflags[n] & NodeFlag::LIVE) || cells.length() < 2) continue;
        int c = cells[1];
        int d = cells[2];
        // Side 1 lies at vertex 2 and side 2 at vertex 1: c ends where d starts.
        if (nodix(c, 1) == n && nodix(d, 2) == n) {
            nabor(c, 2) = d;
            nabor(d, 1) = c;
        } else if (nodix(c, 2) == n && nodix(d, 1) == n) {
            nabor(c, 1) = d;
            nabor(d, 2) = c;
        } else {
            ThreadContext* here = trace_scope_.context();
            mesh_messages::write_log(here, format_text("Bad 1D Nabors (%d,%d)\n", c, d));
            if (FILE* file = here->error_file) print_mesh(file, "BAD 1D NABORS", 0);
            exec_error("Bad 1D Nabors");
        }
    }
    validnabors = true;
}

void CoreMesh::naborize2(int n) {
    const LVector& cells = nodecells[n];
    for (int i = 1; i <= cells.length(); ++i) {
        int a = cells[i];
        if (a <= 0) continue;
        for (int j = i + 1; j <= cells.length(); ++j) {
            int b = cells[j];
            if (b <= 0) continue;
            for (int k = 1; k <= 3; ++k) {
                int u, v;
                cell_side_vertices(u, v, a, k);
                for (int l = 1; l <= 3; ++l) {
                    int x, y;
                    cell_side_vertices(x, y, b, l);
                    if (x == v && y == u) {
                        nabor(a, k) = b;
                        nabor(b, l) = a;
                    }
                }
            }
        }
    }
}

int CoreMesh::resolve_nabors2() {
    TRACE_OWNED("CoreMesh::resolve_nabors2", thread);
    bool dropped = false;
    for (int c = 1; c <= ncells; ++c)
        if ((cellflags[c] & CellFlag::LIVE) && has_repeated_vertex(*this, c)) {
            cellflags[c] &= static_cast<uint16_t>(~CellFlag::LIVE);
            dropped = true;
        }
    if (dropped) cell_compress(0);
    nabor.fill(0);
    for (int n = 1; n <= nnodes; ++n)
        if ((nodeflags[n] & NodeFlag::LIVE) && nodecells[n].length() > 0) naborize2(n);
    // A dead row has no neighbours either, but it has no sides on the boundary.
    int boundary = 0;
    for (int c = 1; c <= ncells; ++c) {
        if (!(cellflags[c] & CellFlag::LIVE)) continue;
        for (int k = 1; k <= dim + 1; ++k)
            if (nabor(c, k) == 0) ++boundary;
    }
    validnabors = true;
    return boundary;
}

int CoreMesh::collapse_edge(int keep, int gone, LVector& cells, LVector& edge) {
    TRACE_OWNED("CoreMesh::collapse_edge", thread);
    if (cells.length() == 0) {
        merge_nodecells(cells, keep);
        merge_nodecells(cells, gone);
    }
    edge_cells(edge, keep, gone);
    for (int i = 1; i <= edge.length(); ++i) cells.remove_value(edge[i]);
    for (int i = 1; i <= cells.length(); ++i) {
        int a = cells[i];
        for (int j = 1; j <= nodix.columns(); ++j) {
            int v = nodix(a, j);
            if (v == gone) {
                nodix(a, j) = keep;
                continue;
            }
            for (int e = 1; e <= edge.length(); ++e) remove_nodecell(v, edge[e]);
        }
    }
    set_nodecells(keep, cells);
    if (dim == 3)
        renabor_node(keep);
    else
        naborize2(keep);
    // The cells of the edge have no place left in the mesh: they die here, so that the
    // check that follows a collapse and the compression after it find them dead, and
    // node gone dies once. Their former neighbours are linked to each other by now, so
    // nothing names them.
    for (int e = 1; e <= edge.length(); ++e) delete_cell(edge[e]);
    delete_node(gone);
    return keep;
}
