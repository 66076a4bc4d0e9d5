// The spatial error of a solution: the relative errors of the cells (measure_cells.cpp)
// combined per cell over the measured variables, with cells smaller than the threshold
// measure counting less, into the mesh's cell-error array that the refiner reads.
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "baselib/containers/dvector.h"
#include "baselib/containers/dvector_nested.h"
#include "baselib/containers/integer_vectors.h"
#include "baselib/containers/norm_accumulator.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/report_flags.h"
#include "baselib/runtime/thread_table.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "language/descriptor/definition_record.h"
#include "language/descriptor/parsed_problem.h"
#include "run/global_data.h"
#include "run/pde_data.h"
#include "run/run_parse_link.h"
#include "solve/formulation/evaluator.h"
#include "solve/formulation/fit_list.h"
#include "solve/formulation/formulas.h"
#include "solve/solver/measure.h"
#include "solve/solver/solution_set.h"

namespace {

constexpr int kRowDigits = 8;
constexpr int kRowPerLine = 8;

bool live(const CompMesh& mesh, int c) { return (mesh.cellflags[c] & CellFlag::LIVE) != 0; }

// ERRWEIGHT of field variable v, 1 when its declaration gives none.
double variable_weight(const PDEData& run, int v) {
    // Without a parse link there are no declarations to read, so each variable weighs the same.
    if (!run.parse_link) return 1;
    const auto& variables = run.parse_link->definitions()->variables;
    // The declarations are indexed directly by v, so slot 0 is never used and a vector of size 4
    // serves variables 1 to 3.
    if (v < 1 || v >= static_cast<int>(variables.size())) return 1;
    // A stored 0 means not given, so a weight of 0 cannot switch a variable off: it counts as 1.
    return variables[static_cast<size_t>(v)].error_weight != 0 ? variables[static_cast<size_t>(v)].error_weight : 1;
}

// The field variables of the listed groups, ascending; every field variable when the
// list names none.
void measured_variables(const PDEData& run, const NVector& groups, int fields, NVector& out) {
    out.resize(0);
    if (run.formulas && groups.length() > 0) {
        NVector variables, equations;
        bool nonlinear = false;
        run.formulas->problem.groups.collect_sets(groups, run.formulas->equations, variables, equations, nonlinear);
        // Numbers above the field count are dropped, because the caller uses each entry to index
        // the per-cell errors of a field variable.
        for (int i = 1; i <= variables.length(); ++i)
            if (variables[i] <= fields) out.push(variables[i]);
    }
    // Groups that hold no field variable leave the list empty and fall through to all fields as
    // well.
    if (out.length() > 0) return;
    for (int v = 1; v <= fields; ++v) out.push(static_cast<uint16_t>(v));
}

// The measure below which a cell's error counts in proportion to its measure: from the
// domain's smallest feature size, at most half the RMS cell measure.
double threshold_measure(const PDEData& run, const CompMesh& mesh, double rms_measure) {
    // Without a domain the threshold comes out as 0, and measure_ss then gives each cell its full
    // share.
    const double l = mesh.domain ? mesh.domain->min_feature : 0;
    double t = 0;
    switch (mesh.dim) {
        case 1: t = l; break;
        // The measure of a right-angled simplex with legs l: l in 1D, half of l squared in 2D, a
        // sixth of l cubed in 3D. With l = 0.2 a 2D mesh gets 0.02.
        case 2: t = l * l / 2; break;
        case 3: t = l * l * l / 6; break;
        default: t = 0;
    }
    // The cap applies before areaweight scales the result: t = 0.02 with an RMS measure of 0.03
    // gives 0.015 times areaweight.
    if (rms_measure > 0) t = run.areaweight * std::min(t, rms_measure / 2);
    return t;
}

double rms_cell_measure(const CompMesh& mesh, const DVector& cell_measures) {
    double sum = 0;
    for (int c = 1; c <= mesh.ncells; ++c)
        if (live(mesh, c)) sum += cell_measures[c] * cell_measures[c];
    return mesh.ncells > 0 ? std::sqrt(sum / mesh.ncells) : 0;
}

// Brings the equation fits up to date with this set at the run's time, on the evaluator borrowed
// for the job's slot. The evaluator needs the run, mesh and solution before the fits are
// evaluated, and is detached from the run afterwards.
void validate_fits(PDEData& run, SolutionSet& set) {
    if (!run.formulas) return;
    EvaluatorScope taken(run.slot_index);
    Evaluator& e = taken.get();
    e.attach(&run);
    e.attach_mesh(*run.comp_mesh);
    e.set_solution(&set, run.time);
    Fit::validate_fits(run, run.formulas->equation_fits, e, false);
    e.attach(nullptr);
}

void print_totals(PDEData& run, const DVector& totals) {
    ThreadContext* context = find_thread_context(run.slot_index);
    if (context && context->error_file) totals.print_row(context->error_file, "RMS Spatial Errors ", kRowDigits, kRowPerLine);
}

// A "Timing: " line to the job log, as the other solver timings.
void timing_line(PDEData& run, const std::string& line) {
    ThreadContext* context = find_thread_context(run.slot_index);
    if (context && context->job_log) std::fputs(line.c_str(), context->job_log);
}

}  // namespace

namespace Measure {

// Collects weighted squared errors per cell, takes their mean over the measured variables and
// stores the root in mesh.measure. Without accumulate it overwrites that array, so resolve and
// map_fronts must merge their clauses after this call, not before.
double measure_ss(PDEData& run, SolutionSet& set, bool accumulate, const NVector& groups, double) {
    const bool timing = report_flags::timing();
    const uint32_t started = timing ? GlobalData::elapsed_ms(0) : 0;
    CompMesh& mesh = *run.comp_mesh;
    const int fields = set.values.length();
    validate_fits(run, set);
    NVector variables;
    measured_variables(run, groups, fields, variables);
    DVector cell_measures;
    DVector2 errors;
    measure::build_measure(run, set, cell_measures, errors, groups);

    const double rms_measure = rms_cell_measure(mesh, cell_measures);
    const double threshold = threshold_measure(run, mesh, rms_measure);
    // enorm is a bit position: 0, 1 and 2 select 1, 2 and 4.
    NormAccumulator accumulator(1 << run.enorm);
    MaxErrRecord& record = run.steady.space_error_record;
    // The record lives in the run, so it is reset here; otherwise a larger error from an earlier
    // call could stay in it.
    record = MaxErrRecord{};
    record.tag = 'x';
    DVector totals;
    // Indexed by position in the variables list, not by variable number.
    totals.resize(variables.length());
    totals.fill(0);
    if (mesh.measure.length() < mesh.ncells) mesh.measure.resize(mesh.ncells);
    for (int c = 1; c <= mesh.ncells; ++c) {
        if (!live(mesh, c)) continue;
        const double area = cell_measures[c];
        // With a threshold of 0.02, a cell of measure 0.005 gets a share of 0.25. A threshold of 0
        // never exceeds the measure, which also avoids dividing by it.
        const double share = threshold > area ? area / threshold : 1;
        double sum = 0;
        for (int i = 1; i <= variables.length(); ++i) {
            const int v = variables[i];
            const double error = errors[v][c];
            const double weight = variable_weight(run, v);
            // The share multiplies the squared error, so a share of 0.25 halves the error itself.
            // With weight 2 and error 0.1 the part is 0.25 * 4 * 0.01 = 0.01.
            const double part = share * weight * weight * error * error;
            totals[i] += part;
            sum += part;
            // The record takes the raw error, without share or weight.
            record.update('C', c, v, error, false);
        }
        if (variables.length() > 0) sum /= variables.length();
        // Accumulating joins the old value by root-sum-square: 0.3 already stored and a new mean
        // square of 0.16 give 0.5.
        const double cell_error = accumulate ? std::sqrt(mesh.measure[c] * mesh.measure[c] + sum) : std::sqrt(sum);
        mesh.measure[c] = cell_error;
        accumulator.add(c, 0, cell_error);
    }
    totals.sqrt_values();
    print_totals(run, totals);
    // The errors are moved out, so nothing below may read them.
    run.cell_variable_errors = std::move(errors);
    if (timing) timing_line(run, format_text("Timing: Measure ms=%d\n", static_cast<int>(GlobalData::elapsed_ms(started))));
    return accumulator.norm();
}

double max_measure(const CompMesh& mesh) {
    double largest = 0;
    // The array may be shorter than the cell count, as measure_ss sizes it only when it runs, so
    // both bounds are checked. With no live measured cell the result is 0.
    for (int c = 1; c <= mesh.ncells && c <= mesh.measure.length(); ++c)
        if (live(mesh, c)) largest = std::max(largest, mesh.measure[c]);
    return largest;
}

void fit_error() {}

}  // namespace Measure
