// Moving meshes run by the real Calydor8n: the nodes of the unit square follow two mover
// variables whose velocity vanishes on the boundary, so the domain stays the square while
// its inside deforms. Heat flow on it must decay as on a fixed mesh, and a linear field
// must stay what it is.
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
using test_support::write_file;

// u = exp(-2 pi^2 t) sin(pi x) sin(pi y) and v = x + 2y on the square whose nodes move
// with velocity (0.5 sin(pi x) sin(pi y), 0.5 sin(2 pi x) sin(pi y)).
std::string moving_square(const std::string& header, const std::string& select) {
    return "TITLE 'moving'\nSELECT\n  ORDER = 2\n  ERRLIM = 1e-4\n" + select +
           "VARIABLES\n  u\n  v\n  xm = MOVE(x)\n  ym = MOVE(y)\n"
           "INITIAL VALUES\n  u = sin(pi*x)*sin(pi*y)\n  v = x + 2*y\n" +
           header +
           "\n  u: dt(u) = div(grad(u))\n  v: dt(v) = div(grad(v))\n"
           "  xm: dt(xm) = 0.5*sin(pi*x)*sin(pi*y)\n  ym: dt(ym) = 0.5*sin(2*pi*x)*sin(pi*y)\n"
           "BOUNDARIES\n  REGION 1\n    START(0,0) VALUE(u) = 0 VALUE(v) = x + 2*y VELOCITY(xm) = 0 VELOCITY(ym) = 0\n"
           "      LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
           "TIME 0 TO 0.1\nPLOTS\n  FOR T = 0.05 BY 0.05 TO 0.1\n"
           "    SUMMARY PRINT MERGE REPORT(VAL(u, 0.5, 0.5)) AS \"uc\" REPORT(VAL(u, 0.25, 0.5)) AS \"uq\"\n"
           "      REPORT(VAL(v, 0.3, 0.6) - 1.5) AS \"ve\" REPORT(VAL(dt(xm), 0.5, 0.5)) AS \"vx\"\n"
           "      REPORT(INTEGRAL(1)) AS \"area\"\nEND\n";
}

class MovingProgram : public testing::Test {
protected:
    Outcome run(const std::string& text) {
        std::filesystem::remove_all(work());
        return test_support::run_in(folder_.path("home"), work(), "moving.pde", text);
    }
    std::string work() { return folder_.path("work"); }
    std::string output_file(const std::string& suffix) { return work() + "/moving_output/moving" + suffix; }
    std::string job_log() { return read_file(output_file("_log.txt")); }
    std::string printed() { return read_file(output_file(".p01")); }

    test_support::TempFolder folder_;
};

// At t = 0.05 and 0.1 the heat mode has its fixed-mesh values at the centre and at
// (0.25, 0.5), where the nodes move across its gradient, within 3e-3 relative (the time
// and space errors of ERRLIM 1e-4); the linear field is exact to the Newton tolerance
// (1e-6); the centre moves at 0.5 and the area stays 1. The deformation enters the time
// error of the steps ("Vol").
TEST_F(MovingProgram, HeatFlowOnADeformingSquareDecaysAsOnAFixedOne) {
    Outcome outcome = run(moving_square("LAGRANGIAN EQUATIONS", ""));
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    const std::string log = job_log(), text = printed();
    EXPECT_NE(log.find("--DONE-- "), std::string::npos) << log;
    EXPECT_NE(log.find("TIME ERR(Vol)="), std::string::npos) << log;
    const double pi2 = std::numbers::pi * std::numbers::pi, times[] = {0.05, 0.1};
    const std::vector<double> uc = values_after(text, "uc"), uq = values_after(text, "uq");
    const std::vector<double> ve = values_after(text, "ve"), vx = values_after(text, "vx");
    const std::vector<double> area = values_after(text, "area");
    ASSERT_EQ(uc.size(), 2u) << text;
    ASSERT_EQ(uq.size(), 2u) << text;
    ASSERT_EQ(ve.size(), 2u) << text;
    ASSERT_EQ(vx.size(), 2u) << text;
    ASSERT_EQ(area.size(), 2u) << text;
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(times[k]);
        const double decay = std::exp(-2 * pi2 * times[k]);
        EXPECT_NEAR(uc[k] / decay, 1, 3e-3) << uc[k];
        EXPECT_NEAR(uq[k] / (std::sin(std::numbers::pi / 4) * decay), 1, 3e-3) << uq[k];
        EXPECT_NEAR(ve[k], 0, 1e-6);
        EXPECT_NEAR(vx[k], 0.5, 1e-3);
        EXPECT_NEAR(area[k], 1, 1e-9);
    }
}

// Plain EQUATIONS are stated along the moving nodes: dt(v) = div(grad(v)) = 0 keeps the
// values the nodes started with, so v no longer reads x + 2y where the nodes moved.
TEST_F(MovingProgram, PlainEquationsCarryTheValuesWithTheNodes) {
    Outcome outcome = run(moving_square("EQUATIONS", ""));
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    const std::vector<double> ve = values_after(printed(), "ve");
    ASSERT_EQ(ve.size(), 2u) << printed();
    EXPECT_GT(std::fabs(ve[1]), 0.01);
}

// The unit disc carried along (0.5, 0.25) by its movers, with u = 1 - x^2 - y^2 steady
// along the nodes under plain EQUATIONS: the curved sides travel with their midpoints,
// so the area stays pi (the P2 disc's, not the inscribed polygon's) and the mass pi/2,
// and at t = 0.2 the peak value 1 sits at the moved centre (0.1, 0.05).
TEST_F(MovingProgram, ACarriedDiscKeepsItsCurvedSides) {
    const std::string text =
        "TITLE 'disc'\nSELECT\n  ORDER = 2\nVARIABLES\n  u\n  xm = MOVE(x)\n  ym = MOVE(y)\n"
        "INITIAL VALUES\n  u = 1 - x^2 - y^2\nEQUATIONS\n  u: dt(u) = div(grad(u)) + 4\n"
        "  xm: dt(xm) = 0.5\n  ym: dt(ym) = 0.25\n"
        "BOUNDARIES\n  REGION 1\n    START(1,0) VALUE(u) = 0 ARC(CENTER=0,0) ANGLE=360\n"
        "TIME 0 TO 0.2\nPLOTS\n  FOR T = 0 0.2\n    SUMMARY PRINT MERGE REPORT(INTEGRAL(1)) AS \"area\"\n"
        "      REPORT(INTEGRAL(u)) AS \"mass\" REPORT(VAL(u, 0.1, 0.05)) AS \"peak\"\nEND\n";
    Outcome outcome = run(text);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    const std::string text_printed = printed();
    const std::vector<double> area = values_after(text_printed, "area"), mass = values_after(text_printed, "mass");
    const std::vector<double> peak = values_after(text_printed, "peak");
    ASSERT_EQ(area.size(), 2u) << text_printed;
    ASSERT_EQ(mass.size(), 2u) << text_printed;
    ASSERT_EQ(peak.size(), 2u) << text_printed;
    for (int k = 0; k < 2; ++k) {
        EXPECT_NEAR(area[k], std::numbers::pi, 1e-5);
        EXPECT_NEAR(mass[k], std::numbers::pi / 2, 1e-5);
    }
    EXPECT_NEAR(peak[0], 1 - 0.01 - 0.0025, 1e-6);
    EXPECT_NEAR(peak[1], 1, 1e-6);
}

// The square's inside swirled a quarter turn and more about its centre (the angular
// speed 4 sin(pi x) sin(pi y) vanishes on the boundary), which shears its cells: with
// RECONNECT(ON) the cells are reconnected between the steps (the cell count changes as
// nodes are inserted and purged) and the run ends. The heat mode keeps its fixed-domain
// values at the centre within 1e-2 relative (0.2% and 0.4% seen), the linear field stays
// exact to the Newton tolerance through every re-interpolation and the area stays 1.
TEST_F(MovingProgram, AReconnectedSwirlKeepsItsValues) {
    const std::string text =
        "TITLE 'moving'\nSELECT\n  ORDER = 2\n  ERRLIM = 1e-4\n  RECONNECT(ON)\n"
        "VARIABLES\n  u\n  v\n  xm = MOVE(x)\n  ym = MOVE(y)\n"
        "INITIAL VALUES\n  u = sin(pi*x)*sin(pi*y)\n  v = x + 2*y\n"
        "LAGRANGIAN EQUATIONS\n  u: dt(u) = div(grad(u))\n  v: dt(v) = div(grad(v))\n"
        "  xm: dt(xm) = -4*(y - 0.5)*sin(pi*x)*sin(pi*y)\n  ym: dt(ym) = 4*(x - 0.5)*sin(pi*x)*sin(pi*y)\n"
        "BOUNDARIES\n  REGION 1\n    START(0,0) VALUE(u) = 0 VALUE(v) = x + 2*y VELOCITY(xm) = 0 VELOCITY(ym) = 0\n"
        "      LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
        "TIME 0 TO 0.2\nPLOTS\n  FOR T = 0.1 BY 0.1 TO 0.2\n"
        "    SUMMARY PRINT MERGE REPORT(VAL(u, 0.5, 0.5)) AS \"uc\" REPORT(VAL(v, 0.3, 0.6) - 1.5) AS \"ve\"\n"
        "      REPORT(INTEGRAL(1)) AS \"area\"\nEND\n";
    Outcome outcome = run(text);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    const std::string log = job_log(), values = printed();
    EXPECT_NE(log.find("--DONE-- "), std::string::npos) << log;
    EXPECT_NE(log.find("Mesh Reconnect Cycle="), std::string::npos) << log;
    EXPECT_EQ(log.find("not available in this build"), std::string::npos) << log;
    const std::vector<double> cells = values_after(log, "Cells");
    ASSERT_FALSE(cells.empty()) << log;
    EXPECT_NE(cells.front(), cells.back());
    const double pi2 = std::numbers::pi * std::numbers::pi, times[] = {0.1, 0.2};
    const std::vector<double> uc = values_after(values, "uc"), ve = values_after(values, "ve");
    const std::vector<double> area = values_after(values, "area");
    ASSERT_EQ(uc.size(), 2u) << values;
    ASSERT_EQ(ve.size(), 2u) << values;
    ASSERT_EQ(area.size(), 2u) << values;
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(times[k]);
        EXPECT_NEAR(uc[k] / std::exp(-2 * pi2 * times[k]), 1, 1e-2) << uc[k];
        EXPECT_NEAR(ve[k], 0, 1e-6);
        EXPECT_NEAR(area[k], 1, 1e-9);
    }
}

// A rod [0, 1] carried along x at unit speed, with u = x - t held along the nodes. A
// MOVABLE POINT at the right end's joint rides on its node: at x = 1 + t, where u = 1.
// A movable point at no joint, and a plain POINT, stay where they were defined.
TEST_F(MovingProgram, AMovablePointAtAJointRidesOnItsNode) {
    const std::string text =
        "TITLE 'moving'\nCOORDINATES cartesian1\nVARIABLES\n  u\n  xm = MOVE(x)\nDEFINITIONS\n"
        "  p = MOVABLE POINT(1)\n  m = MOVABLE POINT(0.5)\n  q = POINT(1)\nINITIAL VALUES\n  u = x\n"
        "EQUATIONS\n  u: dt(u) = div(grad(u))\n  xm: dt(xm) = 1\nBOUNDARIES\n  REGION 1\n"
        "    START(0) POINT VALUE(u) = 0 POINT VELOCITY(xm) = 1 LINE TO (1) POINT VALUE(u) = 1 POINT VELOCITY(xm) = 1\n"
        "TIME 0 TO 0.5\nPLOTS\n  FOR T = 0.25 BY 0.25 TO 0.5\n"
        "    SUMMARY PRINT MERGE REPORT(EVAL(x, p)) AS \"px\" REPORT(EVAL(u, p)) AS \"pu\"\n"
        "      REPORT(EVAL(x, m)) AS \"mx\" REPORT(EVAL(x, q)) AS \"qx\" REPORT(EVAL(u, q)) AS \"qu\"\nEND\n";
    Outcome outcome = run(text);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    const std::string values = printed();
    struct Case {
        const char* label;
        double at_quarter;   // t = 0.25
        double at_half;      // t = 0.5
    };
    const Case cases[] = {
        {"px", 1.25, 1.5}, {"pu", 1, 1}, {"mx", 0.5, 0.5}, {"qx", 1, 1}, {"qu", 0.75, 0.5},
    };
    for (const Case& c : cases) {
        const std::vector<double> v = values_after(values, c.label);
        ASSERT_EQ(v.size(), 2u) << c.label << "\n" << values;
        EXPECT_NEAR(v[0], c.at_quarter, 1e-6) << c.label;
        EXPECT_NEAR(v[1], c.at_half, 1e-6) << c.label;
    }
}

}  // namespace
