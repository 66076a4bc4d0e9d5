// The time-dependent parts of the initial values: the initial time derivatives
// projected onto the mesh like the initial values, for the variables that have one; the
// initial refinement, which refines the mesh where the projection misses the initial
// values; and SMOOTHINIT, which refits the projected values through a smoothed fit.
#include <cmath>
#include <cstdint>
#include <vector>

#include "baselib/runtime/error_raisers.h"
#include "geometry/mesh/comp_mesh.h"
#include "language/descriptor/definition_record.h"
#include "language/expressions/tree.h"
#include "output/plots/status_mesh.h"
#include "run/pde_data.h"
#include "run/run_parse_link.h"
#include "solve/formulation/fit_list.h"
#include "solve/formulation/fit_system.h"
#include "solve/solver/cg_solve.h"
#include "solve/formulation/cell_ranges.h"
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

// The local rate coefficients of a range of cells, cell by cell: its region and number
// of dofs, its coefficients, then its values variable by variable.
struct CellRates {
    std::vector<int> regions, dofs, coefficients;
    std::vector<double> values;
};

// Variable v has a rate formula in region r and lives there.
bool has_rate(const PDEData& run, int v, int r) {
    return region_form(run.formulas->initial_rate_forms, v, r) && lives_in(run, v, r);
}

// The local rate coefficients of live cell c into out; nodal and dofs are the caller's
// work.
void cell_rates(PDEData& run, Evaluator& e, int c, int fields, DVector2& nodal, LVector& dofs, CellRates& out) {
    CompMesh& mesh = *run.comp_mesh;
    Element& element = e.element;
    mesh.load_element(element, c);
    element.clear_sources();
    e.locator = &element.locator;
    e.load_slices();
    const int r = mesh.cellreg[c], ndof = element.ndof;
    nodal.Resize(fields, 0);
    dofs.resize(ndof);
    for (int v = 1; v <= fields; ++v) {
        nodal[v].resize(ndof);
        nodal[v].fill(0);
    }
    const PointTables nodes = element.node_tables();
    for (int d = 1; d <= ndof; ++d) {
        dofs[d] = d;
        // At the basis's own dof positions, where load_rhs interpolates: the cell's
        // orientation factors already make the antisymmetric functions of a side agree
        // with its neighbour's, and the side's points are the same set seen from either cell.
        e.locator->at_point(nodes, d, (*element.ubasis->nodes)[d].coord);
        for (int v = 1; v <= fields; ++v)
            if (has_rate(run, v, r)) nodal[v][d] = e.eval_root(region_form(run.formulas->initial_rate_forms, v, r));
    }
    element.load_rhs(nodal, dofs);
    out.regions.push_back(r);
    out.dofs.push_back(ndof);
    for (int d = 1; d <= ndof; ++d) out.coefficients.push_back(element.ecofix[d]);
    for (int v = 1; v <= fields; ++v)
        for (int d = 1; d <= ndof; ++d) out.values.push_back(element.values[v][d]);
}

// The staged cells' coefficients into the sums and counts, in the order of the cells.
void add_rates(const PDEData& run, const CellRates& cells, int fields, std::vector<std::vector<double>>& sums,
               std::vector<std::vector<int>>& counts) {
    size_t at = 0, value_at = 0;
    for (size_t i = 0; i < cells.regions.size(); ++i) {
        const int r = cells.regions[i], ndof = cells.dofs[i];
        const int* coefficients = &cells.coefficients[at];
        for (int v = 1; v <= fields; ++v) {
            const bool adds = has_rate(run, v, r);
            for (int d = 0; d < ndof; ++d, ++value_at) {
                if (!adds) continue;
                const size_t k = static_cast<size_t>(coefficients[d]);
                sums[static_cast<size_t>(v)][k] += cells.values[value_at];
                ++counts[static_cast<size_t>(v)][k];
            }
        }
        at += static_cast<size_t>(ndof);
    }
}

// The rates of the field variables: per coefficient the mean over the cells that share
// it of the cell's interpolated rate formula. A cell of a region where the variable
// does not live adds nothing to its coefficients. The cells' coefficients are found on
// the job's workers and summed in cell order.
void project_rates(PDEData& run, Evaluator& e) {
    CompMesh& mesh = *run.comp_mesh;
    SolutionSet& set = *e.solution;
    const int fields = set.values.length();
    if (set.rates.length() != fields) set.rates.Resize(fields, 0);
    const size_t width = static_cast<size_t>(mesh.meshdof) + 1;
    std::vector<std::vector<double>> sums(static_cast<size_t>(fields) + 1, std::vector<double>(width, 0.0));
    std::vector<std::vector<int>> counts(sums.size(), std::vector<int>(width, 0));
    std::vector<CellRates> staged(static_cast<size_t>(cell_ranges::stage_count(mesh.ncells)));
    e.attach_mesh(mesh);
    cell_ranges::run(e, mesh, mesh.ncells, "initial rates", [&](Evaluator& w, int first, int last, int stage) {
        DVector2 nodal;
        LVector dofs;
        CellRates& out = staged[static_cast<size_t>(stage)];
        for (int c = first; c <= last; ++c)
            if (mesh.cellflags[c] & CellFlag::LIVE) cell_rates(run, w, c, fields, nodal, dofs, out);
    });
    for (const CellRates& cells : staged) add_rates(run, cells, fields, sums, counts);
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
    // The cells' misses on the job's workers (q, the size they compare with, 0 where a
    // variable is not measured); the sums taken in cell order.
    std::vector<std::vector<double>> sizes(err.size(), std::vector<double>(cells + 1, 0.0));
    std::vector<std::vector<uint8_t>> measured(err.size(), std::vector<uint8_t>(cells + 1, 0));
    e.attach_mesh(mesh);
    cell_ranges::run(e, mesh, cells, "projection miss", [&](Evaluator& w, int first, int last, int) {
        for (int c = first; c <= last; ++c) {
            if (!(mesh.cellflags[c] & CellFlag::LIVE)) continue;
            if (c % 100 == 0) run.check_interrupt();
            mesh.load_element(w.element, c);
            w.locator = &w.element.locator;
            w.load_slices();
            w.volume_weights();
            const int r = mesh.cellreg[c];
            for (int v = 1; v <= fields; ++v) {
                const Tree* initial = region_form(f.initial_value_forms, v, r);
                if (!ordinary[static_cast<size_t>(v)] || !initial || !lives_in(run, v, r)) continue;
                const VariableSettings* s = settings_of(run, v);
                const CellMiss m = cell_miss(w, initial, v, s ? s->threshold : 0);
                err[static_cast<size_t>(v)][static_cast<size_t>(c)] = m.miss;
                sizes[static_cast<size_t>(v)][static_cast<size_t>(c)] = std::max(m.threshold, m.value);
                measured[static_cast<size_t>(v)][static_cast<size_t>(c)] = 1;
            }
        }
    });
    for (int c = 1; c <= cells; ++c)
        for (size_t v = 1; v < err.size(); ++v) {
            if (!measured[v][static_cast<size_t>(c)]) continue;
            const double q = sizes[v][static_cast<size_t>(c)], miss = err[v][static_cast<size_t>(c)];
            qnorm[v] += q * q;
            pnorm[v] += miss * miss;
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
    DoPlot::redraw_status_mesh(run);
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
