// The boundary-condition rows of the legs of 3D meshes, matrix and residual alike:
// natural conditions integrated along a leg on the first of its cells, value conditions
// at the dofs of the leg in every cell around it (times the equation scale, once per
// cell, as the matrix builds them). Both walk the leg tables the same way.
#include "baselib/containers/dense_matrix.h"
#include "baselib/runtime/error_raisers.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/basis_tables.h"
#include "geometry/mesh/comp_mesh.h"
#include "language/expressions/tree.h"
#include "run/pde_data.h"
#include "solve/formulation/bc_sets.h"
#include "solve/formulation/equations.h"
#include "solve/formulation/evaluator.h"
#include "solve/formulation/formulas.h"
#include "solve/solver/assembly_support.h"
#include "solve/solver/coupling.h"
#include "solve/solver/master_matrix.h"
#include "solve/solver/residual.h"
#include "solve/solver/solution_set.h"

namespace {

using assembly::is_zero;
using assembly::lives_in;
using assembly::region_tree;

constexpr int kLegsPerCell = 6;

const BoundaryCondition& condition(const PDEData& run, int b) { return run.formulas->bc_tables.conditions()[b]; }

// An entry counts in a cell of region r: its variable is solved there, by a field
// equation.
bool counts(const PDEData& run, int u, int r) {
    const int i = assembly::set_position(run, u);
    return i > 0 && lives_in(run, u, r) && !run.formulas->equations[run.active_equations[i]].point_equation;
}

double equation_scale(const PDEData& run, int u) { return u <= run.bige.length() ? run.bige[u] : 1.0; }

// The local leg (1 to 6) of cell c that is leg l, or 0.
int local_leg(const CompMesh& mesh, int c, int l) {
    for (int k = 1; k <= kLegsPerCell; ++k)
        if (mesh.legix(c, k) == l) return k;
    return 0;
}

// The natural legs: each on the first cell of its list, loaded with the leg's points,
// then visit(k, r, u, bc) for every natural condition of the leg that counts there,
// with k the cell's local leg and r its region.
template <class Visit>
void for_each_natural_leg(PDEData& run, Evaluator& e, Visit&& visit) {
    CompMesh& mesh = *run.comp_mesh;
    const BCSetTable& table = run.formulas->bc_tables;
    for (int i = 1; i <= run.nbclegs.length(); ++i) {
        if ((i & 0xFF) == 0) run.test_interrupt(run.slot_index);
        const int l = run.nbclegs[i];
        int c = 0;
        for (int cell : mesh.legcells[l])
            if (cell > 0) {
                c = cell;
                break;
            }
        if (c == 0) continue;
        assembly::load_cell(e, mesh, c);
        const int k = local_leg(mesh, c, l), r = mesh.cellreg[c];
        e.leg_weights(k);
        for (int entry : run.nbclegmap[i]) {
            const int u = Residual::entry_variable(entry);
            if (!counts(run, u, r)) continue;
            const int b = run.plain_domain->find_edge_bc(mesh.lbdid[l], u, table);
            if (b != 0 && condition(run, b).kind == bc_kind::natural) visit(k, r, u, condition(run, b));
        }
    }
}

// The value legs: every cell around each, and in it every dof of the leg with the
// locator there; visit(g, r, u, bc) for the dof's coefficient g and every value or
// velocity condition of the leg that counts in the cell's region r.
template <class Visit>
void for_each_value_leg_dof(PDEData& run, Evaluator& e, Visit&& visit) {
    CompMesh& mesh = *run.comp_mesh;
    LVector dofs;
    for (int i = 1; i <= run.vbclegs.length(); ++i) {
        if ((i & 0xFF) == 0) run.test_interrupt(run.slot_index);
        const int l = run.vbclegs[i];
        for (int c : mesh.legcells[l]) {
            if (c <= 0) continue;
            assembly::load_cell(e, mesh, c);
            const int k = local_leg(mesh, c, l), r = mesh.cellreg[c];
            mesh.select_dofs(dofs, mesh.leg_entity_mask(k), 3);
            for (int d : dofs) {
                const int g = e.element.ecofix[d];
                e.element.locator.at_node(e.element.node_tables(), d, mesh.dof_coefficient(d, c).coord);
                for (int entry : run.vbclegmap[i]) {
                    const int u = Residual::entry_variable(entry);
                    const BoundaryCondition& bc = condition(run, Residual::entry_condition(entry));
                    if ((bc.kind == bc_kind::value || bc.kind == bc_kind::velocity) && counts(run, u, r))
                        visit(g, r, u, bc);
                }
            }
        }
    }
}

// A value formula or its derivative: the integrand of a boundary integral.
const Tree* integrand(const Tree* t) { return t && t->op == ops::bintegral ? t->leaf(1) : t; }

}  // namespace

namespace Coupling {

void legNBC_matrix(PDEData& run, Evaluator& e) {
    MasterMatrix& mm = *run.master_matrix;
    const int fields = assembly::field_count(run);
    DMatrix jm;
    try {
        for_each_natural_leg(run, e, [&](int k, int r, int v, const BoundaryCondition& bc) {
            const int slot = bc.region_slot(r);
            for (int q = 1; q <= run.active_count; ++q) {
                const int j = run.active_variables[q];
                const Tree* t = region_tree(bc.jacobians, slot, j);
                if (j > fields || !lives_in(run, j, r) || is_zero(t)) continue;
                e.leg_jacobian(jm, t, k);
                mm.load_submatrix("II", e.element.ecofix, jm, v, j, run.slot_index);
            }
        });
    } catch (const RTException& error) {
        assembly::report_failure(run, e, run.slot_index, "LEGNBC_MATRIX: %s\nEVALUATING", error);
        throw;
    }
}

void legVBC_matrix(PDEData& run, Evaluator& e) {
    MasterMatrix& mm = *run.master_matrix;
    const int fields = assembly::field_count(run);
    DVector ba;
    try {
        for_each_value_leg_dof(run, e, [&](int g, int r, int v, const BoundaryCondition& bc) {
            const int slot = bc.region_slot(r);
            for (int q = 1; q <= run.active_count; ++q) {
                const int j = run.active_variables[q];
                const Tree* t = integrand(region_tree(bc.jacobians, slot, j));
                if ((j <= fields && !lives_in(run, j, r)) || is_zero(t)) continue;
                e.eval_ba(ba, t);
                if (ba.length() == 0) continue;
                ba.mulc(equation_scale(run, v), nullptr);
                if (j > fields)
                    mm.load_element("BG", g, v, j - fields, run.slot_index, ba[1]);
                else
                    mm.load_subvector("BM", g, e.element.ecofix, ba, v, j, run.slot_index);
            }
        });
    } catch (const RTException& error) {
        assembly::report_failure(run, e, run.slot_index, "LEGVBC_MATRIX: %s\nEVALUATING", error);
        throw;
    }
}

}  // namespace Coupling

namespace Residual {

void legNBC_residual(PDEData& run, Evaluator& e) {
    MasterMatrix& mm = *run.master_matrix;
    DVector cr;
    try {
        for_each_natural_leg(run, e, [&](int k, int r, int u, const BoundaryCondition& bc) {
            e.leg_galerkin(cr, region_tree(bc.residuals, bc.region_slot(r)), k);
            if (cr.length() > 0) mm.load_rhs("I-", e.element.ecofix, cr, u, run.slot_index);
        });
    } catch (const RTException& error) {
        assembly::report_failure(run, e, run.slot_index, "LEGNBC_RESIDUAL: %s\nEVALUATING", error);
        throw;
    }
}

void legVBC_residual(PDEData& run, Evaluator& e) {
    MasterMatrix& mm = *run.master_matrix;
    try {
        for_each_value_leg_dof(run, e, [&](int g, int r, int u, const BoundaryCondition& bc) {
            const int slot = bc.region_slot(r);
            const Tree* formula = integrand(region_tree(run.eigenvalue ? bc.values : bc.residuals, slot));
            mm.load_rhs("B-", u, g, run.slot_index, e.eval_root(formula) * equation_scale(run, u));
        });
    } catch (const RTException& error) {
        assembly::report_failure(run, e, run.slot_index, "LEGVBC_RESIDUAL: %s\nEVALUATING", error);
        throw;
    }
}

}  // namespace Residual
