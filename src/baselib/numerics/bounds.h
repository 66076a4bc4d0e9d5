// Bounds: the extent of a problem domain. Its box part (the corners, the per-axis
// ranges, the largest range and the reference point at the centre) is reset before an
// extent is accumulated and kept up to date by the add operations. Its tolerance part
// holds the merging tolerances of the domain geometry: two points closer than the lock
// sizes on every axis are one joint, and the point tolerance follows the domain's size
// by whole decades (set_fuzz after every new joint).
#pragma once

#include <cstdio>

#include "baselib/numerics/points.h"

struct Bounds {
    DRect3 box;        // minimum x, y, z then maximum x, y, z
    DPoint3 range;     // extent along each axis
    double max_range = 0;   // the largest of the three ranges
    DPoint3 ref;       // reference point, the centre of the box

    // ---- tolerance part ----
    DPoint3 lock;               // per-axis lock sizes of joint look-up
    DPoint3 userlock;           // per-axis lock sizes set by the user; 0 means unset
    double shortseg = 1e300;    // length of the shortest boundary edge made so far
    double fuzz = 0;            // point tolerance scaled to the domain size
    double minfuzz = 0;         // lower limit of fuzz set by the user; 0 means unset
    double afuzz = 0.001;       // angle tolerance in radians
    double gridlock = 0;        // the lock size of every axis without a user value
    double usergridlock = 0;    // grid lock set by the user; 0 means unset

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

    // The tolerance defaults: shortseg 1e300, afuzz 0.001, every other tolerance and
    // user value 0. The box part is untouched.
    void reset();
    // Re-derives fuzz (within [1e-7, 1e-6] of max_range, moved from its previous value
    // by whole decades, and at least minfuzz), gridlock and the lock sizes.
    void set_fuzz();
    // print, then "shortseg=%g,fuzz=%g,afuzz=%g,gridlock=%g\n".
    void print_tolerances(FILE* file, const char* title) const;
};
