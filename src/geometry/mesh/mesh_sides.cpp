// Sides of CoreMesh in 1D and 2D: the side entities made from the linked cells, their
// boundary kinds and ids from the domain, and the boundary and cell-filter look-ups the
// mesh builders share. A side shared by two cells is found through the neighbour link
// already resolved, never by a search.
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/basis_tables.h"
#include "geometry/mesh/core_mesh.h"
#include "geometry/mesh/local_numbering.h"

namespace ln = local_numbering;

namespace {

// Storage is measured in rows, the limit divided by the columns, with zero columns counted as no
// room. A matrix that already has the right shape and room for the capacity is not resized.
template <class Matrix>
void fit_rows(Matrix& m, const char* name, int rows, int width, int capacity) {
    m.set_name(name);
    int room = m.columns() > 0 ? m.lim() / m.columns() : 0;
    if (m.rows() != rows || m.columns() != width || room < capacity) m.Resize(rows, width, capacity);
}

}  // namespace

// Cells are taken in ascending order, so the lower-numbered cell of a linked pair makes the side
// and the higher one copies its number. With cells 3 and 7 linked, 3 calls new_side; at 7,
// nabor_slot(3, 7) gives the slot in row 3 of sidix to read.
void CoreMesh::build_side_lists(bool refs) {
    TRACE_OWNED("CoreMesh::build_side_lists", thread);
    nsides = 0;
    fit_rows(sidix, "sidix", ncells, dim + 1, maxcells);
    if (refs) {
        srefnode.set_name("srefnode");
        srefnode.resize(0);
    }
    validsiderefs = refs;
    validsides = true;
    for (int i = 1; i <= ncells; ++i) {
        if (!(cellflags[i] & CellFlag::LIVE)) continue;
        for (int k = 1; k <= dim + 1; ++k) {
            int h = nabor(i, k);
            // An earlier neighbour made the side already, unless it does not name i.
            int o = h > 0 && h < i ? nabor_slot(h, i) : 0;
            if (o > 0) {
                int s = sidix(h, o);
                sidix(i, k) = s;
                add_sidecell(s, i);
                continue;
            }
            int s = new_side(i, 0);
            sidix(i, k) = s;
            // The reference node is the side's first vertex as seen from the cell that made it; a
            // neighbour that reuses the side leaves it unchanged.
            if (refs && dim == 2) srefnode[s] = nodix(i, ln::kTriangleSide[k][0]);
        }
        // Must follow the loop over k, because infer_sbdid reads this cell's side numbers from
        // sidix.
        infer_sbdid(i);
    }
}

// In 1D a side takes its id from a joint node at its end; in 2D it takes the domain edge its two
// end vertices share. Without a domain nothing is marked.
void CoreMesh::infer_sbdid(int c) {
    if (!domain) return;
    if (dim == 1) {
        for (int k = 1; k <= 2; ++k) {
            int n = nodix(c, ln::line_side_vertex(k));
            if (n <= 0 || nodekind[n] != NodeKind::Joint) continue;
            int s = sidix(c, k);
            sidekind[s] = NodeKind::Joint;
            sbdid[s] = nbdid[n];
            cellflags[c] |= CellFlag::BOUNDING;
        }
        return;
    }
    if (dim == 3) {
        infer_sbdid3(c);
        return;
    }
    // Sides can warp only when the basis is not tri3 and the order is above 1.
    bool curving = xbasis->id != basis_id::tri3 && order > 1;
    for (int k = 1; k <= 3; ++k) {
        int p, q;
        cell_side_vertices(p, q, c, k);
        int id = shared_edge(p, q);
        if (id <= 0) continue;
        int s = sidix(c, k);
        int h = nabor(c, k);
        sidekind[s] = NodeKind::Edge;
        sbdid[s] = id;
        cellflags[c] |= CellFlag::BOUNDING;
        // The neighbour is flagged too, since an edge inside the domain bounds the cells on both
        // sides of it.
        if (h > 0) cellflags[h] |= CellFlag::BOUNDING;
        bool curved_edge = curved && (domain->edges[id].flags & edge_curve);
        if (!curving || !(curveall || curved_edge)) continue;
        sideflags[s] |= SideFlag::WARPED;
        cellflags[c] |= CellFlag::WARPED;
        if (h > 0) cellflags[h] |= CellFlag::WARPED;
    }
}

// Returns 0 when there is no common edge. The midpoint goes to the domain along with the kinds and
// ids of both ends. Without a domain both nodes must be edge nodes with equal ids, so a joint
// beside a node of edge 4 gives 0.
int CoreMesh::shared_edge(int p, int q) const {
    if (domain) {
        const DPoint3& a = pos[p];
        const DPoint3& b = pos[q];
        DPoint3 middle{(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
        return domain->shared_edge(nodekind[p], nbdid[p], nodekind[q], nbdid[q], &middle);
    }
    bool same_edge = nodekind[p] == NodeKind::Edge && nodekind[q] == NodeKind::Edge && nbdid[p] == nbdid[q];
    return same_edge ? nbdid[p] : 0;
}

// The sign of sel picks the test: 2 means region 2, -3 means cellmat 3, and 0 accepts every live
// cell. Dead cells fail whatever sel is.
bool CoreMesh::cell_selected(int c, int sel) const {
    if (!(cellflags[c] & CellFlag::LIVE)) return false;
    if (sel > 0) return cellreg[c] == sel;
    if (sel < 0) return cellmat[c] == -sel;
    return true;
}
