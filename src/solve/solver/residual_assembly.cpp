// The residual: minus the discrete equations at a solution set, loaded into the master
// system's right-hand side. The cells are integrated by fixed cell ranges (cell_ranges.h)
// on the job thread and the free workers; every range stages its cell vectors and the
// job thread loads them range after range, so that the sums come out in cell order and
// the right-hand side has the same bits whatever the number of workers.
#include <cstdio>
#include <vector>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "geometry/mesh/comp_mesh.h"
#include "language/expressions/tree.h"
#include "run/pde_data.h"
#include "solve/formulation/cell_ranges.h"
#include "solve/formulation/equations.h"
#include "solve/formulation/evaluator.h"
#include "solve/formulation/fit_list.h"
#include "solve/formulation/formulas.h"
#include "solve/solver/assembly_support.h"
#include "solve/solver/kept_stages.h"
#include "solve/solver/master_matrix.h"
#include "solve/solver/measure.h"
#include "solve/solver/residual.h"
#include "solve/solver/solution_set.h"

namespace {

using assembly::lives_in;
using assembly::region_tree;

// The cell vectors of one worker, in cell order: per load the variable, the number of
// entries, and the entries' coefficients and values one after another.
struct StagedVectors {
    std::vector<int> variables, counts, coefficients;
    std::vector<double> values;

    void clear() { variables.clear(), counts.clear(), coefficients.clear(), values.clear(); }
    size_t values_held() const { return values.capacity(); }
    void add(int variable, const LVector& nodes, const DVector& v) {
        variables.push_back(variable);
        counts.push_back(v.length());
        for (int j = 1; j <= v.length(); ++j) coefficients.push_back(nodes[j]), values.push_back(v[j]);
    }
};

struct ResidualFrame {
    PDEData* run;
    SolutionSet* set;
    double time;
    std::vector<StagedVectors>& staged;   // by range, 0 up
};

// The Galerkin vector of equation e on the loaded cell: the source, less the space and
// (in a time residual) the time terms.
void cell_vector(PDEData& run, Evaluator& e, const Equation& eq, int r, DVector& cr, DVector& cvg) {
    if (run.full_residual && eq.upwind && r <= eq.upwind_velocity.count())
        e.upwind_weights(region_tree(eq.upwind_diffusion, r), eq.upwind_velocity[r], eq.time_dependent != 0, eq.sign);
    e.vol_galerkin(cr, region_tree(eq.source, r));
    if (run.full_residual) {
        e.vol_galerkin(cvg, region_tree(eq.space_galerkin, r));
        assembly::subtract(cr, cvg);
    }
    if (eq.time_dependent && run.time_residual && region_tree(eq.time_galerkin, r)) {
        e.vol_galerkin(cvg, eq.time_galerkin[r]);
        assembly::subtract(cr, cvg);
    }
}

// The multiplier terms of the constraints the set maps, on a cell of region r that one
// touches: each constraint's derivative by each field variable of the set living there,
// times minus the constraint's multiplier. The matrix enters the same derivative in the
// multiplier's column, so without these terms a step that starts from a multiplier
// other than 0 solves for a correction of the wrong equations.
void multiplier_terms(PDEData& run, Evaluator& e, int r, DVector& cr, StagedVectors& out) {
    assembly::for_each_constraint_derivative(run, e, r, cr, [&](int k, int, int v, DVector& d) {
        const double multiplier = k <= run.kval.length() ? run.kval[k] : 0;
        if (multiplier == 0) return;
        for (int j = 1; j <= d.length(); ++j) d[j] *= -multiplier;
        out.add(v, e.element.ecofix, d);
    });
}

// Cells first..last into the range's stage.
void partial_residual(ResidualFrame& frame, int first, int last, int stage, int thread_index) {
    PDEData& run = *frame.run;
    StagedVectors& out = frame.staged[static_cast<size_t>(stage)];
    if (last < first) return;
    const EquationList& equations = run.formulas->equations;
    const int fields = assembly::field_count(run);
    DVector cr, cvg;
    CompMesh& mesh = *run.comp_mesh;
    const bool multipliers = run.full_residual && !run.eigenvalue && run.kval.length() > 0;
    assembly::for_each_live_cell(run, frame.set, frame.time, first, last, thread_index, 0xFF,
                                 "PARTIAL_RESIDUAL: %s\nEVALUATING", [&](Evaluator& e, int c, int r) {
        for (int i = 1; i <= run.active_count; ++i) {
            const int u = run.active_variables[i];
            const Equation& eq = equations[run.active_equations[i]];
            if (u > fields || !lives_in(run, u, r) || eq.point_equation) continue;
            cell_vector(run, e, eq, r, cr, cvg);
            if (cr.length() > 0) out.add(u, e.element.ecofix, cr);
        }
        if (multipliers && (mesh.cellflags[c] & CellFlag::CONST)) multiplier_terms(run, e, r, cr, out);
    });
}

// The staged vectors of every range, range after range: the cells in order.
void load_staged(MasterMatrix& mm, const std::vector<StagedVectors>& staged, int thread) {
    LVector nodes;
    DVector values;
    for (const StagedVectors& s : staged) {
        size_t at = 0;
        for (size_t k = 0; k < s.variables.size(); ++k) {
            const int n = s.counts[k];
            nodes.resize(n);
            values.resize(n);
            for (int j = 1; j <= n; ++j, ++at) nodes[j] = s.coefficients[at], values[j] = s.values[at];
            mm.load_rhs("I+", nodes, values, s.variables[k], thread);
        }
    }
}

void volume_residual(PDEData& run, SolutionSet& set, double time) {
    const cell_ranges::Ranges ranges(1, run.comp_mesh->ncells);
    KeptStages<StagedVectors> lease(ranges.count);
    ResidualFrame frame{&run, &set, time, lease.stages()};
    run.failed_node = run.failed_root = nullptr;
    try {
        cell_ranges::for_ranges(&run, run.slot_index, ranges, "residualthread",
                                [&](int first, int last, int stage, int thread_index) {
                                    partial_residual(frame, first, last, stage, thread_index);
                                });
    } catch (const RTException& error) {
        // An error the evaluator located already (at the formula) keeps its one place.
        if (run.failed_node && !error.place()) tree_parse_error(run.failed_node, error.message());
        throw;
    }
    load_staged(*run.master_matrix, frame.staged, run.slot_index);
    run.checkpoint();
}

void global_rows(PDEData& run, Evaluator& e) {
    const EquationList& equations = run.formulas->equations;
    const int fields = run.uset->values.length();
    MasterMatrix& mm = *run.master_matrix;
    e.unload_cell();
    for (int i = 1; i <= run.active_count; ++i) {
        const Equation& eq = equations[run.active_equations[i]];
        if (eq.kind != equation_kind::global) continue;
        const int g = eq.variable - fields;
        if (g <= run.gvaractive.length() && run.gvaractive[g] == 2) continue;
        mm.load_rhs("G-", g, 0, run.slot_index, e.eval_root(eq.global_space_tree));
        if (eq.time_dependent && eq.global_time_tree)
            mm.load_rhs("G-", g, 0, run.slot_index, e.eval_root(eq.global_time_tree));
    }
}

// The rows of the constraints the current set maps, at their places in the K block.
void constraint_rows(PDEData& run, Evaluator& e) {
    if (run.eigenvalue) return;
    const EquationList& equations = run.formulas->equations;
    MasterMatrix& mm = *run.master_matrix;
    e.unload_cell();
    const std::vector<int> constraints = assembly::constraint_equations(run);
    for (size_t k = 1; k <= constraints.size(); ++k) {
        const int row = assembly::constraint_position(run, static_cast<int>(k));
        if (row > 0) mm.load_rhs("K-", row, 0, run.slot_index, e.eval_root(equations[constraints[k - 1]].tree));
    }
}

// The rows of the point equations: the equation itself at every live node, at the
// node's first coefficient, evaluated in the node's cell of the highest region.
void node_residual(PDEData& run, Evaluator& e) {
    CompMesh& mesh = *run.comp_mesh;
    MasterMatrix& mm = *run.master_matrix;
    const EquationList& equations = run.formulas->equations;
    for (int n = 1; n <= mesh.nnodes; ++n) {
        if (!(mesh.nodeflags[n] & NodeFlag::LIVE)) continue;
        const int c = mesh.locate_at_node(e.element.locator, n, 0);
        if (c == 0) continue;
        assembly::load_cell(e, mesh, c);
        const int d = mesh.node_slot(c, n);
        e.element.locator.at_node(e.element.node_tables(), d, mesh.dof_coefficient(d, c).coord);
        const int r = mesh.cellreg[c], g = mesh.nodecoflist[1][n];
        for (int i = 1; i <= run.active_count; ++i) {
            const Equation& eq = equations[run.active_equations[i]];
            if (!eq.point_equation) continue;
            const int u = run.active_variables[i];
            mm.load_rhs("I-", u, g, run.slot_index, e.eval_root(region_tree(eq.space_galerkin, r)));
            if (eq.time_dependent && region_tree(eq.time_galerkin, r))
                mm.load_rhs("I-", u, g, run.slot_index, e.eval_root(eq.time_galerkin[r]));
        }
    }
}

}  // namespace

namespace Residual {

void build_residual(PDEData& run, SolutionSet& set, bool reduce, bool scale, double time) {
    tabulate_bcs(run, false);
    MasterMatrix& mm = *run.master_matrix;
    const int gauge = mm.matrix.progress_start("Residual", run.comp_mesh->ncells);
    mm.zero_rhs();
    EvaluatorScope taken(run.slot_index);
    Evaluator& e = taken.get();
    e.attach(&run);
    e.attach_mesh(*run.comp_mesh);
    e.set_solution(&set, time);
    Fit::validate_fits(run, run.formulas->equation_fits, e, false);
    volume_residual(run, set, time);
    if (run.full_residual) {
        if (run.formulas->point_equations > 0) node_residual(run, e);
        global_rows(run, e);
        constraint_rows(run, e);
        if (run.nbcsides.length() > 0) sideNBC_residual(run, e);
        if (run.vbcsides.length() > 0) sideVBC_residual(run, e);
        if (run.nbclegs.length() > 0) legNBC_residual(run, e);
        if (run.vbclegs.length() > 0) legVBC_residual(run, e);
        if (run.pointbcnodes.length() > 0) pointBC_residual(run, e);
        if (run.plain_domain && run.plain_domain->periodic_count() > 0) periodicBC_residual(run, set);
    }
    if (run.moving) clear_rigid(run);
    if (run.nonjumpcofs.count() > 0) noncontact_rhs(run, set);
    if (reduce) mm.reduce_rhs();
    if (scale) mm.scale_rhs();
    mm.matrix.progress_start_default(gauge);
    run.check_table_error();
}

void clear_rigid(PDEData& run) {
    MasterMatrix& mm = *run.master_matrix;
    const VariableSetList& sets = run.rigid_coefficients;
    for (int s = 1; s <= sets.count(); ++s)
        for (int i = 1; i <= run.active_count; ++i) {
            const int u = run.active_variables[i];
            if (!sets.test(s, u)) continue;
            mm.clear_rhs("M", u, sets.id(s), run.slot_index);
            run.uset->values[u][sets.id(s)] = 0;
        }
}

}  // namespace Residual
