/*
 * Builds the runtime's exceptions and raises them. The constructor captures errno, the message and
 * the calling thread's traceback at the point of the error, while the two factories fill an empty
 * exception from given texts or from a category. rt_trap and rt_uncle write to the log and the
 * thread's error file and then throw stop_exec; index_error and length_error format a text and go
 * through rt_trap. A catcher uses report to write out what it caught.
 */
#include "baselib/runtime/rt_exception.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "baselib/runtime/platform.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"

namespace {

constexpr const char* kNoTraceback = "*NO TRACEBACK DATA*";

// The chain of the top n entries of the calling thread's stack, straight to the log.
void print_log_chain(ThreadContext* context, int n) {
    FILE* log = log_stream();
    if (log && context->trace) context->trace->print_chain(log, n);
}

const char* traceback_of(ThreadContext* context) {
    return context->trace ? context->trace->traceback_text() : kNoTraceback;
}

}  // namespace

std::string format_text(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    // The measuring pass uses up args, so the writing pass needs its own copy.
    va_copy(again, args);
    // With no buffer vsnprintf only counts: "%d" with 42 gives 2. A negative result, a format
    // error, yields an empty text.
    int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(length > 0 ? length : 0, '\0');
    // The extra byte is the terminator, which lands on the string's own closing zero.
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

// The text is shared and constant, so copying an exception copies no characters. Null becomes an
// empty text.
std::shared_ptr<const std::string> RTException::copy_text(const char* text) {
    return std::make_shared<const std::string>(text ? text : "");
}

RTException::RTException(const char* message, int category) : category_(category) {
    // Must stay first: the thread lookup and the log writes below may change errno.
    int error_number = errno;
    ThreadContext* context = find_thread_context(-1);
    FILE* log = log_stream();
    if (category == sys_err) {
        saved_errno_ = error_number;
        if (log) std::fprintf(log, "Construct RTException sys_err %d Thread %d\n", saved_errno_, context->index);
        print_log_chain(context, 5);
        message_ = copy_text(format_text("%s\n%s", message ? message : "",
                                         platform::system_error_text(saved_errno_)).c_str());
    } else {
        if (log)
            std::fprintf(log, "Construct RTException (Cat %d) Thread %d msg=%p %s\n", category, context->index,
                         static_cast<const void*>(message), message ? message : "");
        print_log_chain(context, 5);
        message_ = copy_text(message);
    }
    // Taken now because the traced operations leave the stack as the throw unwinds.
    traceback_ = copy_text(traceback_of(context));
    if (log) std::fprintf(log, "  Trace %s\n", traceback_->c_str());
}

// For an error whose place is already past, such as a caught signal: the origin comes from the
// caller and the present trace stack is not consulted.
RTException RTException::RTException_from(const char* message, const char* origin, int category) {
    RTException e;
    e.category_ = category;
    e.message_ = copy_text(message);
    e.traceback_ = copy_text(origin);
    if (FILE* log = log_stream())
        std::fprintf(log, "Construct RTException (%d)%s\nFrom %s\n", category, e.message_->c_str(),
                     e.traceback_->c_str());
    return e;
}

RTException RTException::RTException_category(int category) {
    int error_number = errno;
    ThreadContext* context = find_thread_context(-1);
    if (FILE* log = log_stream()) std::fprintf(log, "Construct RTException (Cat %d) Thread %d\n", category, context->index);
    print_log_chain(context, 5);
    RTException e;
    e.category_ = category;
    // Only sys_err gets a message and a traceback here; for other categories the number alone
    // carries the meaning.
    if (category == sys_err) {
        e.saved_errno_ = error_number;
        e.message_ = copy_text(platform::system_error_text(error_number));
        e.traceback_ = copy_text(traceback_of(context));
    }
    return e;
}

void RTException::clear() {
    category_ = 0;
    saved_errno_ = 0;
    // Drops this object's share only; copies of the exception keep their texts.
    message_.reset();
    traceback_.reset();
    place_.reset();
}

void RTException::report(FILE* file, const char* who) const {
    const char* name = rt_category_report_name(category_);
    // The addresses are printed merely to tell whether a text is present; the texts themselves
    // follow in the file.
    const void* message_address = message_ ? message_->c_str() : nullptr;
    const void* traceback_address = traceback_ ? traceback_->c_str() : nullptr;
    log_message("%s Catches RTException %s(%d,%p,%p)\n", who, name, category_, message_address, traceback_address);
    if (!file) return;
    std::fprintf(file, "%s Catches RTException %s(%d,%p,%p)\n", who, name, category_, message_address,
                 traceback_address);
    if (message_) std::fprintf(file, "errmsg: %s\n", message_->c_str());
    if (traceback_) std::fprintf(file, "Traceback:\n%s\n", traceback_->c_str());
}

// Compares the characters, not the pointer, since message_ holds a copy of the text.
bool is_out_of_memory(const RTException& e) { return e.message() && std::strcmp(e.message(), kOutOfMemory) == 0; }

int rt_category_index(int code) {
    // The row with code 0 ends the search, so an unknown code yields that row's index. The table
    // must keep such a row at its end.
    int row = 0;
    while (kCategoryTable[row].code != 0 && kCategoryTable[row].code != code) ++row;
    return row;
}

const char* rt_category_report_name(int code) {
    if (code == stop_exec) return "";
    if (code < 0 || code > 255) return "no_more";
    return kCategoryTable[rt_category_index(code)].name;
}

void rt_trap(const char* text) {
    if (!text) text = "";
    if (FILE* log = log_stream()) {
        std::fprintf(log, "TRAP: %s\n", text);
        // Flushed at once so that the line survives if the process dies soon after.
        std::fflush(log);
    }
    ThreadContext* context = find_thread_context(-1);
    if (FILE* err = context->error_file) {
        std::fputs("TRAP: ", err);
        std::fputs(text, err);
        std::fputc('\n', err);
        if (context->trace) context->trace->print_chain(err, 10);
    }
    // Leaves by exception in every case, so callers need no return after the call.
    throw RTException(text, stop_exec);
}

// Unlike rt_trap it writes no chain to the error file; the exception still carries the traceback.
void rt_uncle(const char* text) {
    if (!text) text = "";
    log_message("UNCLE: %s\n", text);
    ThreadContext* context = find_thread_context(-1);
    if (FILE* err = context->error_file) std::fprintf(err, "UNCLE: %s\n", text);
    throw RTException(text, stop_exec);
}

void index_error(long index, long length, const char* where, const char* what) {
    // rt_trap does not return, so the longer text below is built only when where is given.
    if (!where) rt_trap(format_text("Index Error [%ld] of %ld", index, length).c_str());
    rt_trap(format_text("Index Error [%ld] of %ld in %s (%s)", index, length, where, what ? what : "null").c_str());
}

void length_error(long a, long b, const char* where) {
    rt_trap(format_text("Length Error %ld:%ld in %s", a, b, where ? where : "(null)").c_str());
}
