#include "baselib/runtime/error_raisers.h"

#include <atomic>
#include <memory>

#include "baselib/runtime/process_log.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/text_file.h"
#include "baselib/runtime/text_loc.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"

namespace {

constexpr const char* kRunHalted = "Run Halted.";
constexpr const char* kInternalError = "An internal processing error has occurred.\n       Please contact Halvorn Inc.";

std::atomic<RaiserVariant> g_variant{RaiserVariant::desktop};
TreeServices g_tree_services;

bool console() { return g_variant.load(std::memory_order_relaxed) == RaiserVariant::console; }

std::string traceback_copy(ThreadContext* context) {
    return context->trace ? context->trace->traceback_text() : "";
}

void write_error_file(ThreadContext* context, const std::string& text) {
    if (FILE* err = context->error_file) {
        std::fputs(text.c_str(), err);
        std::fflush(err);
    }
}

// The console variants write one text to the log, the error file and the job log.
void write_console(ThreadContext* context, const std::string& text) {
    log_message("%s", text.c_str());
    write_error_file(context, text);
    if (FILE* job = context->job_log; job && job != context->error_file && job != log_stream()) {
        std::fputs(text.c_str(), job);
        std::fflush(job);
    }
}

// Fills the thread's error slot, reports it unless told not to, and throws a copy.
[[noreturn]] void raise_slot(ThreadContext* context, const std::string& message, int category,
                             std::shared_ptr<const TextLoc> place, const char* who, bool to_log) {
    context->error = RTException(message.c_str(), category);
    if (place) context->error.set_place(std::move(place));
    if (who) {
        if (to_log) context->error.report(log_stream(), who);
        context->error.report(context->error_file, who);
    }
    throw RTException(context->error);
}

const char* file_name(const TextLoc& place) { return place.file ? place.file->path_ref().c_str() : ""; }

// The message of a parse error. The further messages usually carry script text, so
// at a place in coded text only the raise site's own words are kept.
std::string parse_message(const TextLoc& place, const char* message, const char* message2, const char* message3) {
    std::string text = dup_cstring(message);
    if (place.file && place.file->holds_coded_text()) return text;
    append_cstring(text, message2);
    append_cstring(text, message3);
    return text;
}

const TextLoc* tree_place(const Tree* tree) {
    return g_tree_services.place ? g_tree_services.place(tree) : nullptr;
}

}  // namespace

void set_raiser_variant(RaiserVariant variant) { g_variant.store(variant, std::memory_order_relaxed); }
RaiserVariant raiser_variant() { return g_variant.load(std::memory_order_relaxed); }
void set_tree_services(const TreeServices& services) { g_tree_services = services; }

std::string dup_cstring(const char* text) { return text ? text : ""; }

void append_cstring(std::string& text, const char* more) {
    if (more) text += more;
}

void TextLoc::parse_error(const char* message, const char* message2, const char* message3) const {
    ThreadContext* context = find_thread_context(-1);
    auto place = std::make_shared<const TextLoc>(*this);
    std::string composed = parse_message(*this, message, message2, message3);
    if (console()) {
        std::string line = format_text("Line %d Col %d: %s ", start_line, start_column, dup_cstring(message).c_str());
        if (composed.size() > dup_cstring(message).size()) line += composed.substr(dup_cstring(message).size());
        line += "\n";
        write_console(context, line);
        raise_slot(context, line, stop_parse, std::move(place), nullptr, false);
    }
    std::string traceback = traceback_copy(context);
    log_message_thread(context->index, "Parse_Error at Line %d Col %d\n in file %s\n", start_line, start_column,
                       file_name(*this));
    write_error_file(context, format_text("Parse_Error at Line %d Cols %d-%d\n in file %s\n", start_line,
                                          start_column, end_column, file_name(*this)));
    std::string first = dup_cstring(message);
    log_message("%s\n%s\n", first.c_str(), traceback.c_str());
    write_error_file(context, format_text("%s\n%s\n", first.c_str(), traceback.c_str()));
    raise_slot(context, composed, stop_parse, std::move(place), "Parse_Error", true);
}

void parse_error(const char* message, const char* message2, const char* message3) {
    TextLoc{}.parse_error(message, message2, message3);
}

void fatal_error(const char* message) {
    ThreadContext* context = find_thread_context(-1);
    std::string text = format_text("Error: \n%s\n%s", dup_cstring(message).c_str(), kRunHalted);
    log_message("%s\n", text.c_str());
    write_error_file(context, text + "\n");
    raise_slot(context, text, stop_exec, nullptr, console() ? nullptr : "Fatal_Error", true);
}

void exec_error(const char* message) {
    ThreadContext* context = find_thread_context(-1);
    std::string text = format_text("Error: %s\n%s", dup_cstring(message).c_str(), kInternalError);
    if (console()) log_message("%s\n", text.c_str());
    write_error_file(context, text + "\n");
    raise_slot(context, text, stop_exec, nullptr, console() ? nullptr : "Exec_Error", false);
}

void tree_parse_error(const Tree* tree, const char* message, const char* message2, const char* message3) {
    if (!tree) parse_error(message, message2, message3);
    if (console() && g_tree_services.print) {
        if (FILE* err = find_thread_context(-1)->error_file) g_tree_services.print(tree, err);
    }
    const TextLoc* place = tree_place(tree);
    if (place && place->file) place->parse_error(message, message2, message3);
    if (!console()) log_message("Invalid Tree reference in Parse_Error (Relay to Exec_Error)\n");
    exec_error(message);
}

void throw_close() { throw RTException::RTException_category(stop_close); }
void throw_stopnow() { throw RTException::RTException_category(stop_now); }
