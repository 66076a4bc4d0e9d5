// The pieces the linear and Newton steps share, and the two norms of their loops.
#include "solve/solver/steady_steps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "baselib/numerics/sparse_cg.h"
#include "baselib/runtime/number_text.h"
#include "baselib/runtime/report_flags.h"
#include "output/plots/do_plot.h"
#include "output/plots/plot_base.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "solve/solver/cg_solve.h"
#include "solve/solver/master_matrix.h"
#include "solve/solver/solution_set.h"

namespace steady_steps {

namespace {

constexpr int kFreeIterations = 2000;   // the iteration limit is floor(sqrt(T)) + 2000 by default
constexpr double kStepTolerance = 0.001;

// The iteration counts of a group are 16-bit entries.
uint16_t count_entry(int count) {
    return static_cast<uint16_t>(std::clamp(count, 0, static_cast<int>(std::numeric_limits<uint16_t>::max())));
}

void record_counts(PDEData& run, const MasterMatrix& mm, int set) {
    const int group = std::max(set, 1);
    if (run.iteration_counts.length() < group) run.iteration_counts.Resize(group, 0);
    run.iteration_counts[group].push(count_entry(mm.solve_count));
    run.solver_label = mm.solve_name;
}

}  // namespace

Tolerances tolerances(const PDEData& run) {
    Tolerances t;
    t.step = run.xerrlim * kStepTolerance;
    t.relerr = run.xerrlim * run.overshoot;
    const int order = run.master_matrix->n_t;
    t.itlimit = run.iterate >= 1 ? run.iterate : static_cast<int>(std::sqrt(static_cast<double>(order))) + kFreeIterations;
    return t;
}

int solve(PDEData& run, int set) {
    MasterMatrix& mm = *run.master_matrix;
    const int status = mm.solve(run.print_matrix, run.print_digits);
    // The run's result reads the last solve's status: a failure a later solve of the
    // set made good does not count against it.
    run.steady.last_solve_status = status;
    if (status != 0) {
        ++run.steady.failed_solves;
        run.steady.solver_failure = SparseCG::flag_name(status);
    }
    record_counts(run, mm, set);
    run.has_solution = true;
    return status;
}

void steps_converged(PDEData& run) {
    // Only an iterative solve measures the correction it leaves; a direct one that
    // failed has no error to meet.
    if (run.master_matrix->solve_count > 0) run.steady.last_solve_status = 0;
}

double row_range(const PDEData& run, int var) {
    const int fields = run.uset->values.length();
    if (var >= 1 && var <= fields) return var <= run.urange.length() ? run.urange[var] : 0;
    const int g = var - fields;
    return g >= 1 && g <= run.grange.length() ? run.grange[g] : 0;
}

MonitorClock::MonitorClock(PDEData& run)
    : interval(static_cast<unsigned>(std::max(run.deadtime, run.steady.monitor_interval))) {}

void MonitorClock::draw(PDEData& run) {
    const unsigned took = DoPlot::show_monitors(run, run.monitor_list, interval);
    run.steady.monitor_interval = std::max(run.steady.monitor_interval, static_cast<int32_t>(took));
    interval = std::max(interval, took);
}

void solution_changed(PDEData& run) {
    if (run.plot_bases) PlotBase::invalidate_ongrids(*run.plot_bases);
}

void debug_line(const PDEData& run, const std::string& text, bool flush) {
    FILE* debug = run.job_thread ? run.job_thread->debug_file() : nullptr;
    if (!debug) return;
    std::fputs(text.c_str(), debug);
    if (flush || report_flags::flush()) std::fflush(debug);
}

std::string number(double value) { return number_text_default(value); }

}  // namespace steady_steps

namespace CGSolve {

// The constraint rows count too: a Newton step that met the field equations but not a
// constraint would otherwise see no residual left and stop moving.
double res_norm(PDEData& run) {
    const MasterMatrix& mm = *run.master_matrix;
    double sum = 0;
    for (int r = 1; r <= mm.n_t; ++r) sum += mm.rhs[r] * mm.rhs[r];
    return 0.5 * sum;
}

double convergence(PDEData& run) {
    const MasterMatrix& mm = *run.master_matrix;
    const int variables = mm.row_map.length();
    std::vector<double> sums(static_cast<size_t>(variables) + 1, 0.0);
    std::vector<int> counts(static_cast<size_t>(variables) + 1, 0);
    for (int r = 1; r <= mm.n_m + mm.n_g; ++r) {
        int v = 0, node = 0;
        mm.row_owner(r, v, node);
        if (v < 1 || v > variables) continue;
        sums[static_cast<size_t>(v)] += mm.solution[r] * mm.solution[r];
        ++counts[static_cast<size_t>(v)];
    }
    double total = 0;
    int counted = 0;
    for (int v = 1; v <= variables; ++v) {
        const int n = counts[static_cast<size_t>(v)];
        if (n == 0) continue;
        const double range = steady_steps::row_range(run, v);
        const double mean = sums[static_cast<size_t>(v)] / n;
        total += range > 0 ? mean / (range * range) : mean;
        ++counted;
    }
    return counted > 0 ? std::sqrt(total / counted) : 0;
}

}  // namespace CGSolve
