// The OpenGL side of a plot window: the switch of its data slot between the 2D data
// surface and the OpenGL canvas.
#include <wx/sizer.h>

#include "WxW/gl_canvas.h"
#include "WxW/plot_pane.h"
#include "baselib/runtime/process_log.h"

// A canvas outlives the switch back to 2D, hidden, so canvas_ alone does not tell which surface
// shows.
bool PlotWindow::isglwindow() const { return canvas_ && active_surface_ == static_cast<wxWindow*>(canvas_); }

// Asking for the surface already shown does nothing. The canvas is made at the first switch to
// OpenGL and used again later.
void PlotWindow::setglwindow(bool on) {
    InnerPlotwin* data = surfaces_[0];
    if (on && !isglwindow()) {
        if (!canvas_) {
            if (canvas_refused_ || !opengl_display_available()) return;
            canvas_ = new GLCanvas(this);
            if (!canvas_->usable()) {
                log_message("No OpenGL context could be made for the pane %s\n", name.c_str());
                canvas_->Destroy();
                canvas_ = nullptr;
                // The refusal is remembered, so later calls do not try again. The data surface has
                // not been hidden yet and simply stays in use.
                canvas_refused_ = true;
                return;
            }
            canvas_->Hide();
        }
        data->Hide();
        middle_row->Replace(data, canvas_, false);
        canvas_->Show();
        active_surface_ = canvas_;
        // A resize and back makes the toolkit lay the slot out again.
        const wxSize size = GetSize();
        SetSize(size.GetWidth() - 1, size.GetHeight() - 1);
        SetSize(size);
        Layout();
    } else if (!on && isglwindow()) {
        // Without this the timer would go on turning a canvas nobody sees.
        canvas_->stop_spin();
        canvas_->Hide();
        middle_row->Replace(canvas_, data, false);
        data->Show();
        active_surface_ = data;
        Layout();
    }
}

void PlotWindow::follow_opengl_flag() {
    if (opengl.load() != isglwindow()) setglwindow(opengl.load());
}

bool PlotWindow::canvas_refused() const { return canvas_refused_ || !opengl_display_available(); }

void PlotWindow::take_view_of(PlotWindow& source) {
    // The flag is followed first, so that this window has its canvas before the view arrives. The
    // view is set before start_spin, which derives its period from it; a running spin moves over,
    // leaving the source still.
    follow_opengl_flag();
    if (!isglwindow() || !source.canvas_) return;
    canvas_->set_view(source.canvas_->view());
    if (source.canvas_->spinning()) {
        source.canvas_->stop_spin();
        canvas_->start_spin();
    } else {
        canvas_->stop_spin();
    }
}
