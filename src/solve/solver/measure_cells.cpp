// The cell loop of the spatial error measure: on the job's workers, by ranges of cells
// (cell_ranges.h), the measure of every live cell and the relative error of every field
// variable in it. A range writes only its own cells' entries, and the job thread adds
// up the cells' measures in cell order, so the result has the same bits whatever the
// number of workers.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "baselib/containers/dof_code.h"
#include "baselib/containers/dvector.h"
#include "baselib/containers/dvector_nested.h"
#include "geometry/mesh/basis_tables.h"
#include "geometry/mesh/comp_mesh.h"
#include "language/descriptor/definition_record.h"
#include "run/pde_data.h"
#include "run/run_parse_link.h"
#include "solve/formulation/cell_ranges.h"
#include "solve/formulation/evaluator.h"
#include "solve/solver/assembly_support.h"
#include "solve/solver/measure.h"
#include "solve/solver/solution_set.h"

namespace {

// Error methods per variable (0, none, is a declaration's choice this build does not
// offer).
constexpr int kGradientJump = 1;
constexpr int kCurvature = 2;

// The share of the jump (per dimension) and of the top-order coefficients taken as the
// error estimate.
constexpr double kJumpFactor = 0.025;
constexpr double kCurvatureFactor = 0.125;

struct MeasureFrame {
    PDEData* run;
    SolutionSet* set;
    DVector* cell_measures;
    DVector2* errors;
    bool any_linear = false;
    bool any_curvature = false;
};

int field_count(const SolutionSet& set) { return set.values.length(); }

int basis_order(const PDEData& run, int v) {
    if (v <= run.effective_order.length() && run.effective_order[v] > 0) return run.effective_order[v];
    if (v <= run.vorder.length() && run.vorder[v] > 0) return run.vorder[v];
    return run.order;
}

// The coefficients of variable v in the loaded cell.
int values_per_cell(const PDEData& run, const Element& element, int v) {
    return v <= run.vcofnum.length() && run.vcofnum[v] > 0 ? run.vcofnum[v] : element.ndof;
}

double sum_of_squares(const DVector& values, int count) {
    double s = 0;
    for (int j = 1; j <= count && j <= values.length(); ++j) s += values[j] * values[j];
    return s;
}

// Cell c in the evaluator's element with its coefficients, the locator at its centroid.
void load_at_centroid(Evaluator& e, CoreMesh& mesh, int c) {
    assembly::load_cell_values(e, mesh, c);
    e.locator->at_centroid();
}

// The quantity whose jump across sides measures the error: the gradient at order 1,
// the diagonal second derivatives (xx, yy) above.
DPoint3 jump_vector(Locator& at, const DVector& values, int order) {
    DPoint3 g;
    if (order <= 1) {
        at.interpolate_gradient(g, values);
        return g;
    }
    int xx = 0, yy = 0;
    Locator::derivative_kind(xx, 1, 1, 0);
    Locator::derivative_kind(yy, 2, 2, 0);
    g.x = at.interpolate_second_derivative(values, xx);
    g.y = at.element->dim >= 2 ? at.interpolate_second_derivative(values, yy) : 0;
    return g;
}

int method_of(const PDEData& run, int v) { return v <= run.vmethod.length() ? run.vmethod[v] : kGradientJump; }

// The method of every field variable: the gradient jump when the run asks for linear
// errors or the variable is linear, else the curvature.
void set_methods(PDEData& run, int fields, MeasureFrame& frame) {
    int kind = run.error_measure;
    if (kind == 0) kind = run.order < 3 ? kGradientJump : kCurvature;
    run.vmethod.resize(fields);
    for (int v = 1; v <= fields; ++v) {
        const int method = kind == kGradientJump || basis_order(run, v) == 1 ? kGradientJump : kCurvature;
        run.vmethod[v] = static_cast<uint8_t>(method);
        frame.any_linear |= method == kGradientJump;
        frame.any_curvature |= method == kCurvature;
    }
}

}  // namespace

namespace measure {

void curverr(PDEData& run, int cell, DVector& magnitudes, DVector& errors, SolutionSet& set, Evaluator& e) {
    CompMesh& mesh = *run.comp_mesh;
    load_at_centroid(e, mesh, cell);
    const int16_t* codes = e.element.ubasis ? e.element.ubasis->dofs : nullptr;
    for (int v = 1; v <= field_count(set); ++v) {
        if (method_of(run, v) != kCurvature) continue;
        const int order = basis_order(run, v);
        const int n = values_per_cell(run, e.element, v);
        const DVector& values = e.element.values[v];
        double all = 0, top = 0;
        int top_count = 0;
        for (int j = 1; j <= n && j <= values.length(); ++j) {
            const double square = values[j] * values[j];
            all += square;
            if (codes && dof_code::degree(codes[j - 1]) == order) top += square, ++top_count;
        }
        errors[v] = kCurvatureFactor * std::sqrt(top / n);
        magnitudes[v] = top_count > 0 ? std::sqrt(all / top_count) : 0;
    }
}

namespace {

// What the gradient-jump estimate reads of a cell at its centroid: the place, and per
// variable the jump quantity, the sum of squares of the values and their count. A
// cell's entries are the same whichever cell asks for them, so every live cell is
// taken once and its neighbours read it, where loading each neighbour again for every
// cell beside it cost four loads a cell.
struct CentroidFacts {
    int fields = 0;
    std::vector<DPoint3> centres;    // by cell
    std::vector<DPoint3> jumps;      // by cell, then variable
    std::vector<double> squares;     // by cell, then variable
    std::vector<int> counts;         // by cell, then variable
    std::vector<uint8_t> taken;      // by cell: the entries are there

    void size(int cells, int field_count) {
        fields = field_count;
        const size_t entries = (static_cast<size_t>(cells) + 1) * static_cast<size_t>(fields);
        centres.assign(static_cast<size_t>(cells) + 1, DPoint3{});
        jumps.assign(entries, DPoint3{});
        squares.assign(entries, 0.0);
        counts.assign(entries, 0);
        taken.assign(static_cast<size_t>(cells) + 1, 0);
    }
    size_t at(int c, int v) const { return static_cast<size_t>(c) * static_cast<size_t>(fields) + (v - 1); }
};

// One cell's facts, the cell loaded at its centroid in the evaluator (the facts of
// variable v at index v - 1).
struct OneCell {
    DPoint3 centre;
    std::vector<DPoint3> jumps;
    std::vector<double> squares;
    std::vector<int> counts;
};

void take_centroid(PDEData& run, Evaluator& e, int fields, DPoint3& centre, DPoint3* jumps, double* squares,
                   int* counts) {
    centre = e.locator->point;
    for (int v = 1; v <= fields; ++v) {
        const int n = values_per_cell(run, e.element, v);
        jumps[v - 1] = jump_vector(*e.locator, e.element.values[v], basis_order(run, v));
        squares[v - 1] = sum_of_squares(e.element.values[v], n);
        counts[v - 1] = n;
    }
}

// The facts of cell m, from the table or (for a cell the table has not taken) loaded.
const OneCell& facts_of(PDEData& run, const CentroidFacts& facts, Evaluator& e, CoreMesh& mesh, int m,
                        OneCell& scratch) {
    const int fields = facts.fields;
    scratch.jumps.resize(static_cast<size_t>(fields));
    scratch.squares.resize(static_cast<size_t>(fields));
    scratch.counts.resize(static_cast<size_t>(fields));
    if (static_cast<size_t>(m) < facts.taken.size() && facts.taken[static_cast<size_t>(m)]) {
        scratch.centre = facts.centres[static_cast<size_t>(m)];
        for (int v = 1; v <= fields; ++v) {
            const size_t k = facts.at(m, v);
            scratch.jumps[static_cast<size_t>(v - 1)] = facts.jumps[k];
            scratch.squares[static_cast<size_t>(v - 1)] = facts.squares[k];
            scratch.counts[static_cast<size_t>(v - 1)] = facts.counts[k];
        }
        return scratch;
    }
    load_at_centroid(e, mesh, m);
    take_centroid(run, e, fields, scratch.centre, scratch.jumps.data(), scratch.squares.data(), scratch.counts.data());
    return scratch;
}

// The gradient-jump estimate of a cell from the facts of the cell and its neighbours; a
// cell the table has not taken is loaded.
void jump_estimate(PDEData& run, const CentroidFacts& facts, Evaluator& e, int cell, DVector& magnitudes,
                   DVector& errors, OneCell& own, OneCell& other) {
    CompMesh& mesh = *run.comp_mesh;
    const int fields = facts.fields;
    facts_of(run, facts, e, mesh, cell, own);
    for (int v = 1; v <= fields; ++v) {
        magnitudes[v] = own.squares[static_cast<size_t>(v - 1)];
        errors[v] = 0;
    }
    const DPoint3 centre = own.centre;
    const OneCell* last = &own;   // the cell loaded last, whose value counts divide
    const int region = mesh.cellreg[cell];
    int counted = 0;
    for (int k = 1; k <= mesh.dim + 1; ++k) {
        const int m = mesh.nabor(cell, k);
        if (m <= 0 || mesh.cellreg[m] != region) continue;
        ++counted;
        const OneCell& near = facts_of(run, facts, e, mesh, m, other);
        last = &near;
        DPoint3 step{near.centre.x - centre.x, near.centre.y - centre.y, near.centre.z - centre.z};
        const double d = std::sqrt(step.x * step.x + step.y * step.y + step.z * step.z);
        if (d > 0) step = DPoint3{step.x / d, step.y / d, step.z / d};
        for (int v = 1; v <= fields; ++v) {
            const int order = basis_order(run, v);
            const DPoint3& g = near.jumps[static_cast<size_t>(v - 1)];
            const DPoint3& gc = own.jumps[static_cast<size_t>(v - 1)];
            const double f = order <= 1 ? d : d * d;
            const double jump = ((g.x - gc.x) * step.x + (g.y - gc.y) * step.y + (g.z - gc.z) * step.z) * f;
            errors[v] += jump * jump;
            magnitudes[v] += near.squares[static_cast<size_t>(v - 1)];
        }
    }
    for (int v = 1; v <= fields; ++v) {
        magnitudes[v] = std::sqrt(magnitudes[v] / (last->counts[static_cast<size_t>(v - 1)] * (counted + 1)));
        if (counted > 0) errors[v] = mesh.dim * kJumpFactor * std::sqrt(errors[v] / counted);
    }
}

}  // namespace

namespace measure {

// One cell on its own: the table holds no cell, so the cell and its neighbours are loaded.
void linerr(PDEData& run, int cell, DVector& magnitudes, DVector& errors, SolutionSet& set, Evaluator& e) {
    thread_local CentroidFacts none;
    thread_local OneCell own, other;
    none.fields = field_count(set);
    jump_estimate(run, none, e, cell, magnitudes, errors, own, other);
}

}  // namespace measure

namespace {

// The first pass over cells first..last: each live cell's measure and, for the jump
// estimate, its facts at the centroid.
void centroid_range(MeasureFrame& frame, CentroidFacts& facts, Evaluator& e, int first, int last) {
    PDEData& run = *frame.run;
    CompMesh& mesh = *run.comp_mesh;
    for (int c = first; c <= last; ++c) {
        if (!(mesh.cellflags[c] & CellFlag::LIVE)) continue;
        if (((c - first + 1) & run.progress_mask) == 0) run.test_interrupt(e.thread_index);
        assembly::load_cell_values(e, mesh, c);
        (*frame.cell_measures)[c] = std::fabs(e.element.cell_area(mesh.dim));
        if (!frame.any_linear) continue;
        e.locator->at_centroid();
        const size_t k = facts.at(c, 1);
        take_centroid(run, e, facts.fields, facts.centres[static_cast<size_t>(c)], &facts.jumps[k], &facts.squares[k],
                      &facts.counts[k]);
        facts.taken[static_cast<size_t>(c)] = 1;
    }
}

// The second pass over cells first..last: the relative error of every variable in each
// live cell.
void error_range(MeasureFrame& frame, const CentroidFacts& facts, Evaluator& e, int first, int last) {
    PDEData& run = *frame.run;
    CompMesh& mesh = *run.comp_mesh;
    const int fields = field_count(*frame.set);
    DVector2& err = *frame.errors;
    DVector magnitudes, errors;
    magnitudes.resize(fields);
    errors.resize(fields);
    OneCell own, other;
    for (int c = first; c <= last; ++c) {
        if (!(mesh.cellflags[c] & CellFlag::LIVE)) continue;
        magnitudes.fill(0);
        errors.fill(0);
        if (frame.any_linear) jump_estimate(run, facts, e, c, magnitudes, errors, own, other);
        if (frame.any_curvature) curverr(run, c, magnitudes, errors, *frame.set, e);
        for (int v = 1; v <= fields; ++v) {
            const double scale = std::max(run.error_threshold * run.urange[v], magnitudes[v]);
            err[v][c] = scale > 0 ? run.error_weight * errors[v] / scale : 0;
        }
    }
}

}  // namespace

double build_measure(PDEData& run, SolutionSet& set, DVector& cell_measures, DVector2& errors, const NVector&) {
    Measure::get_range(run, set);
    CompMesh& mesh = *run.comp_mesh;
    const int cells = mesh.ncells;
    const int fields = field_count(set);
    errors.resize_all(fields, cells);
    for (int v = 1; v <= fields; ++v) errors[v].fill(0);
    cell_measures.resize(cells);
    cell_measures.fill(0);
    MeasureFrame frame{&run, &set, &cell_measures, &errors, false, false};
    set_methods(run, fields, frame);
    EvaluatorScope taken(run.slot_index);
    Evaluator& e = taken.get();
    e.attach(&run);
    e.attach_mesh(mesh);
    e.set_solution(&set, run.time);
    // Kept from run to run, so that a time run's measure after every step sizes nothing.
    // (A lambda names a thread_local of the thread it runs on: the ranges get a reference.)
    thread_local CentroidFacts kept;
    CentroidFacts& facts = kept;
    facts.size(cells, fields);
    cell_ranges::run(e, mesh, cells, "build_measure",
                     [&](Evaluator& w, int first, int last, int) { centroid_range(frame, facts, w, first, last); });
    cell_ranges::run(e, mesh, cells, "build_measure",
                     [&](Evaluator& w, int first, int last, int) { error_range(frame, facts, w, first, last); });
    double total = 0;
    for (int c = 1; c <= cells; ++c) total += cell_measures[c];
    return cells > 0 ? total / cells : 0;
}

}  // namespace measure
