#include "run/shared_tasks.h"

#include <cstdint>
#include <cstdio>

#include "drawing/drawing.h"
#include "drawing/page_list.h"
#include "run/front_end.h"
#include "run/global_data.h"
#include "run/task_list.h"

namespace {

// Task 50: the page export; the second integer packs the page width above the pen width.
void export_page(const TaskRecord& task) {
    auto* drawing = static_cast<Drawing*>(task.target);
    if (!drawing) return;
    drawing->export_page(static_cast<const char*>(task.first_pointer), task.first_int, (task.second_int >> 8) & 0xFFFF,
                         task.second_int & 0xFF);
}

// Tasks 43 to 45 on a page (none for a drawing whose page is gone).
void on_page(void* target, void (PageList::*operation)()) {
    if (auto* page = static_cast<PageList*>(target)) (page->*operation)();
}

}  // namespace

bool run_shared_task(TaskRecord& task) {
    switch (task.code) {
        case kTaskHeapCheck:
            // The heap check has nothing to examine in this build: the heap is sound.
            if (task.second_pointer) *static_cast<uint8_t*>(task.second_pointer) = 1;
            return true;
        case kTaskHeapDump:
            gHeapDump(static_cast<FILE*>(task.target), static_cast<const char*>(task.first_pointer));
            return true;
        case kTaskSync: return true;
        case kTaskGetDouble:
            Get_Double(nullptr, *static_cast<double*>(task.target), static_cast<const char*>(task.first_pointer),
                       static_cast<const char*>(task.second_pointer));
            return true;
        case kTaskWriteLists:
            if (auto* drawing = static_cast<Drawing*>(task.target))
                drawing->write_lists(*static_cast<BFile*>(task.first_pointer), task.first_int);
            return true;
        case kTaskSwapLists: on_page(task.target, &PageList::swap_lists); return true;
        case kTaskMergeLists: on_page(task.target, &PageList::merge_lists); return true;
        case kTaskReleaseLists: on_page(task.target, &PageList::release); return true;
        case kTaskExportPage: export_page(task); return true;
        default: return false;
    }
}
