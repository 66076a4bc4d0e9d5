// The status charts of a job's side panel: StatusPlot, a framed strip chart whose data
// (ChartData) the solver and worker threads write under its lock, and its help window,
// StatusHelp, which a click on the chart shows and hides. NodeStatus, ConvStatus,
// ErrorStatus and TimeStatus are the four kinds, each with its scale, help lines and
// start function. Only the main thread makes window calls; the side panel's refresh
// repaints a chart whose change mark is set.
#pragma once

#include <wx/panel.h>

#include "WxW/rules/chart_data.h"

class wxStaticBox;
class StatusHelp;

class StatusPlot : public wxPanel {
public:
    StatusPlot(wxWindow* side_panel, ChartKind kind);
    ~StatusPlot() override;

    ChartData data;
    bool shown = true;   // the side panel's chart mask shows the chart

    // Main thread: the plot window paints the chart; a click shows or hides the help.
    void paint_evt(wxPaintEvent& event);
    void toggle_help();
    void hidehelp();
    // Main thread: a repaint of the drawing when the chart changed; true when it had.
    bool refresh_changed();

    wxWindow* plot_window() const { return plot_window_; }
    StatusHelp* help() const { return help_; }
    wxStaticBox* frame() const { return frame_; }
    void forget_help() { help_ = nullptr; }

private:
    wxStaticBox* frame_ = nullptr;
    wxWindow* plot_window_ = nullptr;
    StatusHelp* help_ = nullptr;
};

// The small window that names each trace of a chart in its colour.
class StatusHelp : public wxWindow {
public:
    StatusHelp(wxWindow* parent, StatusPlot* chart);
    ~StatusHelp() override;
    void forget_chart() { chart_ = nullptr; }

private:
    void paint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);

    StatusPlot* chart_;
};

class NodeStatus : public StatusPlot {
public:
    explicit NodeStatus(wxWindow* side_panel) : StatusPlot(side_panel, ChartKind::kNodes) {}
    void start(int traces, int thread) { data.start_nodes(traces, thread); }
};

class ConvStatus : public StatusPlot {
public:
    explicit ConvStatus(wxWindow* side_panel) : StatusPlot(side_panel, ChartKind::kConvergence) {}
    void start(int traces, double floor, int thread) { data.start_convergence(traces, floor, thread); }
};

class ErrorStatus : public StatusPlot {
public:
    explicit ErrorStatus(wxWindow* side_panel) : StatusPlot(side_panel, ChartKind::kError) {}
    void start(int traces, double target, double floor, int thread) { data.start_error(traces, target, floor, thread); }
    void start2(int traces, double target1, double floor1, double target2, double floor2, int thread) {
        data.start_error2(traces, target1, floor1, target2, floor2, thread);
    }
};

class TimeStatus : public StatusPlot {
public:
    explicit TimeStatus(wxWindow* side_panel) : StatusPlot(side_panel, ChartKind::kTimestep) {}
    void start(int traces, int thread) { data.start_timestep(traces, thread); }
};
