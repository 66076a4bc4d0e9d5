// What the linear and Newton steps of one equation set share: their tolerances, the
// solve that records a failed status and the iteration counts, the range of the
// variable of a master row, and the lines of the job's debug file.
#pragma once

#include <string>

class PDEData;

namespace steady_steps {

// The tolerances of the steps: the step tolerance (XERRLIM / 1000), the iterative
// solver's relative error (XERRLIM x OVERSHOOT) and its iteration limit (ITERATE, or
// floor(sqrt(T)) + 2000 for a system of order T).
struct Tolerances {
    double step = 0;
    double relerr = 0;
    int itlimit = 0;
};
Tolerances tolerances(const PDEData& run);

// MasterMatrix::solve with the run's dump and digit settings. A status that is not 0 is
// kept in the run's steady state (count, status and flag name); the iteration count is
// appended to the group's list; the run has a solution afterwards. Returns the status.
int solve(PDEData& run, int set);
// The steps met their own tolerance: the last solve's status, when it was iterative, no
// longer counts against the run. A correction solved from a right-hand side already at
// rounding level cannot pass the iterative solver's relative residual test, yet it is
// converged.
void steps_converged(PDEData& run);

// The range of the variable of a master row (field or global), 0 outside.
double row_range(const PDEData& run, int var);

// The monitors drawn when due: at most once per interval ms (DEADTIME, or the longest
// drawing so far when that is longer), which grows with the drawing time.
struct MonitorClock {
    explicit MonitorClock(PDEData& run);
    void draw(PDEData& run);
    unsigned interval = 0;
};
// The plot data on grids made from the solution are stale after a step.
void solution_changed(PDEData& run);

// A line to the job's debug file; flushed when asked or when flushing is on.
void debug_line(const PDEData& run, const std::string& text, bool flush = false);

// A number with the default digit count.
std::string number(double value);

}  // namespace steady_steps
