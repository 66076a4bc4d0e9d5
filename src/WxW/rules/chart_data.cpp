/*
 * Keeps the points, target bars and ranges of a status chart and turns them into pixel lines and
 * decade labels. A start function sets the scale and empties the traces; pushes then append
 * points, converted by stored, and widen the ranges, sync cuts old history, and paint scales what
 * is left to the window. Values on a log chart are held as natural logs, so ranges, bars and
 * drawing all work in logs. Solver threads and the painting thread share this state under lock_,
 * and the _nolock methods expect the caller to hold it already.
 */
#include "WxW/rules/chart_data.h"

#include <algorithm>
#include <cmath>

#include "baselib/runtime/trace_stack.h"

namespace {

// The empty range: the single-precision 1e37 and its negative.
const double kEmptyLow = static_cast<double>(1e37f);
// Low starts above high, so the first point replaces both ends through min and max, and paint can
// tell an empty chart by x_max_ <= x_min_.
const double kEmptyHigh = -static_cast<double>(1e37f);
const double kLn10 = std::log(10.0);
constexpr double kErrorCeiling = 10;     // the error and convergence charts span up to this
constexpr double kSmallestSpan = 1e-20;
constexpr int kLabelRise = 4;            // a decade label sits this far above its line
// Pixels are kept to this range: a value far outside the window still draws off it.
constexpr double kPixelLimit = 30000;

const char* const kDefaultHelp = "This is a dialog to explain status plots.";
const char* const kBarHelp = "--- Errlim target";
const char* const kFrontHelp = "--- RMS Front or Resolve error";

// Drops the fraction toward zero: 7.9 gives 7 and -3.3 gives -3. draw_decades also uses it to get
// a whole exponent.
int pixel(double value) { return static_cast<int>(std::clamp(value, -kPixelLimit, kPixelLimit)); }

struct KindRow {
    ChartKind kind;
    const char* caption;
    bool log_scale;
    std::array<const char*, 5> help;   // null keeps the default text
};
const KindRow kKinds[] = {
    {ChartKind::kNodes, "Nodes/Cells", false, {"--- Mesh Nodes", "--- Mesh Cells", nullptr, nullptr, nullptr}},
    {ChartKind::kConvergence, "log Convergence", true,
     {"--- Conjugate Gradient Convergence error", "--- PDE Residual Error", nullptr, nullptr, nullptr}},
    {ChartKind::kError, "log Error", true,
     {"--- Largest spatial error", "--- RMS spatial error", "--- Largest time error", "--- RMS time error",
      "--- RMS Front or Resolve error"}},
    {ChartKind::kTimestep, "log Timestep", true, {"--- Timestep", nullptr, nullptr, nullptr, nullptr}},
};

const KindRow& kind_row(ChartKind kind) {
    for (const KindRow& row : kKinds)
        if (row.kind == kind) return row;
    return kKinds[0];
}

}  // namespace

const char* const kChartPenNames[7] = {"gray40", "red2", "orange", "mediumseagreen", "mediumorchid",
                                       "lightsalmon", "lightskyblue"};

const char* chart_caption(ChartKind kind) { return kind_row(kind).caption; }

ChartData::ChartData(ChartKind kind)
    : x_min_(kEmptyLow), x_max_(kEmptyHigh), y_min_(kEmptyLow), y_max_(kEmptyHigh) {
    const KindRow& row = kind_row(kind);
    log_scale_ = row.log_scale;
    for (size_t i = 0; i < kTraces; ++i) help_[i] = row.help[i] ? row.help[i] : kDefaultHelp;
    help_[kHelpLines - 1] = kBarHelp;
}

// On a log chart 0.01 is stored as about -4.61, while 0 or a negative value, which has no
// logarithm, becomes kLogFloor.
double ChartData::stored(double value) const {
    if (!log_scale_) return value;
    return value > 0 ? std::log(value) : kLogFloor;
}

void ChartData::setup(const char* title, int traces, bool log_scale, double lower, double upper, int thread) {
    TRACE_OWNED("StatusPlot::setup", thread);
    Locker hold(lock_, "StatusPlot::setup", thread);
    title_ = title ? title : "";
    trace_count_ = std::clamp(traces, 0, kTraces);
    log_scale_ = log_scale;
    // The scale must be set before this, because stored depends on it: on a log chart a lower
    // bound of 0.001 fixes y_min_ at about -6.91. Once a side is fixed, clear and new points leave
    // it alone.
    if (lower > 0) {
        fixed_lower_ = true;
        fixed_y_min_ = y_min_ = stored(lower);
    }
    if (upper > 0) {
        fixed_upper_ = true;
        fixed_y_max_ = y_max_ = stored(upper);
    }
    capacity_ = kCapacity;
    changed_ = true;
}

void ChartData::rename(const char* title, int thread) {
    TRACE_OWNED("StatusPlot::rename", thread);
    Locker hold(lock_, "StatusPlot::rename", thread);
    title_ = title ? title : "";
    changed_ = true;
}

// A bar of 0 or below on a log chart is stored as a point of that value would be; a
// bar that is not finite is not drawn.
void ChartData::push_bar(double value, int thread) {
    TRACE_OWNED("StatusPlot::push_bar", thread);
    Locker hold(lock_, "StatusPlot::push_bar", thread);
    if (!std::isfinite(value)) return;
    bar1_ = stored(value);
    has_bar1_ = true;
    changed_ = true;
}

void ChartData::push_bar2(double value, int thread) {
    TRACE_OWNED("StatusPlot::push_bar2", thread);
    Locker hold(lock_, "StatusPlot::push_bar2", thread);
    if (!std::isfinite(value)) return;
    bar2_ = stored(value);
    has_bar2_ = true;
    changed_ = true;
}

void ChartData::clear(int thread) {
    TRACE_OWNED("StatusPlot::clear", thread);
    Locker hold(lock_, "StatusPlot::clear", thread);
    clear_nolock();
}

// Setting last_x_ back to 0 makes the next push_step land at x = 1.
void ChartData::clear_nolock() {
    for (int i = 0; i < kTraces; ++i) {
        x_[static_cast<size_t>(i)].clear();
        y_[static_cast<size_t>(i)].clear();
        last_x_[static_cast<size_t>(i)] = 0;
    }
    if (!fixed_lower_) y_min_ = kEmptyLow;
    if (!fixed_upper_) y_max_ = kEmptyHigh;
    x_min_ = kEmptyLow;
    x_max_ = kEmptyHigh;
    changed_ = true;
}

void ChartData::push_xy(int trace, double x, double y, int thread) {
    TRACE_OWNED("StatusPlot::push_xy", thread);
    Locker hold(lock_, "StatusPlot::push_xy", thread);
    push_xy_nolock(trace, x, y);
}

void ChartData::push_step(int trace, double y, int thread) {
    TRACE_OWNED("StatusPlot::push_xy", thread);
    Locker hold(lock_, "StatusPlot::push_xy", thread);
    // Reading the last x and appending happen under one hold of the lock, so two threads stepping
    // the same trace cannot get the same x.
    if (trace >= 0 && trace < kTraces) push_xy_nolock(trace, last_x_[static_cast<size_t>(trace)] + 1, y);
}

// A point that is not finite (a failed solve's residual) would make the range, and
// with it every pixel, infinite or NaN: it is left out.
void ChartData::push_xy_nolock(int trace, double x, double y) {
    if (trace < 0 || trace >= kTraces || !std::isfinite(x) || !std::isfinite(y)) return;
    auto t = static_cast<size_t>(trace);
    x_[t].push_back(x);
    last_x_[t] = x;
    y = stored(y);
    y_[t].push_back(y);
    x_min_ = std::min(x_min_, x);
    x_max_ = std::max(x_max_, x);
    if (!fixed_lower_) y_min_ = std::min(y_min_, y);
    if (!fixed_upper_) y_max_ = std::max(y_max_, y);
    changed_ = true;
}

void ChartData::sync(int thread) {
    TRACE_OWNED("StatusPlot::sync", thread);
    if (!changed_) return;
    Locker hold(lock_, "StatusPlot::sync", thread);
    size_t longest = 0;
    for (int i = 1; i < trace_count_; ++i)
        if (x_[static_cast<size_t>(i)].size() > x_[longest].size()) longest = static_cast<size_t>(i);
    // The cut point is the x at index excess - 1. With 203 points and a capacity of 200 the excess
    // is 3, x_min_ becomes the third x, and 201 points stay, which span 200 steps. A later sync
    // without new points then finds nothing older than x_min_. The y range is not narrowed.
    long excess = static_cast<long>(x_[longest].size()) - capacity_;
    if (excess <= 0) return;
    x_min_ = x_[longest][static_cast<size_t>(excess - 1)];
    for (int i = 0; i < trace_count_; ++i) {
        std::vector<double>& xs = x_[static_cast<size_t>(i)];
        std::vector<double>& ys = y_[static_cast<size_t>(i)];
        if (xs.size() < 2 || xs.front() >= x_min_) continue;
        size_t kept = 0;
        for (size_t j = 0; j < xs.size(); ++j) {
            bool last = j + 1 == xs.size();
            if (xs[j] < x_min_) {
                // A segment that crosses the cut keeps its visible part: its left end moves to
                // x_min_ with y interpolated. From (8, 1) to (12, 3) with a cut at 10, the left
                // end becomes (10, 2). The step must come before xs[j] is tested for keeping.
                if (!last && xs[j + 1] > x_min_ && xs[j + 1] > xs[j]) {
                    ys[j] += (ys[j + 1] - ys[j]) * (x_min_ - xs[j]) / (xs[j + 1] - xs[j]);
                    xs[j] = x_min_;
                } else if (last) {
                    // A trace that ends before the cut keeps its last point, moved to the edge, so
                    // it does not become empty.
                    xs[j] = x_min_;
                }
            }
            if (xs[j] >= x_min_) {
                xs[kept] = xs[j];
                ys[kept] = ys[j];
                ++kept;
            }
        }
        xs.resize(kept);
        ys.resize(kept);
    }
}

// The starting point (last x + 1, 1) of traces 1 and 2, and of the traces up to the
// count when every_trace is set.
void ChartData::push_start_points(int traces, bool every_trace, int thread) {
    // With every_trace set, a count of 4 gives four starting points and a count of 1 still gives
    // two. Without it there are two whatever the count.
    int reach = every_trace ? std::max(2, std::min(traces, kTraces)) : 2;
    for (int i = 0; i < reach; ++i) {
        TRACE_OWNED("StatusPlot::push_xy", thread);
        Locker hold(lock_, "StatusPlot::push_xy", thread);
        push_xy_nolock(i, last_x_[static_cast<size_t>(i)] + 1, 1);
    }
}

void ChartData::start_nodes(int traces, int thread) {
    clear(thread);
    Locker hold(lock_, "StatusPlot::setup", thread);
    trace_count_ = std::clamp(traces, 0, kTraces);
}

void ChartData::start_error(int traces, double target, double floor, int thread) {
    // setup comes first, since it sets the scale that push_bar and the starting points are
    // converted with. After clear the starting points lie at x = 1 with y = 1, stored as 0 on this
    // log scale.
    setup(nullptr, traces, true, floor, kErrorCeiling, thread);
    clear(thread);
    push_bar(target, thread);
    push_start_points(traces, true, thread);
    if (traces == 3) {
        Locker hold(lock_, "StatusPlot::setup", thread);
        help_[2] = kFrontHelp;
    }
    sync(thread);
}

void ChartData::start_error2(int traces, double target1, double floor1, double target2, double floor2,
                             int thread) {
    // The smaller floor fixes the bottom of the chart, so 0.001 and 0.0001 give 0.0001.
    setup(nullptr, traces, true, std::min(floor1, floor2), kErrorCeiling, thread);
    clear(thread);
    push_bar(target1, thread);
    push_bar2(target2, thread);
    push_start_points(traces, true, thread);
    sync(thread);
}

void ChartData::start_convergence(int traces, double floor, int thread) {
    setup("log Convergence", traces, true, floor, kErrorCeiling, thread);
    clear(thread);
    push_start_points(traces, false, thread);
    sync(thread);
}

void ChartData::start_timestep(int traces, int thread) {
    {
        // The block gives the lock back before clear takes it. No starting point is pushed here,
        // and y bounds fixed earlier stay fixed.
        Locker hold(lock_, "StatusPlot::setup", thread);
        trace_count_ = std::clamp(traces, 0, kTraces);
        title_.clear();
        log_scale_ = true;
        capacity_ = kCapacity;
        changed_ = true;
    }
    clear(thread);
}

void ChartData::paint(int width, int height, ChartPainter& painter, int thread) {
    TRACE_OWNED("StatusPlot::paint_evt", thread);
    Locker hold(lock_, "StatusPlot::paint_evt", thread);
    // Cleared under the lock before drawing: writers set the mark while holding the same lock, so
    // a change made after this paint marks the chart again.
    changed_ = false;
    // A single point has no width to scale by, so nothing is drawn yet, not even the bars.
    if (x_max_ <= x_min_) return;
    double sx = width / (x_max_ - x_min_);
    // The span is at least a tenth of the two bounds' sizes added, so a flat chart does not divide
    // by zero. With all values at 100 it is 20; with all at 0 the smallest span applies.
    double span = std::max(kSmallestSpan, std::max(0.1 * (std::fabs(y_max_) + std::fabs(y_min_)), y_max_ - y_min_));
    double sy = height / span;
    auto px = [&](double x) { return pixel((x - x_min_) * sx); };
    auto py = [&](double y) { return pixel((y_max_ - y) * sy); };
    if (has_bar1_) painter.bar_line(0, py(bar1_), width);
    if (has_bar2_) painter.bar_line(1, py(bar2_), width);
    for (int i = 0; i < trace_count_; ++i) {
        const std::vector<double>& xs = x_[static_cast<size_t>(i)];
        const std::vector<double>& ys = y_[static_cast<size_t>(i)];
        for (size_t j = 1; j < xs.size(); ++j)
            painter.trace_line(i, px(xs[j - 1]), py(ys[j - 1]), px(xs[j]), py(ys[j]));
    }
    draw_decades(sy, painter);
}

// Both kinds of chart label the powers of ten by their exponent. A linear chart
// whose values are all 0 or below has no power of ten to start from: no labels.
void ChartData::draw_decades(double sy, ChartPainter& painter) const {
    // Dividing a natural log by ln 10 gives the exponent. A y_min_ of -7.6 gives -3.3, cut to -3,
    // so the labels run from -3 up to the last power not above y_max_.
    if (log_scale_) {
        // each decade from its exponent, so that the top one is not lost to rounding
        for (int k = pixel(y_min_ / kLn10); k * kLn10 <= y_max_; ++k)
            painter.decade_label(k, pixel((y_max_ - k * kLn10) * sy) - kLabelRise);
        return;
    }
    // Starts no lower than a tenth of the top, which keeps small powers from crowding at the
    // bottom. For a range of 20 to 5000 the start is 500, its exponent is cut to 2, and 100 and
    // 1000 get the labels 2 and 3.
    double start = std::max(0.1 * y_max_, y_min_);
    if (!(start > 0)) return;
    int k = pixel(std::log10(start));
    for (double v = std::pow(10.0, k); v <= y_max_; v *= 10, ++k)
        painter.decade_label(k, pixel((y_max_ - v) * sy) - kLabelRise);
}

std::vector<ChartData::HelpLine> ChartData::help_listing(int thread) {
    Locker hold(lock_, "StatusHelp::paint", thread);
    std::vector<HelpLine> lines;
    for (int i = 0; i < trace_count_; ++i) lines.push_back({help_[static_cast<size_t>(i)], i});
    // Bar 1 uses the pen after the five traces; bar 2 gets no help line.
    if (has_bar1_) lines.push_back({help_[kHelpLines - 1], kTraces});
    return lines;
}

ChartData::Range ChartData::range(int thread) {
    Locker hold(lock_, "StatusPlot::range", thread);
    return {x_min_, x_max_, y_min_, y_max_};
}

// Returns a copy, so the caller can read it after the lock is released. The trace must be 0 to 4.
std::vector<double> ChartData::xs(int trace, int thread) {
    Locker hold(lock_, "StatusPlot::xs", thread);
    return x_[static_cast<size_t>(trace)];
}

std::vector<double> ChartData::ys(int trace, int thread) {
    Locker hold(lock_, "StatusPlot::ys", thread);
    return y_[static_cast<size_t>(trace)];
}

double ChartData::last_x(int trace, int thread) {
    Locker hold(lock_, "StatusPlot::last_x", thread);
    return last_x_[static_cast<size_t>(trace)];
}

int ChartData::trace_count(int thread) {
    Locker hold(lock_, "StatusPlot::trace_count", thread);
    return trace_count_;
}

std::string ChartData::title(int thread) {
    Locker hold(lock_, "StatusPlot::title", thread);
    return title_;
}

// Lines count from 1 to 6, one above the array index.
std::string ChartData::help_line(int line, int thread) {
    Locker hold(lock_, "StatusHelp::line", thread);
    return help_[static_cast<size_t>(line - 1)];
}
