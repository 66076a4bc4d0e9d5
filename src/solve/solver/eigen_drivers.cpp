// The eigenvalue drivers: per grid, the primary equation set mapped and its matrix
// assembled once (every pass with NONLINEAR), then passes of one inverse-iteration sweep
// over the mode sets and one reduced problem each, until the eigenvalues of the MODES
// lowest modes change by less than a tenth of XERRLIM (or EIGITERATE + 1 passes ran);
// then the modes' spatial error and the refinement as in the steady shell. The real and
// the complex driver differ only in their reduced problem.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/platform.h"
#include "baselib/runtime/report_flags.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/comp_mesh.h"
#include "language/descriptor/parse_context.h"
#include "language/descriptor/parsed_problem.h"
#include "output/plots/do_plot.h"
#include "output/plots/plot_base.h"
#include "run/front_end.h"
#include "run/global_data.h"
#include "run/job_window.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_parse_link.h"
#include "run/run_stages.h"
#include "solve/formulation/evaluator.h"
#include "solve/formulation/fit_list.h"
#include "solve/formulation/formulas.h"
#include "solve/solver/cg_solve.h"
#include "solve/solver/coupling.h"
#include "solve/solver/eigen_solver.h"
#include "solve/solver/loading.h"
#include "solve/solver/master_matrix.h"
#include "solve/solver/measure.h"
#include "solve/solver/residual.h"
#include "solve/solver/solution_set.h"
#include "solve/solver/status_charts.h"
#include "solve/solver/steady_steps.h"

namespace {

constexpr int kStaleFitLevel = 3;
constexpr double kPassTolerance = 0.1;      // passes stop below a tenth of XERRLIM
constexpr double kComplexTolerance = 1e-9;  // |Im| above this times |Re| makes a complex mode
constexpr int kMonitorGrowth = 10;          // the monitor interval: at least ten drawings
constexpr int kStopAfterPass = 103;         // a stop level above this ends the passes,
constexpr int kStopAfterVector = 104;       // the sweep,
constexpr int kStopAfterGrid = 102;         // the grid loop
constexpr int kFreeIterations = 2000;       // the iteration limit is floor(sqrt(T)) + 2000 by default

int stop_level(const PDEData& run) { return run.stop_code.load(); }

double xerrlim_of(const PDEData& run) {
    const double errlim = run.active_errlim >= 0 ? run.active_errlim : run.errlim;
    return run.xerrlim > 0 ? run.xerrlim : errlim;
}

NVector all_fits(const PDEData& run) {
    NVector list;
    for (int k = 1; k <= run.formulas->fits.count(); ++k) list.push(static_cast<uint16_t>(k));
    return list;
}

void debug_text(const PDEData& run, const std::string& text) {
    FILE* file = run.job_thread ? run.job_thread->debug_file() : nullptr;
    if (!file) return;
    std::fputs(text.c_str(), file);
    if (report_flags::flush()) std::fflush(file);
}

// The reduced problem of one driver: its matrices, created once for the run.
class ReducedProblem {
public:
    virtual ~ReducedProblem() = default;
    virtual void per_grid(PDEData&) {}
    // Projects, solves and expands; the eigenvalues ascending by magnitude in evals.
    virtual void solve(PDEData& run, DComplexVector& evals) = 0;
    // The squared relative change of mode i from the stored (r, m).
    virtual double change(const PDEData& run, const DComplex& lambda, int i, double r, double m) const = 0;
    virtual double imaginary_part(const PDEData& run, const DComplex& lambda, int i) const = 0;
    virtual double scale(const DComplex& lambda) const = 0;
    virtual bool complex_driver() const = 0;
};

class RealProblem : public ReducedProblem {
public:
    explicit RealProblem(int nsub) {
        a_.Create(nsub, nsub, 0);
        b_.Create(nsub, nsub, 0);
        v_.Create(nsub, nsub, 0);
    }
    void solve(PDEData& run, DComplexVector& evals) override {
        const int nsub = run.eigu->count();
        Eigensol::real_subspace(run, a_, b_);
        Eigensol::real_subeigs(run, evals, v_, a_, b_, nsub);
        Eigensol::real_eigexpand(run, v_);
    }
    double change(const PDEData& run, const DComplex& lambda, int i, double r, double m) const override {
        const EigenState& s = *run.eigen_state;
        double e = (lambda.re - r) * (lambda.re - r);
        if (s.etype[i] != 'R') e += (lambda.im - m) * (lambda.im - m);
        return s.emag[i] != 0 ? e / (s.emag[i] * s.emag[i]) : e;
    }
    double imaginary_part(const PDEData& run, const DComplex& lambda, int i) const override {
        return run.eigen_state->etype[i] == 'R' ? 0 : lambda.im;
    }
    double scale(const DComplex& lambda) const override { return lambda.re; }
    bool complex_driver() const override { return false; }

private:
    DMatrix a_, b_, v_;
};

class ComplexProblem : public ReducedProblem {
public:
    explicit ComplexProblem(int nsub) {
        k_.Create(nsub, nsub, 0);
        m_.Create(nsub, nsub, 0);
        v_.Create(nsub, nsub, 0);
    }
    void per_grid(PDEData& run) override { Eigensol::complex_remap(run); }
    void solve(PDEData& run, DComplexVector& evals) override {
        const int nsub = run.eigu->count();
        Eigensol::complex_subspace(run, k_, m_);
        Eigensol::subeigs(run, evals, v_, k_, m_, nsub);
        Eigensol::complex_eigexpand(run, v_);
    }
    double change(const PDEData&, const DComplex& lambda, int, double r, double m) const override {
        const DComplex d = lambda - DComplex{r, m};
        const double e = d.re * d.re + d.im * d.im;
        const double size = lambda.re * lambda.re + lambda.im * lambda.im;
        return size != 0 ? e / size : e;
    }
    double imaginary_part(const PDEData&, const DComplex& lambda, int) const override { return lambda.im; }
    double scale(const DComplex& lambda) const override { return modulus(lambda); }
    bool complex_driver() const override { return true; }

private:
    DComplexMatrix k_, m_, v_;
};

bool finite(const DComplex& z) { return std::isfinite(z.re) && std::isfinite(z.im); }

// The pass's eigenvalue change: the RMS over the modes of the relative changes. A mode
// without a finite eigenvalue has not settled and counts as a change of 1.
double pass_change(const PDEData& run, const ReducedProblem& problem, const DComplexVector& evals) {
    const int modes = run.modes;
    double sum = 0;
    for (int i = 1; i <= modes; ++i)
        sum += finite(evals[i]) ? problem.change(run, evals[i], i, run.eigvalr[i], run.eigvali[i]) : 1.0;
    return std::sqrt(sum / modes);
}

void log_pass(PDEData& run, int pass, double change) {
    run.log_elapsed_time(format_text(" Pass %d Lambda Err=%g ", pass, change).c_str());
    debug_text(run, format_text(" Pass %d Lambda Err=%g \n", pass, change));
    run.log_cg_counts();
    if (FILE* log = run.job_thread ? run.job_thread->job_log() : nullptr) {
        std::fputc('\n', log);
        if (report_flags::flush()) std::fflush(log);
    }
    if (global_data().batch_program) batch_progress(run.progress_dots);
}

void store_eigenvalues(PDEData& run, const ReducedProblem& problem, const DComplexVector& evals) {
    for (int i = 1; i <= run.eigu->count(); ++i) {
        run.eigvalr[i] = evals[i].re;
        run.eigvali[i] = problem.imaginary_part(run, evals[i], i);
    }
}

// The status charts of a modes run: the node and cell counts of each grid, each pass's
// eigenvalue change (the convergence chart starts afresh on each grid) and the grid's
// largest and RMS errors.
using job_window::StatusChart;
void start_charts(PDEData& run) {
    const double errlim = run.active_errlim >= 0 ? run.active_errlim : run.errlim;
    job_window::conv_status_start(run, 2, errlim * run.overshoot);
    job_window::error_status_start(run, 2, errlim, errlim * run.overshoot);
}

void start_grid_charts(PDEData& run) {
    push_mesh_sizes(run);
    job_window::status_clear(run, StatusChart::kConvergence);
    job_window::status_rename(run, StatusChart::kConvergence, "log Convergence");
    job_window::status_push_step(run, StatusChart::kConvergence, 0, 1.0);
    job_window::status_push_step(run, StatusChart::kConvergence, 1, 1.0);
}

void push_pass_change(PDEData& run, double change) {
    job_window::status_push_step(run, StatusChart::kConvergence, 1, change);
    job_window::status_sync(run, StatusChart::kConvergence);
}

void push_grid_errors(PDEData& run) {
    job_window::status_push_step(run, StatusChart::kError, 0, run.steady.max_cell_error);
    job_window::status_push_step(run, StatusChart::kError, 1, run.rms_error);
    job_window::status_sync(run, StatusChart::kError);
}

// The eigenvalue monitors, when due: every pass with BUSYMONITOR, else once the
// interval has passed since the last drawing; the interval grows to ten drawings.
class MonitorClock {
public:
    explicit MonitorClock(const PDEData& run)
        : interval_(std::max(run.deadtime, run.steady.monitor_interval)), drawn_(GlobalData::clock_ms()) {}
    void tick(PDEData& run) {
        if (!run.busymonitor && GlobalData::clock_ms() - drawn_ <= interval_) return;
        const int64_t started = GlobalData::clock_ms();
        DoPlot::show_eig_monitors(run);
        drawn_ = GlobalData::clock_ms();
        interval_ = std::max<int64_t>(interval_, kMonitorGrowth * (drawn_ - started));
    }

private:
    int64_t interval_;
    int64_t drawn_;
};

// The primary equation set mapped onto the master system.
void map_primary_set(PDEData& run) {
    const Formulas& formulas = *run.formulas;
    bool nonlinear = false;
    formulas.problem.groups.collect(1, formulas.equations, run.nonlinear != 0, run.active_variables,
                                    run.active_equations, nonlinear);
    run.active_count = run.active_variables.length();
    MasterMatrix& mm = *run.master_matrix;
    mm.set_strategy(run.strategy);
    Loading::map_active_coefficients(run);
    Loading::map_master(run);
    run.current_mode = 0;
}

void size_subspace(PDEData& run) {
    EigenState& s = Eigensol::state(run);
    const int nsub = run.eigu->count(), t = run.master_matrix->n_t;
    s.subspace_y.resize_all(nsub, t);
    s.subspace_w.resize_all(nsub, t);
}

// The passes of one grid; their number.
int passes(PDEData& run, Evaluator& e, ReducedProblem& problem, MonitorClock& monitors) {
    DComplexVector evals;
    const double tolerance = kPassTolerance * xerrlim_of(run);
    int pass = 1;
    for (;; ++pass) {
        run.iteration_counts.Resize(1, 0);
        run.iteration_counts[1].resize(0);
        Eigensol::eig_status(run);
        if (pass > 1)
            job_window::status_rename(run, StatusChart::kConvergence, format_text("log Convergence(%d)", pass).c_str());
        Eigensol::e_solve(run, e);
        problem.solve(run, evals);
        const double change = pass_change(run, problem, evals);
        push_pass_change(run, change);
        log_pass(run, pass, change);
        store_eigenvalues(run, problem, evals);
        monitors.tick(run);
        if (!(change >= tolerance && pass <= run.eigiterate && stop_level(run) <= kStopAfterPass)) break;
    }
    return pass;
}

void mark_complex_modes(PDEData& run) {
    run.complex_eigenvalues = false;
    for (int i = 1; i <= run.modes; ++i)
        if (std::fabs(run.eigvali[i]) > kComplexTolerance * std::fabs(run.eigvalr[i])) run.complex_eigenvalues = true;
}

// The modes' spatial error, accumulated mode by mode into the mesh's cell errors.
void measure_modes(PDEData& run, const ReducedProblem& problem) {
    const int modes = run.modes;
    const NVector& sets = run.formulas->problem.group_sequence;
    double e = 0;
    for (int i = 1; i <= modes; ++i) {
        run.current_mode = i;
        Fit::invalidate_fits(run, kStaleFitLevel, nullptr);
        steady_steps::solution_changed(run);
        e = Measure::measure_ss(run, (*run.eigu)[i], i > 1, sets,
                                problem.scale(DComplex{run.eigvalr[i], run.eigvali[i]}));
    }
    const double root = std::sqrt(static_cast<double>(modes));
    run.rms_error = e / root;
    CompMesh& mesh = *run.comp_mesh;
    for (int c = 1; c <= mesh.ncells; ++c)
        if ((mesh.cellflags[c] & CellFlag::LIVE) && c <= mesh.measure.length()) mesh.measure[c] /= root;
    run.steady.max_cell_error = Measure::max_measure(mesh);
    run.max_error = run.steady.max_cell_error;
}

// One grid: true when another follows on the refined mesh.
bool grid_pass(PDEData& run, Evaluator& e, ReducedProblem& problem, MonitorClock& monitors) {
    SteadyState& steady = run.steady;
    ++steady.grid_number;
    Eigensol::eig_status(run);
    start_grid_charts(run);
    map_primary_set(run);
    Measure::get_range(run, (*run.eigu)[1]);
    if (!run.nonlinear) {
        // Inverse iteration solves with the stiffness alone: one that leaves a constant
        // free has no inverse (the free membrane's eigenvalue 0).
        MasterMatrix& mm = *run.master_matrix;
        mm.find_free_constants = steady.grid_number <= 1;
        Coupling::build_matrix(run, (*run.eigu)[1], 0);
        if (mm.free_part.variable > 0) FreeConstants::refuse(run, mm.free_part);
    }
    size_subspace(run);
    problem.per_grid(run);
    Eigensol::state(run).passes = passes(run, e, problem, monitors);
    DoPlot::show_eig_monitors(run);
    if (problem.complex_driver()) mark_complex_modes(run);
    measure_modes(run, problem);
    if (run.formulas->problem.resolves.length() > 0) Measure::resolve(run, e);
    Eigensol::eig_status(run);
    run.grid = steady.grid_number;
    run.log_gridstep();
    push_grid_errors(run);
    int refined = 0;
    if (run.regrid != 0 && stop_level(run) <= kStopAfterGrid) refined = CGSolve::split_check(run, e);
    if (refined > 0) {
        run.coefficients_mapped = false;
        run.bcs_tabulated = false;
    }
    run.check_interrupt();
    return refined >= 1 && steady.grid_number < steady.regrid_limit && stop_level(run) <= kStopAfterGrid;
}

// Every mode listed must have a finite eigenvalue.
void check_modes_found(const PDEData& run) {
    int finite_modes = 0;
    for (int i = 1; i <= run.modes; ++i)
        if (std::isfinite(run.eigvalr[i]) && std::isfinite(run.eigvali[i])) ++finite_modes;
    if (finite_modes < run.modes)
        exec_error(format_text("Only %d finite eigenvalues found for MODES=%d: raise SUBSPACE or change the start vectors",
                               finite_modes, run.modes)
                       .c_str());
}

void driver_body(PDEData& run, Evaluator& e, ReducedProblem& problem) {
    run.strategy.set_vnames(run.parse_link->record().variable_names);
    SteadyState& steady = run.steady;
    steady.grid_number = 0;
    if (steady.regrid_limit < 1) steady.regrid_limit = run.gridlimit;
    MonitorClock monitors(run);
    start_charts(run);
    while (grid_pass(run, e, problem, monitors)) {
    }
    Eigensol::eig_status(run);
    run.current_mode = 0;
    if (!problem.complex_driver()) run.complex_eigenvalues = false;
    check_modes_found(run);
}

// A count the descriptor chose that the run cannot meet, refused at its SELECT item.
[[noreturn]] void refuse_count(const TextLoc& place, const std::string& message) {
    if (place.file) place.parse_error(message.c_str());
    fatal_error(message.c_str());
}

// Before the reduced problem is sized: every mode listed is one of the subspace's
// vectors, and the value conditions leave at least MODES unknowns free on the first
// mesh (each mode beyond them would have an infinite eigenvalue).
void check_mode_counts(PDEData& run) {
    if (run.eigu->count() < run.modes)
        refuse_count(run.subspace_place,
                     format_text("SUBSPACE=%d is smaller than MODES=%d", run.eigu->count(), run.modes));
    map_primary_set(run);
    const int free_unknowns = run.master_matrix->n_i;
    if (run.modes > free_unknowns)
        refuse_count(run.modes_place,
                     format_text("MODES=%d is more than the %d unknowns the value conditions leave free", run.modes,
                                 free_unknowns));
}

int drive(PDEData& run, ReducedProblem& problem, const char* name) {
    Evaluator& e = Evaluator::get_bound_evaluator(run.comp_mesh.get(), &(*run.eigu)[1], run.slot_index, 0);
    int signal = 0;
    try {
        signal = platform::run_with_recovery([&] { driver_body(run, e, problem); }, run.slot_index);
    } catch (...) {
        run.current_mode = 0;
        Evaluator::release_evaluator(e);
        throw;
    }
    if (signal != 0) throw platform::signal_error(name);
    Evaluator::release_evaluator(e);
    return PDESolved;
}

// The right-hand side of mode set m's inverse-iteration solve in the system: the
// sources of its current vector, with the FITs and ranges taken on that vector.
void mode_sources(PDEData& run, Evaluator& e, const NVector& fits, int m) {
    EigenState& s = Eigensol::state(run);
    SolutionSet& set = (*run.eigu)[m];
    run.current_mode = m;
    if (s.mode_row > 0) job_window::report_status_row(run, s.mode_row, "Mode", format_text("%d", m).c_str());
    e.set_solution(&set, 0);
    Fit::invalidate_fits(run, kStaleFitLevel, nullptr);
    Fit::validate_fits(run, fits, e, false);
    Measure::get_urange(run, set);
    if (run.nonlinear) Coupling::build_matrix(run, set, 0);
    Residual::build_residual(run, set, true, true, 0);
}

// What the system's solve of mode set m left: its count, Y_m as solved, and the
// unscaled solution written back into the set.
void take_solved_mode(PDEData& run, int m) {
    EigenState& s = Eigensol::state(run);
    MasterMatrix& mm = *run.master_matrix;
    SolutionSet& set = (*run.eigu)[m];
    if (run.iteration_counts.length() < 1) run.iteration_counts.Resize(1, 0);
    run.iteration_counts[1].push(static_cast<uint16_t>(std::clamp(mm.solve_count, 0, 0xFFFF)));
    run.solver_label = mm.solve_name;
    s.subspace_y[m].assign(mm.solution);
    mm.unscale_solution();
    mm.scatter(set.values, set.globals, s.scratch, mm.solution);
    if (run.getdbflag("MODES") > 1) {
        debug_text(run, format_text("SOLVED EIGU[%d]\n", m));
        if (FILE* file = run.job_thread ? run.job_thread->debug_file() : nullptr)
            set.values.print_columns(file, "EIGU", run.print_digits, 5);
    }
}

}  // namespace

namespace Eigensol {

EigenState& state(PDEData& run) {
    if (!run.eigen_state) run.eigen_state = make_stage<EigenState>();
    return *run.eigen_state;
}

int real_eigen(PDEData& run) {
    TRACE_OWNED("Eigensol::real_eigen", run.slot_index);
    check_mode_counts(run);
    RealProblem problem(run.eigu->count());
    return drive(run, problem, "Eigensol::real_eigen");
}

int complex_eigen(PDEData& run) {
    TRACE_OWNED("Eigensol::complex_eigen", run.slot_index);
    check_mode_counts(run);
    ComplexProblem problem(run.eigu->count());
    return drive(run, problem, "Eigensol::complex_eigen");
}

void e_solve(PDEData& run, Evaluator& e) {
    TRACE_OWNED("Eigensol::e_solve", run.slot_index);
    EigenState& s = state(run);
    MasterMatrix& mm = *run.master_matrix;
    const int order = mm.n_t;
    const int itlimit =
        run.iterate >= 1 ? run.iterate : static_cast<int>(std::sqrt(static_cast<double>(order))) + kFreeIterations;
    run.strategy.set_limits(itlimit, xerrlim_of(run) * run.overshoot, 0);
    run.full_residual = false;
    s.mode_row = job_window::report_status_row(run, 0, "Mode", "0");
    const NVector fits = all_fits(run);
    const int count = run.eigu->count();
    if (!solves_side_by_side(run)) {
        for (int m = 1; m <= count; ++m) {
            mode_sources(run, e, fits, m);
            mm.solve(false, run.print_digits);
            take_solved_mode(run, m);
            if (stop_level(run) > kStopAfterVector) break;
        }
        return;
    }
    // Every right-hand side is built from its set before any set is solved, as each
    // solve writes only its own set.
    s.mode_rhs.Resize(count, 0);
    for (int m = 1; m <= count; ++m) {
        mode_sources(run, e, fits, m);
        s.mode_rhs[m].assign(mm.rhs);
    }
    mm.matrix.set_digits(run.print_digits);
    solve_modes(run, count);
    for (int m = 1; m <= count; ++m) {
        run.current_mode = m;
        take_mode_solution(run, m);
        take_solved_mode(run, m);
        if (stop_level(run) > kStopAfterVector) break;
    }
}

}  // namespace Eigensol
