// The limits of a run through the real Calydor8n: domains that enclose nothing a mesh
// could fill, settings outside what their selector or statement accepts, and runs that
// end at a limit: the cell and grid limits before ERRLIM is met, the thread limit,
// memory, and the ends of a TIME range.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/file_text.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

namespace {

using test_support::descriptor_folder;
using test_support::Outcome;
using test_support::read_file;

const char* const kSquare = "    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n";

// A steady plate: the SELECT items on line 3, REGION 1 on line 9 and its first path on
// line 10, then whatever follows the region.
std::string plate(const std::string& select, const std::string& path = kSquare, const std::string& after = "") {
    return "TITLE 'plate'\nSELECT\n" + select + "\nVARIABLES\n  u\nEQUATIONS\n  div(grad(u)) + 4 = 0\nBOUNDARIES\n" +
           "  REGION 1\n" + path + after + "END\n";
}

// The same plate heated from cold over a TIME range, on line 14.
std::string heated_plate(const std::string& select, const std::string& time) {
    return "TITLE 'heated'\nSELECT\n  NGRID = 6 ORDER = 2 ERRLIM = 0.01\n" + select +
           "\nVARIABLES\n  u\nEQUATIONS\n  div(grad(u)) + 4 = dt(u)\nINITIAL VALUES\n  u = 0\nBOUNDARIES\n"
           "  REGION 1\n" + kSquare + time + "\nPLOTS\n  FOR CYCLE = 10\n    SUMMARY\n      REPORT(INTEGRAL(u)) AS \"Heat\"\nEND\n";
}

struct JobRun {
    Outcome outcome;
    std::string log;
};

JobRun run_named(const test_support::TempFolder& folder, const std::string& name, const std::string& text,
              const std::vector<std::string>& switches = {}) {
    const std::string root = folder.path("run");
    JobRun run{test_support::run_descriptor(root, name + ".pde", text, switches), ""};
    run.log = read_file(descriptor_folder(root) + "/" + name + "_output/" + name + "_log.txt");
    return run;
}

int count_of(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// A region whose boundary encloses nothing, an open path, an excluded area that covers
// the whole region and a corner too far out for the mesh's arithmetic are each refused
// at the statement that drew them, before any mesh; a thin strip still meshes.
TEST(RunLimitsProgram, EmptyDomainsAreRefusedWhereTheyAreDrawn) {
    const std::string exclude = "  EXCLUDE\n    START(-1,-1) LINE TO (2,-1) TO (2,2) TO (-1,2) TO CLOSE\n";
    struct Case {
        const char* name;
        std::string path;
        std::string after;
        const char* console;
        int status;
    } cases[] = {
        {"zero_area", "    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (2,0) TO CLOSE\n", "",
         "***** Line 9 Col 3: Region has no area \n", 3},
        {"one_point", "    START(0,0) VALUE(u) = 0 LINE TO (0,0) TO (0,0) TO CLOSE\n", "",
         "***** Line 9 Col 3: Region has no area \n", 3},
        {"sliver", "    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1e-12) TO (0,1e-12) TO CLOSE\n", "",
         "***** Line 9 Col 3: Region has no area \n", 3},
        {"open_path", "    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1)\n", "",
         "***** Line 9 Col 3: Region boundary is not closed: a path ends at (0,0) and (0,1) \n", 3},
        {"excluded", kSquare, exclude, "***** Line 9 Col 3: Domain is Empty! \n", 3},
        // A second path over a side of the region: the side is crossed twice, and no
        // point lies inside.
        {"side_twice", kSquare, "    START(0,0) LINE TO (0,1)\n", "***** Line 9 Col 3: Domain is Empty! \n", 3},
        {"far_corner", "    START(0,0) VALUE(u) = 0 LINE TO (1e300,0) TO (1e300,1) TO (0,1) TO CLOSE\n", "",
         "***** Line 10 Col 37: Point coordinate out of range (at most 1e150 in size) \n", 3},
        {"strip", "    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,0.01) TO (0,0.01) TO CLOSE\n", "", "--DONE--", 0},
    };
    for (const Case& c : cases) {
        test_support::TempFolder folder;
        JobRun run = run_named(folder, c.name, plate("  NGRID = 10", c.path, c.after));
        EXPECT_NE(run.outcome.output.find(c.console), std::string::npos) << c.name << "\n" << run.outcome.output;
        EXPECT_EQ(run.outcome.status, c.status) << c.name;
        EXPECT_EQ(run.log.find("GRID 1 ") != std::string::npos, c.status == 0) << c.name << "\n" << run.log;
    }
}

// Each setting outside what its selector or statement accepts stops the run at its
// place with what it accepts: nothing is meshed or solved on it.
TEST(RunLimitsProgram, SettingsOutsideTheirRangeAreRefusedAtTheirPlace) {
    struct Case {
        std::string descriptor;
        const char* console;
    } cases[] = {
        {plate("  NGRID = -3"), "Line 3 Col 3: NGRID: value out of range (1 or more) \n"},
        {plate("  ORDER = 2.5"), "Line 3 Col 3: ORDER: value out of range (a whole number from 1 to 3) \n"},
        {plate("  THREADS 0"), "Line 3 Col 3: THREADS: value out of range (1 or more) \n"},
        {plate("  THREADS = -4"), "Line 3 Col 3: THREADS: value out of range (1 or more) \n"},
        {plate("  CELL_LIMIT = 0"), "Line 3 Col 3: CELL_LIMIT: value out of range (1 or more) \n"},
        {plate("  CELL_LIMIT = -5"), "Line 3 Col 3: CELL_LIMIT: value out of range (1 or more) \n"},
        {plate("  DELTAT = -1"), "Line 3 Col 3: DELTAT: value out of range (above 0) \n"},
        {plate("  FIXDT = 0"), "Line 3 Col 3: FIXDT: value out of range (above 0) \n"},
        {plate("  NEWTON = -5"), "Line 3 Col 3: NEWTON: value out of range (0 or more) \n"},
        {plate("  ERRLIM = 0"), "Line 3 Col 12: ERRLIM: value out of range (above 0) \n"},
        {plate("  ERRLIM = -1e-3"), "Line 3 Col 12: ERRLIM: value out of range (above 0) \n"},
        // A limit that depends on the stage is refused when its stage comes.
        {plate("  STAGES = 2  ERRLIM = 0.01 * (2 - stage)"), "Line 3 Col 29: ERRLIM: value out of range (above 0) \n"},
        {plate("  FGMRES"),
         "Line 3 Col 3: FGMRES is not offered: choose ORTHOMIN, LANCZOS, LANCZOS2, VANDENBERG, BICGSTAB or QMRCGSTAB \n"},
        {plate("  NGRID = 5000"),
         "Line 3 Col 3: NGRID: value out of range (a mesh of about 5.8e+07 cells, above CELL_LIMIT 40000000) \n"},
        {plate("  CELL_LIMIT = 100  NGRID = 30"),
         "Line 3 Col 21: NGRID: value out of range (a mesh of about 2.1e+03 cells, above CELL_LIMIT 100) \n"},
        {heated_plate("", "TIME 1 TO 0"), "Line 14 Col 11: TIME range ends at 0 before it starts at 1 \n"},
        {heated_plate("", "TIME 0 TO 1e300"), "Line 14 Col 11: TIME range too large (times at most 1e100 in size) \n"},
    };
    for (const Case& c : cases) {
        test_support::TempFolder folder;
        JobRun run = run_named(folder, "limits", c.descriptor);
        EXPECT_NE(run.outcome.output.find(std::string("***** ") + c.console), std::string::npos)
            << c.console << run.outcome.output;
        EXPECT_EQ(run.outcome.status, 3) << c.console;
        EXPECT_EQ(run.outcome.output.find("--DONE--"), std::string::npos) << c.console;
    }
}

// The thread switch takes a count of 1 to 24 or the letters M and X: anything else is
// refused with what it takes, and, like every invalid switch, leaves the job to run as
// it would without it.
TEST(RunLimitsProgram, AThreadSwitchOutsideItsFormsIsRefused) {
    for (const char* word : {"-Tabc", "-T6abc", "-TMX"}) {
        test_support::TempFolder folder;
        JobRun run = run_named(folder, "plate", plate("  NGRID = 4"), {word});
        const std::string refusal =
            std::string("Halt: Calydor: Invalid Switch ") + word + ": -T takes a thread count from 1 to 24, -TM or -TX\n";
        EXPECT_EQ(run.outcome.output.rfind(refusal, 0), 0u) << word << "\n" << run.outcome.output;
        EXPECT_NE(run.outcome.output.find("--DONE--"), std::string::npos) << word;
        EXPECT_EQ(run.outcome.status, 0) << word;
        EXPECT_NE(run.log.find(" 4 Threads "), std::string::npos) << word << "\n" << run.log;
    }
}

// The error a run ends with, from its "Error limit not met" line, and the RMS error of
// its last grid line, which it must repeat.
void expect_limit_line(const JobRun& run, const std::string& limit) {
    std::smatch line;
    const std::string pattern = "\nError limit not met at " + limit + ": error ([0-9.e+-]+) above ERRLIM 0\\.002\n";
    ASSERT_TRUE(std::regex_search(run.outcome.output, line, std::regex(pattern))) << run.outcome.output;
    const double reached = std::strtod(line[1].str().c_str(), nullptr);
    std::smatch grid;
    std::string rest = run.log;
    double last_rms = 0;
    while (std::regex_search(rest, grid, std::regex("RMS ERR= ([0-9.e+-]+)"))) {
        last_rms = std::strtod(grid[1].str().c_str(), nullptr);
        rest = grid.suffix();
    }
    EXPECT_GT(reached, 0.002);
    EXPECT_NEAR(reached, last_rms, 1e-4 * last_rms) << run.log;
    EXPECT_EQ(count_of(run.log, "Error limit not met at " + limit), 1) << run.log;
}

// A steady run that stops refining at the cell limit, or a BATCH child at the grid
// limit, before the error meets ERRLIM says so once, with the limit and the error it
// reached; it still ends with its last solution. A run that meets ERRLIM, or one that
// was told not to regrid, has no such line.
TEST(RunLimitsProgram, ARunThatStopsAtALimitBeforeMeetingErrlimSaysSo) {
    {
        test_support::TempFolder folder;
        JobRun run = run_named(folder, "plate", plate("  NGRID = 4 ORDER = 1 CELL_LIMIT = 50"));
        expect_limit_line(run, "CELL_LIMIT 50");
        EXPECT_EQ(run.outcome.status, 0);
        EXPECT_NE(run.outcome.output.find("--DONE--"), std::string::npos);
    }
    {
        test_support::TempFolder folder;
        const std::string work = descriptor_folder(folder.path("run"));
        std::filesystem::create_directories(work);
        test_support::write_file(work + "/plate.pde", plate("  NGRID = 4 ORDER = 1 GRIDLIMIT = 2"));
        JobRun run = run_named(folder, "list", "BATCH 'plate'\nEND\n");
        expect_limit_line(run, "GRIDLIMIT 2");
        EXPECT_LT(run.log.find("GRID LIMIT\n"), run.log.find("Error limit not met")) << run.log;
        EXPECT_EQ(run.outcome.status, 0);
    }
    for (const char* select : {"  NGRID = 4", "  NGRID = 4 ORDER = 1 REGRID = OFF"}) {
        test_support::TempFolder folder;
        JobRun run = run_named(folder, "plate", plate(select));
        EXPECT_EQ(run.outcome.output.find("Error limit not met"), std::string::npos) << select;
        EXPECT_EQ(run.log.find("Error limit not met"), std::string::npos) << select;
        EXPECT_EQ(run.outcome.status, 0) << select;
    }
}

// THREADS above the thread limit runs with the limit, and the job log says so once.
TEST(RunLimitsProgram, ThreadsAboveTheLimitRunWithTheLimitLoggedOnce) {
    test_support::TempFolder folder;
    JobRun run = run_named(folder, "plate", plate("  NGRID = 4 THREADS = 100"));
    EXPECT_EQ(run.outcome.status, 0) << run.outcome.output;
    EXPECT_EQ(count_of(run.log, "THREADS = 100 is above the thread limit: the run takes 24 workers"), 1) << run.log;
    EXPECT_NE(run.log.find(" 24 Threads "), std::string::npos) << run.log;
}

// A mesh that does not fit the address space ends the run with the stage it was in,
// not as an unknown exception.
TEST(RunLimitsProgram, OutOfMemoryIsReportedWithItsStage) {
    test_support::TempFolder folder;
    const std::string home = folder.path("home"), work = folder.path("work");
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(work);
    test_support::write_file(work + "/big.pde", plate("  NGRID = 1500"));
    // One OpenBLAS thread: its pool would take a large share of the limited space.
    const std::string script = "ulimit -v 500000; OPENBLAS_NUM_THREADS=1 exec \"$0\" big.pde";
    Outcome outcome = test_support::ProgramRun({"-c", script, CALYDOR8N_PROGRAM}, home, work, "/bin/sh").wait();
    EXPECT_NE(outcome.output.find("***** Out of memory in the mesh generation\n"), std::string::npos)
        << outcome.output;
    EXPECT_EQ(outcome.output.find("unknown exception"), std::string::npos) << outcome.output;
    EXPECT_EQ(outcome.status, 3);
    const std::string log = read_file(work + "/big_output/big_log.txt");
    EXPECT_NE(log.find("***** Out of memory in the mesh generation"), std::string::npos) << log;
}

// The steps of a TIME run stay within its range: a range of zero length takes none, and
// a first step longer than the range is shortened to half of it (said once in the job
// log) so that the run lands on its end instead of stepping far past it.
TEST(RunLimitsProgram, ATimeRunEndsAtTheEndOfItsRange) {
    struct Case {
        const char* select;
        const char* time;
        const char* last_step;   // the last step line of the job log, "" for none
        const char* note;        // a line the job log holds once, "" for none
    } cases[] = {
        {"", "TIME 0 TO 0", "", ""},
        {"  DELTAT = 1e30", "TIME 0 TO 1", "Time= 1.000000",
         "The first time step 1e+30 is more than half the TIME range: the run starts with 0.5"},
        {"", "TIME 0 TO 1 BY 0.6", "Time= 1.000000",
         "The first time step 0.6 is more than half the TIME range: the run starts with 0.5"},
    };
    for (const Case& c : cases) {
        test_support::TempFolder folder;
        JobRun run = run_named(folder, "heated", heated_plate(c.select, c.time));
        EXPECT_EQ(run.outcome.status, 0) << c.time << run.outcome.output;
        EXPECT_NE(run.outcome.output.find("--DONE--"), std::string::npos) << c.time;
        const size_t last = run.log.rfind("Step ");
        if (*c.last_step == '\0') {
            EXPECT_EQ(last, std::string::npos) << c.time << "\n" << run.log;
        } else {
            ASSERT_NE(last, std::string::npos) << c.time;
            const std::string line = run.log.substr(last, run.log.find('\n', last) - last);
            EXPECT_NE(line.find(c.last_step), std::string::npos) << c.time << "\n" << line;
        }
        if (*c.note != '\0') { EXPECT_EQ(count_of(run.log, c.note), 1) << c.time << "\n" << run.log; }
        EXPECT_EQ(run.log.find("halt threshold"), std::string::npos) << c.time;
    }
}

}  // namespace
