// GlobalData: the process-wide settings of each program: the command-line switches, a
// few fixed limits, the version and title texts, the suffixes every job appends to its
// descriptor's name, the main-thread objects, and the clocks and duration texts of the
// logs. One object, built before the entry point (global_data()), read from every thread.
//
// GlobalData::clock_ms and GlobalData::format_ms are the run clock's clock_ms and
// format_ms (baselib/runtime/run_clock.h) under the settings' names: one clock for the process.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "baselib/runtime/bstring.h"
#include "baselib/runtime/bstring_vector.h"
#include "baselib/runtime/exception_categories.h"

class Config;
class MainWindow;
class PageStack;
class About;

// The bare stop value a failed heap check throws (not an RTException).
using StopCode = ExceptionCategory;

// The banner texts, in the order they are kept.
enum BannerText {
    kStatement, kTagline, kHelpFile, kRightsNotice, kWebAddress, kTelephone, kAddress1, kAddress2,
    kContact, kBannerTexts
};

class GlobalData {
public:
    static constexpr int kPlotExtensions = 4;
    // Switch T accepts worker counts 1 to this limit; a run's worker count is capped by it.
    static constexpr int kThreadLimit = 24;

    GlobalData();
    ~GlobalData();
    GlobalData(const GlobalData&) = delete;
    GlobalData& operator=(const GlobalData&) = delete;

    // The batch program sets this before reading the command line: its runs start at
    // once, and the program ends when they are done.
    void set_batch_program(bool batch) { batch_program = batch; }
    // Called by the application object before the command line is read; nothing to do.
    void init_hook() {}

    // Reads the arguments after the program's name into the switch flags; the file named
    // (the last plain word) is left in file. Returns the file name's length, 0 for none.
    // "Invalid Switch" is reported and reading goes on; a malformed "-param" word is
    // reported and marks the command line refused.
    int get_params(BString& file, int argc, const char* const* argv);
    // True when the arguments hold the switch NI (so the preferences are not read even
    // where they are read before the whole command line).
    static bool wants_no_preferences(int argc, const char* const* argv);

    // Clocks and duration texts. clock_ms is monotonic: durations never go negative when
    // the wall clock is set.
    static int64_t clock_ms();
    // Milliseconds since start, modulo 2^32; a start of 0 gives the clock itself.
    static uint32_t elapsed_ms(uint32_t start);
    static uint32_t elapsed_between(uint32_t start, uint32_t now);
    // "%d:%02d:%02d" from one hour on, else "%d:%02d".
    static void format_time(BString& text, uint32_t ms);
    // "%2d:%02d:%02d" from one hour on, else "%5d:%02d": log prefixes and status panel.
    static void format_elapsed(BString& text, uint64_t ms);
    // "%d:%02d:%02d.%03d" from one hour on, else "%d:%02d.%03d".
    static void format_ms(BString& text, int64_t ms);
    // Writes " hh:mm:ss| " with the current time of day.
    static void log_time_prefix(FILE* file);
    // The machine precision found by halving: 2^-52 in IEEE double arithmetic.
    static double machine_epsilon();

    // Heap diagnostics: the caption and the trace chain to the log and the file; 1 when
    // the heap is sound. Only the main thread runs them in this build.
    int heapsummary(FILE* file, const char* caption);
    void heapdump(FILE* file, const char* caption, bool flag);
    // heapsummary; an unsound heap shows "Heap Error" and throws StopCode stop_quit.
    int heapcheck(FILE* file, const char* caption);

    // Switches and state flags.
    bool default_dxf = false;       // D: a missing file is looked for with ".dxf"
    bool exit_when_done = false;    // X, Q, S: a finished job closes and the program quits
    bool open_as_script = false;    // a plain file argument, R
    bool run_at_once = false;       // R, Q, S; cleared by E
    bool view = false;              // V, or a file name holding ".pg"
    bool stop_batch = false;        // Stop Batch: a BATCH list starts no further script
    bool loop_running = false;      // the event or task loop is running
    // A signal that asked the program to stop (SIGINT, SIGTERM, SIGHUP), 0 while none
    // did: every job closes at its next check-in, as after the Q key, and fails.
    std::atomic<int> stop_signal{0};
    bool maximised = false;         // M, Q, S
    bool no_autoload = false;       // N, NM: no automatic reading of the stored mesh
    bool no_consolidate = false;    // NC: CONSOLIDATE_OUTPUT off for this process
    bool no_preferences = false;    // NI: the preferences file is neither read nor written
    bool parse_only = false;        // P: a successful parse ends the run
    bool silent = false;            // S: no window, no question, no pause
    bool batch_program = false;
    bool parameters_refused = false;   // a "-param" word was malformed
    int16_t major_version = 8;
    int16_t plot_digit = 0;         // the digit after ".pg" in the named file; 0: none
    uint32_t debug_word = 0;        // B: fault injection of the signal recovery
    int side_panel_size = 180;
    int requested_threads = 0;      // T<n>; 0: not given
    int thread_limit = kThreadLimit;
    double epsilon = 0;

    const char* initial_mesh_suffix = "_initialmesh.xfr";
    const char* restart_suffix = "_restart.xfr";
    const char* output_folder_suffix = "_output/";
    BString system_text;

    MainWindow* main_window = nullptr;
    PageStack* job_notebook = nullptr;
    About* about_window = nullptr;
    Config* preferences = nullptr;

    BStringVector parameter_texts;   // every name=value word after "-param", whole
    BStringVector parameter_names;   // their names, in the same order

    BString product_name;
    BString build_text;
    BString version;
    BString full_title;
    BString short_title;
    BString version_line;
    BString version_copy;
    BString banner[kBannerTexts];   // indexed by BannerText
    BString script_extension;
    BString drawing_extension;
    BString job_log_suffix;
    BString plot_extensions[kPlotExtensions];
    BString program_folder;
    BString user_folder;

private:
    void switch_argument(const char* argument);
    // The switch T: TM, TX, TXX or a thread count; false for anything else.
    bool thread_switch(const char* argument);
    int parameter_words(int next, int argc, const char* const* argv);
    void plain_argument(BString& file, const char* argument);
};

// The settings object of the process.
GlobalData& global_data();
