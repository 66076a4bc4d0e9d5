// The runtime exists before the entry point and outlives every other static object.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "baselib/containers/integer_vectors.h"
#include "baselib/runtime/locks.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "support/capture.h"

namespace {

// Made before anything below touches the runtime, so destroyed after everything the
// runtime made on first use: releasing the container here would use a destroyed thread
// table (which the sanitizer build reports) if the runtime did not outlive it.
struct ExitCheck {
    LVector held;   // storage a static container still holds at exit
    ~ExitCheck() {
        if (!thread_context_at(kMainThreadIndex) || !log_stream()) std::_Exit(3);
        held.release();
    }
} exit_check;

// What a static initialiser of another subsystem finds.
struct EarlySight {
    bool log_is_stdout = false;
    int index = -1;
    std::string log_line;
    std::string traceback;
    std::string traced;
    EarlySight() {
        log_is_stdout = log_stream() == stdout;
        index = find_thread_context(-1)->index;
        test_support::TempFile log;
        set_log_file(log.get(), true);
        log_message("made by a static initialiser\n");
        traceback = RTException("early", stop_exec).traceback();
        {
            TRACE("EarlySight::EarlySight");
            traced = RTException("early", stop_exec).traceback();
        }
        set_log_file(stdout, false);
        log_line = log.text();
        exit_check.held.push(1);
    }
} early_sight;

}  // namespace

TEST(Startup, StaticInitialisersFindTheRuntimeReady) {
    EXPECT_TRUE(early_sight.log_is_stdout);
    EXPECT_EQ(early_sight.index, 0);
    EXPECT_EQ(early_sight.log_line.rfind("[T 0] ", 0), 0u) << early_sight.log_line;
    EXPECT_NE(early_sight.log_line.find("made by a static initialiser"), std::string::npos);
    EXPECT_EQ(early_sight.traceback, "*NO TRACEBACK DATA*");
    EXPECT_NE(early_sight.traced.find("-----Called from EarlySight::EarlySight"), std::string::npos)
        << early_sight.traced;
    EXPECT_EQ(thread_table_lock().holders(), 0);
}
