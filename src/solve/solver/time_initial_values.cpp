// The time-dependent parts of the initial values: the initial time derivatives
// projected onto the mesh like the initial values, for the variables that have one.
#include <vector>

#include "geometry/mesh/comp_mesh.h"
#include "run/pde_data.h"
#include "solve/formulation/evaluator.h"
#include "solve/formulation/formulas.h"
#include "solve/solver/initial_values.h"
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
        for (int d = 1; d <= ndof; ++d) {
            dofs[d] = d;
            e.locator->at_reference(mesh.dof_coefficient(d, c).coord);
            e.locator->eval_basis();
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

}  // namespace

namespace InitialVal {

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
