// The worker pool of a job: ServiceThreadVector keeps N ServiceThread workers waiting
// on their hand-off signals and runs a kernel over 1..length in one contiguous chunk per
// worker (parallel_service), or hands items out one at a time (sequential_service).
// A worker never lets an exception escape: the caller of a service gets it back.
// shared_service instead hands items out to whoever is free, the caller included, so
// that a worker that is asleep or off its core delays nothing it has not started.
//
// The hand-off between the caller and the workers spins for a few tens of microseconds
// before it sleeps: the kernels of one solver iteration follow each other closely, and a
// service to workers that still spin costs about a microsecond, where waking sleeping
// ones costs tens.
//
//     void scale(void* data, int first, int last, int worker, int thread_index);
//     pool.parallel_service(scale, &task, length, "DVector::mulc");
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "baselib/runtime/bthread.h"
#include "baselib/runtime/locks.h"
#include "baselib/runtime/rt_exception.h"

// A kernel runs the inclusive range first..last and does nothing when first > last.
using ServiceKernel = void (*)(void* data, int first, int last, int worker, int thread_index);

class ServiceThreadVector;
class ServiceThread;

// The items of one shared service and the generation they belong to. A thread claims an
// item by counting down the items left in the same word as the generation, so a worker
// that comes late to a service that is over claims nothing of the next one.
class SharedWork {
public:
    // Claims and runs items of the generation until none is left. open_item is true
    // while a claimed item runs, so that a worker ended by a fatal signal can give it up.
    void run_items(uint32_t generation, int worker, int thread_index, bool* open_item);
    // The item being run will not finish: it counts as done and the error is kept.
    void give_up_item(const RTException& error);

private:
    friend class ServiceThreadVector;
    // The item number of a claim, 0 when none is left.
    int claim(uint32_t generation);
    void record_error(const RTException& error);
    void finish_item() { finished_.fetch_add(1, std::memory_order_release); }

    std::atomic<uint64_t> claim_{0};   // generation << 32 | items not yet claimed
    std::atomic<int> finished_{0};
    std::atomic<bool> failed_{false};
    // Written by the caller before the claim word is published; read after a claim.
    ServiceKernel kernel_ = nullptr;
    void* data_ = nullptr;
    int count_ = 0;
    const char* label_ = "";
    std::mutex error_lock_;   // failures only
    RTException error_;
};

// A counting signal with one waiter: post adds a count, wait takes one. The waiter
// spins for up to kSpinMicroseconds before it sleeps in the kernel, so a post that
// follows soon after costs no system call on either side. Under a spin hold it goes on
// spinning up to kHeldSpinMicroseconds, yielding its core to any other thread that
// wants it: longer than the serial sweeps of a solve that holds its workers (180 us
// at 30000 rows), so that the next service finds them awake, but a worker whose caller
// went elsewhere sleeps soon.
class HandOff {
public:
    static constexpr int kSpinMicroseconds = 50;
    static constexpr int kHeldSpinMicroseconds = 1000;
    // Any thread; several may post at once.
    void post() {
        posted_.fetch_add(1, std::memory_order_release);
        posted_.notify_one();
    }
    // The one waiting thread only; it spins longer while keep_spinning is above 0.
    void wait(const std::atomic<int>* keep_spinning = nullptr);

private:
    std::atomic<uint32_t> posted_{0};
    uint32_t taken_ = 0;
};

// One worker of a pool.
class ServiceThread : public BThread {
public:
    ServiceThread(HandOff* done, FILE* error_file, FILE* job_log);
    ~ServiceThread() override;

    // Stores an item and wakes the worker; a null kernel ends its loop.
    void post_work(ServiceKernel kernel, void* data, int first, int last, int worker);
    // Null when idle.
    ServiceKernel work() const { return work_.load(std::memory_order_acquire); }
    int first() const { return first_; }
    int last() const { return last_; }
    int worker_number() const { return worker_; }
    int item_number() const { return item_; }
    const RTException& error() const { return error_; }

private:
    friend class ServiceThreadVector;
    void run() override;
    // Runs items until the null item; true then.
    bool serve();
    void run_item(ServiceKernel kernel);
    // Joins the shared service of that generation.
    void post_shared(SharedWork* shared, uint32_t generation, int worker);
    // The item is over: the worker reads as idle, then the pool hears of it.
    void finish_item();

    // The item's fields are written by the pool's caller before it posts the run signal
    // and read by the worker after its wait; the signals order them. The work function
    // alone is also read while the worker runs (the sequential service looks for idle
    // workers), so it is atomic.
    std::atomic<ServiceKernel> work_{nullptr};
    void* data_ = nullptr;
    int first_ = 0;
    int last_ = 0;
    int worker_ = 0;
    HandOff run_signal_;
    HandOff* done_;
    bool in_item_ = false;   // a kernel is running: a fatal signal now ends this item
    const std::atomic<int>* keep_spinning_ = nullptr;   // the pool's spin holds
    SharedWork* shared_ = nullptr;   // the item joins a shared service: no done post
    bool shared_item_open_ = false;
    int item_ = 0;
    RTException error_;
    const char* label_ = "";
};

// Chooses whether work that repeats (a sweep, a solver iteration) runs on a pool or on
// the caller alone, by the mean time each way has taken, the later runs weighing more.
// On a loaded machine a pool can be the slower way: a worker that loses its core while
// it holds an item holds up the service for as long. The first run on a pool goes to
// it untimed (it wakes the workers), the second too, the third to the caller, and
// every kProbeRuns runs the slower way is timed again. Only for work that gives the
// same result either way.
class PoolChoice {
public:
    static constexpr int kProbeRuns = 16;
    // Whether the next run goes to the pool; another pool starts the timing again.
    bool pooled_next(const ServiceThreadVector* pool);
    // The time of the run just chosen.
    void record(bool pooled, double seconds);

private:
    const ServiceThreadVector* pool_ = nullptr;
    int64_t runs_ = 0;
    double pooled_ = 0, serial_ = 0;   // 0: not yet timed
};

class ServiceThreadVector {
public:
    // Starts N workers. With a base name each worker writes its own debug file
    // "%s_thread%d.%s" (or "%s_thread%d.debug" without an extension), falling back to
    // the given error file. Raises when a worker cannot get a thread slot or start; the
    // workers already started are stopped first.
    ServiceThreadVector(int workers, FILE* error_file, FILE* job_log, const char* base_name = nullptr,
                        const char* extension = nullptr);
    // Ends every worker's loop, joins and deletes the workers.
    ~ServiceThreadVector();
    ServiceThreadVector(const ServiceThreadVector&) = delete;
    ServiceThreadVector& operator=(const ServiceThreadVector&) = delete;

    // While a hold lives the idle workers spin longer before they sleep (up to
    // HandOff::kHeldSpinMicroseconds), so that services with serial work between them
    // (the sweeps of an iterative solve) find them awake; after it they sleep as
    // before. A null pool holds nothing.
    class SpinHold {
    public:
        explicit SpinHold(ServiceThreadVector* pool);
        ~SpinHold();
        SpinHold(const SpinHold&) = delete;
        SpinHold& operator=(const SpinHold&) = delete;

    private:
        ServiceThreadVector* pool_;
    };

    // Runs the kernel over 1..length cut into N chunks of length / N + 1 indexes (the
    // last ones shorter or empty; every worker is posted) and waits. Afterwards raises
    // the error of the highest-numbered failing worker; the others are logged.
    void parallel_service(ServiceKernel kernel, void* data, int length, const char* label);
    // Runs the kernel on items 1..count, one per hand-out to the lowest idle worker, and
    // waits; raises the last error collected.
    void sequential_service(ServiceKernel kernel, void* data, int count, const char* label);
    // Runs the kernel on items 1..count, each claimed by the first free thread: the caller
    // and every idle worker take items until none is left, and the caller returns when
    // all have run; a worker still busy elsewhere is not waited for. Items must not
    // depend on which thread runs them (the worker number is 0 on the caller). Raises
    // the error of a failed item after all have run or been given up.
    void shared_service(ServiceKernel kernel, void* data, int count, const char* label);
    // For an item of a shared service that needs what an earlier item writes: waits until
    // that item sets its flag (true), or until the service has failed (false), since the
    // items of a failed service are not all run.
    bool await_flag(const std::atomic<uint32_t>& flag) const;
    // collect_error when the worker's category is above 0.
    void check_error(ServiceThread& worker);
    // Reports the worker's error to the log, moves it into the pool's error slot.
    void collect_error(ServiceThread& worker);

    // The sum of the workers' memory counters; reset sets each to 0.
    int64_t memory_used(bool reset);
    // The sum of the workers' call counters.
    uint64_t call_count() const;

    int worker_count() const { return count_; }
    // Worker i of 1..worker_count().
    ServiceThread& worker(int i) { return *workers_[i]; }
    const RTException& error() const { return error_; }
    // Table index of the thread that called the last parallel service.
    int owner() const { return owner_; }

private:
    FILE* open_debug_file(int i, FILE* error_file, const char* extension);
    void stop_workers();
    void close_debug_files();
    void raise_collected();
    // Waits until no worker is still in an item of a shared service.
    void wait_idle();

    int count_ = 0;
    std::vector<std::unique_ptr<ServiceThread>> workers_;   // 1-based; entry 0 stays empty
    std::vector<FILE*> debug_files_;
    HandOff done_;
    std::string base_name_;
    bool has_base_name_ = false;
    RTException error_;
    int16_t owner_ = 0;
    SharedWork shared_;
    uint32_t generation_ = 0;
    std::atomic<int> spin_holds_{0};
};
