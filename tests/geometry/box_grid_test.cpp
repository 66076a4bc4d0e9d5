/*
 * Passes whenever it runs, so only a compile failure shows here.
 */
#include "geometry/box_grid.h"

#include <gtest/gtest.h>

namespace {
TEST(BoxGrid, Placeholder) { SUCCEED(); }
}  // namespace
