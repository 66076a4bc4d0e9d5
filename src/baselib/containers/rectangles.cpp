#include "baselib/containers/rectangles.h"

#include <algorithm>

#include "baselib/runtime/number_text.h"
#include "baselib/numerics/points.h"

namespace {

// Region code of a coordinate on one axis: -1 below the minimum, +1 above the maximum.
template <class C>
int region(C v, C lo, C hi) {
    return v < lo ? -1 : v > hi ? 1 : 0;
}

// The coordinate `from` moved along the segment to where the other axis reaches e:
// from + (to - from) * (e - axis_from) / (axis_to - axis_from), every step in Wide.
template <class C, class Wide>
C moved(C from, C to, C e, C axis_from, C axis_to) {
    Wide product = (Wide(to) - Wide(from)) * (Wide(e) - Wide(axis_from));
    Wide quotient = product / (Wide(axis_to) - Wide(axis_from));
    return static_cast<C>(Wide(from) + quotient);
}

// Clipping by region codes, first along x, then along y. Whenever an end point is moved
// onto an edge the other end lies within that axis's range or beyond the opposite edge,
// so no division by zero can occur.
template <class C, class Wide, class P, class R>
int clip(const R& r, P& p1, P& p2, const P& a, const P& b) {
    p1 = a;
    p2 = b;
    int cx1 = region(p1.x, r.x0, r.x1);
    int cx2 = region(p2.x, r.x0, r.x1);
    if (cx1 * cx2 == 1) return clip_outside;
    int cy1 = region(p1.y, r.y0, r.y1);
    int cy2 = region(p2.y, r.y0, r.y1);
    if (cy1 * cy2 == 1) return clip_outside;
    int result = clip_inside;
    if (cx1 != 0) {
        C e = cx1 < 0 ? r.x0 : r.x1;
        p1.y = moved<C, Wide>(p1.y, p2.y, e, p1.x, p2.x);
        p1.x = e;
        result = clip_first_moved;
        cy1 = region(p1.y, r.y0, r.y1);
    }
    if (cx2 != 0) {
        C e = cx2 < 0 ? r.x0 : r.x1;
        p2.y = moved<C, Wide>(p1.y, p2.y, e, p1.x, p2.x);
        p2.x = e;
        result |= clip_second_moved;
        cy2 = region(p2.y, r.y0, r.y1);
    }
    if (cy1 * cy2 == 1) return clip_outside;
    if (cy1 != 0) {
        C e = cy1 < 0 ? r.y0 : r.y1;
        p1.x = moved<C, Wide>(p1.x, p2.x, e, p1.y, p2.y);
        p1.y = e;
        result |= clip_first_moved;
    }
    if (cy2 != 0) {
        C e = cy2 < 0 ? r.y0 : r.y1;
        p2.x = moved<C, Wide>(p1.x, p2.x, e, p1.y, p2.y);
        p2.y = e;
        result |= clip_second_moved;
    }
    return result;
}

const char* or_empty(const char* text) { return text ? text : ""; }

}  // namespace

LRect& LRect::merge(const LRect& o) {
    x0 = std::min(x0, o.x0);
    y0 = std::min(y0, o.y0);
    x1 = std::max(x1, o.x1);
    y1 = std::max(y1, o.y1);
    return *this;
}

LRect& LRect::add_point(const LPoint& p) {
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
    return *this;
}

void LRect::print(FILE* file, const char* title) const {
    std::fprintf(file, "%s (%d,%d)(%d,%d)\n", or_empty(title), x0, y0, x1, y1);
}

void LRect::print_width(FILE* file, const char* title, int width) const {
    std::fprintf(file, "%s(%*d,%*d,%*d,%*d)", or_empty(title), width, x0, width, y0, width, x1, width, y1);
}

int LRect::clip_segment(LPoint& p1, LPoint& p2, const LPoint& a, const LPoint& b) const {
    return clip<int32_t, int64_t>(*this, p1, p2, a, b);
}

SRect2& SRect2::merge(const SRect2& o) {
    x0 = std::min(x0, o.x0);
    y0 = std::min(y0, o.y0);
    x1 = std::max(x1, o.x1);
    y1 = std::max(y1, o.y1);
    return *this;
}

SRect2& SRect2::add_point(const SPoint& p) {
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
    return *this;
}

void SRect2::print(FILE* file, const char* title) const {
    std::fprintf(file, "%s (", or_empty(title));
    std::fprintf(file, "%s,", number_text_default(x0).c_str());
    std::fprintf(file, "%s) (", number_text_default(y0).c_str());
    std::fprintf(file, "%s,", number_text_default(x1).c_str());
    std::fprintf(file, "%s)\n", number_text_default(y1).c_str());
}

int SRect2::clip_segment(SPoint& p1, SPoint& p2, const SPoint& a, const SPoint& b) const {
    return clip<float, float>(*this, p1, p2, a, b);
}

SRect3& SRect3::merge(const SRect3& o) {
    x0 = std::min(x0, o.x0);
    y0 = std::min(y0, o.y0);
    z0 = std::min(z0, o.z0);
    x1 = std::max(x1, o.x1);
    y1 = std::max(y1, o.y1);
    z1 = std::max(z1, o.z1);
    return *this;
}

SRect3& SRect3::add_point(const SPoint3& p) {
    add_xy(SPoint{p.x, p.y});
    z0 = std::min(z0, p.z);
    z1 = std::max(z1, p.z);
    return *this;
}

SRect3& SRect3::add_xy(const SPoint& p) {
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
    return *this;
}

void SRect3::print(FILE* file, const char* title) const {
    std::fprintf(file, "%s (", or_empty(title));
    std::fprintf(file, "%s,", number_text_default(x0).c_str());
    std::fprintf(file, "%s,", number_text_default(y0).c_str());
    std::fprintf(file, "%s) (", number_text_default(z0).c_str());
    std::fprintf(file, "%s,", number_text_default(x1).c_str());
    std::fprintf(file, "%s,", number_text_default(y1).c_str());
    std::fprintf(file, "%s)\n", number_text_default(z1).c_str());
}

// The box of the numerical library clips like the others, its moved coordinates formed
// in extended precision and rounded once.
int DRect2::clip_segment(DPoint2& out0, DPoint2& out1, const DPoint2& p0, const DPoint2& p1) const {
    return clip<double, long double>(*this, out0, out1, p0, p1);
}
