/*
 * Checks how a command line is read into a GlobalData, and the clock, duration, version and heap
 * report helpers around it. run_command_line parses a list of words into a fresh object, and
 * summary condenses the outcome to one line, so a table row can also show that a switch changed
 * none of the other listed settings. Some switches act on the process instead of the object; these
 * are cleared before and after each parse, and the summary is taken in between. The heap test has
 * to serve tasks, because a report asked for by another thread is carried out on the main one.
 */
#include "run/global_data.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <regex>
#include <thread>
#include <string>
#include <vector>

#include "baselib/runtime/report_flags.h"
#include "baselib/runtime/rt_exception.h"
#include "support/capture.h"
#include "support/task_server.h"

namespace {

// Which thread checks are on, seen as a user sees them: the mismatch report that a
// traced call from this (main) thread writes when it names another owner (-TX), or
// names none (-TXX).
std::string thread_checks() {
    test_support::LogCapture log;
    // The first probe names an owner that is not this thread, the second gives -1 for no owner.
    // The capture above must already be running, since the mismatches are reported to the log.
    thread_context(kMainThreadIndex + 1, "owned probe");
    thread_context(-1, "unowned probe");
    std::string text = log.text();
    std::string checks;
    // The leading "in " keeps the two apart: "owned probe" alone would also be found inside
    // "unowned probe".
    if (text.find("in owned probe") != std::string::npos) checks += "TX ";
    if (text.find("in unowned probe") != std::string::npos) checks += "TXX ";
    return checks;
}

// The flags and numbers a command line changed, as one line: a name for every flag
// set, then the numbers that are not 0 and the parameter lists.
std::string summary(const GlobalData& g) {
    // The order of the calls below fixes the order of the words in the expected texts, whatever
    // the order on the command line: -E -X -M -V -F reads "exit view max flush".
    std::string s = thread_checks();
    auto flag = [&s](bool on, const char* name) {
        if (on) s += std::string(name) + " ";
    };
    flag(g.default_dxf, "D");
    flag(g.exit_when_done, "exit");
    flag(g.open_as_script, "script");
    flag(g.run_at_once, "run");
    flag(g.view, "view");
    flag(g.maximised, "max");
    flag(g.no_autoload, "noload");
    flag(g.no_consolidate, "NC");
    flag(g.no_preferences, "NI");
    flag(g.parse_only, "P");
    flag(g.silent, "S");
    flag(g.parameters_refused, "refused");
    flag(report_flags::timing(), "timing");
    flag(report_flags::flush(), "flush");
    // A number of 0 is left out, so a switch that sets 0 looks the same as one that was not given.
    if (g.plot_digit) s += "digit=" + std::to_string(g.plot_digit) + " ";
    if (g.debug_word) s += "B=" + std::to_string(g.debug_word) + " ";
    if (g.requested_threads) s += "T=" + std::to_string(g.requested_threads) + " ";
    // These lists count from 1 and run in parallel: the whole setting and its name, so a=1 appears
    // as param:a=1/a.
    for (int i = 1; i <= g.parameter_texts.length(); ++i)
        s += std::string("param:") + g.parameter_texts[i].c_str() + "/" + g.parameter_names[i].c_str() + " ";
    // Takes off the last space. The test for an empty text is needed because pop_back on an empty
    // string is undefined.
    if (!s.empty()) s.pop_back();
    return s;
}

struct Parsed {
    std::string file;
    int result;
    std::string flags;
    std::string printed;
};

// The process-wide switches a command line may turn on are off before it is read and
// again afterwards, so that every test after it runs as it would alone.
struct ProcessSwitchesOff {
    ProcessSwitchesOff() { all_off(); }
    ~ProcessSwitchesOff() { all_off(); }
    static void all_off() {
        report_flags::set_timing(false);
        report_flags::set_flush(false);
        set_thread_check(false, false);
    }
};

Parsed run_command_line(const std::vector<const char*>& words, bool batch = false) {
    // Declared first and so destroyed last: the switches stay as the command line set them until
    // the summary in the return statement has been made.
    ProcessSwitchesOff restore;
    GlobalData settings;
    // A new object for each call, told whether it is the batch program before the words are read,
    // because that changes what they lead to.
    settings.set_batch_program(batch);
    // The first word is the program's name, as in main, and is not read as a file or a switch.
    std::vector<const char*> argv{"Calydor8n"};
    argv.insert(argv.end(), words.begin(), words.end());
    BString file;
    test_support::LogCapture log;
    testing::internal::CaptureStdout();
    int result = settings.get_params(file, static_cast<int>(argv.size()), argv.data());
    std::string printed = testing::internal::GetCapturedStdout();
    return {file.c_str(), result, summary(settings), printed};
}

constexpr const char* kInvalid = "Halt: Calydor: Invalid Switch\n";

// The refusal of a thread switch, which says what the switch takes.
std::string invalid_thread_switch(const char* word) {
    return std::string("Halt: Calydor: Invalid Switch ") + word + ": -T takes a thread count from 1 to 24, -TM or -TX\n";
}

TEST(GlobalData, CommandLineCases) {
    struct Case {
        std::vector<const char*> words;
        const char* file;
        const char* flags;
        std::string printed;
    };
    // The last file name wins. A bare -T takes back an earlier -T6. The digits after -B are
    // hexadecimal: 1a0 is 256 + 160 = 416. -param must be in lower case and takes the name=value
    // words behind it; /x=1 is a file name instead. A refused switch prints its message and
    // reading continues, so -G -1 -D gives two messages and still sets D. A plot file turns on
    // viewing, and a digit after .pg is kept, so plot.pg7 gives digit=7.
    const Case cases[] = {
        {{}, "", "", ""},
        {{"first.pde", "second.pde"}, "second.pde", "script", ""},
        {{"-T4"}, "", "T=4", ""},
        {{"-t12"}, "", "T=12", ""},
        {{"-T24"}, "", "T=24", ""},
        {{"-TM"}, "", "timing", ""},
        {{"-T"}, "", "", ""},
        {{"-T6", "-T"}, "", "", ""},
        {{"-TX"}, "", "TX", ""},
        {{"-TXX"}, "", "TX TXX", ""},
        // Thread counts are kept in the preferences: only 1 to 24 are taken, and only
        // the forms of the switch.
        {{"-T0"}, "", "", invalid_thread_switch("-T0")},
        {{"-T25"}, "", "", invalid_thread_switch("-T25")},
        {{"-T99999999999999999999"}, "", "", invalid_thread_switch("-T99999999999999999999")},
        {{"-Tabc"}, "", "", invalid_thread_switch("-Tabc")},
        {{"-T6abc"}, "", "", invalid_thread_switch("-T6abc")},
        {{"-TMX"}, "", "", invalid_thread_switch("-TMX")},
        {{"-TXY"}, "", "", invalid_thread_switch("-TXY")},
        {{"-Bff"}, "", "B=255", ""},
        {{"-bFF"}, "", "B=255", ""},
        {{"-Bz"}, "", "", ""},
        {{"-B1a0"}, "", "B=416", ""},
        {{"-param", "a=1", "b=2", "-R", "job.pde"}, "job.pde",
         "script run param:a=1/a param:b=2/b", ""},
        {{"-param", "a=1", "word", "job.pde"}, "job.pde", "script param:a=1/a", ""},
        {{"-param"}, "", "", ""},
        {{"-Param", "x=1"}, "x=1", "script", ""},
        {{"-param", "/x=1"}, "/x=1", "script", ""},
        {{"-P"}, "", "P", ""},
        {{"-px"}, "", "", ""},
        {{"-N"}, "", "noload", ""},
        {{"-NM"}, "", "noload", ""},
        {{"-nm"}, "", "noload", ""},
        {{"-NC"}, "", "NC", ""},
        {{"-ni"}, "", "NI", ""},
        {{"-NX"}, "", "", kInvalid},
        {{"-G", "-1", "-D"}, "", "D", "Halt: Calydor: Invalid Switch\nHalt: Calydor: Invalid Switch\n"},
        {{"-"}, "", "", ""},
        {{"-R"}, "", "script run", ""},
        {{"-Rx"}, "", "", ""},
        {{"-Q"}, "", "exit run max", ""},
        {{"-S"}, "", "exit run max S", ""},
        {{"-E", "-X", "-M", "-V", "-F"}, "", "exit view max flush", ""},
        {{"plot.pg7"}, "plot.pg7", "script view digit=7", ""},
        {{"PLOT.PG7"}, "PLOT.PG7", "script view digit=7", ""},
        // Only a digit after ".pg" is a plot-file version.
        {{"plot.pg"}, "plot.pg", "script view", ""},
        {{"plot.pgx"}, "plot.pgx", "script view", ""},
    };
    for (const auto& c : cases) {
        Parsed run = run_command_line(c.words);
        std::string line;
        for (const char* w : c.words) line += std::string(w) + " ";
        EXPECT_EQ(run.file, c.file) << line;
        EXPECT_EQ(run.result, static_cast<int>(run.file.size())) << line;
        // The return value is the length of the file name, so it is 0 when none was given.
        EXPECT_EQ(run.flags, c.flags) << line;
        EXPECT_EQ(run.printed, c.printed) << line;
    }
}

TEST(GlobalData, MalformedParameterWordsAreRefused) {
    const char* expected_refusal =
        "Halt: Error: Invalid parameter setting \"%s\": a setting reads name=value\n";
    // An empty name, an empty value, a name that starts with a digit, and names holding a space or
    // a dot.
    for (const char* word : {"=5", "a=", "1a=2", "a b=2", "a.b=1"}) {
        Parsed run = run_command_line({"-param", word, "ok=1", "job.pde"});
        char printed[200];
        std::snprintf(printed, sizeof printed, expected_refusal, word);
        EXPECT_EQ(run.printed, printed) << word;
        // The refusal is recorded in a flag, but the words behind it are still read: ok=1 is taken
        // and the file is found.
        EXPECT_EQ(run.flags, "script refused param:ok=1/ok") << word;
        EXPECT_EQ(run.file, "job.pde") << word;
    }
    // The first = ends the name and later ones belong to the value, so the name is _x2 and the
    // value a=b. A name may start with an underscore.
    EXPECT_EQ(run_command_line({"-param", "_x2=a=b"}).flags, "param:_x2=a=b/_x2");
}

TEST(GlobalData, BatchProgramRunsAndEndsUnlessTold) {
    EXPECT_EQ(run_command_line({"job"}, true).flags, "exit script run max");
    // For the batch program -E takes away the run flag that it has by default, while exit and max
    // stay set.
    EXPECT_EQ(run_command_line({"-E", "job"}, true).flags, "exit script max");
}

TEST(GlobalData, NoPreferencesSwitchIsFoundAnywhere) {
    struct Case {
        std::vector<const char*> words;
        bool found;
    };
    const Case cases[] = {
        {{"job.pde"}, false}, {{"-NI", "job.pde"}, true}, {{"job.pde", "-ni"}, true},
        {{"-NC"}, false},     {{"NI"}, false},            {{"-param", "a=1", "-Ni"}, true},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv{"Calydor8n"};
        argv.insert(argv.end(), c.words.begin(), c.words.end());
        // Looks at the words alone, without a GlobalData, in either case and at any position. The
        // dash is required, so the plain word NI does not count.
        EXPECT_EQ(GlobalData::wants_no_preferences(static_cast<int>(argv.size()), argv.data()), c.found)
            << c.words.back();
    }
}

TEST(GlobalData, DurationTexts) {
    struct Case {
        uint64_t ms;
        const char* ms_text;
        const char* time_text;
        const char* elapsed_text;
    };
    // 3723456 ms are 1 h, 2 min and 3.456 s. Hours appear from 3600000 ms on. Without the
    // milliseconds the rest is cut, not rounded, so 59999 gives 0:59. The elapsed text is filled
    // with spaces to 8 characters and grows beyond that for 100 hours.
    const Case cases[] = {
        {3723456, "1:02:03.456", "1:02:03", " 1:02:03"},
        {59999, "0:59.999", "0:59", "    0:59"},
        {0, "0:00.000", "0:00", "    0:00"},
        {3599999, "59:59.999", "59:59", "   59:59"},
        {3600000, "1:00:00.000", "1:00:00", " 1:00:00"},
        {360000000, "100:00:00.000", "100:00:00", "100:00:00"},
    };
    for (const auto& c : cases) {
        // The three calls share one text, so each must replace what the one before left there.
        BString text;
        GlobalData::format_ms(text, static_cast<int64_t>(c.ms));
        EXPECT_STREQ(text.c_str(), c.ms_text) << c.ms;
        GlobalData::format_time(text, static_cast<uint32_t>(c.ms));
        EXPECT_STREQ(text.c_str(), c.time_text) << c.ms;
        GlobalData::format_elapsed(text, c.ms);
        EXPECT_STREQ(text.c_str(), c.elapsed_text) << c.ms;
    }
}

TEST(GlobalData, ElapsedTimeAcrossTheMillisecondWrap) {
    // Unsigned 32-bit subtraction carries over the wrap: 0x100 ms up to the wrap and 0x10 after it
    // make 0x110.
    EXPECT_EQ(GlobalData::elapsed_between(0xffffff00u, 0x10u), 0x110u);
    EXPECT_EQ(GlobalData::elapsed_between(0xffffffffu, 0u), 1u);
    EXPECT_EQ(GlobalData::elapsed_between(1000u, 4500u), 3500u);
    // A start of 0 means "from the clock's origin".
    EXPECT_EQ(GlobalData::elapsed_between(0u, 4500u), 4500u);
}

TEST(GlobalData, ClockNeverRunsBackward) {
    int64_t before = GlobalData::clock_ms();
    uint32_t second_ago = static_cast<uint32_t>(before - 1000);
    int64_t after = GlobalData::clock_ms();
    EXPECT_GE(after, before);
    uint32_t elapsed = GlobalData::elapsed_ms(second_ago);
    // The start lies 1000 ms before a clock value already taken, so a clock that does not go back
    // gives at least that. The upper bound leaves time for a slow machine but still catches a
    // difference that wrapped to a huge number.
    EXPECT_GE(elapsed, 1000u);
    EXPECT_LT(elapsed, 60000u);
}

TEST(GlobalData, VersionTextsAndDefaults) {
    GlobalData g;
    EXPECT_STREQ(g.short_title.c_str(), "Calydor 8.00");
    EXPECT_STREQ(g.version.c_str(), "8.00/L64");
    EXPECT_STREQ(g.version_copy.c_str(), "8.00/L64");
    // Build time and date are compared by shape, since their values depend on the build. The day
    // may begin with a space, as in the text of the __DATE__ macro.
    const std::string stamp = "[0-9]{2}:[0-9]{2}:[0-9]{2}";
    const std::string date = "[A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4}";
    EXPECT_TRUE(std::regex_match(g.build_text.c_str(), std::regex(" Linux64  " + stamp + "  " + date)))
        << g.build_text.c_str();
    EXPECT_TRUE(std::regex_match(g.version_line.c_str(), std::regex("Version 8\\.00/L64  " + stamp + " " + date)))
        << g.version_line.c_str();
    EXPECT_EQ(std::string(g.full_title.c_str()), std::string("Calydor ") + g.version_line.c_str());
    EXPECT_EQ(g.epsilon, DBL_EPSILON);
    EXPECT_EQ(g.major_version, 8);
    EXPECT_EQ(g.side_panel_size, 180);
    EXPECT_EQ(g.thread_limit, 24);
    EXPECT_STREQ(g.initial_mesh_suffix, "_initialmesh.xfr");
    EXPECT_STREQ(g.restart_suffix, "_restart.xfr");
    EXPECT_STREQ(g.output_folder_suffix, "_output/");
    EXPECT_STREQ(g.plot_extensions[0].c_str(), ".pg5");
    EXPECT_STREQ(g.plot_extensions[3].c_str(), ".pg8");
    EXPECT_STREQ(g.job_log_suffix.c_str(), "_log.txt");
}

TEST(GlobalData, LogTimePrefixIsTheTimeOfDay) {
    FILE* file = std::tmpfile();
    GlobalData::log_time_prefix(file);
    // Needed between writing and reading the same stream; it also takes the position back to the
    // start.
    std::rewind(file);
    char text[32] = {};
    // One byte less than the buffer, so that the text keeps its closing zero for the message
    // below.
    size_t n = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    EXPECT_TRUE(std::regex_match(std::string(text, n), std::regex(" [0-9]{2}:[0-9]{2}:[0-9]{2}\\| "))) << text;
}

TEST(GlobalData, HeapReportsRunOnTheMainThread) {
    GlobalData g;
    test_support::LogCapture log;
    test_support::TempFile file;
    EXPECT_EQ(g.heapsummary(file.get(), "after regrid"), 1);
    EXPECT_EQ(g.heapcheck(file.get(), "after solve"), 1);
    // rfind from position 0 can match at the start alone, so the title must be the first thing in
    // the file.
    EXPECT_EQ(file.text().rfind("HeapSummary: after regrid\n", 0), 0u) << file.text();
    EXPECT_NE(log.text().find("HeapSummary: after solve\n"), std::string::npos);
    // Another thread's report goes through the task queue to the main thread.
    std::atomic<int> sound{0};
    std::thread other([&] { sound = g.heapsummary(nullptr, "worker"); });
    // Serving has to come before the join: the other thread waits for its report to be run here,
    // and joining first would leave both waiting. 0 means no answer yet, and 1 is the good result,
    // as in the direct calls.
    EXPECT_TRUE(test_support::serve_tasks_until([&] { return sound.load() != 0; }));
    other.join();
    EXPECT_EQ(sound, 1);
}

}  // namespace
