// The 2D drawings of a domain read from its descriptor, as records of a drawing's list.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "drawing/drawing.h"
#include "drawing/palette.h"
#include "drawing/plot_style.h"
#include "geometry/domain/domain.h"
#include "geometry/domain/domain_fixtures.h"
#include "language/descriptor/domain_parse_fixture.h"
#include "solve/formulation/metric.h"

namespace {

// The tests address its sides as edges 1 to 4 in the order written: edge 1 is (0,0)-(1,0), edge 2
// is (1,0)-(1,1), and edge 4 closes the loop at (0,0).
const char* const kSquare = "REGION 1 START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n";
// Its closing line runs from (1,1) down to (1,0), which is side 2 of kSquare walked the other way,
// so parsing both texts together gives two regions with one common edge. Parsed alone, its arc is
// edge 1.
const char* const kQuarter = "REGION 2 START(1,0) ARC(CENTER=1,1) TO (2,1) LINE TO (1,1) TO CLOSE\n";

struct Record {
    int op;
    std::vector<float> values;   // the data words as floats
    // Kept beside the float reading because colours and packed fonts are integers and must be
    // compared bit for bit. It stays 0 for a text record or one without data.
    uint32_t word;               // the first data word
    std::string text;
};

// A drawing of the unit window on its data list, and what it recorded.
class DomainDrawing : public testing::Test {
protected:
    void SetUp() override {
        style.init(0, 0, 0, 0);
        drawing.style = &style;
        drawing.select_list(PageList::data_list);
        // Some tests draw past this window, to x = 2 or 3, and still expect those points unchanged
        // in the records.
        drawing.set_window_xy(false, 0, 0, 1, 1);
    }
    Domain& parse(const std::string& boundaries) {
        p.parse("VARIABLES u\nBOUNDARIES\n" + boundaries);
        p.domain().bound_regions();
        return p.domain();
    }
    // Successive calls in one test each return only what was drawn since the previous call. Tests
    // that draw several times rely on this: they count records per drawing without clearing
    // anything in between.
    std::vector<Record> records() {
        DrawList& list = *drawing.page->DataList;
        list.swap();
        list.rewind();
        std::vector<Record> found;
        for (;;) {
            uint32_t count = 0;
            int op = list.get_header(count);
            if (op == DLend) break;
            Record r{op, {}, 0, ""};
            // Each branch has to consume the whole payload, count words or the text, so that the
            // next get_header starts on a header and not in the middle of a record.
            if (op == DLprint) {
                BString text;
                list.get_text(text, count);
                r.text = text.c_str();
            } else {
                for (uint32_t i = 0; i < count; ++i) {
                    uint32_t w = list.get();
                    if (i == 0) r.word = w;
                    r.values.push_back(draw_list::word_float(w));
                }
            }
            found.push_back(r);
        }
        return found;
    }
    std::vector<int> ops() {
        std::vector<int> found;
        for (const Record& r : records()) found.push_back(r.op);
        return found;
    }
    pde_test::DomainParse p;
    PlotStyle style;
    Drawing drawing;
};

TEST_F(DomainDrawing, TheDomainIsDrawnEdgeByEdgeInTheBoundaryColour) {
    Domain& d = parse(kSquare);
    d.show_domain(drawing, 0, false);
    std::vector<Record> r = records();
    // Two records for each of the four sides, the pen colour and then the line, so even indexes
    // hold pens and odd ones lines.
    ASSERT_EQ(r.size(), 8u);
    // The first corner is repeated at the end so that side i always runs from corners[i] to
    // corners[i + 1], the closing side (0,1)-(0,0) included.
    const float corners[5][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(r[2 * i].op, DLpencolorop);
        EXPECT_EQ(r[2 * i].word, process_palette().black);
        ASSERT_EQ(r[2 * i + 1].op, DLline);
        std::vector<float> line = {corners[i][0], corners[i][1], corners[i + 1][0], corners[i + 1][1]};
        EXPECT_EQ(r[2 * i + 1].values, line) << i;
    }
}

TEST_F(DomainDrawing, EachRegionTakesItsOwnPaletteColourAndSharedEdgesAreDrawnTwice) {
    Domain& d = parse(std::string(kSquare) + kQuarter);
    // A colour of -1 asks for each region's own palette colour; the later call with blue shows
    // that an explicit colour overrides it for both regions.
    d.show_domain(drawing, -1, false);
    std::vector<int> pens;
    int arc_segments = 0;
    for (const Record& r : records()) {
        if (r.op == DLpencolorop) pens.push_back(static_cast<int>(r.word));
        // pens.back() needs a pen record before the first line, which holds because an edge sets
        // its colour before it is drawn. The count takes in region 2's straight sides as well as
        // its chords.
        if (r.op == DLline && pens.back() == PlotStyle::color_index(&style, 2, 2)) ++arc_segments;
    }
    // One pen record per edge and region: four for the square, then three for the quarter. That
    // makes seven pens for six distinct edges.
    std::vector<int> expected(4, PlotStyle::color_index(&style, 1, 2));
    expected.insert(expected.end(), 3, PlotStyle::color_index(&style, 2, 2));
    EXPECT_EQ(pens, expected);
    // The quarter circle of radius 1 with the tolerance 0.06: steps of 0.06 rad, 26 of
    // them; then its two lines, one of them the edge it shares with region 1.
    EXPECT_EQ(arc_segments, 26 + 2);
    d.show_domain(drawing, process_palette().blue, false);
    for (const Record& r : records()) {
        if (r.op == DLpencolorop) {
            EXPECT_EQ(r.word, process_palette().blue);
        }
    }
}

TEST_F(DomainDrawing, AnArcIsASeriesOfChordsFromItsFirstJointToItsSecond) {
    Domain& d = parse(kQuarter);
    d.show_edge(drawing, 1, 0, false);
    std::vector<Record> r = records();
    // One pen record and 26 chords: a quarter turn is 1.5708 rad, and 1.5708 / 0.06 is about 26.2.
    ASSERT_EQ(r.size(), 27u);
    EXPECT_FLOAT_EQ(r[1].values[0], 1);
    EXPECT_FLOAT_EQ(r[1].values[1], 0);
    EXPECT_NEAR(r.back().values[2], 2, 1e-3);
    EXPECT_NEAR(r.back().values[3], 1, 1e-3);
}

TEST_F(DomainDrawing, CubicEdgesAreTenPiecesOfEqualArcLength) {
    Domain& d = parse(kSquare);
    int a = domain_test::joint(d, 0, 0), b = domain_test::joint(d, 3, 0);
    // The span of 3 is also stored as the edge's length, so a tenth of it is the 0.3 used below.
    int e = domain_test::cubic_edge(d, a, b, DPoint2{0, -1}, DPoint2{0, -1}, 3);
    d.show_edge(drawing, e, 0, false);
    std::vector<Record> r = records();
    ASSERT_EQ(r.size(), 11u);
    // Record 0 is the pen, so record k is piece k, and its values 2 and 3 are the piece's end
    // point. At k = 10 the length is 3, the whole edge.
    for (int k = 1; k <= 10; ++k) {
        DPoint2 at;
        d.edges[e].point_at_length(at, 0.3 * k);
        EXPECT_FLOAT_EQ(r[k].values[2], static_cast<float>(at.x)) << k;
        EXPECT_FLOAT_EQ(r[k].values[3], static_cast<float>(at.y)) << k;
    }
}

TEST_F(DomainDrawing, LabelsMarkTheJointsAndPeriodicEdgesInTheHighlightColour) {
    Domain& d = parse(std::string(kSquare) + "FEATURE START(0.25,0.5) LINE TO (0.75,0.5)\n");
    // Having an image is what makes edge 2 periodic; edge 1 is left without one and serves as the
    // plain labelled case.
    d.edges[2].add_image(1);
    d.show_edge(drawing, 2, 0, true);   // periodic
    d.show_edge(drawing, 1, 0, true);
    // The feature is parsed after the square, so it is the last edge.
    int feature = d.edges.count();
    ASSERT_TRUE(d.edges[feature].flags & edge_feature);
    d.show_edge(drawing, feature, process_palette().blue, false);
    d.edges[3].flags &= ~edge_alive;
    d.show_edge(drawing, 3, 0, true);   // dead: nothing
    std::vector<Record> r = records();
    // Records 0 to 10 belong to edge 2: pen, three text settings, an "O" at each joint, the line,
    // then the "P". Records 11 to 19 are the same for edge 1 without the "P", and 20 and 21 are
    // the feature's pen and line. The dead edge adds none.
    const int expected_ops[] = {DLpencolorop, DLtxfont, DLtxcenter, DLtxcolor, DLmove, DLprint, DLmove, DLprint,
                                DLline,       DLmove,   DLprint,    DLpencolorop, DLtxfont, DLtxcenter, DLtxcolor,
                                DLmove,       DLprint,  DLmove,     DLprint,   DLline,   DLpencolorop, DLline};
    std::vector<int> got;
    for (const Record& x : r) got.push_back(x.op);
    EXPECT_EQ(got, std::vector<int>(std::begin(expected_ops), std::end(expected_ops)));
    ASSERT_EQ(r.size(), std::size(expected_ops));
    const Palette& palette = process_palette();
    EXPECT_EQ(r[0].word, palette.red);
    EXPECT_EQ(r[1].word, draw_list::pack_font(0, 0, 0, 70));
    EXPECT_EQ(r[3].word, palette.red);
    EXPECT_EQ(r[5].text, "O");
    EXPECT_EQ(r[10].text, "P");
    EXPECT_FLOAT_EQ(r[9].values[0], 1);     // the middle of the edge (1,0)-(1,1)
    EXPECT_FLOAT_EQ(r[9].values[1], 0.5f);
    EXPECT_EQ(r[11].word, palette.black);
    EXPECT_EQ(r[20].word, palette.gray50) << "a feature edge keeps the feature colour";
}

TEST_F(DomainDrawing, ARegionIsFramedByItsBoxAndDrawnInItsColour) {
    // Loops hold signed edge numbers, so the sign is dropped before indexing.
    Domain& d = parse(std::string(kSquare) + kQuarter);
    // The domain analysis records the regions on the two sides of each edge.
    for (int e : d.loops[1].edges) d.edges[std::abs(e)].leftregion = 1;
    for (int e : d.loops[2].edges) d.edges[std::abs(e)].rightregion = 2;
    // Eight records are the pens and lines of region 1's four sides; region 2's arc and its other
    // line must not appear.
    d.show_region(drawing, 1, false);
    const DRect3& box = d.regions[1].box;
    EXPECT_DOUBLE_EQ(drawing.window.x0, box.x0);
    // Only the width is stretched: a box 1 wide gives a window about 1.0039 wide, while the height
    // stays that of the box.
    EXPECT_DOUBLE_EQ(drawing.window.w, (box.x1 - box.x0) * 256 / 255);
    EXPECT_DOUBLE_EQ(drawing.window.h, box.y1 - box.y0);
    std::vector<Record> r = records();
    ASSERT_EQ(r.size(), 8u);
    for (const Record& x : r) {
        if (x.op == DLpencolorop) {
            EXPECT_EQ(x.word, PlotStyle::color_index(&style, 1, 2));
        }
    }
}

// Edges walked in space, seen through a view that shows x across and z up.
TEST_F(DomainDrawing, AnEdgeInSpaceIsTwentyLinesEndingShortOfItsSecondJoint) {
    Domain& d = parse(kSquare);
    drawing.view.identity();
    drawing.set_window_xy(false, 0, 0, 1, 1);
    int a = domain_test::joint(d, 0, 0), b = d.joints.add_joint(DPoint3{0, 0, 2}, d.bounds, 0);
    int vline = Edge::make_vline_edge(d.edges, a, b, &d.bounds, "", nullptr);
    // Quarter turns about the y axis from (1,0,0) to (0,0,1), given as (r, y, phi), and
    // about the x axis from (0.5,1,0) to (0.5,0,1), given as (x, r, phi).
    auto quarter_turn = [&](const char* system, char axis, DPoint3 from) {
        Metric metric;
        BStringVector names, given;
        metric.set_coordinates(system, given, names);
        // The two joints differ only in their third coordinate, the angle, which goes from 0 to a
        // quarter turn. Both are turned into Cartesian positions before the edge is made between
        // them.
        int c1 = d.joints.new_joint(from, axis), c2 = d.joints.new_joint(DPoint3{from.x, from.y, M_PI / 2}, axis);
        for (int j : {c1, c2}) d.joints[j].to_cartesian(&metric);
        return Edge::make_vline_edge(d.edges, c1, c2, &d.bounds, "", &metric);
    };
    int arc = quarter_turn("YCYLINDER3", 'y', DPoint3{1, 0, 0});
    int xarc = quarter_turn("XCYLINDER3", 'x', DPoint3{0.5, 1, 0});
    // The twentieth step lies at 20 / 20.01 = 0.9995 of the way, so the turn stops near 1.5700 rad
    // instead of 1.5708.
    const float turned = static_cast<float>(M_PI / 2 * 20 / 20.01);
    struct Case {
        // The label is independent of the edge's number: edge 2 with label 7 prints "e7". A label
        // of 0 prints nothing, hence the null text.
        int edge, label;
        float end_x, end_y;   // the end of the last line
        const char* text;     // printed at the middle
    };
    const float short_of = 20 / 20.01f;
    const Case cases[] = {
        {1, 0, short_of, 0, nullptr},       // the line (0,0)-(1,0)
        {2, 7, 1, 0, "e7"},                 // (1,0)-(1,1): y is the depth of this view
        {vline, 3, 0, 2 * short_of, "e3"},  // z runs up the vline
        {arc, 5, std::cos(turned), std::sin(turned), "e5"},   // the arc turns x towards z
        {xarc, 6, 0.5, std::sin(turned), "e6"},                // ... and this one y towards z
    };
    for (const Case& c : cases) {
        d.edges[c.edge].draw_edge(drawing, c.label);
        std::vector<Record> r = records();
        std::vector<Record> lines;
        for (const Record& x : r)
            if (x.op == DLline) lines.push_back(x);
        // Twenty steps and the opening line of no length, which starts and ends at the same point.
        ASSERT_EQ(lines.size(), 21u) << c.edge;
        EXPECT_EQ(lines[0].values[0], lines[0].values[2]) << "the first line has no length";
        // The tolerance of 1e-6 is much finer than the gap left at the end, about 0.0005 on a unit
        // edge, so a walk that reached the joint would fail here.
        EXPECT_NEAR(lines.back().values[2], c.end_x, 1e-6) << c.edge;
        EXPECT_NEAR(lines.back().values[3], c.end_y, 1e-6) << c.edge;
        if (c.label > 0) {
            // The label comes after the lines, so it is the last record.
            ASSERT_EQ(r.back().op, DLprint);
            EXPECT_EQ(r.back().text, c.text);
        } else {
            EXPECT_EQ(r.back().op, DLline);
        }
    }
    // Both ends are the same joint, so the length is zero. The label of 1 is passed to show that
    // even the text is left out.
    int point = domain_test::joint(d, 5, 5);
    int empty = Edge::new_edge(d.edges, point, point, nullptr);
    d.edges[empty].draw_edge(drawing, 1);
    EXPECT_TRUE(records().empty()) << "an edge of no length draws nothing";
}

}  // namespace
