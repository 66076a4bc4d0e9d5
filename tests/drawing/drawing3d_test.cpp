// The 3D primitives: points projected through the view of set_view, checked against
// the exact perspective of a view straight along +y (or straight down) at a unit cube.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "baselib/numerics/bounds.h"
#include "baselib/runtime/bstring.h"
#include "drawing/drawing.h"
#include "drawing/palette.h"
#include "drawing/plot_style.h"
#include "drawing/view_point.h"
#include "drawing_fixture.h"

namespace {

using drawing_test::display_records;
using drawing_test::Record;

constexpr double kPi = ViewPoint::kPi;

// A test places the eye with look, draws through d, then reads the result with records. The tripod
// test takes its angles as arguments instead and does only the style and list set-up itself.
class Primitives3d : public testing::Test {
protected:
    // The unit cube seen with the given angles in degrees at distance 3.
    void look(double zenith, double azimuth) {
        style.init(0, 0, 0, 0);
        d.style = &style;
        d.select_list(PageList::data_list);
        Bounds cube;
        cube.box = DRect3{0, 0, 0, 1, 1, 1};
        cube.update();
        d.set_box3d(cube, 0, true, false, 0, 1.1);
        d.set_window(d.frame, false);
        ViewPoint v;
        v.set_polar(3, zenith, azimuth);
        d.set_view(v);
    }
    // Seen from -y at the height of the centre: view x = x - 0.5, view y = z - 0.5,
    // depth 3 + y - 0.5, and the perspective factor 3 / depth in front of the eye.
    SPoint expected_side(const DPoint3& p) const {
        // Holds only after look(90, 270), and repeats its distance of 3. At y = 0 the depth is 2.5
        // and the factor 1.2; at y = -3 the depth is -0.5, so the factor falls back to 1 and the
        // point is mapped without perspective.
        const double depth = 3 + p.y - 0.5;
        const double k = depth > 0 ? 3 / depth : 1;
        return d.map_xy((p.x - 0.5) * k, (p.z - 0.5) * k);
    }
    std::vector<Record> records() {
        // The swap turns the list just written into the one that can be read. A second call
        // therefore gives only what was drawn after the first, which the arc test relies on.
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
    // Declared before d, which holds a pointer to it, so that the drawing is destroyed first.
    PlotStyle style;
    Drawing d;
};

// Word i is x and word i + 1 is y, so for a line or a rectangle 0 checks the first point and 2 the
// second.
void expect_at(const Record& r, size_t i, const SPoint& p, const char* what) {
    EXPECT_NEAR(r.f(i), p.x, 1e-6) << what;
    EXPECT_NEAR(r.f(i + 1), p.y, 1e-6) << what;
}

TEST_F(Primitives3d, PointsProjectInPerspectiveAndWithoutItBehindTheEye) {
    look(90, 270);
    // The first point lies at the centre's depth, where the factor is exactly 1. The last two have
    // depths -0.5 and -1.5, behind the eye.
    const DPoint3 points[] = {{1, 0.5, 1}, {1, 0, 1}, {0, 1, 0}, {0.25, -3, 0.75}, {1, -4, 1}};
    for (const DPoint3& p : points) {
        const SPoint seen = d.project(p);
        const SPoint want = expected_side(p);
        EXPECT_NEAR(seen.x, want.x, 1e-6) << p.x << " " << p.y << " " << p.z;
        EXPECT_NEAR(seen.y, want.y, 1e-6) << p.x << " " << p.y << " " << p.z;
    }
    // The near corner is enlarged by 3 / 2.5.
    const SPoint near = d.project(DPoint3{1, 0, 1});
    // The centre projects to view (0, 0), so subtracting it and dividing cancels the page's offset
    // and scale: 0.5 * 3 / 2.5 = 0.6 over 0.5 * 3 / 3.5 = 0.4286 gives 1.4.
    const SPoint centre = d.project(DPoint3{0.5, 0.5, 0.5});
    const SPoint far = d.project(DPoint3{1, 1, 1});
    EXPECT_NEAR((near.x - centre.x) / (far.x - centre.x), 3.5 / 2.5, 1e-5);
}

TEST_F(Primitives3d, MovesAndDrawsOfTheCubeEdgesLandWhereLinesDo) {
    look(60, 247.5);
    // Corners 0 to 3 go round the bottom and 4 to 7 stand above them in the same order, so an edge
    // from i to i + 4 is vertical.
    const DPoint3 c[8] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    const int edges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 4}, {1, 5},
                              {2, 6}, {3, 7}, {4, 5}, {5, 6}, {6, 7}, {7, 4}};
    for (const auto& e : edges) {
        // Each edge writes five records in a fixed order: the line, then two pairs of a move and a
        // draw. The pairs mix point and coordinate arguments, so both forms of each call are
        // compared with the line.
        d.line3d(c[e[0]], c[e[1]]);
        d.move3d(c[e[0]]);
        d.draw3d_xyz(c[e[1]].x, c[e[1]].y, c[e[1]].z);
        d.move3d_xyz(c[e[0]].x, c[e[0]].y, c[e[0]].z);
        d.draw3d(c[e[1]]);
    }
    const std::vector<Record> found = records();
    ASSERT_EQ(found.size(), 12u * 5);
    for (size_t i = 0; i < found.size(); i += 5) {
        const Record& line = found[i];
        ASSERT_EQ(line.op, DLline);
        for (size_t k : {1u, 3u}) {
            ASSERT_EQ(found[i + k].op, DLmove);
            ASSERT_EQ(found[i + k + 1].op, DLdraw);
            for (int j = 0; j < 2; ++j) {
                EXPECT_FLOAT_EQ(found[i + k].f(j), line.f(j));
                EXPECT_FLOAT_EQ(found[i + k + 1].f(j), line.f(2 + j));
            }
        }
    }
}

// On a logarithmic scene axis the box holds exponents: 10^k lands where k ln 10 does.
TEST_F(Primitives3d, TheLogFormsLandOnTheLinearProjectionOfTheExponent) {
    look(60, 247.5);
    const double ln10 = std::log(10.0);
    for (int k = -1; k <= 2; ++k) {
        const double decade = std::pow(10.0, k);
        const SPoint linear = d.project_xyz(k * ln10, 0.5, k * ln10 / 4);
        struct Form {
            const char* what;
            SPoint seen;
        };
        // Flags 5 are x (1) plus z (4), flag 2 is y alone; an axis without its flag is passed as
        // the exponent already. For k = 2 the x argument 100 becomes 4.605, and z = 100^0.25 =
        // 3.162 becomes 1.151, a quarter of that.
        const Form forms[] = {
            {"project_log", d.project_log(DPoint3{decade, 0.5, std::pow(decade, 0.25)}, 5)},
            {"project_xyz_log", d.project_xyz_log(5, decade, 0.5, std::pow(decade, 0.25))},
            {"y only", d.project_xyz_log(2, k * ln10, std::exp(0.5), k * ln10 / 4)},
        };
        for (const Form& f : forms) {
            EXPECT_NEAR(f.seen.x, linear.x, 1e-6) << f.what << " " << k;
            EXPECT_NEAR(f.seen.y, linear.y, 1e-6) << f.what << " " << k;
        }
    }
    d.move3d_log(DPoint3{10, 1, 1}, 1);
    d.draw3d_log_xyz(7, 1, 1, 1);
    // The 1 after the points is the flag for x, and 0.75 is the common height, taken as it is. So
    // x runs from ln 1 = 0 to ln e = 1 while y stays 1.
    d.line3d_log_at(DPoint2{1, 1}, DPoint2{std::exp(1.0), 1}, 1, 0.75);
    const std::vector<Record> found = records();
    ASSERT_EQ(found.size(), 3u);
    expect_at(found[0], 0, d.project_xyz(ln10, 1, 1), "move3d_log");
    expect_at(found[1], 0, d.project_xyz(0, 0, 0), "draw3d_log_xyz");
    expect_at(found[2], 0, d.project_xyz(0, 1, 0.75), "line3d_log_at start");
    expect_at(found[2], 2, d.project_xyz(1, 1, 0.75), "line3d_log_at end");
}

TEST_F(Primitives3d, PolylinesRectanglesAndTextsWriteTheirRecords) {
    look(90, 270);
    DPoint3Vector path;
    path.push(DPoint3{0, 0, 0});
    path.push(DPoint3{1, 0, 1});
    path.push(DPoint3{1, 1, 0.5});
    d.poly3d(path);
    DPoint2Vector flat;
    flat.push(DPoint2{0, 1});
    flat.push(DPoint2{1, 1});
    d.poly3d_at(flat, 0.25);
    DVector x(2), y(2), z(2), short_z(1), one(1);
    x[1] = 0, x[2] = 1, y[1] = 0, y[2] = 0, z[1] = 1, z[2] = 1, short_z[1] = 1, one[1] = 0;
    d.poly3d_vectors(x, y, z);
    d.poly3d_vectors(x, y, short_z);   // nothing: z shorter than x
    d.poly3d_vectors(one, one, one);   // nothing: one point
    d.poly3d_vectors_at(x, y, 0.5);
    d.rect3d(DPoint3{0, 0, 0}, DPoint3{1, 0, 1});
    d.rectfill3d(DPoint3{0, 0, 0}, DPoint3{1, 0, 1});
    d.line3d_at(DPoint2{0, 0}, DPoint2{1, 1}, 0.75);
    // An empty text writes nothing here, not even the move, so the table below ends with a single
    // move and print.
    d.print3d_string(DPoint3{1, 1, 1}, BString(""));
    d.print3d_string(DPoint3{1, 0, 1}, BString("top"));

    struct Want {
        int op;
        DPoint3 p;
    };
    const Want want[] = {
        {DLmove, {0, 0, 0}},    {DLdraw, {1, 0, 1}},      {DLdraw, {1, 1, 0.5}},     // poly3d
        {DLmove, {0, 1, 0.25}}, {DLdraw, {1, 1, 0.25}},                              // poly3d_at
        {DLmove, {0, 0, 1}},    {DLdraw, {1, 0, 1}},                                 // poly3d_vectors
        {DLmove, {0, 0, 0.5}},  {DLdraw, {1, 0, 0.5}},                               // poly3d_vectors_at
        {DLrect, {0, 0, 0}},    {DLrectfill, {0, 0, 0}},  {DLline, {0, 0, 0.75}},    // rect3d, rectfill3d, line3d_at
        {DLmove, {1, 0, 1}},    {DLprint, {}},
    };
    const std::vector<Record> found = records();
    ASSERT_EQ(found.size(), std::size(want));
    for (size_t i = 0; i < found.size(); ++i) {
        ASSERT_EQ(found[i].op, want[i].op) << i;
        if (want[i].op != DLprint) expect_at(found[i], 0, expected_side(want[i].p), "first point");
    }
    // Index 9 is the rectangle and 11 the line, after the 3 + 2 + 2 + 2 records of the polylines;
    // a call added above them shifts both.
    expect_at(found[9], 2, expected_side(DPoint3{1, 0, 1}), "rect3d far corner");
    expect_at(found[11], 2, expected_side(DPoint3{1, 1, 0.75}), "line3d_at end");
}

// Seen from straight above, a horizontal circle at the centre's height keeps its shape:
// view x = x - 0.5, view y = y - 0.5.
TEST_F(Primitives3d, ArcsStepRoundTheCircleAndTheClippedFormLeavesOutTheOutside) {
    look(0, 270);
    const double r = 0.4;
    // The first argument is where the arc starts, not its centre: (0.9, 0.5) at angle 0 with
    // radius 0.4 puts the centre at (0.5, 0.5).
    d.arc3d(DPoint2{0.5 + r, 0.5}, 0.5, r, r, 0, 2 * kPi);
    d.arc3d(DPoint2{0.5, 0.5}, 0.5, 0, r, 0, kPi);   // nothing: a zero radius
    std::vector<Record> found = records();
    ASSERT_EQ(found.size(), 37u);   // 36 steps of 10 degrees
    EXPECT_EQ(found[0].op, DLmove);
    for (size_t i = 1; i < found.size(); ++i) {
        ASSERT_EQ(found[i].op, DLdraw);
        // The frame is square: one unit is as long on the page in x as in y.
        const SPoint o = d.map_xy(0, 0);
        const double unit = d.map_xy(1, 0).x - o.x;
        EXPECT_NEAR(std::hypot(found[i].f(0) - o.x, found[i].f(1) - o.y) / unit, r, 2e-3) << i;
    }
    EXPECT_NEAR(found.back().f(0), found.front().f(0), 1e-5);
    EXPECT_NEAR(found.back().f(1), found.front().f(1), 1e-5);

    // Only the half with x >= 0.5 (view x >= 0) is kept.
    d.arc3d_clipped(DPoint2{0.5 + r, 0.5}, DRect2{0.5, -1, 2, 2}, 0.5, r, r, 0, 2 * kPi);
    found = records();
    ASSERT_EQ(found.size(), 18u);
    const float middle = d.map_xy(0, 0).x;
    float lowest = 1, highest = 0;
    for (const Record& line : found) {
        ASSERT_EQ(line.op, DLline);
        EXPECT_GE(line.f(0), middle - 1e-6);
        EXPECT_GE(line.f(2), middle - 1e-6);
        lowest = std::min({lowest, line.f(1), line.f(3)});
        highest = std::max({highest, line.f(1), line.f(3)});
    }
    // Both extremes must be reached, which shows that the kept half runs all the way from y = 0.1
    // to y = 0.9.
    EXPECT_NEAR(lowest, d.map_xy(0, -r).y, 1e-3);
    EXPECT_NEAR(highest, d.map_xy(0, r).y, 1e-3);
}

TEST_F(Primitives3d, TheTripodDrawsTheFarEdgesAndThreeArrowsInsideTheCubesFrame) {
    style.init(0, 0, 0, 0);
    d.style = &style;
    d.select_list(PageList::data_list);
    // These angles are in radians: 60 and 247.5 degrees, the pair that other tests give to look.
    d.draw_axis_tripod(3, kPi / 3, 1.375 * kPi);
    const Palette& palette = process_palette();
    const std::vector<Record> found = records();
    std::vector<int> pens, points_per_pen;
    int lines = 0;
    for (const Record& r : found) {
        if (r.op == DLpencolorop) {
            // The low 16 bits hold the colour index. Both vectors grow together, so the last count
            // belongs to the pen in force; it counts records, and a line adds one although it has
            // two ends.
            pens.push_back(static_cast<int>(r.data.at(0) & 0xFFFF));
            points_per_pen.push_back(0);
        } else if (r.op == DLmove || r.op == DLdraw || r.op == DLline) {
            ASSERT_FALSE(points_per_pen.empty());
            ++points_per_pen.back();
            lines += r.op == DLline;
            for (size_t i = 0; i < r.data.size(); ++i) {
                EXPECT_GE(r.f(i), 0);
                EXPECT_LE(r.f(i), 1);
            }
        }
    }
    const std::vector<int> want_pens{palette.gray75, palette.black, palette.blue, palette.red};
    EXPECT_EQ(pens, want_pens);
    EXPECT_EQ(points_per_pen, (std::vector<int>{11, 14, 7, 4}));
    EXPECT_EQ(lines, 4);
}

TEST_F(Primitives3d, CentreTextsAreTwoGrayLinesAboveAndBelowTheMiddle) {
    look(60, 247.5);
    // Replaces the window left by look with the unit square, so that page heights equal window
    // heights and the texts sit 0.1 above and below 0.5.
    d.set_window_xy(false, 0, 0, 1, 1);
    d.center_texts("no faces", "in view");
    const std::vector<Record> found = records();
    std::vector<float> heights;
    for (const Record& r : found) {
        if (r.op == DLtxcolor) {
            EXPECT_EQ(static_cast<int>(r.data.at(0) & 0xFFFF), process_palette().gray90);
        }
        if (r.op == DLmove) heights.push_back(r.f(1));
    }
    ASSERT_EQ(heights.size(), 2u);
    EXPECT_NEAR(heights[0], 0.6, 1e-6);
    EXPECT_NEAR(heights[1], 0.4, 1e-6);
}

}  // namespace
