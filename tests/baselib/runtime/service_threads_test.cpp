/*
 * Checks a pool of worker threads through its three kinds of service: a parallel one that gives
 * each worker one range, and sequential and shared ones that hand out single items, the shared one
 * also to the caller. A kernel receives a data pointer, a first and last item counted from 1, the
 * worker's number and its slot in the thread table. The kernels below record what they were given,
 * and the tests read the record after the service has returned, when no worker may touch it any
 * more. Errors, foreign exceptions and fatal signals in a kernel must reach the caller as an
 * RTException and leave the pool fit for the next service.
 */
#include "baselib/runtime/service_threads.h"
#include "baselib/containers/lapack_threads.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "baselib/runtime/platform.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "support/capture.h"

using test_support::ErrorFileCapture;
using test_support::LogCapture;

namespace {

// What one worker was given. The call count exposes a worker that was left out or started twice.
struct Range {
    int first = 0;
    int last = 0;
    int calls = 0;
};

// Each worker writes only its own entry.
struct Record {
    // The entry is chosen by the worker's number, which starts at 1, so entry 0 stays unused and
    // there is room for 32 workers.
    std::vector<Range> ranges = std::vector<Range>(33);
};

void record_range(void* data, int first, int last, int worker, int) {
    Range& range = static_cast<Record*>(data)->ranges[worker];
    range.first = first;
    range.last = last;
    ++range.calls;
}

// Writes the ranges in worker order, for example "1-3 4-6 7-8 empty". A first item above the last
// one means that there was nothing to do. A call count other than 1 is added to the text, so a
// worker that never ran reads "0-0(called 0)" and not "empty".
std::string ranges_text(const Record& record, int workers) {
    std::string text;
    for (int w = 1; w <= workers; ++w) {
        const Range& r = record.ranges[w];
        text += r.first > r.last ? std::string("empty") : std::to_string(r.first) + "-" + std::to_string(r.last);
        if (r.calls != 1) text += "(called " + std::to_string(r.calls) + ")";
        if (w < workers) text += " ";
    }
    return text;
}

// Workers listed in the data raise: an RTException naming them.
void fail_on_listed_workers(void* data, int, int, int worker, int) {
    const std::vector<int>& failing = *static_cast<std::vector<int>*>(data);
    for (int w : failing)
        if (w == worker) throw RTException(("worker " + std::to_string(worker) + " failed").c_str(), stop_exec);
}

// One counter per item, atomic because any thread may run any item. Items count from 1, so a
// failing value of 0 matches none, and counts have to stay below 64.
struct Items {
    std::vector<std::atomic<int>> seen = std::vector<std::atomic<int>>(64);
    int failing = 0;
};

void count_item(void* data, int first, int last, int, int) {
    Items& items = *static_cast<Items*>(data);
    for (int i = first; i <= last; ++i) {
        // The count goes up before the throw, so a failing item also counts as run.
        ++items.seen[i];
        if (i == items.failing) throw RTException(("item " + std::to_string(i) + " failed").c_str(), stop_exec);
    }
}

int trace_depth_here() { return find_thread_context(-1)->trace->depth(); }

// Records the worker's trace depth, then (when asked) dies of a signal deep in traced code.
struct SignalTask {
    // Workers count from 1, so the default of 0 lets every worker finish without a signal.
    int signal_worker = 0;
    int signal = SIGSEGV;
    // An entry of -1 stands for a worker whose kernel never got as far as noting its depth.
    std::vector<int> depth = std::vector<int>(8, -1);
};

void traced_fault(SignalTask& task) {
    TRACE("Tests::traced_fault");
    std::raise(task.signal);
}

// The depth is noted after the kernel's own TRACE and before the fault, so the entry is there even
// for the worker that dies. Two runs on the same worker must note the same depth.
void signal_kernel(void* data, int, int, int worker, int) {
    TRACE("Tests::signal_kernel");
    SignalTask& task = *static_cast<SignalTask*>(data);
    task.depth[worker] = trace_depth_here();
    if (worker == task.signal_worker) traced_fault(task);
}

// Items of a shared service: the first item a worker takes dies of SIGSEGV; the
// caller's items wait for that, so that a worker gets one. Chained items first wait
// for the item before them, which for the items after the dead one never comes.
struct SharedFault {
    // Needed by the kernel for await_flag, which belongs to the pool that runs the service.
    ServiceThreadVector* pool = nullptr;
    bool chained = false;
    std::atomic<bool> faulted{false};
    // Counts the items that ran to their end; the dead item and those dropped or given up are not
    // in it.
    std::atomic<int> ran{0};
    std::vector<std::atomic<uint32_t>> done = std::vector<std::atomic<uint32_t>>(64);
};

void shared_fault_kernel(void* data, int item, int, int worker, int) {
    SharedFault& task = *static_cast<SharedFault*>(data);
    // Worker 0 is the caller. The exchange lets exactly one worker through to the fault, even if
    // several arrive together.
    if (worker != 0 && !task.faulted.exchange(true)) {
        static SignalTask fault;   // static: the signal jumps past the destructors of locals
        traced_fault(fault);
    }
    // The deadline keeps the test from hanging if no worker ever takes an item; the check of
    // faulted then fails instead.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (worker == 0 && !task.faulted.load() && std::chrono::steady_clock::now() < until) usleep(100);
    // Item 1 has none before it and does not wait. A false answer means that the wait was given
    // up, so the item leaves without being counted or marked as done.
    if (task.chained && item > 1 && !task.pool->await_flag(task.done[item - 1])) return;
    ++task.ran;
    // The release order makes the writes of this item visible to a thread that reads the flag with
    // acquire order and finds it set.
    task.done[item].store(1, std::memory_order_release);
}

#if !defined(__SANITIZE_ADDRESS__)
// As a volatile it is read at each level, so the compiler may not assume that the recursion has no
// end.
volatile int bottom = -1;   // never reached: the recursion ends in an overflow

// The array uses up the stack quickly, and reading it after the inner call keeps that call from
// becoming a loop.
int recurse_for_ever(int n) {
    if (n == bottom) return 0;
    volatile char ballast[512];
    ballast[n % 512] = static_cast<char>(n);
    return recurse_for_ever(n + 1) + ballast[(n + 7) % 512];
}

void overflow_kernel(void*, int, int, int worker, int) {
    if (worker == 1) recurse_for_ever(0);
}
#endif

// Charges a different amount per worker through the slot in the thread table, so a worker missing
// from the sum can be told by the total.
void charge_memory(void*, int, int, int worker, int thread_index) {
    thread_context_at(thread_index)->memory += 100 * worker;
}

void write_debug_line(void*, int, int, int worker, int thread_index) {
    std::fprintf(thread_context_at(thread_index)->error_file, "worker %d\n", worker);
}

// A file that cannot be opened reads as empty text, so a missing debug file shows up as a failed
// comparison.
std::string read_file(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "r")) {
        char buffer[256];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

}  // namespace

TEST(ServiceThreadVector, ParallelServiceCutsOneChunkPerWorkerAndPostsEveryWorker) {
    struct Case {
        int workers;
        int length;
        const char* ranges;
    };
    // The chunk is length / workers + 1 items, cut off at the length. For 10 items and 4 workers
    // it is 10 / 4 + 1 = 3, giving 1-3, 4-6, 7-9 and 10-10. For 8 items it is also 3, so three
    // workers take everything and the fourth is called with an empty range.
    const Case cases[] = {
        {4, 0, "empty empty empty empty"},
        {4, 3, "1-1 2-2 3-3 empty"},
        {4, 7, "1-2 3-4 5-6 7-7"},
        {4, 10, "1-3 4-6 7-9 10-10"},
        {4, 12, "1-4 5-8 9-12 empty"},
        {4, 8, "1-3 4-6 7-8 empty"},
        {1, 5, "1-5"},
        {3, 1, "1-1 empty empty"},
        {2, INT_MAX, "1-1073741824 1073741825-2147483647"},   // no overflow near the end
    };
    for (const Case& c : cases) {
        ServiceThreadVector pool(c.workers, stdout, stdout);
        Record record;
        pool.parallel_service(record_range, &record, c.length, "Tests::ranges");
        EXPECT_EQ(ranges_text(record, c.workers), c.ranges) << c.workers << " workers, length " << c.length;
    }
}

// The hand-off spins for a while and then sleeps: services that follow each other at
// once find the workers spinning, services after a pause longer than the spin find them
// asleep. Either way every worker runs every item once and the caller sees its writes.
TEST(ServiceThreadVector, ServicesArriveWhetherTheWorkersSpinOrSleep) {
    struct Case {
        const char* what;
        int services;
        int pause_us;
    };
    const Case cases[] = {
        {"back to back", 2000, 0},
        {"after the spin", 20, 4 * HandOff::kSpinMicroseconds},
    };
    ServiceThreadVector pool(4, stdout, stdout);
    for (const Case& c : cases) {
        int wrong = 0;
        for (int k = 1; k <= c.services; ++k) {
            // A new record on the stack for each service: a worker still writing after the service
            // has returned would hit the next record or dead memory.
            Record record;
            pool.parallel_service(record_range, &record, 10 + k % 7, "Tests::hand_off");
            const int length = 10 + k % 7, chunk = length / 4;
            int first = 1;
            for (int w = 1; w <= 4; ++w) {
                // Here chunk is one less than the number of items, because the last item is
                // included: first 1 and chunk 2 give 1-3. Past the end, first becomes length + 1
                // and last stays at length, which is the empty range the worker should get.
                const int last = std::min(first + chunk, length);
                const Range& r = record.ranges[w];
                if (r.calls != 1 || r.first != first || r.last != last) ++wrong;
                first = last + 1;
            }
            if (c.pause_us > 0) usleep(static_cast<useconds_t>(c.pause_us));
        }
        EXPECT_EQ(wrong, 0) << c.what;
        Items items;
        // The items are handed out on the same pool straight after the ranges, so the change from
        // one kind of service to the other is covered too.
        pool.sequential_service(count_item, &items, 30, "Tests::hand_off_items");
        int seen = 0;
        for (int i = 1; i <= 30; ++i) seen += items.seen[i].load() == 1 ? 1 : 0;
        EXPECT_EQ(seen, 30) << c.what;
        if (c.pause_us > 0) usleep(static_cast<useconds_t>(c.pause_us));
    }
}

// A shared service between the other kinds: workers that come late to one must neither
// claim items of the next nor upset the chunks and completions of a parallel service.
TEST(ServiceThreadVector, SharedServiceRunsEveryItemOnceBetweenTheOtherServices) {
    struct Case {
        const char* what;
        int rounds;
        int pause_us;
        bool hold;
    };
    const Case cases[] = {
        {"back to back", 2000, 0, false},
        {"after the spin", 20, 4 * HandOff::kSpinMicroseconds, false},
        {"after the spin under a hold", 20, 4 * HandOff::kSpinMicroseconds, true},
    };
    ServiceThreadVector pool(4, stdout, stdout);
    for (const Case& c : cases) {
        // Holds the spin just for this case: it is released at the end of the loop body, before
        // the next case begins.
        std::optional<ServiceThreadVector::SpinHold> hold;
        if (c.hold) hold.emplace(&pool);
        int wrong_items = 0, wrong_chunks = 0;
        for (int k = 1; k <= c.rounds; ++k) {
            const int count = 1 + k % 60;
            Items items;
            pool.shared_service(count_item, &items, count, "Tests::shared");
            // Looks beyond the count as well. Items above it must stay at 0, which shows that no
            // worker claimed one left over from a longer service before.
            for (int i = 1; i < 64; ++i) wrong_items += items.seen[i].load() != (i <= count ? 1 : 0) ? 1 : 0;
            Record record;
            pool.parallel_service(record_range, &record, 8, "Tests::after_shared");
            // For 8 items and 4 workers the chunk is 8 / 4 + 1 = 3, hence this text. It also fails
            // when a latecomer from the shared service has upset the call counts.
            wrong_chunks += ranges_text(record, 4) == "1-3 4-6 7-8 empty" ? 0 : 1;
            if (c.pause_us > 0) usleep(static_cast<useconds_t>(c.pause_us));
        }
        EXPECT_EQ(wrong_items, 0) << c.what;
        EXPECT_EQ(wrong_chunks, 0) << c.what;
        Items items;
        pool.sequential_service(count_item, &items, 30, "Tests::after_shared_items");
        int seen = 0;
        for (int i = 1; i <= 30; ++i) seen += items.seen[i].load() == 1 ? 1 : 0;
        EXPECT_EQ(seen, 30) << c.what;
    }
    // without workers the caller runs every item
    ServiceThreadVector none(0, stdout, stdout);
    Items items;
    none.shared_service(count_item, &items, 5, "Tests::shared_alone");
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(items.seen[i].load(), 1) << i;
}

// Adds up the processor time of all threads in the process, so workers that spin are counted while
// the caller sleeps.
double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// A hold keeps idle workers awake for a while, not for ever: over a pause far longer
// than the held spin the four workers use a small share of the cores they would hold
// spinning through it (the caller sleeps), and they still serve after it.
TEST(ServiceThreadVector, WorkersUnderASpinHoldSleepOnceTheCallerIsAwayLong) {
    use_single_lapack_thread();   // OpenBLAS's own threads spin after the library loads
    ServiceThreadVector pool(4, stdout, stdout);
    const ServiceThreadVector::SpinHold hold(&pool);
    // A hundred times the held spin: four workers that each spin that long and then sleep use
    // about one hundredth of what four cores could give.
    const int pause_us = 100 * HandOff::kHeldSpinMicroseconds;
    Items items;
    // Gives the workers something to do first, so the pause starts with workers that have just
    // been busy and not with ones that have long been asleep.
    pool.shared_service(count_item, &items, 40, "Tests::before_pause");
    const double before = process_cpu_seconds();
    usleep(static_cast<useconds_t>(pause_us));
    const double spent = process_cpu_seconds() - before;
    // The limit is a tenth of four cores over the pause, converted from microseconds to seconds.
    // That is about ten times the expected use, which leaves room for other work in the process.
    EXPECT_LT(spent, 0.1 * 4 * 1e-6 * pause_us);
    Record record;
    pool.parallel_service(record_range, &record, 8, "Tests::after_pause");
    EXPECT_EQ(ranges_text(record, 4), "1-3 4-6 7-8 empty");
}

// The failing item may run on the caller or on any worker: the error comes back after
// every other item has run or been dropped, and the pool serves on.
TEST(ServiceThreadVector, SharedServiceRaisesAFailedItemsErrorWhicheverThreadRanIt) {
    LogCapture log;
    ErrorFileCapture err;
    ServiceThreadVector pool(3, stdout, stdout);
    // The first, a middle and the last of the 40 items, so the error comes up at the start, on the
    // way and with nothing left to drop.
    for (int failing : {1, 17, 40}) {
        Items items;
        items.failing = failing;
        try {
            pool.shared_service(count_item, &items, 40, "Tests::shared_failing");
            ADD_FAILURE() << failing;
        } catch (const RTException& e) {
            EXPECT_STREQ(e.message(), ("item " + std::to_string(failing) + " failed").c_str());
        }
        int twice = 0;
        // After a failure the items left may be dropped, so 0 and 1 are both right here and just a
        // second run is wrong. The service after it must again run each item once.
        for (int i = 1; i <= 40; ++i) twice += items.seen[i].load() > 1 ? 1 : 0;
        EXPECT_EQ(twice, 0) << failing;
        Items again;
        pool.shared_service(count_item, &again, 40, "Tests::shared_again");
        for (int i = 1; i <= 40; ++i) EXPECT_EQ(again.seen[i].load(), 1) << failing << " item " << i;
    }
    // anything else thrown becomes an error naming the service and the item
    auto throw_int_at_seven = [](void*, int first, int, int, int) {
        if (first == 7) throw 7;
    };
    try {
        pool.shared_service(throw_int_at_seven, nullptr, 12, "Tests::shared_foreign");
        ADD_FAILURE();
    } catch (const RTException& e) {
        // The item number follows the service's name directly, so item 7 of
        // "Tests::shared_foreign" reads "Tests::shared_foreign7".
        EXPECT_STREQ(e.message(), "ServiceThread (Tests::shared_foreign7) Caught Anonymous Exception");
    }
}

TEST(ServiceThreadVector, TheCallerGetsTheHighestNumberedWorkersErrorAndTheLogBothReports) {
    LogCapture log;
    ErrorFileCapture err;
    ServiceThreadVector pool(4, stdout, stdout);
    std::vector<int> failing = {2, 3};
    try {
        pool.parallel_service(fail_on_listed_workers, &failing, 40, "Tests::failing");
        ADD_FAILURE() << "the service must raise";
    } catch (const RTException& e) {
        // Workers 2 and 3 both raise, and the choice goes by the worker's number, not by which was
        // first, so the result does not depend on timing.
        EXPECT_STREQ(e.message(), "worker 3 failed");
        EXPECT_EQ(e.category(), stop_exec);
    }
    std::string text = test_support::mask_addresses(log.text());
    for (const char* line : {"ServiceThread %p(Tests::failing) Caught RTException: worker 2 failed\n",
                             "ServiceThread %p(Tests::failing) Caught RTException: worker 3 failed\n",
                             "errmsg: worker 2 failed\n", "errmsg: worker 3 failed\n",
                             "ServiceThreadVector %p Throws category 1(worker 3 failed)\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    // The losing error appears in the log as caught by its worker, but not as the one passed on to
    // the caller.
    EXPECT_EQ(text.find("Throws category 1(worker 2 failed)"), std::string::npos);
    // The error slot keeps the error until the next service clears it.
    EXPECT_EQ(pool.error().category(), stop_exec);
    Record record;
    pool.parallel_service(record_range, &record, 4, "Tests::after");
    EXPECT_EQ(pool.error().category(), 0);
    EXPECT_EQ(ranges_text(record, 4), "1-2 3-4 empty empty");
}

TEST(ServiceThreadVector, ForeignExceptionsComeBackAsCategoryOneErrors) {
    // The kernels are lambdas without captures, which convert to the plain function pointer that a
    // service takes.
    struct Case {
        ServiceKernel kernel;
        const char* message;   // addresses masked
    };
    // An int and a C string keep their value in the message. Any other type, even a
    // std::exception, becomes anonymous: its own text is lost, and the worker's number is added to
    // the service's name.
    const Case cases[] = {
        {[](void*, int, int, int, int) { throw 42; }, "ServiceThread %p(Tests::kinds) Caught INT exception: 42\n"},
        {[](void*, int, int, int, int) { throw "odd text"; },
         "ServiceThread %p(Tests::kinds) Caught CHAR* exception: odd text\n"},
        {[](void*, int, int, int, int) { throw std::runtime_error("any"); },
         "ServiceThread (Tests::kinds1) Caught Anonymous Exception"},
    };
    LogCapture log;
    ErrorFileCapture err;
    ServiceThreadVector pool(1, stdout, stdout);
    for (const Case& c : cases) {
        try {
            pool.parallel_service(c.kernel, nullptr, 1, "Tests::kinds");
            ADD_FAILURE() << c.message;
        } catch (const RTException& e) {
            EXPECT_EQ(test_support::mask_addresses(e.message()), c.message);
            EXPECT_EQ(e.category(), stop_exec);
            EXPECT_NE(e.traceback(), nullptr);
        }
    }
}

TEST(ServiceThreadVector, SequentialServiceRunsEveryItemExactlyOnce) {
    ServiceThreadVector pool(3, stdout, stdout);
    Items items;
    pool.sequential_service(count_item, &items, 10, "Tests::items");
    for (int i = 0; i < 64; ++i) EXPECT_EQ(items.seen[i].load(), i >= 1 && i <= 10 ? 1 : 0) << i;
    Items few;
    pool.sequential_service(count_item, &few, 2, "Tests::few");
    // With fewer items than workers, one worker finds nothing to do. Item 3 is included in the sum
    // to show that it did not run an item past the end.
    EXPECT_EQ(few.seen[1].load() + few.seen[2].load() + few.seen[3].load(), 2);
}

TEST(ServiceThreadVector, SequentialServiceReturnsAFailedItemsErrorAfterAllItems) {
    LogCapture log;
    ErrorFileCapture err;
    ServiceThreadVector pool(3, stdout, stdout);
    Items items;
    items.failing = 7;
    try {
        pool.sequential_service(count_item, &items, 12, "Tests::items");
        ADD_FAILURE() << "the service must raise";
    } catch (const RTException& e) {
        EXPECT_STREQ(e.message(), "item 7 failed");
    }
    // Unlike a shared service, this one goes on after a failure: all 12 items run, and the error
    // is raised afterwards. The failed item counts too, because count_item counts before it
    // throws.
    for (int i = 1; i <= 12; ++i) EXPECT_EQ(items.seen[i].load(), 1) << i;
}

TEST(ServiceThreadVector, AFatalSignalInAKernelBecomesTheCallersErrorAndThePoolGoesOn) {
    platform::set_signals();
    LogCapture log;
    ErrorFileCapture err;
    struct Case {
        int signal;
        const char* text;
    };
    const Case cases[] = {{SIGSEGV, "Memory Protection Fault"}, {SIGFPE, "Floating Point Error"}, {SIGABRT, "Abort"}};
    ServiceThreadVector pool(3, stdout, stdout);
    for (const Case& c : cases) {
        // Lets worker 2 die of each signal in turn on one and the same pool, so each round also
        // shows that the worker survived the round before.
        SignalTask task;
        task.signal_worker = 2;
        task.signal = c.signal;
        // The report names the slot in the thread table, which need not equal the worker's number,
        // so it is asked for before the service starts.
        int slot = pool.worker(2).index();
        try {
            pool.parallel_service(signal_kernel, &task, 3, "Tests::signal");
            ADD_FAILURE() << c.text;
        } catch (const RTException& e) {
            std::string expected = " " + std::string(c.text) + " SIGNAL " + std::to_string(c.signal) + " Thread " +
                                   std::to_string(slot) + "\n";
            EXPECT_EQ(e.message(), expected);
            EXPECT_NE(std::string(e.traceback()).find("Tests::traced_fault"), std::string::npos) << e.traceback();
        }
        // The worker's stack lost the entries the jump skipped: the next item starts at
        // the same depth as before.
        SignalTask again;
        pool.parallel_service(signal_kernel, &again, 3, "Tests::again");
        EXPECT_EQ(again.depth[2], task.depth[2]) << c.text;
        // Worker 1 had no signal and serves as a comparison: its depth must not change either.
        EXPECT_EQ(again.depth[1], task.depth[1]);
    }
    EXPECT_NE(log.text().find("Error in ServiceThread:  Memory Protection Fault SIGNAL 11"), std::string::npos);
}

// The item that died counts as given up; the items left are dropped, and one that waits
// for the dead item gives up instead of waiting for ever.
TEST(ServiceThreadVector, AFatalSignalInASharedItemBecomesThePoolsErrorAndThePoolGoesOn) {
    platform::set_signals();
    LogCapture log;
    ErrorFileCapture err;
    ServiceThreadVector pool(3, stdout, stdout);
    const int count = 40;
    // Without the chain the remaining items are independent and can simply be dropped. With it,
    // some may already be waiting for an item that will never be done, and the pool has to release
    // them or the service would not return.
    for (bool chained : {false, true}) {
        SharedFault task;
        task.pool = &pool;
        task.chained = chained;
        try {
            pool.shared_service(shared_fault_kernel, &task, count, "Tests::shared_signal");
            ADD_FAILURE() << chained;
        } catch (const RTException& e) {
            EXPECT_NE(std::string(e.message()).find(" Memory Protection Fault SIGNAL 11 Thread "), std::string::npos)
                << e.message();
            EXPECT_STREQ(pool.error().message(), e.message());
            EXPECT_NE(std::string(e.traceback()).find("Tests::traced_fault"), std::string::npos) << e.traceback();
        }
        EXPECT_TRUE(task.faulted.load()) << chained;
        // The dead item never reaches the counter, so the number stays below 40 even if all the
        // others had finished.
        EXPECT_LT(task.ran.load(), count) << chained;
        Items items;
        pool.shared_service(count_item, &items, count, "Tests::shared_after_signal");
        for (int i = 1; i <= count; ++i) EXPECT_EQ(items.seen[i].load(), 1) << chained << " item " << i;
        Record record;
        pool.parallel_service(record_range, &record, 8, "Tests::after_shared_signal");
        // Here three workers share 8 items, 8 / 3 + 1 = 3 at a time, so none is left empty.
        EXPECT_EQ(ranges_text(record, 3), "1-3 4-6 7-8");
    }
}

#if !defined(__SANITIZE_ADDRESS__)
// Worker 1 runs out of stack, which can be reported only if its handler runs on a different stack.
// The error then comes back like that of any other signal, and the same worker must serve the next
// range.
TEST(ServiceThreadVector, AStackOverflowInAKernelIsReportedNotFatal) {
    platform::set_signals();
    LogCapture log;
    ErrorFileCapture err;
    ServiceThreadVector pool(2, stdout, stdout);
    try {
        pool.parallel_service(overflow_kernel, nullptr, 2, "Tests::overflow");
        ADD_FAILURE() << "the overflow must come back as an error";
    } catch (const RTException& e) {
        EXPECT_NE(std::string(e.message()).find("Memory Protection Fault SIGNAL 11"), std::string::npos);
    }
    Record record;
    pool.parallel_service(record_range, &record, 2, "Tests::after");
    EXPECT_EQ(ranges_text(record, 2), "1-2 empty");
}
#endif

TEST(ServiceThreadVector, MemoryAndCallCountersAddUpOverTheWorkers) {
    ServiceThreadVector pool(4, stdout, stdout);
    pool.parallel_service(charge_memory, nullptr, 4, "Tests::memory");
    // 100 + 200 + 300 + 400 = 1000. With 4 items the chunk is 2, so workers 3 and 4 get empty
    // ranges, yet they are called and charge their share too.
    EXPECT_EQ(pool.memory_used(false), 1000);
    // With true the sum is returned and the counters are then set back, so the next reading is 0;
    // with false they stay as they are.
    EXPECT_EQ(pool.memory_used(true), 1000);
    EXPECT_EQ(pool.memory_used(false), 0);
    EXPECT_GT(pool.call_count(), 0u);
}

TEST(ServiceThreadVector, WorkersWriteTheirOwnDebugFilesWhenGivenABaseName) {
    std::string folder = std::filesystem::temp_directory_path() / ("calydor_pool_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    struct Case {
        const char* extension;
        const char* suffix;
    };
    // Without an extension the files end in ".debug"; a given one is put after a dot, as in
    // "job_thread1.log".
    for (const Case c : {Case{nullptr, ".debug"}, Case{"log", ".log"}}) {
        std::string base = folder + "/job";
        {
            // The pool lives in a block of its own, so its workers have ended and their output has
            // reached the files before these are read.
            ServiceThreadVector pool(2, stdout, stdout, base.c_str(), c.extension);
            pool.parallel_service(write_debug_line, nullptr, 2, "Tests::files");
        }
        EXPECT_EQ(read_file(base + "_thread1" + c.suffix), "worker 1\n");
        EXPECT_EQ(read_file(base + "_thread2" + c.suffix), "worker 2\n");
    }
    std::filesystem::remove_all(folder);
}

TEST(ServiceThreadVector, DestroyingAnIdlePoolEndsAndFreesEveryWorker) {
    std::vector<int> slots;
    {
        ServiceThreadVector pool(4, stdout, stdout);
        for (int i = 1; i <= 4; ++i) slots.push_back(pool.worker(i).index());
        // The pool is owned by the thread that made it, here the main thread with index 0.
        EXPECT_EQ(pool.owner(), 0);
    }
    // The slots were noted while the pool was alive, as its workers cannot be asked afterwards. A
    // null entry shows that the slot can be taken again.
    for (int slot : slots) EXPECT_EQ(thread_context_at(slot), nullptr) << slot;
}

TEST(ServiceThreadVector, APoolThatCannotGetSlotsForItsWorkersIsRefused) {
    LogCapture log;
    ErrorFileCapture err;
    std::vector<int> taken;
    // Takes slots until the table answers 0, which means that it is full. However many were taken
    // before, the free room is then known exactly.
    for (int slot; (slot = take_thread_slot(nullptr, stdout, stdout)) != 0;) taken.push_back(slot);
    // Leave room for two of the three workers.
    release_thread_slot(taken.back());
    taken.pop_back();
    release_thread_slot(taken.back());
    taken.pop_back();
    try {
        ServiceThreadVector pool(3, stdout, stdout);
        ADD_FAILURE() << "a pool short of slots must be refused";
    } catch (const RTException& e) {
        // Two workers start and the third finds no slot, so the constructor throws. No pool object
        // exists then, and its destructor will not run, so the constructor must stop the two
        // workers itself.
        EXPECT_STREQ(e.message(), "ServiceThreadVector: no thread slot for worker 3 of 3 (error 1)");
    }
    EXPECT_TRUE(is_thread_at(kMainThreadIndex));
    // The two workers that started were stopped and gave their slots back.
    int again = take_thread_slot(nullptr, stdout, stdout);
    EXPECT_NE(again, 0);
    release_thread_slot(again);
    // The slots held by the test are given back, or later tests could not start a pool.
    for (int slot : taken) release_thread_slot(slot);
}

// The way each of 50 runs takes (P the pool, S the caller) when a pooled run takes
// pooled(run) ms and a serial one serial(run) ms. The first run wakes the workers and
// is not timed; every sixteenth run probes the slower way.
TEST(PoolChoice, RunsTheWayOfTheSmallerMeanTimeAndProbesTheOther) {
    struct Case {
        const char* what;
        double (*pooled)(int run);
        double (*serial)(int run);
        const char* ways;
    };
    // Run 0 wakes the pool, run 1 times it and run 2 times the caller; from then on the faster way
    // is taken, with the other one tried at runs 16, 32 and 48.
    const Case cases[] = {
        {"the pool faster", [](int) { return 1.0; }, [](int) { return 2.0; },
         "PPSPPPPPPPPPPPPPSPPPPPPPPPPPPPPPSPPPPPPPPPPPPPPPSP"},
        {"the pool slower from run 20", [](int run) { return run < 20 ? 1.0 : 10.0; }, [](int) { return 2.0; },
         "PPSPPPPPPPPPPPPPSPPPPSSSSSSSSSSSPSSSSSSSSSSSSSSSPS"},
        {"one stall of the pool", [](int run) { return run == 5 ? 4.0 : 1.0; }, [](int) { return 2.0; },
         "PPSPPPPPPPPPPPPPSPPPPPPPPPPPPPPPSPPPPPPPPPPPPPPPSP"},
        {"a slow wake-up", [](int run) { return run == 0 ? 50.0 : 1.0; }, [](int) { return 2.0; },
         "PPSPPPPPPPPPPPPPSPPPPPPPPPPPPPPPSPPPPPPPPPPPPPPPSP"},
        {"the caller faster", [](int) { return 3.0; }, [](int) { return 2.0; },
         "PPSSSSSSSSSSSSSSPSSSSSSSSSSSSSSSPSSSSSSSSSSSSSSSPS"},
    };
    ServiceThreadVector first(2, stdout, stdout), second(2, stdout, stdout);
    for (const Case& c : cases) {
        PoolChoice choice;
        std::string ways;
        for (int run = 0; run < 50; ++run) {
            const bool pooled = choice.pooled_next(&first);
            // The tables are in milliseconds, while record is given seconds.
            choice.record(pooled, 1e-3 * (pooled ? c.pooled(run) : c.serial(run)));
            ways += pooled ? 'P' : 'S';
        }
        EXPECT_EQ(ways, c.ways) << c.what;
        // another pool is timed afresh
        EXPECT_TRUE(choice.pooled_next(&second)) << c.what;
        EXPECT_TRUE(choice.pooled_next(&second)) << c.what;
        // No time is recorded between these calls, yet the order is that of a fresh start, pool
        // twice and then the caller; the opening follows the number of calls, not the measured
        // times.
        EXPECT_FALSE(choice.pooled_next(&second)) << c.what;
    }
}
