// Moving meshes on a strip periodic in x, run by the real Calydor8n: the nodes follow a
// shear whose x velocity depends on y alone, which is itself periodic, so a node and
// its image across the periodic sides must move alike however long the run. The cells
// by the periodic sides shear until their apex angles turn obtuse, and the reconnection
// moves them across to the other side.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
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

// How the strip moves and for how long.
struct Motion {
    std::string select;             // more selectors
    std::string xvelocity, yvelocity;
    std::string bottom;             // more conditions of the bottom side
    double end = 0.2;
};

// The unit strip, its left side the master of its right one, its nodes moving with the
// motion's velocity; u = exp(-0.4 pi^2 t) sin(2 pi x) decays as on the fixed strip (the
// periodic sides carry no condition of their own) and v = y stays exact under
// LAGRANGIAN EQUATIONS. Values are reported at half the run and at its end, at points
// the shear keeps inside the strip, with the area and the boundary length.
std::string strip(const Motion& m) {
    const std::string half = std::to_string(m.end / 2), end = std::to_string(m.end);
    return "TITLE 'strip'\nSELECT\n  ORDER = 2\n  ERRLIM = 1e-4\n" + m.select +
           "VARIABLES\n  u\n  v\n  xm = MOVE(x)\n  ym = MOVE(y)\n"
           "INITIAL VALUES\n  u = sin(2*pi*x)\n  v = y\n"
           "LAGRANGIAN EQUATIONS\n  u: dt(u) = 0.1*div(grad(u))\n  v: dt(v) = div(grad(v))\n"
           "  xm: dt(xm) = " + m.xvelocity + "\n  ym: dt(ym) = " + m.yvelocity +
           "\nBOUNDARIES\n  REGION 1\n"
           "    START(0,0) NATURAL(u) = 0 VALUE(v) = 0 VELOCITY(ym) = 0 " + m.bottom + " LINE TO (1,0)\n"
           "    NATURAL(u) = 0 NATURAL(v) = 0 NATURAL(xm) = 0 NATURAL(ym) = 0 LINE TO (1,1)\n"
           "    NATURAL(u) = 0 VALUE(v) = 1 VELOCITY(ym) = 0 LINE TO (0,1)\n"
           "    NATURAL(u) = 0 NATURAL(v) = 0 NATURAL(ym) = 0 PERIODIC(x+1,y) LINE TO CLOSE\n"
           "TIME 0 TO " + end + "\nPLOTS\n  FOR T = " + half + " BY " + half + " TO " + end +
           "\n    SUMMARY PRINT MERGE REPORT(VAL(u, 0.9, 0.5)) AS \"uq\" REPORT(VAL(v, 0.9, 0.6) - 0.6) AS \"ve\"\n"
           "      REPORT(INTEGRAL(1)) AS \"area\" REPORT(BINTEGRAL(1)) AS \"rim\"\nEND\n";
}

class PeriodicMovingProgram : public testing::Test {
protected:
    Outcome run(const std::string& text) {
        std::filesystem::remove_all(work());
        return test_support::run_in(folder_.path("home"), work(), "strip.pde", text);
    }
    std::string work() { return folder_.path("work"); }
    std::string job_log() { return read_file(work() + "/strip_output/strip_log.txt"); }
    std::string printed() { return read_file(work() + "/strip_output/strip.p01"); }

    test_support::TempFolder folder_;
};

// The shear dt(xm) = 4 y with RECONNECT(ON) to t = 0.3: cells by the periodic sides turn
// obtuse after t = 0.15 and move across, many of them after t = 0.2, so the periodic boundary, a straight line of
// length sqrt(1 + 16 t^2) until then, runs through their apexes and is longer at
// the end (BINTEGRAL counts the two lines and one of the periodic sides). Every
// reconnection keeps the mesh check (a failed one stops the run). u keeps the periodic
// solution within 1e-2 relative (0.2% and 0.5% seen), v stays exact to the solver's
// tolerance and the shear keeps the area. The moved cells' mover levels once kept their
// old side's coordinates on their new sides, which bent those sides by half the map's
// translation; the steps after the next repairs failed until the timestep fell below
// the halt threshold at t = 0.24.
TEST_F(PeriodicMovingProgram, AShearedStripIsReconnectedAcrossItsPeriodicSides) {
    Outcome outcome = run(strip({.select = "  RECONNECT(ON)\n", .xvelocity = "4*y", .yvelocity = "0", .end = 0.3}));
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    const std::string log = job_log(), values = printed();
    EXPECT_NE(log.find("--DONE-- "), std::string::npos) << log;
    EXPECT_NE(log.find("Mesh Reconnect Cycle="), std::string::npos) << log;
    const std::vector<double> uq = values_after(values, "uq"), ve = values_after(values, "ve");
    const std::vector<double> area = values_after(values, "area"), rim = values_after(values, "rim");
    ASSERT_EQ(uq.size(), 2u) << values;
    ASSERT_EQ(ve.size(), 2u) << values;
    ASSERT_EQ(area.size(), 2u) << values;
    ASSERT_EQ(rim.size(), 2u) << values;
    const double pi = std::numbers::pi, times[] = {0.15, 0.3};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(times[k]);
        const double exact = std::exp(-0.4 * pi * pi * times[k]) * std::sin(2 * pi * 0.9);
        EXPECT_NEAR(uq[k] / exact, 1, 1e-2) << uq[k];
        EXPECT_NEAR(ve[k], 0, 1e-6);
        EXPECT_NEAR(area[k], 1, 1e-9);
    }
    const double straight[] = {2 + std::sqrt(1 + 0.36), 2 + std::sqrt(1 + 1.44)};
    EXPECT_NEAR(rim[0], straight[0], 1e-6);
    EXPECT_GT(rim[1], straight[1] + 1e-3);
}

// Without RECONNECT the strip is regridded between its steps. A shear whose velocity
// the mover equations only approximate (sin(pi y), with a y velocity periodic in x)
// placed the image nodes on either side apart by more than the match tolerance within
// a few hundredths, which stopped the next regrid with an internal error.
TEST_F(PeriodicMovingProgram, ARegriddedStripKeepsItsImagesTogether) {
    Outcome outcome =
        run(strip({.xvelocity = "sin(pi*y)", .yvelocity = "0.1*sin(2*pi*x)*sin(pi*y)", .end = 0.05}));
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_NE(job_log().find("--DONE-- "), std::string::npos) << job_log();
    const std::vector<double> ve = values_after(printed(), "ve");
    ASSERT_EQ(ve.size(), 2u) << printed();
    for (double e : ve) EXPECT_NEAR(e, 0, 1e-6);
}

// A velocity condition on the bottom that differs between the two corners parts the
// corner from its image: the run stops with the two nodes named, not with an internal
// error.
TEST_F(PeriodicMovingProgram, MotionThatIsNotPeriodicStopsTheRun) {
    Outcome outcome =
        run(strip({.select = "  RECONNECT(ON)\n", .xvelocity = "4*y", .yvelocity = "0", .bottom = "VELOCITY(xm) = x"}));
    EXPECT_EQ(outcome.status, 3) << outcome.output;
    EXPECT_NE(outcome.output.find("The mesh motion is not periodic: node "), std::string::npos) << outcome.output;
    EXPECT_NE(outcome.output.find("has moved off the image of node 1 at (0,0)"), std::string::npos) << outcome.output;
    EXPECT_EQ(outcome.output.find("internal processing error"), std::string::npos) << outcome.output;
    EXPECT_EQ(job_log().find("--DONE-- "), std::string::npos);
}

}  // namespace
