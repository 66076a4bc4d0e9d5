// A moving tetrahedral mesh run by the real Calydor8n: the box's nodes rise with a mover
// variable whose velocity grows towards the top and vanishes on the side walls, so the
// top surface bulges and the cells under it stretch; with RECONNECT(ON) the cells are
// reconnected between the steps.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/file_text.h"
#include "support/printed_values.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

namespace {

using test_support::Outcome;
using test_support::read_file;
using test_support::values_after;

class MovingBoxProgram : public testing::Test {
protected:
    Outcome run(const std::string& text) {
        std::filesystem::remove_all(work());
        return test_support::run_in(folder_.path("home"), work(), "box.pde", text);
    }
    std::string work() { return folder_.path("work"); }
    std::string output_file(const std::string& suffix) { return work() + "/box_output/box" + suffix; }

    test_support::TempFolder folder_;
};

// To t = 1 the run ends, every step's reconnection passes are in the log, the cell count
// changes, the mesh check after the passes never reports, and a linear field held on the
// whole boundary stays exact through every re-interpolation to within 1e-5, the error the
// same run shows without reconnection (6e-6 at t = 1, from the steps' tolerances).
TEST_F(MovingBoxProgram, AReconnectedRisingBoxRunsToItsEnd) {
    const std::string text =
        "TITLE 'box'\nCOORDINATES cartesian3\nSELECT\n  NGRID = 4\n  RECONNECT(ON)\n"
        "VARIABLES\n  u\n  v\n  zm = MOVE(z)\nINITIAL VALUES\n  u = z\n  v = x + 2*y\n"
        "EQUATIONS\n  u: dt(u) = div(grad(u))\n  v: dt(v) = div(grad(v))\n  zm: dt(zm) = 0.5*z*sin(pi*x)*sin(pi*y)\n"
        "EXTRUSION\n  SURFACE 'bottom' z = 0\n  LAYER 'all'\n  SURFACE 'top' z = 1\n"
        "BOUNDARIES\n  SURFACE 'bottom' VALUE(u) = 0 VALUE(v) = x + 2*y VELOCITY(zm) = 0\n"
        "  SURFACE 'top' VALUE(u) = 1 VALUE(v) = x + 2*y\n  REGION 1\n"
        "    START(0,0) VALUE(v) = x + 2*y VELOCITY(zm) = 0.5*z*sin(pi*x)*sin(pi*y)\n"
        "      LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
        "TIME 0 TO 1\nPLOTS\n  FOR T = 0.5 BY 0.5 TO 1\n"
        "    SUMMARY PRINT MERGE REPORT(VAL(v, 0.3, 0.6, 0.5) - 1.5) AS \"ve\" REPORT(INTEGRAL(1)) AS \"vol\"\nEND\n";
    Outcome outcome = run(text);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    const std::string log = read_file(output_file("_log.txt"));
    const std::string debug = read_file(output_file("_debug.txt"));
    const std::string values = read_file(output_file(".p01"));
    EXPECT_NE(log.find("--DONE-- "), std::string::npos) << log;
    EXPECT_NE(log.find("Mesh Reconnect Cycle="), std::string::npos) << log;
    EXPECT_EQ(log.find("not available in this build"), std::string::npos) << log;
    EXPECT_EQ(log.find("AFTER DO_RECONNECTIONS_3D"), std::string::npos) << log;
    EXPECT_EQ(debug.find("AFTER DO_RECONNECTIONS_3D"), std::string::npos) << debug;
    const std::vector<double> cells = values_after(log, "Cells");
    ASSERT_FALSE(cells.empty()) << log;
    EXPECT_NE(cells.front(), cells.back());
    const std::vector<double> ve = values_after(values, "ve"), vol = values_after(values, "vol");
    ASSERT_EQ(ve.size(), 2u) << values;
    ASSERT_EQ(vol.size(), 2u) << values;
    for (double e : ve) EXPECT_NEAR(e, 0, 1e-5);
    // The box grew (to 1.238 for the exact top surface; straight facets hold a little less).
    EXPECT_GT(vol[0], 1.05);
    EXPECT_GT(vol[1], vol[0]);
    EXPECT_LT(vol[1], 1.2381);
}

}  // namespace
