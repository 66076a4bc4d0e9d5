// Serving the task queue from a test's main thread while job threads push to it, the
// way the batch program's task loop does, until a condition holds or a time runs out.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "baselib/runtime/thread_table.h"
#include "run/task_list.h"

namespace test_support {

// True when the condition held before the timeout.
inline bool serve_tasks_until(const std::function<bool()>& done, int timeout_ms = 30000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        task_list().drain(kMainThreadIndex);
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    task_list().drain(kMainThreadIndex);
    return true;
}

}  // namespace test_support
