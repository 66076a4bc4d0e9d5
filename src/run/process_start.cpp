#include "run/process_start.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>

#include "baselib/containers/lapack_threads.h"
#include "baselib/numerics/ran_table.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/platform.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/run_clock.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/mesh/element.h"
#include "run/config.h"
#include "run/front_end.h"
#include "run/global_data.h"
#include "solve/formulation/evaluator.h"

namespace {

constexpr const char* kUserFolder = "Calydor8user";
constexpr const char* kDebugFile = "Calydor8_debug.txt";
constexpr const char* kConsoleDebugFile = "C8console_debug.txt";
constexpr int64_t kStackLimit = 8388608;   // 8 MiB

// The process generator from the time of day, advanced by as many draws as the low 7
// bits of its first draw (taken as a 31-bit integer) give.
void seed_random() {
    RanTable& random = process_random_table();
    random.seed(static_cast<uint32_t>(std::time(nullptr)));
    int more = static_cast<int>(random.ranf() * 2147483648.0) & 127;
    for (int i = 0; i < more; ++i) random.ranf();
}

}  // namespace

ProcessStart::ProcessStart() = default;
ProcessStart::~ProcessStart() = default;

// The user folder under HOME, its debug file as the main thread's error file, and its
// console debug file as the process log, flushed after every line (the debug file
// stands in for a console debug file that cannot be opened). Without a folder and a
// debug file in it the program says so once and runs without any of them: no process
// log, and no preferences read or written, as with -NI.
void ProcessStart::open_user_files() {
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

void ProcessStart::run_without_user_folder(const std::string& folder, int error) {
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

bool ProcessStart::begin(int argc, const char* const* argv, BString& script) {
    GlobalData& settings = global_data();
    set_log_origin(GlobalData::clock_ms());
    open_user_files();

    preferences_ = std::make_unique<Config>();
    settings.preferences = preferences_.get();
    char folder[PATH_MAX];
    if (platform::executable_directory(folder, sizeof folder)) settings.program_folder = folder;
    settings.system_text = platform::os_version_text();
    platform::set_signals();
    seed_random();
    init_mesh_tables_once();
    EvaluatorPool::of_context(find_thread_context(kMainThreadIndex));
    // Before any job starts: OpenBLAS keeps to one thread beside our worker pools.
    use_single_lapack_thread();

    // The switch NI must hold before the preferences are read, ahead of the rest of the
    // command line.
    if (GlobalData::wants_no_preferences(argc, argv)) settings.no_preferences = true;
    preferences_->read_config();
    stored_consolidate_ = preferences_->consolidate_output;
    platform::set_stack_limit(kStackLimit);

    settings.init_hook();
    settings.get_params(script, argc, argv);
    if (settings.parameters_refused) return false;
    if (settings.requested_threads >= 1) {
        preferences_->threads = settings.requested_threads;
        preferences_->write_config();
    }
    // For this process only: applied after the write above and undone before the last.
    if (settings.no_consolidate) preferences_->consolidate_output = false;
    return true;
}

void ProcessStart::write_back() {
    if (preferences_) {
        preferences_->consolidate_output = stored_consolidate_;
        preferences_->write_config();
    }
    global_data().preferences = nullptr;
    preferences_.reset();
    log_message("Final WMEM=%d\n", static_cast<int>(platform::peak_memory_mb()));
}

void ProcessStart::close_files() {
    set_log_file(nullptr, false);
    find_thread_context(kMainThreadIndex)->error_file = stdout;
    set_default_error_file(stdout);
    if (console_file_ != debug_file_) close_log_file(console_file_);
    close_log_file(debug_file_);
    console_file_ = debug_file_ = nullptr;
}
