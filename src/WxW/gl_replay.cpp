// The OpenGL records of a display list as immediate-mode calls, for the OpenGL canvas's
// paint (its context is current). The indexed records refer to the vertex table of the
// last vertex record; a list from a plot file may hold any numbers there, so a cell or
// line with a number outside the table is left out. An export of an OpenGL window takes
// the canvas's picture in place of the data list.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <wx/bitmap.h>
#include <wx/dc.h>

#include "WxW/gl_canvas.h"
#include "WxW/play_list.h"
#include "WxW/plot_pane.h"
#include "WxW/rules/gl_view.h"
#include "baselib/runtime/process_log.h"
#include "drawing/draw_list.h"
#include "run/front_end.h"

namespace {

constexpr int kVertexWords = 4;
constexpr int kCellWords = 3;
constexpr int kLineWords = 2;
constexpr int kColourWords = 4;

}  // namespace

void WPlayList::replay_opengl(DrawList* list, wxDC& dc) {
    opengl_ = true;
    gl_vertices_.clear();
    replay(list, dc, false);
    opengl_ = false;
}

void WPlayList::gl_record(DrawList& list, int op, uint32_t count) {
    switch (op) {
        case DLglBegin:
            if (count < 1) return;
            glBegin(static_cast<GLenum>(list.get()));
            return list.skip(count - 1);
        case DLglEnd:
            glEnd();
            return list.skip(count);
        case DLglLineWidth:
            if (count < 1) return;
            glLineWidth(static_cast<GLfloat>(list.get()));
            return list.skip(count - 1);
        case DLglColor4: {
            if (count < kColourWords) return list.skip(count);
            float c[kColourWords];
            for (float& v : c) v = list.get_float();
            glColor4f(c[0], c[1], c[2], c[3]);
            return list.skip(count - kColourWords);
        }
        case DLglLineList:
            for (uint32_t k = 0; k + 3 <= count; k += 3) {
                const float x = list.get_float(), y = list.get_float(), z = list.get_float();
                glVertex3f(x, y, z);
            }
            return list.skip(count % 3);
        case DLglBoundBox: return list.skip(count);
        case DLglColorIndexedVerts: return gl_vertices(list, count);
        case DLglVertIndexedCells: return gl_indexed(list, count, kCellWords, true);
        case DLglVertIndexedLines: return gl_indexed(list, count, kLineWords, false);
        default: return list.skip(count);
    }
}

// The table is resized only when the count changes; a colour outside the palette is
// drawn black.
void WPlayList::gl_vertices(DrawList& list, uint32_t count) {
    const size_t n = count / kVertexWords;
    if (gl_vertices_.size() != n) gl_vertices_.resize(n);
    wxColour colour;
    for (GlVertex& v : gl_vertices_) {
        v.x = list.get_float();
        v.y = list.get_float();
        v.z = list.get_float();
        const int index = static_cast<int>(list.get());
        if (!colour_of(index, colour)) colour.Set(0, 0, 0);
        v.red = colour.Red(), v.green = colour.Green(), v.blue = colour.Blue();
    }
    list.skip(count % kVertexWords);
}

void WPlayList::gl_indexed(DrawList& list, uint32_t count, int per_entry, bool coloured) {
    const int known = static_cast<int>(gl_vertices_.size());
    unsigned numbers[kCellWords];
    for (uint32_t k = 0; k + per_entry <= count; k += per_entry) {
        for (int j = 0; j < per_entry; ++j) numbers[j] = list.get();
        if (!gl_view::vertices_known(numbers, per_entry, known)) continue;
        for (int j = 0; j < per_entry; ++j) {
            const GlVertex& v = gl_vertices_[numbers[j] - 1];
            if (coloured) glColor3ub(v.red, v.green, v.blue);
            glVertex3f(v.x, v.y, v.z);
        }
    }
    list.skip(count % per_entry);
}

void WPlayList::draw_gl_capture(wxDC& dc, wxWindow& gl_window) {
    auto* window = dynamic_cast<PlotWindow*>(&gl_window);
    if (!window) return;
    window->follow_opengl_flag();   // an export may come before the pane's first repaint
    if (window->canvas_refused()) {
        log_message("%s\n", kNoOpenGlText);
        Dialog::warndlg(nullptr, kNoOpenGlText);
        return;
    }
    std::unique_ptr<wxBitmap> image = window->isglwindow() ? window->canvas()->glbitmap() : nullptr;
    if (!image) {   // a canvas that is not on the screen has no picture to read back
        log_message("The OpenGL picture of the pane %s could not be read back\n", window->name.c_str());
        return;
    }
    dc.SetDeviceOrigin(width_ / 50, 6 * height_ / 100);
    dc.SetUserScale(0.64 * width_ / image->GetWidth(), 0.85 * height_ / image->GetHeight());
    dc.DrawBitmap(*image, 0, 0, false);
    dc.SetDeviceOrigin(0, 0);
    dc.SetUserScale(1, 1);
}
