// PlotStyle: the per-plot record of text face and sizes, pen widths, axis settings,
// fixed colours and palette choice that the drawing surface reads. A plot makes its
// style from its settings when it is drawn; a Drawing borrows one. Text sizes count text
// lines per list height, so 45 is smaller than 35. color_index turns level i of n levels
// into a colour index of the process palette.
#pragma once

#include <cstdint>

struct PlotStyle {
    static constexpr float kSize1 = 35;
    static constexpr float kSize2 = 45;
    static constexpr float kWidth1 = 2.5f;
    static constexpr float kWidth2 = 4;
    static constexpr int32_t kDefaultMode = 3;
    static constexpr int32_t kResetMode = 6;    // set_mode(6) runs reset
    static constexpr int32_t kAxisSteps = 5;
    // Palette kinds.
    static constexpr int32_t kColourScale = 0;
    static constexpr int32_t kGrayScale = 1;
    static constexpr int32_t kTwoGrays = 2;     // "BLACK" plots

    uint8_t spectral = 0;      // level 1 gets the scale's last colour, the top level its first
    int32_t x_count = kAxisSteps;
    int32_t x_minor = kAxisSteps;
    int32_t y_count = kAxisSteps;
    int32_t y_minor = kAxisSteps;
    int32_t x_label_flag = 0;  // x tick labels written upright
    int32_t y_label_flag = 1;  // y tick labels written across
    int32_t face = 0;          // text face of every font record
    float size1 = kSize1;
    float size2 = kSize2;
    float width1 = kWidth1;
    float width2 = kWidth2;
    int32_t weight = 0;        // 2 italic, 4 bold
    int32_t axis_colour = 0;
    int32_t fixed_colour2 = 0;
    int32_t curve_colour = 0;
    int32_t text_colour = 0;
    int32_t fixed_colour5 = 0;
    int32_t colour_count = 0;  // colours of the style's scale
    int32_t colour_count2 = 0; // always set with colour_count
    int32_t mode = kDefaultMode;   // tick mode of the axes
    int32_t palette_kind = kColourScale;

    // The defaults, face and weight cut to 8 bits, then set_palette(kind) and spectral.
    void init(int kind, int spectral_flag, int face_value, int weight_value);
    // Kinds 0 and 1: the counts of the colour or gray scale and the five colours black,
    // gray50, gray50, black, white. Any other kind: both counts 2, the colours kept.
    void set_palette(int kind);
    // Each argument below 1 takes its default (35, 45, 4, 2.5 in this order).
    void set_sizes(float new_size1, float new_size2, float new_width2, float new_width1);
    // 6 runs reset; any other mode is stored.
    void set_mode(int m);
    // Mode 3 and the axis defaults.
    void reset();
    void set_axes(int x_steps, int x_minor_ticks, int x_labels, int y_steps, int y_minor_ticks, int y_labels);
    void set_colours(int axis, int second, int curve, int text, int fifth);
    void set_font(int face_value, int weight_value);
    // The five colour fields and both counts.
    void copy_colours(const PlotStyle& from);
    void copy(const PlotStyle& from) { *this = from; }

    // The colour index of level i of n: the centre of level i's share of the scale, or
    // the scale's colours in turn when there are more levels than colours; white for a
    // level beyond the scale. A null style gives i itself.
    static int color_index(const PlotStyle* style, int i, int n);
};
