/*
 * Checks a page of five draw lists: where the export layout puts them, what the outline prints,
 * and how the page behaves after release and when it is destroyed away from the main thread. The
 * lists are reached by number, from 1 to 5, or by their named members, and release turns all five
 * into null pointers.
 */
#include "drawing/page_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "baselib/runtime/thread_table.h"
#include "support/capture.h"
#include "support/task_server.h"

namespace {

TEST(PageList, TheExportLayoutPlacesTheFourListsAndResetRestoresTheWholePage) {
    PageList page;
    // The GL box list gets a viewport unlike any the layout uses, so a change by either the layout
    // or the reset would show.
    page.GLBoxList->set_viewport(0.1f, 0.2f, 0.3f, 0.4f);
    page.set_export_layout();
    struct Case {
        int list;
        float x0, y0, x1, y1;
    };
    const Case cases[] = {
        {PageList::data_list, 0.02f, 0.09f, 0.66f, 0.94f},
        {PageList::label_list, 0.66f, 0.09f, 1, 0.94f},
        {PageList::header_list, 0, 0.94f, 1, 1},
        {PageList::footer_list, 0, 0, 1, 0.09f},
        {PageList::gl_box_list, 0.1f, 0.2f, 0.3f, 0.4f},   // never laid out
    };
    for (const Case& c : cases) {
        const SRect2& v = page.list(c.list)->viewport;
        EXPECT_EQ(v.x0, c.x0) << c.list;
        EXPECT_EQ(v.y0, c.y0) << c.list;
        EXPECT_EQ(v.x1, c.x1) << c.list;
        EXPECT_EQ(v.y1, c.y1) << c.list;
    }
    page.reset_layout();
    for (int n = 1; n <= 4; ++n) {
        const SRect2& v = page.list(n)->viewport;
        EXPECT_TRUE(v.x0 == 0 && v.y0 == 0 && v.x1 == 1 && v.y1 == 1) << n;
    }
    EXPECT_EQ(page.GLBoxList->viewport.x0, 0.1f);
}

// After the title line every list prints three lines, in a fixed order. Addresses differ from run
// to run and are masked as %p before the comparison.
TEST(PageList, TheOutlineOfAFreshPageListsEveryListEmpty) {
    PageList page;
    test_support::TempFile file;
    page.outline(file.get(), "Page");
    std::string expected = "Page PageList Outline %p\n";
    for (const char* name : {"DataList", "LabelList", "HeaderList", "FooterList", "GLBoxList"})
        expected += std::string("DrawList::outline ") + name +
                    "(%p)\nLOAD LIST (0 Buffers) uflag=0:\nDISPLAY LIST (0 Buffers):\n";
    EXPECT_EQ(test_support::mask_addresses(file.text()), expected);
}

TEST(PageList, AReleasedPageCanBeSwappedMergedOutlinedAndReleasedAgain) {
    PageList page;
    // Something must be on the list before the swap, or the check that it is not empty would prove
    // nothing about the release that follows.
    page.DataList->unclip();
    page.swap_lists();
    EXPECT_FALSE(page.DataList->is_empty());
    page.release();
    for (int n = 1; n <= 5; ++n) EXPECT_EQ(page.list(n), nullptr);
    page.swap_lists();
    page.merge_lists();
    page.clear_displays();
    page.set_export_layout();
    page.release();
    test_support::TempFile file;
    page.outline(file.get(), "Gone");
    EXPECT_EQ(test_support::mask_addresses(file.text()), "Gone PageList Outline %p\n");
}

// The first put on each of two lists costs one block, so the charge is two blocks.
TEST(PageList, APageDestroyedOnAJobThreadIsFreedByTheMainThreadBeforeItReturns) {
    ThreadContext* main = find_thread_context(kMainThreadIndex);
    int64_t before = main->memory.load();
    auto* page = new PageList;   // made, and charged, on the main thread
    page->DataList->put(1);
    page->FooterList->put(2);
    EXPECT_EQ(main->memory.load() - before, 2 * DrawList::kBlockBytes);
    std::atomic<bool> returned{false};
    std::thread job([&] {
        delete page;
        returned = true;
    });
    // The main thread serves no tasks during this pause, so the delete cannot finish. A job thread
    // that starts late passes the two checks as well.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(returned.load()) << "the job thread waits for the main thread";
    EXPECT_EQ(main->memory.load() - before, 2 * DrawList::kBlockBytes);
    // Tasks must be served before the join: joining first would leave each thread waiting for the
    // other.
    EXPECT_TRUE(test_support::serve_tasks_until([&] { return returned.load(); }, 10000));
    job.join();
    EXPECT_EQ(main->memory.load(), before) << "the blocks were freed before the destructor returned";
}

}  // namespace
