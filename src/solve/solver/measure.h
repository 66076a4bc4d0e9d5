// Measure: the variable ranges, the error scale of every unknown. Each measure, time
// step and assembly recomputes them from the solution it works on; the scaling, the
// convergence tests and the finite-difference steps read them from the run context
// (urange and umean per field variable, grange and gmean per global).
#pragma once

class DVector;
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

}  // namespace Measure
