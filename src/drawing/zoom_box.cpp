#include "drawing/zoom_box.h"

#include <algorithm>

namespace {

constexpr float kPanFraction = 0.1f;   // a pan step is this fraction of half the side

// One axis of zoom_out: the square of side 4h centred on p, then moved inside [0, 1].
void widen_axis(float& low, float& centre, float h, float p) {
    low = std::max(p - 2 * h, 0.0f);
    float high = std::min(low + 4 * h, 1.0f);
    low = high - 4 * h;
    centre = low + 2 * h;
}

// Moves low and centre together towards 0 by one step, not past 0.
void pan_towards_zero(float& low, float& centre) {
    float step = kPanFraction * (centre - low);
    float move = low > step ? step : low;
    low -= move;
    centre -= move;
}

// Moves low and centre together towards 1 by one step or the room left to the edge.
void pan_towards_one(float& low, float& centre) {
    float h = centre - low;
    float move = std::min(kPanFraction * h, 1 - (centre + h));
    low += move;
    centre += move;
}

}  // namespace

void ZoomBox::zoom_in(float px, float py) {
    zoom *= 2;
    size /= 2;
    cx = px;
    cy = py;
    x0 = px - size / 2;
    y0 = py - size / 2;
}

void ZoomBox::zoom_out(float px, float py) {
    if (zoom <= 1) return;
    float h = cx - x0;
    float k = cy - y0;
    zoom /= 2;
    size *= 2;
    widen_axis(x0, cx, h, px);
    widen_axis(y0, cy, k, py);
}

void ZoomBox::pan_left() { pan_towards_zero(x0, cx); }
void ZoomBox::pan_down() { pan_towards_zero(y0, cy); }
void ZoomBox::pan_right() { pan_towards_one(x0, cx); }
void ZoomBox::pan_up() { pan_towards_one(y0, cy); }
