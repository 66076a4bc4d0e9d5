// The 2D debug drawings of the domain: its edges, the whole domain region by region,
// and one region framed by its box, into the current list of a drawing; and an edge
// walked in space for the 3D views. The domain review of the grid stage draws them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "drawing/drawing.h"
#include "drawing/palette.h"
#include "drawing/plot_style.h"
#include "geometry/domain/domain.h"
#include "geometry/domain/rk_trace.h"

namespace {

constexpr int kLabelSize = 70;             // text lines per list height of the edge marks
constexpr double kDrawSteps = 20.01;       // the 3D edge walk: 20 steps, ending just short of joint 2
constexpr double kArcTolerance = 0.03;     // of the smaller diameter
constexpr int kCubicPieces = 10;
constexpr float kCentred = 0.5f;

// The colours of the edge drawings: ordinary boundaries black, feature edges gray and
// periodic edges, when labelled, red.
int boundary_colour() { return process_palette().black; }
int feature_colour() { return process_palette().gray50; }
int highlight_colour() { return process_palette().red; }

DPoint2 plane(const DPoint3& p) { return DPoint2{p.x, p.y}; }

void mark_joint(Drawing& drawing, const Joint& joint) { drawing.print(plane(joint.pos), "O"); }

void draw_shape(Drawing& drawing, const Edge& e) {
    DPoint2 start = plane(e.joint1().pos);
    switch (e.shape) {
        case shape_line: drawing.line(start, plane(e.joint2().pos)); break;
        case shape_arc:
        case shape_erc: {
            double tolerance = kArcTolerance * 2 * std::min(e.arc.rx, e.arc.ry);
            drawing.arc_poly(start, e.arc.rx, e.arc.ry, e.arc.start, e.arc.sweep, tolerance, e.arc.tilt);
            break;
        }
        case shape_cubic: {
            DPoint2 from = start;
            for (int k = 1; k <= kCubicPieces; ++k) {
                DPoint2 to;
                e.point_at_length(to, e.length * k / kCubicPieces);
                drawing.line(from, to);
                from = to;
            }
            break;
        }
        case shape_implicit: {
            // The traced polyline itself: no evaluation is needed to draw it.
            if (!e.curve.tracer) break;
            const DPoint2Vector& points = e.curve.tracer->points;
            for (int k = 2; k <= points.length(); ++k) drawing.line(points[k - 1], points[k]);
            break;
        }
        default: break;   // vline and arc3 edges stand outside the plane
    }
}

// (u, v) turned by the angle about (cu, cv), in the sense that takes u towards v.
void turn(double& u, double& v, double cu, double cv, double angle) {
    double du = u - cu, dv = v - cv;
    double c = std::cos(angle), s = std::sin(angle);
    u = cu + du * c - dv * s;
    v = cv + du * s + dv * c;
}

// An arc3's point at arc length s: joint 1 turned about the arc's axis, in the plane
// normal to it, by s over the radius (at most the whole arc) in the sense of the sweep.
// The sense is that of the cylindrical systems' angle: from y towards z about the x
// axis, from x towards z about the y axis.
DPoint3 cylinder_arc_point(const Edge& e, double s) {
    const ArcRecord& a = e.arc;
    DPoint3 p = e.joint1().pos;
    double r = a.axis == 'z' ? a.rx : a.r3;
    if (r == 0) return p;
    double angle = std::min(e.length, s) / r;
    if (a.sweep < 0) angle = -angle;
    if (a.axis == 'x') turn(p.y, p.z, a.cy, a.cz, angle);
    else if (a.axis == 'y') turn(p.x, p.z, a.cx, a.cz, angle);
    else turn(p.x, p.y, a.cx, a.cy, angle);
    return p;
}

// The point at arc length s in space: a vline's z runs with s when its joints stand one
// above the other, an arc3 turns about its axis; the other shapes move the point's x
// and y to their plane point and leave its z.
void point_in_space(const Edge& e, double s, DPoint3& point) {
    if (e.shape == shape_arc3) {
        point = cylinder_arc_point(e, s);
        return;
    }
    if (e.shape == shape_vline) {
        const DPoint3& a = e.joint1().pos;
        const DPoint3& b = e.joint2().pos;
        point = a;
        if (a.x == b.x && a.y == b.y && e.length > 0) point.z = a.z + (b.z - a.z) * s / e.length;
        return;
    }
    DPoint2 p;
    e.point_at_length(p, s);
    point.x = p.x;
    point.y = p.y;
}

}  // namespace

void Edge::draw_edge(Drawing& drawing, int label) const {
    if (length == 0) return;
    double step = length / kDrawSteps;
    DPoint3 at = joint1().pos;
    point_in_space(*this, 0, at);
    for (double s = 0; s < length; s += step) {
        DPoint3 next = at;
        point_in_space(*this, s, next);
        drawing.line3d(at, next);
        at = next;
    }
    if (label <= 0) return;
    DPoint3 middle = joint1().pos;
    point_in_space(*this, length / 2, middle);
    char text[16];
    std::snprintf(text, sizeof text, "e%d", label);
    drawing.print3d(middle, text);
}

void Domain::show_edge(Drawing& drawing, int edge, int colour, bool labels) const {
    const Edge& e = edges[std::abs(edge)];
    if (!(e.flags & edge_alive)) return;
    int pen = e.flags & edge_feature ? feature_colour() : colour > 0 ? colour : boundary_colour();
    bool periodic = e.pmaster[0] != 0 || e.pmaster[1] != 0;
    if (labels && periodic) pen = highlight_colour();
    drawing.pencolor(pen);
    if (labels) {
        drawing.sized_font(kLabelSize, 0);
        drawing.txcenter(kCentred, kCentred);
        drawing.txcolor(pen, 0);
        mark_joint(drawing, e.joint1());
        mark_joint(drawing, e.joint2());
    }
    draw_shape(drawing, e);
    if (labels && periodic) {
        DPoint2 middle;
        e.point_at_length(middle, e.length / 2);
        drawing.print(middle, "P");
    }
}

void Domain::show_domain(Drawing& drawing, int colour, bool labels) const {
    int n = regions.count();
    for (int r = 1; r <= n; ++r) {
        int pen = colour < 0 ? PlotStyle::color_index(drawing.style, r, n) : colour;
        for (int l : regions[r].loops)
            for (int e : loops[std::abs(l)].edges) show_edge(drawing, e, pen, labels);
    }
}

// The axes of the frame come with the drawing's axes; until then the region's box is
// the window, stretched to the list's shape.
void Domain::show_region(Drawing& drawing, int region, bool labels) const {
    const DRect3& box = regions[region].box;
    drawing.set_window(DRect2{box.x0, box.y0, box.x1, box.y1}, true);
    int pen = PlotStyle::color_index(drawing.style, region, regions.count());
    for (int e = 1; e <= edges.count(); ++e)
        if (edges[e].leftregion == region || edges[e].rightregion == region) show_edge(drawing, e, pen, labels);
}
