// The 2D mesh generation through the real Calydor8n, as a user runs it: the unit square
// at NGRID 10 with PRINT(GRID) meshes, the job log says so, the debug file holds the
// final grid report, and the run goes on past the mesh to the solve and its end.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "support/file_text.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

namespace {

using test_support::Outcome;
using test_support::run_descriptor;

TEST(Mesh2DProgram, TheUnitSquareMeshesAndGoesOnPastTheMesh) {
    test_support::TempFolder folder;
    const std::string square =
        "TITLE 'sq'\nSELECT\n  NGRID = 10\n  PRINT(GRID)\nVARIABLES\n  u\nEQUATIONS\n  div(grad(u)) + 4 = 0\n"
        "BOUNDARIES\n  REGION 1\n    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n";
    Outcome outcome = run_descriptor(folder.path("run"), "sq.pde", square, {});
    const std::string output = test_support::descriptor_folder(folder.path("run")) + "/sq_output/";
    std::string log = test_support::read_file(output + "sq_log.txt");
    EXPECT_NE(log.find("Mesh Generation Complete"), std::string::npos) << log;
    std::string debug = test_support::read_file(output + "sq_debug.txt");
    std::smatch report;
    static const std::regex final_report(" FINAL 2D GRID REPORT\\([^\\n]*\\n ([0-9]+) NODES   ([0-9]+) CELLS");
    ASSERT_TRUE(std::regex_search(debug, report, final_report)) << debug.substr(0, 2000);
    int cells = std::stoi(report[2]);
    EXPECT_GE(cells, 200);
    EXPECT_LE(cells, 260);
    // The later stages solve the square and end the run.
    EXPECT_EQ(outcome.output.rfind("START  sq\n", 0), 0u) << outcome.output;
    EXPECT_NE(outcome.output.find("\n--DONE-- "), std::string::npos) << outcome.output;
    EXPECT_EQ(outcome.status, 0);
}

// RELAX2 = 2 moves the nodes towards the apexes of the sides around them, on the
// square's own plane: the relaxation reports its time under DEBUG(TIMING) and the run
// solves on the relaxed mesh to its end.
TEST(Mesh2DProgram, RelaxationTowardsTheSideApexesMeshesTheSquare) {
    test_support::TempFolder folder;
    const std::string square =
        "TITLE 'sq'\nSELECT\n  NGRID = 10\n  RELAX2 = 2\n  PRINT(GRID)\n  DEBUG(TIMING)\nVARIABLES\n  u\n"
        "EQUATIONS\n  div(grad(u)) + 4 = 0\n"
        "BOUNDARIES\n  REGION 1\n    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n";
    Outcome outcome = run_descriptor(folder.path("run"), "sq.pde", square, {});
    const std::string output = test_support::descriptor_folder(folder.path("run")) + "/sq_output/";
    std::string debug = test_support::read_file(output + "sq_debug.txt");
    static const std::regex relaxed("\nRelax_Mesh ms=[0-9]+\n");
    EXPECT_TRUE(std::regex_search(debug, relaxed)) << debug.substr(0, 2000);
    std::smatch report;
    static const std::regex final_report(" FINAL 2D GRID REPORT\\([^\\n]*\\n ([0-9]+) NODES   ([0-9]+) CELLS");
    ASSERT_TRUE(std::regex_search(debug, report, final_report)) << debug.substr(0, 2000);
    EXPECT_GE(std::stoi(report[2]), 200);
    EXPECT_NE(outcome.output.find("\n--DONE-- "), std::string::npos) << outcome.output;
    EXPECT_EQ(outcome.status, 0);
}

}  // namespace
