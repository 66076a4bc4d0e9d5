// The orientation of each equation of the current set: +1 or -1 from its time
// derivative, its upwind diffusion or its upwind velocity against a value boundary,
// taken in the first live cell of each region; 0 while none of them tells, and the
// next matrix build looks again. The upwind weights of both assemblies are multiplied
// by it.
#include <cmath>
#include <vector>

#include "baselib/containers/dense_matrix.h"
#include "baselib/runtime/error_raisers.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "language/expressions/tree.h"
#include "run/pde_data.h"
#include "solve/formulation/bc_sets.h"
#include "solve/formulation/equations.h"
#include "solve/formulation/evaluator.h"
#include "solve/formulation/formulas.h"
#include "solve/solver/assembly_support.h"
#include "solve/solver/residual.h"

namespace {

using assembly::region_tree;

void at_cell_centre(Evaluator& e, int dim) {
    double centre[4] = {};
    for (int k = 0; k <= dim; ++k) centre[k] = 1.0 / (dim + 1);
    e.element.locator.at_reference(centre);
}

class SignSearch {
public:
    SignSearch(PDEData& run, Evaluator& e) : run_(run), mesh_(*run.comp_mesh), e_(e) {}

    // The regions in turn, each at its first live cell (listed with the boundary tables).
    double sign_of(const Equation& eq) {
        const LVector& first = run_.region_first_cells;
        for (int r = 1; r <= first.length(); ++r) {
            const int c = first[r];
            if (c == 0 || !ordinary(r)) continue;
            assembly::load_cell(e_, mesh_, c);
            at_cell_centre(e_, mesh_.dim);
            const double s = in_region(eq, r);
            if (s != 0) return s > 0 ? 1 : -1;
        }
        return 0;
    }

private:
    bool ordinary(int r) const {
        const Domain* domain = run_.plain_domain;
        return !domain || r > domain->regions.count() || domain->regions[r].kind == includereg;
    }

    double in_region(const Equation& eq, int r) {
        const Tree* time = region_tree(eq.time_jacobian, r, eq.variable);
        if (time) {
            e_.vol_jacobian(block_, time);
            if (block_(1, 1) != 0) return block_(1, 1);
        }
        if (const Tree* diffusion = region_tree(eq.upwind_diffusion, r)) {
            DPoint3 d;
            e_.eval_vec_root(d, diffusion);
            for (double component : {d.x, d.y, d.z})
                if (component != 0) return -component;
        }
        if (const Tree* velocity = region_tree(eq.upwind_velocity, r)) return across_value_sides(eq, velocity, r);
        return 0;
    }

    // The largest velocity out through a value boundary of the region (the first of
    // equal magnitude wins): its projection on the outward normal of a value side, or in
    // 1D its component along the outward direction at a point value.
    double across_value_sides(const Equation& eq, const Tree* velocity, int r) {
        double s = 0;
        if (r > run_.region_value_entities.length()) return 0;
        for (int i : run_.region_value_entities[r]) {
            const double candidate = mesh_.dim == 1 ? at_point_value(eq, velocity, i) : at_value_side(eq, velocity, i);
            if (std::fabs(candidate) > std::fabs(s)) s = candidate;
        }
        return s;
    }

    double at_value_side(const Equation& eq, const Tree* velocity, int i) {
        if (!holds_value(i, eq.variable)) return 0;
        const int side = run_.vbcsides[i], cell = mesh_.sidecells(side, 1);
        assembly::load_cell(e_, mesh_, cell);
        const int k = assembly::local_side(mesh_, cell, side);
        double centre[4] = {};
        for (int j = 0; j <= mesh_.dim; ++j) centre[j] = j + 1 == k ? 0.0 : 1.0 / mesh_.dim;
        Locator& at = e_.element.locator;
        at.at_reference(centre);
        at.side = static_cast<uint8_t>(k);
        at.face_normal();
        DPoint3 v;
        e_.eval_vec_root(v, velocity);
        return v.x * at.normal[0] + v.y * at.normal[1] + v.z * at.normal[2];
    }

    // Point node i of the tables: the velocity at its cell's centre along the outward
    // direction there (-x at the cell's first vertex), as a side's outward normal
    // takes it in 2D.
    double at_point_value(const Equation& eq, const Tree* velocity, int i) {
        const int n = run_.pointbcnodes[i];
        if (mesh_.nodekind[n] != NodeKind::Joint) return 0;
        const int b = run_.plain_domain->find_joint_bc(mesh_.nbdid[n], eq.variable, run_.formulas->bc_tables);
        if (b == 0 || run_.formulas->bc_tables.conditions()[b].kind != bc_kind::point_value) return 0;
        mesh_.get_nodecells(cells_, n);
        const int cell = cells_[1];
        assembly::load_cell(e_, mesh_, cell);
        at_cell_centre(e_, mesh_.dim);
        DPoint3 v;
        e_.eval_vec_root(v, velocity);
        return mesh_.nodix(cell, 1) == n ? -v.x : v.x;
    }

    bool holds_value(int i, int variable) const {
        for (int entry : run_.vbcsidemap[i])
            if (Residual::entry_variable(entry) == variable &&
                run_.formulas->bc_tables.conditions()[Residual::entry_condition(entry)].kind == bc_kind::value)
                return true;
        return false;
    }

    PDEData& run_;
    CompMesh& mesh_;
    Evaluator& e_;
    DMatrix block_;
    LVector cells_;
};

}  // namespace

namespace Residual {

void equation_signs(PDEData& run, Evaluator& e) {
    EquationList& equations = run.formulas->equations;
    SignSearch search(run, e);
    for (int i = 1; i <= run.active_count; ++i) {
        Equation& eq = equations[run.active_equations[i]];
        if (eq.sign != 0 || eq.kind != equation_kind::field) continue;
        try {
            eq.sign = search.sign_of(eq);
        } catch (const RTException& error) {
            assembly::report_failure(run, e, run.slot_index, "EQUATION_SIGNS: %s\nEVALUATING", error);
            // An error the evaluator located already (at the formula) keeps its one place.
            if (run.failed_node && !error.place()) tree_parse_error(run.failed_node, error.message());
            throw;
        }
    }
}

}  // namespace Residual
