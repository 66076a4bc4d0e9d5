/*
 * Turns fatal signals into an ordinary return value and wraps the system calls for folders, the
 * console, limits and usage figures. set_signals installs one handler for the process and an
 * alternate stack for the calling thread; run_with_recovery arms a jump target in the thread's
 * ThreadContext. A later fault goes from handle_fatal_signal through _rpt_error_, which stores the
 * report in the thread's TraceStack and jumps back. signal_error must follow on the same thread
 * while that report and traceback are still in place.
 */
#include "baselib/runtime/platform.h"

#include <algorithm>
#include <cerrno>
#include <cfenv>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <termios.h>
#include <unistd.h>

#include "baselib/runtime/process_log.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"

namespace platform {

// Has to be assigned before set_signals runs, which reads it on each call; while it is null that
// step is skipped.
void (*install_toolkit_log_handler)() = nullptr;

namespace {

// ---- Signals ----

struct SignalName {
    int signal;
    const char* text;
};

// The texts of signal_name; the odd blanks of 25 and 27 are the system's own.
constexpr SignalName kSignalNames[] = {
    {2, "Interrupt from keyboard"},
    {3, "Quit from keyboard"},
    {4, "Illegal Instruction"},
    {5, "Trace/breakpoint trap"},
    {6, "Abort Error"},
    {7, "Memory Protection Fault"},
    {8, "Floating-Point Error"},
    {9, "Kill signal"},
    {10, "User-defined signal 1"},
    {11, "Memory Protection Fault"},
    {12, "User-defined signal 2"},
    {13, "Broken pipe: write to pipe with no readers; see pipe(7)"},
    {14, "Timer signal from alarm(2)"},
    {15, "Termination signal"},
    {17, "Child stopped or terminated"},
    {18, "Continue if stopped"},
    {19, "Stop process"},
    {20, "Stop typed at terminal"},
    {21, "Terminal input for background process"},
    {22, "Terminal output for background process"},
    {23, "Urgent condition on socket (4.2BSD)"},
    {24, "CPU time limit exceeded (4.2BSD); see setrlimit(2)"},
    {25, " File size limit exceeded (4.2BSD); see setrlimit(2)"},
    {26, "Virtual alarm clock (4.2BSD)"},
    {27, "Profiling timer expired "},
    {30, "Power failure (System V)"},
};

// The signals that jump to the recovery point.
constexpr int kFatalSignals[] = {SIGSEGV, SIGXCPU, SIGXFSZ, SIGBUS, SIGFPE, SIGABRT, SIGILL, SIGSTKFLT, SIGSYS};

// Room for the handler itself (it formats one line) on the alternate stack.
constexpr size_t kAlternateStackBytes = 64 * 1024;

// The calling thread's alternate signal stack. A stack that some other library gave
// the thread and that is large enough is kept; otherwise one of ours replaces it until
// the thread ends, when the previous one is put back for its owner to free.
class AlternateStack {
public:
    // sigaltstack acts on the calling thread alone, so this must run on the thread to be covered.
    // After a failure installed_ stays false and the next call tries again.
    void install() {
        if (installed_) return;
        stack_t current{};
        // A null first argument only queries. When the present stack is kept, memory_ stays null,
        // which tells the destructor that there is nothing to undo.
        if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) &&
            current.ss_size >= kAlternateStackBytes) {
            installed_ = true;
            return;
        }
        // sysconf gives -1 when it has no value, counted as 0 here. A minimum of 2048 asks for
        // 8192, so 65536 wins; a minimum of 20000 asks for 80000, which wins.
        long minimum = sysconf(_SC_MINSIGSTKSZ);
        size_t size = std::max(kAlternateStackBytes, static_cast<size_t>(minimum > 0 ? minimum : 0) * 4);
        memory_.reset(new char[size]);
        stack_t mine{};
        mine.ss_sp = memory_.get();
        mine.ss_size = size;
        if (sigaltstack(&mine, &previous_) != 0) {
            memory_.reset();
            return;
        }
        // Keeps just the bit that says whether there was a stack at all; the other reported bits
        // are status, not a setting to restore.
        previous_.ss_flags &= SS_DISABLE;
        installed_ = true;
    }
    // The kernel must stop using memory_ before it is freed. Members are destroyed after this body
    // has run, which gives that order.
    ~AlternateStack() {
        if (memory_) sigaltstack(&previous_, nullptr);
    }

private:
    // True for a kept stack as well as for one of ours; memory_ tells the two apart.
    bool installed_ = false;
    std::unique_ptr<char[]> memory_;
    stack_t previous_{};
};

thread_local AlternateStack alternate_stack;

// With a recovery point armed, _rpt_error_ leaves by a jump, so code placed after one of these
// calls would not run.
void handle_fatal_signal(int signal) {
    switch (signal) {
        case SIGFPE:
            std::feclearexcept(FE_ALL_EXCEPT);
            _rpt_error_(signal, "Floating Point Error");
            return;
        case SIGABRT: {
            sigset_t abort_only;
            sigemptyset(&abort_only);
            sigaddset(&abort_only, SIGABRT);
            // SIGABRT stays blocked until run_with_recovery or die_of unblocks it by number, so
            // another one sent meanwhile has to wait.
            pthread_sigmask(SIG_BLOCK, &abort_only, nullptr);
            _rpt_error_(signal, "Abort");
            return;
        }
        // Share a fixed text because the name table has no row for SIGSTKFLT or SIGSYS on the
        // usual Linux numbering.
        case SIGILL:
        case SIGSTKFLT:
        case SIGSYS:
            _rpt_error_(signal, "Illegal Instruction");
            return;
        // SIGSEGV, SIGBUS, SIGXCPU and SIGXFSZ arrive here and take their text from the table: 11
        // reports "Memory Protection Fault".
        default:
            _rpt_error_(signal, signal_name(signal));
    }
}

// No recovery point: the signal takes its default course (a core dump for most), with
// a line on standard error written by async-signal-safe calls only.
void die_of(int signal, const char* text, int thread) {
    char line[200];
    int length = std::snprintf(line, sizeof line, " %s SIGNAL %d Thread %d\n", text, signal, thread);
    if (length > 0) {
        // snprintf returns the length the full text needs, which may exceed the buffer; the
        // minimum stops at the 199 characters that can be stored.
        ssize_t ignored = write(STDERR_FILENO, line, std::min(static_cast<size_t>(length), sizeof line - 1));
        (void)ignored;
    }
    // The default action must be back before the raise, or the raise would enter
    // handle_fatal_signal again.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    // A signal is blocked while its own handler runs; without this the raise would only leave it
    // pending.
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
}

// The caller's recovery point, saved while a nested one is armed.
struct SavedPoint {
    sigjmp_buf jump;
    // The outer point's state, not simply false: when a nested point ends, faults go to the
    // enclosing one again if there was one.
    std::sig_atomic_t armed;
    int depth;
};

// Disarms first and arms last, so a signal that arrives during the copy never jumps through a
// half-written buffer.
void put_back(ThreadContext* context, const SavedPoint& saved) {
    context->jump_armed = false;
    std::memcpy(context->jump, saved.jump, sizeof saved.jump);
    context->jump_depth = saved.depth;
    context->jump_armed = saved.armed;
}

// ---- Directories ----

// Copies a text and its terminator into a caller's buffer, or raises a Length Error.
char* copy_out(const std::string& text, char* buffer, size_t size, const char* where) {
    // The terminator counts: a text of 5 characters fits a size of 6, while a size of 5 raises
    // "Length Error 6:5". length_error leaves by exception, so the copy below runs only when the
    // text fits.
    if (!buffer || text.size() + 1 > size)
        length_error(static_cast<long>(text.size() + 1), static_cast<long>(size), where);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return buffer;
}

// Empty stays empty rather than becoming "/", so a missing HOME is not taken for the root folder.
// "/home/u" becomes "/home/u/".
void end_with_slash(std::string& text) {
    if (!text.empty() && text.back() != '/') text += '/';
}

std::string home_text() {
    const char* home = std::getenv("HOME");
    std::string text = home ? home : "";
    end_with_slash(text);
    return text;
}

// Makes the folder with mode 0755 unless a folder of that name is there: 0, the system
// error number of mkdir, or ENOTDIR when a file of that name is in the way.
int create_folder(const std::string& path) {
    // Tries to create before looking, so when two processes race for the same folder the later one
    // gets EEXIST, finds the folder and succeeds too. Parents are not made: a missing one gives
    // ENOENT.
    if (mkdir(path.c_str(), 0755) == 0) return 0;
    if (errno != EEXIST) return errno;
    struct stat status {};
    // stat follows links, so a link to a folder counts as the folder; a dangling link ends here
    // with ENOENT.
    if (stat(path.c_str(), &status) != 0) return errno;
    return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
}

}  // namespace

void set_signals() {
    // Comes before the handlers because SA_ONSTACK has an effect only on a thread that has an
    // alternate stack.
    alternate_stack.install();
    struct sigaction action {};
    action.sa_handler = handle_fatal_signal;
    // With an empty mask only the signal being handled is blocked during the handler, which is why
    // run_with_recovery has just one signal to unblock.
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK;   // a stack overflow leaves no room on the thread's own stack
    for (int signal : kFatalSignals) sigaction(signal, &action, nullptr);
    if (install_toolkit_log_handler) install_toolkit_log_handler();
}

void _rpt_error_(int signal, const char* text) {
    ThreadContext* context = thread_context(-1, "Platform::_rpt_error_");
    // Without a trace stack there is nowhere to leave the report, so that case is treated like a
    // missing recovery point even when one is armed.
    if (!context->jump_armed || !context->trace) {
        die_of(signal, text, context->index);
        return;
    }
    std::snprintf(context->trace->message(), TraceStack::kMessageSize, " %s SIGNAL %d Thread %d\n", text, signal,
                  context->index);
    context->jump_armed = false;   // a fault while recovering must not loop back here
    // The number becomes the second return value of sigsetjmp and is never 0, so it cannot be
    // confused with the first pass. The target frame is still live, because run_with_recovery puts
    // the previous point back before it leaves.
    siglongjmp(context->jump, signal);
}

const char* signal_name(int signal) {
    // Matched by number, not by position, since the table has gaps: 1, 16, 28 and 29 have no row.
    for (const SignalName& row : kSignalNames)
        if (row.signal == signal) return row.text;
    return "Unknown Signal";
}

void test_exception(int p) {
    int r = std::rand();
    // Compares the low byte of the draw, 0 to 255: p = 64 lets 0 to 63 through, 0 never fires and
    // 256 always does. Bit 0 of the same draw then picks the signal, so 0x21 raises SIGSEGV and
    // 0x20 SIGFPE.
    if ((r & 0xff) >= p) return;
    int index = log_message("RaiseException %d\n", r);
    std::printf("RaiseException %d thread %d\n", r, index);
    std::raise((r & 1) ? SIGSEGV : SIGFPE);
}

void glogfunc(const char* domain, int level, const char* message, void* user_data) {
    ThreadContext* self = find_thread_context(-1);
    const char* text = message ? message : "(null)";
    log_message_thread(self->index, "Bconsole=%p  Stdout=%p\n", static_cast<void*>(log_stream()),
                       static_cast<void*>(stdout));
    log_message_thread(self->index, "GLib error %s\n", text);
    FILE* log = log_stream();
    if (self->trace) self->trace->dump(log);
    // Walks the slots of all threads, not just the caller's; a slot may be empty. The lines
    // written to the files carry the reporting thread's index, so a job's file shows which thread
    // the message came from.
    for (int slot = 0; slot < slots_in_use(); ++slot) {
        ThreadContext* context = thread_context_at(slot);
        if (!context) continue;
        if (log) {
            std::fprintf(log, "Thread %d TLS @%p (%d) tb=%p\n", slot, static_cast<void*>(context), context->index,
                         static_cast<void*>(context->trace));
            if (context->trace) context->trace->print_chain(log, 5);
        }
        if (context->error_file) std::fprintf(context->error_file, "GLib error %s Thread %d\n", text, self->index);
        // Both pointers may name the same stream; the comparison keeps the message from appearing
        // there twice.
        if (context->job_log && context->job_log != context->error_file)
            std::fprintf(context->job_log, "GLib error %s Thread %d\n", text, self->index);
    }
}

int run_with_recovery(void (*body)(void*), void* data, int hint) {
    ThreadContext* context = find_thread_context(hint);
    TraceStack* stack = context->trace;
    // Only plain records live in this frame: a jump back here skips no destructor of it.
    SavedPoint saved;
    // sigjmp_buf is an array type and cannot be assigned.
    std::memcpy(saved.jump, context->jump, sizeof saved.jump);
    saved.armed = context->jump_armed;
    saved.depth = context->jump_depth;
    // Taken before the body runs: the level to which the trace stack returns after a jump.
    int depth = stack ? stack->depth() : 0;
    // The mask is not saved: saving it costs a system call on every entry, and the
    // evaluator enters a point for every expression. The one signal a handler blocks
    // is unblocked again on the way back instead.
    int signal = sigsetjmp(context->jump, 0);
    // The first pass gets 0; a jump returns here a second time with the signal number. context,
    // stack and saved are still valid then because they are not changed after sigsetjmp. A local
    // that is modified in between and read after the jump would have to be volatile.
    if (signal == 0) {
        // Stored before arming, so a signal that finds the point armed also finds its depth.
        context->jump_depth = depth;
        context->jump_armed = true;
        try {
            body(data);
        } catch (...) {
            // An exception does not pass through the jump, so the outer point is restored here;
            // otherwise the context would go on pointing into a frame that is gone.
            put_back(context, saved);
            throw;
        }
        put_back(context, saved);
        return 0;
    }
    sigset_t handled;
    sigemptyset(&handled);
    sigaddset(&handled, signal);
    // The handler was left by a jump without the kernel's return step, so its signal is still
    // blocked. Without this, a second fault of the same kind could not reach the handler.
    pthread_sigmask(SIG_UNBLOCK, &handled, nullptr);
    // Back from a handler: the traced operations the jump skipped never left the stack.
    if (stack) {
        // The traceback must be taken while the skipped entries are still on the stack;
        // restore_top then drops them. Its argument is capacity less depth: capacity 1000 and
        // depth 12 give 988.
        stack->traceback_text();
        stack->restore_top(stack->capacity() - context->jump_depth);
    }
    put_back(context, saved);
    return signal;
}

RTException signal_error(const char* where) {
    TraceStack* stack = find_thread_context(-1)->trace;
    report_error_in(stack, where);
    // Built from the stored texts because the ordinary constructor would take a new traceback
    // here, after the stack has been cut back, and lose the place of the fault.
    return RTException::RTException_from(stack ? stack->message() : "", stack ? stack->text() : "", stop_exec);
}

int last_errno() { return errno; }

const char* system_error_text() { return system_error_text(errno); }

const char* system_error_text(int error_number) {
    // One buffer per thread: a returned text may be overwritten by the same thread's next call,
    // but not by another thread's.
    thread_local char buffer[256];
    // GNU strerror_r may return a static text instead of filling the buffer.
    return strerror_r(error_number, buffer, sizeof buffer);
}

char* current_directory(char* buffer, size_t size) {
    // With a null buffer and size 0 glibc allocates as much as the path needs, and the caller must
    // release it with free.
    std::unique_ptr<char, decltype(&std::free)> path(getcwd(nullptr, 0), &std::free);
    // The exception takes its error number from errno, so no call that may change errno belongs
    // between getcwd and this throw.
    if (!path) throw RTException("Cannot read the working directory", sys_err);
    std::string text = path.get();
    end_with_slash(text);
    return copy_out(text, buffer, size, "current_directory");
}

size_t current_directory_length(char* buffer, size_t size) { return std::strlen(current_directory(buffer, size)); }

bool executable_directory(char* buffer, size_t size) {
    ssize_t length = size > 0 ? readlink("/proc/self/exe", buffer, size) : -1;
    if (length < 0) {
        std::fputs("Error resolving symlink /proc/self/exe.\n", stderr);
        std::exit(1);
    }
    // readlink adds no terminator and cuts silently, so a length equal to size may be a cut path
    // and leaves no room for the zero. With size 16, a path of 15 characters passes and one of 16
    // exits.
    if (static_cast<size_t>(length) >= size) {
        std::fputs("Path too long. Truncated.\n", stderr);
        std::exit(1);
    }
    buffer[length] = '\0';
    char* slash = std::strrchr(buffer, '/');
    // Cuts behind the last slash: "/opt/app/bin/tool" becomes "/opt/app/bin/".
    if (slash) slash[1] = '\0';
    return true;
}

char* home_directory(char* buffer, size_t size) { return copy_out(home_text(), buffer, size, "home_directory"); }

size_t home_directory_length(char* buffer, size_t size) { return std::strlen(home_directory(buffer, size)); }

char* make_home_folder(char* buffer, size_t size, const char* folder) {
    std::string name = folder ? folder : "";
    std::string home = home_text();
    // Without HOME the folder would land in whatever the working directory is.
    if (home.empty()) rt_uncle(format_text("Cannot make the user folder %s: HOME is not set", name.c_str()).c_str());
    std::string path = home + name;
    // Done before the folder is made, so a buffer that is too small raises without leaving a new
    // folder behind.
    copy_out(path + "/", buffer, size, "make_home_folder");
    int error = create_folder(path);
    if (error == ENOTDIR)
        rt_uncle(format_text("Cannot make the user folder %s: a file of that name is in the way", path.c_str()).c_str());
    if (error != 0) {
        // The sys_err constructor reads errno, while create_folder hands its result back as a
        // value; ENOTDIR, handled above, never was in errno.
        errno = error;
        throw RTException(format_text("Cannot make the user folder %s", path.c_str()).c_str(), sys_err);
    }
    return buffer;
}

int make_writable_home_folder(std::string& path, const char* folder) {
    std::string home = home_text();
    path.clear();
    if (home.empty()) return ENOENT;
    path = home + (folder ? folder : "");
    int error = create_folder(path);
    // Creating a file in a folder takes both write and search permission, so both are asked for.
    if (error == 0 && access(path.c_str(), W_OK | X_OK) != 0) error = errno;
    // Added on failure too, so the caller can name the folder in its message.
    path += "/";
    return error;
}

int change_directory(const char* path) { return chdir(path); }

bool file_status(const char* path, bool& writable, bool& directory, int64_t& size) {
    struct stat status {};
    // On false the three outputs keep the values the caller gave them.
    if (!path || stat(path, &status) != 0) return false;
    writable = (status.st_mode & S_IWUSR) != 0;
    directory = S_ISDIR(status.st_mode);
    size = static_cast<int64_t>(status.st_size);
    return true;
}

bool path_is_file(const char* path) {
    struct stat status {};
    return path && stat(path, &status) == 0 && !S_ISDIR(status.st_mode);
}

bool path_is_regular_file(const char* path) {
    struct stat status {};
    return path && stat(path, &status) == 0 && S_ISREG(status.st_mode);
}

bool poll_console_key() {
    const int input = STDIN_FILENO;
    termios saved{};
    // Fails when input is a pipe or a file; the terminal steps are then skipped and only the
    // non-blocking read is left.
    bool terminal = tcgetattr(input, &saved) == 0;
    if (terminal) {
        termios raw = saved;
        // Without ICANON a key arrives before Enter is pressed; without ECHO the poll does not
        // show it.
        raw.c_lflag &= ~(ICANON | ECHO);
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        tcsetattr(input, TCSANOW, &raw);
    }
    int flags = fcntl(input, F_GETFL, 0);
    // Covers pipes, to which VMIN and VTIME do not apply. The flag belongs to the open file, which
    // other processes may share, so the old flags go back right after the read.
    if (flags != -1) fcntl(input, F_SETFL, flags | O_NONBLOCK);
    unsigned char key = 0;
    ssize_t got = read(input, &key, 1);
    if (terminal) tcsetattr(input, TCSANOW, &saved);
    if (flags != -1) fcntl(input, F_SETFL, flags);
    // 0 (no key or end of input) and -1 (nothing to read yet, or an error) both count as no key.
    if (got != 1) return false;
    // read bypasses stdio, so the byte is handed back for the next getc on stdin. Only one
    // pushed-back character is guaranteed: consume the key before polling again.
    std::ungetc(key, stdin);
    return true;
}

void set_stack_limit(int64_t bytes) {
    rlimit limit{};
    if (getrlimit(RLIMIT_STACK, &limit) != 0) return;
    log_message("Stack size was %ld\n", static_cast<long>(limit.rlim_cur));
    // Only ever raises: with 8 MB in force, a request for 64 MB goes on and one for 1 MB returns
    // here.
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= static_cast<rlim_t>(bytes)) return;
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    int result = setrlimit(RLIMIT_STACK, &limit);
    if (result != 0) log_message("setrlimit returned result = %d\n", result);
}

int set_cpu_limit(int64_t seconds) {
    rlimit limit{};
    if (getrlimit(RLIMIT_CPU, &limit) != 0) return errno;
    log_message("CPU limit was %ld %ld\n", static_cast<long>(limit.rlim_cur), static_cast<long>(limit.rlim_max));
    // Only the soft limit: an unprivileged process can never raise a lowered hard limit.
    limit.rlim_cur = static_cast<rlim_t>(seconds);
    // Once the limit is reached the system sends SIGXCPU, which is among kFatalSignals and so ends
    // at the running thread's recovery point.
    int result = setrlimit(RLIMIT_CPU, &limit);
    if (result != 0) {
        // Copied before logging, whose own calls may change errno.
        int error_number = errno;
        log_message("setrlimit returned result = %d\n", result);
        return error_number;
    }
    return 0;
}

int64_t cpu_milliseconds_of(const struct rusage& usage) {
    // Microseconds are added before the division so the two parts do not each lose a fraction: 600
    // and 600 give 1 ms, not 0. User 1.7 s and system 0.5 s give 1000 + 1200 = 2200.
    return (static_cast<int64_t>(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000 +
           (static_cast<int64_t>(usage.ru_utime.tv_usec) + usage.ru_stime.tv_usec) / 1000;
}

int64_t cpu_milliseconds() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return cpu_milliseconds_of(usage);
}

int64_t cpu_milliseconds_since(int64_t start) { return cpu_milliseconds() - start; }

// Linux reports ru_maxrss in kilobytes; 2047 gives 1.
int64_t peak_memory_mb_of(int64_t peak_kilobytes) { return peak_kilobytes / 1024; }

int64_t peak_memory_mb() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return peak_memory_mb_of(usage.ru_maxrss);
}

const char* os_version_text() {
    // Room for five fields of the size of sysname; the extra 16 bytes hold the 8 fixed characters
    // of the format and the terminator.
    static char text[5 * sizeof(utsname{}.sysname) + 16];
    utsname name{};
    if (uname(&name) != 0) {
        std::snprintf(text, sizeof text, "OS Version is unknown");
        return text;
    }
    std::snprintf(text, sizeof text, "%s(%s)  %s  %s  %s", name.sysname, name.nodename, name.release, name.version,
                  name.machine);
    return text;
}

}  // namespace platform
