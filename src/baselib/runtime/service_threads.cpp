#include "baselib/runtime/service_threads.h"

#include <algorithm>
#include <chrono>
#include <immintrin.h>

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

}  // namespace

void HandOff::wait() {
    uint32_t seen = posted_.load(std::memory_order_acquire);
    if (seen == taken_) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(kSpinMicroseconds);
        for (int spin = 1; seen == taken_; ++spin) {
            _mm_pause();
            seen = posted_.load(std::memory_order_acquire);
            if (spin % kSpinsPerClockRead == 0 && std::chrono::steady_clock::now() > until) break;
        }
        // Sleeps while the count is still the one seen; a post wakes it.
        while (seen == taken_) {
            posted_.wait(seen, std::memory_order_acquire);
            seen = posted_.load(std::memory_order_acquire);
        }
    }
    ++taken_;
}

ServiceThread::ServiceThread(HandOff* done, FILE* error_file, FILE* job_log)
    : BThread(error_file, job_log), done_(done) {}

ServiceThread::~ServiceThread() = default;

void ServiceThread::post_work(ServiceKernel kernel, void* data, int first, int last, int worker) {
    data_ = data;
    first_ = first;
    last_ = last;
    worker_ = worker;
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
        const int signal = platform::run_with_recovery([&] { stopped = serve(); }, index());
        if (signal == 0) continue;
        error_ = platform::signal_error("ServiceThread");
        if (in_item_) finish_item();
    }
}

bool ServiceThread::serve() {
    for (;;) {
        run_signal_.wait();
        ServiceKernel kernel = work_.load(std::memory_order_acquire);
        if (!kernel) {
            done_->post();
            return true;
        }
        in_item_ = true;
        run_item(kernel);
        finish_item();
    }
}

void ServiceThread::finish_item() {
    in_item_ = false;
    // The error slot is written before the worker reads as idle.
    work_.store(nullptr, std::memory_order_release);
    done_->post();
}

// A kernel's exceptions become the worker's error; none leaves the worker.
void ServiceThread::run_item(ServiceKernel kernel) {
    const void* self = static_cast<const void*>(this);
    const char* label = label_or_empty(label_);
    try {
        kernel(data_, first_, last_, worker_, index());
        return;
    } catch (const RTException& e) {
        log_message("ServiceThread %p(%s) Caught RTException: %s\n", self, label, e.message() ? e.message() : "");
        error_ = e;
        return;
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
        bool has_slot = worker->index() != 0;
        int error = worker->start();
        if (error != 0) {
            worker.reset();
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
    stop_workers();
    close_debug_files();
}

// The service with a null kernel ends every worker's loop; then each is joined.
void ServiceThreadVector::stop_workers() {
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
    if (count_ < 1) return;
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
    for (int i = 1; i <= count_; ++i) done_.wait();
    for (int i = 1; i <= count_; ++i) check_error(*workers_[i]);
    raise_collected();
}

void ServiceThreadVector::sequential_service(ServiceKernel kernel, void* data, int count, const char* label) {
    TRACE_OWNED("ServiceThreadVector::sequential_service", owner_);
    error_.clear();
    if (count_ < 1 || count < 1) return;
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
    for (int item = busy + 1; item <= count; ++item) {
        done_.wait();
        // Each completion is posted after its worker reads as idle, so one is idle now.
        int idle = 1;
        while (idle <= busy && workers_[idle]->work() != nullptr) ++idle;
        if (idle > busy) rt_uncle("ServiceThreadVector::sequential_service: no idle worker after a completion");
        check_error(*workers_[idle]);
        hand_out(*workers_[idle], item);
    }
    for (int i = 1; i <= busy; ++i) done_.wait();
    for (int i = 1; i <= busy; ++i) check_error(*workers_[i]);
    raise_collected();
}

void ServiceThreadVector::check_error(ServiceThread& worker) {
    if (worker.error_.category() > 0) collect_error(worker);
}

void ServiceThreadVector::collect_error(ServiceThread& worker) {
    worker.error_.report(log_stream(), "ServiceThreadVector");
    error_ = worker.error_;
    worker.error_.clear();
}

void ServiceThreadVector::raise_collected() {
    if (error_.category() <= 0) return;
    log_message("ServiceThreadVector %p Throws category %d(%s)\n", static_cast<void*>(this), error_.category(),
                error_.message() ? error_.message() : "");
    throw RTException(error_);
}

int64_t ServiceThreadVector::memory_used(bool reset) {
    int64_t total = 0;
    for (int i = 1; i <= count_; ++i) {
        ThreadContext* context = workers_[i]->context();
        if (!context) continue;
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
