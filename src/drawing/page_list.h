// PageList: the five display lists of one plot page: the plot area, the legend and
// label column, the header band, the footer band and a fifth list for OpenGL box
// records. Every Drawing owns one. Swapping, merging, releasing and reading the lists
// happen on the main thread only; another thread reaches them through the task queue
// (swap 43, merge 44, release 45) and waits until the main thread has done the work.
//
// The plot file saves the first four lists of plot n under the ids 4n to 4n + 3; the
// fifth is never saved or exported. For export the page is laid out by
// set_export_layout; outside an export every list covers the whole page.
#pragma once

#include <cstdio>
#include <memory>

#include "drawing/draw_list.h"

class PageList {
public:
    static constexpr int kLists = 5;
    // The list numbers of list(n) and Drawing::select_list.
    enum ListNumber : int { data_list = 1, label_list = 2, header_list = 3, footer_list = 4, gl_box_list = 5 };

    // Five empty lists owned by the calling thread (PageList::create).
    PageList() { create(); }
    // Frees the lists on the main thread (posting task 45 from any other thread and
    // waiting for it); never throws.
    ~PageList();
    PageList(const PageList&) = delete;
    PageList& operator=(const PageList&) = delete;

    // Five new empty lists in place of any that are held (their storage is freed).
    void create();
    // Task 45: frees each list, both chains; the pointers become null.
    void release();
    // Task 43: DrawList::swap on each list that exists.
    void swap_lists();
    // Task 44: DrawList::merge on each list that exists.
    void merge_lists();
    void clear_displays();
    // "%s PageList Outline %p\n", then the block dump of each list under its name.
    void outline(FILE* file, const char* name) const;
    // The export layout of the first four lists (fractions of the page, y up).
    void set_export_layout();
    // The first four lists back to the whole page.
    void reset_layout();

    // List n, 1 to 5 (ListNumber); null for any other n or a released list.
    DrawList* list(int n) const;

    std::unique_ptr<DrawList> DataList;
    std::unique_ptr<DrawList> LabelList;
    std::unique_ptr<DrawList> HeaderList;
    std::unique_ptr<DrawList> FooterList;
    std::unique_ptr<DrawList> GLBoxList;
};
