// CGSolve: the steady solution of the run's equation sets on a fixed mesh and the grid
// loop around it. A linear set is solved by do_linear (one assembly, then a few
// solve-and-correct steps), a nonlinear set by do_nonlinear (damped Newton steps, each
// backtracked by nlupdate through res_test); ss_shell solves every set of the list,
// measures the spatial error and refines until the error limits hold.
//
//     int next = CGSolve::ss_shell(run, steady_list, false);   // PDESolved
//
// The steps work on the run's steady solution set (uset) and its master system: the
// master right-hand side holds minus the residual, the master solution after a solve
// the correction. The counters and state they share live in the run context
// (SteadyState, run.steady).
#pragma once

class DVector;
class Evaluator;
class NVector;
class PDEData;
class SolutionSet;

namespace CGSolve {

// ---- one equation set (linear and Newton steps) ----
void do_linear(PDEData& run, bool first_solve, Evaluator& e, int set);
void do_nonlinear(PDEData& run, Evaluator& e, int set);
// The backtracking line search of a Newton step along the correction in the master
// solution, from the run's residual norm with the given slope (minus the derivative of
// the norm along the step); returns the fraction used. A fraction that would fall to
// smallest or below ends the search with the last one tried.
double nlupdate(PDEData& run, Evaluator& e, double smallest, double slope);
// The fraction the line search tries after trial k at lambda gave the norm f (the one
// before: lambda_p, f_p), from phi0 and the slope s: the minimum of a quadratic model
// of the norm (k = 1) or of a cubic through the last two trials, at most half of lambda
// (k > 1) and never below a tenth of it.
double line_search_fraction(int trial, double lambda, double f, double lambda_p, double f_p, double phi0, double s);
// Writes u0 + the soft-clamped fraction of dx (both over the master rows) into the set
// and returns the new residual norm: a change d of a variable whose clamp scale is c
// (clamp x the RMS of u0 + max(d, 0) over its rows, plus 1% of its range) is applied
// as d (1 + q) / (q^2 + q + 1), q = |d / c|. Constraint multipliers take the fraction
// of their correction unclamped.
double res_test(PDEData& run, SolutionSet& set, const DVector& u0, const DVector& dx, Evaluator& e, double fraction,
                double clamp);
// Half the sum of squares of the master right-hand side, constraint rows included.
double res_norm(PDEData& run);
// The RMS over variables of the RMS correction relative to the variable's range.
double convergence(PDEData& run);

// ---- equation-set iteration ----
void analyze_iterations(PDEData& run);
void save_iterations(PDEData& run);
double compare_iterations(PDEData& run);

// ---- the steady shell ----
int ss_shell(PDEData& run, const NVector& set_list, bool show_plots);
// The refinement step of a grid pass: the number of cells the refiner changed, 0 when
// no cell exceeds XERRLIM, or the count of exceeding cells at the regrid limit.
int split_check(PDEData& run, Evaluator& e);
// Rebuilds the steady status table.
void ss_status(PDEData& run);

}  // namespace CGSolve

// The regrid question at the regrid limit: true to go on gridding.
bool warngrid(PDEData& run, int exceeding, int limit, double largest_error);
