// TraceStack: the per-thread stack of traced operation names, printed in every
// traceback. Each traced operation pushes the address of its own constant name on
// entry and checks that same address when it leaves; the TRACE macro does both.
//
//     void SparseMatrix::multiply(...) {
//         TRACE_OWNED("SparseMatrix::multiply", owner_);
//         ...
//     }
//
// The stack grows downward: the slots in use run from top to capacity - 1, and the
// stack is empty when top equals capacity.
#pragma once

#include <cstdio>
#include <exception>
#include <memory>

struct ThreadContext;

class TraceStack {
public:
    static constexpr int kGrowth = 64;
    static constexpr int kLimit = 8192;
    static constexpr int kTextLimit = 1024;
    static constexpr int kMessageSize = 120;

    TraceStack();
    // A new thread's stack starts as a copy of its creator's, with its own text buffer.
    TraceStack(const TraceStack& creator);
    TraceStack& operator=(const TraceStack&) = delete;

    // Stores a name on top, growing a full stack first.
    void push(const char* name) {
        if (top_ == 0) grow();
        entries_[--top_] = name;
    }
    // Removes the top entry; a mismatch raises the stack error unless may_raise is
    // false (during unwinding), when it is logged instead.
    void leave(const char* name, bool may_raise = true) {
        if (top_ < capacity_ && entries_[top_] == name) {
            ++top_;
            return;
        }
        leave_error(name, may_raise);
    }
    void grow();

    // "<-%s " for each of the top n entries.
    const char* chain_text(int n);
    void print_chain(FILE* file, int n);
    // The folded "-----Called from %s" / "(%3d)Called from %s" lines.
    const char* called_from_text(int n);
    const char* traceback_text() { return called_from_text(10); }
    void dump_n(FILE* file, int n);
    void dump(FILE* file) { dump_n(file, 10); }

    int top() const { return top_; }
    int capacity() const { return capacity_; }
    int depth() const { return capacity_ - top_; }
    const char* entry(int slot) const { return entries_[slot]; }
    const char* const* entries() const { return entries_.get(); }
    int owner() const { return owner_; }
    void set_owner(int index) { owner_ = index; }
    // The text of the thread's last signal report or runtime error.
    char* message() { return message_; }
    // The text last built by chain_text, called_from_text or traceback_text.
    const char* text() const { return text_.get(); }
    // Resets the depth to a saved value: the recovery point after a signal.
    void restore_top(int top) { top_ = top; }

private:
    void leave_error(const char* name, bool may_raise);
    bool append(int& used, const char* line);

    std::unique_ptr<const char*[]> entries_;
    int top_ = 0;
    int capacity_ = 0;
    std::unique_ptr<char[]> text_;
    int owner_ = 0;
    char message_[kMessageSize] = {};
};

// Writes every thread's traceback to the file.
void trace_all(FILE* file);
// "Error in %s: %s\n" with the stack's message, then trace_all to the log stream.
void report_error_in(TraceStack* stack, const char* where);

// TraceScope: the entry and exit steps of a traced operation.
class TraceScope {
public:
    TraceScope(const char* name, int hint);
    ~TraceScope() noexcept(false) {
        if (stack_) stack_->leave(name_, std::uncaught_exceptions() == unwinding_);
    }
    TraceScope(const TraceScope&) = delete;
    TraceScope& operator=(const TraceScope&) = delete;
    ThreadContext* context() const { return context_; }

private:
    const char* name_;
    ThreadContext* context_;
    TraceStack* stack_;
    int unwinding_;
};

// TRACE(name) in a free function; TRACE_OWNED(name, index) in a member of an object
// that remembers the table index of its thread. The name's address identifies it.
#define TRACE_OWNED(name, hint)                             \
    static constexpr const char trace_name_[] = name;      \
    TraceScope trace_scope_(trace_name_, (hint))
#define TRACE(name) TRACE_OWNED(name, -1)
