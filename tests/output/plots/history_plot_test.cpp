// HISTORY drawings as the dispatcher makes them from recorded samples: the part of the
// record the window clauses show, the axis it gives, the print file's blocks and the
// curves of several functions at several AT points.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "drawing/drawing_fixture.h"
#include "drawing/fdrawing.h"
#include "language/expressions/tree_ops.h"
#include "language/expressions/tree_fixtures.h"
#include "output/plots/plot.h"
#include "output/plots/plot_base.h"
#include "output/plots/plot_kinds.h"
#include "run/pde_data.h"
#include "solve/formulation/evaluator.h"
#include "support/file_text.h"
#include "support/temp_folder.h"

namespace {

using drawing_test::Record;

// Takes each word's bytes from the low end up and drops the zero ones, so the padding of a last
// word does not reach the text: 0x00006131 gives "1a".
std::string text_of(const Record& r) {
    std::string text;
    for (uint32_t word : r.data)
        for (int b = 0; b < 4; ++b)
            if (char c = static_cast<char>(word >> (8 * b) & 0xFF)) text += c;
    return text;
}

// A time history of u (and v) whose samples are the times themselves (v: twice them).
struct RecordedHistory : testing::Test {
    // The order of the members matters. base is built from the address of run, and plot_, declared
    // last, is destroyed first, while the run and base it points to still exist.
    test_support::TempFolder folder;
    PDEData run{nullptr, BString("plate"), BString("/tmp/"), 1, false};
    PlotBase base{&run, 1};
    Evaluator e;

    // Makes a new plot in plot_, which destroys the one before, so an earlier returned reference
    // is dead after the next call. The times are appended to run.history_times, not put in place
    // of the old ones; a test that calls this again must empty that list first.
    HistoryPlot& history(const std::vector<double>& times, int functions = 1, int at_points = 0) {
        plot_ = make_plot(plot_kind::history, &run);
        auto& h = static_cast<HistoryPlot&>(*plot_);
        h.plot_base = &base;
        h.abscissa_kind = 'T';
        h.abscissa_label = "Time";
        h.titles.push(BString("temps"));
        // Printing to a file in the test's own folder is what lets printed() and body() read back
        // which samples were shown.
        h.print = true;
        h.file_name = path().c_str();
        for (int f = 1; f <= functions; ++f) {
            h.functions.push(tree_test::real(0));
            h.function_labels.push(BString(f == 1 ? "u" : "v"));
        }
        // AT point j is (j, 0.5), which the print file's headers show as "AT (1,0.5)" and so on.
        for (int j = 1; j <= at_points; ++j) {
            h.at_exprs.push(tree_test::bin(ops::pointval, tree_test::real(j), tree_test::real(0.5)));
            h.at_nodes.push(0);
        }
        // The value lists must be sized before the loop below pushes into them. Functions and
        // points count from 1, and without AT points the samples go into point 1.
        h.size_values(functions, at_points);
        for (double t : times) {
            run.history_times.push(t);
            // The offset of 10 a point keeps the curves apart: function 2 at point 3 and time 2
            // holds 2 * 2 + 10 * 2 = 24.
            for (int f = 1; f <= functions; ++f)
                for (int j = 1; j <= std::max(1, at_points); ++j) h.values[f][j].push(f * t + 10 * (j - 1));
        }
        // The run stands at its last sample, as it would when a history is drawn during a solve.
        if (!times.empty()) run.time = times.back();
        return h;
    }
    void draw() { plot_->do_plot(false, e, e); }
    std::string path() const { return folder.path("temps.p"); }
    std::string printed() const { return test_support::read_file(path()); }
    // What follows the first line holding only a closing brace, the end of the print file's
    // heading; the whole text if there is no such line.
    std::string body() const {
        const std::string text = printed();
        const size_t end = text.find("\n}\n");
        return end == std::string::npos ? text : text.substr(end + 3);
    }
    DRect2 axis_range() const { return plot_->drawing->data_range; }

    std::unique_ptr<Plot> plot_;
};

TEST_F(RecordedHistory, ASingleSampleDrawsAndPrintsNothing) {
    history({0.5});
    draw();
    EXPECT_FALSE(std::filesystem::exists(path()));
    EXPECT_EQ(drawing_test::display_records(*plot_->drawing->page->DataList).size(), 0u);
}

// The axis of line plots adds 5% of the abscissa range on either side.
TEST_F(RecordedHistory, TheWindowClausesChooseTheShownSamplesAndTheAxis) {
    // A width of 0 and an interval of 0 to 0 stand for clauses not given, as kNoStart does for
    // after.
    struct Case {
        const char* what;
        std::vector<double> times;
        double after, width, lo, hi;
        const char* abscissa_block;
        double x0, x1;   // the abscissa range the axis is made from
    };
    // The interval's axis spans the clause's own bounds, 1 to 3, though its samples run only from
    // 1.2 to 2.8. The other axes span the shown samples. A width keeps the sample on its lower
    // edge (8 = 10 - 2), while after leaves out the sample at time 1 itself.
    const Case cases[] = {
        {"the whole record", {0, 1, 2}, HistoryPlot::kNoStart, 0, 0, 0,
         "\n Time  3\n   0.0000000000   1.0000000000   2.0000000000\n", 0, 2},
        {"a width of 2 at time 10", {0, 2, 4, 6, 7.5, 8, 9, 10}, HistoryPlot::kNoStart, 2, 0, 0,
         "\n Time  3\n   8.0000000000   9.0000000000   10.000000000\n", 8, 10},
        {"the interval [1, 3]", {0, 0.5, 1.2, 2, 2.8, 3.5, 4}, HistoryPlot::kNoStart, 0, 1, 3,
         "\n Time  3\n   1.2000000000   2.0000000000   2.8000000000\n", 1, 3},
        {"after time 1", {0, 1, 2, 3}, 1, 0, 0, 0, "\n Time  2\n   2.0000000000   3.0000000000\n", 2, 3},
    };
    for (const Case& c : cases) {
        // Without this the samples of the case before would stay in front of the new ones.
        run.history_times.resize(0);
        HistoryPlot& h = history(c.times);
        h.after = c.after;
        h.window_width = c.width;
        h.window_lo = c.lo;
        h.window_hi = c.hi;
        draw();
        // Only the start of the body is compared, because the data block of u follows the abscissa
        // block.
        EXPECT_EQ(body().substr(0, std::string(c.abscissa_block).size()), c.abscissa_block) << c.what;
        // For the width case the margin is 0.05 * (10 - 8) = 0.1, so the axis runs from 7.9 to
        // 10.1.
        const double margin = 0.05 * (c.x1 - c.x0);
        EXPECT_NEAR(axis_range().x0, c.x0 - margin, 1e-6) << c.what;
        EXPECT_NEAR(axis_range().x1, c.x1 + margin, 1e-6) << c.what;
    }
}

TEST_F(RecordedHistory, PrintTimesPrintOnlyTheSamplesTakenAtExactlyThoseTimes) {
    // Both print times have exact binary values and equal a recorded sample. 0, 0.75 and 1.25
    // match neither, so the count in the heading is 2.
    HistoryPlot& h = history({0, 0.5, 0.75, 1, 1.25});
    h.print_times.push(0.5);
    h.print_times.push(1);
    draw();
    EXPECT_EQ(body(),
              "\n Time  2\n   0.5000000000   1.0000000000\n"
              "\n DATA { temps : u }\n   0.5000000000   1.0000000000\n");
}

TEST_F(RecordedHistory, IntegratedBlocksOfTwoFunctionsAtThreePoints) {
    HistoryPlot& h = history({0, 1, 2}, 2, 3);
    h.integrate = true;
    draw();
    const std::string text = body();
    // The search position moves past each block found, so the blocks must also come in order: the
    // three points of u, then those of v.
    size_t at = 0;
    for (const char* label : {"u", "v"}) {
        for (int j = 1; j <= 3; ++j) {
            const std::string header = std::string("\n DATA { temps : ") + label + " AT (" + std::to_string(j) + ",0.5) }\n";
            at = text.find(header, at);
            ASSERT_NE(at, std::string::npos) << header << text;
            at += header.size();
            // u = t + 10 (j - 1) and v = 2 t + 10 (j - 1) over [0, 2].
            const double integral = (label[0] == 'u' ? 2 : 4) + 20.0 * (j - 1);
            EXPECT_EQ(text.substr(at, text.find('\n', at) - at + 1), format_text("{ Integral=%14.10e }\n", integral));
        }
    }
    // Function 2 at point 3 is 2t + 20, whose integral over [0, 2] is 4 + 40 = 44. The samples lie
    // on straight lines, so the trapezoid rule gives this exactly.
    EXPECT_DOUBLE_EQ(h.curve_integrals[2][3], 44);
}

TEST_F(RecordedHistory, TwoFunctionsAtThreePointsDrawSixCurvesTaggedByFunction) {
    history({0, 1, 2}, 2, 3);
    draw();
    std::set<std::string> tags;
    for (const Record& r : drawing_test::display_records(*plot_->drawing->page->DataList)) {
        if (r.op != DLprint) continue;
        const std::string text = text_of(r);
        // A digit for the function and a letter for the AT point. Other texts in the data list
        // fail this test, and the set takes a tag drawn more than once as one.
        if (text.size() == 2 && (text[0] == '1' || text[0] == '2') && text[1] >= 'a' && text[1] <= 'c') tags.insert(text);
    }
    EXPECT_EQ(tags, (std::set<std::string>{"1a", "1b", "1c", "2a", "2b", "2c"}));
    std::vector<std::string> legend;
    for (const Record& r : drawing_test::display_records(*plot_->drawing->page->LabelList))
        if (r.op == DLprint) legend.push_back(text_of(r));
    EXPECT_NE(std::find(legend.begin(), legend.end(), "1: u"), legend.end());
    EXPECT_NE(std::find(legend.begin(), legend.end(), "2: v"), legend.end());
    EXPECT_NE(std::find(legend.begin(), legend.end(), "HISTORY"), legend.end());
}

}  // namespace
