/*
 * Turns a projected 3D plot from two sliders and shows the chosen view as an axis tripod.
 * PlotPane::rotate opens the controls: it picks the pane and its view, puts the view pane in place
 * of the mesh pane, sets the sliders and draws. After that a scroll or Redraw reads both sliders,
 * redraws the tripod through newview and may pass the angles to the target's setview, which stores
 * them and redraws by the pane's kind. The plot follows only while the panel holds the run's plot
 * lock, which cancel gives back.
 */
#include "WxW/rotate_window.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "WxW/main_window.h"
#include "WxW/page_item.h"
#include "WxW/pde_page.h"
#include "WxW/plot_pane.h"
#include "WxW/plot_panel.h"
#include "WxW/rules/command_ids.h"
#include "WxW/rules/rotation_rules.h"
#include "WxW/side_panel.h"
#include "baselib/runtime/locks.h"
#include "baselib/runtime/trace_stack.h"
#include "drawing/fdrawing.h"
#include "drawing/page_list.h"
#include "drawing/plot_style.h"
#include "drawing/view_point.h"
#include "output/plots/debug_mesh.h"
#include "output/plots/plot.h"
#include "output/plots/status_mesh.h"
#include "run/front_end.h"
#include "run/global_data.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"

namespace {

// One labelled slider row: the text, then the slider taking the rest of the width.
wxSlider* slider_row(wxWindow* parent, wxBoxSizer* column, const char* label, int id, int low, int high) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* slider = new wxSlider(parent, id, 0, low, high, wxDefaultPosition, wxDefaultSize, wxSL_HORIZONTAL,
                                wxDefaultValidator, label);
    row->Add(new wxStaticText(parent, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 0);
    row->Add(slider, 1, wxALIGN_CENTER_VERTICAL | wxLEFT, 0);
    column->Add(row, 1, wxEXPAND);
    return slider;
}

}  // namespace

RotateControls::RotateControls(SidePanel* side, PlotPane* view)
    : wxPanel(side, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel"),
      view_pane_(view), side_(side) {
    auto* column = new wxBoxSizer(wxVERTICAL);
    azimuth_ = slider_row(this, column, "Azi", command::kRotateAzimuth, rotation::kAzimuthMin, rotation::kAzimuthMax);
    polar_ = slider_row(this, column, "Pol", command::kRotatePolar, rotation::kPolarMin, rotation::kPolarMax);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    redraw_ = new wxButton(this, command::kRotateRedraw, "Redraw");
    close_ = new wxButton(this, command::kRotateClose, "Close");
    buttons->Add(redraw_, 1, wxEXPAND);
    buttons->Add(close_, 1, wxEXPAND);
    column->Add(buttons, 1);
    live_button_ = new wxButton(this, command::kRotateLive, "");
    column->Add(live_button_, 1, wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL);
    // The button was made with an empty label, so its text is set here, before Fit measures the
    // controls. It needs both live_button_ and redraw_ to exist.
    show_live_state();
    SetSizer(column);
    column->Fit(this);
    Layout();
    Bind(wxEVT_BUTTON, &RotateControls::OnRedraw, this, command::kRotateRedraw);
    Bind(wxEVT_BUTTON, &RotateControls::OnClose, this, command::kRotateClose);
    Bind(wxEVT_BUTTON, &RotateControls::OnLiveToggle, this, command::kRotateLive);
    // Every scroll event of either slider: each step of a drag, the keys, the release.
    for (wxSlider* slider : {polar_, azimuth_}) {
        slider->Bind(wxEVT_SCROLL_TOP, &RotateControls::OnScroll, this);
        slider->Bind(wxEVT_SCROLL_BOTTOM, &RotateControls::OnScroll, this);
        slider->Bind(wxEVT_SCROLL_LINEUP, &RotateControls::OnScroll, this);
        slider->Bind(wxEVT_SCROLL_LINEDOWN, &RotateControls::OnScroll, this);
        slider->Bind(wxEVT_SCROLL_PAGEUP, &RotateControls::OnScroll, this);
        slider->Bind(wxEVT_SCROLL_PAGEDOWN, &RotateControls::OnScroll, this);
        slider->Bind(wxEVT_SCROLL_THUMBTRACK, &RotateControls::OnScroll, this);
        slider->Bind(wxEVT_SCROLL_THUMBRELEASE, &RotateControls::OnScroll, this);
        slider->Bind(wxEVT_SCROLL_CHANGED, &RotateControls::OnScroll, this);
    }
}

// The drawing lets go of the pane before the pane goes.
RotateControls::~RotateControls() {
    // The drawing was built with a raw pointer to the style, so it goes first.
    view_drawing_.reset();
    view_style_.reset();
}

// Makes the drawing on the first call and returns the same one afterwards. The pane is bound to
// the address of the drawing's page member, so the object must stay in place while the pane uses
// it.
FDrawing& RotateControls::view_drawing() {
    if (!view_drawing_) {
        view_style_ = std::make_unique<PlotStyle>();
        view_style_->init(PlotStyle::kColourScale, 0, 0, 0);
        view_drawing_ = std::make_unique<FDrawing>(view_pane_, view_style_.get());
        view_drawing_->connect(view_pane_, nullptr);
        view_pane_->bind_page(&view_drawing_->page);
    }
    return *view_drawing_;
}

// SetValue raises no scroll event, so neither tripod nor plot follows by itself: rotate calls
// newview and setview afterwards.
void RotateControls::set_sliders(int polar, int azimuth) {
    polar_->SetValue(polar);
    azimuth_->SetValue(azimuth);
}

void RotateControls::newview(double polar, double azimuth) {
    TRACE("RotateControls::newview");
    FDrawing& d = view_drawing();
    d.select_list(PageList::data_list);
    d.draw_axis_tripod(rotation::kViewDistance, rotation::radians(polar), rotation::radians(azimuth));
    if (d.page) d.page->swap_lists();
    view_pane_->refresh_plot();
}

// Has to run after each change of live, since the label and the state of Redraw both depend on it.
void RotateControls::show_live_state() {
    rotation::LiveButtons state = rotation::live_buttons(live);
    live_button_->SetLabel(state.label);
    redraw_->Enable(state.redraw_enabled);
}

void RotateControls::OnRedraw(wxCommandEvent&) {
    TRACE("RotateControls::OnRedraw");
    const int p = polar_->GetValue(), a = azimuth_->GetValue();
    newview(p, a);
    Refresh();
    // Unlike OnScroll this does not test live, so angles chosen in static mode reach the plot
    // here.
    if (open && target) target->setview(p, a);
}

void RotateControls::OnScroll(wxScrollEvent&) {
    TRACE("RotateControls::OnScroll");
    const int p = polar_->GetValue(), a = azimuth_->GetValue();
    newview(p, a);
    if (live && open && target) target->setview(p, a);
}

void RotateControls::OnLiveToggle(wxCommandEvent&) {
    // Flips between 1 and 0, so live must hold no other value. Nothing is redrawn: angles set in
    // static mode wait for the next Redraw or slider step.
    live = 1 - live;
    show_live_state();
}

void RotateControls::OnClose(wxCommandEvent&) {
    if (open) cancel();
}

void RotateControls::cancel() {
    TRACE("RotateWindow::cancel");
    PDEPanel* panel = target ? target->panel : nullptr;
    open = 0;
    side_->show_mesh_pane = true;
    Hide();
    view_pane_->Hide();
    side_->view_pane->displayed = false;
    if (side_->mesh_pane) {
        side_->mesh_pane->displayed = true;
        side_->mesh_pane->Show();
    }
    side_->Layout();
    // Released last, once the panes are back. Clearing the pointer keeps a second cancel from
    // unlocking again and makes a later setview return early.
    if (panel && panel->held_plot_lock) {
        panel->held_plot_lock->unlock("RotateWindow::cancel");
        panel->held_plot_lock = nullptr;
    }
}

// A missing panel, page or side panel gives null, which rotate takes as nothing to open.
RotateControls* rotation_controls_of(const PDEPanel* panel) {
    GUIPage* page = panel ? panel->page() : nullptr;
    return page && page->side_panel ? page->side_panel->rotation_controls : nullptr;
}

// ---- the pane's side of the turn ----

PlotPane* PlotPane::grid_pane() {
    // For the big pane the answer is the grid pane numbered by exploded(), so that a turn started
    // there reaches that pane. Other panes, or a big pane without such a plot, stand for
    // themselves.
    if (!panel || this != panel->big_pane()) return this;
    PlotPane* shown = panel->getplot(panel->exploded());
    return shown ? shown : this;
}

void PlotPane::rotate() {
    TRACE("PlotPane::rotate");
    RotateControls* controls = rotation_controls_of(panel);
    if (!controls) return;
    PlotPane* turned = grid_pane();
    controls->target = turned;
    PDEData* run = panel->run();
    if (!run) return;   // a view job turns nothing
    SidePanel& side = *panel->page()->side_panel;
    if (side.mesh_pane) {
        side.mesh_pane->Hide();
        side.mesh_pane->displayed = false;
    }
    side.view_pane->displayed = true;
    side.view_pane->Show();
    side.show_mesh_pane = false;
    Plot* bound = turned->plot.load();
    // Plot number 0 takes the run's status view, another number the viewpoint of the bound plot.
    // With no plot bound the view is null and the sliders start at the default angles.
    ViewPoint* view = turned->plot_number.load() == 0 ? &run->status_view : bound ? &bound->viewpoint : nullptr;
    // Both get the view, since this may be the big pane and turned the grid pane.
    viewpoint = view;
    turned->viewpoint = view;
    const rotation::SliderAngles at =
        view ? rotation::slider_angles(view->zenith, view->azimuth)
             : rotation::slider_angles(ViewPoint::kDefaultZenith, ViewPoint::kDefaultAzimuth);
    controls->set_sliders(at.polar, at.azimuth);
    controls->open = 1;
    controls->Show();
    controls->Layout();
    controls->newview(at.polar, at.azimuth);
    side.view_pane->Show();
    side.view_pane->Layout();
    side.Layout();
    PageItem* job = panel->page()->job;
    side.GUIresizesidepanel(job && job->thread ? job->thread->job_state.load() : 0);
    side.Refresh();
    // With the plot lock held, this draws the plot at the angles now on the sliders, so both start
    // equal.
    setview(at.polar, at.azimuth);
}

void PlotPane::setview(double polar, double azimuth) {
    TRACE("PlotPane::setview");
    PlotPane* turned = grid_pane();
    PDEData* run = panel ? panel->run() : nullptr;
    // Only under the panel's hold on the job's plot lock does no plot pass run now.
    if (!run || panel->held_plot_lock != &run->plot_lock) return;
    // The turned pane's view comes first and this pane's is the fallback; with neither, the redraw
    // still runs but no angle is stored. The angles go in as the sliders give them, without
    // newview's conversion to radians.
    ViewPoint* view = turned->viewpoint ? turned->viewpoint : viewpoint;
    if (view) view->set_polar(rotation::kViewDistance, polar, azimuth);
    turned->redraw_for_view();
}

// Needs a panel with a run, which setview has checked along with the lock. Kinds that find no plot
// or debug views do nothing; only a bad selector leaves the switch and reaches the message.
void PlotPane::redraw_for_view() {
    PDEData& run = *panel->run();
    switch (rotation::redraw_for_kind(redraw_kind.load())) {
        case rotation::Redraw::status_mesh: DoPlot::redraw_status_mesh(run); return;
        case rotation::Redraw::plot:
            if (Plot* bound = plot.load()) bound->redo_plot(this);
            return;
        case rotation::Redraw::debug_views:
        case rotation::Redraw::debug_first:
        case rotation::Redraw::debug_second:
            if (run.debug_views) run.debug_views->turned(redraw_kind.load());
            return;
        case rotation::Redraw::bad_selector: break;
    }
    Dialog::askok(global_data().main_window, rotation::kBadSelectorTitle, rotation::kBadSelectorText, Dialog::kInformation,
                  true);
}
