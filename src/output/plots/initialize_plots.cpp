// The plot set-up at the end of a successful parse: every monitor and plot gets its
// pane, the plots written to the plot file get their record numbers, and the first
// stage writes the plot file's header. The panes, captions and status drawings of the
// desktop program's plot panel are window work; this build has none, so the set-up does
// what the batch program does: it numbers, fills the pane lists and writes the header.
#include "baselib/runtime/platform.h"
#include "baselib/runtime/trace_stack.h"
#include "output/plots/plot.h"
#include "output/plots/plot_kinds.h"
#include "output/plots/plot_list.h"
#include "run/front_end.h"
#include "run/global_data.h"
#include "run/pde_data.h"
#include "run/plot_file_header.h"
#include "run/run_stages.h"

namespace {

struct Counters {
    int pane = 0;
    int record = 0;
};

// The eigenvalue summary takes pane 1 and the first record; HARDMONITOR is refused.
void bind_eigen_summary(PDEData& run, Counters& next) {
    run.monitor_panes.push(1);
    run.plot_panes.push(1);
    if (run.eig_summary) run.eig_summary->pane = 1;
    if (run.plot_select.hard_monitor) Dialog::askok(nullptr, "HARDMONITOR is not supported in Eigenvalue problems.");
    run.plot_select.hard_monitor = false;
    next.pane = next.record = 1;
}

void number_monitors(PDEData& run, PlotList& plots, Counters& next) {
    for (int i = 1; i <= run.monitor_list.length(); ++i) {
        Plot& monitor = plots.at(run.monitor_list[i]);
        monitor.pane = static_cast<uint16_t>(++next.pane);
        if (run.plot_select.hard_monitor) monitor.file_record = ++next.record;
        run.monitor_panes.push(monitor.pane);
    }
}

// The file exports have no pane and no record.
void number_plots(PDEData& run, PlotList& plots, Counters& next) {
    for (int i = 1; i <= run.plot_list.length(); ++i) {
        Plot& plot = plots.at(run.plot_list[i]);
        if (plot_kind::is_file_export(plot.kind)) continue;
        plot.file_record = ++next.record;
        plot.pane = static_cast<uint16_t>(++next.pane);
        run.plot_panes.push(plot.pane);
    }
}

void write_header(PDEData& run, int plot_count) {
    if (!run.plot_file || run.plot_file->state() != BFile::writing) return;
    PlotFileHeader header;
    header.banner = global_data().short_title;
    header.title = run.run_header;
    header.plot_count = static_cast<uint16_t>(plot_count);
    header.mode_count = static_cast<uint16_t>(run.eigenvalue ? run.modes : 0);
    header.time_flag = run.time_dependent ? 1 : 0;
    header.stage_count = static_cast<uint16_t>(run.stage_count);
    header.write(*run.plot_file);
}

void set_up(PDEData& run) {
    run.monitor_panes.resize(0);
    run.plot_panes.resize(0);
    run.plot_count = run.monitor_list.length() + run.plot_list.length();
    Counters next;
    if (run.eigenvalue) bind_eigen_summary(run, next);
    PlotList empty;
    PlotList& plots = run.plots ? *run.plots : empty;
    number_monitors(run, plots, next);
    number_plots(run, plots, next);
    if (run.stage <= 1) write_header(run, next.record);
}

}  // namespace

void Control::initialize_plots(PDEData& run) {
    TRACE("Control::initialize_plots");
    int signal = platform::run_with_recovery([&run] { set_up(run); });
    if (signal) throw platform::signal_error("Control::initialize_plots");
}
