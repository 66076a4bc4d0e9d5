// The face and leg records that let a group of tetrahedra be replaced by new ones
// filling the same volume: the group's faces (with their sides, boundary tags and
// outer neighbours) and legs are saved by their node numbers, and each new cell finds
// its faces and legs among them again. A face saved from an old cell lists its nodes
// in that cell's outward order, so a new cell on the same side sees the same cyclic
// order and the cell beyond sees it reversed. Also here: the star split of a
// tetrahedron at an inner node, the ring of nodes around a leg, and the linking of
// cells whose free faces match.
#include <algorithm>
#include <utility>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/core_mesh.h"
#include "geometry/mesh/local_numbering.h"

namespace ln = local_numbering;

namespace {

constexpr int kFaceColumns = 6;
constexpr int kLegColumns = 4;

bool same_rotation(int a, int b, int c, int x, int y, int z) {
    return (a == x && b == y && c == z) || (a == y && b == z && c == x) || (a == z && b == x && c == y);
}

// One more row of a save list, doubling its room when it is full. The row limit counts
// one row beyond the storage, so the rows that fit are one fewer; asking Resize for the
// row limit itself would grow the storage by a row on every call.
int append_row(LMatrix& list, int columns) {
    const int row = list.rows() + 1;
    const int room = list.columns() == columns ? std::max(list.row_limit() - 1, 0) : 0;
    if (row > room) list.Resize(list.rows(), columns, room > 0 ? 2 * room : 8);
    list.Resize(row, columns, row);
    return row;
}

void reset_list(LMatrix& list, const char* name, int columns, int rows) {
    list.set_name(name);
    list.Resize(0, columns, rows > 0 ? rows : 1);
}

}  // namespace

// ---- saved faces and legs ----

int CoreMesh::find_saved_face(int a, int b, int c) const {
    for (int i = 1; i <= sbdidsave.rows(); ++i)
        if (same_rotation(sbdidsave(i, 1), sbdidsave(i, 2), sbdidsave(i, 3), a, b, c)) return i;
    return 0;
}

int CoreMesh::find_saved_leg(int a, int b) const {
    for (int i = 1; i <= lbdidsave.rows(); ++i) {
        int p = lbdidsave(i, 1), q = lbdidsave(i, 2);
        if ((p == a && q == b) || (p == b && q == a)) return i;
    }
    return 0;
}

int CoreMesh::save_side_bdid(int a, int b, int c, int side, int neighbour, int flag) {
    if (find_saved_face(a, b, c)) return 0;
    int row = append_row(sbdidsave, kFaceColumns);
    const int values[kFaceColumns] = {a, b, c, side, neighbour, flag};
    for (int k = 0; k < kFaceColumns; ++k) sbdidsave(row, k + 1) = values[k];
    return row;
}

int CoreMesh::save_leg_bdid(int a, int b, int leg, int flag) {
    if (find_saved_leg(a, b)) return 0;
    int row = append_row(lbdidsave, kLegColumns);
    const int values[kLegColumns] = {a, b, leg, flag};
    for (int k = 0; k < kLegColumns; ++k) lbdidsave(row, k + 1) = values[k];
    return row;
}

void CoreMesh::save_side_bdids(int c, int k) {
    int x, y, z;
    cell_face_vertices(x, y, z, c, k);
    save_side_bdid(x, y, z, validsides ? sidix(c, k) : 0, nabor(c, k), 0);
    if (!validlegs) return;
    for (int l : ln::kFaceLegs[k]) {
        int p, q;
        cell_leg_vertices(p, q, c, l);
        save_leg_bdid(p, q, legix(c, l), 0);
    }
}

void CoreMesh::save_cell_side_bdids(const LVector& cells) {
    reset_list(sbdidsave, "sbdidsave", kFaceColumns, 4 * cells.length());
    for (int c : cells) {
        if (c <= 0) continue;
        for (int k = 1; k <= 4; ++k) {
            int h = nabor(c, k);
            if (h > 0 && cells.find(h)) continue;
            int x, y, z;
            cell_face_vertices(x, y, z, c, k);
            int row = append_row(sbdidsave, kFaceColumns);
            const int values[kFaceColumns] = {x, y, z, has_sbdid_tags ? sbdid_tags(c, k) : 0, h, 0};
            for (int j = 0; j < kFaceColumns; ++j) sbdidsave(row, j + 1) = values[j];
        }
    }
}

int CoreMesh::save_cells_bdids(const LVector& cells) {
    reset_list(sbdidsave, "sbdidsave", kFaceColumns, 4 * cells.length());
    if (!has_sbdid_tags) reset_list(lbdidsave, "lbdidsave", kLegColumns, 6 * cells.length());
    int i = 1;
    for (; i <= cells.length(); ++i) {
        int c = cells[i];
        if (c <= 0) continue;
        for (int k = 1; k <= 4; ++k) {
            int x, y, z;
            cell_face_vertices(x, y, z, c, k);
            save_side_bdid(x, y, z, validsides ? sidix(c, k) : 0, nabor(c, k), 0);
        }
        if (!validlegs) continue;
        for (int l = 1; l <= 6; ++l) {
            int p, q;
            cell_leg_vertices(p, q, c, l);
            save_leg_bdid(p, q, legix(c, l), 0);
        }
    }
    return i;
}

// The cell beyond a saved face holds it in the opposite cyclic order; its face there
// now leads to c.
void CoreMesh::link_back(int c, int neighbour, int x, int y, int z) {
    if (neighbour <= 0) return;
    int back = local_face3(neighbour, x, z, y);
    if (back == 0) {
        trapnabor(c, neighbour, nullptr);
        return;
    }
    nabor(neighbour, back) = c;
}

void CoreMesh::relink_saved_faces(const LVector& cells) {
    for (int c : cells) {
        if (c <= 0) continue;
        for (int k = 1; k <= 4; ++k) {
            if (has_sbdid_tags) sbdid_tags(c, k) = 0;
            int x, y, z;
            cell_face_vertices(x, y, z, c, k);
            int row = find_saved_face(x, y, z);
            if (row == 0) continue;
            if (has_sbdid_tags) sbdid_tags(c, k) = static_cast<int16_t>(sbdidsave(row, 4));
            nabor(c, k) = sbdidsave(row, 5);
            link_back(c, sbdidsave(row, 5), x, y, z);
        }
    }
}

void CoreMesh::relink_cells3(const LVector& cells, LVector* flags) {
    for (int i = 1; i <= cells.length(); ++i) {
        int a = cells[i];
        if (a <= 0) continue;
        for (int j = 1; j <= 4; ++j) {
            int x, y, z;
            cell_face_vertices(x, y, z, a, j);
            int row = find_saved_face(x, y, z);
            if (row == 0) continue;
            int side = sbdidsave(row, 4);
            int neighbour = sbdidsave(row, 5);
            if (validsides) {
                sidix(a, j) = side;
                if (side > 0) {
                    if (sideflags[side] & SideFlag::WARPED) cellflags[a] |= CellFlag::WARPED;
                    set_sidecell(side, a, neighbour);
                }
            }
            nabor(a, j) = neighbour;
            if (sbdidsave(row, 6) && flags) (*flags)[i] |= 1 << (j + 3);
            link_back(a, neighbour, x, y, z);
        }
        if (!validlegs) continue;
        for (int k = 1; k <= 6; ++k) {
            int p, q;
            cell_leg_vertices(p, q, a, k);
            int row = find_saved_leg(p, q);
            if (row == 0) continue;
            int leg = lbdidsave(row, 3);
            legix(a, k) = leg;
            if (leg > 0) {
                add_legcell(leg, a);
                if (legflags[leg] & LegFlag::WARPED) cellflags[a] |= CellFlag::WARPED;
            }
            if (lbdidsave(row, 4) && flags) (*flags)[i] |= 1 << (k + 7);
        }
    }
}

// ---- the star split of a tetrahedron ----

void CompMesh::split_at_node3(int T, int m) {
    TRACE_OWNED("CompMesh::split_at_node3", thread);
    const int x = nodix(T, 1), y = nodix(T, 2), z = nodix(T, 3), w = nodix(T, 4);
    const int outer[5] = {0, nabor(T, 1), nabor(T, 2), nabor(T, 3), nabor(T, 4)};
    const int L = new_cell(cellreg[T]);
    const int O = new_cell(cellreg[T]);
    const int R = new_cell(cellreg[T]);
    cellmat[L] = cellmat[O] = cellmat[R] = cellmat[T];
    set_cell_nodes4(L, y, w, z, m);
    set_cell_nodes4(O, z, w, x, m);
    set_cell_nodes4(R, x, w, y, m);
    set_cell_nodes4(T, x, y, z, m);
    patch_nabor(outer[1], T, L);
    patch_nabor(outer[2], T, O);
    patch_nabor(outer[3], T, R);
    set_all_nabors(L, O, T, R, outer[1]);
    set_all_nabors(O, R, T, L, outer[2]);
    set_all_nabors(R, L, T, O, outer[3]);
    set_all_nabors(T, L, O, R, outer[4]);
    remove_nodecell(w, T);
    new_nodecells(w, {L, O, R});
    new_nodecells(x, {O, R});
    new_nodecells(y, {R, L});
    new_nodecells(z, {L, O});
    new_nodecells(m, {L, O, R, T});
}

// ---- rings around a leg ----

void CompMesh::leg_node_ring(LVector& ring, int A, int B, const LVector& cells, const LVector& legs) {
    ring.resize(0);
    if (cells.length() == 0) return;
    // The two vertices off the leg in the order the ring of the leg's cells runs: a
    // cell read with A first passes to the next cell across its face opposite the
    // fourth vertex, so the ring runs from the fourth vertex to the third.
    auto off_leg = [&](int c, int local, int& u, int& v) {
        const ln::TetRotation& turn = ln::kTetRotations.of[ln::kTetLeg[local][0]][ln::kTetLeg[local][1]];
        int first = nodix(c, turn.nodes[1]);
        if (first != A && first != B) exec_error("Bad Node Ring");
        u = nodix(c, turn.nodes[4]);
        v = nodix(c, turn.nodes[3]);
        if (first == B) std::swap(u, v);
    };
    int u, v;
    off_leg(cells[1], legs[1], u, v);
    ring.push(u);
    ring.push(v);
    for (int i = 2; i <= cells.length(); ++i) {
        off_leg(cells[i], legs[i], u, v);
        int tail = ring[ring.length()];
        if (u == tail)
            ring.find_or_push(v);
        else if (v == tail)
            ring.find_or_push(u);
        else
            exec_error("Broken Node Ring!");
    }
}

void CompMesh::ring_face_pairs(LVector& pairs, const LVector& ring) {
    pairs.resize(0);
    const int n = ring.length();
    for (int j = 1; j <= n; ++j)
        for (int k = j + 2; k <= n; ++k) {
            if (j == 1 && k == n) continue;
            if (shared_face(ring[j], ring[k]) > 0) pairs.push(j * 256 + k);
        }
}

void CompMesh::link_free_faces(const LVector& cells) {
    for (int i = 1; i <= cells.length(); ++i) {
        int a = cells[i];
        if (a <= 0) continue;
        for (int k = 1; k <= 4; ++k) {
            if (nabor(a, k) >= 1) continue;
            int x, y, z;
            cell_face_vertices(x, y, z, a, k);
            for (int j = i + 1; j <= cells.length(); ++j) {
                int b = cells[j];
                if (b <= 0) continue;
                int l = local_face3(b, x, z, y);
                if (l == 0 || nabor(b, l) >= 1) continue;
                nabor(a, k) = b;
                nabor(b, l) = a;
                break;
            }
        }
    }
}
