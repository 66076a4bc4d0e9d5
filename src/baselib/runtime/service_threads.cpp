/*
 * Runs kernels on a fixed set of worker threads and brings their failures back to the calling
 * thread. For a parallel or sequential service the caller fills a worker's plain fields, stores
 * the kernel in its atomic work slot and posts its run signal; the worker runs the item, keeps any
 * error, empties the slot and posts the pool's done signal. Done posts are counted but carry no
 * worker number, so a service must take as many as it caused. A shared service instead publishes
 * one claim word that the caller and idle workers count down, and it ends when the count of
 * finished items is full.
 */
#include "baselib/runtime/service_threads.h"

#include <algorithm>
#include <chrono>
#include <immintrin.h>
#include <new>
#include <thread>

#include "baselib/runtime/platform.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"

namespace {

const char* label_or_empty(const char* label) { return label ? label : ""; }

const char* traceback_of(ThreadContext* context) {
    return context && context->trace ? context->trace->traceback_text() : "";
}

// Spin iterations between two looks at the clock.
constexpr int kSpinsPerClockRead = 64;
// A thread waiting for the items of others spins this many times before it yields its core.
constexpr int kSpinsBeforeYield = 4096;

// The caller owns the counter, so each wait starts afresh: 4095 pauses, then one yield, and over
// again. It never sleeps, which suits only waits expected to be short.
void pause_or_yield(int& spins) {
    if (++spins < kSpinsBeforeYield) return _mm_pause();
    spins = 0;
    std::this_thread::yield();
}

// The work of a worker that joins a shared service; the worker runs the shared items
// itself (ServiceThread::serve), this marks it busy.
void join_shared(void*, int, int, int, int) {}

}  // namespace

// The items left are the low half of the word and the generation the high half. Items come out in
// ascending order: with a count of 5, 5 left gives item 1 and 1 left gives item 5. await_flag
// relies on that order.
int SharedWork::claim(uint32_t generation) {
    uint64_t word = claim_.load(std::memory_order_acquire);
    for (;;) {
        const uint32_t left = static_cast<uint32_t>(word);
        if (static_cast<uint32_t>(word >> 32) != generation || left == 0) return 0;
        // Since left is not 0, subtracting 1 cannot borrow from the generation. A failed exchange
        // reloads word, so the generation is tested again before the next try. count_ may be read
        // after the claim because the service cannot end before this item is finished.
        if (claim_.compare_exchange_weak(word, word - 1, std::memory_order_acq_rel, std::memory_order_acquire))
            return count_ - static_cast<int>(left) + 1;
    }
}

// After a failure the items left are counted as done without running them.
void SharedWork::run_items(uint32_t generation, int worker, int thread_index, bool* open_item) {
    while (const int item = claim(generation)) {
        if (open_item) *open_item = true;
        // Relaxed is enough: a thread that sees the failure late merely runs one more item.
        if (!failed_.load(std::memory_order_relaxed)) {
            try {
                kernel_(data_, item, item, worker, thread_index);
            } catch (const RTException& e) {
                record_error(e);
            } catch (const std::bad_alloc&) {
                record_error(RTException::RTException_from(kOutOfMemory, label_, stop_exec));
            } catch (...) {
                record_error(RTException::RTException_from(
                    format_text("ServiceThread (%s%d) Caught Anonymous Exception", label_, item).c_str(), "",
                    stop_exec));
            }
        }
        if (open_item) *open_item = false;
        finish_item();
    }
}

// The first failure wins; later ones find failed_ set and leave error_ alone. The lock keeps two
// failing threads from both writing it.
void SharedWork::record_error(const RTException& error) {
    std::lock_guard<std::mutex> hold(error_lock_);
    if (!failed_.load(std::memory_order_relaxed)) error_ = error;
    failed_.store(true, std::memory_order_relaxed);
}

// The error is recorded before the item is counted, so a caller that sees the full count also sees
// the failure.
void SharedWork::give_up_item(const RTException& error) {
    record_error(error);
    finish_item();
}

// posted_ and taken_ are running totals, and their difference is the number of posts not yet
// taken. Three posts made before the first wait let three waits return at once. The totals are
// compared only for equality, so wrapping past the largest uint32_t does no harm.
void HandOff::wait(const std::atomic<int>* keep_spinning) {
    uint32_t seen = posted_.load(std::memory_order_acquire);
    if (seen == taken_) {
        using std::chrono::microseconds;
        const auto start = std::chrono::steady_clock::now();
        for (int spin = 1; seen == taken_; ++spin) {
            _mm_pause();
            seen = posted_.load(std::memory_order_acquire);
            // The clock is read on every 64th spin only, which keeps the loop mostly on the posted
            // count.
            if (spin % kSpinsPerClockRead != 0) continue;
            const auto waited = std::chrono::steady_clock::now() - start;
            if (waited <= microseconds(kSpinMicroseconds)) continue;
            // Read anew at each look at the clock, so a waiter past the short limit stops spinning
            // soon after the last hold ends.
            const bool held = keep_spinning && keep_spinning->load(std::memory_order_relaxed) > 0;
            if (!held || waited > microseconds(kHeldSpinMicroseconds)) break;
            // held: still awake, but any other thread that wants this core gets it
            std::this_thread::yield();
        }
        // Sleeps while the count is still the one seen; a post wakes it.
        while (seen == taken_) {
            posted_.wait(seen, std::memory_order_acquire);
            seen = posted_.load(std::memory_order_acquire);
        }
    }
    // Takes one post even if several have arrived; the rest satisfy later waits.
    ++taken_;
}

ServiceThread::ServiceThread(HandOff* done, FILE* error_file, FILE* job_log)
    : BThread(error_file, job_log), done_(done) {}

ServiceThread::~ServiceThread() = default;

// Call this only for an idle worker, because the worker reads these plain fields while it runs an
// item.
void ServiceThread::post_work(ServiceKernel kernel, void* data, int first, int last, int worker) {
    // post_shared sets shared_ just before it calls here with join_shared; for any other kernel a
    // leftover pointer would send the worker into the old shared service.
    if (kernel != join_shared) shared_ = nullptr;
    data_ = data;
    first_ = first;
    last_ = last;
    worker_ = worker;
    // The kernel must be stored before the post: a worker woken earlier would find null and leave
    // its loop.
    work_.store(kernel, std::memory_order_release);
    run_signal_.post();
}

// One recovery point serves the whole loop: a fatal signal in a kernel ends that item
// with an error, and the loop is entered again under a new recovery point. Setting one
// per item would cost a system call per item (the signal mask is saved with it).
void ServiceThread::run() {
    TRACE_OWNED("ServiceThread::run", index());
    bool stopped = false;
    while (!stopped) {
        // stopped changes only when serve returns, so a signal that cuts serve short leaves it
        // false and the loop goes round again.
        const int signal = platform::run_with_recovery([&] { stopped = serve(); }, index());
        if (signal == 0) continue;
        error_ = platform::signal_error("ServiceThread");
        // An item claimed from a shared service must still be counted, or the caller would spin
        // for ever on finished_. The error goes to the shared record and the worker's slot is
        // emptied, so that a later service does not raise it again.
        if (shared_ && shared_item_open_) {
            shared_item_open_ = false;
            shared_->give_up_item(error_);
            error_.clear();
        }
        // Only an item in progress is finished here; a signal outside one must not add a done post
        // that nobody expects.
        if (in_item_) finish_item();
    }
}

bool ServiceThread::serve() {
    for (;;) {
        run_signal_.wait(keep_spinning_);
        ServiceKernel kernel = work_.load(std::memory_order_acquire);
        if (!kernel) {
            // The ending item never reaches finish_item, so it posts here; parallel_service waits
            // for one post per worker when it stops the pool too.
            done_->post();
            return true;
        }
        in_item_ = true;
        if (shared_)
            shared_->run_items(static_cast<uint32_t>(first_), worker_, index(), &shared_item_open_);
        else
            run_item(kernel);
        finish_item();
    }
}

// The caller of a shared service does not count its workers' completions.
void ServiceThread::finish_item() {
    in_item_ = false;
    // Read before the slot is emptied: from then on the caller may hand over new work and change
    // shared_.
    const bool counted = shared_ == nullptr;
    // The error slot is written before the worker reads as idle.
    work_.store(nullptr, std::memory_order_release);
    if (counted) done_->post();
}

// The generation travels in the range fields; serve casts it back to uint32_t.
void ServiceThread::post_shared(SharedWork* shared, uint32_t generation, int worker) {
    shared_ = shared;
    post_work(join_shared, shared, static_cast<int>(generation), static_cast<int>(generation), worker);
}

// A kernel's exceptions become the worker's error; none leaves the worker.
void ServiceThread::run_item(ServiceKernel kernel) {
    const void* self = static_cast<const void*>(this);
    const char* label = label_or_empty(label_);
    try {
        kernel(data_, first_, last_, worker_, index());
        return;
    } catch (const RTException& e) {
        // An RTException is logged and kept as it is; the handlers below build a new one and share
        // the log line at the end.
        log_message("ServiceThread %p(%s) Caught RTException: %s\n", self, label, e.message() ? e.message() : "");
        error_ = e;
        return;
    } catch (const std::bad_alloc&) {
        error_ = RTException::RTException_from(kOutOfMemory, traceback_of(context()), stop_exec);
    } catch (int value) {
        error_ = RTException::RTException_from(
            format_text("ServiceThread %p(%s) Caught INT exception: %d\n", self, label, value).c_str(),
            traceback_of(context()), stop_exec);
    } catch (const char* text) {
        error_ = RTException::RTException_from(
            format_text("ServiceThread %p(%s) Caught CHAR* exception: %s\n", self, label, text ? text : "").c_str(),
            traceback_of(context()), stop_exec);
    } catch (...) {
        error_ = RTException::RTException_from(
            format_text("ServiceThread (%s%d) Caught Anonymous Exception", label, item_).c_str(),
            traceback_of(context()), stop_exec);
    }
    log_message_thread(index(), "%s\n%s\n", error_.message(), error_.traceback());
}

ServiceThreadVector::ServiceThreadVector(int workers, FILE* error_file, FILE* job_log, const char* base_name,
                                         const char* extension)
    : owner_(static_cast<int16_t>(current_thread_index(-1))) {
    if (base_name) {
        base_name_ = base_name;
        has_base_name_ = true;
    }
    int wanted = std::max(workers, 0);
    workers_.resize(wanted + 1);
    debug_files_.assign(wanted + 1, nullptr);
    for (int i = 1; i <= wanted; ++i) {
        FILE* file = open_debug_file(i, error_file, extension);
        auto worker = std::make_unique<ServiceThread>(&done_, file, job_log);
        // Set before the thread starts, since its first wait already reads the pointer.
        worker->keep_spinning_ = &spin_holds_;
        // Noted now because the worker is destroyed before the error text is built.
        bool has_slot = worker->index() != 0;
        int error = worker->start();
        if (error != 0) {
            worker.reset();
            // The destructor does not run when a constructor throws, so the cleanup happens here.
            // count_ is still i - 1 and covers just the workers that started.
            stop_workers();
            close_debug_files();
            rt_uncle(format_text(has_slot ? "ServiceThreadVector: worker %d of %d did not start (error %d)"
                                          : "ServiceThreadVector: no thread slot for worker %d of %d (error %d)",
                                 i, wanted, error)
                         .c_str());
        }
        workers_[i] = std::move(worker);
        count_ = i;
    }
}

// Only files opened here are entered in debug_files_, so the caller's error_file, shared as the
// fallback, is not closed by the pool.
FILE* ServiceThreadVector::open_debug_file(int i, FILE* error_file, const char* extension) {
    if (!has_base_name_) return error_file;
    std::string name = extension ? format_text("%s_thread%d.%s", base_name_.c_str(), i, extension)
                                 : format_text("%s_thread%d.debug", base_name_.c_str(), i);
    FILE* file = std::fopen(name.c_str(), "w");
    if (!file) return error_file;
    debug_files_[i] = file;
    return file;
}

ServiceThreadVector::~ServiceThreadVector() {
    TRACE_OWNED("~ServiceThreadVector", owner_);
    // The workers end before the files close, because they may write to them until then.
    stop_workers();
    close_debug_files();
}

// The service with a null kernel ends every worker's loop; then each is joined.
void ServiceThreadVector::stop_workers() {
    // Caught because this also runs in the destructor, which no exception may leave. A raise comes
    // only after all done posts were taken, so the joins below still work.
    try {
        parallel_service(nullptr, nullptr, 0, "NoName");
    } catch (const RTException& e) {
        e.report(log_stream(), "~ServiceThreadVector");
    }
    for (int i = 1; i <= count_; ++i) {
        workers_[i]->wait();
        workers_[i].reset();
    }
    count_ = 0;
}

void ServiceThreadVector::close_debug_files() {
    for (FILE*& file : debug_files_) {
        if (file) std::fclose(file);
        file = nullptr;
    }
}

void ServiceThreadVector::parallel_service(ServiceKernel kernel, void* data, int length, const char* label) {
    TRACE_OWNED("ServiceThreadVector::parallel_service", owner_);
    error_.clear();
    owner_ = static_cast<int16_t>(current_thread_index(owner_));
    // With no workers the kernel is not run here, whereas shared_service then runs every item on
    // the caller.
    if (count_ < 1) return;
    wait_idle();
    // 64-bit: first + chunk may pass the largest int near the end of a long range.
    int64_t chunk = length / count_;
    int64_t first = 1;
    for (int i = 1; i <= count_; ++i) {
        int64_t last = std::min<int64_t>(first + chunk, length);
        ServiceThread& worker = *workers_[i];
        worker.item_ = i;
        worker.label_ = label;
        worker.post_work(kernel, data, static_cast<int>(first), static_cast<int>(last), i);
        first = last + 1;
    }
    // All posts are taken before any error is read, as a worker writes its error before it posts.
    // Going up through the workers leaves the highest-numbered failure in error_.
    for (int i = 1; i <= count_; ++i) done_.wait();
    for (int i = 1; i <= count_; ++i) check_error(*workers_[i]);
    raise_collected();
}

void ServiceThreadVector::sequential_service(ServiceKernel kernel, void* data, int count, const char* label) {
    TRACE_OWNED("ServiceThreadVector::sequential_service", owner_);
    error_.clear();
    if (count_ < 1 || count < 1) return;
    wait_idle();
    int busy = std::min(count_, count);
    auto hand_out = [&](ServiceThread& worker, int item) {
        worker.item_ = item;
        worker.label_ = label;
        worker.post_work(kernel, data, item, item, worker.worker_);
    };
    for (int i = 1; i <= busy; ++i) {
        workers_[i]->worker_ = i;
        hand_out(*workers_[i], i);
    }
    // Each round takes one done post and hands out one item, so busy items stay outstanding and
    // the last loop of waits takes exactly that many. A failed item does not stop the hand-out.
    for (int item = busy + 1; item <= count; ++item) {
        done_.wait();
        // Each completion is posted after its worker reads as idle, so one is idle now.
        int idle = 1;
        while (idle <= busy && workers_[idle]->work() != nullptr) ++idle;
        if (idle > busy) rt_uncle("ServiceThreadVector::sequential_service: no idle worker after a completion");
        // Collected before the next item, whose own failure would overwrite the worker's slot.
        check_error(*workers_[idle]);
        hand_out(*workers_[idle], item);
    }
    for (int i = 1; i <= busy; ++i) done_.wait();
    for (int i = 1; i <= busy; ++i) check_error(*workers_[i]);
    raise_collected();
}

void ServiceThreadVector::shared_service(ServiceKernel kernel, void* data, int count, const char* label) {
    TRACE_OWNED("ServiceThreadVector::shared_service", owner_);
    error_.clear();
    owner_ = static_cast<int16_t>(current_thread_index(owner_));
    if (count < 1) return;
    SharedWork& work = shared_;
    work.kernel_ = kernel;
    work.data_ = data;
    work.count_ = count;
    work.label_ = label_or_empty(label);
    work.failed_.store(false, std::memory_order_relaxed);
    work.finished_.store(0, std::memory_order_relaxed);
    // The mask keeps the generation within a positive int, as it passes through the worker's int
    // range fields.
    const uint32_t generation = ++generation_ & 0x7fffffff;
    // This release store publishes the plain fields above, so it must follow them. Generation 3
    // with 5 items gives 3 in the high half and 5 in the low half.
    work.claim_.store(uint64_t{generation} << 32 | static_cast<uint32_t>(count), std::memory_order_release);
    for (int i = 1; i <= count_; ++i) {
        ServiceThread& worker = *workers_[i];
        // A worker still leaving an earlier service is passed over, since its fields may still be
        // in use.
        if (worker.work() != nullptr) continue;
        worker.item_ = i;
        worker.label_ = label;
        worker.post_shared(&work, generation, i);
    }
    work.run_items(generation, 0, owner_, nullptr);
    // The acquire load pairs with the release in finish_item, so the results of all items are
    // visible to the caller on return.
    for (int spins = 0; work.finished_.load(std::memory_order_acquire) < count;) pause_or_yield(spins);
    if (!work.failed_.load(std::memory_order_relaxed)) return;
    error_ = work.error_;
    error_.report(log_stream(), "ServiceThreadVector");
    raise_collected();
}

// Wait only for a lower-numbered item: claims go upward, so that one is already with some thread,
// while a higher one might never be claimed. The setter must store the flag with release order
// after its writes.
bool ServiceThreadVector::await_flag(const std::atomic<uint32_t>& flag) const {
    for (int spins = 0; flag.load(std::memory_order_acquire) == 0; pause_or_yield(spins))
        if (shared_.failed_.load(std::memory_order_relaxed)) return false;
    return true;
}

bool PoolChoice::pooled_next(const ServiceThreadVector* pool) {
    if (pool != pool_) {
        *this = PoolChoice();
        pool_ = pool;
    }
    const int64_t run = runs_++;
    // Runs are counted from 0: 0 and 1 go to the pool, 2 to the caller. If the pool is then
    // faster, runs 3 to 15 use it, 16 tries the caller and 17 returns to the pool. A tie favours
    // the pool.
    if (run < 3) return run < 2;
    const bool pooled_faster = pooled_ <= serial_;
    return run % kProbeRuns == 0 ? !pooled_faster : pooled_faster;
}

// Each time counts a quarter into its way's mean: a stall that comes once in a while
// weighs in as often as it comes.
void PoolChoice::record(bool pooled, double seconds) {
    if (runs_ == 1) return;   // the wake-up
    double& mean = pooled ? pooled_ : serial_;
    // A mean of 4 and a new time of 8 give 3 + 2 = 5; the first time is taken whole.
    mean = mean == 0 ? seconds : 0.75 * mean + 0.25 * seconds;
}

// Holds are counted, so they may overlap and the last to end releases the workers. The pool must
// outlive them.
ServiceThreadVector::SpinHold::SpinHold(ServiceThreadVector* pool) : pool_(pool) {
    if (pool_) pool_->spin_holds_.fetch_add(1, std::memory_order_relaxed);
}

ServiceThreadVector::SpinHold::~SpinHold() {
    if (pool_) pool_->spin_holds_.fetch_sub(1, std::memory_order_relaxed);
}

// A worker that came late to a shared service claims nothing and is soon idle.
void ServiceThreadVector::wait_idle() {
    for (int i = 1; i <= count_; ++i)
        for (int spins = 0; workers_[i]->work() != nullptr;) pause_or_yield(spins);
}

void ServiceThreadVector::check_error(ServiceThread& worker) {
    if (worker.error_.category() > 0) collect_error(worker);
}

void ServiceThreadVector::collect_error(ServiceThread& worker) {
    worker.error_.report(log_stream(), "ServiceThreadVector");
    error_ = worker.error_;
    // Emptied so that the next service does not collect the same failure again.
    worker.error_.clear();
}

void ServiceThreadVector::raise_collected() {
    if (error_.category() <= 0) return;
    log_message("ServiceThreadVector %p Throws category %d(%s)\n", static_cast<void*>(this), error_.category(),
                error_.message() ? error_.message() : "");
    // Throws a copy; error() still shows the failure until the next service clears it.
    throw RTException(error_);
}

int64_t ServiceThreadVector::memory_used(bool reset) {
    int64_t total = 0;
    for (int i = 1; i <= count_; ++i) {
        ThreadContext* context = workers_[i]->context();
        if (!context) continue;
        // exchange reads and zeroes in one step, so nothing a running worker adds in between is
        // lost.
        total += reset ? context->memory.exchange(0) : context->memory.load();
    }
    return total;
}

uint64_t ServiceThreadVector::call_count() const {
    uint64_t total = 0;
    for (int i = 1; i <= count_; ++i)
        if (ThreadContext* context = workers_[i]->context()) total += context->calls;
    return total;
}
