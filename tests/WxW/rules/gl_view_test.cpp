// The OpenGL canvas's arithmetic: the perspective fitted to a box, the view changes of
// keys, drags and the spin timer, the read-back of the image, the vertex-number check
// of the indexed records and the reset of the error state.
#include "WxW/rules/gl_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using gl_view::KeyEffect;
using gl_view::View;

// The first four codes shift x down, x up, y down and y up, the next four do the same from a
// second set of keys, and 32 and 27 are space and escape. They are passed in, so the order of this
// list decides what a key does.
const gl_view::KeyCodes kKeys{314, 316, 315, 317, 376, 378, 377, 379, 32, 27};

// Presses a key with the two modifiers other than Shift left off; the test of the modifiers calls
// apply_key directly.
KeyEffect press(View& view, int code, bool shift = false, bool spinning = false) {
    return gl_view::apply_key(view, code, shift, false, false, spinning, kKeys);
}

// The range must stay above zero because the planes are derived from it. A box without extent
// therefore gets 1 at the origin and 1e10 at x = 1e40, and a cleared box (low above high) or one
// that is not finite is replaced by the unit cube.
TEST(GlView, TheFitTakesTheLargestRangeAndTheCentreOfTheBox) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double low[3], high[3];
        double range, centre[3];
        float distance;
    };
    // The distances come out as twice the range plus the top z where that is above zero: 2 * 2 + 1
    // = 5 for the first box, while "far below" with its top at -9 stays at 2.
    const Case cases[] = {
        {"box", {0, 0, 0}, {2, 1, 1}, 2, {1, 0.5, 0.5}, 5},
        {"flat", {0, 0, 0}, {1, 1, 0}, 1, {0.5, 0.5, 0}, 2},
        {"cleared", {1e300, 1e300, 1e300}, {-1e300, -1e300, -1e300}, 1, {0.5, 0.5, 0.5}, 3},
        {"not a number", {0, 0, nan}, {1, 1, 1}, 1, {0.5, 0.5, 0.5}, 3},
        {"infinite", {0, 0, 0}, {inf, 1, 1}, 1, {0.5, 0.5, 0.5}, 3},
        {"origin", {0, 0, 0}, {0, 0, 0}, 1, {0, 0, 0}, 2},
        {"point", {1e40, 0, 0}, {1e40, 0, 0}, 1e10, {1e40, 0, 0}, 2e10},
        {"far below", {0, 0, -10}, {1, 1, -9}, 1, {0.5, 0.5, -9.5}, 2},
    };
    for (const Case& c : cases) {
        const gl_view::Fit fit = gl_view::fit_box(c.low, c.high);
        EXPECT_DOUBLE_EQ(fit.range, c.range) << c.name;
        for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(fit.centre[k], c.centre[k]) << c.name << k;
        EXPECT_FLOAT_EQ(fit.distance, c.distance) << c.name;
        // For the first box the planes lie at 2.5 and 250. A perspective view needs a near plane
        // above zero, which a positive distance ensures.
        EXPECT_FLOAT_EQ(fit.near_plane, c.distance / 2) << c.name;
        EXPECT_FLOAT_EQ(fit.far_plane, 50 * c.distance) << c.name;
    }
}

TEST(GlView, AnglesAreReducedIntoOneTurn) {
    // Whole turns are added or taken off: -3 + 360 = 357 and 725 - 720 = 5. 360 itself becomes 0,
    // so the upper end is not part of the range.
    const float cases[][2] = {{-3, 357}, {725, 5}, {5, 5}, {300, 300}, {360, 0}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(gl_view::reduce_angle(c[0]), c[1]) << c[0];
}

TEST(GlView, ZoomKeysStepByATenthAndZeroRestoresTheStart) {
    View view;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(press(view, 'Z'), KeyEffect::kRefresh);
    EXPECT_NEAR(view.zoom, 1.3 * std::pow(1.1, 3), 1e-5);
    for (int k = 0; k < 3; ++k) press(view, 'm');
    // A step down divides by 1.1. Multiplying by 0.9 instead would end at about 1.26 after three
    // steps each way.
    EXPECT_NEAR(view.zoom, 1.3f, 1e-6) << "three steps up and three down come back, to rounding";
    view.zoom = 2;
    view.xpan = 0.5f, view.ypan = -0.25f;
    press(view, '0');
    EXPECT_EQ(view.zoom, 1.3f);
    EXPECT_EQ(view.xpan, 0.5f) << "0 leaves the shifts";
    // Two steps bring the zoom to 1.3 * 1.21 = 1.573, away from its start, so the check below can
    // tell whether Shift+0 touched it.
    gl_view::zoom_steps(view, 2);
    press(view, '0', true);
    EXPECT_EQ(view.xpan, 0);
    EXPECT_EQ(view.ypan, 0);
    EXPECT_NEAR(view.zoom, 1.3 * 1.21, 1e-5) << "Shift+0 leaves the zoom";
    gl_view::zoom_steps(view, -1);
    EXPECT_NEAR(view.zoom, 1.3 * 1.1, 1e-5);
}

TEST(GlView, TurnAndShiftKeysChangeOneValueEach) {
    struct Case {
        int code;
        // A pointer to the member that the key should move, so one loop can test angles and shifts
        // alike.
        float View::*field;
        float change;
    };
    const Case cases[] = {
        {'D', &View::yrot, 1},       {'u', &View::yrot, -1},         {'R', &View::xrot, 1},
        {'l', &View::xrot, -1},      {314, &View::xpan, -0.05f},     {316, &View::xpan, 0.05f},
        {315, &View::ypan, -0.05f},  {317, &View::ypan, 0.05f},      {376, &View::xpan, -0.05f},
        {379, &View::ypan, 0.05f},
    };
    for (const Case& c : cases) {
        View view;
        // The angles do not start at 0, so the change is measured against the value before the
        // key.
        const float before = view.*c.field;
        EXPECT_EQ(press(view, c.code), KeyEffect::kRefresh) << c.code;
        EXPECT_FLOAT_EQ(view.*c.field - before, c.change) << c.code;
    }
}

// One modifier makes 'Z' pass. The other still lets 'S' and 't' through as view keys but passes
// 'Z' on as well, and a key that is passed leaves the zoom at 1.3.
TEST(GlView, ModifiersAndOtherKeysPassAndSpaceOrEscapeToggleTheSpin) {
    View view;
    EXPECT_EQ(gl_view::apply_key(view, 'Z', false, true, false, false, kKeys), KeyEffect::kPass);
    EXPECT_EQ(gl_view::apply_key(view, 'S', false, false, true, false, kKeys), KeyEffect::kRefresh);
    EXPECT_EQ(gl_view::apply_key(view, 't', false, false, true, false, kKeys), KeyEffect::kRefresh);
    EXPECT_EQ(gl_view::apply_key(view, 'Z', false, false, true, false, kKeys), KeyEffect::kPass);
    EXPECT_EQ(view.zoom, 1.3f);
    EXPECT_EQ(press(view, 'Q'), KeyEffect::kPass);
    EXPECT_EQ(press(view, 32), KeyEffect::kToggleSpin);
    EXPECT_EQ(press(view, 27, false, true), KeyEffect::kToggleSpin);
}

TEST(GlView, CommaAndPeriodChangeTheSpinIntervalOnlyWhileSpinning) {
    View view;
    // Without a running spin the keys ask for a refresh, but the interval stays at 100.
    EXPECT_EQ(press(view, ','), KeyEffect::kRefresh);
    EXPECT_EQ(press(view, '.'), KeyEffect::kRefresh);
    EXPECT_EQ(view.spin_interval, 100);
    // While spinning the caller is told to restart, since a running timer would go on with its old
    // period. One press multiplies the interval by 1.2.
    EXPECT_EQ(press(view, ',', false, true), KeyEffect::kRestartSpin);
    EXPECT_FLOAT_EQ(view.spin_interval, 120);
    // 100 * 1.2^31 would be far above 1000, so the upper limit must hold; the 60 presses the other
    // way then run into the lower limit of 1, which keeps the timer period above zero.
    for (int k = 0; k < 30; ++k) press(view, ',', false, true);
    EXPECT_EQ(view.spin_interval, 1000);
    EXPECT_EQ(gl_view::spin_period(view), 1000);
    for (int k = 0; k < 60; ++k) press(view, '.', false, true);
    EXPECT_EQ(view.spin_interval, 1);
    EXPECT_EQ(gl_view::spin_period(view), 1);
}

TEST(GlView, DragsTurnByHalfADegreeAPixelOrShiftWithShiftAndTheTimerTurnsFour) {
    View view;
    gl_view::drag(view, 10, -4, false);
    // The view starts at yrot 5 and xrot 300: 10 pixels across add 5 degrees, and -4 pixels down
    // take off 2.
    EXPECT_FLOAT_EQ(view.yrot, 10);
    EXPECT_FLOAT_EQ(view.xrot, 298);
    gl_view::drag(view, 8, 4, true);
    // With Shift a pixel moves the view by 1/80, so 8 pixels give 0.1 and 4 give 0.05, and the
    // angles stay put.
    EXPECT_FLOAT_EQ(view.xpan, 0.1f);
    EXPECT_FLOAT_EQ(view.ypan, 0.05f);
    EXPECT_FLOAT_EQ(view.yrot, 10);
    gl_view::spin_step(view);
    EXPECT_FLOAT_EQ(view.yrot, 14);
}

TEST(GlView, TheReadBackTurnsFullIntensityIntoAByte) {
    // The results fit a division by 2^23 with the fraction dropped: 1073741823 gives just under
    // 128, so 127, and 143165500 gives about 17.07, so 17. Scaling by 255 / 2147483647 would put
    // the last one just below 17 and truncate it to 16.
    const int cases[][2] = {{2147483647, 255}, {0, 0}, {1073741823, 127}, {143165500, 17}};
    for (const auto& c : cases) EXPECT_EQ(gl_view::colour_byte(c[0]), c[1]) << c[0];
}

// Vertex numbers count from 1, so with three vertices 1 to 3 are valid and 0 is not.
TEST(GlView, VertexNumbersMustLieInTheTable) {
    const unsigned good[] = {1, 3, 2};
    const unsigned zero[] = {1, 0, 2};
    const unsigned past[] = {1, 4, 2};
    // Read as a signed number this would be -1 and slip under the upper limit, and adding 1 to it
    // would wrap to 0.
    const unsigned huge[] = {0xFFFFFFFFu, 1, 2};
    EXPECT_TRUE(gl_view::vertices_known(good, 3, 3));
    EXPECT_FALSE(gl_view::vertices_known(zero, 3, 3));
    EXPECT_FALSE(gl_view::vertices_known(past, 3, 3));
    EXPECT_FALSE(gl_view::vertices_known(huge, 3, 3));
    EXPECT_FALSE(gl_view::vertices_known(good, 3, 0)) << "no vertex record yet";
}

// Codes are read until a 0 comes. The same code twice in a row is taken as a state that does not
// clear, and reading stops there, as the loop might otherwise never end; the 1282 after the repeat
// is not reported.
TEST(GlView, TheErrorCheckLogsEachNewCodeAndStopsOnARepeat) {
    struct Case {
        std::vector<int> codes;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {{0}, {}},
        {{1280, 1282, 0}, {"OpenGL error 1280", "OpenGL error 1282"}},
        {{1280, 1280, 1282, 0}, {"OpenGL error 1280", "OpenGL error state couldn't be reset."}},
        {{1281, 1280, 1281, 0}, {"OpenGL error 1281", "OpenGL error 1280", "OpenGL error 1281"}},
    };
    for (const Case& c : cases) {
        // Position in the scripted codes; past their end the reader supplies 0, so a check that
        // reads on still comes to a stop.
        size_t next = 0;
        std::vector<std::string> logged;
        const std::vector<std::string> said = gl_view::check_errors(
            [&] { return next < c.codes.size() ? c.codes[next++] : 0; },
            [&](const std::string& text) { logged.push_back(text); });
        EXPECT_EQ(said, c.said);
        // Each message goes both to the log callback and into the returned list, in the same
        // order.
        EXPECT_EQ(logged, c.said);
    }
}

}  // namespace
