// A demonstration of the runtime until the batch program exists: a traced operation
// nested in others raises a trap on a worker thread, and the main thread reports it.
#include <cstdio>
#include <thread>

#include "baselib/process_log.h"
#include "baselib/rt_exception.h"
#include "baselib/thread_table.h"
#include "baselib/trace_stack.h"

namespace {

void refine_cell(int depth) {
    TRACE("Demo::refine_cell");
    if (depth > 1) refine_cell(depth - 1);
    if (depth == 1) rt_trap("cell 17 has no neighbour on side 2");
}

void solve_step() {
    TRACE("Demo::solve_step");
    refine_cell(3);
}

}  // namespace

int main() {
    TRACE("Demo::main");
    log_message("runtime demo: starting a worker\n");
    RTException caught;
    // The worker takes a slot of the thread table, as every thread of the system does.
    int slot = take_thread_slot(nullptr, stdout, stdout);
    std::thread worker([&caught, slot] {
        record_thread_id(slot);
        try {
            solve_step();
        } catch (const RTException& e) {
            caught = e;
        }
    });
    worker.join();
    release_thread_slot(slot);
    caught.report(stdout, "Demo::main");
    std::printf("demo %s\n", caught.category() == stop_exec ? "caught the worker's trap" : "FAILED");
    return caught.category() == stop_exec ? 0 : 1;
}
