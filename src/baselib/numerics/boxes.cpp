/*
 * Grows axis-parallel boxes in the plane and in space around points and other boxes, and prints
 * them. A box is its smallest and largest coordinates; reset turns it inside out, so the first
 * point or box added takes over the corners without a special case for an empty box. Accumulation
 * therefore starts with reset, and a box that was given nothing keeps its minima above its maxima.
 * Printing writes a null string as an empty one.
 */
#include <algorithm>

#include "baselib/runtime/number_text.h"
#include "baselib/numerics/points.h"

namespace {

constexpr double kEmptyCorner = 1e300;   // minima start here, maxima at its negative

const char* or_empty(const char* text) { return text ? text : ""; }

}  // namespace

void DRect2::reset() {
    // Adding x = 5 next gives x0 = min(1e300, 5) = 5 and x1 = max(-1e300, 5) = 5, a box of zero
    // width.
    x0 = y0 = kEmptyCorner;
    x1 = y1 = -kEmptyCorner;
}

void DRect2::add_point(const DPoint2& p) {
    // The box's own value stands first in min and max, so a NaN coordinate compares false and
    // leaves the box unchanged.
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
}

void DRect2::merge(const DRect2& o) {
    x0 = std::min(x0, o.x0);
    y0 = std::min(y0, o.y0);
    x1 = std::max(x1, o.x1);
    y1 = std::max(y1, o.y1);
}

void DRect2::print(FILE* file, const char* text, const char* tail, int digits) const {
    std::fprintf(file, "%s(", or_empty(text));
    std::fputs(number_text(digits, x0).c_str(), file);
    std::fprintf(file, ",%s", number_text(digits, y0).c_str());
    std::fprintf(file, ",%s", number_text(digits, x1).c_str());
    std::fprintf(file, ",%s) ", number_text(digits, y1).c_str());
    std::fputs(or_empty(tail), file);
}

void DRect2::print_corners(FILE* file, const char* name, const char* tail) const {
    std::fprintf(file, "%s (", or_empty(name));
    std::fprintf(file, "%s,", number_text_default(x0).c_str());
    std::fprintf(file, "%s) (", number_text_default(y0).c_str());
    std::fprintf(file, "%s,", number_text_default(x1).c_str());
    std::fprintf(file, "%s)%s", number_text_default(y1).c_str(), or_empty(tail));
}

void DRect3::reset() {
    x0 = y0 = z0 = kEmptyCorner;
    x1 = y1 = z1 = -kEmptyCorner;
}

// The corners are stored as given, without sorting each pair.
void DRect3::set_corners(const DPoint3& minimum, const DPoint3& maximum) {
    x0 = minimum.x;
    y0 = minimum.y;
    z0 = minimum.z;
    x1 = maximum.x;
    y1 = maximum.y;
    z1 = maximum.z;
}

// The z range keeps its old values.
void DRect3::set_xy(const DRect2& r) {
    x0 = r.x0;
    y0 = r.y0;
    x1 = r.x1;
    y1 = r.y1;
}

void DRect3::add_point(const DPoint3& p) {
    add_xy(DPoint2{p.x, p.y});
    z0 = std::min(z0, p.z);
    z1 = std::max(z1, p.z);
}

// Leaves z alone: after reset, a box fed only through here still has z0 above z1.
void DRect3::add_xy(const DPoint2& p) {
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
}

void DRect3::merge(const DRect3& o) {
    x0 = std::min(x0, o.x0);
    y0 = std::min(y0, o.y0);
    z0 = std::min(z0, o.z0);
    x1 = std::max(x1, o.x1);
    y1 = std::max(y1, o.y1);
    z1 = std::max(z1, o.z1);
}

void DRect3::print(FILE* file, const char* name, const char* tail) const {
    std::fprintf(file, "%s (", or_empty(name));
    std::fprintf(file, "%s,", number_text_default(x0).c_str());
    std::fprintf(file, "%s,", number_text_default(y0).c_str());
    std::fprintf(file, "%s) (", number_text_default(z0).c_str());
    std::fprintf(file, "%s,", number_text_default(x1).c_str());
    std::fprintf(file, "%s,", number_text_default(y1).c_str());
    std::fprintf(file, "%s)%s", number_text_default(z1).c_str(), or_empty(tail));
}
