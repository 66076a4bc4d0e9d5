// GaugeState: what a job's progress gauge shows, apart from its window: the caption,
// the count of the operation and the bar's value. Reporting threads ask whether a
// report would change anything (an update or an increment of an idle gauge sends no
// request); the main thread applies each request and the paint reads the result.
//
//     if (state.wants_update(value)) send_request(kGaugeSet, nullptr, value);
//     ... main thread: state.apply(mode, text, value); bar->SetValue(state.bar_value());
#pragma once

#include <string>

// The request modes of task 41.
constexpr int kGaugeStart = 1;      // value: maximum * 2 + 1 in percent mode
constexpr int kGaugeSet = 2;
constexpr int kGaugeAdd = 3;
constexpr int kGaugeIdle = 4;

class GaugeState {
public:
    static constexpr int kPercentRange = 100;

    // The request's second integer of a start.
    static int start_word(int maximum, bool percent) { return maximum * 2 + (percent ? 1 : 0); }

    // Read by the reporting thread without the lock: a stale value only adds or saves
    // one request.
    bool wants_update(int value) const { return maximum_ != 0 && value != count_; }
    bool wants_increment(int step) const { return maximum_ != 0 && step > 0; }

    // Applies one request; any other mode does nothing.
    void apply(int mode, const char* text, int value);

    // The bar's range and value: percent of the maximum in percent mode, else the
    // position.
    int bar_range() const { return percent_mode_ ? kPercentRange : maximum_; }
    int bar_value() const { return percent_mode_ ? static_cast<int>(percent_) : position_; }

    // The caption when it changed since the last take, for the frame's label.
    bool take_caption(std::string& caption);
    const std::string& caption() const { return caption_; }
    int maximum() const { return maximum_; }
    int count() const { return count_; }
    // A gauge never started paints nothing of its own.
    bool paint_suppressed() const { return paint_suppressed_; }
    bool shown = false;     // the side panel shows the gauge; set by each start
    bool changed = false;   // set by every applied request; the side panel's refresh clears it

private:
    void set(int value);

    std::string caption_;
    bool caption_changed_ = false;
    int maximum_ = 0;
    int count_ = 0;
    int position_ = 0;
    bool percent_mode_ = false;
    float percent_ = 0;
    bool paint_suppressed_ = true;
};
