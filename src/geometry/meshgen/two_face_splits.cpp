// Tetrahedra with two self-linked faces. On a periodic mesh one cell can hold a face on
// each wall of a pair, the two faces partners of each other, so that the cell names
// itself as its negative neighbour twice: its two wall faces share one set of
// coefficients. Splitting the leg between the vertices opposite those faces gives each
// face to a cell of its own.
#include <vector>

#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/local_numbering.h"

namespace ln = local_numbering;

namespace {

// The first two local faces of cell c whose neighbour entry is -c; false with fewer.
bool self_linked_faces(const CompMesh& mesh, int c, int& f1, int& f2) {
    f1 = f2 = 0;
    for (int k = 1; k <= 4; ++k) {
        if (mesh.nabor(c, k) != -c) continue;
        if (f1 == 0) f1 = k;
        else if (f2 == 0) f2 = k;
    }
    return f2 > 0;
}

}  // namespace

int CompMesh::split_two_face_cells() {
    TRACE_OWNED("CompMesh::split_two_face_cells", thread);
    // A cell is tried once: a leg that cannot be split (its ring has more than two open
    // chains, or cannot be built at all) would be found again on every pass.
    std::vector<bool> tried(static_cast<size_t>(ncells) + 1, false);
    int splits = 0;
    for (bool split_one = true; split_one;) {
        split_one = false;
        for (int i = 1; i <= ncells && !split_one; ++i) {
            if (i < static_cast<int>(tried.size()) && tried[i]) continue;
            if (!(cellflags[i] & CellFlag::LIVE)) continue;
            int f1 = 0, f2 = 0;
            if (!self_linked_faces(*this, i, f1, f2)) continue;
            tried.resize(static_cast<size_t>(ncells) + 1, false);
            tried[i] = true;
            const int a = nodix(i, f1), b = nodix(i, f2);
            CellEnvironment& env = push_splitstack(validlegs ? legix(i, ln::kLegOfPair[f1][f2]) : 0);
            // The halves facing partners are recorded by the split; no image split
            // follows here, so the records start empty and are dropped after.
            bsplits.reset(5);
            const int ring = build_leg_environment(a, b, env);
            if (ring >= -1 && split_cell3(a, b, env) > 0) {
                split_one = true;
                ++splits;
            }
            bsplits.reset(5);
            pop_splitstack();
        }
    }
    return splits;
}
