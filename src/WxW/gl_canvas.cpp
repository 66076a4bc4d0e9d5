/*
 * Draws a plot window's data list through OpenGL and lets the user turn, shift and scale the
 * result. Keys, drags, wheel steps and timer ticks draw nothing themselves: they change view_ and
 * ask for a repaint, and OnPaint then builds the whole scene again from view_ and the list. GL
 * calls act on whichever context is current, so the paths that draw, resize or read back make
 * context_ current first. A canvas without a context stays inert, which is why its owner asks
 * usable() after making it.
 */
#include "WxW/gl_canvas.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <GL/glx.h>

#include <vector>
#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/utils.h>

#include "WxW/play_list.h"
#include "WxW/plot_pane.h"
#include "baselib/numerics/bounds.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/rt_exception.h"
#include "drawing/page_list.h"

namespace {

constexpr int kSpinTimerId = 6000;
constexpr double kFieldOfView = 50;   // degrees, aspect 1 whatever the window's shape

// One last pointer position serves every canvas: a drag turns the canvas it is on.
wxPoint last_pointer;

// Both the display check and the constructor use this list, so the check answers for the same
// visual the canvas will request. The minimums ask for at least one bit of each colour and of
// depth, and for no alpha; EndList must come last to close the list.
wxGLAttributes canvas_attributes() {
    wxGLAttributes attributes;
    attributes.PlatformDefaults().RGBA().MinRGBA(1, 1, 1, 0).Depth(1).DoubleBuffer().EndList();
    return attributes;
}

void check_gl_errors() {
    gl_view::check_errors([] { return static_cast<int>(glGetError()); },
                          [](const std::string& text) { log_message("%s\n", text.c_str()); });
}

// The values are matched by position, so their order must follow the members of gl_view::KeyCodes.
const gl_view::KeyCodes kCanvasKeys{WXK_LEFT,        WXK_RIGHT,        WXK_UP,    WXK_DOWN,
                                    WXK_NUMPAD_LEFT, WXK_NUMPAD_RIGHT, WXK_NUMPAD_UP, WXK_NUMPAD_DOWN,
                                    WXK_SPACE,       WXK_ESCAPE};

}  // namespace

bool opengl_display_available() {
    // The order matters: the display pointer is an X11 one only after the type test, and the
    // visual is looked up only once GLX is known to be there.
    static const bool available = [] {
        const wxDisplayInfo display = wxGetDisplayInfo();
        if (display.type != wxDisplayX11 || !display.dpy) return false;
        int error_base = 0, event_base = 0;
        if (!glXQueryExtension(static_cast<Display*>(display.dpy), &error_base, &event_base)) return false;
        return wxGLCanvas::IsDisplaySupported(canvas_attributes());
    }();
    return available;
}

GLCanvas::GLCanvas(PlotWindow* owner)
    : wxGLCanvas(owner, canvas_attributes(), wxID_ANY, wxDefaultPosition, wxDefaultSize,
                 wxCLIP_CHILDREN | wxFULL_REPAINT_ON_RESIZE, "GLCanvas"),
      owner_(owner), spin_(this, kSpinTimerId) {
    auto context = std::make_unique<wxGLContext>(this);
    // A context that failed is dropped here, so a non-null context_ means a working one and the
    // other methods need only test the pointer.
    if (context->IsOK()) context_ = std::move(context);
    // The paint covers the whole canvas, so the toolkit must not erase the background first; that
    // would flicker at each spin step.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_SIZE, &GLCanvas::OnSize, this);
    Bind(wxEVT_PAINT, &GLCanvas::OnPaint, this);
    Bind(wxEVT_KEY_DOWN, &GLCanvas::OnKeyDown, this);
    for (const auto& type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_MOTION, wxEVT_MIDDLE_DOWN, wxEVT_MIDDLE_UP,
                             wxEVT_RIGHT_DOWN, wxEVT_ENTER_WINDOW, wxEVT_LEAVE_WINDOW})
        Bind(type, &GLCanvas::OnMouse, this);
    Bind(wxEVT_MOUSEWHEEL, &GLCanvas::OnMouseWheel, this);
    Bind(wxEVT_LEFT_DCLICK, &GLCanvas::OnLeftDClick, this);
    Bind(wxEVT_RIGHT_UP, &GLCanvas::OnRightUp, this);
    Bind(wxEVT_TIMER, &GLCanvas::OnSpinTimer, this, kSpinTimerId);
}

GLCanvas::~GLCanvas() { spin_.Stop(); }

void GLCanvas::make_current() {
    if (context_ && IsShownOnScreen()) SetCurrent(*context_);
}

// Runs once per canvas, from its first paint, since these settings stay with the context. The
// projection set here lasts only until OnPaint loads its own.
void GLCanvas::set_up_state() {
    glClearColor(1, 1, 1, 1);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LINE_SMOOTH);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1, 1, -1, 1, 3, 25);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The fourth position value, 0, makes the light directional, shining from +z. GL transforms a
    // light's position by the modelview matrix of that moment, here the identity, so the light
    // stays fixed to the viewer while the picture turns.
    const GLfloat ambient[] = {0.3f, 0.3f, 0.3f, 1}, diffuse[] = {1, 1, 1, 1}, position[] = {0, 0, 200, 0};
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glEnable(GL_LIGHT0);
    const GLfloat model_ambient[] = {1, 1, 1, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, model_ambient);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    glDisable(GL_LIGHTING);
    const GLfloat specular[] = {0.2f, 0.2f, 0.2f, 1}, material[] = {0.5f, 0.5f, 0.5f, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, material);
    check_gl_errors();
    state_set_ = true;
}

void GLCanvas::OnSize(wxSizeEvent& event) {
    event.Skip();
    if (!context_ || !IsShownOnScreen()) return;
    SetCurrent(*context_);
    const wxSize size = event.GetSize();
    const bool positive = size.GetWidth() > 0 && size.GetHeight() > 0;
    // An empty size becomes a 1 by 1 viewport.
    glViewport(0, 0, positive ? size.GetWidth() : 1, positive ? size.GetHeight() : 1);
    Refresh(false);
    Update();
}

void GLCanvas::OnPaint(wxPaintEvent&) {
    // The paint DC is made before the early returns: a paint event handled without one leaves the
    // area marked as needing paint.
    wxPaintDC dc(this);
    if (!context_ || !owner_->has_page_binding()) return;
    PageList* page = owner_->page_list();
    DrawList* data = page ? page->list(PageList::data_list) : nullptr;
    if (!data) return;
    SetCurrent(*context_);
    if (!state_set_) set_up_state();
    const wxSize size = GetClientSize();
    bool pushed = false;
    try {
        WPlayList player(size.GetWidth(), size.GetHeight(), 0, owner_->pen_width);
        Bounds box;
        box.clear_box();
        WPlayList::read_bound_box(*data, box);
        const double low[3] = {box.box.x0, box.box.y0, box.box.z0}, high[3] = {box.box.x1, box.box.y1, box.box.z1};
        const gl_view::Fit fit = gl_view::fit_box(low, high);
        glViewport(0, 0, size.GetWidth(), size.GetHeight());
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(kFieldOfView, 1, fit.near_plane, fit.far_plane);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(0, 0, fit.distance, 0, 0, 0, 0, 1, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glPushMatrix();
        pushed = true;
        // GL applies the last transformation to the points first: the box centre moves to the
        // origin, then come scale, x rotation, y rotation and shift. The picture therefore turns
        // and grows about its own centre, and the shift is neither scaled nor rotated. The minus
        // sign makes a positive ypan move it down, as window coordinates run.
        glTranslatef(view_.xpan, -view_.ypan, 0);
        view_.yrot = gl_view::reduce_angle(view_.yrot);
        view_.xrot = gl_view::reduce_angle(view_.xrot);
        glRotatef(view_.yrot, 0, 1, 0);
        glRotatef(view_.xrot, 1, 0, 0);
        glScalef(view_.zoom, view_.zoom, view_.zoom);
        glTranslatef(static_cast<float>(-fit.centre[0]), static_cast<float>(-fit.centre[1]),
                     static_cast<float>(-fit.centre[2]));
        player.replay_opengl(data, dc);
    } catch (const RTException& e) {
        log_message("Plot replay stopped: %s\n", e.what());
    }
    // The error may come before the push, for instance from reading the bounding box; an unmatched
    // pop would underflow the matrix stack.
    if (pushed) glPopMatrix();
    glFlush();
    SwapBuffers();
    check_gl_errors();
    // A replay stopped by an error still counts as a paint; the early returns above do not.
    ++paints_;
}

void GLCanvas::zoom_steps(int n) {
    gl_view::zoom_steps(view_, n);
    Refresh(false);
}

void GLCanvas::set_view(const gl_view::View& view) {
    view_ = view;
    Refresh(false);
}

// The period is taken from view_ at the start, so a change that alters it needs another
// start_spin, which restarts a running timer.
void GLCanvas::start_spin() { spin_.Start(gl_view::spin_period(view_)); }
void GLCanvas::stop_spin() { spin_.Stop(); }

void GLCanvas::OnKeyDown(wxKeyEvent& event) {
    const gl_view::KeyEffect effect = gl_view::apply_key(view_, event.GetKeyCode(), event.ShiftDown(),
                                                         event.ControlDown(), event.AltDown(), spinning(), kCanvasKeys);
    switch (effect) {
        // A key the view has no use for goes on to the toolkit, without a repaint.
        case gl_view::KeyEffect::kPass: event.Skip(); return;
        case gl_view::KeyEffect::kToggleSpin:
            if (spinning())
                stop_spin();
            else
                start_spin();
            break;
        case gl_view::KeyEffect::kRestartSpin: start_spin(); break;
        case gl_view::KeyEffect::kRefresh: break;
    }
    Refresh(false);
}

void GLCanvas::OnMouse(wxMouseEvent& event) {
    event.Skip();
    if (event.LeftDown()) SetFocus();   // the keys go to the canvas clicked, as on a 2D surface
    if (!event.LeftIsDown()) return;
    const wxPoint at = event.GetPosition();
    if (event.Dragging()) {
        gl_view::drag(view_, at.x - last_pointer.x, at.y - last_pointer.y, wxGetKeyState(WXK_SHIFT));
        Refresh(false);
    }
    // Noted at the press as well as at each move, so a drag starts from where the button went
    // down. A press at (100, 80) and a move to (104, 77) pass 4 and -3 to gl_view::drag.
    last_pointer = at;
}

void GLCanvas::OnMouseWheel(wxMouseEvent& event) { zoom_steps(event.GetWheelRotation() > 0 ? 1 : -1); }

void GLCanvas::OnLeftDClick(wxMouseEvent& event) {
    SetFocus();
    owner_->OnLeftDClick(event);
}

void GLCanvas::OnRightUp(wxMouseEvent& event) { owner_->OnRightUp(event); }

void GLCanvas::OnSpinTimer(wxTimerEvent&) {
    gl_view::spin_step(view_);
    Refresh(false);
}

std::unique_ptr<wxBitmap> GLCanvas::glbitmap() {
    if (!context_ || !IsShownOnScreen()) return nullptr;
    SetCurrent(*context_);
    GLint viewport[4] = {};
    // The size comes from the viewport rather than the window, so the picture has the dimensions
    // last given to GL.
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int w = viewport[2], h = viewport[3];
    if (w <= 0 || h <= 0) return nullptr;
    std::vector<GLint> pixels(static_cast<size_t>(w) * h * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGB, GL_INT, pixels.data());
    wxImage image(w, h);
    unsigned char* rgb = image.GetData();
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            // GL's rows start at the bottom and wxImage's at the top, so rows are flipped: with h
            // = 100, row 0 read back lands in image row 99. The cast to size_t comes before the
            // multiplication, so that a large picture's index does not overflow an int.
            const GLint* from = &pixels[(static_cast<size_t>(r) * w + c) * 3];
            unsigned char* to = rgb + (static_cast<size_t>(h - 1 - r) * w + c) * 3;
            for (int k = 0; k < 3; ++k) to[k] = static_cast<unsigned char>(gl_view::colour_byte(from[k]));
        }
    return std::make_unique<wxBitmap>(image);
}
