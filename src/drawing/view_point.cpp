// ViewPoint and the 3D scene of a Drawing: the box a picture is drawn in, the view
// transform that projects it, and the box edges with their axis names and end values.
#include "drawing/view_point.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "baselib/numerics/bounds.h"
#include "baselib/runtime/bstring.h"
#include "baselib/runtime/rt_exception.h"
#include "drawing/drawing.h"
#include "drawing/plot_style.h"

namespace {

constexpr double kRadiansPerDegree = ViewPoint::kPi / 180;
constexpr double kAzimuthSteps = 128;      // a planar eye's azimuth snaps to pi/128
constexpr double kSnapBias = 0.49;
constexpr double kFlatZ = 1e-37;           // a z range at most this is flat
constexpr double kSlabShare = 0.001;       // half the slab of a flat z, of the larger plane range
constexpr double kAxisOffset = 0.05;       // of a box edge's distance from its reference corner
constexpr int kValueDigits = 6;
constexpr int kValueFontStep = 5;          // the values a little smaller than the second size

// The edges by their corners: bottom, verticals, top.
constexpr int kEdges[12][2] = {{1, 2}, {2, 3}, {3, 4}, {4, 1}, {1, 5}, {2, 6},
                               {3, 7}, {4, 8}, {5, 6}, {6, 7}, {7, 8}, {8, 5}};

// One box axis: the edge a to b, the reference corner c, flip, and whether the values go
// max first.
struct AxisRow {
    int a, b, c;
    bool flip;
    bool max_first;
};
// By the hidden corner 1 to 8: the x, y and z axes (z always max first).
constexpr AxisRow kAxes[9][3] = {
    {},
    {{4, 3, 8, true, false}, {3, 2, 7, false, true}, {8, 4, 7, true, true}},
    {{4, 3, 8, false, false}, {1, 4, 5, true, false}, {5, 1, 8, true, true}},
    {{2, 1, 6, true, true}, {1, 4, 5, false, false}, {6, 2, 5, true, true}},
    {{2, 1, 6, false, true}, {3, 2, 7, true, true}, {7, 3, 6, true, true}},
    {{1, 2, 4, false, false}, {4, 1, 3, true, true}, {8, 4, 7, true, true}},
    {{1, 2, 4, true, false}, {2, 3, 1, false, false}, {5, 1, 8, true, true}},
    {{3, 4, 2, false, true}, {2, 3, 1, true, false}, {6, 2, 5, true, true}},
    {{3, 4, 2, true, true}, {4, 1, 3, false, true}, {7, 3, 6, true, true}},
};

// Corners 1 to 4 run round the bottom and k + 4 lies above k. kEdges and kAxes depend on this
// numbering; element 0 is not set.
void box_corners(DPoint3 (&corners)[9], const DRect3& r) {
    corners[1] = {r.x0, r.y0, r.z0};
    corners[2] = {r.x1, r.y0, r.z0};
    corners[3] = {r.x1, r.y1, r.z0};
    corners[4] = {r.x0, r.y1, r.z0};
    for (int k = 1; k <= 4; ++k) corners[k + 4] = {corners[k].x, corners[k].y, r.z1};
}

DPoint3 along(const DPoint3& a, const DPoint3& b, double t) {
    return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
}

DPoint3 plus(const DPoint3& a, const DPoint3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

// The box's logarithmic axes: a flag stays only with a positive minimum.
void take_logs(double& lo, double& hi, uint8_t& flag, bool asked) {
    // Natural logarithms: 10 to 1000 becomes about 2.303 to 6.908. With a minimum of 0 or less the
    // bounds stay linear and the flag is cleared, even if logs were asked for.
    flag = asked && lo > 0;
    if (!flag) return;
    lo = std::log(lo);
    hi = std::log(hi);
}

}  // namespace

// ---- ViewPoint ----

void ViewPoint::set_polar(double eye_distance, double zenith_degrees, double azimuth_degrees) {
    distance = eye_distance;
    set_angles(zenith_degrees, azimuth_degrees);
}

// The arguments are degrees, the fields radians. eye keeps its old value until aim and place_eye
// derive it from the angles.
void ViewPoint::set_angles(double zenith_degrees, double azimuth_degrees) {
    mode = polar;
    zenith = zenith_degrees * kRadiansPerDegree;
    azimuth = azimuth_degrees * kRadiansPerDegree;
}

void ViewPoint::set_eye(double x, double y, double elevation_degrees) {
    eye.x = x;
    eye.y = y;
    mode = eye_in_plane;
    // Elevation counts up from the horizontal, zenith down from the z axis, so 30 degrees becomes
    // 60.
    zenith = kPi / 2 - elevation_degrees * kRadiansPerDegree;
}

void ViewPoint::set_eye_point(double x, double y, double z) {
    eye = {x, y, z};
    mode = eye_point;
}

// Reduces each way of giving the eye to angles and a distance, then leaves mode at polar. A later
// call for another box therefore keeps the direction, because eye is overwritten below and no
// longer holds the caller's point. The box needs a plane range above zero, since the eye_point
// case divides by its diagonal.
void ViewPoint::aim(const Bounds& box) {
    const DPoint3& c = box.ref;
    const double plane_diagonal = std::hypot(box.range.x, box.range.y);
    switch (mode) {
        case eye_point: {
            const DPoint3 d{eye.x - c.x, eye.y - c.y, eye.z - c.z};
            azimuth = std::atan2(d.y, d.x);
            // The range is never less than the plane diagonal, so distance is at least 1. It is
            // also never less than |d.z|, which keeps the acos argument within -1 to 1. For d =
            // (3, 4, 12) and diagonal 10 the range is 13, distance 1.3 and zenith about 22.6
            // degrees.
            eye_range = std::max(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), plane_diagonal);
            distance = eye_range / plane_diagonal;
            zenith = std::acos(d.z / eye_range);
            mode = polar;
            break;
        }
        case eye_in_plane:
            azimuth = std::atan2(eye.y - c.y, eye.x - c.x);
            // For a positive angle this rounds to the nearest step: atan2(1, 2) is 18.89 steps,
            // plus 0.49 is 19.38, cut to 19, or about 0.4663 radians.
            azimuth = std::trunc(azimuth * kAzimuthSteps / kPi + kSnapBias) * kPi / kAzimuthSteps;
            eye_range = std::hypot(eye.x - c.x, eye.y - c.y);
            // The point in the plane sets only the direction; how far the eye stands in the end
            // comes from this default through place_eye.
            distance = kDefaultDistance;
            mode = polar;
            break;
        case unset:
            mode = polar;
            eye_range = kDefaultDistance;
            distance = kDefaultDistance;
            azimuth = kDefaultAzimuth;
            zenith = kDefaultZenith;
            break;
        default: break;
    }
    eye = {c.x + std::cos(azimuth) * eye_range, c.y + std::sin(azimuth) * eye_range,
           c.z + std::cos(zenith) * eye_range};
}

// distance counts box diagonals. For ranges 3, 4 and 12 the diagonal is 5 without z and 13 with
// it, so distance 2 puts m at 10 or 26. In set_view this replaces the eye that aim computed.
void ViewPoint::place_eye(const Bounds& box, bool use_z) {
    const DPoint3& r = box.range;
    const double diagonal = std::sqrt(r.x * r.x + r.y * r.y + (use_z ? r.z * r.z : 0));
    const double m = distance * diagonal;
    // The horizontal offset is not scaled by the sine of the zenith.
    eye = {box.ref.x + std::cos(azimuth) * m, box.ref.y + std::sin(azimuth) * m, box.ref.z + std::cos(zenith) * m};
}

void ViewPoint::print(FILE* file, const char* caption) const {
    std::fprintf(file, "%s VIEWPOINT=(%g,%g,%g) ANGLE=(%g,%g,%g)\n", caption, eye.x, eye.y, eye.z, distance, zenith,
                 azimuth);
}

// ---- the scene box and the view ----

void Drawing::set_box3d(const Bounds& scene, int flags, bool equal, bool is_cubic, int ignored, double factor) {
    (void)ignored;
    box.copy(scene);
    take_logs(box.box.x0, box.box.x1, log3_x, flags & 1);
    take_logs(box.box.y0, box.box.y1, log3_y, flags & 2);
    take_logs(box.box.z0, box.box.z1, log3_z, flags & 4);
    // Has to follow the logarithms, because ref and range are read from here on and must describe
    // the converted bounds.
    box.update();
    label_offset = static_cast<float>(factor);
    const double g = factor / 2;
    const DPoint3& c = box.ref;
    const DPoint3& r = box.range;
    scale3 = r;
    // Written as a negated comparison so that a NaN range is stopped as well as a zero or negative
    // one.
    if (!(scale3.x > 0))
        rt_trap(format_text("BAD %s-Coordinate Range(%g,%g) in 3D Plot", "X", box.box.x0, box.box.x1).c_str());
    if (!(scale3.y > 0))
        rt_trap(format_text("BAD %s-Coordinate Range(%g,%g) in 3D Plot", "Y", box.box.y0, box.box.y1).c_str());
    DRect3 drawn{c.x - g * r.x, c.y - g * r.y, 0, c.x + g * r.x, c.y + g * r.y, 0};
    if (r.z <= kFlatZ) {
        // A flat z gets a thin slab so that the divisions by scale3.z here and in set_view stay
        // defined. Plane ranges 10 and 4 give h = 0.01 and scale3.z = 0.02.
        const double h = kSlabShare * std::max(r.x, r.y);
        drawn.z0 = c.z - h;
        drawn.z1 = c.z + h;
        scale3.z = 2 * h;
    } else {
        drawn.z0 = c.z - g * r.z;
        drawn.z1 = c.z + g * r.z;
    }
    // A shared scale makes sense only when both axes are logarithmic or both linear. The larger
    // range wins, so ranges 10 and 4 fill 1 and 0.4 of the scaled width.
    if (equal && log3_y == log3_x) scale3.x = scale3.y = std::max(scale3.x, scale3.y);
    cubic = is_cubic;
    if (cubic && log3_z == log3_x) {
        // Scales 10, 10, 4 and 4, 4, 10 both end as 10, 10, 10.
        if (scale3.x > scale3.z)
            scale3.z = scale3.x;
        else
            scale3.x = scale3.y = scale3.z;
    }
    box_corners(corners_view, drawn);
    // box3 and corners_axis keep the bounds without the factor, while corners_view holds the box
    // widened by it.
    box3 = box.box;
    box_corners(corners_axis, box3);
    // f is the scaled distance of the farthest corner from the centre, which no rotation about
    // that centre can exceed. With the scales equal to the ranges and factor 1.1, each offset is
    // 0.55, f about 0.953 and half about 1.048.
    double f = 0;
    for (int k = 1; k <= 8; ++k) {
        const DPoint3& p = corners_view[k];
        const double u = (p.x - c.x) / scale3.x, v = (p.y - c.y) / scale3.y, w = (p.z - c.z) / scale3.z;
        f = std::max(f, std::sqrt(u * u + v * v + w * w));
    }
    const double half = f * factor;
    data_range = frame = DRect2{-half, -half, half, half};
}

// Call it after set_box3d, which supplies box, scale3 and cubic. The viewpoint is changed too: aim
// settles its angles before place_eye and the turns below use them.
void Drawing::set_view(ViewPoint& viewpoint) {
    viewpoint.aim(box);
    viewpoint.place_eye(box, cubic != 0);
    // An eye level with the centre on the negative y side, azimuth -90 and zenith 90 degrees,
    // needs no turn at all: both angles come out 0.
    const double turn_z = viewpoint.azimuth + ViewPoint::kPi / 2;
    const double turn_x = viewpoint.zenith - ViewPoint::kPi / 2;
    view.identity();
    view.translate(box.ref.x, box.ref.y, box.ref.z);
    view.scale(1 / scale3.x, 1 / scale3.y, 1 / scale3.z);
    view.rotate_z_angle(turn_z);
    view.rotate_x_angle(turn_x);
    view.D() = viewpoint.distance;
    // Holds the same two turns without the shift, the scaling or the distance.
    rotation.identity();
    rotation.rotate_z_angle(turn_z);
    rotation.rotate_x_angle(turn_x);
}

// ---- the box with its axes ----

void Drawing::box_edge(int i, int j, int hidden) {
    // Three edges meet at each corner, so nine of the twelve are drawn. For hidden corner 1 the
    // edges 1-2, 4-1 and 1-5 drop out.
    if (i == hidden || j == hidden) return;
    line(corners_proj[i], corners_proj[j]);
}

void Drawing::draw_box3d_axes(const DRect3& values, const char* x_name, const char* y_name, const char* z_name,
                              bool no_values) {
    pencolor(style ? style->axis_colour : 0);
    int hidden = 1;
    double nearest = 0;
    for (int k = 1; k <= 8; ++k) {
        // The loop also fills corners_proj, which box_edge and box_axis read, so it must finish
        // before either runs. On equal depths the lower corner number stays.
        const double depth = view.apply(corners_proj[k], corners_view[k]);
        if (k == 1 || depth < nearest) hidden = k, nearest = depth;
    }
    for (const auto& edge : kEdges) box_edge(edge[0], edge[1], hidden);
    txcolor(style ? style->text_colour : 0, 0);
    const AxisRow* rows = kAxes[hidden];
    const double lows[3] = {values.x0, values.y0, values.z0};
    const double highs[3] = {values.x1, values.y1, values.z1};
    const char* names[3] = {x_name, y_name, z_name};
    for (int axis = 0; axis < 3; ++axis) {
        const AxisRow& row = rows[axis];
        // max_first follows from the direction of the edge. For hidden corner 1 the y axis runs
        // from corner 3 at y1 to corner 2 at y0, so the high value comes first; swapping a and b
        // in the table means changing the flag too.
        const double first = row.max_first ? highs[axis] : lows[axis];
        const double second = row.max_first ? lows[axis] : highs[axis];
        box_axis(row.a, row.b, row.c, row.flip, names[axis], first, second, no_values);
    }
}

void Drawing::box_axis(int a, int b, int c, bool flip, const char* name, double first, double second,
                       bool no_values) {
    const DPoint3& pa = corners_view[a];
    const DPoint3& pb = corners_view[b];
    const DPoint3& pc = corners_view[c];
    // c is a neighbour of a in the box, so this steps outward along their common edge by a
    // twentieth of its length.
    const DPoint3 offset{kAxisOffset * (pa.x - pc.x), kAxisOffset * (pa.y - pc.y), kAxisOffset * (pa.z - pc.z)};
    const DPoint2& qa = corners_proj[a];
    const DPoint2& qb = corners_proj[b];
    // Taken from the projected corners, so that the name runs along the edge as it appears on the
    // page; the cast drops the fraction of a degree.
    const double angle = std::atan2(qb.y - qa.y, qb.x - qa.x) / kRadiansPerDegree;
    text_font(static_cast<int>(angle));
    txcenter(0.5, 1);
    print3d(plus(along(pa, pb, 0.5), offset), name ? name : "");
    if (no_values) return;
    txfont(kValueFontStep + static_cast<int>(style ? style->size2 : PlotStyle::kSize2), style ? style->weight : 0, 0);
    // Moves the two values in from the ends of the widened edge: a factor of 1.1 gives positions
    // 0.05 and 0.95, a factor of 1 the ends themselves.
    const double j = (label_offset - 1) / 2;
    const double at[2] = {j, 1 - j};
    const double value[2] = {first, second};
    BString text;
    for (int k = 0; k < 2; ++k) {
        const DPoint3 tick = along(pa, pb, at[k]);
        const DPoint3 label = plus(tick, offset);
        format_number(text, kValueDigits, true, false, value[k]);
        txcenter(flip ? 1 : 0, 0.5);
        print3d(label, text.c_str());
        line3d(tick, label);
    }
}
