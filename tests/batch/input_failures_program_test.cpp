// Inputs a user can get wrong, run through the real Calydor8n: inputs that are not
// regular files (once read for ever, or waited on), lines over the line limit, an
// evaluation error whose place was printed twice, a question the console answers
// itself, and a start under a limited address space (once a hang before main). Every
// run is bounded in time, so that a hang fails its case instead of the whole test.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/file_text.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

namespace {

using test_support::Outcome;
using test_support::read_file;
using test_support::write_file;

constexpr const char* kTimeLimit = "60";   // seconds; a run killed at the limit ends with 137
constexpr int kKilledAtTheLimit = 128 + 9;

// The unit plate, one line to each part a case changes: the definition on line 5, the
// source of the equation on line 7, the boundary value on line 11, the report on line 15.
std::string plate(const std::string& definition, const std::string& source = "4",
                  const std::string& value = "0", const std::string& report = "1") {
    return "TITLE 'plate'\n"
           "VARIABLES\n"
           "  u\n"
           "DEFINITIONS\n"
           "  " + definition + "\n"
           "EQUATIONS\n"
           "  div(grad(u)) + " + source + " = 0\n"
           "BOUNDARIES\n"
           "  REGION 1\n"
           "    START(0,0)\n"
           "    VALUE(u) = " + value + "\n"
           "    LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
           "PLOTS\n"
           "  SUMMARY PRINT\n"
           "    REPORT(" + report + ") AS 'r'\n"
           "END\n";
}

// Every occurrence of {work} in the text replaced by the working folder.
std::string in_work(std::string text, const std::string& work) {
    for (size_t at; (at = text.find("{work}")) != std::string::npos;) text.replace(at, 6, work);
    return text;
}

// The console lines that report an error, from "*****" (a located error, which may
// follow the progress marks on their line) or from "Halt:" at a line's start.
std::vector<std::string> error_lines(const std::string& output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        const size_t located = line.find("*****");
        if (located != std::string::npos)
            line.erase(0, located);
        else if (line.rfind("Halt:", 0) != 0)
            continue;
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(line);
    }
    return lines;
}

class InputFailuresProgram : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(home());
        std::filesystem::create_directories(work());
    }

    std::string work() const { return folder_.path("work"); }
    std::string output(const std::string& file) const { return work() + "/job_output/" + file; }

    // Calydor8n on the named descriptor in the working folder, killed at the time limit.
    Outcome run_named(const std::string& name, const std::vector<std::string>& switches = {}) {
        std::vector<std::string> arguments{"-s", "KILL", kTimeLimit, CALYDOR8N_PROGRAM};
        arguments.insert(arguments.end(), switches.begin(), switches.end());
        arguments.push_back(name);
        return test_support::ProgramRun(arguments, home(), work(), "/usr/bin/timeout").wait();
    }
    // The descriptor text written as job.pde, then run.
    Outcome run(const std::string& text, const std::vector<std::string>& switches = {}) {
        write_file(work() + "/job.pde", text);
        return run_named("job.pde", switches);
    }
    // job.pde run from a shell whose address space is limited to the given KiB.
    Outcome run_limited(const std::string& text, int kib) {
        write_file(work() + "/job.pde", text);
        const std::string command =
            "ulimit -v " + std::to_string(kib) + "; exec " + CALYDOR8N_PROGRAM + " job.pde";
        return test_support::ProgramRun({"-s", "KILL", kTimeLimit, "/bin/bash", "-c", command}, home(), work(),
                                        "/usr/bin/timeout")
            .wait();
    }
    void make_pipe(const std::string& name) const { ASSERT_EQ(mkfifo((work() + "/" + name).c_str(), 0644), 0); }
    void link_to(const std::string& name, const std::string& target) const {
        std::filesystem::create_directories(std::filesystem::path(work() + "/" + name).parent_path());
        std::filesystem::create_symlink(target, work() + "/" + name);
    }

    std::string home() const { return folder_.path("home"); }
    test_support::TempFolder folder_;
};

// A device or a pipe named as the descriptor, a BATCH entry, an include, a TABLE or a
// TRANSFER input is refused with its name at once: /dev/zero was read for ever, a pipe
// without a writer was waited on for ever.
TEST_F(InputFailuresProgram, AnInputThatIsNotARegularFileIsRefusedWithItsName) {
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string descriptor;   // empty: the case makes job.pde itself
        const char* shown;
        int status;
    };
    const Case cases[] = {
        {"a descriptor that is a pipe", [&] { make_pipe("job.pde"); }, "",
         "Halt: Error: File {work}/job.pde is not a regular file!", 2},
        {"a descriptor linked to /dev/zero", [&] { link_to("job.pde", "/dev/zero"); }, "",
         "Halt: Error: File {work}/job.pde is not a regular file!", 2},
        {"an include of /dev/zero", [] {}, plate("#INCLUDE \"/dev/zero\""),
         "***** Line 5 Col 12: Include File /dev/zero is not a regular file", 3},
        {"an include from a pipe", [&] { make_pipe("part.inc"); }, plate("#INCLUDE \"part.inc\""),
         "***** Line 5 Col 12: Include File {work}/part.inc is not a regular file", 3},
        {"a TABLE of /dev/zero", [] {}, plate("t = TABLE('/dev/zero', x)"),
         "***** Line 5 Col 13: TABLE File /dev/zero is not a regular file", 3},
        {"a TABLE from a pipe", [&] { make_pipe("t.tbl"); }, plate("t = TABLE('t.tbl', x)"),
         "***** Line 5 Col 13: TABLE File {work}/t.tbl is not a regular file", 3},
        {"a TRANSFER of /dev/zero", [] {}, plate("TRANSFER('/dev/zero', w)"),
         "***** Line 5 Col 3: Transfer File /dev/zero is not a regular file", 3},
        {"a TRANSFER from a pipe", [&] { make_pipe("old.xfr"); }, plate("TRANSFER('old.xfr', w)"),
         "***** Line 5 Col 3: Transfer File {work}/old.xfr is not a regular file", 3},
        {"a BATCH entry that is a pipe", [&] { make_pipe("part.pde"); }, "BATCH 'part'\nEND\n",
         "***** Line 1 Col 7: Batch File {work}/part.pde is not a regular file", 3},
        {"a restart file linked to /dev/full", [&] { link_to("job_output/job_restart.xfr", "/dev/full"); },
         plate("RESTART"), "***** Line 5 Col 3: Transfer File job_output/job_restart.xfr is not a regular file", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(work());
        std::filesystem::create_directories(work());
        c.make();
        if (!c.descriptor.empty()) write_file(work() + "/job.pde", c.descriptor);
        Outcome outcome = run_named("job.pde");
        EXPECT_EQ(outcome.status, c.status) << outcome.output;
        EXPECT_EQ(error_lines(outcome.output), std::vector<std::string>{in_work(c.shown, work())}) << outcome.output;
    }
}

// The stored initial mesh is read without a word from the user: one that is not a
// regular file is passed over (the debug file names it) and the mesh is generated. The
// run then stores its mesh through the link, as it writes every file, and a device
// that refuses the bytes fails the run with the file's name and the reason.
TEST_F(InputFailuresProgram, AStoredMeshThatIsNotARegularFileIsPassedOver) {
    ASSERT_EQ(run(plate("k = 1")).status, 0);
    const std::string stored = output("job_initialmesh.xfr");
    std::filesystem::remove(stored);
    std::filesystem::create_symlink("/dev/full", stored);
    Outcome outcome = run(plate("k = 1"));
    EXPECT_EQ(outcome.status, 3) << outcome.output;
    EXPECT_EQ(error_lines(outcome.output),
              std::vector<std::string>{"***** Can't write " + stored + ": No space left on device"})
        << outcome.output;
    EXPECT_NE(read_file(output("job_log.txt")).find("Mesh Generation Complete"), std::string::npos);
    EXPECT_NE(read_file(output("job_debug.txt")).find("Transfer File " + stored + " is not a regular file"),
              std::string::npos);
}

// A line over the limit is one located error: the line in the file that holds it (the
// descriptor, an include, a TABLE or a TRANSFER file, which the message names), at the
// first character past the limit, without a traceback.
TEST_F(InputFailuresProgram, ALineOverTheLimitIsALocatedErrorWithItsLineNumber) {
    const std::string wide(70000, 'w');
    struct Case {
        const char* what;
        std::string file;   // written beside the descriptor with the text below
        std::string text;
        std::string descriptor;
        const char* shown;
    };
    const Case cases[] = {
        {"in the descriptor", "", "", plate("{ " + wide + " }"),
         "***** Line 5 Col 65520: Line longer than 65519 characters in {work}/job.pde"},
        {"in an include", "part.inc", "k = 1\n{ " + wide + " }\n", plate("#INCLUDE \"part.inc\""),
         "***** Line 2 Col 65520: Line longer than 65519 characters in {work}/part.inc"},
        {"in a TABLE file", "t.tbl", "x\n3\n0 0.5 1\n" + wide + "\n", plate("t = TABLE('t.tbl', x)"),
         "***** Line 4 Col 65520: Line longer than 65519 characters in {work}/t.tbl"},
        {"in a TRANSFER file", "old.xfr", "Calydor v8\n" + wide + "\n", plate("TRANSFER('old.xfr', w)"),
         "***** Line 2 Col 65520: Line longer than 65519 characters in {work}/old.xfr"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.file.empty()) write_file(work() + "/" + c.file, c.text);
        Outcome outcome = run(c.descriptor);
        EXPECT_EQ(outcome.status, 3) << outcome.output;
        EXPECT_EQ(error_lines(outcome.output), std::vector<std::string>{in_work(c.shown, work())}) << outcome.output;
        EXPECT_EQ(outcome.output.find("internal processing error"), std::string::npos) << outcome.output;
        EXPECT_EQ(outcome.output.find("Called from"), std::string::npos) << outcome.output;
    }
}

// An evaluation error is located once, at the formula being evaluated, wherever the
// evaluation runs: the residual, the Jacobian, a boundary value, a report.
TEST_F(InputFailuresProgram, AnEvaluationErrorPrintsItsPlaceOnce) {
    struct Case {
        const char* what;
        std::string descriptor;
        int line;
    };
    const Case cases[] = {
        {"a definition in the source", plate("s = exp(1000*(x+1))", "4 + 1e-300*s"), 7},
        {"the unknown in the source", plate("k = 1", "4 + exp(800*u)"), 7},
        {"a boundary value", plate("k = 1", "4", "1e-300*exp(1000*(x+1))"), 11},
        {"a report", plate("s = exp(1000*(x+1))", "4", "0", "s"), 15},
    };
    const std::regex located(R"(\*\*\*\*\* Line (\d+) Col \d+: Argument of EXP is too large\(.*)");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome outcome = run(c.descriptor);
        EXPECT_EQ(outcome.status, 3) << outcome.output;
        const std::vector<std::string> lines = error_lines(outcome.output);
        ASSERT_EQ(lines.size(), 1u) << outcome.output;
        std::smatch place;
        ASSERT_TRUE(std::regex_match(lines[0], place, located)) << lines[0];
        EXPECT_EQ(std::stoi(place[1]), c.line) << lines[0];
    }
}

// A question the console answers itself is printed with its answers and the one taken,
// on the console and in the job log: an integral over a region that does not exist says
// that it found none and goes on with an empty region set (its value 0), in a silent
// run too.
TEST_F(InputFailuresProgram, AQuestionTheConsoleAnswersIsShownWithTheAnswerTaken) {
    const std::string question = "Error: No Evaluation Regions Found for Volume Integral: Continue/Abort? Continue\n";
    for (const std::vector<std::string>& switches : {std::vector<std::string>{}, std::vector<std::string>{"-S"}}) {
        SCOPED_TRACE(switches.empty() ? "asked" : "silent");
        Outcome outcome = run(plate("k = 1", "4", "0", "INTEGRAL(u, 5)"), switches);
        ASSERT_EQ(outcome.status, 0) << outcome.output;
        EXPECT_NE(outcome.output.find(question), std::string::npos) << outcome.output;
        EXPECT_NE(outcome.output.find("--DONE--"), std::string::npos) << outcome.output;
        EXPECT_NE(read_file(output("job_log.txt")).find(question), std::string::npos);
        EXPECT_NE(read_file(output("job.p01")).find(" r=  0.000000"), std::string::npos) << read_file(output("job.p01"));
    }
}

// OpenBLAS started a thread per core before main, each allocating 128 MiB and retrying
// for ever when the address space ran out. It now runs on one thread from the start:
// under a limited address space the program runs, or says it is out of memory, in
// bounded time.
TEST_F(InputFailuresProgram, ALimitedAddressSpaceGivesARunOrOutOfMemory) {
    for (int kib : {1500000, 500000}) {
        SCOPED_TRACE(kib);
        Outcome outcome = run_limited(plate("k = 1"), kib);
        ASSERT_NE(outcome.status, kKilledAtTheLimit) << "still running after " << kTimeLimit << " s";
        const bool done = outcome.status == 0 && outcome.output.find("--DONE--") != std::string::npos;
        const bool out_of_memory = outcome.status == 3 && outcome.output.find("Out of memory") != std::string::npos;
        EXPECT_TRUE(done || out_of_memory) << outcome.status << "\n" << outcome.output << outcome.errors;
    }
}

}  // namespace
