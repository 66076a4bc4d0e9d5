/*
 * Converts display-list values into numbers that can be drawn. Sizes and coordinates are limited
 * while still floating point, because casting an out-of-range or not-a-number value to int is
 * undefined. scaled_pen_width relies on device_coordinate for that.
 */
#include "WxW/rules/replay_rules.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace replay_rules {

namespace {
constexpr double kDeviceLimit = 4194304.0;   // 2^22
constexpr float kSmallestFont = 0.125f;
}  // namespace

PenStyle pen_style(int style) {
    switch (style) {
        case kLongDash: return kLongDash;
        case kShortDash: return kShortDash;
        case kDotDash: return kDotDash;
        default: return kSolid;
    }
}

float width_scale(int width, int height) { return static_cast<float>((std::max(width, height) + 0.499) / 1024); }

int scaled_pen_width(int width, float scale) {
    // Width 3 on a 2048-pixel page is 3 x 2.0005, so 6. A not-a-number product becomes 0 and then
    // 1.
    return std::max(1, device_coordinate(std::trunc(static_cast<double>(width) * scale)));
}

ColourWord colour_word(unsigned word) {
    ColourWord colour;
    colour.index = static_cast<int>(word & 0xFFFF);
    colour.style = static_cast<int>((word >> 16) & 0xFF);
    // Any nonzero style forces width 1, even one that pen_style would draw solid: 0x03020005 gives
    // index 5, style 2, width 1, but 0x03000005 gives width 3.
    colour.width = colour.style != 0 ? 1 : static_cast<int>(word >> 24);
    if (colour.width == 0) colour.width = 1;
    return colour;
}

int font_pixel_height(int viewport_height, float size) {
    // The negated test also catches not-a-number.
    if (!(size >= kSmallestFont)) size = kSmallestFont;
    double pixels = std::trunc(viewport_height / static_cast<double>(size) + 0.499);
    int height = static_cast<int>(std::clamp(pixels, 0.0, 65535.0));
    return height == 0 ? 1 : height;
}

Spot text_corner(int x, int y, int w, int h, float p, float q, float c, float s) {
    if (p == 0 && q == 0) return {x, y - h};
    // Each product is truncated separately. Level text (c 1, s 0) of 100 x 20 centred on (200,
    // 100) starts at (150, 90).
    return {x + static_cast<int>(s * (q * h - h)) - static_cast<int>(c * (p * w)),
            y + static_cast<int>(c * (q * h - h)) + static_cast<int>(s * (p * w))};
}

int device_coordinate(double value) {
    if (std::isnan(value)) return 0;
    return static_cast<int>(std::clamp(value, -kDeviceLimit, kDeviceLimit));
}

std::string bitmap_file_name(const std::string& name, int kind) {
    const std::string extension = kind == kJpeg ? ".jpg" : ".png";
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
    // "Plot.PNG" keeps its name as a PNG, and "a.png" becomes "a.png.jpg" as a JPEG.
    return lower.find(extension) == std::string::npos ? name + extension : name;
}

}  // namespace replay_rules
