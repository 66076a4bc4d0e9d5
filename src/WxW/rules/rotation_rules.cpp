/*
 * Maps viewpoints, redraw modes and redraw kinds to what the rotation controls show or run, by
 * plain calculation without stored state.
 */
#include "WxW/rules/rotation_rules.h"

#include <cmath>

namespace rotation {

const char* const kBadSelectorText = "Bad Rotation Selector";
const char* const kBadSelectorTitle = "Message";

namespace {
constexpr double kPi = 3.141592653589793;
}

SliderAngles slider_angles(double zenith, double azimuth) {
    // One turn at most is added or taken away, so the azimuth must lie within three half turns of
    // zero: 248 degrees becomes -112.
    if (azimuth > kPi) azimuth -= 2 * kPi;
    if (azimuth < -kPi) azimuth += 2 * kPi;
    return {static_cast<int>(std::trunc(zenith / kRadiansPerDegree)),
            static_cast<int>(std::trunc(azimuth / kRadiansPerDegree))};
}

double radians(double degrees) { return degrees * kPi / 180; }

LiveButtons live_buttons(int live) {
    // The label names the mode a press switches to, not the current one.
    if (live) return {"switch to Static Redraw", false};
    return {"switch to Live Redraw", true};
}

Redraw redraw_for_kind(int kind) {
    switch (kind) {
        case 1: return Redraw::debug_views;
        case 2: return Redraw::status_mesh;
        case 3: return Redraw::debug_first;
        case 4: return Redraw::debug_second;
        case 5: return Redraw::plot;
        default: return Redraw::bad_selector;
    }
}

}  // namespace rotation
