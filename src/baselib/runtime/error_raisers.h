// The core error raisers of the parser, the analysis, the evaluation and the run
// control. Each composes its message, logs it, stores it in the calling thread's error
// slot and throws a copy, so the last error of a thread stays readable after the throw.
// TextLoc::parse_error (text_loc.h) is the raiser at a script place.
//
// The batch program selects the console variants at start-up with
// set_raiser_variant(RaiserVariant::console): one "Line %d Col %d: %s " line, no report.
// Expression trees are known here only through the two services the expression layer
// installs with set_tree_services.
#pragma once

#include <cstdio>
#include <string>

struct TextLoc;
struct Tree;

enum class RaiserVariant { desktop, console };
void set_raiser_variant(RaiserVariant variant);
RaiserVariant raiser_variant();

// What the raisers need of an expression tree: its script place (null or a place
// without a file for a tree made without script text) and its print.
struct TreeServices {
    const TextLoc* (*place)(const Tree* tree) = nullptr;
    void (*print)(const Tree* tree, FILE* file) = nullptr;
};
void set_tree_services(const TreeServices& services);

// A copy of a text, the empty text for null; append_cstring adds a text (null adds nothing).
std::string dup_cstring(const char* text);
void append_cstring(std::string& text, const char* more);

// A parse or evaluation error without a script place.
[[noreturn]] void parse_error(const char* message, const char* message2 = nullptr, const char* message3 = nullptr);
// A run that cannot go on.
[[noreturn]] void fatal_error(const char* message);
// An internal processing error.
[[noreturn]] void exec_error(const char* message);
// An error at an expression tree: at its script place when it has one.
[[noreturn]] void tree_parse_error(const Tree* tree, const char* message, const char* message2 = nullptr,
                                   const char* message3 = nullptr);
// The job's close (stop_close) and stop-now (stop_now) requests.
[[noreturn]] void throw_close();
[[noreturn]] void throw_stopnow();
