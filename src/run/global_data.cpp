/*
 * Turns the command line into flags, counts and name=value lists in one settings object, and
 * supplies version texts, duration texts and heap reports. get_params walks the words from left to
 * right and hands each to the reader for plain words, parameters or switches, so a later word can
 * override an earlier one. set_batch_program has to come before that walk, which opens with the
 * batch defaults. The fields filled have no lock, so the walk must end before other threads read
 * them. Heap work asked for on another thread goes to the main thread through the task list.
 */
#include "run/global_data.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <ctime>

#include "baselib/runtime/process_log.h"
#include "baselib/runtime/report_flags.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/run_clock.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "run/front_end.h"
#include "run/task_list.h"

namespace {

constexpr const char* kVersionNumber = "8.00";
constexpr const char* kPlatformTag = "/L64";
constexpr const char* kBuildTime = __TIME__;   // hh:mm:ss
constexpr const char* kBuildDate = __DATE__;   // "Mmm dd yyyy", the day padded to two characters

// Keep in the order of BannerText.
constexpr const char* kBannerTable[kBannerTexts] = {
    "Finite element solutions of partial differential equations",
    "Describe the problem; Calydor does the rest",
    "Help/index.html",
    "Copyright (c) Halvorn Inc.  All rights reserved.",
    "www.halvorn.com",
    "Telephone: +1 555 0100   Fax: +1 555 0101",
    "Halvorn Inc.",
    "1 Meridian Way, Spokane WA 99201",
    "support@halvorn.com",
};

constexpr const char* kPlotExtensionTable[GlobalData::kPlotExtensions] = {".pg5", ".pg6", ".pg7", ".pg8"};

int upper(char c) { return std::toupper(static_cast<unsigned char>(c)); }

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    int u = upper(c);
    return u >= 'A' && u <= 'F' ? u - 'A' + 10 : -1;
}

// A parameter setting reads name=value: the name a word of letters, digits and '_'
// that does not start with a digit, the value not empty.
bool well_formed_parameter(const char* word) {
    // The first '=' splits the word, so "a=b=c" passes with the value "b=c", while "=5" and "a="
    // are refused.
    const char* equals = std::strchr(word, '=');
    if (!equals || equals == word || equals[1] == '\0') return false;
    if (std::isdigit(static_cast<unsigned char>(word[0]))) return false;
    for (const char* c = word; c < equals; ++c)
        if (!std::isalnum(static_cast<unsigned char>(*c)) && *c != '_') return false;
    return true;
}

// Parts of a second are dropped: 3725999 ms gives 3725 s, hence 1 hour, 2 minutes and 5 seconds.
// with_hours must take an unsigned long long and two unsigned values, without_hours two unsigned
// values.
void duration_text(BString& text, uint64_t ms, const char* with_hours, const char* without_hours) {
    uint64_t seconds = ms / 1000;
    unsigned long long hours = seconds / 3600;
    unsigned minutes = static_cast<unsigned>((seconds / 60) % 60);
    unsigned rest = static_cast<unsigned>(seconds % 60);
    char buffer[64];
    if (hours > 0)
        std::snprintf(buffer, sizeof buffer, with_hours, hours, minutes, rest);
    else
        std::snprintf(buffer, sizeof buffer, without_hours, minutes, rest);
    text = buffer;
}

}  // namespace

GlobalData::GlobalData() {
    epsilon = machine_epsilon();
    product_name = "Calydor";
    version = kVersionNumber;
    for (int i = 0; i < kBannerTexts; ++i) banner[i] = kBannerTable[i];
    script_extension = ".pde";
    drawing_extension = ".dxf";
    job_log_suffix = "_log.txt";
    for (int i = 0; i < kPlotExtensions; ++i) plot_extensions[i] = kPlotExtensionTable[i];

    short_title.assign_concat(product_name.c_str(), " ", kVersionNumber);
    build_text.assign_concat(" Linux64  ", kBuildTime, "  ", kBuildDate);
    // The tag has to be appended before the texts below are made, since they copy version and,
    // through version_line, carry it into full_title: "Calydor Version 8.00/L64", then build time
    // and date.
    version.append_text(kPlatformTag, 0);
    version_copy = version;
    version_line.assign_concat("Version ", version.c_str(), "  ", kBuildTime, " ", kBuildDate);
    full_title.assign_concat(product_name.c_str(), " ", version_line.c_str());
}

// The window, notebook and preferences pointers are plain ones, so destroying the settings does
// not delete what they point to.
GlobalData::~GlobalData() = default;

// Flags and parameter lists are not reset, so a second call would build on the first; file is
// cleared at the start.
int GlobalData::get_params(BString& file, int argc, const char* const* argv) {
    TRACE("GlobalData::get_params");
    file = "";
    // Set ahead of the loop so that -E can still clear run_at_once.
    if (batch_program) exit_when_done = run_at_once = maximised = true;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (argument[0] != '-') {
            plain_argument(file, argument);
        } else if (std::strcmp(argument, "-param") == 0) {
            // The settings end at the first word that is not one; that word is then read
            // as an ordinary argument.
            i = parameter_words(i + 1, argc, argv) - 1;
        } else if (argument[1] != '\0') {
            switch_argument(argument);
        }
    }
    return file.length();
}

bool GlobalData::wants_no_preferences(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (a[0] == '-' && upper(a[1]) == 'N' && upper(a[2]) == 'I') return true;
    }
    return false;
}

void GlobalData::plain_argument(BString& file, const char* argument) {
    file = argument;
    open_as_script = true;
    BString lower_name(file);
    lower_name.lower();
    // Positions count from 1, and 0 means not found. For "mesh.pg7" at is 5 and after is 8, the
    // last character, so plot_digit becomes 7.
    if (int at = lower_name.find(".pg")) {
        view = true;
        // Only a digit counts as the plot-file version: "x.pg" and "x.pgz" name none.
        int after = at + 3;
        char c = after <= lower_name.length() ? lower_name.at(after) : '\0';
        plot_digit = static_cast<int16_t>(c >= '0' && c <= '9' ? c - '0' : 0);
    }
}

// Returns the index of the first word not consumed, or argc; the caller takes one off because its
// own loop steps on.
int GlobalData::parameter_words(int next, int argc, const char* const* argv) {
    for (; next < argc; ++next) {
        const char* word = argv[next];
        if (word[0] == '-' || word[0] == '/' || !std::strchr(word, '=')) break;
        if (!well_formed_parameter(word)) {
            std::string text = format_text("Invalid parameter setting \"%s\": a setting reads name=value", word);
            log_message("ERROR: %s\n", text.c_str());
            Dialog::errordlg("Error", text.c_str());
            parameters_refused = true;
            continue;
        }
        // Both lists grow together and a refused word enters neither, so entries at the same
        // position belong together.
        parameter_texts.push_text(word);
        BString name;
        name.assign_text(word, static_cast<int>(std::strchr(word, '=') - word));
        parameter_names.push(name);
    }
    return next;
}

bool GlobalData::thread_switch(const char* a) {
    if (a[2] == '\0') return true;
    if (upper(a[2]) == 'M' && a[3] == '\0') {
        report_flags::set_timing(true);
        return true;
    }
    if (upper(a[2]) == 'X' && (a[3] == '\0' || (upper(a[3]) == 'X' && a[4] == '\0'))) {
        set_thread_check(true, upper(a[3]) == 'X');
        return true;
    }
    // The count is kept in the preferences file: only a count a run can use, and
    // nothing after its digits.
    long count = 0;
    const char* c = a + 2;
    // The test on count ends a long row of digits before it can overflow: with a limit of 24,
    // "250" stops at 25 with the '0' unread, and the next line refuses it.
    for (; std::isdigit(static_cast<unsigned char>(*c)) && count <= thread_limit; ++c) count = count * 10 + (*c - '0');
    if (*c != '\0' || count < 1 || count > thread_limit) return false;
    requested_threads = static_cast<int>(count);
    return true;
}

void GlobalData::switch_argument(const char* a) {
    bool valid = true;
    switch (upper(a[1])) {
        case 'B': {
            uint32_t word = 0;
            // Stops at the first character that is no hex digit: "-B1F" gives 31, and -B alone
            // gives 0.
            for (const char* c = a + 2; hex_digit(*c) >= 0; ++c) word = word * 16 + hex_digit(*c);
            debug_word = word;
            break;
        }
        case 'D': default_dxf = true; break;
        // Order decides: "-Q -E" leaves run_at_once off, "-E -Q" turns it on.
        case 'E': run_at_once = false; break;
        case 'F': report_flags::set_flush(true); break;
        case 'M': maximised = true; break;
        case 'N':
            switch (upper(a[2])) {
                case '\0':
                case 'M': no_autoload = true; break;
                case 'C': no_consolidate = true; break;
                case 'I': no_preferences = true; break;
                default: valid = false; break;
            }
            break;
        case 'P':
            // Other words beginning with -P ("-Param", "-px") are ignored.
            if (a[2] == '\0') parse_only = true;
            break;
        case 'Q': maximised = run_at_once = exit_when_done = true; break;
        case 'R':
            if (a[2] == '\0') open_as_script = run_at_once = true;
            break;
        case 'S': maximised = run_at_once = exit_when_done = silent = true; break;
        case 'T':
            // Each -T starts over, so "-T4 -TM" ends with no count given, as does a refused count.
            // The error is reported here and valid stays true, so a second dialog does not follow.
            requested_threads = 0;
            if (!thread_switch(a)) {
                Dialog::errordlg(product_name.c_str(),
                                 format_text("Invalid Switch %s: -T takes a thread count from 1 to %d, -TM or -TX", a,
                                             thread_limit)
                                     .c_str());
            }
            break;
        case 'V': view = true; break;
        case 'X': exit_when_done = true; break;
        default: valid = false; break;
    }
    if (!valid) Dialog::errordlg(product_name.c_str(), "Invalid Switch");
}

// The leading :: is needed: without it the name would find this member, which would call itself
// without end.
int64_t GlobalData::clock_ms() { return ::clock_ms(); }

uint32_t GlobalData::elapsed_ms(uint32_t start) {
    return elapsed_between(start, static_cast<uint32_t>(::clock_ms()));
}

// With start 4294967290 and now 10 the result is 16. A span of 2^32 ms (about 49.7 days) or more
// comes out short by whole multiples of 2^32.
uint32_t GlobalData::elapsed_between(uint32_t start, uint32_t now) {
    // Unsigned subtraction wraps once when the clock has passed 2^32 since start.
    return start == 0 ? now : now - start;
}

void GlobalData::format_time(BString& text, uint32_t ms) { duration_text(text, ms, "%llu:%02u:%02u", "%u:%02u"); }

// Both patterns fill eight characters, so a column stays aligned up to 99 hours: " 2:05:09" and "
// 5:09".
void GlobalData::format_elapsed(BString& text, uint64_t ms) {
    duration_text(text, ms, "%2llu:%02u:%02u", "%5u:%02u");
}

void GlobalData::format_ms(BString& text, int64_t ms) { text = ::format_ms(ms).c_str(); }

void GlobalData::log_time_prefix(FILE* file) {
    if (!file) return;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's own structure, so threads logging at once do not share the
    // static one behind localtime.
    localtime_r(&now, &local);
    char clock_text[16];
    std::strftime(clock_text, sizeof clock_text, "%H:%M:%S", &local);
    std::fprintf(file, " %s| ", clock_text);
}

// Halves d until adding it to 1 loses it. In IEEE doubles 2^-52 survives and 2^-53 rounds back to
// 1, so twice 2^-53 is returned. volatile forces each value into a stored double, since a wider
// register could keep the lost bit.
double GlobalData::machine_epsilon() {
    for (int i = 20; i <= 64; ++i) {
        volatile double d = std::ldexp(1.0, -i);
        volatile double sum = 1.0 + d;
        if (sum - 1.0 != d) return 2 * d;
    }
    return 0;
}

int GlobalData::heapsummary(FILE* file, const char* caption) {
    TRACE("GlobalData::heapsummary");
    TraceStack* stack = trace_scope_.context()->trace;
    log_message("HeapSummary: %s\n", caption ? caption : "");
    if (stack && log_stream()) stack->print_chain(log_stream(), 10);
    if (file) {
        std::fprintf(file, "HeapSummary: %s\n", caption ? caption : "");
        if (stack) stack->print_chain(file, 10);
        std::fflush(file);
    }
    if (!is_thread_at(kMainThreadIndex)) {
        // Starts at 0, so a task that leaves no answer counts as an unsound heap. The task gets
        // the address of this local, so call must not return while the task may still write to it.
        uint8_t sound = 0;
        task_list().call(kTaskHeapCheck, file, 0, const_cast<char*>(caption), 0, &sound, "heapsummary",
                         trace_scope_.context()->index);
        return sound;
    }
    return heap_dump_stub(file, caption);
}

void GlobalData::heapdump(FILE* file, const char* caption, bool flag) {
    TRACE("GlobalData::heapdump");
    TraceStack* stack = trace_scope_.context()->trace;
    // Unlike in heapsummary, the log gets the caption alone; the trace chain goes just to file.
    log_message("HeapDump: %s\n", caption ? caption : "");
    if (stack && file) stack->print_chain(file, 10);
    if (!is_thread_at(kMainThreadIndex)) {
        task_list().call(kTaskHeapDump, file, flag ? 1 : 0, const_cast<char*>(caption), 0, nullptr, "heapdump",
                         trace_scope_.context()->index);
        return;
    }
    gHeapDump(file, caption);
}

// Returns 1 or leaves by the throw, so callers need no test for 0. The thrown value is a bare
// enum, which a handler for RTException does not catch.
int GlobalData::heapcheck(FILE* file, const char* caption) {
    TRACE("GlobalData::heapcheck");
    if (heapsummary(file, caption)) return 1;
    Dialog::askok(nullptr, "Heap Error");
    log_message("Heap Error\n");
    throw StopCode(stop_quit);
}

GlobalData& global_data() {
    // Built on the first call, so static initialisers in other sources can use it whatever order
    // they run in; the language also guards that first call against racing threads.
    static GlobalData settings;
    return settings;
}

namespace {
// The settings exist before the entry point runs.
struct SettingsBuilder {
    SettingsBuilder() { global_data(); }
} settings_builder;
}  // namespace
