/*
 * These tests check how a thread object takes a slot in the thread table, runs its body with its
 * own context, and gives the slot back. They also check the interrupt word that can pause or stop
 * running work. Bodies are lambdas that write to locals of the test, which are read only after
 * wait() or join() has returned. The slot table is shared by the whole process, so a test that
 * fills it must empty it again.
 */
#include "baselib/runtime/bthread.h"

#include <gtest/gtest.h>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "support/capture.h"

using test_support::ErrorFileCapture;
using test_support::LogCapture;

namespace {

// A thread whose body is a test's lambda.
class LambdaThread : public BThread {
public:
    explicit LambdaThread(std::function<void()> body) : BThread(stdout, stdout), body_(std::move(body)) {}
    ~LambdaThread() override = default;

protected:
    void run() override { body_(); }

private:
    std::function<void()> body_;
};

// Index 0 belongs to the main thread and doubles as the answer for a full table, which ends the
// loop. The caller has to release every slot in the returned list.
std::vector<int> take_all_slots() {
    std::vector<int> taken;
    for (int slot; (slot = take_thread_slot(nullptr, stdout, stdout)) != 0;) taken.push_back(slot);
    return taken;
}

}  // namespace

TEST(BThread, RunsOnItsOwnSlotWithItsOwnContext) {
    int seen_index = -1;
    ThreadContext* seen_context = nullptr;
    int depth_on_entry = -1;
    LambdaThread thread([&] {
        seen_index = current_thread_index(-1);
        seen_context = find_thread_context(-1);
        depth_on_entry = seen_context->trace->depth();
    });
    // A slot is needed for everything below, so the test stops here if none was granted.
    ASSERT_GT(thread.index(), 0);
    EXPECT_EQ(thread.context(), thread_context_at(thread.index()));
    EXPECT_EQ(thread.start(), 0);
    // Waiting comes before the reads: the lambda writes these locals from the other thread, and
    // without the wait the comparisons would race with it.
    thread.wait();
    EXPECT_EQ(seen_index, thread.index());
    EXPECT_EQ(seen_context, thread.context());
    EXPECT_EQ(depth_on_entry, find_thread_context(-1)->trace->depth());   // a copy of the creator's stack
}

TEST(BThread, DestroyingTheThreadFreesItsSlot) {
    int slot = 0;
    {
        // The inner block makes the destructor run before the check; the slot number is saved
        // outside because the object is gone by then.
        LambdaThread thread([] {});
        slot = thread.index();
        ASSERT_EQ(thread.start(), 0);
        thread.wait();
    }
    EXPECT_EQ(thread_context_at(slot), nullptr);
}

TEST(BThread, AFinishedThreadsSystemIdIsNotMistakenForALaterThreads) {
    unsigned long finished_id = 0;
    LambdaThread thread([&] { finished_id = current_pthread(); });
    ASSERT_EQ(thread.start(), 0);
    thread.wait();
    // The system usually hands the joined thread's id to the next thread it makes.
    unsigned long later_id = 0;
    int later_index = -1;
    int later_context_index = 0;
    std::thread later([&] {
        later_id = current_pthread();
        // The lookup is handed the finished thread's index and still must not answer with that
        // thread's slot. The plain std::thread has none of its own, so it gets index 0 and a
        // context whose index is -1.
        later_index = current_thread_index(thread.index());
        later_context_index = find_thread_context(thread.index())->index;
    });
    later.join();
    // Reuse of the system id is likely but not guaranteed. The message records whether it
    // happened, and the expectation holds in both cases.
    EXPECT_EQ(later_index, 0) << (later_id == finished_id ? "same system id" : "other system id");
    EXPECT_EQ(later_context_index, -1);
    EXPECT_NE(thread_context_at(thread.index()), nullptr);   // the slot stays taken until the object goes
}

TEST(BThread, AThreadWithoutASlotIsRefusedAndTheMainThreadKeepsSlotZero) {
    LogCapture log;
    // With the table full, the next thread object gets index 0 and no context. It must refuse to
    // start, and waiting on it must raise.
    std::vector<int> taken = take_all_slots();
    bool ran = false;
    {
        LambdaThread refused([&] { ran = true; });
        EXPECT_EQ(refused.index(), 0);
        EXPECT_EQ(refused.context(), nullptr);
        EXPECT_NE(refused.start(), 0);
        ErrorFileCapture err;
        try {
            refused.wait();
            ADD_FAILURE() << "waiting on index 0 must be refused";
        } catch (const RTException& e) {
            EXPECT_STREQ(e.message(), "Bthread Wait for GUI Thread!");
        }
    }
    // The refused object has been destroyed by now, so the checks below also show that its
    // destructor did not free slot 0. Without this loop, later tests would find no slot for their
    // threads.
    for (int slot : taken) release_thread_slot(slot);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(is_thread_at(kMainThreadIndex));
    EXPECT_EQ(find_thread_context(-1)->index, 0);
    EXPECT_NE(log.text().find("has no thread slot: not started\n"), std::string::npos);
}

TEST(BThread, AnExceptionLeavingRunEndsOnlyThatThread) {
    LogCapture log;
    // An int matches no exception class, so only a catch-all handler can stop it. If it left the
    // thread function uncaught, the whole process would be terminated.
    LambdaThread thread([] { throw 7; });
    ASSERT_EQ(thread.start(), 0);
    thread.wait();
    EXPECT_NE(log.text().find("Bthread " + std::to_string(thread.index()) + " ended by an unknown exception\n"),
              std::string::npos);
}

TEST(InterruptFlag, QuietWordsReturnAtOnce) {
    struct Case {
        int word;
        int result;
        int after;
    };
    // Words other than 1 (pause) and 2 (stop) come back as they are and stay in place. A null
    // pointer counts as 0.
    const Case cases[] = {{0, 0, 0}, {3, 3, 3}, {4, 4, 4}, {-1, -1, -1}};
    EXPECT_EQ(test_interrupt_flag(nullptr), 0);
    for (const Case& c : cases) {
        std::atomic<int> word{c.word};
        EXPECT_EQ(test_interrupt_flag(&word), c.result) << c.word;
        EXPECT_EQ(word.load(), c.after) << c.word;
    }
}

TEST(InterruptFlag, TestStopRaisesAndResetsTheWord) {
    LogCapture log;
    std::atomic<int> word{2};
    try {
        test_interrupt_flag(&word);
        ADD_FAILURE() << "word 2 must raise";
    } catch (const RTException& e) {
        EXPECT_STREQ(e.message(), "TEST_STOP INTERRUPT");
        EXPECT_EQ(e.category(), stop_exec);
    }
    // The word is cleared as part of raising, so a later test of it does not raise a second time
    // for the same request.
    EXPECT_EQ(word.load(), 0);
}

TEST(InterruptFlag, APauseLastsUntilAnotherThreadChangesTheWord) {
    LogCapture log;
    struct Case {
        int changed_to;
        bool raises;
    };
    // The pause ends with the new value: 0 lets the call return, while 2 turns the pause into a
    // stop.
    for (const Case c : {Case{0, false}, Case{2, true}}) {
        std::atomic<int> word{1};
        std::thread resume([&] {
            // The delay gives the main thread time to enter the pause. If the word were already 0
            // when first read, the result would be 0 instead of 1.
            sleep_ms(250);
            word.store(c.changed_to);
        });
        int result = -1;
        bool raised = false;
        try {
            result = test_interrupt_flag(&word);
        } catch (const RTException&) {
            raised = true;
        }
        // The join stands after the try block so that it runs whether or not the call raised.
        // Destroying a thread that is still joinable would terminate the process, and the lambda
        // refers to this iteration's word.
        resume.join();
        EXPECT_EQ(raised, c.raises) << c.changed_to;
        if (!c.raises) {
            EXPECT_EQ(result, 1);
        }
        EXPECT_EQ(word.load(), 0);
    }
}
