// PlotList and PlotTimeList: the run's plots, 1-based in the order they were listed,
// and its plot-time schedule, one PlotTimeEntry per time clause of the PLOTS, MONITORS
// and HISTORIES sections. Both are members of the run context, built by the descriptor
// actions and read by the time stepper and the dispatcher. Histories against the stage
// number survive a re-parse through save_histories and restore_histories.
#pragma once

#include <cstdint>
#include <memory>

#include "baselib/containers/byte_vectors.h"
#include "baselib/containers/dvector.h"

class Plot;
struct JobVectors;
struct TextLoc;

// Its operations Plot::push and Plot::resize are Plot's.
class PlotList {
public:
    static constexpr int kGrowth = 32;
    // The desktop program shows each plot in a pane of its own, up to this many.
    static constexpr int kMaxPanes = 1999;

    PlotList();
    // Deletes every plot.
    ~PlotList();
    PlotList(const PlotList&) = delete;
    PlotList& operator=(const PlotList&) = delete;

    int count() const { return count_; }
    int capacity() const { return capacity_; }
    int16_t thread_index() const { return thread_index_; }
    // Plot n, 1 to count; a number outside raises an index error.
    Plot& at(int n) const;
    Plot* operator[](int n) const { return items_[n]; }

private:
    friend class Plot;
    int32_t count_ = 0;
    int32_t capacity_ = 0;
    Plot** items_ = nullptr;   // capacity + 1 slots; the list owns the plots
    int16_t thread_index_ = 0;
};

// The times or the step cycle of one time clause and the plots and exports it governs.
struct PlotTimeEntry {
    // A clause appends at most this many times (a tiny BY step stops here).
    static constexpr int kMaxTimes = 100000;

    bool is_monitor = false;   // the clause stands in MONITORS
    int16_t thread_index = 0;
    int32_t cycle = 0;         // the step interval of FOR CYCLE; 0: the clause lists times
    int32_t next_cycle = 0;    // kept by the time stepper
    int32_t next_time = 0;     // 1-based index of the next time to reach
    DVector times;             // in the order given
    NVector plots;             // plot and history numbers
    NVector exports;

    // FOR CYCLE = value: the interval, truncated; it must be 1 or more.
    void set_cycle(double value, const TextLoc& place);
    // One time of the list; a cycle clause refuses it ("Mixed Plot Time Forms").
    // last_time rises to the time when it is larger.
    void add_time(double time, double& last_time, const TextLoc& place);
    // BY step TO end: from the last time t, t + step, t + 2 step, ... while below
    // end - step / 10, then end itself. The step must be positive.
    void add_range(double step, double end, double& last_time, const TextLoc& place);

private:
    void push_time(double time, double& last_time, const TextLoc& place);
};

class PlotTimeList {
public:
    PlotTimeList();
    PlotTimeList(const PlotTimeList&) = delete;
    PlotTimeList& operator=(const PlotTimeList&) = delete;

    // Capacity max(count, capacity); the entries move with their vectors; count set.
    void resize(int count, int capacity);
    // The new-plot-time step: one more entry, growing to capacity * 6 / 5 + 10 when
    // full, with no cycle and no times. Returns its index. Pointers to entries are
    // good only until the next call.
    int add_entry(bool is_monitor);

    int count() const { return count_; }
    int capacity() const { return capacity_; }
    int16_t thread_index() const { return thread_index_; }
    PlotTimeEntry& operator[](int i) { return entries_[i]; }
    const PlotTimeEntry& operator[](int i) const { return entries_[i]; }

    // The largest time any clause appended (the run's last plot time); the PLOTS
    // section head sets it back to 0.
    double last_time = 0;

private:
    int32_t count_ = 0;
    int32_t capacity_ = 0;
    int16_t thread_index_ = 0;
    std::unique_ptr<PlotTimeEntry[]> entries_;   // capacity + 1, 1-based
};
