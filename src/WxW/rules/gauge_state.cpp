/*
 * Turns gauge requests into the caption, count and bar position that the paint reads. A start sets
 * the maximum against which later sets and adds are limited, and idling zeroes it, which makes
 * wants_update and wants_increment answer false until the next start.
 */
#include "WxW/rules/gauge_state.h"

void GaugeState::apply(int mode, const char* text, int value) {
    switch (mode) {
        case kGaugeStart:
            caption_ = text ? text : "";
            caption_changed_ = true;
            count_ = position_ = 0;
            // Undoes start_word: 201 means a maximum of 100 in percent mode.
            maximum_ = value >> 1;
            percent_mode_ = (value & 1) != 0;
            percent_ = 0;
            changed = shown = true;
            paint_suppressed_ = false;
            break;
        case kGaugeSet: set(value); break;
        case kGaugeAdd: set(count_ + value); break;
        case kGaugeIdle:
            // the percent mode and the percentage stay for the last paint
            changed = true;
            caption_.clear();
            caption_changed_ = true;
            maximum_ = count_ = position_ = 0;
            break;
        default: break;
    }
}

void GaugeState::set(int value) {
    count_ = position_ = value;
    // Only the position is capped; count_ keeps the full value, so later additions build on the
    // true count.
    if (position_ > maximum_) position_ = maximum_;
    if (percent_mode_ && maximum_ != 0)
        percent_ = static_cast<float>(position_ * 100 + 1) / static_cast<float>(maximum_);
    changed = true;
}

// Reading the caption clears its flag, so a second call returns false and leaves the argument
// alone until a start or idle request.
bool GaugeState::take_caption(std::string& caption) {
    if (!caption_changed_) return false;
    caption_changed_ = false;
    caption = caption_;
    return true;
}
