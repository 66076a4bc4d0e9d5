// Neighbours of tetrahedral meshes: two cells are neighbours across a face when both
// hold its three nodes, in opposite orientations. The cells of a face are those common
// to the cell lists of its nodes, so a whole mesh, one cell or the cells around one
// node are linked without a sort or a hash of faces. They are found as the cells of
// one node's list whose vertex rows hold the other nodes: on a sound mesh the lists
// and the rows say the same (the check compares them first), and a row is four
// numbers where a list is a search.
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/core_mesh.h"
#include "geometry/mesh/local_numbering.h"
#include "geometry/mesh/mesh_messages.h"

namespace ln = local_numbering;

namespace {

// Whether the vertex row holds the node.
inline bool holds(const int32_t* row, int nverts, int n) {
    for (int k = 0; k < nverts; ++k)
        if (row[k] == n) return true;
    return false;
}

}  // namespace

int CoreMesh::edge_cells_by_vertices(LVector& list, int a, int b) const {
    list.resize(0);
    if (a == 0 || b == 0) return 0;
    for (int d : nodecells[a])
        if (d > 0 && d <= ncells && holds(nodix.row(d), nverts, b)) list.find_or_push(d);
    return list.length();
}

int CoreMesh::face_cells_by_vertices(LVector& list, int a, int b, int c) const {
    list.resize(0);
    if (a == 0 || b == 0 || c == 0) return 0;
    for (int d : nodecells[a]) {
        if (d <= 0 || d > ncells) continue;
        const int32_t* row = nodix.row(d);
        if (holds(row, nverts, b) && holds(row, nverts, c)) list.find_or_push(d);
    }
    return list.length();
}

// Faces 2 to 4 hold vertex 1 and face 1 holds vertex 2, the first node of each in the
// face table: two list scans count the cells of all four faces.
void CoreMesh::cells_on_faces(int c, FaceCells faces[5]) const {
    const int32_t* own = nodix.row(c);
    for (int k = 1; k <= 4; ++k) faces[k] = FaceCells{};
    auto count = [&](FaceCells& f, int d) {
        ++f.count;
        if (d == c)
            f.self = true;
        else
            f.other = d;
    };
    for (int d : nodecells[own[0]]) {
        if (d <= 0 || d > ncells) continue;
        const int32_t* row = nodix.row(d);
        int held = 0;
        for (int j = 0; j < 4; ++j) {
            const int w = row[j];
            held |= (w == own[1]) << 1 | (w == own[2]) << 2 | (w == own[3]) << 3;
        }
        // Faces 2, 3 and 4 lack vertex 2, 3 and 4 in turn.
        if ((held & 0xC) == 0xC) count(faces[2], d);
        if ((held & 0xA) == 0xA) count(faces[3], d);
        if ((held & 0x6) == 0x6) count(faces[4], d);
    }
    for (int d : nodecells[own[1]]) {
        if (d <= 0 || d > ncells) continue;
        const int32_t* row = nodix.row(d);
        int held = 0;
        for (int j = 0; j < 4; ++j) {
            const int w = row[j];
            held |= (w == own[2]) | (w == own[3]) << 1;
        }
        if (held == 3) count(faces[1], d);
    }
}

void CoreMesh::find_face_nabors(int c, LVector& work) {
    FaceCells faces[5];
    cells_on_faces(c, faces);
    for (int k = 1; k <= 4; ++k) {
        const FaceCells& f = faces[k];
        if (f.count == 0) continue;
        int x = nodix(c, ln::kTetFace[k][0]);
        int y = nodix(c, ln::kTetFace[k][1]);
        int z = nodix(c, ln::kTetFace[k][2]);
        if (f.count > 2) {
            ThreadContext* here = find_thread_context(thread);
            const char* message =
                mesh_messages::compose(here, format_text("Too Many Neighbors for (%d,%d,%d)", x, y, z));
            mesh_messages::write_log(here, format_text("%s\n", message));
            pause_quit(message, 0);
            continue;
        }
        if (!f.self) exec_error("Neighbor Failure");
        if (f.count == 1) {
            nabor(c, k) = 0;
            continue;
        }
        int m = local_face3(f.other, x, z, y);
        if (m == 0) exec_error("Neighbor Failure");
        nabor(c, k) = f.other;
        nabor(f.other, m) = c;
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
