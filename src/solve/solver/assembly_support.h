// What the matrix and residual assemblies and the boundary tables share: the region
// forms of an equation, the regions a variable lives in, a cell's local side, the loading
// of a cell with its points, the walk over the natural-condition sides, and the report of
// an evaluation that failed in a loop.
#pragma once

#include <cstdio>
#include <mutex>

#include "baselib/containers/dvector.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "geometry/mesh/comp_mesh.h"
#include "language/expressions/tree.h"
#include "language/expressions/tree_vector.h"
#include "run/pde_data.h"
#include "solve/formulation/evaluator.h"

namespace assembly {

// The region's tree of a per-region vector, null where the vector ends.
inline const Tree* region_tree(const TreeVector& trees, int r) { return r >= 1 && r <= trees.count() ? trees[r] : nullptr; }
inline const Tree* region_tree(const TreeVector2& trees, int r, int v) {
    return r >= 1 && r <= trees.count() ? region_tree(trees[r], v) : nullptr;
}
inline bool is_zero(const Tree* t) { return !t || t->op == ops::realzero; }

// Variable v lives in region r: its code there is 1 (a region without codes keeps it).
inline bool lives_in(const PDEData& run, int v, int r) {
    if (r < 1) return false;
    if (v > run.varactive.length()) return true;
    const BVector& codes = run.varactive[v];
    return r > codes.length() || codes[r] == 1;
}

// The position of variable v in the current equation set, 0 when it is not solved.
inline int set_position(const PDEData& run, int v) {
    for (int i = 1; i <= run.active_count; ++i)
        if (run.active_variables[i] == v) return i;
    return 0;
}

// The local side (1 to dim + 1) of cell c that is side s, or 0.
inline int local_side(const CompMesh& mesh, int c, int s) {
    for (int k = 1; k <= mesh.dim + 1; ++k)
        if (mesh.sidix(c, k) == s) return k;
    return 0;
}

// The cell in the evaluator's element with its coefficients and volume points.
inline void load_cell(Evaluator& e, CoreMesh& mesh, int c) {
    mesh.load_element(e.element, c);
    e.element.clear_sources();
    e.locator = &e.element.locator;
    e.load_slices();
    e.volume_weights();
}

// out -= v, where a basis array of length 0 is zero.
inline void subtract(DVector& out, const DVector& v) {
    if (v.length() == 0) return;
    if (out.length() == 0) {
        out.resize(v.length());
        out.fill(0);
    }
    for (int j = 1; j <= out.length() && j <= v.length(); ++j) out[j] -= v[j];
}

// An evaluation failed in an assembly loop: the first failing expression and its
// formula are kept in the run for the caller's error, and both go to the thread's error
// file under the heading (a format with the message).
inline void report_failure(PDEData& run, const Evaluator& e, int thread_index, const char* heading,
                           const RTException& error) {
    static std::mutex first_failure;
    {
        std::lock_guard<std::mutex> hold(first_failure);
        if (!run.failed_node && e.current_node) {
            run.failed_node = e.current_node;
            run.failed_root = e.error_root;
        }
    }
    FILE* file = find_thread_context(thread_index)->error_file;
    if (!file || !e.current_node) return;
    std::fprintf(file, heading, error.message() ? error.message() : "");
    std::fputc('\n', file);
    Tree::print_tree(e.current_node, file, "");
    Tree::print_tree(e.error_root, file, "IN CONTEXT");
}

// Walks the sides of the natural conditions: each side's cells in turn, loaded with
// their surface points, then visit(k, r, m, entry) for every condition entry of the
// side, with k the cell's local side, r its region and m the cell across the side.
template <class Visit>
void for_each_natural_entry(PDEData& run, Evaluator& e, Visit&& visit) {
    CompMesh& mesh = *run.comp_mesh;
    for (int i = 1; i <= run.nbcsides.length(); ++i) {
        const int s = run.nbcsides[i];
        for (int slot = 1; slot <= 2; ++slot) {
            const int c = mesh.sidecells(s, slot);
            if (c <= 0) continue;
            load_cell(e, mesh, c);
            e.surface_weights();
            const int k = local_side(mesh, c, s), r = mesh.cellreg[c], m = mesh.nabor(c, k);
            if (m < 0) exec_error("Contact boundaries are not available in this build.");
            for (int entry : run.nbcsidemap[i]) visit(k, r, m, entry);
        }
    }
}

}  // namespace assembly
