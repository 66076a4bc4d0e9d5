/*
 * Grows a box from points and rectangles and derives the point tolerance and lock sizes from its
 * largest range. Each add ends in add_xy or add_xyz, which widen one axis at a time and call
 * update when a corner moved. The link between the two halves is max_range: update writes it and
 * set_fuzz reads it, so tolerances follow a grown box only after another set_fuzz call. clear_box
 * and reset touch separate fields, so neither replaces the other.
 */
#include "baselib/numerics/bounds.h"

#include <algorithm>

namespace {
constexpr double kEmptyBoxCorner = 1e300;   // the first point added sets both corners
constexpr double kFlatRangeFraction = 0.001;   // of the largest range, for a range of 0
constexpr int kPrintDigits = 12;
constexpr double kNoShortSegment = 1e300;
constexpr double kDefaultAngleTolerance = 0.001;   // radians
constexpr double kStartFuzz = 1e-6;
constexpr double kFuzzLowFraction = 1e-7;    // fuzz stays within [1e-7, 1e-6] x max_range
constexpr double kFuzzHighFraction = 1e-6;
constexpr double kDecade = 10;

// Moves the interval [lo, hi] out to v; true when it moved.
bool widen(double& lo, double& hi, double v) {
    bool moved = false;
    // Two independent tests, not an else-if: in an empty box the first value lies below lo and
    // above hi and must set both.
    if (v < lo) {
        lo = v;
        moved = true;
    }
    if (v > hi) {
        hi = v;
        moved = true;
    }
    return moved;
}

}  // namespace

void Bounds::clear_box() {
    box = DRect3{kEmptyBoxCorner, kEmptyBoxCorner, kEmptyBoxCorner, -kEmptyBoxCorner, -kEmptyBoxCorner,
                 -kEmptyBoxCorner};
    range = DPoint3{};
    max_range = 0;
    ref = DPoint3{};
}

void Bounds::copy(const Bounds& other) {
    box = other.box;
    range = other.range;
    max_range = other.max_range;
    ref = other.ref;
}

void Bounds::update() {
    range = DPoint3{box.x1 - box.x0, box.y1 - box.y0, box.z1 - box.z0};
    max_range = std::max({range.x, range.y, range.z});
    // Runs after max_range is known. Ranges of 20, 10 and 0 become 20, 10 and 0.02; for a single
    // point all three stay 0.
    for (double* r : {&range.x, &range.y, &range.z})
        if (*r == 0) *r = kFlatRangeFraction * max_range;
    ref = DPoint3{(box.x0 + box.x1) * 0.5, (box.y0 + box.y1) * 0.5, (box.z0 + box.z1) * 0.5};
}

void Bounds::add_xy(double x, double y) {
    bool moved = widen(box.x0, box.x1, x);
    // The |= always calls widen; a short-circuiting || would skip this axis once x had moved.
    moved |= widen(box.y0, box.y1, y);
    if (moved) update();
}

void Bounds::add_xyz(double x, double y, double z) {
    bool moved = widen(box.x0, box.x1, x);
    moved |= widen(box.y0, box.y1, y);
    moved |= widen(box.z0, box.z1, z);
    if (moved) update();
}

void Bounds::add_rect2(const DRect2& r) {
    add_xy(r.x0, r.y0);
    add_xy(r.x1, r.y1);
}

void Bounds::add_rect(const DRect3& r) {
    add_xyz(r.x0, r.y0, r.z0);
    add_xyz(r.x1, r.y1, r.z1);
}

void Bounds::print(FILE* file, const char* title) const {
    std::fprintf(file, " %s BOUNDS\n", title ? title : "");
    box.print(file, "BOX", "\n");
    range.print(file, "RANGE", "\n", kPrintDigits, 3);
    std::fprintf(file, "MAX=%g\n", max_range);
    ref.print(file, "REF", "\n", kPrintDigits, 3);
}

void Bounds::reset() {
    shortseg = kNoShortSegment;
    afuzz = kDefaultAngleTolerance;
    fuzz = 0;
    minfuzz = 0;
    gridlock = 0;
    usergridlock = 0;
    lock = DPoint3{};
    userlock = DPoint3{};
}

void Bounds::set_fuzz() {
    if (max_range > 0) {
        // A start value is needed because multiplying 0 by ten would never end the next loop. With
        // max_range 50 the limits are 5e-6 and 5e-5, so 1e-6 rises one decade to 1e-5.
        if (fuzz == 0) fuzz = kStartFuzz;
        while (kFuzzLowFraction * max_range > fuzz) fuzz *= kDecade;
        while (fuzz > kFuzzHighFraction * max_range) fuzz /= kDecade;
    }
    // Applied after the scaling, so the user's minimum may lift fuzz above the upper limit.
    fuzz = std::max(minfuzz, fuzz);
    gridlock = usergridlock > 0 ? usergridlock : fuzz;
    // An axis takes its own user value first, then usergridlock, then fuzz.
    lock.x = userlock.x > 0 ? userlock.x : gridlock;
    lock.y = userlock.y > 0 ? userlock.y : gridlock;
    lock.z = userlock.z > 0 ? userlock.z : gridlock;
}

void Bounds::print_tolerances(FILE* file, const char* title) const {
    print(file, title);
    std::fprintf(file, "shortseg=%g,fuzz=%g,afuzz=%g,gridlock=%g\n", shortseg, fuzz, afuzz, gridlock);
}
