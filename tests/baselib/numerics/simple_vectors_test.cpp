/*
 * Checks one-based vectors that track a length and a separate capacity: slots are addressable up
 * to the capacity, new ones start at zero, and resizing keeps old contents. Growth is tested with
 * wide records and with small mixed ones, and a partial copy between vectors is checked field by
 * field.
 */
#include "baselib/numerics/simple_vectors.h"

#include <gtest/gtest.h>

namespace {

struct Cell {
    double field[25];
};

struct RelaxationItem {
    double fields[5];
    unsigned char flag;
};

}  // namespace

TEST(SimpleVectors, NewSlotsStartAtZeroAndStorageNeverShrinks) {
    NamedSimpleVector<Cell> cells;
    cells.create(2, 4, "cells");
    EXPECT_STREQ(cells.name(), "cells");
    EXPECT_EQ(cells.length(), 2);
    EXPECT_EQ(cells.capacity(), 4);
    // Slot 4 lies beyond the length 2 but within the capacity.
    for (int f = 0; f < 25; ++f) EXPECT_EQ(cells[4].field[f], 0) << f;
    cells[3].field[0] = 33;
    // Asking for capacity 0 does not shrink the storage; a length above the capacity, as in the
    // later resize to 9, enlarges it.
    cells.resize(1, 0);
    EXPECT_EQ(cells.length(), 1);
    EXPECT_EQ(cells.capacity(), 4);
    EXPECT_EQ(cells[3].field[0], 33) << "contents beyond the new length are kept";
    cells.resize(9, 0);
    EXPECT_EQ(cells.capacity(), 9);
    EXPECT_EQ(cells[3].field[0], 33) << "growing copies every old slot";
    EXPECT_EQ(cells[9].field[24], 0);
    cells.release();
    EXPECT_EQ(cells.length(), 0);
    EXPECT_EQ(cells.capacity(), 0);
    cells.init(0, 3);
    EXPECT_EQ(cells.capacity(), 3);
    EXPECT_EQ(cells.length(), 0);
}

TEST(SimpleVectors, CopyTailsCopiesFieldsSixteenToTwentyFive) {
    NamedSimpleVector<Cell> from, to;
    from.init(2, 2);
    to.init(1, 1);
    // Values encode slot and one-based field: slot 1, field 16 holds 116.
    for (int i = 1; i <= 2; ++i)
        for (int f = 0; f < 25; ++f) from[i].field[f] = 100 * i + f + 1;
    to[1].field[0] = -1;
    to[1].field[14] = -15;
    to.copy_tails(from);
    EXPECT_EQ(to.length(), 2);
    EXPECT_EQ(to[1].field[0], -1) << "field 1 stays";
    EXPECT_EQ(to[1].field[14], -15) << "field 15 stays";
    EXPECT_EQ(to[1].field[15], 116) << "field 16 copied";
    EXPECT_EQ(to[2].field[24], 225) << "field 25 copied";
    // Slot 2 is new in the target, so its uncopied head is zero, not 204.
    EXPECT_EQ(to[2].field[3], 0);
}

TEST(SimpleVectors, PlainItems) {
    SimpleVector<RelaxationItem> items;
    items.resize(3, 0);
    EXPECT_EQ(items.capacity(), 3);
    EXPECT_EQ(items[3].flag, 0);
    items[2].fields[4] = 5;
    items[2].flag = 1;
    items.resize(2, 10);
    EXPECT_EQ(items.capacity(), 10);
    EXPECT_EQ(items[2].fields[4], 5);
    EXPECT_EQ(items[2].flag, 1);
    EXPECT_EQ(items[10].fields[0], 0);
    items.release();
    EXPECT_EQ(items.capacity(), 0);
}
