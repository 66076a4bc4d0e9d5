#include "baselib/runtime/bthread.h"

#include <chrono>
#include <thread>
#include <wx/app.h>
#include <wx/init.h>

#include "baselib/runtime/platform.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"

namespace {

constexpr int kPauseStepMs = 200;

enum RequestWord : int { kNoRequest = 0, kPauseRequest = 1, kTestStopRequest = 2 };

// The toolkit's thread objects need its library initialised before the first one is
// constructed. A program whose entry started the toolkit (both programs do) is left as
// it is; otherwise (the tests) the library is started here and shut down at exit.
struct ToolkitUse {
    bool started_here = false;
    ToolkitUse() {
        if (!wxTheApp) started_here = wxInitialize();
    }
    ~ToolkitUse() {
        if (started_here) wxUninitialize();
    }
};

wxThreadKind joinable_kind_with_toolkit_started() {
    static ToolkitUse use;
    return wxTHREAD_JOINABLE;
}

}  // namespace

BThread::BThread(FILE* error_file, FILE* job_log) : wxThread(joinable_kind_with_toolkit_started()) {
    index_ = static_cast<int16_t>(take_thread_slot(this, error_file, job_log));
    if (index_ != 0) context_ = thread_context_at(index_);
}

BThread::~BThread() {
    // Destroying a running toolkit thread would pull its object away under it.
    if (running_ && !is_thread_at(index_)) Wait(wxTHREAD_WAIT_BLOCK);
    if (index_ != 0) release_thread_slot(index_);
}

int BThread::start() {
    if (index_ == 0) {
        // Recording its id in slot 0 would take the main thread's identity.
        log_message("Bthread %p has no thread slot: not started\n", static_cast<void*>(this));
        return wxTHREAD_NO_RESOURCE;
    }
    wxThreadError error = Create();
    if (error != wxTHREAD_NO_ERROR) {
        log_message_thread(index_, "wx Create error %d\n", static_cast<int>(error));
        return error;
    }
    error = Run();
    if (error != wxTHREAD_NO_ERROR) {
        log_message_thread(index_, "wx Run error %d\n", static_cast<int>(error));
        return error;
    }
    running_ = true;
    return 0;
}

void BThread::wait() {
    if (index_ == kMainThreadIndex) rt_uncle("Bthread Wait for GUI Thread!");
    if (!running_) return;
    Wait(wxTHREAD_WAIT_BLOCK);
    running_ = false;
}

wxThread::ExitCode BThread::Entry() {
    record_thread_id(index_);
    platform::set_signals();
    try {
        run();
    } catch (const RTException& e) {
        e.report(context_->error_file, "Bthread");
    } catch (...) {
        log_message("Bthread %d ended by an unknown exception\n", index_);
    }
    // The scratch records are charged to this thread: freed here they leave its own
    // counter, not that of the thread that frees the slot later.
    context_->release_work_matrices();
    context_->release_complex_pool();
    context_->release_second_pool();
    // The system may hand this thread's id to a later thread before the slot is freed.
    record_thread_end(index_);
    return nullptr;
}

int test_interrupt_flag(std::atomic<int>* request) {
    if (!request) return kNoRequest;
    int first = request->load();
    if (first == kNoRequest) return kNoRequest;
    while (request->load() == kPauseRequest) sleep_ms(kPauseStepMs);
    int expected = kTestStopRequest;
    if (request->compare_exchange_strong(expected, kNoRequest)) throw RTException("TEST_STOP INTERRUPT", stop_exec);
    return first;
}

void sleep_ms(int milliseconds) {
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
