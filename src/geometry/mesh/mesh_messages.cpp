/*
 * Formats mesh messages in a buffer owned by the calling thread's context, and sends log lines to
 * the process log and, where one is open, the job log.
 */
#include "geometry/mesh/mesh_messages.h"

#include <cstdio>

#include "baselib/runtime/process_log.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"

namespace mesh_messages {

const char* compose(ThreadContext* context, const std::string& text) {
    if (!context->message_buffer) context->message_buffer.reset(new char[kMessageBufferSize]());
    // Longer text is cut to fit, and the next call on the same context overwrites it.
    std::snprintf(context->message_buffer.get(), kMessageBufferSize, "%s", text.c_str());
    return context->message_buffer.get();
}

void write_log(ThreadContext* context, const std::string& text) {
    log_message("%s", text.c_str());
    // The job log gets no copy when it is the error file or the log stream.
    if (FILE* job = context->job_log; job && job != context->error_file && job != log_stream()) {
        std::fputs(text.c_str(), job);
        std::fflush(job);
    }
}

void write_trace_chain(ThreadContext* context) {
    if (context->trace) write_log(context, std::string(context->trace->chain_text(kTraceDepth)) + "\n");
}

}  // namespace mesh_messages
