// TaskList: the process-wide first-in first-out queue through which job threads, view
// threads and pool workers ask the main thread for window work. A thread pushes a task
// record (code and arguments) and, as a rule, waits on a reply semaphore; the main thread
// pulls the records one at a time, runs the operation the code names and posts the
// semaphore. Each program supplies its own table of operations (TaskList::run_task) and
// its way of waking the main thread (TaskList::wake_main_thread).
//
//     task_list().call(kTaskGetDouble, &value, 0, title, 0, prompt, "askuser", index);
//     task_list().sync("PDEThread::run:pdedone", index);
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "baselib/runtime/locks.h"

// The task codes. Codes without a name here (0, 15, 16, 26, 27, 49, above 50) are
// illegal in both programs.
enum TaskCode : int32_t {
    kTaskNewFile = 1,
    kTaskOpenFile = 2,
    kTaskSaveFile = 3,
    kTaskSaveAsFile = 4,
    kTaskCloseFile = 5,
    kTaskViewFile = 6,
    kTaskRunJob = 7,
    kTaskCloseJob = 8,
    kTaskEditMode = 9,
    kTaskButtonState = 10,
    kTaskExitAll = 11,
    kTaskExplode = 12,
    kTaskImplode = 13,
    kTaskNewPane = 14,
    kTaskDisplayPlotGroup = 17,
    kTaskDisplayAll = 18,
    kTaskHideTab = 19,
    kTaskRedraw = 20,
    kTaskShowLayout = 21,
    kTaskClearPlotPanel = 22,
    kTaskReadPlot = 23,
    kTaskWriteLists = 24,
    kTaskExportPlot = 25,
    kTaskRotatePane = 28,
    kTaskStopMenu = 29,
    kTaskBatchRun = 30,
    kTaskActiveTab = 31,
    kTaskCheckSave = 32,   // desktop only: the batch program has no editors to save
    kTaskCatchParseError = 33,   // target the page, first pointer the script place, second the message
    kTaskBuildSelector = 34,
    kTaskResizeSidePanel = 35,
    kTaskSetCaption = 36,
    kTaskDestroyJob = 37,
    kTaskHeapCheck = 38,
    kTaskHeapDump = 39,
    kTaskKeyPoll = 40,
    kTaskProgress = 41,
    kTaskSync = 42,
    kTaskSwapLists = 43,
    kTaskMergeLists = 44,
    kTaskReleaseLists = 45,
    kTaskShowDialog = 46,
    kTaskDestroyDialog = 47,
    kTaskGetDouble = 48,
    kTaskExportPage = 50,
};

// One queued task. Integers are the operation's I1 and I2, pointers its target (T),
// first (P1) and second (P2) pointer arguments.
struct TaskRecord {
    int32_t code = 0;
    int32_t first_int = 0;
    int32_t second_int = 0;
    void* target = nullptr;
    void* first_pointer = nullptr;
    void* second_pointer = nullptr;
    BSemaphore* reply = nullptr;    // posted when the task is done; null when nobody waits
    bool pushed_on_main = false;    // the main thread pushed it and never waits for it
    int32_t caller = 0;             // slot index of the pushing thread
};

class TaskList {
public:
    static constexpr int kInitialCapacity = 100;

    explicit TaskList(int capacity);
    ~TaskList();
    TaskList(const TaskList&) = delete;
    TaskList& operator=(const TaskList&) = delete;

    // Appends one task, growing a full queue to capacity * 5 / 4 + 100; the new count.
    int push(int32_t code, void* target, int32_t first_int, void* first_pointer, int32_t second_int,
             void* second_pointer, BSemaphore* reply, int caller);
    // Removes the oldest task into record; false when the queue is empty.
    bool pull(TaskRecord& record, int caller);
    // Main thread: runs the oldest task, if any. Whatever the operation does, its
    // pusher is woken afterwards.
    void one_task(int caller);
    // Main thread: runs tasks until the queue is empty.
    void drain(int caller);
    // Any other thread: returns when the main thread has run every task pushed before
    // it. On the main thread it returns at once: nothing can run while it would wait.
    void sync(const char* label, int caller);
    // Pushes a task with a reply semaphore of its own and waits for it under the label;
    // on the main thread runs the operation directly instead (it would wait on itself).
    void call(int32_t code, void* target, int32_t first_int, void* first_pointer, int32_t second_int,
              void* second_pointer, const char* label, int caller);

    int count() const { return count_.load(); }
    int capacity() const { return capacity_; }
    int high_water_mark() const { return high_water_; }
    // Posted once for every push in the batch program; its task loop waits on it.
    BSemaphore& wakeup() { return wakeup_; }

    // The program's table of operations: runs the record's operation on the main thread.
    static void run_task(TaskRecord& record);

private:
    // The program's way of waking its main thread after a push (count: the new count).
    void wake_main_thread(int count);
    void run_guarded(TaskRecord& record, int caller);

    BMutex lock_;
    std::atomic<int> count_{0};   // read without the lock by pull and drain
    int capacity_ = 0;
    int high_water_ = 0;
    std::unique_ptr<TaskRecord[]> records_;   // capacity + 1 records, used from index 1
    BSemaphore wakeup_;
};

// The queue of the process, built before the entry point runs.
TaskList& task_list();
