// The boundary-condition rows of the right-hand side: natural fluxes integrated over
// their sides into the interior rows, value conditions evaluated at the dofs of their
// sides into the value rows (weighted by the equation scale, once per incidence, as
// the matrix builds them), and point conditions at their joints.
#include <cstdio>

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
#include "solve/solver/master_matrix.h"
#include "solve/solver/residual.h"

namespace {

using assembly::lives_in;
using assembly::local_side;

const BoundaryCondition& condition(const PDEData& run, int b) { return run.formulas->bc_tables.conditions()[b]; }

// The entry counts in a cell of region r: its variable is solved there, by a field
// equation. The equation's position in the set, else 0.
int counting_position(const PDEData& run, int u, int r) {
    const int i = assembly::set_position(run, u);
    if (i == 0 || !lives_in(run, u, r)) return 0;
    return run.formulas->equations[run.active_equations[i]].point_equation ? 0 : i;
}

// The value formula of a condition: the integrand of a boundary integral.
const Tree* value_formula(const PDEData& run, const BoundaryCondition& bc, int slot) {
    const Tree* t = assembly::region_tree(run.eigenvalue ? bc.values : bc.residuals, slot);
    return t && t->op == ops::bintegral ? t->leaf(1) : t;
}

double equation_scale(const PDEData& run, int u) { return u <= run.bige.length() ? run.bige[u] : 1.0; }

void report(PDEData& run, const Evaluator& e, const char* heading, const RTException& error) {
    assembly::report_failure(run, e, run.slot_index, heading, error);
}

}  // namespace

namespace Residual {

void sideNBC_residual(PDEData& run, Evaluator& e) {
    CompMesh& mesh = *run.comp_mesh;
    MasterMatrix& mm = *run.master_matrix;
    DVector cr;
    try {
        assembly::for_each_natural_entry(run, e, [&](int k, int r, int m, int entry, assembly::ContactPartner* partner) {
            const int u = entry_variable(entry), b = entry_condition(entry);
            const BoundaryCondition& bc = condition(run, b);
            if ((bc.kind != bc_kind::natural && bc.kind != bc_kind::jump) || counting_position(run, u, r) == 0) return;
            const Tree* flux = assembly::region_tree(bc.residuals, bc.region_slot(r));
            if (bc.kind == bc_kind::jump) {
                // Each side of a contact is integrated whole from its own cell; the
                // flux is the outward one of that cell, as a natural condition's is.
                if (partner)
                    partner->galerkin(cr, flux, k);
                else
                    e.surf_galerkin(cr, flux, k);
                if (cr.length() > 0) mm.load_rhs("I-", e.element.ecofix, cr, u, run.slot_index);
                return;
            }
            e.surf_galerkin(cr, flux, k);
            // A flux between two regions where u lives is integrated from both.
            if (m > 0 && lives_in(run, u, mesh.cellreg[m])) cr.mulc(0.5, nullptr);
            if (cr.length() > 0) mm.load_rhs("I-", e.element.ecofix, cr, u, run.slot_index);
        });
    } catch (const RTException& error) {
        report(run, e, "SIDENBC_RESIDUAL: %s\nEVALUATING", error);
        throw;
    }
}

void sideVBC_residual(PDEData& run, Evaluator& e) {
    CompMesh& mesh = *run.comp_mesh;
    MasterMatrix& mm = *run.master_matrix;
    LVector dofs;
    try {
        for (int i = 1; i <= run.vbcsides.length(); ++i) {
            if ((i & 0xFF) == 0) run.test_interrupt(run.slot_index);
            const int s = run.vbcsides[i];
            for (int slot = 1; slot <= 2; ++slot) {
                const int c = mesh.sidecells(s, slot);
                if (c <= 0) continue;
                assembly::load_cell(e, mesh, c);
                const int k = local_side(mesh, c, s), r = mesh.cellreg[c];
                mesh.select_dofs(dofs, mesh.side_entity_mask(k), 3);
                for (int d : dofs) {
                    const int g = e.element.ecofix[d];
                    e.element.locator.at_node(e.element.node_tables(), d, mesh.dof_coefficient(d, c).coord);
                    e.element.locator.side = static_cast<uint8_t>(k);
                    for (int entry : run.vbcsidemap[i]) {
                        const int u = entry_variable(entry);
                        const BoundaryCondition& bc = condition(run, entry_condition(entry));
                        if ((bc.kind != bc_kind::value && bc.kind != bc_kind::velocity) ||
                            counting_position(run, u, r) == 0)
                            continue;
                        const double value = e.eval_root(value_formula(run, bc, bc.region_slot(r)));
                        mm.load_rhs("B-", u, g, run.slot_index, value * equation_scale(run, u));
                    }
                }
            }
        }
    } catch (const RTException& error) {
        report(run, e, "SIDEVBC_RESIDUAL: %s\nEVALUATING", error);
        throw;
    }
}

void pointBC_residual(PDEData& run, Evaluator& e) {
    MasterMatrix& mm = *run.master_matrix;
    assembly::for_each_point_condition(run, e, [&](int u, int g, const BoundaryCondition& bc, int slot) {
        const double value = e.eval_root(assembly::region_tree(bc.residuals, slot));
        mm.load_rhs(bc.kind == bc_kind::point_value ? "B-" : "I-", u, g, run.slot_index, value);
    });
}

// The image row folded into its master's, as the matrix ties them; the tie's own row
// is 0, or for a mesh mover the gap between the image's position and where the map
// puts its master's, so that the step closes what the solver's tolerance left of it
// rather than carry it on to the next step.
void periodicBC_residual(PDEData& run, const SolutionSet& set) {
    MasterMatrix& mm = *run.master_matrix;
    size_t movers = 0;
    assembly::for_each_periodic_tie(run, [&](const assembly::PeriodicTie& tie) {
        double gap = 0;
        if (tie.mover) {
            const double w = movers < run.moverwate.size() ? run.moverwate[movers] : 0;
            ++movers;
            const DVector& values = set.values[tie.variable];
            gap = (values[tie.master] + tie.shift - values[tie.image]) * w;
        }
        mm.combine_rhs(tie.master, tie.image, tie.variable, tie.partner, run.slot_index, tie.weight, gap);
    });
}

}  // namespace Residual
