// The boundary-condition blocks of the Jacobian, the derivatives of the rows that the
// residual's boundary operations load: the same sides, cells, dofs and scales.
#include <cmath>
#include <cstdio>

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
using assembly::local_side;
using assembly::region_tree;

const BoundaryCondition& condition(const PDEData& run, int b) { return run.formulas->bc_tables.conditions()[b]; }

bool counts(const PDEData& run, int u, int r) {
    const int i = assembly::set_position(run, u);
    return i > 0 && lives_in(run, u, r) && !run.formulas->equations[run.active_equations[i]].point_equation;
}

double equation_scale(const PDEData& run, int u) { return u <= run.bige.length() ? run.bige[u] : 1.0; }

// The derivative of a value formula with respect to variable i: the integrand of a
// boundary integral.
const Tree* value_jacobian(const BoundaryCondition& bc, int slot, int i) {
    const Tree* t = region_tree(bc.jacobians, slot, i);
    return t && t->op == ops::bintegral ? t->leaf(1) : t;
}

// A basis array of one value holds it for every basis function; entries far below its
// root mean square are rounding and go.
void spread_and_trim(DVector& ba, int n) {
    if (ba.length() == 1) {
        const double x = ba[1];
        ba.resize(n);
        ba.fill(x);
    }
    double squares = 0;
    for (int j = 1; j <= ba.length(); ++j) squares += ba[j] * ba[j];
    const double floor = 1e-10 * std::sqrt(squares / std::max(ba.length(), 1));
    for (int j = 1; j <= ba.length(); ++j)
        if (std::fabs(ba[j]) < floor) ba[j] = 0;
}

}  // namespace

namespace Coupling {

void sideNBC_matrix(PDEData& run, Evaluator& e) {
    CompMesh& mesh = *run.comp_mesh;
    MasterMatrix& mm = *run.master_matrix;
    const int fields = run.uset->values.length();
    DMatrix jm;
    try {
        assembly::for_each_natural_entry(run, e, [&](int k, int r, int m, int entry, assembly::ContactPartner* partner) {
            const int v = Residual::entry_variable(entry);
            const BoundaryCondition& bc = condition(run, Residual::entry_condition(entry));
            if ((bc.kind != bc_kind::natural && bc.kind != bc_kind::jump) || !counts(run, v, r)) return;
            const int bslot = bc.region_slot(r);
            const bool jump = bc.kind == bc_kind::jump;
            const bool halved = !jump && m > 0 && lives_in(run, v, mesh.cellreg[m]);
            // A contact flux depends on the values across as well: the partner's
            // coefficients take the columns of the own ones they coincide with, with
            // the opposite sign (JUMP is the own value less the partner's).
            const LVector* across =
                jump && partner ? &partner->partner_coefficients(mesh, mesh.sidix(e.element.cell, k)) : nullptr;
            for (int q = 1; q <= run.active_count; ++q) {
                const int j = run.active_variables[q];
                const Tree* t = region_tree(bc.jacobians, bslot, j);
                if (j > fields || !lives_in(run, j, r) || is_zero(t)) continue;
                if (jump && partner)
                    partner->jacobian(jm, t, k);
                else
                    e.surf_jacobian(jm, t, k);
                if (halved) jm.mul_const(0.5);
                mm.load_submatrix("IM", e.element.ecofix, jm, v, j, run.slot_index);
                if (across) mm.mixed_load_submatrix("IM-", e.element.ecofix, *across, jm, v, j, run.slot_index);
            }
        });
    } catch (const RTException& error) {
        assembly::report_failure(run, e, run.slot_index, "SIDENBC_MATRIX: %s\nEVALUATING", error);
        throw;
    }
}

void sideVBC_matrix(PDEData& run, Evaluator& e) {
    CompMesh& mesh = *run.comp_mesh;
    MasterMatrix& mm = *run.master_matrix;
    const int fields = run.uset->values.length();
    LVector dofs;
    DVector ba;
    try {
        for (int i = 1; i <= run.vbcsides.length(); ++i) {
            if ((i & 0xFF) == 0) run.test_interrupt(run.slot_index);
            const int s = run.vbcsides[i];
            for (int slot = 1; slot <= 2; ++slot) {
                const int c = mesh.sidecells(s, slot);
                if (c <= 0) continue;
                assembly::load_cell(e, mesh, c);
                const int k = local_side(mesh, c, s), r = mesh.cellreg[c], n = e.element.ndof;
                mesh.select_dofs(dofs, mesh.side_entity_mask(k), 3);
                for (int d : dofs) {
                    const int g = e.element.ecofix[d];
                    // Where the residual evaluates the row: the dof as the side's orientation places it.
                    e.element.locator.at_node(e.element.node_tables(), d, mesh.dof_coefficient(d, c).coord);
                    e.element.locator.side = static_cast<uint8_t>(k);
                    for (int entry : run.vbcsidemap[i]) {
                        const int v = Residual::entry_variable(entry);
                        const BoundaryCondition& bc = condition(run, Residual::entry_condition(entry));
                        if ((bc.kind != bc_kind::value && bc.kind != bc_kind::velocity) || !counts(run, v, r)) continue;
                        const int bslot = bc.region_slot(r);
                        for (int q = 1; q <= run.active_count; ++q) {
                            const int j = run.active_variables[q];
                            const Tree* t = value_jacobian(bc, bslot, j);
                            if ((j <= fields && !lives_in(run, j, r)) || is_zero(t)) continue;
                            e.eval_ba(ba, t);
                            if (ba.length() == 0) continue;
                            ba.mulc(equation_scale(run, v), nullptr);
                            if (j > fields) {
                                mm.load_element("BG", g, v, j - fields, run.slot_index, ba[1]);
                                continue;
                            }
                            spread_and_trim(ba, n);
                            mm.load_subvector("BM", g, e.element.ecofix, ba, v, j, run.slot_index);
                        }
                    }
                }
            }
        }
    } catch (const RTException& error) {
        assembly::report_failure(run, e, run.slot_index, "SIDEVBC_MATRIX: %s\nEVALUATING", error);
        throw;
    }
}

void pointBC_matrix(PDEData& run, Evaluator& e) {
    MasterMatrix& mm = *run.master_matrix;
    const int fields = run.uset->values.length();
    assembly::for_each_point_condition(run, e, [&](int v, int g, const BoundaryCondition& bc, int bslot) {
        const bool value = bc.kind == bc_kind::point_value;
        for (int j = 1; j <= fields + assembly::global_count(run); ++j) {
            const Tree* t = region_tree(bc.jacobians, bslot, j);
            if (is_zero(t)) continue;
            if (j <= fields)
                mm.load_element(value ? "BM" : "IM", g, v, j, run.slot_index, e.eval_root(t));
            else
                mm.load_element(value ? "BG" : "IG", g, v, j - fields, run.slot_index, e.eval_root(t));
        }
    });
}

// The image row is folded into its master's and becomes the tie of the image unknown
// to the weight times the master's. The diagonals of the movers' ties are kept for the
// residual, which closes any gap between a mover's image and its master with them.
void periodicBC_matrix(PDEData& run) {
    MasterMatrix& mm = *run.master_matrix;
    run.moverwate.clear();
    assembly::for_each_periodic_tie(run, [&](const assembly::PeriodicTie& tie) {
        const double d = mm.combine_rows(tie.master, tie.image, tie.variable, tie.partner, run.slot_index, tie.weight);
        if (tie.mover) run.moverwate.push_back(d);
    });
}

}  // namespace Coupling
