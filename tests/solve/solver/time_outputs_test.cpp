// What a time run shows: the output schedule of the MONITORS and PLOTS groups, the step
// line of the job log and the labels of the status table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/plots/plot_list.h"
#include "solve/solver/time_solve.h"

namespace {

// A schedule of one cycle group (interval 5) and one time group (0.5, 1.0, 1.5).
struct Schedule {
    // Entries count from 1 in the order added, so the cycle group is entry 1 and the time group
    // entry 2, the numbers the tests below expect.
    Schedule() {
        PlotTimeEntry& cycles = list[list.add_entry(false)];
        cycles.cycle = 5;
        cycles.next_cycle = 5;
        PlotTimeEntry& times = list[list.add_entry(false)];
        for (double t : {0.5, 1.0, 1.5}) times.times.push(t);
    }
    PlotTimeList list;
};

// Not a pure query: due_entries moves the schedule in the list past what it reports, so the order
// of calls on one list matters.
std::vector<int> due(PlotTimeList& list, int cycle, double t, double dt, bool monitors_only = false,
                     bool stop_all = false) {
    std::vector<int> entries;
    for (const TimeSolve::DueEntry& d : TimeSolve::due_entries(list, cycle, monitors_only, t, dt, stop_all))
        entries.push_back(d.entry);
    return entries;
}

TEST(TimeOutputs, ACycleGroupIsDrawnEveryIntervalAndATimeGroupAtEachTime) {
    Schedule s;
    std::vector<int> drawn_at;
    // The time stays at or below 0.16, short of the first listed 0.5, so only the cycle group can
    // answer here.
    for (int cycle = 1; cycle <= 16; ++cycle)
        if (!due(s.list, cycle, 0.01 * cycle, 0.01).empty()) drawn_at.push_back(cycle);
    EXPECT_EQ(drawn_at, (std::vector<int>{5, 10, 15}));
    // The time 1.0 is due at the step ending at 0.9995 with dt = 0.1, and only once.
    Schedule t;
    EXPECT_EQ(due(t.list, 1, 0.6, 0.1), (std::vector<int>{2}));
    // 0.9985 falls short of 1.0 by 1.5 % of dt and is too early; 0.9995 falls short by 0.5 % and
    // counts as arrived.
    EXPECT_EQ(due(t.list, 2, 0.9985, 0.1), (std::vector<int>{}));
    EXPECT_EQ(due(t.list, 2, 0.9995, 0.1), (std::vector<int>{2}));
    EXPECT_EQ(due(t.list, 3, 0.9995, 0.1), (std::vector<int>{}));
    // Two of the three times are used up, so the 1-based position stands at the third, 1.5.
    EXPECT_EQ(t.list[2].next_time, 3);
}

TEST(TimeOutputs, AStopNowDrawsEveryGroupAndMonitorsAreDrawnWhenAsked) {
    Schedule s;
    // Neither group is due by itself: cycle 1 is before 5 and time 0.01 before 0.5.
    EXPECT_EQ(due(s.list, 1, 0.01, 0.01, false, true), (std::vector<int>{1, 2}));
    PlotTimeList list;
    PlotTimeEntry& monitors = list[list.add_entry(true)];
    monitors.cycle = 10;
    monitors.next_cycle = 10;
    const std::vector<TimeSolve::DueEntry> d = TimeSolve::due_entries(list, 1, true, 0.01, 0.01, false);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_TRUE(d[0].monitors);
    // Drawing on request at cycle 1 leaves the regular schedule where it was.
    EXPECT_EQ(list[1].next_cycle, 10);
}

TEST(TimeOutputs, TheNextOutputTimeIsTheNearestListedOneAhead) {
    Schedule s;
    EXPECT_DOUBLE_EQ(TimeSolve::next_plot_time(s.list, 0, 2), 0.5);
    // A listed time equal to the current one is not ahead, so 0.5 yields 1.0; past the last, 1.5,
    // the third argument is returned.
    EXPECT_DOUBLE_EQ(TimeSolve::next_plot_time(s.list, 0.5, 2), 1.0);
    EXPECT_DOUBLE_EQ(TimeSolve::next_plot_time(s.list, 1.7, 2), 2);
}

TEST(TimeOutputs, TheStepLineIsBuiltFromItsPieces) {
    TimeSolve::StepLineFacts f;
    f.cycle = 12;
    f.time = 0.25;
    f.dt = 0.002;
    f.nodes = 765;
    f.cells = 1441;
    f.dofs = 2970;
    f.rms_error = 6.129e-5;
    f.max_error = 9.596e-5;
    f.tag = 'C';
    f.variable = 1;
    f.field_count = 1;
    f.time_error = 8.4e-5;
    // The counts go into the line as they are, so they bring their own leading space.
    f.counts = " Tmx=(27)";
    f.memory_kib = 6258;
    EXPECT_EQ(TimeSolve::step_line(f), "Step 12 Time= 0.250000 Dt= 0.002000 Nodes=765 Cells=1441 DOF=2970 RMS ERR= "
                                       "6.129e-5 MAX ERR= 9.596e-5 TIME ERR(V1 )= 8.400e-5 Tmx=(27) MEM(KiB)=6258");
    struct Label {
        char tag;
        int index, fields;
        const char* text;
    } labels[] = {{'C', 3, 9, "V3 "}, {'C', 10, 10, "V10"}, {'G', 2, 1, "G2"}, {'x', 0, 1, "Vol"},
                  {'s', 0, 1, "Skw"}, {'r', 0, 1, ""}};
    // A one-digit V label is padded to three characters, which gives the "V1 " in the step line
    // above; G labels are not padded.
    for (const Label& l : labels) EXPECT_EQ(TimeSolve::error_label(l.tag, l.index, l.fields), l.text);
}

TEST(TimeOutputs, StatusLabelsFollowTheCellLimitAndTheErrorTag) {
    // Reaching the limit exactly already switches the label.
    EXPECT_STREQ(TimeSolve::cells_label(100, 100), "Cells>Limit");
    EXPECT_STREQ(TimeSolve::cells_label(99, 100), "Cells");
    EXPECT_EQ(TimeSolve::time_error_label('C', 2), "Max Terr(V2)");
    EXPECT_EQ(TimeSolve::time_error_label('x', 0), "Max Terr(Vol)");
    EXPECT_EQ(TimeSolve::time_error_label('s', 0), "Max Terr(Skew)");
    // Here the tag replaces the whole label, whereas error_label gives an empty text for it.
    EXPECT_EQ(TimeSolve::time_error_label('r', 0), "Grow Limit");
    EXPECT_EQ(TimeSolve::time_error_label('G', 1), "Max Terr(G1)");
}

}  // namespace
