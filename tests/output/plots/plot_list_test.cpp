/*
 * Exercises the plot list, the plot time entries and the passing of stage histories from one run
 * to the next. Plots are pushed into a list that owns them and are addressed by number from 1.
 * Time entries are filled clause by clause, with the last time handed along by reference. For the
 * histories, a save copies the curves into job vectors, and a restore puts them into a newly built
 * list, which must have the same layout as the saved one.
 */
#include "output/plots/plot_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "baselib/runtime/exception_categories.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/text_loc.h"
#include "output/plots/plot.h"
#include "output/plots/plot_kinds.h"
#include "run/job_vectors.h"
#include "run/pde_data.h"
#include "support/capture.h"

namespace {

// An empty result means that no RTException came; exceptions of other types pass through and fail
// the test. The message is copied into the returned string before the exception object goes away.
std::string error_of(const std::function<void()>& action) {
    test_support::LogCapture quiet;
    try {
        action();
    } catch (const RTException& e) {
        return e.what();
    }
    return "";
}

// A substring is enough, so text around the message does not matter. An empty string never
// contains a message, so a refusal that fails to happen is noticed too.
bool mentions(const std::string& text, const char* message) { return text.find(message) != std::string::npos; }

TEST(PlotList, PushGrowsBy32AndReturnsThePlotsNumber) {
    PlotList list;
    EXPECT_EQ(Plot::push(list, make_plot(plot_kind::contour, nullptr)), 1);
    EXPECT_EQ(list.capacity(), 32);
    // The 32nd plot still fits the first block; growth waits until a plot finds no room.
    for (int n = 2; n <= 32; ++n) EXPECT_EQ(Plot::push(list, make_plot(plot_kind::contour, nullptr)), n);
    EXPECT_EQ(list.capacity(), 32);
    EXPECT_EQ(Plot::push(list, make_plot(plot_kind::vector, nullptr)), 33);
    EXPECT_EQ(list.capacity(), 64);
    EXPECT_EQ(list.at(33).kind, plot_kind::vector);
    EXPECT_THROW(list.at(34), RTException);
    // Numbers start at 1, so 0 is refused just like 34, the number after the last plot.
    EXPECT_THROW(list.at(0), RTException);
}

TEST(PlotList, AnEmptyListFreesNothing) {
    // The real check is the destructor at the end of the scope, which meets a list that never
    // allocated.
    PlotList list;
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.capacity(), 0);
}

TEST(PlotTimeList, GrowsBySixFifthsAndTen) {
    PlotTimeList list;
    // The new capacity is six fifths of the old one plus 10: 0 gives 10, and the eleventh entry
    // turns 10 into 12 + 10 = 22.
    const int capacities[] = {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 22};
    for (int n = 1; n <= 11; ++n) {
        EXPECT_EQ(list.add_entry(n % 2 == 1), n);
        EXPECT_EQ(list.capacity(), capacities[n - 1]) << n;
    }
    EXPECT_TRUE(list[1].is_monitor);
    EXPECT_FALSE(list[2].is_monitor);
    // A new entry has neither a cycle nor times; the clauses that follow decide which form it
    // takes.
    EXPECT_EQ(list[11].cycle, 0);
    EXPECT_EQ(list[11].times.length(), 0);
}

// An entry's times after the given clauses: listed times first, then one BY ... TO.
struct TimesCase {
    std::vector<double> listed;
    double step;
    double end;
    std::vector<double> times;
};

TEST(PlotTimeEntry, ByToAppendsStepsBelowTheEndThenTheEnd) {
    const TimesCase cases[] = {
        {{0}, 0.3, 1, {0, 0.3, 0.6, 0.9, 1}},       // 0.9 lies below 1 - 0.03
        {{0}, 0.5, 1, {0, 0.5, 1}},                 // the step landing on 1 is not added twice
        {{0}, 0.25, 1, {0, 0.25, 0.5, 0.75, 1}},
        {{0, 2}, 1, 4, {0, 2, 3, 4}},               // from the last time listed
        {{}, 0.5, 1, {0.5, 1}},                     // no time yet: from 0
        {{0}, 2, 1, {0, 1}},                        // a step beyond the end
        {{0}, 0.1, 1, {0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1}},
    };
    for (const TimesCase& c : cases) {
        PlotTimeEntry entry;
        // This variable links the clauses: add_time moves it to the time listed, and add_range
        // steps on from there. With 0 and 2 listed, BY 1 TO 4 therefore adds 3 and 4.
        double last = 0;
        for (double t : c.listed) entry.add_time(t, last, TextLoc{});
        entry.add_range(c.step, c.end, last, TextLoc{});
        ASSERT_EQ(entry.times.length(), static_cast<int>(c.times.size())) << c.step;
        // Stepped times may carry rounding errors, hence the tolerance. With a step of 0.1 the
        // tenth step lands on or next to 1 and must not appear beside the end itself: 11 times,
        // not 12.
        for (int i = 1; i <= entry.times.length(); ++i) EXPECT_NEAR(entry.times[i], c.times[i - 1], 1e-12) << c.step;
        // The end is compared exactly because it is appended as given, not reached by adding
        // steps.
        EXPECT_EQ(entry.times[entry.times.length()], c.end);
        // The last time has to move to the end of the range, or a further BY clause would start
        // from too early a time.
        EXPECT_EQ(last, std::max(c.end, c.listed.empty() ? 0.0 : c.listed.back()));
    }
}

TEST(PlotTimeEntry, RefusesMixedFormsAndStepsThatNeverEnd) {
    struct Case {
        const char* what;
        std::function<void(PlotTimeEntry&, double&)> clause;
        const char* message;
    };
    // An entry holds either a cycle or times, so a time clause after set_cycle is refused. A step
    // that is no number needs its own row because NaN compares false with everything, and a plain
    // test for a step below 0 would let it through.
    const Case cases[] = {
        {"a time after FOR CYCLE",
         [](PlotTimeEntry& e, double& l) {
             e.set_cycle(10, TextLoc{});
             e.add_time(1, l, TextLoc{});
         },
         "Mixed Plot Time Forms"},
        {"BY after FOR CYCLE",
         [](PlotTimeEntry& e, double& l) {
             e.set_cycle(10, TextLoc{});
             e.add_range(1, 2, l, TextLoc{});
         },
         "Mixed Plot Time Forms"},
        {"BY 0", [](PlotTimeEntry& e, double& l) { e.add_range(0, 1, l, TextLoc{}); }, "ZERO time interval"},
        {"a negative BY", [](PlotTimeEntry& e, double& l) { e.add_range(-0.1, 1, l, TextLoc{}); },
         "Negative time interval"},
        {"a BY that is no number",
         [](PlotTimeEntry& e, double& l) { e.add_range(std::numeric_limits<double>::quiet_NaN(), 1, l, TextLoc{}); },
         "Negative time interval"},
        {"a tiny BY", [](PlotTimeEntry& e, double& l) { e.add_range(1e-9, 1, l, TextLoc{}); }, "Too many plot times"},
        {"FOR CYCLE = 0", [](PlotTimeEntry& e, double&) { e.set_cycle(0, TextLoc{}); }, "CYCLE must be at least 1"},
        {"FOR CYCLE = 0.5", [](PlotTimeEntry& e, double&) { e.set_cycle(0.5, TextLoc{}); }, "CYCLE must be at least 1"},
        {"FOR CYCLE = -3", [](PlotTimeEntry& e, double&) { e.set_cycle(-3, TextLoc{}); }, "CYCLE must be at least 1"},
    };
    for (const Case& c : cases) {
        PlotTimeEntry entry;
        double last = 0;
        std::string message = error_of([&] { c.clause(entry, last); });
        EXPECT_TRUE(mentions(message, c.message)) << c.what << ": " << message;
        // BY 1e-9 TO 1 would ask for a billion times; even when it is refused, the entry may not
        // have grown past the limit.
        EXPECT_LE(entry.times.length(), PlotTimeEntry::kMaxTimes) << c.what;
    }
}

TEST(PlotTimeEntry, ACycleIsTruncatedAndKeptInRange) {
    struct Case {
        double value;
        int cycle;
    };
    // 10.9 loses its fraction and becomes 10, while 1e12 is held at 2147483647, since converting a
    // double outside the range of int is undefined.
    const Case cases[] = {{10, 10}, {10.9, 10}, {1, 1}, {1e12, std::numeric_limits<int32_t>::max()}};
    for (const Case& c : cases) {
        PlotTimeEntry entry;
        entry.set_cycle(c.value, TextLoc{});
        EXPECT_EQ(entry.cycle, c.cycle) << c.value;
    }
}

// ---- stage histories ----

struct StageHistories : testing::Test {
    // The plots receive a pointer to this run. As a fixture member it outlives the lists, which
    // are local to the test bodies.
    PDEData run{nullptr, BString("plate"), BString("/tmp/"), 1, false};

    // A list of a contour plot and a stage history of 2 functions at 3 AT points.
    void build(PlotList& list, NVector& stage_list, double offset) {
        // The contour plot takes number 1, so the history is plot 2 but entry 1 of the stage list,
        // and a mix-up of the two numberings shows.
        Plot::push(list, make_plot(plot_kind::contour, &run));
        auto history = std::make_unique<HistoryPlot>(plot_kind::history, &run);
        // The value table must have its size before the loop below writes to it.
        history->size_values(2, 3);
        // Each curve gets one telling value: function 2 at point 3 holds 23 with offset 0 and 123
        // with offset 100.
        for (int f = 1; f <= 2; ++f)
            for (int j = 1; j <= 3; ++j) history->values[f][j].push(offset + 10 * f + j);
        history->abscissa.push2(1, 2);
        history->draw_count = 5;
        stage_list.push(static_cast<uint16_t>(Plot::push(list, std::move(history))));
    }
};

TEST_F(StageHistories, SaveCodesEachCurveByHistoryFunctionAndAT) {
    PlotList list;
    NVector stage_list;
    build(list, stage_list, 0);
    JobVectors save;
    Plot::save_histories(list, save, stage_list);
    ASSERT_EQ(save.codes.length(), 6);
    int k = 0;
    for (int f = 1; f <= 2; ++f) {
        for (int j = 1; j <= 3; ++j) {
            ++k;
            // The upper part is the place in the stage list, not the plot number. For function 2
            // at point 3 the code is 65536 + 512 + 3 = 66051, and it comes sixth because the
            // points run fastest.
            EXPECT_EQ(save.codes[k], (1 << 16) | (f << 8) | j);
            EXPECT_EQ(save.curves[k][1], 10 * f + j);
        }
    }
    // Draw count and abscissas are kept once per history, not once per curve.
    EXPECT_EQ(save.counts[1], 5);
    EXPECT_EQ(save.abscissas[1].length(), 2);

    // The next stage's run gets the curves back.
    PlotList next;
    NVector next_stage_list;
    // The offset of 100 makes the new run's values differ from the saved ones, so 23 below can
    // only come from the save.
    build(next, next_stage_list, 100);
    Plot::restore_histories(next, save, next_stage_list);
    auto& restored = static_cast<HistoryPlot&>(next.at(2));
    EXPECT_EQ(restored.values[2][3][1], 23);
    EXPECT_EQ(restored.draw_count, 5);
    // Two and not four: the saved abscissas replace those already there instead of being appended.
    EXPECT_EQ(restored.abscissa.length(), 2);
}

TEST_F(StageHistories, SavingWithoutStageHistoriesKeepsTheSave) {
    PlotList list;
    NVector stage_list;
    build(list, stage_list, 0);
    JobVectors save;
    // The 7 is a marker for what an earlier save left behind. An empty stage list must not clear
    // it, or histories would be lost across a run that has none.
    save.codes.push(7);
    NVector none;
    Plot::save_histories(list, save, none);
    ASSERT_EQ(save.codes.length(), 1);
    EXPECT_EQ(save.codes[1], 7);
}

TEST_F(StageHistories, ARestoreIntoAChangedDescriptorIsRefused) {
    PlotList list;
    NVector stage_list;
    build(list, stage_list, 0);
    JobVectors save;
    Plot::save_histories(list, save, stage_list);

    struct Case {
        const char* what;
        std::function<void(PlotList&, NVector&)> change;
    };
    // Each row breaks one agreement between save and run: the kind of plot, the number of
    // functions, the number of points, or the presence of a stage history at all.
    const Case cases[] = {
        {"the stage-history number now names a contour plot",
         [](PlotList&, NVector& stages) { stages[1] = 1; }},
        {"the history now has one function",
         [](PlotList& next, NVector&) { static_cast<HistoryPlot&>(next.at(2)).size_values(1, 3); }},
        {"the history now has two AT points",
         [](PlotList& next, NVector&) { static_cast<HistoryPlot&>(next.at(2)).size_values(2, 2); }},
        {"the run has no stage history any more", [](PlotList&, NVector& stages) { stages.resize(0); }},
    };
    for (const Case& c : cases) {
        PlotList next;
        NVector next_stage_list;
        // The list is built anew for each row because the change spoils it; the save is the same
        // one throughout.
        build(next, next_stage_list, 100);
        c.change(next, next_stage_list);
        std::string message = error_of([&] { Plot::restore_histories(next, save, next_stage_list); });
        EXPECT_TRUE(mentions(message, "Inconsistent History Restore")) << c.what << ": " << message;
    }
}

}  // namespace
