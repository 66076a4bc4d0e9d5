// Progress: the progress gauge of a job's side panel, a titled frame around a bar.
// Long operations of a job report through it from their own thread: each report is a
// request (task 41) that the main thread applies while the reporter waits, and the
// side panel repaints the gauge at its next refresh.
#pragma once

#include <wx/panel.h>

#include "WxW/rules/gauge_state.h"
#include "baselib/runtime/locks.h"

class wxGauge;
class wxStaticBox;
class SidePanel;

class Progress : public wxPanel {
public:
    explicit Progress(SidePanel* owner);
    ~Progress() override;

    // Any thread but the main one: a caption and a count (percent: the bar shows percent
    // of the count), the position, a step forward, the end of the operation. An update
    // or an increment of an idle gauge sends nothing.
    static void start(Progress* gauge, const char* caption, int maximum, bool percent);
    static void update(Progress* gauge, int value);
    static void increment(Progress* gauge, int step);
    static void idle(Progress* gauge);

    // Main thread, task 41: applies one request.
    void GUIprogress(int mode, const char* text, int value);

    bool shown() const { return state_.shown; }
    void set_shown(bool shown) { state_.shown = shown; }
    // The change mark, taken by the side panel's refresh.
    bool take_changed();
    // What the gauge shows now: its caption, maximum and count.
    GaugeState state() const;
    // The state the paint last applied to the bar (tests read the bar itself).
    wxGauge* bar() const { return bar_; }
    wxStaticBox* frame() const { return frame_; }

private:
    void paint_evt(wxPaintEvent& event);
    static void send(Progress* gauge, int mode, const char* text, int value, const char* label);

    wxStaticBox* frame_ = nullptr;
    wxGauge* bar_ = nullptr;
    SidePanel* owner_ = nullptr;
    mutable BMutex lock_;
    GaugeState state_;

    wxDECLARE_EVENT_TABLE();
};
