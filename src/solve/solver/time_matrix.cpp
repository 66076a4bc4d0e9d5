// Whether a time step can take the matrix of the last assembly again. The matrix of a
// step is the Jacobian of its equations plus w(n+1) times their time Jacobian, with the
// condition rows, condensed and scaled. When no formula of it refers to anything that
// changes from step to step (the unknowns, the time, the fits, tables or any value kept
// elsewhere) and the step has the same size, weight, mesh and settings as the one the
// matrix was built for, assembling again would give the same matrix: the step keeps it
// untouched and builds only its residual. Anything this cannot see through counts as
// changing, and the step assembles as it always did.
#include <algorithm>
#include <cmath>
#include <vector>

#include "geometry/mesh/comp_mesh.h"
#include "language/descriptor/parsed_problem.h"
#include "language/expressions/tree_walk.h"
#include "run/pde_data.h"
#include "solve/formulation/bc_sets.h"
#include "solve/formulation/equations.h"
#include "solve/formulation/formulas.h"
#include "solve/solver/master_matrix.h"
#include "solve/solver/time_solve.h"
#include "solve/solver/time_state.h"

namespace {

// The step and the weight of a step are differences of the times the steps added up:
// steps of one size give them equal to rounding only, and matrices whose weights are
// this close are the same to far below the solver's tolerance.
constexpr double kSameWeight = 1e-10;

bool close(double a, double b) { return std::fabs(a - b) <= kSameWeight * std::max(std::fabs(a), std::fabs(b)); }

// A leaf whose value a fixed mesh and step fix: constants, the stage, the space
// coordinates, the basis and the cell's measures, normals and tangents, the step and
// the weight of the newest level (both in the key of the matrix).
bool fixed_leaf(const Tree& t) {
    switch (t.op) {
        case ops::realzero: case ops::realval: case ops::complex0: case ops::nullvector: case ops::stageval:
        case ops::febasis: case ops::voljac: case ops::cellsize: case ops::celldx2: case ops::celldy2:
        case ops::celldz2: case ops::unormx: case ops::unormy: case ops::unormz: case ops::utanx:
        case ops::utany: case ops::utanz: case ops::unitx: case ops::unity: case ops::unitz: case ops::unormop:
        case ops::dotwate:
            return true;
        case ops::coordop:
            return t.index != PDEData::kTimeCoordinate;
        case ops::deltat:
            return t.index == 0;   // the step itself; the others are spans of earlier levels
        default:
            return false;
    }
}

// An operator whose value is a function of its leaves alone (a subexpression reference
// is decided by its definition).
bool pure_operator(const Tree& t) {
    switch (t.group) {
        case unops:
            return t.op != ops::randomf && t.op != ops::varrayix && t.op != ops::garrayix && t.op != ops::arrayix;
        case binops:
            return t.op != ops::matrixix;
        case integrops: case derivops: case complexops: case vectorops:
            return true;
        default:
            break;
    }
    switch (t.op) {
        case ops::ifthen: case ops::swageif: case ops::rampif: case ops::fuzzop: case ops::fuzzdif:
        case ops::floorop: case ops::ceilop: case ops::subdef: case ops::sumop:
            return true;
        default:
            return false;
    }
}

// Walks the formulas of the matrix: every node a fixed leaf or a pure operator, every
// referenced subexpression fixed as well.
class FixedFormulas {
public:
    bool fixed(const Tree* tree) {
        bool all = true;
        visit_leaves_first(tree, [&](const Tree* node) {
            if (!all) return;
            if (node->op == ops::subref)
                all = fixed_definition(node->left);
            else if (node->op == ops::sumvar)
                all = true;   // the running index of a SUM, whose limits are its leaves
            else
                all = node->nleaf == 0 && node->group == leafops ? fixed_leaf(*node) : pure_operator(*node);
        });
        return all;
    }
    bool fixed(const TreeVector& trees) {
        for (int k = 1; k <= trees.count(); ++k)
            if (!fixed(trees[k])) return false;
        return true;
    }
    bool fixed(const TreeVector2& trees) {
        for (int k = 1; k <= trees.count(); ++k)
            if (!fixed(trees[k])) return false;
        return true;
    }

private:
    bool fixed_definition(const Tree* definition) {
        if (!definition) return false;
        for (const Tree* seen : fixed_definitions_)
            if (seen == definition) return true;
        if (!fixed(definition)) return false;
        fixed_definitions_.push_back(definition);
        return true;
    }

    std::vector<const Tree*> fixed_definitions_;
};

// The equations of the run and the conditions leave the matrix fixed. The globals,
// constraints, point equations, contacts and moving meshes keep parts of their rows
// outside these formulas, and a nonlinear set has the unknowns in them: they assemble.
bool formulas_fixed(const PDEData& run) {
    const Formulas& formulas = *run.formulas;
    if (run.nonlinear || run.moving || formulas.problem.group_sequence.length() != 1) return false;
    if (formulas.global_count() > 0 || run.kval.length() > 0 || formulas.point_equations > 0 ||
        run.nonjumpcofs.count() > 0)
        return false;
    FixedFormulas walk;
    const EquationList& equations = formulas.equations;
    for (int q = 1; q <= equations.count(); ++q) {
        const Equation& eq = equations[q];
        if (eq.kind != equation_kind::field || eq.nonlinear) return false;
        if (!walk.fixed(eq.space_jacobian) || !walk.fixed(eq.time_jacobian)) return false;
        if (eq.upwind && (!walk.fixed(eq.upwind_velocity) || !walk.fixed(eq.upwind_diffusion))) return false;
    }
    const BCExprList& conditions = formulas.bc_tables.conditions();
    for (int b = 1; b <= conditions.count(); ++b)
        if (!walk.fixed(conditions[b].jacobians)) return false;
    return true;
}

bool same_key(const TimeState::MatrixKey& a, const TimeState::MatrixKey& b) {
    return a.group == b.group && close(a.dt, b.dt) && close(a.w_new, b.w_new) && a.cells == b.cells &&
           a.nodes == b.nodes && a.dofs == b.dofs && a.scaling == b.scaling && a.scalerange == b.scalerange &&
           a.deltat == b.deltat && a.upfactor == b.upfactor;
}

TimeState::MatrixKey key_of(const PDEData& run, int group) {
    const TimeState& ts = *run.time_state;
    const CompMesh& mesh = *run.comp_mesh;
    TimeState::MatrixKey key;
    key.group = group;
    key.dt = ts.dt;
    key.w_new = ts.w_new();
    key.cells = mesh.ncells;
    key.nodes = mesh.nnodes;
    key.dofs = mesh.meshdof;
    key.scaling = run.scaling;
    key.scalerange = run.scalerange != 0;
    key.deltat = run.deltat;
    key.upfactor = run.upfactor;
    return key;
}

}  // namespace

namespace TimeSolve {

bool matrix_reusable(PDEData& run, int group, bool nonlinear) {
    TimeState& ts = *run.time_state;
    if (ts.new_matrix || nonlinear || run.master_matrix->find_free_constants) return false;
    // The debugging dumps of the matrix follow every assembly.
    if (run.print_matrix || run.getdbflag("COUPLING")) return false;
    if (!same_key(ts.assembled_for, key_of(run, group))) return false;
    if (ts.fixed_formulas < 0) ts.fixed_formulas = formulas_fixed(run) ? 1 : 0;
    return ts.fixed_formulas == 1;
}

void matrix_assembled(PDEData& run, int group) {
    TimeState& ts = *run.time_state;
    ts.assembled_for = key_of(run, group);
    ts.new_matrix = false;
}

}  // namespace TimeSolve
