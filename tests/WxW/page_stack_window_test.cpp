// The job notebook in process: the job chain of its tabs, one job per file however its
// path is typed, and the include check that a job thread hands to the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "WxW/edit_page.h"
#include "WxW/page_item.h"
#include "WxW/page_stack.h"
#include "run/global_data.h"
#include "run/job_window.h"
#include "support/file_text.h"
#include "support/temp_folder.h"
#include "window_session.h"

namespace {

using window_test::notebook;
using test_support::TempFolder;

// Opens the file as a plain editor job. The tests below close each job they open, since the chain
// and the notebook's pages are shared by the whole process.
PageItem* open_text(const std::string& path) {
    return notebook().GUIcreatejob(path.c_str(), job_type::kEditorOnly, false, false);
}

TEST(JobChain, JobsChainInCreationOrderAndLeaveItAsTheyClose) {
    TempFolder folder;
    PageItem* first = open_text(folder.write("a.txt", "a\n"));
    PageItem* second = open_text(folder.write("b.txt", "b\n"));
    ASSERT_TRUE(first && second);
    // Holds only if no earlier test left a job open.
    EXPECT_EQ(PageItem::first(), first);
    EXPECT_EQ(first->next, second);
    EXPECT_EQ(second->prior, first);
    // Tab indices count from 0, so the second job has index 1.
    EXPECT_EQ(notebook().tabindex(second), 1);
    EXPECT_EQ(notebook().GetPageText(1), "b.txt");
    notebook().GUIclosejob(first);
    EXPECT_EQ(PageItem::first(), second);
    // Closing the head must also clear its successor's back link, or it would point at the closed
    // job.
    EXPECT_EQ(second->prior, nullptr);
    notebook().GUIclosejob(second);
    EXPECT_EQ(PageItem::first(), nullptr);
    EXPECT_EQ(notebook().GetPageCount(), 0u);
}

TEST(JobChain, AFileIsFoundByItsNormalPathHoweverItWasTyped) {
    TempFolder folder;
    std::string path = folder.write("plate.txt", "x\n");
    // Nothing here creates "sub"; the path still has to reduce to the one that write() returned.
    PageItem* job = open_text(folder.path("sub/../plate.txt"));
    ASSERT_TRUE(job);
    EXPECT_STREQ(job->path.c_str(), path.c_str());
    EXPECT_STREQ(job->name.c_str(), "plate");
    EXPECT_STREQ(job->extension.c_str(), ".txt");
    EXPECT_EQ(notebook().find_item(path.c_str()), job);
    notebook().GUIclosejob(job);
}

TEST(IncludeCheck, AJobThreadWaitsUntilTheMainThreadSavedTheChangedFile) {
    TempFolder folder;
    std::string part = folder.write("part.inc", "x = 1\n");
    PageItem* job = open_text(part);
    ASSERT_TRUE(job);
    // Changes the editor's text only; the file on disk still holds "x = 1" until it is saved.
    job->editor->SetText("x = 2\n");
    std::atomic<bool> done{false};
    std::string seen;
    std::thread parser([&] {
        job_window::check_save(part.c_str());
        // Read straight after check_save returns, so a return before the save would yield the old
        // text.
        seen = test_support::read_file(part);   // what the parse would read now
        done = true;
    });
    // The main thread must handle events here, because joining first would block the thread that
    // does the save. EXPECT rather than ASSERT, as an early return would destroy a joinable
    // std::thread and terminate the program.
    EXPECT_TRUE(window_test::run_events_until([&] { return done.load(); }));
    parser.join();
    EXPECT_EQ(seen, "x = 2\n");
    EXPECT_FALSE(job->editor->modified());
    notebook().GUIclosejob(job);
}

}  // namespace
