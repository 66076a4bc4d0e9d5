// ViewPoint: where a 3D picture is seen from, either as angles and a distance or as an
// eye position. A picture aims the view at its scene box (aim), Drawing::set_view then
// places the eye and builds the projection from it (view_point.cpp holds both halves).
//
//     ViewPoint v;                          // the default: azimuth 247.5, zenith 60 degrees
//     v.set_eye(1, 2, 30);                  // eye over (1, 2), 30 degrees above the plane
//     d.set_box3d(box, 0, true, false, 0, 1.1);
//     d.set_window(d.frame, true);
//     d.set_view(v);                        // v is aimed at d.box and its eye placed
#pragma once

#include <cstdint>
#include <cstdio>

#include "baselib/numerics/points.h"

struct Bounds;

struct ViewPoint {
    static constexpr double kPi = 3.141592653589793;
    static constexpr double kDefaultDistance = 3;
    static constexpr double kDefaultZenith = kPi / 3;
    static constexpr double kDefaultAzimuth = 1.375 * kPi;   // 247.5 degrees
    // Modes: 0 unset, 1 angles and distance, 2 an explicit eye position, 3 an eye position
    // in the x-y plane with an elevation.
    enum Mode : int32_t { unset = 0, polar = 1, eye_point = 2, eye_in_plane = 3 };

    double distance = kDefaultDistance;   // in box diagonals (place_eye), in scaled box units (set_view)
    double zenith = kDefaultZenith;       // radians from +z
    double azimuth = kDefaultAzimuth;     // radians in the x-y plane from +x
    double eye_range = kDefaultDistance * 0.5;   // eye distance from the box centre in user units (aim)
    DPoint3 eye;
    int32_t mode = polar;

    // The defaults above, mode 1.
    void set_default() { *this = ViewPoint{}; }
    // Mode 1; the angles in degrees.
    void set_polar(double eye_distance, double zenith_degrees, double azimuth_degrees);
    void set_angles(double zenith_degrees, double azimuth_degrees);
    // Eye x and y, mode 3, zenith from the elevation above the x-y plane.
    void set_eye(double x, double y, double elevation_degrees);
    // The eye position, mode 2.
    void set_eye_point(double x, double y, double z);
    // Brings angles and distances in line with the mode (mode 1 afterwards), then places
    // the eye at eye_range from the box centre on the ray of the angles.
    void aim(const Bounds& box);
    // The eye at distance times the box diagonal (over x and y, and z with use_z) from
    // the centre along the angles.
    void place_eye(const Bounds& box, bool use_z);
    // "%s VIEWPOINT=(%g,%g,%g) ANGLE=(%g,%g,%g)\n".
    void print(FILE* file, const char* caption) const;
};
