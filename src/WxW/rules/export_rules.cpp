/*
 * Computes sizes, names and page positions for exports and printouts from plain integers and
 * strings. The one piece of shared state is the settings object behind export_settings; the slider
 * and format functions change whichever settings they are handed, and the rest return results
 * without side effects. An export width and pen travel as one packed integer and are split again
 * on the other side. For scripts, the screen resolution is settled first, because the printer's
 * fallback, the page in pixels and the scale all build on it.
 */
#include "WxW/rules/export_rules.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace export_rules {

// clang-format off
const std::array<FormatChoice, 4> kFormats = {{
    {"PNG", 1301, kPng, ".png"},
    {"JPG", 1302, kJpeg, ".jpg"},
    {"SVG", 1305, kSvg, ".svg"},
    {"EPS", 1303, kEps, ".eps"},
}};

const std::array<PenChoice, 5> kPens = {{
    {"Thin", 1307, 0},
    {"0.001", 1308, 1},
    {"0.002", 1309, 2},
    {"0.003", 1310, 3},
    {"0.004", 1311, 4},
}};
// clang-format on

namespace {

// Formats with a single conversion leave b unused, which printf-style functions permit. snprintf
// ends the text within the 64 bytes whatever the numbers are.
std::string formatted(const char* format, int a, int b = 0) {
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

constexpr int kPreviewOffset = 16;

// Millimetres to whole pixels at dpi dots per inch (truncated).
int pixels(int dpi, int millimetres) { return static_cast<int>(dpi * millimetres / 25.4); }

}  // namespace

// The static is built on the first call, and every caller gets a reference to that same object, so
// a change made through it is seen by the next export.
ExportSettings& export_settings() {
    static ExportSettings settings;
    return settings;
}

// Adding 3 before the integer division rounds up: width 65 gives 198 / 4 = 49, where plain
// truncation would give 48.
int four_three_height(int width) { return (3 * width + 3) / 4; }

int slider_position(const ExportSettings& settings) { return settings.width / kSliderStep; }

// Position 32 gives 2048 x 1536. Position 0 gives 0 x 0, a width that width_refusal turns down.
void move_slider(ExportSettings& settings, int value) {
    settings.width = kSliderStep * value;
    settings.height = four_three_height(settings.width);
}

void choose_format(ExportSettings& settings, int code) {
    for (const FormatChoice& format : kFormats)
        if (format.code == code) {
            settings.format = code;
            settings.extension = format.extension;
        }
}

std::string size_label(int width, int height, bool after_slider) {
    return formatted(after_slider ? "%4d x %d" : "%d x %d", width, height);
}

const char* width_refusal(int width) {
    return width < kSmallestExportWidth ? "Graphic export width must be at least 64 pixels." : nullptr;
}

int clamp_pen(int pen) { return std::clamp(pen, 0, kLargestPen); }

// Width 2048 with pen 3 packs to 524291, and the two functions below get 2048 and 3 back. The mask
// keeps 16 bits of width, so the largest result, 16777215, still fits a 32-bit int.
int pack_export_argument(int width, int pen) { return (width & 0xFFFF) * 256 + clamp_pen(pen); }
int unpacked_width(int argument) { return (argument >> 8) & 0xFFFF; }
int unpacked_pen(int argument) { return argument & 0xFF; }

Size export_size(int pane_width, int pane_height, int width) {
    if (pane_width <= 0 || pane_height <= 0) return {width, 3 * width / 4};
    // The product is formed in 64 bits before dividing, so a large pane times a large width does
    // not overflow. A pane of 800 x 600 at width 2048 gives height 1536.
    const long long height = static_cast<long long>(pane_height) * width / pane_width;
    return {width, static_cast<uint16_t>(height)};
}

std::string print_title(const std::string& job_name, int plot_number) {
    return (job_name.empty() ? std::string("NoName") : job_name) + formatted("_%02d", plot_number);
}

std::string frame_name(const std::string& base, int mode_number, int sequence_number) {
    if (mode_number > 0) return base + formatted("_%02d", mode_number);
    if (sequence_number > 0) return base + formatted("_%03d", sequence_number);
    return base;
}

std::string cut_extension(const std::string& name, const std::string& extension) {
    // A name no longer than the extension is returned whole, so ".png" does not become an empty
    // name. The comparison below is case-sensitive: "plot.PNG" keeps its ending when the extension
    // is ".png".
    if (extension.empty() || name.size() <= extension.size()) return name;
    const size_t kept = name.size() - extension.size();
    return name.compare(kept, std::string::npos, extension) == 0 ? name.substr(0, kept) : name;
}

// Each product is taken before its division, since 6 / 100 alone would be 0 in integers. A page of
// 1000 x 800 puts the data at (20, 48), the label at (680, 48) and the footer at y = 728.
PagePlacement pane_page(int width, int height) {
    PagePlacement page;
    page.data = {width / 50, 6 * height / 100, 0.64, 0.85};
    page.label = {68 * width / 100, 6 * height / 100, 0.32, 0.85};
    page.header = {0, 0, 1, 0.06};
    page.footer = {0, 91 * height / 100, 1, 0.09};
    return page;
}

Rect preview_rect(const Rect& notebook, int display_width, int display_height) {
    const int x = notebook.x + kPreviewOffset;
    const int y = notebook.y + kPreviewOffset;
    return {x, y, std::min(notebook.width, display_width - x), std::min(notebook.height, display_height - y)};
}

Resolution screen_resolution(Resolution reported) {
    return {reported.x != 0 ? reported.x : 96, reported.y != 0 ? reported.y : 96};
}

Resolution printer_resolution(Resolution reported, Resolution screen) {
    return {reported.x != 0 ? reported.x : screen.x, reported.y != 0 ? reported.y : screen.y};
}

Scale script_scale(Resolution screen, Resolution printer, int device_w, int device_h, int page_w, int page_h) {
    Scale scale;
    // A page without a size keeps the default scale of 1 and avoids a division by zero. With equal
    // device and page widths, a 600 dpi printer and a 96 dpi screen give 6.25.
    if (page_w > 0) scale.x = double(printer.x) * device_w / (double(screen.x) * page_w);
    if (page_h > 0) scale.y = double(printer.y) * device_h / (double(screen.y) * page_h);
    return scale;
}

ScriptPage script_page(Resolution screen, int paper_w_mm, int paper_h_mm, const Margins& margins) {
    ScriptPage result;
    result.page = {0, 0, pixels(screen.x, paper_w_mm), pixels(screen.y, paper_h_mm)};
    const int left = pixels(screen.x, margins.left);
    const int top = pixels(screen.y, margins.top);
    // Each margin is truncated to pixels separately. At 96 dpi, paper 210 mm wide is 793 pixels
    // and a 15 mm margin is 56, which leaves a print width of 681.
    result.print = {left, top, result.page.width - (left + pixels(screen.x, margins.right)),
                    result.page.height - (top + pixels(screen.y, margins.bottom))};
    return result;
}

}  // namespace export_rules
