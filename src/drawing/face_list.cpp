/*
 * Paints a surface of straight and curved triangles without a depth buffer, by drawing the far
 * faces first and letting the near ones cover them. Points and faces are collected in parallel
 * lists numbered from 1, and compute_normals must run after the last face is added and before
 * draw, since projection and painting read its normals and curvature flags. Drawing then projects
 * the points, marks hidden faces, cuts curved faces at their silhouette, sorts by mean depth,
 * corrects that order pair by pair and paints it from its end to its start. The projected data
 * belong to one view and are rebuilt by each draw.
 */
#include "drawing/face_list.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <utility>

#include "baselib/numerics/segments.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/report_flags.h"
#include "drawing/drawing.h"
#include "drawing/palette.h"
#include "drawing/view_point.h"

namespace {

// Compared with squared lengths, hence the square of 0.01: on a chord of length 10 a side point
// may lie up to 0.1 from the middle before the side counts as curved.
constexpr double kCurvedShare = 0.0001;   // squared share of the chord a side point may stray: one hundredth
// Slightly below zero, so that a point on an edge still counts as inside in spite of rounding.
constexpr double kInside = -0.01;         // a located point inside a face: smallest coordinate above this
constexpr double kCrossingTolerance = 0.01;
constexpr int kNewtonSteps = 3;
constexpr double kFar = 1e37;

// One switch shared by all face lists, created on first use so that it does not depend on the
// order of static initialisation.
std::atomic<bool>& curved_switch() {
    static std::atomic<bool> on{true};
    return on;
}

DPoint3 minus(const DPoint3& a, const DPoint3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
DPoint3 cross(const DPoint3& a, const DPoint3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double dot(const DPoint3& a, const DPoint3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// A vector of length zero comes back as zero instead of being divided by its length, so a
// degenerate triangle gets a zero normal.
DPoint3 unit(const DPoint3& v) {
    const double n = std::sqrt(dot(v, v));
    return n > 0 ? DPoint3{v.x / n, v.y / n, v.z / n} : DPoint3{};
}
// 4 s - 3 a - b: the tangent of a quadratic edge at a.
DPoint3 tangent(const DPoint3& s, const DPoint3& a, const DPoint3& b) {
    return {4 * s.x - 3 * a.x - b.x, 4 * s.y - 3 * a.y - b.y, 4 * s.z - 3 * a.z - b.z};
}
// Twice the signed area of the triangle spanned by u and v; zero when they are parallel.
double cross2(const DPoint2& u, const DPoint2& v) { return u.x * v.y - u.y * v.x; }
DPoint3 lerp3(const DPoint3& a, const DPoint3& b, double t) {
    return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
}

// A quadratic edge from p through m (at t = 1/2) to q: p + a t + b t^2.
struct QuadraticEdge {
    // The coefficients make the curve meet all three points. In one coordinate, from 0 through 1.5
    // to 2, a is 4 and b is -2, so t = 1/2 gives 2 - 0.5 = 1.5 and t = 1 gives 2.
    DPoint2 p, a, b;
    QuadraticEdge(const DPoint2& from, const DPoint2& middle, const DPoint2& to)
        : p(from),
          a{4 * middle.x - 3 * from.x - to.x, 4 * middle.y - 3 * from.y - to.y},
          b{2 * to.x + 2 * from.x - 4 * middle.x, 2 * to.y + 2 * from.y - 4 * middle.y} {}
    DPoint2 at(double t) const { return {p.x + a.x * t + b.x * t * t, p.y + a.y * t + b.y * t * t}; }
    // The parameter whose tangent is parallel to d, kept within (0, 1]; undefined
    // when the edge is straight along d: then the given fallback.
    double parallel_to(const DPoint2& d, double fallback) const {
        // The tangent is a + 2 b t, and its cross product with d vanishes at t = -num / (2 den). A
        // root before the edge is replaced by its middle, one beyond it by its far end.
        const double num = cross2(d, a), den = cross2(d, b);
        if (num == 0 && den == 0) return fallback;
        const double t = -0.5 * num / den;
        if (t < 0) return 0.5;
        if (t >= 1) return 1;
        return t;
    }
};

uint32_t elapsed_ms(std::chrono::steady_clock::time_point start) {
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

}  // namespace

FaceList::FaceList() { box.clear_box(); }

bool FaceList::curved_faces() { return curved_switch().load(std::memory_order_relaxed); }
// The switch is read when normals are computed, so a change shows only after the next
// compute_normals.
void FaceList::set_curved_faces(bool on) { curved_switch().store(on); }

// Setting the length to 0 drops what these lists held, so this call belongs before the first add,
// not between adds.
void FaceList::reserve(int point_count, int face_count, int side_count) {
    points.resize(0, point_count);
    for (LVector& c : corners) c.resize(0, face_count);
    for (LVector& s : sides) s.resize(0, side_count);
    face_colour.resize(0, face_count);
    face_kind.resize(0, face_count);
    face_regions.resize(0);
    colour_set.resize(0);
}

// The box with its ranges and the axis names are left as they are; only points, faces and colours
// go.
void FaceList::clear() {
    points.resize(0);
    side_points.resize(0);
    for (LVector& c : corners) c.resize(0);
    for (LVector& s : sides) s.resize(0);
    face_colour.resize(0);
    face_kind.resize(0);
    face_regions.resize(0);
    colour_set.resize(0);
}

void FaceList::set_ranges(double x0, double y0, double z0, double x1, double y1, double z1) {
    box.box = DRect3{x0, y0, z0, x1, y1, z1};
}

void FaceList::set_axis_names(const char* x, const char* y, const char* z) {
    axis_names[0] = BString(x ? x : "");
    axis_names[1] = BString(y ? y : "");
    axis_names[2] = BString(z ? z : "");
}

// The returned number, counted from 1, is what the faces take as a corner; add_point2 numbers the
// side points separately.
int FaceList::add_point(const DPoint3& p) {
    box.add_point(p);
    return points.push(p);
}

int FaceList::add_point2(const DPoint3& p) {
    box.add_point(p);
    return side_points.push(p);
}

int FaceList::add_triangle(int a, int b, int c, int colour) {
    corners[0].push(a);
    corners[1].push(b);
    corners[2].push(c);
    // A straight face still gets an entry in each side list, so that one face number fits all the
    // lists; 0 stands for no side point.
    for (LVector& s : sides) s.push(0);
    face_kind.push(0);
    return face_colour.push(static_cast<uint16_t>(colour));
}

// Each side point lies opposite the corner of the same rank: d between b and c, e between c and a,
// f between a and b. Curvature, normals and outlines all rely on this pairing.
int FaceList::add_triangle6(int a, int b, int c, int d, int e, int f, int colour) {
    corners[0].push(a);
    corners[1].push(b);
    corners[2].push(c);
    sides[0].push(d);
    sides[1].push(e);
    sides[2].push(f);
    face_kind.push(1);
    return face_colour.push(static_cast<uint16_t>(colour));
}

// ---- normals ----

void FaceList::compute_normals() {
    const int n = face_count();
    side_curved.resize(side_points.length());
    side_curved.fill(0);
    BVector seen(side_points.length());
    seen.fill(0);
    for (DPoint3Vector& v : normals) v.resize(n);
    const bool curved_on = curved_faces();
    for (int f = 1; f <= n; ++f) {
        const DPoint3 c[3] = {points[corners[0][f]], points[corners[1][f]], points[corners[2][f]]};
        // The direction follows the order of the corners, so swapping two of them turns the normal
        // round and changes which faces are hidden.
        normals[0][f] = unit(cross(minus(c[1], c[0]), minus(c[2], c[0])));
        if (face_kind[f] == 0) continue;
        bool any_curved = false;
        for (int k = 0; k < 3; ++k) {
            const int s = sides[k][f];
            // Neighbouring faces share a side point, so its curvature is decided once, by the
            // first face that meets it. Both faces then draw the same edge and no gap opens
            // between them.
            if (!seen[s]) {
                seen[s] = 1;
                const DPoint3& a = c[(k + 1) % 3];
                const DPoint3& b = c[(k + 2) % 3];
                const DPoint3 off = minus(side_points[s], lerp3(a, b, 0.5));
                const DPoint3 chord = minus(a, b);
                side_curved[s] = curved_on && dot(off, off) > kCurvedShare * dot(chord, chord);
            }
            any_curved = any_curved || side_curved[s];
        }
        if (!any_curved) {
            // With three straight sides the face is handled as a flat triangle from here on. The
            // change is kept: switching curved faces on later does not bring its curves back.
            face_kind[f] = 0;
            continue;
        }
        const DPoint3 s[3] = {side_points[sides[0][f]], side_points[sides[1][f]], side_points[sides[2][f]]};
        // A curved face needs a normal at each corner, built from the tangents of the two edges
        // that meet there. The plane normal stored above is overwritten, and the products keep the
        // same turning sense.
        normals[0][f] = unit(cross(tangent(s[2], c[0], c[1]), tangent(s[1], c[0], c[2])));
        normals[1][f] = unit(cross(tangent(s[0], c[1], c[2]), tangent(s[2], c[1], c[0])));
        normals[2][f] = unit(cross(tangent(s[1], c[2], c[0]), tangent(s[0], c[2], c[1])));
    }
}

// ---- projection ----

void FaceList::project() {
    const int n = face_count();
    // Everything derived from the previous view is dropped first; a piece number of 0 means that
    // the face was not cut.
    pieces.resize(0);
    for (LVector& v : piece_corners) v.resize(0);
    for (LVector& v : piece_sides) v.resize(0);
    piece_points.resize(0);
    piece_sides_pts.resize(0);
    piece_of.resize(n);
    piece_of.fill(0);
    hidden.resize(n);
    hidden.fill(0);
    for (DVector& v : facing) {
        v.resize(n);
        v.fill(0);
    }
    proj_points.resize(points.length());
    depth.resize(points.length());
    // The view returns the depth along with the projected point. All points must be done before
    // the face loop, because cutting a face reads its projected corners and sides.
    for (int i = 1; i <= points.length(); ++i) depth[i] = view->apply(proj_points[i], points[i]);
    proj_sides.resize(side_points.length());
    for (int i = 1; i <= side_points.length(); ++i) view->apply(proj_sides[i], side_points[i]);
    for (int f = 1; f <= n; ++f) {
        if (face_kind[f] == 1) {
            int front = 0, back = 0, seen = 0;
            for (int k = 0; k < 3; ++k) {
                // Positive when the normal points along the line of sight, away from the eye, and
                // that counts as front here: eye at the origin, corner at (0, 0, 5) and normal (0,
                // 0, 1) give 1.
                const double t = dot(unit(minus(points[corners[k][f]], eye)), normals[k][f]);
                facing[k][f] = t;
                front += t > 0;
                back += t < 0;
                seen += t > kBackFacing;
            }
            // One corner above the limit is enough to keep a curved face, since part of it may
            // still be seen.
            hidden[f] = seen == 0;
            // Front and back corners in one face mean that the silhouette runs through it, so only
            // its front part gets an outline.
            if (front > 0 && back > 0) piece_of[f] = split_silhouette(f, front);
        } else {
            const DPoint3& a = points[corners[0][f]];
            const DPoint3& b = points[corners[1][f]];
            const DPoint3& c = points[corners[2][f]];
            const DPoint3 centroid{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3};
            const double t = dot(unit(minus(centroid, eye)), normals[0][f]);
            facing[0][f] = t;
            hidden[f] = t < kBackFacing;
        }
    }
}

// Corner 1 <- corner 2 <- corner 3 <- corner 1, with the side points, facing values and
// corner normals: the shape does not change.
void FaceList::rotate_corners(int f) {
    // Corner, side, facing and normal lists must turn together, or a side point would no longer
    // lie opposite its corner.
    auto turn = [f](auto& three) {
        auto first = three[0][f];
        three[0][f] = three[1][f];
        three[1][f] = three[2][f];
        three[2][f] = first;
    };
    turn(corners);
    turn(sides);
    turn(facing);
    turn(normals);
}

int FaceList::split_silhouette(int f, int front) {
    // The corner that faces differently from the other two is brought to place 3. With one front
    // corner, facing values 0.2, -0.3, -0.1 become -0.3, -0.1, 0.2 after one turn, and the loop
    // stops.
    for (int turns = 0; turns < kCornerCount; ++turns) {
        const double odd = facing[2][f];
        if (front == 1 ? !(odd < 0) : !(odd > 0)) break;
        rotate_corners(f);
    }
    // These are taken after the turns, because turning changes which points the face's corners and
    // sides name.
    const DPoint2& p1 = proj_points[corners[0][f]];
    const DPoint2& p2 = proj_points[corners[1][f]];
    const DPoint2& p3 = proj_points[corners[2][f]];
    const DPoint2& m1 = proj_sides[sides[0][f]];
    const DPoint2& m2 = proj_sides[sides[1][f]];
    const DPoint2& m3 = proj_sides[sides[2][f]];
    // The silhouette is approximated by a cut from Q1 on edge P3-P1 to Q2 on edge P3-P2, placed
    // where those edges run parallel to the chord P1-P2.
    const DPoint2 d{p2.x - p1.x, p2.y - p1.y};
    const QuadraticEdge e1(p3, m2, p1), e2(p3, m1, p2);
    // Straight along d the tangent is parallel everywhere: the far end of the edge
    // through M2, the middle of the edge through M1.
    const double t1 = e1.parallel_to(d, 1), t2 = e2.parallel_to(d, 0.5);
    const DPoint2 q1 = e1.at(t1), q2 = e2.at(t2);
    DPoint2 r;
    // R is the middle of the cut, taken on the surface and then projected, so the cut can bend. Q1
    // has coordinates (t1, 0, 1 - t1) and Q2 (0, t2, 1 - t2); for t1 = 1 and t2 = 0.5 their mean
    // is (0.5, 0.25, 0.25).
    view->apply(r, face_point(f, t1 / 2, t2 / 2, 1 - t1 / 2 - t2 / 2));
    const int piece = pieces.push(f);
    auto corner = [this](int k, const DPoint2& p) { piece_corners[k].push(piece_points.push(p)); };
    auto side = [this](int k, const DPoint2& p) { piece_sides[k].push(piece_sides_pts.push(p)); };
    // A single front corner leaves the three-cornered tip at P3. The fourth entries are still
    // pushed, as 0, to keep the lists in step and to tell paint_face that this piece is a
    // triangle.
    if (front == 1) {
        corner(0, q1), corner(1, q2), corner(2, p3), piece_corners[3].push(0);
        side(0, e2.at(t2 / 2)), side(1, e1.at(t1 / 2)), side(2, r), piece_sides[3].push(0);
    } else {
        // Two front corners leave the four-cornered part next to P1-P2. The halfway parameters
        // give points between cut and corner: t2 = 0.5 takes edge P3-P2 at 0.75.
        corner(0, p1), corner(1, p2), corner(2, q2), corner(3, q1);
        side(0, e2.at((1 + t2) / 2)), side(1, r), side(2, e1.at((1 + t1) / 2)), side(3, m3);
    }
    return piece;
}

DPoint3 FaceList::face_point(int f, double b1, double b2, double b3) const {
    const DPoint3& c1 = points[corners[0][f]];
    const DPoint3& c2 = points[corners[1][f]];
    const DPoint3& c3 = points[corners[2][f]];
    if (face_kind[f] == 0)
        return {b1 * c1.x + b2 * c2.x + b3 * c3.x, b1 * c1.y + b2 * c2.y + b3 * c3.y,
                b1 * c1.z + b2 * c2.z + b3 * c3.z};
    const DPoint3& s1 = side_points[sides[0][f]];
    const DPoint3& s2 = side_points[sides[1][f]];
    const DPoint3& s3 = side_points[sides[2][f]];
    // Quadratic weights that sum to 1 when the coordinates do. At (1, 0, 0) only w1 is 1, giving
    // corner 1; at (0, 0.5, 0.5) only v1 is 1, giving side point 1.
    const double w1 = (2 * b1 - 1) * b1, w2 = (2 * b2 - 1) * b2, w3 = (2 * b3 - 1) * b3;
    const double v1 = 4 * b2 * b3, v2 = 4 * b3 * b1, v3 = 4 * b1 * b2;
    return {w1 * c1.x + w2 * c2.x + w3 * c3.x + v1 * s1.x + v2 * s2.x + v3 * s3.x,
            w1 * c1.y + w2 * c2.y + w3 * c3.y + v1 * s1.y + v2 * s2.y + v3 * s3.y,
            w1 * c1.z + w2 * c2.z + w3 * c3.z + v1 * s1.z + v2 * s2.z + v3 * s3.z};
}

// Finds the face coordinates b of the screen point q and returns the smallest of them, which is
// negative when q lies outside. A face seen edge-on has no area and returns -1, so callers take it
// as a miss.
double FaceList::locate(const DPoint2& q, int f, DPoint3& b) const {
    const DPoint2& p1 = proj_points[corners[0][f]];
    const DPoint2& p2 = proj_points[corners[1][f]];
    const DPoint2& p3 = proj_points[corners[2][f]];
    const double area = cross2({p2.x - p1.x, p2.y - p1.y}, {p3.x - p1.x, p3.y - p1.y});
    if (area == 0) {
        b = {0, 0, 0};
        return -1;
    }
    b.x = cross2({p2.x - q.x, p2.y - q.y}, {p3.x - q.x, p3.y - q.y}) / area;
    b.y = cross2({p3.x - q.x, p3.y - q.y}, {p1.x - q.x, p1.y - q.y}) / area;
    b.z = 1 - b.x - b.y;
    if (face_kind[f] == 1) {
        const DPoint2& m1 = proj_sides[sides[0][f]];
        const DPoint2& m2 = proj_sides[sides[1][f]];
        const DPoint2& m3 = proj_sides[sides[2][f]];
        // The flat solution above is only a starting guess for a curved face; Newton steps move it
        // until the curved map lands near q. Their number is fixed and convergence is not tested.
        for (int step = 0; step < kNewtonSteps; ++step) {
            const double b1 = b.x, b2 = b.y, b3 = b.z;
            const double w1 = (2 * b1 - 1) * b1, w2 = (2 * b2 - 1) * b2, w3 = (2 * b3 - 1) * b3;
            const double v1 = 4 * b2 * b3, v2 = 4 * b3 * b1, v3 = 4 * b1 * b2;
            const double mx = w1 * p1.x + w2 * p2.x + w3 * p3.x + v1 * m1.x + v2 * m2.x + v3 * m3.x;
            const double my = w1 * p1.y + w2 * p2.y + w3 * p3.y + v1 * m1.y + v2 * m2.y + v3 * m3.y;
            // Rows: d map x / d b, d map y / d b, and -(b1 + b2 + b3).
            const double a[3][3] = {
                {4 * (b1 * p1.x + b2 * m3.x + b3 * m2.x) - p1.x, 4 * (b2 * p2.x + b1 * m3.x + b3 * m1.x) - p2.x,
                 4 * (b3 * p3.x + b1 * m2.x + b2 * m1.x) - p3.x},
                {4 * (b1 * p1.y + b2 * m3.y + b3 * m2.y) - p1.y, 4 * (b2 * p2.y + b1 * m3.y + b3 * m1.y) - p2.y,
                 4 * (b3 * p3.y + b1 * m2.y + b2 * m1.y) - p3.y},
                {-1, -1, -1}};
            // What is still missing in x, in y and in the sum of the coordinates. The last row
            // pulls the sum back to 1: a sum of 1.1 asks for changes adding up to -0.1.
            const double r[3] = {q.x - mx, q.y - my, b1 + b2 + b3 - 1};
            auto det = [](const double (&m)[3][3]) {
                return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
            };
            const double whole = det(a);
            // Without a unique solution the last estimate stands.
            if (whole == 0) break;
            double delta[3];
            // Cramer's rule: the unknown k is the determinant with column k replaced by r, divided
            // by the whole one.
            for (int k = 0; k < 3; ++k) {
                double column[3][3];
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j) column[i][j] = j == k ? r[i] : a[i][j];
                delta[k] = det(column) / whole;
            }
            b = {b1 + delta[0], b2 + delta[1], b3 + delta[2]};
        }
    }
    return std::min({b.x, b.y, b.z});
}

// ---- the painter's order ----

bool FaceList::draws_after(int a, int b) const {
    const DRect2& ra = face_box[a];
    const DRect2& rb = face_box[b];
    // Faces whose boxes do not touch cannot cover each other, so either order will do and the
    // costly tests are skipped.
    if (ra.x0 > rb.x1 || rb.x0 > ra.x1 || ra.y0 > rb.y1 || rb.y0 > ra.y1) return true;
    auto is_corner_of = [this](int point, int f) {
        return corners[0][f] == point || corners[1][f] == point || corners[2][f] == point;
    };
    auto depth_at = [this](int f, const DPoint3& bary) {
        DPoint2 seen;
        return view->apply(seen, face_point(f, bary.x, bary.y, bary.z));
    };
    DPoint3 bary;
    for (int k = 0; k < 3; ++k) {
        const int v = corners[k][b];
        // At the spot where a corner of b falls inside a, the two depths are compared: b at 12
        // behind a at 10 means that a is painted later. Shared corners are left out, as both faces
        // have the same depth there.
        if (!is_corner_of(v, a) && locate(proj_points[v], a, bary) > kInside) return depth[v] > depth_at(a, bary);
    }
    for (int k = 0; k < 3; ++k) {
        const int v = corners[k][a];
        if (!is_corner_of(v, b) && locate(proj_points[v], b, bary) > kInside) return depth_at(b, bary) > depth[v];
    }
    // Edge k runs from corner k to corner k + 1; its side point is side (k + 2).
    auto straight = [this](int f, int k) { return face_kind[f] == 0 || !side_curved[sides[(k + 2) % 3][f]]; };
    // Reached when no corner lies in the other face, as with two crossing strips. The first
    // crossing of two straight edges then decides; curved edges are not tested.
    for (int i = 0; i < 3; ++i) {
        if (!straight(a, i)) continue;
        const int a0 = corners[i][a], a1 = corners[(i + 1) % 3][a];
        const DPoint2 &pa0 = proj_points[a0], &pa1 = proj_points[a1];
        const double la = std::hypot(pa1.x - pa0.x, pa1.y - pa0.y);
        if (la == 0) continue;
        for (int j = 0; j < 3; ++j) {
            if (!straight(b, j)) continue;
            const int b0 = corners[j][b], b1 = corners[(j + 1) % 3][b];
            const DPoint2 &pb0 = proj_points[b0], &pb1 = proj_points[b1];
            const double lb = std::hypot(pb1.x - pb0.x, pb1.y - pb0.y);
            if (lb == 0) continue;
            DPoint2 hit;
            if (!segment_intersection_2d(pa0, pa1, pb0, pb1, hit, kCrossingTolerance)) continue;
            DPoint2 seen;
            // The fraction of the projected edge up to the crossing is applied to the edge in
            // space: a crossing 3 along a length of 12 takes the point at 0.25.
            const double da = view->apply(
                seen, lerp3(points[a0], points[a1], std::hypot(hit.x - pa0.x, hit.y - pa0.y) / la));
            const double db = view->apply(
                seen, lerp3(points[b0], points[b1], std::hypot(hit.x - pb0.x, hit.y - pb0.y) / lb));
            // Equal depths give false, which makes refine_order leave the pair as it is.
            return da < db;
        }
    }
    return true;
}

// Each face moves toward the front past every face it may be painted after, and stops
// at the first it may not.
void FaceList::refine_order() {
    for (int i = 2; i <= order.length(); ++i) {
        const int moving = order[i];
        int j = i;
        // Only the direct neighbour is asked at each step, so the result depends on the depth sort
        // done before. The worst case is n (n - 1) / 2 tests, 499500 for 1000 faces.
        while (j > 1 && draws_after(moving, order[j - 1])) {
            order[j] = order[j - 1];
            --j;
        }
        order[j] = moving;
    }
}

// ---- painting ----

void FaceList::draw(Drawing& drawing, ViewPoint& viewpoint, bool hide) {
    box.update();
    // The view has to be set before its address is taken and project uses it. The pointer leads
    // into the drawing and is renewed by each draw.
    drawing.set_view(viewpoint);
    eye = viewpoint.eye;
    view = &drawing.view;
    project();
    drawing.set_window(drawing.frame, true);
    const DRect3 values{box.box.x0, box.box.y0, box.box.z0, box.box.x1, box.box.y1, box.box.z1};
    // The axes are drawn before the faces, so the surface covers what lies behind it.
    drawing.draw_box3d_axes(values, axis_names[0].c_str(), axis_names[1].c_str(), axis_names[2].c_str(), false);
    draw_faces(drawing, hide);
}

void FaceList::draw_faces(Drawing& drawing, bool hide) {
    const int n = face_count();
    const bool timing = report_flags::timing();
    const auto start = std::chrono::steady_clock::now();
    if (timing) log_message("DRAW_FACES(%d)\n", n);
    face_depth.resize(n);
    // Faces count from 1, so slot 0 stays unused.
    face_box.assign(static_cast<size_t>(n) + 1, DRect2{});
    DVector key;
    LVector candidates;
    key.resize(0, n);
    candidates.resize(0, n);
    for (int f = 1; f <= n; ++f) {
        // Starts inside out, so the first corner replaces all four limits. Only corners are
        // counted, not the bulge of a curved side.
        DRect2 r{kFar, kFar, -kFar, -kFar};
        double sum = 0;
        for (int k = 0; k < 3; ++k) {
            const int v = corners[k][f];
            sum += depth[v];
            const DPoint2& p = proj_points[v];
            r.x0 = std::min(r.x0, p.x), r.y0 = std::min(r.y0, p.y);
            r.x1 = std::max(r.x1, p.x), r.y1 = std::max(r.y1, p.y);
        }
        face_depth[f] = sum / 3;
        face_box[f] = r;
        if (hide && hidden[f]) continue;
        candidates.push(f);
        key.push(face_depth[f]);
    }
    if (timing) log_message("DRAW_FACES: AVERAGE = %d MS\n", static_cast<int>(elapsed_ms(start)));
    LVector sorted;
    sorted.resize(key.length());
    key.sort_index(sorted);
    order.resize(key.length());
    // Sorting yields places among the candidates, which differ from face numbers once faces are
    // hidden: with face 1 hidden, the candidates are 2 and 3, and sorted places 2, 1 mean faces 3,
    // 2.
    for (int i = 1; i <= key.length(); ++i) order[i] = candidates[sorted[i]];
    refine_order();
    // The times are all measured from the same start, so this one includes the averaging and the
    // next one both.
    if (timing) log_message("DRAW_FACES: SORT = %d MS\n", static_cast<int>(elapsed_ms(start)));
    DPoint2Vector outline;
    // The order runs from near to far, so it is painted backwards.
    for (int i = order.length(); i >= 1; --i) paint_face(drawing, order[i], outline);
    if (timing) log_message("DRAW_FACES: DRAW = %d MS\n", static_cast<int>(elapsed_ms(start)));
}

// The three points a curved side adds between corners a and b: the quarter point, the
// side point and the three-quarter point. A straight side adds none.
void FaceList::edge_points(DPoint2Vector& outline, const DPoint2& a, const DPoint2& b, int side) const {
    if (!side_curved[side]) return;
    const DPoint2& s = proj_sides[side];
    // The quadratic through a, s and b at a quarter of the way: a = 0, b = 8 and s = 4 give -1 + 3
    // = 2.
    outline.push(DPoint2{0.375 * a.x - 0.125 * b.x + 0.75 * s.x, 0.375 * a.y - 0.125 * b.y + 0.75 * s.y});
    outline.push(s);
    outline.push(DPoint2{0.375 * b.x - 0.125 * a.x + 0.75 * s.x, 0.375 * b.y - 0.125 * a.y + 0.75 * s.y});
}

void FaceList::paint_face(Drawing& drawing, int f, DPoint2Vector& outline) const {
    const int c = face_colour[f];
    const int black = process_palette().black;
    const DPoint2& p1 = proj_points[corners[0][f]];
    const DPoint2& p2 = proj_points[corners[1][f]];
    const DPoint2& p3 = proj_points[corners[2][f]];
    if (face_kind[f] == 0) {
        // The value 7 sets the bits of all three edges.
        drawing.fill_triangle(p1, p2, p3, c, black, 7);
        return;
    }
    outline.resize(0);
    const int piece = piece_of[f];
    if (piece == 0) {
        outline.push(p1);
        edge_points(outline, p1, p2, sides[2][f]);
        outline.push(p2);
        edge_points(outline, p2, p3, sides[0][f]);
        outline.push(p3);
        edge_points(outline, p3, p1, sides[1][f]);
        outline.push(p1);
    } else {
        // For a cut face only the stored front piece is painted, even when hidden faces are shown.
        auto corner = [&](int k) { return piece_points[piece_corners[k][piece]]; };
        auto side = [&](int k) { return piece_sides_pts[piece_sides[k][piece]]; };
        if (piece_corners[3][piece] == 0) {
            // Q1, R, Q2, (Q2-P3), P3, (P3-Q1), Q1.
            outline.push(corner(0)), outline.push(side(2)), outline.push(corner(1)), outline.push(side(0));
            outline.push(corner(2)), outline.push(side(1)), outline.push(corner(0));
        } else {
            // P1, the curved edge P1-P2, P2, (P2-Q2), Q2, R, Q1, (Q1-P1), P1.
            const DPoint2 a = corner(0), b = corner(1), m3 = side(3);
            outline.push(a);
            outline.push(DPoint2{0.375 * a.x - 0.125 * b.x + 0.75 * m3.x, 0.375 * a.y - 0.125 * b.y + 0.75 * m3.y});
            outline.push(m3);
            outline.push(DPoint2{0.375 * b.x - 0.125 * a.x + 0.75 * m3.x, 0.375 * b.y - 0.125 * a.y + 0.75 * m3.y});
            outline.push(b), outline.push(side(0)), outline.push(corner(2)), outline.push(side(1));
            outline.push(corner(3)), outline.push(side(2)), outline.push(a);
        }
    }
    // Fill first, then the black outline on top; the outline ends at its first point, so the line
    // closes.
    drawing.color(c, c);
    drawing.polyfill(outline);
    drawing.color(black, c);
    drawing.poly(outline);
}
