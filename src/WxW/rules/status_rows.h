// StatusRows: the numbered label/value rows of a job's status pad, written by solver
// and worker threads under the rows' lock and painted by the main thread. Callers
// append rows once (row 0), keep the numbers they get back and later rewrite only
// those rows' values. Besides the rows: the pad's row-height rule, the value text of a
// real, and which status windows a chart mask shows and which state image a job state
// picks.
//
//     int elapsed = rows.report(0, "Elapsed", "0:00", false, thread);
//     rows.report(elapsed, nullptr, "0:01", false, thread);
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "baselib/runtime/locks.h"

class StatusRows {
public:
    static constexpr int kMargin = 5;           // left of the labels, right of the values
    static constexpr int kMaxSizingRows = 18;   // the font is never sized for more rows

    // Row r (0 appends a row) takes the texts; a missing text keeps that column (an
    // appended row stores it empty). The row's number, 0 when r is past the last row.
    // locked: the caller already holds lock() for a block of rows.
    int report(int row, const char* label, const char* value, bool locked, int thread);
    // Removes the rows from row r on (r below 1 counts as 1); their storage stays.
    void clearreport(int row, bool locked, int thread);

    // The pixel height of one row in a pad of the given height. The rows the font is
    // sized for never shrink, so a cleared pad keeps the font of its longest listing.
    int fit_row_height(int pad_height);

    int count() const { return count_; }
    const std::string& label(int row) const { return labels_[static_cast<size_t>(row - 1)]; }
    const std::string& value(int row) const { return values_[static_cast<size_t>(row - 1)]; }
    BMutex& lock() { return lock_; }
    // Set by every change; the main thread's refresh takes it.
    bool take_changed() { return changed_.exchange(false); }
    void mark_changed() { changed_ = true; }

private:
    int report_nolock(int row, const char* label, const char* value);
    void clearreport_nolock(int row);

    std::vector<std::string> labels_;   // rows 1 to count_ in use; the rest kept for reuse
    std::vector<std::string> values_;
    int count_ = 0;
    int sizing_rows_ = 10;
    BMutex lock_;
    std::atomic<bool> changed_{false};
};

// The value text of a real: 7 significant digits without trailing zeros, a blank
// before a value that is not negative and "-" before a negative one.
std::string status_real_text(double value);

// The status windows a chart mask shows: bit 0 the gauge, 1 the convergence chart,
// 2 the nodes chart, 3 the error chart, 4 the time-step chart.
struct StatusShown {
    bool gauge = false;
    bool convergence = false;
    bool nodes = false;
    bool error = false;
    bool timestep = false;
};
StatusShown status_shown(unsigned mask);

// The state image (1 to 9) a job state shows; 0 for a state that leaves the picture
// as it is.
int state_image(int state);
