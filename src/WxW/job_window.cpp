// The desktop program's job window services. The job tabs, editors, plot pages, side
// panels and plot panels are moved here. The operations that hand a job to the main
// thread go through the task queue like every window operation.
#include "run/job_window.h"

#include <wx/app.h>

#include "WxW/main_window.h"
#include "WxW/page_item.h"
#include "WxW/pde_page.h"
#include "WxW/page_stack.h"
#include "WxW/plot_pane.h"
#include "WxW/plot_panel.h"
#include "WxW/progress_gauge.h"
#include "WxW/rules/export_rules.h"
#include "WxW/side_panel.h"
#include "WxW/status_chart.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "drawing/fdrawing.h"
#include "drawing/vector_export.h"
#include "run/global_data.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/task_list.h"

// With either side missing the page keeps the values it had.
void job_window::link(PageItem* page, PDEThread* thread) {
    if (!page || !thread) return;
    page->consolidate = thread->consolidate;
    page->output_subfolder = thread->output_subfolder;
}

// Has to run on the main thread, since it makes the page directly and not through the task queue.
// The result is null when there is no notebook or it made no page. The pointer is borrowed: the
// page's smart pointer goes on holding the thread.
PDEThread* job_window::create_job(const BString& path, bool batch_child) {
    check_gui_thread("PageStack::GUIcreatejob");
    PageStack* notebook = global_data().job_notebook;
    PageItem* job = notebook ? notebook->GUIcreatejob(path, job_type::kScript, batch_child, batch_child) : nullptr;
    return job ? job->thread.get() : nullptr;
}

// The flags travel in the task's integer argument, and the index of the calling thread goes along
// as the sender.
void job_window::edit_mode(PageItem* page, int flags) {
    if (!page) return;
    task_list().call(kTaskEditMode, page, flags, nullptr, 0, nullptr, "PageStack::editmode", current_thread_index(-1));
}

// The flag travels as 1 or 0 in the same integer argument that edit_mode() uses for its bits.
void job_window::active_tab(PageItem* page, bool flag) {
    if (!page) return;
    task_list().call(kTaskActiveTab, page, flag ? 1 : 0, nullptr, 0, nullptr, "PageStack::activetab",
                     current_thread_index(-1));
}

// The sender is given as the job's own index, whichever thread makes the call.
void job_window::hide_tab(PDEThread& thread) {
    task_list().call(kTaskHideTab, thread.page, 0, nullptr, 0, nullptr, "PageStack::hidetab", thread.index());
}

void job_window::check_save(const BString& path) {
    // The task gets the address of the caller's string, not a copy, so the string must live until
    // the task has run. The cast is there because the queue's argument is not const.
    task_list().call(kTaskCheckSave, const_cast<BString*>(&path), 0, nullptr, 0, nullptr, "PageStack::check_save",
                     current_thread_index(-1));
}

// The job thread never touches a window: the item is switched on the main thread.
void job_window::enable_stop_batch(bool on) {
    // Without an application object there is no event loop to hand the call to.
    if (!wxTheApp) return;
    // The lambda runs after this function has returned, so it holds its own copy of the flag. It
    // looks the main window up when it runs, and skips the switch if there is none by then.
    wxTheApp->CallAfter([on] {
        if (MainWindow* window = global_data().main_window) window->enable_stop_batch(on);
    });
}

namespace {

// A page may lack its plot page, so each link is tested on the way. Callers take a null panel as
// "nothing to show", which lets a run report its status without knowing whether it has a window.
SidePanel* side_panel_of(PageItem* page) {
    return page && page->plot_page ? page->plot_page->side_panel : nullptr;
}
// Reaches the panel through the run's job thread; a run without one has no panel.
SidePanel* side_panel_of(const PDEData& run) { return run.job_thread ? side_panel_of(run.job_thread->page) : nullptr; }
// The progress functions below hand this result on to Progress untested, null included.
Progress* gauge_of(const PDEData& run) {
    SidePanel* panel = side_panel_of(run);
    return panel ? panel->progress : nullptr;
}

// Picks the chart's window on the run's side panel. A new chart kind needs a case here; until it
// has one, the status functions below do nothing for it.
StatusPlot* chart_of(const PDEData& run, job_window::StatusChart chart) {
    SidePanel* panel = side_panel_of(run);
    if (!panel) return nullptr;
    switch (chart) {
        case job_window::StatusChart::kNodes: return panel->nodes;
        case job_window::StatusChart::kConvergence: return panel->conv;
        case job_window::StatusChart::kError: return panel->error;
        case job_window::StatusChart::kTimestep: return panel->timestep;
    }
    // Reached by a value that none of the cases names.
    return nullptr;
}

// The same walk as side_panel_of(), ending at the panel with the plot panes.
PDEPanel* plot_panel_of(PageItem* page) { return page && page->plot_page ? page->plot_page->plot_panel : nullptr; }
PDEPanel* plot_panel_of(const PDEData& run) { return run.job_thread ? plot_panel_of(run.job_thread->page) : nullptr; }

// The calling thread's index (a worker thread reports for the job's run too).
int thread_of(const PDEData& run) { return current_thread_index(run.job_thread ? run.job_thread->index() : -1); }

}  // namespace

// Step 0 starts the gauge with the caption "Delay" and the maximum; each later step
// sets its position.
void job_window::delay_progress(PDEThread& thread, int step, int maximum) {
    SidePanel* panel = side_panel_of(thread.page);
    if (!panel) return;
    if (step == 0)
        Progress::start(panel->progress, "Delay", maximum, false);
    else
        Progress::update(panel->progress, step);
}

void job_window::resize_side_panel(PDEData& run, int status_word, int) {
    SidePanel* panel = side_panel_of(run);
    // A panel is found just through run.job_thread, so the thread cannot be null here.
    if (panel) panel->resizesidepanel(static_cast<unsigned>(status_word), run.job_thread->job_state);
}

void job_window::clear_status_rows(PDEData& run, int first_row) {
    if (SidePanel* panel = side_panel_of(run)) panel->clearreport(first_row);
}

// Passes back the number the panel's report() gives, or 0 when there is no panel.
int job_window::report_status_row(PDEData& run, int row, const char* label, const char* value) {
    SidePanel* panel = side_panel_of(run);
    return panel ? panel->report(row, label, value) : 0;
}

// Row 0 asks for two new labelled rows and returns the number of the first. A later call with that
// number refreshes both: if the first call returned 4, a call with row 4 writes the elapsed time
// to row 4 and the CPU time to row 5. Without a panel the row comes back unchanged, so a 0 stays
// 0.
int job_window::report_times(PDEData& run, int row, const BString& elapsed, const BString& cpu, int) {
    SidePanel* panel = side_panel_of(run);
    if (!panel) return row;
    if (row == 0) {
        int first = panel->report(0, "Elapsed Time", elapsed.c_str());
        panel->report(0, "CPU Time", cpu.c_str());
        return first;
    }
    // The null label marks a refresh, where the first call gave the caption. The CPU time is
    // expected in the row right after the elapsed time, so nothing may be reported between the two
    // calls above.
    panel->report(row, nullptr, elapsed.c_str());
    panel->report(row + 1, nullptr, cpu.c_str());
    return row;
}

void job_window::progress_start(PDEData& run, const char* caption, int maximum, bool percent) {
    Progress::start(gauge_of(run), caption, maximum, percent);
}
void job_window::progress_update(PDEData& run, int value) { Progress::update(gauge_of(run), value); }
void job_window::progress_increment(PDEData& run, int step) { Progress::increment(gauge_of(run), step); }
void job_window::progress_idle(PDEData& run) { Progress::idle(gauge_of(run)); }

// The four chart starters go straight to their chart on the side panel and not through chart_of(),
// because each chart's start() takes different arguments. The calling thread's index goes along,
// which may be a worker's.
void job_window::node_status_start(PDEData& run, int traces) {
    if (SidePanel* panel = side_panel_of(run)) panel->nodes->start(traces, thread_of(run));
}
void job_window::conv_status_start(PDEData& run, int traces, double floor) {
    if (SidePanel* panel = side_panel_of(run)) panel->conv->start(traces, floor, thread_of(run));
}
void job_window::error_status_start(PDEData& run, int traces, double target, double floor) {
    if (SidePanel* panel = side_panel_of(run)) panel->error->start(traces, target, floor, thread_of(run));
}
// The form for two target and floor pairs; they are handed on pair by pair, in the order given
// here.
void job_window::error_status_start2(PDEData& run, int traces, double target1, double floor1, double target2,
                                     double floor2) {
    if (SidePanel* panel = side_panel_of(run))
        panel->error->start2(traces, target1, floor1, target2, floor2, thread_of(run));
}
void job_window::time_status_start(PDEData& run, int traces) {
    if (SidePanel* panel = side_panel_of(run)) panel->timestep->start(traces, thread_of(run));
}
// The status functions from here to status_clear() work on the plot's data member and not on the
// window itself, and pass the calling thread's index with each change. A missing chart drops the
// call.
void job_window::status_push_xy(PDEData& run, StatusChart chart, int trace, double x, double y) {
    if (StatusPlot* plot = chart_of(run, chart)) plot->data.push_xy(trace, x, y, thread_of(run));
}
// No x is given here, unlike in status_push_xy().
void job_window::status_push_step(PDEData& run, StatusChart chart, int trace, double y) {
    if (StatusPlot* plot = chart_of(run, chart)) plot->data.push_step(trace, y, thread_of(run));
}
// A bar has neither a trace number nor an x.
void job_window::status_push_bar(PDEData& run, StatusChart chart, double value) {
    if (StatusPlot* plot = chart_of(run, chart)) plot->data.push_bar(value, thread_of(run));
}
void job_window::status_sync(PDEData& run, StatusChart chart) {
    if (StatusPlot* plot = chart_of(run, chart)) plot->data.sync(thread_of(run));
}
void job_window::status_rename(PDEData& run, StatusChart chart, const char* title) {
    if (StatusPlot* plot = chart_of(run, chart)) plot->data.rename(title, thread_of(run));
}
void job_window::status_clear(PDEData& run, StatusChart chart) {
    if (StatusPlot* plot = chart_of(run, chart)) plot->data.clear(thread_of(run));
}
void job_window::clear_plot_panel(PDEThread& thread) {
    if (PDEPanel* panel = plot_panel_of(thread.page)) panel->clearplotpanel(true);
}
void job_window::create_plot_panel(PDEData& run, int panes) {
    if (PDEPanel* panel = plot_panel_of(run)) panel->createplotpanel(panes);
}
void job_window::set_pane_plot(PDEData& run, int pane, Plot* plot) {
    if (PDEPanel* panel = plot_panel_of(run)) panel->setplot(pane, plot);
}
void job_window::set_pane_sequence(PDEData& run, int pane, int sequence) {
    if (PDEPanel* panel = plot_panel_of(run)) panel->setplotseq(pane, sequence);
}
// Ties a drawing and a pane together in both directions: the drawing gets its pane and panel, and
// the pane gets the drawing's page. release_drawing() undoes the page's side, so it should come
// before the drawing goes away.
void job_window::connect_pane(PDEData& run, int pane, FDrawing& drawing, int pen_width, bool opengl) {
    PDEPanel* panel = plot_panel_of(run);
    PlotPane* window = panel ? panel->getplot(pane) : nullptr;
    // Covers both a run without a plot panel and a pane number for which the panel has no window.
    if (!window) return;
    drawing.connect(window, panel);
    window->bind_page(&drawing.page);
    // A width of 0 becomes 1; other values are kept, so 3 stays 3.
    window->pen_width = pen_width != 0 ? pen_width : 1;
    window->opengl = opengl;
}
// Finds its way back through the panel and pane held by the drawing, so it needs no run. A drawing
// that lacks either is left alone. The panel cast is not checked at run time: drawing.panel must
// hold a PDEPanel.
void job_window::redraw_drawing(FDrawing& drawing) {
    auto* panel = static_cast<PDEPanel*>(drawing.panel);
    auto* window = static_cast<PlotWindow*>(drawing.pane);
    if (panel && window) panel->redraw_pane(window->pane_number);
}
void job_window::explode_drawing(FDrawing& drawing) {
    auto* panel = static_cast<PDEPanel*>(drawing.panel);
    auto* window = static_cast<PlotWindow*>(drawing.pane);
    if (panel && window) panel->explode(window->pane_number);
}
void job_window::set_drawing_rotatable(FDrawing& drawing, bool flag) {
    // Passes pane number 0, where set_pane_rotatable() names a pane.
    if (auto* panel = static_cast<PDEPanel*>(drawing.panel)) panel->setrotatable(0, flag);
}
void job_window::set_pane_rotatable(PDEData& run, int pane, bool flag) {
    if (PDEPanel* panel = plot_panel_of(run)) panel->setrotatable(pane, flag);
}
// Every drawing is connected to a plot pane.
void job_window::set_pane_redraw_kind(void* pane, int kind) { static_cast<PlotPane*>(pane)->redraw_kind = kind; }
// Just the address of the page is passed, so the drawing's own pane pointer is not consulted.
void job_window::release_drawing(FDrawing& drawing) { PlotWindow::unbind_page(&drawing.page); }
// The vector kinds are written on the main thread (task 50), which alone reads display
// lists; the bitmaps come from the pane the drawing shows in.
bool job_window::export_drawing(FDrawing& drawing, const char* file, int kind, int width, int pen_width) {
    // Kinds from 1 to kSvg are the vector kinds; a kind outside that range falls through to the
    // pane's bitmap export. The width check below compares the low 16 bits, so 65546 would count
    // as 10.
    if (kind >= 1 && kind <= VectorExport::kSvg) {
        // A page too narrow is refused before any list is read: on the calling thread,
        // as the batch program refuses it.
        if (static_cast<uint16_t>(width) < Drawing::kSmallestPageWidth) {
            drawing.export_page(file, kind, width, pen_width);
            return true;
        }
        // Width and pen width share one packed integer because the task has a single slot left for
        // them. The drawing and the file name go by address, so both must live until the task has
        // run.
        task_list().call(kTaskExportPage, &drawing, kind, const_cast<char*>(file),
                         export_rules::pack_export_argument(width, pen_width), nullptr, "FDrawing::exportplot",
                         current_thread_index(-1));
        return true;
    }
    // Runs on the calling thread. A drawing without a pane writes nothing.
    if (auto* window = static_cast<PlotWindow*>(drawing.pane)) window->exportplot(file, kind, width, pen_width);
    // The result is true on each path, so it does not tell whether a graphic was written.
    return true;
}
void job_window::set_pane_caption(PDEData& run, int pane, const char* text) {
    if (PDEPanel* panel = plot_panel_of(run)) panel->setcaption(pane, text);
}
void job_window::display_plot_group(PDEData& run, const NVector& group) {
    if (PDEPanel* panel = plot_panel_of(run)) panel->displayplotgroup(group);
}
void job_window::display_all(PDEData& run) {
    if (PDEPanel* panel = plot_panel_of(run)) panel->displayall();
}
void job_window::sync_plot_panel(PDEData& run, const char* label) {
    // The queue is synchronised just for a run that has a plot panel; without one there is no
    // drawing to keep in step with.
    if (plot_panel_of(run)) task_list().sync(label, thread_of(run));
}

void job_window::poll_console_interrupt(PDEData&, int) {}

void job_window::show_parse_error(PDEThread& thread, const RTException& error) {
    PDEPage* page = thread.page ? thread.page->plot_page : nullptr;
    // A missing message is passed on as empty text, so the page gets a valid string either way.
    if (page) page->catch_parserror(error.place(), error.message() ? error.message() : "");
}

void job_window::start_batch_child(PDEThread& parent, const BString& name) { PageStack::batch_run(name, parent); }

void job_window::auto_quit(PDEThread&) { PageStack::autoquit(); }

void job_window::close_job(PDEThread& thread) {
    // Pushed and not called, unlike the tasks above. The thread is turned into a BThread pointer
    // first because the queue's argument carries no type: the code that takes the task has to cast
    // it back to exactly that type, and a base's address can differ from the whole object's.
    task_list().push(kTaskCloseJob, thread.page, 0, static_cast<BThread*>(&thread), 0, nullptr, nullptr, thread.index());
}
