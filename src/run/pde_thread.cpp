// The job thread's construction, files, logs, worker pool and BATCH children. The
// state loop itself is in state_machine.cpp.
#include "run/pde_thread.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/platform.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/report_flags.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/run_clock.h"
#include "baselib/runtime/service_threads.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "run/config.h"
#include "run/front_end.h"
#include "run/global_data.h"
#include "run/job_window.h"
#include "run/pde_data.h"
#include "run/task_list.h"
#include "solve/formulation/evaluator.h"

namespace {

// The last entry of the extension table is the one written; setpdename ends plot_path with it.
constexpr int kCurrentPlotExtension = GlobalData::kPlotExtensions - 1;   // ".pg8"
constexpr const char* kDebugSuffix = "_debug.txt";

// Indexed by the state number, so the null entries must keep their places: state 4 is "PDEDefined"
// and state 3 has no name.
const char* state_names[] = {
    "PDEStart", "PDEIdle", "PDENamed", nullptr, "PDEDefined", "PDEParsed", "PDEGridded", "PDEAnalyzed",
    "PDESolved", "PDEEndStage", "PDEDone", "PDEStop", "PDEClose", nullptr, "PDEBatchrun",
};

// Without preferences the output goes into its own subfolder.
bool consolidate_preference() {
    const Config* preferences = global_data().preferences;
    return preferences ? preferences->consolidate_output : true;
}

// The output folder with every missing parent. The folders get the user's umask: a
// folder others may write into would let them plant the stored initial mesh that the
// next run reads back.
void make_output_folder(const BString& folder) {
    // The error code form does not throw, and a folder that exists already is no error. A failure
    // is only logged here; a missing folder shows again when the debug file cannot be opened in
    // it.
    std::error_code error;
    std::filesystem::create_directories(folder.c_str(), error);
    if (error) log_message("Cannot make the output folder %s: %s\n", folder.c_str(), error.message().c_str());
}

// Lets runs_already compare two spellings of one file, such as "/w/./b" and "/w/b". The weak form
// also accepts a path whose end does not exist; on an error the text is used as given.
std::string canonical_path(const char* path) {
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    return error ? std::string(path) : canonical.string();
}

// What servicestartup carries to each worker.
struct StartupData {
    PDEData* run;
};

}  // namespace

// Null comes back both for a number outside the table and for a gap in it, so a caller must test
// before printing.
const char* pde_state_name(int state) {
    if (state < 0 || state >= static_cast<int>(std::size(state_names))) return nullptr;
    return state_names[state];
}

// A failure is told to the user and marked in construction_failed_ instead of thrown, so the
// creator must look at that flag before using the object. The job thread is started last, once the
// names and the locked debug file are there.
PDEThread::PDEThread(const BString& path, bool batch_child_flag, PageItem* job_page) : BThread(nullptr, nullptr) {
    TRACE("PDEThread::constructor");
    start_date.now(0);
    stamp_date.now(0);
    created.now(0);
    // The same seed for every job, so that a run repeats its pictures (contour label
    // places) and its RANDOM values whatever the clock.
    random.seed(kJobRandomSeed);
    // Index 0 means that the thread got no place in the thread table; the destructor does not wait
    // for such an object.
    if (index() == 0) {
        Dialog::askok(nullptr, "Too Many Threads.  Close some jobs.");
        construction_failed_ = true;
        failed_ = true;
        return;
    }
    batch_child = batch_child_flag;
    page = job_page;
    EvaluatorPool::of_context(context());
    // Must come before setpdename, which reads it to choose the output folder. open_debug_file in
    // turn needs the folder and names that setpdename sets.
    consolidate = consolidate_preference();
    setpdename(path);
    job_window::link(page, this);
    int error = open_debug_file();
    // This value is told apart because it means that another run holds the lock. Other errors
    // leave debug_file_ null and get the second message.
    if (error == EWOULDBLOCK) {
        Dialog::errordlg("Error", format_text("%s is already running: its output files are in use.",
                                              descriptor_path.c_str())
                                      .c_str());
        construction_failed_ = true;
        failed_ = true;
        return;
    }
    if (!debug_file_) {
        Dialog::warndlg("Error", format_text("Failed to open file %s!\n\nFolder is not writable or file is locked. Exiting.",
                                             debug_path.c_str())
                                     .c_str());
        construction_failed_ = true;
        failed_ = true;
        return;
    }
    context()->error_file = debug_file_;
    // The debug file stands in as the context's job log until open_logfile puts the real one here.
    context()->job_log = debug_file_;
    log_message("START JOB %s\n", script_name.c_str());
    if (!batch_child) std::printf("START  %s\n", script_name.c_str());
    set_log_origin(GlobalData::clock_ms());
    if (!start_thread()) {
        construction_failed_ = true;
        failed_ = true;
        return;
    }
    started.wait("PDEThread::constructor");
}

// A thread the toolkit would not start never posts the started semaphore: its creator
// is told and must not wait for it.
bool PDEThread::start_thread() {
    int error = start();
    if (error == 0) return true;
    Dialog::errordlg("Error", format_text("The job thread of %s could not be started (error %d).",
                                          script_name.c_str(), error)
                                  .c_str());
    return false;
}

PDEThread::~PDEThread() {
    if (!is_thread_at(kMainThreadIndex)) log_message("Call %s from wrong thread!\n", "PDEThread::Destruct");
    // The wait comes before anything is taken down, because the job thread may still be using the
    // run context, the pool and the files. The pool was given debug_file_ and so goes before that
    // file is closed.
    if (index() != 0) wait();
    run_context.reset();
    pool.reset();
    // An exception that left a destructor would end the whole program, so a plot file that cannot
    // be completed is printed and marked as a failure.
    try {
        close_plot_file();
    } catch (const RTException& e) {
        failed_ = true;
        std::printf("***** %s\n", e.message() ? e.message() : "");
    }
    close_debug_file();
    // Cleared only while it still names this job, since the parent may have gone on to another
    // child.
    if (batch_child && parent && parent->child.load() == this) parent->child = nullptr;
}

// The debug file is this job's hold on its output files: it stays locked while the job
// lives, and it is locked before it is emptied, so that a second run of the descriptor
// is refused before it has touched any file of the first. A file system without locks
// runs unguarded.
namespace {

// The debug file's stream keeps the system's reason for its first failed write: stdio
// forgets it once it has dropped the buffer that did not fit.
struct DebugSink {
    int descriptor;
    // Points at a member of the PDEThread, which must therefore outlive the stream.
    std::atomic<int>* error;
};

ssize_t sink_write(void* cookie, const char* bytes, size_t size) {
    auto* sink = static_cast<DebugSink*>(cookie);
    size_t done = 0;
    // The system may take fewer bytes than offered: if 600 of 1000 are taken, the next round
    // offers the last 400. A call broken off by a signal is tried again.
    while (done < size) {
        ssize_t n = ::write(sink->descriptor, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int expected = 0;
            // The exchange works only while the stored value is 0, so the first reason is kept for
            // flush_debug_file. A write that takes nothing sets no errno and is recorded as a full
            // disk.
            sink->error->compare_exchange_strong(expected, n < 0 ? errno : ENOSPC);
            return done > 0 ? static_cast<ssize_t>(done) : -1;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

// ftell on this stream gets its position from here; close_debug_file needs that to find out
// whether anything was written.
int sink_seek(void* cookie, off64_t* offset, int whence) {
    off_t at = ::lseek(static_cast<DebugSink*>(cookie)->descriptor, *offset, whence);
    if (at < 0) return -1;
    *offset = at;
    return 0;
}

int sink_close(void* cookie) {
    std::unique_ptr<DebugSink> sink(static_cast<DebugSink*>(cookie));   // the stream's, taken back
    return ::close(sink->descriptor);
}

// On failure the sink is freed here but the descriptor stays open, and the caller has to close it.
FILE* open_debug_stream(int descriptor, std::atomic<int>& error) {
    auto sink = std::make_unique<DebugSink>(DebugSink{descriptor, &error});
    FILE* stream = ::fopencookie(sink.get(), "w", cookie_io_functions_t{nullptr, sink_write, sink_seek, sink_close});
    if (stream) sink.release();   // the stream owns it until sink_close
    return stream;
}

}  // namespace

// Returns 0 with debug_file_ set, or the system's error number with nothing left open.
int PDEThread::open_debug_file() {
    BString folder(script_folder);
    if (consolidate) folder.append(output_subfolder);
    debug_path.assign_concat(folder.c_str(), script_name.c_str(), kDebugSuffix);
    // Opened without O_TRUNC, which would empty the file of a running job before the lock is asked
    // for. O_CLOEXEC keeps the descriptor, and the lock that goes with it, out of programs started
    // from here.
    int fd = ::open(debug_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        return EWOULDBLOCK;
    }
    if (::ftruncate(fd, 0) == 0 && (debug_file_ = open_debug_stream(fd, debug_write_error_))) return 0;
    // Saved first, as close may overwrite errno.
    int error = errno;
    ::close(fd);
    return error;
}

// A debug file that missed a write fails its job: the user is told which file and why,
// once.
bool PDEThread::flush_debug_file() {
    // With no file there is nothing to miss and the answer is true. After a failure it stays
    // false, with no second message.
    if (!debug_file_ || debug_failed_) return !debug_failed_;
    const bool flushed = std::fflush(debug_file_) == 0;
    // A flush can succeed although an earlier automatic one lost data; the stream's error mark
    // still shows that.
    if (flushed && !std::ferror(debug_file_)) return true;
    // EIO stands in when the sink recorded no reason.
    const int error = debug_write_error_.load() != 0 ? debug_write_error_.load() : EIO;
    debug_failed_ = true;
    failed_ = true;
    std::string text = format_text("Flush(dbf) failed: %s: %s", debug_path.c_str(), platform::system_error_text(error));
    if (job_log_) log_line(text.c_str());
    Dialog::askok(nullptr, text.c_str());
    return false;
}

void PDEThread::close_debug_file() {
    if (!debug_file_) return;
    if (context()) {
        // Each pointer is cleared only if it still names this file, as open_logfile may have put
        // the real job log in its place. Left alone, they would point at a closed stream.
        if (context()->error_file == debug_file_) context()->error_file = nullptr;
        if (context()->job_log == debug_file_) context()->job_log = nullptr;
    }
    // After a missed write the file is closed but kept, without the length test that could remove
    // it.
    if (!flush_debug_file()) {
        std::fclose(debug_file_);
        debug_file_ = nullptr;
        return;
    }
    // Asked before fclose, which ends the stream. An empty debug file is removed, so a job with
    // nothing to report leaves none behind.
    long length = std::ftell(debug_file_);
    std::fclose(debug_file_);
    debug_file_ = nullptr;
    if (length == 0) std::remove(debug_path.c_str());
}

namespace {

// A plot file that cannot be made or completed stops the run with its name and the
// system's reason.
[[noreturn]] void raise_plot_file_failure(const char* text, const BString& path, const RTException& e) {
    // Only a system error carries a saved errno worth turning into text. Otherwise the exception's
    // own message is used, with a null one read as empty because a std::string cannot be made from
    // null.
    const std::string reason =
        e.category() == sys_err ? platform::system_error_text(e.saved_errno()) : (e.message() ? e.message() : "");
    throw RTException(format_text("%s %s: %s", text, path.c_str(), reason.c_str()).c_str(), stop_exec);
}

}  // namespace

void PDEThread::open_plot_file() {
    // A file already open is kept as it is, so a repeated call does no harm to what has been
    // written.
    if (plot_file_.state() != BFile::closed) return;
    try {
        plot_file_.create(kPlotBufferBytes, plot_path.c_str());
    } catch (const RTException& e) {
        // The failed object is replaced before the raise, so that later calls, the destructor's
        // among them, do not work on it again.
        plot_file_ = BFile();
        raise_plot_file_failure("Can't create plot file", plot_path, e);
    }
}

void PDEThread::close_plot_file() {
    if (plot_file_.state() == BFile::closed) return;
    try {
        plot_file_.close_write();
    } catch (const RTException& e) {
        plot_file_ = BFile();
        raise_plot_file_failure("Can't write", plot_path, e);
    }
}

// Acts once for each job: the signal number is global and stays set, while the taken mark belongs
// to the job, so several jobs can each stop on one signal. When it acts it ends in throw_close,
// after the reason is in the log.
void PDEThread::take_stop_signal() {
    const int signal = global_data().stop_signal.load();
    if (signal == 0 || stop_signal_taken_.exchange(true)) return;
    failed_ = true;
    // Gives the name without its prefix, "TERM" for SIGTERM, and null for a number it has no name
    // for; the number is printed then.
    const char* name = sigabbrev_np(signal);
    const std::string text = name ? format_text("Stopped by SIG%s", name) : format_text("Stopped by signal %d", signal);
    if (global_data().batch_program) {
        std::printf("\n***** %s\n", text.c_str());
        std::fflush(stdout);
    }
    log_line(text.c_str());
    throw_close();
}

// The post comes last, because the job thread may run as soon as it is woken and must find the
// review flag and state in place. Clearing the request word keeps a stop meant for an earlier run
// from ending this one.
void PDEThread::start_run(bool review) {
    domain_review = review;
    request_word = kRequestNone;
    job_state = PDENamed;
    run_semaphore.post("PDEThread::start_run");
}

void PDEThread::force_close() {
    request_word = kRequestClose;
    // A job not yet given a run sleeps on the semaphore and has to be woken to see the request.
    // From PDENamed on, the run finds it through test_interrupt.
    if (job_state.load() < PDENamed) run_semaphore.post("PDEPage::force_close");
}

// The parts are joined without separators, so each folder carries its closing slash and the
// extension its dot: "/w/", "run" and ".pde" make "/w/run.pde". Surrounding blanks are trimmed
// before the split.
void PDEThread::setpdename(const BString& path) {
    BString trimmed(path);
    trimmed.trim();
    split_path(trimmed, script_folder, script_name, extension, '/');
    // A bare file name is taken to lie in the current folder.
    if (script_folder.empty()) {
        char folder[PATH_MAX];
        script_folder = platform::current_directory(folder, sizeof folder);
    }
    BString output(script_folder);
    if (consolidate) {
        output_subfolder.assign_concat(script_name.c_str(), global_data().output_folder_suffix);
        output.append(output_subfolder);
        // Made here because the debug file, the first file opened, goes into it.
        make_output_folder(output);
    }
    descriptor_path.assign_concat(script_folder.c_str(), script_name.c_str(), extension.c_str());
    plot_path.assign_concat(output.c_str(), script_name.c_str(),
                            global_data().plot_extensions[kCurrentPlotExtension].c_str());
    job_log_path.assign_concat(output.c_str(), script_name.c_str(), global_data().job_log_suffix.c_str());
}

// A BATCH child writes into its parent's log and opens none of its own. It also keeps the start
// date set by the constructor, while a job that opens its log starts counting anew from that
// moment.
void PDEThread::open_logfile() {
    TRACE_OWNED("PDEThread::open_logfile", index());
    if (batch_child && parent) {
        job_log_ = parent->job_log_;
        if (job_log_) std::fflush(job_log_);
    } else {
        job_log_ = std::fopen(job_log_path.c_str(), "w");
        if (!job_log_) {
            int error = errno;
            // fatal_error must not return, since the lines below write through job_log_, which is
            // null here.
            if (error == EACCES) fatal_error("Problem folder is not writable.\n Copy your script to a writable folder");
            fatal_error(format_text("Can't Open Log File %s", job_log_path.c_str()).c_str());
        }
        start_date.now(0);
        BString when;
        start_date.text(when);
        const GlobalData& settings = global_data();
        std::fprintf(job_log_, "%s  Time:%s  %s\n", settings.full_title.c_str(), when.c_str(),
                     settings.system_text.c_str());
        std::fputs("Format:\n +   wall | charged | \n", job_log_);
        std::fputs(" +  clock |   CPU   | ...progress data...).\n", job_log_);
        std::fflush(job_log_);
    }
    if (job_log_) context()->job_log = job_log_;
}

void PDEThread::log_elapsed_time(const char* text) {
    if (!job_log_) return;
    // The time columns and the text are separate writes; the lock keeps another thread's line from
    // falling between them.
    Locker hold(log_lock, "log_elapsed_time", current_thread_index(index()));
    BString wall, cpu;
    // A clock that stepped back would give a negative difference, and -1 cast to unsigned is
    // 18446744073709551615; the floor of 0 prevents that.
    GlobalData::format_elapsed(wall, static_cast<uint64_t>(std::max<int64_t>(GlobalData::clock_ms() - job_start, 0)));
    int64_t cpu_ms = std::max<int64_t>(platform::cpu_milliseconds() - job_cpu_start, 0);
    if (report_flags::timing())
        GlobalData::format_ms(cpu, cpu_ms);
    else
        GlobalData::format_elapsed(cpu, static_cast<uint64_t>(cpu_ms));
    std::fprintf(job_log_, " +%s| %s| ", wall.c_str(), cpu.c_str());
    if (text) std::fputs(text, job_log_);
    std::fflush(job_log_);
}

// One message makes one log line: "a\nb" is written as "a b" after the time columns, and null as
// an empty text. Text that must keep its line breaks goes through log_elapsed_time instead.
void PDEThread::log_line(const char* text) {
    std::string line = text ? text : "";
    std::replace(line.begin(), line.end(), '\n', ' ');
    line += '\n';
    log_elapsed_time(line.c_str());
}

void PDEThread::log_time_stamp(const char* label) {
    if (!job_log_) return;
    stamp_date.now(0);
    BString when, duration;
    stamp_date.text(when);
    // A copy, because subtract works in place and stamp_date is to keep the moment itself.
    DateTime elapsed = stamp_date;
    elapsed.subtract(start_date);
    elapsed.duration_text(duration);
    std::fprintf(job_log_, "\n %s Time:%s  Elapsed Time:%s\n", label, when.c_str(), duration.c_str());
    std::fflush(job_log_);
}

// The counts are bytes and the result is KiB. The job's own count is read before the fold adds the
// workers' to it, or they would count twice: 2048 own and 1024 from workers give 3, and a fold
// leaves 3072 in the context.
int64_t PDEThread::memory_kib(bool fold) {
    int64_t workers = pool ? pool->memory_used(fold) : 0;
    int64_t own = context() ? context()->memory.load() : 0;
    if (fold && context()) context()->memory += workers;
    return (own + workers) >> 10;
}

// A name with a folder is tried as given and then below the script's folder. A bare name is tried
// in the output subfolder first, when there is one, so a file found there wins over one beside the
// script. On failure result holds the last path tried.
bool PDEThread::locate_file(const BString& name, BString& result) const {
    BString folder, base, ext;
    split_path(name, folder, base, ext, '/');
    if (!folder.empty()) {
        result = name;
        if (platform::path_is_file(result.c_str())) return true;
        result.assign_concat(script_folder.c_str(), name.c_str());
        return platform::path_is_file(result.c_str());
    }
    if (consolidate) {
        result.assign_concat(script_folder.c_str(), output_subfolder.c_str(), name.c_str());
        if (platform::path_is_file(result.c_str())) return true;
    }
    result.assign_concat(script_folder.c_str(), name.c_str());
    return platform::path_is_file(result.c_str());
}

// Climbs from this job through its parents, so that a descriptor cannot start itself again by way
// of its children: if A runs B, then A is refused inside B.
bool PDEThread::runs_already(const BString& name) const {
    std::string wanted = canonical_path(name.c_str());
    for (const PDEThread* job = this; job; job = job->parent)
        if (canonical_path(job->descriptor_path.c_str()) == wanted) return true;
    return false;
}

void PDEThread::nogui_batch_run(const BString& name) {
    TRACE_OWNED("PDEThread::nogui_batch_run", index());
    if (!is_thread_at(kMainThreadIndex)) {
        // Jobs are created on the main thread, so another thread passes the call there and it
        // enters this method again. Only the address of name travels, so name must live until the
        // task has run.
        task_list().call(kTaskBatchRun, const_cast<BString*>(&name), 0, this, 0, nullptr, "PDEThread::nogui_batch_run",
                         current_thread_index(index()));
        return;
    }
    PDEThread* made = job_window::create_job(name, true);
    if (!made) {
        // No child will ever end and wake this job: it goes on with its next name.
        run_semaphore.post("PDEThread::nogui_batch_run");
        return;
    }
    // The new thread is already running, so parent, delay and state are set before the post lets
    // it go on; open_logfile, for one, reads parent to choose the log.
    made->parent = this;
    made->batch_delay = batch_delay;
    child = made;
    made->job_state = PDENamed;
    made->run_semaphore.post("PDEThread::nogui_batch_run");
}

void PDEThread::set_worker_count(int count) {
    // The limit itself is forced to at least 1, so a setting of 0 still leaves one worker. With a
    // limit of 4, a count of 9 becomes 4 and a count of 0 becomes 1.
    int limit = std::clamp(global_data().thread_limit, 1, GlobalData::kThreadLimit);
    worker_count = std::clamp(count, 1, limit);
}

void PDEThread::start_pool() {
    TRACE_OWNED("PDEThread::start_pool", index());
    // An existing pool is kept and its workers are only bound to the new run context. A changed
    // worker_count therefore takes effect after stop_pool, when the next pool is made.
    if (pool) {
        StartupData data{run_context.get()};
        pool->parallel_service(servicestartup, &data, 0, "servicestartup");
        return;
    }
    set_worker_count(worker_count);
    pool = std::make_unique<ServiceThreadVector>(worker_count, debug_file_, job_log_ ? job_log_ : debug_file_);
    StartupData data{run_context.get()};
    pool->parallel_service(servicestartup, &data, 0, "servicestartup");
}

void PDEThread::stop_pool(const char* label) {
    if (!pool) return;
    // Moved out first, so that pool is already null while the workers release their data. The
    // threads object itself goes at the end of this method, after the shutdown service was called.
    std::unique_ptr<ServiceThreadVector> stopping = std::move(pool);
    stopping->parallel_service(serviceshutdown, nullptr, 0, label);
}

void PDEThread::servicestartup(void* data, int, int, int, int thread_index) {
    const StartupData& startup = *static_cast<const StartupData*>(data);
    ThreadContext* context = find_thread_context(thread_index);
    // Done at each start_pool, for kept workers too, so a worker's count begins again with each
    // run.
    context->memory = 0;
    // A new worker builds its evaluator pool; every worker binds it, and with it the
    // run's tree names, to the new run context.
    EvaluatorPool::of_context(context).bind(startup.run);
}

void PDEThread::serviceshutdown(void*, int, int, int, int thread_index) {
    ThreadContext* context = find_thread_context(thread_index);
    // The tree names were bound together with the evaluator pool, so they are dropped before that
    // pool is released.
    set_thread_tree_names(nullptr);
    EvaluatorPool::release(context);
    context->release_work_matrices();
    context->release_second_pool();
}
