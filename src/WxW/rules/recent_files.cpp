/*
 * Turns the recent-file history into numbered menu items and an item's id back into its path,
 * counting places from 1.
 */
#include "WxW/rules/recent_files.h"

#include "WxW/rules/command_ids.h"
#include "baselib/runtime/bstring.h"
#include "baselib/runtime/bstring_vector.h"

void add_recent_file(BStringHistory& files, const BString& path) { files.push(path, false); }

std::vector<RecentItem> recent_menu_items(const BStringHistory& files) {
    std::vector<RecentItem> items;
    for (int i = 1; i <= files.length(); ++i) items.push_back({command::kRecentBase + i, files.at(i).c_str()});
    return items;
}

std::string recent_file_of(const BStringHistory& files, int id) {
    // Resolve ids against the list the menu was built from, since adding a path can shift the
    // places.
    int place = id - command::kRecentBase;
    if (place < 1 || place > files.length()) return {};
    return files.at(place).c_str();
}
