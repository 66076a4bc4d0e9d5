// SPLINE paths and FILLET corners through the real Calydor8n with the parse-only switch,
// as a user runs them: a square with a spline floor and a rounded corner is read, a
// corner rounded in one BOUNDARIES section stays as it is at the end of the next, a
// fillet at a joint of three edges is refused at the fillet, and a spline whose length
// does not settle asks whether to go on (a silent run stops with the message).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/file_text.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

namespace {

using test_support::Outcome;

std::string descriptor(const std::string& boundaries) {
    return "TITLE 'shapes'\nVARIABLES u\nEQUATIONS div(grad(u)) + 4 = 0\nBOUNDARIES\nREGION 1\n" + boundaries + "END\n";
}

// Runs the descriptor as job.pde with the switches, the console answers read from a
// file of the given text.
Outcome run_job(const test_support::TempFolder& folder, const std::string& text,
                const std::vector<std::string>& switches, const std::string& answers) {
    const std::string root = folder.path("run");
    const std::string work = test_support::descriptor_folder(root);
    std::filesystem::create_directories(root + "/home");
    std::filesystem::create_directories(work);
    test_support::write_file(work + "/job.pde", text);
    test_support::write_file(root + "/answers", answers);
    std::vector<std::string> arguments = switches;
    arguments.push_back("job.pde");
    return test_support::ProgramRun(arguments, root + "/home", work, CALYDOR8N_PROGRAM, root + "/answers").wait();
}

TEST(SurgeryProgram, SplinesAndFilletsAsAUserRunsThem) {
    const std::string loose = "  START(1,3) SPLINE TO (2,2) TO (2,3) TO (1,1) LINE TO CLOSE\n";
    struct Case {
        const char* what;
        std::string boundaries;
        std::vector<std::string> switches;
        const char* answers;
        std::string printed;   // after the START line
        int status;
        bool traced = false;   // a stop: the message, then the calls that led to it
    };
    const Case cases[] = {
        {"a spline floor and a fillet",
         "  START(0,0) VALUE(u)=0 SPLINE TO (1,-0.2) TO (2,0)\n  LINE TO (2,1) FILLET(0.1) TO (0,1) TO CLOSE\n",
         {"-P"}, "", "", 0},
        {"a fillet in the first of two BOUNDARIES sections",
         "  START(0,0) LINE TO (2,0) FILLET(0.1) TO (2,1) TO (0,1) TO CLOSE\nBOUNDARIES\nREGION 2\n"
         "  START(3,0) LINE TO (4,0) TO (4,1) TO CLOSE\n",
         {"-P"}, "", "", 0},
        {"a fillet at a joint of three edges",
         "  START(0,0) VALUE(u)=0 LINE TO (2,0) FILLET(0.1) TO (2,1) TO (0,1) TO CLOSE\nFEATURE\n"
         "  START(2,0) LINE TO (3,0)\n",
         {"-P"}, "", "***** Line 6 Col 39: fillet joint is too complex or incomplete \n\n", 3},
        {"a spline that does not settle, continued", loose, {"-P"}, "y\n",
         "job: Build_Spline Can't Converge on Length:\nContinue(y/n)? ", 0},
        {"a spline that does not settle in a silent run", loose, {"-S", "-P"}, "",
         "***** Build_Spline Can't Converge on Length\n", 3, true},
    };
    for (const Case& c : cases) {
        test_support::TempFolder folder;
        Outcome outcome = run_job(folder, descriptor(c.boundaries), c.switches, c.answers);
        const std::string printed = "START  job\n" + c.printed;
        EXPECT_EQ(c.traced ? outcome.output.substr(0, printed.size()) : outcome.output, printed) << c.what;
        EXPECT_EQ(outcome.status, c.status) << c.what;
    }
}

}  // namespace
