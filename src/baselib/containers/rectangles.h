// The small rectangle records of the drawing code: LRect (integer device coordinates),
// SRect2 and SRect3 (single-precision rectangle and box), with containment tests (the
// bounds belong to the rectangle), merging, prints and, for LRect and SRect2, the
// clipping of a segment by region codes, which the page export uses on every polygon.
// The holder sets the corners (minimum first) before the first merge or add_point.
#pragma once

#include <cstdint>
#include <cstdio>

#include "baselib/containers/point_records.h"

// Results of clip_segment.
enum ClipResult : int {
    clip_inside = 0,        // the segment lies within the rectangle
    clip_first_moved = 1,   // only the first end point was moved onto the boundary
    clip_second_moved = 2,  // only the second
    clip_both_moved = 3,    // both
    clip_outside = 4,       // no part lies within; the outputs are not to be used
};

struct LRect {
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t x1 = 0;
    int32_t y1 = 0;

    bool contains(const LPoint& p) const { return contains(p.x, p.y); }
    bool contains(int32_t x, int32_t y) const { return x0 <= x && x <= x1 && y0 <= y && y <= y1; }
    LRect& merge(const LRect& other);
    LRect& add_point(const LPoint& p);
    // "%s (%d,%d)(%d,%d)\n".
    void print(FILE* file, const char* title) const;
    // "%s(%*d,%*d,%*d,%*d)" without a newline.
    void print_width(FILE* file, const char* title, int width) const;
    // Clips the segment a-b; the clipped end points go to p1 and p2 (ClipResult). The
    // moved coordinates are computed in 64 bits and truncated towards zero.
    int clip_segment(LPoint& p1, LPoint& p2, const LPoint& a, const LPoint& b) const;
};

struct SRect2 {
    float x0 = 0;
    float y0 = 0;
    float x1 = 0;
    float y1 = 0;

    // A coordinate that is not a number is not contained.
    bool contains(const SPoint& p) const { return contains(p.x, p.y); }
    bool contains(float x, float y) const { return x0 <= x && x <= x1 && y0 <= y && y <= y1; }
    SRect2& merge(const SRect2& other);
    SRect2& add_point(const SPoint& p);
    // "%s (" x0 "," y0 ") (" x1 "," y1 ")\n" with the default number texts.
    void print(FILE* file, const char* title) const;
    // Clips the segment a-b in single precision (ClipResult).
    int clip_segment(SPoint& p1, SPoint& p2, const SPoint& a, const SPoint& b) const;
};

struct SRect3 {
    float x0 = 0;
    float y0 = 0;
    float z0 = 0;
    float x1 = 0;
    float y1 = 0;
    float z1 = 0;

    bool contains(const SPoint3& p) const { return contains(p.x, p.y, p.z); }
    bool contains(float x, float y, float z) const {
        return x0 <= x && x <= x1 && y0 <= y && y <= y1 && z0 <= z && z <= z1;
    }
    SRect3& merge(const SRect3& other);
    SRect3& add_point(const SPoint3& p);
    // Extends x and y only.
    SRect3& add_xy(const SPoint& p);
    // "%s (" x0 "," y0 "," z0 ") (" x1 "," y1 "," z1 ")\n".
    void print(FILE* file, const char* title) const;
};
