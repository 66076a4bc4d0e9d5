// PlotWindow, InnerPlotwin, LittlePrintoutWindow and PlotPane: one framed plot pane.
// The caption box frames a header surface, a middle row of the data surface and the
// label (legend) surface, and a footer surface, each surface replaying one list of the
// pane's page list. PlotPane adds what the plot panel and the side panel use: its
// numbers and bound plot, the pane menu on the right button, explode and implode on a
// double-click and the key routing.
//
// The job thread sets the pane's plot, numbers and flags without a lock while the main
// thread paints, so those fields are atomics. A surface without a page list paints white.
#pragma once

#include <atomic>
#include <memory>
#include <wx/panel.h>
#include <wx/window.h>

#include "baselib/runtime/bstring.h"

class GLCanvas;
class PageList;
class PDEPanel;
class Plot;
class PlotWindow;
class wxBoxSizer;
class wxStaticBox;
struct ViewPoint;
struct ZoomBox;

namespace surface_kind {
constexpr int kData = 1;
constexpr int kLabel = 2;
constexpr int kHeader = 3;
constexpr int kFooter = 4;
}  // namespace surface_kind

// The read-out of plot coordinates beside the pointer while the left button is held.
class LittlePrintoutWindow : public wxPanel {
public:
    LittlePrintoutWindow(wxWindow* parent, const wxPoint& position, float x, float y);

    float x() const { return x_; }
    float y() const { return y_; }

private:
    void OnPaint(wxPaintEvent& event);
    float x_ = 0;
    float y_ = 0;
};

// One drawing surface of a plot window; kind k replays list k - 1 of the page list.
class InnerPlotwin : public wxWindow {
public:
    InnerPlotwin(PlotWindow* owner, int kind);

    int kind() const { return kind_; }
    LittlePrintoutWindow* readout() const { return readout_; }

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnLeftDClick(wxMouseEvent& event);
    void OnRightUp(wxMouseEvent& event);
    void OnMouseWheel(wxMouseEvent& event);

    PlotWindow* owner_;
    int kind_;
    LittlePrintoutWindow* readout_ = nullptr;
};

class PlotWindow : public wxWindow {
public:
    PlotWindow(wxWindow* parent, const char* name);
    ~PlotWindow() override;

    void setlabel(const char* text);
    void copylabel(const PlotWindow& other);
    wxString caption() const;
    // The data slot holds the OpenGL canvas (gl_pane.cpp).
    bool isglwindow() const;
    // Switches the data slot between the data surface and the OpenGL canvas; the canvas
    // is made at the first switch, and only on a display with OpenGL (without it, or
    // without a context, the data surface stays and says so).
    void setglwindow(bool on);
    // The data slot as the OpenGL flag asks; the paths that repaint the pane call it.
    void follow_opengl_flag();
    GLCanvas* canvas() const { return canvas_; }
    // No canvas can be had: no OpenGL on the display, or no context for this window.
    bool canvas_refused() const;
    // Explode and implode: the data slot follows the flag, and an OpenGL window takes
    // the source's view and its spin (which stops there).
    void take_view_of(PlotWindow& source);
    wxWindow* active_surface() const { return active_surface_; }
    InnerPlotwin* surface(int kind) const;
    // Deletes the label, header and footer surfaces: the side panel's small panes show
    // their data surface alone.
    void keep_data_surface_only();

    // The page list the pane shows; null when it has none. The binding names the page
    // slot of a solver drawing, which a job thread binds and lets go of (under a lock
    // that every read takes); the lists themselves are freed on the main thread only.
    PageList* page_list() const;
    bool has_page_binding() const;
    const std::unique_ptr<PageList>* page_binding() const;
    void bind_page(const std::unique_ptr<PageList>* slot);
    // Every window bound to the slot lets go of it.
    static void unbind_page(const std::unique_ptr<PageList>* slot);
    // Repaints the frame and its surfaces.
    void refresh_plot();
    // Writes the page as a graphic file: EPS (code 2) and SVG (3) through the page
    // writers, PNG (4) and JPEG (5) as a bitmap; the extension is added. The picture is
    // width wide and as high as the window's proportions make it (4:3 for a window
    // without a size yet); a width below 64 writes nothing. Any thread: a job thread's
    // call runs on the main thread through task 25 and waits.
    void exportplot(const char* name, int code, int width, int pen);

    virtual void OnLeftDClick(wxMouseEvent&) {}
    virtual void OnRightUp(wxMouseEvent&) {}
    virtual void OnMouseWheel(wxMouseEvent&) {}

    int pane_number = 0;
    std::unique_ptr<PageList> owned_page_list;   // a page the window owns (stored plots)
    bool displayed = false;
    bool enabled = false;
    std::atomic<int> pen_width{1};
    std::atomic<bool> opengl{false};
    wxStaticBox* caption_box = nullptr;
    wxBoxSizer* middle_row = nullptr;
    BString name;

private:
    void forward_dclick(wxMouseEvent& event) { OnLeftDClick(event); }
    void forward_rightup(wxMouseEvent& event) { OnRightUp(event); }

    const std::unique_ptr<PageList>* page_binding_ = nullptr;
    InnerPlotwin* surfaces_[4] = {};
    wxWindow* active_surface_ = nullptr;
    GLCanvas* canvas_ = nullptr;
    bool canvas_refused_ = false;   // no context could be made: not tried again
};

class PlotPane : public PlotWindow {
public:
    PlotPane(wxWindow* parent, int number, const char* name);

    void OnLeftDClick(wxMouseEvent& event) override;
    void OnRightUp(wxMouseEvent& event) override;
    // Forward zooms in about the pointer, back (or a rotation of 0) zooms out.
    void OnMouseWheel(wxMouseEvent& event) override;
    // The unit point of the data list under a point of the data surface; false without
    // a data list.
    bool unitpoint(const wxPoint& at, float& x, float& y) const;
    // Builds the pane menu at (x, y) of the pane and runs the chosen command; no menu
    // while the job draws its plots.
    void plotmenu(int x, int y);
    // The export file chooser: the job's folder (with its output folder when output is
    // consolidated) and "<job>_%02d" of the plot number as defaults; the chosen path
    // without the extension when it ends with it. False when cancelled.
    bool choosefile(BString& directory, BString& name, const char* extension);
    // Opens the side panel's rotation controls for the pane (for the big pane, for the
    // exploded grid pane): the sliders show its viewpoint and the plot is drawn for it.
    void rotate();
    // The viewpoint (degrees) and the redraw its drawing asked for. Only while the
    // panel holds the job's plot action lock, so that no plot pass runs meanwhile.
    void setview(double polar, double azimuth);
    // A movie frame's name: the base with the mode number ("_%02d") or the sequence
    // number ("_%03d"), or the base alone.
    void exportname(BString& result, const BString& base) const;

    PDEPanel* panel = nullptr;
    std::atomic<int> number{0};   // in the big pane: the exploded pane's number
    std::atomic<Plot*> plot{nullptr};
    std::atomic<int> plot_number{0};
    std::atomic<int> mode_number{0};
    std::atomic<int> sequence_number{0};
    std::atomic<bool> rotatable{false};
    std::atomic<int> redraw_kind{0};
    ViewPoint* viewpoint = nullptr;   // set when the rotation controls open for the pane
    wxPoint menu_point;

private:
    void OnCharHook(wxKeyEvent& event);
    void keycommand(wxKeyEvent& event);
    void maximize(wxCommandEvent& event);
    void restore(wxCommandEvent& event);
    void showcommands(wxCommandEvent& event);
    void rotate_command(wxCommandEvent&) { rotate(); }
    // The grid pane a big pane stands for; the pane itself otherwise.
    PlotPane* grid_pane();
    void redraw_for_view();
    // Print, Preview and Export of the pane menu (print_pane.cpp).
    void print(wxCommandEvent& event);
    void preview(wxCommandEvent& event);
    void gexport(wxCommandEvent& event);
    void zoomin(wxCommandEvent& event);
    void zoomout(wxCommandEvent& event);
    void cancelzoom(wxCommandEvent& event);
    ZoomBox* data_zoom() const;
    wxPoint menu_point_on_data() const;
    // A zoom step of the data list's zoom box, then a repaint; nothing without a list.
    void change_zoom(const wxPoint& at, void (ZoomBox::*step)());
    void change_zoom_at(const wxPoint& at, void (ZoomBox::*step)(float, float));
    void OnMenuClose(wxMenuEvent&) {}
    bool take_plot_lock();
    void release_plot_lock();
};
