/*
 * Exercises a grid that sorts numbered points into boxes and hands back the boxes around a place.
 * A grid is sized by build before use; insert and move then file ids under a packed box key, and
 * gather collects the boxes near a point into hits. Box indices start at 1 on every axis. Storing
 * an id outside the grid is refused, whereas gathering there falls back to the nearest box.
 */
#include "geometry/domain/box_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "geometry/domain/domain_fixtures.h"

namespace {

DRect3 box_of(double x0, double y0, double z0, double x1, double y1, double z1) {
    DRect3 b;
    b.set_corners(DPoint3{x0, y0, z0}, DPoint3{x1, y1, z1});
    return b;
}

// Copies the list into a standard vector, so that it compares with a literal one, order and
// duplicates included.
std::vector<int> ids(const LVector& v) { return std::vector<int>(v.begin(), v.end()); }

TEST(BoxGrid, SizingKeepsEveryAxisWithinFiftyBoxes) {
    struct Case {
        DRect3 box;
        double size;
        double used;
        int nx, ny, nz;
    };
    // In the first row the size grows to 0.01 x 1001 / 50 = 0.2002, which puts x = 10 in box 50
    // and y = 1 in box 5. In the fourth, 1 / 0.0204 is about 49.02, again box 50. An axis without
    // extent still gets one box.
    const Case cases[] = {
        {box_of(0, 0, 0, 10, 1, 1), 0.01, 0.2002, 50, 5, 5},   // 1001 boxes asked for in x
        {box_of(0, 0, 0, 1, 1, 0), 0.25, 0.25, 5, 5, 1},
        {box_of(-1, -1, -1, 1, 1, 1), 4, 4, 1, 1, 1},
        // sizes that ask for more boxes than an int, or a double, can count
        {box_of(0, 0, 0, 1, 1, 0), 1e-300, 0.0204, 50, 50, 1},
        {box_of(0, 0, 0, 1e10, 1, 1), 1e-300, 2.04e8, 50, 1, 1},
    };
    for (const Case& c : cases) {
        BoxGrid g;
        double used = g.build(c.box, 1, c.size);
        EXPECT_NEAR(used, c.used, 1e-6 * c.used) << c.size;
        EXPECT_EQ(g.nx, c.nx) << c.size;
        EXPECT_EQ(g.ny, c.ny) << c.size;
        EXPECT_EQ(g.nz, c.nz) << c.size;
        // The grid starts slightly below the box, so its low corner falls inside box 1 and not on
        // a border.
        EXPECT_DOUBLE_EQ(g.origin.x, c.box.x0 - 0.001 * used);
    }
}

TEST(BoxGrid, ABoxSizeThatIsNotPositiveIsRefused) {
    for (double size : {0.0, -1.0}) {
        BoxGrid g;
        EXPECT_EQ(domain_test::raised([&] { g.build(box_of(0, 0, 0, 1, 1, 1), 1, size); }).category, 1) << size;
    }
}

TEST(BoxGrid, KeysPackTheBoxIndices) {
    BoxGrid g;
    g.build(box_of(0, 0, 0, 1, 1, 1), 1, 0.25);
    EXPECT_EQ(g.box_key(DPoint3{0, 0, 0}), 1 | 1 << 8 | 1 << 16);
    // With boxes of 0.25, x = 0.6 is 2.4 boxes in and so lies in box 3; likewise 0.3 gives 2 and
    // 0.9 gives 4. The x index takes the lowest byte, y the next and z the third.
    EXPECT_EQ(g.box_key(DPoint3{0.6, 0.3, 0.9}), 3 | 2 << 8 | 4 << 16);
    uint8_t key[3] = {3, 2, 4};
    EXPECT_EQ(BoxGrid::key_text(key), "(3,2,4)");
}

TEST(BoxGrid, InsertMoveAndGather) {
    BoxGrid g;
    g.build(box_of(0, 0, 0, 1, 1, 0), 1, 0.25);
    int key = g.insert(7, DPoint3{0.1, 0.1, 0});
    g.insert(8, DPoint3{0.1, 0.1, 0});
    g.insert(8, DPoint3{0.1, 0.1, 0});   // insert keeps duplicates
    g.insert_unique(8, DPoint3{0.1, 0.1, 0});
    // Id 0 is not stored, as the list below shows.
    g.insert_unique(0, DPoint3{0.1, 0.1, 0});
    EXPECT_EQ(ids(g.box(1, 1, 1)), (std::vector<int>{7, 8, 8}));
    // The caller passes the key under which the id is filed now and keeps the returned one for the
    // next move.
    int moved = g.move(7, key, DPoint3{0.9, 0.9, 0});
    EXPECT_NE(moved, key);
    EXPECT_EQ(ids(g.box(1, 1, 1)), (std::vector<int>{8, 8}));
    EXPECT_EQ(ids(g.box(4, 4, 1)), (std::vector<int>{7}));
    EXPECT_EQ(g.move(8, key, DPoint3{0.2, 0.2, 0}), key);   // same box: nothing moves

    g.gather(DPoint3{0.1, 0.1, 0}, true);
    EXPECT_EQ(g.hits().front(), &g.box(1, 1, 1));   // the point's own box first
    EXPECT_EQ(g.hits().size(), 4u);                 // a corner box and its 3 neighbours
    // The point is in box (2,1,1), whose neighbourhood is 3 x 2 boxes. Four of them are already
    // listed, so only two are added.
    g.gather(DPoint3{0.3, 0.1, 0}, false);          // overlapping boxes are not added twice
    EXPECT_EQ(g.hits().size(), 6u);
    g.gather(DPoint3{0.3, 0.1, 0}, true);           // a cleared gather lists each box again
    EXPECT_EQ(g.hits().size(), 6u);
    EXPECT_EQ(g.hits().front(), &g.box(2, 1, 1));
    // Rebuilding must drop the old hits and whatever marks boxes as listed, or this uncleared
    // gather would not give exactly 4.
    g.build(box_of(0, 0, 0, 1, 1, 0), 1, 0.25);     // and so does one on a rebuilt grid
    g.gather(DPoint3{0.1, 0.1, 0}, false);
    EXPECT_EQ(g.hits().size(), 4u);
}

TEST(BoxGrid, GatherClampsAPointOutsideToTheNearestBox) {
    BoxGrid g;
    // With a reach of 0, gather returns the point's own box alone.
    g.build(box_of(0, 0, 0, 1, 1, 0), 0, 0.25);
    int key = g.gather(DPoint3{5, -5, 0}, true);
    EXPECT_EQ(key, 5 | 1 << 8 | 1 << 16);
    ASSERT_EQ(g.hits().size(), 1u);
    EXPECT_EQ(g.hits()[0], &g.box(5, 1, 1));
}

TEST(BoxGrid, APointOutsideTheGridIsRefused) {
    BoxGrid g;
    g.build(box_of(0, 0, 0, 1, 1, 0), 0, 0.25);   // 5 x 5 x 1 boxes
    // A valid key to move from, so that only the target can cause the refusal.
    const int inside = g.box_key(DPoint3{0.1, 0.1, 0});
    // Far enough out, a box index is a multiple of 256 away from a box of the grid.
    const DPoint3 points[] = {{3, 0.5, 0}, {64.1, 0.5, 0}, {0.5, -63.9, 0}, {0.5, 0.5, 64}};
    // For example, x = 64.1 gives index 257, which cut to a byte would read as 1, a valid box. The
    // range check therefore has to come before the packing.
    for (const DPoint3& p : points) {
        const std::function<void()> operations[] = {
            [&] { g.insert(1, p); },
            [&] { g.insert_unique(1, p); },
            [&] { g.box_key(p); },
            [&] { g.move(1, inside, p); },
        };
        for (const auto& operation : operations)
            EXPECT_EQ(domain_test::raised(operation).category, 1) << p.x << "," << p.y << "," << p.z;
    }
    // A refused call must leave nothing behind in the grid.
    for (int ix = 1; ix <= g.nx; ++ix)
        for (int iy = 1; iy <= g.ny; ++iy) EXPECT_EQ(g.box(ix, iy, 1).length(), 0) << ix << "," << iy;
}

TEST(BoxGrid, RenumberMapsAndDropsIds) {
    BoxGrid g;
    g.build(box_of(0, 0, 0, 1, 1, 0), 0, 0.5);
    for (int id = 1; id <= 4; ++id) g.insert(id, DPoint3{0.1, 0.1, 0});
    // The map is indexed by old id from 1, so its length must cover the largest id in the grid.
    LVector map(4);
    map[1] = 10;
    map[2] = 0;    // dropped
    map[3] = 30;
    map[4] = -1;   // dropped
    g.renumber(map);
    EXPECT_EQ(ids(g.box(1, 1, 1)), (std::vector<int>{10, 30}));
}

TEST(BoxGrid, ClearEmptiesTheGridAndPrints) {
    BoxGrid g;
    g.build(box_of(0, 0, 0, 1, 1, 0), 0, 0.5);
    g.insert(4, DPoint3{0.1, 0.1, 0});
    std::string text = domain_test::printed([&](FILE* f) { g.print(f, "NODE BOXES"); });
    // A side of 1 with boxes of 0.5 takes three: the origin lies just below 0, so the far side
    // falls just past the second box.
    EXPECT_EQ(text.rfind("NODE BOXES (3,3,1) DELTA=0.5\nBOXES", 0), 0u) << text;
    g.clear();
    EXPECT_EQ(g.nx, 0);
    EXPECT_TRUE(g.hits().empty());
}

TEST(BoxGrid, KeyListPrintsTenEntriesToALine) {
    // Each entry takes three bytes, so 36 bytes make 12 entries, and the second line opens with
    // entry 11, bytes 31 to 33.
    BVector keys(36);
    for (int i = 1; i <= 36; ++i) keys[i] = static_cast<uint8_t>(i);
    std::string text = domain_test::printed([&](FILE* f) { BoxGrid::print_keys(f, "KEYS", keys); });
    EXPECT_EQ(text.rfind("KEYS\n 1| (1,2,3) (4,5,6)", 0), 0u) << text;
    EXPECT_NE(text.find("\n 11| (31,32,33) (34,35,36)\n"), std::string::npos) << text;
}

TEST(BoxGridArray, GrowingKeepsTheGrids) {
    BoxGridArray array;
    array.resize(1, 2);
    array[1].build(box_of(0, 0, 0, 1, 1, 0), 2, 0.5);
    array[1].insert(9, DPoint3{0.1, 0.1, 0});
    // Growing must carry over the first grid with its reach and stored ids, while the new slots
    // hold grids not yet built.
    array.resize(3, 0);
    EXPECT_EQ(array.count(), 3);
    EXPECT_GE(array.capacity(), 3);
    EXPECT_EQ(array[1].reach, 2);
    EXPECT_EQ(ids(array[1].box(1, 1, 1)), (std::vector<int>{9}));
    EXPECT_EQ(array[3].nx, 0);
    array.clear();
    EXPECT_EQ(array.count(), 0);
    // Clearing gives up the storage too, not just the count.
    EXPECT_EQ(array.capacity(), 0);
}

}  // namespace
