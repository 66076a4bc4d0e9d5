// GLCanvas: the OpenGL drawing surface of a plot window that shows an OpenGL plot kind.
// Its paint fits a perspective to the data list's bounding box and replays the list's
// OpenGL records; the keys, a drag with the left button, the wheel and a spin timer turn,
// shift and scale the picture (gl_view holds that arithmetic). The window makes it only
// when the display offers OpenGL (opengl_display_available), so that no toolkit set-up
// of OpenGL runs on a display without GLX.
//
// Main thread only, like every window.
#pragma once

#include <memory>
#include <wx/bitmap.h>
#include <wx/glcanvas.h>
#include <wx/timer.h>

#include "WxW/rules/gl_view.h"

class PlotWindow;

// Whether the display has GLX with a visual the canvas can use; asked once.
bool opengl_display_available();

// The text an OpenGL pane paints on its 2D surface when there is no OpenGL.
inline constexpr const char* kNoOpenGlText = "OpenGL is not available on this display.";

class GLCanvas : public wxGLCanvas {
public:
    explicit GLCanvas(PlotWindow* owner);
    ~GLCanvas() override;

    // False when no context could be made: the window then stays with its 2D surface.
    bool usable() const { return context_ != nullptr; }
    void make_current();
    // n > 0 zooms in n steps of 1.1, n < 0 out, 0 back to the start; then a repaint.
    void zoom_steps(int n);
    void OnKeyDown(wxKeyEvent& event);

    const gl_view::View& view() const { return view_; }
    // The view of another canvas (explode and implode hand it over).
    void set_view(const gl_view::View& view);
    bool spinning() const { return spin_.IsRunning(); }
    void start_spin();
    void stop_spin();
    // Paints done so far (a paint's end, for the ones who wait for it).
    long paints() const { return paints_; }
    // The picture of the current viewport, read back; null without a context.
    std::unique_ptr<wxBitmap> glbitmap();

private:
    void OnSize(wxSizeEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnMouseWheel(wxMouseEvent& event);
    void OnLeftDClick(wxMouseEvent& event);
    void OnRightUp(wxMouseEvent& event);
    void OnSpinTimer(wxTimerEvent& event);
    // Clear colour, shading, depth test, light and material, once the context is current.
    void set_up_state();
    void paint_scene(int width, int height);

    PlotWindow* owner_;
    std::unique_ptr<wxGLContext> context_;
    bool state_set_ = false;
    long paints_ = 0;
    gl_view::View view_;
    wxTimer spin_;
};
