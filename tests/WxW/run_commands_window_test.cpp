// Runs of script jobs in process: a whole run, a parse error shown in the editor that
// holds its file, the Stop menu and the Stop choices of a job whose close holds its
// lock, and a run context that waits for the main thread to let its plot action lock go
// before it is freed.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <wx/menu.h>
#include <wx/stattext.h>

#include "WxW/edit_page.h"
#include "WxW/main_window.h"
#include "WxW/page_item.h"
#include "WxW/page_stack.h"
#include "WxW/rules/command_ids.h"
#include "WxW/rules/stop_menu.h"
#include "baselib/runtime/rt_exception.h"
#include "run/global_data.h"
#include "run/job_window.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/task_list.h"
#include "support/file_text.h"
#include "support/temp_folder.h"
#include "window_session.h"

namespace {

using window_test::notebook;
using window_test::open_script;
using window_test::close_all;
using window_test::idle;
using test_support::TempFolder;

// A plate descriptor whose fourth line starts with the line given.
std::string plate_with(const std::string& line4) {
    return "TITLE 'plate'\nVARIABLES u\nEQUATIONS\n" + line4 +
           "\nBOUNDARIES\n  REGION 1\n    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO CLOSE\nEND\n";
}

struct ErrorShown {
    std::string message;   // the box's text
    EditPage* editor = nullptr;
    int selection_start = -1;
    int selection_end = -1;
};

// Runs the job and answers the error box, which is read as it shows.
ErrorShown run_to_parse_error(PageItem* job) {
    ErrorShown shown;
    window_test::Answerer answers({[&](wxDialog* box) {
        for (wxWindow* child : box->GetChildren())
            if (auto* text = wxDynamicCast(child, wxStaticText)) shown.message += text->GetLabel().utf8_string();
        window_test::press(wxID_OK)(box);
    }});
    notebook().runjob(job, false);
    EXPECT_TRUE(window_test::run_events_until([&] { return answers.answered() == 1 && idle(job); }, 30000));
    PageItem* front = notebook().active_job();
    shown.editor = front ? front->editor : nullptr;
    if (shown.editor) {
        shown.selection_start = shown.editor->GetSelectionStart();
        shown.selection_end = shown.editor->GetSelectionEnd();
    }
    return shown;
}

TEST(ParseErrorShown, TheOffendingTextIsSelectedInTheEditorThatHoldsItsFile) {
    TempFolder folder;
    const std::string script = folder.write("plate.pde", plate_with("  bogus + div(grad(u)) = 0"));
    PageItem* job = open_script(script);
    ASSERT_TRUE(job);
    ErrorShown shown = run_to_parse_error(job);
    EXPECT_EQ(shown.message, "Undefined Name: BOGUS\n\n\n(see highlighted item)");
    ASSERT_EQ(shown.editor, job->editor);
    EXPECT_EQ(job->editor->GetSelectedText(), "bogus");
    EXPECT_EQ(job->editor->LineFromPosition(shown.selection_start), 3);
    EXPECT_EQ(job->edit_mode & edit_bits::kEdit, edit_bits::kEdit);
    EXPECT_NE(test_support::read_file(folder.path("plate_output/plate_log.txt")).find("***** Line 4 ERROR: Undefined Name: BOGUS"),
              std::string::npos);
    close_all();
}

TEST(ParseErrorShown, AnErrorInAnIncludedFileOpensItsTabOnceAndSelectsTheTextThere) {
    TempFolder folder;
    folder.write("part.inc", "  zork + div(grad(u)) = 0\n");
    const std::string script = folder.write("plate.pde", plate_with("  #include 'part.inc'"));
    PageItem* job = open_script(script);
    ASSERT_TRUE(job);
    for (int run = 1; run <= 2; ++run) {
        ErrorShown shown = run_to_parse_error(job);
        ASSERT_NE(shown.editor, nullptr) << run;
        EXPECT_NE(shown.editor, job->editor) << run;
        EXPECT_EQ(shown.editor->GetSelectedText(), "zork") << run;
        EXPECT_EQ(notebook().GetPageCount(), 2u) << run;
        EXPECT_EQ(notebook().GetPageText(1), "part.inc") << run;
        EXPECT_EQ(notebook().GetSelection(), 1) << run;
    }
    close_all();
}

TEST(ParseErrorShown, APlaceBeyondTheEditorsTextSelectsNothingAndStillTellsTheError) {
    TempFolder folder;
    const std::string script = folder.write("plate.pde", "TITLE 'plate'\n");
    PageItem* job = open_script(script);
    ASSERT_TRUE(job);
    // The file changed on disk behind the unchanged editor: the parse reads the new text.
    test_support::write_file(script, "\n\n\n\n\n\n" + plate_with("  bogus + div(grad(u)) = 0"));
    ErrorShown shown = run_to_parse_error(job);
    EXPECT_EQ(shown.message, "Undefined Name: BOGUS\n\n\n(see highlighted item)");
    EXPECT_EQ(job->editor->GetSelectedText(), "");
    close_all();
}

wxMenu* stop_menu() {
    wxMenuBar* bar = global_data().main_window->GetMenuBar();
    return bar->GetMenu(bar->FindMenu("Stop"));
}

void send_menu_event(wxEventType type, wxMenu* menu) {
    wxMenuEvent event(type, 0, menu);
    event.SetEventObject(menu);
    global_data().main_window->GetEventHandler()->ProcessEvent(event);
}

TEST(StopMenuLock, AJobWhoseCloseHoldsTheLockLeavesTheMenuWithoutRunItems) {
    TempFolder folder;
    PageItem* job = open_script(folder.write("plate.pde", plate_with("  div(grad(u)) + 1 = 0")));
    ASSERT_TRUE(job);
    BMutex& close_lock = job->thread->close_lock;
    // Another thread holds the lock, as the close stage does while it waits for the
    // main thread: opening the menu must not wait for it.
    std::atomic<int> step{0};
    std::thread closer([&] {
        close_lock.lock("PdeClose", 0);
        step = 1;
        while (step.load() != 2) std::this_thread::yield();
        close_lock.unlock("PdeClose");
        step = 3;
    });
    ASSERT_TRUE(window_test::run_events_until([&] { return step.load() == 1; }));
    send_menu_event(wxEVT_MENU_OPEN, stop_menu());
    for (int id : {command::kStopNow, command::kPause, command::kFinishTimestep, command::kStopBatch})
        EXPECT_FALSE(stop_menu()->IsEnabled(id)) << id;
    step = 2;
    ASSERT_TRUE(window_test::run_events_until([&] { return step.load() == 3; }));
    closer.join();
    // The menu took nothing, so its close releases nothing.
    send_menu_event(wxEVT_MENU_CLOSE, stop_menu());
    EXPECT_EQ(close_lock.holders(), 0);
    // A free lock is held by the open menu, and only until it closes.
    send_menu_event(wxEVT_MENU_OPEN, stop_menu());
    EXPECT_EQ(close_lock.holders(), 1);
    send_menu_event(wxEVT_MENU_CLOSE, stop_menu());
    EXPECT_EQ(close_lock.holders(), 0);
    close_all();
}

// A Stop choice changes the run's stop level under the job's close lock, under which the
// close stage frees the run context: the open Stop menu's hold serves, a free lock is
// taken for the change only, and a lock held by the close stage leaves the run alone.
TEST(StopCommand, TheStopLevelChangesOnlyUnderTheCloseLock) {
    TempFolder folder;
    PageItem* job = open_script(folder.write("plate.pde", plate_with("  bogus + div(grad(u)) = 0")));
    ASSERT_TRUE(job);
    run_to_parse_error(job);
    ASSERT_TRUE(job->thread->run_context);
    PDEData& run = *job->thread->run_context;
    BMutex& close_lock = job->thread->close_lock;
    enum class Holder { nobody, open_menu, close_stage };
    struct Case {
        const char* name;
        Holder holder;
        bool changed;
    };
    const Case cases[] = {
        {"free lock", Holder::nobody, true},
        {"open Stop menu", Holder::open_menu, true},
        {"closing job", Holder::close_stage, false},
    };
    const int level = stop_level(command::kFinishTimestep);
    for (const Case& c : cases) {
        run.stop_code = 0;
        std::atomic<int> step{0};
        std::thread closer;
        if (c.holder == Holder::close_stage) {
            closer = std::thread([&] {
                close_lock.lock("PdeClose", 0);
                step = 1;
                while (step.load() != 2) std::this_thread::yield();
                close_lock.unlock("PdeClose");
            });
            while (step.load() != 1) std::this_thread::yield();
        }
        if (c.holder == Holder::open_menu) send_menu_event(wxEVT_MENU_OPEN, stop_menu());
        notebook().stopbutton(command::kFinishTimestep);
        EXPECT_EQ(run.stop_code.load(), c.changed ? level : 0) << c.name;
        EXPECT_EQ(close_lock.holders(), c.holder == Holder::nobody ? 0 : 1) << c.name;
        if (c.holder == Holder::open_menu) send_menu_event(wxEVT_MENU_CLOSE, stop_menu());
        if (closer.joinable()) {
            step = 2;
            closer.join();
        }
        EXPECT_EQ(close_lock.holders(), 0) << c.name;
    }
    close_all();
}

TEST(RunContextFree, AClosingJobWaitsForThePlotActionLockTheMainThreadHolds) {
    TempFolder folder;
    // A parse error leaves the job idle with its run context.
    PageItem* job = open_script(folder.write("plate.pde", plate_with("  bogus + div(grad(u)) = 0")));
    ASSERT_TRUE(job);
    run_to_parse_error(job);
    ASSERT_TRUE(job->thread->run_context);
    BMutex& plot_lock = job->thread->run_context->plot_lock;
    ASSERT_TRUE(plot_lock.try_lock("PlotPane::menu", 0));
    notebook().closefile(job, true);
    // The job stays while the lock is held: its run context is not freed under it.
    window_test::run_events_until([] { return false; }, 1000);
    EXPECT_EQ(PageItem::first(), job);
    plot_lock.unlock("RotateWindow::cancel");
    EXPECT_TRUE(window_test::run_events_until([] { return PageItem::first() == nullptr; }, 10000));
}

// A whole run in process, twice (the second reuses the job's workers): the mesh, the
// solve and the job's return to idle, with the log telling the end of each run.
TEST(WholeRun, AJobSolvesAndWaitsForItsNextRun) {
    TempFolder folder;
    PageItem* job = open_script(folder.write("plate.pde", plate_with("  div(grad(u)) + 4 = 0")));
    ASSERT_TRUE(job);
    const std::string log = folder.path("plate_output/plate_log.txt");
    for (int run = 1; run <= 2; ++run) {
        notebook().runjob(job, false);
        ASSERT_TRUE(window_test::run_events_until([&] { return !idle(job); }, 10000)) << run;
        ASSERT_TRUE(window_test::run_events_until([&] { return idle(job); }, 60000)) << run;
        const std::string text = test_support::read_file(log);
        EXPECT_NE(text.find("--DONE--"), std::string::npos) << run << "\n" << text;
        EXPECT_EQ(text.find("*****"), std::string::npos) << run << "\n" << text;
        ASSERT_TRUE(job->thread->run_context) << run;
        EXPECT_TRUE(job->thread->run_context->has_solution) << run;
    }
    close_all();
}

TEST(StopBatchItem, AJobThreadsRequestSwitchesTheItemOnTheMainThread) {
    wxMenuBar* bar = global_data().main_window->GetMenuBar();
    ASSERT_TRUE(bar->IsEnabled(command::kStopBatch));
    std::thread job([] { job_window::enable_stop_batch(false); });
    job.join();
    // Nothing of the window changed on the job thread itself.
    EXPECT_TRUE(bar->IsEnabled(command::kStopBatch));
    EXPECT_TRUE(window_test::run_events_until([&] { return !bar->IsEnabled(command::kStopBatch); }));
    job_window::enable_stop_batch(true);
    EXPECT_TRUE(window_test::run_events_until([&] { return bar->IsEnabled(command::kStopBatch); }));
}

TEST(DesktopTasks, TheStopMenuTaskIsAnInternalError) {
    TaskRecord task{};
    task.code = kTaskStopMenu;
    try {
        TaskList::run_task(task);
        ADD_FAILURE() << "task 29 ran";
    } catch (const RTException& e) {
        EXPECT_NE(std::string(e.message()).find("StopMenu Task"), std::string::npos) << e.message();
    }
}

TEST(DesktopTasks, TaskSevenRunsTheJobAndADomainReviewWhenItsIntegerIsPositive) {
    TempFolder folder;
    PageItem* job = open_script(folder.write("plate.pde", plate_with("  bogus + div(grad(u)) = 0")));
    ASSERT_TRUE(job);
    window_test::Answerer answers({window_test::press(wxID_OK)});
    std::thread front([&] { task_list().push(kTaskRunJob, job, 1, nullptr, 0, nullptr, nullptr, 0); });
    front.join();
    EXPECT_TRUE(window_test::run_events_until([&] { return answers.answered() == 1 && idle(job); }, 30000));
    EXPECT_TRUE(job->thread->domain_review.load());
    close_all();
}

}  // namespace
