// Keeping the FIT and integral records current: the validation of one record by its
// kind, of the records a list names, invalidation by level, the time integrals after a
// step, and what an expression leaf reads of a record. The solvers validate the records
// their equations use on the job thread before a worker pool starts; evaluation meets a
// stale integral or extremum only on that thread, where it is refreshed at once. A
// record that reads a function's arguments has a value per call, computed where the
// leaf is met into the evaluator's own outcome and never stored in the shared record.
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/finder.h"
#include "geometry/mesh/local_numbering.h"
#include "language/expressions/tree.h"
#include "language/expressions/tree_errors.h"
#include "run/job_window.h"
#include "run/pde_data.h"
#include "solve/formulation/evaluator.h"
#include "solve/formulation/evaluator_work.h"
#include "solve/formulation/fit_support.h"
#include "solve/formulation/fit_system.h"
#include "solve/formulation/formulas.h"
#include "solve/solver/solution_set.h"

namespace {

namespace ln = local_numbering;

constexpr int kSpotTime = 6;    // the time of a time extremum among the spot selectors

FitList* fit_list(PDEData* run) { return run && run->formulas ? &run->formulas->fits : nullptr; }

bool computed_per_use(int kind) {
    switch (kind) {
        case ops::globalmin: case ops::globalmax: case ops::timemin: case ops::timemax: case ops::volint:
        case ops::surfint: case ops::bdryint: case ops::valop:
            return true;
        default:
            return false;
    }
}

// Computes a scalar record's outcome by its kind.
void compute(Fit& fit, Evaluator& e, FitOutcome& out) {
    int dimension = e.element.mesh ? e.element.mesh->dim : 0;
    switch (fit.kind) {
        case ops::globalmin: case ops::globalmax: case ops::timemin: case ops::timemax: fit.extremum(e, out); return;
        case ops::volint: fit.volume_integral(e, out); return;
        case ops::surfint: fit.surface_integral(e, out); return;
        case ops::bdryint:
        case ops::Edgedistop:
            if (dimension == 1) {
                fit.volume_integral(e, out);
            } else if (dimension == 2) {
                fit.boundary_integral_2d(e, out, fit.kind == ops::Edgedistop);
            } else if (fit.kind == ops::Edgedistop) {
                exec_error("EDGE_DISTANCE along 3D paths is not available in this build.");
            } else {
                fit.boundary_integral_3d(e, out);
            }
            return;
        case ops::valop: fit.evalat(e, out); return;
        default: exec_error("Illegal FIT operator");
    }
}

}  // namespace

void Fit::keep(FitOutcome& out) {
    value = out.value;
    extreme_time = out.time;
    spot = out.spot;
    located_cell = out.cell;
    std::swap(jacobian_sums, out.jacobian_sums);
    std::swap(coordinate_sums, out.coordinate_sums);
}

void Fit::validate_fit(PDEData& run, Evaluator& e) {
    owner = &run;
    if (dependencies.length() > 0) {
        NVector others;
        for (int d = 1; d <= dependencies.length(); ++d)
            if (dependencies[d] != index) others.push(static_cast<uint16_t>(dependencies[d]));
        validate_fits(run, others, e, false);
    }
    CompMesh* mesh = run.comp_mesh.get();
    if (mesh && e.element.mesh != mesh) e.attach_mesh(*mesh);
    int basis_id = mesh && mesh->ubasis ? mesh->ubasis->id : 0;
    switch (kind) {
        case ops::fitfun: {
            vector.resize(mesh ? mesh->meshdof : 0);
            vector.fill(0);
            FitSystem system;
            fit_matrix(run, system, 0, second, e, 0, second != nullptr);
            fit(run, system, vector, 0, e, regional, 0, second != nullptr, expression);
            basis_stamp = basis_id;
            valid = 1;
            return;
        }
        case ops::resolfun: case ops::bxposop: case ops::byposop: case ops::bzposop: return;
        case ops::SAVE:
            do_save(vector, e);
            basis_stamp = basis_id;
            valid = 1;
            return;
        case ops::LUMP:
            lump_cells(vector, e);
            basis_stamp = basis_id;
            valid = 1;
            return;
        case ops::timeint: case ops::Frontop: valid = 1; return;
        case ops::jelem:
            basis_stamp = basis_id;
            valid = mesh && vector.length() == mesh->nnodes;
            return;
        case ops::errorval:   // the spatial measure keeps the cell errors it reads
            basis_stamp = basis_id;
            valid = 1;
            return;
        default: {
            FitOutcome out;
            compute(*this, e, out);
            keep(out);
            valid = 1;
            return;
        }
    }
}

// With progress, the job's gauge counts the records ("Fitting") and each passes the
// job's interrupt test.
void Fit::validate_fits(PDEData& run, const NVector& list, Evaluator& e, bool progress) {
    FitList* fits = fit_list(&run);
    if (!fits) return;
    if (progress) job_window::progress_start(run, "Fitting", list.length(), false);
    for (int k = 1; k <= list.length(); ++k) {
        int number = list[k];
        if (number >= 1 && number <= fits->count()) {
            Fit& fit = (*fits)[number];
            if (!fit.valid && !fit.uses_arguments) {
                if (CompMesh* mesh = run.comp_mesh.get()) Finder::build_finder(mesh->finder(), *mesh, "validate_fits");
                fit.validate_fit(run, e);
            }
        }
        if (progress) {
            job_window::progress_increment(run, 1);
            run.checkpoint();
        }
    }
    if (progress) job_window::progress_idle(run);
}

void Fit::invalidate_fits(PDEData& run, int level, const NVector* changed) {
    FitList* fits = fit_list(&run);
    if (!fits) return;
    for (int i = 1; i <= fits->count(); ++i) {
        Fit& fit = (*fits)[i];
        if (fit.level < level && !fit.solution_dependent) continue;
        if (!changed) {
            // The mesh may have changed (or moved, on a moving mesh): the side index goes.
            fit.valid = 0;
            fit.position_index.reset();
            continue;
        }
        for (int v = 1; v <= fit.dependent_variables.length(); ++v)
            if (changed->find(static_cast<uint16_t>(fit.dependent_variables[v]))) fit.valid = 0;
    }
}

void Fit::advance_time_integrals(PDEData& run, const NVector& list, Evaluator& e, double t0, double t1) {
    FitList* fits = fit_list(&run);
    if (!fits) return;
    for (int k = 1; k <= list.length(); ++k) {
        int number = list[k];
        if (number < 1 || number > fits->count()) continue;
        Fit& fit = (*fits)[number];
        if (fit.kind == ops::timemin || fit.kind == ops::timemax) {
            fit.validate_fit(run, e);
            continue;
        }
        if (fit.kind != ops::timeint) continue;
        if (fit.dependencies.length() > 0) {
            NVector others;
            for (int d = 1; d <= fit.dependencies.length(); ++d)
                if (fit.dependencies[d] != number) others.push(static_cast<uint16_t>(fit.dependencies[d]));
            validate_fits(run, others, e, false);
        }
        e.unload_cell();
        const Tree* integrand = fit_support::region_form(fit, 0);
        double at_end = e.time;
        // The first step has no integrand from before: it is taken at the step's start.
        if (!fit.time_started) {
            e.time = t0;
            fit.previous_integrand = e.eval_root(integrand);
            e.time = at_end;
            fit.time_started = 1;
        }
        double g = e.eval_root(integrand);
        fit.value += 0.5 * (fit.previous_integrand + g) * (t1 - t0);
        fit.previous_integrand = g;
        fit.update_time = t1;
        fit.valid = 1;
    }
}

// ---- what the leaves read ----

void Evaluator::refresh_fit(int record) {
    FitList* fits = fit_list(run);
    if (!fits || record < 1 || record > fits->count()) exec_error("Illegal Fit Index");
    Fit& fit = (*fits)[record];
    if (fit.valid || fit.uses_arguments) return;
    // Workers read the records the job thread validated before the pool started.
    if (run && thread_index != run->slot_index)
        exec_error(format_text("FIT record %d is stale on worker thread %d", record, thread_index).c_str());
    EvaluatorScope taken(thread_index);
    Evaluator& helper = taken.get();
    bind_helper(helper);
    fit.validate_fit(*run, helper);
}

void Evaluator::bind_helper(Evaluator& helper) const {
    helper.attach(run);
    if (run && run->comp_mesh)
        helper.attach_mesh(*run->comp_mesh);
    else if (element.mesh)
        helper.attach_mesh(*element.mesh);
    helper.set_solution(solution, time);
    helper.argument_frames.assign(argument_frames);
    helper.call_stack.assign(call_stack);
}

const Fit& Evaluator::fit_in_use(const Tree* leaf, FitOutcome& own, bool refresh) {
    FitList* fits = fit_list(run);
    if (!fits || leaf->index < 1 || leaf->index > fits->count()) exec_error("Illegal Fit Index");
    Fit& fit = (*fits)[leaf->index];
    if (fit.uses_arguments && computed_per_use(fit.kind)) {
        EvaluatorScope taken(thread_index);
        Evaluator& helper = taken.get();
        bind_helper(helper);
        // The running extremum of a time record starts from the shared one.
        own.value = fit.value;
        own.time = fit.extreme_time;
        compute(fit, helper, own);
        return fit;
    }
    if (refresh) refresh_fit(leaf->index);
    own.value = fit.value;
    own.time = fit.extreme_time;
    own.spot = fit.spot;
    own.cell = fit.located_cell;
    return fit;
}

double Evaluator::fit_leaf(const Tree* leaf) {
    switch (leaf->op) {
        case ops::fitfun: case ops::SAVE: case ops::jelem: return projected_value(leaf);
        case ops::LUMP: {
            const Fit& fit = valid_record(leaf);
            if (leaf->dc1 != 0) return 0;
            int c = element.cell;
            return c >= 1 && c <= fit.vector.length() ? fit.vector[c] : 0;
        }
        case ops::gminspot: case ops::gmaxspot: case ops::tminspot: case ops::tmaxspot: {
            FitOutcome own;
            fit_in_use(leaf, own, true);
            switch (leaf->dc1) {
                case 1: return own.spot.x;
                case 2: return own.spot.y;
                case 3: return own.spot.z;
                case kSpotTime: return own.time;
                default: exec_error("Illegal");
            }
        }
        case ops::valop: return val_value(leaf);
        case ops::Edgedistop: return edge_distance(leaf);
        default: {
            FitOutcome own;
            const Fit& fit = fit_in_use(leaf, own, true);
            const DVector2& sums = fit.uses_arguments ? own.jacobian_sums : fit.jacobian_sums;
            int k = leaf->du1;
            if (k == 0) return own.value;
            return k <= sums.length() && sums[k].length() >= 1 ? sums[k][1] : 0;
        }
    }
}

const Fit& Evaluator::valid_record(const Tree* leaf) {
    FitList* fits = fit_list(run);
    if (!fits || leaf->index < 1 || leaf->index > fits->count()) invalid_fit_reference(leaf);
    const Fit& fit = (*fits)[leaf->index];
    if (!fit.valid) {
        if (FILE* file = find_thread_context(thread_index)->error_file)
            std::fprintf(file, "FITFUN/SAVEFUN #%d CELL %d FITVALID=%d\n", leaf->index, element.cell, fit.valid);
        invalid_fit_reference(leaf);
    }
    return fit;
}

// A FIT or SAVE interpolated from its coefficients; a JACOBIAN from its node values.
double Evaluator::projected_value(const Tree* leaf) {
    const Fit& fit = valid_record(leaf);
    evaluator_work::WorkVector work(*this);
    DVector& local = work.get();
    if (leaf->op == ops::jelem) {
        int corners = element.dim + 1;
        local.resize(corners);
        for (int k = 1; k <= corners; ++k) {
            int n = element.enodix[k];
            local[k] = n >= 1 && n <= fit.vector.length() ? fit.vector[n] : 0;
        }
        return corners == 3 ? locator->linear_interp3(local[1], local[2], local[3])
                            : locator->linear_interp4(local[1], local[2], local[3], local[4]);
    }
    element.get_cslice(local, fit.vector);
    return interpolate(leaf, local);
}

double Evaluator::val_value(const Tree* leaf) {
    FitOutcome own;
    const Fit& fit = fit_in_use(leaf, own, true);
    if (!fit.valid && !fit.uses_arguments) raise_error(leaf, "Invalid GLOBAL Reference.");
    const DVector& coordinates = fit.uses_arguments ? own.coordinate_sums : fit.coordinate_sums;
    const DVector2& sums = fit.uses_arguments ? own.jacobian_sums : fit.jacobian_sums;
    int s1 = leaf->dc1, s4 = leaf->du1;
    if (s1 == 0 && s4 == 0) return own.value;
    if (s1 != 0 && s1 <= coordinates.length()) return coordinates[s1];
    if (s1 == 0 && s4 <= sums.length() && sums[s4].length() >= 1) return sums[s4][1];
    const DPoint3& p = locator->point;
    raise_error(leaf, format_text("VAL undefined at (%g,%g,%g)", p.x, p.y, p.z).c_str());
}

// The distance along the record's path at the point: between the distances at the two
// ends of its side, by the point's position along the side.
double Evaluator::edge_distance(const Tree* leaf) {
    FitOutcome own;
    const Fit& fit = fit_in_use(leaf, own, true);
    int side = locator->side;
    if (side == 0 || !has_cell()) return 0;
    auto it = fit.distance_positions.find(fit_support::side_key(element.cell, side));
    if (it == fit.distance_positions.end()) return 0;
    int i = it->second;
    double end = fit.distances[i];
    double start = i > 1 ? fit.distances[i - 1] : 0;
    double coords[4] = {0, 0, 0, 0};
    locator->get_coordinates(coords);
    const CellSide& listed = fit.distance_sides[static_cast<size_t>(i) - 1];
    // The side runs from its first vertex to its second in the cell's order.
    int toward = listed.reversed ? ln::kTriangleSide[side][0] : ln::kTriangleSide[side][1];
    double along = coords[toward - 1];
    return start + along * (end - start);
}

double Evaluator::boundary_position_leaf(const Tree* node) {
    FitList* fits = fit_list(run);
    if (!fits || node->index < 1 || node->index > fits->count()) exec_error("Illegal Fit Index");
    DPoint3 point = locator->point;
    if (node->left && node->left->op == ops::pointval) eval_point(point, node->left, 3);
    return (*fits)[node->index].boundary_position(*this, point);
}
