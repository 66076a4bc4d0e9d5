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

// The first live cell of each region, 0 for a region without one.
std::vector<int> first_live_cells(const CompMesh& mesh, int regions) {
    std::vector<int> first(static_cast<size_t>(regions) + 1, 0);
    for (int c = 1; c <= mesh.ncells; ++c) {
        const int r = mesh.cellreg[c];
        if ((mesh.cellflags[c] & CellFlag::LIVE) && r >= 1 && r <= regions && first[static_cast<size_t>(r)] == 0)
            first[static_cast<size_t>(r)] = c;
    }
    return first;
}

void at_cell_centre(Evaluator& e, int dim) {
    double centre[4] = {};
    for (int k = 0; k <= dim; ++k) centre[k] = 1.0 / (dim + 1);
    e.element.locator.at_reference(centre);
}

class SignSearch {
public:
    SignSearch(PDEData& run, Evaluator& e) : run_(run), mesh_(*run.comp_mesh), e_(e) {}

    double sign_of(const Equation& eq, const std::vector<int>& first) {
        for (size_t r = 1; r < first.size(); ++r) {
            const int c = first[r];
            if (c == 0 || !ordinary(static_cast<int>(r))) continue;
            assembly::load_cell(e_, mesh_, c);
            at_cell_centre(e_, mesh_.dim);
            const double s = in_region(eq, static_cast<int>(r));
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

    // The largest projection of the velocity on the outward normal of a value side of
    // the region (the first of equal magnitude wins).
    double across_value_sides(const Equation& eq, const Tree* velocity, int r) {
        if (mesh_.dim == 1) exec_error("The upwind sign of 1D equations is not available in this build.");
        double s = 0;
        for (int i = 1; i <= run_.vbcsides.length(); ++i) {
            const int side = run_.vbcsides[i], cell = mesh_.sidecells(side, 1);
            if (mesh_.sidecells(side, 2) > 0 || mesh_.cellreg[cell] != r || !holds_value(i, eq.variable)) continue;
            assembly::load_cell(e_, mesh_, cell);
            const int k = local_side(cell, side);
            double centre[4] = {};
            for (int j = 0; j <= mesh_.dim; ++j) centre[j] = j + 1 == k ? 0.0 : 1.0 / mesh_.dim;
            Locator& at = e_.element.locator;
            at.at_reference(centre);
            at.side = static_cast<uint8_t>(k);
            at.face_normal();
            DPoint3 v;
            e_.eval_vec_root(v, velocity);
            const double candidate = v.x * at.normal[0] + v.y * at.normal[1] + v.z * at.normal[2];
            if (std::fabs(candidate) > std::fabs(s)) s = candidate;
        }
        return s;
    }

    bool holds_value(int i, int variable) const {
        for (int entry : run_.vbcsidemap[i])
            if (Residual::entry_variable(entry) == variable &&
                run_.formulas->bc_tables.conditions()[Residual::entry_condition(entry)].kind == bc_kind::value)
                return true;
        return false;
    }

    int local_side(int c, int s) const {
        for (int k = 1; k <= mesh_.dim + 1; ++k)
            if (mesh_.sidix(c, k) == s) return k;
        return 0;
    }

    PDEData& run_;
    CompMesh& mesh_;
    Evaluator& e_;
    DMatrix block_;
};

}  // namespace

namespace Residual {

void equation_signs(PDEData& run, Evaluator& e) {
    EquationList& equations = run.formulas->equations;
    std::vector<int> first;
    SignSearch search(run, e);
    for (int i = 1; i <= run.active_count; ++i) {
        Equation& eq = equations[run.active_equations[i]];
        if (eq.sign != 0 || eq.kind != equation_kind::field) continue;
        if (first.empty()) first = first_live_cells(*run.comp_mesh, run.formulas->region_count());
        try {
            eq.sign = search.sign_of(eq, first);
        } catch (const RTException& error) {
            assembly::report_failure(run, e, run.slot_index, "EQUATION_SIGNS: %s\nEVALUATING", error);
            if (run.failed_node) tree_parse_error(run.failed_node, error.message());
            throw;
        }
    }
}

}  // namespace Residual
