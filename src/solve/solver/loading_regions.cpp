// The coefficient numbering of one region, for the FIT systems: which coefficients the
// region's cells reach, in the order the cells reach them, and which pairs of them
// couple.
#include <cstdio>

#include "baselib/numerics/sparse_matrix.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/comp_mesh.h"
#include "run/pde_data.h"
#include "solve/solver/loading.h"

namespace {

constexpr int kTimesEvery = 4096;   // cells between updates of the status times

// The mesh coefficients the selected cells reach, each once, in the order reached.
void number_region(CompMesh& mesh, Element& element, LVector& list, LVector& map, int selector) {
    for (int c = 1; c <= mesh.ncells; ++c) {
        if (!mesh.cell_selected(c, selector)) continue;
        mesh.load_element(element, c);
        for (int k : element.ecofix) {
            if (k < 1 || map[k] != 0) continue;
            list.push(k);
            map[k] = list.length();
        }
    }
}

}  // namespace

void Loading::map_region_coefficients(PDEData& run, SparseMatrix& pattern, LVector& list, LVector& map, int selector) {
    TRACE("Loading::map_region_coefficients");
    CompMesh* mesh = run.comp_mesh.get();
    if (!mesh) exec_error("map_region_coefficients: no mesh");
    mesh->build_coefficients();
    int dofs = mesh->meshdof;
    list.resize(0, dofs);
    map.resize(dofs, dofs);
    map.fill(0);
    Element& element = mesh->scratch_element();
    if (selector != 0) {
        number_region(*mesh, element, list, map, selector);
    } else {
        for (int k = 1; k <= dofs; ++k) {
            list.push(k);
            map[k] = k;
        }
    }
    int n = list.length();
    pattern.resize1(n, n, n);
    pattern.empty_rows();
    for (int c = 1; c <= mesh->ncells; ++c) {
        if (!mesh->cell_selected(c, selector)) continue;
        mesh->load_element(element, c);
        for (int k1 : element.ecofix) {
            if (k1 < 1) continue;
            LDVector& row = pattern.row(map[k1]);
            for (int k2 : element.ecofix)
                if (k2 >= 1) row.set_sorted(map[k2], 0.0);
        }
        if (c % kTimesEvery == 0) run.show_times(run.time_row, 0);
    }
}
