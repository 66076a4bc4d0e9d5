// What the matrix and residual assemblies and the boundary tables share: the region
// forms of an equation, the regions a variable lives in, the constraints of the current
// equation set, a cell's local side, the loading of a cell with its points, a worker's
// pass over its cells, the walk over the natural-condition sides, and the report of an
// evaluation that failed in a loop.
#pragma once

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "baselib/containers/dvector.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "geometry/domain/domain.h"
#include "geometry/domain/periodic_maps.h"
#include "geometry/mesh/comp_mesh.h"
#include "language/descriptor/definition_record.h"
#include "language/expressions/tree.h"
#include "language/expressions/tree_vector.h"
#include "run/pde_data.h"
#include "run/run_parse_link.h"
#include "solve/formulation/bc_sets.h"
#include "solve/formulation/equations.h"
#include "solve/formulation/evaluator.h"
#include "solve/formulation/formulas.h"
#include "solve/solver/contact_rows.h"
#include "solve/solver/master_matrix.h"
#include "solve/solver/solution_set.h"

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

inline int field_count(const PDEData& run) { return run.uset->values.length(); }
inline int global_count(const PDEData& run) { return run.uset->globals.length(); }

// Constraint k (numbered in the order of the equation list) involves a variable of the
// current set: some region's derivative of it by that variable is not 0. Only such a
// constraint has a row, so that a set without its variables is not made singular.
inline bool constraint_in_set(const PDEData& run, const Equation& k) {
    for (int i = 1; i <= run.active_count; ++i)
        for (int r = 1; r <= k.space_jacobian.count(); ++r)
            if (!is_zero(region_tree(k.space_jacobian, r, run.active_variables[i]))) return true;
    return false;
}

// The equation numbers of the constraints, in their order.
inline std::vector<int> constraint_equations(const PDEData& run) {
    std::vector<int> out;
    if (!run.formulas) return out;
    const EquationList& equations = run.formulas->equations;
    for (int q = 1; q <= equations.count(); ++q)
        if (equations[q].kind == equation_kind::constraint) out.push_back(q);
    return out;
}

// The row of constraint k among the mapped constraint rows (the K block), 0 when the
// current set does not map it.
inline int constraint_position(const PDEData& run, int k) {
    const MasterMatrix& mm = *run.master_matrix;
    const int var = field_count(run) + global_count(run) + k;
    if (var > mm.row_map.length() || mm.row_map[var].length() < 1) return 0;
    const int row = mm.row_map[var][1];
    return row > 0 ? row - mm.n_m - mm.n_g : 0;
}

// The derivatives of the constraints the set maps on the loaded cell of region r, in the
// same order for the matrix and the residual: visit(k, row, v, d) with the constraint's
// number k, its mapped row, each field variable v of the set living in r that it
// involves there, and d its derivative by v over the element's nodes.
template <class Visit>
void for_each_constraint_derivative(PDEData& run, Evaluator& e, int r, DVector& d, Visit&& visit) {
    const EquationList& equations = run.formulas->equations;
    const int fields = field_count(run);
    const BitVector* regions = e.region_set;
    const std::vector<int> constraints = constraint_equations(run);
    for (size_t k = 1; k <= constraints.size(); ++k) {
        const int row = constraint_position(run, static_cast<int>(k));
        if (row == 0) continue;
        const Equation& constraint = equations[constraints[k - 1]];
        for (int i = 1; i <= run.active_count; ++i) {
            const int v = run.active_variables[i];
            const Tree* t = region_tree(constraint.space_jacobian, r, v);
            if (v > fields || !lives_in(run, v, r) || is_zero(t)) continue;
            e.global_field_jacobian(d, t, &constraint.flag_vregions);
            e.region_set = regions;
            visit(static_cast<int>(k), row, v, d);
        }
    }
}

// The mover variables of the run: those that move the mesh along a coordinate.
inline std::vector<int> mesh_movers(const PDEData& run) {
    std::vector<int> movers;
    if (!run.parse_link) return movers;
    const DefinitionRecord& definitions = *run.parse_link->definitions();
    for (int v = 1; v <= field_count(run) && v < static_cast<int>(definitions.variables.size()); ++v)
        if (definitions.variables[v].moving_coordinate > 0) movers.push_back(v);
    return movers;
}

// The map carries points by a translation alone: its linear part is the identity.
inline bool translates_only(const Periodic& map) {
    constexpr double kExact = 1e-12;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (std::fabs(map.warp_to.m[r][c] - (r == c ? 1.0 : 0.0)) > kExact) return false;
    return true;
}

// One tie of a periodic map: the unknown of variable `partner` at the image coefficient
// follows `weight` times that of `variable` at the master coefficient. The values of a
// mesh mover are coordinates, which differ across the map by its translation along the
// mover's axis (`shift`).
struct PeriodicTie {
    int master = 0, image = 0, variable = 0, partner = 0;
    double weight = 0;
    bool mover = false;
    double shift = 0;
};

// Walks the ties of the periodic maps, in the same order for the matrix and the
// residual: visit(tie) for each coefficient pair (master m, image i) with m != i and
// each field variable u of the set whose partner p (the variable u continues into) is
// in the set too and whose weight is not 0. A mover is tied to itself with weight 1
// under a map that only translates, so that an image node moves as its master does;
// under any other map its images are left to their own equations.
template <class Visit>
void for_each_periodic_tie(const PDEData& run, Visit&& visit) {
    const Domain* domain = run.plain_domain;
    if (!domain || domain->periodic_count() == 0) return;
    const std::vector<int> movers = mesh_movers(run);
    const DefinitionRecord* definitions = movers.empty() ? nullptr : run.parse_link->definitions();
    const int fields = field_count(run);
    for (int k = 1; k <= domain->plist.count(); ++k) {
        const Periodic& map = domain->plist[k];
        const bool move_along = translates_only(map);
        for (int q = 1; q <= map.coefficientpairs.count(); ++q) {
            PeriodicTie tie;
            tie.master = map.coefficientpairs[q].key;
            tie.image = map.coefficientpairs[q].value;
            // A negative image is tied with the opposite sign (legs running against
            // each other).
            const double sign = tie.image < 0 ? -1.0 : 1.0;
            tie.image = std::abs(tie.image);
            if (tie.master == tie.image) continue;
            for (int u = 1; u <= fields; ++u) {
                tie.variable = u;
                tie.mover = std::find(movers.begin(), movers.end(), u) != movers.end();
                if (tie.mover && !move_along) continue;
                tie.partner = u <= map.varmap.length() && map.varmap[u] > 0 ? map.varmap[u] : u;
                tie.weight = u <= map.perwate.length() ? map.perwate[u] : 0.0;
                if (tie.mover) {
                    const int axis = definitions->variables[u].moving_coordinate;
                    tie.partner = u;
                    tie.weight = 1;
                    tie.shift = axis >= 1 && axis <= 3 ? map.warp_to.m[axis - 1][3] : 0.0;
                }
                tie.weight *= sign;
                if (tie.weight != 0 && set_position(run, u) > 0 && set_position(run, tie.partner) > 0) visit(tie);
            }
        }
    }
}

// The local side (1 to dim + 1) of cell c that is side s, or 0.
inline int local_side(const CompMesh& mesh, int c, int s) {
    for (int k = 1; k <= mesh.dim + 1; ++k)
        if (mesh.sidix(c, k) == s) return k;
    return 0;
}

// The cell in the evaluator's element with its coefficients, the locator its own.
inline void load_cell_values(Evaluator& e, CoreMesh& mesh, int c) {
    mesh.load_element(e.element, c);
    e.element.clear_sources();
    e.locator = &e.element.locator;
    e.load_slices();
}

// The cell in the evaluator's element with its coefficients and volume points.
inline void load_cell(Evaluator& e, CoreMesh& mesh, int c) {
    load_cell_values(e, mesh, c);
    e.volume_weights();
}

// Walks the point conditions at the joints, in the same order for the matrix and the
// residual: with the first cell of the node loaded and the locator at the node,
// visit(v, g, bc, slot) for each variable v of the set that has a point condition there
// (jump conditions aside), g the node's first coefficient and slot the condition's
// entry for the cell's region.
template <class Visit>
void for_each_point_condition(PDEData& run, Evaluator& e, Visit&& visit) {
    CompMesh& mesh = *run.comp_mesh;
    const BCSetTable& table = run.formulas->bc_tables;
    LVector cells;
    for (int n : run.pointbcnodes) {
        if (mesh.nodekind[n] != NodeKind::Joint) parse_error("Point BC Node is not a Joint");
        mesh.get_nodecells(cells, n);
        const int a = cells[1], g = mesh.nodecoflist[1][n];
        load_cell(e, mesh, a);
        const int d = mesh.node_slot(a, n);
        e.element.locator.at_node(e.element.node_tables(), d, mesh.dof_coefficient(d, a).coord);
        for (int i = 1; i <= run.active_count; ++i) {
            const int v = run.active_variables[i];
            const int b = run.plain_domain->find_joint_bc(mesh.nbdid[n], v, table);
            if (b == 0) continue;
            const BoundaryCondition& bc = table.conditions()[b];
            if (bc.kind == bc_kind::jump) continue;
            visit(v, g, bc, bc.region_slot(mesh.cellreg[a]));
        }
    }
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

// One worker's pass over the live cells first..last with an evaluator of its own bound
// to the run's mesh, the set and the time: each cell loaded with its volume points for
// body(e, c, r), the interrupt polled every progress step and a checkpoint at every
// cell number whose bits under checkpoint_mask are 0. An evaluation that fails is
// reported under the heading and goes on.
template <class CellBody>
void for_each_live_cell(PDEData& run, SolutionSet* set, double time, int first, int last, int thread_index,
                        int checkpoint_mask, const char* heading, CellBody&& body) {
    CompMesh& mesh = *run.comp_mesh;
    EvaluatorScope taken(thread_index);
    Evaluator& e = taken.get();
    e.attach(&run);
    e.attach_mesh(mesh);
    e.set_solution(set, time);
    try {
        for (int c = first; c <= last; ++c) {
            if (!(mesh.cellflags[c] & CellFlag::LIVE)) continue;
            if (((c - first + 1) & run.progress_mask) == 0) run.test_interrupt(thread_index);
            load_cell(e, mesh, c);
            body(e, c, mesh.cellreg[c]);
            if ((c & checkpoint_mask) == 0) run.checkpoint();
        }
    } catch (const RTException& error) {
        report_failure(run, e, thread_index, heading, error);
        throw;
    }
}

// Walks the sides of the natural conditions: each side's cells in turn, loaded with
// their surface points, then visit(k, r, m, entry, partner) for every condition entry
// of the side, with k the cell's local side, r its region and m the cell across the
// side (negated for a periodic or contact partner). On a contact side partner holds
// the cell across, its side points linked to the cell's; otherwise it is null.
template <class Visit>
void for_each_natural_entry(PDEData& run, Evaluator& e, Visit&& visit) {
    CompMesh& mesh = *run.comp_mesh;
    std::unique_ptr<ContactPartner> contact;
    for (int i = 1; i <= run.nbcsides.length(); ++i) {
        const int s = run.nbcsides[i];
        for (int slot = 1; slot <= 2; ++slot) {
            const int c = mesh.sidecells(s, slot);
            if (c <= 0) continue;
            load_cell(e, mesh, c);
            e.surface_weights();
            const int k = local_side(mesh, c, s), r = mesh.cellreg[c], m = mesh.nabor(c, k);
            // A periodic partner (m < 0 without JBC) is coupled through the coefficient pairs.
            ContactPartner* partner = nullptr;
            if (m < 0 && (mesh.sideflags[s] & SideFlag::JBC)) {
                if (!contact) contact = std::make_unique<ContactPartner>(e);
                contact->link(mesh, c, k, -m);
                partner = contact.get();
            }
            for (int entry : run.nbcsidemap[i]) visit(k, r, m, entry, partner);
        }
    }
}

}  // namespace assembly
