/*
 * Checks window mapping, lines, arcs, polygons, fonts and texts by reading back the records they
 * write. A test draws into one list of a page, swaps it to make it readable, and compares op codes
 * and words with values worked out by hand. The fixture sets the unit window, in which window and
 * page coordinates coincide; cases that need a fresh list build their own Drawing. Record order
 * matters, and so do the calls that must write nothing.
 */
#include "drawing/drawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "drawing/plot_style.h"
#include "drawing_fixture.h"
#include "support/capture.h"

namespace {

using drawing_test::display_records;
using drawing_test::Record;

// A paneless drawing on DataList with the unit window.
class DrawingTest : public testing::Test {
protected:
    void SetUp() override {
        style.init(0, 0, 1, 4);
        d.style = &style;
        d.select_list(PageList::data_list);
        d.set_window_xy(false, 0, 0, 1, 1);
    }
    // The swap makes the written list readable. ops() swaps too, so the same drawing can be read
    // through only one of them, and once.
    std::vector<Record> records(int list = PageList::data_list) {
        DrawList* l = d.page->list(list);
        l->swap();
        return display_records(*l);
    }
    std::vector<int> ops() {
        std::vector<int> found;
        for (const Record& r : records()) found.push_back(r.op);
        return found;
    }
    PlotStyle style;
    Drawing d;
};

TEST(Drawing, APanelessDrawingHasNoListUntilOneIsSelected) {
    Drawing d;
    EXPECT_EQ(d.current, nullptr);
    EXPECT_NE(test_support::raised_by([&] { d.move_xy(0, 0); }), "");
    d.select_list(PageList::footer_list);
    EXPECT_EQ(d.current, d.page->FooterList.get());
    d.select_list(7);
    EXPECT_EQ(d.current, d.page->FooterList.get()) << "other numbers keep the current list";
    EXPECT_EQ(d.list_id, 7);
    d.set_window_xy(true, 0, 0, 1, 1);
    EXPECT_EQ(d.window.w, 1) << "and switch off the aspect stretch";
    EXPECT_EQ(d.window.h, 1);
    // Connecting to nothing puts the list number back to 1 but leaves the current list alone, so
    // list_id and current can stand for different lists.
    d.connect(nullptr);
    EXPECT_EQ(d.list_id, 1);
    EXPECT_EQ(d.current, d.page->FooterList.get());
}

TEST(Drawing, TheAspectStretchFollowsTheExportLayoutOfEachList) {
    struct Case {
        int list;
        double w, h;
    };
    // Each case stretches a unit window along one side only: the width for lists 1, 3 and 4, the
    // height for list 2.
    const Case cases[] = {{1, 256.0 / 255, 1}, {2, 1, 255.0 / 128}, {3, 200.0 / 9, 1}, {4, 400.0 / 27, 1}};
    for (const Case& c : cases) {
        Drawing d;
        d.select_list(c.list);
        d.set_window(DRect2{0, 0, 1, 1}, true);
        EXPECT_DOUBLE_EQ(d.window.w, c.w) << c.list;
        EXPECT_DOUBLE_EQ(d.window.h, c.h) << c.list;
        EXPECT_EQ(d.window.x0, 0);
        d.set_window(DRect2{2, 3, 4, 7}, false);
        EXPECT_TRUE(d.window.x0 == 2 && d.window.y0 == 3 && d.window.w == 2 && d.window.h == 4);
    }
    EXPECT_EQ(Drawing::list_aspect(5), 1);
}

TEST_F(DrawingTest, MappedFormsTakeLogarithmsOfTheFlaggedAxes) {
    d.set_window_xy(false, 0.5, -1, 2.5, 3);
    // The window spans 0.5 to 2.5 in x and -1 to 3 in y, so ln e = 1 maps to 0.5 / 2 = 0.25 and 2
    // / 4 = 0.5.
    SPoint both = d.map_log(DPoint2{std::exp(1.0), std::exp(1.0)}, 3);
    EXPECT_FLOAT_EQ(both.x, (1 - 0.5) / 2);
    EXPECT_FLOAT_EQ(both.y, (1 + 1) / 4.0);
    SPoint only_y = d.map_log_xy(Drawing::kLogY, 1.5, std::exp(2.0));
    EXPECT_FLOAT_EQ(only_y.x, 0.5f);
    EXPECT_FLOAT_EQ(only_y.y, 0.75f);
    d.log_flags = Drawing::kLogX;
    // Only x is flagged: its limits become 0.5 and 2.5, the window's edges, while y = 3 is used as
    // it is and maps to 1.
    d.clipwin_axes(DRect2{std::exp(0.5), 1, std::exp(2.5), 3});
    std::vector<Record> r = records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].op, DLclipwin);
    EXPECT_FLOAT_EQ(r[0].f(0), 0);
    EXPECT_FLOAT_EQ(r[0].f(2), 1);
    EXPECT_FLOAT_EQ(r[0].f(3), 1);
}

TEST_F(DrawingTest, ArcsAreSegmentsOfAtMostTenDegreesAndAtLeastFive) {
    struct Case {
        double ra, rb, sweep, tolerance;
        size_t segments;
    };
    // A sweep of 0.1 is less than one step and is raised to 5 segments, whatever its sign; a zero
    // sweep, radius or tolerance gives none. In the last case the step is 0.01 / 1, and pi / 0.01
    // = 314.16 is cut to 314.
    const Case cases[] = {
        {1, 1, 2 * M_PI, 100, 36},   // 2 pi / 0.17453 = 36.0006, truncated
        {1, 1, 0.1, 100, 5},
        {1, 1, -0.1, 100, 5},
        {1, 1, 0, 100, 0},
        {0, 1, 1, 100, 0},
        {1, 1, 1, 0, 0},
        {2, 1, M_PI, 0.01, 314},     // the tolerance over the smaller radius limits the step
    };
    for (const Case& c : cases) {
        Drawing arc;
        arc.select_list(PageList::data_list);
        arc.set_window_xy(false, -5, -5, 5, 5);
        arc.arc_poly(DPoint2{c.ra, 0}, c.ra, c.rb, 0, c.sweep, c.tolerance, 0);
        DrawList* l = arc.page->DataList.get();
        l->swap();
        std::vector<Record> r = display_records(*l);
        EXPECT_EQ(r.size(), c.segments) << c.sweep;
        for (const Record& s : r) EXPECT_EQ(s.op, DLline);
    }
    // A full circle ends near its start; a tilted quarter arc ends turned by the tilt.
    d.set_window_xy(false, -5, -5, 5, 5);
    d.arc_poly(DPoint2{1, 0}, 1, 1, 0, 2 * M_PI, 100, 0);
    // The start (0, 2) is the half axis 2 turned by 90 degrees, which puts the centre at the
    // origin; the end is the half axis 1 turned to (-1, 0). Steps of 0.001 give 1570.8, cut to
    // 1570 segments.
    d.arc_poly(DPoint2{0, 2}, 2, 1, 0, M_PI / 2, 0.001, M_PI / 2);
    std::vector<Record> r = records();
    ASSERT_EQ(r.size(), 36u + 1570u);
    const Record& circle_end = r[35];
    EXPECT_NEAR(circle_end.f(2) * 10 - 5, 1, 2e-3);
    EXPECT_NEAR(circle_end.f(3) * 10 - 5, 0, 2e-3);
    const Record& quarter_end = r.back();
    EXPECT_NEAR(quarter_end.f(2) * 10 - 5, -1, 2e-3);   // (0, 2) + (-2, 1) turned by the tilt
    EXPECT_NEAR(quarter_end.f(3) * 10 - 5, 0, 2e-3);
}

TEST_F(DrawingTest, ArrowHeadsAreBuiltInUnitCoordinates) {
    // The second argument is the shaft's displacement, so the tip is at x = 0.75. The head strokes
    // are 0.1 of the shaft length 0.5, that is 0.05, and run back to x = 0.7029, 0.0167 to either
    // side.
    d.arrow_at(DPoint2{0.25, 0.5}, DPoint2{0.5, 0}, 0.1);
    std::vector<Record> r = records();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_FLOAT_EQ(r[0].f(2), 0.75f);
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_FLOAT_EQ(r[i].f(0), 0.75f);
        EXPECT_FLOAT_EQ(r[i].f(2), 0.75f - 0.943f * 0.05f);
    }
    EXPECT_FLOAT_EQ(r[1].f(3), 0.5f - 0.333f * 0.05f);
    EXPECT_FLOAT_EQ(r[2].f(3), 0.5f + 0.333f * 0.05f);
}

TEST_F(DrawingTest, FilledTrianglesFillThenDrawTheSidesOfTheirBits) {
    d.fill_triangle(DPoint2{0, 0}, DPoint2{1, 0}, DPoint2{0, 1}, 20, 1, 5);
    std::vector<Record> r = records();
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0].op, DLcolorop);
    // The pen is in the high half and the brush in the low half. Both are 20 for the fill; r[2]
    // then changes the pen to 1 for the sides and keeps the brush.
    EXPECT_EQ(r[0].data[0], 20u << 16 | 20);
    EXPECT_EQ(r[1].op, DLpolyfill);
    EXPECT_EQ(r[1].data.size(), 8u);
    EXPECT_EQ(r[2].data[0], 1u << 16 | 20);
    // bit 4: p2 to p3, then bit 1: p1 to p2.
    EXPECT_FLOAT_EQ(r[3].f(0), 1);
    EXPECT_FLOAT_EQ(r[3].f(3), 1);
    EXPECT_FLOAT_EQ(r[4].f(0), 0);
    EXPECT_FLOAT_EQ(r[4].f(2), 1);
}

TEST_F(DrawingTest, ACurvedTrianglesOutlineIsOnePolylineThroughTheSelectedSides) {
    DPoint2 p[6];
    for (int i = 0; i < 6; ++i) p[i] = DPoint2{0.1 * (i + 1), 0};
    struct Case {
        int bits;
        std::vector<float> outline;   // x of each point; empty: no outline
    };
    // Bit 1 is the side from 0.1 to 0.3, bit 4 from 0.3 to 0.5, and bit 2 from 0.5 through 0.6 to
    // 0.1. Bit 4 alone stays open; the other outlines here end at 0.1 again.
    const Case cases[] = {
        {0, {}},
        {7, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.1f}},
        {4, {0.3f, 0.4f, 0.5f}},
        {1, {0.1f, 0.2f, 0.3f, 0.1f}},
        {2, {0.1f, 0.5f, 0.6f, 0.1f}},
        {5, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.1f}},
    };
    for (const Case& c : cases) {
        Drawing t;
        t.select_list(PageList::data_list);
        t.set_window_xy(false, 0, 0, 1, 1);
        t.fill_curved_triangle(p, 3, 1, c.bits);
        DrawList* l = t.page->DataList.get();
        l->swap();
        std::vector<Record> r = display_records(*l);
        ASSERT_GE(r.size(), 2u);
        EXPECT_EQ(r[1].data.size(), 14u) << "the filled polygon is closed";
        std::vector<float> outline;
        if (r.size() == 4) {
            EXPECT_EQ(r[3].op, DLpoly);
            for (size_t i = 0; i < r[3].data.size(); i += 2) outline.push_back(r[3].f(i));
        }
        EXPECT_EQ(outline, c.outline) << c.bits;
    }
}

TEST_F(DrawingTest, FontsTakeTheStylesFaceWeightAndSizes) {
    d.txfont(20, 2, -90);
    d.text_font(0);
    d.large_font(45);
    d.sized_font(70, 0);
    std::vector<Record> r = records();
    ASSERT_EQ(r.size(), 4u);
    // The angle -90 is stored as 270. The last three calls take the style's weight 4; large_font's
    // argument is its angle, which here equals its size of 45.
    const uint32_t expected[] = {
        draw_list::pack_font(1, 2, 270, 20),
        draw_list::pack_font(1, 4, 0, 35),
        draw_list::pack_font(1, 4, 45, 45),
        draw_list::pack_font(1, 4, 0, 70),
    };
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(r[i].data[0], expected[i]) << i;
}

TEST_F(DrawingTest, TextsMoveToTheirPointAndEmptyTextsWriteOnlyTheMove) {
    d.print(DPoint2{0.5, 0.25}, "A");
    d.print(DPoint2{0.5, 0.25}, "");
    d.print_xy(nullptr, 0.1, 0.2);
    d.print_xy("", 0.1, 0.2);
    d.print_here("B");
    d.frame = DRect2{0, 0, 1, 0.8};
    d.frame_centre = DPoint2{0.5, 0.4};
    d.title("Title");
    d.title(nullptr);
    // A null or empty text still moves, print_here adds no move, and title sets font, colour and
    // alignment before its text but writes nothing for null.
    const int expected[] = {DLmove,   DLprint,     DLmove,    DLmove,  DLmove, DLprint,
                            DLtxfont, DLtxcolor,   DLtxcenter, DLmove, DLprint};
    EXPECT_EQ(ops(), std::vector<int>(std::begin(expected), std::end(expected)));
}

TEST_F(DrawingTest, PolygonVectorFormsTakeTheShorterVectorAndNothingForNoPoints) {
    DVector x(3), y(2);
    x[1] = 0.1, x[2] = 0.2, x[3] = 0.3;
    y[1] = 0.5, y[2] = 0.6;
    d.poly_vectors(x, y);
    d.polyfill(DPoint2Vector());
    d.poly3(DPoint2{0, 0}, DPoint2{1, 0}, DPoint2{1, 1});
    std::vector<Record> r = records();
    ASSERT_EQ(r.size(), 2u);
    // The shorter y allows two points, so 4 words; poly3 stays open, with 3 points in 6 words.
    EXPECT_EQ(r[0].data.size(), 4u);
    EXPECT_EQ(r[1].data.size(), 6u);
}

TEST_F(DrawingTest, AProjectedLineGoesThroughTheView) {
    d.view.identity();
    // The identity view applies no perspective, so the depths 5 and -5 leave the other two
    // coordinates unchanged.
    d.line3d(DPoint3{0.25, 5, 0.5}, DPoint3{0.75, -5, 0.125});
    d.print3d(DPoint3{0.5, 0, 0.5}, "z");
    // Unlike print, print3d drops the move along with an empty text.
    d.print3d(DPoint3{0.5, 0, 0.5}, "");
    std::vector<Record> r = records();
    ASSERT_EQ(r.size(), 3u);
    // The view's row 0 gives x, row 2 gives y; row 1 is the depth.
    EXPECT_FLOAT_EQ(r[0].f(0), 0.25f);
    EXPECT_FLOAT_EQ(r[0].f(1), 0.5f);
    EXPECT_FLOAT_EQ(r[0].f(3), 0.125f);
    EXPECT_EQ(r[1].op, DLmove);
    EXPECT_EQ(r[2].op, DLprint);
}

}  // namespace
