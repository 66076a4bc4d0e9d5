// RotateControls: the side panel's controls that turn a projected 3D plot: a polar
// and an azimuth slider, Redraw, Close, and the switch between live redraw (every
// slider step redraws the plot) and static redraw (only Redraw does). While they are
// open the side panel's "View" pane shows the axis tripod of the chosen view in place
// of the "Mesh" pane, and the plot panel holds the job's plot action lock that the
// pane menu took, so the job draws no plot under the turn. Main thread only.
#pragma once

#include <memory>
#include <wx/panel.h>

class FDrawing;
class PDEPanel;
class PlotPane;
class PlotStyle;
class SidePanel;
class wxButton;
class wxScrollEvent;
class wxSlider;

class RotateControls : public wxPanel {
public:
    RotateControls(SidePanel* side, PlotPane* view);
    ~RotateControls() override;

    // Draws the axis tripod of the view (degrees) into the "View" pane.
    void newview(double polar, double azimuth);
    // Closes the controls: the "Mesh" pane comes back and the panel lets go of the plot
    // action lock it holds. Only called while the controls are open.
    void cancel();
    // Sets the sliders, without a scroll event.
    void set_sliders(int polar, int azimuth);

    bool is_open() const { return open != 0; }

    PlotPane* target = nullptr;   // the pane being turned; set when the controls open
    int open = 0;
    int live = 1;

private:
    void OnRedraw(wxCommandEvent& event);
    void OnClose(wxCommandEvent& event);
    void OnLiveToggle(wxCommandEvent& event);
    void OnScroll(wxScrollEvent& event);
    void show_live_state();
    FDrawing& view_drawing();

    PlotPane* view_pane_;
    SidePanel* side_;
    wxSlider* polar_ = nullptr;
    wxSlider* azimuth_ = nullptr;
    wxButton* redraw_ = nullptr;
    wxButton* close_ = nullptr;
    wxButton* live_button_ = nullptr;
    // The tripod's drawing and style: made with the first tripod, they live as long as
    // the pane they draw into.
    std::unique_ptr<PlotStyle> view_style_;
    std::unique_ptr<FDrawing> view_drawing_;
};

// The rotation controls of the panel's side panel; null without them.
RotateControls* rotation_controls_of(const PDEPanel* panel);
