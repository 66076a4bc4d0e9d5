// RTException: the one exception type of the system, thrown by value and caught by
// the job thread, the worker pool and the application shell. Copies share their texts.
// The traps rt_trap and rt_uncle and the range raisers end an operation with one.
#pragma once

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "baselib/runtime/exception_categories.h"

struct TextLoc;

class RTException : public std::exception {
public:
    // The cleared record: category 0, no texts. The initial state of every error slot.
    RTException() = default;
    // The main constructor: logs the construction and captures the thread's traceback.
    // Category 2 also saves errno and appends the system's text to the message.
    RTException(const char* message, int category);

    // Wraps a foreign failure: the origin text stands in for the traceback.
    static RTException RTException_from(const char* message, const char* origin, int category);
    // A category alone; for sys_err the message is the system's text for errno.
    static RTException RTException_category(int category);

    // Prints "%s Catches RTException ..." to the log and the file, then the texts.
    void report(FILE* file, const char* who) const;
    // Empties the record (category 0, no texts); other copies keep theirs.
    void clear();

    int category() const { return category_; }
    int saved_errno() const { return saved_errno_; }
    // The texts, or null when absent.
    const char* message() const { return message_ ? message_->c_str() : nullptr; }
    const char* traceback() const { return traceback_ ? traceback_->c_str() : nullptr; }
    const TextLoc* place() const { return place_.get(); }
    void set_place(std::shared_ptr<const TextLoc> place) { place_ = std::move(place); }

    const char* what() const noexcept override { return message_ ? message_->c_str() : ""; }

private:
    static std::shared_ptr<const std::string> copy_text(const char* text);

    int category_ = 0;
    int saved_errno_ = 0;
    std::shared_ptr<const std::string> message_;
    std::shared_ptr<const std::string> traceback_;
    std::shared_ptr<const TextLoc> place_;
};

// The message of an allocation that failed where only an RTException can travel (a
// worker of the pool); the job thread names the stage it happened in.
inline constexpr const char* kOutOfMemory = "Out of memory";
bool is_out_of_memory(const RTException& e);

// Row number of a code in the category table, or of the end row when absent.
int rt_category_index(int code);
// The name a report prints for a category: "" for 1, "no_more" for unknown codes.
const char* rt_category_report_name(int code);

// Internal fault found by a check of use: logs "TRAP: %s", writes it and the chain of
// the top 10 trace entries to the thread's error file, throws category 1.
[[noreturn]] void rt_trap(const char* text);
// Fatal condition of the runtime itself: logs "UNCLE: %s", throws category 1.
[[noreturn]] void rt_uncle(const char* text);
// "Index Error [%d] of %d in %s (%s)"; where may be null, what may be null.
[[noreturn]] void index_error(long index, long length, const char* where, const char* what);
// "Length Error %d:%d in %s".
[[noreturn]] void length_error(long a, long b, const char* where);

// printf into a std::string of whatever length the text needs.
std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
