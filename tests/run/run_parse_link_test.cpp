// The run's side of the descriptor front end: ASK USER asks the main thread for the
// number and waits for it.
#include "run/run_parse_link.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "baselib/thread_table.h"
#include "run/pde_data.h"
#include "run/task_list.h"

namespace {

// The number entry is task 48 on the main thread, with the value, the title and the
// prompt; the parse goes on only once the task has run, and the batch program's entry
// leaves the value as it was.
TEST(RunParseLink, AskUserWaitsForTheNumberEntryOfTheMainThread) {
    PDEData run{nullptr, BString("plate"), BString("/tmp/"), 1, false};
    RunParseLink link(run);
    double value = 2.5;
    std::atomic<bool> answered{false};
    std::thread parse([&] {
        link.ask_number(value, BString("Width"));
        answered = true;
    });
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (task_list().count() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    TaskRecord task;
    bool pushed = task_list().pull(task, kMainThreadIndex);
    if (!pushed) {   // the parse must not be left waiting when the test fails
        parse.join();
        FAIL() << "no task was pushed";
    }
    EXPECT_FALSE(answered.load());
    EXPECT_EQ(task.code, kTaskGetDouble);
    EXPECT_EQ(task.target, &value);
    EXPECT_STREQ(static_cast<const char*>(task.first_pointer), "Enter a numeric value");
    EXPECT_STREQ(static_cast<const char*>(task.second_pointer), "Width");
    TaskList::run_task(task);
    EXPECT_NE(task.reply, nullptr);
    if (task.reply) task.reply->post("RunParseLink test");
    parse.join();
    EXPECT_TRUE(answered.load());
    EXPECT_EQ(value, 2.5);
}

}  // namespace
