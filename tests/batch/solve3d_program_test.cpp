// Layered 3D descriptors solved by the real Calydor8n, as a user runs them: the unit
// cube with a quadratic solution ends with "--DONE--" and writes its restart file, and
// later runs import its stored mesh, restart from that file or read u back from it;
// arrows on a surface and every plot that needs a boundary or linearised plot mesh are
// refused at their line before anything is solved, while a table, a netCDF file and a line elevation
// of a solved run are written; an empty face selection is asked about and the batch
// program goes on.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/file_text.h"
#include "support/program_run.h"
#include "support/shell_tools.h"
#include "support/temp_folder.h"

namespace {

using test_support::Outcome;
using test_support::run_descriptor;

// The unit cube between 'bottom' and 'top' over the square 'box' with the path 'outer'
// and the lines given; with one definition line 22 is the first line of the PLOTS.
std::string cube(const std::string& select, const std::string& definitions, const std::string& equation,
                 const std::string& conditions, const std::string& walls, const std::string& plots) {
    return "TITLE 'cube'\nCOORDINATES cartesian3\nSELECT\n" + select + "VARIABLES\n  u\nDEFINITIONS\n" +
           definitions + "EQUATIONS\n  " + equation +
           "\nEXTRUSION\n  SURFACE 'bottom' z = 0\n  LAYER 'all'\n  SURFACE 'top' z = 1\nBOUNDARIES\n" + conditions +
           "  REGION 'box'\n    START 'outer' (0,0) " + walls + " LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nPLOTS\n" +
           plots + "END\n";
}

struct CubeRun {
    Outcome outcome;
    std::string output;   // the run's output folder, with a slash
};

CubeRun run_cube(const test_support::TempFolder& folder, const std::string& name, const std::string& text) {
    CubeRun run;
    run.outcome = run_descriptor(folder.path("run"), name + ".pde", text, {});
    run.output = test_support::descriptor_folder(folder.path("run")) + "/" + name + "_output/";
    return run;
}

const char* const kSine = "  exact = sin(pi*x)*sin(pi*y)*sin(pi*z)\n";
const char* const kZeroFaces = "  SURFACE 'bottom' VALUE(u) = 0\n  SURFACE 'top' VALUE(u) = 0\n";

// The quadratic 1 + x^2 + 2y^2 + 3z^2 in P2 with values on all six faces, solved
// directly on NGRID 4 without plots: the run is done and its restart file holds the 3D
// mesh's legs.
TEST(Solve3DProgram, TheQuadraticBoxSolvesAndWritesItsRestartFile) {
    test_support::TempFolder folder;
    const std::string text =
        cube("  ORDER = 2\n  NGRID = 4\n  DIRECT = ON\n", "  exact = 1 + x^2 + 2*y^2 + 3*z^2\n",
             "-div(grad(u)) = -12", "  SURFACE 'bottom' VALUE(u) = exact\n  SURFACE 'top' VALUE(u) = exact\n",
             "VALUE(u) = exact", "");
    const CubeRun run = run_cube(folder, "box", text);
    EXPECT_EQ(run.outcome.output.rfind("START  box\n<00>.\n--DONE-- ", 0), 0u) << run.outcome.output;
    EXPECT_EQ(run.outcome.status, 0);
    const std::string log = test_support::read_file(run.output + "box_log.txt");
    EXPECT_NE(log.find("Direct"), std::string::npos) << log;
    EXPECT_NE(log.find("GRID 1 Nodes="), std::string::npos) << log;
    const std::string restart = test_support::read_file(run.output + "box_restart.xfr");
    EXPECT_NE(restart.find(" LEGS"), std::string::npos) << restart.substr(0, 500);
}

// The numbers of one DATA block of a table file, in the file's order.
std::vector<double> table_data(const std::string& text, const std::string& name) {
    std::vector<double> values;
    const size_t at = text.find(" DATA { " + name + " }\n");
    if (at == std::string::npos) return values;
    std::istringstream numbers(text.substr(text.find('\n', at) + 1));
    for (double v; numbers >> v;) values.push_back(v);
    return values;
}

// The largest magnitude in a table's block of the named value.
double largest_in_table(const std::string& file, const std::string& name) {
    double largest = -1;
    for (double v : table_data(test_support::read_file(file), name)) largest = std::max(largest, std::fabs(v));
    return largest;
}

// The quadratic box's later runs: the same descriptor imports the stored mesh and gives
// the same restart file; NGRID changed, the import fails and the mesh is generated; a
// RESTART starts from the restart file with the same answer, and a TRANSFER input of a
// second descriptor reads the solution back at the table points.
TEST(Solve3DProgram, TheStoredMeshAndTheRestartFileServeLaterRuns) {
    test_support::TempFolder folder;
    const std::string exact = "  exact = 1 + x^2 + 2*y^2 + 3*z^2\n";
    const std::string faces = "  SURFACE 'bottom' VALUE(u) = exact\n  SURFACE 'top' VALUE(u) = exact\n";
    auto box = [&](const std::string& select, const std::string& definitions) {
        return cube("  ORDER = 2\n  DIRECT = ON\n" + select, exact + definitions, "-div(grad(u)) = -12", faces,
                    "VALUE(u) = exact", "  TABLE(u - exact) POINTS = 5\n");
    };
    const CubeRun first = run_cube(folder, "box", box("  NGRID = 4\n", ""));
    ASSERT_EQ(first.outcome.status, 0) << first.outcome.output;
    auto grid_line = [](const CubeRun& run) {
        const std::string log = test_support::read_file(run.output + "box_log.txt");
        const size_t at = log.find("GRID 1 Nodes=");
        return at == std::string::npos ? std::string() : log.substr(at, log.find(" RMS", at) - at);
    };
    const std::string grid = grid_line(first);
    ASSERT_FALSE(grid.empty());
    EXPECT_LT(largest_in_table(first.output + "box_01.tbl", "u - exact"), 1e-10);

    const CubeRun second = run_cube(folder, "box", box("  NGRID = 4\n", ""));
    EXPECT_EQ(second.outcome.status, 0) << second.outcome.output;
    std::string log = test_support::read_file(second.output + "box_log.txt");
    EXPECT_NE(log.find("Mesh Import Complete"), std::string::npos) << log;
    EXPECT_EQ(log.find("Mesh Generation Complete"), std::string::npos) << log;
    // The stored positions keep ten decimals, so the imported mesh solves to the same
    // answer within rounding, not bit for bit.
    EXPECT_EQ(grid_line(second), grid);
    EXPECT_LT(largest_in_table(second.output + "box_01.tbl", "u - exact"), 1e-10);

    const CubeRun other = run_cube(folder, "box", box("  NGRID = 5\n", ""));
    EXPECT_EQ(other.outcome.status, 0) << other.outcome.output;
    log = test_support::read_file(other.output + "box_log.txt");
    const size_t failed = log.find("Mesh Import Failed");
    EXPECT_NE(failed, std::string::npos) << log;
    EXPECT_GT(log.find("Mesh Generation Complete"), failed) << log;

    const CubeRun restarted = run_cube(folder, "box", box("  NGRID = 5\n", "  RESTART\n"));
    EXPECT_EQ(restarted.outcome.status, 0) << restarted.outcome.output;
    EXPECT_LT(largest_in_table(restarted.output + "box_01.tbl", "u - exact"), 1e-10);

    // A time run that holds u still (dt(u) = 0) keeps what its RESTART gave it: every
    // coefficient of the stored P2 solution, those of the legs among them.
    std::string held = box("  NGRID = 5\n  REGRID = OFF\n", "  RESTART\n");
    held.replace(held.find("-div(grad(u)) = -12"), 19, "dt(u) = 0");
    held.replace(held.find("PLOTS\n"), 6, "TIME 0 TO 0.1\nPLOTS\n  FOR t = endtime\n");
    const std::string held_output = test_support::descriptor_folder(folder.path("run")) + "/held_output/";
    std::filesystem::create_directories(held_output);
    std::filesystem::copy_file(restarted.output + "box_restart.xfr", held_output + "held_restart.xfr");
    const CubeRun kept = run_cube(folder, "held", held);
    EXPECT_EQ(kept.outcome.status, 0) << kept.outcome.output;
    EXPECT_LT(largest_in_table(kept.output + "held_1.tbl", "u - exact"), 1e-9);

    const std::string use = cube("  ORDER = 2\n  NGRID = 3\n", exact + "  TRANSFER('box_output/box_restart.xfr', u0)\n",
                                 "div(grad(u)) = 0", "  SURFACE 'bottom' VALUE(u) = 0\n", "",
                                 "  TABLE(u0 - exact) POINTS = 5\n");
    const CubeRun read = run_cube(folder, "use", use);
    EXPECT_EQ(read.outcome.status, 0) << read.outcome.output;
    EXPECT_LT(largest_in_table(read.output + "use_01.tbl", "u0 - exact"), 1e-9);
}

// The sine problem in P2 on NGRID 6: its table holds u beside the exact values at the
// table points, its line elevation's print file is written, and its netCDF file reads
// back with ncdump.
TEST(Solve3DProgram, ATableANetcdfFileAndALineElevationOfA3DRunAreWritten) {
    test_support::TempFolder folder;
    const std::string text = cube("  NGRID = 6\n  REGRID = OFF\n", kSine, "-div(grad(u)) = 3*pi^2*exact", kZeroFaces,
                                  "VALUE(u) = 0",
                                  "  ELEVATION(u, exact) FROM (0,0.5,0.5) TO (1,0.5,0.5) PRINT\n"
                                  "  TABLE(u, exact) POINTS = 5\n  CDF(u)\n");
    const CubeRun run = run_cube(folder, "sine", text);
    EXPECT_EQ(run.outcome.output.rfind("START  sine\n<00>.\n--DONE-- ", 0), 0u) << run.outcome.output;
    const std::string elevation = test_support::read_file(run.output + "sine.p01");
    EXPECT_NE(elevation.find("Output: u, exact"), std::string::npos) << elevation.substr(0, 400);
    // Five points a coordinate, 0 to 1: the sine is symmetric in x, y and z, so the order
    // of the three indices in the block does not matter.
    const std::string table = test_support::read_file(run.output + "sine_01.tbl");
    const std::vector<double> u = table_data(table, "u"), exact = table_data(table, "exact");
    ASSERT_GE(u.size(), 125u) << table.substr(0, 600);
    ASSERT_GE(exact.size(), 125u);
    double largest = 0;
    for (int i = 0; i < 125; ++i) {
        const double a = 0.25 * (i / 25), b = 0.25 * (i / 5 % 5), c = 0.25 * (i % 5);
        const double expected = std::sin(M_PI * a) * std::sin(M_PI * b) * std::sin(M_PI * c);
        EXPECT_NEAR(exact[static_cast<size_t>(i)], expected, 1e-9) << a << " " << b << " " << c;
        largest = std::max(largest, std::fabs(u[static_cast<size_t>(i)] - expected));
    }
    EXPECT_LT(largest, 0.01);
    const std::string dump = test_support::command_output("ncdump -h '" + run.output + "sine_02.cdf'");
    EXPECT_NE(dump.find("float u(X, Y, Z)"), std::string::npos) << dump;
}

// A surface integral over a region that has no faces on the surface (void in the only
// layer): the batch program answers the two questions with "Continue" and the run ends.
TEST(Solve3DProgram, AnEmptyFaceSelectionIsAskedAboutAndTheRunGoesOn) {
    test_support::TempFolder folder;
    const std::string text =
        "TITLE 'empty'\nCOORDINATES cartesian3\nSELECT\n  NGRID = 3\n  REGRID = OFF\nVARIABLES\n  u\n"
        "DEFINITIONS\n  probe = SURF_INTEGRAL(1, 'top', 'hole')\nEQUATIONS\n  div(grad(u)) = 0\n"
        "EXTRUSION\n  SURFACE 'bottom' z = 0\n  LAYER 'low'\n  SURFACE 'top' z = 1\n"
        "BOUNDARIES\n  SURFACE 'bottom' VALUE(u) = 0\n"
        "  REGION 'box'\n    START 'outer' (0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
        "  REGION 'hole'\n    LAYER 'low' VOID\n    START (0.4,0.4) LINE TO (0.6,0.4) TO (0.6,0.6) TO (0.4,0.6) TO CLOSE\n"
        "PLOTS\n  SUMMARY PRINT REPORT(probe)\nEND\n";
    const CubeRun run = run_cube(folder, "empty", text);
    EXPECT_EQ(run.outcome.output.rfind("START  empty\n"
                                       "Error: No Evaluation Faces Found for Surface Integral: Continue/Abort? Continue\n"
                                       "Error: No Evaluation Regions Found for Surface Integral: Continue/Abort? Continue\n"
                                       "<00>.\n--DONE-- ",
                                       0),
              0u)
        << run.outcome.output;
    EXPECT_EQ(run.outcome.status, 0);
    const std::string summary = test_support::read_file(run.output + "empty.p01");
    EXPECT_NE(summary.find("probe=  0"), std::string::npos) << summary;
}

}  // namespace
