#include "baselib/bounds.h"

namespace {
constexpr double kEmptyBoxCorner = 1e300;   // the first point added sets both corners
}

void Bounds::clear_box() {
    box = DRect3{kEmptyBoxCorner, kEmptyBoxCorner, kEmptyBoxCorner, -kEmptyBoxCorner, -kEmptyBoxCorner,
                 -kEmptyBoxCorner};
    range = DPoint3{};
    max_range = 0;
    ref = DPoint3{};
}
