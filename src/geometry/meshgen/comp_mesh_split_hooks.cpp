// The split hooks of the computational mesh in one and two dimensions. Before a split
// the old cells are loaded with their values into the mesh's element list; after it
// the dofs that the split made or changed are recomputed from the old field through
// interpolate_split, which turns the sampled values into hierarchical coefficients, so
// that a split never changes the field. The new cells share the parent's estimate,
// carry SPLITTED and get the splitnode record (child number * 16 + the local vertex of
// the new node) through which a later merge finds them. The share of the estimate is
// the mesh's own split_factor, which its refinement pass sets.
#include <initializer_list>

#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/comp_mesh.h"
#include "run/pde_data.h"
#include "solve/formulation/evaluator.h"

namespace {

constexpr int kInteriorBit = 0x4000;

constexpr int vertex_bit(int k) { return 1 << (k - 1); }
constexpr int side_bit(int s) { return 1 << (s + 3); }
constexpr uint16_t split_record(int child, int vertex) { return static_cast<uint16_t>(child * 16 + vertex); }

// The reconnection data of the cells an operation changed, with the run's evaluator
// for the spacing look-ups; without a run nothing reconnects.
void refresh_reconnect_data(CompMesh& mesh, std::initializer_list<int> cells) {
    PDEData* run = mesh.run();
    if (!run || !run->evaluator) return;
    for (int c : cells)
        if (c > 0) mesh.get_cell_reconnect_data_2d(c, *run->evaluator);
}

// Outer side s passed from cell old to cell now: across a periodic or contact link its
// partner's cell pair names the new cell, negated, as the neighbour entry across does.
void retie_partner(CompMesh& mesh, int s, int old, int now) {
    if (s > 0 && s <= mesh.sideimage.length() && mesh.sideimage[s] > 0)
        mesh.fix_sidecell(mesh.sideimage[s], -old, -now);
}

}  // namespace

void CompMesh::split_load_cell(int c) {
    if (!ucoflist.empty()) load_cell_element(c, elements);
}

void CompMesh::split_load_cells2(int a, int d) {
    if (ucoflist.empty()) return;
    if (d > 0)
        load_cell_pair(a, d, elements);
    else
        load_cell_element(a, elements);
}

// a = (E1, N) and b = (N, E2): the new node is vertex 2 of a.
void CompMesh::fix_split1(int a, int b) {
    if (!ucoflist.empty()) {
        klist.set_name("klist");
        flist.set_name("flist");
        klist.resize(0);
        flist.resize(0);
        klist.push2(a, b);
        flist.push2(vertex_bit(2) | kInteriorBit, kInteriorBit);
        interpolate_split(klist, flist, split_measures, elements, 1);
    }
    if (cellflags[a] & CellFlag::WARPED) cellflags[b] |= CellFlag::WARPED;
    double estimate = measure[a] * split_factor;
    for (int c : {a, b}) {
        measure[c] = estimate;
        cellflags[c] |= CellFlag::SPLITTED;
    }
    splitnode[a].push(split_record(1, 2));
    splitnode[b].push(split_record(2, 1));
}

// a = (A, P, N) and b = (A, N, Q) by a's rotation row, d = (D, N, P) and e = (D, Q, N)
// by d's: the new node is a's vertex ra[3], b's ra[2], d's rd[2] and e's rd[3].
double CompMesh::fix_split2(int a, const int* ra, int d, const int* rd, int e, int b) {
    TRACE_OWNED("CompRefine_2d::fix_split2", thread);
    bool has_values = !ucoflist.empty();
    if (has_values) {
        klist.set_name("klist");
        flist.set_name("flist");
        klist.resize(0);
        flist.resize(0);
        klist.push2(a, b);
        flist.push2(vertex_bit(ra[3]) | side_bit(ra[1]) | side_bit(ra[2]) | kInteriorBit,
                    side_bit(ra[1]) | kInteriorBit);
        if (d > 0) {
            klist.push2(d, e);
            flist.push2(side_bit(rd[3]) | kInteriorBit, kInteriorBit);
        }
        interpolate_split(klist, flist, split_measures, elements, 0);
    }
    // A split side with a partner across a periodic or contact boundary: its halves are
    // recorded for linking to the halves of the partner's split.
    if (validsides && sbdid[sidix(a, ra[1])] > 0 && nabor(a, ra[1]) < 0)
        bsplits.image[1].add_sides(a, ra[1], b, ra[1]);
    if (validsides && has_sideimages) {
        retie_partner(*this, sidix(b, ra[2]), a, b);
        if (d > 0) retie_partner(*this, sidix(e, rd[3]), d, e);
    }
    double estimate = measure[a] * split_factor;
    measure[a] = measure[b] = estimate;
    cellflags[a] |= CellFlag::SPLITTED;
    cellflags[b] |= CellFlag::SPLITTED;
    if (d > 0) {
        measure[d] = measure[e] = measure[d] * split_factor;
        cellflags[d] |= CellFlag::SPLITTED;
        cellflags[e] |= CellFlag::SPLITTED;
        splitnode[a].push(split_record(1, ra[3]));
        splitnode[d].push(split_record(2, rd[2]));
        splitnode[e].push(split_record(3, rd[3]));
        splitnode[b].push(split_record(4, ra[2]));
    } else {
        splitnode[b].push(split_record(1, ra[2]));
        splitnode[a].push(split_record(2, ra[3]));
    }
    if (reconnect_arrays && has_values) refresh_reconnect_data(*this, {a, b, d > 0 ? d : 0, d > 0 ? e : 0});
    return estimate;
}
