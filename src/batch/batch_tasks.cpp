// The batch program's table of task codes: the few operations a console program serves
// on its main thread, besides those both programs share. Every other code is an
// "Illegal Task".
#include <cstdint>
#include <cstdio>

#include "baselib/runtime/platform.h"
#include "baselib/runtime/thread_table.h"
#include "batch/console_key.h"
#include "batch/page_item.h"
#include "run/front_end.h"
#include "run/global_data.h"
#include "run/pde_thread.h"
#include "run/shared_tasks.h"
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

}  // namespace

void TaskList::run_task(TaskRecord& task) {
    switch (task.code) {
        case kTaskBatchRun:
            static_cast<PDEThread*>(task.first_pointer)->nogui_batch_run(*static_cast<const BString*>(task.target));
            break;
        case kTaskDestroyJob: destroy_job(static_cast<PDEThread*>(task.target)); break;
        case kTaskKeyPoll: console_key::read_for_poll(); break;
        default:
            if (!run_shared_task(task)) Dialog::askok("Error", "Illegal Task");
            break;
    }
}

void TaskList::wake_main_thread(int) { wakeup_.post("Tasklist::push"); }
