// The plot panel's arithmetic, kept free of the toolkit: the grid of 4:3 panes that
// fills the panel, the big pane of the exploded view, the panes a plot group shows,
// and the mapping of a pixel of a pane's data surface to unit and plot coordinates.
#pragma once

#include <string>
#include <vector>

namespace pane_grid {

constexpr int kGap = 5;   // margin at the left and top and between panes
constexpr int kTop = 4;   // extra space above each grid row

struct Grid {
    int columns = 0;
    int rows = 0;
    int pane_width = 0;
    int pane_height = 0;
    int column_pitch = 0;
    int row_pitch = 0;
};

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The column count whose k panes of aspect 4:3 cover the most of a W x H area. A
// panel too small for a pane of one pixel unit keeps no columns (columns 0).
Grid pack(int k, int width, int height);

// The place of the j-th displayed pane (j from 0); false when the grid has no columns.
bool cell(const Grid& grid, int j, Rect& place);

// The big pane: the largest 4:3 rectangle under the top margin of a W x H panel.
Rect big_pane(int width, int height);

// The panes a plot group shows, in group order: its first n entries (n the pane
// count), entries outside 1 to n left out.
std::vector<int> group_panes(const std::vector<int>& group, int pane_count);

// A pixel (px, py) of a w x h data surface in the unit square of a list with the unit
// viewport (vx0, vy0)-(vx1, vy1) and zoom (inverse scale s, offset ox, oy). Pixel y
// grows downward, unit y upward.
struct Viewport {
    float x0 = 0;
    float y0 = 0;
    float x1 = 1;
    float y1 = 1;
};
void unit_point(float& x, float& y, int px, int py, int w, int h, const Viewport& view, float scale, float ox,
                float oy);

// The coordinate read-out of a press at (mx, my): the data list's device rectangle
// (x, y, width, height; y the bottom edge in pixels), its plot map (x, y, width,
// height) and map flags (0: no map; bit 0 logarithmic x, bit 1 logarithmic y).
struct ReadOut {
    bool shown = false;
    float x = 0;
    float y = 0;
};
ReadOut read_out(int mx, int my, const float device[4], const float map[4], int flags);
// "x, y" as the read-out window prints it.
std::string read_out_text(const ReadOut& value);

}  // namespace pane_grid
