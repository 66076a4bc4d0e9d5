#include "output/plots/do_plot.h"

#include <string>
#include <vector>

#include "baselib/runtime/bfile.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/report_flags.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/comp_mesh.h"
#include "output/plots/line_path.h"
#include "output/plots/plot.h"
#include "output/plots/plot_base.h"
#include "output/plots/plot_kinds.h"
#include "output/plots/plot_list.h"
#include "run/front_end.h"
#include "run/global_data.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "solve/formulation/evaluator.h"
#include "solve/formulation/fit_list.h"

namespace {

// Two evaluators bound to the current mesh, solution and time, given back in reverse
// order of taking however the pass ends.
class EvaluatorPair {
public:
    explicit EvaluatorPair(PDEData& run)
        : first_(Evaluator::get_bound_evaluator(run.comp_mesh.get(), run.uset.get(), run.slot_index, run.time)),
          second_(Evaluator::get_bound_evaluator(run.comp_mesh.get(), run.uset.get(), run.slot_index, run.time)) {}
    ~EvaluatorPair() noexcept(false) {
        Evaluator::release_evaluator(second_);
        Evaluator::release_evaluator(first_);
    }
    EvaluatorPair(const EvaluatorPair&) = delete;
    EvaluatorPair& operator=(const EvaluatorPair&) = delete;
    Evaluator& first() { return first_; }
    Evaluator& second() { return second_; }

private:
    Evaluator& first_;
    Evaluator& second_;
};

// The run's plot lock for one pass; released on every way out.
class PlotLock {
public:
    PlotLock(PDEData& run, const char* owner) : run_(run), owner_(owner) {
        if (!run_.plot_lock.try_lock(owner_, run_.slot_index)) run_.plot_lock.lock(owner_, run_.slot_index);
    }
    ~PlotLock() { run_.plot_lock.unlock(owner_); }
    PlotLock(const PlotLock&) = delete;
    PlotLock& operator=(const PlotLock&) = delete;

private:
    PDEData& run_;
    const char* owner_;
};

Plot& plot_at(PDEData& run, const NVector& list, int k) { return run.plots->at(list[k]); }

bool drawn_by_show_plots(int kind) {
    return (kind >= plot_kind::elevation && kind <= plot_kind::modal_summary) ||
           (kind >= plot_kind::gl_grid && kind <= plot_kind::gl_surface);
}

// The group of records of the listed plots in the plot file, closed by a 16-bit 0.
void write_group(PDEData& run, const NVector& list, int count) {
    if (!run.plot_file || run.plot_file->state() != BFile::writing) return;
    run.put_group(static_cast<uint16_t>(count));
    for (int k = 1; k <= list.length(); ++k) plot_at(run, list, k).write_pgx();
    run.plot_file->write_ushort(0);
    run.plot_file->flush();
}

void pause_after_plots(PDEData& run) {
    if (run.pauseplots) Dialog::askok(global_data().short_title.c_str(), "Pause");
}

// A "Timing: " line to the job thread's log file, with the timing switch only.
void timing_line(const PDEData& run, const char* format, int64_t started) {
    if (!report_flags::timing()) return;
    const int ms = static_cast<int>(GlobalData::clock_ms() - started);
    if (FILE* file = find_thread_context(run.slot_index)->error_file) std::fprintf(file, format, ms);
}

bool uses_plot_mesh(int kind) {
    using namespace plot_kind;
    return kind == grid_xy || kind == contour || kind == surface || kind == vector;
}

bool uses_path(int kind) { return kind == plot_kind::elevation || kind == plot_kind::mesh_count; }

}  // namespace

void DoPlot::get_mesh_list(PDEData& run, const NVector& list, const char* caption, Evaluator& e) {
    TRACE_OWNED("DoPlot::get_mesh_list", run.slot_index);
    (void)caption;
    NVector bases;
    NVector forms;   // per base: 1 a path, 2 a plot mesh
    std::vector<Plot*> first_plots;
    for (int k = 1; k <= list.length(); ++k) {
        Plot& plot = plot_at(run, list, k);
        const PlotBase* base = plot.plot_base;
        if (!base || base->pvalid) continue;
        const bool stale = (uses_plot_mesh(plot.kind) && !base->matrixgrid) || (uses_path(plot.kind) && !base->arraygrid);
        if (!stale) continue;
        bool listed = false;
        for (int i = 1; i <= bases.length(); ++i) listed = listed || bases[i] == base->pbasenum;
        if (listed) continue;
        bases.push(static_cast<uint16_t>(base->pbasenum));
        forms.push(uses_path(plot.kind) ? 1 : 2);
        first_plots.push_back(&plot);
    }
    // Without PREPLOT each plot builds its base when it is drawn.
    if (!run.preplot) return;
    for (int i = 1; i <= forms.length(); ++i)
        if (forms[i] == 2) fatal_error("Plot meshes are not available in this build.");
    for (int i = 1; i <= bases.length(); ++i) {
        PlotBase& base = *(*run.plot_bases)[bases[i]];
        base.plotlink = first_plots[static_cast<size_t>(i - 1)];
        plotbase::validate_1d_plotmesh(base, *run.comp_mesh, e);
    }
}

void DoPlot::show_plots(PDEData& run, const NVector& list) {
    TRACE_OWNED("DoPlot::show_plots", run.slot_index);
    if (!run.plots) return;
    const int64_t started = GlobalData::clock_ms();
    {
        EvaluatorPair evaluators(run);
        PlotLock lock(run, "show_plots");
        get_mesh_list(run, list, "Plots", evaluators.first());
        int drawn = 0;
        for (int k = 1; k <= list.length(); ++k) {
            Plot& plot = plot_at(run, list, k);
            if (plot_kind::is_file_export(plot.kind)) plot.statement_loc.parse_error("Export in plotlist");
            if (!drawn_by_show_plots(plot.kind)) exec_error("Plot type not handled in Show_Plots!");
            plot.do_plot(true, evaluators.first(), evaluators.second());
            ++drawn;
        }
        if (drawn > 0) write_group(run, list, drawn);
        pause_after_plots(run);
    }
    timing_line(run, "Timing: SHOW_PLOTS TIME=%d MS\n", started);
}

uint32_t DoPlot::show_monitors(PDEData& run, const NVector& list, uint32_t interval) {
    TRACE_OWNED("DoPlot::show_monitors", run.slot_index);
    if (!run.plots || list.length() == 0) return 0;
    if (GlobalData::elapsed_ms(run.last_monitor_ms) < interval && !run.busymonitor) return 0;
    PlotLock lock(run, "show_monitors");
    const uint32_t started = GlobalData::elapsed_ms(0);
    EvaluatorPair evaluators(run);
    get_mesh_list(run, list, "Monitors", evaluators.first());
    const bool hard = run.plot_select.hard_monitor;
    for (int k = 1; k <= list.length(); ++k)
        plot_at(run, list, k).do_plot(hard, evaluators.first(), evaluators.second());
    const uint32_t took = GlobalData::elapsed_ms(started);
    run.last_monitor_ms = GlobalData::elapsed_ms(0);
    if (hard) write_group(run, list, list.length());
    return took;
}

void DoPlot::do_exports(PDEData& run, const NVector& list) {
    TRACE_OWNED("DoPlot::do_exports", run.slot_index);
    if (!run.plots || list.length() == 0) return;
    EvaluatorPair evaluators(run);
    if (run.eigenvalue) fatal_error("Eigenvalue runs are not available in this build.");
    for (int k = 1; k <= list.length(); ++k)
        plot_at(run, list, k).do_plot(true, evaluators.first(), evaluators.second());
}

void DoPlot::history_point(PDEData& run, SolutionSet* set, Evaluator& e, char kind, double abscissa) {
    TRACE_OWNED("DoPlot::history_point", run.slot_index);
    e.set_solution(set, run.time);
    if (!run.plots || run.history_list.length() == 0) return;
    PlotLock lock(run, "history_point");
    if (kind == 'T') run.history_times.push(abscissa);
    for (int h = 1; h <= run.history_list.length(); ++h) {
        auto* history = dynamic_cast<HistoryPlot*>(&plot_at(run, run.history_list, h));
        if (!history || history->abscissa_kind != kind) continue;
        if (history->fit_list.length() > 0) {
            NVector fits;
            for (int i = 1; i <= history->fit_list.length(); ++i) fits.push(static_cast<uint16_t>(history->fit_list[i]));
            Fit::validate_fits(run, fits, e, false);
        }
        if (history->at_exprs.count() > 0) fatal_error("Histories at AT points are not available in this build.");
        const int modes = history->mode_layout == 2 ? run.modes : 1;
        for (int j = 1; j <= history->function_forms.count(); ++j) {
            for (int k = 1; k <= modes; ++k) {
                if (history->mode_layout == 2) run.current_mode = k;
                const Tree* form = history->function_forms[j].count() > 0 ? history->function_forms[j][1] : nullptr;
                history->values[j][k].push(form ? e.eval_root(form) : 0);
            }
        }
        if (history->has_versus && history->abscissa_expr)
            history->abscissa.push(e.eval_root(history->abscissa_expr));
        else if (kind == 'S')
            history->abscissa.push(static_cast<double>(run.stage));
    }
}

void DoPlot::status_line(const PDEData& run, BString& out) {
    int nodes = 0, cells = 0, dofs = 0;
    run.mesh_counts(nodes, cells, dofs);
    std::string line = std::string(run.script_name.c_str()) + ":  ";
    BString number;
    if (run.time_dependent) {
        line += format_text("Cycle=%d", run.cycle);
        format_number(number, 6, false, true, run.time);
        line += std::string("  Time=") + number.c_str();
        format_number(number, 6, false, true, run.deltat);
        line += std::string("  dt=") + number.c_str();
    } else {
        line += format_text("Grid#%d", run.grid);
    }
    line += format_text("  P%d", run.order);
    format_number(number, 6, true, false, run.rms_error);
    line += format_text("  Nodes=%d Cells=%d RMS Err=", nodes, cells) + number.c_str();
    out.assign_text(line.c_str(), 0);
}
