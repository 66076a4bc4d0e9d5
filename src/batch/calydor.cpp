#include "batch/calydor.h"

#include <climits>
#include <cstdio>
#include <string>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/platform.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/run_clock.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "batch/page_item.h"
#include "batch/stop_signals.h"
#include "run/front_end.h"
#include "run/global_data.h"
#include "run/job_window.h"
#include "run/pde_thread.h"
#include "run/task_list.h"

namespace {

bool same_text_nocase(const BString& a, const char* b) { return a.compare_text_nocase(b) == 0; }

}  // namespace

Calydor::Calydor() = default;
Calydor::~Calydor() = default;

void Calydor::fail(ExitStatus status) {
    if (status_ == kExitDone) status_ = status;
}

void Calydor::report_failure(const char* stage, const char* message, const char* traceback) {
    std::string text = format_text("%s Caught RTException: %s\n%s\n", stage, message ? message : "",
                                   traceback ? traceback : "");
    std::printf("%s", text.c_str());
    log_message("%s", text.c_str());
    Dialog::askok("Error", text.c_str());
    fail(kExitFailed);
}

bool Calydor::OnInit() {
    TRACE("Calydor::OnInit");
    try {
        return start_up();
    } catch (const RTException& e) {
        report_failure("Calydor::OnInit", e.message(), e.traceback());
        return false;
    }
}

bool Calydor::start_up() {
    GlobalData& settings = global_data();
    settings.set_batch_program(true);
    set_raiser_variant(RaiserVariant::console);
    BString script;
    bool accepted = process_.begin(argc_, argv_, script);
    stop_signals::install();
    if (!accepted) {
        fail(kExitRefused);
        return false;
    }

    // Switches alone name nothing to run.
    if (script.empty()) return true;
    if (!resolve_script(script)) {
        refuse_script(format_text("File %s Does not exist!", script.c_str()));
        return false;
    }
    // A device or a pipe is never read: its text might never end, or never come.
    if (!platform::path_is_regular_file(script.c_str())) {
        refuse_script(format_text("File %s is not a regular file!", script.c_str()));
        return false;
    }
    if (settings.run_at_once) {
        // The thread has reached PDEIdle when the constructor returns, so the state
        // written here is not overwritten by its start.
        PDEThread* job = job_window::create_job(script, false);
        if (!job) {
            fail(kExitFailed);
            return false;
        }
        job->start_run(false);
    }
    return true;
}

void Calydor::refuse_script(const std::string& text) {
    log_message("ERROR: %s\n", text.c_str());
    Dialog::errordlg("Error", text.c_str());
    fail(kExitRefused);
}

// A bare name gets the working directory in front. A name that is not a file gets one
// suffix: ".dxf" with -D, ".pg8" for a view without a version digit, else ".pde" for a
// named script; only the test after that decides.
bool Calydor::resolve_script(BString& path) {
    GlobalData& settings = global_data();
    BString directory, name, extension;
    split_path(path, directory, name, extension, '/');
    if (directory.empty()) {
        char folder[PATH_MAX];
        BString named(path);
        path.assign_concat(platform::current_directory(folder, sizeof folder), named.c_str());
    }
    if (platform::path_is_file(path.c_str())) return true;
    if (settings.default_dxf) {
        if (!same_text_nocase(extension, ".dxf")) path.append_text(".dxf", 0);
    } else if (settings.view) {
        if (settings.plot_digit == 0) path.append_text(".pg8", 0);
    } else if (settings.open_as_script) {
        if (!same_text_nocase(extension, ".pde")) path.append_text(".pde", 0);
    }
    return platform::path_is_file(path.c_str());
}

// The main thread serves the jobs' tasks until the last job record is destroyed; with
// no job (switches alone, or -E) there is nothing to wait for.
int Calydor::OnRun() {
    TRACE("Calydor::OnRun");
    GlobalData& settings = global_data();
    TaskList& tasks = task_list();
    settings.loop_running = PageItem::first() != nullptr;
    int result = 0;
    try {
        while (settings.loop_running) {
            int signal = platform::run_with_recovery(
                [&tasks] {
                    tasks.wakeup().wait("OnRun");
                    tasks.drain(kMainThreadIndex);
                },
                kMainThreadIndex);
            if (signal) throw platform::signal_error("Calydor::OnRun");
        }
    } catch (const RTException& e) {
        report_failure("Calydor::OnRun", e.message(), e.traceback());
        result = 1;
    } catch (...) {
        log_message("Calydor::OnRun Caught exception!\n");
        std::printf("Calydor::OnRun Caught exception!\n");
        TraceStack* stack = find_thread_context(kMainThreadIndex)->trace;
        if (stack) stack->dump(log_stream());
        Dialog::askok("Error", format_text("Unknown exception in Calydor Main\n%s\n",
                                           stack ? stack->traceback_text() : "")
                                   .c_str());
        fail(kExitFailed);
        result = 1;
    }
    settings.loop_running = false;
    if (failed_jobs() > 0 || settings.stop_signal.load() != 0) fail(kExitFailed);
    return result;
}

int Calydor::OnExit() {
    TRACE("Calydor::OnExit");
    try {
        int signal = platform::run_with_recovery([this] { process_.write_back(); });
        if (signal) throw platform::signal_error("Calydor::OnExit");
    } catch (const RTException& e) {
        report_failure("Calydor::OnExit", e.message(), e.traceback());
    } catch (...) {
        log_message("Calydor::OnExit Caught exception!\n");
        TraceStack* stack = find_thread_context(kMainThreadIndex)->trace;
        if (stack) stack->dump(log_stream());
        Dialog::askok("Error", format_text("Unknown exception in Calydor Main\n%s\n",
                                           stack ? stack->traceback_text() : "").c_str());
        fail(kExitFailed);
    }
    // Nothing logs after this point: the files are closed.
    process_.close_files();
    return 0;
}
