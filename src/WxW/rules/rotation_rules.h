// The rotation controls' arithmetic, apart from their windows: the slider positions
// of a viewpoint, the live/static redraw button, the redraw a pane runs for a new
// viewpoint, and the tripod's angles.
//
//     SliderAngles at = slider_angles(view.zenith, view.azimuth);   // 59, -112 by default
//     polar->SetValue(at.polar); azimuth->SetValue(at.azimuth);
#pragma once

namespace rotation {

// The sliders' ranges, in whole degrees.
constexpr int kPolarMin = 0;
constexpr int kPolarMax = 180;
constexpr int kAzimuthMin = -180;
constexpr int kAzimuthMax = 180;
// The distance of every turned view, in box diagonals.
constexpr double kViewDistance = 3;
// One degree in radians, as the viewpoint converts its angles.
constexpr double kRadiansPerDegree = 0.017453292519943295;

struct SliderAngles {
    int polar;
    int azimuth;
};

// The slider positions of a viewpoint's angles (radians): the azimuth brought into
// -pi..pi, both in degrees truncated toward zero (so 60 degrees, which comes back as
// 59.99999999999999, sits at 59).
SliderAngles slider_angles(double zenith, double azimuth);

// Degrees of a slider to radians of the tripod.
double radians(double degrees);

// The live button and the Redraw button for a redraw mode (1 live, 0 static).
struct LiveButtons {
    const char* label;
    bool redraw_enabled;
};
LiveButtons live_buttons(int live);

// What a pane redraws for a new viewpoint, by the redraw kind its drawing set.
enum class Redraw {
    debug_views,       // 1: the mesher's diagnostic views again
    status_mesh,       // 2: the run's status mesh
    debug_first,       // 3: the diagnostic view of the first mesh slot
    debug_second,      // 4: the diagnostic view of the second mesh slot
    plot,              // 5: the bound plot's own redraw
    bad_selector,      // anything else: "Bad Rotation Selector", nothing redrawn
};
Redraw redraw_for_kind(int kind);

extern const char* const kBadSelectorText;   // "Bad Rotation Selector"
extern const char* const kBadSelectorTitle;  // "Message"

}  // namespace rotation
