/*
 * Shows a captioned progress bar whose state is kept apart from its widgets. The static calls
 * accept a null gauge and turn each request into a task, so the calling thread does not touch the
 * widgets. GUIprogress applies a mode, text and value to the state under the lock, and the paint
 * handler later copies caption and value from the state into the widgets. A change after the start
 * therefore becomes visible only with a repaint, and take_changed tells whether one is due.
 */
#include "WxW/progress_gauge.h"

#include <string>
#include <wx/dcclient.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include "WxW/fonts.h"
#include "WxW/side_panel.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "run/task_list.h"

namespace {
constexpr int kMinHeight = 40;
constexpr int kBarProportion = 2;
constexpr int kBorder = 2;
}  // namespace

wxBEGIN_EVENT_TABLE(Progress, wxPanel)
    EVT_PAINT(Progress::paint_evt)
wxEND_EVENT_TABLE()

Progress::Progress(SidePanel* owner)
    : wxPanel(owner, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel"),
      owner_(owner) {
    TRACE("Progress Constructor");
    // The panel stays hidden until a start request reaches GUIprogress.
    Hide();
    frame_ = new wxStaticBox(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0, "groupBox");
    if (standard_fonts().bold_system.IsOk()) frame_->SetFont(standard_fonts().bold_system);
    auto* frame_sizer = new wxStaticBoxSizer(frame_, wxHORIZONTAL);
    bar_ = new wxGauge(frame_, wxID_ANY, GaugeState::kPercentRange, wxDefaultPosition, wxDefaultSize,
                       wxGA_HORIZONTAL | wxGA_SMOOTH | wxGA_TEXT, wxDefaultValidator, "gauge");
    auto* column = new wxBoxSizer(wxVERTICAL);
    // The spacer has weight 1 and the bar weight 2, so the bar takes about the lower two thirds of
    // the column.
    column->AddStretchSpacer(1);
    column->Add(bar_, kBarProportion, wxEXPAND);
    frame_sizer->Add(column, 1, wxEXPAND | wxALL, kBorder);
    SetSizer(frame_sizer);
    SetMinSize(wxSize(-1, kMinHeight));
}

Progress::~Progress() {
    // The owner's pointer is cleared only while it still names this gauge, so a successor already
    // entered there survives.
    if (owner_ && owner_->progress == this) owner_->progress = nullptr;
}

void Progress::send(Progress* gauge, int mode, const char* text, int value, const char* label) {
    task_list().call(kTaskProgress, gauge, mode, const_cast<char*>(text), value, nullptr, label,
                     current_thread_index(-1));
}

void Progress::start(Progress* gauge, const char* caption, int maximum, bool percent) {
    if (!gauge) return;
    // The task carries one integer, so the maximum and the percent flag are packed into one word.
    send(gauge, kGaugeStart, caption, GaugeState::start_word(maximum, percent), "Progress::start");
}

void Progress::update(Progress* gauge, int value) {
    if (gauge && gauge->state_.wants_update(value)) send(gauge, kGaugeSet, nullptr, value, "Progress::update");
}

void Progress::increment(Progress* gauge, int step) {
    if (gauge && gauge->state_.wants_increment(step)) send(gauge, kGaugeAdd, nullptr, step, "Progress::increment");
}

void Progress::idle(Progress* gauge) {
    if (gauge) send(gauge, kGaugeIdle, nullptr, 0, "Progress::idle");
}

void Progress::GUIprogress(int mode, const char* text, int value) {
    bool started = false;
    {
        // The lock ends with this block, before Show and Refresh, because painting takes the same
        // lock.
        Locker hold(lock_, "Progress::GUIprogress", current_thread_index(-1));
        state_.apply(mode, text, value);
        if (mode == kGaugeStart) {
            started = true;
            // The range is kept at 1 or more, even for a start with nothing to count.
            bar_->SetRange(std::max(1, state_.bar_range()));
        }
    }
    if (started) {
        Show();
        Refresh(true);
    }
}

// Reading and clearing happen under one lock, so a change arriving in between is not lost.
bool Progress::take_changed() {
    Locker hold(lock_, "Progress::take_changed", current_thread_index(-1));
    bool changed = state_.changed;
    state_.changed = false;
    return changed;
}

GaugeState Progress::state() const {
    Locker hold(lock_, "Progress::state", current_thread_index(-1));
    return state_;
}

void Progress::paint_evt(wxPaintEvent&) {
    // The paint context must exist even if nothing is drawn; without it Windows would keep sending
    // paint events.
    wxPaintDC dc(this);
    Locker hold(lock_, "Progress::paint_evt", current_thread_index(-1));
    if (state_.paint_suppressed()) return;
    std::string caption;
    if (state_.take_caption(caption)) frame_->SetLabel(wxString::FromUTF8(caption.c_str()));
    int value = state_.bar_value();
    // A value beyond the range is skipped and the bar keeps its last position: with range 100, 101
    // changes nothing.
    if (value <= bar_->GetRange()) bar_->SetValue(value);
}
