/*
 * Checks the 3D view from the eye's position to the lines and texts it produces. A box first fixes
 * the scales, the grown corners and the frame; set_view() then places the eye and projects the
 * corners, and draw_box3d_axes() writes records that depend on both. The tests follow that order,
 * since each step uses what the one before has stored in the Drawing. The drawn records are read
 * back from the display list and matched to the projected corners, so the expected edges can be
 * named by corner numbers from 1 to 8.
 */
#include "drawing/view_point.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "baselib/numerics/bounds.h"
#include "baselib/runtime/rt_exception.h"
#include "drawing/drawing.h"
#include "drawing/plot_style.h"
#include "drawing_fixture.h"

namespace {

using drawing_test::display_records;
using drawing_test::Record;

constexpr double kPi = ViewPoint::kPi;

// The corners are not sorted: an x0 above x1 stays inverted, which
// AnInvertedPlaneRangeIsAnInternalFault relies on.
Bounds box_of(double x0, double y0, double z0, double x1, double y1, double z1) {
    Bounds b;
    b.box = DRect3{x0, y0, z0, x1, y1, z1};
    b.update();
    return b;
}

// Each word packs four characters, lowest byte first, and zero bytes are passed over as padding.
// The word 0x3020 gives " 0".
std::string text_of(const Record& r) {
    std::string text;
    for (uint32_t word : r.data)
        for (int k = 0; k < 4; ++k)
            if (char c = static_cast<char>(word >> (8 * k) & 0xFF)) text += c;
    return text;
}

// How each mode is brought to angles and a distance.
TEST(ViewPoint, AimingBringsEveryModeToAnglesAndADistance) {
    const Bounds unit = box_of(0, 0, 0, 1, 1, 1);
    ViewPoint planar;
    // The third argument is an elevation of 30 degrees, while zenith is measured from the
    // vertical: 90 - 30 = 60 degrees, or pi / 3.
    planar.set_eye(1, 2, 30);
    EXPECT_NEAR(planar.zenith, kPi / 3, 1e-15);
    EXPECT_EQ(planar.mode, ViewPoint::eye_in_plane);
    planar.aim(unit);
    // The azimuth is rounded to whole steps of pi / 128, so it may differ from the exact direction
    // (1.5, 0.5 seen from the centre) by less than a step.
    const double steps = planar.azimuth * 128 / kPi;
    EXPECT_NEAR(steps, std::round(steps), 1e-9);
    EXPECT_NEAR(planar.azimuth, std::atan2(1.5, 0.5), kPi / 128);
    EXPECT_EQ(planar.distance, 3);
    EXPECT_NEAR(planar.eye_range, std::hypot(0.5, 1.5), 1e-12);
    EXPECT_EQ(planar.mode, ViewPoint::polar);

    ViewPoint above;
    above.set_eye_point(0.5, 0.5, 10.5);
    above.aim(unit);
    EXPECT_NEAR(above.eye_range, 10, 1e-12);
    // The distance counts in diagonals of the box's plane: 10 above the centre of a 1 x 1 base is
    // 10 / sqrt(2).
    EXPECT_NEAR(above.distance, 10 / std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(above.zenith, 0, 1e-12);
    EXPECT_EQ(above.mode, ViewPoint::polar);

    ViewPoint unset;
    unset.mode = ViewPoint::unset;
    // This azimuth is to be overwritten: aiming an unset view brings in the default of 1.375 pi,
    // which is 247.5 degrees.
    unset.azimuth = 1;
    unset.aim(unit);
    EXPECT_EQ(unset.eye_range, 3);
    EXPECT_NEAR(unset.azimuth, 1.375 * kPi, 1e-15);

    // The default eye: the centre plus 1.5 (cos 247.5, sin 247.5) at 30 degrees.
    ViewPoint fallback;
    fallback.aim(box_of(0, 0, 0, 1, 1, 4));
    EXPECT_NEAR(fallback.eye.x, 0.5 + 1.5 * std::cos(1.375 * kPi), 1e-12);
    EXPECT_NEAR(fallback.eye.y, 0.5 + 1.5 * std::sin(1.375 * kPi), 1e-12);
}

// The scene box: the drawn bounds, the scales, the frame and the log flags.
TEST(ViewPoint, TheSceneBoxSetsBoundsScalesAndTheFrame) {
    struct Case {
        const char* what;
        Bounds box;
        int flags;
        bool equal, cubic;
        DPoint3 scales;
        double z0, z1;   // drawn z bounds
        bool log_x;
    };
    // The box is grown by 1.1 about its centre, so a range of 1 runs from -0.05 to 1.05. A flat z
    // counts as a range of 0.001 and is drawn as 2 -+ 0.0005 * 1.1. The log flag takes effect when
    // the lower bound is above 0; the scale is then the range of logarithms, 2 for 1 to e^2. With
    // equal, x and y share the larger of their ranges and z keeps its own.
    const Case cases[] = {
        {"unit cube", box_of(0, 0, 0, 1, 1, 1), 0, false, false, {1, 1, 1}, -0.05, 1.05, false},
        {"log x over 0", box_of(0, 0, 0, 1, 1, 1), 1, false, false, {1, 1, 1}, -0.05, 1.05, false},
        {"log x", box_of(1, 0, 0, std::exp(2.0), 1, 1), 1, false, false, {2, 1, 1}, -0.05, 1.05, true},
        {"flat z", box_of(0, 0, 2, 1, 1, 2), 0, false, false, {1, 1, 0.001}, 2 - 0.00055, 2 + 0.00055, false},
        {"equal", box_of(0, 0, 0, 2, 1, 4), 0, true, false, {2, 2, 4}, -0.2, 4.2, false},
        {"cubic, x larger", box_of(0, 0, 0, 2, 1, 1), 0, false, true, {2, 1, 2}, -0.05, 1.05, false},
        {"cubic, z larger", box_of(0, 0, 0, 2, 1, 4), 0, false, true, {4, 4, 4}, -0.2, 4.2, false},
    };
    for (const Case& c : cases) {
        Drawing d;
        d.set_box3d(c.box, c.flags, c.equal, c.cubic, 0, 1.1);
        EXPECT_NEAR(d.scale3.x, c.scales.x, 1e-12) << c.what;
        EXPECT_NEAR(d.scale3.y, c.scales.y, 1e-12) << c.what;
        EXPECT_NEAR(d.scale3.z, c.scales.z, 1e-12) << c.what;
        EXPECT_NEAR(d.corners_view[1].z, c.z0, 1e-12) << c.what;
        EXPECT_NEAR(d.corners_view[8].z, c.z1, 1e-12) << c.what;
        EXPECT_EQ(d.log3_x != 0, c.log_x) << c.what;
        EXPECT_FLOAT_EQ(d.label_offset, 1.1f) << c.what;
    }
    Drawing d;
    d.set_box3d(box_of(0, 0, 0, 1, 1, 1), 0, false, false, 0, 1.1);
    EXPECT_NEAR(d.corners_view[1].x, -0.05, 1e-15);
    EXPECT_NEAR(d.corners_view[7].y, 1.05, 1e-15);
    // Half the diagonal of the grown cube, 0.55 * sqrt(3) = 0.9526, times 1.1 once more. A frame
    // of this half width holds the box however it is turned. The corners in corners_axis below
    // stay at the ungrown bounds.
    EXPECT_NEAR(d.frame.x1, 0.55 * std::sqrt(3.0) * 1.1, 1e-12);
    EXPECT_NEAR(d.frame.x1, 1.047891, 1e-6);
    EXPECT_NEAR(d.frame.y0, -1.047891, 1e-6);
    EXPECT_EQ(d.data_range.x0, d.frame.x0);
    EXPECT_EQ(d.corners_axis[7].x, 1);
    EXPECT_EQ(d.corners_axis[1].z, 0);
}

TEST(ViewPoint, AnInvertedPlaneRangeIsAnInternalFault) {
    struct Case {
        Bounds box;
        const char* message;
    };
    const Case cases[] = {
        {box_of(2, 0, 0, 1, 1, 1), "BAD X-Coordinate Range(2,1) in 3D Plot"},
        {box_of(0, 3, 0, 1, 1, 1), "BAD Y-Coordinate Range(3,1) in 3D Plot"},
    };
    for (const Case& c : cases) {
        Drawing d;
        try {
            d.set_box3d(c.box, 0, true, false, 0, 1.1);
            // Reached when set_box3d() raises nothing. It records the failure and lets the loop go
            // on to the next box.
            ADD_FAILURE() << c.message;
        } catch (const RTException& e) {
            EXPECT_STREQ(e.message(), c.message);
        }
    }
}

// The view turns the eye's ray toward -depth with +z up: the box centre lies straight
// ahead, a point toward the eye is nearer, and the top is up.
TEST(ViewPoint, TheViewLooksAtTheBoxCentreWithZUp) {
    Drawing d;
    d.set_box3d(box_of(0, 0, 0, 1, 1, 4), 0, true, false, 0, 1.1);
    ViewPoint v;
    d.set_view(v);
    DPoint2 seen;
    // apply() returns the depth and puts the projected point into seen. The centre of the box is
    // (0.5, 0.5, 2), and its depth is the view's default distance of 3.
    EXPECT_NEAR(d.view.apply(seen, DPoint3{0.5, 0.5, 2}), 3, 1e-12);
    EXPECT_NEAR(seen.x, 0, 1e-12);
    EXPECT_NEAR(seen.y, 0, 1e-12);
    const double toward = d.view.apply(seen, DPoint3{0.5 + std::cos(v.azimuth), 0.5 + std::sin(v.azimuth), 2});
    EXPECT_LT(toward, 3);
    d.view.apply(seen, DPoint3{0.5, 0.5, 4});
    EXPECT_GT(seen.y, 0);
    // place_eye: distance times the plane diagonal, without the zenith's sine.
    EXPECT_NEAR(v.eye.x, 0.5 + std::cos(v.azimuth) * 3 * std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(v.eye.z, 2 + std::cos(v.zenith) * 3 * std::sqrt(2.0), 1e-12);
}

class BoxAxes : public testing::Test {
protected:
    void SetUp() override {
        style.init(0, 0, 0, 0);
        d.style = &style;
        d.select_list(PageList::data_list);
        d.set_box3d(box_of(0, 0, 0, 1, 1, 4), 0, true, false, 0, 1.1);
        // The window is taken from the frame, which set_box3d() has just computed, so this call
        // has to come after it.
        d.set_window(d.frame, true);
    }
    std::vector<Record> records() {
        DrawList* l = d.page->list(PageList::data_list);
        // Drawing goes into the load list; the swap brings it to the display list that
        // display_records() reads.
        l->swap();
        return display_records(*l);
    }
    // The corner pairs of the drawn lines, matched to the projected corners.
    std::set<std::pair<int, int>> edges(const std::vector<Record>& found) {
        // Call this while the view that was drawn is still set, since the lines are matched to the
        // current corners_proj. Ticks do not join two corners and are left out. Pairs hold the
        // smaller number first, so the direction of a line does not matter.
        std::set<std::pair<int, int>> pairs;
        auto corner = [&](float x, float y) {
            // Corners count from 1, which leaves 0 free to mean that no corner lies there.
            for (int k = 1; k <= 8; ++k) {
                const SPoint p = d.map_point(d.corners_proj[k]);
                if (std::fabs(p.x - x) < 1e-5 && std::fabs(p.y - y) < 1e-5) return k;
            }
            return 0;
        };
        for (const Record& r : found)
            if (r.op == DLline) {
                int a = corner(r.f(0), r.f(1)), b = corner(r.f(2), r.f(3));
                if (a && b) pairs.insert({std::min(a, b), std::max(a, b)});
            }
        return pairs;
    }
    PlotStyle style;
    Drawing d;
};

TEST_F(BoxAxes, NineEdgesAreDrawnAwayFromTheCornerNearestTheEye) {
    struct Case {
        const char* what;
        ViewPoint view;
        std::set<std::pair<int, int>> missing;
    };
    ViewPoint angled;
    angled.set_polar(3, 90 - 40, 30);   // VIEWANGLE(30, 40)
    const Case cases[] = {
        {"default view", ViewPoint{}, {{1, 5}, {5, 6}, {5, 8}}},
        {"azimuth 30, elevation 40", angled, {{3, 7}, {6, 7}, {7, 8}}},
    };
    for (const Case& c : cases) {
        d.page->list(PageList::data_list)->swap();   // a fresh load list
        // set_view() writes the eye back into its argument, so it gets a copy of the const case.
        ViewPoint v = c.view;
        d.set_view(v);
        d.draw_box3d_axes(d.box3, "x", "y", "u", true);
        const std::vector<Record> found = records();
        int lines = 0;
        for (const Record& r : found) lines += r.op == DLline;
        EXPECT_EQ(lines, 9) << c.what;
        // A set drops repeated pairs. Nine lines and nine pairs together prove that no edge is
        // drawn twice; the three missing ones meet in one corner, 5 or 7.
        const std::set<std::pair<int, int>> drawn = edges(found);
        EXPECT_EQ(drawn.size(), 9u) << c.what;
        for (const auto& edge : c.missing) EXPECT_EQ(drawn.count(edge), 0u) << c.what << " " << edge.first << "-" << edge.second;
    }
}

// The names, then the end values of each axis in six digits without trailing zeros, each
// with its tick.
TEST_F(BoxAxes, AxesCarryTheirNamesAndEndValues) {
    ViewPoint v;
    d.set_view(v);
    // The end values come from the range passed here, not from the box given to set_box3d() in
    // SetUp().
    d.draw_box3d_axes(DRect3{0, -2.5, 0, 1, 2.5, 1234.56789}, "x", "y", "u", false);
    std::vector<std::string> texts;
    int lines = 0;
    for (const Record& r : records()) {
        if (r.op == DLprint) texts.push_back(text_of(r));
        lines += r.op == DLline;
    }
    // Nine edges and two ticks for each of the three axes. With true as the last argument, as in
    // the test above, the ticks are left out.
    EXPECT_EQ(lines, 9 + 6);
    // Values without a minus sign start with a blank. In this view y and u give their upper end
    // first.
    const std::vector<std::string> expected = {"x", " 0", " 1", "y", " 2.5", "-2.5", "u", " 1234.6", " 0"};
    EXPECT_EQ(texts, expected);
}

}  // namespace
