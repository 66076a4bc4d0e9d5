// The links between the entities of CoreMesh: cells of sides, legs and nodes, the
// neighbours of cells, the local numbering of sides, faces and legs by node numbers,
// the cell constructors on given vertices, node neighbourhoods and the 2D edge
// collapse. Look-ups return 0 for "not found" and setters ignore an entity 0.
#include <cmath>
#include <string>

#include "baselib/numerics/point_math.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/core_mesh.h"
#include "geometry/mesh/local_numbering.h"
#include "geometry/mesh/mesh_messages.h"

namespace ln = local_numbering;

// ---- cells of sides and legs ----

void CoreMesh::set_sidecell(int s, int c1, int c2) {
    if (s == 0) return;
    sidecells(s, 1) = c1;
    sidecells(s, 2) = c2;
}

// Swaps one cell of the pair and returns how many cells remain. A replacement of 0 detaches the
// cell, and the pair is then compacted so that a lone cell sits in slot 1: (7, 9) with 7 replaced
// by 0 becomes (0, 9), then (9, 0), and the result is 1. side_vertices depends on this, because it
// looks at slot 1 alone.
int CoreMesh::fix_sidecell(int s, int old, int replacement) {
    if (s == 0) return 0;
    int32_t* pair = sidecells.row(s);
    if (pair[0] == old)
        pair[0] = replacement;
    else if (pair[1] == old)
        pair[1] = replacement;
    if (pair[0] == 0) {
        pair[0] = pair[1];
        pair[1] = 0;
    }
    return (pair[0] > 0) + (pair[1] > 0);
}

// Adding a cell twice changes nothing, and when both slots are taken a further cell is dropped
// without a message.
void CoreMesh::add_sidecell(int s, int c) {
    int32_t* pair = sidecells.row(s);
    if (pair[0] == c || pair[1] == c) return;
    if (pair[0] == 0)
        pair[0] = c;
    else if (pair[1] == 0)
        pair[1] = c;
}

int CoreMesh::cell_side_bdid(int c, int k) const {
    int s = sidix(c, k);
    return s > 0 ? sbdid[s] : 0;
}

void CoreMesh::set_cell_side_bdid(int c, int k, int id) {
    if (!validsides) return;
    int s = sidix(c, k);
    if (s < 1) return;
    sbdid[s] = id;
    static constexpr uint8_t kKindOfDimension[4] = {NodeKind::Interior, NodeKind::Joint, NodeKind::Edge, NodeKind::Face};
    // A side is a joint in 1D, an edge in 2D and a face in 3D. An id of 0 or below is stored above
    // but leaves the kind as it was.
    if (id > 0 && dim >= 1 && dim <= 3) sidekind[s] = kKindOfDimension[dim];
}

// Unlike for sides, the caller supplies the kind; again it is written just for a positive id.
void CoreMesh::set_leg_bdid(int c, int k, int kind, int id) {
    if (!validlegs) return;
    int l = legix(c, k);
    if (l < 1) return;
    lbdid[l] = id;
    if (id > 0) legkind[l] = static_cast<uint8_t>(kind);
}

void CoreMesh::add_legcell(int l, int c) {
    if (c <= 0) return;
    // The range is checked before legcells is indexed, and the offending numbers are logged before
    // the error is raised.
    if (l < 1 || l > nlegs) {
        TRACE_OWNED("CoreMesh::add_legcell", thread);
        mesh_messages::write_log(trace_scope_.context(), format_text("ADD_LEGCELL LEG %d CELL %d\n", l, c));
        exec_error("BAD LEGCELL");
    }
    legcells[l].set_name("legcells");
    // Keeps a cell from being listed twice when several of its parts register the same leg.
    legcells[l].find_or_push(c);
}

void CoreMesh::remove_legcell(int l, int c) { legcells[l].remove_value(c); }

void CoreMesh::fix_legcell(int l, int old, int replacement) {
    LVector& cells = legcells[l];
    // A replacement of 0 means removal, so no zero entry is left in the list. Otherwise the cell
    // is overwritten in its place, and an absent old cell changes nothing.
    if (replacement == 0) {
        cells.remove_swap(old);
        return;
    }
    if (int at = cells.find(old)) cells[at] = replacement;
}

// ---- neighbours ----

void CoreMesh::set_nabors(int c, int a, int b, int d, int e) {
    const int values[4] = {a, b, d, e};
    // Values of 0 or below leave their slot untouched, so a caller can update some neighbours and
    // pass 0 for the rest. To store a boundary 0 use set_all_nabors.
    for (int k = 1; k <= 4 && k <= nabor.columns(); ++k)
        if (values[k - 1] > 0) nabor(c, k) = values[k - 1];
}

// Writes zeros too, unlike set_nabors, so each slot of the current dimension is overwritten.
void CoreMesh::set_all_nabors(int c, int a, int b, int d, int e) {
    nabor(c, 1) = a;
    nabor(c, 2) = b;
    if (dim > 1) nabor(c, 3) = d;
    if (dim > 2) nabor(c, 4) = e;
}

// A negative c addresses cell -c with the signs of the entries flipped as well: c = -5, old = 8,
// replacement = 9 looks for -8 in the row of cell 5 and writes -9. The first match is replaced and
// a miss is silent; patch_nabor is the strict variant.
void CoreMesh::replace_nabor(int c, int old, int replacement) {
    if (c == 0) return;
    int cell = c > 0 ? c : -c;
    int from = c > 0 ? old : -old;
    int to = c > 0 ? replacement : -replacement;
    for (int k = 1; k <= nabor.columns(); ++k)
        if (nabor(cell, k) == from) {
            nabor(cell, k) = to;
            return;
        }
}

void CoreMesh::patch_nabor(int c, int old, int replacement) {
    // Cell 0 is the domain boundary: swaps beside the boundary pass it as a neighbour.
    if (c == 0) return;
    int cell = c > 0 ? c : -c;
    int from = c > 0 ? old : -old;
    for (int k = 1; k <= nabor.columns(); ++k)
        if (nabor(cell, k) == from) {
            nabor(cell, k) = c > 0 ? replacement : -replacement;
            return;
        }
    // A neighbour that should be linked but is not means the links are inconsistent, so the row is
    // logged before the error is raised.
    dbfix(c, old, replacement);
    exec_error("BAD NEIGHBOR PATCH");
}

void CoreMesh::dbfix(int c, int old, int replacement) {
    TRACE_OWNED("CoreMesh::dbfix", thread);
    int cell = c > 0 ? c : -c;
    // Prints c with its sign as passed, while the row shown is that of the unsigned cell.
    std::string text = format_text("FIX_NABOR cell %d  from %d to %d was(%d", c, old, replacement, nabor(cell, 1));
    for (int k = 2; k <= nabor.columns(); ++k) text += format_text(",%d", nabor(cell, k));
    text += ")\n";
    mesh_messages::write_log(trace_scope_.context(), text);
}

// Passing b = 0 finds the first slot without a neighbour, that is, a boundary side.
int CoreMesh::nabor_slot(int c, int b) const {
    if (c <= 0) return 0;
    for (int k = 1; k <= nabor.columns(); ++k)
        if (nabor(c, k) == b) return k;
    return 0;
}

// Relies on neighbour k lying across side k, so one slot number serves both tables. The row test
// covers cells that have no row in the side table, for which the answer is 0.
int CoreMesh::nabor_side(int c, int b) const {
    int k = nabor_slot(c, b);
    return k > 0 && c <= sidix.rows() ? sidix(c, k) : 0;
}

// ---- vertices and legs of cells ----

int CoreMesh::node_slot(int c, int n) const {
    if (c <= 0) return 0;
    for (int k = 1; k <= nodix.columns(); ++k)
        if (nodix(c, k) == n) return k;
    return 0;
}

int CoreMesh::side_slot(int c, int s) const {
    if (c <= 0) return 0;
    for (int k = 1; k <= sidix.columns(); ++k)
        if (sidix(c, k) == s) return k;
    return 0;
}

// Changes the cell's row alone; the node cell lists of the old and new node have to be updated
// separately, or the two structures disagree. Returns the slot so that the caller can go on with
// the opposite side.
int CoreMesh::replace_cell_node(int c, int old, int replacement) {
    int k = node_slot(c, old);
    if (k > 0) nodix(c, k) = replacement;
    return k;
}

int CoreMesh::replace_cell_leg(int c, int old, int replacement) {
    int k = leg_slot(c, old);
    if (k > 0) legix(c, k) = replacement;
    return k;
}

void CoreMesh::set_cell_nodes2(int c, int p, int q) { set_cell_nodes4(c, p, q, 0, 0); }
void CoreMesh::set_cell_nodes3(int c, int p, int q, int r) { set_cell_nodes4(c, p, q, r, 0); }

// Nodes of 0 or below keep what the slot held, which is how the two- and three-node forms pass
// their unused places. The node cell lists are not touched, unlike in the new_cell constructors.
void CoreMesh::set_cell_nodes4(int c, int p, int q, int r, int t) {
    const int nodes[4] = {p, q, r, t};
    for (int k = 1; k <= 4 && k <= nodix.columns(); ++k)
        if (nodes[k - 1] > 0) nodix(c, k) = nodes[k - 1];
}

int CoreMesh::leg_slot(int c, int l) const {
    if (c <= 0) return 0;
    for (int k = 1; k <= 6; ++k)
        if (legix(c, k) == l) return k;
    return 0;
}

// ---- node cell lists ----

void CoreMesh::new_nodecell(int n, int c) {
    if (c <= 0) return;
    if (n < 1 || n > nnodes) {
        TRACE_OWNED("CoreMesh::new_nodecell", thread);
        mesh_messages::write_log(trace_scope_.context(), format_text("NEW_NODECELL NODE %d CELL %d\n", n, c));
        exec_error("BAD NODECELL");
    }
    LVector& cells = nodecells[n];
    cells.set_name("nodecells");
    cells.find_or_push(c);
    // Going over the limit does not refuse the cell; it just records the node, and a later crowded
    // node overwrites an earlier one.
    if (cells.length() > nodecell_limit) crowded_node = n;
}

void CoreMesh::new_nodecells(int n, std::initializer_list<int> cells) {
    for (int c : cells) new_nodecell(n, c);
}

void CoreMesh::remove_nodecell(int n, int c) { nodecells[n].remove_value(c); }

// Replaces the entry in its place, so the order of the list is kept. Unlike remove_nodecell, it
// demands that the old cell is present and treats a miss as an error.
void CoreMesh::patch_nodecell(int n, int old, int replacement) {
    LVector& cells = nodecells[n];
    if (int at = cells.find(old)) {
        cells[at] = replacement;
        return;
    }
    pause_quit("Bad Nodecell Patch", 0);
}

void CoreMesh::get_nodecells(LVector& list, int n) const { list.assign(nodecells[n]); }
void CoreMesh::set_nodecells(int n, const LVector& list) { nodecells[n].assign(list); }
// Adds to the list, where get_nodecells replaces it; collapse_edge2 forms the union of two nodes'
// cells with two such calls.
void CoreMesh::merge_nodecells(LVector& list, int n) const { list.merge_nonzero(nodecells[n]); }

// ---- common cells ----

int CoreMesh::first_common_cell(int a, int b) const {
    if (a == 0 || b == 0) return 0;
    const LVector& from = nodecells[a];
    const LVector& other = nodecells[b];
    // The order of a's list decides, so swapping the arguments may give another cell: with lists
    // (4, 7, 9) for a and (9, 7) for b the result is 7, and with a and b exchanged it is 9.
    for (int i = 1; i <= from.length(); ++i)
        if (other.find(from[i])) return from[i];
    return 0;
}

int CoreMesh::common_cell(int a, int b) const { return first_common_cell(a, b); }

// Searches a's list from the end. For an edge with two cells, this and first_common_cell with the
// same arguments give one each; if they agree, and the list holds no repeats, the nodes share a
// single cell.
int CoreMesh::last_common_cell(int a, int b) const {
    if (a == 0 || b == 0) return 0;
    const LVector& from = nodecells[a];
    const LVector& other = nodecells[b];
    for (int i = from.length(); i >= 1; --i)
        for (int j = other.length(); j >= 1; --j)
            if (other[j] == from[i]) return from[i];
    return 0;
}

int CoreMesh::common_cell3(int a, int b, int c) const {
    if (a == 0 || b == 0 || c == 0) return 0;
    const LVector& from = nodecells[a];
    for (int i = 1; i <= from.length(); ++i)
        if (nodecells[b].find(from[i]) && nodecells[c].find(from[i])) return from[i];
    return 0;
}

int CoreMesh::last_common_cell3(int a, int b, int c) const {
    if (a == 0 || b == 0 || c == 0) return 0;
    const LVector& from = nodecells[a];
    const LVector& second = nodecells[b];
    const LVector& third = nodecells[c];
    for (int i = from.length(); i >= 1; --i)
        for (int j = second.length(); j >= 1; --j) {
            if (second[j] != from[i]) continue;
            for (int k = third.length(); k >= 1; --k)
                if (third[k] == from[i]) return from[i];
        }
    return 0;
}

// Collects the shared cells in the order of a's list and returns their number. The list is emptied
// before the node's cells are read, so it must not be the node's own list.
int CoreMesh::edge_cells(LVector& list, int a, int b) const {
    list.resize(0);
    if (a == 0 || b == 0) return 0;
    const LVector& from = nodecells[a];
    for (int i = 1; i <= from.length(); ++i)
        if (nodecells[b].find(from[i])) list.find_or_push(from[i]);
    return list.length();
}

int CoreMesh::face_cells(LVector& list, int a, int b, int c) const {
    list.resize(0);
    if (a == 0 || b == 0 || c == 0) return 0;
    const LVector& from = nodecells[a];
    for (int i = 1; i <= from.length(); ++i)
        if (nodecells[b].find(from[i]) && nodecells[c].find(from[i])) list.find_or_push(from[i]);
    return list.length();
}

// ---- local sides, faces and legs by node numbers ----

int CoreMesh::local_side2(int c, int p, int q) const {
    if (c <= 0) return 0;
    // The match is directed: the side counts if the cell runs it from p to q, and the reversed
    // pair gives 0. Use local_side2_either when the direction is unknown.
    for (int k = 1; k <= 3; ++k)
        if (nodix(c, ln::kTriangleSide[k][0]) == p && nodix(c, ln::kTriangleSide[k][1]) == q) return k;
    return 0;
}

int CoreMesh::local_side2_either(int c, int p, int q) const {
    int k = local_side2(c, p, q);
    return k ? k : local_side2(c, q, p);
}

int CoreMesh::find_side2(int c, int p, int q) const {
    int k = local_side2(c, p, q);
    return k ? sidix(c, k) : 0;
}

int CoreMesh::local_face3(int c, int a, int b, int d) const {
    if (c <= 0) return 0;
    for (int k = 1; k <= 4; ++k) {
        int x = nodix(c, ln::kTetFace[k][0]);
        int y = nodix(c, ln::kTetFace[k][1]);
        int z = nodix(c, ln::kTetFace[k][2]);
        // The three tests are the rotations of one orientation: a face stored as (1, 2, 3) matches
        // (2, 3, 1) and (3, 1, 2), but not (1, 3, 2).
        if ((x == a && y == b && z == d) || (y == a && z == b && x == d) || (z == a && x == b && y == d)) return k;
    }
    return 0;
}

// Exchanging the last two nodes reverses the orientation, so the two calls together cover all six
// orders.
int CoreMesh::local_face3_either(int c, int a, int b, int d) const {
    int k = local_face3(c, a, b, d);
    return k ? k : local_face3(c, a, d, b);
}

int CoreMesh::find_face3(int c, int a, int b, int d) const {
    int k = local_face3(c, a, b, d);
    return k ? sidix(c, k) : 0;
}

// Prefers the first cell of the side and falls back on the second. The vertices come in the order
// of the returned cell; when the result is 0, p and q are left unset.
int CoreMesh::side_cell_local(int s, int& p, int& q) const {
    int c = sidecells(s, 1) > 0 ? sidecells(s, 1) : sidecells(s, 2);
    if (c <= 0) return 0;
    for (int k = 1; k <= 3; ++k)
        if (sidix(c, k) == s) {
            cell_side_vertices(p, q, c, k);
            return c;
        }
    return 0;
}

// The answer is the side opposite the unmatched vertex: P near vertex 1 and Q near vertex 2 give
// side 3. P and Q may come in either direction.
int CoreMesh::match_side_points(int c, const DPoint3& P, const DPoint3& Q, double tol) const {
    auto near = [&](int k, const DPoint3& point) { return point_math::distance(pos[nodix(c, k)], point) < tol; };
    // The first vertex near P settles the search, with no later vertex tried for P, so tol must
    // stay well below the side lengths.
    if (near(1, P)) return near(2, Q) ? 3 : near(3, Q) ? 2 : 0;
    if (near(2, P)) return near(1, Q) ? 3 : near(3, Q) ? 1 : 0;
    if (near(3, P)) return near(1, Q) ? 2 : near(2, Q) ? 1 : 0;
    return 0;
}

// ---- vertex and leg look-ups ----

void CoreMesh::cell_side_vertices(int& p, int& q, int c, int k) const {
    p = nodix(c, ln::kTriangleSide[k][0]);
    q = nodix(c, ln::kTriangleSide[k][1]);
}

double CoreMesh::side_length(int c, int k) const {
    int p, q;
    cell_side_vertices(p, q, c, k);
    return point_math::distance(pos[p], pos[q]);
}

void CoreMesh::cell_face_vertices(int& a, int& b, int& d, int c, int k) const {
    a = nodix(c, ln::kTetFace[k][0]);
    b = nodix(c, ln::kTetFace[k][1]);
    d = nodix(c, ln::kTetFace[k][2]);
}

void CoreMesh::side_nodes(LVector& list, int c, int k) const {
    list.set_name("snodes");
    // Outside 2D and 3D the list is renamed but keeps its entries, whereas face_legs empties its
    // list for every dimension.
    if (dim == 2) {
        int p, q;
        cell_side_vertices(p, q, c, k);
        list.resize(0);
        list.push2(p, q);
    } else if (dim == 3) {
        int a, b, d;
        cell_face_vertices(a, b, d, c, k);
        list.resize(0);
        list.push3(a, b, d);
    }
}

void CoreMesh::cell_leg_vertices(int& p, int& q, int c, int k) const {
    p = nodix(c, ln::kTetLeg[k][0]);
    q = nodix(c, ln::kTetLeg[k][1]);
}

double CoreMesh::leg_length(int c, int k) const {
    int p, q;
    cell_leg_vertices(p, q, c, k);
    return point_math::distance(pos[p], pos[q]);
}

void CoreMesh::cell_face_legs(int& l1, int& l2, int& l3, int c, int k) const {
    l1 = legix(c, ln::kFaceLegs[k][0]);
    l2 = legix(c, ln::kFaceLegs[k][1]);
    l3 = legix(c, ln::kFaceLegs[k][2]);
}

void CoreMesh::face_legs(LVector& list, int c, int k) const {
    list.set_name("slegs");
    list.resize(0);
    if (dim != 3) return;
    int l1, l2, l3;
    cell_face_legs(l1, l2, l3, c, k);
    list.push3(l1, l2, l3);
}

// Only the first cell of the side is consulted. Without one, or if that cell does not list the
// side, p and q keep their old values, so callers should initialise them.
void CoreMesh::side_vertices(int& p, int& q, int s) const {
    int c = sidecells(s, 1);
    if (c <= 0) return;
    for (int k = 3; k >= 1; --k)
        if (sidix(c, k) == s) {
            cell_side_vertices(p, q, c, k);
            return;
        }
}

// Any cell around the leg knows its end nodes, so the first one is enough. A leg without cells
// leaves p and q unchanged.
void CoreMesh::leg_vertices(int& p, int& q, int l) const {
    if (legcells[l].length() == 0) return;
    int c = legcells[l][1];
    int found = 0;
    for (int k = 1; k <= 6; ++k)
        if (legix(c, k) == l) found = k;
    if (found) cell_leg_vertices(p, q, c, found);
}

// Builds a bit set of the side and what lies on it: vertices 1 to 4 use bits 0 to 3, sides 1 to 4
// bits 4 to 7, and legs 1 to 6 bits 8 to 13. In 2D, side 3 on vertices 1 and 2 gives 64 + 1 + 2 =
// 67. In 1D a side is itself a vertex, so one vertex bit is the whole mask.
int CoreMesh::side_entity_mask(int k) const {
    auto vertex = [](int v) { return 1 << (v - 1); };
    switch (dim) {
        case 1: return 1 << (k - 1);
        case 2: return 1 << (k + 3) | vertex(ln::kTriangleSide[k][0]) | vertex(ln::kTriangleSide[k][1]);
        case 3: {
            int mask = 1 << (k + 3);
            for (int i = 0; i < 3; ++i) mask |= vertex(ln::kTetFace[k][i]) | 1 << (7 + ln::kFaceLegs[k][i]);
            return mask;
        }
        default: return 0;
    }
}

// Uses the bit layout of side_entity_mask, so the masks can be combined: leg 2 on vertices 1 and 3
// would give 1 + 4 + 512 = 517.
int CoreMesh::leg_entity_mask(int k) const {
    return 1 << (ln::kTetLeg[k][0] - 1) | 1 << (ln::kTetLeg[k][1] - 1) | 1 << (7 + k);
}

// ---- cell constructors on given vertices ----

int CoreMesh::new_cell1d(int p, int q, int region) {
    // The cell number must exist before the nodes can list it. Both directions, cell to node and
    // node to cell, are set here; neighbours are left to the caller.
    int c = new_cell(region);
    nodix(c, 1) = p;
    nodix(c, 2) = q;
    new_nodecell(p, c);
    new_nodecell(q, c);
    return c;
}

int CoreMesh::new_cell2d(int p, int q, int r, int region) {
    int c = new_cell(region);
    nodix(c, 1) = p;
    nodix(c, 2) = q;
    nodix(c, 3) = r;
    for (int n : {p, q, r}) new_nodecell(n, c);
    // The vertex positions must be final by now, since the area is added once and does not follow
    // later moves.
    total_measure += pos[p].triangle_area_xy(pos[q], pos[r]);
    return c;
}

int CoreMesh::new_cell3d(int p, int q, int r, int t, int region) {
    int c = new_cell(region);
    nodix(c, 1) = p;
    nodix(c, 2) = q;
    nodix(c, 3) = r;
    nodix(c, 4) = t;
    for (int n : {p, q, r, t}) new_nodecell(n, c);
    // the signed volume ((t - p) . ((q - p) x (r - p))) / 6
    using namespace point_math;
    const DPoint3& a = pos[p];
    // The sign follows the vertex order. For p at the origin and q, r, t one unit along x, y, z
    // the cross product is (0, 0, 1) and the volume 1/6; exchanging q and r gives -1/6 and lowers
    // the total.
    total_measure += dot(sub(pos[t], a), cross(sub(pos[q], a), sub(pos[r], a))) / 6;
    return c;
}

// ---- neighbourhoods ----

void CoreMesh::node_nabors(LVector& list, int n) const {
    list.resize(0);
    const LVector& cells = nodecells[n];
    for (int i = 1; i <= cells.length(); ++i) {
        int c = cells[i];
        if (dim == 2) {
            int k = node_slot(c, n);
            if (k == 0) continue;
            // The rotation table supplies the two vertices other than n, starting from the slot of
            // n. Neighbouring cells share vertices, so find_or_push keeps each one once.
            list.find_or_push(nodix(c, ln::kTriangleRotation[k][2]));
            list.find_or_push(nodix(c, ln::kTriangleRotation[k][3]));
            continue;
        }
        for (int k = 1; k <= nodix.columns(); ++k)
            if (nodix(c, k) != n) list.find_or_push(nodix(c, k));
    }
}

void CoreMesh::side_ring(LVector& list, int n, const LVector* nodes) const {
    LVector around;
    // A null pointer means the neighbours are worked out here, into a local list that lives as
    // long as the function. A list passed in must not be the output list, which is emptied before
    // the loop reads it.
    if (!nodes) {
        node_nabors(around, n);
        nodes = &around;
    }
    list.resize(0);
    for (int i = 1; i <= nodes->length(); ++i) {
        int m = (*nodes)[i];
        int c = n == 0 ? 0 : common_cell(n, m);
        if (c <= 0) continue;
        // common_cell returns just one of the cells at the edge, and that cell may run the side
        // either way, so both directions are tried.
        int s = find_side2(c, n, m);
        if (s == 0) s = find_side2(c, m, n);
        if (s != 0) list.push(s);
    }
}

void CoreMesh::node_sides(LVector& list, int n) const {
    list.resize(0);
    const LVector& cells = nodecells[n];
    for (int i = 1; i <= cells.length(); ++i) {
        int c = cells[i];
        int opposite = node_slot(c, n);
        for (int k = 1; k <= 3; ++k)
            if (k != opposite) list.find_or_push(sidix(c, k));
    }
}

// Finds another edge side at the node with the given boundary id. With the side just walked as
// exclude, it yields the next one along that boundary. The list is working space and ends up
// holding all sides at the node.
int CoreMesh::edge_nabor_side(int n, int id, LVector& list, int exclude) const {
    node_sides(list, n);
    for (int i = 1; i <= list.length(); ++i) {
        int s = list[i];
        if (s != exclude && sidekind[s] == NodeKind::Edge && sbdid[s] == id) return s;
    }
    return 0;
}

void CoreMesh::node_shell_faces(LVector& faces, LVector& slots, int n) const {
    faces.resize(0);
    slots.resize(0);
    if (dim != 3) return;
    const LVector& cells = nodecells[n];
    for (int i = 1; i <= cells.length(); ++i) {
        int c = cells[i];
        int k = node_slot(c, n);
        if (k == 0) continue;
        slots.find_or_push(k);
        // Face k of a tetrahedron lies opposite vertex k, so this is the one face of the cell that
        // does not touch n; together these faces enclose the node.
        faces.find_or_push(sidix(c, k));
    }
}

void CoreMesh::bounding_box() {
    bbox.reset();
    // Dead nodes keep their numbers, so they must be skipped or their old positions would stretch
    // the box.
    for (int n = 1; n <= nnodes; ++n)
        if (nodeflags[n] & NodeFlag::LIVE) bbox.add_point(pos[n]);
}

// ---- edge collapse ----

// The neighbours of a dying cell across its two other sides become each other's.
void CoreMesh::kill_dying_cell(int cell, int slot) {
    // The slot is that of the side shared with the other dying cell. A slot of 0 skips the
    // relinking, but the cell is still marked dead.
    if (slot != 0) {
        int u = ln::kTriangleRotation[slot][2];
        int v = ln::kTriangleRotation[slot][3];
        int x = nabor(cell, u);
        int y = nabor(cell, v);
        // A boundary 0 is passed on as well: if x is 8 and y is 0, cell 8 gets 0 in place of the
        // dying cell and its side becomes a boundary side.
        if (x > 0) replace_nabor(x, cell, y);
        if (y > 0) replace_nabor(y, cell, x);
    }
    // Just the flag is cleared; the rows of the cell keep their old contents, so loops over cells
    // must test LIVE.
    cellflags[cell] &= static_cast<uint16_t>(~CellFlag::LIVE);
}

void CoreMesh::collapse_edge2(int keep, int gone, int a, int b, LVector& cells) {
    TRACE_OWNED("CoreMesh::collapse_edge2", thread);
    // Finds the side each dying cell shares with the other; kill_dying_cell joins the neighbours
    // across the remaining two.
    int ka = nabor_slot(a, b);
    int kb = nabor_slot(b, a);
    // A list given by the caller is taken as it stands. It must hold all cells of both keep and
    // gone, because it becomes the cell list of keep below.
    if (cells.length() == 0) {
        merge_nodecells(cells, keep);
        merge_nodecells(cells, gone);
    }
    // The dying cells leave the list before the loop, so their nodes are not rewritten and they
    // never enter the cell list of keep.
    cells.remove_value(a);
    cells.remove_value(b);
    for (int i = 1; i <= cells.length(); ++i) {
        int e = cells[i];
        for (int j = 1; j <= 3; ++j) {
            int v = nodix(e, j);
            // Surviving cells take keep in place of gone. Their other vertices drop the dying
            // cells from their lists.
            if (v == gone) {
                nodix(e, j) = keep;
                continue;
            }
            if (a > 0) remove_nodecell(v, a);
            if (b > 0) remove_nodecell(v, b);
        }
    }
    // Replaces the whole list of keep, which now also holds the cells taken over from gone.
    set_nodecells(keep, cells);
    if (a > 0) kill_dying_cell(a, ka);
    if (b > 0) kill_dying_cell(b, kb);
    // Comes last, when no surviving cell in the list refers to the node any more.
    delete_node(gone);
}

// ---- debug printers ----

void CoreMesh::print_cell_nodes(FILE* file, const char* title, int c) const {
    std::fprintf(file, "  %s ", title ? title : "");
    for (int k = 1; k <= nodix.columns(); ++k) std::fprintf(file, "%6d", nodix(c, k));
    std::fputc('\n', file);
}

void CoreMesh::print_nodecells(FILE* file, int n) const {
    std::fputs(" NODECELLS:", file);
    const LVector& cells = nodecells[n];
    for (int i = 1; i <= cells.length(); ++i) std::fprintf(file, "%6d", cells[i]);
    std::fputc('\n', file);
}

// Reads exactly four node numbers, so the array must be filled to that length even for smaller
// entities.
void CoreMesh::print_pair_record(FILE* file, const char* title, const int nodes[4], int cell1, int local1, int cell2,
                                 int local2, double area) {
    std::fprintf(file, "%s (%d,%d,%d,%d) (%d,%d) (%d,%d) A=%g\n", title ? title : "", nodes[0], nodes[1], nodes[2],
                 nodes[3], cell1, local1, cell2, local2, area);
}
