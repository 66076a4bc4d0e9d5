// The worker pool of a job: ServiceThreadVector keeps N ServiceThread workers waiting
// on their hand-off signals and runs a kernel over 1..length in one contiguous chunk per
// worker (parallel_service), or hands items out one at a time (sequential_service).
// A worker never lets an exception escape: the caller of a service gets it back.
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
#include <string>
#include <vector>

#include "baselib/runtime/bthread.h"
#include "baselib/runtime/locks.h"
#include "baselib/runtime/rt_exception.h"

// A kernel runs the inclusive range first..last and does nothing when first > last.
using ServiceKernel = void (*)(void* data, int first, int last, int worker, int thread_index);

class ServiceThreadVector;

// A counting signal with one waiter: post adds a count, wait takes one. The waiter
// spins for up to kSpinMicroseconds before it sleeps in the kernel, so a post that
// follows soon after costs no system call on either side.
class HandOff {
public:
    static constexpr int kSpinMicroseconds = 50;
    // Any thread; several may post at once.
    void post() {
        posted_.fetch_add(1, std::memory_order_release);
        posted_.notify_one();
    }
    // The one waiting thread only.
    void wait();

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
    int item_ = 0;
    RTException error_;
    const char* label_ = "";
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

    // Runs the kernel over 1..length cut into N chunks of length / N + 1 indexes (the
    // last ones shorter or empty; every worker is posted) and waits. Afterwards raises
    // the error of the highest-numbered failing worker; the others are logged.
    void parallel_service(ServiceKernel kernel, void* data, int length, const char* label);
    // Runs the kernel on items 1..count, one per hand-out to the lowest idle worker, and
    // waits; raises the last error collected.
    void sequential_service(ServiceKernel kernel, void* data, int count, const char* label);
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

    int count_ = 0;
    std::vector<std::unique_ptr<ServiceThread>> workers_;   // 1-based; entry 0 stays empty
    std::vector<FILE*> debug_files_;
    HandOff done_;
    std::string base_name_;
    bool has_base_name_ = false;
    RTException error_;
    int16_t owner_ = 0;
};
