/*
 * Exercises a queue that carries coded operations from other threads to the main thread. A push
 * only queues a record, a call returns once its task has run, and a sync waits for the tasks its
 * caller queued earlier. Where a caller has to wait, a second thread makes the request while the
 * test's own thread serves the shared queue until an atomic flag reports that the caller is back.
 * The ordering test pulls records by hand from a queue of its own.
 */
#include "run/task_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "baselib/runtime/thread_table.h"
#include "drawing/drawing.h"
#include "run/global_data.h"
#include "support/task_server.h"

namespace {

using test_support::serve_tasks_until;

// Console prompts of the batch program's answers read nothing in a silent run.
class TaskQueue : public testing::Test {
protected:
    void SetUp() override {
        saved_silent_ = global_data().silent;
        global_data().silent = true;
    }
    void TearDown() override { global_data().silent = saved_silent_; }

    // Runs a task from another thread through call(), serving the queue here; true when
    // the pusher woke up.
    static bool call_from_another_thread(int code) {
        std::atomic<bool> woke{false};
        std::thread pusher([&] {
            // The index -1 is not the main thread's, so the call queues its task and waits instead
            // of running it at once.
            task_list().call(code, nullptr, 0, nullptr, 0, nullptr, "TaskQueue", -1);
            woke = true;
        });
        bool served = serve_tasks_until([&] { return woke.load(); }, 10000);
        // The pusher writes to woke in this stack frame, so it has to end before the function
        // returns.
        pusher.join();
        return served;
    }

    bool saved_silent_ = false;
};

TEST_F(TaskQueue, TasksPushedBeforeADrainKeepTheirOrderAndGrowTheQueue) {
    TaskList queue(TaskList::kInitialCapacity);
    // The returned number counts up from 1 to 101; the last push finds the 100 initial places
    // taken and makes the queue grow.
    for (int i = 1; i <= 101; ++i) EXPECT_EQ(queue.push(kTaskSync, nullptr, i, nullptr, 0, nullptr, nullptr, 0), i);
    EXPECT_EQ(queue.capacity(), 225);   // 100 * 5 / 4 + 100
    EXPECT_EQ(queue.high_water_mark(), 101);
    TaskRecord record;
    for (int i = 1; i <= 101; ++i) {
        ASSERT_TRUE(queue.pull(record, 0));
        EXPECT_EQ(record.first_int, i);
        EXPECT_TRUE(record.pushed_on_main);
    }
    EXPECT_FALSE(queue.pull(record, 0));
    EXPECT_EQ(queue.capacity(), 225);   // records are never shrunk
}

TEST_F(TaskQueue, CodesTheBatchProgramDoesNotServeAreIllegalAndThePusherWakes) {
    for (int code : {1, 8, 15, 19, 29, 32, 33, 49, 51, -1}) {
        testing::internal::CaptureStdout();
        EXPECT_TRUE(call_from_another_thread(code)) << code;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: Illegal Task: OK to continue? \n") << code;
    }
}

TEST_F(TaskQueue, AnOperationThatFailsIsReportedAndThePusherStillWakes) {
    // A page export that meets a record it refuses.
    Drawing drawing;
    drawing.page->DataList->movep(LPoint{1, 2});
    drawing.page->swap_lists();
    std::string name = std::filesystem::temp_directory_path() / "calydor-task-export";
    std::atomic<bool> woke{false};
    testing::internal::CaptureStdout();
    std::thread pusher([&] {
        // The task gets bare pointers to drawing and name, which stay valid because both outlive
        // the join.
        task_list().call(kTaskExportPage, &drawing, 2, name.data(), 800 * 256 + 1, nullptr, "TaskQueue", -1);
        woke = true;
    });
    EXPECT_TRUE(serve_tasks_until([&] { return woke.load(); }, 10000));
    pusher.join();
    std::string shown = testing::internal::GetCapturedStdout();
    std::filesystem::remove(name + ".eps");
    EXPECT_NE(shown.find("Halt: Error: TaskList Catches RTException (1,"), std::string::npos) << shown;
    EXPECT_NE(shown.find("errmsg: Illegal EPS movep"), std::string::npos) << shown;
}

TEST_F(TaskQueue, SyncReturnsAfterEveryTaskTheCallerPushedBefore) {
    constexpr int kTasks = 20;
    // One byte per task gives each its own address to write its result to; the vector keeps its
    // size, so the addresses hold.
    std::vector<uint8_t> done(kTasks, 0);
    std::atomic<bool> synced{false};
    std::atomic<int> seen_at_sync{-1};
    std::thread job([&] {
        for (int i = 0; i < kTasks; ++i)
            task_list().push(kTaskHeapCheck, nullptr, 0, nullptr, 0, &done[i], nullptr, -1);
        task_list().sync("TaskQueue::sync", -1);
        int count = 0;
        for (uint8_t d : done) count += d;
        // Stored before synced is set, so the count is final when serving stops.
        seen_at_sync = count;
        synced = true;
    });
    EXPECT_TRUE(serve_tasks_until([&] { return synced.load(); }, 10000));
    job.join();
    EXPECT_EQ(seen_at_sync.load(), kTasks);
}

TEST_F(TaskQueue, OnTheMainThreadNothingWaitsOnItself) {
    int before = task_list().count();
    // The main thread serves the queue, so a sync that queued a task and waited here would never
    // return.
    task_list().sync("TaskQueue::main", kMainThreadIndex);
    EXPECT_EQ(task_list().count(), before);
    // A call runs the operation at once.
    uint8_t sound = 0;
    task_list().call(kTaskHeapCheck, nullptr, 0, nullptr, 0, &sound, "TaskQueue::main", kMainThreadIndex);
    EXPECT_EQ(sound, 1);
    EXPECT_EQ(task_list().count(), before);
}

}  // namespace
