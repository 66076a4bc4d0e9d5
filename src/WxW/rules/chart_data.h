// ChartData: the data of one status chart of the side panel: up to five traces over a
// step axis, two target bars and the y range, written by solver and worker threads
// under the chart's lock and drawn by the main thread's paint. The start functions
// prepare a chart for a run or a stage; sync trims the history to its window. The
// paint hands pixel lines and decade labels to a ChartPainter, so the drawing rules
// run without a window.
//
//     chart.start_error(2, errlim, errlim / 10, thread);
//     chart.push_xy(0, chart.last_x(0) + 1, largest_error, thread);
//     chart.sync(thread);
#pragma once

#include <array>
#include <atomic>
#include <string>
#include <vector>

#include "baselib/runtime/locks.h"

// The kinds of status chart; each has its caption, scale and help lines.
enum class ChartKind { kNodes, kConvergence, kError, kTimestep };

// Receives a chart's drawing in pixels of the plot window.
class ChartPainter {
public:
    virtual ~ChartPainter() = default;
    // trace 0 to 4
    virtual void trace_line(int trace, int x0, int y0, int x1, int y1) = 0;
    // bar 0 or 1: a horizontal line across the window
    virtual void bar_line(int bar, int y, int width) = 0;
    // the exponent of a power of ten at its height
    virtual void decade_label(int exponent, int y) = 0;
};

class ChartData {
public:
    static constexpr int kTraces = 5;
    static constexpr int kHelpLines = 6;   // lines 1 to 5 name the traces, line 6 bar 1
    static constexpr int kCapacity = 200;
    // The value a log chart stores for a value of 0 or below (about ln 2e-22).
    static constexpr double kLogFloor = -50;

    explicit ChartData(ChartKind kind);

    // Title, trace count and scale; a bound above 0 fixes that side of the y range for
    // the life of the chart, a bound of 0 or below leaves the side as it was.
    void setup(const char* title, int traces, bool log_scale, double lower, double upper, int thread);
    void rename(const char* title, int thread);
    void push_bar(double value, int thread);
    void push_bar2(double value, int thread);
    // Empties the traces and the ranges that are not fixed; the bars stay.
    void clear(int thread);
    // Appends a point to trace 0 to 4; a point that is not finite is skipped.
    void push_xy(int trace, double x, double y, int thread);
    // The point (the trace's last x + 1, y).
    void push_step(int trace, double y, int thread);
    // Trims a changed chart's longest trace to the history window and cuts the others
    // at its new first x.
    void sync(int thread);

    // The start functions of the four kinds (each takes the lock once per step).
    void start_nodes(int traces, int thread);
    void start_error(int traces, double target, double floor, int thread);
    void start_error2(int traces, double target1, double floor1, double target2, double floor2, int thread);
    void start_convergence(int traces, double floor, int thread);
    void start_timestep(int traces, int thread);

    // Draws into a window of the size and clears the change mark.
    void paint(int width, int height, ChartPainter& painter, int thread);

    // One line of the help window: its text and the pen (trace 0 to 4, 5 for bar 1).
    struct HelpLine {
        std::string text;
        int pen;
    };
    std::vector<HelpLine> help_listing(int thread);

    // Readers, each under the lock.
    struct Range {
        double x_min, x_max, y_min, y_max;
    };
    Range range(int thread);
    std::vector<double> xs(int trace, int thread);
    std::vector<double> ys(int trace, int thread);
    double last_x(int trace, int thread);
    int trace_count(int thread);
    std::string title(int thread);
    std::string help_line(int line, int thread);

    bool log_scale() const { return log_scale_; }
    bool take_changed() { return changed_.exchange(false); }
    bool changed() const { return changed_.load(); }

private:
    void clear_nolock();
    void push_xy_nolock(int trace, double x, double y);
    void push_start_points(int traces, bool every_trace, int thread);
    void draw_decades(double sy, ChartPainter& painter) const;
    double stored(double value) const;

    bool has_bar1_ = false;
    bool has_bar2_ = false;
    bool log_scale_ = false;
    bool fixed_lower_ = false;
    bool fixed_upper_ = false;
    std::atomic<bool> changed_{false};
    std::string title_;
    std::array<std::vector<double>, kTraces> x_;
    std::array<std::vector<double>, kTraces> y_;
    double bar1_ = 0;
    double bar2_ = 0;
    double x_min_, x_max_, y_min_, y_max_;
    double fixed_y_min_ = 0;
    double fixed_y_max_ = 0;
    std::array<double, kTraces> last_x_{};
    int capacity_ = kCapacity;
    int trace_count_ = 0;
    std::array<std::string, kHelpLines> help_;
    BMutex lock_;
};

// The caption the side panel gives a chart of the kind.
const char* chart_caption(ChartKind kind);
// The colour names of the pens: traces 1 to 5, then bars 1 and 2.
extern const char* const kChartPenNames[7];
