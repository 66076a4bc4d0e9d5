// The batch program's table of task codes: the few operations a console program serves
// on its main thread. Every other code is an "Illegal Task".
#include <cstdint>
#include <cstdio>

#include "baselib/runtime/platform.h"
#include "baselib/runtime/thread_table.h"
#include "batch/page_item.h"
#include "drawing/drawing.h"
#include "drawing/page_list.h"
#include "run/front_end.h"
#include "run/global_data.h"
#include "run/pde_thread.h"
#include "run/task_list.h"

namespace {

// Task 37: the job's thread has closed; it is joined and its record destroyed, and a
// BATCH parent goes on with its next script. The loop ends with the last job. A job
// that failed, and each BATCH entry of it that did not run, count as failed jobs.
void destroy_job(PDEThread* thread) {
    if (!thread) return;
    thread->wait();
    if (thread->failed()) count_failed_job();
    count_failed_job(thread->failed_entries());
    PDEThread* parent = thread->batch_child ? thread->parent : nullptr;
    if (PageItem* page = thread->page) PageItem::destroy(page);
    if (parent) parent->run_semaphore.post("TaskList::one_task::DESTRUCTPDE");
    if (!PageItem::first()) global_data().loop_running = false;
}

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

// Task 40: 0, or the key waiting on the console.
void poll_key(char* answer) {
    *answer = 0;
    if (!platform::poll_console_key()) return;
    int c = std::getchar();
    if (c != EOF) *answer = static_cast<char>(c);
}

}  // namespace

void TaskList::run_task(TaskRecord& task) {
    switch (task.code) {
        case kTaskBatchRun:
            static_cast<PDEThread*>(task.first_pointer)->nogui_batch_run(*static_cast<const BString*>(task.target));
            break;
        case kTaskDestroyJob: destroy_job(static_cast<PDEThread*>(task.target)); break;
        case kTaskHeapCheck:
            // The batch program's heap check has nothing to examine: the heap is sound.
            if (task.second_pointer) *static_cast<uint8_t*>(task.second_pointer) = 1;
            break;
        case kTaskHeapDump:
            gHeapDump(static_cast<FILE*>(task.target), static_cast<const char*>(task.first_pointer));
            break;
        case kTaskKeyPoll: poll_key(static_cast<char*>(task.target)); break;
        case kTaskSync: break;
        case kTaskGetDouble:
            Get_Double(nullptr, *static_cast<double*>(task.target), static_cast<const char*>(task.first_pointer),
                       static_cast<const char*>(task.second_pointer));
            break;
        case kTaskWriteLists:
            if (auto* drawing = static_cast<Drawing*>(task.target))
                drawing->write_lists(*static_cast<BFile*>(task.first_pointer), task.first_int);
            break;
        case kTaskSwapLists: on_page(task.target, &PageList::swap_lists); break;
        case kTaskMergeLists: on_page(task.target, &PageList::merge_lists); break;
        case kTaskReleaseLists: on_page(task.target, &PageList::release); break;
        case kTaskExportPage: export_page(task); break;
        default: Dialog::askok("Error", "Illegal Task"); break;
    }
}

void TaskList::wake_main_thread(int) { wakeup_.post("Tasklist::push"); }
