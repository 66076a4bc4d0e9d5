// The merge hooks of the computational mesh in one and two dimensions. Before a merge
// the cells around the node that goes are loaded with their values into the mesh's
// element list; after it the dofs whose support changed (the survivors' interiors and,
// in 2D, the merged side) are recomputed from the old field through interpolate_split,
// which turns sampled values into hierarchical coefficients, so that undoing a split
// never changes a field the coarser cells can hold. Each survivor adds the estimate of
// the cell it took, pops the record of the split it undid and carries MERGED.
#include <initializer_list>

#include "geometry/mesh/comp_mesh.h"
#include "run/pde_data.h"
#include "solve/formulation/evaluator.h"

namespace {

constexpr int kInteriorBit = 0x4000;

constexpr int side_bit(int s) { return 1 << (s + 3); }

// The reconnection data of the cells an operation changed, with the run's evaluator
// for the spacing look-ups; without a run nothing reconnects.
void refresh_reconnect_data(CompMesh& mesh, std::initializer_list<int> cells) {
    PDEData* run = mesh.run();
    if (!run || !run->evaluator) return;
    for (int c : cells)
        if (c > 0) mesh.get_cell_reconnect_data_2d(c, *run->evaluator);
}

}  // namespace

void CompMesh::load_merge_pair1(int first, int second) {
    if (!ucoflist.empty()) load_cell_pair(first, second, elements);
}

double CompMesh::interpolate_merge1(int survivor, int removed) {
    if (!ucoflist.empty()) {
        klist.set_name("klist");
        flist.set_name("flist");
        klist.resize(0);
        flist.resize(0);
        klist.push(survivor);
        flist.push(kInteriorBit);
        // An interior point in neither old cell takes the one it lies nearer.
        interpolate_split(klist, flist, split_measures, elements, 0);
    }
    measure[survivor] += measure[removed];
    splitnode[survivor].pop();
    cellflags[survivor] |= CellFlag::MERGED;
    return measure[survivor];
}

void CompMesh::load_merge_cells2(int a, int b, int c, int d) {
    if (ucoflist.empty()) return;
    klist.set_name("klist");
    klist.resize(0);
    klist.push(a);
    if (b > 0) klist.push2(b, c);
    klist.push(d);
    load_elements(klist, elements);
}

void CompMesh::interpolate_merge2(int node, int s1, const int* r1, int s2, const int* r2, int m2, int m1) {
    bool has_values = !ucoflist.empty();
    if (has_values) {
        klist.set_name("klist");
        flist.set_name("flist");
        klist.resize(0);
        flist.resize(0);
        klist.push(s1);
        flist.push(side_bit(r1[1]) | kInteriorBit);
        if (s2 > 0) {
            klist.push(s2);
            flist.push(kInteriorBit);
        }
        interpolate_split(klist, flist, split_measures, elements, 0);
    }
    for (auto [survivor, removed] : {std::pair{s1, m1}, std::pair{s2, m2}}) {
        if (survivor <= 0) continue;
        measure[survivor] += measure[removed];
        splitnode[survivor].pop();
        cellflags[survivor] |= CellFlag::MERGED;
    }
    if (reconnect_arrays) refresh_reconnect_data(*this, {s1, s2});
}
