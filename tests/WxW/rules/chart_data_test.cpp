/*
 * Feeds points and bars into ChartData and checks what it stores, which range it derives and what
 * it draws. Drawing goes to a RecordingPainter, so pixel positions can be compared without a
 * window. Pushing marks a chart as changed; sync trims the history while that mark is set, and
 * paint clears it, so the order of push, sync and paint matters. On log charts the stored values
 * and the range are natural logarithms, while the labels count powers of ten.
 */
#include "WxW/rules/chart_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// The tests pass this one value wherever ChartData asks for a thread, so they act as a single
// caller.
constexpr int kThread = 0;

// For a trace, pen is the trace index. For a bar it is 5 plus the bar index, and both ends share
// one height.
struct Line {
    int pen, x0, y0, x1, y1;
};

// Records what a paint draws.
class RecordingPainter : public ChartPainter {
public:
    void trace_line(int trace, int x0, int y0, int x1, int y1) override { lines.push_back({trace, x0, y0, x1, y1}); }
    // The traces use pens 0 to 4, so bars start at 5, the pen that the help listing gives to the
    // target line.
    void bar_line(int bar, int y, int width) override { bars.push_back({5 + bar, 0, y, width, y}); }
    void decade_label(int exponent, int y) override { labels.push_back({exponent, y}); }

    std::vector<Line> lines;
    std::vector<Line> bars;
    std::vector<std::pair<int, int>> labels;   // exponent, height
};

// Takes the chart by plain reference because painting alters it: the change mark is gone
// afterwards.
RecordingPainter painted(ChartData& chart, int width = 200, int height = 100) {
    RecordingPainter painter;
    chart.paint(width, height, painter, kThread);
    return painter;
}

// The window reaches 200 back from the newest x: 250 - 200 = 50, which leaves the 201 points from
// 50 to 250. A trace without a point at the cut gets one there, so that its line still begins at
// the left edge.
TEST(ChartData, SyncKeepsTheHistoryWindowAndCutsShorterTraces) {
    ChartData chart(ChartKind::kNodes);
    chart.start_nodes(2, kThread);
    for (int x = 1; x <= 250; ++x) {
        chart.push_xy(0, x, x, kThread);
        // Odd x only, so the neighbours of the cut are (49, 98) and (51, 102), and halfway between
        // them lies 100.
        if (x % 2 == 1) chart.push_xy(1, x, 2.0 * x, kThread);   // steps over x = 50
    }
    chart.sync(kThread);
    std::vector<double> longest = chart.xs(0, kThread);
    ASSERT_EQ(longest.size(), 201u);
    EXPECT_EQ(longest.front(), 50);
    EXPECT_EQ(longest.back(), 250);
    EXPECT_EQ(chart.range(kThread).x_min, 50);
    std::vector<double> shorter = chart.xs(1, kThread);
    ASSERT_FALSE(shorter.empty());
    EXPECT_EQ(shorter.front(), 50);
    EXPECT_DOUBLE_EQ(chart.ys(1, kThread).front(), 100) << "interpolated between x = 49 and 51";
    EXPECT_EQ(shorter[1], 51);
}

TEST(ChartData, SyncLeavesAChartThatHasNotChanged) {
    ChartData chart(ChartKind::kNodes);
    chart.start_nodes(1, kThread);
    for (int x = 1; x <= 250; ++x) chart.push_xy(0, x, x, kThread);
    // The paint clears the change mark, so the sync that follows finds nothing to do and the 250
    // points stay, although they reach back further than the window.
    painted(chart);
    chart.sync(kThread);
    EXPECT_EQ(chart.xs(0, kThread).size(), 250u);
}

// With equal values the range would have no height to scale by. It is made one unit high with the
// value at its top, here 4 to 5, so the trace runs along y = 0.
TEST(ChartData, FlatLinearTraceSpansOneAndDrawsAtTheTop) {
    ChartData chart(ChartKind::kNodes);
    chart.start_nodes(1, kThread);
    for (int x = 1; x <= 3; ++x) chart.push_xy(0, x, 5, kThread);
    RecordingPainter painter = painted(chart, 200, 100);
    ASSERT_EQ(painter.lines.size(), 2u);
    for (const Line& line : painter.lines) {
        EXPECT_EQ(line.y0, 0);
        EXPECT_EQ(line.y1, 0);
    }
    EXPECT_EQ(painter.lines[1].x1, 200);
    ASSERT_EQ(painter.labels.size(), 1u) << "the one power of ten below 5";
    // The label belongs to 10^0 = 1, four units below the top. One unit is 100 pixels, which gives
    // 400, and labels sit 4 pixels higher. The result, 396, lies below the 100 pixel chart and is
    // still handed to the painter.
    EXPECT_EQ(painter.labels[0], std::make_pair(0, 4 * 100 - 4));
}

TEST(ChartData, ChartWithoutAnXRangePaintsNothing) {
    ChartData empty(ChartKind::kConvergence);
    // Two traces and a bar, but with x = 3 throughout: the x range has no width to divide by, so
    // even the bar is left out.
    ChartData one_x(ChartKind::kNodes);
    one_x.start_nodes(2, kThread);
    one_x.push_xy(0, 3, 10, kThread);
    one_x.push_xy(1, 3, 20, kThread);
    one_x.push_bar(4, kThread);
    for (ChartData* chart : {&empty, &one_x}) {
        RecordingPainter painter = painted(*chart);
        EXPECT_TRUE(painter.lines.empty() && painter.bars.empty() && painter.labels.empty());
        EXPECT_FALSE(chart->changed()) << "the paint takes the change mark";
    }
}

// The top of the range is 0 or negative here, so no power of ten lies at or below it. The trace
// itself is still drawn, as one line between its two points.
TEST(ChartData, LinearChartAtOrBelowZeroDrawsNoDecadeLabels) {
    const std::vector<double> values[] = {{0, 0}, {0, -3}, {-1, -2}};
    for (const std::vector<double>& ys : values) {
        ChartData chart(ChartKind::kNodes);
        chart.start_nodes(1, kThread);
        for (size_t i = 0; i < ys.size(); ++i) chart.push_xy(0, static_cast<double>(i + 1), ys[i], kThread);
        RecordingPainter painter = painted(chart);
        EXPECT_TRUE(painter.labels.empty()) << ys[1];
        EXPECT_EQ(painter.lines.size(), 1u) << ys[1];
    }
}

TEST(ChartData, PointsThatAreNotFiniteAreLeftOut) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (ChartKind kind : {ChartKind::kNodes, ChartKind::kConvergence}) {
        ChartData chart(kind);
        // The third argument selects the log scale, so the nodes chart runs linear and the
        // convergence chart logarithmic; the filter has to work on both.
        chart.setup(nullptr, 1, kind != ChartKind::kNodes, 0, 0, kThread);
        chart.push_xy(0, 1, 0.5, kThread);
        chart.push_xy(0, 2, nan, kThread);
        chart.push_xy(0, 3, inf, kThread);
        // A bad x drops the point as well. If it were kept, x_max would become infinite and no
        // scale could be worked out.
        chart.push_xy(0, inf, 0.5, kThread);
        chart.push_xy(0, 4, 0.25, kThread);
        EXPECT_EQ(chart.xs(0, kThread), (std::vector<double>{1, 4}));
        ChartData::Range range = chart.range(kThread);
        EXPECT_TRUE(std::isfinite(range.y_min) && std::isfinite(range.y_max) && range.x_max == 4);
    }
}

// The logarithm has no finite value at 0 or below, so -50 takes its place. The third point shows
// the base: ln(e) = 1.
TEST(ChartData, LogChartStoresValuesAtOrBelowZeroAsMinusFifty) {
    ChartData chart(ChartKind::kError);
    chart.setup(nullptr, 1, true, 0, 0, kThread);
    chart.push_xy(0, 1, 0, kThread);
    chart.push_xy(0, 2, -1, kThread);
    chart.push_xy(0, 3, std::exp(1.0), kThread);
    EXPECT_EQ(chart.ys(0, kThread), (std::vector<double>{-50, -50, 1}));
    // a bar of 0 or below sits where such a point would: at the bottom of this chart
    for (double bar : {0.0, -2.0}) {
        // The range runs from -50 to 1, so a bar stored as -50 lands on the bottom row, y = 100. A
        // second push replaces the first bar, since one bar is drawn after both.
        chart.push_bar(bar, kThread);
        RecordingPainter painter = painted(chart, 200, 100);
        ASSERT_EQ(painter.bars.size(), 1u) << bar;
        EXPECT_EQ(painter.bars[0].y0, 100) << bar;
    }
    chart.push_bar(std::numeric_limits<double>::quiet_NaN(), kThread);
    EXPECT_EQ(painted(chart, 200, 100).bars[0].y0, 100) << "a bar that is not finite keeps the last one";
}

// Bounds of 0 or below mean "leave as it is": the second setup changes the title but keeps 1e-3
// and 10, and clear keeps them too. The points at 1e-6 and 1e3 lie outside and do not widen the
// range.
TEST(ChartData, SetupFixesABoundOnlyWhenItIsAboveZero) {
    ChartData chart(ChartKind::kError);
    chart.setup(nullptr, 1, true, 1e-3, 10, kThread);
    chart.setup("again", 1, true, 0, -1, kThread);
    chart.clear(kThread);
    chart.push_xy(0, 1, 1e-6, kThread);
    chart.push_xy(0, 2, 1e3, kThread);
    ChartData::Range range = chart.range(kThread);
    EXPECT_DOUBLE_EQ(range.y_min, std::log(1e-3));
    EXPECT_DOUBLE_EQ(range.y_max, std::log(10.0));
    EXPECT_EQ(chart.title(kThread), "again");
}

// The starting points sit at x = 1, and their number need not equal the trace count: an error
// chart with one trace still gets points in two, and a convergence chart with three gets them in
// two.
TEST(ChartData, StartFunctionsPushTheirStartingPoints) {
    struct Case {
        ChartKind kind;
        int traces;
        std::vector<size_t> points;   // points of traces 1 to 5 after the start
    };
    const Case cases[] = {
        {ChartKind::kError, 3, {1, 1, 1, 0, 0}},
        {ChartKind::kError, 5, {1, 1, 1, 1, 1}},
        {ChartKind::kError, 1, {1, 1, 0, 0, 0}},
        {ChartKind::kConvergence, 3, {1, 1, 0, 0, 0}},
        {ChartKind::kTimestep, 1, {0, 0, 0, 0, 0}},
        {ChartKind::kNodes, 2, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        ChartData chart(c.kind);
        // If a start kept old points, this one at x = 7 would show up in the sizes or as the first
        // x.
        chart.push_xy(0, 7, 3, kThread);   // an earlier run's point goes
        switch (c.kind) {
            case ChartKind::kError: chart.start_error(c.traces, 1e-4, 1e-5, kThread); break;
            case ChartKind::kConvergence: chart.start_convergence(c.traces, 1e-6, kThread); break;
            case ChartKind::kTimestep: chart.start_timestep(c.traces, kThread); break;
            case ChartKind::kNodes: chart.start_nodes(c.traces, kThread); break;
        }
        EXPECT_EQ(chart.trace_count(kThread), c.traces) << chart_caption(c.kind);
        for (int i = 0; i < ChartData::kTraces; ++i) {
            std::vector<double> xs = chart.xs(i, kThread);
            EXPECT_EQ(xs.size(), c.points[static_cast<size_t>(i)]) << chart_caption(c.kind) << " trace " << i + 1;
            if (!xs.empty()) { EXPECT_EQ(xs[0], 1); }
        }
    }
    ChartData convergence(ChartKind::kConvergence);
    convergence.start_convergence(2, 1e-6, kThread);
    EXPECT_EQ(convergence.title(kThread), "log Convergence");
}

// A start with three traces rewrites the fourth help line of that chart for good, so the result
// depends on the earlier starts of the same object and not just on the latest count.
TEST(ChartData, ErrorStartWithThreeTracesNamesTheFrontError) {
    ChartData four(ChartKind::kError);
    four.start_error(4, 1e-4, 1e-5, kThread);
    EXPECT_EQ(four.help_line(3, kThread), "--- Largest time error");
    ChartData three(ChartKind::kError);
    three.start_error(3, 1e-4, 1e-5, kThread);
    EXPECT_EQ(three.help_line(3, kThread), "--- RMS Front or Resolve error");
    three.start_error(4, 1e-4, 1e-5, kThread);
    EXPECT_EQ(three.help_line(3, kThread), "--- RMS Front or Resolve error") << "a later start keeps it";
    three.start_error2(2, 1e-4, 1e-5, 1e-3, 1e-6, kThread);
    EXPECT_DOUBLE_EQ(three.range(kThread).y_min, std::log(1e-6)) << "the lower floor of the two";
}

TEST(ChartData, HelpListsTheDrawnTracesAndTheTarget) {
    ChartData nodes(ChartKind::kNodes);
    nodes.start_nodes(2, kThread);
    std::vector<ChartData::HelpLine> lines = nodes.help_listing(kThread);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "--- Mesh Nodes");
    EXPECT_EQ(lines[1].text, "--- Mesh Cells");

    ChartData error(ChartKind::kError);
    error.start_error(2, 1e-3, 1e-4, kThread);
    lines = error.help_listing(kThread);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2].text, "--- Errlim target");
    EXPECT_EQ(lines[2].pen, 5);
    EXPECT_STREQ(kChartPenNames[lines[2].pen], "lightsalmon");

    ChartData timestep(ChartKind::kTimestep);
    timestep.start_timestep(3, kThread);
    // The third listed timestep trace shows the general sentence of the dialog instead of a trace
    // name.
    EXPECT_EQ(timestep.help_listing(kThread)[2].text, "This is a dialog to explain status plots.");
}

// log10(2e-4) is about -3.7, so the lowest whole exponent inside the range is -3, and the labels
// climb from there to 1.
TEST(ChartData, LogDecadesAreLabelledByTheirExponent) {
    ChartData chart(ChartKind::kConvergence);
    chart.start_convergence(1, 2e-4, kThread);   // spans 2e-4 to 10
    // The start gives a point at x = 1 only; a second x is needed before anything is painted. 1e-2
    // lies inside the range and leaves it as it is.
    chart.push_xy(0, 2, 1e-2, kThread);
    RecordingPainter painter = painted(chart, 100, 100);
    std::vector<int> exponents;
    for (auto [k, y] : painter.labels) exponents.push_back(k);
    EXPECT_EQ(exponents, (std::vector<int>{-3, -2, -1, 0, 1}));
    EXPECT_EQ(painter.labels.back().second, -4) << "10 is the top of the chart";
}

}  // namespace
