/*
 * Serves a view job on its own thread: it sleeps on a semaphore, takes the request word and loads
 * the file, moves to a group, plays the movie or closes the job. Loading indexes the groups, has
 * the main thread build the selector and shows the first group; later moves read one group again
 * from the file. A move picks a target group, hands its records to the panes, updates the side
 * panel's rows and then publishes the group as current. The request word is also watched while a
 * movie plays, so a new request stops it. Closing hands the job to the main thread and lets the
 * run loop return.
 */
#include "WxW/view_thread.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "WxW/main_window.h"
#include "WxW/page_item.h"
#include "WxW/page_stack.h"
#include "WxW/plot_pane.h"
#include "WxW/plot_panel.h"
#include "WxW/progress_gauge.h"
#include "WxW/side_panel.h"
#include "WxW/view_page.h"
#include "baselib/containers/byte_vectors.h"
#include "baselib/runtime/date_time.h"
#include "baselib/runtime/platform.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "drawing/fdrawing.h"
#include "drawing/plot_style.h"
#include "run/front_end.h"
#include "run/global_data.h"
#include "run/task_list.h"

namespace {

constexpr int kMovieStepMs = 20;   // how often a sleeping movie looks at its request
// How often a paused indexing loop looks at its interrupt word.
constexpr int kPauseStepMs = 50;
// The commands of a view job: the View items and Close, with the Stop menu while the
// file is being read.
constexpr int kMaskViewer = 0x120;
// The viewer's mask 0x120 with the bit 0x002 added.
constexpr int kMaskReading = 0x122;

wxWindow* main_frame() { return global_data().main_window; }

bool opengl_kind(int kind) { return kind >= 20 && kind <= 22; }

// Each record goes to its pane: its numbers and caption, then its four lists, which
// the main thread reads from the file into the pane's own page list.
class PaneSink : public PlotRecordSink {
public:
    // show is true when no pane is exploded and the whole group is to be displayed.
    PaneSink(PDEPanel& panel, bool show) : panel_(panel), show_(show) {}

    void take(const PlotRecord& record, BFile& file) override {
        panel_.setmodemap(record.slot, record.plot_number, record.mode, record.sequence);
        panel_.setcaption(record.slot, record.title.c_str());
        // This has to take exactly the record's four lists from the file, because the plot reader
        // goes on with the next record from the position it leaves.
        panel_.readplot(file, record.slot, show_, opengl_kind(record.kind));
    }

private:
    PDEPanel& panel_;
    bool show_;
};

}  // namespace

ViewThread::ViewThread(PageItem* job) : BThread(nullptr, nullptr), job_(job) {
    TRACE("ViewThread::constructor");
    file_name_ = job->name;
    file_name_.append_text(job->extension.c_str(), 0);
    // With index 0 or a failed start the constructor returns early and started_ok_ is not set;
    // ViewPage::start then reports that there are too many threads.
    if (index() == 0) return;
    open_debug_file();
    if (start() != 0) return;
    // Waits until run() has posted, so that the thread is known to be running before the page
    // sends its first request.
    started_.wait("ViewThread::constructor");
    started_ok_ = true;
}

ViewThread::~ViewThread() {
    TRACE("ViewThread::Destruct");
    // The pane still refers to the drawing's page list, so it is unbound before the drawing is
    // deleted.
    if (mesh_drawing_) PlotWindow::unbind_page(&mesh_drawing_->page);
    mesh_drawing_.reset();
    if (debug_file_) {
        std::fflush(debug_file_);
        std::fclose(debug_file_);
        // The thread's context holds the same file pointer, which must not outlive the closed
        // file.
        if (context()) context()->error_file = nullptr;
    }
}

// Beside the plot file first; a folder the user cannot write gets the debug file in
// the user folder instead, and the process log says where it went.
void ViewThread::open_debug_file() {
    const std::string beside = std::string(job_->directory.c_str()) + job_->name.c_str() + "_view_debug.txt";
    debug_path_ = beside;
    debug_file_ = std::fopen(beside.c_str(), "w");
    if (!debug_file_) {
        // Saved at once, since the second fopen may change errno, and both log lines give the
        // reason of the first failure.
        const int error = errno;
        const std::string home = std::string(global_data().user_folder.c_str()) + job_->name.c_str() + "_view_debug.txt";
        // With no user folder set there is no second try, and the job runs without a debug file.
        debug_file_ = global_data().user_folder.length() > 0 ? std::fopen(home.c_str(), "w") : nullptr;
        if (debug_file_) {
            debug_path_ = home;
            log_message("Can't open view debug file %s (%s); writing %s instead\n", beside.c_str(),
                        std::strerror(error), home.c_str());
        } else {
            debug_path_.clear();
            log_message("Can't open view debug file %s (%s)\n", beside.c_str(), std::strerror(error));
        }
    }
    if (debug_file_ && context()) context()->error_file = debug_file_;
}

void ViewThread::ask(int request, const char* label) {
    // The word is stored before the post, so the woken thread finds it. There is one word and no
    // queue: a request made before the thread has read the last one replaces it.
    request_word = request;
    go.post(label);
}

ViewPage& ViewThread::page() const { return *job_->view_page; }

void ViewThread::run() {
    TRACE_OWNED("ViewThread::run", index());
    platform::set_signals();
    // Releases the constructor, which waits for this post.
    started_.post("ViewThread::run");
    // The end request is tested here as well as after the wait, because it may arrive while
    // another request is being served; the loop then ends without waiting again.
    while (request_word.load() != view_request::kEnd) {
        go.wait("ViewThread::run->goview");
        const int request = request_word.load();
        if (request == view_request::kEnd) break;
        // Exceptions are caught for each request, so a failed one leaves the thread alive to serve
        // the next.
        try {
            serve(request);
        } catch (const RTException& error) {
            report(error);
        } catch (int code) {
            Dialog::errordlg(main_frame(), nullptr, format_text("PDEThread Catches INT %d\n", code).c_str(), false);
        } catch (...) {
            Dialog::errordlg(main_frame(), nullptr, "PDEThread Catches ...\n", false);
        }
        // Set by close_job. The notebook joins this thread, so it has to return and not wait for
        // another request.
        if (closed_) return;
    }
}

void ViewThread::serve(int request) {
    switch (request) {
        case view_request::kStart:
        case view_request::kRead:
            page().side_panel->resizesidepanel(1, 0);
            loadview();
            // When loadview has closed the job, loadmesh sees closed_ and returns at once.
            loadmesh();
            break;
        case view_request::kBack:
        case view_request::kNext:
            // False means that the group on view did not change, for example Next on the last
            // group.
            if (!get_view(request == view_request::kBack ? view_move::kBack : view_move::kNext))
                Dialog::askok(main_frame(), nullptr, "No More Plot Data", 0, true);
            request_word = view_request::kIdle;
            break;
        case view_request::kFirst: get_view(view_move::kFirst); request_word = view_request::kIdle; break;
        case view_request::kLast: get_view(view_move::kLast); request_word = view_request::kIdle; break;
        case view_request::kSelected: get_view(view_move::kSelected); request_word = view_request::kIdle; break;
        case view_request::kMovie:
            movie();
            // Another request may have ended the movie. It is still in the word then and must stay
            // there for the next turn of the run loop.
            if (request_word.load() == view_request::kMovie) request_word = view_request::kIdle;
            break;
        case view_request::kClose: close_job(); break;
        default: break;
    }
}

// Logs the exception, then shows it according to its category: 1 with its traceback, 100 with the
// message alone. Other categories are only logged and leave the request word as it is.
void ViewThread::report(const RTException& error) {
    log_message("ViewThread Catches RTException (%d,%p,%p) (dbf=%p)\n", error.category(),
                static_cast<const void*>(error.message()), static_cast<const void*>(error.traceback()),
                static_cast<void*>(debug_file_));
    log_message("errmsg=%p  tracelist=%p\n", static_cast<const void*>(error.message()),
                static_cast<const void*>(error.traceback()));
    if (error.message()) log_message("errmsg: %s\n", error.message());
    if (error.traceback()) log_message("Traceback: %s\n", error.traceback());
    const std::string message = error.message() ? error.message() : "";
    if (error.category() == 1) {
        std::string text = message + "\n" + (error.traceback() ? error.traceback() : "");
        Dialog::errordlg(main_frame(), "Error", text.c_str(), false);
    } else if (error.category() == 100) {
        Dialog::errordlg(main_frame(), nullptr, (message + "\n").c_str(), false);
    } else {
        return;
    }
    request_word = view_request::kIdle;
}

// The file and the panes' lists go; the notebook joins the thread and removes the tab.
void ViewThread::close_job() {
    // Set first: it makes run() return after this request and keeps loadmesh from drawing.
    closed_ = true;
    reader_.close();
    if (PDEPanel* panel = page().plot_panel) panel->deletepagelists();
    // Pushed without a semaphore to wait on, unlike the calls elsewhere: the task joins this
    // thread, so the thread must be free to finish.
    task_list().push(kTaskCloseJob, job_, 0, static_cast<BThread*>(this), 0, nullptr, nullptr, index());
}

void ViewThread::write_banner() {
    // The debug file is optional; without one there is no banner.
    if (!debug_file_) return;
    const GlobalData& settings = global_data();
    DateTime now;
    now.now(0);
    BString when;
    now.text(when);
    std::fprintf(debug_file_, "\n%s\n", std::string(64, '=').c_str());
    std::fprintf(debug_file_, "===  %s  %s\n", settings.full_title.c_str(), settings.banner[kRightsNotice].c_str());
    std::fprintf(debug_file_, "===  %s%s%s %s\n", job_->directory.c_str(), job_->name.c_str(), job_->extension.c_str(),
                 when.c_str());
    std::fprintf(debug_file_, "%s\n", std::string(64, '=').c_str());
    std::fflush(debug_file_);
}

// A file that cannot be viewed leaves nothing to show: the job asks to be closed, as it
// would after an empty file.
bool ViewThread::open_file() {
    const char* extension = job_->extension.c_str();
    // The extension includes its dot, so ".pg8" has the digit at index 3 and gives 8. A shorter
    // extension gives 0.
    const int version = std::strlen(extension) >= 4 ? extension[3] - '0' : 0;
    const std::string refusal = reader_.open(job_->path.c_str(), version);
    if (refusal.empty()) return true;
    request_word = view_request::kClose;
    // An empty file gets a plain notice, one that can't be opened a warning, and one with a
    // refused header or version an error. The caller closes the job in each case.
    if (reader_.empty_file())
        Dialog::askok(main_frame(), nullptr, refusal.c_str(), 0, true);
    else if (!reader_.opened())
        Dialog::warndlg(main_frame(), nullptr, refusal.c_str(), false);
    else
        Dialog::errordlg(main_frame(), "Error", refusal.c_str(), false);
    return false;
}

void ViewThread::loadview() {
    TRACE_OWNED("ViewThread::loadview", index());
    request_word = view_request::kRead;
    write_banner();
    if (!open_file()) {
        close_job();
        return;
    }
    PDEPanel& panel = *page().plot_panel;
    const int plots = reader_.header().plot_count;
    // The panes are made from the header's plot count before any group is shown, since records are
    // sent to panes by slot.
    panel.createplotpanel(plots);
    Progress* gauge = page().side_panel->progress;
    Progress::start(gauge, "Reading...", 100, false);
    // The Stop menu is offered only while the groups are being indexed; the mask after the loop
    // takes it away again.
    set_commands(kMaskReading);
    index_groups();
    set_commands(kMaskViewer);
    // The selector copies its lines from the index, so it is built after the last group was added.
    // The thread waits here until the main thread has done it.
    task_list().call(kTaskBuildSelector, &page(), 0, nullptr, 0, nullptr, "ViewThread::run->selectsem", index());
    Progress::idle(gauge);
    // Damage is only a warning here: the groups read before it can still be viewed. The job closes
    // only if there are no groups or no plots.
    if (!reader_.damage().empty()) Dialog::warndlg(main_frame(), nullptr, reader_.damage().c_str(), false);
    if (reader_.group_count() < 1 || plots < 1) {
        Dialog::askok(main_frame(), nullptr, "Empty Plot File", 0, true);
        request_word = view_request::kClose;
        close_job();
        return;
    }
    request_word = view_request::kIdle;
    get_view(view_move::kFirst);
}

void ViewThread::set_commands(unsigned mask) {
    task_list().call(kTaskButtonState, job_, static_cast<int32_t>(mask), nullptr, 0, nullptr,
                     "ViewThread::setbuttonstate", index());
}

// Group after group until the end, damage or a stop; a pause holds the loop.
void ViewThread::index_groups() {
    Progress* gauge = page().side_panel->progress;
    // At least 1, because the length is a divisor below.
    const int64_t length = std::max<int64_t>(reader_.length(), 1);
    while (reader_.index_next()) {
        // Progress by bytes: position 50 of 200 gives 25. The product is 64-bit, so large files do
        // not overflow it.
        Progress::update(gauge, static_cast<int>(reader_.position() * 100 / length));
        // The rows show the newest group's values while the file is still being read.
        viewstatus(reader_.group_count());
        while (interrupt_word.load() == view_interrupt::kPause) sleep_ms(kPauseStepMs);
        // A stop keeps the groups indexed so far, and they can be viewed as usual.
        if (reader_.at_end() || interrupt_word.load() == view_interrupt::kStop) break;
    }
    // Clears a stop once it has been obeyed.
    interrupt_word = view_interrupt::kNone;
}

// The first group from start on (direction +1) or back (-1) that holds the slot; 0 when
// none does.
int ViewThread::search(int start, int direction, int slot) const {
    const int n = reader_.group_count();
    // The start is clamped to 1 to n. With 5 groups, a search back from 5 tries 5, 4 and so on to
    // 1; with no groups the loop does not run and the result is 0.
    for (int g = std::max(1, std::min(start, n)); g >= 1 && g <= n; g += direction)
        if (reader_.group(g).holds(slot)) return g;
    return 0;
}

// Picks the target group for a move, shows it and returns true only if it differs from the one on
// view. With a pane exploded, moves skip groups without its plot: if slot 3 is in groups 1, 2 and
// 5 and group 2 is on view, Next tries 3, 4 and 5 and shows 5.
bool ViewThread::get_view(int kind) {
    const int n = reader_.group_count();
    if (n < 1) return false;
    const int c = current_.load();
    PDEPanel& panel = *page().plot_panel;
    const int e = panel.exploded();
    const int selected = page().selected_group.load();
    int target = c;
    bool implode_after = false;
    if (e < 1) {
        switch (kind) {
            case view_move::kFirst: target = 1; break;
            // Clamped, so Back on group 1 shows group 1 again and the result is false.
            case view_move::kBack: target = std::max(c - 1, 1); break;
            case view_move::kNext: target = std::min(c + 1, n); break;
            case view_move::kLast: target = n; break;
            case view_move::kSelected: target = selected; break;
            default: break;
        }
    } else {
        int found = 0;
        switch (kind) {
            case view_move::kFirst: found = search(1, 1, e); break;
            // On the first group there is nothing to search; found stays 0 and the target stays
            // the current group. Next does the same on the last group.
            case view_move::kBack: found = c > 1 ? search(c - 1, -1, e) : 0; break;
            case view_move::kNext: found = c < n ? search(c + 1, 1, e) : 0; break;
            case view_move::kLast: found = search(n, -1, e); break;
            case view_move::kSelected:
                found = selected;
                // A selected group is shown even if it lacks the exploded plot; the pane then has
                // to go back to the group view. The range is tested first because group() does not
                // check its number.
                implode_after = found >= 1 && found <= n && !reader_.group(found).holds(e);
                break;
            default: break;
        }
        if (found > 0) target = found;
    }
    // Turns away a selected number outside the index, such as the initial 0, and the case where
    // nothing is on view yet and no group holds the plot.
    if (target < 1 || target > n) return false;
    // With 0 the whole group is displayed, ready for when the exploded pane is closed on the next
    // line.
    show_group(target, implode_after ? 0 : e);
    if (implode_after) panel.implode(e);
    viewstatus(target);
    current_ = target;   // published once the group is on view
    return target != c;
}

void ViewThread::show_group(int g, int exploded) {
    PDEPanel& panel = *page().plot_panel;
    // All records go to their panes even when one is exploded, but readplot is told to show them
    // only in the group view.
    PaneSink sink(panel, exploded < 1);
    if (!reader_.read_group(g, sink)) {
        // The reader can fail without a damage text, for example when the group's node count no
        // longer reads as positive; the fixed text stands in then.
        const std::string damage = reader_.damage().empty() ? "CORRUPTED PLOTFILE" : reader_.damage();
        Dialog::warndlg(main_frame(), nullptr, damage.c_str(), false);
        return;
    }
    if (exploded < 1) {
        NVector slots;
        // The slots were read as 16-bit values, so the cast loses nothing.
        for (int slot : reader_.group(g).slots) slots.push(static_cast<uint16_t>(slot));
        panel.displayplotgroup(slots);
        return;
    }
    // Frames are exported only for an exploded pane, and only while the movie export is on.
    if (movie_export.on.load()) export_frame(exploded);
    panel.redraw_pane(exploded);
}

// The exploded pane's frame, named after its mode or sequence number.
void ViewThread::export_frame(int exploded) {
    PlotPane* pane = page().plot_panel->getplot(exploded);
    if (!pane) return;
    // The frame's name is made from the base name first, because the export on the next line
    // writes under it.
    pane->exportname(movie_export.frame, movie_export.base);
    pane->exportplot(movie_export.frame.c_str(), movie_export.kind, movie_export.width, movie_export.pen);
}

void ViewThread::viewstatus(int c) {
    // Guards group(c), which does not check its number.
    if (c < 1 || c > reader_.group_count()) return;
    const PlotFileHeader& header = reader_.header();
    const PlotGroup& group = reader_.group(c);
    SidePanel& rows = *page().side_panel;
    StatusRows& pad = rows.pad->rows;
    // Held to the end of the function, so that others who take this lock do not see the rows
    // cleared or half filled.
    Locker hold(pad.lock(), "ViewThread::viewstatus", index());
    rows.clearreport(1, true);
    rows.report(0, file_name_.c_str(), "", true);
    // Rows for stage, grid and modes appear only when their value is above 0, and step and time
    // only for a file with the time flag.
    if (group.stage > 0) rows.report_int(0, "STAGE", group.stage, true);
    if (group.grid > 0) rows.report_int(0, "GRID", group.grid, true);
    if (header.mode_count > 0) rows.report_int(0, "MODES", header.mode_count, true);
    if (header.time_flag != 0) {
        rows.report_int(0, "STEP", group.cycle, true);
        rows.report_real(0, "TIME", group.time, true);
    }
    rows.report_int(0, "NODES", group.nodes, true);
    rows.report_int(0, "CELLS", group.cells, true);
    rows.report_real(0, "RMS Error", group.rms_error, true);
}

// One group after the other with the frame delay between them, until the last group
// or another request; Stop Movie is seen while it sleeps.
void ViewThread::movie() {
    Progress* gauge = page().side_panel->progress;
    Progress::start(gauge, "Movie...", reader_.group_count(), false);
    // The request is tested before the move, so a stopped movie does not go one group further. The
    // first frame is the group after the one on view, and the movie ends when get_view finds no
    // later one.
    while (request_word.load() == view_request::kMovie && get_view(view_move::kNext)) {
        Progress::update(gauge, current_.load());
        // Sleeps in short steps so that a new request is noticed soon: a delay of 50 ms becomes
        // 20, 20 and 10. The delay is read again at each step, so a change takes effect during the
        // sleep.
        for (int slept = 0; slept < MainWindow::frame_delay.load() && request_word.load() == view_request::kMovie;
             slept += kMovieStepMs)
            sleep_ms(std::min(kMovieStepMs, MainWindow::frame_delay.load() - slept));
    }
    // Switched off however the loop ended, so that later moves with an exploded pane do not write
    // frames.
    movie_export.on = false;
    Progress::idle(gauge);
}
