// PlotView: where a 3D plot is seen from, as the descriptor gave it: VIEWPOINT (x, y,
// elevation) or VIEWANGLE (distance, azimuth, elevation), angles in degrees. A plot
// qualifier sets a plot's own view; SELECT sets the run's default view, which the
// plots without one of their own take.
#pragma once

#include <cstdint>

struct PlotView {
    enum Form : int32_t { run_default = 0, angles = 1, eye_in_plane = 3 };
    static constexpr double kDefaultDistance = 3;

    int32_t form = run_default;
    double eye_x = 0;
    double eye_y = 0;
    double distance = kDefaultDistance;
    double azimuth = 0;
    double elevation = 0;

    void set_eye(double x, double y, double elevation_degrees);
    void set_polar(double distance, double azimuth_degrees, double elevation_degrees);
};
