/*
 * Runs the job notebook: it creates jobs, switches them between editor and plots, and closes them
 * singly or all at exit. OnIdle drives the background work by draining the task list and
 * refreshing the side panel of the job in front. Mask and mode are stored in the PageItem, and the
 * main window shows the selected job's mask, so a change to a background job appears once picktab
 * selects it. Tabs and the PageItem chain are separate orders of the jobs. A script job closes in
 * two stages: force_close starts it, and the tab and record go in GUIclosejob.
 */
#include "WxW/page_stack.h"

#include <wx/evtloop.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>

#include "WxW/about.h"
#include "WxW/art/new_script.xpm"
#include "WxW/art/tab_editor.xpm"
#include "WxW/art/tab_running.xpm"
#include "WxW/art/tab_view.xpm"
#include "WxW/edit_page.h"
#include "WxW/file_commands.h"
#include "WxW/main_window.h"
#include "WxW/page_item.h"
#include "WxW/pde_page.h"
#include "WxW/rules/script_file.h"
#include "WxW/side_panel.h"
#include "WxW/view_page.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/report_flags.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "run/front_end.h"
#include "run/global_data.h"
#include "run/pde_thread.h"
#include "run/task_list.h"

namespace {

constexpr int kStatusTimerId = 1201;
constexpr int kCloseTabId = 1203;
constexpr int kStatusPeriodMs = 500;
constexpr int kExitPollMs = 50;
constexpr int64_t kStatusRefreshMs = 199;   // the status panel is refreshed after more than this
// With timing on, a delay of 200 or 201 ms refreshes without a log line, while 202 ms or more is
// also logged.
constexpr int64_t kTickReportMs = 201;

// Button-state masks of a job (bits as the main window reads them).
constexpr unsigned kMaskEditorOnly = 0x1D0;
// The run state sits in the two lowest bits: 0x1D8 plus 1 is idle and plus 2 is running, just as
// 0x184 gives 0x185 and 0x186. GUIeditmode picks among these values.
constexpr unsigned kMaskEditorIdle = 0x1D9;
constexpr unsigned kMaskEditorRunning = 0x1DA;
constexpr unsigned kMaskEditorNoPlots = 0x1D8;
constexpr unsigned kMaskPlotsIdle = 0x185;
constexpr unsigned kMaskViewer = 0x120;
constexpr unsigned kMaskPlotsRunning = 0x186;
constexpr unsigned kMaskPlotsMissing = 0x184;

int64_t last_status_refresh = 0;
bool exit_running = false;   // the re-entry guard of GUIexitall

MainWindow* main_window() { return global_data().main_window; }

// Runs the event loop until the notebook holds no more than the given number of
// tabs: the closing jobs finish through tasks 19 and 8, and a job that asks a question
// of its own on the way can be answered.
class TabCountWait : public wxTimer {
public:
    TabCountWait(wxNotebook& notebook, size_t count) : notebook_(notebook), count_(count) {}
    // The nested event loop keeps idle events coming, and with them OnIdle's draining of the tasks
    // that finish the closing jobs; blocking here instead would stop the very work being waited
    // for. The timer checks the count every 50 ms. If the count is already low enough, no loop is
    // started.
    void run() {
        if (notebook_.GetPageCount() <= count_) return;
        Start(kExitPollMs);
        loop_.Run();
        Stop();
    }
    void Notify() override {
        if (notebook_.GetPageCount() <= count_) loop_.Exit();
    }

private:
    wxNotebook& notebook_;
    size_t count_;
    wxGUIEventLoop loop_;
};

}  // namespace

wxBEGIN_EVENT_TABLE(PageStack, wxNotebook)
    EVT_IDLE(PageStack::OnIdle)
    EVT_CONTEXT_MENU(PageStack::contextmenu)
    EVT_MENU(kCloseTabId, PageStack::closetab)
    EVT_NOTEBOOK_PAGE_CHANGED(wxID_ANY, PageStack::picktab)
wxEND_EVENT_TABLE()

PageStack::PageStack(wxWindow* parent)
    : wxNotebook(parent, wxID_ANY, wxDefaultPosition, parent->GetClientSize(), 0, "notebook"),
      status_timer_(this, kStatusTimerId) {
    thread_index_ = static_cast<int16_t>(current_thread_index(-1));
    auto* images = new wxImageList(18, 18, true, 1);
    // The tab_image values passed to AddPage and SetPageImage are indices into this list, so the
    // order of the icons here must match them.
    for (const char* const* icon : {new_script_xpm, tab_running_xpm, tab_editor_xpm, tab_view_xpm})
        images->Add(wxBitmap(icon));
    AssignImageList(images);
    // Only the notebook serves idle events: one handler per idle event.
    wxIdleEvent::SetMode(wxIDLE_PROCESS_SPECIFIED);
    // In the mode set above, a window without this style gets no idle events, and OnIdle would not
    // run.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_PROCESS_IDLE);
    // The timer's events do nothing themselves: they make idle events come at least
    // this often.
    status_timer_.Start(kStatusPeriodMs);
    last_status_refresh = GlobalData::clock_ms();
    drop_target_ = std::make_unique<PageStackDrop>();
    global_data().job_notebook = this;
}

PageStack::~PageStack() {
    status_timer_.Stop();
    // Cleared only while it still points here, so that another notebook registered since then
    // keeps its entry.
    if (global_data().job_notebook == this) global_data().job_notebook = nullptr;
}

PageItem* PageStack::job_at(int tab) const {
    if (tab < 0 || tab >= static_cast<int>(GetPageCount())) return nullptr;
    // The cast holds because the pages added to this notebook are PageItem windows; adding a page
    // of another class would break it. An index of -1, which GetSelection gives when no tab is
    // selected, has already returned null.
    return static_cast<PageItem*>(GetPage(static_cast<size_t>(tab)));
}

PageItem* PageStack::active_job() const { return job_at(GetSelection()); }

PageItem* PageStack::find_item(const BString& path) const {
    // The comparison is on the exact text of the stored path, which is in normal form, so callers
    // must pass a path through normal_job_path first.
    for (PageItem* job = PageItem::first(); job; job = job->next)
        if (job->path.compare(path) == 0) return job;
    return nullptr;
}

// Searches the tabs, because a job's place in the chain says nothing certain about its tab:
// reorder_itemlist moves the record and leaves the tab where it is. The result is -1 for a job
// that has no tab.
int PageStack::tabindex(PageItem* job) const {
    for (size_t tab = 0; tab < GetPageCount(); ++tab)
        if (GetPage(tab) == job) return static_cast<int>(tab);
    return -1;
}

void PageStack::OnIdle(wxIdleEvent&) {
    GlobalData& settings = global_data();
    TaskList& tasks = task_list();
    // Tasks are drained even while loop_running is false; only the status refresh and the timing
    // wait for it.
    tasks.drain(thread_index_);
    if (!settings.loop_running) return;
    int64_t now = GlobalData::clock_ms();
    int64_t delay = now - last_status_refresh;
    bool timing = report_flags::timing();
    if (delay > kStatusRefreshMs) {
        if (timing && delay > kTickReportMs) log_message("Tick delay=%d\n", static_cast<int>(delay));
        status_update(thread_index_);
        last_status_refresh = now;
        // Restarting the clock keeps the refresh out of the time logged below, which then covers
        // the second drain alone.
        if (timing) now = GlobalData::clock_ms();
    }
    tasks.drain(thread_index_);
    if (timing) {
        int64_t spent = GlobalData::clock_ms() - now;
        if (spent != 0) log_message("Task_Loop time = %d ms\n", static_cast<int>(spent));
    }
}

// The side panel of the job in front repaints what changed, when its plots show.
void PageStack::status_update(int) {
    // A view job's panel is checked on the next lines whatever its mode, while a script job's
    // panel is checked only when the plot bit is set.
    if (status_suspended_ || GetSelection() == wxNOT_FOUND) return;
    PageItem* job = active_job();
    if (job && job->view_page && job->view_page->side_panel) job->view_page->side_panel->check_refresh();
    if (!job || job->type != job_type::kScript || !(job->edit_mode & edit_bits::kPlot)) return;
    if (job->plot_page && job->plot_page->side_panel) job->plot_page->side_panel->check_refresh();
}

// A view job: a tab of the file's name whose thread reads the file and shows its first
// group; a file that cannot be viewed leaves no tab once the thread has said why.
PageItem* PageStack::create_view_job(const BString& path) {
    auto* job = new PageItem(this, path);
    job->type = job_type::kView;
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    job->SetSizer(sizer);
    job->view_page = new ViewPage(job, GetClientAreaOrigin(), GetClientSize());
    sizer->Add(job->view_page, 1, wxEXPAND);
    if (main_window()) main_window()->addrecentfile(normal_job_path(path));
    AddPage(job, wxString::FromUTF8(job->name.c_str()), true, tab_image::kView);
    job->edit_mode = edit_bits::kPlot | edit_bits::kIdle;
    job->button_state = kMaskViewer;
    if (main_window()) main_window()->setbuttonstate(job->button_state);
    job->Layout();
    job->view_page->Layout();
    // The page and its tab exist before the thread starts. If the start fails, GUIclosejob removes
    // the tab and deletes the record, so job must not be touched after that call.
    if (!job->view_page->start()) {
        GUIclosejob(job);
        return nullptr;
    }
    return job;
}

// Builds the record first, then its thread and pages, and adds the tab last, so a script whose
// thread cannot be made never appears in the notebook. The result is null for an illegal type or a
// failed construction, and an exception from the thread's constructor is passed on.
PageItem* PageStack::GUIcreatejob(const BString& path, int type, bool run_at_once, bool batch_child) {
    check_gui_thread("PageStack::GUIcreatejob");
    if (type == job_type::kView) return create_view_job(path);
    if (type != job_type::kScript && type != job_type::kEditorOnly) {
        Dialog::errordlg(main_window(), nullptr, "Illegal Job Type", false);
        return nullptr;
    }
    // Scripts started as children of a batch stay out of Open Recent.
    if (!batch_child && main_window()) main_window()->addrecentfile(normal_job_path(path));
    auto* job = new PageItem(this, path);
    job->SetWindowStyle(job->GetWindowStyle() | wxFULL_REPAINT_ON_RESIZE);
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    job->SetSizer(sizer);
    job->type = type;
    wxPoint origin = GetClientAreaOrigin();
    wxSize size = GetClientSize();
    if (type == job_type::kScript) {
        try {
            job->thread = std::make_unique<PDEThread>(job->path, batch_child, job);
        } catch (...) {
            // The record is already in the chain, and destroying it unlinks it again. No tab
            // exists yet, so GUIclosejob, which needs one, cannot be used here.
            job->Destroy();
            throw;
        }
        if (job->thread->construction_failed()) {
            job->Destroy();
            return nullptr;
        }
        job->plot_page = new PDEPage(job, origin, size);
    }
    job->editor = new EditPage(job, wxID_ANY, origin, size, wxVSCROLL | wxSUNKEN_BORDER);
    job->editor->script_job = type == job_type::kScript;
    sizer->Add(job->editor, 1, wxEXPAND);
    if (job->plot_page) {
        sizer->Add(job->plot_page, 1, wxEXPAND);
        job->plot_page->editor = job->editor;
    }
    if (type == job_type::kScript) {
        AddPage(job, wxString::FromUTF8(job->name.c_str()), true, tab_image::kScriptIdle);
        job->editor->loadfile(job->path);
        job->editor->backup(job->path);
        // run_at_once only chooses the page shown first: 2 + 8 = 10 for the plots, 1 + 8 = 9 for
        // the editor. The job is marked idle either way, and nothing is started here.
        GUIeditmode(job, run_at_once ? (edit_bits::kPlot | edit_bits::kIdle) : (edit_bits::kEdit | edit_bits::kIdle));
    } else {
        job->editor->loadfile(job->path);
        job->edit_mode = edit_bits::kEdit;
        job->button_state = kMaskEditorOnly;
        BString title(job->name);
        title.append_text(job->extension.c_str(), 0);
        AddPage(job, wxString::FromUTF8(title.c_str()), true, tab_image::kEditorOnly);
        job->editor->SetFocus();
    }
    if (main_window()) main_window()->setbuttonstate(job->button_state);
    return job;
}

// A caller may pass just the page bits or just the run bits; the missing pair is taken from the
// job's current mode. With edit_mode 10 (plot and idle), a call with kRun (4) first gains the plot
// bit and becomes 6, then keeps its own run bit, so a job with a plot page gets mask 0x186. If
// both page bits are set, the editor wins.
void PageStack::GUIeditmode(PageItem* job, unsigned bits) {
    if (!job) return;
    using namespace edit_bits;
    if (!(bits & (kEdit | kPlot))) bits |= job->edit_mode & (kEdit | kPlot);
    if (!(bits & (kRun | kIdle))) bits |= job->edit_mode & (kRun | kIdle);
    bool silent = global_data().silent;
    unsigned mask = 0;
    // The help is hidden only when the page changes; a change between running and idle leaves it
    // open. The test must come before edit_mode is overwritten below.
    if (job->plot_page && job->plot_page->side_panel && (bits & (kEdit | kPlot)) != (job->edit_mode & (kEdit | kPlot)))
        job->plot_page->side_panel->hidehelp();
    if (bits & kEdit) {
        if (job->plot_page) job->plot_page->Hide();
        mask = !job->plot_page ? kMaskEditorNoPlots : (bits & kRun) ? kMaskEditorRunning : kMaskEditorIdle;
        // In silent mode neither page is shown, but the mask and the mode are still recorded.
        if (job->editor && !silent) {
            job->editor->Show();
            job->editor->SetFocus();
        }
    } else if (bits & kPlot) {
        if (job->plot_page && !silent) job->plot_page->Show();
        mask = !job->plot_page ? kMaskPlotsMissing : (bits & kRun) ? kMaskPlotsRunning : kMaskPlotsIdle;
        if (job->editor) job->editor->Hide();
    }
    job->button_state = mask;
    job->edit_mode = bits;
    if (job == active_job() && main_window()) main_window()->setbuttonstate(mask);
    job->Layout();
    job->Refresh(true);
}

void PageStack::GUIsetbuttonstate(PageItem* job, unsigned mask) {
    if (!job) return;
    // The mask is stored even for a job in the background, because picktab applies the stored
    // value when its tab is selected.
    job->button_state = mask;
    if (job == active_job() && main_window()) main_window()->setbuttonstate(mask);
}

void PageStack::GUIactivetab(PageItem* job, bool running) {
    int tab = tabindex(job);
    if (tab < 0) return;
    SetPageImage(static_cast<size_t>(tab), running ? tab_image::kScriptRunning : tab_image::kScriptIdle);
}

// The job's own windows other than its pages (none yet besides them) follow the tab.
void PageStack::show_children(PageItem* job, bool show) {
    for (wxWindow* child : job->GetChildren()) {
        // GUIeditmode decides which of these two pages is visible, and showing both here would
        // undo its choice. A view job's page is neither of them, so it does follow the tab.
        if (child == job->plot_page || child == job->editor) continue;
        child->Show(show);
    }
}

void PageStack::picktab(wxBookCtrlEvent& event) {
    PageItem* job = job_at(event.GetSelection());
    if (job) {
        if (main_window()) main_window()->setbuttonstate(job->button_state);
        show_children(job, true);
    }
    // The old index can be -1 or past the last tab, and job_at turns both into null.
    if (PageItem* old = job_at(event.GetOldSelection()); old && old != job) {
        if (old->plot_page && old->plot_page->side_panel) old->plot_page->side_panel->hidehelp();
        show_children(old, false);
    }
    event.Skip();
}

void PageStack::contextmenu(wxContextMenuEvent& event) {
    // The event carries screen coordinates, while HitTest and PopupMenu expect coordinates of the
    // notebook.
    wxPoint at = ScreenToClient(event.GetPosition());
    long flags = 0;
    int tab = HitTest(at, &flags);
    if (tab == wxNOT_FOUND || !(flags & (wxBK_HITTEST_ONICON | wxBK_HITTEST_ONLABEL))) return;
    // The menu command does not say which tab was clicked, and that tab need not be the selected
    // one, so the job is remembered for closetab.
    menu_target_ = job_at(tab);
    wxMenu menu;
    menu.Append(kCloseTabId, "Close");
    PopupMenu(&menu, at);
}

void PageStack::closetab(wxCommandEvent&) {
    PageItem* target = menu_target_;
    // Cleared before the close, because closefile may delete the job and would leave a dangling
    // pointer here.
    menu_target_ = nullptr;
    if (target) closefile(target, false);
}

void PageStack::closefile(PageItem* job, bool force) {
    if (!job) return;
    // Remembered because the selection moves to a neighbour before the job is asked, and refused()
    // needs it to go back. Closing selected tab 2 selects tab 1, and closing selected tab 0 also
    // selects tab 1. With a single tab there is no neighbour, so the commands are switched off
    // with mask 0 instead.
    int selected = GetSelection();
    int tab = tabindex(job);
    if (GetPageCount() == 1) {
        if (main_window()) main_window()->setbuttonstate(0);
    } else if (tab == selected) {
        SetSelection(tab > 0 ? static_cast<size_t>(tab - 1) : 1);
    }
    hide_about_window();
    // A refused close gives the job its tab and its commands back.
    auto refused = [&] {
        if (selected != wxNOT_FOUND && selected != GetSelection()) SetSelection(static_cast<size_t>(selected));
        if (main_window() && job == active_job()) main_window()->setbuttonstate(job->button_state);
    };
    if (job->type == job_type::kView) {
        // A view job is closed without a question, so it cannot refuse.
        job->view_page->force_close();
        return;
    }
    if (job->type == job_type::kEditorOnly) {
        if (force || job->editor->oktoclose())
            GUIclosejob(job);
        else
            refused();
        return;
    }
    if (force || (job->plot_page && job->plot_page->oktoclose()))
        job->plot_page->force_close();
    else
        refused();
}

void PageStack::GUIhidetab(PageItem* job) {
    int tab = tabindex(job);
    if (tab < 0) return;
    job->Hide();
    if (tab != GetSelection()) return;
    // The neighbour earlier in the chain is preferred, then the later one; if both are absent or
    // hidden, the selection stays.
    PageItem* other = job->prior && !job->prior->hidden ? job->prior : job->next && !job->next->hidden ? job->next : nullptr;
    if (int other_tab = other ? tabindex(other) : -1; other_tab >= 0) ChangeSelection(static_cast<size_t>(other_tab));
    job->hidden = true;
}

void PageStack::GUIclosejob(PageItem* job) {
    try {
        // Read before the delete below, because the job's thread object goes with the record.
        PDEThread* parent = job->thread ? job->thread->parent : nullptr;
        int tab = tabindex(job);
        if (tab < 0) exec_error("TAB NOT FOUND");
        // RemovePage takes the window out of the notebook without destroying it; the delete that
        // follows does that, and with it unlinks the record and ends what the job owns.
        if (!RemovePage(static_cast<size_t>(tab))) exec_error("DeletePage FAILED!");
        delete job;
        if (GetPageCount() == 0 && main_window()) main_window()->setbuttonstate(0);
        // The removal may have brought another job to the front, so its stored mask is applied.
        if (PageItem* shown = active_job(); shown && main_window()) main_window()->setbuttonstate(shown->button_state);
        // The exit is queued as a task rather than called, so it runs from a later drain, after
        // this close has returned.
        if (global_data().exit_when_done && !PageItem::first())
            task_list().push(kTaskExitAll, nullptr, 0, nullptr, 0, nullptr, nullptr, thread_index_);
        // Posted last, so that a parent waiting on this semaphore goes on only after the child's
        // tab and record are gone.
        if (parent) parent->run_semaphore.post("PageStack::GUIclosejob->gopde");
    } catch (const RTException& e) {
        log_message("Caught RTException in GUIclosejob (dbf=%p): %s\nItem=%p\n", static_cast<void*>(log_stream()),
                    e.message(), static_cast<void*>(job));
        log_message("%s\n", e.traceback());
        throw;
    }
}

// Moves the selected job to the end of the chain, so that the walk in GUIexitall reaches it last:
// A, B, C with B selected becomes A, C, B. A job that is already last is left alone, which also
// guarantees that last is never the selected job itself.
void PageStack::reorder_itemlist() {
    PageItem* selected = active_job();
    if (!selected || !selected->next) return;
    PageItem* last = selected;
    while (last->next) last = last->next;
    selected->remove();
    // remove() leaves the record's old links in place, so both are set anew here.
    selected->prior = last;
    selected->next = nullptr;
    last->next = selected;
}

bool PageStack::GUIexitall() {
    // The wait below runs an event loop in which a second exit request can arrive; it gets false
    // at once instead of starting another pass over the same jobs.
    if (exit_running) return false;
    exit_running = true;
    for (PageItem* job = PageItem::first(); job; job = job->next) {
        if (!job->thread) continue;
        // All job threads are asked to pause before the first question is put. The earlier request
        // word is saved so that a job that refuses to close can go on as it was.
        job->thread->saved_request_word = job->thread->request_word.load();
        job->thread->set_request(kRequestPause);
    }
    reorder_itemlist();
    size_t staying = 0;
    bool all_closed = true;
    for (PageItem* job = PageItem::first(); job;) {
        // Read in advance, because GUIclosejob deletes the record.
        PageItem* next = job->next;
        if (job->type == job_type::kView) {
            GUIclosejob(job);
        } else if (job->type == job_type::kEditorOnly) {
            if (job->editor->oktoclose()) {
                GUIclosejob(job);
            } else {
                ++staying;
                all_closed = false;
            }
        } else if (!job->thread || !job->plot_page) {
            all_closed = false;
        } else if (job->plot_page->oktoclose()) {
            // This only starts the close; the tab is still there when the loop moves on, which is
            // why the count is awaited afterwards.
            job->plot_page->force_close();
        } else {
            // A refusing job gets back the request it had before the pause.
            job->thread->set_request(job->thread->saved_request_word);
            ++staying;
            all_closed = false;
        }
        job = next;
    }
    // Waits for the accepted closes alone. With three script jobs of which one refused, staying is
    // 1 and the wait ends when the tab count has fallen from 3 to 1.
    TabCountWait(*this, staying).run();
    exit_running = false;
    if (all_closed) return true;
    wxMessageBox("Some Jobs need user attention before closing", "Notice", wxCENTRE, main_window());
    return false;
}

void PageStack::savefile(PageItem* job) {
    log_message("SaveFile\n");
    if (!job || !job->editor) return;
    if (!job->editor->save())
        wxMessageBox("Calydor was unable to write the script file.", "Error", wxOK | wxCENTRE, main_window());
}

void PageStack::check_save(const BString& path) {
    // A path with no open job, or one whose editor has no changes, is passed over silently.
    PageItem* job = find_item(normal_job_path(path));
    if (job && job->editor && job->editor->modified()) job->editor->save();
}

void PageStack::refresh_editors() {
    // View jobs have no editor and are skipped.
    for (size_t tab = 0; tab < GetPageCount(); ++tab)
        if (PageItem* job = job_at(static_cast<int>(tab)); job->editor) job->editor->initialize();
}
