/*
 * Checks the number rules for replaying a drawing: pen widths, packed colour words, font heights,
 * text corners, device coordinates and bitmap file names. Each rule is a plain function of its
 * arguments, so the tests share no state and can run in any order. Many cases sit at the limits,
 * where zero, NaN or a huge value must still give a usable result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "WxW/rules/replay_rules.h"

namespace {

using namespace replay_rules;

TEST(ReplayRules, PenWidthsScaleWithTheLargerSideOfThePage) {
    const float scale = width_scale(1000, 750);
    EXPECT_NEAR(scale, 1000.499 / 1024, 1e-6);
    EXPECT_NEAR(scale, 0.97705, 1e-5);
    EXPECT_EQ(width_scale(750, 1000), scale);
    struct Case {
        int base;
        int pixels;
    };
    // The product is truncated but kept at 1 or more: 3 * 0.977 = 2.93 gives 2, and a base of 0
    // still gives 1.
    for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{2, 1}, Case{3, 2}, Case{10, 9}}) {
        SCOPED_TRACE(c.base);
        EXPECT_EQ(scaled_pen_width(c.base, scale), c.pixels);
    }
    EXPECT_EQ(scaled_pen_width(3, width_scale(2048, 100)), 6);
}

// The low 16 bits hold the index, the next byte the style and the top byte the width. A style
// other than 0 forces the width to 1, so 0xFF01FFFF gives 1 and not 255.
TEST(ReplayRules, TheCombinedColourWordGivesDashedPensOnePixel) {
    struct Case {
        unsigned word;
        int index, style, width;
    };
    const Case cases[] = {
        {0x05020007u, 7, 2, 1},   // short dash, width byte 5: 1 pixel
        {0x00000007u, 7, 0, 1},   // solid, width byte 0 counts as 1
        {0x0300000Eu, 14, 0, 3},
        {0xFF01FFFFu, 0xFFFF, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const ColourWord w = colour_word(c.word);
        EXPECT_EQ(w.index, c.index);
        EXPECT_EQ(w.style, c.style);
        EXPECT_EQ(w.width, c.width);
    }
    EXPECT_EQ(pen_style(2), kShortDash);
    EXPECT_EQ(pen_style(3), kDotDash);
    // A style number of 9 falls back to solid.
    EXPECT_EQ(pen_style(9), kSolid);
}

// The height is viewport / size, as in 600 / 8 = 75, held between 1 and 65535: 100000 / 0.125 =
// 800000 stops at the upper bound.
TEST(ReplayRules, FontHeightCountsLinesPerViewportAndNeverDividesByZero) {
    struct Case {
        int viewport;
        float size;
        int pixels;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {600, 8, 75},          // size 8, stored as 64 with the eighths bit
        {600, 40, 15},
        {600, 0.125f, 4800},   // the smallest size
        {600, 0, 4800},        // a damaged size counts as 1/8
        {600, nan, 4800},
        {100000, 0.125f, 65535},
        {0, 10, 1},            // never 0 pixels
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.viewport << " / " << c.size);
        EXPECT_EQ(font_pixel_height(c.viewport, c.size), c.pixels);
    }
}

// For a 40 x 20 text at (100, 200), the first case puts the corner at 200 - 20 = 180. In the
// turned case half the height moves x instead, 100 - 10 = 90.
TEST(ReplayRules, TextAlignmentPlacesTheCornerAboutThePoint) {
    struct Case {
        float p, q, c, s;
        int x, y;
    };
    const Case cases[] = {
        {0, 0, 1, 0, 100, 180},          // left, bottom on the point
        {0.5f, 0.5f, 1, 0, 80, 190},     // centred: (x - w/2, y - h/2)
        {1, 0, 1, 0, 60, 180},           // right aligned
        {0, 1, 1, 0, 100, 200},          // top on the point
        {0, 0.5f, 0, 1, 90, 200},        // turned a quarter: the height goes along x
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p << "," << c.q);
        const Spot at = text_corner(100, 200, 40, 20, c.p, c.q, c.c, c.s);
        EXPECT_EQ(at.x, c.x);
        EXPECT_EQ(at.y, c.y);
    }
}

// Fractions are cut toward zero. Converting an out-of-range or NaN double to int is undefined in
// C++, so those values must be dealt with before the conversion.
TEST(ReplayRules, DeviceCoordinatesAreLimited) {
    EXPECT_EQ(device_coordinate(12.9), 12);
    EXPECT_EQ(device_coordinate(-12.9), -12);
    EXPECT_EQ(device_coordinate(1e30), 4194304);
    EXPECT_EQ(device_coordinate(-1e30), -4194304);
    EXPECT_EQ(device_coordinate(std::nan("")), 0);
}

// The extension is matched without regard to case and anywhere in the name, so "PLOT.JPG.old"
// stays as it is. Another kind's extension does not count.
TEST(ReplayRules, BitmapNamesGetTheirExtensionOnce) {
    struct Case {
        const char* name;
        int kind;
        const char* file;
    };
    const Case cases[] = {
        {"plot", kJpeg, "plot.jpg"},
        {"PLOT.JPG.old", kJpeg, "PLOT.JPG.old"},
        {"plot", kPng, "plot.png"},
        {"plot.jpg", kPng, "plot.jpg.png"},
        {"a/b.PNG", kPng, "a/b.PNG"},
    };
    for (const Case& c : cases) EXPECT_EQ(bitmap_file_name(c.name, c.kind), c.file) << c.name;
}

}  // namespace
