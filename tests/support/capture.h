// Helpers for tests that compare what the runtime writes: temporary files read back
// as text, the process log redirected for a scope, and %p addresses masked.
#pragma once

#include <cstdio>
#include <regex>
#include <string>

#include "baselib/runtime/process_log.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"

namespace test_support {

// An anonymous temporary file, removed when closed.
class TempFile {
public:
    TempFile() : file_(std::tmpfile()) {}
    ~TempFile() {
        if (file_) std::fclose(file_);
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    FILE* get() const { return file_; }
    std::string text() const {
        std::fflush(file_);
        std::string all;
        std::rewind(file_);
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) all.append(buffer, n);
        std::fseek(file_, 0, SEEK_END);
        return all;
    }

private:
    FILE* file_;
};

// Sends the process log to a temporary file while in scope.
class LogCapture {
public:
    LogCapture() : saved_(log_stream()) { set_log_file(file_.get(), true); }
    ~LogCapture() { set_log_file(saved_, false); }
    std::string text() const { return file_.text(); }

private:
    FILE* saved_;
    TempFile file_;
};

// Sends the calling thread's error file to a temporary file while in scope.
class ErrorFileCapture {
public:
    ErrorFileCapture() : context_(find_thread_context(-1)), saved_(context_->error_file) {
        context_->error_file = file_.get();
    }
    ~ErrorFileCapture() { context_->error_file = saved_; }
    std::string text() const { return file_.text(); }

private:
    ThreadContext* context_;
    FILE* saved_;
    TempFile file_;
};

// Replaces every printed address (0x..., (nil)) with "%p".
inline std::string mask_addresses(const std::string& text) {
    static const std::regex address("0x[0-9a-fA-F]+|\\(nil\\)");
    return std::regex_replace(text, address, "%p");
}

// The message an RTException raised by the call carries, or "" when it returns; the
// log and the error file are captured meanwhile so the raise leaves no output.
template <class Call>
std::string raised_by(Call call) {
    LogCapture log;
    ErrorFileCapture err;
    try {
        call();
    } catch (const RTException& e) {
        return e.message();
    }
    return "";
}

}  // namespace test_support
