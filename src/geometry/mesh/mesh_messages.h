// How the mesh code reports: a message that carries numbers is composed in the calling
// thread's message buffer before it is logged or raised, and log lines go to the
// process log (stamped with the thread) and to the thread's job log when it has one.
#pragma once

#include <string>

struct ThreadContext;

namespace mesh_messages {

constexpr int kTraceDepth = 10;   // trace entries written after a mesh fault

// Copies the text into the thread's message buffer and returns the buffer.
const char* compose(ThreadContext* context, const std::string& text);
// Writes the text to the process log and the thread's job log.
void write_log(ThreadContext* context, const std::string& text);
// The top trace entries of the thread, one line, to the thread's log.
void write_trace_chain(ThreadContext* context);

}  // namespace mesh_messages
