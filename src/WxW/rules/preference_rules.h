// What the preferences dialog makes of its controls, without windows: the thread field's
// two readings, the editor font's description and weight, and the order in which the
// dialog looks for a control that differs from the stored preferences.
#pragma once

#include <cstdint>
#include <string>

namespace preference_rules {

// The thread field as Close reads it: its leading decimal digits, 0 when it starts with
// none; a number too large for an int counts as the largest int.
int leading_number(const std::string& text);

// The thread field as Apply reads it: only a text made wholly of decimal digits gives a
// count, 0 raised to 1 and anything above the limit lowered to it. False leaves threads.
bool applied_threads(const std::string& text, int limit, int& threads);

enum class FontSlant { upright, slant, italic };

// "%s%s%s %d": the face, " Light" for weight 300 and " Bold" for 700, " Slant" or
// " Italic", and the point size.
std::string font_description(const std::string& face, int weight, FontSlant slant, int size);

// A numeric font weight as the preferences file keeps it: the nearest multiple of 100,
// from 100 to 1000.
int stored_weight(int weight);

// The values the dialog edits, as its controls show them or as the preferences hold them.
struct PreferenceValues {
    static constexpr int kFlags = 5;     // consolidate, remember, auto-load, auto-save restart, backup
    static constexpr int kColours = 5;   // normal, keyword, string, comment, select
    int threads = 0;
    int order = 0;
    bool flags[kFlags] = {};
    bool custom_colours = false;
    uint8_t colours[kColours][3] = {};   // red, green, blue
    bool custom_font = false;
    std::string font;                    // the font's native description
};

// Which test of the change check found a difference first; none when nothing differs.
enum class Change {
    none, threads, order, consolidate, remember, autoload, autotransfer, autobackup,
    colour_flag, colours, font_flag, font,
};

// The first control that differs from the stored value, tested in the order of Change.
// The colours count only while the stored colour flag is set, the font only while the
// stored font flag is: a box ticked or cleared is already a change of its own.
Change first_change(const PreferenceValues& shown, const PreferenceValues& stored);

}  // namespace preference_rules
