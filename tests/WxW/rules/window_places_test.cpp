/*
 * Checks the arithmetic that places the main window, the about box and message boxes, and the
 * choice of a message's icon. Expected places are written out as numbers, so a changed margin or
 * rounding shows up here.
 */
#include "WxW/rules/window_places.h"

#include <gtest/gtest.h>

#include <string>

namespace {

bool same(const Place& a, const Place& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

TEST(MainWindowPlace, TheStoredPlaceOnlyWhenRememberedAndWiderThan100) {
    const Place area{0, 0, 1280, 1024};
    // The margins are 30 left and top, 60 off the width and 70 off the height: 1280 - 60 = 1220,
    // 1024 - 70 = 954.
    const Place screen_rule{30, 30, 1220, 954};
    struct Case {
        bool remember;
        int stored[4];
        Place expected;
    };
    const Case cases[] = {
        {true, {40, 50, 900, 700}, {40, 50, 900, 700}},
        {true, {40, 50, 101, 700}, {40, 50, 101, 700}},
        {true, {40, 50, 100, 700}, screen_rule},
        {true, {0, 0, 0, 0}, screen_rule},
        {false, {40, 50, 900, 700}, screen_rule},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(same(main_window_place(c.remember, c.stored, area), c.expected))
            << c.remember << " width " << c.stored[2];
    const int none[4] = {};
    // An area that starts elsewhere shifts the place: 100 + 30 = 130, 20 + 30 = 50.
    EXPECT_TRUE(same(main_window_place(false, none, {100, 20, 800, 600}), {130, 50, 740, 530}));
}

TEST(AboutPlace, CentredOverTheFrame) {
    // 30 + (1220 - 480) / 2 = 400 and 30 + (954 - 200) / 2 = 407.
    EXPECT_TRUE(same(about_place({30, 30, 1220, 954}), {400, 407, 480, 200}));
    EXPECT_TRUE(same(about_place({40, 50, 900, 700}), {250, 300, 480, 200}));
}

TEST(MessagePlace, AThirdOfTheOwnersWidthRightAndAFifthOfItsHeightUp) {
    // Both fractions are cut to whole pixels first: 500 + 406 and 400 - 190.
    EXPECT_TRUE(same(message_place({500, 400, 0, 0}, 1220, 954), {906, 210, 0, 0}));
}

TEST(MessageArt, KindsOutsideTheListShowInformation) {
    struct Case {
        int kind;
        std::string art;
    };
    const Case cases[] = {{1, "wxART_INFORMATION"}, {2, "wxART_WARNING"}, {3, "wxART_QUESTION"},
                          {4, "wxART_ERROR"},       {7, "wxART_INFORMATION"}, {0, "wxART_INFORMATION"}};
    for (const Case& c : cases) EXPECT_EQ(message_art(c.kind), c.art) << c.kind;
}

}  // namespace
