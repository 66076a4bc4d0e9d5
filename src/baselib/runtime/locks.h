// BMutex, Locker and BSemaphore: the named lock, its scoped holder and the counting
// semaphore, over the toolkit's own. A lock remembers the name and thread of its
// holder for diagnostics; every failure of the toolkit object is reported.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <wx/thread.h>

class BMutex {
public:
    BMutex();
    BMutex(const BMutex&) = delete;
    BMutex& operator=(const BMutex&) = delete;

    // Waits for the lock; raises "Lock %p (%s) returns error %d" on a toolkit error.
    bool lock(const char* owner_name, int thread_index);
    // Takes the lock when it is free; false when it is held.
    bool try_lock(const char* owner_name, int thread_index);
    // Releases the lock; a toolkit error is logged and false returned.
    bool unlock(const char* owner_name);
    // "[T %d] TryLock %p is Free" or "... Held by %s".
    void print_state(FILE* file);

    int holders() const { return holders_.load(); }
    int owner() const { return owner_; }
    const char* owner_name() const { return owner_name_; }

private:
    void record_owner(const char* name, int index);

    wxMutex mutex_;
    const char* owner_name_ = nullptr;
    std::atomic<int> holders_{0};   // lock calls not yet matched by an unlock
    int16_t owner_ = -1;
    // The system id of the holding thread: the toolkit's default mutex does not check
    // who unlocks it, and unlocking a mutex one does not hold is undefined.
    std::atomic<unsigned long> holder_thread_{0};
};

// Holds a BMutex from construction to destruction, unwinding included.
class Locker {
public:
    Locker(BMutex& mutex, const char* owner_name, int thread_index);
    ~Locker() { release(); }
    Locker(const Locker&) = delete;
    Locker& operator=(const Locker&) = delete;
    void release();

private:
    BMutex* mutex_;
    const char* owner_name_;
};

class BSemaphore {
public:
    BSemaphore() : semaphore_(0, 0) {}
    BSemaphore(const BSemaphore&) = delete;
    BSemaphore& operator=(const BSemaphore&) = delete;

    // Takes one count, waiting while it is 0; "Semaphore Error" on a toolkit error.
    void wait(const char* caller);
    // Adds one count; "Semaphore Overflow" on a toolkit error.
    void post(const char* caller);
    // Takes one count if available without waiting.
    bool try_wait();

private:
    wxSemaphore semaphore_;
};
