/*
 * Runs the main-thread side of a view job: it starts the view thread, passes it requests and ends
 * it. Once the thread has indexed the file, the selector is built from that index; until then
 * selecting a frame does nothing. A chosen group number travels in selected_group, which is set
 * before the request that makes the thread read it. Ending the thread needs this side to go on
 * serving its tasks until it has gone.
 */
#include "WxW/view_page.h"

#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "WxW/main_window.h"
#include "WxW/inner_dialog.h"
#include "WxW/page_item.h"
#include "WxW/plot_pane.h"
#include "WxW/plot_panel.h"
#include "baselib/runtime/number_text.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "run/front_end.h"
#include "run/global_data.h"
#include "run/task_list.h"

namespace {
constexpr int kSelectorBorder = 15;
constexpr int kEndPollMs = 2;

wxWindow* main_frame() { return global_data().main_window; }
}  // namespace

SelectList::SelectList(wxWindow* parent, ViewPage* page)
    : wxDialog(parent, wxID_ANY, "Plot Group Selector", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
               "dialog"),
      page_(page) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY, "Double-click to Select Time", wxDefaultPosition, wxDefaultSize, 0,
                                "staticText"),
               0, wxALL, kSelectorBorder);
    // The lines follow the index order, so line k of the box is group k + 1. They are a copy of
    // the index as it stands now.
    wxArrayString lines;
    for (const PlotGroup& group : page->viewer()->reader().groups())
        lines.Add(wxString::FromUTF8(format_text("(%d)%s", group.cycle, group.label.c_str()).c_str()));
    list_ = new wxListBox(this, kListId, wxDefaultPosition, wxDefaultSize, lines, wxLB_SINGLE, wxDefaultValidator,
                          "listBox");
    sizer->Add(list_, 1, wxALL | wxEXPAND, kSelectorBorder);
    SetSizerAndFit(sizer);
    Bind(wxEVT_LISTBOX_DCLICK, &SelectList::OnDoubleClick, this, kListId);
    Bind(wxEVT_BUTTON, &SelectList::OnCancel, this, wxID_CANCEL);
}

void SelectList::OnDoubleClick(wxCommandEvent& event) {
    const int line = event.GetSelection();
    log_message("SelectGroup %d\n", line);
    // The list counts from 0 and groups from 1: the top line selects group 1. The result 1 then
    // tells selectframe to ask the thread for it.
    page_->selected_group = line + 1;
    EndModal(1);
}

void SelectList::OnCancel(wxCommandEvent&) {
    log_message("Cancel Select\n");
    EndModal(0);
}

ViewPage::ViewPage(PageItem* owner, const wxPoint& position, const wxSize& size)
    : GUIPage(owner, false, position, size) {
    SetName("ViewPage");
}

ViewPage::~ViewPage() {
    TRACE("ViewPage::destruct");
    // The thread works on this page's panels, so it has to be gone before they are taken down.
    end_thread();
    if (selector_) selector_->Destroy();
    if (plot_panel && plot_panel->big_pane()) plot_panel->big_pane()->bind_page(nullptr);
}

void ViewPage::end_thread() {
    if (!viewer_ || !viewer_->started()) return;
    if (viewer_->IsAlive()) {
        // The stop word ends a running or paused indexing loop, and the end request ends a movie
        // and the thread's run loop.
        viewer_->interrupt_word = view_interrupt::kStop;
        viewer_->ask(view_request::kEnd, "ViewPage::destruct");
        while (viewer_->IsAlive()) {
            // The thread may be waiting for a task of the main thread or for the answer to a
            // question. Waiting for it without serving both could hang the program.
            task_list().drain(kMainThreadIndex);
            innerDialog::close_questions_of(viewer_->index());
            sleep_ms(kEndPollMs);
        }
    }
    viewer_->wait();
}

bool ViewPage::start() {
    TRACE("ViewPage::start");
    viewer_ = std::make_unique<ViewThread>(job);
    if (!viewer_->started()) {
        Dialog::askok(main_frame(), nullptr, "Too Many Threads.  Close some jobs.", 0, true);
        // Without a viewer, selectframe, force_close and end_thread return at once.
        viewer_.reset();
        return false;
    }
    viewer_->ask(view_request::kStart, "PageStack::GUIcreatejob->goview");
    return true;
}

void ViewPage::build_selector() {
    TRACE("ViewPage::build_selector");
    if (selector_) selector_->Destroy();
    selector_ = new SelectList(main_frame(), this);
}

void ViewPage::selectframe() {
    if (!selector_ || !viewer_) return;
    // The dialog returns 1 only after a double-click; a cancel sends no request and leaves
    // selected_group alone.
    if (selector_->ShowModal() == 1) viewer_->ask(view_request::kSelected, "MainWindow::selectframe->goview");
}

void ViewPage::force_close() {
    TRACE("ViewPage::force_close");
    if (!viewer_ || !viewer_->IsAlive()) return;
    viewer_->ask(view_request::kClose, "ViewPage::force_close");
    // A question of the thread would hold the close back: the tab's close answers it.
    innerDialog::close_questions_of(viewer_->index());
}
