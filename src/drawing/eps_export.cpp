// The Encapsulated PostScript page writer. Device points are written as (X, H - Y) on a
// page translated by a margin of 5 % of its width. PostScript has no current point
// after a stroke, a fill or a clip, so the writer keeps track of whether a path is open
// and starts one with M where a line or a text goes on from the list's current point.
// A clip is bracketed by gsave and grestore, so that DLunclip (or the next clip) can
// end it; the colour, width and font are written again afterwards.
#include <cmath>
#include <cstring>
#include <string>

#include "baselib/runtime/rt_exception.h"
#include "drawing/draw_list.h"
#include "drawing/page_list.h"
#include "drawing/palette.h"
#include "drawing/vector_export.h"

namespace {

constexpr double kMarginFraction = 0.05;
constexpr float kTextDrop = 0.8f;              // S drops a text by this much of its height per align_v
constexpr float kDefaultTextSize = 35;         // a text before any DLtxfont takes the first text size

// The body of S and the other procedures, written as they stand. S takes a vertical
// offset h, a horizontal fraction cx, the string and an angle: at the current point it
// rotates by the angle and shows the string moved left by cx times its width and down by h.
const char* const kPrologPlain[] = {
    "    currentpoint translate rotate\n",
    "    dup 4 1 roll\n",
    "    stringwidth pop\n",
    "    mul neg\n",
    "    exch neg\n",
    "    moveto\n",
    "    show\n",
    "    grestore } bind def\n",
    "/LS {lineto stroke} bind def\n",
    "/L {lineto} bind def\n",
    "/M {moveto} bind def\n",
    "/C {setrgbcolor} bind def\n",
    "/F {exch findfont exch scalefont setfont} bind def\n",
    "/N {newpath moveto} bind def\n",
    "/CF {closepath fill} bind def\n",
};

// The refusals of the device forms and the shapes no plot writes, by op.
const char* eps_refusal(int op) {
    switch (op) {
        case DLmovep: return "Illegal EPS movep";
        case DLdrawp: return "Illegal EPS drawp";
        case DLlinep: return "Illegal EPS linep";
        case DLrectp: return "Illegal EPS rectp";
        case DLrectfillp: return "Illegal EPS rectfillp";
        case DLellipse: return "Illegal EPS ellipse";
        case DLellipsep: return "Illegal EPS ellipsep";
        case DLellipsefill: return "Illegal EPS ellipsefill";
        case DLellipsefillp: return "Illegal EPS ellipsefillp";
        case DLarc: return "Illegal EPS arc";
        case DLarcp: return "Illegal EPS arcp";
        case DLarcfill: return "Illegal EPS arcfill";
        case DLarcfillp: return "Illegal EPS arcfillp";
        case DLpolyp: return "Illegal EPS polyp";
        case DLpolyfillp: return "Illegal EPS polyfillp";
        case DLflood: return "Illegal EPS flood";
        case DLgetimage: return "Illegal EPS getimage";
        case DLputimage: return "Illegal EPS putimage";
        case DLclipwinp: return "EMF clipwinp";
        default: return nullptr;
    }
}

// A PostScript string body: backslashes and parentheses escaped.
std::string postscript_text(const char* text) {
    std::string out;
    for (const char* c = text; *c; ++c) {
        if (*c == '\\' || *c == '(' || *c == ')') out += '\\';
        out += *c;
    }
    return out;
}

}  // namespace

void VectorExport::write_eps(const char* name, PageList& page) {
    std::string path = std::string(name ? name : "") + ".eps";
    if (!eps_header(path.c_str())) page_file_->raise("EPS file create failed!");
    vector_export::OpenFile guard{eps_file, page_file_};
    for (int n = PageList::data_list; n <= PageList::footer_list; ++n) eps_list(page.list(n));
    eps_end();
}

bool VectorExport::eps_header(const char* path) {
    if (!make_page_file(eps_file, path)) return false;
    int m = static_cast<int>(page_width * kMarginFraction);
    std::fprintf(eps_file, "%%!PS-Adobe-3.0 EPSF-3.0\n");
    std::fprintf(eps_file, "%%%%Creator: Calydor8\n");
    std::fprintf(eps_file, "%%%%Title: %s\n", path);
    std::fprintf(eps_file, "%%%%BoundingBox: %d %d %d %d\n", m, m, page_width + m, page_height + m);
    std::fprintf(eps_file, "%%%%EndComments\n");
    std::fprintf(eps_file, "%%%%BeginProlog\n");
    std::fprintf(eps_file, "/S {gsave       %% h cx (string) angle S %% prints rotated string\n");
    for (const char* line : kPrologPlain) std::fputs(line, eps_file);
    std::fprintf(eps_file, "%% to force outline: /CF {closepath gsave fill grestore stroke} bind def\n");
    std::fputs("/CS {closepath stroke} bind def\n", eps_file);
    std::fprintf(eps_file, "%%%%EndProlog\n");
    std::fprintf(eps_file, "%d %d translate\n", m, m);
    return true;
}

void VectorExport::eps_end() {
    std::fprintf(eps_file, "showpage\n%% END\n");
    finish_file(eps_file, "EPS file write failed!");
}

void VectorExport::eps_list(DrawList* list) {
    if (list && !list->is_empty()) eps_page(*list);
}

void VectorExport::eps_page(DrawList& list) {
    reset_list_state();
    map_list(list);
    std::fputs("gsave\n", eps_file);
    std::fprintf(eps_file, "%d setlinewidth\n", scaled_width(pen_base));
    pen_width = pen_base;
    list.rewind();
    for (;;) {
        uint32_t count = 0;
        int op = list.get_header(count);
        if (op == DLend || op > kLastLegalOp) break;
        eps_record(list, op, count);
    }
    stroke_if_pending();
    if (pen.clipped) std::fputs("grestore\n", eps_file);
    std::fputs("grestore\n", eps_file);
}

void VectorExport::eps_record(DrawList& list, int op, uint32_t count) {
    if (const char* refusal = eps_refusal(op)) rt_trap(refusal);
    uint32_t words = vector_export::record_words(op);
    if (words == vector_export::kVariableWords) {
        if (op == DLprint)
            eps_text(list, count);
        else
            eps_poly(list, op, count);
        return;
    }
    // A record of another op, or one too short for its op (a damaged file), is passed over.
    if (words == vector_export::kSkippedWords || count < words) {
        list.skip(count);
        return;
    }
    switch (op) {
        case DLpenwidthop: eps_width(static_cast<int16_t>(list.get() & 0xFFFF)); break;
        case DLcolorop6: {
            uint32_t word = list.get();
            pen_colour = brush_colour = static_cast<int16_t>(word & 0xFFFF);
            int width = static_cast<int>(word >> 24);
            eps_width(width == 0 ? 1 : width);
            break;
        }
        case DLpencolorop: pen_colour = static_cast<int16_t>(list.get() & 0xFFFF); break;
        case DLbrushcolorop: brush_colour = static_cast<int16_t>(list.get() & 0xFFFF); break;
        case DLcolorop: {
            uint32_t word = list.get();
            pen_colour = static_cast<int16_t>(word >> 16);
            brush_colour = static_cast<int16_t>(word & 0xFFFF);
            break;
        }
        case DLmove: eps_move(list); break;
        case DLdraw:
        case DLline: eps_segment(list, op); break;
        case DLrect:
        case DLrectfill: eps_rect(list, op); break;
        case DLclipwin: eps_clip(list); break;
        case DLunclip: eps_unclip(); break;
        case DLtxfont: eps_font(list.get()); break;
        case DLtxcenter: read_alignment(list); break;
        case DLtxcolor: read_text_colour(list.get()); break;
        case DLsetplotmap: read_plot_map(list); break;
        default: list.skip(words); break;   // DLpenstyleop: dashes are not exported
    }
    list.skip(count - words);
}

void VectorExport::eps_width(int width) {
    if (width == pen_width) return;
    stroke_if_pending();   // the width applies to the whole path when it is stroked
    std::fprintf(eps_file, "%d setlinewidth\n", scaled_width(width));
    pen_width = static_cast<int16_t>(width);
}

void VectorExport::eps_move(DrawList& list) {
    stroke_if_pending();
    SPoint p;
    pen.at_valid = read_point(list, p);
    if (!pen.at_valid) return;
    pen.at = p;
    eps_open_path_at_current();
}

void VectorExport::eps_point(const char* format, const LPoint& p) {
    std::fprintf(eps_file, format, p.x, page_height - p.y);
}

void VectorExport::eps_open_path_at_current() {
    LPoint d;
    map_point(d, pen.at);
    eps_point("%d %d M\n", d);
    pen.path_open = true;
}

void VectorExport::eps_segment(DrawList& list, int op) {
    SPoint a = pen.at, b;
    bool a_valid = pen.at_valid;
    if (op == DLline) {
        stroke_if_pending();
        a_valid = read_point(list, a);
    }
    bool b_valid = read_point(list, b);
    pen.at = b;
    pen.at_valid = b_valid;
    LPoint from, to;
    int moved = 0;
    if (!a_valid || !b_valid || !clip_to_window(a, b, from, to, moved)) return;
    set_colour(pen_colour);
    if (op == DLline) {
        std::fprintf(eps_file, "%d %d M %d %d LS\n", from.x, page_height - from.y, to.x, page_height - to.y);
        pen.path_open = false;
        return;
    }
    // A DLdraw is legal after a stroke, a fill or a clip, which leave no current point.
    if ((moved & clip_first_moved) || !pen.path_open) eps_point("%d %d M\n", from);
    eps_point("%d %d L\n", to);
    stroke_pending = 1;
    pen.path_open = true;
}

void VectorExport::eps_rect(DrawList& list, int op) {
    stroke_if_pending();
    SRect2 unit;
    list.get_rectf(unit);
    if (!std::isfinite(unit.x0) || !std::isfinite(unit.y0) || !std::isfinite(unit.x1) || !std::isfinite(unit.y1))
        return;
    LRect r;
    map_rect(r, unit);
    if (!clip_rect(r)) return;
    set_colour(op == DLrect ? pen_colour : brush_colour);
    int h = page_height;
    std::fprintf(eps_file, op == DLrect ? "%d %d N %d %d L %d %d L %d %d L CS\n" : "%d %d N %d %d L %d %d L %d %d L CF\n",
                 r.x0, h - r.y0, r.x1, h - r.y0, r.x1, h - r.y1, r.x0, h - r.y1);
    pen.path_open = false;
}

void VectorExport::eps_poly(DrawList& list, int op, uint32_t count) {
    stroke_if_pending();
    list.get_poly(unit_poly, count);
    if (!clip_poly(device_poly, unit_poly)) return;
    int n = device_poly.length();
    if (op == DLpoly) {
        set_colour(pen_colour);
        eps_point("%d %d M\n", device_poly[1]);
        for (int i = 2; i < n; ++i) eps_point("%d %d L\n", device_poly[i]);
        eps_point("%d %d LS\n", device_poly[n]);
    } else {
        set_colour(brush_colour);
        eps_point("%d %d N\n", device_poly[1]);
        for (int i = 2; i <= n; ++i) eps_point("%d %d L\n", device_poly[i]);
        std::fputs("CF\n", eps_file);
    }
    pen.path_open = false;
}

void VectorExport::eps_text(DrawList& list, uint32_t count) {
    if (count == 0) return;
    list.get_text(text, count);
    if (!pen.at_valid) return;
    if (!pen.font_set) eps_font(draw_list::pack_font(0, 0, 0, kDefaultTextSize));
    if (text_colour != last_colour) {
        stroke_if_pending();
        std::fprintf(eps_file, "%4.2f %4.2f %4.2f C\n", text_rgb[0], text_rgb[1], text_rgb[2]);
        last_colour = text_colour;
    }
    // S places the text at the current point, which a stroke or a fill has cleared.
    if (!pen.path_open) eps_open_path_at_current();
    int drop = vector_export::device_int(static_cast<float>(font_px) * align_v * kTextDrop);
    std::fprintf(eps_file, "%d %4.2f (%s) %d S\n", drop, align_h, postscript_text(text.c_str()).c_str(), font_angle);
}

void VectorExport::eps_font(uint32_t word) {
    read_font(word);
    std::fprintf(eps_file, font_face != 0 ? "/Times-Roman " : "/Helvetica ");
    std::fprintf(eps_file, "%d F\n", font_px);
}

void VectorExport::eps_clip(DrawList& list) {
    stroke_if_pending();
    SRect2 unit;
    list.get_rectf(unit);
    if (!std::isfinite(unit.x0) || !std::isfinite(unit.y0) || !std::isfinite(unit.x1) || !std::isfinite(unit.y1))
        return;
    if (pen.clipped) {
        std::fputs("grestore\n", eps_file);
        eps_restate();
    }
    // The saved state holds no path, so none comes back when the clip ends.
    if (pen.path_open) std::fputs("newpath\n", eps_file);
    std::fputs("gsave\n", eps_file);
    LRect r;
    map_rect(r, unit);
    int h = page_height;
    std::fprintf(eps_file, "%d %d N %d %d L %d %d L %d %d L closepath clip newpath\n", r.x0, h - r.y0, r.x1,
                 h - r.y0, r.x1, h - r.y1, r.x0, h - r.y1);
    pen.clipped = true;
    pen.path_open = false;
}

void VectorExport::eps_unclip() {
    stroke_if_pending();
    if (!pen.clipped) return;
    std::fputs("grestore\n", eps_file);
    pen.clipped = false;
    pen.path_open = false;
    eps_restate();
}

// After a grestore: what the list set inside the clip is in force again.
void VectorExport::eps_restate() {
    std::fprintf(eps_file, "%d setlinewidth\n", scaled_width(pen_width < 0 ? pen_base : pen_width));
    if (last_colour != -1) {
        uint32_t rgb = palette_rgb24_of(*palette, last_colour);
        std::fprintf(eps_file, "%4.2f %4.2f %4.2f C\n", (rgb >> 16 & 0xFF) / 255.0, (rgb >> 8 & 0xFF) / 255.0,
                     (rgb & 0xFF) / 255.0);
    }
    if (pen.font_set) {
        std::fprintf(eps_file, font_face != 0 ? "/Times-Roman " : "/Helvetica ");
        std::fprintf(eps_file, "%d F\n", font_px);
    }
}

void VectorExport::set_colour(int index) {
    if (index == last_colour) return;
    stroke_if_pending();   // a path is stroked in the colour in force when it is stroked
    // -1 (no colour chosen in this list) and indices the palette lacks are black.
    uint32_t rgb = palette_rgb24_of(*palette, index);
    std::fprintf(eps_file, "%4.2f %4.2f %4.2f C\n", (rgb >> 16 & 0xFF) / 255.0, (rgb >> 8 & 0xFF) / 255.0,
                 (rgb & 0xFF) / 255.0);
    last_colour = static_cast<int16_t>(index);
}

void VectorExport::stroke() {
    std::fputs("stroke\n", eps_file);
    stroke_pending = 0;
    pen.path_open = false;
}
