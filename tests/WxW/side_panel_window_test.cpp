// The side panel of a real run in process: the pad's rows as the steady status table
// wrote them, the charts the run fed and the colours they paint, the help window of a
// chart, the BATCH list's checking rows, and the notebook's timing of its refresh.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>
#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/image.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "WxW/page_item.h"
#include "WxW/page_stack.h"
#include "WxW/pde_page.h"
#include "WxW/progress_gauge.h"
#include "WxW/side_panel.h"
#include "WxW/status_chart.h"
#include "baselib/runtime/report_flags.h"
#include "baselib/runtime/thread_table.h"
#include "geometry/mesh/element.h"
#include "run/global_data.h"
#include "run/pde_thread.h"
#include "run/task_list.h"
#include "solve/formulation/evaluator.h"
#include "support/file_text.h"
#include "support/temp_folder.h"
#include "window_session.h"

namespace {

using window_test::notebook;
using window_test::open_script;
using window_test::close_all;
using window_test::idle;
using test_support::TempFolder;
using Colour = std::tuple<int, int, int>;

// Follows both pointers unchecked, so the job must already have its plot page and panel; the tests
// assert that open_script gave a job before they come here.
SidePanel& side_panel(PageItem* job) { return *job->plot_page->side_panel; }

// The square plate at ORDER 1 refines three times to meet its ERRLIM.
const char* const kPlate =
    "TITLE 'plate'\nSELECT\n  ERRLIM = 1e-4\n  ORDER = 1\nVARIABLES u\nEQUATIONS\n  div(grad(u)) + 4 = 0\n"
    "BOUNDARIES\n  REGION 1\n    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n";

// Runs a script job to its end, the panel refreshed as the notebook would.
void run_to_end(PageItem* job) {
    // The ASSERT lines below return from this helper only. A caller goes on after a failed wait,
    // and its own checks then report the missing results.
    notebook().runjob(job, false);
    // The start has to be seen first. Just after runjob the job may still be idle, and a wait for
    // idle alone could then end before the run has begun.
    ASSERT_TRUE(window_test::run_events_until([&] { return job->thread->job_state.load() != PDEIdle; }, 10000));
    ASSERT_TRUE(window_test::run_events_until([&] { return idle(job); }, 60000));
    side_panel(job).check_refresh();
    // The condition stays false, so events are handled for the whole 300 ms and the refreshed
    // windows get time to repaint.
    window_test::run_events_until([] { return false; }, 300);
}

// The colours a window shows now, as a capture of the screen would.
std::set<Colour> colours_of(wxWindow* window, int top = 0, int bottom = -1) {
    // Paints what is still pending at once; otherwise the copy below could hold the window's
    // earlier content.
    window->Update();
    wxSize size = window->GetClientSize();
    if (bottom < 0) bottom = size.GetHeight();
    wxBitmap picture(size.GetWidth(), size.GetHeight());
    {
        // The block ends the life of the memory DC before the bitmap is converted, since a bitmap
        // should not be read while it is still selected into a DC.
        wxClientDC screen(window);
        wxMemoryDC memory(picture);
        memory.Blit(0, 0, size.GetWidth(), size.GetHeight(), &screen, 0, 0);
    }
    wxImage image = picture.ConvertToImage();
    std::set<Colour> found;
    // Rows run from top up to but not including bottom, cut to the picture, so a strip that
    // reaches past the window's edge reads no pixel outside the image.
    for (int y = std::max(top, 0); y < std::min(bottom, image.GetHeight()); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            found.insert({image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)});
    return found;
}

// The last "GRID n Nodes=.. Cells=.. DOF=.." line of the job log, as (grid, nodes, cells, dofs).
std::vector<std::string> last_grid_line(const std::string& log) {
    std::regex grid(R"(GRID (\d+) Nodes=(\d+) Cells=(\d+) DOF=(\d+))");
    std::vector<std::string> last;
    // Each match overwrites the one before, so the last line wins. A log without such a line gives
    // an empty vector, which is why callers assert a size of 4 before they index it. The numbers
    // stay text, to be compared directly with the pad's values.
    for (auto it = std::sregex_iterator(log.begin(), log.end(), grid); it != std::sregex_iterator(); ++it)
        last = {(*it)[1], (*it)[2], (*it)[3], (*it)[4]};
    return last;
}

std::string value_of(SidePanel& panel, const std::string& label) {
    // Rows count from 1, and the first row with the label wins. A missing label gives a text that
    // equals no number and names the label in the failure message.
    StatusRows& rows = panel.pad->rows;
    for (int i = 1; i <= rows.count(); ++i)
        if (rows.label(i) == label) return rows.value(i);
    return "(no row " + label + ")";
}

// One finished run serves all the tests of this fixture, so a test must leave the panel as the
// others expect it. The click test, for instance, ends with the help window hidden. The members
// are static because googletest makes a new fixture object for each test.
class RefiningPlatePanel : public testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new TempFolder;
        job_ = open_script(folder_->write("plate.pde", kPlate));
        ASSERT_TRUE(job_);
        run_to_end(job_);
    }
    static void TearDownTestSuite() {
        // The job closes before its folder object goes, as its script and its log lie in that
        // folder.
        close_all();
        delete folder_;
    }
    static TempFolder* folder_;
    static PageItem* job_;
};
TempFolder* RefiningPlatePanel::folder_ = nullptr;
PageItem* RefiningPlatePanel::job_ = nullptr;

TEST_F(RefiningPlatePanel, PadHoldsTheSteadyStatusTableOfTheLastGrid) {
    SidePanel& panel = side_panel(job_);
    StatusRows& rows = panel.pad->rows;
    ASSERT_GT(rows.count(), 8);
    EXPECT_EQ(rows.label(1), "plate");
    EXPECT_EQ(rows.label(rows.count()), "--DONE--");
    const std::vector<std::string> labels = {"Elapsed Time", "CPU Time", "Grid", "Nodes", "Cells",
                                             "DOF", "Unknowns", "Mem(KiB)", "RMS Xerr"};
    // Row 1 is the title, so labels[0] belongs to row 2 and the ninth label, "RMS Xerr", to row
    // 10.
    for (size_t i = 0; i < labels.size(); ++i) EXPECT_EQ(rows.label(static_cast<int>(i) + 2), labels[i]);
    std::vector<std::string> grid = last_grid_line(test_support::read_file(folder_->path("plate_output/plate_log.txt")));
    ASSERT_EQ(grid.size(), 4u);
    // With more than one grid, rows left over from the first grid would not match the last line of
    // the log, so the comparisons below also show that the pad was kept up to date.
    EXPECT_GT(std::stoi(grid[0]), 1) << "the plate refines";
    EXPECT_EQ(value_of(panel, "Grid"), grid[0]);
    EXPECT_EQ(value_of(panel, "Nodes"), grid[1]);
    EXPECT_EQ(value_of(panel, "Cells"), grid[2]);
    EXPECT_EQ(value_of(panel, "DOF"), grid[3]);
}

TEST_F(RefiningPlatePanel, ChartsFollowTheGridsAndTheTimeStepChartIsHidden) {
    SidePanel& panel = side_panel(job_);
    int thread = current_thread_index(-1);
    std::vector<double> nodes = panel.nodes->data.ys(0, thread);
    ASSERT_FALSE(nodes.empty());
    // The trace holds doubles; the cast makes 25.0 print as "25", the form the pad shows, and not
    // as "25.000000".
    EXPECT_EQ(std::to_string(static_cast<int>(nodes.back())), value_of(panel, "Nodes"))
        << "the node trace ends at the last grid's node count";
    std::vector<double> errors = panel.error->data.ys(1, thread);
    std::vector<std::string> grid = last_grid_line(test_support::read_file(folder_->path("plate_output/plate_log.txt")));
    ASSERT_EQ(grid.size(), 4u);
    // The trace has a point before the first grid's error arrives: a run that ends at grid 3 has 4
    // points.
    EXPECT_EQ(errors.size(), static_cast<size_t>(std::stoi(grid[0])) + 1) << "the start and one RMS error per grid";
    EXPECT_TRUE(panel.nodes->IsShown());
    EXPECT_TRUE(panel.error->IsShown());
    EXPECT_FALSE(panel.timestep->IsShown());
    EXPECT_TRUE(panel.state_picture->IsShown());
}

TEST_F(RefiningPlatePanel, PanelPaintsTheFirstRowBlueTheChartTracesAndTheTarget) {
    SidePanel& panel = side_panel(job_);
    int row = panel.pad->row_height();
    ASSERT_GT(row, 0);
    // The strips meet without overlapping. At a row height of 16 the first covers pixel rows 0 to
    // 20 and the second 21 to 52, so blue found in the second would come from a later row.
    std::set<Colour> first = colours_of(panel.pad, 0, row + 5);
    std::set<Colour> later = colours_of(panel.pad, row + 5, 3 * row + 5);
    EXPECT_TRUE(first.count({0, 0, 255})) << "row 1 in blue";
    EXPECT_FALSE(later.count({0, 0, 255})) << "later rows are not blue";
    EXPECT_TRUE(later.count({0, 0, 0})) << "later rows in black";

    std::set<Colour> nodes = colours_of(panel.nodes->plot_window());
    // The match is on the exact RGB value, and one such pixel is enough; a blended shade at the
    // edge of a line does not count.
    EXPECT_TRUE(nodes.count({102, 102, 102})) << "gray40 node trace";
    EXPECT_TRUE(nodes.count({238, 0, 0})) << "red2 cell trace";
    EXPECT_TRUE(colours_of(panel.error->plot_window()).count({255, 160, 122})) << "lightsalmon ERRLIM bar";
    EXPECT_TRUE(colours_of(panel.state_picture).count({255, 255, 0})) << "the state picture's bolts";
}

TEST_F(RefiningPlatePanel, AClickShowsTheChartsHelpBesideItAndASecondHidesIt) {
    SidePanel& panel = side_panel(job_);
    StatusHelp* help = panel.nodes->help();
    ASSERT_TRUE(help);
    // ProcessEvent calls the handler directly, before it returns, so the help window can be
    // checked right after a click without running the event loop.
    auto click = [&] {
        wxMouseEvent down(wxEVT_LEFT_DOWN);
        down.SetEventObject(panel.nodes->plot_window());
        panel.nodes->plot_window()->GetEventHandler()->ProcessEvent(down);
    };
    click();
    EXPECT_TRUE(help->IsShown());
    // The help starts 5 pixels right of the chart's right edge: a chart at x 10 that is 200 wide
    // puts it at 215.
    EXPECT_EQ(help->GetPosition().x, panel.nodes->GetPosition().x + panel.nodes->GetSize().GetWidth() + 5);
    std::vector<ChartData::HelpLine> lines = panel.nodes->data.help_listing(current_thread_index(-1));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "--- Mesh Nodes");
    EXPECT_EQ(lines[1].text, "--- Mesh Cells");
    click();
    EXPECT_FALSE(help->IsShown());
    // Shows the help again, so that hidehelp has an open window to hide.
    click();
    panel.hidehelp();
    EXPECT_FALSE(help->IsShown()) << "a tab change hides it";
}

TEST(NewtonSteps, EachStepsErrorGoesToTheResidualTraceOfTheConvergenceChart) {
    TempFolder folder;
    PageItem* job = open_script(folder.write(
        "bent.pde", "TITLE 'bent'\nVARIABLES u\nEQUATIONS\n  div((1 + u^2)*grad(u)) + 4 = 0\nBOUNDARIES\n"
                    "  REGION 1\n    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n"));
    ASSERT_TRUE(job);
    run_to_end(job);
    std::string log = test_support::read_file(folder.path("bent_output/bent_log.txt"));
    std::regex step(R"(\(\d+\)Newton Step (\d+) Error=)");
    size_t steps = 0;
    int last = 0;
    // Two numbers come out of this loop: steps counts the step lines of the whole log, while last
    // keeps the number of the final one. Two solves of three steps each would give 6 and 3; the
    // chart then needs 7 points and the title says 3.
    for (auto it = std::sregex_iterator(log.begin(), log.end(), step); it != std::sregex_iterator(); ++it, ++steps)
        last = std::stoi((*it)[1]);
    // The coefficient depends on u, so the problem is nonlinear and one step should not do. More
    // than one step also makes sure that the numbered form of the title is what gets compared.
    ASSERT_GT(last, 1) << log;
    ChartData& chart = side_panel(job).conv->data;
    int thread = current_thread_index(-1);
    EXPECT_EQ(chart.ys(1, thread).size(), steps + 1) << "the starting point and one point a step";
    EXPECT_EQ(chart.title(thread), "log Convergence(" + std::to_string(last) + ")");
    close_all();
}

// A modes run: each grid starts the convergence chart afresh at 1 and each pass adds its
// eigenvalue change; the error chart gets one RMS error a grid.
TEST(EigenCharts, PassChangesGoToTheConvergenceChartAndGridErrorsToTheErrorChart) {
    TempFolder folder;
    PageItem* job = open_script(folder.write(
        "square.pde", "TITLE 'square'\nSELECT\n  MODES = 2\nVARIABLES u\nEQUATIONS\n  div(grad(u)) + lambda*u = 0\n"
                      "BOUNDARIES\n  REGION 1\n    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n"));
    ASSERT_TRUE(job);
    run_to_end(job);
    const std::string log = test_support::read_file(folder.path("square_output/square_log.txt"));
    std::vector<std::string> grid = last_grid_line(log);
    ASSERT_EQ(grid.size(), 4u) << log;
    // The passes after the last grid's start: the log's pass lines follow its GRID line.
    std::regex pass(R"( Pass (\d+) Lambda Err=(\S+) )");
    std::vector<double> changes;
    int last_pass = 0;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), pass); it != std::sregex_iterator(); ++it) {
        const int p = std::stoi((*it)[1]);
        // Pass 1 marks a new grid, where the chart starts afresh, so the changes of earlier grids
        // are dropped. Passes 1, 2, 3, 1, 2 leave two changes, and the chart must hold three
        // points.
        if (p == 1) changes.clear();
        changes.push_back(std::stod((*it)[2]));
        last_pass = p;
    }
    ASSERT_FALSE(changes.empty()) << log;
    const int thread = current_thread_index(-1);
    ChartData& conv = side_panel(job).conv->data;
    std::vector<double> ys = conv.ys(1, thread);
    ASSERT_EQ(ys.size(), changes.size() + 1) << "the start at 1 and one change a pass of the last grid";
    // A log chart keeps the natural logarithms of its values.
    EXPECT_EQ(ys.front(), 0.0);
    // The log prints a rounded number while the chart took the value itself, hence a tolerance and
    // no exact comparison.
    EXPECT_NEAR(ys.back(), std::log(changes.back()), 1e-4);
    // The title carries a pass number only from the second pass on.
    EXPECT_EQ(conv.title(thread), last_pass > 1 ? "log Convergence(" + std::to_string(last_pass) + ")"
                                                : std::string("log Convergence"));
    // Unlike the convergence chart, the error chart is not restarted by a grid, so its points add
    // up over the whole run.
    EXPECT_EQ(side_panel(job).error->data.ys(1, thread).size(), static_cast<size_t>(std::stoi(grid[0])) + 1)
        << "the start and one RMS error a grid";
    close_all();
}

TEST(StatusHelp, GoesWithItsChart) {
    TempFolder folder;
    PageItem* job = open_script(folder.write("plate.pde", kPlate));
    ASSERT_TRUE(job);
    wxWindow* page = job->plot_page;
    auto helps = [&] {
        int count = 0;
        // The help windows are children of the page and not of their charts, so wxWidgets would
        // not delete them along with a chart; the count shows whether the chart did so itself.
        for (wxWindow* child : page->GetChildren()) count += dynamic_cast<StatusHelp*>(child) ? 1 : 0;
        return count;
    };
    EXPECT_EQ(helps(), 4);
    // Destroy deletes a child window at once, so the count can be taken without running events.
    // The panel's pointer is cleared next because it would otherwise point to a deleted chart.
    side_panel(job).nodes->Destroy();
    side_panel(job).nodes = nullptr;
    EXPECT_EQ(helps(), 3) << "a chart that goes takes its help window along";
    close_all();
}

TEST(BatchListRows, ThePadShowsEachNameAsItIsCheckedAndLosesBothRowsAfterTheList) {
    TempFolder folder;
    PageItem* job = open_script(folder.write("list.pde", "BATCH 'missing'\nEND\n"));
    ASSERT_TRUE(job);
    std::vector<std::string> while_asked;
    // The answers are used in order, one for each box. The first reads the rows while its box is
    // still open, because they are gone once the list is done.
    window_test::Answerer answers({[&](wxDialog* box) {
        StatusRows& rows = side_panel(job).pad->rows;
        for (int i = 1; i <= rows.count(); ++i) while_asked.push_back(rows.label(i) + "|" + rows.value(i));
        window_test::press(wxID_YES)(box);   // Continue without the name
    }, window_test::close_box()});           // the end of the empty list's run
    notebook().runjob(job, false);
    EXPECT_TRUE(window_test::run_events_until([&] { return answers.answered() == 1; }, 20000));
    // Guards the index below: with fewer than two rows, size() - 2 would wrap around to a huge
    // unsigned number.
    ASSERT_GE(while_asked.size(), 2u);
    // Label and value are joined by a bar. The caption row has an empty value, and the name
    // follows in a row of its own with an empty label, with .pde added to the name from the
    // script.
    EXPECT_EQ(while_asked[while_asked.size() - 2], "Check File:|");
    EXPECT_EQ(while_asked.back(), "|missing.pde");
    EXPECT_TRUE(window_test::run_events_until([&] { return answers.answered() == 2 && idle(job); }, 20000));
    StatusRows& rows = side_panel(job).pad->rows;
    for (int i = 1; i <= rows.count(); ++i) EXPECT_NE(rows.label(i), "Check File:");
    close_all();
}

TEST(ProgressGauge, RequestsFromAJobThreadReachTheBar) {
    TempFolder folder;
    PageItem* job = open_script(folder.write("plate.pde", kPlate));
    ASSERT_TRUE(job);
    Progress* gauge = side_panel(job).progress;
    // Tells the main thread how far the reporter has come; 3 means that its last request has been
    // made.
    std::atomic<int> step{0};
    std::thread reporter([&] {
        Progress::update(gauge, 5);   // before a start: nothing
        step = 1;
        Progress::start(gauge, "Delay", 2, false);
        Progress::update(gauge, 1);
        step = 2;
        Progress::idle(gauge);
        step = 3;
    });
    // Events are handled while the reporter works, and join comes only after step 3, so the main
    // thread does not block in join while requests are still being made.
    EXPECT_TRUE(window_test::run_events_until([&] { return step.load() == 3; }));
    reporter.join();
    EXPECT_TRUE(gauge->IsShown());
    // The range is the 2 given to start. Going idle neither hides the gauge nor resets its range.
    EXPECT_EQ(gauge->bar()->GetRange(), 2);
    close_all();
}

// The plate with a contour and an elevation, drawn after the last grid.
const char* const kPlottedPlate =
    "TITLE 'plate'\nSELECT\n  ERRLIM = 1e-4\n  ORDER = 1\nVARIABLES u\nEQUATIONS\n  div(grad(u)) + 4 = 0\n"
    "BOUNDARIES\n  REGION 1\n    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
    "PLOTS\n  CONTOUR(u)\n  ELEVATION(u) FROM (0,0.5) TO (1,0.5)\nEND\n";

// The mesh's refinement and the plot pass report on the gauge: the captions seen while
// the job runs, and the plot pass's count over its plots and the bases it builds (the
// samples between the job's requests may miss the last steps).
TEST(ProgressGauge, RefinementAndThePlotPassCountOnTheGauge) {
    TempFolder folder;
    PageItem* job = open_script(folder.write("plate.pde", kPlottedPlate));
    ASSERT_TRUE(job);
    Progress* gauge = side_panel(job).progress;
    std::set<std::string> captions;
    GaugeState plots;   // the plot pass's gauge at its highest count seen
    // Returns false so that "sample() || condition" still evaluates the condition: the sampling
    // rides along with each check of the wait.
    auto sample = [&] {
        GaugeState now = gauge->state();
        captions.insert(now.caption());
        // Other captions come and go on the same gauge, so only a state captioned "Plots" is kept,
        // and a lower count seen later does not replace a higher one.
        if (now.caption() == "Plots" && now.count() >= plots.count()) plots = now;
        return false;
    };
    notebook().runjob(job, false);
    ASSERT_TRUE(window_test::run_events_until([&] { return sample() || job->thread->job_state.load() != PDEIdle; }, 10000));
    ASSERT_TRUE(window_test::run_events_until([&] { return sample() || idle(job); }, 60000));
    EXPECT_TRUE(captions.count("Refine Mesh")) << "the plate refines";
    EXPECT_TRUE(captions.count("Plots"));
    EXPECT_EQ(plots.maximum(), 4) << "the two plots and their two bases, both to be built";
    EXPECT_GE(plots.count(), 2) << "the gauge steps on as the pass builds and draws";
    close_all();
}

TEST(StatusRefresh, TickDelayIsLoggedWithTimingForDelaysOfMoreThan201Ms) {
    GlobalData& settings = global_data();
    const bool was_running = settings.loop_running;
    settings.loop_running = true;
    for (bool timing : {false, true}) {
        report_flags::set_timing(timing);
        // The process log keeps growing, so only the text added after this point belongs to this
        // round.
        size_t before = window_test::process_log().size();
        window_test::run_events_until([] { return false; }, 300);   // a refresh now
        // The sleep runs on the main thread as an event and holds up the loop for 250 ms, which
        // pushes the next refresh past the 201 ms limit. The 600 ms wait leaves time for that late
        // refresh to be logged.
        wxTheApp->CallAfter([] { wxMilliSleep(250); });
        window_test::run_events_until([] { return false; }, 600);
        std::string added = window_test::process_log().substr(before);
        // Checks both directions: the line must appear with timing on and must be absent with it
        // off, though the delay is the same.
        EXPECT_EQ(added.find("Tick delay=") != std::string::npos, timing) << added;
    }
    // The timing flag and the settings are shared by the whole process, so they are put back for
    // the tests that follow.
    report_flags::set_timing(false);
    settings.loop_running = was_running;
}

}  // namespace
