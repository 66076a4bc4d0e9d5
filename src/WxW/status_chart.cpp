/*
 * Shows a solver chart in a captioned box, with a help window that a click opens and closes. The
 * numbers live in the chart's data object: it calls back into a painter for lines and labels, and
 * supplies the help text. Changes to the data are polled by refresh_changed, which queues a
 * repaint of the drawing surface. Chart and help hold pointers to each other, and whichever goes
 * first has to tell the other.
 */
#include "WxW/status_chart.h"

#include <array>
#include <wx/dcclient.h>
#include <wx/pen.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/toplevel.h>

#include "WxW/fonts.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "drawing/palette.h"

namespace {

constexpr int kPlotProportion = 20;
constexpr int kMinHeight = 40;
constexpr int kHelpGap = 5;          // right of the chart
constexpr int kHelpDrop = 25;        // below the chart's top
constexpr int kHelpTop = 8;
constexpr int kHelpLineGap = 2;
constexpr int kHelpMargin = 5;
constexpr int kHelpFontPoints = 8;
constexpr int kPenCount = 7;

int main_thread() { return current_thread_index(-1); }

wxColour make_colour(const char* name) {
    int red = 0, green = 0, blue = 0;
    palette_rgb(name, red, green, blue);
    return wxColour(static_cast<unsigned char>(red), static_cast<unsigned char>(green),
                    static_cast<unsigned char>(blue), wxALPHA_OPAQUE);
}

// The chart pens: traces 1 to 5, bars 1 and 2.
const std::array<wxColour, kPenCount>& pen_colours() {
    // Filled once, at the first paint that needs a pen, and shared by the charts and their help
    // windows.
    static const std::array<wxColour, kPenCount> colours = [] {
        std::array<wxColour, kPenCount> made;
        for (int i = 0; i < kPenCount; ++i) made[static_cast<size_t>(i)] = make_colour(kChartPenNames[i]);
        return made;
    }();
    return colours;
}

// Draws a chart's lines and labels on the plot window.
class WindowPainter : public ChartPainter {
public:
    explicit WindowPainter(wxDC& dc) : dc_(dc) {
        // Without a usable tiny font the labels are drawn in the font the device context already
        // has.
        if (standard_fonts().tiny.IsOk()) dc_.SetFont(standard_fonts().tiny);
    }
    void trace_line(int trace, int x0, int y0, int x1, int y1) override {
        pen(trace);
        dc_.DrawLine(x0, y0, x1, y1);
    }
    void bar_line(int bar, int y, int width) override {
        // The bar pens follow the trace pens in the colour table.
        pen(ChartData::kTraces + bar);
        dc_.DrawLine(0, y, width, y);
    }
    void decade_label(int exponent, int y) override { dc_.DrawText(wxString::Format("%d", exponent), 0, y); }

private:
    void pen(int slot) {
        // Consecutive lines of one trace share a pen; the initial -1 matches no slot, so the first
        // line sets one.
        if (slot == current_) return;
        current_ = slot;
        dc_.SetPen(wxPen(pen_colours()[static_cast<size_t>(slot)], 1, wxPENSTYLE_SOLID));
    }
    wxDC& dc_;
    int current_ = -1;
};

// The drawing surface: paints its chart, ignores background erases (no flicker) and
// shows or hides the help at a click.
class StatusPlotwin : public wxPanel {
public:
    StatusPlotwin(wxWindow* parent, StatusPlot* chart)
        : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel"),
          chart_(chart) {
        // Tells the toolkit that the paint handler covers the whole surface, which is why
        // paint_evt clears it to white itself.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, [this](wxPaintEvent& event) { chart_->paint_evt(event); });
        Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
        // A second click soon after the first comes as a double click.
        Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) { chart_->toggle_help(); });
        Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent&) { chart_->toggle_help(); });
    }

private:
    StatusPlot* chart_;
};

}  // namespace

StatusPlot::StatusPlot(wxWindow* side_panel, ChartKind kind)
    : wxPanel(side_panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel"),
      data(kind) {
    frame_ = new wxStaticBox(this, wxID_ANY, chart_caption(kind), wxDefaultPosition, wxDefaultSize, 0, "groupBox");
    if (standard_fonts().bold_system.IsOk()) frame_->SetFont(standard_fonts().bold_system);
    auto* sizer = new wxStaticBoxSizer(frame_, wxVERTICAL);
    plot_window_ = new StatusPlotwin(frame_, this);
    sizer->Add(plot_window_, kPlotProportion, wxEXPAND);
    sizer->SetMinSize(wxSize(-1, kMinHeight));
    SetSizer(sizer);
    // Stays hidden until the side panel's layout shows it according to its shown flag.
    Hide();
    // The help floats over the job's page, beside the side panel; it goes with the
    // chart, which destroys it.
    wxWindow* page = side_panel->GetParent() ? side_panel->GetParent() : side_panel;
    help_ = new StatusHelp(page, this);
}

StatusPlot::~StatusPlot() {
    // help_ is tested because the page, as the help's parent, may destroy it first. Otherwise the
    // help must forget the chart before Destroy, since its destructor calls back into any chart it
    // still knows, and this one is already being taken down.
    if (help_) {
        help_->forget_chart();
        help_->Destroy();
    }
}

void StatusPlot::paint_evt(wxPaintEvent&) {
    // The paint event belongs to the inner plot window, so the device context is made for that
    // window and not for this panel.
    wxPaintDC dc(plot_window_);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    wxSize size = plot_window_->GetClientSize();
    WindowPainter painter(dc);
    data.paint(size.GetWidth(), size.GetHeight(), painter, main_thread());
}

void StatusPlot::toggle_help() {
    if (!help_) return;
    if (help_->IsShown()) {
        help_->Hide();
        return;
    }
    wxPoint place = GetPosition();
    // A chart at (0, 300) that is 250 wide puts the help at (255, 325).
    help_->Move(place.x + GetSize().GetWidth() + kHelpGap, place.y + kHelpDrop);
    help_->Show();
    // Brings the help above the page's other windows, which it overlaps.
    help_->Raise();
    help_->Refresh();
}

void StatusPlot::hidehelp() {
    if (help_ && help_->IsShown()) help_->Hide();
}

bool StatusPlot::refresh_changed() {
    if (!data.take_changed()) return false;
    // No background erase is requested, as the paint clears the surface.
    plot_window_->Refresh(false);
    return true;
}

// The position and size are provisional: toggle_help moves the window and the first paint fits it
// to its text.
StatusHelp::StatusHelp(wxWindow* parent, StatusPlot* chart)
    : wxWindow(parent, wxID_ANY, wxPoint(10, 10), wxSize(50, 20), wxBORDER_SIMPLE | wxSTAY_ON_TOP, "panel"),
      chart_(chart) {
    Hide();
    SetBackgroundColour(*wxWHITE);
    Bind(wxEVT_PAINT, &StatusHelp::paint, this);
    Bind(wxEVT_LEFT_DOWN, &StatusHelp::OnLeftDown, this);
}

StatusHelp::~StatusHelp() {
    if (chart_) chart_->forget_help();
}

void StatusHelp::paint(wxPaintEvent&) {
    // Made even when no chart is left, because a paint handler must create its paint context or
    // the toolkit keeps sending the event.
    wxPaintDC dc(this);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    if (!chart_) return;
    dc.SetFont(make_system_font(wxFONTWEIGHT_NORMAL, kHelpFontPoints));
    // One listing serves both passes below, so the heights measured in the first match the lines
    // drawn in the second even if the chart's data changes meanwhile.
    std::vector<ChartData::HelpLine> lines = chart_->data.help_listing(main_thread());
    std::vector<int> heights;
    int y = kHelpTop, width = 10;
    for (const ChartData::HelpLine& line : lines) {
        heights.push_back(y);
        wxSize extent = dc.GetTextExtent(wxString::FromUTF8(line.text.c_str()));
        y += extent.GetHeight() + kHelpLineGap;
        width = std::max(width, extent.GetWidth());
    }
    wxSize wanted(width + 4 * kHelpMargin, y + 2 * kHelpMargin);
    // Resizing can bring another paint; that one finds the size already right and leaves it alone,
    // so the repainting comes to rest.
    if (GetSize() != wanted) SetSize(wanted);
    for (size_t i = 0; i < lines.size(); ++i) {
        // Each line takes the colour of the trace or bar it explains; pen must be an index into
        // the seven colours.
        dc.SetTextForeground(pen_colours()[static_cast<size_t>(lines[i].pen)]);
        dc.DrawText(wxString::FromUTF8(lines[i].text.c_str()), kHelpMargin, heights[i]);
    }
}

// The window is hidden, not destroyed, so the next click on the chart can show it again.
void StatusHelp::OnLeftDown(wxMouseEvent&) { Hide(); }
