// Cell merging in one and two dimensions: the cells that one split made around its new
// node are joined back and the node goes. Every cell of the split must still carry the
// split's record on top of its splitnode stack (child * 16 + the local vertex of the
// node), so a merge only ever undoes a recorded split and the mesh never coarsens below
// the one it started from. The merge hooks carry the values over, add up the estimates
// and pop the records.
#include "baselib/runtime/error_raisers.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/local_numbering.h"

namespace {

constexpr int next_slot(int k) { return k % 3 + 1; }
constexpr int prev_slot(int k) { return (k + 1) % 3 + 1; }

int record_child(uint16_t record) { return record >> 4; }
int record_vertex(uint16_t record) { return record & 15; }

}  // namespace

// ---- one dimension ----

bool CompMesh::merge_check1(int x, double threshold) const {
    const LVector& cells = nodecells[x];
    if (cells.length() != 2) return false;
    for (int c : cells) {
        if (!(cellflags[c] & CellFlag::LIVE) || measure[c] > threshold) return false;
        const NVector& records = splitnode[c];
        if (records.length() == 0 || nodix(c, record_vertex(records[records.length()])) != x) return false;
    }
    return true;
}

int CompMesh::merge_cell1(int c, double threshold) {
    if (!(cellflags[c] & CellFlag::LIVE) || (cellflags[c] & CellFlag::SPLITTED)) return 0;
    const NVector& records = splitnode[c];
    if (records.length() == 0) return 0;
    int x = nodix(c, record_vertex(records[records.length()]));
    if (!merge_check1(x, threshold)) return 0;
    return merge_node1(x, threshold);
}

// b = (E1, X) before the node and c = (X, E2) after it; b becomes (E1, E2).
int CoreMesh::merge_node1(int x, double threshold) {
    const LVector& cells = nodecells[x];
    int b = nodix(cells[1], 2) == x ? cells[1] : cells[2];
    int c = b == cells[1] ? cells[2] : cells[1];
    load_merge_pair1(b, c);
    int r = nabor(c, 1);
    int e2 = nodix(c, 2);
    nodix(b, 2) = e2;
    patch_nodecell(e2, c, b);
    nabor(b, 1) = r;
    nabor(c, 1) = 0;
    if (r > 0) nabor(r, 2) = b;
    if (r < 0) {
        nabor(-r, 2) = -b;
        if (validsides) fix_sidecell(sidix(-r, 2), -c, -b);
    }
    if (nodekind[e2] == NodeKind::Joint) cellflags[b] |= CellFlag::BOUNDING;
    if (validsides) {
        int gone = sidix(b, 1);
        int kept = sidix(c, 1);
        sidix(b, 1) = kept;
        fix_sidecell(kept, c, b);
        sidix(c, 1) = 0;
        delete_side(gone);
    }
    nodecells[x].resize(0);
    delete_node(x);
    interpolate_merge1(b, c);
    delete_cell(c);
    return 1;
}

void CoreMesh::rotate_nodecells(int n) {
    LVector& list = nodecells[n];
    int count = list.length();
    if (count < 2) return;
    int head = list[1];
    for (int i = 1; i < count; ++i) list[i] = list[i + 1];
    list[count] = head;
}

// ---- two dimensions ----

bool CompMesh::merge_check2(int x, double threshold) {
    LVector& cells = nodecells[x];
    int count = cells.length();
    if (count != 2 && count != 4) return false;
    int by_child[5] = {};
    for (int c : cells) {
        if (!(cellflags[c] & CellFlag::LIVE) || measure[c] > threshold) return false;
        const NVector& records = splitnode[c];
        if (records.length() == 0 || nodix(c, record_vertex(records[records.length()])) != x) return false;
        int child = record_child(records[records.length()]);
        if (child < 1 || child > count || by_child[child]) return false;
        by_child[child] = c;
    }
    // The split numbered its children round the node from the first, so their order is
    // the ring order; taking it from the records rather than by walking the links keeps
    // a broken link from pulling a foreign cell into the list.
    for (int i = 1; i <= count; ++i) cells[i] = by_child[i];
    return true;
}

int CompMesh::merge_cell2(int c, double threshold) {
    if (!(cellflags[c] & CellFlag::LIVE) || (cellflags[c] & CellFlag::SPLITTED)) return 0;
    const NVector& records = splitnode[c];
    if (records.length() == 0) return 0;
    int x = nodix(c, record_vertex(records[records.length()]));
    if (!merge_check2(x, threshold)) return 0;
    if (nodecells[x].length() == 4) {
        unsplit_interior_side2(x);
        return 2;
    }
    // The halves of the split boundary side: the second child's side after the node,
    // the first child's side before it.
    int h = nodecells[x][1];
    int g = nodecells[x][2];
    int v = node_slot(g, x);
    int w = node_slot(h, x);
    int link_g = nabor(g, next_slot(v));
    int link_h = nabor(h, prev_slot(w));
    if (link_g == 0 && link_h == 0) {
        unsplit_boundary_side2(x);
        return 1;
    }
    if (link_g > 0 || link_h > 0 || link_g == 0 || link_h == 0) exec_error("Interior boundary split");
    // Both halves face periodic partners: the node's image must be the same node seen
    // from either partner.
    int b = -link_g;
    int d = -link_h;
    int image_b = nodix(b, next_slot(nabor_slot(b, -g)));
    int image_d = nodix(d, prev_slot(nabor_slot(d, -h)));
    if (image_b != image_d) exec_error("Garbled Periodic Images");
    if (nodecells[image_b].length() != 2 || !merge_check2(image_b, threshold)) return 0;
    unsplit_image_pair(x, image_b);
    return 2;
}
