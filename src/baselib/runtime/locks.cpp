/*
 * Wraps the toolkit's mutex and semaphore so that a lock knows which thread holds it and under
 * what name. Taking a lock records the caller's thread id, name and index; unlock compares the id
 * first, so a thread that does not hold the lock gets a log entry and false, and the mutex is left
 * alone. Locker ties one lock to a scope, and the semaphore's wait and post turn toolkit errors
 * into stop_exec exceptions.
 */
#include "baselib/runtime/locks.h"

#include "baselib/runtime/process_log.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"

BMutex::BMutex() : mutex_(wxMUTEX_DEFAULT) {}

void BMutex::record_owner(const char* name, int index) {
    owner_name_ = name;
    owner_ = static_cast<int16_t>(index);
}

bool BMutex::lock(const char* owner_name, int thread_index) {
    // Counted before the wait, so holders() includes threads still waiting: one holder and two
    // waiters give 3.
    holders_.fetch_add(1);
    wxMutexError error = mutex_.Lock();
    if (error != wxMUTEX_NO_ERROR) {
        holders_.fetch_sub(1);   // the attempt failed: it holds nothing
        throw RTException(format_text("Lock %p (%s) returns error %d", static_cast<void*>(this),
                                      owner_name ? owner_name : "(null)", static_cast<int>(error))
                              .c_str(),
                          stop_exec);
    }
    holder_thread_.store(current_pthread());
    record_owner(owner_name, thread_index);
    return true;
}

bool BMutex::try_lock(const char* owner_name, int thread_index) {
    if (mutex_.TryLock() != wxMUTEX_NO_ERROR) return false;
    holders_.fetch_add(1);
    holder_thread_.store(current_pthread());
    record_owner(owner_name, thread_context_for(thread_index)->index);
    return true;
}

bool BMutex::unlock(const char* owner_name) {
    wxMutexError error = wxMUTEX_UNLOCKED;
    if (holder_thread_.load() == current_pthread()) {
        // The owner fields are cleared while the lock is still held, so a thread that
        // acquires it next never has its own record overwritten.
        const char* saved_name = owner_name_;
        int16_t saved_owner = owner_;
        // Cleared before Unlock: once the mutex is free another thread may store its id here, and
        // a later clear would wipe it out.
        holder_thread_.store(0);
        // fetch_sub returns the count before it, so 1 means nobody else is waiting. With a waiter
        // the old name stays until that thread records its own.
        bool last = holders_.fetch_sub(1) == 1;
        if (last) record_owner(nullptr, -1);
        error = mutex_.Unlock();
        if (error == wxMUTEX_NO_ERROR) return true;
        // A failed Unlock counts as still holding the lock, so the record is put back.
        holders_.fetch_add(1);
        holder_thread_.store(current_pthread());
        if (last) record_owner(saved_name, saved_owner);
    }
    const char* saved_name = owner_name_;
    ThreadContext* context = find_thread_context(-1);
    log_message_thread(context->index, "Unlock Mutex %p ERROR (%d).  Owner is %s tbtable->%p\n",
                       static_cast<void*>(this), static_cast<int>(error), saved_name ? saved_name : "(null)",
                       static_cast<void*>(context->trace));
    if (context->trace) context->trace->print_chain(log_stream(), 10);
    return false;
}

void BMutex::print_state(FILE* file) {
    if (!file) return;
    std::fprintf(file, "[T %d] TryLock %p is ", owner_, static_cast<void*>(this));
    // Read first because try_lock overwrites the owner name; a free lock is held briefly by this
    // probe.
    const char* name = owner_name_;
    if (try_lock(name, owner_)) {
        std::fputs("Free\n", file);
        unlock(name);
    } else {
        std::fprintf(file, "Held by %s\n", name ? name : "(null)");
    }
}

Locker::Locker(BMutex& mutex, const char* owner_name, int thread_index) : mutex_(&mutex), owner_name_(owner_name) {
    // If lock raises, the destructor never runs, so a lock not obtained is not released.
    mutex.lock(owner_name, thread_index);
}

void Locker::release() {
    if (!mutex_) return;
    mutex_->unlock(owner_name_);
    mutex_ = nullptr;
}

void BSemaphore::wait(const char* caller) {
    if (semaphore_.Wait() == wxSEMA_NO_ERROR) return;
    log_message("Semaphore %p ERROR in %s\n", static_cast<void*>(this), caller ? caller : "(null)");
    throw RTException("Semaphore Error", stop_exec);
}

void BSemaphore::post(const char* caller) {
    if (semaphore_.Post() == wxSEMA_NO_ERROR) return;
    log_message("Semaphore %p ERROR Bad Signal by %s\n", static_cast<void*>(this), caller ? caller : "(null)");
    throw RTException("Semaphore Overflow", stop_exec);
}

// An error reads as false too, just like a count of 0.
bool BSemaphore::try_wait() { return semaphore_.TryWait() == wxSEMA_NO_ERROR; }
