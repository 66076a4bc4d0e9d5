/*
 * Checks how typed text becomes a number: the frame delay takes leading digits and reads anything
 * else as 0, while number_from_text refuses text that is not wholly one finite number.
 */
#include "WxW/rules/entry_texts.h"

#include <gtest/gtest.h>

namespace {

TEST(FrameDelay, TheLeadingDigitsCountAndCancelKeepsTheOldDelay) {
    struct Case {
        bool accepted;
        const char* typed;
        int delay;
    };
    const Case cases[] = {
        {true, "250", 250}, {true, "250ms", 250}, {true, "", 0}, {true, "fast", 0}, {false, "999", 500},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frame_delay_after(500, c.accepted, c.typed), c.delay) << c.typed << " accepted " << c.accepted;
}

TEST(NumberText, OnlyAWholeFiniteNumberIsANumber) {
    struct Case {
        const char* text;
        bool number;
        double value;
    };
    const Case cases[] = {
        {"2.5e-3", true, 0.0025}, {" 7 ", true, 7}, {"-1", true, -1}, {"abc", false, 0},
        {"1.5x", false, 0},       {"", false, 0},  {"nan", false, 0}, {"inf", false, 0},
        {"-Infinity", false, 0},  {"1e999", false, 0},
    };
    for (const Case& c : cases) {
        // -42 occurs nowhere in the table, so finding it afterwards proves that a refused text
        // left the caller's value alone.
        double value = -42;
        EXPECT_EQ(number_from_text(c.text, value), c.number) << c.text;
        EXPECT_DOUBLE_EQ(value, c.number ? c.value : -42) << c.text;
    }
}

}  // namespace
