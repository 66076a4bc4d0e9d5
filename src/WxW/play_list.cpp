/*
 * Draws a recorded list onto a device context, one record at a time, and can paint a page's lists
 * into a bitmap file. Each record is a header, giving an op and a count of words, followed by that
 * many words. replay1 prepares the pen, brush, map and clipping through start, then hands each
 * record to record until DLend. Pen, colours, font, alignment and the current point carry over
 * from record to record, so their order matters. Each branch has to use up exactly its count of
 * words, or the next header would be read from the middle of a record.
 */
#include "WxW/play_list.h"

#include <algorithm>
#include <cmath>
#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/window.h>

#include "WxW/rules/replay_rules.h"
#include "baselib/numerics/bounds.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/report_flags.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/run_clock.h"
#include "baselib/runtime/thread_table.h"
#include "drawing/draw_list.h"
#include "drawing/page_list.h"
#include "drawing/palette.h"

namespace {

constexpr uint32_t kBoundBoxWords = 6;
// Radians in one degree, for std::cos and std::sin: 90 degrees become about 1.5708.
constexpr double kDegrees = 0.017453292;
constexpr int kFontPoints = 10;
constexpr uint32_t kTextFaceShift = 24;
constexpr uint32_t kItalicBit = 0x2000;
constexpr uint32_t kBoldBit = 0x4000;
// Records slower than these are marked in the timing log.
constexpr int64_t kSlowMs = 10;
constexpr int64_t kVerySlowMs = 100;

wxPenStyle toolkit_style(int style) {
    switch (replay_rules::pen_style(style)) {
        case replay_rules::kLongDash: return wxPENSTYLE_LONG_DASH;
        case replay_rules::kShortDash: return wxPENSTYLE_SHORT_DASH;
        case replay_rules::kDotDash: return wxPENSTYLE_DOT_DASH;
        case replay_rules::kSolid: break;
    }
    return wxPENSTYLE_SOLID;
}

wxFontFamily face_family(int face) {
    switch (face) {
        case 1: return wxFONTFAMILY_ROMAN;
        case 2: return wxFONTFAMILY_TELETYPE;
        default: return wxFONTFAMILY_SWISS;   // 0, and any face the table does not have
    }
}

bool finite(float x, float y) { return std::isfinite(x) && std::isfinite(y); }

}  // namespace

// The base width keeps only the low byte of pen_width, so 259 becomes 3, while the map is given
// the full value.
WPlayList::WPlayList(int width, int height, int, int pen_width)
    : width_(width), height_(height), base_pen_(pen_width & 0xFF) {
    map_.init(width, height, pen_width);
    width_scale_ = replay_rules::width_scale(width, height);
}

void WPlayList::replay(DrawList* list, wxDC& dc, bool clip) {
    if (list && !list->is_empty()) replay1(*list, dc, clip);
}

// Colour indices start at 1, so -1 matches none and the first combined colour record sets both pen
// and brush. The remembered width is the base width because start gives the pen that width.
void WPlayList::reset_state() {
    pen_index_ = text_index_ = brush_index_ = style_ = -1;
    remembered_width_ = static_cast<int16_t>(base_pen_);
    align_h_ = align_v_ = 0;
    rotated_ = false;
    cos_ = 1;
    sin_ = 0;
}

void WPlayList::start(DrawList& list, wxDC& dc, bool clip) {
    pen_ = *wxBLACK_PEN;
    fill_ = wxBrush(*wxBLACK, wxBRUSHSTYLE_SOLID);
    outline_ = *wxTRANSPARENT_BRUSH;
    list.rewind();
    reset_state();
    // Replaying a DLsetplotmap record writes this flag into the list itself, so a value left by an
    // earlier replay is cleared first.
    list.uflag = 0;
    map_.map_list(list);
    pen_.SetWidth(replay_rules::scaled_pen_width(base_pen_, width_scale_));
    // Whole pixels: a painted plot's cells meet without blended seams, so every band
    // shows its palette colour.
    if (wxGraphicsContext* gc = dc.GetGraphicsContext()) gc->SetAntialiasMode(wxANTIALIAS_NONE);
    dc.SetPen(pen_);
    dc.SetBrush(fill_);
    if (clip) {
        const LRect& c = map_.clip;
        // SetClippingRegion intersects with the region already set, so the old one has to go
        // first. The rectangle comes from the map, which map_list has to prepare beforehand.
        dc.DestroyClippingRegion();
        dc.SetClippingRegion(c.x0, c.y0, c.x1 - c.x0, c.y1 - c.y0);
    }
    // An upper limit for a header's count: replay1 cuts a larger count down to the size of the
    // whole list. It is not the number of words still to be read.
    words_left_ = static_cast<uint32_t>(std::min<int64_t>(list.display_words(), UINT32_MAX));
}

void WPlayList::replay1(DrawList& list, wxDC& dc, bool clip) {
    check_gui_thread("WPlayList::replay1");
    const bool timed = report_flags::timing();
    const int64_t began = timed ? clock_ms() : 0;
    start(list, dc, clip);
    uint32_t count = 0;
    int op = list.get_header(count);
    if (timed) log_message("FIRST REPLAY = %d ms\n", static_cast<int>(clock_ms() - began));
    // The number goes up before each record is drawn, so the first record is logged as #2 and a
    // list of three records ends at 4.
    int number = 1;
    int slow = 0;
    int64_t slow_ms = 0;
    while (op != DLend) {
        count = std::min(count, words_left_);
        ++number;
        if (!timed) {
            record(list, dc, op, count);
        } else {
            const int64_t at = clock_ms();
            record(list, dc, op, count);
            const int64_t took = clock_ms() - at;
            if (took >= 1) {
                // The name table is indexed by op only up to kLastLegalOp; a higher op is logged
                // under the entry of DLlast.
                const char* name = op <= kLastLegalOp ? kDLopNames[op] : kDLopNames[DLlast];
                // The limits are exclusive: 10 ms gets no star, 50 ms one and 150 ms two.
                log_message("#%d %s(%d) = %d ms %s%s\n", number, name, static_cast<int>(count), static_cast<int>(took),
                            took > kSlowMs ? "*" : "", took > kVerySlowMs ? "*" : "");
            }
            if (took > kSlowMs) ++slow, slow_ms += took;
        }
        op = list.get_header(count);
    }
    if (timed) {
        log_message("REPLAY %d OPS = %d MS\n", number, static_cast<int>(clock_ms() - began));
        if (slow > 0) log_message("main sum(%d) = %d\n", slow, static_cast<int>(slow_ms));
    }
}

void WPlayList::skip_record(DrawList& list, int, uint32_t count) { list.skip(count); }

// A record too short for its op draws nothing, and its words are still skipped. Longer ones have
// their extra words skipped after the known ones are read.
void WPlayList::record(DrawList& list, wxDC& dc, int op, uint32_t count) {
    switch (op) {
        case DLpenwidthop:
            if (count < 1) return;
            // Width and style records change pen_ alone; the context receives the pen when a later
            // colour record calls SetPen.
            set_pen_width(static_cast<int>(list.get() & 0xFFFF));
            return list.skip(count - 1);
        case DLpenstyleop:
            if (count < 1) return;
            set_pen_style(static_cast<int>(list.get() & 0xFF));
            return list.skip(count - 1);
        case DLpencolorop:
            if (count < 1) return;
            if (pen_colour(static_cast<int>(list.get() & 0xFFFF))) dc.SetPen(pen_);
            return list.skip(count - 1);
        case DLbrushcolorop:
            if (count < 1) return;
            if (brush_colour(static_cast<int>(list.get() & 0xFFFF))) dc.SetBrush(fill_);
            return list.skip(count - 1);
        case DLcolorop: {
            if (count < 1) return;
            const uint32_t word = list.get();
            list.skip(count - 1);
            // The high half is the pen's index and the low half the brush's: 0x00030005 gives pen
            // 3 and brush 5. Either may be out of the palette without stopping the other.
            if (pen_colour(static_cast<int>(word >> 16))) dc.SetPen(pen_);
            if (brush_colour(static_cast<int>(word & 0xFFFF))) dc.SetBrush(fill_);
            return;
        }
        case DLcolorop6:
            if (count < 1) return;
            colour6(list.get(), dc);
            list.skip(count - 1);
            return;
        default: break;
    }
    if (op == DLmove || op == DLdraw || op == DLmovep || op == DLdrawp) {
        if (count < 2) return list.skip(count);
        wxPoint to = at_;
        const bool pixels = op == DLmovep || op == DLdrawp;
        const bool ok = pixels ? (to = read_pixel_point(list), true) : read_unit_point(list, to);
        list.skip(count - 2);
        // A point that is not finite leaves the current point where it was, so the next draw
        // starts from the last good one.
        if (!ok) return;
        if (op == DLdraw || op == DLdrawp) dc.DrawLine(at_, to);
        at_ = to;
        return;
    }
    if (op == DLline || op == DLlinep) {
        if (count < 4) return list.skip(count);
        wxPoint a, b;
        bool ok = true;
        if (op == DLlinep) {
            a = read_pixel_point(list);
            b = read_pixel_point(list);
        } else {
            ok = read_unit_point(list, a);
            // The read stands before "&& ok" on purpose: the other way round, a bad first point
            // would leave the second point's two words unread and put the list out of step.
            ok = read_unit_point(list, b) && ok;
        }
        list.skip(count - 4);
        if (!ok) return;
        dc.DrawLine(a, b);
        // The end of the line becomes the current point, from which a following draw or text
        // starts.
        at_ = b;
        return;
    }
    switch (op) {
        case DLrect:
        case DLrectp:
        case DLrectfill:
        case DLrectfillp: {
            if (count < 4) return list.skip(count);
            const wxRect r = read_rect(list, op == DLrectp || op == DLrectfillp);
            list.skip(count - 4);
            // An outline leaves the transparent brush in the context, so each fill has to put
            // fill_ back, here and in poly.
            dc.SetBrush(op == DLrect || op == DLrectp ? outline_ : fill_);
            dc.DrawRectangle(r);
            return;
        }
        case DLpoly:
        case DLpolyp:
        case DLpolyfill:
        case DLpolyfillp:
            return poly(list, count, op == DLpolyp || op == DLpolyfillp, op == DLpolyfill || op == DLpolyfillp, dc);
        // These cases have no break or return; they rely on rt_trap not coming back.
        case DLflood: rt_trap("FLOOD NOT SUPPORTED");
        case DLgetimage: rt_trap("GETIMAGE NOT SUPPORTED");
        case DLputimage: rt_trap("PUTIMAGE NOT SUPPORTED");
        case DLprint: return text(list, count, dc);
        case DLclipwin:
        case DLclipwinp: {
            if (count < 4) return list.skip(count);
            const wxRect r = read_rect(list, op == DLclipwinp);
            list.skip(count - 4);
            dc.DestroyClippingRegion();
            // Both corners belong to the window: from 10 to 20 read_rect gives a width of 10, and
            // the added 1 makes the region cover pixels 10 to 20.
            dc.SetClippingRegion(r.x, r.y, r.width + 1, r.height + 1);
            return;
        }
        case DLunclip: dc.DestroyClippingRegion(); return list.skip(count);
        case DLtxfont:
            if (count < 1) return;
            font(list.get(), dc);
            return list.skip(count - 1);
        case DLtxcenter:
            if (count < 2) return list.skip(count);
            align_h_ = list.get_float();
            align_v_ = list.get_float();
            // An alignment stays in force for later text until the next such record, so a value
            // that is not finite is replaced before it can spoil their positions.
            if (!std::isfinite(align_h_)) align_h_ = 0;
            if (!std::isfinite(align_v_)) align_v_ = 0;
            return list.skip(count - 2);
        case DLtxcolor:
            if (count < 1) return;
            text_colour(list.get(), dc);
            return list.skip(count - 1);
        case DLsetplotmap: return plot_map(list, count);
        default:
            // The range test relies on the OpenGL ops being numbered in one run from DLglBegin to
            // DLglVertIndexedLines. Without opengl_ they are passed over.
            if (opengl_ && op >= DLglBegin && op <= DLglVertIndexedLines) return gl_record(list, op, count);
            return skip_record(list, op, count);   // not drawn here, or not an op
    }
}

// Indices run from 1 to the palette's length. Any other returns false with the colour untouched,
// and callers then keep the colour they had. A value of 0xFF8000 splits into 255, 128 and 0.
bool WPlayList::colour_of(int index, wxColour& colour) const {
    const Palette& palette = *map_.palette;
    if (index < 1 || index > palette.colours.length()) return false;
    const uint32_t rgb = palette_rgb24_of(palette, index);
    colour.Set((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    return true;
}

// The remembered width is the record's own, before scaling, so it can be compared directly with
// the next record's.
void WPlayList::set_pen_width(int width) {
    if (width != remembered_width_) pen_.SetWidth(replay_rules::scaled_pen_width(width, width_scale_));
    remembered_width_ = static_cast<int16_t>(width);
}

void WPlayList::set_pen_style(int style) {
    style_ = static_cast<int16_t>(style);
    if (style == 0) {
        pen_.SetStyle(wxPENSTYLE_SOLID);
        return;
    }
    pen_.SetWidth(1);
    pen_.SetStyle(toolkit_style(style));
}

bool WPlayList::pen_colour(int index) {
    wxColour colour;
    if (!colour_of(index, colour)) return false;
    pen_index_ = static_cast<int16_t>(index);
    pen_.SetColour(colour);
    return true;
}

bool WPlayList::brush_colour(int index) {
    wxColour colour;
    if (!colour_of(index, colour)) return false;
    brush_index_ = static_cast<int16_t>(index);
    fill_.SetColour(colour);
    return true;
}

// The combined record changes the pen and brush only where it brings a new value.
void WPlayList::colour6(uint32_t word, wxDC& dc) {
    const replay_rules::ColourWord c = replay_rules::colour_word(word);
    wxColour colour;
    // An index outside the palette drops the whole record, its width and style included.
    if (!colour_of(c.index, colour)) return;
    if (c.index != pen_index_) {
        pen_.SetColour(colour);
        pen_index_ = static_cast<int16_t>(c.index);
    }
    if (c.width != remembered_width_) {
        pen_.SetWidth(replay_rules::scaled_pen_width(c.width, width_scale_));
        remembered_width_ = static_cast<int16_t>(c.width);
    }
    if (c.style != style_) {
        pen_.SetStyle(toolkit_style(c.style));
        style_ = static_cast<int16_t>(c.style);
    }
    // Handed over even when nothing changed here, since width and style records alter pen_ without
    // telling the context. The brush below is set for a like reason: an outline may have left the
    // transparent one.
    dc.SetPen(pen_);
    if (c.index != brush_index_) {
        fill_.SetColour(colour);
        brush_index_ = static_cast<int16_t>(c.index);
    }
    dc.SetBrush(fill_);
}

void WPlayList::text_colour(uint32_t word, wxDC& dc) {
    wxColour colour;
    const int index = static_cast<int>(word & 0xFFFF);
    if (!colour_of(index, colour)) return;
    text_index_ = static_cast<int16_t>(index);
    dc.SetTextForeground(colour);
    dc.SetBackgroundMode((word & draw_list::kOpaqueTextBit) ? wxBRUSHSTYLE_SOLID : wxBRUSHSTYLE_TRANSPARENT);
}

// Unit y grows upwards and pixel y downwards, hence the subtraction. The offset is cut to whole
// pixels before the origin is applied: with oy 400, sy 200 and y 0.253, 50.6 becomes 50 and the
// result is 350, where cutting afterwards would give 349.
wxPoint WPlayList::unit_point(float x, float y) const {
    const double px = map_.ox + std::trunc(static_cast<double>(static_cast<float>(map_.sx) * x));
    const double py = map_.oy - std::trunc(static_cast<double>(static_cast<float>(map_.sy) * y));
    return wxPoint(replay_rules::device_coordinate(px), replay_rules::device_coordinate(py));
}

bool WPlayList::read_unit_point(DrawList& list, wxPoint& at) {
    const float x = list.get_float();
    const float y = list.get_float();
    // Tested only after both words are read, so a caller can count two words as used even on
    // failure. The output point is then left as it was.
    if (!finite(x, y)) return false;
    at = unit_point(x, y);
    return true;
}

wxPoint WPlayList::read_pixel_point(DrawList& list) {
    // The words are signed, so 0xFFFFFFFF is -1 and a point may lie left of or above the origin.
    const auto x = static_cast<int32_t>(list.get());
    const auto y = static_cast<int32_t>(list.get());
    return wxPoint(replay_rules::device_coordinate(x), replay_rules::device_coordinate(y));
}

// The four words are two corners: the unit form's first is the lower left.
wxRect WPlayList::read_rect(DrawList& list, bool pixels) {
    wxPoint a, b;
    if (pixels) {
        a = read_pixel_point(list);
        b = read_pixel_point(list);
        return wxRect(a.x, a.y, b.x - a.x, b.y - a.y);
    }
    // Initialisers in one declaration run from left to right, which fixes the order of the words;
    // as arguments of a single call their order would not be fixed.
    const float x0 = list.get_float(), y0 = list.get_float(), x1 = list.get_float(), y1 = list.get_float();
    // A rectangle is not dropped for a bad coordinate as a point is; that coordinate becomes 0.
    a = unit_point(std::isfinite(x0) ? x0 : 0, std::isfinite(y0) ? y0 : 0);
    b = unit_point(std::isfinite(x1) ? x1 : 0, std::isfinite(y1) ? y1 : 0);
    // The second corner is the upper one, so it gives the top. Corners at pixels (10, 90) and (60,
    // 20) give x 10, y 20, width 50 and height 70.
    return wxRect(a.x, b.y, b.x - a.x, a.y - b.y);
}

void WPlayList::poly(DrawList& list, uint32_t count, bool pixels, bool fill, wxDC& dc) {
    points_.clear();
    for (uint32_t i = 0; i + 1 < count; i += 2) {
        if (pixels) {
            points_.push_back(read_pixel_point(list));
            continue;
        }
        wxPoint p;
        // A vertex that is not finite is left out and its neighbours are joined directly.
        if (read_unit_point(list, p)) points_.push_back(p);
    }
    // An odd count leaves one word over: 7 words make three points, and the last word is read here
    // to stay in step.
    if (count % 2) list.get();
    if (points_.empty()) return;
    const int n = static_cast<int>(points_.size());
    if (!fill) {
        dc.DrawLines(n, points_.data());
        return;
    }
    dc.SetBrush(fill_);
    // By the odd-even rule, an area that the outline encloses twice stays unfilled.
    dc.DrawPolygon(n, points_.data(), 0, 0, wxODDEVEN_RULE);
}

void WPlayList::font(uint32_t word, wxDC& dc) {
    angle_ = draw_list::font_angle(word);
    rotated_ = angle_ != 0;
    cos_ = rotated_ ? static_cast<float>(std::cos(angle_ * kDegrees)) : 1;
    sin_ = rotated_ ? static_cast<float>(std::sin(angle_ * kDegrees)) : 0;
    // The height follows the clip rectangle's, so text grows with the plot. The map has to be
    // ready before a font record is handled.
    font_pixels_ = replay_rules::font_pixel_height(map_.clip.y1 - map_.clip.y0, draw_list::font_size(word));
    const int face = static_cast<int>(word >> kTextFaceShift);
    font_ = wxFont(kFontPoints, face_family(face), (word & kItalicBit) ? wxFONTSTYLE_ITALIC : wxFONTSTYLE_NORMAL,
                   (word & kBoldBit) ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL, false, "", wxFONTENCODING_DEFAULT);
    // This replaces the point size given to the constructor; a width of 0 leaves the character
    // width to the toolkit.
    font_.SetPixelSize(wxSize(0, font_pixels_));
    dc.SetFont(font_);
}

void WPlayList::text(DrawList& list, uint32_t count, wxDC& dc) {
    if (count == 0) return;
    list.get_text(text_, count);
    const wxString shown = wxString::FromUTF8(text_.c_str());
    wxCoord w = 0, h = 0;
    // The extent depends on the font now set in the context, so a font record has to come before
    // the text it is meant for. The corner is then worked out from the current point.
    dc.GetTextExtent(shown, &w, &h);
    const replay_rules::Spot corner =
        replay_rules::text_corner(at_.x, at_.y, w, h, align_h_, align_v_, cos_, sin_);
    if (rotated_) dc.DrawRotatedText(shown, corner.x, corner.y, angle_);
    else dc.DrawText(shown, corner.x, corner.y);
}

void WPlayList::plot_map(DrawList& list, uint32_t count) {
    if (count < 5) return list.skip(count);
    list.uflag = static_cast<uint16_t>(list.get() & 0xFFFF);
    // The map values are stored in the list, not drawn. With the flag word they make up the five
    // words checked above.
    for (float& value : list.plot_map) value = list.get_float();
    list.skip(count - 5);
}

// Takes the first box in the list and leaves the caller's bounds alone when there is none. The
// list is rewound at the end, and before the trap, so the next reader starts at the top.
void WPlayList::read_bound_box(DrawList& list, Bounds& box) {
    list.rewind();
    uint32_t count = 0;
    for (int op = list.get_header(count); op != DLend; op = list.get_header(count)) {
        if (op != DLglBoundBox) {
            list.skip(count);
            continue;
        }
        if (count != kBoundBoxWords) {
            list.rewind();
            rt_trap("Drawlist DLglBoundBox Inconsistency!");
        }
        double v[kBoundBoxWords];
        for (double& value : v) value = list.get_float();
        box.box.x0 = v[0], box.box.x1 = v[1];
        box.box.y0 = v[2], box.box.y1 = v[3];
        box.box.z0 = v[4], box.box.z1 = v[5];
        break;
    }
    list.rewind();
}

bool WPlayList::exportbitmap(const char* name, int kind, PageList& page, wxWindow* gl_window) {
    check_gui_thread("wplaylist::exportbitmap");
    const std::string path = replay_rules::bitmap_file_name(name ? name : "", kind);
    wxBitmap bitmap(width_, height_);
    bool saved = false;
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        // An OpenGL window gives its canvas's picture in place of the data list.
        try {
            if (gl_window) draw_gl_capture(dc, *gl_window);
            else replay(page.list(PageList::data_list), dc, true);
            // Each list is painted over the ones before it, and each replay starts from fresh
            // state. The loop relies on the lists from label_list to footer_list being numbered in
            // sequence.
            for (int n = PageList::label_list; n <= PageList::footer_list; ++n) replay(page.list(n), dc, true);
        } catch (const RTException& e) {
            log_message("Graphic export stopped: %s\n", e.what());
            // Leaves before any file is written, so a stopped replay gives no half-drawn picture.
            return false;
        }
        // The bitmap has to be released from the context before it is saved.
        dc.SelectObject(wxNullBitmap);
    }
    // A kind other than these two writes nothing and returns false.
    if (kind == replay_rules::kPng) saved = bitmap.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG);
    else if (kind == replay_rules::kJpeg) saved = bitmap.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_JPEG);
    return saved;
}
