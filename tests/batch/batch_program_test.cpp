// Runs the real Calydor8n the way a user does: a fresh HOME, a working folder of its
// own, standard input from /dev/null; compares the console output, the exit status
// and the files the program leaves in the user folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <regex>
#include <thread>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/file_text.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

namespace {

using test_support::Outcome;
using test_support::ProgramRun;
using test_support::read_file;
using test_support::write_file;

constexpr const char* kDefaultPreferences =
    "[CONSOLIDATE_OUTPUT] 1\n"
    "[THREADS] 4\n"
    "[DEFAULTORDER] 3\n"
    "[REMEMBERWINDOW] 1\n"
    "[WINDOW] 0 0 200 200\n"
    "[AUTOLOADMESH] 1\n"
    "[AUTOTRANSFER] 1\n"
    "[AUTOBACKUP] 1\n"
    "[RECENTFILES] 20\n";

std::string preferences_with_threads(int threads) {
    std::string text = kDefaultPreferences;
    text.replace(text.find("[THREADS] 4"), 11, "[THREADS] " + std::to_string(threads));
    return text;
}

// A user's HOME, and a working folder holding a copy of the example descriptor.
class BatchProgram : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(work());
        write_file(work() + "/plate.pde", kFailingDescriptor);
    }
    std::string home() const { return folder_.path("home"); }
    std::string work() const { return folder_.path("work"); }
    std::string user_folder() const { return home() + "/Calydor8user"; }
    std::string preferences() const { return user_folder() + "/calydor8.ini"; }
    std::string console_log() const { return read_file(user_folder() + "/C8console_debug.txt"); }
    void make_user_folder() const { std::filesystem::create_directories(user_folder()); }

    Outcome run(const std::vector<std::string>& arguments) {
        std::filesystem::create_directories(home());
        return ProgramRun(arguments, home(), work()).wait();
    }

    // A descriptor whose parse ends at its first word, and what a run of it shows: the
    // job starts, and the syntax error with its place ends it as a failure.
    static constexpr const char* kFailingDescriptor = "PLATE\n";
    static std::string job_output(const std::string& name) {
        return "START  " + name +
               "\n***** Line 1 Col 1: Calydor grammar does not allow '<identifier>' in this location.\n"
               "Some of the 64 allowable symbols are:\nBATCH\nCONSTRAINTS\nDEFINITIONS\nEQUATIONS\nEXTRUSION\n \n\n";
    }

    test_support::TempFolder folder_;
};

TEST_F(BatchProgram, WithoutArgumentsEndsAtOnceAndSilently) {
    Outcome outcome = run({});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.output, "");
    EXPECT_EQ(outcome.errors, "");
    EXPECT_FALSE(std::filesystem::exists(user_folder()));
}

TEST_F(BatchProgram, MissingDescriptorIsReportedAndRefused) {
    Outcome outcome = run({"missing"});
    std::string path = work() + "/missing.pde";
    EXPECT_EQ(outcome.output, "Halt: Error: File " + path + " Does not exist!\n");
    EXPECT_EQ(outcome.errors, "");
    EXPECT_EQ(outcome.status, 2);
    std::string log = console_log();
    EXPECT_NE(log.find("ERROR: File " + path + " Does not exist!\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Final WMEM="), std::string::npos) << log;
    EXPECT_TRUE(std::filesystem::exists(user_folder() + "/Calydor8_debug.txt"));
    // A first start makes the user folder and leaves the preferences in it.
    EXPECT_EQ(read_file(preferences()), kDefaultPreferences);
}

TEST_F(BatchProgram, NamedDescriptorsResolveAsAUserTypesThem) {
    std::filesystem::copy_file(work() + "/plate.pde", work() + "/CAPS.PDE");
    std::filesystem::create_directory(work() + "/folder.pde");
    struct Case {
        std::vector<std::string> arguments;
        std::string printed;
        int status;
    };
    const Case cases[] = {
        {{"plate.pde"}, job_output("plate"), 3},
        {{"plate"}, job_output("plate"), 3},
        {{"CAPS.PDE"}, job_output("CAPS"), 3},
        {{work() + "/plate.pde"}, job_output("plate"), 3},
        {{"missing.pde", "plate"}, job_output("plate"), 3},
        {{"plate", "missing"}, "Halt: Error: File " + work() + "/missing.pde Does not exist!\n", 2},
        // A folder is no descriptor.
        {{"folder.pde"}, "Halt: Error: File " + work() + "/folder.pde Does not exist!\n", 2},
        // Switches alone name nothing to run.
        {{"-S"}, "", 0},
        // Without run-at-once no job is made.
        {{"-E", "plate"}, "", 0},
    };
    for (const auto& c : cases) {
        Outcome outcome = run(c.arguments);
        EXPECT_EQ(outcome.output, c.printed) << c.arguments.front();
        EXPECT_EQ(outcome.status, c.status) << c.arguments.front();
    }
}

TEST_F(BatchProgram, SwitchesThatKeepOrSkipThePreferences) {
    Outcome outcome = run({"-T6", "plate"});
    EXPECT_EQ(outcome.output, job_output("plate"));
    EXPECT_EQ(read_file(preferences()), preferences_with_threads(6));

    // An invalid count is reported, and the stored one stays.
    outcome = run({"-T25", "plate"});
    EXPECT_EQ(outcome.output,
              "Halt: Calydor: Invalid Switch -T25: -T takes a thread count from 1 to 24, -TM or -TX\n" + job_output("plate"));
    EXPECT_EQ(outcome.status, 3);
    EXPECT_EQ(read_file(preferences()), preferences_with_threads(6));

    // -NC acts for this run only.
    run({"-NC", "plate"});
    EXPECT_EQ(read_file(preferences()), preferences_with_threads(6));

    std::filesystem::remove(preferences());
    outcome = run({"-NI", "-T8", "plate"});
    EXPECT_EQ(outcome.status, 3);
    EXPECT_FALSE(std::filesystem::exists(preferences()));
}

TEST_F(BatchProgram, CorruptPreferencesAreDiscardedAndRewritten) {
    struct Case {
        const char* file;
        const char* code;
    };
    const Case cases[] = {{"[THREADS] =\n", "3d"}, {"", "ffff"}, {"[THREADS]\n", "ffff"}, {"[WINDOW 1 2 3 4]", "ffff"}};
    for (const auto& c : cases) {
        make_user_folder();
        write_file(preferences(), c.file);
        Outcome outcome = run({"plate"});
        std::string message = "Preference File \"" + preferences() + "\" is Corrupt (err=" + c.code +
                              ").\nIt will be discarded.";
        EXPECT_EQ(outcome.output, "Warning: Error: " + message + "\n" + job_output("plate")) << c.file;
        EXPECT_EQ(outcome.status, 3) << c.file;
        EXPECT_NE(console_log().find(message), std::string::npos) << c.file;
        EXPECT_EQ(read_file(preferences()), kDefaultPreferences) << c.file;
    }
}

TEST_F(BatchProgram, MalformedParameterWordIsRefused) {
    Outcome outcome = run({"-param", "=5", "plate"});
    EXPECT_EQ(outcome.output, "Halt: Error: Invalid parameter setting \"=5\": a setting reads name=value\n");
    EXPECT_EQ(outcome.status, 2);
    outcome = run({"-param", "k=5", "plate"});
    EXPECT_EQ(outcome.output, job_output("plate"));
    EXPECT_EQ(outcome.status, 3);
}

// Batch runs started together each rewrite the preferences at start-up and at exit: the
// file must always be one whole version, never a mixture. (Each runs a descriptor of
// its own: a descriptor that is running already is refused.)
TEST_F(BatchProgram, ParallelRunsLeaveAWholePreferencesFile) {
    std::filesystem::create_directories(home());
    constexpr int kRuns = 8;
    for (int i = 1; i <= kRuns; ++i) write_file(work() + "/plate" + std::to_string(i) + ".pde", kFailingDescriptor);
    for (int round = 0; round < 3; ++round) {
        std::vector<std::unique_ptr<ProgramRun>> runs;
        for (int i = 1; i <= kRuns; ++i)
            runs.push_back(std::make_unique<ProgramRun>(
                std::vector<std::string>{"-T" + std::to_string(i), "plate" + std::to_string(i)}, home(), work()));
        for (int i = 1; i <= kRuns; ++i) {
            Outcome outcome = runs[i - 1]->wait();
            EXPECT_EQ(outcome.status, 3);
            EXPECT_EQ(outcome.output, job_output("plate" + std::to_string(i)));
        }
        std::string text = read_file(preferences());
        bool whole = false;
        for (int i = 1; i <= kRuns; ++i) whole |= text == preferences_with_threads(i);
        EXPECT_TRUE(whole) << text;
    }
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(user_folder())) ++entries;
    EXPECT_EQ(entries, 3);   // the two debug files and the preferences, no temporary left
}

// Without a user folder to write into (HOME unset, missing, a file, or its debug file
// impossible to make) the program says so once and runs as with -NI: the process log
// does not come to the console, and no preferences file is read or written anywhere,
// not even for -T, which writes it at once.
TEST_F(BatchProgram, WithoutAUsableUserFolderItRunsWithoutPreferences) {
    write_file(folder_.path("a_file"), "");
    std::filesystem::create_directories(folder_.path("taken/Calydor8user/Calydor8_debug.txt"));
    struct Case {
        std::string home;   // empty: HOME unset
        std::string folder;
        std::string reason;
    };
    std::vector<Case> cases = {
        {"", "$HOME/Calydor8user", "HOME is not set"},
        {folder_.path("nowhere"), folder_.path("nowhere/Calydor8user"), "No such file or directory"},
        {folder_.path("a_file"), folder_.path("a_file/Calydor8user"), "Not a directory"},
        {folder_.path("taken"), folder_.path("taken/Calydor8user"), "Is a directory"},
    };
    // The superuser may write anywhere: only another user meets a HOME without write access.
    if (geteuid() != 0) {
        std::filesystem::create_directory(folder_.path("locked"));
        ::chmod(folder_.path("locked").c_str(), 0555);
        cases.push_back({folder_.path("locked"), folder_.path("locked/Calydor8user"), "Permission denied"});
    }
    for (const Case& c : cases) {
        std::vector<std::string> arguments{"-T6", "plate"};
        const char* program = CALYDOR8N_PROGRAM;
        if (c.home.empty()) {
            arguments.insert(arguments.begin(), {"-u", "HOME", CALYDOR8N_PROGRAM});
            program = "/usr/bin/env";
        }
        Outcome outcome = ProgramRun(arguments, c.home.empty() ? home() : c.home, work(), program).wait();
        EXPECT_EQ(outcome.output, "Warning: Cannot create the user folder " + c.folder + " (" + c.reason +
                                      "): running without a preferences file.\n" + job_output("plate"))
            << c.folder;
        EXPECT_EQ(outcome.errors, "") << c.folder;
        EXPECT_EQ(outcome.status, 3) << c.folder;
        EXPECT_FALSE(std::filesystem::exists(work() + "/calydor8.ini")) << c.folder;
    }
    EXPECT_FALSE(std::filesystem::exists(home()));
    EXPECT_FALSE(std::filesystem::exists(folder_.path("nowhere")));
    EXPECT_FALSE(std::filesystem::exists(folder_.path("taken/Calydor8user/calydor8.ini")));
}

// ---- jobs ----

TEST_F(BatchProgram, AJobWritesItsFilesAndItsFailureDecidesTheExitStatus) {
    ::umask(022);
    Outcome outcome = run({"-P", "plate.pde"});
    EXPECT_EQ(outcome.output, job_output("plate"));
    EXPECT_EQ(outcome.status, 3);
    EXPECT_EQ(outcome.output.find("--DONE--"), std::string::npos);

    std::string output = work() + "/plate_output/";
    std::string rule(64, '=');
    std::string debug = read_file(output + "plate_debug.txt");
    EXPECT_EQ(debug.rfind("START THREAD 1 plate \n\n" + rule + "\n===  Calydor Version 8.00/L64  ", 0), 0u) << debug;
    EXPECT_NE(debug.find("Copyright (c) Halvorn Inc.  All rights reserved.\n===  " + work() + "/plate.pde "),
              std::string::npos)
        << debug;

    std::string log = read_file(output + "plate_log.txt");
    static const std::regex header(
        "Calydor Version 8\\.00/L64  [0-9:]{8} [A-Z][a-z]{2} [ 0-9]{2} [0-9]{4}  Time:[0-9:]{8} [0-9]+/[0-9]+/[0-9]{2}  .+\n"
        "Format:\n \\+   wall \\| charged \\| \n \\+  clock \\|   CPU   \\| \\.\\.\\.progress data\\.\\.\\.\\)\\.\n"
        "[^]*\n Stop Time:[0-9:]{8} [0-9]+/[0-9]+/[0-9]{2}  Elapsed Time:[0-9]{2}:[0-9]{2}:[0-9]{2}\n");
    EXPECT_TRUE(std::regex_match(log, header)) << log;

    // The plot file is made once a descriptor has parsed, for a run that goes on.
    EXPECT_FALSE(std::filesystem::exists(output + "plate.pg8"));
    for (const auto& entry : std::filesystem::directory_iterator(output))
        EXPECT_EQ(entry.path().string().find("_restart.xfr"), std::string::npos) << entry.path();
    // The output folder is made with the user's umask: nobody else may put files in it.
    auto permissions = std::filesystem::status(output).permissions();
    EXPECT_EQ(permissions & (std::filesystem::perms::group_write | std::filesystem::perms::others_write),
              std::filesystem::perms::none);
}

TEST_F(BatchProgram, AFileWhereTheOutputFolderGoesEndsTheProgram) {
    write_file(work() + "/plate_output", "");
    Outcome outcome = run({"plate.pde"});
    EXPECT_EQ(outcome.output, "Warning: Error: Failed to open file " + work() +
                                  "/plate_output/plate_debug.txt!\n\nFolder is not writable or file is locked. Exiting.\n");
    EXPECT_EQ(outcome.status, 3);
}

// A run of a descriptor whose debug file another run holds locked is refused before it
// touches any file of that run, with or without the output folder.
TEST_F(BatchProgram, ADescriptorThatIsRunningIsRefusedAndItsFilesStayAsTheyAre) {
    struct Case {
        std::vector<std::string> switches;
        std::string folder;   // where the job's files are
    };
    const Case cases[] = {{{}, work() + "/plate_output/"}, {{"-NC"}, work() + "/"}};
    const char* files[] = {"plate_debug.txt", "plate_log.txt", "plate.pg8"};
    for (const Case& c : cases) {
        std::filesystem::create_directories(c.folder);
        for (const char* file : files) write_file(c.folder + file, std::string("the first run's ") + file);
        int held = ::open((c.folder + "plate_debug.txt").c_str(), O_WRONLY);
        ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
        std::vector<std::string> arguments = c.switches;
        arguments.push_back("plate");
        Outcome outcome = run(arguments);
        EXPECT_EQ(outcome.output, "Halt: Error: " + work() + "/plate.pde is already running: its output files are in use.\n")
            << c.folder;
        EXPECT_EQ(outcome.status, 3) << c.folder;
        for (const char* file : files)
            EXPECT_EQ(read_file(c.folder + file), std::string("the first run's ") + file) << c.folder << file;
        ::close(held);
        // Once the first run has let go, the descriptor runs.
        EXPECT_EQ(run(arguments).output, job_output("plate")) << c.folder;
    }
}

// Two runs of one descriptor at once: the second is refused while the first runs on and
// finishes its job log.
TEST_F(BatchProgram, ASecondRunWhileTheFirstRunsIsRefused) {
    std::filesystem::create_directories(home());
    setenv("CALYDOR_PROBE_SECONDS", "3", 1);
    ProgramRun first({"plate"}, home(), work(), INTERRUPT_PROBE);
    unsetenv("CALYDOR_PROBE_SECONDS");
    std::string log = work() + "/plate_output/plate_log.txt";
    for (int i = 0; i < 100 && !std::filesystem::exists(log); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Outcome second = run({"plate"});
    EXPECT_EQ(second.output, "Halt: Error: " + work() + "/plate.pde is already running: its output files are in use.\n");
    EXPECT_EQ(second.status, 3);
    Outcome outcome = first.wait();
    EXPECT_EQ(outcome.output, "START  plate\nchecking in\nstage ended\n");
    EXPECT_EQ(outcome.status, 0);
    std::string text = read_file(log);
    EXPECT_EQ(text.rfind("Calydor Version", 0), 0u) << text;
    EXPECT_NE(text.find("\n Stop Time:"), std::string::npos) << text;
}

// ---- the parse stage ----

// A descriptor's first error is printed with its place, and the job fails.
TEST_F(BatchProgram, TheFirstErrorOfADescriptorIsPrintedWithItsPlace) {
    struct Case {
        const char* text;
        const char* printed;
    };
    const Case cases[] = {
        {"SELECT\n  NOSUCH\nEND\n", "***** Line 2 Col 3: Undefined SELECTOR \n"},
        {"SELECT\n  DEBUG(FORMULAS=2, GRID[(3,5)])\n  PRECONDITION ON\nEND\n",
         "***** Line 3 Col 3: Undefined SELECTOR \n"},
        {"SELECT\n  FONT \"Times\"\n  NGRID \"fine\"\nEND\n", "***** Line 3 Col 3: BAD SELECT ITEM \n"},
        {"INITIAL SELECT\n  NONLINEAR\n  NOSUCH OFF\nSELECT\n  BOLD OFF ITALIC\n  KEEPDB\n  MKL OFF\n  CUBIC\n"
         "  NOSUCH OFF\nEND\n",
         "***** Line 9 Col 3: Undefined SELECTOR \n"},
        {"BATCH\n  plate\nEND\n", "***** Line 2 Col 3: Batch file name must be a string \n"},
        // The plot clauses are read into the run: their errors, and a section without
        // one reaches the end of the descriptor.
        {"VARIABLES u\nEQUATIONS\n  div(grad(u)) = 0\nPLOTS\n  ELEVATION(u)\nEND\n",
         "***** Line 5 Col 3: ELEVATION has no path specification \n"},
        {"VARIABLES u\nEQUATIONS\n  div(grad(u)) = 0\nPLOTS\n  CONTOUR(u) ON \"rim\"\nEND\n",
         "***** Line 5 Col 17: Unknown Name: rim \n"},
        {"VARIABLES u\nEQUATIONS\n  div(grad(u)) = 0\nPLOTS\n  TABLE(u) FILE \"bad.pde\"\nEND\n",
         "***** Line 5 Col 17: FILE may not name the descriptor or one of its include files \n"},
        {"VARIABLES u\nEQUATIONS\n  div(grad(u)) = 0\nPLOTS\n  HISTORY(u)\nEND\n",
         "***** Line 5 Col 3: Problem is neither time dependent nor staged. \n"},
        {"VARIABLES u\nEQUATIONS\n  div(grad(u)) = 0\nMONITORS\n  CONTOUR(u)\nPLOTS\n  SURFACE(u) PNG(1200)\n"
         "  TABLE(u) FILE \"u.txt\"\nEND\n",
         "***** Line 9 Col 1: No BOUNDARIES Specified \n"},
        // SELECT items, definitions and equations: their errors, and what a positive MODES allows.
        {"SELECT\n  NGRID = 2e9\nEND\n", "***** Line 2 Col 3: NGRID: value out of range \n"},
        {"SELECT\n  TCENTER = 1\nEND\n",
         "***** Line 2 Col 3: TCENTER is no longer supported\nYour problem should run stably without it. \n"},
        {"DEFINITIONS\n  a = STAGED(1, 2)\nSELECT\n  STAGES = 3\nEND\n",
         "***** Line 4 Col 3: STAGE count conflicts with earlier definition \n"},
        {"DEFINITIONS\n  a = 1\n  a = 2\nEND\n", "***** Line 3 Col 3: Name has already been defined \n"},
        {"VARIABLES\n  u\nEQUATIONS\n  div(grad(v)) = 0\nEND\n", "***** Line 4 Col 12: Undefined Name: V\n \n"},
        {"VARIABLES\n  u\nEQUATIONS\n  div(grad(u)) + lambda*u = 0\nEND\n",
         "***** Line 4 Col 18: LAMBDA is reserved for eigenvalue problems \n"},
        {"SELECT\n  MODES = 2\nVARIABLES\n  u\nEQUATIONS\n  div(grad(u)) + lambda*u = 0\nEND\n",
         "***** Line 7 Col 1: No BOUNDARIES Specified \n"},
        {"SELECT\n  VIEWANGLE(1e308*10, 20)\nEND\n", "***** Line 2 Col 3: VIEWANGLE: value out of range \n"},
        {"TITLE 'no domain'\nVARIABLES\n  u\nEQUATIONS\n  div(grad(u)) + 1 = 0\nEND\n",
         "***** Line 6 Col 1: No BOUNDARIES Specified \n"},
        // A region may not take a name a path or another region has, whatever its case.
        {"VARIABLES\n  u\nEQUATIONS\n  div(grad(u)) + 1 = 0\nBOUNDARIES\n  REGION 1\n"
         "    START 'rim' (0,0) LINE TO (1,0) TO (1,1) TO CLOSE\n  REGION 'RIM'\n"
         "    START(0,0) LINE TO (1,1) TO (0,1) TO CLOSE\nEND\n",
         "***** Line 8 Col 10: Duplicated Domain component Name: RIM\n Component names must be unique.\n"},
    };
    for (const Case& c : cases) {
        write_file(work() + "/bad.pde", c.text);
        Outcome outcome = run({"-P", "bad.pde"});
        EXPECT_EQ(outcome.output, std::string("START  bad\n") + c.printed + "\n") << c.text;
        EXPECT_EQ(outcome.status, 3) << c.text;
    }
}

// Every example descriptor parses completely. With the parse-only switch the job ends
// there; without it every example is meshed, solved and plotted to "--DONE--".
TEST_F(BatchProgram, EveryExampleParsesAndRunsToDone) {
    std::vector<std::filesystem::path> examples;
    for (const auto& entry : std::filesystem::directory_iterator(CALYDOR_EXAMPLES))
        if (entry.path().extension() == ".pde") examples.push_back(entry.path());
    ASSERT_FALSE(examples.empty());
    for (const std::filesystem::path& example : examples) {
        std::string name = example.stem().string();
        std::string text = read_file(example.string());
        std::filesystem::copy_file(example, work() + "/" + name + ".pde");
        Outcome parsed = run({"-P", name + ".pde"});
        EXPECT_EQ(parsed.output, "START  " + name + "\n") << name;
        EXPECT_EQ(parsed.status, 0) << name;
        Outcome ran = run({name + ".pde"});
        const std::string start = "START  " + name + "\n";
        ASSERT_EQ(ran.output.rfind(start, 0), 0u) << ran.output;
        std::string rest = ran.output.substr(start.size());
        std::string log = read_file(work() + "/" + name + "_output/" + name + "_log.txt");
        EXPECT_NE(rest.find("--DONE-- "), std::string::npos) << name << ": " << rest;
        EXPECT_NE(log.find("--DONE-- "), std::string::npos) << name << "\n" << log;
        EXPECT_NE(log.find(" Nodes="), std::string::npos) << name << "\n" << log;
        if (text.find("cartesian3") != std::string::npos) {
            EXPECT_NE(log.find("Mesh Generation Complete"), std::string::npos) << name;
        }
        EXPECT_EQ(ran.status, 0) << name;
    }
}

// The numbered "%4d: %s" lines of an eigenvalue listing that follows the given line of
// a text, as printed.
std::vector<std::string> listed_eigenvalues(const std::string& text, const std::string& after = "") {
    const size_t start = after.empty() ? 0 : text.find(after);
    if (start == std::string::npos) return {};
    const size_t end = text.find("\n\n", text.find("EIGENVALUES", start));
    const std::string block = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    static const std::regex line("\n *[0-9]+: *([-+.0-9eE]+)");
    std::vector<std::string> values;
    for (std::sregex_iterator it(block.begin(), block.end(), line), e; it != e; ++it) values.push_back((*it)[1]);
    return values;
}

// The README shows what its command writes: the drum example's eigenvalues as the file
// has them, digit for digit, and each within the tolerance the README gives of the
// squares of the Bessel zeros j01, j11 (twice) and j21.
TEST_F(BatchProgram, TheReadmesEigenvaluesAreWhatTheDrumExampleWrites) {
    const std::string readme = read_file(std::string(CALYDOR_EXAMPLES) + "/../README.md");
    const std::vector<std::string> shown =
        listed_eigenvalues(readme, "$ cat examples/drum_modes_output/drum_modes_eigen.txt\n");
    ASSERT_EQ(shown.size(), 4u) << "the README's listing";
    std::string prose = readme;
    std::replace(prose.begin(), prose.end(), '\n', ' ');
    EXPECT_NE(prose.find("each within 1e-4 relative"), std::string::npos);
    std::filesystem::copy_file(std::string(CALYDOR_EXAMPLES) + "/drum_modes.pde", work() + "/drum_modes.pde");
    ASSERT_EQ(run({"drum_modes.pde"}).status, 0);
    const std::vector<std::string> written =
        listed_eigenvalues(read_file(work() + "/drum_modes_output/drum_modes_eigen.txt"));
    EXPECT_EQ(written, shown);
    const double exact[] = {5.783186, 14.681971, 14.681971, 26.374616};
    for (size_t i = 0; i < written.size() && i < 4; ++i)
        EXPECT_NEAR(std::stod(written[i]) / exact[i], 1, 1e-4) << "mode " << i + 1;
}

TEST_F(BatchProgram, TheJobLogStartsTheParseWithTheRunHeader) {
    run({"-P", "plate.pde"});
    std::string log = read_file(work() + "/plate_output/plate_log.txt");
    static const std::regex start("[^]*\nSTART " + work() + "/plate\\.pde  [0-9]{2}:[0-9]{2}:[0-9]{2} "
                                  "[0-9]{1,2}/[0-9]{1,2}/[0-9]{2}\n[^]*");
    EXPECT_TRUE(std::regex_match(log, start)) << log;
}

// A 2D descriptor with 2 monitors, 3 plots and 1 TABLE export: a run writes the plot
// file's header when its plots are set up after the parse, counting the 3 plots the
// file records (5 with HARDMONITOR); the parse-only switch ends the run before that
// and leaves the file as it was.
TEST_F(BatchProgram, ARunWritesThePlotFileHeaderAndParseOnlyDoesNot) {
    struct Case {
        const char* select;
        int count;
    };
    const Case cases[] = {{"", 3}, {"SELECT\n  HARDMONITOR\n", 5}};
    auto u16 = [](int value) { return std::string{static_cast<char>(value & 255), static_cast<char>(value >> 8)}; };
    static const std::regex header("plate\\.pde  [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{1,2}/[0-9]{1,2}/[0-9]{2}");
    std::string plot_file = work() + "/plate_output/plate.pg8";
    for (const Case& c : cases) {
        write_file(work() + "/plate.pde",
                   std::string("TITLE 'plate'\n") + c.select +
                       "VARIABLES u\nEQUATIONS\n  div(grad(u)) + 1 = 0\nBOUNDARIES\n  REGION 1\n"
                       "    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
                       "MONITORS\n  CONTOUR(u)\n  ELEVATION(u) FROM (0,0) TO (1,1)\n"
                       "PLOTS\n  CONTOUR(u)\n  TABLE(u)\n  SURFACE(u)\n  VECTOR(grad(u))\nEND\n");
        const std::string before = read_file(plot_file);
        Outcome outcome = run({"-P", "plate.pde"});
        EXPECT_EQ(outcome.output, "START  plate\n") << c.select;
        EXPECT_EQ(read_file(plot_file), before) << c.select;

        run({"plate.pde"});
        std::string bytes = read_file(plot_file);
        std::string banner = u16(12) + "Calydor 8.00";
        ASSERT_EQ(bytes.substr(0, banner.size()), banner) << c.select;
        ASSERT_GE(bytes.size(), banner.size() + 2);
        int title_length = static_cast<unsigned char>(bytes[14]) | static_cast<unsigned char>(bytes[15]) << 8;
        std::string title = bytes.substr(16, title_length);
        EXPECT_TRUE(std::regex_match(title, header)) << title;
        EXPECT_EQ(bytes.substr(16 + title_length, 10), u16(c.count) + u16(0) + u16(0) + u16(0) + u16(0)) << c.select;
    }
}

// The scripts of a BATCH list run in turn as child jobs; a missing one is asked about,
// and a silent run answers by going on without it.
TEST_F(BatchProgram, ABatchListRunsItsScriptsInTurn) {
    write_file(work() + "/list.pde", "BATCH \"a\" 'sub\\b.txt', \"c\"\nEND\n");
    write_file(work() + "/a.pde", "SELECT\n  NOSUCH\nEND\n");
    std::filesystem::create_directory(work() + "/sub");
    write_file(work() + "/sub/b.pde", kFailingDescriptor);
    Outcome outcome = run({"-S", "list"});
    std::string expected = "START  list\nlist: Missing File:\nc.pde:\nContinue(y/n)? --START-- " + work() +
                           "/a.pde\n***** Line 2 Col 3: Undefined SELECTOR \n\n--START-- " + work() + "/sub/b.pde\n";
    EXPECT_EQ(outcome.output.substr(0, expected.size()), expected);
    EXPECT_EQ(outcome.status, 3);
}

// A BATCH entry that does not run, because its file is missing (standard input at its
// end answers to go on without it) or because it would run its own list again, is a
// failed job: a list that ran nothing else does not end as a success.
TEST_F(BatchProgram, ABatchEntryThatDoesNotRunIsAFailedJob) {
    write_file(work() + "/good.pde", "TITLE 'good'\nVARIABLES u\nEQUATIONS\n  div(grad(u)) + 1 = 0\nBOUNDARIES\n"
                                     "  REGION 1\n    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO CLOSE\nEND\n");
    write_file(work() + "/inner.pde", "BATCH 'list'\nEND\n");
    std::string refused = " is refused: it is this list itself or a list that runs it.\n";
    std::string list = work() + "/list.pde";
    struct Case {
        const char* batch;
        std::string printed;
        int status;
    };
    const Case cases[] = {
        {"'good'", "START  list\n--START-- " + work() + "/good.pde\n", 0},
        {"'gone'", "START  list\nlist: Missing File:\ngone.pde:\nContinue(y/n)? \n", 3},
        {"'gone' 'good'",
         "START  list\nlist: Missing File:\ngone.pde:\nContinue(y/n)? \n--START-- " + work() + "/good.pde\n", 3},
        {"'list'", "START  list\nWarning: Batch: BATCH entry " + list + refused, 3},
        {"'inner'", "START  list\n--START-- " + work() + "/inner.pde\nWarning: Batch: BATCH entry " + list + refused, 3},
    };
    for (const Case& c : cases) {
        write_file(list, std::string("BATCH ") + c.batch + "\nEND\n");
        Outcome outcome = run({"-P", "list"});
        EXPECT_EQ(outcome.output, c.printed) << c.batch;
        EXPECT_EQ(outcome.status, c.status) << c.batch;
    }
}

// The statement is the descriptor's BOUNDARIES section whether its model is read or
// not: the parse ends without an error.
TEST_F(BatchProgram, AnUnreadableObjFileIsAWarningAndTheParseGoesOn) {
    write_file(work() + "/obj.pde", "BOUNDARIES IMPORT OBJ \"none.obj\"\nEND\n");
    Outcome outcome = run({"-P", "obj.pde"});
    EXPECT_EQ(outcome.output.rfind("START  obj\nWarning: Read Error: Error reading OBJ file : none.obj\n", 0), 0u)
        << outcome.output;
    EXPECT_EQ(outcome.output.find("No BOUNDARIES Specified"), std::string::npos) << outcome.output;
    EXPECT_EQ(outcome.status, 0);
}

// A TABLE file's first error is printed with the table file's name and its place in it.
TEST_F(BatchProgram, ATableFilesErrorIsPrintedWithItsPlaceInThatFile) {
    struct Case {
        const char* table;   // null: no table file
        std::string printed;
    };
    const Case cases[] = {
        {"x 3 0 1 2 DATA 5 7 9 11",
         work() + "/t.tbl: Line 1 Col 24: Too many data points [4] of [3]\nPlease EXIT Calydor to repair the file. \n"},
        {"x 3 0 2 1 DATA 5 7 9", work() + "/t.tbl: Line 1 Col 10: Table coordinates must be monotonic increasing. \n"},
        {"x 1 0 DATA 5",
         work() + "/t.tbl: Line 1 Col 4: Table <" + work() + "/t.tbl> Has NO DATA\nPlease EXIT Calydor and repair it. \n"},
        {nullptr, "Line 3 Col 24: Missing TABLE File " + work() + "/t.tbl \n"},
    };
    write_file(work() + "/tab.pde", "TITLE 'table'\nVARIABLES u\nDEFINITIONS u0 = TABLE(\"t.tbl\", x)\nEND\n");
    for (const Case& c : cases) {
        std::filesystem::remove(work() + "/t.tbl");
        if (c.table) write_file(work() + "/t.tbl", c.table);
        Outcome outcome = run({"-P", "tab.pde"});
        EXPECT_EQ(outcome.output, "START  tab\n***** " + c.printed + "\n") << (c.table ? c.table : "no file");
        EXPECT_EQ(outcome.status, 3);
    }
}

// The keyboard interrupt, against a job whose stage checks in for two seconds; standard
// input is a file, so every key is there from the start.
class KeyboardInterrupt : public BatchProgram {
protected:
    Outcome run_with_keys(const std::string& keys) {
        std::filesystem::create_directories(home());
        std::string input = folder_.path("keys");
        write_file(input, keys);
        setenv("CALYDOR_PROBE_SECONDS", "2", 1);
        Outcome outcome = ProgramRun({"plate"}, home(), work(), INTERRUPT_PROBE, input).wait();
        unsetenv("CALYDOR_PROBE_SECONDS");
        return outcome;
    }
    static int count(const std::string& text, const std::string& part) {
        int n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }
};

TEST_F(KeyboardInterrupt, QThenYesClosesTheJobAndOtherAnswersLetItRun) {
    struct Case {
        const char* keys;
        int questions;
        bool stopped;
    };
    const Case cases[] = {
        {"qy", 1, true},
        {"Q\nY\n", 1, true},
        {"xq\ny", 1, true},     // a key other than Q is consumed and ignored
        {"qzy", 2, true},       // any other answer asks again
        {"qn", 1, false},
        {"q", 1, false},        // the end of input answers N
        {"", 0, false},
    };
    for (const Case& c : cases) {
        Outcome outcome = run_with_keys(c.keys);
        EXPECT_EQ(count(outcome.output, "\nTerminate plate (Y/N)?"), c.questions) << c.keys << "\n" << outcome.output;
        EXPECT_EQ(outcome.output.find("stage ended") == std::string::npos, c.stopped) << c.keys;
        std::string log = read_file(work() + "/plate_output/plate_log.txt");
        EXPECT_EQ(log.find("| User Interrupt\n") != std::string::npos, c.stopped) << c.keys << "\n" << log;
        EXPECT_EQ(outcome.status, 0) << c.keys;
    }
}

// The same on a real terminal under tmux: Q, then y and Enter.
TEST_F(KeyboardInterrupt, OnATerminalQAsksAndYStops) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed: the terminal test of the Q key is skipped";
    std::filesystem::create_directories(home());
    std::string socket = "calydor-" + std::to_string(getpid());
    std::string tmux = "env -u TMUX tmux -L " + socket;
    std::string done = folder_.path("status");
    std::string command = "cd '" + work() + "' && HOME='" + home() + "' CALYDOR_PROBE_SECONDS=30 '" + INTERRUPT_PROBE +
                          "' plate; echo $? > '" + done + "'; sleep 60";
    ASSERT_EQ(std::system((tmux + " new-session -d -x 120 -y 30 \"" + command + "\"").c_str()), 0);
    auto screen = [&] {
        std::string file = folder_.path("screen");
        std::system((tmux + " capture-pane -p > '" + file + "'").c_str());
        return read_file(file);
    };
    auto wait_for = [&](const std::function<bool()>& ready) {
        for (int i = 0; i < 200 && !ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return ready();
    };
    EXPECT_TRUE(wait_for([&] { return screen().find("checking in") != std::string::npos; })) << screen();
    std::system((tmux + " send-keys q").c_str());
    EXPECT_TRUE(wait_for([&] { return screen().find("Terminate plate (Y/N)?") != std::string::npos; })) << screen();
    std::system((tmux + " send-keys y Enter").c_str());
    EXPECT_TRUE(wait_for([&] { return std::filesystem::exists(done) && !read_file(done).empty(); })) << screen();
    std::system((tmux + " kill-server").c_str());
    EXPECT_EQ(read_file(done), "0\n");
    EXPECT_NE(read_file(work() + "/plate_output/plate_log.txt").find("| User Interrupt\n"), std::string::npos);
}

}  // namespace
