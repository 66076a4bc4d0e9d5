// The parse stage: presets of the run settings, the settings a BATCH child takes from
// its parent, the run header and axis names, and the real stage in a job, whose worker
// count stays within the thread limit on every branch.
#include "run/control_parse.h"

#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <string>

#include "baselib/runtime/report_flags.h"
#include "batch/page_item.h"
#include "language/descriptor/selectors.h"
#include "run/config.h"
#include "run/global_data.h"
#include "run/job_window.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_stages.h"
#include "support/task_server.h"
#include "support/temp_folder.h"

namespace {


// Points the global preferences at a Config of its own, with the order and mesh loading that the
// tests expect preset to pick up. The old pointer must come back in TearDown, because preferences_
// goes away with the fixture.
struct Presets : testing::Test {
    void SetUp() override {
        saved_ = global_data().preferences;
        preferences_.default_order = 3;
        preferences_.autoload_mesh = true;
        global_data().preferences = &preferences_;
    }
    void TearDown() override { global_data().preferences = saved_; }
    Config preferences_;
    Config* saved_ = nullptr;
};

TEST_F(Presets, EverySettingGoesBackToItsDefault) {
    PDEData run{nullptr, BString("plate"), BString("/tmp/"), 1, false};
    // The fields are first moved off their defaults, so that a value preset forgets to reset stays
    // visible.
    run.ngrid = 40;
    run.cell_limit = 10;
    run.regrid = 0;
    run.initgridlimit = 0;
    run.strategy.Precon = Preconditioner::ILU;
    run.implied.push_int(&run.newton, 3);
    run.run_bytes[run_byte::solve] = 1;
    run.debug.formulas3 = 1;
    run.eigenvalue = true;
    run.time_dependent = true;
    run.axis_names[3] = "tau";
    run.active_order = 1;
    run.plot_select.contour_grid = 7;
    run.plot_select.hard_monitor = true;
    Control::preset(run);
    EXPECT_EQ(run.ngrid, 0);
    EXPECT_EQ(run.plot_select.contour_grid, 101);
    EXPECT_FALSE(run.plot_select.hard_monitor);
    EXPECT_EQ(run.cell_limit, 40000000);
    EXPECT_EQ(run.regrid, 1);
    EXPECT_EQ(run.initgridlimit, 5);
    EXPECT_EQ(run.gridlimit, 10);
    EXPECT_EQ(run.errlim, 0.002);
    EXPECT_EQ(run.xerrlim, -1);
    EXPECT_EQ(run.active_errlim, -1);
    EXPECT_EQ(run.strategy.Precon, Preconditioner::Undef);
    EXPECT_EQ(run.implied.length(), 0);
    EXPECT_EQ(run.run_bytes[run_byte::solve], 0);
    EXPECT_EQ(run.debug.formulas3, 0);
    EXPECT_FALSE(run.eigenvalue || run.time_dependent);
    EXPECT_TRUE(run.axis_names[3].empty());
    EXPECT_EQ(run.order, 3);   // the DEFAULTORDER preference
    EXPECT_EQ(run.active_order, 3);
    EXPECT_TRUE(run.automesh);
    EXPECT_EQ(run.excluderange, 0.5);
    EXPECT_EQ(run.frontcompress, 1);
    EXPECT_EQ(run.steady_tolerance, 1e-4);
    EXPECT_EQ(run.eigen_tolerance, 1e-6);

    // The no_autoload switch wins over the autoload_mesh preference, which is still true here. It
    // is turned off again at once because TearDown does not restore it.
    global_data().no_autoload = true;
    Control::preset(run);
    global_data().no_autoload = false;
    EXPECT_FALSE(run.automesh);
}

// Settings of the whole program in other systems are the run's own here: a second job
// does not see them.
TEST_F(Presets, OneRunsProgramWideSelectorsStayInThatRun) {
    PDEData first{nullptr, BString("a"), BString("/tmp/"), 1, false};
    PDEData second{nullptr, BString("b"), BString("/tmp/"), 1, false};
    SelectTarget select{first, 1, 0};
    TextLoc here;
    Switches::selectvalue(select, "MINTHREAD", 7, here);
    Switches::selectvalue(select, "EXCLUDERANGE", 0.9, here);
    Switches::selectonoff(select, "DEFAULT_LANCZOS2", 1, here);
    Switches::selectonoff(select, "PLOTARCS", 0, here);
    // No preset is called on either run, so these are the values a new PDEData starts with,
    // untouched by the selectors set on the first.
    EXPECT_EQ(second.minthread, 100);
    EXPECT_EQ(second.excluderange, 0.5);
    EXPECT_EQ(second.default_method, KrylovMethod::Lanczos);
    EXPECT_EQ(second.plotarcs, 1);
    EXPECT_EQ(first.minthread, 7);
}

TEST_F(Presets, ABatchChildStartsWithItsParentsSettings) {
    PDEData parent{nullptr, BString("list"), BString("/tmp/"), 1, false};
    PDEData child{nullptr, BString("a"), BString("/tmp/"), 1, true};
    parent.order = 2;
    parent.ngrid = 15;
    parent.contourgrid = 51;
    parent.strategy.Method = KrylovMethod::BiCGstab;
    parent.cdfgrid = 7;   // not handed on
    Control::batch_presets(child, parent);
    EXPECT_EQ(child.order, 2);
    EXPECT_EQ(child.ngrid, 15);
    EXPECT_EQ(child.contourgrid, 51);
    EXPECT_EQ(child.strategy.Method, KrylovMethod::BiCGstab);
    // The child keeps its own 101 instead of the parent's 7: batch_presets copies chosen settings,
    // not the whole run.
    EXPECT_EQ(child.cdfgrid, 101);
}

TEST_F(Presets, TheRunHeaderAndTheAxisNames) {
    PDEData run{nullptr, BString("plate"), BString("/tmp/"), 1, false};
    Control::build_header(run);
    static const std::regex header("plate\\.pde  [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{1,2}/[0-9]{1,2}/[0-9]{2}");
    EXPECT_TRUE(std::regex_match(run.run_header.c_str(), header)) << run.run_header.c_str();
    // "plate.pde" and two spaces make 11 characters, so the rest of the header must be the run
    // date, time included.
    EXPECT_EQ(std::string(run.run_header.c_str()).substr(11), run.run_date.c_str());
    run.axis_names[3] = "tau";
    // Fills in the standard names for axes that have none and leaves a name already given, here
    // tau, as it is.
    Control::aliases(run);
    EXPECT_EQ(run.axis_names[0], "X");
    EXPECT_EQ(run.axis_names[2], "Z");
    EXPECT_EQ(run.axis_names[3], "tau");
    EXPECT_EQ(Control::find_magic(run, "ERRLIM"), 0);
}

// ---- the stage in a job ----

struct Seen {
    // Kept in statics because parse_and_look is handed the run alone and has no way to the
    // fixture. They are atomic so that a job thread can write them while the test reads them.
    static inline std::atomic<int> workers{0};
    static inline std::atomic<int> result{0};
};

// Stands in for the parse stage: it runs the real one, notes the worker count it left, before a
// later stage can change it, and passes the result on unchanged so that the job continues as
// usual.
int parse_and_look(PDEData& run) {
    int result = Control::do_parse(run);
    Seen::workers = run.job_thread->worker_count;
    Seen::result = result;
    return result;
}

struct ParseStage : testing::Test {
    void SetUp() override {
        saved_stages_ = run_stages();
        GlobalData& g = global_data();
        // The values are listed in the order of the members of Saved; a member added in one place
        // has to be added at the same position in the other.
        saved_ = {g.batch_program, g.exit_when_done, g.silent, g.parse_only, g.preferences};
        g.batch_program = g.exit_when_done = g.silent = true;
        g.preferences = &preferences_;
        // Replaces one entry of the program-wide stage table. The whole table was copied above, so
        // TearDown also undoes the gridgen entry that a test sets for itself.
        run_stages().parse = parse_and_look;
        Seen::workers = 0;
        Seen::result = 0;
    }
    void TearDown() override {
        run_stages() = saved_stages_;
        GlobalData& g = global_data();
        g.batch_program = saved_.batch_program;
        g.exit_when_done = saved_.exit_when_done;
        g.silent = saved_.silent;
        g.parse_only = saved_.parse_only;
        g.preferences = saved_.preferences;
    }
    // Runs a descriptor text as a job, and returns false if no job could be created or it did not
    // end within the limit. The end is seen by the list of pages becoming empty. Tasks are served
    // during the wait, since a job may hand work to this thread and would stand still if it merely
    // blocked.
    bool run_script(const std::string& text) {
        std::string path = folder_.write("job.pde", text);
        PDEThread* job = job_window::create_job(BString(path.c_str()), false);
        if (!job) return false;
        job->start_run(false);
        return test_support::serve_tasks_until([] { return PageItem::first() == nullptr; }, 20000);
    }
    struct Saved {
        bool batch_program, exit_when_done, silent, parse_only;
        Config* preferences;
    } saved_{};
    RunStages saved_stages_;
    Config preferences_;
    test_support::TempFolder folder_;
};

// A THREADS preference above the limit gives the limit on each way out of the stage: a
// BATCH list, the parse-only switch and an ordinary descriptor that goes on to its grid
// (which this test stops at once).
TEST_F(ParseStage, TheWorkerCountIsCappedOnEveryBranch) {
    // Above the limit, so a branch that took over the preference without capping it would show 32.
    preferences_.threads = 32;
    run_stages().gridgen = [](PDEData&) { return static_cast<int>(PDEDone); };
    const char* plate = "TITLE 'plate'\nVARIABLES\n  u\nEQUATIONS\n  div(grad(u)) + 4 = 0\nBOUNDARIES\n"
                        "  REGION 1\n    START(0,0) VALUE(u)=0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n";
    struct Case {
        const char* text;
        bool parse_only;
        int result;
    };
    // A BATCH list gives PDEBatchrun with or without the parse-only switch. The plate ends with
    // PDEDone when only parsing is asked for, and with PDEParsed when it is to go on to the grid.
    const Case cases[] = {{"BATCH\nEND\n", false, PDEBatchrun},
                          {"BATCH\nEND\n", true, PDEBatchrun},
                          {plate, true, PDEDone},
                          {plate, false, PDEParsed}};
    for (const Case& c : cases) {
        global_data().parse_only = c.parse_only;
        // Cleared so that the count of the case before cannot pass for this one if the stage is
        // never reached.
        Seen::workers = 0;
        ASSERT_TRUE(run_script(c.text));
        EXPECT_EQ(Seen::result, c.result) << c.text;
        EXPECT_EQ(Seen::workers, GlobalData::kThreadLimit) << c.text;
    }
}

}  // namespace
