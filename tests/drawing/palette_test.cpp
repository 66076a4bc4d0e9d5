/*
 * Checks the palette shared by the process, the table of colour names and the plot styles that
 * turn a contour level into a palette index. Palette indices count from 1, and the style tests
 * take their expected values from the same process palette, so the layout fixed by the first test
 * underlies the rest. The name table is compared row by row with the system's colour database, and
 * lookups are then tried against it. The test that adds colours builds a palette of its own, which
 * leaves the shared one at 172 entries.
 */
#include "drawing/palette.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "drawing/plot_style.h"

namespace {

// The cast to unsigned lets a colour with alpha 0xFF compare equal to literals such as 0xFF000000.
uint32_t colour_at(int index) { return static_cast<uint32_t>(process_palette().colours[index]); }

TEST(Palette, HoldsTheFixedColoursThenTheColourScaleThenTheGrayScale) {
    const Palette& p = process_palette();
    EXPECT_EQ(p.colours.length(), 172);
    EXPECT_EQ(p.colours_bgr.length(), 172);
    struct Case {
        int index;
        uint32_t colour;
    };
    // The ranges join without a gap: 13 fixed colours at 1 to 13, 127 scale colours at 14 to 140
    // and 32 grays at 141 to 172. The cases take both ends of each scale.
    const Case cases[] = {
        {p.black, 0xFF000000}, {p.white, 0xFFFFFFFF}, {p.red, 0xFFFF0000}, {p.orange, 0xFFFFA500},
        {p.yellow, 0xFFFFFF64}, {p.green, 0xFF00FF00}, {p.cyan, 0xFF00FFFF}, {p.blue, 0xFF0000FF},
        {p.magenta, 0xFFFF00FF}, {p.gray50, 0xFF7F7F7F}, {p.gray60, 0xFF999999}, {p.gray75, 0xFFBFBFBF},
        {p.gray90, 0xFFE5E5E5}, {14, 0xFF960000}, {140, 0xFFF200F2}, {141, 0xFFD4D4D4}, {172, 0xFF343434},
    };
    for (const Case& c : cases) EXPECT_EQ(colour_at(c.index), c.colour) << c.index;
    EXPECT_EQ(p.black, 1);
    EXPECT_EQ(p.gray90, 13);
    EXPECT_EQ(p.colour_scale.length(), 127);
    EXPECT_EQ(p.colour_scale[1], 14);
    EXPECT_EQ(p.gray_scale[32], 172);
    EXPECT_EQ(static_cast<uint32_t>(p.colours_bgr[3]), 0xFF0000FFu) << "red with red and blue exchanged";
}

TEST(Palette, IndicesOutsideThePaletteReadAsBlack) {
    const Palette& p = process_palette();
    // 0 and 173 are the nearest indices on either side of the valid range 1 to 172.
    for (int index : {-1, 0, 173, 40000}) {
        EXPECT_EQ(palette_rgb24_of(p, index), 0u) << index;
        // Starting from 9 shows that the call really writes the zeros.
        int r = 9, g = 9, b = 9;
        palette_rgb_of(p, r, g, b, index);
        EXPECT_TRUE(r == 0 && g == 0 && b == 0) << index;
    }
    int r, g, b;
    palette_rgb_of(p, r, g, b, 140);
    EXPECT_TRUE(r == 242 && g == 0 && b == 242);
}

// The rows of the installed X Window System colour database, as the table holds them.
std::vector<std::string> database_rows(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> rows;
    for (std::string line; std::getline(in, line);) {
        // Blank lines and comment lines, which start with '!', have no row in the table.
        if (line.empty() || line[0] == '!') continue;
        std::istringstream words(line);
        int r, g, b;
        words >> r >> g >> b;
        // A name may have several words; they are joined by single spaces, whatever tabs or spaces
        // separate them in the file.
        std::string name, word;
        while (words >> word) name += (name.empty() ? "" : " ") + word;
        rows.push_back(std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b) + " " + name);
    }
    return rows;
}

TEST(Palette, TheColourNamesAreTheRowsOfTheColourDatabase) {
    std::vector<std::string> rows = database_rows("/usr/share/X11/rgb.txt");
    ASSERT_FALSE(rows.empty()) << "x11-common's rgb.txt is missing";
    // An unknown name yields the index of the closing row, which therefore equals the number of
    // real rows.
    int sentinel = palette_find("no such colour");
    ASSERT_EQ(sentinel, static_cast<int>(rows.size())) << "one table row per row of the database";
    for (int i = 0; i < sentinel; ++i) {
        const ColourName& c = kColourNames[i];
        EXPECT_EQ(std::to_string(c.red) + " " + std::to_string(c.green) + " " + std::to_string(c.blue) + " " + c.name,
                  rows[i]);
    }
    EXPECT_STREQ(kColourNames[sentinel].name, "NoMore");
}

TEST(Palette, NamesAreFoundIgnoringCaseFirstRowFirst) {
    struct Case {
        const char* name;
        const char* found;
        uint32_t colour;
    };
    // Case is ignored but spaces count: "lightgreen" finds LightGreen, while "Light Green" finds
    // the separate row with a space. A null name ends at the closing row like an unknown one, and
    // reads as black.
    const Case cases[] = {
        {"GREY50", "grey50", 0xFF7F7F7F},
        {"ghost white", "ghost white", 0xFFF8F8FF},
        {"GhostWhite", "GhostWhite", 0xFFF8F8FF},
        {"snow", "snow", 0xFFFFFAFA},
        {"lightgreen", "LightGreen", 0xFF90EE90},
        {"Light Green", "light green", 0xFF90EE90},
        {"no such colour", "NoMore", 0xFF000000},
        {nullptr, "NoMore", 0xFF000000},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(kColourNames[palette_find(c.name)].name, c.found) << (c.name ? c.name : "null");
        EXPECT_EQ(palette_named_rgb32(c.name), c.colour) << (c.name ? c.name : "null");
    }
    EXPECT_EQ(palette_rgb32(0x1FF, 0x100, 0x180), 0xFFFF0080u) << "each part cut to 8 bits";
}

TEST(Palette, PushedColoursTakeTheNextIndex) {
    Palette p;
    palette_init(p);
    // Orange is already among the fixed colours, yet the push appends a new entry, so 173 follows
    // 172.
    EXPECT_EQ(palette_push_named(p, "orange"), 173);
    EXPECT_EQ(palette_push_rgb(p, 1, 2, 3), 174);
    EXPECT_EQ(static_cast<uint32_t>(p.colours[174]), 0xFF010203u);
    palette_release(p);
    EXPECT_EQ(p.colours.length(), 0);
}

PlotStyle style_of(int kind, int spectral) {
    PlotStyle s;
    s.init(kind, spectral, 0, 0);
    return s;
}

TEST(PlotStyle, LevelsTakeTheCentreOfTheirShareOfTheScale) {
    const Palette& p = process_palette();
    struct Case {
        int kind, spectral, i, n;
        int colour;
    };
    // Level i of n sits at (i - 0.5) / n of the scale. For 1 of 10 on 127 colours that is 6.35,
    // giving colour 6; 10 of 10 is 120.65, giving 121. Spectral order mirrors the position, 128 -
    // 6 = 122. With 200 levels, level 128 wraps to colour 1, and levels outside 1 to n give white.
    const Case cases[] = {
        {0, 0, 1, 10, p.colour_scale[6]},
        {0, 0, 10, 10, p.colour_scale[121]},
        {0, 1, 1, 10, p.colour_scale[122]},
        {0, 1, 10, 10, p.colour_scale[7]},
        {0, 0, 128, 200, p.colour_scale[1]},   // more levels than colours: cyclic
        {0, 0, 0, 10, p.white},
        {0, 0, 11, 10, p.white},
        {0, 0, 5, 0, p.colour_scale[63]},
        {1, 0, 1, 2, p.gray_scale[8]},
        {2, 0, 1, 2, 148},                     // "BLACK": gray 185
        {2, 0, 2, 2, 164},                     // gray 97
        {7, 0, 1, 2, p.red},
    };
    for (const Case& c : cases) {
        PlotStyle s = style_of(c.kind, c.spectral);
        EXPECT_EQ(PlotStyle::color_index(&s, c.i, c.n), c.colour) << c.kind << " " << c.i << " of " << c.n;
    }
    EXPECT_EQ(colour_at(148), 0xFFB9B9B9u);
    EXPECT_EQ(colour_at(164), 0xFF616161u);
    // Without a style the level itself is returned as the index.
    EXPECT_EQ(PlotStyle::color_index(nullptr, 17, 20), 17);
}

TEST(PlotStyle, InitSetsTheDefaultsAndThePalettesCountsAndColours) {
    const Palette& p = process_palette();
    PlotStyle s;
    // Only the low byte of face and weight is kept: 0x102 gives 2 and 0x106 gives 6.
    s.init(0, 1, 0x102, 0x106);
    EXPECT_EQ(s.face, 2);
    EXPECT_EQ(s.weight, 6);
    EXPECT_EQ(s.spectral, 1);
    EXPECT_EQ(s.colour_count, 127);
    EXPECT_EQ(s.colour_count2, 127);
    EXPECT_EQ(s.axis_colour, p.black);
    EXPECT_EQ(s.curve_colour, p.gray50);
    EXPECT_EQ(s.fixed_colour5, p.white);
    EXPECT_EQ(s.size1, 35);
    EXPECT_EQ(s.size2, 45);
    EXPECT_EQ(s.mode, 3);
    s.set_palette(1);
    EXPECT_EQ(s.colour_count, 32);
    // Distinct values set before the switch to kind 2 show whether set_palette overwrites them.
    s.set_colours(5, 6, 7, 8, 9);
    s.set_palette(2);
    EXPECT_EQ(s.colour_count, 2);
    EXPECT_EQ(s.axis_colour, 5) << "kind 2 keeps the colours";
}

TEST(PlotStyle, SizesBelowOneTakeTheirDefaultsAndMode6Resets) {
    PlotStyle s;
    s.set_sizes(0, 0, 0, 0);
    EXPECT_TRUE(s.size1 == 35 && s.size2 == 45 && s.width2 == 4 && s.width1 == 2.5f);
    // Each argument is judged alone: 20 and 6 are taken, while 0.5 and 0 fall back to 45 and 2.5.
    // The third argument sets width2 and the fourth width1.
    s.set_sizes(20, 0.5f, 6, 0);
    EXPECT_TRUE(s.size1 == 20 && s.size2 == 45 && s.width2 == 6 && s.width1 == 2.5f);
    // Values away from the defaults, so that the reset by mode 6 can be seen.
    s.set_axes(2, 3, 1, 4, 5, 0);
    s.set_mode(5);
    EXPECT_EQ(s.mode, 5);
    EXPECT_EQ(s.x_count, 2) << "mode 5 changes only the mode";
    // Mode 6 is not stored: it restores the axis defaults and leaves mode 3.
    s.set_mode(6);
    EXPECT_EQ(s.mode, 3);
    EXPECT_TRUE(s.x_count == 5 && s.x_minor == 5 && s.x_label_flag == 0 && s.y_count == 5 && s.y_minor == 5 &&
                s.y_label_flag == 1);
}

}  // namespace
