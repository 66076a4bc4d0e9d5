#include "WxW/pde_page.h"

#include <string>
#include <wx/sizer.h>

#include "WxW/edit_page.h"
#include "WxW/page_item.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "run/front_end.h"
#include "run/global_data.h"
#include "run/pde_thread.h"

namespace {
constexpr int kPlotProportion = 5;
constexpr int kPanelBorder = 2;
}  // namespace

GUIPage::GUIPage(PageItem* owner, bool script, const wxPoint& position, const wxSize& size)
    : wxPanel(owner, wxID_ANY, position, size, wxTAB_TRAVERSAL | wxNO_BORDER, "panel"),
      script_page(script), job(owner) {
    TRACE("GUIPage constructor");
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    wxSize client = GetClientSize();
    side_panel = new wxPanel(this, wxID_ANY, wxPoint(0, 0), wxSize(global_data().side_panel_size, client.GetHeight()),
                             wxTAB_TRAVERSAL, "SidePanel");
    plot_panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "PDEPanel");
    sizer->Add(side_panel, 0, wxEXPAND, kPanelBorder);
    sizer->Add(plot_panel, kPlotProportion, wxEXPAND, kPanelBorder);
    SetSizer(sizer);
    sizer->Fit(this);
    Layout();
}

PDEPage::PDEPage(PageItem* owner, const wxPoint& position, const wxSize& size)
    : GUIPage(owner, true, position, size) {
    thread_index = static_cast<int16_t>(current_thread_index(-1));
    SetName("PDEPage");
    Show();
}

PDEPage::~PDEPage() { check_gui_thread("PDEPage::destruct"); }

void PDEPage::runjob(bool review) {
    thread_index = static_cast<int16_t>(current_thread_index(-1));
    if (job->thread) job->thread->start_run(review);
}

int PDEPage::check_save() {
    if (!editor || !editor->modified()) return 1;
    std::string message = format_text("%s has been modified.\nDo you want to save the changes?", job->name.c_str());
    int answer = Dialog::yesnodlg(job, global_data().product_name.c_str(), message.c_str(), "Yes", "No", "Cancel", false);
    if (answer == 3) return 0;
    if (answer == 1) return editor->save() ? 1 : 0;
    return 1;
}

int PDEPage::oktoclose() {
    PDEThread* thread = job->thread.get();
    if (!thread) return 1;
    int state = thread->job_state.load();
    const char* question = nullptr;
    switch (state) {
        case PDEStart:
        case PDEIdle:
        case PDEDone:
        case PDEClose:
        case PDEEnded: return check_save();
        case PDEBatchrun: question = "Do you want to terminate BATCH run\n %s?"; break;
        default: question = "Do you want to interrupt\n %s?"; break;
    }
    std::string message = format_text(question, thread->script_name.c_str());
    return Dialog::askyesno(job, global_data().product_name.c_str(), message.c_str(), true, Dialog::kQuestion, false)
               ? 1
               : 0;
}

void PDEPage::force_close() {
    if (job->thread) job->thread->force_close();
}
