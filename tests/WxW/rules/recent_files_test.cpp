/*
 * Checks the recent files list from adding a path to reading it back as menu items or by item id.
 * Paths are added oldest first and come back newest first, with ids counting up from 1401. Paths
 * numbered by the order of opening let the tests work out which file belongs at each position.
 */
#include "WxW/rules/recent_files.h"

#include <gtest/gtest.h>

#include <string>

#include "baselib/runtime/bstring.h"
#include "baselib/runtime/bstring_vector.h"
#include "run/config.h"

namespace {

std::string path_of(int n) { return "/jobs/job" + std::to_string(n) + ".pde"; }

// A list as the preferences hold it, with files 1 to n opened in that order.
BStringHistory opened(int n) {
    BStringHistory files(Config::kRecentFiles, 0, Config::kRecentFiles);
    for (int i = 1; i <= n; ++i) add_recent_file(files, BString(path_of(i).c_str()));
    return files;
}

TEST(RecentFiles, TwentyFilesGiveItems1401To1420NewestFirst) {
    BStringHistory files = opened(20);
    std::vector<RecentItem> items = recent_menu_items(files);
    ASSERT_EQ(items.size(), 20u);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(items[i].id, 1401 + i);
        EXPECT_EQ(items[i].label, path_of(20 - i));
    }
    // An id maps back to the path its item shows; 1421, one past the last item, gives an empty
    // string.
    EXPECT_EQ(recent_file_of(files, 1401), path_of(20));
    EXPECT_EQ(recent_file_of(files, 1421), "");
}

TEST(RecentFiles, ATwentyFirstFileDropsTheOldest) {
    BStringHistory files = opened(21);
    std::vector<RecentItem> items = recent_menu_items(files);
    ASSERT_EQ(items.size(), 20u);
    EXPECT_EQ(items.front().label, path_of(21));
    EXPECT_EQ(items.back().label, path_of(2));
}

// With five files, reopening job 2 turns 5, 4, 3, 2, 1 into 2, 5, 4, 3, 1. The size of 21 covers a
// list that has already dropped its oldest file.
TEST(RecentFiles, AReopenedEntryMovesToTheFrontOnce) {
    for (int listed : {5, 20, 21}) {
        BStringHistory files = opened(listed);
        size_t before = recent_menu_items(files).size();
        add_recent_file(files, BString(path_of(listed - 3).c_str()));
        std::vector<RecentItem> items = recent_menu_items(files);
        EXPECT_EQ(items.size(), before) << listed;
        EXPECT_EQ(items[0].label, path_of(listed - 3)) << listed;
        EXPECT_EQ(items[1].label, path_of(listed)) << listed;
        int copies = 0;
        for (const RecentItem& item : items) copies += item.label == path_of(listed - 3);
        EXPECT_EQ(copies, 1) << listed;
    }
}

}  // namespace
