// DTransform: an affine map of space with a simple perspective. The drawing layer builds
// its 3D view with it (identity, translation, scaling, rotations) and projects points to
// the screen with apply; the desktop view rotates point lists with apply_all; the domain
// and the mesh map points onto their periodic images with apply_affine and obtain the
// inverse maps with invert. Every operation works in place on the record and never
// throws; only project_all allocates (its output vector).
//
// Rows R0..R2 give the output coordinates Ri.p = mi0 x + mi1 y + mi2 z + mi3 (in a view:
// screen x, depth, screen y). Row R3 holds D, the perspective distance (0 or less: no
// perspective), and E, the horizontal centre of the perspective, then two zeros.
// Rotations, scalings, skews and translations act on the coordinates the transform
// produces, translation column included: a sequence of calls builds the old transform
// followed by the new step.
#pragma once

#include <cstdio>

#include "baselib/numerics/points.h"

class DPoint2Vector;
class DPoint3Vector;

struct DTransform {
    double m[4][4] = {};

    double& D() { return m[3][0]; }
    double D() const { return m[3][0]; }
    double& E() { return m[3][1]; }
    double E() const { return m[3][1]; }

    void identity();
    // The origin moves to (a, b, c): m03 -= a, m13 -= b, m23 -= c.
    void translate(double a, double b, double c);
    // R0 *= a, R1 *= b, R2 *= c.
    void scale(double a, double b, double c);
    // Rotations by sine s and cosine c: about x R1' = c R1 + s R2, R2' = c R2 - s R1;
    // about y R0' = c R0 - s R2, R2' = s R0 + c R2; about z R0' = c R0 + s R1,
    // R1' = c R1 - s R0.
    void rotate_x(double s, double c);
    void rotate_y(double s, double c);
    void rotate_z(double s, double c);
    void rotate_x_angle(double angle);
    void rotate_y_angle(double angle);
    void rotate_z_angle(double angle);
    // With r = sqrt(a^2 + b^2): s = b/r, c = a/r. The vector must not be zero.
    void rotate_x_towards(double a, double b);
    void rotate_z_towards(double a, double b);
    // With the roles swapped: s = a/r, c = b/r.
    void rotate_y_towards(double a, double b);
    // R0 += cos(angle) R1.
    void skew_x(double angle);
    // R1 += cos(angle) R0.
    void skew_y(double angle);
    // This becomes this after other (other applied first); D and E stay.
    void compose(const DTransform& other);
    // destination = the inverse of source's affine part (D and E copied); false, leaving
    // destination alone, when that part is exactly singular.
    static bool invert(DTransform& destination, const DTransform& source);
    // The map of the local frame at a: (u, v, w) goes to a + u (b - a) + v (c - a) +
    // w (d - a), each output coordinate scaled by sx, sy or sz; D = 1e6.
    void from_points(const DPoint3& a, const DPoint3& b, const DPoint3& c, const DPoint3& d, double sx, double sy,
                     double sz);
    // The inverse of that map; false when it is singular.
    bool from_points_inverse(const DPoint3& a, const DPoint3& b, const DPoint3& c, const DPoint3& d, double sx,
                             double sy, double sz);
    // The frame of the triangle a, b, c: columns (b - a)/su, (c - a)/sv, the normal
    // (b - a) x (c - a) unnormalised, and a; D = 1e6.
    void from_frame(const DPoint3& a, const DPoint3& b, const DPoint3& c, double su, double sv);

    // out = (R0.p, R1.p, R2.p).
    void apply_affine(DPoint3& out, const DPoint3& p) const;
    // Every point replaced by its image.
    void apply_all(DPoint3Vector& points) const;
    // The screen point of p; returns its depth q = R1.p + D. With perspective (D > 0) the
    // factor D/q applies, q clamped to at least 1e-6 D; a point at or behind the eye
    // (q <= 0) is drawn without perspective.
    double apply(DPoint2& out, const DPoint3& p) const;
    // The screen points of all points (out sized to them), as apply; false when any point
    // lies at or behind the eye of a perspective view.
    bool project_all(DPoint2Vector& out, const DPoint3Vector& points) const;
    // "%s\n" with the title (a bare newline without one), then the four rows in
    // "%10.6e %10.6e %10.6e %10.6e \n".
    void print(FILE* file, const char* title) const;
};
