/*
 * Pins down how preference values are read, normalised and compared. The thread field has two
 * readers, a lenient one that takes leading digits and a strict one that leaves the old value
 * alone when the text is not a number. Font weights are rounded for storage and turned into words
 * for the description. The change check compares the shown values with the stored ones in a fixed
 * order and reports the first difference, so its cases often change two values at once.
 */
#include "WxW/rules/preference_rules.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using namespace preference_rules;

// No leading digit gives 0, and a leading space is not skipped. "030" reads as decimal 30, not
// octal, and a number too large for an int stops at INT_MAX.
TEST(ThreadField, CloseReadsTheLeadingDigits) {
    struct Case {
        const char* text;
        int value;
    };
    const Case cases[] = {{"4", 4}, {"4x", 4}, {"abc", 0}, {"", 0}, {"030", 30}, {" 5", 0}, {"99999999999", INT_MAX}};
    for (const Case& c : cases) EXPECT_EQ(leading_number(c.text), c.value) << c.text;
}

// Text made of digits alone converts and is then clamped: "0" becomes 1 and "30" becomes the limit
// of 24. Any other text, "-3" included, returns false and must leave the 7 set before the call.
TEST(ThreadField, ApplyTakesOnlyAWholeNumberWithinOneToTheLimit) {
    struct Case {
        const char* text;
        bool converts;
        int threads;
    };
    const Case cases[] = {
        {"6", true, 6},   {"0", true, 1},     {"24", true, 24},  {"30", true, 24},    {"99999999999", true, 24},
        {"abc", false, 7}, {"4x", false, 7},  {"", false, 7},    {"-3", false, 7},    {" 5", false, 7},
    };
    for (const Case& c : cases) {
        int threads = 7;
        EXPECT_EQ(applied_threads(c.text, 24, threads), c.converts) << c.text;
        EXPECT_EQ(threads, c.threads) << c.text;
    }
}

// Of the weights tried, 300 and 700 add a word; 400, 600 and 800 add none. An upright slant is
// left out as well.
TEST(FontDescription, FaceWeightSlantAndSize) {
    struct Case {
        int weight;
        FontSlant slant;
        int size;
        const char* text;
    };
    const Case cases[] = {
        {400, FontSlant::upright, 10, "Sans 10"},       {300, FontSlant::upright, 9, "Sans Light 9"},
        {700, FontSlant::italic, 12, "Sans Bold Italic 12"}, {700, FontSlant::slant, 8, "Sans Bold Slant 8"},
        {600, FontSlant::italic, 11, "Sans Italic 11"}, {800, FontSlant::upright, 14, "Sans 14"},
    };
    for (const Case& c : cases) EXPECT_EQ(font_description("Sans", c.weight, c.slant, c.size), c.text) << c.text;
}

// Halves round up, so 350 becomes 400 while 349 becomes 300. The result is held between 100 and
// 1000, which is why 0 gives 100 and 1200 gives 1000.
TEST(FontWeight, StoredAsTheNearestHundredFromOneToTenHundred) {
    const int cases[][2] = {{400, 400}, {380, 400}, {350, 400}, {349, 300}, {50, 100}, {0, 100}, {1000, 1000}, {1200, 1000}};
    for (const auto& c : cases) EXPECT_EQ(stored_weight(c[0]), c[1]) << c[0];
}

// Stored preferences with both custom flags set, and the same as the controls show them.
PreferenceValues stored_values() {
    PreferenceValues values;
    values.threads = 4;
    values.order = 3;
    // Every flag starts true, so a case makes a difference by clearing one.
    for (bool& flag : values.flags) flag = true;
    values.custom_colours = true;
    values.colours[1][0] = 205;
    values.custom_font = true;
    values.font = "Sans 10";
    return values;
}

// The order is threads, order, the five flags from index 0, the colour box, the colour bytes, the
// font box, the font. Colour bytes and font count while their custom flag is on; with it off on
// both sides, a difference in them gives none.
TEST(ChangeCheck, TheFirstDifferingControlInTheDialogsOrder) {
    struct Case {
        const char* what;
        void (*change)(PreferenceValues& shown, PreferenceValues& stored);
        Change found;
    };
    const Case cases[] = {
        {"nothing", [](PreferenceValues&, PreferenceValues&) {}, Change::none},
        {"threads before all", [](PreferenceValues& s, PreferenceValues&) { s.threads = 0; s.order = 1; s.font = "x"; },
         Change::threads},
        {"order before the flags", [](PreferenceValues& s, PreferenceValues&) { s.order = 2; s.flags[0] = false; },
         Change::order},
        {"consolidate", [](PreferenceValues& s, PreferenceValues&) { s.flags[0] = false; s.flags[4] = false; },
         Change::consolidate},
        {"remember", [](PreferenceValues& s, PreferenceValues&) { s.flags[1] = false; }, Change::remember},
        {"auto-load", [](PreferenceValues& s, PreferenceValues&) { s.flags[2] = false; }, Change::autoload},
        {"auto-save restart", [](PreferenceValues& s, PreferenceValues&) { s.flags[3] = false; },
         Change::autotransfer},
        {"backup before the colours", [](PreferenceValues& s, PreferenceValues&) { s.flags[4] = false; s.custom_colours = false; },
         Change::autobackup},
        {"colour box before its bytes",
         [](PreferenceValues& s, PreferenceValues&) { s.custom_colours = false; s.colours[0][0] = 1; },
         Change::colour_flag},
        {"one byte of the last colour", [](PreferenceValues& s, PreferenceValues&) { s.colours[4][2] = 9; },
         Change::colours},
        {"bytes without the stored colour flag",
         [](PreferenceValues& s, PreferenceValues& t) { s.custom_colours = t.custom_colours = false; s.colours[2][1] = 9; },
         Change::none},
        {"colours before the font box", [](PreferenceValues& s, PreferenceValues&) { s.colours[0][0] = 9; s.custom_font = false; },
         Change::colours},
        {"font box before the font", [](PreferenceValues& s, PreferenceValues&) { s.custom_font = false; s.font = "x"; },
         Change::font_flag},
        {"the font", [](PreferenceValues& s, PreferenceValues&) { s.font = "Sans Bold 10"; }, Change::font},
        {"font without the stored font flag",
         [](PreferenceValues& s, PreferenceValues& t) { s.custom_font = t.custom_font = false; s.font = "x"; },
         Change::none},
    };
    for (const Case& c : cases) {
        // Both sides are built anew for each case, so one case's change cannot leak into the next.
        PreferenceValues shown = stored_values(), stored = stored_values();
        c.change(shown, stored);
        EXPECT_EQ(first_change(shown, stored), c.found) << c.what;
    }
}

}  // namespace
