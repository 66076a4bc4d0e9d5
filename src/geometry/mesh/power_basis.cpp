/*
 * Turns nodal values into power-form coefficients with one pass over a cell list. The marks for
 * nodes, sides and legs live for the whole pass, so a cell's mask depends on the cells before it
 * and list order settles who decides a shared entity. Each mask becomes a dof selection, and the
 * element then solves that selection for every member against the coefficients already stored.
 */
#include "geometry/mesh/power_basis.h"

#include "baselib/containers/bit_vector.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/element.h"

namespace {

constexpr int kCellInterior = 0x4000;
constexpr int kHighestDegree = 3;

void clear_marks(BitVector& marks, int count) {
    marks.resize(count, 0);
    marks.clear_all();
}

// The entities of cell c that no earlier cell has decided: the interior always, then
// each vertex (bits 0 to 3), side (bits 4 to 7) and leg (bits 8 to 13) seen first here.
int undecided_mask(CompMesh& mesh, int c, BitVector& nodes, BitVector& sides, BitVector& legs) {
    // Testing also marks, so a second call for the same cell would return the interior bit alone.
    // In 2D with valid, positive side numbers, a first triangle gives 0x4077; a neighbour sharing
    // its vertices 1 and 2 and its side 3 gives 0x4034.
    int mask = kCellInterior;
    for (int k = 1; k <= mesh.dim + 1; ++k) {
        int n = mesh.nodix(c, k);
        if (nodes.test(n)) continue;
        nodes.set(n);
        mask |= 1 << (k - 1);
    }
    if (mesh.dim >= 2 && mesh.validsides) {
        for (int k = 1; k <= mesh.dim + 1; ++k) {
            int s = mesh.sidix(c, k);
            if (s <= 0 || sides.test(s)) continue;
            sides.set(s);
            mask |= 1 << (k + 3);
        }
    }
    if (mesh.dim == 3 && mesh.validlegs) {
        for (int k = 1; k <= 6; ++k) {
            int l = mesh.legix(c, k);
            if (l <= 0 || legs.test(l)) continue;
            legs.set(l);
            mask |= 1 << (k + 7);
        }
    }
    return mask;
}

}  // namespace

void convert_cells_to_power_basis(CompMesh& mesh, Element& element, DVector2& upower, const DVector2& nodal,
                                  const LVector& cells) {
    TRACE_OWNED("CompMesh::convert_to_power_basis", mesh.thread);
    // The output is zeroed before any input is read, so upower and nodal must be different
    // objects.
    upower.resize_all(nodal.length(), 0);
    for (int q = 1; q <= nodal.length(); ++q) {
        upower[q].resize(nodal[q].length(), 0);
        upower[q].fill(0);
    }
    BitVector nodes, sides, legs;
    clear_marks(nodes, mesh.nnodes);
    clear_marks(sides, mesh.nsides);
    clear_marks(legs, mesh.nlegs);
    LVector selection;
    DVector given;
    given.resize(mesh.ubasis_ndof, 0);
    for (int c : cells) {
        mesh.load_element(element, c);
        // Taken once per cell, outside the loop over q, so that all members share one selection.
        int mask = undecided_mask(mesh, c, nodes, sides, legs);
        mesh.select_dofs(selection, mask, kHighestDegree);
        for (int q = 1; q <= nodal.length(); ++q) {
            // A skipped member keeps the zeros filled in above.
            if (nodal[q].length() < 2) continue;
            for (int a = 1; a <= element.ndof; ++a) given[a] = nodal[q][element.ecofix[a]];
            // Gathered first, so the element holds what earlier cells scattered for the shared
            // entities.
            element.gather_tslice(upower[q], element.ndof);
            element.load_tslice_rhs(given, selection);
            element.scatter_tslice(upower[q], element.ndof);
        }
    }
}

void convert_to_power_basis(CompMesh& mesh, Element& element, DVector2& upower, const DVector2& nodal,
                            int material) {
    LVector cells;
    for (int c = 1; c <= mesh.ncells; ++c)
        if ((mesh.cellflags[c] & CellFlag::LIVE) && (material <= 0 || mesh.cellmat[c] == material)) cells.push(c);
    convert_cells_to_power_basis(mesh, element, upower, nodal, cells);
}
