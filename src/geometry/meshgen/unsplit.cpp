// Undoing a 2D side split: the node at the middle of the split side goes with the cells
// of its far halves, and the cells of the split's first children take their outer
// neighbours and sides again. Around an interior node the four cells lie in ring order
// from the first child (merge_check2 leaves them so):
//
//     a = (A, P, m)   b = (D, m, P)   c = (D, Q, m)   d = (A, m, Q)
//
// a takes d and b takes c, giving back (A, P, Q) and (D, Q, P). At the boundary the
// first child b = (A, m, Q) goes into the second, a = (A, P, m).
#include "baselib/numerics/point_math.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/local_numbering.h"

namespace ln = local_numbering;

namespace {

constexpr int next_slot(int k) { return k % 3 + 1; }

// A vertex of triangle c other than n that triangle d has too; 0 when none.
int other_shared_vertex(const CoreMesh& mesh, int c, int d, int n) {
    for (int k = 1; k <= 3; ++k) {
        int v = mesh.nodix(c, k);
        if (v != n && mesh.node_slot(d, v) > 0) return v;
    }
    return 0;
}

}  // namespace

void CompMesh::unsplit_interior_side2(int m) {
    const LVector& ring = nodecells[m];
    int a = ring[1], b = ring[2], c = ring[3], d = ring[4];
    load_merge_cells2(a, b, c, d);
    int t = nodix(d, next_slot(node_slot(d, m)));
    int p = nodix(a, next_slot(node_slot(a, m)));
    int q = nodix(c, next_slot(node_slot(c, m)));
    // P ends the merged side; in each survivor the side opposite P, through t and the
    // survivor's apex, takes over the outer side of the cell it absorbs.
    int P = other_shared_vertex(*this, a, b, m);
    int outer_d = nabor(d, node_slot(d, m));
    int outer_c = nabor(c, node_slot(c, m));
    int side_d = validsides ? sidix(d, node_slot(d, m)) : 0;
    int side_c = validsides ? sidix(c, node_slot(c, m)) : 0;
    int cut = validsides ? sidix(d, node_slot(d, p)) : 0;   // between c and d
    int sa = node_slot(a, m);
    int sb = node_slot(b, m);
    nodix(a, sa) = t;
    nodix(b, sb) = t;
    patch_nodecell(t, d, a);
    patch_nodecell(t, c, b);
    remove_nodecell(p, d);
    remove_nodecell(q, c);
    int pa = node_slot(a, P);
    int pb = node_slot(b, P);
    nabor(a, pa) = outer_d;
    nabor(b, pb) = outer_c;
    patch_nabor(outer_d, d, a);
    patch_nabor(outer_c, c, b);
    int apex_a = next_slot(sa);
    if (validsides) {
        for (int s : {sidix(a, pa), sidix(b, pb), cut}) delete_side(s);
        sidix(a, pa) = side_d;
        sidix(b, pb) = side_c;
        fix_sidecell(side_d, d, a);
        fix_sidecell(side_c, c, b);
        fix_bflag2(a);
        fix_bflag2(b);
        int merged = sidix(a, apex_a);
        if ((cellflags[a] & CellFlag::WARPED) && curved && merged <= bulge.length())
            bulge[merged] = point_math::sub(pos[m], point_math::scaled(point_math::add(pos[t], pos[P]), 0.5));
        if (validsiderefs && srefnode[merged] == m) srefnode[merged] = t;
    }
    int apex_b = 6 - pb - sb;
    interpolate_merge2(m, a, ln::kTriangleRotation[apex_a], b, ln::kTriangleRotation[apex_b], c, d);
    delete_cell(c);
    delete_cell(d);
    nodecells[m].resize(0);
    delete_node(m);
}

void CompMesh::unsplit_boundary_side2(int m) {
    const LVector& ring = nodecells[m];
    int b = ring[1], a = ring[2];
    load_merge_cells2(a, 0, 0, b);
    int g = nodix(b, next_slot(node_slot(b, m)));
    int f = nodix(a, next_slot(node_slot(a, m)));
    int P = 0;
    for (int k = 1; k <= 3; ++k)
        if (int v = nodix(a, k); v != m && v != f) P = v;
    int outer = nabor(b, node_slot(b, m));
    int side_b = validsides ? sidix(b, node_slot(b, m)) : 0;
    int sa = node_slot(a, m);
    nodix(a, sa) = g;
    patch_nodecell(g, b, a);
    remove_nodecell(f, b);
    int pa = node_slot(a, P);
    nabor(a, pa) = outer;
    patch_nabor(outer, b, a);
    int apex_a = next_slot(sa);
    if (validsides) {
        // The cut between a and b and b's half of the boundary side go.
        delete_side(sidix(a, pa));
        delete_side(sidix(b, node_slot(b, f)));
        sidix(a, pa) = side_b;
        fix_sidecell(side_b, b, a);
        fix_bflag2(a);
        int merged = sidix(a, apex_a);
        if ((cellflags[a] & CellFlag::WARPED) && curved && merged <= bulge.length())
            bulge[merged] = point_math::sub(pos[m], point_math::scaled(point_math::add(pos[g], pos[P]), 0.5));
        if (validsiderefs && srefnode[merged] == m) srefnode[merged] = g;
    }
    interpolate_merge2(m, a, ln::kTriangleRotation[apex_a], 0, nullptr, 0, b);
    delete_cell(b);
    nodecells[m].resize(0);
    delete_node(m);
}
