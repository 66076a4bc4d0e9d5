// PDEThread: the solver thread of one script job. It owns the job's files (debug file,
// job log, plot file), its worker pool and, from the parse on, the run context PDEData.
// Its body is one loop, PDEThread::state_machine, that moves the job through the job
// states of PDEState, calls one run stage per state, polls the job's request word and
// turns every error a stage raises into the job's next state.
//
// The front end creates a job (a PageItem and its PDEThread), starts a run with
// start_run and asks for pauses and stops through the request word. BATCH lists run
// their scripts as child jobs, one at a time, each with its own PDEThread.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "baselib/runtime/bfile.h"
#include "baselib/runtime/bstring.h"
#include "baselib/runtime/bstring_vector.h"
#include "baselib/runtime/bthread.h"
#include "baselib/runtime/date_time.h"
#include "baselib/containers/dvector_nested.h"
#include "baselib/containers/integer_vectors.h"
#include "baselib/runtime/locks.h"
#include "baselib/numerics/ran_table.h"
#include "run/job_vectors.h"
#include "run/stage_owner.h"

class PDEData;
class PageItem;
class RTException;
class ServiceThreadVector;
class Optimizer;

// The job states; the state machine writes each name to the job log with the timing
// switch. Numbers 3 and above 14 have no action.
enum PDEState : int32_t {
    PDEStart = 0,
    PDEIdle = 1,
    PDENamed = 2,
    PDEDefined = 4,
    PDEParsed = 5,
    PDEGridded = 6,
    PDEAnalyzed = 7,
    PDESolved = 8,
    PDEEndStage = 9,
    PDEDone = 10,
    PDEStop = 11,
    PDEClose = 12,
    PDEEnded = 13,   // the loop returns and the thread ends
    PDEBatchrun = 14,
};
// The name of a state, or null for a number without one.
const char* pde_state_name(int state);

// The request word: written by the front end, polled by the state machine and by
// PDEData::test_interrupt, which marks a request it acted on as taken.
enum JobRequest : int {
    kRequestNone = 0,
    kRequestPause = 1,
    kRequestTestStop = 2,
    kRequestClose = 3,
    kRequestStopNow = 4,
    kRequestTaken = 5,
};

class PDEThread : public BThread {
public:
    static constexpr int kPlotBufferBytes = 32 * 1024;

    // Registers the thread, opens the debug file, starts the thread and returns once
    // it has left PDEStart. When there is no free slot, the debug file cannot be opened
    // or the thread does not start, the user is told, construction_failed() is true and
    // the thread never runs: the creator deletes the job.
    PDEThread(const BString& path, bool batch_child, PageItem* page);
    // Closes the debug file (removing it when empty) and frees the members; main thread only.
    ~PDEThread() override;

    bool construction_failed() const { return construction_failed_; }

    // ---- front-end controls (main thread) ----
    // Run Script (domain_review false) or Domain Review: the job must be idle.
    void start_run(bool domain_review);
    // Close without asking: request word 3, and an idle job is woken to close.
    void force_close();
    void set_request(int word) { request_word.store(word); }

    // ---- files and logs ----
    // Splits the path into folder, name and extension and builds the file paths; with
    // consolidation makes the output folder (with the user's umask).
    void setpdename(const BString& path);
    // Opens the job log and writes its header; a batch child writes into its parent's.
    void open_logfile();
    // " +wall| cpu| " and the text to the job log, under the log lock; nothing while closed.
    void log_elapsed_time(const char* text);
    // The text with each newline turned into a blank, and one newline.
    void log_line(const char* text);
    // "\n %s Time:%s  Elapsed Time:%s\n".
    void log_time_stamp(const char* label);
    // Memory charged to the job thread and its workers in KiB; fold moves the
    // workers' counters into the thread's.
    int64_t memory_kib(bool fold);
    // Looks a file that the descriptor names up beside the script; result holds the
    // last path tried.
    bool locate_file(const BString& name, BString& result) const;
    FILE* debug_file() const { return debug_file_; }
    FILE* job_log() const { return job_log_; }
    BFile& plot_file() { return plot_file_; }
    // The plot file of a run is made once its descriptor has parsed, so that a failed
    // parse leaves the previous run's file as it was; a stage parsed again writes on
    // into it. It takes its name when closed, at the end of the run or of the job.
    // Either failure stops the run with the file's name and the system's reason.
    void open_plot_file();
    void close_plot_file();
    // A signal that asked the program to stop closes the job (stop_close), as the Q key
    // does, once: the job fails, and the console and the job log say which signal.
    void take_stop_signal();

    // ---- batch lists ----
    // Main thread: creates and starts a child job for the name (the batch program's
    // half of task 30). Another thread pushes task 30 and waits.
    void nogui_batch_run(const BString& name);
    // True when the name is this job's own descriptor or one of its BATCH parents'.
    bool runs_already(const BString& name) const;
    // A BATCH entry that did not run: dropped because its file is missing, or refused
    // because it would run its own list again. Each counts as a failed job.
    void count_failed_entry() { ++failed_entries_; }
    int failed_entries() const { return failed_entries_.load(); }

    // ---- worker set-up ----
    // Creates the worker pool with the worker count, or binds an existing one to the
    // new run context; stops and frees it.
    void start_pool();
    void stop_pool(const char* label);
    // The worker count clamped to 1..the thread limit: every path that sets it comes here.
    void set_worker_count(int count);
    // Kernels run on each worker by the pool ("servicestartup", "serviceshutdown").
    static void servicestartup(void* data, int first, int last, int worker, int thread_index);
    static void serviceshutdown(void* data, int first, int last, int worker, int thread_index);

    // ---- fields the run stages and the front end read and write ----
    std::atomic<bool> domain_review{false};     // "Domain Review" rather than "Run Script"
    bool batch_child = false;                   // one script of a BATCH list, run by a parent
    bool batch_list = false;                    // the descriptor is a BATCH list (set by the parser)
    // Terminate-batch flag (the batch program calls it stop-batch): a parent with the
    // flag set starts no further script; its child sets it.
    std::atomic<bool> terminate_batch{false};
    bool optimise = false;                      // a minimisation or maximisation run
    int32_t batch_delay = 1;                    // seconds a child waits in PDEClose (desktop)
    std::atomic<int32_t> request_word{kRequestNone};
    int32_t saved_request_word = 0;             // set aside while the front end exits all jobs
    int32_t stage_number = 0;
    int32_t system_errors = 0;                  // sys_err errors caught over the job's life
    int32_t worker_count = 1;
    uint64_t parse_start = 0;                   // elapsed-clock value when the parse starts
    int64_t job_start = 0;                      // millisecond clock at PDENamed
    int64_t job_cpu_start = 0;                  // process CPU milliseconds at PDENamed
    std::atomic<uint64_t> last_elapsed_shown{0};
    std::atomic<uint64_t> last_cpu_shown{0};
    DateTime start_date;                        // when the job log was opened
    DateTime stamp_date;                        // of the latest time stamp
    DateTime created;
    std::atomic<int32_t> job_state{PDEStart};
    PDEThread* parent = nullptr;                // a batch child's BATCH parent
    std::atomic<PDEThread*> child{nullptr};     // a parent's running child
    PageItem* page = nullptr;                   // the job's front-end record
    std::unique_ptr<PDEData> run_context;       // null until the first PDEDefined
    std::unique_ptr<ServiceThreadVector> pool;  // null outside a run
    StageOwner<Optimizer> optimizer;            // the downhill-simplex state; made by the first search
    bool consolidate = false;                   // job files go into the output sub-folder
    BString output_subfolder;                   // script name + "_output/" when consolidating
    BString descriptor_path;
    BString script_folder;                      // with its trailing "/"
    BString script_name;                        // without folder and extension
    BString extension;                          // with its ".", as typed
    BString plot_path;
    BString job_log_path;
    BString debug_path;
    BSemaphore started;                         // posted once when the thread leaves PDEStart
    BSemaphore run_semaphore;                   // wakes the thread in PDEIdle or PDEBatchrun
    BStringVector batch_names;                  // scripts of a BATCH list still to run, next at 1
    JobVectors history_save;                    // the stage histories, kept between stages
    BMutex close_lock;                          // "PdeClose": held while the run is released
    BMutex log_lock;                            // serialises the job log's prefixed lines
    static constexpr uint32_t kJobRandomSeed = 1;
    RanTable random;                            // the job's generator, seeded with kJobRandomSeed

    // The outcome the batch program's exit status reports: true once an error that is
    // no user request ended a run of this job, or the job could not be made.
    bool failed() const { return failed_.load(); }
    // A run that ended without the result it was asked for (an unconverged solution).
    void mark_failed() { failed_ = true; }

protected:
    void run() override;

private:
    // 0, EWOULDBLOCK when another run holds the file, or the error that stopped the open.
    int open_debug_file();
    bool start_thread();
    void close_debug_file();
    // Flushes the debug file; false, with the job failed and the user told, when it
    // could not be written.
    bool flush_debug_file();

    void state_machine();
    void one_pass();
    void poll_request();
    void run_state();
    void state_idle();
    void state_named();
    void state_defined();
    void state_parsed();
    void state_gridded();
    void state_end_stage();
    void state_done();
    void state_stop();
    void state_close();
    void state_batchrun();
    void close_steps();
    void write_banner();
    void end_run_context();

    void handle_error(const RTException& e);
    void handle_stop_exec(const RTException& e);
    void handle_system_error(const RTException& e);
    void handle_parse_error(const RTException& e);
    void handle_user_stop(int category);
    void handle_integer(int code);
    void handle_unknown();
    // An allocation that failed in the state's action: "Out of memory in <stage>", and
    // the run ends as after any error.
    void handle_out_of_memory(int state);

    bool construction_failed_ = false;
    std::atomic<bool> failed_{false};
    std::atomic<int> failed_entries_{0};
    FILE* debug_file_ = nullptr;                // the thread's error file, opened by the constructor
    bool debug_failed_ = false;                 // a flush of the debug file failed and was reported
    std::atomic<int> debug_write_error_{0};     // the system's error of the debug file's first failed write
    std::atomic<bool> stop_signal_taken_{false};
    FILE* job_log_ = nullptr;                   // null until PDENamed; a child's is its parent's
    BFile plot_file_;
};
