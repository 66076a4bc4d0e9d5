/*
 * Writes stamped lines from all threads to one shared stream. The four logging functions differ
 * only in whether the thread index is looked up or given and whether the line may be flushed; each
 * ends in write_line, which holds the mutex for the whole line. Opening and closing files is left
 * to the caller, since set_log_file only swaps the pointer.
 */
#include "baselib/runtime/process_log.h"

#include <atomic>
#include <cstdarg>
#include <wx/thread.h>

#include "baselib/runtime/run_clock.h"
#include "baselib/runtime/thread_table.h"

namespace {

struct LogState {
    // Atomic so that log_stream can read it without taking the mutex.
    std::atomic<FILE*> stream{stdout};
    std::atomic<bool> flush{false};
    std::atomic<FILE*> default_error{stdout};
    wxMutex mutex;   // a plain toolkit mutex: nothing under it logs again
};

// Built on first use, so code that logs during static initialization finds it ready.
LogState& state() {
    static LogState log;
    return log;
}

void write_line(FILE* stream, int index, bool may_flush, const char* format, va_list args) {
    LogState& log = state();
    // Covers the stamp and the text together; they are two writes, and another thread's line could
    // otherwise fall between them.
    wxMutexLocker hold(log.mutex);
    // The clock is read under the lock, so the stamps follow the order of the lines.
    std::string elapsed = format_ms(clock_ms() - log_origin());
    std::fprintf(stream, "[T %d] %s ", index, elapsed.c_str());
    std::vfprintf(stream, format, args);
    if (may_flush && log.flush.load()) std::fflush(stream);
}

}  // namespace

int log_message(const char* format, ...) {
    FILE* stream = log_stream();
    // Without a stream the thread lookup is skipped as well, hence the 0.
    if (!stream) return 0;
    int index = find_thread_context(-1)->index;
    va_list args;
    va_start(args, format);
    write_line(stream, index, true, format, args);
    va_end(args);
    return index;
}

int log_message_noflush(const char* format, ...) {
    FILE* stream = log_stream();
    if (!stream) return 0;
    int index = find_thread_context(-1)->index;
    va_list args;
    va_start(args, format);
    write_line(stream, index, false, format, args);
    va_end(args);
    return index;
}

void log_message_thread(int index, const char* format, ...) {
    FILE* stream = log_stream();
    if (!stream) return;
    va_list args;
    va_start(args, format);
    write_line(stream, index, true, format, args);
    va_end(args);
}

void log_message_thread_noflush(int index, const char* format, ...) {
    FILE* stream = log_stream();
    if (!stream) return;
    va_list args;
    va_start(args, format);
    write_line(stream, index, false, format, args);
    va_end(args);
}

void set_log_file(FILE* file, bool flush) {
    LogState& log = state();
    wxMutexLocker hold(log.mutex);
    log.stream.store(file);
    log.flush.store(flush);
}

FILE* log_stream() { return state().stream.load(); }

// Never gives null, so the result can go straight to set_log_file, and later to close_log_file,
// which leaves stdout open.
FILE* open_log_file(const char* path) {
    FILE* file = path ? std::fopen(path, "w") : nullptr;
    return file ? file : stdout;
}

void close_log_file(FILE* file) {
    if (!file) return;
    std::fflush(file);
    if (file != stdout && file != stderr) std::fclose(file);
}

FILE* default_error_file() { return state().default_error.load(); }
void set_default_error_file(FILE* file) { state().default_error.store(file); }
