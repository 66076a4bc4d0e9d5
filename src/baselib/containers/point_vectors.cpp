/*
 * Supplies the element-specific parts of the point vectors: how a point is printed, when two
 * points count as equal, and how two are blended. The searching and the choice of interval are
 * left to find_or_push_matching and interpolate_points, which receive these rules as lambdas.
 * Double points match strictly below the tolerance, float points up to and including it, and
 * integer points only when identical.
 */
#include "baselib/containers/point_vectors.h"

#include <cmath>

#include "baselib/containers/dvector.h"
#include "baselib/runtime/number_text.h"

namespace {

// The returned string is a temporary that lasts to the end of the calling statement, which is long
// enough for its c_str().
std::string text(int digits, double v) { return number_text(digits, v); }

// Double points match when every difference is strictly below the tolerance.
bool within_strict(double a, double b, double tolerance) { return std::fabs(a - b) < tolerance; }

// Float points: the difference is formed in single precision, then widened with the
// tolerance; a difference equal to the tolerance matches.
bool within_inclusive(float a, float b, float tolerance) {
    // Storing into a float rounds the difference to single precision even where the platform
    // evaluates float expressions more widely.
    float difference = a - b;
    return std::fabs(static_cast<double>(difference)) <= static_cast<double>(tolerance);
}

}  // namespace

// Writes the closing parenthesis but no opening one.
void DPoint2Vector::print_point(FILE* file, int digits, const DPoint2& p) {
    std::fprintf(file, "%s,", text(digits, p.x).c_str());
    std::fprintf(file, "%s)\n", text(digits, p.y).c_str());
}

// Each axis is tested alone, so with tolerance 0.1 an offset of (0.09, 0.09) matches although the
// distance is about 0.127. A tolerance of 0 matches nothing, not even an identical point.
int DPoint2Vector::find_or_push(const DPoint2& point, double tolerance) {
    return find_or_push_matching(point, [&](const DPoint2& e) {
        return within_strict(e.x, point.x, tolerance) && within_strict(e.y, point.y, tolerance);
    });
}

void DPoint2Vector::print_count(FILE* file, const char* title, int digits) const {
    std::fprintf(file, "        %s [%d]\n", title ? title : "", length());
    print_rows(file, digits);
}

void DPoint3Vector::print_point(FILE* file, int digits, const DPoint3& p) {
    std::fputs(text(digits, p.x).c_str(), file);
    std::fprintf(file, ",%s", text(digits, p.y).c_str());
    std::fprintf(file, ",%s", text(digits, p.z).c_str());
    std::fputs(")\n", file);
}

int DPoint3Vector::find_or_push(const DPoint3& point, double tolerance) {
    return find_or_push_matching(point, [&](const DPoint3& e) {
        return within_strict(e.x, point.x, tolerance) && within_strict(e.y, point.y, tolerance) &&
               within_strict(e.z, point.z, tolerance);
    });
}

// The lambda weights b by s and a by 1 - s, so for finite points s = 0 gives a and s = 1 gives b
// exactly. With a.x = 2, b.x = 10 and s = 0.25, x is 2.5 + 1.5 = 4.
DPoint3 DPoint3Vector::interpolate(const DVector& parameters, int* hint, double t) const {
    return interpolate_points(parameters, hint, t, [](const DPoint3& a, const DPoint3& b, double s) {
        return DPoint3{b.x * s + a.x * (1 - s), b.y * s + a.y * (1 - s), b.z * s + a.z * (1 - s)};
    });
}

DPoint4 DPoint4Vector::interpolate(const DVector& parameters, int* hint, double t) const {
    return interpolate_points(parameters, hint, t, [](const DPoint4& a, const DPoint4& b, double s) {
        return DPoint4{b.x * s + a.x * (1 - s), b.y * s + a.y * (1 - s), b.z * s + a.z * (1 - s),
                       b.w * s + a.w * (1 - s)};
    });
}

// One point spans three lines: x, y and z, then w, then the closing parenthesis.
void DPoint4Vector::print_point(FILE* file, int digits, const DPoint4& p) {
    std::fputs(text(digits, p.x).c_str(), file);
    std::fprintf(file, ",%s", text(digits, p.y).c_str());
    std::fprintf(file, ",%s\n", text(digits, p.z).c_str());
    std::fprintf(file, ",%s\n", text(digits, p.w).c_str());
    std::fputs(")\n", file);
}

// Widening to double is exact, so a large digit count exposes the float's own rounding: 0.1f is
// 0.10000000149...
void SPointVector::print_point(FILE* file, int digits, const SPoint& p) {
    std::fprintf(file, "%s,", text(digits, p.x).c_str());
    std::fprintf(file, "%s)\n", text(digits, p.y).c_str());
}

// Here a tolerance of 0 still finds an identical point, and 1.5 matches 1.25 at tolerance 0.25.
int SPointVector::find_or_push(const SPoint& point, float tolerance) {
    return find_or_push_matching(point, [&](const SPoint& e) {
        return within_inclusive(e.x, point.x, tolerance) && within_inclusive(e.y, point.y, tolerance);
    });
}

void SPoint3Vector::print_point(FILE* file, int digits, const SPoint3& p) {
    std::fprintf(file, "%s,", text(digits, p.x).c_str());
    std::fprintf(file, "%s,", text(digits, p.y).c_str());
    std::fprintf(file, "%s)\n", text(digits, p.z).c_str());
}

void SPoint4Vector::print_point(FILE* file, int digits, const SPoint4& p) {
    std::fprintf(file, "%s,", text(digits, p.x).c_str());
    std::fprintf(file, "%s,", text(digits, p.y).c_str());
    std::fprintf(file, "%s,", text(digits, p.z).c_str());
    std::fprintf(file, "%s)\n", text(digits, p.w).c_str());
}

// w must match within the tolerance too, so points differing only in w stay separate entries.
int SPoint4Vector::find_or_push(const SPoint4& point, float tolerance) {
    return find_or_push_matching(point, [&](const SPoint4& e) {
        return within_inclusive(e.x, point.x, tolerance) && within_inclusive(e.y, point.y, tolerance) &&
               within_inclusive(e.z, point.z, tolerance) && within_inclusive(e.w, point.w, tolerance);
    });
}

// The middle argument is a minimum field width here, not a digit count; longer numbers are written
// in full.
void LPointVector::print_point(FILE* file, int width, const LPoint& p) {
    std::fprintf(file, "%*d,%*d)\n", width, p.x, width, p.y);
}

void LPoint3Vector::print_point(FILE* file, int width, const LPoint3& p) {
    std::fprintf(file, "%*d,%*d,%*d)\n", width, p.x, width, p.y, width, p.z);
}

// The order of the coordinates matters: (1, 2, 3) and (2, 3, 1) are different entries.
int LPoint3Vector::find_or_push(const LPoint3& point) {
    return find_or_push_matching(
        point, [&](const LPoint3& e) { return e.x == point.x && e.y == point.y && e.z == point.z; });
}
