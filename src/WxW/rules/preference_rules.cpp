/*
 * Reads, formats and compares preference values without keeping any state. Both readings of the
 * thread field share digits_value and differ only in what they make of its digit count.
 * first_change stops at the first difference, so its test order decides which change is reported.
 */
#include "WxW/rules/preference_rules.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace preference_rules {

namespace {

constexpr int kLightWeight = 300;
constexpr int kBoldWeight = 700;
constexpr int kWeightStep = 100;
constexpr int kLightest = 100;
constexpr int kHeaviest = 1000;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The value of the digits from the start of the text up to the first other character,
// held at INT_MAX; count gets the number of digits.
int digits_value(const std::string& text, size_t& count) {
    long long value = 0;
    count = 0;
    while (count < text.size() && is_digit(text[count])) {
        // Held at every step, so value * 10 + 9 stays far inside a long long however many digits
        // follow; count still counts them all.
        value = std::min<long long>(value * 10 + (text[count] - '0'), INT_MAX);
        ++count;
    }
    return static_cast<int>(value);
}

}  // namespace

int leading_number(const std::string& text) {
    size_t count = 0;
    return digits_value(text, count);
}

bool applied_threads(const std::string& text, int limit, int& threads) {
    size_t count = 0;
    int value = digits_value(text, count);
    // "12a" has count 2 but size 3 and is refused, while leading_number gives 12 for it. An empty
    // text fails on the zero count.
    if (count == 0 || count != text.size()) return false;
    // std::clamp needs limit to be at least 1.
    threads = std::clamp(value, 1, limit);
    return true;
}

std::string font_description(const std::string& face, int weight, FontSlant slant, int size) {
    // Only the exact weights 300 and 700 get a word; 400 or 800 adds nothing.
    const char* heaviness = weight == kLightWeight ? " Light" : weight == kBoldWeight ? " Bold" : "";
    const char* style = slant == FontSlant::slant ? " Slant" : slant == FontSlant::italic ? " Italic" : "";
    return face + heaviness + style + " " + std::to_string(size);
}

int stored_weight(int weight) {
    // Half a step is added before the integer division: 349 gives 399 / 100 = 3, so 300, and 350
    // gives 400. A weight of 40 rounds to 0, which the clamp lifts to 100.
    int nearest = (weight + kWeightStep / 2) / kWeightStep * kWeightStep;
    return std::clamp(nearest, kLightest, kHeaviest);
}

Change first_change(const PreferenceValues& shown, const PreferenceValues& stored) {
    // Entry i names flags[i], so this list must keep the order of the flags array.
    static const Change kFlagChanges[PreferenceValues::kFlags] = {
        Change::consolidate, Change::remember, Change::autoload, Change::autotransfer, Change::autobackup};
    if (shown.threads != stored.threads) return Change::threads;
    if (shown.order != stored.order) return Change::order;
    for (int i = 0; i < PreferenceValues::kFlags; ++i)
        if (shown.flags[i] != stored.flags[i]) return kFlagChanges[i];
    if (shown.custom_colours != stored.custom_colours) return Change::colour_flag;
    if (stored.custom_colours && std::memcmp(shown.colours, stored.colours, sizeof shown.colours) != 0)
        return Change::colours;
    if (shown.custom_font != stored.custom_font) return Change::font_flag;
    if (stored.custom_font && shown.font != stored.font) return Change::font;
    return Change::none;
}

}  // namespace preference_rules
