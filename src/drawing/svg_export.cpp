// The SVG 1.1 page writer. Device points are used as they are (y downward). The file is
// declared UTF-8; text bytes of the lists are Latin-1, so bytes from 0x80 up and control
// bytes are written as character references, and the markup characters as entities.
// SVG output is not clipped to DLclipwin rectangles.
#include <algorithm>
#include <cmath>
#include <string>

#include "baselib/runtime/rt_exception.h"
#include "drawing/draw_list.h"
#include "drawing/page_list.h"
#include "drawing/palette.h"
#include "drawing/vector_export.h"

namespace {

constexpr float kDefaultTextSize = 35;   // a text before any DLtxfont takes the first text size

// Gives the message for an op that SVG output refuses, or null for one that svg_record may go on
// with.
const char* svg_refusal(int op) {
    switch (op) {
        case DLmovep: return "Illegal SVG movep";
        case DLdrawp: return "Illegal SVG drawp";
        case DLlinep: return "Illegal SVG linep";
        case DLrectp: return "Illegal SVG rectp";
        case DLrectfillp: return "Illegal SVG rectfillp";
        case DLellipse: return "Illegal SVG ellipse";
        case DLellipsep: return "Illegal SVG ellipsep";
        case DLellipsefill: return "Illegal SVG ellipsefill";
        case DLellipsefillp: return "Illegal SVG ellipsefillp";
        case DLarc: return "Illegal SVG arc";
        case DLarcp: return "Illegal SVG arcp";
        case DLarcfill: return "Illegal SVG arcfill";
        case DLarcfillp: return "Illegal SVG arcfillp";
        case DLpolyp: return "Illegal SVG polyp";
        case DLpolyfillp: return "Illegal SVG polyfillp";
        case DLflood: return "Illegal SVG flood";
        case DLgetimage: return "Illegal SVG getimage";
        case DLputimage: return "Illegal SVG putimage";
        case DLclipwinp: return "SVG clipwinp";
        default: return nullptr;
    }
}

// The font family of a face: 0 and 3 Arial, 1 and 4 Times, 2 Courier, others Arial.
const char* svg_family(int face) {
    switch (face) {
        case 1:
        case 4: return "Times";
        case 2: return "Courier";
        default: return "Arial";
    }
}

// Text content as XML: the markup characters as entities, Latin-1 bytes from 0x80 up
// and control bytes as character references. XML 1.0 has no character for the control
// bytes other than tab, line feed and carriage return: those become U+FFFD.
std::string xml_text(const char* text) {
    std::string out;
    // Room enough: the longest reference written here is of the form "&#xFF;", six characters and
    // the terminator.
    char reference[16];
    for (const char* c = text; *c; ++c) {
        // Plain char may be signed; without the cast a Latin-1 byte such as 0xE9 would be negative
        // and fail the range tests below.
        auto byte = static_cast<unsigned char>(*c);
        if (byte == '&') {
            out += "&amp;";
        } else if (byte == '<') {
            out += "&lt;";
        } else if (byte == '>') {
            out += "&gt;";
        } else if (byte >= 0x7F || byte == '\t' || byte == '\n' || byte == '\r') {
            // A Latin-1 byte equals its Unicode code point, so 0xE9 is written as "&#xE9;". This
            // branch must come before the control-byte test, which would otherwise replace tab,
            // line feed and carriage return.
            std::snprintf(reference, sizeof reference, "&#x%X;", byte);
            out += reference;
        } else if (byte < 0x20) {
            out += "&#xFFFD;";
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

}  // namespace

void VectorExport::write_svg(const char* name, PageList& page) {
    std::string path = std::string(name ? name : "") + ".svg";
    if (!svg_header(path.c_str())) page_file_->raise("SVG file create failed!");
    vector_export::OpenFile guard{svg_file, page_file_};
    // SVG paints later elements over earlier ones, so the list order is also the stacking order:
    // plot area, labels, header, footer.
    for (int n = PageList::data_list; n <= PageList::footer_list; ++n) svg_list(page.list(n));
    svg_end();
}

bool VectorExport::svg_header(const char* path) {
    if (!make_page_file(svg_file, path)) return false;
    std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", svg_file);
    std::fputs("<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\"\n", svg_file);
    std::fputs("  \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n", svg_file);
    std::fputs("\n", svg_file);
    std::fputs("<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\"\n", svg_file);
    std::fputs("     xmlns:xlink=\"http://www.w3.org/1999/xlink\"\n", svg_file);
    // No viewBox is written, so one device point is one SVG user unit and the mapped coordinates
    // go out unchanged.
    std::fprintf(svg_file, "     width=\"%d\" height=\"%d\">\n", page_width, page_height);
    return true;
}

void VectorExport::svg_end() {
    std::fputs("</svg>\n", svg_file);
    finish_file(svg_file, "SVG file write failed!");
}

// A released list comes in as null and is passed over like an empty one.
void VectorExport::svg_list(DrawList* list) {
    if (list && !list->is_empty()) svg_page(*list);
}

// Each list starts from its own state, so a colour, font or pen position does not carry over from
// the list before. The scaled width and pen_width are set together because svg_width compares with
// pen_width to decide whether to rescale.
void VectorExport::svg_page(DrawList& list) {
    reset_list_state();
    map_list(list);
    pen.stroke_width = scaled_width(pen_base);
    pen_width = pen_base;
    list.rewind();
    for (;;) {
        uint32_t count = 0;
        int op = list.get_header(count);
        // An op above the legal range ends the list as DLend does, since what follows it cannot be
        // interpreted.
        if (op == DLend || op > kLastLegalOp) break;
        svg_record(list, op, count);
    }
}

// Handles one record after its header has been read. Whatever the branch, the record's count words
// have to be consumed, or the next get_header would take data for a header.
void VectorExport::svg_record(DrawList& list, int op, uint32_t count) {
    if (const char* refusal = svg_refusal(op)) rt_trap(refusal);
    // Either the fixed number of words the op needs or one of two special values: variable length,
    // for text and polygons, and skipped.
    uint32_t words = vector_export::record_words(op);
    if (words == vector_export::kVariableWords) {
        if (op == DLprint)
            svg_text(list, count);
        else
            svg_poly(list, op, count);
        return;
    }
    // A record of another op, or one too short for its op (a damaged file), is passed over.
    if (words == vector_export::kSkippedWords || count < words) {
        list.skip(count);
        return;
    }
    switch (op) {
        case DLpenwidthop: svg_width(static_cast<int16_t>(list.get() & 0xFFFF)); break;
        case DLcolorop6: {
            uint32_t word = list.get();
            // The low half is one colour index for both pen and brush. Read as a signed 16-bit
            // number, 0xFFFF is -1, which the palette lookup turns into black.
            pen_colour = brush_colour = static_cast<int16_t>(word & 0xFFFF);
            pen.stroke_rgb = pen.fill_rgb = palette_rgb24_of(*palette, pen_colour);
            // The top byte is the pen width, with 0 taken as 1: the word 0x0300000E means colour
            // 14 and width 3.
            int width = static_cast<int>(word >> 24);
            svg_width(width == 0 ? 1 : width);
            break;
        }
        case DLpencolorop:
            pen_colour = static_cast<int16_t>(list.get() & 0xFFFF);
            pen.stroke_rgb = palette_rgb24_of(*palette, pen_colour);
            break;
        case DLbrushcolorop:
            brush_colour = static_cast<int16_t>(list.get() & 0xFFFF);
            pen.fill_rgb = palette_rgb24_of(*palette, brush_colour);
            break;
        case DLcolorop: {
            uint32_t word = list.get();
            // Here the halves differ: pen above, brush below. 0x00030008 gives a red outline and a
            // blue fill.
            pen_colour = static_cast<int16_t>(word >> 16);
            brush_colour = static_cast<int16_t>(word & 0xFFFF);
            pen.stroke_rgb = palette_rgb24_of(*palette, pen_colour);
            pen.fill_rgb = palette_rgb24_of(*palette, brush_colour);
            break;
        }
        case DLmove: {
            SPoint p;
            // A point that cannot be used leaves the position invalid, and draws and texts are
            // then left out until a record brings a valid one. The pen keeps the point as read,
            // for later clipping, while the text position is kept in device points.
            pen.at_valid = read_point(list, p);
            if (pen.at_valid) {
                pen.at = p;
                map_point(pen.text_at, p);
            }
            break;
        }
        case DLdraw:
        case DLline: svg_segment(list, op); break;
        case DLrect:
        case DLrectfill: svg_rect(list, op); break;
        case DLtxfont: read_font(list.get()); break;
        case DLtxcenter: read_alignment(list); break;
        case DLtxcolor: read_text_colour(list.get()); break;
        case DLsetplotmap: read_plot_map(list); break;
        default: list.skip(words); break;   // the style, and clips: SVG output is not clipped
    }
    // Passes over extra words of a record longer than its op needs. The check above ensures count
    // is at least words, so the unsigned difference cannot wrap.
    list.skip(count - words);
}

void VectorExport::svg_width(int width) {
    // Relies on pen.stroke_width already matching pen_width, so an unchanged width needs no new
    // scaling.
    if (width == pen_width) return;
    pen.stroke_width = scaled_width(width);
    pen_width = static_cast<int16_t>(width);
}

void VectorExport::svg_line(const LPoint& a, const LPoint& b) {
    std::fprintf(svg_file, "<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" ", a.x, a.y, b.x, b.y);
    std::fprintf(svg_file, "style=\"stroke:#%06x; ", pen.stroke_rgb);
    // A width of 1 is the SVG default and is left out.
    if (pen.stroke_width > 1) std::fprintf(svg_file, " stroke-width:%d; ", pen.stroke_width);
    std::fputs("\" />\n", svg_file);
}

// DLline brings both ends, DLdraw just the far one and starts at the pen. Both reads come before
// the early return, so the record is consumed even when nothing is drawn.
void VectorExport::svg_segment(DrawList& list, int op) {
    SPoint a = pen.at, b;
    bool a_valid = pen.at_valid;
    if (op == DLline) a_valid = read_point(list, a);
    bool b_valid = read_point(list, b);
    // The pen moves to the unclipped end, before clipping is tried, so a following DLdraw starts
    // from the true point even if this segment lies outside the window.
    pen.at = b;
    pen.at_valid = b_valid;
    LPoint from, to;
    int moved = 0;
    if (!a_valid || !b_valid || !clip_to_window(a, b, from, to, moved)) return;
    svg_line(from, to);
    // After a DLline a text is placed at the clipped end of the line; a DLdraw leaves the text
    // position where it was.
    if (op == DLline) pen.text_at = to;
}

void VectorExport::svg_rect(DrawList& list, int op) {
    SRect2 unit;
    list.get_rectf(unit);
    // Infinite or NaN corners are dropped before mapping, as they have no integer device point.
    // The record has already been read by then.
    if (!std::isfinite(unit.x0) || !std::isfinite(unit.y0) || !std::isfinite(unit.x1) || !std::isfinite(unit.y1))
        return;
    LRect r;
    map_rect(r, unit);
    // SVG refuses a negative size: a rectangle given from its upper corner is turned round.
    int left = std::min(r.x0, r.x1), top = std::min(r.y0, r.y1);
    // Corners x 200 and 50 give left 50 and width 150.
    int width = std::abs(r.x1 - r.x0), height = std::abs(r.y1 - r.y0);
    if (op == DLrect)
        std::fprintf(svg_file, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" stroke=\"#%06x\" fill=\"none\" />\n",
                     left, top, width, height, pen.stroke_rgb);
    else
        std::fprintf(svg_file, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" stroke=\"#%06x\" fill=\"#%06x\" />\n",
                     left, top, width, height, pen.stroke_rgb, pen.fill_rgb);
}

void VectorExport::svg_poly(DrawList& list, int op, uint32_t count) {
    list.get_poly(unit_poly, count);
    // When clipping leaves nothing to draw, no element is opened. The points were read first, so
    // the list stays in step.
    if (!clip_poly(device_poly, unit_poly)) return;
    if (op == DLpoly)
        std::fprintf(svg_file, "<polyline stroke=\"#%06x\" fill=\"none\" points=\"", pen.stroke_rgb);
    else
        std::fprintf(svg_file, "<polygon stroke=\"#%06x\" fill=\"#%06x\" points=\"", pen.stroke_rgb, pen.fill_rgb);
    // The blank and line break after a pair separate it from the next, which the points attribute
    // allows.
    for (const LPoint& p : device_poly) std::fprintf(svg_file, "%d,%d \n", p.x, p.y);
    std::fputs(op == DLpoly ? "\"  />\n" : "\" />\n", svg_file);
}

void VectorExport::svg_text(DrawList& list, uint32_t count) {
    if (count == 0) return;
    // The text is read before the position is checked, so that a text without a valid position is
    // still consumed.
    list.get_text(text, count);
    if (!pen.at_valid) return;
    if (!pen.font_set) read_font(draw_list::pack_font(0, 0, 0, kDefaultTextSize));
    int x = pen.text_at.x;
    int y = pen.text_at.y;
    // SVG places text by its baseline and y grows downward, so vertical alignment lowers it: at 20
    // px and 0.5, y 100 becomes 110.
    if (align_v > 0) y += vector_export::device_int(static_cast<float>(font_px) * align_v);
    std::fprintf(svg_file, "<text x=\"%d\" y=\"%d\" ", x, y);
    // The angle is negated because a positive SVG rotation turns clockwise on a page with y
    // downward. The centre is the anchor after the vertical shift.
    if (rotated) std::fprintf(svg_file, "transform=\"rotate(%d,%d,%d)\" ", -static_cast<int>(font_angle), x, y);
    std::fprintf(svg_file, "style=\"fill:#%06x; ", pen.text_rgb24);
    // Exact comparison works since 0.5 and 1 have exact float values. Any other alignment gets no
    // anchor and so the SVG default, start.
    if (align_h == 0.5f) std::fputs("text-anchor:middle; ", svg_file);
    if (align_h == 1) std::fputs("text-anchor:end; ", svg_file);
    std::fprintf(svg_file, "font-family:%s; ", svg_family(font_face));
    std::fprintf(svg_file, "font-size:%dpx; ", font_px);
    // The line break before the content does not show: SVG 1.1 removes newlines under its default
    // white-space handling.
    std::fputs("\">\n", svg_file);
    std::fprintf(svg_file, "%s</text>\n", xml_text(text.c_str()).c_str());
}
