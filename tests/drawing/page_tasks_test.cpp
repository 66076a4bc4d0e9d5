// A job thread's drawing reaches its display lists through the task queue, which the
// main thread serves: swap (43), merge (44), the plot file (24) and the page export (50).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "baselib/runtime/bfile.h"
#include "drawing/fdrawing.h"
#include "drawing/vector_export.h"
#include "drawing_fixture.h"
#include "run/global_data.h"
#include "run/task_list.h"
#include "support/file_text.h"
#include "support/task_server.h"
#include "support/temp_folder.h"

namespace {

// Runs the work on a job thread while the test's main thread serves the queue; true when
// the job finished in time.
bool on_job_thread(const std::function<void()>& work) {
    // Set by the job thread and read by the main thread's polling lambda, hence atomic. It turns
    // true only after the work has returned, so a job still waiting for a task does not count as
    // finished.
    std::atomic<bool> done{false};
    std::thread job([&] {
        work();
        done = true;
    });
    // The main thread must serve here, before the join: work that waits for a task could not
    // return while the main thread sat in join.
    bool finished = test_support::serve_tasks_until([&] { return done.load(); }, 10000);
    job.join();
    return finished;
}

class PageTasks : public testing::Test {
protected:
    // A unit window on the data list lets coordinates pass through unscaled, so the plot file test
    // can expect 0.25 and 0.5 as given.
    void SetUp() override {
        drawing.select_list(PageList::data_list);
        drawing.set_window_xy(false, 0, 0, 1, 1);
    }
    FDrawing drawing;
    test_support::TempFolder folder;
};

TEST_F(PageTasks, SwapAndMergeFromAJobThreadGoThroughTheMainThread) {
    ASSERT_TRUE(on_job_thread([&] {
        drawing.move_xy(0.5, 0.5);
        // The swap puts the move on display and the later merge appends the draw to it. A second
        // swap in place of the merge would leave the draw alone.
        drawing.swap_redraw();
        drawing.draw_xy(1, 1);
        drawing.merge_redraw();
    }));
    DrawList& data = *drawing.page->DataList;
    EXPECT_EQ(data.load_blocks, 0);
    std::vector<drawing_test::Record> records = drawing_test::display_records(data);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].op, DLmove);
    EXPECT_EQ(records[1].op, DLdraw);
    // On the main thread both run at once.
    drawing.unclip();
    drawing.merge_redraw();
    EXPECT_EQ(drawing_test::display_records(data).size(), 3u);
    // Nothing was recorded since the merge, so this swap displays an empty list.
    drawing.swap_redraw();
    EXPECT_TRUE(data.is_empty());
}

TEST_F(PageTasks, AJobThreadWritesThePlotFileThroughTheMainThread) {
    drawing.move_xy(0.25, 0.5);
    drawing.page->swap_lists();
    std::string path = folder.path("plot.bin");
    BFile out;
    out.create(drawing_test::kFileBuffer, path.c_str());
    ASSERT_TRUE(on_job_thread([&] { drawing.writeplot(out, 1); }));
    out.close_write();
    std::vector<uint32_t> words = drawing_test::file_words(path);
    // Plot 1 saves its lists under the ids 4 to 7. The move stands in list 4, the data list; the
    // other three hold just their start word, id and closing 0.
    std::vector<uint32_t> expected = {0x0001002A, 4, drawing_test::header(DLmove, 2), drawing_test::word_of(0.25f),
                                      drawing_test::word_of(0.5f), 0, 0x0001002A, 5, 0, 0x0001002A, 6, 0,
                                      0x0001002A, 7, 0};
    EXPECT_EQ(words, expected);
}

TEST_F(PageTasks, TheExportTaskUnpacksWidthAndPenWidth) {
    drawing.penwidth(2);
    drawing.page->swap_lists();
    std::string name = folder.path("page");
    ASSERT_TRUE(on_job_thread([&] {
        // One integer carries both values: 1000 * 256 + 3 is 256003, with the width 1000 above the
        // low 8 bits and the pen width 3 in them. The bounding box then runs from 50 to 1050.
        task_list().call(kTaskExportPage, &drawing, VectorExport::kEps, name.data(), 1000 * 256 + 3, nullptr,
                         "FDrawing::exportplot", -1);
    }));
    std::string eps = test_support::read_file(name + ".eps");
    EXPECT_NE(eps.find("%%BoundingBox: 50 50 1050 800\n"), std::string::npos) << eps;
    // Each pen is written one less than its number: 3 gives 2 and the recorded 2 gives 1.
    EXPECT_NE(eps.find("gsave\n2 setlinewidth\n1 setlinewidth\n"), std::string::npos) << "pen 3, then pen 2" << eps;
}

TEST_F(PageTasks, TheBatchProgramWritesVectorExportsOnTheCallingThreadAndNoBitmaps) {
    drawing.move_xy(0.5, 0.5);
    drawing.page->swap_lists();
    std::string name = folder.path("plot");
    bool saved_silent = global_data().silent;
    // Set before the thread starts and restored only after the join, so the job sees one value
    // throughout and later tests get the old one back.
    global_data().silent = true;
    std::atomic<bool> done{false};
    std::thread job([&] {
        for (int kind : {1, 2, 3, 4, 5}) drawing.exportplot(name.c_str(), kind, 800, 1);
        done = true;
    });
    job.join();   // nobody serves the queue meanwhile: no task was needed
    global_data().silent = saved_silent;
    EXPECT_TRUE(done.load());
    EXPECT_TRUE(std::filesystem::exists(name + ".eps"));
    EXPECT_TRUE(std::filesystem::exists(name + ".svg"));
    int files = 0;
    // Counting the regular files also catches output under an unexpected name, which the two
    // exists checks would miss.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path(""))) files += entry.is_regular_file();
    EXPECT_EQ(files, 2) << "no PNG or JPEG file";
    EXPECT_EQ(drawing.page->DataList->viewport.x1, 1) << "the export layout is removed again";
}

}  // namespace
