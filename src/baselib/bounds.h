// Bounds: the extent of a problem domain. Its box part (the corners, the per-axis
// ranges, the largest range and the reference point at the centre) is reset before an
// extent is accumulated and kept up to date by the add operations; the domain geometry
// adds its merging tolerances after it.
#pragma once

#include <cstdio>

#include "baselib/points.h"

struct Bounds {
    DRect3 box;        // minimum x, y, z then maximum x, y, z
    DPoint3 range;     // extent along each axis
    double max_range = 0;   // the largest of the three ranges
    DPoint3 ref;       // reference point, the centre of the box

    // The empty box: minima 1e300, maxima -1e300, ranges and reference point 0. The
    // fields after the box part are left as they are.
    void clear_box();
    // Copies the box part of the other record (box, range, max_range, ref).
    void copy(const Bounds& other);
    // Recomputes range, max_range and ref from the box. A range that is exactly 0
    // becomes 0.001 of the largest, so that a flat domain keeps a thin thickness.
    void update();
    // Grow the box to include the point; update runs when any corner moved.
    void add_xy(double x, double y);
    void add_xyz(double x, double y, double z);
    void add_point(const DPoint3& p) { add_xyz(p.x, p.y, p.z); }
    void add_rect2(const DRect2& r);
    void add_rect(const DRect3& r);
    // " %s BOUNDS\n" with the title, then the box, RANGE, MAX= and REF lines.
    void print(FILE* file, const char* title) const;
};
