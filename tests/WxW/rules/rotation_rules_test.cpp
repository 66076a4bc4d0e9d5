/*
 * Checks the rotation dialog's rules: viewpoint angles in radians turned into whole slider
 * degrees, the button state for live or static redraw, and the redraw chosen for a kind number.
 * The angle tests set a viewpoint in degrees and read it back, so they also fix the rounding loss
 * of that round trip.
 */
#include "WxW/rules/rotation_rules.h"

#include <gtest/gtest.h>

namespace {

using namespace rotation;

// A viewpoint set in degrees, as the descriptor and the sliders set it.
double set_in_degrees(double degrees) { return degrees * kRadiansPerDegree; }

TEST(RotationSliders, ViewpointAnglesGiveTruncatedDegrees) {
    struct Case {
        double polar, azimuth;   // degrees the viewpoint was set with
        int slider_polar, slider_azimuth;
    };
    // The azimuth is brought into half a turn either way before truncation: 200 - 360 = -160.
    // Rounding to the nearest degree instead of truncating would turn the expected 59 into 60.
    const Case cases[] = {
        {45, 90, 45, 90},
        {60, 30, 59, 29},      // 59.99999999999999 and 29.999999999999996 come back
        {60, 200, 59, -160},   // past half a turn the azimuth wraps
        {60, 190, 59, -169},   // -169.99999999999997 truncates toward zero
        {0, -200, 0, 160},
        {180, 180, 180, 180},  // exactly half a turn stays
    };
    for (const Case& c : cases) {
        SliderAngles at = slider_angles(set_in_degrees(c.polar), set_in_degrees(c.azimuth));
        EXPECT_EQ(at.polar, c.slider_polar) << c.polar << " " << c.azimuth;
        EXPECT_EQ(at.azimuth, c.slider_azimuth) << c.polar << " " << c.azimuth;
    }
}

TEST(RotationSliders, TheDefaultViewSitsAt59AndMinus112) {
    const double pi = 3.141592653589793;
    // 1.375 * 180 = 247.5 degrees, less 360 is -112.5, which truncates to -112.
    SliderAngles at = slider_angles(pi / 3, 1.375 * pi);
    EXPECT_EQ(at.polar, 59);
    EXPECT_EQ(at.azimuth, -112);
}

TEST(RotationSliders, TripodAnglesAreRadians) {
    EXPECT_DOUBLE_EQ(radians(180), 3.141592653589793);
    EXPECT_DOUBLE_EQ(radians(-90), -3.141592653589793 / 2);
    EXPECT_EQ(radians(0), 0);
}

// The label names the mode a press switches to, not the current one. The redraw button is enabled
// in static mode, where redrawing is not live.
TEST(RotationButtons, LiveRedrawDisablesRedraw) {
    LiveButtons live = live_buttons(1);
    EXPECT_STREQ(live.label, "switch to Static Redraw");
    EXPECT_FALSE(live.redraw_enabled);
    LiveButtons still = live_buttons(0);
    EXPECT_STREQ(still.label, "switch to Live Redraw");
    EXPECT_TRUE(still.redraw_enabled);
}

TEST(RotationRedraw, KindsChooseTheRedraw) {
    struct Case {
        int kind;
        Redraw redraw;
    };
    // Kinds 1 to 5 each have a redraw; the values just outside, 0 and 6, and a negative one give
    // the bad selector result.
    const Case cases[] = {
        {1, Redraw::debug_views}, {2, Redraw::status_mesh},   {3, Redraw::debug_first},
        {4, Redraw::debug_second}, {5, Redraw::plot},         {0, Redraw::bad_selector},
        {6, Redraw::bad_selector}, {-1, Redraw::bad_selector},
    };
    for (const Case& c : cases) EXPECT_EQ(redraw_for_kind(c.kind), c.redraw) << c.kind;
    EXPECT_STREQ(kBadSelectorText, "Bad Rotation Selector");
    EXPECT_STREQ(kBadSelectorTitle, "Message");
}

}  // namespace
