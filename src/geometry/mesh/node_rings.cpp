// Rings of triangles around a node: the node's cell list ordered by walking the
// neighbour links, rotated to start at a change of a per-cell value, and the test that
// every value forms one run around the node. The 2D reconnection, merge and front code
// ask these questions before they change the cells of a node. With them, the inside
// measures of a point in a line or triangle cell.
#include "geometry/mesh/core_mesh.h"
#include "geometry/mesh/locator.h"

namespace {

// The walking rule of triangles: from a cell where the node is local vertex k, the ring
// goes on across side k mod 3 + 1, the side at the node opposite the vertex after it.
int next_around(const CoreMesh& mesh, int c, int n) {
    int k = mesh.node_slot(c, n);
    return k == 0 ? 0 : mesh.nabor(c, k % 3 + 1);
}

// The first cell of the list that the ring does not hold yet; 0 when there is none.
int first_unused(const LVector& list, const LVector& ring) {
    for (int i = 1; i <= list.length(); ++i)
        if (!ring.find(list[i])) return list[i];
    return 0;
}

}  // namespace

int CoreMesh::order_node_cells(int n, int& end_link) {
    end_link = 0;
    LVector& list = nodecells[n];
    int count = list.length();
    if (count == 0) return 0;
    LVector& ring = orderlcells;
    ring.set_name("orderlcells");
    // A boundary fan is walked whole only from its first cell: the candidates are tried
    // in list order until one collects every cell.
    for (int candidate = 1; candidate <= count; ++candidate) {
        ring.resize(0);
        ring.push(list[candidate]);
        int c = list[candidate];
        while (ring.length() < count) {
            int r = next_around(*this, c, n);
            if (r <= 0) break;
            // A fan that closed early (a bow-tie node): the next fan starts at the first
            // listed cell still missing, never at one the ring holds already.
            if (ring.find(r)) r = first_unused(list, ring);
            if (r == 0) break;
            ring.push(r);
            c = r;
        }
        if (ring.length() < count) continue;
        end_link = next_around(*this, c, n);
        list.assign(ring);
        return 1;
    }
    return -1;
}

void CoreMesh::check_node_ring(int n, const LVector& values) {
    LVector& list = nodecells[n];
    int count = list.length();
    if (count == 0) return;
    int first = values[list[1]];
    if (values[list[count]] != first) return;
    bool changes = false;
    for (int i = 2; i <= count && !changes; ++i) changes = values[list[i]] != first;
    if (!changes) return;
    while (values[list[count]] == values[list[1]]) {
        int head = list[1];
        for (int i = 1; i < count; ++i) list[i] = list[i + 1];
        list[count] = head;
    }
}

int CoreMesh::node_ring(int n, const LVector& values) {
    int end_link;
    int status = order_node_cells(n, end_link);
    if (status < 0) return 1;
    if (status == 0) return 0;
    check_node_ring(n, values);
    const LVector& list = nodecells[n];
    int current = values[list[1]];
    LVector seen;
    seen.set_name("seen");
    seen.resize(0, 10);
    seen.push(current);
    for (int i = 2; i <= list.length(); ++i) {
        int v = values[list[i]];
        if (v == current) continue;
        if (seen.find(v)) return 1;
        seen.push(v);
        current = v;
    }
    return 0;
}

// The parameter runs from vertex 2 towards vertex 1, so that the first coordinate is
// vertex 1's weight, as in the basis.
double CoreMesh::in_line2(int c, const DPoint3& point, double out[2]) const {
    return segment_min_coordinate(out, pos[nodix(c, 2)], pos[nodix(c, 1)], point);
}

double CoreMesh::cell_min_barycentric(int c, const DPoint3& point, double out[3]) const {
    return triangle_min_barycentric(out, pos[nodix(c, 1)], pos[nodix(c, 2)], pos[nodix(c, 3)], point);
}
