/*
 * Builds a job's status column and keeps it current. Reports from any thread end in the pad's
 * locked rows, which mark themselves changed; check_refresh later turns such marks into repaints
 * on the main thread. Layout changes take another path: resizesidepanel stores which windows to
 * show and hands a task to the main thread, where GUIresizesidepanel applies the stored flags. A
 * size event runs that same layout step directly.
 */
#include "WxW/side_panel.h"

#include <array>
#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>

#include "WxW/page_item.h"
#include "WxW/pde_page.h"
#include "WxW/plot_pane.h"
#include "WxW/progress_gauge.h"
#include "WxW/rotate_window.h"
#include "WxW/status_chart.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "run/global_data.h"
#include "run/pde_thread.h"
#include "run/task_list.h"

#include "WxW/art/state_bolts.xpm"

namespace {

constexpr int kPadHeight = 220;
constexpr int kMinPanelHeight = 600;
constexpr int kPadProportion = 15;
constexpr int kGaugeProportion = 2;
constexpr int kChartProportion = 5;
const wxColour kFirstRowColour(0, 0, 255);

// The nine state images, made once the toolkit runs.
const wxBitmap& state_bitmap(int image) {
    // The bitmaps are built at the first call, which therefore has to come after the toolkit has
    // started. The index below is not checked, so image must lie in 1 to 9; state_image returns 0
    // for "no picture", and callers must filter that out first.
    static const std::array<wxBitmap, 9> images = {
        wxBitmap(state_1_xpm), wxBitmap(state_2_xpm), wxBitmap(state_3_xpm), wxBitmap(state_4_xpm),
        wxBitmap(state_5_xpm), wxBitmap(state_6_xpm), wxBitmap(state_7_xpm), wxBitmap(state_8_xpm),
        wxBitmap(state_9_xpm),
    };
    return images[static_cast<size_t>(image - 1)];
}

// A pane of the data surface alone, square at the panel's width, hidden until shown.
PlotPane* small_pane(wxWindow* parent, const char* caption, int width) {
    auto* pane = new PlotPane(parent, 0, caption);
    pane->keep_data_surface_only();
    pane->GetSizer()->SetMinSize(wxSize(width, width));
    pane->SetCanFocus(true);
    pane->Hide();
    return pane;
}

}  // namespace

StatusPad::StatusPad(wxWindow* parent, int width, int height)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(width, height), wxTAB_TRAVERSAL | wxNO_BORDER,
              "StatusPad"),
      width_(width), height_(height) {
    Bind(wxEVT_PAINT, &StatusPad::paint_evt, this);
    SetSize(width, height);
    Show();
}

StatusPad::~StatusPad() { check_gui_thread("StatusPad::Destructor"); }

// The pad's font at the row height; kept for the paint rather than set on the window,
// whose own font change would ask for another paint.
void StatusPad::fit_font() {
    row_height_ = rows.fit_row_height(height_);
    font_ = GetFont();
    // A width of 0 lets the toolkit choose the character width that suits the height.
    font_.SetPixelSize(wxSize(0, row_height_));
}

void StatusPad::paint_evt(wxPaintEvent&) {
    wxPaintDC dc(this);
    // Held for the whole paint: label() and value() return references into the row storage, which
    // a reporting thread could otherwise rewrite or move, and fit_font updates the row count the
    // font is sized for.
    Locker hold(rows.lock(), "StatusPad::paint_evt", current_thread_index(-1));
    // The sizer may have changed the pad since the last paint; the height read here sets the font
    // and the width sets the right edge of the values.
    GetSize(&width_, &height_);
    fit_font();
    dc.SetFont(font_);
    dc.SetTextForeground(kFirstRowColour);
    for (int i = 1; i <= rows.count(); ++i) {
        // With a row height of 18, row 3 starts at 2 * 18 + 5 = 41.
        int y = (i - 1) * row_height_ + StatusRows::kMargin;
        dc.DrawText(wxString::FromUTF8(rows.label(i).c_str()), StatusRows::kMargin, y);
        const std::string& value = rows.value(i);
        if (!value.empty()) {
            wxString text = wxString::FromUTF8(value.c_str());
            int w = dc.GetTextExtent(text).GetWidth();
            // Right-aligned: a 40 pixel text in a pad 250 wide starts at 205.
            dc.DrawText(text, width_ - w - StatusRows::kMargin, y);
        }
        // Set at the end of each pass, so row 1 keeps the blue chosen before the loop and the rows
        // after it are black.
        dc.SetTextForeground(*wxBLACK);
    }
}

SidePanel::SidePanel(GUIPage* page, const wxPoint& position, const wxSize& size)
    : wxPanel(page, wxID_ANY, position, size, wxTAB_TRAVERSAL | wxNO_BORDER, "panel"), owner_(page) {
    TRACE("SidePanel constructor");
    SetName("SidePanel");
    int width = global_data().side_panel_size;
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    pad = new StatusPad(this, width, kPadHeight);
    progress = new Progress(this);
    // Image 1 is a placeholder while the picture is hidden. state_image_shown stays 0, so the
    // first layout with a positive state sets the bitmap itself.
    state_picture = new wxStaticBitmap(this, wxID_ANY, state_bitmap(1), wxDefaultPosition, wxDefaultSize, 0,
                                       "staticBitmap");
    state_picture->Hide();
    nodes = new NodeStatus(this);
    conv = new ConvStatus(this);
    error = new ErrorStatus(this);
    timestep = new TimeStatus(this);
    // The proportions share out the spare height; a hidden window takes no part, so the remaining
    // ones grow into its room.
    sizer->Add(pad, kPadProportion, wxEXPAND);
    sizer->Add(state_picture, 0, wxALIGN_CENTER_HORIZONTAL);
    sizer->Add(progress, kGaugeProportion, wxEXPAND);
    for (wxWindow* chart : std::initializer_list<wxWindow*>{nodes, conv, error, timestep})
        sizer->Add(chart, kChartProportion, wxEXPAND);
    sizer->AddStretchSpacer(1);
    mesh_pane = small_pane(this, "Mesh", width);
    view_pane = small_pane(this, "View", width);
    sizer->Add(mesh_pane, 0, wxEXPAND);
    sizer->Add(view_pane, 0, wxEXPAND);
    rotation_controls = new RotateControls(this, view_pane);
    rotation_controls->Hide();
    sizer->Add(rotation_controls, 0, wxEXPAND);
    sizer->SetMinSize(wxSize(width, kMinPanelHeight));
    SetSizer(sizer);
    // Bound once all children exist, because GUIresizesidepanel uses the charts without testing
    // their pointers.
    Bind(wxEVT_SIZE, &SidePanel::OnSize, this);
    Layout();
    Show();
}

SidePanel::~SidePanel() {
    if (progress) progress->Hide();
}

int SidePanel::thread() { return current_thread_index(-1); }

int SidePanel::report(int row, const char* label, const char* value, bool locked) {
    return pad->rows.report(row, label, value, locked, thread());
}

int SidePanel::report_int(int row, const char* label, int value, bool locked) {
    // The formatted temporary lives until the call returns, and the rows copy its text into their
    // own strings, so passing c_str() is enough here and in the forms below.
    return report(row, label, format_text("%d", value).c_str(), locked);
}

int SidePanel::report_intval(int row, int value, bool locked) {
    // The null label leaves the label column as it is, so these "val" forms suit rows appended
    // earlier; with row 0 they would append a row with an empty label.
    return report(row, nullptr, format_text("%d", value).c_str(), locked);
}

int SidePanel::report_pair(int row, const char* label, int a, int b, bool locked) {
    return report(row, label, format_text("%d,%d", a, b).c_str(), locked);
}

int SidePanel::report_pairval(int row, int a, int b, bool locked) {
    return report(row, nullptr, format_text("%d,%d", a, b).c_str(), locked);
}

int SidePanel::report_real(int row, const char* label, double value, bool locked) {
    return report(row, label, status_real_text(value).c_str(), locked);
}

int SidePanel::report_realval(int row, double value, bool locked) {
    return report(row, nullptr, status_real_text(value).c_str(), locked);
}

void SidePanel::clearreport(int row, bool locked) { pad->rows.clearreport(row, locked, thread()); }

void SidePanel::resizesidepanel(unsigned mask, int state) {
    // The flags are stored before the task is issued, since GUIresizesidepanel reads them from the
    // windows; the state travels with the task as its integer argument.
    StatusShown shown = status_shown(mask);
    progress->set_shown(shown.gauge);
    conv->shown = shown.convergence;
    nodes->shown = shown.nodes;
    error->shown = shown.error;
    timestep->shown = shown.timestep;
    // on the main thread the task runs at once
    task_list().call(kTaskResizeSidePanel, this, state, nullptr, 0, nullptr, "SidePanel::resizesidepanel->sem",
                     thread());
}

void SidePanel::GUIresizesidepanel(int state) {
    check_gui_thread("SidePanel::GUIresizesidepanel");
    progress->Show(progress->shown());
    nodes->Show(nodes->shown);
    conv->Show(conv->shown);
    error->Show(error->shown);
    timestep->Show(timestep->shown);
    // State 12 shows image 9, while 0 or a negative state skips the block and leaves the picture
    // and its visibility untouched.
    if (int image = state_image(state)) {
        // Setting the bitmap is skipped when the same image is already in place.
        if (image != state_image_shown) state_picture->SetBitmap(state_bitmap(image));
        state_image_shown = image;
        state_picture->Show();
    }
    // The pane shown is the one the plot panel's layout keeps showing.
    PlotPane* small = show_mesh_pane ? mesh_pane : view_pane;
    if (small) {
        small->displayed = true;
        small->Layout();
        small->Show();
    }
    Layout();
    // The layout may have changed the pad's height and with it the font, so the next check_refresh
    // repaints the pad even if no row was written.
    pad->rows.mark_changed();
    Refresh();
}

void SidePanel::check_refresh() {
    // Taking the flag clears it before the repaint, so a report arriving afterwards raises it
    // again and gets its own refresh.
    if (pad->rows.take_changed()) pad->Refresh(true);
    // The order of the tests matters: the gauge's flag is taken last, so a change made while the
    // gauge is hidden stays pending until it is shown.
    if (progress && progress->shown() && progress->take_changed()) {
        progress->Refresh();
        // Paints the gauge at once instead of leaving it to the event loop.
        progress->Update();
    }
    for (StatusPlot* chart : std::initializer_list<StatusPlot*>{conv, nodes, error, timestep})
        if (chart) chart->refresh_changed();
}

void SidePanel::hidehelp() {
    for (StatusPlot* chart : std::initializer_list<StatusPlot*>{conv, nodes, error, timestep})
        if (chart) chart->hidehelp();
}

// A size change lays the panel out again with the picture of the job's state.
void SidePanel::OnSize(wxSizeEvent& event) {
    // Lets the toolkit's own size handling run as well.
    event.Skip();
    if (!progress) return;
    // State 0 keeps the current picture; it stands when the page is no script page or has no job
    // thread.
    int state = 0;
    if (owner_ && owner_->script_page && owner_->job && owner_->job->thread) state = owner_->job->thread->job_state;
    GUIresizesidepanel(state);
}
