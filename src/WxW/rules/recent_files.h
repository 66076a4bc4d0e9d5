// The Open Recent submenu from the preferences' recent-file list: item i (id 1400 + i)
// is the i-th most recent path, item 1401 the newest.
#pragma once

#include <string>
#include <vector>

class BString;
class BStringHistory;

struct RecentItem {
    int id;
    std::string label;
};

// Puts the path at the front of the list; an entry already listed moves there.
void add_recent_file(BStringHistory& files, const BString& path);
// The submenu's items in menu order.
std::vector<RecentItem> recent_menu_items(const BStringHistory& files);
// The path of the item with the id; empty when the list holds none at its place.
std::string recent_file_of(const BStringHistory& files, int id);
