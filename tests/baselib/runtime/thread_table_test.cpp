/*
 * Exercises per-thread contexts from the main thread, from threads that own no slot and from a
 * worker tied to one. A slot is taken first, then the thread that is to use it records its id
 * there, and the slot is released after the join. The table and the mismatch switches outlive a
 * test, so tests give back the slots they take and switch the reports off again.
 */
#include "baselib/runtime/thread_table.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "baselib/runtime/trace_stack.h"
#include "support/capture.h"

using test_support::ErrorFileCapture;
using test_support::LogCapture;

namespace {

// Takes slots until the table refuses; returns the slots taken.
std::vector<int> take_all_slots() {
    std::vector<int> taken;
    // Zero means refusal and can't be mistaken for a taken slot, since the main thread holds slot
    // 0.
    for (int slot; (slot = take_thread_slot(nullptr, stdout, stdout)) != 0;) taken.push_back(slot);
    return taken;
}

}  // namespace

TEST(ThreadTable, TheMainThreadOwnsSlotZero) {
    ThreadContext* main = find_thread_context(-1);
    EXPECT_EQ(main->index, 0);
    EXPECT_EQ(thread_context_at(0), main);
    EXPECT_EQ(current_thread_index(5), 0);
    EXPECT_TRUE(is_thread_at(0));
    EXPECT_EQ(thread_context_at(-1), nullptr);
    EXPECT_EQ(thread_context_at(300), nullptr);
    EXPECT_NO_THROW(check_gui_thread("Tests::main"));
}

TEST(ThreadTable, LookUpsCountCalls) {
    ThreadContext* main = find_thread_context(0);
    uint64_t before = main->calls;
    find_thread_context(0);
    current_thread_index(-1);
    // The look-up that fetched main is already counted in before; the two after it add one each,
    // also the one that returns only an index.
    EXPECT_EQ(main->calls, before + 2);
}

TEST(ThreadTable, AForeignThreadGetsAContextOfItsOwn) {
    ThreadContext* main = find_thread_context(0);
    uint64_t main_calls = main->calls;
    ThreadContext* seen = nullptr;
    int index = -2;
    std::thread foreign([&] {
        TRACE("Tests::foreign");
        seen = find_thread_context(-1);
        index = current_thread_index(-1);
        EXPECT_EQ(seen->trace->depth(), 1);
    });
    foreign.join();
    EXPECT_NE(seen, main);
    // Index 0 alone does not identify the main thread: a thread without a slot reports it too,
    // with a context, call count and stack of its own.
    EXPECT_EQ(index, 0);
    EXPECT_EQ(main->calls, main_calls);
    EXPECT_EQ(main->trace->depth(), 0);
}

TEST(ThreadTable, WindowOperationsOffTheMainThreadAreRefused) {
    std::string message;
    std::thread other([&] {
        LogCapture log;
        ErrorFileCapture err;
        // Caught inside the thread, because an exception that leaves a std::thread's function ends
        // the process through std::terminate.
        try {
            check_gui_thread("PageStack::GUIredraw");
        } catch (const RTException& e) {
            message = e.message();
        }
    });
    other.join();
    EXPECT_EQ(message, "Call PageStack::GUIredraw from wrong thread!");
}

TEST(ThreadTable, ARecordedThreadFindsItsSlotAndReportsMismatchedHints) {
    LogCapture log;
    int slot = take_thread_slot(nullptr, stdout, stdout);
    ASSERT_GT(slot, 0);
    EXPECT_EQ(thread_context_at(slot)->index, slot);
    ThreadContext* found = nullptr;
    set_thread_check(true, false);
    std::thread worker([&] {
        // Ties the running thread to the slot; the look-ups below find the slot through this id
        // even when the hint is wrong.
        record_thread_id(slot);
        find_thread_context(-1);
        found = thread_context(0, "Tests::worker");   // a wrong hint: searched
        thread_context(-1, "Tests::quiet");           // unknown hint, not strict: no report
    });
    worker.join();
    set_thread_check(false, false);
    EXPECT_EQ(found, thread_context_at(slot));
    std::string text = log.text();
    EXPECT_NE(text.find("Thread Mismatch was 0 is " + std::to_string(slot) + "("), std::string::npos) << text;
    EXPECT_NE(text.find(") in Tests::worker\n"), std::string::npos);
    EXPECT_EQ(text.find("Tests::quiet"), std::string::npos);
    release_thread_slot(slot);
    EXPECT_EQ(thread_context_at(slot), nullptr);
}

TEST(ThreadTable, ANewThreadsStackContinuesItsCreatorsChain) {
    TRACE("Tests::creator");
    int slot = take_thread_slot(nullptr, stdout, stdout);
    ASSERT_GT(slot, 0);
    TraceStack* stack = thread_context_at(slot)->trace;
    EXPECT_EQ(stack->owner(), slot);
    EXPECT_STREQ(stack->chain_text(1), "<-Tests::creator ");
    release_thread_slot(slot);
}

TEST(ThreadTable, RefusesTheThreadBeyondTheLastSlotAndReusesFreedSlots) {
    std::vector<int> taken = take_all_slots();
    ASSERT_FALSE(taken.empty());
    EXPECT_EQ(slots_in_use(), kThreadSlots);
    EXPECT_EQ(take_thread_slot(nullptr, stdout, stdout), 0);
    int freed = taken[taken.size() / 2];
    release_thread_slot(freed);
    EXPECT_EQ(take_thread_slot(nullptr, stdout, stdout), freed);
    EXPECT_EQ(slots_in_use(), kThreadSlots);
    // The freed slot is still listed in taken and was taken again, so each slot is released
    // exactly once.
    for (int slot : taken) release_thread_slot(slot);
    // A full table is scanned only over its slots: look-ups still work.
    EXPECT_EQ(find_thread_context(254)->index, 0);
}

TEST(ThreadTable, ReleasingSlotZeroDoesNothing) {
    // Zero is also what a refused take returns, so releasing that result leaves the main thread's
    // context in place.
    release_thread_slot(0);
    EXPECT_EQ(thread_context_at(0)->index, 0);
}
