/*
 * Moves tasks through a locked array that push fills at the end and pull empties from slot 1, so
 * they leave in the order they came. From another thread, call pushes a record with its own
 * semaphore and blocks; one_task pulls the record, runs it through run_guarded and posts that
 * semaphore, which lets call return. push and pull change the array and the count under lock_,
 * while count_ is atomic because pull and drain also read it without the lock. An exception from a
 * queued operation ends in an error dialog and does not reach the waiting thread.
 */
#include "run/task_list.h"

#include <algorithm>
#include <string>

#include "baselib/runtime/platform.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "run/front_end.h"

namespace {

// growth of a full queue: capacity * 5 / 4 + 100
int grown_capacity(int capacity) { return capacity * 5 / 4 + 100; }

std::string caught_report(const RTException& e, FILE* debug_file) {
    std::string text = format_text("TaskList Catches RTException (%d,%p,%p) (dbf=%p)\n", e.category(),
                                   static_cast<const void*>(e.message()), static_cast<const void*>(e.traceback()),
                                   static_cast<void*>(debug_file));
    text += format_text("errmsg=%p  tracelist=%p\n", static_cast<const void*>(e.message()),
                        static_cast<const void*>(e.traceback()));
    // Both texts may be null; they are printed as pointers above and as strings only after a test,
    // because %s needs a real string.
    if (e.message()) text += format_text("errmsg: %s\n", e.message());
    if (e.traceback()) text += format_text("Traceback:\n%s\n", e.traceback());
    return text;
}

void report_caught(const RTException& e) {
    ThreadContext* context = thread_context_at(kMainThreadIndex);
    Dialog::errordlg("Error", caught_report(e, context->error_file).c_str());
}

void report_unknown() {
    log_message("Task_loop Caught exception!\n");
    TraceStack* stack = thread_context_at(kMainThreadIndex)->trace;
    // The stack may be null, in which case the dialog shows an empty traceback.
    if (stack) stack->dump(stdout);
    std::string text = format_text("Unknown exception in Task_loop\n%s\n", stack ? stack->traceback_text() : "");
    Dialog::errordlg("Error", text.c_str());
}

}  // namespace

TaskList::TaskList(int capacity)
    : capacity_(std::max(capacity, 0)), records_(std::make_unique<TaskRecord[]>(capacity_ + 1)) {}

TaskList::~TaskList() {
    records_.reset();
    count_ = 0;
    capacity_ = 0;
}

int TaskList::push(int32_t code, void* target, int32_t first_int, void* first_pointer, int32_t second_int,
                   void* second_pointer, BSemaphore* reply, int caller) {
    int count;
    {
        Locker hold(lock_, "Tasklist:push", caller);
        if (count_ >= capacity_) {
            // A capacity of 100 grows to 225 and one of 0 to 100, so a queue built empty can still
            // grow. The extra record is slot 0, which stays unused.
            int capacity = grown_capacity(capacity_);
            auto records = std::make_unique<TaskRecord[]>(capacity + 1);
            std::copy(records_.get() + 1, records_.get() + 1 + count_.load(), records.get() + 1);
            records_ = std::move(records);
            capacity_ = capacity;
        }
        count = ++count_;
        high_water_ = std::max(high_water_, count);
        TaskRecord& record = records_[count];
        record.code = code;
        record.first_int = first_int;
        record.second_int = second_int;
        record.target = target;
        record.first_pointer = first_pointer;
        record.second_pointer = second_pointer;
        record.reply = reply;
        record.pushed_on_main = is_thread_at(kMainThreadIndex);
        record.caller = caller;
    }
    // Called after the block has released lock_, so a main thread that wakes at once can pull
    // without waiting for this one.
    wake_main_thread(count);
    return count;
}

bool TaskList::pull(TaskRecord& record, int caller) {
    if (count_.load() <= 0) return false;
    Locker hold(lock_, "Tasklist::pull", caller);
    // Tested again under the lock, since the first test was made without it and the count may have
    // changed in between.
    if (count_.load() <= 0) return false;
    record = records_[1];
    int count = count_.load();
    // Closes the gap at the front: with three records, slots 2 and 3 move to 1 and 2, and slot 3
    // is then cleared.
    std::copy(records_.get() + 2, records_.get() + 1 + count, records_.get() + 1);
    records_[count] = TaskRecord{};
    --count_;
    return true;
}

// The operation under a recovery point of the main thread; every failure is reported
// here so that the pusher is always woken.
void TaskList::run_guarded(TaskRecord& record, int caller) {
    try {
        int signal = platform::run_with_recovery([&record] { run_task(record); }, caller);
        if (signal) throw platform::signal_error("TaskList::one_task");
    } catch (const RTException& e) {
        report_caught(e);
    } catch (...) {
        report_unknown();
    }
}

void TaskList::one_task(int caller) {
    TRACE_OWNED("TaskList::one_task", caller);
    TaskRecord record;
    if (!pull(record, caller)) return;
    run_guarded(record, caller);
    // Reached after a failed operation too, because run_guarded catches everything thrown;
    // otherwise the thread in call would wait forever.
    if (record.reply && !record.pushed_on_main) record.reply->post("TaskList::one_task");
}

void TaskList::drain(int caller) {
    while (count_.load() > 0) one_task(caller);
}

void TaskList::sync(const char* label, int caller) {
    if (is_thread_at(kMainThreadIndex)) return;
    call(kTaskSync, nullptr, 0, nullptr, 0, nullptr, label, caller);
}

void TaskList::call(int32_t code, void* target, int32_t first_int, void* first_pointer, int32_t second_int,
                    void* second_pointer, const char* label, int caller) {
    if (is_thread_at(kMainThreadIndex)) {
        // This direct path bypasses run_guarded, so an exception from the operation goes on to the
        // caller.
        TaskRecord record{code, first_int, second_int, target, first_pointer, second_pointer, nullptr, true, caller};
        run_task(record);
        return;
    }
    // The semaphore lives in this stack frame, and the queued record points to it; the wait keeps
    // the frame alive until the post.
    BSemaphore reply;
    push(code, target, first_int, first_pointer, second_int, second_pointer, &reply, caller);
    reply.wait(label);
}

TaskList& task_list() {
    static TaskList queue(TaskList::kInitialCapacity);
    return queue;
}

namespace {
// The queue exists before the entry point runs.
struct TaskListBuilder {
    TaskListBuilder() { task_list(); }
} task_list_builder;
}  // namespace
