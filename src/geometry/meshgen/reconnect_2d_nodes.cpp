// The node operators of 2D reconnection: purge and recentre. A purge removes an
// interior node and fills the ring of its neighbours with the triangulation cut_ring
// chooses; a node on a straight edge between two regions of one material is purged
// side by side, each region's part of the ring triangulated alone and the chord
// between the node's two neighbours on the edge made the edge's side there. A
// recentre moves the node to the middle of its ring. Both work only on a node whose
// cells close around it, refuse (with the mesh unchanged) whatever would leave an
// inverted cell, and hand the changed cells to interpolate_split, which recomputes
// exactly the dofs whose support changed from the old cells' values.
#include <cmath>
#include <vector>

#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/local_numbering.h"
#include "geometry/mesh/reconnect_codes.h"
#include "geometry/meshgen/ring_triangulation.h"

namespace ln = local_numbering;

namespace {

constexpr int kInteriorBit = 0x4000;

constexpr int vertex_bit(int k) { return 1 << (k - 1); }
constexpr int side_bit(int s) { return 1 << (s + 3); }

// One level of the split nesting for the life of an operator, given back on every exit.
class NestLevel {
public:
    NestLevel(CoreMesh& mesh, int item) : mesh_(mesh), level_(mesh.push_splitstack(item)) {}
    ~NestLevel() { mesh_.pop_splitstack(); }
    NestLevel(const NestLevel&) = delete;
    NestLevel& operator=(const NestLevel&) = delete;
    CellEnvironment& level() { return level_; }

private:
    CoreMesh& mesh_;
    CellEnvironment& level_;
};

// Twice the signed area of the triangle, positive counter-clockwise.
double twice_area(const DPoint3& p, const DPoint3& q, const DPoint3& r) {
    return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
}

// The checks both operators make on node x and its cells: LIVE, cells, none of them
// dead (fatal) or changed earlier in the pass, and a closed ring of at least three
// cells, which order_node_cells leaves in x's list. RECONNECTOK when x may change.
int ring_refusal(CompMesh& mesh, int x) {
    if (!(mesh.nodeflags[x] & NodeFlag::LIVE)) return DEADNODE;
    const LVector& cells = mesh.nodecells[x];
    if (cells.length() == 0) return NOTINTERIOR;
    for (int c : cells) {
        if (!(mesh.cellflags[c] & CellFlag::LIVE)) mesh.report_dead_cell_reference("node", x, c);
        if (mesh.relinkedcells.test(c)) return BUSYCELL;
    }
    if (cells.length() < 3) return NOTINTERIOR;
    // A boundary fan, or one ending in a periodic or jump link, does not close.
    int end_link = 0;
    if (mesh.order_node_cells(x, end_link) != 1 || end_link != cells[1]) return NOTINTERIOR;
    return RECONNECTOK;
}

// What a purge keeps of an old cell (x, R[i], R[i+1]): the outer side opposite x and
// the neighbour entry across it.
struct OuterSide {
    int from = 0, to = 0;   // R[i], R[i+1]
    int cell = 0;
    int side = 0;
    int across = 0;
};

// A side made between two new cells: the first cell to hold it and its local side.
struct NewSide {
    int from = 0, to = 0;
    int side = 0;
    int cell = 0;
    int local = 0;
    int mask_at = 0;   // the cell's place in klist
};

// One region's share of a purge: the ring nodes it triangulates, in ring order, and
// what its new cells take.
struct RingPart {
    RingPart() { nodes.set_name("ring"); }
    LVector nodes;
    int region = 0;
    int material = 0;
    PurgeWork work;
};

// The spoke from x to R[i], in the cell (x, R[i], R[i+1]).
int leading_spoke(const CompMesh& mesh, int c, int x) {
    return mesh.sidix(c, ln::kTriangleRotation[mesh.node_slot(c, x)][3]);
}

// An interior node: the whole ring, in the region of x's first cell.
void whole_ring(const CompMesh& mesh, int x, const LVector& ring, RingPart& part) {
    int first = mesh.nodecells[x][1];
    part.nodes.assign(ring);
    part.region = mesh.cellreg[first];
    part.material = mesh.cellmat[first];
}

// A node of kind Edge: its two spokes on its domain edge split the ring, cell i lying
// between ring nodes R[i] and R[i+1], into the parts either side of the edge, each
// closed by the chord between the spokes' ends. Each part's cells must lie in one
// region and the two regions differ, else NOTINTERIOR. edge_side is one of the two
// spokes, whose kind and flags the chord takes.
int split_at_edge(const CompMesh& mesh, int x, const LVector& ring, RingPart parts[2], int& edge_side) {
    const LVector& cells = mesh.nodecells[x];
    int n = cells.length();
    if (ring.length() != n) return NOTINTERIOR;   // a ring that meets itself
    int at[2] = {0, 0};
    int found = 0;
    for (int i = 1; i <= n; ++i) {
        int s = leading_spoke(mesh, cells[i], x);
        if (s <= 0 || mesh.sidekind[s] != NodeKind::Edge || mesh.sbdid[s] != mesh.nbdid[x]) continue;
        if (found == 2) return NOTINTERIOR;
        at[found++] = i;
    }
    if (found != 2) return NOTINTERIOR;
    edge_side = leading_spoke(mesh, cells[at[0]], x);
    for (int j = 0; j < 2; ++j) {
        RingPart& part = parts[j];
        int from = at[j], to = at[1 - j];
        part.region = mesh.cellreg[cells[from]];
        part.material = mesh.cellmat[cells[from]];
        part.nodes.resize(0);
        for (int i = from;; i = i % n + 1) {
            part.nodes.push(ring[i]);
            if (i == to) break;
            if (mesh.cellreg[cells[i]] != part.region) return NOTINTERIOR;
        }
    }
    return parts[0].region == parts[1].region ? NOTINTERIOR : RECONNECTOK;
}

std::vector<OuterSide> outer_sides(const CompMesh& mesh, int x) {
    std::vector<OuterSide> outer;
    for (int c : mesh.nodecells[x]) {
        int k = mesh.node_slot(c, x);
        OuterSide o;
        o.from = mesh.nodix(c, ln::kTriangleRotation[k][2]);
        o.to = mesh.nodix(c, ln::kTriangleRotation[k][3]);
        o.cell = c;
        o.side = mesh.sidix(c, k);
        o.across = mesh.nabor(c, k);
        outer.push_back(o);
    }
    return outer;
}

// The ends of local side k of triangle c, in the cell's direction.
void side_ends(const CompMesh& mesh, int c, int k, int& u, int& v) {
    u = mesh.nodix(c, ln::kTriangleSide[k][0]);
    v = mesh.nodix(c, ln::kTriangleSide[k][1]);
}

// When local side k of the new cell c lies on the ring, the old outer side there and
// whatever lies across it (a cell, the boundary or a periodic tie) pass to c.
bool take_outer_side(CompMesh& mesh, int c, int k, const std::vector<OuterSide>& outer) {
    int u, v;
    side_ends(mesh, c, k, u, v);
    for (const OuterSide& o : outer) {
        if (o.from != u || o.to != v) continue;
        mesh.sidix(c, k) = o.side;
        mesh.fix_sidecell(o.side, o.cell, c);
        mesh.nabor(c, k) = o.across;
        if (o.across < 0) {
            int d = -o.across;
            if (int j = mesh.nabor_slot(d, -o.cell)) mesh.fix_sidecell(mesh.sidix(d, j), -o.cell, -c);
        }
        mesh.replace_nabor(o.across, o.cell, c);
        return true;
    }
    return false;
}

// When an earlier new cell made side k of c, the two share it. The earlier cell comes
// first in klist: it refits the side's dofs before c reads them for its interior.
bool share_new_side(CompMesh& mesh, int c, int k, const std::vector<NewSide>& made, LVector& masks) {
    int u, v;
    side_ends(mesh, c, k, u, v);
    for (const NewSide& n : made) {
        if (n.from != v || n.to != u) continue;
        mesh.sidix(c, k) = n.side;
        mesh.add_sidecell(n.side, c);
        mesh.nabor(c, k) = n.cell;
        mesh.nabor(n.cell, n.local) = c;
        masks[n.mask_at] |= side_bit(n.local);
        return true;
    }
    return false;
}

NewSide make_new_side(CompMesh& mesh, int c, int k, int mask_at) {
    NewSide n;
    side_ends(mesh, c, k, n.from, n.to);
    n.side = mesh.new_side(c, 0);
    n.cell = c;
    n.local = k;
    n.mask_at = mask_at;
    mesh.sidix(c, k) = n.side;
    if (mesh.validsiderefs) mesh.srefnode[n.side] = n.from;
    return n;
}

// The new cells of one part, in its region and with its material, go to klist with
// their masks in flist. Each side is an old outer side, one an earlier new cell made
// (the second part of an edge node's ring meets the first on the chord), or a new
// diagonal.
void make_part_cells(CompMesh& mesh, const RingPart& part, const std::vector<OuterSide>& outer,
                     std::vector<NewSide>& made) {
    const PurgeWork& work = part.work;
    for (int t = 1; t <= work.triangles; ++t) {
        int c = mesh.new_cell2d(work.cutnodes(t, 1), work.cutnodes(t, 2), work.cutnodes(t, 3), part.region);
        mesh.cellmat[c] = part.material;
        mesh.klist.push(c);
        mesh.flist.push(kInteriorBit);
        for (int k = 1; k <= 3; ++k)
            if (!take_outer_side(mesh, c, k, outer) && !share_new_side(mesh, c, k, made, mesh.flist))
                made.push_back(make_new_side(mesh, c, k, mesh.klist.length()));
    }
}

// The chord the two parts of an edge node's ring share is a side of the edge, with the
// flags the edge's sides through the node had.
void make_edge_chord(CompMesh& mesh, const std::vector<NewSide>& made, int e1, int e2, int edge_side) {
    for (const NewSide& n : made) {
        if (!((n.from == e1 && n.to == e2) || (n.from == e2 && n.to == e1))) continue;
        mesh.sidekind[n.side] = mesh.sidekind[edge_side];
        mesh.sbdid[n.side] = mesh.sbdid[edge_side];
        mesh.sideflags[n.side] = mesh.sideflags[edge_side];
        return;
    }
}

}  // namespace

int CompMesh::purge_2dnode(int x, PlanEvaluator& evaluator) {
    TRACE_OWNED("CompRefine_2d::purge_2dnode", thread);
    if (int refused = ring_refusal(*this, x)) return refused;
    LVector ring;
    ring.set_name("ring");
    node_nabors(ring, x);
    RingPart parts[2];
    int count = 1, edge_side = 0;
    if (nodekind[x] == NodeKind::Edge) {
        if (int refused = split_at_edge(*this, x, ring, parts, edge_side)) return refused;
        count = 2;
    } else {
        whole_ring(*this, x, ring, parts[0]);
    }
    // Every part is triangulated before anything changes.
    for (int j = 0; j < count; ++j)
        if (parts[j].nodes.length() < 2 || cut_ring(parts[j].work, x, parts[j].nodes, 0, nullptr, false) == 0)
            return BADCUTUP;

    bool has_values = !ucoflist.empty();
    LVector old_cells;
    old_cells.set_name("old_cells");
    old_cells.assign(nodecells[x]);
    if (has_values) load_elements(old_cells, elements);
    LVector spokes;
    spokes.set_name("spokes");
    side_ring(spokes, x, &ring);
    std::vector<OuterSide> outer = outer_sides(*this, x);
    std::vector<NewSide> made;

    klist.set_name("klist");
    flist.set_name("flist");
    klist.resize(0);
    flist.resize(0);
    for (int j = 0; j < count; ++j) make_part_cells(*this, parts[j], outer, made);
    if (edge_side) make_edge_chord(*this, made, parts[0].nodes[1], parts[1].nodes[1], edge_side);
    for (int c : klist) fix_bflag2(c);

    // Nothing names the old cells any more: they, the spokes and x go.
    for (int c : old_cells) delete_cell(c);
    for (int s : spokes) delete_side(s);
    delete_node(x);
    if (has_values) interpolate_split(klist, flist, split_measures, elements, 0);
    for (int c : klist) mark_relinked(c, evaluator);
    return RECONNECTOK;
}

int CompMesh::recenter_2dnode(int x, PlanEvaluator& evaluator) {
    TRACE_OWNED("CompRefine_2d::recenter_2dnode", thread);
    if (int refused = ring_refusal(*this, x)) return refused;
    NestLevel nest(*this, 0);
    LVector& cells = nest.level().kcells;
    LVector& masks = nest.level().kflags;
    cells.assign(nodecells[x]);

    // The mean of the midpoints of the sides opposite x.
    DPoint3 centre;
    for (int c : cells) {
        int k = node_slot(c, x);
        const DPoint3& p = pos[nodix(c, ln::kTriangleRotation[k][2])];
        const DPoint3& q = pos[nodix(c, ln::kTriangleRotation[k][3])];
        centre.x += (p.x + q.x) / 2;
        centre.y += (p.y + q.y) / 2;
        centre.z += (p.z + q.z) / 2;
    }
    int n = cells.length();
    centre = {centre.x / n, centre.y / n, centre.z / n};
    for (int c : cells) {
        int k = node_slot(c, x);
        if (twice_area(centre, pos[nodix(c, ln::kTriangleRotation[k][2])], pos[nodix(c, ln::kTriangleRotation[k][3])]) <= 0)
            return INVERTED;
    }

    bool has_values = !ucoflist.empty();
    if (has_values) load_elements(cells, elements);
    pos[x] = centre;
    // Each cell recomputes its interior and the spoke it shares with the next cell of
    // the ring. The first cell also takes x itself and the spoke it shares with the
    // last cell, so that every spoke is fitted to x's new value and every interior
    // after both its spokes.
    masks.resize(0);
    for (int i = 1; i <= n; ++i) {
        int k = node_slot(cells[i], x);
        int mask = kInteriorBit;
        if (i < n) mask |= side_bit(ln::kTriangleRotation[k][2]);
        if (i == 1) mask |= vertex_bit(k) | side_bit(ln::kTriangleRotation[k][3]);
        masks.push(mask);
    }
    if (has_values) interpolate_split(cells, masks, split_measures, elements, 0);
    for (int c : cells) mark_relinked(c, evaluator);
    return RECONNECTOK;
}
