// WPlayList: the desktop's player of display lists. One is built on the stack for each
// paint of a plot surface and each bitmap export, and it replays the display half of
// one or more lists onto a toolkit device context. The mapping of a list's unit square
// to the device is the page export's (VectorExport::map_list), so a plot looks the same
// on screen and in a file.
//
// The lists may come from plot files, so the player checks what it uses: a record whose
// colour index lies outside the palette is skipped, counts are limited to the words the
// list holds, points that are not finite are left out, device coordinates are limited
// and a font size below 1/8 counts as 1/8. Ops above the table are passed over by their
// count. The OpenGL records are drawn only by replay_opengl, inside the OpenGL canvas's
// paint with its context current (gl_replay.cpp); cells and lines whose vertex numbers
// lie outside the vertex table are left out.
//
// Main thread only: the display halves are swapped, merged and freed only there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include <wx/brush.h>
#include <wx/font.h>
#include <wx/gdicmn.h>
#include <wx/pen.h>

#include "baselib/runtime/bstring.h"
#include "drawing/vector_export.h"

class DrawList;
class PageList;
class wxDC;
class wxWindow;
struct Bounds;

class WPlayList {
public:
    // The device size, a value kept for the callers' sake, and the base pen width (its
    // low byte counts).
    WPlayList(int width, int height, int unused, int pen_width);

    // Replays the list's display half; with clip, the drawing stays in the list's
    // viewport. Refused records raise their internal fault.
    void replay1(DrawList& list, wxDC& dc, bool clip);
    // replay1 for a list that exists and has a display half; nothing otherwise.
    void replay(DrawList* list, wxDC& dc, bool clip);
    // replay for the OpenGL canvas: the OpenGL records become immediate-mode calls.
    void replay_opengl(DrawList* list, wxDC& dc);
    // The six values of the list's DLglBoundBox record into the box; unchanged when the
    // list has none. A record of another length raises "Drawlist DLglBoundBox Inconsistency!".
    static void read_bound_box(DrawList& list, Bounds& box);
    // The page's four 2D lists into a bitmap of the player's size, saved as PNG (kind 4)
    // or JPEG (kind 5) under the name with its extension. True when the file was saved.
    bool exportbitmap(const char* name, int kind, PageList& page, wxWindow* gl_window);

    // The state the replay leaves, for the tests.
    int pen_pixels() const { return pen_.GetWidth(); }
    wxPenStyle pen_style() const { return pen_.GetStyle(); }
    int font_pixels() const { return font_pixels_; }
    const VectorExport& mapping() const { return map_; }

private:
    void reset_state();
    void start(DrawList& list, wxDC& dc, bool clip);
    void record(DrawList& list, wxDC& dc, int op, uint32_t count);
    void skip_record(DrawList& list, int op, uint32_t count);
    // Colour records.
    bool colour_of(int index, wxColour& colour) const;
    void set_pen_width(int width);
    void set_pen_style(int style);
    bool pen_colour(int index);
    bool brush_colour(int index);
    void colour6(uint32_t word, wxDC& dc);
    void text_colour(uint32_t word, wxDC& dc);
    // Geometry.
    wxPoint unit_point(float x, float y) const;
    bool read_unit_point(DrawList& list, wxPoint& at);
    wxPoint read_pixel_point(DrawList& list);
    wxRect read_rect(DrawList& list, bool pixels);
    void poly(DrawList& list, uint32_t count, bool pixels, bool fill, wxDC& dc);
    void text(DrawList& list, uint32_t count, wxDC& dc);
    void font(uint32_t word, wxDC& dc);
    void plot_map(DrawList& list, uint32_t count);
    // The OpenGL window's picture at the data list's place, (W/50, 6H/100), scaled to
    // 0.64 W by 0.85 H; without a canvas a warning says that there is no OpenGL.
    void draw_gl_capture(wxDC& dc, wxWindow& gl_window);
    // The OpenGL records (ops 44 to 52).
    void gl_record(DrawList& list, int op, uint32_t count);
    void gl_vertices(DrawList& list, uint32_t count);
    void gl_indexed(DrawList& list, uint32_t count, int per_entry, bool coloured);

    // A vertex of the last DLglColorIndexedVerts record, its colour resolved.
    struct GlVertex {
        float x, y, z;
        unsigned char red, green, blue;
    };

    VectorExport map_;
    int width_ = 0;
    int height_ = 0;
    int base_pen_ = 1;
    float width_scale_ = 1;
    int16_t pen_index_ = -1;
    int16_t text_index_ = -1;
    int16_t brush_index_ = -1;
    int16_t style_ = -1;
    int16_t remembered_width_ = 1;
    float align_h_ = 0;
    float align_v_ = 0;
    bool rotated_ = false;
    float cos_ = 1;
    float sin_ = 0;
    int angle_ = 0;
    int font_pixels_ = 0;
    wxPoint at_;
    uint32_t words_left_ = 0;   // the list's display words: no count may reach beyond
    wxPen pen_;
    wxBrush fill_;
    wxBrush outline_;
    wxFont font_;
    std::vector<wxPoint> points_;
    bool opengl_ = false;
    std::vector<GlVertex> gl_vertices_;
    BString text_;
};
