// The plot set-up at the end of a successful parse: every monitor and plot gets its
// pane, captioned and bound to it, the plots written to the plot file get their record
// numbers, and the first stage creates the plot panel and writes the plot file's
// header. The panel work is the front end's; the batch program has no panel, so there
// the set-up numbers, fills the pane lists and writes the header.
#include "baselib/runtime/platform.h"
#include "baselib/runtime/trace_stack.h"
#include "drawing/fdrawing.h"
#include "drawing/plot_style.h"
#include "geometry/mesh/comp_mesh.h"
#include "output/plots/debug_mesh.h"
#include "output/plots/plot.h"
#include "output/plots/plot_kinds.h"
#include "output/plots/plot_list.h"
#include "run/front_end.h"
#include "run/global_data.h"
#include "run/job_window.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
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
    job_window::set_pane_plot(run, 1, run.eig_summary.get());
    if (run.plot_select.hard_monitor) Dialog::askok(nullptr, "HARDMONITOR is not supported in Eigenvalue problems.");
    run.plot_select.hard_monitor = false;
    next.pane = next.record = 1;
}

const BString& title_of(const Plot& plot) {
    static const BString none;
    return plot.titles.length() > 0 ? plot.titles[1] : none;
}

// The pane's caption (with the mode in an eigenvalue run) and its plot.
void bind_pane(PDEData& run, Plot& plot) {
    if (run.eigenvalue)
        Control::eig_caption(run, plot.mode, plot.pane, title_of(plot));
    else
        job_window::set_pane_caption(run, plot.pane, title_of(plot).c_str());
    job_window::set_pane_plot(run, plot.pane, &plot);
}

void number_monitors(PDEData& run, PlotList& plots, Counters& next) {
    for (int i = 1; i <= run.monitor_list.length(); ++i) {
        Plot& monitor = plots.at(run.monitor_list[i]);
        monitor.pane = static_cast<uint16_t>(++next.pane);
        if (run.plot_select.hard_monitor) monitor.file_record = ++next.record;
        bind_pane(run, monitor);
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
        bind_pane(run, plot);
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

constexpr const char* kSyncLabel = "Initialize_Plots";
constexpr int kStatusPane = 0;   // the side panel's Mesh pane

// One pane per monitor and plot, and the eigenvalue page's.
void create_panel(PDEData& run) {
    job_window::progress_start(run, "Create Plot Panel", 100, false);
    job_window::create_plot_panel(run, run.plot_count + (run.eigenvalue ? 1 : 0));
    job_window::sync_plot_panel(run, kSyncLabel);
}

// The drawing of the side panel's Mesh pane, with a style of its own, and the debug
// views that draw into it, bound to the run's mesh (the meshes made later take them
// from the run). The batch program has no pane: no status drawing, no views.
void create_status_drawing(PDEData& run) {
    if (global_data().batch_program || run.status_drawing) return;
    run.status_style = make_stage<PlotStyle>();
    run.status_style->init(PlotStyle::kColourScale, 0, 0, 0);
    run.status_drawing = make_stage<FDrawing>();
    run.status_drawing->style = run.status_style.get();
    job_window::connect_pane(run, kStatusPane, *run.status_drawing, 1, false);
    run.debug_views = make_stage<DebugMesh>();
    DebugMesh& views = *run.debug_views;
    views.init();
    views.run = &run;
    views.thread = run.slot_index;
    views.drawing = run.status_drawing.get();
    views.viewpoint = &run.status_view;
    if (run.comp_mesh) run.comp_mesh->debug_mesh = &views;
}

void set_up(PDEData& run) {
    run.monitor_panes.resize(0);
    run.plot_panes.resize(0);
    run.plot_count = run.monitor_list.length() + run.plot_list.length();
    const bool first_stage = run.stage <= 1;
    if (first_stage) create_panel(run);
    Counters next;
    if (run.eigenvalue) bind_eigen_summary(run, next);
    job_window::sync_plot_panel(run, kSyncLabel);
    PlotList empty;
    PlotList& plots = run.plots ? *run.plots : empty;
    number_monitors(run, plots, next);
    job_window::sync_plot_panel(run, kSyncLabel);
    number_plots(run, plots, next);
    job_window::sync_plot_panel(run, kSyncLabel);
    create_status_drawing(run);
    if (first_stage) {
        job_window::sync_plot_panel(run, kSyncLabel);
        write_header(run, next.record);
    }
    if (run.job_thread) job_window::resize_side_panel(run, run.status_word, run.job_thread->worker_count);
    job_window::sync_plot_panel(run, kSyncLabel);
}

}  // namespace

void Control::initialize_plots(PDEData& run) {
    TRACE("Control::initialize_plots");
    int signal = platform::run_with_recovery([&run] { set_up(run); });
    if (signal) throw platform::signal_error("Control::initialize_plots");
}

BString Control::eig_caption_text(int mode, const BString& title) {
    if (mode < 1) return title;
    return BString(format_text("%s #%d", title.c_str(), mode).c_str());
}

void Control::eig_caption(PDEData& run, int mode, int pane, const BString& title) {
    job_window::set_pane_caption(run, pane, eig_caption_text(mode, title).c_str());
}
