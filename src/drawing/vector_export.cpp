// The device mapping of a list and the parts the EPS and SVG writers share.
#include "drawing/vector_export.h"

#include <algorithm>
#include <cmath>

#include "drawing/draw_list.h"
#include "drawing/palette.h"

namespace vector_export {

// Unit coordinates are limited to this magnitude before they are mapped, and device
// values to kDeviceLimit, so that no conversion to int leaves the int range.
constexpr float kUnitLimit = 1 << 20;
// The bound leaves room for sums. In map_list ox is the difference of two limited values, so at
// most 2^29 in magnitude, and map_point adds up to 2^28 more: 3 * 2^28 = 805306368 still fits a
// 32-bit int.
constexpr float kDeviceLimit = 1 << 28;

int device_int(float v) {
    // Only a NaN differs from itself. clamp would let it through, and converting it to int is
    // undefined.
    if (!(v == v)) return 0;
    return static_cast<int>(std::clamp(v, -kDeviceLimit, kDeviceLimit));
}

float unit_limited(float v) { return std::clamp(v, -kUnitLimit, kUnitLimit); }

bool finite(const SPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The counts have to agree with the readers below: read_alignment and read_point take two floats,
// read_plot_map one flag word ahead of its floats.
uint32_t record_words(int op) {
    switch (op) {
        case DLunclip: return 0;
        case DLpenwidthop:
        case DLpenstyleop:
        case DLpencolorop:
        case DLbrushcolorop:
        case DLcolorop:
        case DLcolorop6:
        case DLtxfont:
        case DLtxcolor: return 1;
        case DLmove:
        case DLdraw:
        case DLtxcenter: return 2;
        case DLline:
        case DLrect:
        case DLrectfill:
        case DLclipwin: return 4;
        case DLsetplotmap: return 5;
        case DLpoly:
        case DLpolyfill:
        case DLprint: return kVariableWords;
        default: return kSkippedWords;
    }
}

}  // namespace vector_export

using vector_export::device_int;

// The zero colours are not the state a list starts with, since reset_list_state replaces them by
// -1. The stream pointers are borrowed from page_file_, so clearing them closes nothing.
void VectorExport::init(int width, int height, int pen) {
    unit_poly.resize(0);
    device_poly.resize(0);
    page_width = width;
    page_height = height;
    pen_base = static_cast<uint8_t>(pen);
    pen_colour = text_colour = brush_colour = last_colour = 0;
    pen_width = pen_style = 0;
    font_face = font_angle = font_px = font_weight = rotated = 0;
    align_h = align_v = 0;
    cos_a = sin_a = 0;
    std::fill(std::begin(text_rgb), std::end(text_rgb), 0.0f);
    font_size = 0;
    palette = &process_palette();
    eps_file = nullptr;
    svg_file = nullptr;
    stroke_pending = 0;
}

void VectorExport::map_list(DrawList& list) {
    // Single precision throughout, each conversion truncating: on an 800 x 600 page the
    // data list's left edge 0.02f * 800 is 16 in float, 15 in double.
    float width = static_cast<float>(page_width);
    float height = static_cast<float>(page_height);
    const SRect2& v = list.viewport;
    const ZoomBox& z = list.zoom;
    int left = device_int(v.x0 * width);
    int bottom = device_int((1 - v.y0) * height);
    float dw = (v.x1 - v.x0) * width;
    float dh = (v.y1 - v.y0) * height;
    sx = device_int(dw * z.zoom);
    sy = device_int(dh * z.zoom);
    // ox, oy is where unit point (0, 0) falls, chosen so that the zoom corner lands on the lower
    // left of clip. On 800 x 600 with viewport 0.25 to 0.75, zoom 2 and zoom corner (0.25, 0.25),
    // left is 200, bottom 450, sx 800 and sy 600, which gives ox 0 and oy 600.
    ox = left - device_int(static_cast<float>(sx) * z.x0);
    oy = bottom + device_int(static_cast<float>(sy) * z.y0);
    // Built from the unzoomed dw and dh: zooming enlarges the picture, not the area it may cover.
    clip = LRect{left, bottom - device_int(dh), left + device_int(dw), bottom};
    window = SRect2{z.x0, z.y0, z.x0 + z.size, z.y0 + z.size};
    list.device_rect = DeviceRect{ox, oy, sx, sy};
}

// out is filled even when the point lies outside window, and the test uses the coordinates as
// given, before they are limited.
bool VectorExport::map_point(LPoint& out, const SPoint& unit) const {
    float u = vector_export::unit_limited(unit.x);
    float v = vector_export::unit_limited(unit.y);
    out.x = ox + device_int(static_cast<float>(sx) * u);
    out.y = oy - device_int(static_cast<float>(sy) * v);
    return window.contains(unit);
}

// Device y grows downward, so the upper unit edge y1 supplies the top. The corners are not sorted:
// unit needs x0 <= x1 and y0 <= y1 for an ordered result.
void VectorExport::map_rect(LRect& out, const SRect2& unit) const {
    LPoint low, high;
    map_point(low, SPoint{unit.x0, unit.y0});
    map_point(high, SPoint{unit.x1, unit.y1});
    out = LRect{low.x, high.y, high.x, low.y};
}

// rect is changed even when the result is false. A rectangle that only touches an edge of clip has
// no size left and counts as outside.
bool VectorExport::clip_rect(LRect& rect) const {
    rect.x0 = std::max(rect.x0, clip.x0);
    rect.y0 = std::max(rect.y0, clip.y0);
    rect.x1 = std::min(rect.x1, clip.x1);
    rect.y1 = std::min(rect.y1, clip.y1);
    return rect.x1 > rect.x0 && rect.y1 > rect.y0;
}

// The cut is made in unit coordinates, before map_point limits them, because limiting a distant
// end first would change the slope of the segment. from and to stay untouched on false.
bool VectorExport::clip_to_window(const SPoint& a, const SPoint& b, LPoint& from, LPoint& to, int& moved) const {
    SPoint p1, p2;
    moved = window.clip_segment(p1, p2, a, b);
    if (moved == clip_outside) return false;
    map_point(from, p1);
    map_point(to, p2);
    return true;
}

bool VectorExport::clip_poly(LPointVector& device, const SPointVector& unit) const {
    device.resize(0);
    // joined: the last point appended is this segment's start.
    bool joined = false;
    for (int i = 1; i < unit.length(); ++i) {
        LPoint from, to;
        int moved = 0;
        if (!vector_export::finite(unit[i]) || !vector_export::finite(unit[i + 1]) ||
            !clip_to_window(unit[i], unit[i + 1], from, to, moved)) {
            joined = false;
            continue;
        }
        // For points A inside, B outside, C inside, the first segment appends A and the exit, the
        // second the re-entry and C. A following inside point D adds only itself, as C is already
        // there.
        if ((moved & clip_first_moved) || !joined) device.push(from);
        device.push(to);
        joined = !(moved & clip_second_moved);
    }
    return device.length() > 0;
}

bool VectorExport::map_poly(LPointVector& device, const SPointVector& unit) const {
    device.resize(unit.length());
    for (int i = 1; i <= unit.length(); ++i) map_point(device[i], unit[i]);
    return device.length() > 0;
}

// The longer page side is measured against 1024, so width 3 on a 2048 page gives 6. On an 800 page
// width 1 scales to 0.78, which scaled_width raises to 1.
double VectorExport::pen_scale() const { return (std::max(page_width, page_height) + 0.499) / 1024; }

int VectorExport::scaled_width(int width) const { return std::max(1, static_cast<int>(width * pen_scale())); }

void VectorExport::reset_list_state() {
    // -1 differs from any real index, so the first colour of a list is not mistaken for the
    // current one. A first text colour of -1 does match, and the black set below already suits it.
    pen_colour = text_colour = brush_colour = last_colour = -1;
    pen_width = pen_style = -1;
    rotated = 0;
    align_h = align_v = 0;
    cos_a = 1;
    sin_a = 0;
    font_size = 0;
    stroke_pending = 0;
    std::fill(std::begin(text_rgb), std::end(text_rgb), 0.0f);
    pen = Pen{};
    pen.at_valid = true;   // the current point starts at (0, 0)
}

void VectorExport::read_font(uint32_t word) {
    font_size = std::max(draw_list::font_size(word), draw_list::kMinFontSize);
    font_angle = static_cast<uint16_t>(draw_list::font_angle(word));
    font_face = static_cast<uint16_t>(draw_list::font_face(word));
    font_weight = static_cast<uint16_t>(draw_list::font_weight(word));
    rotated = font_angle != 0;
    double radians = font_angle * 0.017453292;
    cos_a = rotated ? static_cast<float>(std::cos(radians)) : 1;
    sin_a = rotated ? static_cast<float>(std::sin(radians)) : 0;
    // At least one device unit: a text of no height has no scale in PostScript.
    float px = static_cast<float>(clip.y1 - clip.y0) / font_size + 0.499f;
    font_px = static_cast<uint16_t>(std::clamp(device_int(px), 1, 65535));
    pen.font_set = true;
}

void VectorExport::read_text_colour(uint32_t word) {
    // The low 16 bits are signed, so 0xFFFF reads as -1.
    auto colour = static_cast<int16_t>(word & 0xFFFF);
    if (colour == text_colour) return;
    text_colour = colour;
    uint32_t rgb = palette_rgb24_of(*palette, colour);
    text_rgb[0] = static_cast<float>(rgb >> 16 & 0xFF) / 255;
    text_rgb[1] = static_cast<float>(rgb >> 8 & 0xFF) / 255;
    text_rgb[2] = static_cast<float>(rgb & 0xFF) / 255;
    pen.text_rgb24 = rgb;
}

void VectorExport::read_alignment(DrawList& list) {
    align_h = list.get_float();
    align_v = list.get_float();
    // Checked only after both words are read, so that a bad value does not shift the reading
    // position.
    if (!std::isfinite(align_h)) align_h = 0;
    if (!std::isfinite(align_v)) align_v = 0;
}

void VectorExport::read_plot_map(DrawList& list) {
    list.uflag = static_cast<uint16_t>(list.get() & 0xFFFF);
    for (float& v : list.plot_map) v = list.get_float();
}

bool VectorExport::read_point(DrawList& list, SPoint& p) {
    p.x = list.get_float();
    p.y = list.get_float();
    return vector_export::finite(p);
}

bool VectorExport::make_page_file(FILE*& file, const char* path) {
    page_file_ = std::make_unique<OutputFile>(path ? path : "");
    if (!page_file_->create()) return false;
    file = page_file_->stream();
    return file != nullptr;
}

void VectorExport::finish_file(FILE*& file, const char* failure) {
    file = nullptr;
    // page_file_ is emptied before the commit, so a second call finds nothing to commit.
    std::unique_ptr<OutputFile> page = std::move(page_file_);
    if (page) page->commit_or_raise(failure);
}
