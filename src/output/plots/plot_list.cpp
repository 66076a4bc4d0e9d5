/*
 * Holds the run's plots and the clauses that say when they are due, and carries stage-history
 * curves from one parse to the next. Both lists allocate one slot more than their capacity, so
 * that numbers run from 1. Plots enter through Plot::push, which takes ownership; a time clause
 * gets its entry from add_entry and then fills it, and once it has a cycle it refuses times.
 * save_histories flattens the curves into codes with matching vectors, which restore_histories
 * unpacks into the plots of the new list.
 */
#include "output/plots/plot_list.h"

#include <cmath>
#include <limits>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/text_loc.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "output/plots/plot.h"
#include "output/plots/plot_kinds.h"
#include "run/job_vectors.h"

namespace {

int16_t calling_thread() { return static_cast<int16_t>(find_thread_context(-1)->index); }

// The new capacity of a full plot-time list: capacity * 6 / 5 + 10.
int grown_time_capacity(int capacity) { return capacity * 6 / 5 + 10; }

}  // namespace

// ---- the plot list ----

PlotList::PlotList() : thread_index_(calling_thread()) {}

PlotList::~PlotList() {
    TRACE_OWNED("PlotList::~PlotList", thread_index_);
    if (capacity_ > 0) {
        for (int i = 1; i <= count_; ++i) {
            delete items_[i];
            items_[i] = nullptr;
        }
        delete[] items_;
    }
    items_ = nullptr;
    count_ = capacity_ = 0;
}

// A null slot inside the range raises the error too; resize can set a count above the plots
// pushed.
Plot& PlotList::at(int n) const {
    if (n < 1 || n > count_ || !items_[n]) index_error(n, count_, "PlotList", "plot number");
    return *items_[n];
}

int Plot::push(PlotList& list, std::unique_ptr<Plot> plot) {
    TRACE_OWNED("Plot::push", list.thread_index_);
    // The list grows while the unique_ptr still owns the plot, so a failed allocation does not
    // leak it. The 33rd plot takes the capacity from 32 to 64.
    if (list.count_ >= list.capacity_) resize(list, list.count_, list.capacity_ + PlotList::kGrowth);
    int n = list.count_ + 1;
    list.items_[n] = plot.release();
    list.count_ = n;
    return n;
}

void Plot::resize(PlotList& list, int count, int capacity) {
    TRACE_OWNED("Plot::resize", list.thread_index_);
    int n = std::max(count, capacity);
    if (n != list.capacity_) {
        Plot** grown = new Plot*[n + 1]();
        if (list.items_)
            for (int i = 0; i <= std::min(list.capacity_, n); ++i) grown[i] = list.items_[i];
        delete[] list.items_;
        list.items_ = grown;
        list.capacity_ = n;
    }
    list.count_ = count;
}

// ---- plot times ----

void PlotTimeEntry::set_cycle(double value, const TextLoc& place) {
    // Written as a negation so that NaN is refused as well.
    if (!(value >= 1)) place.parse_error("CYCLE must be at least 1");
    constexpr double kLongest = std::numeric_limits<int32_t>::max();
    // Clamped before the cast, because a double beyond the int32_t range has no defined
    // conversion: 2.7 gives 2, 1e12 gives 2147483647.
    cycle = static_cast<int32_t>(std::min(value, kLongest));
}

void PlotTimeEntry::push_time(double time, double& last_time, const TextLoc& place) {
    if (times.length() >= kMaxTimes) place.parse_error("Too many plot times");
    times.push(time);
    if (time > last_time) last_time = time;
}

void PlotTimeEntry::add_time(double time, double& last_time, const TextLoc& place) {
    if (cycle != 0) place.parse_error("Mixed Plot Time Forms");
    push_time(time, last_time, place);
}

// The margin of a tenth of a step keeps a regular time from landing just short of the end. From 1,
// BY 1 TO 3.05 sets the limit to 2.95: 2 is listed, 3 is dropped and 3.05 closes the list. An end
// at or before the start adds just that end.
void PlotTimeEntry::add_range(double step, double end, double& last_time, const TextLoc& place) {
    if (cycle != 0) place.parse_error("Mixed Plot Time Forms");
    if (step == 0) place.parse_error("ZERO time interval");
    // A negative step would never reach the end.
    if (!(step > 0)) place.parse_error("Negative time interval");
    double start = times.length() > 0 ? times[times.length()] : 0;
    double below = end - 0.1 * step;
    // Each time is start + k step, so that no rounding piles up along the list.
    for (int k = 1;; ++k) {
        double time = start + k * step;
        if (!(time < below)) break;
        push_time(time, last_time, place);
    }
    push_time(end, last_time, place);
}

PlotTimeList::PlotTimeList() : thread_index_(calling_thread()) {}

void PlotTimeList::resize(int count, int capacity) {
    TRACE_OWNED("Plot::", thread_index_);
    int n = std::max(count, capacity);
    if (n != capacity_) {
        auto grown = std::make_unique<PlotTimeEntry[]>(n + 1);
        for (int i = 0; i <= n; ++i) grown[i].thread_index = thread_index_;
        // The entries_ test covers the first call, when there is no old array to move from.
        for (int i = 0; i <= std::min(capacity_, n) && entries_; ++i) grown[i] = std::move(entries_[i]);
        entries_ = std::move(grown);
        capacity_ = n;
    }
    count_ = count;
}

int PlotTimeList::add_entry(bool is_monitor) {
    int n = count_ + 1;
    // Grown from empty, the capacity runs 0, 10, 22, 36. resize sets the count itself, so just the
    // other branch has to.
    if (n > capacity_)
        resize(n, grown_time_capacity(capacity_));
    else
        count_ = n;
    PlotTimeEntry& entry = entries_[n];
    // The slot may hold an earlier clause if the count was lowered at an unchanged capacity, so
    // cycle and times start afresh.
    entry.cycle = 0;
    entry.times = DVector();
    entry.is_monitor = is_monitor;
    return n;
}

// ---- stage histories across stages ----

namespace {

int history_code(int history, int function, int at) {
    return (history << JobVectors::kHistoryShift) | (function << JobVectors::kFunctionShift) | at;
}

[[noreturn]] void inconsistent() { exec_error("Inconsistent History Restore"); }

}  // namespace

// Curves are keyed by the position i in stage_histories, not by plot number, so they still find
// their plot when a re-parse renumbers the list. With no plots or no stage histories, save keeps
// its former content.
void Plot::save_histories(const PlotList& list, JobVectors& save, const NVector& stage_histories) {
    TRACE_OWNED("Plot::save_histories", list.thread_index());
    int n = stage_histories.length();
    if (list.count() == 0 || n == 0) return;
    save.codes.resize(0);
    save.abscissas.Resize(n, 0);
    if (save.counts.length() != n) save.counts.resize(n);
    for (int i = 1; i <= n; ++i) {
        const Plot& p = list.at(stage_histories[i]);
        save.counts[i] = p.draw_count;
        if (p.kind != plot_kind::history) continue;
        const auto& history = static_cast<const HistoryPlot&>(p);
        save.abscissas[i].assign(history.abscissa);
        for (int f = 1; f <= history.values.length(); ++f) {
            for (int j = 1; j <= history.values[f].length(); ++j) {
                int k = save.codes.push(history_code(i, f, j));
                int capacity = save.curves.capacity();
                // curves[k] must stay the partner of codes[k]. Room is added eight at a time: a
                // ninth curve on a capacity of 8 makes it 16.
                save.curves.Resize(k, k > capacity ? capacity + 8 : capacity);
                save.curves[k].assign(history.values[f][j]);
            }
        }
    }
}

void Plot::restore_histories(PlotList& list, const JobVectors& save, const NVector& stage_histories) {
    TRACE_OWNED("Plot::restore_histories", list.thread_index());
    int n = stage_histories.length();
    // A stage history the saved stage did not have keeps its own count.
    for (int i = 1; i <= std::min(n, save.counts.length()); ++i) list.at(stage_histories[i]).draw_count = save.counts[i];
    for (int k = 1; k <= save.codes.length(); ++k) {
        int code = save.codes[k];
        int h = code >> JobVectors::kHistoryShift;
        int f = (code >> JobVectors::kFunctionShift) & JobVectors::kFieldMask;
        int j = code & JobVectors::kFieldMask;
        // The code comes from the saved stage, so h is checked against the present histories
        // before it is used as an index.
        if (h < 1 || h > n || stage_histories[h] < 1 || stage_histories[h] > list.count()) inconsistent();
        Plot& p = list.at(stage_histories[h]);
        if (p.kind != plot_kind::history) inconsistent();
        auto& history = static_cast<HistoryPlot&>(p);
        // The changed descriptor may have fewer functions or AT points than were saved.
        if (f > history.values.length() || j > history.values[f].length() || k > save.curves.length()) inconsistent();
        if (h <= save.counts.length()) history.draw_count = save.counts[h];
        history.values[f][j].assign(save.curves[k]);
        if (h <= save.abscissas.length()) history.abscissa.assign(save.abscissas[h]);
    }
}
