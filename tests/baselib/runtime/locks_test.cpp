/*
 * These tests check who owns a BMutex, how its holders are counted and what it reports on misuse,
 * then that Locker releases on unwinding and that BSemaphore counts its posts. Second threads are
 * used where a lock must be contended or seen from outside, and each is joined before its results
 * are checked for the last time. Addresses in messages are masked so that texts can be compared.
 */
#include "baselib/runtime/locks.h"

#include <atomic>
#include <functional>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include "baselib/runtime/rt_exception.h"
#include "support/capture.h"

using test_support::ErrorFileCapture;
using test_support::LogCapture;
using test_support::mask_addresses;

namespace {

// Polls for about five seconds at least and then returns without failing, so the caller must check
// the condition again itself.
void wait_until(const std::function<bool()>& ready) {
    for (int i = 0; i < 5000 && !ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

TEST(BMutex, OwnerFollowsTheThreadThatAcquires) {
    BMutex mutex;
    EXPECT_EQ(mutex.owner(), -1);
    mutex.lock("first", 0);
    EXPECT_EQ(mutex.holders(), 1);
    EXPECT_STREQ(mutex.owner_name(), "first");
    std::atomic<bool> acquired{false};
    std::thread second([&] {
        mutex.lock("second", 9);
        acquired = true;
        mutex.unlock("second");
    });
    // A waiting thread is counted among the holders before it gets the mutex. A count of 2
    // therefore shows that the second thread has reached lock while the first still owns it.
    wait_until([&] { return mutex.holders() == 2; });
    EXPECT_EQ(mutex.holders(), 2);
    EXPECT_FALSE(acquired.load());
    mutex.unlock("first");
    second.join();
    EXPECT_TRUE(acquired.load());
    EXPECT_EQ(mutex.holders(), 0);
    EXPECT_EQ(mutex.owner(), -1);
    EXPECT_EQ(mutex.owner_name(), nullptr);
}

TEST(BMutex, TryLockOnAHeldMutexFailsAndCountsNothing) {
    BMutex mutex;
    EXPECT_TRUE(mutex.try_lock("probe", 0));
    EXPECT_EQ(mutex.holders(), 1);
    bool got = true;
    // The join orders the write to got before the read below, so a plain bool is enough.
    std::thread other([&] { got = mutex.try_lock("other", -1); });
    other.join();
    EXPECT_FALSE(got);
    EXPECT_EQ(mutex.holders(), 1);
    EXPECT_TRUE(mutex.unlock("probe"));
}

TEST(BMutex, ASecondLockByTheHolderIsAnErrorAndCountsNothing) {
    LogCapture log;
    BMutex mutex;
    mutex.lock("holder", 0);
    try {
        // Relocking by the same thread must raise rather than block, since a blocked holder could
        // never release the mutex.
        mutex.lock("again", 0);
        FAIL() << "relocking succeeded";
    } catch (const RTException& e) {
        EXPECT_EQ(mask_addresses(e.message()).rfind("Lock %p (again) returns error ", 0), 0u) << e.message();
    }
    EXPECT_EQ(mutex.holders(), 1);
    EXPECT_STREQ(mutex.owner_name(), "holder");
    EXPECT_TRUE(mutex.unlock("holder"));
}

TEST(BMutex, AFailedUnlockIsReportedAndKeepsTheCount) {
    LogCapture log;
    BMutex mutex;
    // A failed unlock returns false and logs instead of raising, and the count stays at 0 rather
    // than dropping to -1.
    EXPECT_FALSE(mutex.unlock("nobody"));
    EXPECT_EQ(mutex.holders(), 0);
    std::string text = mask_addresses(log.text());
    EXPECT_NE(text.find("Unlock Mutex %p ERROR ("), std::string::npos) << text;
    EXPECT_NE(text.find(").  Owner is (null) tbtable->%p\n"), std::string::npos) << text;
}

TEST(BMutex, PrintStateSaysFreeOrHeld) {
    BMutex mutex;
    test_support::TempFile file;
    mutex.print_state(file.get());
    mutex.lock("Tests::holder", 0);
    std::thread other([&] { mutex.print_state(file.get()); });
    other.join();
    mutex.unlock("Tests::holder");
    // The number after T is -1 while the mutex is free and 0 while it is held, matching the number
    // passed to lock.
    EXPECT_EQ(mask_addresses(file.text()), "[T -1] TryLock %p is Free\n[T 0] TryLock %p is Held by Tests::holder\n");
}

TEST(Locker, ReleasesItsMutexDuringUnwinding) {
    LogCapture log;
    BMutex mutex;
    try {
        Locker hold(mutex, "Tests::raiser", 0);
        throw RTException::RTException_category(stop_close);
    } catch (const RTException&) {
    }
    EXPECT_EQ(mutex.holders(), 0);
    EXPECT_TRUE(mutex.try_lock("after", 0));
    mutex.unlock("after");
}

TEST(BSemaphore, CountsPostsAndBlocksWhenEmpty) {
    BSemaphore semaphore;
    for (int i = 0; i < 3; ++i) semaphore.post("Tests");
    for (int i = 0; i < 3; ++i) semaphore.wait("Tests");
    // Three posts were used up by three waits, so the count is back at zero and try_wait must
    // return at once.
    EXPECT_FALSE(semaphore.try_wait());
    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        semaphore.wait("Tests::waiter");
        woke = true;
    });
    // The pause gives the waiter time to block. A slow start cannot make the next check fail,
    // because woke is then still false.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(woke.load());
    semaphore.post("Tests");
    waiter.join();
    EXPECT_TRUE(woke.load());
}
