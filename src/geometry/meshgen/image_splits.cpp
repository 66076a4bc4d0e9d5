// Splits and merges across image sides: a side on a periodic boundary, or one of the
// two sides of a contact boundary, has a partner side on another cell (its sideimage)
// and the two cells link each other with negated neighbour entries. Splitting a cell
// across such a side also splits the cell across the partner side at the image of the
// new node, and the four halves are linked crosswise; undoing the split removes the
// node and its image together and links the two survivors again. The halves are
// recorded in the mesh's BoundarySplitList by the split hook of each of the two splits.
//
// The reference node of each side of a pair is kept at the point that corresponds to
// its partner's, so that the antisymmetric cubic side functions of the two sides agree
// after the map and their coefficients pair unsigned. Moving a reference node to the
// other end of a side changes the sign of those functions; their coefficients change
// sign with it, so the field does not change.
#include <algorithm>

#include "baselib/containers/dof_code.h"
#include "baselib/containers/tri_quality.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/basis_tables.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/local_numbering.h"

namespace ln = local_numbering;

namespace {

constexpr const char* kRecordsDisagree = "Special Boundaries don't Match";
// A half of the image cell whose circumradius exceeds this many inradii is bisected
// again.
constexpr double kLongHalfRatio = 5;
constexpr uint8_t kImageSideFlags = SideFlag::JBC | SideFlag::PBC;

constexpr int next_slot(int k) { return k % 3 + 1; }
constexpr int prev_slot(int k) { return (k + 1) % 3 + 1; }

// Makes node the reference node of side s, local side k of cell c, and changes the
// sign of the side's antisymmetric coefficients when that turns the side's direction.
void set_side_reference(CompMesh& m, int s, int c, int k, int node) {
    if (!m.validsiderefs) return;
    const int start = m.nodix(c, ln::kTriangleSide[k][0]);
    const bool turned = (m.srefnode[s] == start) != (node == start);
    m.srefnode[s] = node;
    if (!turned || m.ucoflist.empty() || !m.ubasis) return;
    for (const int16_t* code = m.ubasis->dofs; code && *code; ++code) {
        // Each side dof once: as the codes of local side 1 list it.
        if (dof_code::entity(*code) != dof_code::kSide || dof_code::number(*code) != 1 ||
            !dof_code::antisymmetric(*code))
            continue;
        const int index = dof_code::index(*code);
        if (index > m.sidecoflist.length() || s > m.sidecoflist[index].length()) continue;
        const int number = m.sidecoflist[index][s];
        if (number <= 0) continue;
        for (DVector* slot : m.ucoflist) (*slot)[number] = -(*slot)[number];
    }
}

// Cell c across its local side kc and cell p across kp become partners: negated
// neighbours, mutual side images, and each side's cell pair names the other cell.
void link_image_sides(CompMesh& m, int c, int kc, int p, int kp) {
    m.nabor(c, kc) = -p;
    m.nabor(p, kp) = -c;
    if (!m.validsides) return;
    const int s = m.sidix(c, kc), t = m.sidix(p, kp);
    if (m.sideimage.length() < m.nsides) m.sideimage.resize(m.nsides, m.maxsides);
    m.sideimage[s] = t;
    m.sideimage[t] = s;
    m.set_sidecell(s, c, -p);
    m.set_sidecell(t, p, -c);
}

// The node of local side kp of cell p that corresponds to node n of local side kc of
// cell c: the two cells see their partner sides in opposite directions.
int corresponding_end(const CompMesh& m, int c, int kc, int n, int p, int kp) {
    int a = 0, b = 0, g = 0, h = 0;
    m.cell_side_vertices(a, b, c, kc);
    m.cell_side_vertices(g, h, p, kp);
    return n == a ? h : g;
}

double shape_ratio(const CompMesh& m, int c) {
    DPoint2 v[3];
    for (int k = 1; k <= 3; ++k) v[k - 1] = DPoint2{m.pos[m.nodix(c, k)].x, m.pos[m.nodix(c, k)].y};
    TriQuality q;
    triangle_metrics(q, v[0], v[1], v[2]);
    return q.ratio;
}

// What stays of a boundary node's split when the node goes: unsplit_boundary_side2
// keeps the second child, the cell the split began from, whose half of the split side
// becomes the whole side again; the first child's half goes.
struct Survivor {
    int cell = 0;
    int slot = 0;        // the split side's local side in the survivor
    int gone_side = 0;   // the half that goes
};

Survivor survivor_of(const CompMesh& m, int x) {
    const int h = m.nodecells[x][1], g = m.nodecells[x][2];
    Survivor kept;
    kept.cell = g;
    kept.slot = next_slot(m.node_slot(g, x));
    if (m.validsides) kept.gone_side = m.sidix(h, prev_slot(m.node_slot(h, x)));
    return kept;
}

}  // namespace

// ---- the records ----

void BoundarySplit::add_sides(int cell_a, int side_a, int cell_b, int side_b) {
    if (sides >= 2) exec_error(kRecordsDisagree);
    ++sides;
    cellA[sides] = cell_a;
    sideA[sides] = static_cast<uint8_t>(side_a);
    cellB[sides] = cell_b;
    sideB[sides] = static_cast<uint8_t>(side_b);
}

void BoundarySplitList::reset(int n) {
    for (int i = 0; i <= std::min(n, 5); ++i) image[i].clear();
    count = 1;
}

void BoundarySplitList::push_image(int n) {
    // Six records: the oldest image falls off rather than going past the last.
    for (int i = std::min({n, static_cast<int>(count), 4}); i >= 1; --i) image[i + 1] = image[i];
    image[1].clear();
    ++count;
}

// ---- splitting ----

int CoreMesh::split_with_image(int a, int i) {
    const int d = -nabor(a, i);
    const int k = nabor_slot(d, -a);
    if (d <= 0 || k == 0) exec_error(kRecordsDisagree);
    bsplits.reset(2);
    const int node = split_cell2(a, i, 0, 0).node;
    bsplits.push_image(1);
    split_cell2(d, k, 0, 0);
    split_fix_links2();
    return node;
}

// Image 2 holds the cell's halves (A2, B2), image 1 its image's (A1, B1). A2 and B1
// face each other across the boundary, and so do B2 and A1.
void CompMesh::split_fix_links2() {
    TRACE_OWNED("CompRefine_2d::split_fix_links2", thread);
    const BoundarySplit& image = bsplits.image[1];
    const BoundarySplit& own = bsplits.image[2];
    if (bsplits.count < 2 || image.sides != 1 || own.sides != 1) exec_error(kRecordsDisagree);
    const int a1 = image.cellA[1], b1 = image.cellB[1], a2 = own.cellA[1], b2 = own.cellB[1];
    const int s1 = image.sideA[1], t1 = image.sideB[1], s2 = own.sideA[1], t2 = own.sideB[1];
    link_image_sides(*this, a1, s1, b2, t2);
    link_image_sides(*this, b1, t1, a2, s2);
    // Each half takes as reference node its end away from the new node: vertex s+1 of
    // the first cell of a pair (A, P, N), vertex s+2 of the second (A, N, Q).
    if (validsides) {
        set_side_reference(*this, sidix(a1, s1), a1, s1, nodix(a1, ln::kTriangleRotation[s1][2]));
        set_side_reference(*this, sidix(b1, t1), b1, t1, nodix(b1, ln::kTriangleRotation[t1][3]));
        set_side_reference(*this, sidix(a2, s2), a2, s2, nodix(a2, ln::kTriangleRotation[s2][2]));
        set_side_reference(*this, sidix(b2, t2), b2, t2, nodix(b2, ln::kTriangleRotation[t2][3]));
    }
    // The image cell was cut across a side of its own choosing: a half that came out
    // long and thin is bisected again, away from the boundary.
    const double ratio_a = shape_ratio(*this, a1), ratio_b = shape_ratio(*this, b1);
    if (std::max(ratio_a, ratio_b) <= kLongHalfRatio) return;
    const bool first = ratio_a >= ratio_b;
    const int cell = first ? a1 : b1;
    const int opposite = first ? ln::kTriangleRotation[s1][3] : ln::kTriangleRotation[t1][2];
    if (validsides && (sideflags[sidix(cell, opposite)] & kImageSideFlags)) return;
    bisect2(cell, false);
}

// ---- merging ----

void CompMesh::unsplit_image_pair(int x, int y) {
    TRACE_OWNED("CompRefine_2d::unsplit_image_pair", thread);
    const Survivor kept_x = survivor_of(*this, x), kept_y = survivor_of(*this, y);
    unsplit_boundary_side2(x);
    unsplit_boundary_side2(y);
    if (validsides && sideimage.length() >= nsides)
        for (int gone : {kept_x.gone_side, kept_y.gone_side})
            if (gone > 0) sideimage[gone] = 0;
    link_image_sides(*this, kept_x.cell, kept_x.slot, kept_y.cell, kept_y.slot);
    if (!validsiderefs) return;
    // Both survivors kept the reference of their own half, which is each side's end of
    // the same kind: the image's moves to the point that corresponds to the other's.
    const int tx = sidix(kept_x.cell, kept_x.slot), ty = sidix(kept_y.cell, kept_y.slot);
    set_side_reference(*this, ty, kept_y.cell, kept_y.slot,
                       corresponding_end(*this, kept_x.cell, kept_x.slot, srefnode[tx], kept_y.cell, kept_y.slot));
}
