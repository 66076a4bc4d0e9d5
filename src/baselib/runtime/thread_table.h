// The thread table: 255 slots, each holding the context of one thread that runs
// traced code (slot 0 is the main thread, which alone touches windows). Every traced
// operation starts by finding its thread's context here, so the look-up with a
// correct hint is a single comparison.
#pragma once

#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "baselib/runtime/rt_exception.h"

class TraceStack;
class BThread;
class BMutex;
struct EvaluatorPool;
struct WorkPool;
struct ComplexWorkPool;
struct WorkVectors;

constexpr int kThreadSlots = 255;
constexpr int kMainThreadIndex = 0;
constexpr unsigned long kThreadStarting = 0xdeadbeef;   // id of a slot whose thread has not run yet
// Id of a slot whose thread has finished running but whose object still owns the slot:
// a later thread that gets the same system id must not be taken for it.
constexpr unsigned long kThreadEnded = 0xdeadbead;
constexpr int kMessageBufferSize = 1024;

// ThreadContext: what one thread owns: its files, scratch, trace stack, counters,
// pools, error slot and signal recovery point.
struct ThreadContext {
    int16_t index = 0;
    FILE* error_file = nullptr;
    FILE* job_log = nullptr;
    std::unique_ptr<char[]> message_buffer;
    TraceStack* trace = nullptr;
    std::atomic<int64_t> memory{0};     // bytes of container storage charged here
    uint64_t calls = 0;                 // look-ups that found this thread
    EvaluatorPool* evaluator_pool = nullptr;
    WorkPool* real_pool = nullptr;
    ComplexWorkPool* complex_pool = nullptr;
    WorkVectors* second_pool = nullptr;
    RTException error;
    sigjmp_buf jump{};
    volatile std::sig_atomic_t jump_armed = false;   // a recovery point is set in jump
    int jump_depth = 0;                 // trace-stack depth to restore when jumping to it

    // Fills a context: error slot cleared, a fresh message buffer, counters zero.
    void init(FILE* error_out, FILE* log, TraceStack* stack, int slot);
    // Frees the evaluator pool's storage, the scratch work pools and the message buffer.
    void clear();
    // The scratch records, each made empty on the first request from its own thread.
    WorkPool& work_pool();
    WorkVectors& second_work_pool();
    // Free a scratch record (members in reverse order) and clear its pointer; nothing
    // happens without one.
    void release_work_matrices();
    void release_complex_pool();
    void release_second_pool();
};

// Frees an evaluator pool; installed by the evaluator's owner so that this layer need
// not know its type.
extern void (*evaluator_pool_release)(EvaluatorPool*);

// Start-up: slot 0 for the calling thread, with the default error file and the static
// main trace stack. Runs once from a static initialiser; later calls do nothing.
void register_main_thread();

// The calling thread's context; hint -1 when the caller does not know its slot. A
// thread that is not in the table gets a context of its own (index -1), never slot 0's.
ThreadContext* find_thread_context(int hint);
// The debug file of the context find_thread_context finds; null without one.
FILE* thread_error_file(int hint);
// The calling thread's slot, 0 when it is not in the table.
int current_thread_index(int hint);
// The entry step of a traced operation, with the optional mismatch report.
ThreadContext* thread_context(int hint, const char* name);
ThreadContext* thread_context_at(int index);
ThreadContext* thread_context_for(int index);
bool is_thread_at(int index);
unsigned long current_pthread();
int slots_in_use();
BThread* thread_object_at(int index);
// Raises "Call %s from wrong thread!" unless called on the main thread.
void check_gui_thread(const char* name);

// Thread-check switches (-TX, -TXX, DEBUG THREADREPORT).
void set_thread_check(bool check, bool strict);

// Takes a slot for a new thread under the thread-table lock: a new context with the
// given files and a copy of the creator's trace stack. Returns 0 when every slot is in
// use (the thread gets no context and its creator must refuse it).
int take_thread_slot(BThread* owner, FILE* error_file, FILE* job_log);
// Records the calling thread as the one running in a slot taken for it.
void record_thread_id(int index);
// Marks a slot's thread as finished; the slot stays taken until it is released.
void record_thread_end(int index);
// Frees a slot's context and trace stack; slot 0 is never released.
void release_thread_slot(int index);
// The lock that serialises taking and releasing slots.
BMutex& thread_table_lock();

// The debug switch of the calling thread's job, through its evaluator pool; 0 without
// a job. The run control installs the look-up.
extern int (*job_debug_flag)(EvaluatorPool*, const char* name);
int thread_job_lookup(const char* name);

// Main-thread work of the heap reports: the trace chain, and "sound".
void gHeapDump(FILE* file, const char* label);
int heap_dump_stub(FILE* file, const char* label);
