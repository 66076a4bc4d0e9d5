/*
 * Computes window rectangles and picks message icons from plain numbers.
 */
#include "WxW/rules/window_places.h"

Place main_window_place(bool remember_window, const int stored[4], const Place& area) {
    // A stored width of exactly 100 is still refused; an area of 1920 by 1080 at (0, 0) then gives
    // 1860 by 1010 at (30, 30).
    if (remember_window && stored[2] > 100) return {stored[0], stored[1], stored[2], stored[3]};
    return {area.x + 30, area.y + 30, area.width - 60, area.height - 70};
}

Place about_place(const Place& frame) {
    // A 1000 by 700 frame at (100, 50) puts the corner at (360, 300).
    return {frame.x + (frame.width - kAboutWidth) / 2, frame.y + (frame.height - kAboutHeight) / 2, kAboutWidth,
            kAboutHeight};
}

Place message_place(const Place& centred, int owner_width, int owner_height) {
    return {centred.x + owner_width / 3, centred.y - owner_height / 5, centred.width, centred.height};
}

const char* message_art(int kind) {
    switch (kind) {
        case 2: return "wxART_WARNING";
        case 3: return "wxART_QUESTION";
        case 4: return "wxART_ERROR";
        default: return "wxART_INFORMATION";
    }
}
