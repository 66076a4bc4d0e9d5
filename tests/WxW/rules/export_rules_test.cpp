/*
 * Checks the arithmetic behind graphic export and printing: image size, format, file names, the
 * packed task argument and the placement of lists and margins on a page. The functions work on
 * plain numbers and strings, so no window or printer is needed. ExportSettings carries the
 * choices: the slider sets width and height together, and a format button sets code and extension
 * together.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "WxW/rules/export_rules.h"

namespace {

using namespace export_rules;

TEST(ExportRules, FirstUseIsAThinPngOf2048By1536) {
    const ExportSettings settings;
    EXPECT_EQ(settings.format, kPng);
    EXPECT_EQ(settings.extension, ".png");
    EXPECT_EQ(settings.width, 2048);
    EXPECT_EQ(settings.height, 1536);
    EXPECT_EQ(settings.pen, 0);
    // The slider counts steps of 64 pixels: 2048 / 64 = 32.
    EXPECT_EQ(slider_position(settings), 32);
    EXPECT_EQ(size_label(settings.width, settings.height, false), "2048 x 1536");
}

TEST(ExportRules, TheSliderGives64PixelStepsWithA43Height) {
    struct Case {
        int value, width, height;
        const char* label;
    };
    // Step 40 gives 40 * 64 = 2560 wide and three quarters of that, 1920, high. In the label the
    // width is padded to four places and the height is not.
    const Case cases[] = {
        {0, 0, 0, "   0 x 0"},
        {1, 64, 48, "  64 x 48"},
        {40, 2560, 1920, "2560 x 1920"},
        {120, 7680, 5760, "7680 x 5760"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ExportSettings settings;
        move_slider(settings, c.value);
        EXPECT_EQ(settings.width, c.width);
        EXPECT_EQ(settings.height, c.height);
        EXPECT_EQ(slider_position(settings), c.value);
        EXPECT_EQ(size_label(settings.width, settings.height, true), c.label);
    }
    // Widths that four does not divide show the rounding up: 5 * 0.75 = 3.75 becomes 4, and a
    // width of 1 still has a height of 1.
    for (int width : {1, 2, 3, 5, 1001, 2047})
        EXPECT_EQ(four_three_height(width), static_cast<int>(std::ceil(0.75 * width))) << width;
}

TEST(ExportRules, AFormatButtonSetsCodeAndExtensionAndOthersChangeNothing) {
    struct Case {
        int code;
        const char* extension;
    };
    for (const Case& c : {Case{kEps, ".eps"}, Case{kSvg, ".svg"}, Case{kJpeg, ".jpg"}, Case{kPng, ".png"}}) {
        ExportSettings settings;
        choose_format(settings, c.code);
        EXPECT_EQ(settings.format, c.code);
        EXPECT_EQ(settings.extension, c.extension);
    }
    ExportSettings settings;
    choose_format(settings, kSvg);
    // 1 is none of the four format codes, so both code and extension stay as the previous button
    // left them.
    choose_format(settings, 1);
    EXPECT_EQ(settings.format, kSvg);
    EXPECT_EQ(settings.extension, ".svg");
}

TEST(ExportRules, AnExportNarrowerThan64PixelsIsRefused) {
    for (int width : {0, 1, 63}) EXPECT_STREQ(width_refusal(width), "Graphic export width must be at least 64 pixels.");
    // A null pointer means the width is accepted; otherwise the result is the message to show.
    for (int width : {64, 2048, 7680}) EXPECT_EQ(width_refusal(width), nullptr) << width;
}

// The argument is width * 256 + pen, so 1000 and 3 give 256003. The pen is held to 0..255 because
// a larger one would spill into the width: 2048 with an unclamped pen of 256 would unpack as width
// 2049 and pen 0.
TEST(ExportRules, TheTaskArgumentPacksTheWidthAboveAClampedPen) {
    EXPECT_EQ(pack_export_argument(1000, 3), 256003);
    struct Case {
        int width, pen, kept_pen;
    };
    const Case cases[] = {{1000, 3, 3}, {7680, 255, 255}, {2048, 256, 255}, {2048, 1000, 255}, {64, -1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pen);
        const int packed = pack_export_argument(c.width, c.pen);
        EXPECT_EQ(unpacked_width(packed), c.width);
        EXPECT_EQ(unpacked_pen(packed), c.kept_pen);
    }
}

// The height is the width times the pane's height over its width: 2048 * 400 / 640 = 1280. A pane
// side of 0 or less gives no usable proportion and might mean a division by zero, so three
// quarters of the width is used instead.
TEST(ExportRules, AnExportKeepsThePaneProportionsAndIs43WithoutASize) {
    struct Case {
        int pane_w, pane_h, width, height;
    };
    const Case cases[] = {
        {600, 450, 2048, 1536},
        {500, 500, 1000, 1000},
        {640, 400, 2048, 1280},
        {0, 0, 2048, 1536},     // a pane never shown
        {600, 0, 1000, 750},
        {-1, 300, 64, 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pane_w << " x " << c.pane_h);
        const Size size = export_size(c.pane_w, c.pane_h, c.width);
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);
    }
}

TEST(ExportRules, PrintTitlesAndFrameNames) {
    EXPECT_EQ(print_title("heat", 3), "heat_03");
    EXPECT_EQ(print_title("", 3), "NoName_03");
    EXPECT_EQ(print_title("run", 12), "run_12");
    struct Case {
        int mode, sequence;
        const char* name;
    };
    // Mode 2 supplies the two-digit number itself and ignores the sequence. With mode 0 a sequence
    // above 0 is written in three digits, and with both at 0 the name stays bare.
    for (const Case& c : {Case{2, 0, "run_02"}, Case{2, 7, "run_02"}, Case{0, 7, "run_007"}, Case{0, 0, "run"}})
        EXPECT_EQ(frame_name("run", c.mode, c.sequence), c.name) << c.mode << " " << c.sequence;
}

TEST(ExportRules, OnlyAnExtensionThatEndsTheChosenNameIsCut) {
    struct Case {
        const char* chosen;
        const char* extension;
        const char* name;
    };
    // The match is case-sensitive, looks at the end of the text and cuts once, so "x.svg.svg"
    // keeps its first ".svg". A name that is nothing but the extension stays whole, as cutting it
    // would leave an empty name.
    const Case cases[] = {
        {"/tmp/a/heat_03.png", ".png", "/tmp/a/heat_03"},
        {"/tmp/a/heat_03", ".png", "/tmp/a/heat_03"},
        {"/tmp/a.png.d/x", ".png", "/tmp/a.png.d/x"},
        {"run.eps.d/x.eps", ".eps", "run.eps.d/x"},
        {"x.svg.svg", ".svg", "x.svg"},
        {"plot.PNG", ".png", "plot.PNG"},
        {".png", ".png", ".png"},
    };
    for (const Case& c : cases) EXPECT_EQ(cut_extension(c.chosen, c.extension), c.name) << c.chosen;
}

TEST(ExportRules, APanePageHoldsItsListsInTheScreenProportions) {
    const PagePlacement page = pane_page(3300, 2550);
    struct Case {
        const char* list;
        Placement at, expected;
    };
    // Positions are fractions of the 3300 x 2550 page: 2% and 68% across give 66 and 2244, 6% down
    // gives 153, and 91% down gives 2320.5, truncated to 2320. Header, data and footer heights add
    // up to the page: 0.06 + 0.85 + 0.09 = 1.
    const Case cases[] = {
        {"data", page.data, {66, 153, 0.64, 0.85}},
        {"label", page.label, {2244, 153, 0.32, 0.85}},
        {"header", page.header, {0, 0, 1, 0.06}},
        {"footer", page.footer, {0, 2320, 1, 0.09}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(c.at.x, c.expected.x);
        EXPECT_EQ(c.at.y, c.expected.y);
        EXPECT_DOUBLE_EQ(c.at.scale_x, c.expected.scale_x);
        EXPECT_DOUBLE_EQ(c.at.scale_y, c.expected.scale_y);
    }
}

TEST(ExportRules, ThePreviewFrameStaysOnTheDisplay) {
    struct Case {
        Rect notebook;
        int display_w, display_h;
        Rect frame;
    };
    // The frame starts 16 pixels in from the notebook and is cut at the display's edge: 1920 - 116
    // = 1804 and 1080 - 66 = 1014.
    const Case cases[] = {
        {{10, 20, 800, 600}, 1920, 1080, {26, 36, 800, 600}},
        {{100, 50, 1900, 1100}, 1920, 1080, {116, 66, 1804, 1014}},
    };
    for (const Case& c : cases) {
        const Rect frame = preview_rect(c.notebook, c.display_w, c.display_h);
        EXPECT_EQ(frame.x, c.frame.x);
        EXPECT_EQ(frame.y, c.frame.y);
        EXPECT_EQ(frame.width, c.frame.width);
        EXPECT_EQ(frame.height, c.frame.height);
    }
}

TEST(ExportRules, AScriptPageKeepsItsMarginsInScreenPixels) {
    // A4 at 96 dpi with the 15 mm margins of start-up.
    const ScriptPage a4 = script_page({96, 96}, 210, 297, Margins{});
    // Millimetres become pixels by dpi / 25.4 with the fraction dropped: 210 mm is 793.7, so 793,
    // and a 15 mm margin is 56.7, so 56. The print area loses the margin on both sides, 112 in
    // all.
    EXPECT_EQ(a4.page.width, 793);
    EXPECT_EQ(a4.page.height, 1122);
    EXPECT_EQ(a4.print.x, 56);
    EXPECT_EQ(a4.print.y, 56);
    EXPECT_EQ(a4.print.width, 793 - 112);
    EXPECT_EQ(a4.print.height, 1122 - 112);

    // Each axis is replaced on its own when it reads 0: the screen falls back to 96, the printer
    // to the screen's value for that axis.
    EXPECT_EQ(screen_resolution({0, 0}).x, 96);
    EXPECT_EQ(screen_resolution({72, 0}).y, 96);
    EXPECT_EQ(printer_resolution({0, 600}, {72, 72}).x, 72);
    EXPECT_EQ(printer_resolution({0, 600}, {72, 72}).y, 600);
    // A 600 dpi device of 4960 x 7016 dots for a page of 4960 x 7016 pixels, 96 dpi screen.
    const Scale scale = script_scale({96, 96}, {600, 600}, 4960, 7016, 4960, 7016);
    EXPECT_DOUBLE_EQ(scale.x, 600.0 / 96);
    EXPECT_DOUBLE_EQ(scale.y, 600.0 / 96);
}

}  // namespace
