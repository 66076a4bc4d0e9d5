// BThread: every thread of the system other than the main one. A joinable toolkit
// thread that owns a slot of the thread table for its whole life: the job and view
// threads and the workers of the pool derive from it and supply run(). Also the
// interrupt poll of the job's request word and a plain sleep.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <wx/thread.h>

struct ThreadContext;

class BThread : public wxThread {
public:
    // Takes a slot of the thread table with a new context holding the two files. When
    // all slots are in use the index stays 0 and there is no context: such a thread
    // refuses to start, and its creator must refuse the work (it is not the main thread).
    BThread(FILE* error_file, FILE* job_log);
    // Joins a thread that is still running, then frees the slot and its context.
    ~BThread() override;
    BThread(const BThread&) = delete;
    BThread& operator=(const BThread&) = delete;

    // Creates and runs the system thread; 0 on success, else the toolkit's error code,
    // logged as "wx Create error %d\n" or "wx Run error %d\n". A thread without a slot
    // is never started.
    int start();
    // Joins the thread; "Bthread Wait for GUI Thread!" for the main thread's index.
    void wait();

    int index() const { return index_; }
    ThreadContext* context() const { return context_; }

protected:
    // The body of the thread, on the new thread.
    virtual void run() = 0;

private:
    ExitCode Entry() override;

    int16_t index_ = 0;
    ThreadContext* context_ = nullptr;
    bool running_ = false;   // started and not yet joined
};

// The request word of a job: 0 nothing, 1 pause, 2 test stop; other values are the run
// control's. Returns 0 for a null pointer or a word of 0. Sleeps in steps of 200 ms while
// the word is 1; raises "TEST_STOP INTERRUPT" when it is 2 (and resets it to 0);
// otherwise returns the value first read.
int test_interrupt_flag(std::atomic<int>* request);

// Suspends the calling thread.
void sleep_ms(int milliseconds);
