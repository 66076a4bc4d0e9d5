/*
 * Keeps a growing list of label/value rows whose numbers stay valid while their texts are
 * rewritten. The public calls take the lock unless the caller already holds it, then run one
 * shared unlocked body that raises the changed flag. The free functions turn a real, a mask or a
 * job state into what the panel displays.
 */
#include "WxW/rules/status_rows.h"

#include <algorithm>

#include "baselib/runtime/bstring.h"

namespace {

constexpr int kMinRowHeight = 4;
constexpr int kMaxRowHeight = 18;
constexpr int kPadTopAndBottom = 10;
constexpr int kStateImages = 9;
constexpr const char* kReportOwner = "SidePanel::report";

}  // namespace

int StatusRows::report(int row, const char* label, const char* value, bool locked, int thread) {
    if (locked) return report_nolock(row, label, value);
    Locker hold(lock_, kReportOwner, thread);
    return report_nolock(row, label, value);
}

void StatusRows::clearreport(int row, bool locked, int thread) {
    if (locked) return clearreport_nolock(row);
    Locker hold(lock_, kReportOwner, thread);
    clearreport_nolock(row);
}

int StatusRows::report_nolock(int row, const char* label, const char* value) {
    if (row < 0 || row > count_) return 0;
    if (row == 0) {
        row = ++count_;
        // Storage of cleared rows is reused: after clearreport(3) on 5 rows both vectors still
        // hold 5 entries, and the next append fills row 3 without growing them.
        if (labels_.size() < static_cast<size_t>(count_)) {
            labels_.emplace_back();
            values_.emplace_back();
        }
        labels_[static_cast<size_t>(row - 1)] = label ? label : "";
        values_[static_cast<size_t>(row - 1)] = value ? value : "";
    } else {
        if (label) labels_[static_cast<size_t>(row - 1)] = label;
        if (value) values_[static_cast<size_t>(row - 1)] = value;
    }
    changed_ = true;
    return row;
}

void StatusRows::clearreport_nolock(int row) {
    row = std::max(row, 1);
    for (int i = row; i <= count_; ++i) {
        labels_[static_cast<size_t>(i - 1)].clear();
        values_[static_cast<size_t>(i - 1)].clear();
    }
    // A row past the end changes no count: with 3 rows, row 7 gives min(3, 6).
    count_ = std::min(count_, row - 1);
    changed_ = true;
}

int StatusRows::fit_row_height(int pad_height) {
    // A 220 pixel pad with up to 10 rows gives 210 / 11 = 19, cut to 18; with 18 rows it gives 210
    // / 19 = 11.
    sizing_rows_ = std::min(kMaxSizingRows, std::max(sizing_rows_, count_));
    int height = (pad_height - kPadTopAndBottom) / (sizing_rows_ + 1);
    return std::clamp(height, kMinRowHeight, kMaxRowHeight);
}

std::string status_real_text(double value) {
    BString text;
    format_number(text, 7, true, false, value);
    return text.c_str();
}

StatusShown status_shown(unsigned mask) {
    return {(mask & 1u) != 0, (mask & 2u) != 0, (mask & 4u) != 0, (mask & 8u) != 0, (mask & 16u) != 0};
}

int state_image(int state) { return state > 0 ? std::min(state, kStateImages) : 0; }
