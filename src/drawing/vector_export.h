// VectorExport: the page export. A plot page is written as an Encapsulated PostScript
// (".eps") or SVG 1.1 (".svg") file by replaying its first four display lists (DataList,
// LabelList, HeaderList, FooterList) in that order, each into its own area of the page.
// The record carries the exporter's state through one export, and it owns the device
// mapping of a list that the on-screen replay uses as well: the list's unit square, its
// viewport on the page and its zoom become device coordinates (y downward from the top
// of the page); EPS writes (X, H - Y) so that PostScript's y grows upward.
//
// Lists may come from a plot file, so the writers check what they read: colour indices
// outside the palette and the "no colour" -1 give black, points that are not finite are
// skipped, unit coordinates are limited to +-2^20, and a font size below 1/8 counts as
// 1/8. Ops that a writer refuses stop the export with a trap. The page is written
// through OutputFile (output_file.h): it takes its name only when complete, so a
// refused op or a failed write leaves no page cut short, and the earlier page stays.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "baselib/containers/point_vectors.h"
#include "baselib/containers/rectangles.h"
#include "baselib/runtime/bstring.h"
#include "baselib/runtime/output_file.h"

class DrawList;
class PageList;
struct Palette;

namespace vector_export {

// A device value as int, limited to +-2^28 (0 for not a number).
int device_int(float v);
// A unit coordinate limited to +-2^20.
float unit_limited(float v);
bool finite(const SPoint& p);

constexpr uint32_t kVariableWords = 0xFFFFFFFF;   // polygons and texts: the count says
constexpr uint32_t kSkippedWords = 0xFFFFFFFE;    // ops the writers pass over
// The data words a writer reads of a record of the op.
uint32_t record_words(int op);

// Drops the page an export left unfinished when a refused op ended it.
struct OpenFile {
    FILE*& file;
    std::unique_ptr<OutputFile>& output;
    ~OpenFile() {
        file = nullptr;
        output.reset();
    }
};

}  // namespace vector_export

class VectorExport {
public:
    // Export kinds of Drawing::export_page.
    static constexpr int kEps = 2;
    static constexpr int kSvg = 3;

    // Work vectors empty, the page size and pen width stored, every colour, font and
    // text field 0, the process palette.
    void init(int width, int height, int pen_width);
    // The device mapping of a list; also stored as the list's device_rect.
    void map_list(DrawList& list);
    // The device point of a unit point (limited to the device range); true when the
    // point lies in window, edges included.
    bool map_point(LPoint& out, const SPoint& unit) const;
    void map_rect(LRect& out, const SRect2& unit) const;
    // The rectangle cut to clip; true when something of positive size remains.
    bool clip_rect(LRect& rect) const;
    // The polyline of unit points cut to window, in device points: a path that leaves
    // the window and comes back is joined from its exit to its re-entry. Segments with
    // an end that is not finite are left out. True when any point results.
    bool clip_poly(LPointVector& device, const SPointVector& unit) const;
    // Every point mapped, none clipped (the on-screen replay); true when not empty.
    bool map_poly(LPointVector& device, const SPointVector& unit) const;

    // The page to name.eps or name.svg. A file that cannot be created stops the run
    // with "EPS file create failed!" or "SVG file create failed!", a failed write or
    // close with "EPS file write failed!" or "SVG file write failed!", each followed by
    // the file's name and the system's reason.
    void write_eps(const char* name, PageList& page);
    void write_svg(const char* name, PageList& page);

    // The pieces of the two writers. The headers return false when the file cannot be
    // created (page_file() tells why); the list writers run only for a list with
    // display blocks.
    bool eps_header(const char* path);
    void eps_list(DrawList* list);
    void eps_page(DrawList& list);
    void eps_end();
    bool svg_header(const char* path);
    void svg_list(DrawList* list);
    void svg_page(DrawList& list);
    void svg_end();

    // EPS: the colour as "%4.2f %4.2f %4.2f C\n" unless it is the last one written.
    void set_colour(int index);
    void stroke();
    void stroke_if_pending() {
        if (stroke_pending) stroke();
    }

    uint8_t pen_base = 0;
    int32_t page_width = 0;
    int32_t page_height = 0;
    int32_t ox = 0, oy = 0, sx = 0, sy = 0;
    SRect2 window;                 // visible part of the list's unit square
    LRect clip;                    // device area of the list: left, top, right, bottom
    SPointVector unit_poly;
    LPointVector device_poly;
    BString text;
    float align_h = 0;
    float align_v = 0;
    float cos_a = 1;
    float sin_a = 0;
    int16_t pen_colour = -1;
    int16_t text_colour = -1;
    int16_t brush_colour = -1;
    int16_t last_colour = -1;
    int16_t pen_width = 0;
    int16_t pen_style = 0;
    uint16_t font_face = 0;
    uint16_t font_angle = 0;
    uint16_t font_px = 0;
    uint16_t font_weight = 0;
    uint16_t rotated = 0;
    float text_rgb[3] = {};
    float font_size = 0;
    const Palette* palette = nullptr;
    FILE* eps_file = nullptr;
    FILE* svg_file = nullptr;
    int32_t stroke_pending = 0;

private:
    // The replay state of one list.
    struct Pen {
        SPoint at;                 // the list's current point
        bool at_valid = false;     // false until a finite DLmove or DLdraw end
        bool path_open = false;    // EPS: PostScript has a current point
        bool font_set = false;
        bool clipped = false;      // EPS: a clip is in force inside its own gsave
        LPoint text_at;            // SVG: where the next text goes
        uint32_t stroke_rgb = 0;   // SVG colours, 0xRRGGBB
        uint32_t fill_rgb = 0;
        uint32_t text_rgb24 = 0;
        int stroke_width = 1;
    };

    void reset_list_state();
    double pen_scale() const;
    int scaled_width(int width) const;
    void read_font(uint32_t word);
    void read_text_colour(uint32_t word);
    void read_alignment(DrawList& list);
    void read_plot_map(DrawList& list);
    // EPS steps.
    void eps_record(DrawList& list, int op, uint32_t count);
    void eps_width(int width);
    void eps_move(DrawList& list);
    void eps_point(const char* format, const LPoint& p);
    void eps_segment(DrawList& list, int op);
    void eps_rect(DrawList& list, int op);
    void eps_poly(DrawList& list, int op, uint32_t count);
    void eps_text(DrawList& list, uint32_t count);
    void eps_font(uint32_t word);
    void eps_clip(DrawList& list);
    void eps_unclip();
    void eps_restate();
    void eps_open_path_at_current();
    // SVG steps.
    void svg_record(DrawList& list, int op, uint32_t count);
    void svg_width(int width);
    void svg_line(const LPoint& a, const LPoint& b);
    void svg_segment(DrawList& list, int op);
    void svg_rect(DrawList& list, int op);
    void svg_poly(DrawList& list, int op, uint32_t count);
    void svg_text(DrawList& list, uint32_t count);
    // Shared.
    bool read_point(DrawList& list, SPoint& p);
    // The segment from the current point to p clipped to window: false when nothing of
    // it lies inside; moved tells which ends the clip moved (ClipResult bits).
    bool clip_to_window(const SPoint& a, const SPoint& b, LPoint& from, LPoint& to, int& moved) const;
    void finish_file(FILE*& file, const char* failure);
    bool make_page_file(FILE*& file, const char* path);

    std::unique_ptr<OutputFile> page_file_;   // the page being written

    Pen pen;
};
