// The composite shapes of the drawing surface: elliptic arcs as segments, arrows and
// the filled triangles of mesh and contour views.
#include <algorithm>
#include <cmath>

#include "drawing/drawing.h"

namespace {

constexpr double kMaxStepAngle = 0.17453;   // about 10 degrees: no arc segment turns more
constexpr double kMinArcSteps = 5;          // every arc has at least this many segments
constexpr double kMaxArcSteps = 1e6;        // keeps a vanishing tolerance from overflowing the count
// The arrow head: its strokes leave the tip at about 19.5 degrees to the shaft.
constexpr double kHeadAlong = 0.943;
constexpr double kHeadAcross = 0.333;

}  // namespace

void Drawing::arc_poly(const DPoint2& p, double ra, double rb, double start, double sweep, double tolerance,
                       double tilt) {
    if (sweep == 0) return;
    double r2 = std::min(ra * ra, rb * rb);
    if (!(r2 > 0)) return;
    double limit = std::min({kMaxStepAngle, std::fabs(sweep) / kMinArcSteps, tolerance / std::sqrt(r2)});
    if (!(limit > 0)) return;
    int n = static_cast<int>(std::min(std::fabs(sweep / limit), kMaxArcSteps));
    if (n == 0) return;
    double step = sweep / n;
    bool tilted = tilt != 0;
    double tilt_sin = tilted ? std::sin(tilt) : 0;
    double tilt_cos = tilted ? std::cos(tilt) : 1;
    // The sine and cosine of the middle of each step are advanced by rotations through
    // half a step, twice per step, rather than recomputed.
    double half_sin = std::sin(step / 2), half_cos = std::cos(step / 2);
    double s = std::sin(start + step / 2), c = std::cos(start + step / 2);
    auto rotate_half = [&] {
        double next_s = s * half_cos + c * half_sin;
        c = c * half_cos - s * half_sin;
        s = next_s;
    };
    DPoint2 from = p;
    for (int i = 0; i < n; ++i) {
        double dx = -ra * s * step, dy = rb * c * step;
        if (tilted) {
            double tx = dx * tilt_cos - dy * tilt_sin;
            dy = dx * tilt_sin + dy * tilt_cos;
            dx = tx;
        }
        DPoint2 to{from.x + dx, from.y + dy};
        line(from, to);
        from = to;
        rotate_half();
        rotate_half();
    }
}

void Drawing::arrow(const DPoint2& from, const DPoint2& to, double head) {
    SPoint a = map_point(from);
    SPoint b = map_point(to);
    list().line(a, b);
    double dx = (b.x - a.x) * head, dy = (b.y - a.y) * head;
    SPoint left{static_cast<float>(b.x - (kHeadAlong * dx - kHeadAcross * dy)),
                static_cast<float>(b.y - (kHeadAlong * dy + kHeadAcross * dx))};
    SPoint right{static_cast<float>(b.x - (kHeadAlong * dx + kHeadAcross * dy)),
                 static_cast<float>(b.y - (kHeadAlong * dy - kHeadAcross * dx))};
    list().line(b, left);
    list().line(b, right);
}

void Drawing::fill_triangle(const DPoint2& p1, const DPoint2& p2, const DPoint2& p3, int fill, int edge, int bits) {
    color(fill, fill);
    corner_path.resize(0);
    corner_path.push4(p1, p2, p3, p1);
    polyfill(corner_path);
    if (bits == 0) return;
    color(edge, fill);
    if (bits & 4) line(p2, p3);
    if (bits & 2) line(p3, p1);
    if (bits & 1) line(p1, p2);
}

void Drawing::fill_curved_triangle(const DPoint2 (&p)[6], int fill, int edge, int bits) {
    color(edge, fill);
    corner_path.resize(0);
    for (const DPoint2& q : p) corner_path.push(q);
    corner_path.push(p[0]);
    polyfill(corner_path);
    if (bits == 0) return;
    color(edge, fill);
    if (bits > 6) {
        poly(corner_path);
        return;
    }
    // The selected sides as one polyline: a point is kept when a side through it is.
    const int keep[7] = {3, 1, 5, 4, 6, 2, 3};
    corner_path.resize(0);
    for (int i = 0; i < 7; ++i)
        if (bits & keep[i]) corner_path.push(p[i % 6]);
    poly(corner_path);
}

void Drawing::fill_triangle9(const DPoint2 (&p)[9], int fill, int edge, int bits) {
    color(edge, fill);
    corner_path.resize(0);
    for (const DPoint2& q : p) corner_path.push(q);
    corner_path.push(p[0]);
    polyfill(corner_path);
    if (bits == 0) return;
    color(edge, fill);
    if (bits & 4) line(p[1], p[2]);
    if (bits & 2) line(p[2], p[0]);
    if (bits & 1) line(p[0], p[1]);
}
