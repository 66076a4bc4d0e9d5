#include "batch/calydor.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "baselib/containers/lapack_threads.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/platform.h"
#include "baselib/runtime/process_log.h"
#include "baselib/numerics/ran_table.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/run_clock.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "batch/page_item.h"
#include "batch/stop_signals.h"
#include "geometry/mesh/element.h"
#include "run/config.h"
#include "run/front_end.h"
#include "run/global_data.h"
#include "run/job_window.h"
#include "run/pde_thread.h"
#include "run/task_list.h"
#include "solve/formulation/evaluator.h"

namespace {

constexpr const char* kUserFolder = "Calydor8user";
constexpr const char* kDebugFile = "Calydor8_debug.txt";
constexpr const char* kConsoleDebugFile = "C8console_debug.txt";
constexpr int64_t kStackLimit = 8388608;   // 8 MiB

bool same_text_nocase(const BString& a, const char* b) { return a.compare_text_nocase(b) == 0; }

// The process generator from the time of day, advanced by as many draws as the low 7
// bits of its first draw (taken as a 31-bit integer) give.
void seed_random() {
    RanTable& random = process_random_table();
    random.seed(static_cast<uint32_t>(std::time(nullptr)));
    int more = static_cast<int>(random.ranf() * 2147483648.0) & 127;
    for (int i = 0; i < more; ++i) random.ranf();
}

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

// The user folder under HOME, its debug file as the main thread's error file, and its
// console debug file as the process log, flushed after every line (the debug file
// stands in for a console debug file that cannot be opened). Without a folder and a
// debug file in it the program says so once and runs without any of them: no process
// log, and no preferences read or written, as with -NI.
void Calydor::open_user_files() {
    GlobalData& settings = global_data();
    std::string folder;
    int error = platform::make_writable_home_folder(folder, kUserFolder);
    if (error == 0) {
        debug_file_ = std::fopen((folder + kDebugFile).c_str(), "w");
        if (!debug_file_) error = errno;
    }
    if (error != 0) {
        run_without_user_folder(folder, error);
        return;
    }
    settings.user_folder = folder.c_str();
    console_file_ = std::fopen((folder + kConsoleDebugFile).c_str(), "w");
    if (!console_file_) console_file_ = debug_file_;
    find_thread_context(kMainThreadIndex)->error_file = debug_file_;
    set_default_error_file(debug_file_);
    set_log_file(console_file_, true);
}

void Calydor::run_without_user_folder(const std::string& folder, int error) {
    bool no_home = folder.empty();
    std::string path = no_home ? std::string("$HOME/") + kUserFolder : folder.substr(0, folder.size() - 1);
    std::string text = format_text("Cannot create the user folder %s (%s): running without a preferences file.",
                                   path.c_str(), no_home ? "HOME is not set" : platform::system_error_text(error));
    Dialog::warndlg(nullptr, text.c_str());
    global_data().no_preferences = true;
    find_thread_context(kMainThreadIndex)->error_file = nullptr;
    set_default_error_file(nullptr);
    set_log_file(nullptr, false);
}

bool Calydor::start_up() {
    GlobalData& settings = global_data();
    settings.set_batch_program(true);
    set_raiser_variant(RaiserVariant::console);
    set_log_origin(GlobalData::clock_ms());
    open_user_files();

    preferences_ = std::make_unique<Config>();
    settings.preferences = preferences_.get();
    char folder[PATH_MAX];
    if (platform::executable_directory(folder, sizeof folder)) settings.program_folder = folder;
    settings.system_text = platform::os_version_text();
    platform::set_signals();
    stop_signals::install();
    seed_random();
    init_mesh_tables_once();
    EvaluatorPool::of_context(find_thread_context(kMainThreadIndex));
    // Before any job starts: OpenBLAS keeps to one thread beside our worker pools.
    use_single_lapack_thread();

    // The switch NI must hold before the preferences are read, ahead of the rest of the
    // command line.
    if (GlobalData::wants_no_preferences(argc_, argv_)) settings.no_preferences = true;
    preferences_->read_config();
    stored_consolidate_ = preferences_->consolidate_output;
    platform::set_stack_limit(kStackLimit);

    settings.init_hook();
    BString script;
    settings.get_params(script, argc_, argv_);
    if (settings.parameters_refused) {
        fail(kExitRefused);
        return false;
    }
    if (settings.requested_threads >= 1) {
        preferences_->threads = settings.requested_threads;
        preferences_->write_config();
    }
    // For this process only: applied after the write above and undone before the last.
    if (settings.no_consolidate) preferences_->consolidate_output = false;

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
        int signal = platform::run_with_recovery([this] {
            if (preferences_) {
                preferences_->consolidate_output = stored_consolidate_;
                preferences_->write_config();
            }
            global_data().preferences = nullptr;
            preferences_.reset();
            log_message("Final WMEM=%d\n", static_cast<int>(platform::peak_memory_mb()));
        });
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
    set_log_file(nullptr, false);
    find_thread_context(kMainThreadIndex)->error_file = stdout;
    set_default_error_file(stdout);
    if (console_file_ != debug_file_) close_log_file(console_file_);
    close_log_file(debug_file_);
    console_file_ = debug_file_ = nullptr;
    return 0;
}
