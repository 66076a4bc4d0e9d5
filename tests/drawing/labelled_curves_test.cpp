/*
 * Draws curves, labels and value-banded triangles through a Drawing and checks the records that
 * end up on its data list. The fixture sets up the style, the list and the window, a test calls
 * the drawing methods, and records() then swaps the list and reads back what was put there.
 * Polygons are turned into points again, so that run lengths, areas and axis positions can be
 * compared with numbers worked out by hand. Label positions come back through the placed vector,
 * which also carries them from one curve to the next.
 */
#include "drawing/labelled_curves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "baselib/containers/byte_vectors.h"
#include "baselib/containers/dvector.h"
#include "baselib/numerics/ran_table.h"
#include "drawing/drawing.h"
#include "drawing/plot_style.h"
#include "drawing_fixture.h"
#include "support/capture.h"

namespace {

using drawing_test::display_records;
using drawing_test::Record;

// The unit points of a polygon record.
std::vector<DPoint2> points_of(const Record& r) {
    // Coordinates lie in the record as x, y pairs of floats; the bound i + 1 keeps an odd last
    // word from being read as half a point.
    std::vector<DPoint2> points;
    for (size_t i = 0; i + 1 < r.data.size(); i += 2) points.push_back(DPoint2{r.f(i), r.f(i + 1)});
    return points;
}

// Shoelace area of a polygon, closed or not.
double area(const std::vector<DPoint2>& p) {
    double a = 0;
    // The last point is joined to the first by the modulo. When a polygon already repeats its
    // first point, that extra edge runs from a point to itself and adds u.x * u.y - u.x * u.y = 0,
    // so both forms give the same area.
    for (size_t i = 0; i < p.size(); ++i) {
        const DPoint2& u = p[i];
        const DPoint2& v = p[(i + 1) % p.size()];
        a += u.x * v.y - v.x * u.y;
    }
    return std::fabs(a) / 2;
}

// A paneless drawing on DataList with the unit window and the default style.
class CurveTest : public testing::Test {
protected:
    void SetUp() override {
        style.init(0, 0, 0, 0);
        d.style = &style;
        d.select_list(PageList::data_list);
        d.set_window_xy(false, 0, 0, 1, 1);
    }
    // The swap has to come before the reading, since the drawing calls write to the side of the
    // list that is not displayed yet. Each call swaps again, so a test draws first, calls this
    // once and walks the returned copy.
    std::vector<Record> records() {
        DrawList* l = d.page->list(PageList::data_list);
        l->swap();
        return display_records(*l);
    }
    std::vector<Record> records_of(int op) {
        std::vector<Record> found;
        for (const Record& r : records())
            if (r.op == op) found.push_back(r);
        return found;
    }
    PlotStyle style;
    Drawing d;
};

// A 0 leaves its point out and ends the run, while a 3 takes its point and ends the run after it.
// So 1 1 3 1 1 gives points 1 to 3 and points 4 to 5, and 3 3 1 1 gives two single points, which
// draw nothing, and then a run of two.
TEST_F(CurveTest, AMaskDrawsEachRunOfTakenPointsAsItsOwnPolyline) {
    struct Case {
        std::vector<uint8_t> mask;
        std::vector<size_t> runs;   // points of each polyline drawn
    };
    const Case cases[] = {
        {{1, 1, 3, 1, 1}, {3, 2}},
        {{1, 0, 1}, {}},              // two one-point runs draw nothing
        {{1, 1, 1}, {3}},
        {{0, 1, 1, 0, 2, 2, 2}, {2, 3}},
        {{3, 3, 1, 1}, {2}},
        {{1, 1, 3}, {3}},             // no empty run after the last
    };
    // Both entry points, separate x and y vectors or one vector of points, get the same data and
    // must split it alike.
    for (bool vectors : {true, false}) {
        for (const Case& c : cases) {
            // One fixture object serves all the cases, so the style, the list and the window are
            // set again before each of them.
            SetUp();
            int n = static_cast<int>(c.mask.size());
            DVector x, y;
            DPoint2Vector points;
            BVector mask;
            for (int i = 1; i <= n; ++i) {
                x.push(0.1 * i);
                y.push(0.05 * i * i);
                points.push(DPoint2{0.1 * i, 0.05 * i * i});
                mask.push(c.mask[i - 1]);
            }
            DPoint2Vector placed;
            if (vectors)
                d.curve_labeled(x, y, placed, "a", mask);
            else
                d.curve_masked(points, placed, "a", mask);
            std::vector<size_t> runs;
            int labels = 0;
            for (const Record& r : records()) {
                if (r.op == DLpoly) runs.push_back(points_of(r).size());
                if (r.op == DLprint) ++labels;
            }
            EXPECT_EQ(runs, c.runs) << (vectors ? "vectors " : "points ") << n;
            EXPECT_EQ(labels, static_cast<int>(c.runs.size())) << "one label per polyline";
            EXPECT_EQ(placed.length(), labels);
        }
    }
}

// The mask is as long as x, which leaves the short y as the only mismatch. The closing check shows
// that the fault is raised before anything reaches the list.
TEST_F(CurveTest, CurvesOfUnequalLengthsAreAnInternalFault) {
    DVector x, y;
    x.push3(1, 2, 3);
    y.push2(1, 2);
    DPoint2Vector placed;
    BVector mask;
    mask.push3(1, 1, 1);
    EXPECT_NE(test_support::raised_by([&] { d.curve_xy(x, y, placed, nullptr); }).find("LENGTH ERROR (3,2)"),
              std::string::npos);
    EXPECT_NE(test_support::raised_by([&] { d.curve_labeled(x, y, placed, "a", mask); }).find("LENGTH ERROR"),
              std::string::npos);
    EXPECT_TRUE(records().empty());
}

TEST_F(CurveTest, LabelsGoOnTheCurveAndOnlyWithAText) {
    DPoint2Vector placed, one, line;
    one.push(DPoint2{0.5, 0.5});
    line.push3(DPoint2{0, 0}, DPoint2{1, 0}, DPoint2{1, 1});
    d.labeled_poly(one, placed, "a");
    d.labeled_poly(line, placed, nullptr);
    EXPECT_TRUE(placed.empty()) << "one point draws nothing; no text places nothing";
    d.labeled_poly(line, placed, "b");
    ASSERT_EQ(placed.length(), 1) << "with nothing placed yet the first candidate is taken";
    // The placed points are counted from 1. Each segment of this line keeps one coordinate
    // constant, so a label on the curve has exactly y = 0 or x = 1, and the strict bounds on the
    // other coordinate rule out the corners.
    const DPoint2& at = placed[1];
    EXPECT_TRUE((at.y == 0 && at.x > 0 && at.x < 1) || (at.x == 1 && at.y > 0 && at.y < 1))
        << "inside one segment: " << at.x << " " << at.y;
    // The first DLpoly belongs to the line without a text. The second is followed by its label:
    // centring, move to the place, print.
    std::vector<int> ops;
    for (const Record& r : records()) ops.push_back(r.op);
    EXPECT_EQ(ops, (std::vector<int>{DLpoly, DLpoly, DLtxcenter, DLmove, DLprint}));
}

TEST_F(CurveTest, LabelsOfOneGeneratorSeedRepeatAndKeepApart) {
    // Each call builds its own generator and drawing, so the seed is the only thing that can
    // change the result. The four curves share one placed vector, which lets each new label keep
    // away from the earlier ones.
    auto place = [&](uint32_t seed) {
        RanTable random;
        random.seed(seed);
        Drawing t;
        t.style = &style;
        t.label_random = &random;
        t.select_list(PageList::data_list);
        t.frame_axes(DRect2{0, 0, 1, 1}, 0, false, nullptr, nullptr);   // text heights of 1/35
        DPoint2Vector line, placed;
        for (int i = 0; i <= 20; ++i) line.push(DPoint2{0.05 * i, 0.5});
        for (int k = 0; k < 4; ++k) t.curve_points(line, placed, "a");
        std::vector<double> xs;
        for (int i = 1; i <= placed.length(); ++i) xs.push_back(placed[i].x);
        return xs;
    };
    std::vector<double> first = place(17);
    EXPECT_EQ(place(17), first) << "the same seed places the same labels";
    ASSERT_EQ(first.size(), 4u);
    // The line is horizontal, so the difference in x is the whole distance between two labels.
    // Times 35 it is in text heights, and it must reach the square root of 2; the 1e-9 allows for
    // rounding.
    for (size_t i = 0; i < first.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            EXPECT_GE(std::fabs(first[i] - first[j]) * 35, std::sqrt(2.0) - 1e-9) << i << " " << j;
}

// The points go in as plain values, 1 and 100, and must land where map_xy puts their natural
// logarithms, 0 and about 4.605. Curves given as points and as two vectors are both checked, hence
// two polygons.
TEST_F(CurveTest, CurvesOnALogarithmicAxisAreDrawnInLogarithms) {
    d.set_range(1, false, 0, 1, 0, 100, 1);
    DPoint2Vector points, placed;
    points.push2(DPoint2{1, 0}, DPoint2{100, 1});
    d.curve_points(points, placed, nullptr);
    DVector x, y;
    x.push2(1, 100);
    y.push2(0, 1);
    d.curve_xy(x, y, placed, nullptr);
    std::vector<Record> polys = records_of(DLpoly);
    ASSERT_EQ(polys.size(), 2u);
    for (const Record& r : polys) {
        std::vector<DPoint2> p = points_of(r);
        ASSERT_EQ(p.size(), 2u);
        EXPECT_FLOAT_EQ(p[0].x, d.map_xy(0, 0).x);
        EXPECT_FLOAT_EQ(p[1].x, d.map_xy(std::log(100.0), 0).x);
    }
}

TEST_F(CurveTest, TrianglesArePaintedInTheBandsOfTheirValues) {
    // The triangle (0, 0), (1, 0), (0, 1) with values value1 at the origin and value2,
    // value3 at the other corners. A band is (colour band, area).
    struct Band {
        int band;
        double area;
    };
    struct Case {
        std::vector<double> levels;
        double v1, v2, v3;
        bool no_floor;
        std::vector<Band> bands;
    };
    // Bands are listed in painting order, highest first. With levels 1, 2, 3 and values 0, 2.5,
    // 2.5 the value at (x, y) is 2.5 (x + y). Level 2 lies at x + y = 0.8 and level 1 at 0.4,
    // which cut off corners of area 0.32 and 0.08. That leaves 0.5 - 0.32 = 0.18 above level 2,
    // 0.32 - 0.08 = 0.24 between the levels, and 0.08 for the floor, which shares the colour of
    // band 1.
    const Case cases[] = {
        {{0, 1, 2}, 1.5, 1.5, 1.5, false, {{2, 0.5}}},
        {{1, 2, 3}, 0, 2.5, 2.5, false, {{2, 0.18}, {1, 0.24}, {1, 0.08}}},
        {{1, 2, 3}, 0, 2.5, 2.5, true, {{2, 0.18}, {1, 0.24}}},
        {{1, 2, 3}, 4, 4, 4, false, {}},                       // above the highest level: unpainted
        {{1, 2, 3}, -1, -1, -1, false, {{1, 0.5}}},            // below the lowest: the floor
        {{1, 2, 3}, -1, -1, -1, true, {}},
        {{1}, 0, 2, 2, false, {{1, 0.125}}},                   // a single level paints below it
        {{1}, 0, 2, 2, true, {}},
        {{1, 2, 3}, 1, 2.5, 2.5, false, {{2, 0.5 - 2.0 / 9}, {1, 2.0 / 9}, {1, 0}}},   // a vertex on L1: no gap
    };
    for (const Case& c : cases) {
        SetUp();
        DVector levels;
        for (double v : c.levels) levels.push(v);
        d.paint_triangle(DPoint2{0, 0}, DPoint2{1, 0}, DPoint2{0, 1}, levels, c.no_floor, c.v1, c.v2, c.v3);
        int n = levels.length();
        std::vector<Band> got;
        int brush = 0;
        int closed = 0;
        for (const Record& r : records()) {
            // A fill record carries no colour of its own here; it takes that of the last colour
            // record before it, so the order of the records matters.
            if (r.op == DLcolorop) brush = static_cast<int>(r.data.at(0) & 0xFFFF);
            if (r.op != DLpolyfill) continue;
            std::vector<DPoint2> p = points_of(r);
            if (p.front().x == p.back().x && p.front().y == p.back().y) ++closed;
            // The band is found by comparing colours. It stays 0, which no case expects, when none
            // matches. The max keeps one round for a single level, where n - 1 is 0.
            int band = 0;
            for (int k = 1; k <= std::max(n - 1, 1); ++k)
                if (PlotStyle::color_index(&style, k, n - 1) == brush) band = k;
            got.push_back(Band{band, area(p)});
        }
        std::string what = std::to_string(c.v1) + " " + std::to_string(c.v2) + " levels " + std::to_string(n) +
                           (c.no_floor ? " no floor" : "");
        ASSERT_EQ(got.size(), c.bands.size()) << what;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].band, c.bands[i].band) << what << " band " << i;
            // A lower band starts a thousandth of its step below the level above it.
            EXPECT_NEAR(got[i].area, c.bands[i].area, 2e-4) << what << " band " << i;
        }
        // With v1 exactly on the lowest level the floor shrinks to area 0 and its first and last
        // points coincide, so it counts as closed; the strict < leaves it out of the exception.
        bool floor_painted = !c.no_floor && !got.empty() && c.v1 < c.levels.front();
        EXPECT_EQ(closed, static_cast<int>(got.size()) - (floor_painted ? 1 : 0))
            << what << ": every band but the floor repeats its first point";
    }
}

}  // namespace
