/*
 * Fills the style record and turns contour levels into palette indices. init resets the whole
 * record before it applies its arguments, so other settings belong after it. set_palette stores
 * the number of colours of the chosen scale, and color_index spreads the levels over that count.
 */
#include "drawing/plot_style.h"

#include "drawing/palette.h"

namespace {

// Step times entry minus offset: entry 1 gives 16 - 8 = 8 and entry 2 gives 32 - 8 = 24.
constexpr int kTwoGrayStep = 16;   // kind 2 takes grays 8 and 24 of the gray scale
constexpr int kTwoGrayOffset = 8;

// Entry k of a scale; white for an entry the scale does not have (a count set by hand).
int scale_entry(const NVector& scale, int k, const Palette& palette) {
    return k >= 1 && k <= scale.length() ? scale[k] : palette.white;
}

}  // namespace

// The assignment discards earlier sizes, colours, mode and axis settings.
void PlotStyle::init(int kind, int spectral_flag, int face_value, int weight_value) {
    *this = PlotStyle{};
    face = face_value & 0xFF;
    weight = weight_value & 0xFF;
    set_palette(kind);
    spectral = static_cast<uint8_t>(spectral_flag);
}

void PlotStyle::set_palette(int kind) {
    palette_kind = kind;
    if (kind != kColourScale && kind != kGrayScale) {
        // Two matches the pair of grays that color_index can pick for kind 2.
        colour_count = colour_count2 = 2;
        return;
    }
    const Palette& palette = process_palette();
    colour_count = colour_count2 = kind == kColourScale ? palette.colour_scale.length() : palette.gray_scale.length();
    set_colours(palette.black, palette.gray50, palette.gray50, palette.black, palette.white);
}

// The pen widths come in the order width2, width1, the reverse of the sizes.
void PlotStyle::set_sizes(float new_size1, float new_size2, float new_width2, float new_width1) {
    size1 = new_size1 < 1 ? kSize1 : new_size1;
    size2 = new_size2 < 1 ? kSize2 : new_size2;
    width2 = new_width2 < 1 ? kWidth2 : new_width2;
    width1 = new_width1 < 1 ? kWidth1 : new_width1;
}

void PlotStyle::set_mode(int m) {
    if (m == kResetMode)
        reset();
    else
        mode = m;
}

void PlotStyle::reset() {
    mode = kDefaultMode;
    set_axes(kAxisSteps, kAxisSteps, 0, kAxisSteps, kAxisSteps, 1);
}

void PlotStyle::set_axes(int x_steps, int x_minor_ticks, int x_labels, int y_steps, int y_minor_ticks, int y_labels) {
    x_count = x_steps;
    x_minor = x_minor_ticks;
    x_label_flag = x_labels;
    y_count = y_steps;
    y_minor = y_minor_ticks;
    y_label_flag = y_labels;
}

void PlotStyle::set_colours(int axis, int second, int curve, int text, int fifth) {
    axis_colour = axis;
    fixed_colour2 = second;
    curve_colour = curve;
    text_colour = text;
    fixed_colour5 = fifth;
}

void PlotStyle::set_font(int face_value, int weight_value) {
    face = face_value & 0xFF;
    weight = weight_value & 0xFF;
}

void PlotStyle::copy_colours(const PlotStyle& from) {
    set_colours(from.axis_colour, from.fixed_colour2, from.curve_colour, from.text_colour, from.fixed_colour5);
    colour_count = from.colour_count;
    colour_count2 = from.colour_count2;
}

int PlotStyle::color_index(const PlotStyle* style, int i, int n) {
    if (!style) return i;
    const Palette& palette = process_palette();
    int d = style->colour_count;
    if (d < 1) return palette.white;
    int e;
    if (n != 0) {
        double x = static_cast<double>(d) / n;
        // With 127 colours and 10 levels x is 12.7, so level 1 gives 6 and level 10 gives 121.
        // With 2 colours and 5 levels x is 0.4, and the levels take 1, 2, 1, 2, 1.
        e = x < 1 ? (i - 1) % d + 1 : static_cast<int>(x * (i - 0.5) + 0.5);
    } else {
        // No level count: the middle of the scale, entry 63 of 127.
        e = d / 2;
    }
    if (e < 1 || e > d) return palette.white;
    switch (style->palette_kind) {
        // The spectral flag mirrors the entry: 6 of 127 becomes 122.
        case kColourScale: return scale_entry(palette.colour_scale, style->spectral ? d + 1 - e : e, palette);
        case kGrayScale: return scale_entry(palette.gray_scale, e, palette);
        case kTwoGrays: return scale_entry(palette.gray_scale, kTwoGrayStep * e - kTwoGrayOffset, palette);
        default: return palette.red;
    }
}
