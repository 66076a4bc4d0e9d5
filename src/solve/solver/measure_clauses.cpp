// The error clauses of the descriptor that add to the spatial measure: RESOLVE (how far
// an expression is from its fit on the mesh, per cell) and FRONT (the rise of an
// expression across the cells its zero crosses). They run on the job thread after
// measure_ss and merge into the mesh's cell errors, by maximum and by root-sum-square.
#include <algorithm>
#include <cmath>

#include "baselib/containers/dvector.h"
#include "baselib/containers/integer_vectors.h"
#include "geometry/mesh/basis_tables.h"
#include "geometry/mesh/comp_mesh.h"
#include "language/descriptor/parsed_problem.h"
#include "language/expressions/tree_vector.h"
#include "run/pde_data.h"
#include "solve/formulation/evaluator.h"
#include "solve/formulation/evaluator_work.h"
#include "solve/formulation/fit_list.h"
#include "solve/formulation/fit_system.h"
#include "solve/formulation/formulas.h"
#include "solve/solver/assembly_support.h"
#include "solve/solver/measure.h"

namespace {

constexpr int kCheckpointEvery = 4096;
constexpr double kNoMean = 1e37;

// RESOLVETYPE: the integrand of the cell value.
constexpr int kDifference = 0;
constexpr int kMagnitude = 1;
constexpr int kSquare = 2;

bool live(const CompMesh& mesh, int c) { return (mesh.cellflags[c] & CellFlag::LIVE) != 0; }

const Tree* region_tree(const TreeVector& trees, int r) { return r >= 1 && r <= trees.count() ? trees[r] : nullptr; }

// The error limit of the spatial measure: XERRLIM when given, else ERRLIM.
double spatial_limit(const PDEData& run) { return run.xerrlim > 0 ? run.xerrlim : run.errlim; }

int highest_region(const CompMesh& mesh) {
    int highest = 0;
    for (int c = 1; c <= mesh.ncells; ++c)
        if (live(mesh, c)) highest = std::max(highest, static_cast<int>(mesh.cellreg[c]));
    return highest;
}

// The integrals over the loaded cell's points of X and of the clause's integrand,
// from the fitted coefficients.
struct CellIntegrals {
    double of_x = 0;
    double of_error = 0;
};

CellIntegrals integrate_cell(Evaluator& e, const Tree* x, const Tree* weight, const DVector& fitted, int type) {
    CellIntegrals sums;
    evaluator_work::PointLoop loop(e, x);
    for (int i = 1; i <= e.volume_count; ++i) {
        loop.visit(e.volume_points, e.volume_data, i);
        const double value = e.eval(x);
        const double d = e.locator->interpolate_global(fitted) - value;
        double integrand = type == kMagnitude ? std::fabs(d) : type == kSquare ? d * d : d;
        if (weight) {
            const double w = e.eval(weight);
            integrand *= type == kSquare ? w * w : w;
        }
        const double point_weight = e.volume_data[static_cast<size_t>(i)].weight;
        sums.of_x += point_weight * value;
        sums.of_error += point_weight * integrand;
    }
    return sums;
}

// One RESOLVE clause: its value per cell in values, the spread of its cell means.
double resolve_clause(PDEData& run, Evaluator& e, Fit& fit, DVector& values) {
    CompMesh& mesh = *run.comp_mesh;
    const int type = run.resolvetype;
    double low = kNoMean, high = -kNoMean;
    DVector fitted;
    int visited = 0;
    for (int p = 1; p <= highest_region(mesh); ++p) {
        if (fit.selected_regions.length() > 0 && !(p <= fit.selected_regions.length() && fit.selected_regions.test(p)))
            continue;
        FitSystem system;
        Fit::fit_matrix(run, system, p, nullptr, e, 0, false);
        fitted.resize(mesh.meshdof);
        fitted.fill(0);
        Fit::fit(run, system, fitted, p, e, fit.regional, 0, false, fit.expression);
        for (int c = 1; c <= mesh.ncells; ++c) {
            if (!mesh.cell_selected(c, p)) continue;
            if (++visited % kCheckpointEvery == 0) run.checkpoint();
            const Tree* x = region_tree(fit.regional, p);
            if (!x) continue;
            assembly::load_cell_values(e, mesh, c);
            e.volume_weights();
            const double volume = std::fabs(e.element.area);
            if (volume == 0) continue;
            const CellIntegrals sums = integrate_cell(e, x, fit.second, fitted, type);
            const double mean = sums.of_x / volume;
            low = std::min(low, mean);
            high = std::max(high, mean);
            const double v = std::fabs(sums.of_error) / volume;
            values[c] = type == kSquare ? std::sqrt(v) : v;
        }
    }
    const double spread = high > low ? high - low : 0;
    return spread > 0 ? spread : 1;
}

// The rise of F over the nodes of the loaded cell, 0 when F keeps its sign there.
double front_rise(Evaluator& e, const Tree* front) {
    const BasisDesc* basis = e.element.ubasis;
    if (!basis || !basis->nodes) return 0;
    double low = INFINITY, high = -INFINITY;
    const PointTables nodes = e.element.node_tables();
    for (int j = 1; j <= basis->ndof; ++j) {
        e.locator->at_point(nodes, j, (*basis->nodes)[j].coord);
        const double value = e.eval_root(front);
        low = std::min(low, value);
        high = std::max(high, value);
    }
    return high > 0 && low < 0 ? high - low : 0;
}

}  // namespace

namespace Measure {

double resolve(PDEData& run, Evaluator& e) {
    if (!run.formulas || run.formulas->problem.resolves.length() == 0) return 0;
    const NVector& clauses = run.formulas->problem.resolves;
    FitList& fits = run.formulas->fits;
    CompMesh& mesh = *run.comp_mesh;
    Fit::validate_fits(run, clauses, e, false);
    if (mesh.measure.length() < mesh.ncells) mesh.measure.resize(mesh.ncells);
    DVector values;
    double largest = 0;
    for (int i = 1; i <= clauses.length(); ++i) {
        values.resize(mesh.ncells);
        values.fill(0);
        const double spread = resolve_clause(run, e, fits[clauses[i]], values);
        double clause_largest = 0;
        for (int c = 1; c <= mesh.ncells; ++c) {
            if (!live(mesh, c)) continue;
            const double relative = values[c] / spread;
            mesh.measure[c] = std::max(mesh.measure[c], relative);
            clause_largest = std::max(clause_largest, relative);
        }
        largest = std::max(largest, clause_largest);
    }
    return largest;
}

double map_fronts(PDEData& run, Evaluator& e) {
    if (!run.formulas || run.formulas->problem.fronts.length() == 0) return 0;
    const NVector& clauses = run.formulas->problem.fronts;
    FitList& fits = run.formulas->fits;
    CompMesh& mesh = *run.comp_mesh;
    if (mesh.measure.length() < mesh.ncells) mesh.measure.resize(mesh.ncells);
    const double limit = spatial_limit(run);
    double sum = 0;
    int crossed = 0;
    for (int i = 1; i <= clauses.length(); ++i) {
        const Fit& fit = fits[clauses[i]];
        for (int c = 1; c <= mesh.ncells; ++c) {
            if (!live(mesh, c)) continue;
            const Tree* front = region_tree(fit.regional, mesh.cellreg[c]);
            if (!front) continue;
            assembly::load_cell_values(e, mesh, c);
            e.locator->at_centroid();
            const double width = e.eval_root(fit.second);
            const double rise = front_rise(e, front);
            if (rise == 0) continue;
            const double error = rise * limit / width;
            mesh.measure[c] = std::sqrt(mesh.measure[c] * mesh.measure[c] + error * error);
            sum += error * error;
            ++crossed;
        }
    }
    return crossed > 0 ? std::sqrt(sum / crossed) : 0;
}

}  // namespace Measure
