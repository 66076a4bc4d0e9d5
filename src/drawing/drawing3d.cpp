// The 3D primitives of Drawing: points projected through the view of set_view and
// mapped through the window, written as the 2D records of the current list.
#include <algorithm>
#include <cmath>

#include "baselib/numerics/bounds.h"
#include "baselib/runtime/bstring.h"
#include "drawing/drawing.h"
#include "drawing/palette.h"
#include "drawing/view_point.h"

namespace {

constexpr double kMaxStepAngle = 0.17453;   // about 10 degrees: no arc step turns more
constexpr double kMinArcSteps = 5;          // every arc has at least this many steps
constexpr double kTripodFactor = 1.1;       // the tripod's cube margin

// The steps of a horizontal elliptic arc: step(from, to) for each. The sine and cosine
// of each step's middle advance by two half-step turns.
template <typename Step>
void arc_steps(const DPoint2& start, double ra, double rb, double start_angle, double sweep, Step step) {
    if (ra == 0 || rb == 0 || sweep == 0) return;
    // Sweeps below 5 times 0.17453, about 0.87 rad, take a fifth of themselves as the limit: 0.5
    // rad gives a limit of 0.1 and 5 steps.
    const double limit = std::min(kMaxStepAngle, std::fabs(sweep) / kMinArcSteps);
    // The quotient is truncated. 0.17453 lies just under pi/18, so a full turn gives 36.0006 and
    // keeps 36 steps. A negative sweep still counts upwards here; its sign survives in angle and
    // reverses the direction.
    const int n = static_cast<int>(std::fabs(sweep / limit));
    if (n == 0) return;
    const double angle = sweep / n;
    const double half_sin = std::sin(angle / 2), half_cos = std::cos(angle / 2);
    double s = std::sin(start_angle + angle / 2), c = std::cos(start_angle + angle / 2);
    // Angle addition by half a step. The new cosine needs the old sine, so next_s holds the new
    // one until c is done.
    auto rotate_half = [&] {
        const double next_s = s * half_cos + c * half_sin;
        c = c * half_cos - s * half_sin;
        s = next_s;
    };
    DPoint2 from = start;
    for (int i = 0; i < n; ++i) {
        // The step follows the ellipse's tangent at its middle angle, so the centre is never
        // needed. Its length uses angle where the true chord has 2 sin(angle / 2), about 0.13%
        // more at 10 degrees.
        const DPoint2 to{from.x - ra * s * angle, from.y + rb * c * angle};
        step(from, to);
        from = to;
        // Two half turns carry s and c from the middle of this step to the middle of the next.
        rotate_half();
        rotate_half();
    }
}

// The value is not tested: zero gives minus infinity and a negative value NaN, so callers take
// logarithms of positive coordinates only.
double log_if(double v, bool take) { return take ? std::log(v) : v; }

}  // namespace

// The flags must match the axes on which set_box3d took logarithms, or the point lands off the
// scene. Flags 5 converts x and z and leaves y.
SPoint Drawing::project_log(const DPoint3& p, int flags) const {
    return project(DPoint3{log_if(p.x, flags & 1), log_if(p.y, flags & 2), log_if(p.z, flags & 4)});
}

// Only the two corners are projected; the record is an upright rectangle on the page, not the
// outline of a tilted 3D one.
void Drawing::rect3d(const DPoint3& a, const DPoint3& b) {
    const SPoint p = project(a), q = project(b);
    list().put_rectf(SRect2{p.x, p.y, q.x, q.y}, DLrect);
}

void Drawing::rectfill3d(const DPoint3& a, const DPoint3& b) {
    const SPoint p = project(a), q = project(b);
    list().put_rectf(SRect2{p.x, p.y, q.x, q.y}, DLrectfill);
}

// The vectors count from 1. A single point writes just the move.
void Drawing::poly3d(const DPoint3Vector& points) {
    const int n = points.length();
    if (n < 1) return;
    move3d(points[1]);
    for (int i = 2; i <= n; ++i) draw3d(points[i]);
}

void Drawing::poly3d_vectors(const DVector& x, const DVector& y, const DVector& z) {
    const int n = x.length();
    // x sets the count; surplus entries of y and z are ignored.
    if (n < 2 || y.length() < n || z.length() < n) return;
    move3d_xyz(x[1], y[1], z[1]);
    for (int i = 2; i <= n; ++i) draw3d_xyz(x[i], y[i], z[i]);
}

void Drawing::poly3d_at(const DPoint2Vector& points, double z) {
    const int n = points.length();
    if (n < 1) return;
    move3d_xyz(points[1].x, points[1].y, z);
    for (int i = 2; i <= n; ++i) draw3d_xyz(points[i].x, points[i].y, z);
}

void Drawing::poly3d_vectors_at(const DVector& x, const DVector& y, double z) {
    const int n = x.length();
    if (n < 2 || y.length() < n) return;
    move3d_xyz(x[1], y[1], z);
    for (int i = 2; i <= n; ++i) draw3d_xyz(x[i], y[i], z);
}

void Drawing::print3d_string(const DPoint3& p, const BString& text) {
    // Returning here also keeps print3d from moving the current point for an empty text.
    if (text.length() == 0) return;
    print3d(p, text.c_str());
}

void Drawing::center_texts(const char* text1, const char* text2) {
    txfont(7, 0, 0);
    txcenter(0.5, 0.5);
    txcolor(process_palette().gray90, 0);
    // Positions are fractions of the current window, so any window works: with y0 = 0 and h = 2
    // the texts sit at 1.2 and 0.8.
    const double x = window.x0 + 0.5 * window.w;
    print_xy(text1, x, window.y0 + 0.6 * window.h);
    print_xy(text2, x, window.y0 + 0.4 * window.h);
}

void Drawing::arc3d(const DPoint2& start, double z, double ra, double rb, double start_angle, double sweep) {
    // Repeats the test in arc_steps so that an empty arc does not leave a lone move in the list.
    if (ra == 0 || rb == 0 || sweep == 0) return;
    move3d_xyz(start.x, start.y, z);
    arc_steps(start, ra, rb, start_angle, sweep,
              [&](const DPoint2&, const DPoint2& to) { draw3d_xyz(to.x, to.y, z); });
}

void Drawing::arc3d_clipped(const DPoint2& start, const DRect2& clip, double z, double ra, double rb,
                            double start_angle, double sweep) {
    arc_steps(start, ra, rb, start_angle, sweep, [&](const DPoint2& from, const DPoint2& to) {
        DPoint2 a, b;
        // Result 4 leaves nothing to draw. The next step still starts from the unclipped end, so
        // the arc can leave the rectangle and enter it again.
        if (clip.clip_segment(a, b, from, to) == 4) return;
        line3d_at(a, b, z);
    });
}

// Replaces the drawing's own box, window and view, so a caller with another scene must set them
// again afterwards.
void Drawing::draw_axis_tripod(double distance, double zenith, double azimuth) {
    ViewPoint viewpoint;
    viewpoint.distance = distance;
    viewpoint.zenith = zenith;
    viewpoint.azimuth = azimuth;
    Bounds cube;
    cube.box = DRect3{0, 0, 0, 1, 1, 1};
    cube.update();
    cubic = 0;
    set_box3d(cube, 0, true, false, 0, kTripodFactor);
    // The frame comes from set_box3d, and the paths below need both this window and the view, so
    // all three calls precede the first point.
    set_window(frame, false);
    set_view(viewpoint);
    const Palette& palette = process_palette();
    auto path = [&](std::initializer_list<DPoint3> points) {
        bool first = true;
        for (const DPoint3& p : points) {
            if (first)
                move3d(p);
            else
                draw3d(p);
            first = false;
        }
    };
    pencolor(palette.gray75);
    // One pen path over the nine edges that do not touch the origin; the edge from (1,0,1) to
    // (1,1,1) is traced twice to reach the last upright. The arrows run along the other three.
    path({{0, 1, 1}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}, {0, 0, 1}, {1, 0, 1},
          {1, 1, 1}, {1, 1, 0}});
    pencolor(palette.black);
    // Outline of a flat arrow: shaft 0.05 wide, head from -0.05 to 0.1, tip on the shaft's middle
    // line at 0.025. The y arrow swaps x and y.
    path({{0, 0, 0}, {1, 0, 0}, {1, -0.05, 0}, {1.15, 0.025, 0}, {1, 0.1, 0}, {1, 0.05, 0}, {0.05, 0.05, 0}});
    path({{0, 0, 0}, {0, 1, 0}, {-0.05, 1, 0}, {0.025, 1.15, 0}, {0.1, 1, 0}, {0.05, 1, 0}, {0.05, 0.05, 0}});
    pencolor(palette.blue);
    // The head stands in the upright plane x = y, where an offset of 0.035 on both axes measures
    // 0.0495, close to the other shafts' 0.05.
    path({{0, 0, 0},
          {0, 0, 1},
          {-0.035, -0.035, 1},
          {0.018, 0.018, 1.15},
          {0.07, 0.07, 1},
          {0.035, 0.035, 1},
          {0, 0.035, 0.035}});
    pencolor(palette.red);
    const DPoint3 top{0.5, 0.5, 1};
    for (const DPoint3& corner : {DPoint3{0, 0, 0}, DPoint3{1, 0, 0}, DPoint3{1, 1, 0}, DPoint3{0, 1, 0}})
        line3d(top, corner);
}
