#include "baselib/runtime/thread_table.h"

#include <pthread.h>

#include "baselib/runtime/locks.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/run_clock.h"
#include "baselib/runtime/trace_stack.h"

static_assert(sizeof(pthread_t) == sizeof(unsigned long), "thread ids are kept as unsigned long");

void (*evaluator_pool_release)(EvaluatorPool*) = nullptr;
int (*job_debug_flag)(EvaluatorPool*, const char* name) = nullptr;

namespace {

struct ThreadTable {
    std::unique_ptr<ThreadContext> contexts[kThreadSlots];
    std::unique_ptr<TraceStack> stacks[kThreadSlots];   // slot 0 uses the static main stack
    std::atomic<unsigned long> ids[kThreadSlots] = {};
    BThread* objects[kThreadSlots] = {};
    std::atomic<int> in_use{0};
    std::atomic<bool> check{false};
    std::atomic<bool> strict{false};
};

ThreadTable& table() {
    static ThreadTable t;
    return t;
}

TraceStack& main_trace_stack() {
    static TraceStack stack;
    return stack;
}

// A thread that was not made through the table (a foreign library's thread, a test's
// std::thread) gets a context and trace stack of its own instead of slot 0's.
struct ForeignContext {
    TraceStack stack;
    ThreadContext context;
    ForeignContext() {
        context.init(default_error_file(), default_error_file(), &stack, -1);
        stack.set_owner(-1);
    }
    ~ForeignContext() { context.clear(); }
};

ThreadContext* foreign_context() {
    thread_local ForeignContext foreign;
    return &foreign.context;
}

// The slot of the calling thread, or -1; counts the look-up on the found context.
int lookup(int hint) {
    ThreadTable& t = table();
    unsigned long self = current_pthread();
    int used = t.in_use.load(std::memory_order_acquire);
    if (used == 0) {
        // A look-up by a static initialiser that ran before the table's own.
        register_main_thread();
        used = t.in_use.load(std::memory_order_acquire);
    }
    int found = -1;
    if (hint >= 0 && hint < used && t.ids[hint].load(std::memory_order_relaxed) == self && t.contexts[hint])
        found = hint;
    for (int i = 0; found < 0 && i < used; ++i)
        if (t.ids[i].load(std::memory_order_relaxed) == self && t.contexts[i]) found = i;
    if (found >= 0) ++t.contexts[found]->calls;
    return found;
}

// The runtime's own static objects, made before those of every other subsystem (at the
// first priority open to a program) so that any later static initialiser may log, raise
// and take the thread-table lock, and destroyed after all of them, in the reverse order:
//  1. the process log stream and the default error file (standard output), with the log
//     mutex, and the origin of the log's elapsed times;
//  2. slot 0 of the thread table for the thread that runs the initialisers, with the
//     default error file, its message buffer and the static main trace stack;
//  3. the thread-table lock.
// The number-format default and the trace stack's growth step and limit are constants.
struct RuntimeStartup {
    RuntimeStartup() {
        log_stream();
        default_error_file();
        log_origin();
        register_main_thread();
        thread_table_lock();
    }
};
__attribute__((init_priority(101))) RuntimeStartup runtime_startup;

}  // namespace

void ThreadContext::init(FILE* error_out, FILE* log, TraceStack* stack, int slot) {
    index = static_cast<int16_t>(slot);
    error_file = error_out;
    job_log = log;
    message_buffer.reset(new char[kMessageBufferSize]());
    trace = stack;
    memory = 0;
    calls = 0;
    evaluator_pool = nullptr;
    real_pool = nullptr;
    complex_pool = nullptr;
    second_pool = nullptr;
    error.clear();
    jump_armed = false;
    jump_depth = 0;
}

void ThreadContext::clear() {
    if (evaluator_pool && evaluator_pool_release) evaluator_pool_release(evaluator_pool);
    evaluator_pool = nullptr;
    release_work_matrices();
    release_complex_pool();
    release_second_pool();
    message_buffer.reset();
}

void register_main_thread() {
    ThreadTable& t = table();
    if (t.in_use.load() != 0) return;
    auto context = std::make_unique<ThreadContext>();
    context->init(default_error_file(), default_error_file(), &main_trace_stack(), kMainThreadIndex);
    t.contexts[0] = std::move(context);
    t.ids[0].store(current_pthread());
    for (int i = 1; i < kThreadSlots; ++i) t.ids[i].store(0);
    t.in_use.store(1, std::memory_order_release);
}

ThreadContext* find_thread_context(int hint) {
    int found = lookup(hint);
    return found >= 0 ? table().contexts[found].get() : foreign_context();
}

FILE* thread_error_file(int hint) {
    ThreadContext* here = find_thread_context(hint);
    return here ? here->error_file : nullptr;
}

int current_thread_index(int hint) {
    int found = lookup(hint);
    return found >= 0 ? found : 0;
}

ThreadContext* thread_context(int hint, const char* name) {
    ThreadTable& t = table();
    int found = lookup(hint);
    if (found < 0) return foreign_context();
    if (t.check.load(std::memory_order_relaxed) && found != hint &&
        (t.strict.load(std::memory_order_relaxed) || hint != -1)) {
        log_message_thread(found, "Thread Mismatch was %d is %d(%d) in %s\n", hint, found,
                           static_cast<int>(t.ids[found].load()), name ? name : "(null)");
        if (TraceStack* stack = t.contexts[found]->trace) stack->print_chain(log_stream(), 10);
    }
    return t.contexts[found].get();
}

ThreadContext* thread_context_at(int index) {
    if (index < 0 || index >= slots_in_use()) return nullptr;
    return table().contexts[index].get();
}

ThreadContext* thread_context_for(int index) {
    ThreadTable& t = table();
    if (index >= 0 && index < slots_in_use() && t.ids[index].load() == current_pthread() && t.contexts[index])
        return t.contexts[index].get();
    return find_thread_context(-1);
}

bool is_thread_at(int index) {
    if (index < 0 || index >= kThreadSlots) return false;
    return table().ids[index].load() == current_pthread();
}

unsigned long current_pthread() { return static_cast<unsigned long>(pthread_self()); }

int slots_in_use() { return table().in_use.load(std::memory_order_acquire); }

BThread* thread_object_at(int index) {
    if (index < 0 || index >= slots_in_use()) return nullptr;
    return table().objects[index];
}

void check_gui_thread(const char* name) {
    if (!is_thread_at(kMainThreadIndex))
        rt_uncle(format_text("Call %s from wrong thread!", name ? name : "(null)").c_str());
}

void set_thread_check(bool check, bool strict) {
    table().check.store(check);
    table().strict.store(strict);
}

BMutex& thread_table_lock() {
    static BMutex lock;
    return lock;
}

int take_thread_slot(BThread* owner, FILE* error_file, FILE* job_log) {
    ThreadContext* creator = find_thread_context(-1);
    Locker hold(thread_table_lock(), "Bthread", creator->index);
    ThreadTable& t = table();
    int used = t.in_use.load();
    int slot = 0;
    if (used <= 1) {
        slot = used;
    } else {
        for (int i = 1; i < used && slot == 0; ++i)
            if (t.ids[i].load() == 0) slot = i;
        if (slot == 0 && used < kThreadSlots) slot = used;
        if (slot == 0) return 0;   // every slot is in use
    }
    auto stack = creator->trace ? std::make_unique<TraceStack>(*creator->trace) : std::make_unique<TraceStack>();
    stack->set_owner(slot);
    auto context = std::make_unique<ThreadContext>();
    context->init(error_file, job_log, stack.get(), slot);
    t.stacks[slot] = std::move(stack);
    t.contexts[slot] = std::move(context);
    t.objects[slot] = owner;
    t.ids[slot].store(kThreadStarting);
    if (slot == used) t.in_use.store(used + 1, std::memory_order_release);
    return slot;
}

void record_thread_id(int index) {
    if (index > 0 && index < kThreadSlots) table().ids[index].store(current_pthread());
}

void record_thread_end(int index) {
    if (index > 0 && index < kThreadSlots) table().ids[index].store(kThreadEnded);
}

void release_thread_slot(int index) {
    if (index <= 0 || index >= kThreadSlots) return;
    Locker hold(thread_table_lock(), "~Bthread", current_thread_index(-1));
    ThreadTable& t = table();
    if (!t.contexts[index]) return;
    t.ids[index].store(0);
    t.contexts[index]->clear();
    t.contexts[index].reset();
    t.stacks[index].reset();
    t.objects[index] = nullptr;
}

int thread_job_lookup(const char* name) {
    ThreadContext* context = find_thread_context(-1);
    if (!context->evaluator_pool || !job_debug_flag) return 0;
    return job_debug_flag(context->evaluator_pool, name);
}

void gHeapDump(FILE*, const char*) {
    TRACE("gHeapDump");
    ThreadContext* context = trace_scope_.context();
    if (context->trace) context->trace->print_chain(log_stream(), 10);
}

int heap_dump_stub(FILE*, const char*) { return 1; }
