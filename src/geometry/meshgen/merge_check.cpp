// The last repair of a new tetrahedral mesh: a cell that the front left flat or
// inverted, with one leg much shorter than its longest, loses that leg: its two ends
// are merged into one node, and the cells of the leg go with it.
#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/element.h"

namespace {

constexpr double kFlatLegShare = 0.1;   // of the cell's longest leg
constexpr int kMergeCheck = 17;         // neighbours and the vertices they share
constexpr int kCompressAll = 319;

}  // namespace

int CompMesh::merge_check() {
    TRACE_OWNED("CompMesh::merge_check", thread);
    Element& element = scratch_element();
    LVector cells, edge;
    cells.set_name("cells");
    edge.set_name("edge");
    int merges = 0;
    for (int c = 1; c <= ncells; ++c) {
        if (!(cellflags[c] & CellFlag::LIVE)) continue;
        load_element(element, c);
        if (element.cell_area(dim) > 0) continue;
        int p, q, u, v;
        double shortest, longest;
        shortest_leg(c, p, q, shortest);
        longest_leg(c, u, v, longest, 0, 0);
        if (!(shortest < kFlatLegShare * longest)) continue;
        cells.resize(0);
        if (merge_node_pair(p, q, cells, edge) == 0) continue;
        ++merges;
        check_mesh("Merge_Check", kMergeCheck);
    }
    if (merges > 0) mesh_compress(kCompressAll, false);
    return merges;
}
