// The split and merge hooks of the computational mesh for tetrahedra. Before a leg is
// split every cell of its ring is loaded with its values into the element list, one
// element per ring position; after each cut the dofs that the cut made or changed in
// the old cell J and the new cell K are recomputed from J's old element through
// interpolate_split, which turns the sampled values into hierarchical coefficients, so
// that a split never changes the field. Both halves share the estimate, carry SPLITTED
// and get the record (16 * the slot of the far end of the split leg + the slot of the
// new node) through which a later merge finds them again. A merge loads both halves of
// every pair first and rebuilds the survivor's dofs from the half each point lies in.
#include "geometry/mesh/comp_mesh.h"

namespace {

constexpr int kFarEndOfNewCell = 18;   // far end b at slot 1, the new node at slot 2

uint16_t split_record(int far_slot, int node_slot) { return static_cast<uint16_t>(far_slot * 16 + node_slot); }

}  // namespace

void CompMesh::split_load_cells3(const LVector& cells) {
    if (ucoflist.empty()) return;
    // Element i belongs to ring position i; a chain separator takes a placeholder.
    klist.set_name("klist");
    klist.resize(0);
    for (int c : cells) klist.push(c > 0 ? c : cells[1]);
    load_elements(klist, elements);
}

void CompMesh::fix_split3(int J, const int* node_rotation, const int* leg_rotation, int mask_j, int K, int mask_k,
                          int i) {
    (void)leg_rotation;
    if (!ucoflist.empty()) {
        klist.set_name("klist");
        flist.set_name("flist");
        klist.resize(0);
        flist.resize(0);
        klist.push2(J, K);
        flist.push2(mask_j, mask_k);
        interpolate_split(klist, flist, split_measures, elements, i);
    }
    double estimate = measure[J] * split_factor;
    measure[J] = measure[K] = estimate;
    cellflags[J] |= CellFlag::SPLITTED;
    cellflags[K] |= CellFlag::SPLITTED;
    const int r1 = node_rotation[1], r3 = node_rotation[3], r4 = node_rotation[4];
    // K took J's face opposite the far end; across a periodic wall its partner side
    // names K now.
    retie_moved_faces(J, K);
    // Halves of split faces that face a periodic or contact partner, for the image split.
    if (has_sideimages) {
        BoundarySplit& image = bsplits.image[1];
        if (nabor(J, r3) < 0) image.add_sides(J, r3, K, 4);
        if (nabor(J, r4) < 0) image.add_sides(J, r4, K, 3);
        if (nabor(J, r3) < 0 || nabor(J, r4) < 0) image.set_axis(nodix(J, r1), nodix(K, 1));
    }
    // Every split is recorded, so that coarsening can undo it.
    splitnode[J].push(split_record(r1, node_rotation[2]));
    splitnode[K].push(kFarEndOfNewCell);
}

void CompMesh::load_merge_pairs3(const LVector& survivors, const LVector& removed) {
    if (ucoflist.empty()) return;
    klist.set_name("klist");
    klist.resize(0);
    for (int i = 1; i <= survivors.length(); ++i) klist.push2(survivors[i], removed[i]);
    load_elements(klist, elements);
}

void CompMesh::interpolate_merge3(int a, int mask, int b, int i) {
    if (!ucoflist.empty()) {
        klist.set_name("klist");
        flist.set_name("flist");
        klist.resize(0);
        flist.resize(0);
        klist.push(a);
        flist.push(mask);
        // A dof point in neither half takes the half it lies nearer.
        interpolate_split(klist, flist, split_measures, elements, 2 * i - 1, 2 * i);
    }
    retie_moved_faces(b, a);
    measure[a] += measure[b];
}
