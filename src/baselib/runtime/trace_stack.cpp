/*
 * Keeps the chain of traced operation names of a thread and turns it into traceback text. A
 * TraceScope finds the thread's context and pushes its name; its destructor takes the name off
 * through leave, and a mismatch ends in leave_error. chain_text and called_from_text write into
 * the stack's one text buffer, so each new text overwrites the last. trace_all builds local
 * strings instead and leaves the buffers of other threads alone.
 */
#include "baselib/runtime/trace_stack.h"

#include <cstring>
#include <string>

#include "baselib/runtime/process_log.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"

namespace {

constexpr const char* kNoTraceback = "*NO TRACEBACK DATA*";

const char* name_or_null(const char* name) { return name ? name : "(null)"; }

// The folded "Called from" lines of the top entries, as TraceStack::called_from_text
// describes; built into a local text so other threads can read a stack safely.
std::string called_from(const char* const* entries, int top, int capacity, int n) {
    if (capacity == 0) return kNoTraceback;
    std::string text;
    int lines = 0;
    for (int i = top; i < capacity;) {
        const char* name = entries[i];
        // Neighbouring entries with the same address fold into one line: A, A, A, B from the top
        // gives "(  3)Called from A", then "-----Called from B".
        int run = 1;
        while (i + run < capacity && entries[i + run] == name) ++run;
        std::string line = run == 1 ? format_text("-----Called from %s\n", name_or_null(name))
                                    : format_text("(%3d)Called from %s\n", run, name_or_null(name));
        // Staying below kTextLimit leaves room for the terminating zero when called_from_text
        // copies the result into its fixed buffer.
        if (text.size() + line.size() >= TraceStack::kTextLimit) break;
        text += line;
        i += run;
        // Up to n + 1 lines come out: n = 10 can give 11.
        if (++lines >= n + 1) break;
    }
    return text;
}

}  // namespace

TraceStack::TraceStack() : text_(new char[kTextLimit]()) {}

// Slots keep their positions, so the copied top stays valid; the names themselves are shared, not
// duplicated. The message is not copied and starts empty.
TraceStack::TraceStack(const TraceStack& creator)
    : top_(creator.top_), capacity_(creator.capacity_), text_(new char[kTextLimit]()), owner_(creator.owner_) {
    if (capacity_ > 0) {
        entries_.reset(new const char*[capacity_]());
        std::memcpy(entries_.get(), creator.entries_.get(), sizeof(const char*) * capacity_);
    }
}

void TraceStack::grow() {
    int capacity = capacity_ + kGrowth;
    if (capacity > kLimit) rt_uncle("TRACEBACK OVERFLOW.");
    std::unique_ptr<const char*[]> entries(new const char*[capacity]());
    // Free slots must lie below top, so the old entries move up by kGrowth: a full stack of 64
    // becomes 128 slots with its entries in 64 to 127, and the next push writes slot 63. Setting
    // top to kGrowth is right only because push calls this when top is 0.
    if (capacity_ > 0) std::memcpy(entries.get() + kGrowth, entries_.get(), sizeof(const char*) * capacity_);
    entries_ = std::move(entries);
    capacity_ = capacity;
    top_ = kGrowth;
}

void TraceStack::leave_error(const char* name, bool may_raise) {
    const char* top_entry = top_ < capacity_ ? entries_[top_] : nullptr;
    // Addresses are printed beside the names because leave compares addresses: two names spelled
    // alike can still mismatch.
    std::string text = format_text("STACK ERROR LEAVING %p(%p)%s\nTOP ENTRY IS (%p)%s", static_cast<void*>(this),
                                   static_cast<const void*>(name), name_or_null(name),
                                   static_cast<const void*>(top_entry), name_or_null(top_entry));
    // A throw while an exception is already in flight would end the program.
    if (!may_raise) {
        log_message("UNCLE: %s\n", text.c_str());
        return;
    }
    rt_uncle(text.c_str());
}

bool TraceStack::append(int& used, const char* line) {
    int length = static_cast<int>(std::strlen(line));
    if (used + length >= kTextLimit) return false;
    std::memcpy(text_.get() + used, line, length + 1);
    used += length;
    return true;
}

const char* TraceStack::chain_text(int n) {
    if (capacity_ == 0) return kNoTraceback;
    int used = 0;
    text_[0] = '\0';
    int end = top_ + n < capacity_ ? top_ + n : capacity_;
    for (int i = top_; i < end; ++i) {
        std::string line = format_text("<-%s ", name_or_null(entries_[i]));
        if (!append(used, line.c_str())) break;
    }
    return text_.get();
}

void TraceStack::print_chain(FILE* file, int n) {
    if (file) std::fprintf(file, "%s\n", chain_text(n));
}

const char* TraceStack::called_from_text(int n) {
    std::string text = called_from(entries_.get(), top_, capacity_, n);
    std::memcpy(text_.get(), text.c_str(), text.size() + 1);
    return text_.get();
}

void TraceStack::dump_n(FILE* file, int n) {
    const char* text = called_from_text(n);
    if (!file) return;
    std::fputs(text, file);
    std::fprintf(file, "Table %p\n", static_cast<void*>(this));
}

void trace_all(FILE* file) {
    if (!file) return;
    int slots = slots_in_use();
    std::fprintf(file, "\n\n TRACE_ALL(%d)\n\n", slots);
    for (int i = 0; i < slots; ++i) {
        ThreadContext* context = thread_context_at(i);
        if (!context) continue;
        std::fprintf(file, "Thread %d\n", context->index);
        if (TraceStack* stack = context->trace) {
            std::fputs(called_from(stack->entries(), stack->top(), stack->capacity(), 10).c_str(), file);
            std::fprintf(file, "Table %p\n", static_cast<void*>(stack));
        }
        std::fputc('\n', file);
    }
    std::fflush(file);
}

void report_error_in(TraceStack* stack, const char* where) {
    const char* message = stack ? stack->message() : "";
    std::printf("Error in %s: %s\n", where, message);
    log_message("Error in %s: %s\n", where, message);
    trace_all(log_stream());
}

TraceScope::TraceScope(const char* name, int hint)
    : name_(name), context_(thread_context(hint, name)), stack_(context_->trace) {
    if (stack_) stack_->push(name);
    // The destructor lets a mismatch raise only if this count is unchanged; a higher one means a
    // throw is leaving the scope. A scope opened during unwinding starts at 1 and still counts as
    // a normal exit at 1.
    unwinding_ = std::uncaught_exceptions();
}
