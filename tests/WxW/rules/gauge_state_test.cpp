/*
 * Checks the state behind a progress gauge, which is driven through apply with a mode, an optional
 * caption and one number. A start sets maximum, caption and bar afresh, set and add move the
 * count, and idle ends the run. Callers can ask beforehand whether a report would change anything,
 * and the display side takes the caption once per change.
 */
#include "WxW/rules/gauge_state.h"

#include <gtest/gtest.h>

namespace {

GaugeState started(int maximum, bool percent) {
    GaugeState gauge;
    // apply has room for a single number, so start_word folds the maximum and the percent choice
    // into it.
    gauge.apply(kGaugeStart, "Solving", GaugeState::start_word(maximum, percent));
    return gauge;
}

TEST(GaugeState, AnIdleGaugeWantsNoReports) {
    GaugeState never_started;
    EXPECT_FALSE(never_started.wants_update(5));
    EXPECT_FALSE(never_started.wants_increment(1));
    EXPECT_TRUE(never_started.paint_suppressed());

    GaugeState gauge = started(50, false);
    EXPECT_FALSE(gauge.paint_suppressed());
    EXPECT_TRUE(gauge.wants_update(1));
    EXPECT_FALSE(gauge.wants_update(0)) << "the count it already holds";
    // Steps of 0 or below are turned away, so increments can never move the bar back.
    for (int step : {0, -3}) EXPECT_FALSE(gauge.wants_increment(step)) << step;
    EXPECT_TRUE(gauge.wants_increment(2));
    gauge.apply(kGaugeIdle, nullptr, 0);
    EXPECT_FALSE(gauge.wants_update(7));
}

TEST(GaugeState, BarShowsThePositionOrThePercent) {
    struct Case {
        int maximum;
        bool percent;
        int mode;
        int value;
        int range;
        int bar;
    };
    // In percent mode the range is 100 whatever the maximum, and the value is the share reached:
    // 100 of 200 gives 50.
    const Case cases[] = {
        {50, false, kGaugeSet, 20, 50, 20},
        {50, false, kGaugeSet, 80, 50, 50},      // limited to the maximum
        {200, true, kGaugeSet, 100, 100, 50},    // 50.005 truncated
        {200, true, kGaugeSet, 400, 100, 100},
        {10, false, kGaugeAdd, 3, 10, 3},
        {10, false, 99, 3, 10, 0},               // an unknown mode does nothing
    };
    for (const Case& c : cases) {
        GaugeState gauge = started(c.maximum, c.percent);
        gauge.apply(c.mode, nullptr, c.value);
        EXPECT_EQ(gauge.bar_range(), c.range) << c.maximum << " " << c.value;
        EXPECT_EQ(gauge.bar_value(), c.bar) << c.maximum << " " << c.value;
    }
    GaugeState gauge = started(10, false);
    gauge.apply(kGaugeAdd, nullptr, 4);
    gauge.apply(kGaugeAdd, nullptr, 4);
    gauge.apply(kGaugeAdd, nullptr, 4);
    // The count runs on past the maximum, 4 + 4 + 4 = 12, and the limit of 10 applies to the bar
    // alone.
    EXPECT_EQ(gauge.count(), 12);
    EXPECT_EQ(gauge.bar_value(), 10);
}

TEST(GaugeState, IdleEmptiesTheCaptionAndKeepsThePercent) {
    GaugeState gauge = started(200, true);
    std::string caption;
    EXPECT_TRUE(gauge.take_caption(caption));
    EXPECT_EQ(caption, "Solving");
    EXPECT_FALSE(gauge.take_caption(caption)) << "taken once";
    gauge.apply(kGaugeSet, nullptr, 100);
    // Cleared by hand, so that the mark found below can only come from the idle call.
    gauge.changed = false;
    gauge.apply(kGaugeIdle, nullptr, 0);
    EXPECT_TRUE(gauge.changed);
    EXPECT_TRUE(gauge.take_caption(caption));
    EXPECT_EQ(caption, "");
    // Idle sets the maximum to 0, so the percent can no longer be worked out from it; the value
    // from before has to be kept.
    EXPECT_EQ(gauge.bar_value(), 50);
    EXPECT_EQ(gauge.maximum(), 0);
}

TEST(GaugeState, EachStartRestartsTheBarAndShowsTheGauge) {
    GaugeState gauge = started(10, false);
    gauge.apply(kGaugeSet, nullptr, 7);
    // Hidden by hand, to show that a new start brings the gauge back.
    gauge.shown = false;
    gauge.apply(kGaugeStart, "Delay", GaugeState::start_word(2, false));
    EXPECT_TRUE(gauge.shown);
    EXPECT_EQ(gauge.caption(), "Delay");
    EXPECT_EQ(gauge.bar_value(), 0);
    EXPECT_EQ(gauge.bar_range(), 2);
}

}  // namespace
