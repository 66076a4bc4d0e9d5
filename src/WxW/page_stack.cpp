#include "WxW/page_stack.h"

#include <wx/imaglist.h>

#include "WxW/art/new_script.xpm"
#include "WxW/art/tab_editor.xpm"
#include "WxW/art/tab_running.xpm"
#include "WxW/art/tab_view.xpm"
#include "WxW/page_item.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/report_flags.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "run/global_data.h"
#include "run/task_list.h"

namespace {

constexpr int kStatusTimerId = 1201;
constexpr int kStatusPeriodMs = 500;
constexpr int64_t kStatusRefreshMs = 199;   // the status panel is refreshed after more than this
constexpr int64_t kTickReportMs = 201;

int64_t last_status_refresh = 0;
bool exit_running = false;   // the re-entry guard of GUIexitall

}  // namespace

wxBEGIN_EVENT_TABLE(PageStack, wxNotebook)
    EVT_IDLE(PageStack::OnIdle)
wxEND_EVENT_TABLE()

PageStack::PageStack(wxWindow* parent)
    : wxNotebook(parent, wxID_ANY, wxDefaultPosition, parent->GetClientSize(), 0, "notebook"),
      status_timer_(this, kStatusTimerId) {
    thread_index_ = static_cast<int16_t>(current_thread_index(-1));
    auto* images = new wxImageList(18, 18, true, 1);
    for (const char* const* icon : {new_script_xpm, tab_running_xpm, tab_editor_xpm, tab_view_xpm})
        images->Add(wxBitmap(icon));
    AssignImageList(images);
    // Only the notebook serves idle events: one handler per idle event.
    wxIdleEvent::SetMode(wxIDLE_PROCESS_SPECIFIED);
    SetExtraStyle(GetExtraStyle() | wxWS_EX_PROCESS_IDLE);
    // The timer's events do nothing themselves: they make idle events come at least
    // this often.
    status_timer_.Start(kStatusPeriodMs);
    last_status_refresh = GlobalData::clock_ms();
    global_data().job_notebook = this;
}

PageStack::~PageStack() {
    status_timer_.Stop();
    if (global_data().job_notebook == this) global_data().job_notebook = nullptr;
}

PageItem* PageStack::active_job() const {
    // The notebook holds no job tab yet: job tabs come with the job pages.
    return nullptr;
}

void PageStack::OnIdle(wxIdleEvent&) {
    GlobalData& settings = global_data();
    TaskList& tasks = task_list();
    tasks.drain(thread_index_);
    if (!settings.loop_running) return;
    int64_t now = GlobalData::clock_ms();
    int64_t delay = now - last_status_refresh;
    bool timing = report_flags::timing();
    if (delay > kStatusRefreshMs) {
        if (timing && delay > kTickReportMs) log_message("Tick delay=%d\n", static_cast<int>(delay));
        status_update(thread_index_);
        last_status_refresh = now;
        if (timing) now = GlobalData::clock_ms();
    }
    tasks.drain(thread_index_);
    if (timing) {
        int64_t spent = GlobalData::clock_ms() - now;
        if (spent != 0) log_message("Task_Loop time = %d ms\n", static_cast<int>(spent));
    }
}

// The side panel of the job in front is refreshed; with no job tab there is none.
void PageStack::status_update(int) {
    if (status_suspended_ || GetSelection() == wxNOT_FOUND) return;
}

bool PageStack::GUIexitall() {
    if (exit_running) return false;
    exit_running = true;
    // Every job of the chain is asked to close, the selected one last. The notebook
    // holds no job tab yet: there is nobody to ask.
    exit_running = false;
    return true;
}
