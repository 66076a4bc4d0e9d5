/*
 * Lays out plot panes in whole pixels and turns mouse pixels back into unit or plot coordinates.
 * pack fixes the pane size and pitches once, and cell derives each place from that Grid alone.
 * Nothing is kept between calls.
 */
#include "WxW/rules/pane_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace pane_grid {

// Each column count c gives r rows and a pane unit u (the pane is 4u x 3u); the score
// is the panes' total area in whole units, so a unit under 1 scores nothing.
Grid pack(int k, int width, int height) {
    Grid grid;
    if (k <= 0) return grid;
    float best = 0;
    float best_unit = 0;
    for (int c = 1; c <= k; ++c) {
        // k / c rounded up: 4 panes in 3 columns need 3 / 3 + 1 = 2 rows.
        const int r = (k - 1) / c + 1;
        // The 5.0f must stay equal to kGap, which the pitches below use. For 4 panes in 800 x 600,
        // two columns give uw 98.75 and uh 97, so u is 97 and each pane 388 x 291.
        const float uw = (static_cast<float>(width) / static_cast<float>(c) - 5.0f) * 0.25f;
        const float uh = (static_cast<float>(height) / static_cast<float>(r) - 5.0f - static_cast<float>(kTop)) / 3.0f;
        const float u = uw < uh ? uw : uh;
        // fabs leaves the sign of u on the score, so a negative unit can't win. Equal scores keep
        // the fewer columns.
        const float score = u * 12.0f * std::fabs(std::trunc(u)) * static_cast<float>(k);
        if (score > best) {
            best = score;
            best_unit = u;
            grid.columns = c;
            grid.rows = r;
        }
    }
    grid.pane_width = static_cast<int>(4.0f * best_unit);
    grid.pane_height = static_cast<int>(3.0f * best_unit);
    grid.column_pitch = grid.pane_width + kGap;
    grid.row_pitch = kTop + grid.pane_height + kGap;
    return grid;
}

bool cell(const Grid& grid, int j, Rect& place) {
    if (grid.columns <= 0) return false;
    place.x = kGap + (j % grid.columns) * grid.column_pitch;
    place.y = kGap + kTop + (j / grid.columns) * grid.row_pitch;
    place.width = grid.pane_width;
    place.height = grid.pane_height;
    return true;
}

Rect big_pane(int width, int height) {
    const int w0 = width - 2 * kGap;
    const int h0 = height - kTop;
    Rect place{kGap, kGap + kTop, w0, 3 * w0 / 4};
    // Cross products spare a rounded division: 1000 x 604 gives 2970 > 2400, so the height limits
    // and the pane is 800 x 600.
    if (3 * w0 > 4 * h0) {
        place.width = 4 * h0 / 3;
        place.height = h0;
    }
    return place;
}

std::vector<int> group_panes(const std::vector<int>& group, int pane_count) {
    std::vector<int> shown;
    // The floor of 0 keeps a negative count from becoming a huge size_t. With 3 panes, {2, 7, 1,
    // 3} gives {2, 1}; the fourth entry is not looked at.
    const size_t m = static_cast<size_t>(std::max(std::min<int>(pane_count, static_cast<int>(group.size())), 0));
    for (size_t i = 0; i < m; ++i)
        if (group[i] >= 1 && group[i] <= pane_count) shown.push_back(group[i]);
    return shown;
}

void unit_point(float& x, float& y, int px, int py, int w, int h, const Viewport& view, float scale, float ox,
                float oy) {
    const float fx = static_cast<float>(px) / static_cast<float>(w);
    const float fy = 1.0f - static_cast<float>(py) / static_cast<float>(h);
    x = (fx - view.x0) / (view.x1 - view.x0) * scale + ox;
    y = (fy - view.y0) / (view.y1 - view.y0) * scale + oy;
}

ReadOut read_out(int mx, int my, const float device[4], const float map[4], int flags) {
    ReadOut value;
    if (flags == 0) return value;
    const float u = (static_cast<float>(mx) - device[0]) / device[2];
    const float v = (device[1] - static_cast<float>(my)) / device[3];
    // The negated form also refuses not-a-number, such as 0 / 0 from an empty device rectangle.
    if (!(u >= 0 && u <= 1 && v >= 0 && v <= 1)) return value;
    value.shown = true;
    value.x = map[2] * u + map[0];
    value.y = map[3] * v + map[1];
    // The map of a logarithmic axis holds natural logarithms.
    if (flags & 1) value.x = std::exp(value.x);
    if (flags & 2) value.y = std::exp(value.y);
    return value;
}

std::string read_out_text(const ReadOut& value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g, %g", static_cast<double>(value.x), static_cast<double>(value.y));
    return text;
}

}  // namespace pane_grid
