// The process log: one stream for all threads, one whole line per call, stamped
// "[T %d] " with the writing thread's index and the elapsed time since the origin
// the run control resets ("%d:%02d.%03d"). Lines of different threads never mix.
#pragma once

#include <cstdio>

// Log a line for the calling thread; returns its table index (0 without a stream).
int log_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
int log_message_noflush(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Log a line stamped with a given thread index.
void log_message_thread(int index, const char* format, ...) __attribute__((format(printf, 2, 3)));
void log_message_thread_noflush(int index, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Makes the file the log stream (null: no log) and sets the flush-every-line switch.
void set_log_file(FILE* file, bool flush);
FILE* log_stream();
// Opens a path for writing (truncating); standard output when it cannot be opened.
FILE* open_log_file(const char* path);
// Flushes and closes a file that is not null (standard streams are only flushed).
void close_log_file(FILE* file);

// Where new threads' raisers write until a job gives them a file of their own.
FILE* default_error_file();
void set_default_error_file(FILE* file);
