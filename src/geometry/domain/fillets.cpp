// FILLET and BEVEL corners. The parse leaves each as an edge of no length from the
// corner joint to a copy of it, carrying the radius or the cut length; here the two
// joints move back along the corner's other edges and the edge becomes the arc tangent
// to both (FILLET) or the straight cut between them (BEVEL).
#include <algorithm>
#include <cmath>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"

namespace {

// A corner this close to straight or to folded back has no fillet.
constexpr double kStraightCosine = 1 - 1e-9;

// The edge of the joint's two that is not the fillet edge.
int other_edge(const Joint& joint, int fillet) {
    if (joint.edges[1] == fillet) return joint.edges[2];
    if (joint.edges[2] == fillet) return joint.edges[1];
    exec_error("fillet crash");
}

// The point at arc length t along the edge from the given end joint.
DPoint2 point_from(const Edge& e, int end, double t) {
    DPoint2 p;
    e.point_at_length(p, e.j1 == end ? t : e.length - t);
    return p;
}

// The cosine of the angle at the corner between the directions to p and q; 2 when
// either point is the corner itself.
double corner_cosine(const DPoint3& corner, const DPoint2& p, const DPoint2& q) {
    double px = p.x - corner.x, py = p.y - corner.y, qx = q.x - corner.x, qy = q.y - corner.y;
    double size = std::hypot(px, py) * std::hypot(qx, qy);
    return size > 0 ? (px * qx + py * qy) / size : 2;
}

// The curve of an edge whose end joint has moved back along it by t: a line between
// its joints, an arc or ellipse about its old centre, the rest of a cubic piece.
void shorten(Edge& e, int moved, double t) {
    switch (e.shape) {
        case shape_line:
            e.set_line();
            return;
        case shape_arc:
        case shape_erc: {
            ArcRecord a;
            int shape = a.centre_two(e.joint1().pos, e.joint2().pos, DPoint2{e.arc.cx, e.arc.cy}, e.arc.tilt, e.loc);
            if (a.degenerate) {
                // The moved joint lies on the old curve, whose radii still pass through both.
                a = e.arc;
                a.set_angles(e.joint1().pos, e.joint2().pos);
                shape = e.shape;
            }
            e.shape = shape;
            e.arc = a;
            e.length = shape == shape_arc ? std::fabs(a.rx * a.sweep) : std::fabs(e.ellipse_length(a.sweep));
            break;
        }
        case shape_cubic: {
            // The piece from s = t (or to s = L - t): the same cubic, its ends' points and
            // second derivatives taken where it is cut.
            CubicRecord& c = e.cubic;
            double span = c.span - t;
            double cut = e.j1 == moved ? t : span;
            DPoint2 at = c.point(cut);
            double u = cut * c.inverse_span;
            DPoint2 bend{(1 - u) * c.m0x + u * c.m1x, (1 - u) * c.m0y + u * c.m1y};
            if (e.j1 == moved)
                c.set(at, DPoint2{c.x1, c.y1}, bend, DPoint2{c.m1x, c.m1y}, span);
            else
                c.set(DPoint2{c.x0, c.y0}, at, DPoint2{c.m0x, c.m0y}, bend, span);
            e.length = span;
            break;
        }
        default:
            break;
    }
    e.bound_box();
}

// The circle of radius r through a and b whose centre lies farther from the corner:
// the other centre, mirrored in the chord, lies on the corner's side and makes an arc
// that bulges into the domain.
ArcRecord fillet_arc(const DPoint3& a, const DPoint3& b, const DPoint3& corner, double r, double fuzz,
                     const TextLoc& place) {
    ArcRecord left, right;
    left.radius_two(a, b, r, fuzz, place);
    right.radius_two(a, b, -r, fuzz, place);
    auto away = [&](const ArcRecord& c) { return std::hypot(c.cx - corner.x, c.cy - corner.y); };
    return away(left) >= away(right) ? left : right;
}

}  // namespace

void Domain::filletize() {
    TRACE_OWNED("Domain::filletize", owner);
    Edge::joinings(edges, joints);
    for (int f = 1; f <= edges.count(); ++f) {
        Edge& fillet = edges[f];
        if (!(fillet.flags & (edge_fillet | edge_bevel))) continue;
        Joint& a = joints[fillet.j1];
        Joint& b = joints[fillet.j2];
        // A corner replaced at the end of an earlier BOUNDARIES section has its joints
        // apart already.
        if (a.pos.x != b.pos.x || a.pos.y != b.pos.y) continue;
        if (a.edges.length() != 2 || b.edges.length() != 2)
            fillet.loc.parse_error("fillet joint is too complex or incomplete");
        Edge& g = edges[other_edge(a, f)];
        Edge& h = edges[other_edge(b, f)];
        const DPoint3 corner = a.pos;
        double r = fillet.arc.rx;
        // The corner's angle from the points at r along both edges; the tangent points
        // of a circle of radius r lie r / tan(angle / 2) from the corner, the ends of a
        // cut r long r / (2 sin(angle / 2)).
        double c = corner_cosine(corner, point_from(g, a.number, r), point_from(h, b.number, r));
        bool round = fillet.flags & edge_fillet;
        double t = 0;
        if (std::fabs(c) < kStraightCosine)
            t = round ? r * std::sqrt((1 + c) / (1 - c)) : r / (2 * std::sqrt((1 - c) / 2));
        if (!(t > 0 && t < g.length && t < h.length)) fillet.loc.parse_error("Fillet or Bevel does not fit the corner");
        DPoint2 pa = point_from(g, a.number, t), pb = point_from(h, b.number, t);
        a.pos = DPoint3{pa.x, pa.y, 0};
        b.pos = DPoint3{pb.x, pb.y, 0};
        shorten(g, a.number, t);
        shorten(h, b.number, t);
        if (round) {
            fillet.arc = fillet_arc(a.pos, b.pos, corner, r, bounds.fuzz, fillet.loc);
            fillet.shape = shape_arc;
            fillet.flags |= edge_curve;
            fillet.length = std::fabs(r * fillet.arc.sweep);
            fillet.bound_box();
        } else {
            fillet.set_line();
        }
        for (const Edge* e : {&fillet, &g, &h}) bounds.shortseg = std::min(bounds.shortseg, e->length);
    }
}
