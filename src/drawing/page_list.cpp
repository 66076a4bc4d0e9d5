/*
 * Owns the five display lists of a page and applies one operation to them in list-number order.
 * The bulk methods reach the lists through list(n), which gives null after release, so they work
 * on a page whose lists are gone. The destructor frees directly on the main thread and otherwise
 * hands the work over through the task queue and waits for the answer.
 */
#include "drawing/page_list.h"

#include "baselib/runtime/process_log.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "run/task_list.h"

namespace {

// The export layout: the header takes the top 6 % of the page, the footer the bottom
// 9 %, and between them the plot area the left 64 % after a 2 % margin and the labels
// the right 34 %. Drawing::list_aspect derives its ratios from it on a 4:3 page.
struct Viewport {
    float x0, y0, x1, y1;
};
constexpr Viewport kExportLayout[4] = {
    {0.02f, 0.09f, 0.66f, 0.94f},   // DataList
    {0.66f, 0.09f, 1.0f, 0.94f},    // LabelList
    {0.0f, 0.94f, 1.0f, 1.0f},      // HeaderList
    {0.0f, 0.0f, 1.0f, 0.09f},      // FooterList
};

// Indexed by list number minus one, so the order must follow ListNumber.
const char* const kListNames[PageList::kLists] = {"DataList", "LabelList", "HeaderList", "FooterList",
                                                  "GLBoxList"};

}  // namespace

void PageList::create() {
    DataList = std::make_unique<DrawList>();
    LabelList = std::make_unique<DrawList>();
    HeaderList = std::make_unique<DrawList>();
    FooterList = std::make_unique<DrawList>();
    GLBoxList = std::make_unique<DrawList>();
}

PageList::~PageList() {
    TRACE("PageList::~PageList");
    try {
        // The main thread frees at once: it is the one that serves the queue, so waiting here for
        // its own task would block it.
        if (is_thread_at(kMainThreadIndex)) {
            release();
            return;
        }
        // The semaphore lives on this stack and the task carries this, so the wait must end before
        // either goes away.
        BSemaphore reply;
        task_list().push(kTaskReleaseLists, this, 0, nullptr, 0, nullptr, &reply, current_thread_index(-1));
        reply.wait("PageList::destruct");
    } catch (const RTException& e) {
        log_message("PageList::~PageList: %s\n", e.message() ? e.message() : "");
    }
}

DrawList* PageList::list(int n) const {
    switch (n) {
        case data_list: return DataList.get();
        case label_list: return LabelList.get();
        case header_list: return HeaderList.get();
        case footer_list: return FooterList.get();
        case gl_box_list: return GLBoxList.get();
        default: return nullptr;
    }
}

void PageList::release() {
    DataList.reset();
    LabelList.reset();
    HeaderList.reset();
    FooterList.reset();
    GLBoxList.reset();
}

void PageList::swap_lists() {
    for (int n = 1; n <= kLists; ++n)
        if (DrawList* l = list(n)) l->swap();
}

void PageList::merge_lists() {
    for (int n = 1; n <= kLists; ++n)
        if (DrawList* l = list(n)) l->merge();
}

void PageList::clear_displays() {
    for (int n = 1; n <= kLists; ++n)
        if (DrawList* l = list(n)) l->clear_display();
}

void PageList::outline(FILE* file, const char* name) const {
    std::fprintf(file, "%s PageList Outline %p\n", name ? name : "", static_cast<const void*>(this));
    for (int n = 1; n <= kLists; ++n)
        if (const DrawList* l = list(n)) DrawList::outline(l, file, kListNames[n - 1]);
}

void PageList::set_export_layout() {
    // List n takes row n - 1: list 1 gets x from 0.02 to 0.66, the 64 % plot area. The loop stops
    // at 4 because the table has no row for the fifth list.
    for (int n = 1; n <= 4; ++n)
        if (DrawList* l = list(n)) {
            const Viewport& v = kExportLayout[n - 1];
            l->set_viewport(v.x0, v.y0, v.x1, v.y1);
        }
}

void PageList::reset_layout() {
    for (int n = 1; n <= 4; ++n)
        if (DrawList* l = list(n)) l->set_viewport(0, 0, 1, 1);
}
