/*
 * Checks axis steps, contour levels, labels, margins, ticks and legends against tables of worked
 * cases. The step, level and label tests compare the numbers and letters that plain function calls
 * return, and the range tests mostly read the fields that set_range leaves in a drawing. The rest
 * let a Drawing write records into a selected list of its page, swap that list to make the records
 * readable, and compare texts, operations or coordinates in the order they were drawn.
 */
#include "drawing/axes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "baselib/containers/dvector.h"
#include "baselib/runtime/bstring_vector.h"
#include "drawing/drawing.h"
#include "drawing/plot_style.h"
#include "drawing_fixture.h"
#include "support/capture.h"

namespace {

using drawing_test::display_records;
using drawing_test::Record;

// A word holds four characters, lowest byte first. Zero bytes, which end the text and fill up its
// last word, are dropped.
std::string text_of(const Record& r) {
    std::string text;
    for (uint32_t word : r.data)
        for (int b = 0; b < 4; ++b)
            if (char c = static_cast<char>(word >> (8 * b) & 0xFF)) text += c;
    return text;
}

std::vector<double> values(const DVector& v) {
    std::vector<double> out;
    for (int i = 1; i <= v.length(); ++i) out.push_back(v[i]);
    return out;
}

// A drawing that keeps the warnings it is given.
class WarnedDrawing : public Drawing {
public:
    // Nothing goes on to the base class, so a log line seen during a test was not written by this
    // method.
    void warning(const char* message) override { warnings.push_back(message); }
    std::vector<std::string> warnings;
};

// A paneless drawing with the default style on DataList.
class AxesTest : public testing::Test {
protected:
    void SetUp() override {
        style.init(0, 0, 0, 0);
        d.style = &style;
        d.select_list(PageList::data_list);
    }
    // The swap makes the list just written the readable one and leaves the writing side empty. A
    // second call with nothing drawn in between therefore yields no records.
    std::vector<Record> records(int list = PageList::data_list) {
        DrawList* l = d.page->list(list);
        l->swap();
        return display_records(*l);
    }
    std::vector<std::string> texts(int list = PageList::data_list) {
        std::vector<std::string> found;
        for (const Record& r : records(list))
            if (r.op == DLprint) found.push_back(text_of(r));
        return found;
    }
    // The drawing points to this style. Declared before d, it is destroyed after it.
    PlotStyle style;
    WarnedDrawing d;
};

// A level is index * mantissa * power, and first and last are the lowest and highest index inside
// the limits. For 0.13 to 0.87 the step is 0.3 * 0.1 = 0.03: index 4 would give 0.12, below lo, so
// first is 5 (0.15), and last is 29 (0.87).
TEST(NiceStep, PicksOneTwoThreeOrFiveTimesAPowerOfTen) {
    struct Case {
        int n;
        double lo, hi;
        double mantissa, power;
        int exponent, first, last, minor;
    };
    const Case cases[] = {
        {5, 0, 1, 1, 0.1, -1, 0, 10, 5},
        {5, 1, 0, 1, 0.1, -1, 0, 10, 5},          // the limits are ordered
        {5, 0, 100, 1, 10, 1, 0, 10, 5},
        {5, 7, 7, 7, 1, 0, 1, 1, 1},              // one level at hi
        {20, 0.13, 0.87, 0.3, 0.1, -1, 5, 29, 3}, // step 0.03, label mantissa rescaled
        {5, -1, 1, 3, 0.1, -1, -3, 3, 3},         // the first level at or above lo
    };
    for (const Case& c : cases) {
        NiceStep r;
        Drawing::nice_step(c.n, r, c.lo, c.hi, 0.01);
        std::string what = std::to_string(c.n) + " " + std::to_string(c.lo) + " " + std::to_string(c.hi);
        EXPECT_DOUBLE_EQ(r.mantissa, c.mantissa) << what;
        EXPECT_DOUBLE_EQ(r.power, c.power) << what;
        EXPECT_EQ(r.exponent, c.exponent) << what;
        EXPECT_EQ(r.first, c.first) << what;
        EXPECT_EQ(r.last, c.last) << what;
        EXPECT_EQ(r.minor, c.minor) << what;
    }
}

TEST(NiceLevels, ExtendEnclosesTheRangeAndSnapEndsAtItsLimits) {
    std::vector<double> extended;
    // Multiples of 0.03 from 0.12, just below lo, to 0.87 at hi: 26 levels although 20 are asked
    // for, so n is a wish and not a limit.
    for (int i = 0; i < 26; ++i) extended.push_back(0.12 + 0.03 * i);
    struct Case {
        int n;
        bool extend, snap;
        double lo, hi;
        std::vector<double> levels;
    };
    // Snapping keeps the count and moves the ends: the multiples of 0.1 between 0.13 and 0.87 are
    // 0.2 to 0.8, and 0.2 and 0.8 give way to the limits.
    const Case cases[] = {
        {20, true, false, 0.13, 0.87, extended},
        {5, false, true, 0.13, 0.87, {0.13, 0.3, 0.4, 0.5, 0.6, 0.7, 0.87}},
        {5, false, false, 7, 7, {7}},
        {1, false, false, 0.51, 0.99, {0.51}},   // no multiple of the step 0.5 inside: lo alone
    };
    for (const Case& c : cases) {
        DVector levels;
        int count = Drawing::nice_levels(c.n, levels, c.extend, c.snap, c.lo, c.hi);
        std::string what = std::to_string(c.n) + " " + std::to_string(c.lo) + " " + std::to_string(c.hi);
        // Stops on a wrong count, because the loop below indexes both lists up to it.
        ASSERT_EQ(count, static_cast<int>(c.levels.size())) << what;
        ASSERT_EQ(levels.length(), count) << what;
        for (int i = 1; i <= count; ++i) EXPECT_NEAR(levels[i], c.levels[i - 1], 1e-12) << what << " level " << i;
    }
}

// Over 0 to 1 a step of 0.01 already makes 101 levels, above the cap, while 0.02 makes 51, within
// the accepted 32 to 64. Bounds and even spacing are checked, not an exact count.
TEST(NiceLevels, AskingForTooManyGivesAtMostSixtyFourEvenlySpaced) {
    for (bool extend : {false, true}) {
        DVector levels;
        int count = Drawing::nice_levels(1000, levels, extend, false, 0, 1);
        ASSERT_LE(count, kMaxNiceLevels);
        ASSERT_GE(count, 32) << "the count comes down only as far as needed";
        EXPECT_NEAR(levels[1], 0, 1e-12);
        EXPECT_NEAR(levels[count], 1, 1e-12);
        double step = levels[2] - levels[1];
        for (int i = 2; i <= count; ++i) EXPECT_NEAR(levels[i] - levels[i - 1], step, 1e-12);
    }
}

// In these rows a shorter range gets more digits per decade: 1 and 2 for 1 to 500, but 1, 2, 4 and
// 8 for 3 to 500. The list ends with the first level at or above hi, here 1000 and 800.
TEST(NiceLogLevels, DecadesFilledByDensityUpToTheFirstLevelAboveTheRange) {
    struct Case {
        bool include_below;
        double lo, hi;
        std::vector<double> levels;
    };
    const Case cases[] = {
        {false, 1, 500, {1, 2, 10, 20, 100, 200, 1000}},
        {true, 3, 500, {2, 4, 8, 10, 20, 40, 80, 100, 200, 400, 800}},
        {false, 1, 1000, {1, 2, 10, 20, 100, 200, 1000}},   // a level at hi ends the decades
        {false, 0.02, 0.045, {0.02, 0.03, 0.04, 0.05}},
    };
    for (const Case& c : cases) {
        DVector levels;
        int count = Drawing::nice_log_levels(5, levels, c.include_below, c.lo, c.hi);
        EXPECT_EQ(count, levels.length());
        std::vector<double> got = values(levels);
        ASSERT_EQ(got.size(), c.levels.size()) << c.lo << " " << c.hi;
        for (size_t i = 0; i < got.size(); ++i) EXPECT_DOUBLE_EQ(got[i], c.levels[i]) << c.lo << " " << c.hi << " " << i;
    }
    DVector levels;
    EXPECT_EQ(Drawing::nice_log_levels(5, levels, true, -1, 0), 1) << "no decades below a top at 0";
    EXPECT_EQ(levels[1], -1);
}

TEST(AxisLabels, ExponentsRoundingAndLetters) {
    struct Exponent {
        double x;
        int e;
    };
    for (const Exponent& c : {Exponent{12345, 4}, Exponent{1000, 3}, Exponent{999, 0}, Exponent{-5, 0},
                              Exponent{0, 0}, Exponent{0.05, -2}, Exponent{-0.001, -4}, Exponent{0.1, 0}})
        EXPECT_EQ(scale_exponent(c.x), c.e) << c.x;
    struct Rounded {
        double x, r;
    };
    for (const Rounded& c : {Rounded{1234.5, 1230}, Rounded{-0.012345, -0.0123}, Rounded{2.0005, 2}, Rounded{0, 0},
                             Rounded{0.99951, 1}})
        EXPECT_DOUBLE_EQ(sig3_level(c.x), c.r) << c.x;
    struct Letter {
        int n;
        char letter;
    };
    // Levels count from 1. The letters start over at 53, so they repeat in a legend of more than
    // 52 levels.
    for (const Letter& c : {Letter{1, 'a'}, Letter{26, 'z'}, Letter{27, 'A'}, Letter{52, 'Z'}, Letter{53, 'a'}})
        EXPECT_EQ(label_letter(c.n), c.letter) << c.n;
    for (const Letter& c : {Letter{0, '0'}, Letter{9, '9'}, Letter{10, 'A'}, Letter{36, 'A' + 26}, Letter{37, 0}})
        EXPECT_EQ(label_digit(c.n), c.letter) << c.n;
    for (const Letter& c : {Letter{0, '0'}, Letter{9, '9'}, Letter{10, 'A'}, Letter{15, 'F'}})
        EXPECT_EQ(hex_digit(c.n), c.letter) << c.n;
}

// Bit 0 of flags asks for a logarithmic x and bit 1 for y, while log_flags holds what was granted.
// A lower limit of 0 is refused like a negative one, having no logarithm: flags 3 with y0 = 0
// leave 1. On a linear axis a 0 is accepted, as in the third row.
TEST_F(AxesTest, ALogarithmicAxisOverNonPositiveDataRevertsToLinearForThatRangeOnly) {
    struct Case {
        int flags;
        double x0, y0, x1, y1;
        const char* warning;   // null: none
        int log_flags;
    };
    // The rows share the drawing d and run in this order, so a refusal that outlasted its own
    // range would show in a later row.
    const Case cases[] = {
        {1, -1, 1, 10, 10, "Negative X reverts to linear scale", 0},
        {3, 1, 0, 10, 10, "Negative Y reverts to linear scale", 1},
        {1, 1, 0, 10, 10, nullptr, 1},   // the next range of the same drawing is logarithmic again
        {2, 0, 1, 10, 10, nullptr, 2},
    };
    for (const Case& c : cases) {
        d.warnings.clear();
        test_support::LogCapture log;
        d.set_range(c.flags, false, 0, c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(d.log_flags, c.log_flags) << c.flags << " " << c.x0;
        EXPECT_EQ(d.log_x, c.log_flags & 1);
        EXPECT_EQ(d.log_y, c.log_flags >> 1);
        if (c.warning) {
            EXPECT_EQ(d.warnings, std::vector<std::string>{c.warning});
            EXPECT_EQ(log.text(), std::string(c.warning) + "\n");
        } else {
            EXPECT_TRUE(d.warnings.empty());
            EXPECT_EQ(log.text(), "");
        }
    }
    // Each range wrote its plot map with the flags asked for, not the ones granted.
    std::vector<uint32_t> flag_words;
    // Read once after the loop, because the four ranges wrote to the same list.
    for (const Record& r : records())
        if (r.op == DLsetplotmap) flag_words.push_back(r.data.at(0));
    EXPECT_EQ(flag_words, (std::vector<uint32_t>{1 | 8, 3 | 8, 1 | 8, 2 | 8}));
}

TEST_F(AxesTest, FramesSpanAtLeastADecadeOrABillionthAndEqualScalesShareTheLargerSpan) {
    struct Case {
        int flags;
        bool equal;
        double x0, y0, x1, y1;
        double width, height, centre_x;
    };
    // Equal limits at 5 are widened to a billionth of 5. On a logarithmic axis 2 to 3 grows to one
    // decade, ln 10, around its middle (ln 2 + ln 3) / 2 = ln 6 / 2. With equal scales a 2 by 1
    // range becomes 2 by 2.
    const Case cases[] = {
        {0, false, 5, 0, 5, 1, 5e-9, 1, 5},
        {0, false, 0, 0, 0, 1, 1, 1, 0},                         // nothing at all: 1
        {1, false, 2, 0, 3, 1, std::log(10.0), 1, std::log(6.0) / 2},
        {0, true, 0, 0, 2, 1, 2, 2, 1},
        {1, true, 1, 0, 100, 1, std::log(100.0), 1, std::log(10.0)},   // logarithmic x: no common scale
    };
    for (const Case& c : cases) {
        d.set_range(c.flags, c.equal, 0, c.x0, c.y0, c.x1, c.y1);
        EXPECT_DOUBLE_EQ(d.frame_size.x, c.width) << c.x0 << " " << c.x1;
        EXPECT_DOUBLE_EQ(d.frame_size.y, c.height) << c.x0 << " " << c.x1;
        EXPECT_DOUBLE_EQ(d.frame_centre.x, c.centre_x) << c.x0 << " " << c.x1;
        // In the first row the edges lie near 5 but 5e-9 apart, so their difference carries the
        // rounding error of 5. The tolerance therefore grows with the centre.
        EXPECT_NEAR(d.frame.x1 - d.frame.x0, c.width, 1e-15 * (c.width + std::fabs(c.centre_x)));
        // A logarithmic frame is in logarithms, data_range in data units. For 2 to 3 the frame
        // starts at (ln 6 - ln 10) / 2, so the data range starts at sqrt(0.6), about 0.775.
        double lo = c.flags & 1 ? std::exp(d.frame.x0) : d.frame.x0;
        EXPECT_NEAR(d.data_range.x0, lo, 1e-12) << "the data range follows the frame";
    }
}

TEST_F(AxesTest, MarginsLeaveRoomForTickLabelsAndTitles) {
    d.set_range(0, false, 0, 0, 0, 1, 1);
    // The margins are sums of these two units: 4/45 + 2/35, about 0.146, on the left and 2/45 +
    // 2/35, about 0.102, below.
    double a = 1 / 35.0, b = 1 / 45.0;
    EXPECT_DOUBLE_EQ(d.margin_window.x0, -(4 * b + 2 * a)) << "y labels written across";
    EXPECT_DOUBLE_EQ(d.margin_window.y0, -(2 * b + 2 * a));
    EXPECT_DOUBLE_EQ(d.margin_window.x1, 1 + a);
    EXPECT_DOUBLE_EQ(d.margin_window.y1, 1 + a);
    EXPECT_DOUBLE_EQ(d.window.w, (1 + a + 4 * b + 2 * a) * Drawing::list_aspect(1)) << "the window keeps the aspect";
    d.set_range(1, false, 0, 1, 0, 100, 1);
    EXPECT_DOUBLE_EQ(d.margin_window.y0, -(4 * b + 2 * a)) << "upright labels on a logarithmic x axis";
}

TEST_F(AxesTest, LinearAxesLabelTheNiceStepsAndPrintALargeExponentApart) {
    struct Case {
        DRect2 rect;
        std::vector<std::string> x_texts;   // the title, the exponent, the labels
    };
    // For 0 to 1e6 the labels count units of 1e5, so "10" stands for 1e6. Where no exponent is
    // needed its text is missing, not empty.
    const Case cases[] = {
        {DRect2{0, 0, 1, 1}, {"x", "0", "0.2", "0.4", "0.6", "0.8", "1"}},
        {DRect2{0, 0, 1e6, 1}, {"x", "e5", "0", "2", "4", "6", "8", "10"}},
        {DRect2{-3, 0, 3, 1}, {"x", "-3", "-2", "-1", "0", "1", "2", "3"}},
    };
    for (const Case& c : cases) {
        Drawing plain;
        plain.style = &style;
        plain.select_list(PageList::data_list);
        plain.frame_axes(c.rect, 0, false, "x", "y");
        DrawList* l = plain.page->list(PageList::data_list);
        l->swap();
        std::vector<Record> r = display_records(*l);
        ASSERT_GE(r.size(), 4u);
        EXPECT_EQ(r[0].op, DLsetplotmap);
        EXPECT_EQ(r[2].op, DLrect) << "the frame comes first";
        std::vector<std::string> found;
        for (const Record& rec : r)
            if (rec.op == DLprint) found.push_back(text_of(rec));
        ASSERT_GE(found.size(), c.x_texts.size());
        std::vector<std::string> x_part(found.begin(), found.begin() + static_cast<long>(c.x_texts.size()));
        EXPECT_EQ(x_part, c.x_texts) << c.rect.x1;
        // The y title directly after the expected texts shows that the x axis wrote no further
        // label.
        EXPECT_EQ(found.at(c.x_texts.size()), "y");
    }
}

TEST_F(AxesTest, ALogarithmicAxisLabelsDecadesAndTheirDigits) {
    d.frame_axes(DRect2{1, 1, 1000, 10}, 1, false, nullptr, nullptr);
    std::vector<std::string> found = texts();
    // The x axis makes 14 texts: a digit of the decade below 1, three decades of four labels each,
    // and the closing 1e3. The y labels come after them and are not compared.
    std::vector<std::string> x_part(found.begin(), found.begin() + 14);
    EXPECT_EQ(x_part, (std::vector<std::string>{"8", "1e0", "2", "4", "8", "1e1", "2", "4", "8", "1e2", "2", "4", "8",
                                                "1e3"}));
}

TEST_F(AxesTest, TickModesDrawInsideOutsideOrAcrossTheFrame) {
    struct Case {
        int mode;
        std::vector<std::vector<float>> major, minor;   // lines x0, y0, x1, y1
    };
    const DPoint2 p{0, 0}, q{0, 1}, v{0, 0.25};
    // Modes 0 and 2 draw at p alone, inward and outward; 1 and 3 draw at both ends, with v
    // reversed at q. In modes 4 and 5 the major tick is one line across, while the minor ticks
    // match those of 1 and 3.
    const Case cases[] = {
        {0, {{0, 0, 0, 0.25f}}, {{0, 0, 0, 0.25f}}},
        {1, {{0, 0, 0, 0.25f}, {0, 1, 0, 0.75f}}, {{0, 0, 0, 0.25f}, {0, 1, 0, 0.75f}}},
        {2, {{0, 0, 0, -0.25f}}, {{0, 0, 0, -0.25f}}},
        {3, {{0, 0, 0, -0.25f}, {0, 1, 0, 1.25f}}, {{0, 0, 0, -0.25f}, {0, 1, 0, 1.25f}}},
        {4, {{0, 0.25f, 0, 0.75f}}, {{0, 0, 0, 0.25f}, {0, 1, 0, 0.75f}}},
        {5, {{0, -0.25f, 0, 1.25f}}, {{0, 0, 0, -0.25f}, {0, 1, 0, 1.25f}}},
        {6, {}, {}},
    };
    for (const Case& c : cases) {
        for (bool major : {true, false}) {
            Drawing t;
            t.select_list(PageList::data_list);
            t.set_window_xy(false, 0, 0, 1, 1);
            if (major)
                t.tick_major(c.mode, p, q, v);
            else
                t.tick_minor(c.mode, p, q, v);
            DrawList* l = t.page->list(PageList::data_list);
            l->swap();
            std::vector<std::vector<float>> lines;
            // Records are not filtered by operation, so anything but the expected lines would fail
            // the test. Multiples of 0.25 are exact in a float, which allows plain equality.
            for (const Record& r : display_records(*l)) lines.push_back({r.f(0), r.f(1), r.f(2), r.f(3)});
            EXPECT_EQ(lines, major ? c.major : c.minor) << "mode " << c.mode << (major ? " major" : " minor");
        }
    }
}

TEST_F(AxesTest, ContourLegendsListLevelsTopDownBetweenTheExtremes) {
    DVector levels;
    levels.push3(1, 2, 3);
    BStringVector header;
    d.select_list(PageList::label_list);
    d.draw_level_legend(levels, true, false, false, header, 0.5, 3.5, 0);
    EXPECT_EQ(d.window.h, 45) << "three levels, no header: at least the style's second size in rows";
    EXPECT_EQ(d.window.w, 22.5);
    // Level 1 has the letter a, so going from the top down gives c, b, a, enclosed by the two
    // extremes.
    EXPECT_EQ(texts(PageList::label_list), (std::vector<std::string>{"max", " 3.500", "c :", " 3.000", "b :", " 2.000",
                                                                      "a :", " 1.000", "min", " 0.500"}));
}

TEST_F(AxesTest, LegendsScaleLargeValuesTagSecondPlotsAndBoxPaintedBands) {
    BStringVector header;
    header.push("u");
    header.push("t=1");
    struct Case {
        std::vector<double> levels;
        bool per_value, painted;
        int plot_number;
        std::vector<std::string> texts;
    };
    // Values of 1000 to 5000 share the scale E3, so 5000 prints as 5.000 and the factor comes
    // last; per_value prints them in full without that line. Painted legends have no letters, and
    // without levels the header stands alone.
    const Case cases[] = {
        {{1000, 3000, 5000}, false, false, 0,
         {"u", "t=1", "c :", " 5.000", "b :", " 3.000", "a :", " 1.000", "Scale = E3"}},
        {{1000, 3000, 5000}, true, false, 0, {"u", "t=1", "c :", " 5000", "b :", " 3000", "a :", " 1000"}},
        {{1, 2}, false, false, 1, {"u", "t=1", "1b :", " 2.000", "1a :", " 1.000"}},
        {{1, 2}, false, false, 2, {"2b :", " 2.000", "2a :", " 1.000"}},   // the header is the first plot's
        {{0, 1, 2}, false, true, 0, {"u", "t=1", " 2.000", " 1.000", " 0.000"}},
        {{}, false, false, 0, {"u", "t=1"}},
    };
    for (const Case& c : cases) {
        DVector levels;
        for (double v : c.levels) levels.push(v);
        Drawing t;
        t.style = &style;
        t.select_list(PageList::label_list);
        t.draw_level_legend(levels, false, c.per_value, c.painted, header, 0, 0, c.plot_number);
        DrawList* l = t.page->list(PageList::label_list);
        l->swap();
        std::vector<std::string> found;
        std::vector<int> boxes;
        int brush = 0;
        for (const Record& r : display_records(*l)) {
            if (r.op == DLprint) found.push_back(text_of(r));
            // A box has the colour of the last colour record before it, whose low 16 bits hold the
            // index compared below.
            if (r.op == DLcolorop) brush = static_cast<int>(r.data.at(0) & 0xFFFF);
            if (r.op == DLrectfill) boxes.push_back(brush);
        }
        EXPECT_EQ(found, c.texts) << c.levels.size() << " levels, plot " << c.plot_number;
        // Three levels bound two bands, hence two boxes, with the upper band first.
        if (c.painted)
            EXPECT_EQ(boxes, (std::vector<int>{PlotStyle::color_index(&style, 2, 2), PlotStyle::color_index(&style, 1, 2)}));
        else
            EXPECT_TRUE(boxes.empty());
    }
}

}  // namespace
