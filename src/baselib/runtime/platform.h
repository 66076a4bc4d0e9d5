// Operating-system services: fatal-signal handlers that turn a crash into a jump to the
// thread's recovery point, directories and file status, the console key poll of the
// batch program, process limits, CPU time, peak memory and the system description
// written into logs. Callers use both spellings, platform:: and Platform::.
//
//     int signal = platform::run_with_recovery([&] { risky_work(); });
//     if (signal) throw platform::signal_error("PDEThread::state_machine");
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "baselib/runtime/rt_exception.h"

struct rusage;

namespace platform {

// ---- Fatal signals and recovery points ----

// Installs the handlers of SIGSEGV, SIGXCPU, SIGXFSZ, SIGBUS, SIGFPE, SIGABRT, SIGILL,
// SIGSTKFLT and SIGSYS (process-wide), and gives the calling thread an alternate signal
// stack so that a stack overflow is reported too. Every thread calls it when it starts.
void set_signals();
// The common end of every handler. With a recovery point armed on the calling thread:
// writes " %s SIGNAL %d Thread %d\n" into its trace stack's message and jumps there with
// the signal number. With none: restores the signal's default action and raises it again.
void _rpt_error_(int signal, const char* text);
// The text of the signal-name table; "Unknown Signal" for numbers it lacks.
const char* signal_name(int signal);
// Test aid: with probability p out of 256 raises signal 11 (odd draw) or 8 (even draw)
// on the calling thread, after logging "RaiseException %d\n".
void test_exception(int p);
// The desktop program's GLib log handler: logs the message with every thread's chain and
// writes it to every thread's error file and job log. Its arguments are GLib's.
void glogfunc(const char* domain, int level, const char* message, void* user_data);
// Set by the desktop program to hand glogfunc to GLib; set_signals calls it when set.
extern void (*install_toolkit_log_handler)();

// Runs body(data) under a new recovery point of the calling thread. Returns 0 when the
// body returned, or the number of the fatal signal that cut it short: the trace stack is
// then back at the depth it had here, its message holds the signal's report and its
// text the traceback at the fault. The thread's previous recovery point is back in place
// on every exit, an exception included. The frames a jump skips run no destructors, so
// the body should hold no locks around code that may fault. The hint is the caller's
// thread-table index when it knows it (-1 otherwise).
int run_with_recovery(void (*body)(void*), void* data, int hint = -1);
template <class Body>
int run_with_recovery(Body&& body, int hint = -1) {
    using Callable = std::remove_reference_t<Body>;
    return run_with_recovery([](void* callable) { (*static_cast<Callable*>(callable))(); },
                             const_cast<void*>(static_cast<const void*>(&body)), hint);
}
// After run_with_recovery returned a signal: reports "Error in %s: %s\n" through
// report_error_in and returns the error to raise (stop_exec, the signal's report as
// message, the traceback at the fault as origin).
RTException signal_error(const char* where);

// ---- Errors of system calls ----

// The calling thread's errno.
int last_errno();
// The system's text for the current errno.
const char* system_error_text();
// The system's text for a given error number.
const char* system_error_text(int error_number);

// ---- Directories and files ----
// Buffers are the caller's; a text that does not fit raises a Length Error (needed
// bytes : buffer size). Every directory text ends with "/" when it is not empty.

// The working directory with "/" appended; returns the buffer.
char* current_directory(char* buffer, size_t size);
size_t current_directory_length(char* buffer, size_t size);
// The folder of the running program, up to and including its last "/". Exits with
// status 1 when "/proc/self/exe" cannot be read or does not fit.
bool executable_directory(char* buffer, size_t size);
// HOME with "/" appended, or the empty text when HOME is not set or empty.
char* home_directory(char* buffer, size_t size);
size_t home_directory_length(char* buffer, size_t size);
// HOME's directory followed by the folder name and "/"; creates the folder with mode
// 0755 unless it exists. Raises when HOME is not set or the folder cannot be made.
char* make_home_folder(char* buffer, size_t size, const char* folder);
// The same without raising, for a caller that can run without the folder: path gets
// HOME's directory, the folder name and "/" (empty when HOME is not set). Returns 0 when
// the folder is there and may be written into, else the system error number that stops
// it: ENOENT when HOME is not set, ENOTDIR when a file of that name is in the way.
int make_writable_home_folder(std::string& path, const char* folder);
// chdir's result.
int change_directory(const char* path);
// False when the path cannot be examined; else the owner-write bit, the directory bit
// and the size in bytes.
bool file_status(const char* path, bool& writable, bool& directory, int64_t& size);
// True when the path exists and is not a directory.
bool path_is_file(const char* path);
// True when the path names a regular file (through links): not a device or a pipe.
bool path_is_regular_file(const char* path);

// ---- Console (batch program) ----

// True when a key is waiting on standard input; the key is pushed back onto stdin.
// Never waits: the terminal leaves canonical mode and stdin blocking mode only for the
// one read.
bool poll_console_key();

// ---- Limits, time and memory ----

// Raises the soft stack limit to bytes when it is lower; logs "Stack size was %d\n".
void set_stack_limit(int64_t bytes);
// Lowers the soft CPU-time limit to seconds (the hard limit stays, so the limit can be
// raised again); 0 when set, else the error number.
int set_cpu_limit(int64_t seconds);
// User plus system CPU time of the process in milliseconds.
int64_t cpu_milliseconds();
int64_t cpu_milliseconds_since(int64_t start);
int64_t cpu_milliseconds_of(const struct rusage& usage);
// Peak resident set of the process in megabytes (rounded down).
int64_t peak_memory_mb();
int64_t peak_memory_mb_of(int64_t peak_kilobytes);
// "%s(%s)  %s  %s  %s" of system name, node, release, version and machine, or
// "OS Version is unknown"; one static buffer shared by all callers.
const char* os_version_text();

}  // namespace platform

namespace Platform = platform;
