// Job window services: the window work of a job that the state machine and the run
// context ask of the front end. Each program supplies them under these names: the
// desktop program moves tabs, panels and gauges (its PageStack, PDEPanel, PDEPage and
// Progress operations, through the task queue), the batch program does nothing for
// the pure window operations and answers the rest on the console.
#pragma once

class BString;
class FDrawing;
class NVector;
class Plot;
class PageItem;
class PDEData;
class PDEThread;
class RTException;

namespace job_window {

// Links a job's front-end record and its thread to each other (the page takes the
// thread's consolidate flag and output sub-folder).
void link(PageItem* page, PDEThread* thread);
// Main thread: a new job record and thread for a descriptor (the batch child flag
// set for a BATCH list's script); null when the thread could not be made, in which
// case the job is already deleted.
PDEThread* create_job(const BString& path, bool batch_child);

// PageStack::editmode: 1 editor shown, 2 plots shown, 4 running, 8 not running.
void edit_mode(PageItem* page, int flags);
// PageStack::activetab.
void active_tab(PageItem* page, bool flag);
// PDEPanel::clearplotpanel with re-layout: the run's panes are hidden.
void clear_plot_panel(PDEThread& thread);
// The plot panel of the run's job page (PDEPanel). The batch program has no panel and
// makes no task-queue call for it.
// PDEPanel::createplotpanel: a fresh grid of panes ("Plot1" ..., the last "Debug").
void create_plot_panel(PDEData& run, int panes);
// PDEPanel::setplot: the plot drawn in the pane.
void set_pane_plot(PDEData& run, int pane, Plot* plot);
// PDEPanel::setplotseq: the pane's drawing count.
void set_pane_sequence(PDEData& run, int pane, int sequence);
// PDEPanel::getplot and FDrawing::connect: the drawing shows in the pane, with the
// plot's pen width; an OpenGL plot marks the pane for its canvas.
void connect_pane(PDEData& run, int pane, FDrawing& drawing, int pen_width, bool opengl);
// The connected drawing's pane: repainted (PDEPanel::redraw_pane, waited for), shown
// alone (PDEPanel::explode, not waited for), and let go of before the drawing's page
// is freed.
void redraw_drawing(FDrawing& drawing);
void explode_drawing(FDrawing& drawing);
// PDEPanel::setrotatable of the side panel's mesh pane (pane 0) of the drawing's panel.
void set_drawing_rotatable(FDrawing& drawing, bool flag);
// PDEPanel::setrotatable of a grid pane: the pane menu offers Rotate for it.
void set_pane_rotatable(PDEData& run, int pane, bool flag);
// Drawing::set_redraw_kind: the redraw the connected pane runs when it is turned.
void set_pane_redraw_kind(void* pane, int kind);
void release_drawing(FDrawing& drawing);
// FDrawing::exportplot: the page as a graphic file of the kind (1 to 3 through the page
// writer, 4 PNG and 5 JPEG from the connected pane). False when the program writes no
// file of that kind.
bool export_drawing(FDrawing& drawing, const char* file, int kind, int width, int pen_width);
// PDEPanel::setcaption, waited for.
void set_pane_caption(PDEData& run, int pane, const char* text);
// PDEPanel::displayplotgroup and PDEPanel::displayall, waited for.
void display_plot_group(PDEData& run, const NVector& group);
void display_all(PDEData& run);
// TaskList::sync under the label: the panel work asked so far is done.
void sync_plot_panel(PDEData& run, const char* label);
// The main window's Stop Batch menu item.
void enable_stop_batch(bool on);
// PDEPage::catch_parserror: shows a parse error at its script place.
void show_parse_error(PDEThread& thread, const RTException& error);
// PageStack::GUIhidetab through task 19, waited for: takes the job out of the notebook.
void hide_tab(PDEThread& thread);
// The progress gauge of a BATCH child's delay: the caption "Delay" with the maximum
// at step 0, then each step.
void delay_progress(PDEThread& thread, int step, int maximum);
// SidePanel::resizesidepanel: the status plots of the status word (bit 0 Progress,
// 1 ConvStatus, 2 NodeStatus, 3 ErrorStatus, 4 TimeStatus) and the worker count.
void resize_side_panel(PDEData& run, int status_word, int workers);
// SidePanel::clearreport: the status table's rows from the first row on are deleted.
void clear_status_rows(PDEData& run, int first_row);
// SidePanel::report: row n of the status table (0: a new row at the end) shows the
// label and the value text; the row's number, 0 where the front end keeps no table.
int report_status_row(PDEData& run, int row, const char* label, const char* value);
// Rows row and row + 1 of the status panel show the times; row 0 appends both rows
// ("Elapsed Time", "CPU Time"). Returns the first row's number.
int report_times(PDEData& run, int row, const BString& elapsed, const BString& cpu, int flag);

// The progress gauge of the run's side panel (Progress): an operation's caption and
// count (percent: the bar shows percent of the count), its position, a step forward
// and its end. The batch program prints its own progress dots instead.
void progress_start(PDEData& run, const char* caption, int maximum, bool percent);
void progress_update(PDEData& run, int value);
void progress_increment(PDEData& run, int step);
void progress_idle(PDEData& run);

// The status charts of the run's side panel (NodeStatus, ConvStatus, ErrorStatus,
// TimeStatus and their StatusPlot operations). Traces are 0 to 4. Nothing in the batch
// program.
enum class StatusChart { kNodes, kConvergence, kError, kTimestep };
void node_status_start(PDEData& run, int traces);
void conv_status_start(PDEData& run, int traces, double floor);
void error_status_start(PDEData& run, int traces, double target, double floor);
void error_status_start2(PDEData& run, int traces, double target1, double floor1, double target2, double floor2);
void time_status_start(PDEData& run, int traces);
void status_push_xy(PDEData& run, StatusChart chart, int trace, double x, double y);
// The point (the trace's last x + 1, y): the next step of a trace.
void status_push_step(PDEData& run, StatusChart chart, int trace, double y);
void status_push_bar(PDEData& run, StatusChart chart, double value);
void status_sync(PDEData& run, StatusChart chart);
void status_rename(PDEData& run, StatusChart chart, const char* title);
void status_clear(PDEData& run, StatusChart chart);

// PageStack::check_save: before a job reads a script or TABLE file, an editor that
// holds the file with unsaved changes saves it; a job thread waits until it is done.
// Nothing in the batch program.
void check_save(const BString& path);

// PageStack::batch_run: starts the first BATCH name as a child of the parent.
void start_batch_child(PDEThread& parent, const BString& name);
// With -X, the close of a job that is no BATCH child ends the program once every job
// has closed (PageStack::autoquit); the batch program's task loop ends by itself.
void auto_quit(PDEThread& thread);
// The end of a job's close: the front end joins the thread and destroys the job (the
// batch program pushes task 37 without waiting).
void close_job(PDEThread& thread);
// The batch program's keyboard interrupt, at the start of every interrupt test:
// "Q" then "Y" closes the job (raises stop_close). Nothing in the desktop program.
void poll_console_interrupt(PDEData& run, int caller);

}  // namespace job_window
