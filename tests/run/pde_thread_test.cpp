// The job thread's state machine, driven as the batch program drives it: a job record
// and thread for a script in a temporary folder, the task queue served here, and run
// stages of the test's own in the stage table.
#include "run/pde_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "baselib/runtime/report_flags.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/service_threads.h"
#include "baselib/runtime/thread_table.h"
#include "batch/page_item.h"
#include "run/config.h"
#include "run/global_data.h"
#include "run/job_window.h"
#include "run/pde_data.h"
#include "run/run_stages.h"
#include "support/file_text.h"
#include "support/task_server.h"
#include "support/temp_folder.h"

namespace {

using test_support::read_file;
using test_support::serve_tasks_until;

// What the test stages saw; reset for every test.
struct Probe {
    static inline std::atomic<int> parses{0};
    static inline std::atomic<int> grids{0};
    static inline std::atomic<int> stops{0};
    static inline std::atomic<int> restarts{0};
    static inline std::atomic<bool> in_stage{false};
    static inline std::atomic<bool> release{false};   // lets a checking stage end
    static inline std::atomic<int> category{0};     // what gridgen raises
    static inline std::atomic<int> word_after{-1};   // the request word after a raise
    static inline std::atomic<long> paused_ms{0};
    static inline std::string self_path;
    static inline std::vector<std::string> batch;   // the parent's BATCH list
    static inline std::atomic<int> pool_workers{0};
    static inline int clamped[6] = {};

    static void reset() {
        parses = grids = stops = restarts = 0;
        in_stage = release = false;
        category = 0;
        word_after = -1;
        paused_ms = 0;
        batch.clear();
        pool_workers = 0;
    }
};

// A parse that succeeds makes the run's plot file, as the real one does.
int parse_ok(PDEData& run) {
    ++Probe::parses;
    run.job_thread->open_plot_file();
    return PDEParsed;
}
int grid_raises(PDEData&) {
    ++Probe::grids;
    throw RTException("finish here", Probe::category.load());
}
int grid_counts(PDEData& run) {
    ++Probe::grids;
    Probe::pool_workers = run.job_thread->pool ? run.job_thread->pool->worker_count() : 0;
    return PDEGridded;
}
int analyze_done(PDEData&) { return PDEDone; }
int stop_done(PDEData&, int) {
    ++Probe::stops;
    return PDEDone;
}
void restart_counts(PDEData&) { ++Probe::restarts; }

class JobThread : public testing::Test {
protected:
    void SetUp() override {
        Probe::reset();
        saved_stages_ = run_stages();
        GlobalData& g = global_data();
        saved_ = {g.batch_program, g.exit_when_done, g.silent, g.parse_only, g.preferences};
        g.batch_program = g.exit_when_done = g.silent = true;
        g.parse_only = false;
        g.preferences = &preferences_;
        script_ = folder_.write("plate.pde", "TITLE 'plate'\n");
        Probe::self_path = script_;
        failures_before_ = failed_jobs();
        RunStages& stages = run_stages();
        stages.parse = parse_ok;
        stages.gridgen = grid_counts;
        stages.analyze = analyze_done;
        stages.stop = stop_done;
        stages.write_restart = restart_counts;
    }
    void TearDown() override {
        run_stages() = saved_stages_;
        GlobalData& g = global_data();
        g.batch_program = saved_.batch_program;
        g.exit_when_done = saved_.exit_when_done;
        g.silent = saved_.silent;
        g.parse_only = saved_.parse_only;
        g.preferences = saved_.preferences;
        report_flags::set_timing(false);
    }

    // Starts the job of a script; null when it could not be made.
    PDEThread* start(const std::string& path) {
        PDEThread* job = job_window::create_job(BString(path.c_str()), false);
        if (job) job->start_run(false);
        return job;
    }
    // Serves the tasks until every job record is gone.
    static bool all_jobs_end() {
        return serve_tasks_until([] { return PageItem::first() == nullptr; }, 20000);
    }
    bool run_job() { return start(script_) && all_jobs_end(); }
    int new_failures() const { return failed_jobs() - failures_before_; }
    std::string job_log() const { return read_file(folder_.path("plate_output/plate_log.txt")); }

    struct Saved {
        bool batch_program, exit_when_done, silent, parse_only;
        Config* preferences;
    } saved_{};
    RunStages saved_stages_;
    Config preferences_;
    test_support::TempFolder folder_;
    std::string script_;
    int failures_before_ = 0;
};

TEST_F(JobThread, ARunGoesThroughItsStatesInOrder) {
    report_flags::set_timing(true);
    ASSERT_TRUE(run_job());
    std::string log = job_log();
    size_t at = 0;
    for (const char* state : {"PDEDefined", "PDEParsed", "PDEGridded", "PDEDone", "PDEClose"}) {
        size_t found = log.find(std::string("| ") + state + "\n", at);
        ASSERT_NE(found, std::string::npos) << state << "\n" << log;
        at = found;
    }
    EXPECT_NE(log.find("\n Stop Time:"), std::string::npos) << log;
    EXPECT_EQ(new_failures(), 0);
    EXPECT_TRUE(std::filesystem::exists(folder_.path("plate_output/plate.pg8")));
}

TEST_F(JobThread, AFinishLevelNoSolverTookStopsTheRunInsteadOfRepeatingTheStage) {
    run_stages().gridgen = grid_raises;
    for (int category : {stop_stages, stop_grids, stop_resits, stop_modes, stop_step, stop_solver}) {
        Probe::reset();
        Probe::category = category;
        ASSERT_TRUE(run_job()) << category;
        EXPECT_EQ(Probe::grids.load(), 1) << category;
        EXPECT_EQ(Probe::stops.load(), 1) << category;
    }
    EXPECT_EQ(new_failures(), 0);
    // A category the state machine does not know ends the run as a failure.
    Probe::reset();
    Probe::category = 3;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(run_job());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Probe::grids.load(), 1);
    EXPECT_EQ(new_failures(), 1);
}

int parse_with_restart_mark(PDEData& run) {
    run.autotransfer = true;
    return global_data().parse_only ? PDEDone : PDEParsed;
}
int analyze_solves(PDEData& run) {
    run.has_solution = true;
    return PDEDone;
}
int analyze_fails(PDEData&) { throw RTException("no solution", stop_exec); }

TEST_F(JobThread, OnlyASolvedRunWritesItsRestartFile) {
    struct Case {
        const char* what;
        bool parse_only;
        int (*analyze)(PDEData&);
        int restarts;
    };
    const Case cases[] = {
        {"solved", false, analyze_solves, 1},
        {"parse only", true, analyze_solves, 0},
        {"no solution", false, analyze_done, 0},
        {"failed", false, analyze_fails, 0},
    };
    run_stages().parse = parse_with_restart_mark;
    for (const Case& c : cases) {
        Probe::reset();
        global_data().parse_only = c.parse_only;
        run_stages().analyze = c.analyze;
        testing::internal::CaptureStdout();
        ASSERT_TRUE(run_job()) << c.what;
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(Probe::restarts.load(), c.restarts) << c.what;
    }
}

int parse_throws_foreign(PDEData&) { throw std::runtime_error("foreign"); }
int parse_throws_integer(PDEData&) { throw 999; }
int parse_system_error(PDEData&) {
    errno = ENOENT;
    throw RTException("Cannot read", sys_err);
}

TEST_F(JobThread, EveryKindOfErrorEndsTheJobThroughItsClose) {
    struct Case {
        int (*parse)(PDEData&);
        const char* shown;
    };
    const Case cases[] = {
        {parse_throws_foreign, "Halt: Exception: PDEThread has caught an unknown exception.\nProblem will terminate.\n"},
        {parse_throws_integer, "Halt: Exception: PDEThread has caught an INT=999 exception.\nProblem will terminate.\n"},
        {parse_system_error, ""},   // a silent run shows no system error
    };
    int expected_failures = 0;
    for (const Case& c : cases) {
        run_stages().parse = c.parse;
        testing::internal::CaptureStdout();
        ASSERT_TRUE(run_job()) << c.shown;
        std::string shown = testing::internal::GetCapturedStdout();
        EXPECT_NE(shown.find(c.shown), std::string::npos) << shown;
        EXPECT_EQ(new_failures(), ++expected_failures);
        // The close ran: the job log has its stop stamp.
        EXPECT_NE(job_log().find("\n Stop Time:"), std::string::npos) << c.shown;
    }
}

// A stage that checks in until an interrupt raises or the test lets it end, and looks
// once more after a close.
int parse_checks_in(PDEData& run) {
    Probe::in_stage = true;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Probe::release.load() && std::chrono::steady_clock::now() < deadline) {
        auto before = std::chrono::steady_clock::now();
        try {
            run.checkpoint();
        } catch (const RTException& e) {
            Probe::word_after = run.job_thread->request_word.load();
            if (e.category() == stop_close) run.checkpoint();   // taken: no second raise
            throw;
        }
        auto waited = std::chrono::steady_clock::now() - before;
        long ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count());
        if (ms > Probe::paused_ms) Probe::paused_ms = ms;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return PDEDone;
}

TEST_F(JobThread, RequestsFromTheFrontEndPauseOrStopARunningStage) {
    struct Case {
        int word;
        int grids;                 // stages after the parse
        int failures;
        int word_after;
        const char* shown;         // on the console; null: nothing in particular
        const char* logged;        // in the job log
        const char* recorded;      // in the job's debug file: how the job took the raise
        const char* absent;        // in neither the console nor the job log
    };
    // A close ends the job quietly: its raise is taken as a close, and the job log is
    // closed without the interrupt of a stop.
    const Case cases[] = {
        {kRequestClose, 0, 0, kRequestTaken, nullptr, "\n Stop Time:", "PDEThread Catches RTException stop_close",
         "Interrupt"},
        {kRequestStopNow, 0, 0, kRequestTaken, "Warning: Interrupt: Program Stopped by User!\n", " User Interrupt",
         "PDEThread Catches RTException stop_now", "TEST_STOP"},
        {kRequestTestStop, 0, 1, kRequestNone, "***** TEST_STOP INTERRUPT\n", "***** TEST_STOP INTERRUPT",
         "TEST_STOP INTERRUPT", "Stopped by User"},
    };
    run_stages().parse = parse_checks_in;
    int failures = 0;
    for (const Case& c : cases) {
        Probe::reset();
        testing::internal::CaptureStdout();
        PDEThread* job = start(script_);
        ASSERT_TRUE(job);
        ASSERT_TRUE(serve_tasks_until([] { return Probe::in_stage.load(); }));
        job->set_request(c.word);
        ASSERT_TRUE(all_jobs_end()) << c.word;
        std::string shown = testing::internal::GetCapturedStdout();
        if (c.shown) {
            EXPECT_NE(shown.find(c.shown), std::string::npos) << c.word << "\n" << shown;
        }
        const std::string debug = read_file(folder_.path("plate_output/plate_debug.txt"));
        EXPECT_NE(debug.find(c.recorded), std::string::npos) << c.word << "\n" << debug;
        const std::string log = job_log();
        EXPECT_NE(log.find(c.logged), std::string::npos) << c.word << "\n" << log;
        EXPECT_EQ(shown.find(c.absent), std::string::npos) << c.word << "\n" << shown;
        EXPECT_EQ(log.find(c.absent), std::string::npos) << c.word << "\n" << log;
        EXPECT_EQ(Probe::grids.load(), c.grids) << c.word;
        EXPECT_EQ(Probe::word_after.load(), c.word_after) << c.word;
        failures += c.failures;
        EXPECT_EQ(new_failures(), failures) << c.word;
    }
}

TEST_F(JobThread, PauseThenContinueGoesOnFromWhereItPolled) {
    run_stages().parse = parse_checks_in;
    PDEThread* job = start(script_);
    ASSERT_TRUE(job);
    ASSERT_TRUE(serve_tasks_until([] { return Probe::in_stage.load(); }));
    job->set_request(kRequestPause);
    auto resume = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    ASSERT_TRUE(serve_tasks_until([&] { return std::chrono::steady_clock::now() > resume; }));
    job->set_request(kRequestNone);
    Probe::release = true;
    ASSERT_TRUE(all_jobs_end());
    EXPECT_GE(Probe::paused_ms.load(), 300);
    EXPECT_EQ(new_failures(), 0);
}

// The parse ends by pausing the job: the next pass of the state machine polls the
// pause, and the front end turns it into a stop while the poll waits.
int parse_then_pause(PDEData& run) {
    run.job_thread->set_request(kRequestPause);
    Probe::in_stage = true;
    return PDEParsed;
}

TEST_F(JobThread, AStopWrittenWhileThePollWaitsIsNotLost) {
    run_stages().parse = parse_then_pause;
    PDEThread* job = start(script_);
    ASSERT_TRUE(job);
    ASSERT_TRUE(serve_tasks_until([] { return Probe::in_stage.load(); }));
    auto later = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    ASSERT_TRUE(serve_tasks_until([&] { return std::chrono::steady_clock::now() > later; }));
    job->set_request(kRequestStopNow);
    ASSERT_TRUE(all_jobs_end());
    EXPECT_EQ(Probe::grids.load(), 0);   // the stop ended the run before the grid stage
}

// The parent lists itself, a script that lists the parent in turn, and a script whose
// job cannot be made.
int parse_batch(PDEData& run) {
    PDEThread& job = *run.job_thread;
    job.batch_list = true;
    job.batch_names.release(true);
    if (!job.batch_child) {
        for (const std::string& name : Probe::batch) job.batch_names.push_text(name.c_str());
    } else {
        ++Probe::parses;
        job.batch_names.push_text(Probe::self_path.c_str());
    }
    return PDEBatchrun;
}

TEST_F(JobThread, ABatchListRefusesToRunItselfOrAListThatRunsIt) {
    std::string child = folder_.write("child.pde", "BATCH 'plate'\n");
    std::string blocked = folder_.write("blocked.pde", "");
    folder_.write("blocked_output", "");   // a file where the child's output folder goes
    Probe::batch = {script_, blocked, child};
    run_stages().parse = parse_batch;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(run_job());
    std::string shown = testing::internal::GetCapturedStdout();
    std::string refused = "is refused: it is this list itself or a list that runs it.";
    EXPECT_NE(shown.find("Warning: Batch: BATCH entry " + script_ + " " + refused), std::string::npos) << shown;
    EXPECT_EQ(shown.find("--START-- " + script_), std::string::npos) << shown;
    EXPECT_NE(shown.find("--START-- " + blocked), std::string::npos) << shown;
    EXPECT_NE(shown.find("Failed to open file " + folder_.path("blocked_output/blocked_debug.txt")), std::string::npos)
        << shown;
    EXPECT_NE(shown.find("--START-- " + child), std::string::npos) << shown;
    EXPECT_EQ(Probe::parses.load(), 1);   // the child ran once and refused its parent
    EXPECT_NE(job_log().find("\n Batch Time:"), std::string::npos);
}

TEST_F(JobThread, AFullThreadTableRefusesTheJob) {
    std::vector<int> taken;
    for (int slot; (slot = take_thread_slot(nullptr, nullptr, nullptr)) != 0;) taken.push_back(slot);
    testing::internal::CaptureStdout();
    PDEThread* job = start(script_);
    std::string shown = testing::internal::GetCapturedStdout();
    for (int slot : taken) release_thread_slot(slot);
    EXPECT_EQ(job, nullptr);
    EXPECT_EQ(shown, "Calydor: Too Many Threads.  Close some jobs.: OK to continue? \n");
    EXPECT_EQ(PageItem::first(), nullptr);
    EXPECT_EQ(new_failures(), 1);
}

int parse_sets_counts(PDEData& run) {
    PDEThread& job = *run.job_thread;
    const int counts[6] = {0, -3, 1, 24, 25, 1000};
    for (int i = 0; i < 6; ++i) {
        job.set_worker_count(counts[i]);
        Probe::clamped[i] = job.worker_count;
    }
    job.worker_count = 0;   // as a path that forgot to clamp would leave it
    return PDEParsed;
}

TEST_F(JobThread, WorkerCountsStayWithinOneToTheThreadLimit) {
    run_stages().parse = parse_sets_counts;
    ASSERT_TRUE(run_job());
    const int expected[6] = {1, 1, 1, 24, 24, 24};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Probe::clamped[i], expected[i]) << i;
    EXPECT_EQ(Probe::pool_workers.load(), 1);
}

// The Stop menu holds the close lock while it is open; a run that starts meanwhile makes
// its run context only once the menu has let the lock go.
TEST_F(JobThread, ARunMakesItsContextOnlyWhileTheStopMenuHoldsNoCloseLock) {
    PDEThread* job = job_window::create_job(BString(script_.c_str()), false);
    ASSERT_TRUE(job);
    ASSERT_TRUE(job->close_lock.try_lock("test Stop menu", kMainThreadIndex));
    job->start_run(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Probe::parses.load(), 0);
    EXPECT_EQ(job->run_context.get(), nullptr);
    job->close_lock.unlock("test Stop menu");
    ASSERT_TRUE(all_jobs_end());
    EXPECT_EQ(Probe::parses.load(), 1);
    EXPECT_EQ(new_failures(), 0);
}

TEST_F(JobThread, AnIdleJobClosesWhenAsked) {
    PDEThread* job = job_window::create_job(BString(script_.c_str()), false);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->job_state.load(), PDEIdle);
    job->force_close();
    ASSERT_TRUE(all_jobs_end());
    EXPECT_EQ(Probe::parses.load(), 0);
    EXPECT_FALSE(std::filesystem::exists(folder_.path("plate_output/plate_log.txt")));
}

}  // namespace
