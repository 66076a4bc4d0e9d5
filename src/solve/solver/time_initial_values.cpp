// The time-dependent parts of the initial values: the initial time derivatives
// projected onto the mesh like the initial values, for the variables that have one; the
// initial refinement, which refines the mesh where the projection misses the initial
// values; and SMOOTHINIT, which refits the projected values through a smoothed fit.
#include <cmath>
#include <vector>

#include "baselib/runtime/error_raisers.h"
#include "geometry/mesh/comp_mesh.h"
#include "language/descriptor/definition_record.h"
#include "language/expressions/tree.h"
#include "run/pde_data.h"
#include "run/run_parse_link.h"
#include "solve/formulation/fit_list.h"
#include "solve/formulation/fit_system.h"
#include "solve/solver/cg_solve.h"
#include "solve/formulation/evaluator.h"
#include "solve/formulation/formulas.h"
#include "solve/solver/initial_values.h"
#include "solve/solver/residual.h"
#include "solve/solver/solution_set.h"

namespace {

const Tree* region_form(const TreeVector2& forms, int v, int r) {
    if (v < 1 || v > forms.count()) return nullptr;
    const TreeVector& regions = forms[v];
    return r >= 1 && r <= regions.count() ? regions[r] : nullptr;
}

bool lives_in(const PDEData& run, int v, int r) {
    return v <= run.varactive.length() && r <= run.varactive[v].length() ? run.varactive[v][r] != 0 : true;
}

// The rates of the field variables: per coefficient the mean over the cells that share
// it of the cell's interpolated rate formula. A cell of a region where the variable
// does not live adds nothing to its coefficients.
void project_rates(PDEData& run, Evaluator& e) {
    CompMesh& mesh = *run.comp_mesh;
    const Formulas& f = *run.formulas;
    SolutionSet& set = *e.solution;
    const int fields = set.values.length();
    if (set.rates.length() != fields) set.rates.Resize(fields, 0);
    const size_t width = static_cast<size_t>(mesh.meshdof) + 1;
    std::vector<std::vector<double>> sums(static_cast<size_t>(fields) + 1, std::vector<double>(width, 0.0));
    std::vector<std::vector<int>> counts(sums.size(), std::vector<int>(width, 0));
    DVector2 nodal;
    LVector dofs;
    e.attach_mesh(mesh);
    for (int c = 1; c <= mesh.ncells; ++c) {
        if (!(mesh.cellflags[c] & CellFlag::LIVE)) continue;
        Element& element = e.element;
        mesh.load_element(element, c);
        element.clear_sources();
        e.locator = &element.locator;
        e.load_slices();
        const int r = mesh.cellreg[c], ndof = element.ndof;
        nodal.Resize(fields, 0);
        dofs.resize(ndof);
        std::vector<bool> given(static_cast<size_t>(fields) + 1, false);
        for (int v = 1; v <= fields; ++v) {
            nodal[v].resize(ndof);
            nodal[v].fill(0);
            given[static_cast<size_t>(v)] = region_form(f.initial_rate_forms, v, r) && lives_in(run, v, r);
        }
        const PointTables nodes = element.node_tables();
        for (int d = 1; d <= ndof; ++d) {
            dofs[d] = d;
            // At the basis's own dof positions, where load_rhs interpolates: the cell's
            // orientation factors already make the antisymmetric functions of a side agree
            // with its neighbour's, and the side's points are the same set seen from either cell.
            e.locator->at_point(nodes, d, (*element.ubasis->nodes)[d].coord);
            for (int v = 1; v <= fields; ++v)
                if (given[static_cast<size_t>(v)]) nodal[v][d] = e.eval_root(region_form(f.initial_rate_forms, v, r));
        }
        element.load_rhs(nodal, dofs);
        for (int v = 1; v <= fields; ++v) {
            if (!given[static_cast<size_t>(v)]) continue;
            for (int d = 1; d <= ndof; ++d) {
                const size_t k = static_cast<size_t>(element.ecofix[d]);
                sums[static_cast<size_t>(v)][k] += element.values[v][d];
                ++counts[static_cast<size_t>(v)][k];
            }
        }
    }
    e.unload_cell();
    for (int v = 1; v <= fields; ++v) {
        DVector& rates = set.rates[v];
        if (rates.length() < mesh.meshdof) rates.resize(mesh.meshdof);
        for (int k = 1; k <= mesh.meshdof; ++k) {
            const int n = counts[static_cast<size_t>(v)][static_cast<size_t>(k)];
            rates[k] = n > 0 ? sums[static_cast<size_t>(v)][static_cast<size_t>(k)] / n : 0;
        }
    }
}

const VariableSettings* settings_of(const PDEData& run, int v) {
    const DefinitionRecord* definitions = run.parse_link->definitions();
    if (!definitions || v < 0 || static_cast<size_t>(v) >= definitions->variables.size()) return nullptr;
    return &definitions->variables[static_cast<size_t>(v)];
}

// The square integral over the loaded cell of the initial value f, the cell's miss of
// it and the square integral of the variable's THRESHOLD. The miss is the difference of
// the square integrals of f and of its projection u taken at its Cauchy-Schwarz bound,
// |f^2 - u^2| <= |f - u| (|f| + |u|) in the cell's L2 norms: of the size of that
// difference, so that it compares with the square integral of f, but never cancelled
// where u swings about f.
struct CellMiss {
    double value = 0, miss = 0, threshold = 0;
};

CellMiss cell_miss(Evaluator& e, const Tree* f, int v, double threshold) {
    Tree* u = Tree::allocate();
    u->init_index(ops::varble, v);
    Tree* difference = Tree::allocate();
    difference->init(ops::subop);
    difference->left = const_cast<Tree*>(f);
    difference->right = u;
    CellMiss m;
    double sum = 0, projected = 0, off = 0;
    e.square_integrate(sum, m.value, f);
    e.square_integrate(sum, projected, u);
    e.square_integrate(sum, off, difference);
    m.miss = std::sqrt(std::fabs(off)) * (std::sqrt(std::fabs(m.value)) + std::sqrt(std::fabs(projected)));
    m.threshold = threshold * threshold * e.element.area;
    difference->left = nullptr;   // f belongs to the formulas
    Free_Tree(&difference);
    return m;
}

// The cell errors of the projection's miss, relative to the size of the initial values,
// into the mesh; returns the combined relative miss over the variables.
double projection_miss(PDEData& run, Evaluator& e) {
    CompMesh& mesh = *run.comp_mesh;
    const Formulas& f = *run.formulas;
    const int fields = e.solution->values.length(), cells = mesh.ncells;
    std::vector<std::vector<double>> err(static_cast<size_t>(fields) + 1, std::vector<double>(cells + 1, 0.0));
    std::vector<double> pnorm(static_cast<size_t>(fields) + 1, 0.0), qnorm(pnorm);
    std::vector<bool> ordinary(static_cast<size_t>(fields) + 1, false);
    for (int v = 1; v <= fields; ++v) {
        const VariableSettings* s = settings_of(run, v);
        ordinary[static_cast<size_t>(v)] = !s || s->moving_coordinate == 0;
    }
    e.attach_mesh(mesh);
    for (int c = 1; c <= cells; ++c) {
        if (!(mesh.cellflags[c] & CellFlag::LIVE)) continue;
        if (c % 100 == 0) run.check_interrupt();
        mesh.load_element(e.element, c);
        e.locator = &e.element.locator;
        e.load_slices();
        e.volume_weights();
        const int r = mesh.cellreg[c];
        for (int v = 1; v <= fields; ++v) {
            const Tree* initial = region_form(f.initial_value_forms, v, r);
            if (!ordinary[static_cast<size_t>(v)] || !initial || !lives_in(run, v, r)) continue;
            const VariableSettings* s = settings_of(run, v);
            const CellMiss m = cell_miss(e, initial, v, s ? s->threshold : 0);
            const double q = std::max(m.threshold, m.value);
            err[static_cast<size_t>(v)][static_cast<size_t>(c)] = m.miss;
            qnorm[static_cast<size_t>(v)] += q * q;
            pnorm[static_cast<size_t>(v)] += m.miss * m.miss;
        }
    }
    e.unload_cell();
    double sum = 0;
    for (int v = 1; v <= fields; ++v) {
        double& q = qnorm[static_cast<size_t>(v)];
        double& p = pnorm[static_cast<size_t>(v)];
        q = std::max(q, p);
        if (q > 0) sum += p / q;
        q = std::sqrt(q / cells);
        p = std::sqrt(p / cells);
    }
    if (mesh.measure.length() < cells) mesh.measure.resize(cells);
    for (int c = 1; c <= cells; ++c) {
        double squares = 0;
        for (int v = 1; v <= fields; ++v) {
            const double q = qnorm[static_cast<size_t>(v)];
            if (!ordinary[static_cast<size_t>(v)] || q <= 0) continue;
            const double ratio = err[static_cast<size_t>(v)][static_cast<size_t>(c)] / q;
            squares += ratio * ratio;
        }
        mesh.measure[c] = std::sqrt(squares);
    }
    return fields > 0 ? std::sqrt(sum / fields) : 0;
}

// The smoothing distance SMOOTHINIT takes when none is given: 0.1 sqrt(cells / sum of
// 1/d^2) over the edges d between consecutive vertices of every cell, a tenth of the
// cells' size with the short edges weighing most.
double default_smoothdist(const CompMesh& mesh) {
    double sum = 0;
    int cells = 0;
    for (int c = 1; c <= mesh.ncells; ++c) {
        if (!(mesh.cellflags[c] & CellFlag::LIVE)) continue;
        ++cells;
        for (int i = 1; i <= mesh.dim; ++i) {
            const DPoint3 &a = mesh.pos[mesh.nodix(c, i)], &b = mesh.pos[mesh.nodix(c, i + 1)];
            const double d2 = (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z);
            if (d2 > 0) sum += 1 / d2;
        }
    }
    return sum > 0 ? 0.1 * std::sqrt(cells / sum) : 0;
}

}  // namespace

namespace InitialVal {

int smoothinit(PDEData& run, Evaluator& e) {
    if (!run.time_dependent) return 1;
    CompMesh& mesh = *run.comp_mesh;
    if (run.smoothinit && run.smoothdist < 0) run.smoothdist = default_smoothdist(mesh);
    // The value conditions the fits keep are those of the mesh as the initial refinement
    // left it.
    Residual::tabulate_bcs(run, false);
    // The lists own the two formulas, also when a fit fails.
    TreeVector values, weight;
    Tree* variable = Tree::allocate();
    variable->init_index(ops::varble, 1);
    values.push(variable);
    Tree* distance = Tree::allocate();
    distance->init_real(run.smoothdist);
    weight.push(distance);
    const int fields = e.solution->values.length();
    for (int v = 1; v <= fields; ++v) {
        const VariableSettings* s = settings_of(run, v);
        if (s && s->moving_coordinate > 0) continue;
        // The smoothed fit of the variable's own values, its value conditions kept.
        FitSystem system;
        Fit::fit_matrix(run, system, 0, distance, e, v, mesh.dim > 1);
        variable->index = v;
        Fit::fit(run, system, e.solution->values[v], 0, e, values, v, true, variable);
    }
    return 1;
}

bool refine_initial(PDEData& run, Evaluator& e, int pass, int cells_before) {
    CompMesh& mesh = *run.comp_mesh;
    const int cells = mesh.live_cells();
    if (!run.time_dependent || !run.regrid || pass > run.initgridlimit || e.solution->values.length() == 0 ||
        cells >= run.cell_limit || cells >= 10 * cells_before || run.stop_code.load() != 0)
        return false;
    const double total = projection_miss(run, e);
    const double xerrlim = run.xerrlim > 0 ? run.xerrlim : run.errlim;
    if (total <= xerrlim) return false;
    if (mesh.refine(run.cell_limit, false, xerrlim, 0) <= 0 || mesh.live_cells() <= cells) return false;
    CGSolve::ss_status(run);
    Fit::invalidate_fits(run, 1, nullptr);
    run.coefficients_mapped = false;
    run.bcs_tabulated = false;
    return true;
}

void init_dt(PDEData& run, Evaluator& e) {
    SolutionSet& set = *e.solution;
    const Formulas& f = *run.formulas;
    const int fields = set.values.length();
    e.unload_cell();
    if (set.global_rates.length() != set.globals.length()) set.global_rates.resize(set.globals.length());
    for (int g = 1; g <= set.globals.length(); ++g) {
        const int var = fields + g;
        const Tree* rate = var <= f.initial_rates.count() ? f.initial_rates[var] : nullptr;
        set.global_rates[g] = rate ? e.eval_root(rate) : 0;
    }
    if (fields > 0) project_rates(run, e);
}

}  // namespace InitialVal
