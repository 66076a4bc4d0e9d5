/*
 * Builds affine maps of space step by step, composes and inverts them, and applies them to points,
 * with or without perspective. The steps edit the three affine rows in place, so they act on a
 * point in the order of the calls. Row 3 stays out of that arithmetic: affine mapping ignores its
 * D and E, while the screen projection uses them. A new transform is all zeros, so a sequence of
 * steps has to begin with identity or with one of the functions that fill the whole map.
 */
#include "baselib/numerics/dtransform.h"

#include <algorithm>
#include <cmath>

#include "baselib/numerics/point_math.h"
#include "baselib/containers/point_vectors.h"

namespace {

constexpr int kRows = 3;   // affine rows; row 3 holds D and E
constexpr int kColumns = 4;
// The perspective distance of the frame maps: far enough to be no perspective at all.
constexpr double kFramePerspective = 1e6;
// Depths in front of the eye are clamped to this fraction of D, bounding the
// magnification of points close to the eye.
constexpr double kMinDepthFraction = 1e-6;

using point_math::product_difference;

// Row i as (a, b, c, t).
void set_row(double (&row)[4], double a, double b, double c, double t) {
    row[0] = a;
    row[1] = b;
    row[2] = c;
    row[3] = t;
}

// The rows (first, second) replaced by (f1 first + s1 second, f2 first + s2 second).
void mix_rows(double (&first)[4], double (&second)[4], double f1, double s1, double f2, double s2) {
    for (int j = 0; j < kColumns; ++j) {
        // Both old values are saved because first[j] is overwritten before second[j] is computed.
        double a = first[j];
        double b = second[j];
        first[j] = f1 * a + s1 * b;
        second[j] = f2 * a + s2 * b;
    }
}

double row_times(const double (&row)[4], const DPoint3& p) { return row[0] * p.x + row[1] * p.y + row[2] * p.z + row[3]; }

// The perspective factor of a point at depth q; sets behind for a point at or behind the
// eye of a perspective view.
double perspective_factor(double q, double distance, bool& behind) {
    if (distance <= 0) return 1;
    if (q <= 0) {
        behind = true;
        return 1;
    }
    // For D = 100 a depth of 50 gives factor 2; depths below 1e-4 count as 1e-4, so the factor
    // never exceeds about 1e6.
    return distance / std::max(q, kMinDepthFraction * distance);
}

// The screen point of p (see DTransform::apply); returns the depth.
double screen_point(const DTransform& t, DPoint2& out, const DPoint3& p, bool& behind) {
    // A point with R1.p = 0 has depth D and so factor 1: it keeps its size.
    double q = row_times(t.m[1], p) + t.D();
    double f = perspective_factor(q, t.D(), behind);
    // E is taken off before the scaling and put back after it, so points at x = E stay put. With E
    // = 10, x = 14 and f = 0.5 the result is 4 * 0.5 + 10 = 12.
    out = DPoint2{(row_times(t.m[0], p) - t.E()) * f + t.E(), row_times(t.m[2], p) * f};
    return q;
}

}  // namespace

void DTransform::identity() {
    // Row 3 is cleared too, so D and E must be set after this call.
    for (auto& row : m) std::fill(std::begin(row), std::end(row), 0.0);
    m[0][0] = m[1][1] = m[2][2] = 1;
}

void DTransform::translate(double a, double b, double c) {
    m[0][3] -= a;
    m[1][3] -= b;
    m[2][3] -= c;
}

void DTransform::scale(double a, double b, double c) {
    // The translation column is scaled as well: translate(2, 0, 0) followed by scale(3, 1, 1)
    // takes x = 5 to 3 * 5 - 6 = 9.
    double factors[kRows] = {a, b, c};
    for (int i = 0; i < kRows; ++i)
        for (int j = 0; j < kColumns; ++j) m[i][j] *= factors[i];
}

// s and c are used as given; unless s * s + c * c = 1 the rows are also stretched.
void DTransform::rotate_x(double s, double c) { mix_rows(m[1], m[2], c, s, -s, c); }
void DTransform::rotate_y(double s, double c) { mix_rows(m[0], m[2], c, -s, s, c); }
void DTransform::rotate_z(double s, double c) { mix_rows(m[0], m[1], c, s, -s, c); }

void DTransform::rotate_x_angle(double angle) { rotate_x(std::sin(angle), std::cos(angle)); }
void DTransform::rotate_y_angle(double angle) { rotate_y(std::sin(angle), std::cos(angle)); }
void DTransform::rotate_z_angle(double angle) { rotate_z(std::sin(angle), std::cos(angle)); }

void DTransform::rotate_x_towards(double a, double b) {
    // Turns the output (R1, R2) = (a, b) onto the first of the two axes. For (3, 4), r = 5, c =
    // 0.6 and s = 0.8 give 1.8 + 3.2 = 5 and 2.4 - 2.4 = 0.
    double r = std::hypot(a, b);
    rotate_x(b / r, a / r);
}

void DTransform::rotate_z_towards(double a, double b) {
    double r = std::hypot(a, b);
    rotate_z(b / r, a / r);
}

void DTransform::rotate_y_towards(double a, double b) {
    // Here (R0, R2) = (a, b) ends on the second axis: R0 becomes 0 and R2 becomes r.
    double r = std::hypot(a, b);
    rotate_y(a / r, b / r);
}

void DTransform::skew_x(double angle) {
    // The angle is in radians; near a right angle the cosine vanishes and nothing is skewed.
    double c = std::cos(angle);
    for (int j = 0; j < kColumns; ++j) m[0][j] += c * m[1][j];
}

void DTransform::skew_y(double angle) {
    double c = std::cos(angle);
    for (int j = 0; j < kColumns; ++j) m[1][j] += c * m[0][j];
}

void DTransform::compose(const DTransform& other) {
    // Collected apart because later elements still need the old rows, and other may be this very
    // transform.
    double result[kRows][kColumns];
    for (int i = 0; i < kRows; ++i) {
        for (int j = 0; j < kColumns; ++j) {
            double sum = 0;
            for (int k = 0; k < kRows; ++k) sum += m[i][k] * other.m[k][j];
            result[i][j] = sum;
        }
        // Stands for an implied last row (0, 0, 0, 1) of other. With factor 2 and translation 5
        // here and translation 3 in other, the sum is 2 * 3 + 5 = 11.
        result[i][3] += m[i][3];
    }
    for (int i = 0; i < kRows; ++i) std::copy(std::begin(result[i]), std::end(result[i]), m[i]);
}

bool DTransform::invert(DTransform& destination, const DTransform& source) {
    const auto& a = source.m;
    // Cofactors of the 3x3 part, c[i][j] belonging to a[i][j].
    double c[kRows][kRows];
    for (int i = 0; i < kRows; ++i)
        for (int j = 0; j < kRows; ++j) {
            // Stepping the indices cyclically yields the cofactor with its sign: i = 0, j = 1
            // takes a12 * a20 - a10 * a22.
            int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            c[i][j] = product_difference(a[i1][j1], a[i2][j2], a[i1][j2], a[i2][j1]);
        }
    double det = a[0][0] * c[0][0] + a[0][1] * c[0][1] + a[0][2] * c[0][2];
    // No tolerance is applied: a uniform scaling by 1e-5 has a determinant of only about 1e-15 and
    // is still inverted.
    if (det == 0) return false;
    DTransform inverse;
    for (int i = 0; i < kRows; ++i)
        for (int j = 0; j < kRows; ++j) inverse.m[i][j] = c[j][i] / det;
    // Undoes the translation through the inverted 3x3 part: x' = 2x + 6 becomes x = 0.5x' - 3.
    for (int i = 0; i < kRows; ++i)
        inverse.m[i][3] = -(inverse.m[i][0] * a[0][3] + inverse.m[i][1] * a[1][3] + inverse.m[i][2] * a[2][3]);
    inverse.m[3][0] = source.m[3][0];
    inverse.m[3][1] = source.m[3][1];
    // Written only once complete, so destination may be the same object as source.
    destination = inverse;
    return true;
}

void DTransform::from_points(const DPoint3& a, const DPoint3& b, const DPoint3& c, const DPoint3& d, double sx,
                             double sy, double sz) {
    // The scale acts on the offsets from a, and a.x itself goes in unscaled: with a.x = 10, b.x =
    // 14 and sx = 0.5, u = 1 gives 12.
    set_row(m[0], (b.x - a.x) * sx, (c.x - a.x) * sx, (d.x - a.x) * sx, a.x);
    set_row(m[1], (b.y - a.y) * sy, (c.y - a.y) * sy, (d.y - a.y) * sy, a.y);
    set_row(m[2], (b.z - a.z) * sz, (c.z - a.z) * sz, (d.z - a.z) * sz, a.z);
    set_row(m[3], kFramePerspective, 0, 0, 0);
}

bool DTransform::from_points_inverse(const DPoint3& a, const DPoint3& b, const DPoint3& c, const DPoint3& d,
                                     double sx, double sy, double sz) {
    DTransform map;
    map.from_points(a, b, c, d, sx, sy, sz);
    return invert(*this, map);
}

void DTransform::from_frame(const DPoint3& a, const DPoint3& b, const DPoint3& c, double su, double sv) {
    // The normal's length is twice the triangle's area; for collinear points it vanishes and the
    // map cannot be inverted.
    DPoint3 n = point_math::cross(point_math::sub(b, a), point_math::sub(c, a));
    // su and sv must not be zero. The point b is reached at u = su, and c at v = sv.
    set_row(m[0], (b.x - a.x) / su, (c.x - a.x) / sv, n.x, a.x);
    set_row(m[1], (b.y - a.y) / su, (c.y - a.y) / sv, n.y, a.y);
    set_row(m[2], (b.z - a.z) / su, (c.z - a.z) / sv, n.z, a.z);
    set_row(m[3], kFramePerspective, 0, 0, 0);
}

void DTransform::apply_affine(DPoint3& out, const DPoint3& p) const {
    // All three rows are evaluated before out is assigned, so out and p may be the same point.
    out = DPoint3{row_times(m[0], p), row_times(m[1], p), row_times(m[2], p)};
}

void DTransform::apply_all(DPoint3Vector& points) const {
    for (int i = 1; i <= points.length(); ++i) apply_affine(points[i], DPoint3(points[i]));
}

double DTransform::apply(DPoint2& out, const DPoint3& p) const {
    bool behind = false;
    return screen_point(*this, out, p, behind);
}

bool DTransform::project_all(DPoint2Vector& out, const DPoint3Vector& points) const {
    out.resize(points.length(), points.capacity());
    bool behind = false;
    // The flag is only ever raised, so one point behind the eye decides the result while the rest
    // are still projected. An empty list returns true.
    for (int i = 1; i <= points.length(); ++i) screen_point(*this, out[i], points[i], behind);
    return !behind;
}

void DTransform::print(FILE* file, const char* title) const {
    if (title)
        std::fprintf(file, "%s\n", title);
    else
        std::fputc('\n', file);
    for (const auto& row : m) std::fprintf(file, "%10.6e %10.6e %10.6e %10.6e \n", row[0], row[1], row[2], row[3]);
}
