// Inline vector arithmetic on the double point records for the geometry code: sums,
// differences, dot and cross products and lengths. Cross products use an accurate
// difference of products (one fused multiply-add per term), so a component that is zero
// in exact arithmetic comes out as zero or within an ulp of its true value instead of
// carrying the full cancellation error of two rounded products.
#pragma once

#include <cmath>

#include "baselib/numerics/points.h"

namespace point_math {

// a*b - c*d with an error of at most 1.5 ulps (Kahan's algorithm).
inline double product_difference(double a, double b, double c, double d) {
    double cd = c * d;
    double error = std::fma(-c, d, cd);
    double difference = std::fma(a, b, -cd);
    return difference + error;
}

inline DPoint3 sub(const DPoint3& a, const DPoint3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline DPoint3 add(const DPoint3& a, const DPoint3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline DPoint3 scaled(const DPoint3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
// a + s*d
inline DPoint3 add_scaled(const DPoint3& a, double s, const DPoint3& d) {
    return {a.x + s * d.x, a.y + s * d.y, a.z + s * d.z};
}
inline double dot(const DPoint3& a, const DPoint3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline DPoint3 cross(const DPoint3& a, const DPoint3& b) {
    return {product_difference(a.y, b.z, a.z, b.y), product_difference(a.z, b.x, a.x, b.z),
            product_difference(a.x, b.y, a.y, b.x)};
}
inline double norm2(const DPoint3& a) { return dot(a, a); }
inline double norm(const DPoint3& a) { return std::sqrt(dot(a, a)); }
inline double distance(const DPoint3& a, const DPoint3& b) { return norm(sub(a, b)); }

inline DPoint2 sub(const DPoint2& a, const DPoint2& b) { return {a.x - b.x, a.y - b.y}; }
inline double dot(const DPoint2& a, const DPoint2& b) { return a.x * b.x + a.y * b.y; }
// u.x*v.y - u.y*v.x
inline double cross(const DPoint2& u, const DPoint2& v) { return product_difference(u.x, v.y, u.y, v.x); }
inline double norm2(const DPoint2& a) { return dot(a, a); }
inline double distance(const DPoint2& a, const DPoint2& b) { return std::sqrt(norm2(sub(a, b))); }

}  // namespace point_math
