// The page export's texts, its device mapping and its handling of what lists may hold.
#include "drawing/vector_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "drawing/drawing.h"
#include "baselib/runtime/rt_exception.h"
#include "drawing/palette.h"
#include "drawing/plot_style.h"
#include "drawing_fixture.h"
#include "run/global_data.h"
#include "support/capture.h"
#include "support/file_text.h"
#include "support/temp_folder.h"

namespace {

// NaN compares false with any number, so a range check such as x < 0 || x > 1 lets it through. The
// cases below feed it in as a coordinate that the export has to drop.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The prolog of an 800 wide page exported as <folder>/page.eps, up to its translation.
std::string eps_prolog(const std::string& path) {
    // The bounding box is the 800 x 600 page moved by a margin of 40, hence 840 and 640. S takes
    // h, cx, the string and the angle: it moves the origin to the current point, turns the axes
    // and starts the text cx string widths to the left and h below. Its gsave and grestore bring
    // back the current point and the unturned axes. The prolog is compared whole, so even a
    // changed blank in it fails.
    return "%!PS-Adobe-3.0 EPSF-3.0\n"
           "%%Creator: Calydor8\n"
           "%%Title: " + path + "\n"
           "%%BoundingBox: 40 40 840 640\n"
           "%%EndComments\n"
           "%%BeginProlog\n"
           "/S {gsave       % h cx (string) angle S % prints rotated string\n"
           "    currentpoint translate rotate\n"
           "    dup 4 1 roll\n"
           "    stringwidth pop\n"
           "    mul neg\n"
           "    exch neg\n"
           "    moveto\n"
           "    show\n"
           "    grestore } bind def\n"
           "/LS {lineto stroke} bind def\n"
           "/L {lineto} bind def\n"
           "/M {moveto} bind def\n"
           "/C {setrgbcolor} bind def\n"
           "/F {exch findfont exch scalefont setfont} bind def\n"
           "/N {newpath moveto} bind def\n"
           "/CF {closepath fill} bind def\n"
           "% to force outline: /CF {closepath gsave fill grestore stroke} bind def\n"
           "/CS {closepath stroke} bind def\n"
           "%%EndProlog\n"
           "40 40 translate\n";
}

// A drawing whose DataList the test fills in unit coordinates, exported at 800 x 600.
class PageExport : public testing::Test {
protected:
    void SetUp() override {
        // global_data() outlives the test, so the flag is kept here and put back by TearDown().
        saved_silent_ = global_data().silent;
        global_data().silent = true;
        style.init(0, 0, 0, 0);
        d.style = &style;
        d.select_list(PageList::data_list);
        // With a window from 0 to 1 both ways, the doubles passed to d equal the unit coordinates
        // in the list, so records made through d and through data() can be read with the same
        // numbers.
        d.set_window_xy(false, 0, 0, 1, 1);
    }
    void TearDown() override { global_data().silent = saved_silent_; }

    // Writes straight into the list that d has selected, without the mapping from user
    // coordinates. This lets a test put in NaN, huge values and raw op words.
    DrawList& data() { return *d.page->DataList; }
    // The page as EPS or SVG, with what was drawn since the last export swapped into view.
    void show_new_records() {
        // Swaps when one of lists 1 to 4 has records waiting, and then once for the whole page. An
        // export with no drawing since the last one, such as svg_body() right after eps_body(),
        // therefore writes the same page again.
        for (int n = 1; n <= 4; ++n)
            if (d.page->list(n)->load_head) {
                d.page->swap_lists();
                return;
            }
    }
    std::string exported(int kind, int width = 800, int pen = 1) {
        show_new_records();
        // export_page gets the path without an extension and adds .eps or .svg according to the
        // kind, so the name read back has to follow the same choice.
        d.export_page(folder.path("page").c_str(), kind, width, pen);
        return test_support::read_file(folder.path(kind == VectorExport::kEps ? "page.eps" : "page.svg"));
    }
    // The EPS body of the DataList: between its gsave and line width and its grestore.
    std::string eps_body(int width = 800, int pen = 1) {
        std::string all = exported(VectorExport::kEps, width, pen);
        // The base width is pen * (width + 0.499) / 1024 cut to a whole number, but at least 1:
        // pen 1 at width 800 gives 0.78 and so 1. The number is part of the text searched for, so
        // a wrong base width shows up as "no list in" followed by the whole file.
        std::string start = "gsave\n" + std::to_string(std::max(1, static_cast<int>(pen * (width + 0.499) / 1024))) +
                            " setlinewidth\n";
        size_t from = all.find(start);
        // showpage is part of the search because a clip inside the list writes a grestore of its
        // own, which has to stay in the body.
        size_t to = all.rfind("grestore\nshowpage\n");
        if (from == std::string::npos || to == std::string::npos) return "no list in:\n" + all;
        return all.substr(from + start.size(), to - from - start.size());
    }
    // The SVG elements after the root's start.
    std::string svg_body() {
        std::string all = exported(VectorExport::kSvg);
        // This matches a page 800 wide, whose height is 3 / 4 of that, so svg_body() takes no
        // width.
        size_t from = all.find("height=\"600\">\n");
        size_t to = all.rfind("</svg>\n");
        if (from == std::string::npos || to == std::string::npos) return "no root in:\n" + all;
        // 14 is the length of the height text searched for above, its newline included; the two
        // have to change together.
        return all.substr(from + 14, to - from - 14);
    }
    std::string raised_export(int kind) {
        // The swap stays outside the caught call, so the text returned is the message of
        // export_page itself. It is empty when nothing is raised.
        show_new_records();
        return test_support::raised_by([&] { d.export_page(folder.path("page").c_str(), kind, 800, 1); });
    }

    test_support::TempFolder folder;
    // Declared before d, which holds a pointer to it: members are destroyed in reverse order, so
    // the style outlives the drawing.
    PlotStyle style;
    Drawing d;
    bool saved_silent_ = false;
};

// The layout is set on the page before map_list turns the list's viewport into pixels. Device y
// counts from the top, so the list's origin is its lower left corner, (16, 546). The unit point
// (0.5, 0.5) lies at 16 + 0.5 * 512 = 272 and 546 - 0.5 * 510 = 291.
TEST(VectorExportMapping, TheDataListOfAn800PageMapsInSinglePrecision) {
    PageList page;
    page.set_export_layout();
    VectorExport e;
    e.init(800, 600, 1);
    e.map_list(*page.DataList);
    EXPECT_EQ(e.clip.x0, 16);
    EXPECT_EQ(e.clip.y0, 36);
    EXPECT_EQ(e.clip.x1, 528);
    EXPECT_EQ(e.clip.y1, 546);
    EXPECT_EQ(e.sx, 512);
    EXPECT_EQ(e.sy, 510);
    // 0.02f is slightly below 0.02, so the product in double stays just under 16 and is cut to 15.
    // In float it rounds to 16, the left edge expected above.
    EXPECT_EQ(static_cast<int>(0.02f * 800.0), 15) << "why the mapping stays in float";
    LPoint p;
    EXPECT_TRUE(e.map_point(p, SPoint{0.5f, 0.5f}));
    EXPECT_EQ(p.x, 272);
    EXPECT_EQ(p.y, 291);
    EXPECT_EQ(page.DataList->device_rect.ox, 16);
    EXPECT_EQ(page.DataList->device_rect.oy, 546);
    // Zoomed twice at (0.5, 0.5): unit (0.25, 0.25) is the list's lower left corner.
    page.DataList->zoom.zoom_in(0.5f, 0.5f);
    // The list is mapped again after its zoom has changed. The visible square now runs from 0.25
    // to 0.75, so x = 0.1 comes to (0.1 - 0.25) * 2 = -0.3 of the width and is refused.
    e.map_list(*page.DataList);
    EXPECT_TRUE(e.map_point(p, SPoint{0.25f, 0.25f}));
    EXPECT_EQ(p.x, 16);
    EXPECT_EQ(p.y, 546);
    EXPECT_FALSE(e.map_point(p, SPoint{0.1f, 0.5f})) << "outside the visible square";
}

// Unit y runs up and device y down: unit 0.25 is 750 - 187.5 = 562.5, which comes out as 563, and
// 0.75 comes out as 188. A NaN point splits the polyline. The single point before it draws
// nothing, so the two points after it are what remains. The return value tells whether there is
// anything left to draw.
TEST(VectorExportMapping, PolylinesAreCutToTheVisibleSquare) {
    VectorExport e;
    e.init(1000, 750, 1);
    DrawList list;
    e.map_list(list);   // the whole page: unit 1 is 1000 by 750
    struct Case {
        std::vector<SPoint> unit;
        std::vector<LPoint> device;
    };
    const Case cases[] = {
        {{{0.5f, 0.5f}}, {}},                                                  // one point draws nothing
        {{{0.25f, 0.5f}, {0.5f, 0.5f}, {0.75f, 0.5f}}, {{250, 375}, {500, 375}, {750, 375}}},
        {{{0.5f, 0.5f}, {1.5f, 0.5f}}, {{500, 375}, {1000, 375}}},            // leaves: cut at the edge
        {{{-1, 0.5f}, {-1, 0.25f}}, {}},                                       // wholly outside
        // out and back in: joined from the exit to the re-entry
        {{{0.5f, 0.25f}, {1.5f, 0.25f}, {1.5f, 0.75f}, {0.5f, 0.75f}}, {{500, 563}, {1000, 563}, {1000, 188}, {500, 188}}},
        {{{0.5f, 0.5f}, {kNaN, 0.5f}, {0.25f, 0.25f}, {0.75f, 0.25f}}, {{250, 563}, {750, 563}}},
    };
    for (const Case& c : cases) {
        SPointVector unit;
        for (const SPoint& p : c.unit) unit.push(p);
        LPointVector device;
        EXPECT_EQ(e.clip_poly(device, unit), !c.device.empty());
        std::vector<LPoint> got(device.begin(), device.end());
        // ASSERT rather than EXPECT: the loop below indexes c.device up to got.size() and would
        // run past its end if the sizes differed.
        ASSERT_EQ(got.size(), c.device.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].x, c.device[i].x) << i;
            EXPECT_EQ(got[i].y, c.device[i].y) << i;
        }
    }
}

// A move with no draw after it leaves nothing to stroke, so no stroke comes before the closing
// grestore. PostScript counts y from the bottom, which turns device y 291 into 600 - 291 = 309.
// The title holds the full path with its extension.
TEST_F(PageExport, TheEpsFileIsItsPrologTheListsAndTheEnd) {
    d.move_xy(0.5, 0.5);
    std::string eps = exported(VectorExport::kEps);
    std::string path = folder.path("page.eps");
    EXPECT_EQ(eps, eps_prolog(path) + "gsave\n1 setlinewidth\n272 309 M\ngrestore\nshowpage\n% END\n");
}

// The file has one current colour, so the pen's red is written again after the blue fill and after
// the green text. The path of the last draw stays open until the list ends, where its stroke is
// written. Parentheses and backslashes in the text are escaped because they have a meaning inside
// a PostScript string.
TEST_F(PageExport, EpsRecordsWriteTheirOperators) {
    const Palette& p = process_palette();
    d.pencolor(p.red);
    d.line_xy(0, 0, 1, 1);
    d.brushcolor(p.blue);
    d.rectfill(DRect2{0.25, 0.25, 0.5, 0.5});
    d.poly3(DPoint2{0.25, 0.25}, DPoint2{0.5, 0.25}, DPoint2{0.5, 0.5});
    // The font size follows from the list's height: 510 / 30 = 17. In other tests 510 / 35 = 14.57
    // gives 15.
    d.txfont(30, 0, 0);
    d.txcolor(p.green, 0);
    d.txcenter(0.5, 1);
    d.print(DPoint2{0.5, 0.5}, "f(x) \\ 2");
    d.move_xy(0, 0);
    d.draw_xy(1, 0);
    EXPECT_EQ(eps_body(),
              "1.00 0.00 0.00 C\n"
              "16 54 M 528 564 LS\n"
              "0.00 0.00 1.00 C\n"
              "144 309 N 272 309 L 272 181 L 144 181 L CF\n"
              "1.00 0.00 0.00 C\n"
              "144 181 M\n"
              "272 181 L\n"
              "272 309 LS\n"
              "/Helvetica 17 F\n"
              "272 309 M\n"
              "0.00 1.00 0.00 C\n"
              "13 0.50 (f\\(x\\) \\\\ 2) 0 S\n"
              "16 54 M\n"
              "1.00 0.00 0.00 C\n"
              "528 54 L\n"
              "stroke\n");
}

// Pen width 3 at width 800 is 3 * 800.499 / 1024 = 2.35, cut to 2. Face 2 is Times-Roman in the
// EPS file but Courier in the SVG file.
TEST_F(PageExport, PenWidthsScaleWithThePageAndFacesPickTheirFonts) {
    data().penwidth(3);
    data().txfont(2, 0, 0, 35);
    data().txfont(0, 0, 0, 35);
    EXPECT_EQ(eps_body(), "2 setlinewidth\n/Times-Roman 15 F\n/Helvetica 15 F\n");
    data().txfont(2, 0, 0, 35);
    data().move(SPoint{0.5f, 0.5f});
    data().print("Courier");
    std::string svg = svg_body();
    // The printed text is itself "Courier", so the search includes the attribute name and cannot
    // be met by the text.
    EXPECT_NE(svg.find("font-family:Courier; "), std::string::npos) << svg;
    // At width 2048 the pen base 3 gives int(3 * 2048.499 / 1024) = 6.
    data().penwidth(2);
    // eps_body() has already cut off the base width of 6. What remains is the record's own width,
    // 2 * 2048.499 / 1024 = 4.
    EXPECT_EQ(eps_body(2048, 3), "4 setlinewidth\n");
}

TEST_F(PageExport, ADrawAfterAStrokeAFillOrAClipStartsItsOwnPath) {
    // PostScript keeps no current point after these: "L" alone stops with /nocurrentpoint.
    struct Case {
        const char* before;
        std::function<void(Drawing&)> draw;
        const char* ends_with;   // the last operator the record writes
    };
    // Each goes on from the current point (0.5, 0.5): the end of the line, else a move.
    const Case cases[] = {
        {"line", [](Drawing& d) { d.line_xy(0.25, 0.25, 0.5, 0.5); }, "LS\n"},
        {"rect", [](Drawing& d) { d.rect(DRect2{0.1, 0.1, 0.5, 0.5}); }, "CS\n"},
        {"poly", [](Drawing& d) { d.poly3(DPoint2{0.1, 0.1}, DPoint2{0.2, 0.1}, DPoint2{0.5, 0.5}); }, "LS\n"},
        {"polyfill", [](Drawing& d) { d.polyfill3(DPoint2{0.1, 0.1}, DPoint2{0.2, 0.1}, DPoint2{0.5, 0.5}); }, "CF\n"},
        {"clipwin", [](Drawing& d) { d.clipwin(DRect2{0, 0, 1, 1}); }, "clip newpath\n"},
    };
    for (const Case& c : cases) {
        // A new drawing for each case keeps the colour, path and clip of an earlier case out of
        // this one. show_new_records() serves d, so t swaps its own lists below.
        Drawing t;
        t.select_list(PageList::data_list);
        t.set_window_xy(false, 0, 0, 1, 1);
        t.move_xy(0.5, 0.5);
        c.draw(t);
        t.draw_xy(0.75, 0.25);
        t.page->swap_lists();
        t.export_page(folder.path("page").c_str(), VectorExport::kEps, 800, 1);
        std::string eps = test_support::read_file(folder.path("page.eps"));
        // The last operator of the earlier record has to be followed directly by a new M at the
        // current point. The draw then ends at x = 16 + 0.75 * 512 = 400 and y = 181.
        EXPECT_NE(eps.find(std::string(c.ends_with) + "272 309 M\n400 181 L\nstroke\n"), std::string::npos)
            << c.before << ":\n"
            << eps;
    }
}

// Clips do not nest: a second clipwin first ends the clip in force, and the second unclip finds
// none and writes nothing. A clip is undone by grestore, which also drops the width, colour and
// font set since its gsave, so these are written again after it. The third clip is still open when
// the list ends and gets its grestore there, before the one that closes the list.
TEST_F(PageExport, AnUnclipEndsTheClipAndRestoresWidthColourAndFont) {
    const Palette& p = process_palette();
    d.clipwin(DRect2{0.25, 0.25, 0.5, 0.5});
    d.penwidth(4);
    d.pencolor(p.red);
    d.text_font(0);
    d.line_xy(0, 0, 1, 1);
    d.clipwin(DRect2{0, 0, 0.5, 0.5});
    d.unclip();
    d.unclip();
    d.clipwin(DRect2{0, 0, 1, 1});
    EXPECT_EQ(eps_body(),
              "gsave\n"
              "144 309 N 272 309 L 272 181 L 144 181 L closepath clip newpath\n"
              "3 setlinewidth\n"
              "/Helvetica 15 F\n"
              "1.00 0.00 0.00 C\n"
              "16 54 M 528 564 LS\n"
              "grestore\n"
              "3 setlinewidth\n"
              "1.00 0.00 0.00 C\n"
              "/Helvetica 15 F\n"
              "gsave\n"
              "16 309 N 272 309 L 272 54 L 16 54 L closepath clip newpath\n"
              "grestore\n"
              "3 setlinewidth\n"
              "1.00 0.00 0.00 C\n"
              "/Helvetica 15 F\n"
              "gsave\n"
              "16 564 N 528 564 L 528 54 L 16 54 L closepath clip newpath\n"
              "grestore\n");
}

TEST_F(PageExport, NoColourChosenAndColoursBeyondThePaletteAreBlack) {
    // Neither a text colour nor a pen colour chosen: nothing is written, PostScript's black.
    d.print(DPoint2{0.5, 0.5}, "text");
    d.line_xy(0, 0, 1, 1);
    // After a text in white, a line without a pen colour (-1) is black.
    d.txcolor(2, 0);
    d.print(DPoint2{0.5, 0.5}, "white");
    d.line_xy(0, 0, 1, 1);
    // The numbers -1, 5000 and 0xFFFF each write black again, although the RGB values stay the
    // same. The default font, in contrast, is written at the first print and not repeated at the
    // second.
    d.pencolor(5000);
    d.line_xy(0, 0, 1, 1);
    d.brushcolor(0xFFFF);
    d.rectfill(DRect2{0, 0, 1, 1});
    std::string body = eps_body();
    EXPECT_EQ(body,
              "272 309 M\n"
              "/Helvetica 15 F\n"
              "0 0.00 (text) 0 S\n"
              "16 54 M 528 564 LS\n"
              "272 309 M\n"
              "1.00 1.00 1.00 C\n"
              "0 0.00 (white) 0 S\n"
              "0.00 0.00 0.00 C\n"
              "16 54 M 528 564 LS\n"
              "0.00 0.00 0.00 C\n"
              "16 54 M 528 564 LS\n"
              "0.00 0.00 0.00 C\n"
              "16 564 N 528 564 L 528 54 L 16 54 L CF\n");
}

// After a move to NaN there is no current point. The text there is dropped and the next draw acts
// as a move, so (0.5, 0.5) gives M and (1, 0.5) gives L. A line or rectangle with one NaN
// coordinate is dropped whole.
TEST_F(PageExport, PointsThatAreNotFiniteAreSkippedAndHugeOnesLimited) {
    data().move(SPoint{kNaN, 0.5f});
    data().print("lost");
    data().draw(SPoint{0.5f, 0.5f});
    data().draw(SPoint{1, 0.5f});
    // 3e9 * 512 does not fit an int, so the offset from the list's origin is limited to 2^28 =
    // 268435456. That makes x 16 + 2^28 = 268435472 and y 546 + 2^28 = 268436002 from the top,
    // which is 600 - 268436002 = -268435402 in the EPS file.
    data().move(SPoint{3e9f, -3e9f});   // a window of no width gives such points
    data().print("far");
    data().line(SPoint{kNaN, 0}, SPoint{1, 1});
    data().put_rectf(SRect2{0, kNaN, 1, 1}, DLrectfill);
    EXPECT_EQ(eps_body(),
              "272 309 M\n"
              "528 309 L\n"
              "stroke\n"
              "268435472 -268435402 M\n"
              "/Helvetica 15 F\n"
              "0 0.00 (far) 0 S\n");
    std::string svg = svg_body();
    EXPECT_EQ(svg.find("nan"), std::string::npos) << svg;
    EXPECT_NE(svg.find("<text x=\"268435472\" y=\"268436002\" "), std::string::npos) << svg;
}

TEST_F(PageExport, FontSizesBelowAnEighthCountAsAnEighth) {
    // A list read from a file may hold a font word of size 0.
    data().put_header(DLtxfont, 1);
    // The word is put directly under its header, so the size 0 reaches the list without passing
    // through txfont().
    data().put(0);
    data().put_header(DLtxfont, 1);
    // The top byte picks face 2, and the size field below it holds 1, which is still less than an
    // eighth. Both records therefore give 510 / (1/8) = 4080.
    data().put(2u << 24 | 1u << 16 | 0x8000);
    EXPECT_EQ(eps_body(), "/Helvetica 4080 F\n/Times-Roman 4080 F\n");
}

// SVG keeps device coordinates with y from the top, so the line runs from y 546 to 36 where the
// EPS file has 54 to 564. Pen width 4 becomes 4 * 800.499 / 1024 = 3.13, cut to 3.
TEST_F(PageExport, SvgElementsCarryTheirColoursAndWidths) {
    const Palette& p = process_palette();
    d.color(p.red, p.blue);
    d.penwidth(4);
    d.line_xy(0, 0, 1, 1);
    d.penwidth(1);
    d.rect(DRect2{0.25, 0.25, 0.5, 0.5});
    // The corners are given in descending order and still give x 144, y 291 and a positive size.
    // SVG does not allow a negative width or height.
    d.rectfill(DRect2{0.5, 0.5, 0.25, 0.25});
    d.poly3(DPoint2{0.25, 0.25}, DPoint2{0.5, 0.25}, DPoint2{0.5, 0.5});
    d.polyfill3(DPoint2{0.25, 0.25}, DPoint2{0.5, 0.25}, DPoint2{0.5, 0.5});
    // The angle counts counterclockwise and SVG's rotate clockwise, hence -90 about the text's own
    // point. Horizontal centring by 0.5 and 1 becomes the anchors middle and end, which leaves
    // measuring the text to the viewer. Vertical centring by 0.5 moves y from 291 to 299.
    d.txfont(30, 0, 90);
    d.txcolor(p.green, 0);
    d.txcenter(0.5, 0.5);
    d.print(DPoint2{0.5, 0.5}, "a<b & c>d");
    d.txfont(30, 0, 0);
    d.txcenter(1, 0);
    d.print(DPoint2{0.5, 0.5}, "end");
    EXPECT_EQ(svg_body(),
              "<line x1=\"16\" y1=\"546\" x2=\"528\" y2=\"36\" style=\"stroke:#ff0000;  stroke-width:3; \" />\n"
              "<rect x=\"144\" y=\"291\" width=\"128\" height=\"128\" stroke=\"#ff0000\" fill=\"none\" />\n"
              "<rect x=\"144\" y=\"291\" width=\"128\" height=\"128\" stroke=\"#ff0000\" fill=\"#0000ff\" />\n"
              "<polyline stroke=\"#ff0000\" fill=\"none\" points=\"144,419 \n272,419 \n272,291 \n\"  />\n"
              "<polygon stroke=\"#ff0000\" fill=\"#0000ff\" points=\"144,419 \n272,419 \n272,291 \n\" />\n"
              "<text x=\"272\" y=\"299\" transform=\"rotate(-90,272,299)\" style=\"fill:#00ff00; "
              "text-anchor:middle; font-family:Arial; font-size:17px; \">\n"
              "a&lt;b &amp; c&gt;d</text>\n"
              "<text x=\"272\" y=\"291\" style=\"fill:#00ff00; text-anchor:end; font-family:Arial; font-size:17px; \">\n"
              "end</text>\n");
}

TEST_F(PageExport, SvgTextIsValidUtf8WhateverBytesTheListHolds) {
    d.text_font(0);
    // The literal is split after \xb0 because a hex escape takes in as many hex digits as follow,
    // and C is one. The bytes 0xE9 and 0xB0 become references to the characters with those
    // numbers. 0x01 is not allowed in XML 1.0 even as a reference, so U+FFFD stands in for it,
    // while a tab may be written as one.
    d.print(DPoint2{0.5, 0.5}, "Temp\xe9rature \xb0" "C\x01\t!");
    std::string svg = svg_body();
    EXPECT_NE(svg.find("Temp&#xE9;rature &#xB0;C&#xFFFD;&#x9;!</text>"), std::string::npos) << svg;
    // Parses the file that svg_body() has just written. The status is 0 when the whole document is
    // well formed, which the search for one text cannot show.
    auto run = drawing_test::run_tool("xmllint --noout " + folder.path("page.svg"));
    EXPECT_EQ(run.status, 0) << run.output;
}

TEST_F(PageExport, RefusedOpsStopTheExportWithTheirMessage) {
    struct Case {
        int op;
        uint32_t words;
        const char* eps;
        const char* svg;
    };
    const Case cases[] = {
        {DLmovep, 2, "Illegal EPS movep", "Illegal SVG movep"},
        {DLdrawp, 2, "Illegal EPS drawp", "Illegal SVG drawp"},
        {DLlinep, 4, "Illegal EPS linep", "Illegal SVG linep"},
        {DLrectp, 4, "Illegal EPS rectp", "Illegal SVG rectp"},
        {DLrectfillp, 4, "Illegal EPS rectfillp", "Illegal SVG rectfillp"},
        {DLellipse, 4, "Illegal EPS ellipse", "Illegal SVG ellipse"},
        {DLellipsep, 4, "Illegal EPS ellipsep", "Illegal SVG ellipsep"},
        {DLellipsefill, 4, "Illegal EPS ellipsefill", "Illegal SVG ellipsefill"},
        {DLellipsefillp, 4, "Illegal EPS ellipsefillp", "Illegal SVG ellipsefillp"},
        {DLarc, 6, "Illegal EPS arc", "Illegal SVG arc"},
        {DLarcp, 6, "Illegal EPS arcp", "Illegal SVG arcp"},
        {DLarcfill, 6, "Illegal EPS arcfill", "Illegal SVG arcfill"},
        {DLarcfillp, 6, "Illegal EPS arcfillp", "Illegal SVG arcfillp"},
        {DLpolyp, 2, "Illegal EPS polyp", "Illegal SVG polyp"},
        {DLpolyfillp, 2, "Illegal EPS polyfillp", "Illegal SVG polyfillp"},
        {DLflood, 3, "Illegal EPS flood", "Illegal SVG flood"},
        {DLgetimage, 0, "Illegal EPS getimage", "Illegal SVG getimage"},
        {DLputimage, 0, "Illegal EPS putimage", "Illegal SVG putimage"},
        {DLclipwinp, 4, "EMF clipwinp", "SVG clipwinp"},
    };
    for (const Case& c : cases) {
        for (int kind : {VectorExport::kEps, VectorExport::kSvg}) {
            // Starts from cleared displays, so that the message belongs to this case's op and not
            // to a record of the case before.
            d.page->clear_displays();
            data().put_header(c.op, c.words);
            // The header announces c.words data words, so exactly that many have to follow it.
            for (uint32_t i = 0; i < c.words; ++i) data().put(1);
            EXPECT_EQ(raised_export(kind), kind == VectorExport::kEps ? c.eps : c.svg);
        }
    }
    // Ops without a meaning for the page are passed over, their words skipped.
    for (int op : {DLdot, DLdotp, DLfloodp, DLstartplot, DLglBegin, DLglColor4, DLpenstyleop}) {
        d.page->clear_displays();
        data().put_header(op, 3);
        // The three data words hold DLmovep, an op that the export refuses. The move after them is
        // found in its place when exactly three words are skipped.
        data().put3(DLmovep, DLmovep, DLmovep);
        data().move(SPoint{0.5f, 0.5f});
        EXPECT_EQ(eps_body(), "272 309 M\n") << op;
    }
}

// A page that cannot be made or written stops the export with the file's name and the
// system's reason, and leaves neither a page nor a temporary; a device is written in
// place.
TEST_F(PageExport, AFileThatCannotBeMadeOrWrittenIsReportedWithItsNameAndReason) {
    d.move_xy(0.5, 0.5);
    d.page->swap_lists();
    std::string missing = folder.path("no/such/folder/page");
    // On Linux /dev/full can be opened but fails writes with "No space left on device", which
    // tells the write message from the create message. The links must still be links at the end: a
    // temporary renamed over them would have replaced them.
    std::filesystem::create_symlink("/dev/full", folder.path("full.eps"));
    std::filesystem::create_symlink("/dev/full", folder.path("full.svg"));
    struct Case {
        std::string name;
        int kind;
        std::string raised;   // empty: nothing raised
    };
    // Kinds 1 and 4 are neither EPS nor SVG. They raise nothing and leave no file named other.
    const Case cases[] = {
        {missing, VectorExport::kEps, "EPS file create failed! " + missing + ".eps: No such file or directory"},
        {missing, VectorExport::kSvg, "SVG file create failed! " + missing + ".svg: No such file or directory"},
        {folder.path("full"), VectorExport::kEps, "EPS file write failed! " + folder.path("full.eps") +
                                                      ": No space left on device"},
        {folder.path("full"), VectorExport::kSvg, "SVG file write failed! " + folder.path("full.svg") +
                                                      ": No space left on device"},
        {folder.path("other"), 1, ""},
        {folder.path("other"), 4, ""},
    };
    for (const Case& c : cases) {
        std::string raised;
        // Caught here instead of through raised_by() because the category is checked as well as
        // the message.
        try {
            d.export_page(c.name.c_str(), c.kind, 800, 1);
        } catch (const RTException& e) {
            EXPECT_EQ(e.category(), stop_exec) << c.name;
            raised = e.message() ? e.message() : "";
        }
        EXPECT_EQ(raised, c.raised) << c.name;
    }
    EXPECT_TRUE(std::filesystem::is_symlink(folder.path("full.eps")));
    EXPECT_FALSE(std::filesystem::exists(folder.path("other.eps")));
    EXPECT_FALSE(std::filesystem::exists(folder.path("other.svg")));
    // Holds after both failed and quiet exports, so the layout has to be undone on the way out of
    // an exception too.
    EXPECT_EQ(data().viewport.x0, 0) << "the export layout is removed again";
}

// Any caller of the page writer gets a page with room for its text or an error: 3 / 4
// of a width below 4 is a page 0 high.
TEST_F(PageExport, APageNarrowerThanTheSmallestIsRefusedBeforeAFileIsMade) {
    d.move_xy(0.5, 0.5);
    d.page->swap_lists();
    struct Case {
        int width;
        const char* raised;
        const char* bounding_box;   // null: no file
    };
    // Width 512 is the first one accepted. Its height is 512 * 3 / 4 = 384 and its margin 25, so
    // the box ends at 537 and 409.
    const Case cases[] = {
        {1, "Page width 1 is below the smallest page width, 512", nullptr},
        {511, "Page width 511 is below the smallest page width, 512", nullptr},
        {512, "", "%%BoundingBox: 25 25 537 409\n"},
    };
    for (const Case& c : cases) {
        for (int kind : {VectorExport::kEps, VectorExport::kSvg}) {
            const std::string file = folder.path(kind == VectorExport::kEps ? "page.eps" : "page.svg");
            // The file of an earlier case would make the exists() check below meaningless.
            // remove() does not treat a missing file as an error.
            std::filesystem::remove(file);
            const std::string raised =
                test_support::raised_by([&] { d.export_page(folder.path("page").c_str(), kind, c.width, 1); });
            EXPECT_EQ(raised, c.raised) << c.width;
            EXPECT_EQ(std::filesystem::exists(file), c.bounding_box != nullptr) << c.width;
        }
        if (c.bounding_box) {
            // The bounding box is a comment of the EPS format, so the SVG file is not searched for
            // it.
            EXPECT_NE(test_support::read_file(folder.path("page.eps")).find(c.bounding_box), std::string::npos);
        }
    }
    EXPECT_EQ(data().viewport.x0, 0) << "the export layout is not left behind";
}

}  // namespace
