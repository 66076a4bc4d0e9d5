// SidePanel: the status column at the left of a job's plot page: the pad of numbered
// status rows (StatusPad), the job-state picture, the progress gauge and the four
// status charts. Solver and worker threads write rows, charts and the chart mask from
// any thread without touching a window; the main thread lays the panel out (task 35)
// and repaints what is marked changed at the job notebook's periodic refresh.
#pragma once

#include <wx/font.h>
#include <wx/panel.h>

#include "WxW/rules/status_rows.h"

class wxStaticBitmap;
class GUIPage;
class Progress;
class NodeStatus;
class ConvStatus;
class ErrorStatus;
class TimeStatus;
class PlotPane;
class RotateControls;

// The rows of the side panel, painted label left and value right, the first row blue.
class StatusPad : public wxPanel {
public:
    StatusPad(wxWindow* parent, int width, int height);
    ~StatusPad() override;

    StatusRows rows;
    int row_height() const { return row_height_; }

private:
    void paint_evt(wxPaintEvent& event);
    void fit_font();

    int width_;
    int height_;
    int row_height_ = 0;
    wxFont font_;
};

class SidePanel : public wxPanel {
public:
    SidePanel(GUIPage* page, const wxPoint& position, const wxSize& size);
    ~SidePanel() override;

    // Any thread. Row r of the pad (0 appends) takes the texts, a missing one keeping
    // its column; the row's number, 0 past the last row. locked: the caller holds the
    // pad's lock for a block of rows.
    int report(int row, const char* label, const char* value, bool locked = false);
    int report_str(int row, const char* label, const char* value, bool locked = false) {
        return report(row, label, value, locked);
    }
    int report_int(int row, const char* label, int value, bool locked = false);
    int report_intval(int row, int value, bool locked = false);
    int report_pair(int row, const char* label, int a, int b, bool locked = false);
    int report_pairval(int row, int a, int b, bool locked = false);
    int report_real(int row, const char* label, double value, bool locked = false);
    int report_realval(int row, double value, bool locked = false);
    void clearreport(int row, bool locked = false);
    // The status windows of the mask (bit 0 gauge, 1 convergence, 2 nodes, 3 error,
    // 4 time step) and the state picture of the job state; a caller off the main thread
    // waits until the main thread has laid the panel out.
    void resizesidepanel(unsigned mask, int state);

    // Main thread.
    void GUIresizesidepanel(int state);
    void check_refresh();
    void hidehelp();

    StatusPad* pad = nullptr;
    Progress* progress = nullptr;
    wxStaticBitmap* state_picture = nullptr;
    ConvStatus* conv = nullptr;
    NodeStatus* nodes = nullptr;
    ErrorStatus* error = nullptr;
    TimeStatus* timestep = nullptr;
    int state_image_shown = 0;   // the image the picture shows; 0 while hidden
    // The small panes below the charts: "Mesh" (pane 0 of the plot panel) and "View",
    // which the rotation controls show in its place.
    PlotPane* mesh_pane = nullptr;
    PlotPane* view_pane = nullptr;
    // The controls that turn a 3D pane, below the "View" pane; hidden while closed.
    RotateControls* rotation_controls = nullptr;
    bool show_mesh_pane = true;

private:
    void OnSize(wxSizeEvent& event);
    static int thread();

    GUIPage* owner_ = nullptr;
};
