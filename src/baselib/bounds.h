// Bounds: the extent of a problem domain. Its box part (the corners, the per-axis
// ranges, the largest range and the reference point at the centre) is reset before an
// extent is accumulated; the domain geometry adds its merging tolerances after it.
#pragma once

#include "baselib/points.h"

struct Bounds {
    DRect3 box;        // minimum x, y, z then maximum x, y, z
    DPoint3 range;     // extent along each axis
    double max_range = 0;   // the largest of the three ranges
    DPoint3 ref;       // reference point, the centre of the box

    // The empty box: minima 1e300, maxima -1e300, ranges and reference point 0. The
    // fields after the box part are left as they are.
    void clear_box();
};
