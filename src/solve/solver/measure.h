// Measure: the variable ranges, the error scale of every unknown, and the spatial error
// measure that drives regridding. Each measure, time step and assembly recomputes the
// ranges from the solution it works on; the scaling, the convergence tests and the
// finite-difference steps read them from the run context (urange and umean per field
// variable, grange and gmean per global).
//
//     double rms = Measure::measure_ss(run, *run.uset, false, groups);
//     double largest = Measure::max_measure(*run.comp_mesh);
//
// The spatial measure writes one error per cell into the mesh (CompMesh::measure),
// which the refiner reads; the RESOLVE and FRONT clauses add their own errors to it.
#pragma once

class DVector;
class DVector2;
class CompMesh;
class Evaluator;
class NVector;
class PDEData;
class SolutionSet;

namespace Measure {

// The range of each field variable: the spread of its nodal coefficients, or a tenth of
// their mean magnitude when that is larger, or its THRESHOLD when it has one; never
// below XERRLIM times the mean, and 1 where all of it is 0. An eigenvalue run gives
// every variable the largest range.
void get_urange(PDEData& run, const SolutionSet& set);
// The range of each global: its magnitude or its THRESHOLD, whichever is larger; 1 when
// that is 0, except in a time-dependent run, where it is an error.
void get_grange(PDEData& run, const DVector& globals);
// Both of the above for one solution set.
void get_range(PDEData& run, const SolutionSet& set);

// The spatial error of the set over the variables of the listed equation groups: every
// live cell's error is written to the mesh (with accumulate, added in quadrature to the
// error already there), the largest relative error goes to run.steady.space_error_record
// and the per-variable totals to the debug file. Returns the ENORM norm of the cell
// errors. The last argument is accepted for the callers' convenience and not used.
double measure_ss(PDEData& run, SolutionSet& set, bool accumulate, const NVector& groups, double unused = 0);
// The largest cell error over the live cells of the mesh, 0 when there is none.
double max_measure(const CompMesh& mesh);
// The RESOLVE clauses: each clause's cell errors raise the mesh's cell errors to at
// least their value; returns the largest clause error.
double resolve(PDEData& run, Evaluator& e);
// The FRONT clauses: every cell the front crosses gets an error added in quadrature;
// returns the RMS of those errors, 0 when no cell is crossed.
double map_fronts(PDEData& run, Evaluator& e);
// Called after a FIT record has been validated; measures nothing.
void fit_error();

}  // namespace Measure

namespace measure {

// The cell measures (area or volume) and the relative error of each variable in every
// live cell, computed on the job's workers; errors[k][c] for variable k and cell c.
// Returns the mean cell measure.
double build_measure(PDEData& run, SolutionSet& set, DVector& cell_measures, DVector2& errors, const NVector& groups);
// The per-cell estimates of every variable on the cell loaded in the evaluator: the
// root mean square magnitude of its values (magnitudes) and the estimated error
// (errors). linerr measures the jump of the gradient (order 1) or of the diagonal
// second derivatives (higher orders) to the same-region neighbours; curverr the size of
// the highest-order coefficients, for the variables whose method is the curvature.
void linerr(PDEData& run, int cell, DVector& magnitudes, DVector& errors, SolutionSet& set, Evaluator& e);
void curverr(PDEData& run, int cell, DVector& magnitudes, DVector& errors, SolutionSet& set, Evaluator& e);

}  // namespace measure
