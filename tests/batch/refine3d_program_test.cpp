// Adaptive runs of layered 3D descriptors through the real Calydor8n: the sine cube
// regrids with a falling RMS error until ERRLIM holds or GRIDLIMIT grids are made,
// REGRID OFF solves one grid, and the chip block example without its plots regrids
// to the end.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/file_text.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

namespace {

std::string sine_cube(const std::string& select) {
    return "TITLE 'cube'\nCOORDINATES cartesian3\nSELECT\n  ORDER = 1\n  NGRID = 6\n" + select +
           "VARIABLES\n  u\nDEFINITIONS\n  exact = sin(pi*x)*sin(pi*y)*sin(pi*z)\nEQUATIONS\n"
           "  -div(grad(u)) = 3*pi^2*exact\nEXTRUSION\n  SURFACE 'bottom' z = 0\n  LAYER 'all'\n"
           "  SURFACE 'top' z = 1\nBOUNDARIES\n  SURFACE 'bottom' VALUE(u) = 0\n  SURFACE 'top' VALUE(u) = 0\n"
           "  REGION 'box'\n    START 'outer' (0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n";
}

struct GridLine {
    int cells;
    double rms;
};

// The "GRID %d Nodes=" lines of a job log, in order.
std::vector<GridLine> grid_lines(const std::string& log) {
    std::vector<GridLine> lines;
    const std::regex line("GRID ([0-9]+) Nodes=[0-9]+ Cells=([0-9]+) DOF=[0-9]+ RMS ERR= ([0-9.eE+-]+)");
    for (std::sregex_iterator at(log.begin(), log.end(), line), end; at != end; ++at)
        lines.push_back({std::stoi((*at)[2]), std::stod((*at)[3])});
    return lines;
}

struct JobRun {
    test_support::Outcome outcome;
    std::string log;
};

JobRun run(const test_support::TempFolder& folder, const std::string& name, const std::string& text) {
    JobRun r;
    r.outcome = test_support::run_descriptor(folder.path("run"), name + ".pde", text, {});
    r.log = test_support::read_file(test_support::descriptor_folder(folder.path("run")) + "/" + name + "_output/" +
                                    name + "_log.txt");
    return r;
}

// The default run regrids several times with a falling RMS error and more cells each
// grid; REGRID OFF stops at the first grid; at GRIDLIMIT 3 the limit is met right after
// the third grid (the batch program takes the question's default and goes on).
TEST(Refine3DProgram, TheSineCubeRegridsUntilItsLimits) {
    struct Case {
        const char* select;
        int least, most;   // grid lines
        bool limit_after_third;
    };
    const Case cases[] = {
        {"", 3, 100, false},
        {"  REGRID = OFF\n", 1, 1, false},
        {"  GRIDLIMIT = 3\n", 3, 100, true},
    };
    for (const Case& c : cases) {
        test_support::TempFolder folder;
        JobRun r = run(folder, "sine", sine_cube(c.select));
        EXPECT_EQ(r.outcome.status, 0) << c.select << r.outcome.output;
        EXPECT_NE(r.outcome.output.find("--DONE--"), std::string::npos) << c.select << r.outcome.output;
        std::vector<GridLine> grids = grid_lines(r.log);
        EXPECT_GE(static_cast<int>(grids.size()), c.least) << c.select << r.log;
        EXPECT_LE(static_cast<int>(grids.size()), c.most) << c.select << r.log;
        for (size_t i = 1; i < grids.size(); ++i) {
            EXPECT_LT(grids[i].rms, grids[i - 1].rms) << c.select << " grid " << i + 1;
            EXPECT_GT(grids[i].cells, grids[i - 1].cells) << c.select << " grid " << i + 1;
        }
        const size_t third = r.log.find("GRID 3 Nodes=");
        const size_t limit = r.log.find("Regrid Limit (3) has been reached.");
        if (c.limit_after_third) {
            ASSERT_NE(third, std::string::npos) << r.log;
            EXPECT_GT(limit, third) << r.log;
            EXPECT_LT(limit, r.log.find("GRID 4 Nodes=")) << r.log;
        }
    }
}

// The rule of the limit: a job asks whether to go on when GRIDLIMIT grids are made, and
// the batch program, reading no answer, takes the default yes and raises the limit; a
// BATCH child is not asked, so GRIDLIMIT 3 gives exactly three grids and "GRID LIMIT".
TEST(Refine3DProgram, ABatchChildStopsAtItsGridLimit) {
    test_support::TempFolder folder;
    const std::string root = folder.path("run");
    std::filesystem::create_directories(test_support::descriptor_folder(root));
    test_support::write_file(test_support::descriptor_folder(root) + "/sine.pde", sine_cube("  GRIDLIMIT = 3\n"));
    JobRun r = run(folder, "list", "BATCH 'sine'\nEND\n");
    EXPECT_EQ(r.outcome.status, 0) << r.outcome.output;
    EXPECT_EQ(grid_lines(r.log).size(), 3u) << r.log;
    const size_t third = r.log.find("GRID 3 Nodes=");
    ASSERT_NE(third, std::string::npos) << r.log;
    EXPECT_NE(r.log.find("GRID LIMIT\n", third), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("Regrid Limit"), std::string::npos) << r.log;
}

// The chip block example without its plots meets its error limit on the first grid and
// is done; with a tenfold tighter limit its void-layered mesh regrids to the end.
TEST(Refine3DProgram, TheChipBlockExampleRegridsToTheEnd) {
    std::string text = test_support::read_file(std::string(CALYDOR_EXAMPLES) + "/chip_block.pde");
    ASSERT_FALSE(text.empty());
    const size_t plots = text.find("PLOTS\n");
    const size_t select = text.find("VARIABLES\n");
    ASSERT_NE(plots, std::string::npos);
    ASSERT_NE(select, std::string::npos);
    text = text.substr(0, plots) + "END\n";
    struct Case {
        const char* select;
        size_t least;
    };
    for (const Case& c : {Case{"", 1}, Case{"SELECT\n  ERRLIM = 1e-4\n", 2}}) {
        std::string job = text;
        job.insert(select, c.select);
        test_support::TempFolder folder;
        JobRun r = run(folder, "chip_block", job);
        EXPECT_EQ(r.outcome.status, 0) << c.select << r.outcome.output;
        EXPECT_NE(r.outcome.output.find("--DONE--"), std::string::npos) << c.select << r.outcome.output;
        EXPECT_GE(grid_lines(r.log).size(), c.least) << c.select << r.log;
    }
}

}  // namespace
