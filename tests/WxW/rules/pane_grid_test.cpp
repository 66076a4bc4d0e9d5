/*
 * Checks the pane layout arithmetic with tables of worked pixel values. A pane count and a panel
 * size are packed into a grid, and the cell lookup then turns that grid and an index from 0 into a
 * rectangle, so the layout tests call them in that order. The other tests stand alone: the big
 * pane, the pane numbers of a plot group, the mapping of a pixel to page or plot coordinates, and
 * the enabled items of the pane menu.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "WxW/rules/command_ids.h"
#include "WxW/rules/pane_grid.h"
#include "WxW/rules/pane_menu.h"

namespace {

using pane_grid::Grid;
using pane_grid::Rect;

// The first row of members is the input, the second the expected grid. A pitch is the step from
// one pane to the next: pane width plus 5 across, pane height plus 9 down.
struct GridCase {
    int panes, width, height;
    int columns, rows, pane_width, pane_height, column_pitch, row_pitch;
};

// With three panes in 800 x 600, three columns leave each pane 800 / 3 - 5 = 261 pixels of width.
// Two columns and two rows leave 600 / 2 - 9 = 291 of height, so a width of 291 * 4 / 3 = 388, and
// two columns win.
TEST(PaneGrid, TheColumnCountWithTheLargestPanesWins) {
    const GridCase cases[] = {
        {1, 800, 600, 1, 1, 788, 591, 793, 600},
        {2, 800, 600, 2, 1, 395, 296, 400, 305},
        {3, 800, 600, 2, 2, 388, 291, 393, 300},
        {5, 800, 600, 3, 2, 261, 196, 266, 205},
        {6, 1000, 500, 3, 2, 321, 241, 326, 250},
        {2, 300, 800, 1, 2, 295, 221, 300, 230},
    };
    for (const GridCase& c : cases) {
        Grid g = pane_grid::pack(c.panes, c.width, c.height);
        SCOPED_TRACE(testing::Message() << c.panes << " panes in " << c.width << " x " << c.height);
        EXPECT_EQ(g.columns, c.columns);
        EXPECT_EQ(g.rows, c.rows);
        EXPECT_EQ(g.pane_width, c.pane_width);
        EXPECT_EQ(g.pane_height, c.pane_height);
        EXPECT_EQ(g.column_pitch, c.column_pitch);
        EXPECT_EQ(g.row_pitch, c.row_pitch);
    }
}

TEST(PaneGrid, PanesFillTheCellsRowByRow) {
    Rect place;
    ASSERT_TRUE(pane_grid::cell(pane_grid::pack(1, 800, 600), 0, place));
    EXPECT_EQ(place.x, 5);
    EXPECT_EQ(place.y, 9);
    EXPECT_EQ(place.y + place.height, 600) << "a single pane ends at the panel's bottom edge";
    // Index 1 lies one column pitch to the right, 5 + 393 = 398. Index 2 starts the second row, at
    // 9 + 300 = 309.
    Grid three = pane_grid::pack(3, 800, 600);
    ASSERT_TRUE(pane_grid::cell(three, 1, place));
    EXPECT_EQ(place.x, 398);
    EXPECT_EQ(place.y, 9);
    ASSERT_TRUE(pane_grid::cell(three, 2, place));
    EXPECT_EQ(place.x, 5);
    EXPECT_EQ(place.y, 309);
    EXPECT_EQ(place.width, 388);
    EXPECT_EQ(place.height, 291);
}

TEST(PaneGrid, APanelTooSmallForAPaneKeepsNoColumnsAndPlacesNothing) {
    // The gaps leave 8 - 5 = 3 pixels of width or 11 - 9 = 2 of height, less than a 4 by 3 pane
    // needs. A width of 9 leaves 4, which is enough.
    for (auto [width, height] : {std::pair{8, 600}, std::pair{800, 11}, std::pair{0, 0}}) {
        Grid g = pane_grid::pack(1, width, height);
        EXPECT_EQ(g.columns, 0) << width << " x " << height;
        Rect place{1, 2, 3, 4};
        EXPECT_FALSE(pane_grid::cell(g, 0, place));
        EXPECT_EQ(place.x, 1) << "the place is left alone";
    }
    EXPECT_EQ(pane_grid::pack(1, 9, 600).columns, 1) << "a unit of one pixel is a pane";
    EXPECT_EQ(pane_grid::pack(0, 800, 600).columns, 0);
}

TEST(PaneGrid, TheBigPaneIsTheLargestFourByThreeUnderTheTop) {
    struct Case {
        int width, height;
        Rect big;
    } cases[] = {
        {800, 600, {5, 9, 790, 592}},    // width-limited
        {1000, 500, {5, 9, 661, 496}},   // height-limited, 4 x 496 / 3
    };
    for (const Case& c : cases) {
        Rect big = pane_grid::big_pane(c.width, c.height);
        EXPECT_EQ(big.x, c.big.x);
        EXPECT_EQ(big.y, c.big.y);
        EXPECT_EQ(big.width, c.big.width) << c.width << " x " << c.height;
        EXPECT_EQ(big.height, c.big.height) << c.width << " x " << c.height;
    }
}

TEST(PaneGrid, APlotGroupShowsItsFirstEntriesThatNamePanes) {
    struct Case {
        const char* what;
        std::vector<int> group;
        int panes;
        std::vector<int> shown;
    } cases[] = {
        {"panes 3 and 1 of 4", {3, 1}, 4, {3, 1}},
        {"longer than the pane count", {1, 2, 3, 4}, 2, {1, 2}},
        {"entries outside 1 to n", {0, 2, 9, -1, 1}, 5, {2, 1}},
        {"empty", {}, 3, {}},
        {"no panes yet", {1}, -1, {}},
    };
    // The group's order is kept, and a bad entry is skipped without ending the search.
    for (const Case& c : cases) EXPECT_EQ(pane_grid::group_panes(c.group, c.panes), c.shown) << c.what;
}

TEST(PaneGrid, APixelMapsToTheUnitSquareWithYUp) {
    float x = 0, y = 0;
    pane_grid::unit_point(x, y, 100, 75, 400, 300, {0, 0, 1, 1}, 1, 0, 0);
    EXPECT_FLOAT_EQ(x, 0.25f);
    EXPECT_FLOAT_EQ(y, 0.75f);
    // A list on the right half of the page, zoomed in twice about an offset.
    pane_grid::unit_point(x, y, 300, 150, 400, 300, {0.5f, 0, 1, 1}, 0.5f, 0.25f, 0.1f);
    // Across, 300 / 400 = 0.75 is halfway from 0.5 to 1, and 0.5 * 0.5 + 0.25 = 0.5. Upwards, 1 -
    // 150 / 300 = 0.5 becomes 0.5 * 0.5 + 0.1 = 0.35.
    EXPECT_FLOAT_EQ(x, 0.5f);
    EXPECT_FLOAT_EQ(y, 0.35f);
}

TEST(PaneGrid, TheReadOutMapsAPressInsideTheDataRectangle) {
    // Pixel y runs down, so the origin (50, 250) is the lower left corner. A press at (200, 150)
    // gives u = 150 / 300 = 0.5 and v = (250 - 150) / 200 = 0.5, which the map turns into 5 and
    // 2.5.
    const float device[4] = {50, 250, 300, 200};
    const float map[4] = {0, 0, 10, 5};
    struct Case {
        int mx, my, flags;
        bool shown;
        float x, y;
        const char* text;
    } cases[] = {
        {200, 150, 8, true, 5, 2.5f, "5, 2.5"},
        {200, 150, 9, true, std::exp(5.0f), 2.5f, "148.413, 2.5"},   // logarithmic x
        {200, 150, 10, true, 5, std::exp(2.5f), "5, 12.1825"},        // logarithmic y
        {350, 50, 8, true, 10, 5, "10, 5"},                           // u = 1 and v = 1 still show
        {410, 150, 8, false, 0, 0, ""},                               // u = 1.2
        {200, 260, 8, false, 0, 0, ""},                               // below the rectangle
        {200, 150, 0, false, 0, 0, ""},                               // no plot map
    };
    for (const Case& c : cases) {
        pane_grid::ReadOut r = pane_grid::read_out(c.mx, c.my, device, map, c.flags);
        SCOPED_TRACE(testing::Message() << "press at " << c.mx << "," << c.my << " flags " << c.flags);
        ASSERT_EQ(r.shown, c.shown);
        if (!c.shown) continue;
        EXPECT_FLOAT_EQ(r.x, c.x);
        EXPECT_FLOAT_EQ(r.y, c.y);
        EXPECT_EQ(pane_grid::read_out_text(r), c.text);
    }
}

// The first flag swaps maximize for restore; rotate needs the second flag set and the third clear.
// Items are found by position, so reordering the menu breaks these indices.
TEST(PaneMenu, MaximizeRestoreAndRotateFollowThePanel) {
    struct Case {
        PaneMenuState state;
        bool maximize, restore, rotate;
    } cases[] = {
        {{false, false, false}, true, false, false},
        {{true, false, false}, false, true, false},
        {{false, true, false}, true, false, true},
        {{false, true, true}, true, false, false},
    };
    for (const Case& c : cases) {
        auto items = pane_menu_items(c.state);
        EXPECT_EQ(items[0].enabled, c.maximize);
        EXPECT_EQ(items[1].enabled, c.restore);
        EXPECT_EQ(items[5].enabled, c.rotate);
        for (size_t i : {2u, 3u, 4u, 6u, 7u, 8u, 9u}) EXPECT_TRUE(items[i].enabled) << items[i].label;
    }
    auto items = pane_menu_items({});
    EXPECT_EQ(items[3].id, command::kPrintPreview);
    EXPECT_EQ(items[9].id, command::kPaneCommandList);
}

}  // namespace
