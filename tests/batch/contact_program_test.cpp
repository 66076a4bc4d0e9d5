// Contact boundaries through the real Calydor8n: two unit squares with a contact flux of
// minus the jump solve to the piecewise linear solution with a jump of 1/3, a 1D rod of
// two slabs and two layers of a 3D box likewise, the boundary integral takes a contact
// once (half from each side), a continuous field has no jump, and three regions parted by contacts at one joint stop
// the run at that joint. These runs keep their first mesh (REGRID OFF); a source curved
// next to the contact makes the run regrid across it and keep the jump, in 2D and 3D.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/file_text.h"
#include "support/printed_values.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

namespace {

using test_support::Outcome;
using test_support::run_descriptor;

double reported(const std::string& print, const std::string& name) {
    return test_support::first_value_after(print, name);
}

// The values of the printed elevation: the numbers after its DATA heading and the
// integral line.
std::vector<double> elevation_values(const std::string& print) {
    std::vector<double> values;
    const size_t data = print.find(" DATA {");
    if (data == std::string::npos) return values;
    const size_t integral = print.find("Integral=", data);
    const size_t start = print.find('\n', integral == std::string::npos ? data : integral);
    std::istringstream in(print.substr(start == std::string::npos ? print.size() : start));
    for (double x; in >> x;) values.push_back(x);
    return values;
}

// The highest grid number of the job log's "GRID n Nodes=" lines, 0 when there is none.
int last_grid(const std::string& log) {
    static const std::regex line("GRID ([0-9]+) Nodes=");
    int last = 0;
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
        last = std::max(last, std::stoi((*it)[1]));
    return last;
}

struct Finished {
    Outcome outcome;
    std::string summary, elevation, log;
};

// The descriptor run with its summary written to job.p02 after the elevation in job.p01
// (or the summary alone in job.p01).
Finished run_job(const std::string& text, bool with_elevation) {
    test_support::TempFolder folder;
    const std::string root = folder.path("run");
    Finished run;
    run.outcome = run_descriptor(root, "job.pde", text, {});
    const std::string output = test_support::descriptor_folder(root) + "/job_output/job.";
    run.summary = test_support::read_file(output + (with_elevation ? "p02" : "p01"));
    if (with_elevation) run.elevation = test_support::read_file(output + "p01");
    run.log = test_support::read_file(output.substr(0, output.size() - 1) + "_log.txt");
    return run;
}

const std::string kFirstMesh = "  REGRID = OFF\n";

// The source s is 0 unless a region defines its own.
std::string descriptor(const std::string& select, const std::string& boundaries, const std::string& plots) {
    return "TITLE 'job'\nSELECT\n" + select + "VARIABLES\n  u\nDEFINITIONS\n  s = 0\nEQUATIONS\n  div(grad(u)) = s\n" +
           "BOUNDARIES\n" + boundaries + "PLOTS\n" + plots + "END\n";
}

// u = 1 at x = 0 and 0 at x = 2, CONTACT(u) = -JUMP(u) on x = 1: slopes of -1/3 on both
// squares, u(1-) = 2/3 and u(1+) = 1/3.
TEST(ContactProgram, TwoSquaresSolveWithAJumpOfOneThird) {
    const std::string boundaries =
        "  REGION 1\n    START(0,0) NATURAL(u)=0 LINE TO (1,0) CONTACT(u) = -JUMP(u) LINE TO (1,1) NATURAL(u)=0"
        " LINE TO (0,1) VALUE(u)=1 LINE TO CLOSE\n"
        "  REGION 2\n    START(1,0) NATURAL(u)=0 LINE TO (2,0) VALUE(u)=0 LINE TO (2,1) NATURAL(u)=0 LINE TO (1,1)"
        " LINE TO CLOSE\n"
        "  FEATURE\n    START 'interface' (1,0) LINE TO (1,1)\n";
    const std::string plots =
        "  ELEVATION(JUMP(u)) ON 'interface' PRINT\n"
        "  SUMMARY PRINT REPORT(VAL(u, 0.5, 0.5)) AS \"left\" REPORT(VAL(u, 1.5, 0.5)) AS \"right\"\n";
    for (const char* order : {"  ORDER = 1\n", "  ORDER = 2\n", "  ORDER = 3\n"}) {
        SCOPED_TRACE(order);
        Finished run = run_job(descriptor(kFirstMesh + order, boundaries, plots), true);
        EXPECT_EQ(run.outcome.status, 0) << run.outcome.output;
        EXPECT_NE(run.outcome.output.find("--DONE-- "), std::string::npos) << run.outcome.output;
        EXPECT_NEAR(reported(run.summary, "left"), 5.0 / 6, 1e-6) << run.summary;
        EXPECT_NEAR(reported(run.summary, "right"), 1.0 / 6, 1e-6) << run.summary;
        const std::vector<double> jumps = elevation_values(run.elevation);
        ASSERT_GT(jumps.size(), 10u) << run.elevation;
        for (double j : jumps) EXPECT_NEAR(j, 1.0 / 3, 1e-6);
    }
}

// u = 1 - x on the left square and, with t = 2 - x, u = b*t + e*t^p on the right one,
// e = 3/(2(p-1)) and b = -1/2 - e: the slope is -1 on both sides of x = 1, u(1-) = 0 and
// u(1+) = -1/2, so CONTACT(u) = -2*JUMP(u) holds with a jump of 1/2. The source of the
// right square, e*p*(p-1)*t^(p-2), is largest at the contact (for p = 2 it is constant): a
// small ERRLIM refines the right square's cells along the contact and their images on the
// left follow, over several grids.
TEST(ContactProgram, TwoSquaresRegridAcrossTheContactAndKeepTheJump) {
    struct Case {
        const char* select;
        int p;
        const char* source;
        double tolerance;  // of the values and the jump, from what each order reaches
    };
    const Case cases[] = {
        {"  ORDER = 1\n  ERRLIM = 1e-4\n", 2, "3", 1e-3},
        {"  ORDER = 2\n  ERRLIM = 1e-5\n", 3, "4.5*(2-x)", 2e-5},
        {"  ORDER = 3\n  ERRLIM = 1e-6\n", 4, "6*(2-x)^2", 2e-6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.select);
        const std::string boundaries =
            "  REGION 1\n    START(0,0) NATURAL(u)=0 LINE TO (1,0) CONTACT(u) = -2*JUMP(u) LINE TO (1,1) NATURAL(u)=0"
            " LINE TO (0,1) VALUE(u)=1 LINE TO CLOSE\n"
            "  REGION 2\n    s = " + std::string(c.source) + "\n"
            "    START(1,0) NATURAL(u)=0 LINE TO (2,0) VALUE(u)=0 LINE TO (2,1) NATURAL(u)=0 LINE TO (1,1)"
            " LINE TO CLOSE\n"
            "  FEATURE\n    START 'interface' (1,0) LINE TO (1,1)\n";
        const std::string plots =
            "  ELEVATION(JUMP(u)) ON 'interface' PRINT\n"
            "  SUMMARY PRINT REPORT(VAL(u, 0.5, 0.5)) AS \"left\" REPORT(VAL(u, 1.02, 0.3)) AS \"near\""
            " REPORT(VAL(u, 1.5, 0.7)) AS \"right\"\n";
        Finished run = run_job(descriptor(c.select, boundaries, plots), true);
        EXPECT_EQ(run.outcome.status, 0) << run.outcome.output;
        EXPECT_NE(run.outcome.output.find("--DONE-- "), std::string::npos) << run.outcome.output;
        EXPECT_GE(last_grid(run.log), 2) << run.log;
        const double e = 1.5 / (c.p - 1), b = -0.5 - e;
        auto right = [&](double x) { return b * (2 - x) + e * std::pow(2 - x, c.p); };
        EXPECT_NEAR(reported(run.summary, "left"), 0.5, c.tolerance) << run.summary;
        EXPECT_NEAR(reported(run.summary, "near"), right(1.02), c.tolerance) << run.summary;
        EXPECT_NEAR(reported(run.summary, "right"), right(1.5), c.tolerance) << run.summary;
        const std::vector<double> jumps = elevation_values(run.elevation);
        ASSERT_GT(jumps.size(), 10u) << run.elevation;
        for (double j : jumps) EXPECT_NEAR(j, 0.5, c.tolerance);
    }
}

TEST(ContactProgram, TwoSlabsSolveWithAJumpAtTheirJoint) {
    const std::string text =
        "TITLE 'job'\nCOORDINATES cartesian1\nVARIABLES\n  u\nEQUATIONS\n  div(grad(u)) = 0\nBOUNDARIES\n"
        "  REGION 1\n    START(0) POINT VALUE(u)=1 LINE TO (1) POINT CONTACT(u) = -JUMP(u)\n"
        "  REGION 2\n    START(1) LINE TO (2) POINT VALUE(u)=0\n"
        "PLOTS\n  SUMMARY PRINT REPORT(VAL(u, 1-1e-9)) AS \"below\" REPORT(VAL(u, 1+1e-9)) AS \"above\"\nEND\n";
    Finished run = run_job(text, false);
    EXPECT_EQ(run.outcome.status, 0) << run.outcome.output;
    EXPECT_NE(run.outcome.output.find("--DONE-- "), std::string::npos) << run.outcome.output;
    EXPECT_NEAR(reported(run.summary, "below"), 2.0 / 3, 1e-6) << run.summary;
    EXPECT_NEAR(reported(run.summary, "above"), 1.0 / 3, 1e-6) << run.summary;
}

// The unit square cut at x = 1/2 by a contact: the outline of length 4 and the contact
// once, half of it from each side. u = x + y outside with the flux of grad(x + y) across
// the contact holds u = x + y on both sides: its jump is 0 all along the contact.
TEST(ContactProgram, TheContactCountsOnceAndAContinuousFieldHasNoJump) {
    const std::string boundaries =
        "  REGION 1\n    START(0,0) VALUE(u)=x+y LINE TO (0.5,0) CONTACT(u) = NORMAL(vector(1,1)) - JUMP(u)"
        " LINE TO (0.5,1) VALUE(u)=x+y LINE TO (0,1) LINE TO CLOSE\n"
        "  REGION 2\n    START(0.5,0) VALUE(u)=x+y LINE TO (1,0) TO (1,1) TO (0.5,1) LINE TO CLOSE\n"
        "  FEATURE\n    START 'interface' (0.5,0) LINE TO (0.5,1)\n";
    const std::string plots =
        "  ELEVATION(JUMP(u)) ON 'interface' PRINT\n"
        "  SUMMARY PRINT REPORT(BINTEGRAL(1)) AS \"outline\" REPORT(VAL(u, 0.3, 0.6)) AS \"inside\"\n";
    for (const char* order : {"  ORDER = 1\n", "  ORDER = 2\n", "  ORDER = 3\n"}) {
        SCOPED_TRACE(order);
        Finished run = run_job(descriptor(kFirstMesh + order, boundaries, plots), true);
        EXPECT_EQ(run.outcome.status, 0) << run.outcome.output;
        EXPECT_NEAR(reported(run.summary, "outline"), 5, 1e-9) << run.summary;
        EXPECT_NEAR(reported(run.summary, "inside"), 0.9, 1e-9) << run.summary;
        const std::vector<double> jumps = elevation_values(run.elevation);
        ASSERT_GT(jumps.size(), 10u) << run.elevation;
        for (double j : jumps) EXPECT_NEAR(j, 0, 1e-9);
    }
}

// Two layers of the unit square, z in [0,1] and [1,2], u = 1 at the bottom and 0 at the
// top, CONTACT(u) = -JUMP(u) on the surface between: slopes of -1/3 in both layers,
// u(1-) = 2/3 and u(1+) = 1/3, exact at every order. The contact surface counts once in
// its integral, half from each side. Each summary value is a millionfold error.
const std::string kTwoLayersHead = "TITLE 'job'\nCOORDINATES cartesian3\nSELECT\n  REGRID = OFF\n";
const std::string kTwoLayersTail =
        "VARIABLES\n  u\nDEFINITIONS\n  exact = if z < 1 then 1 - z/3 else (2 - z)/3\nEQUATIONS\n  div(grad(u)) = 0\n"
        "EXTRUSION\n  SURFACE 'bottom' z = 0\n  LAYER 'lower'\n  SURFACE 'middle' z = 1\n  LAYER 'upper'\n"
        "  SURFACE 'top' z = 2\nBOUNDARIES\n  SURFACE 'bottom' VALUE(u) = 1\n  SURFACE 'middle' CONTACT(u) = -JUMP(u)\n"
        "  SURFACE 'top' VALUE(u) = 0\n  REGION 1\n    START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nPLOTS\n"
        "  SUMMARY PRINT REPORT(1e6*(VAL(u, 0.3, 0.6, 1 - 1e-9) - 2/3)) AS \"under\""
        " REPORT(1e6*(VAL(u, 0.7, 0.2, 1 + 1e-9) - 1/3)) AS \"over\""
        " REPORT(1e6*(VAL(u, 0.5, 0.5, 0.5) - 5/6)) AS \"low\" REPORT(1e6*(VAL(u, 0.2, 0.9, 1.7) - 0.1)) AS \"high\""
        " REPORT(1e6*SQRT(INTEGRAL((u - exact)^2))) AS \"norm\""
        " REPORT(SURF_INTEGRAL(1, 'middle')) AS \"area\"\nEND\n";

TEST(ContactProgram, TwoLayersSolveWithAJumpOfOneThirdAcrossTheirSurface) {
    for (const char* order : {"  ORDER = 1\n", "  ORDER = 2\n", "  ORDER = 3\n"}) {
        SCOPED_TRACE(order);
        Finished run = run_job(kTwoLayersHead + order + kTwoLayersTail, false);
        EXPECT_EQ(run.outcome.status, 0) << run.outcome.output;
        EXPECT_NE(run.outcome.output.find("--DONE-- "), std::string::npos) << run.outcome.output;
        for (const char* name : {"under", "over", "low", "high", "norm"})
            EXPECT_NEAR(reported(run.summary, name), 0, 1) << name << "\n" << run.summary;
        EXPECT_NEAR(reported(run.summary, "area"), 1, 1e-9) << run.summary;
    }
}

// A second run of the two layers imports the stored mesh, its split contact surface with
// its side images and negated links included, and is as exact as the first (the stored
// positions are rounded, so the last digits may differ).
TEST(ContactProgram, ASecondRunOfTwoLayersImportsTheSplitMesh) {
    test_support::TempFolder folder;
    const std::string root = folder.path("run");
    const std::string output = test_support::descriptor_folder(root) + "/job_output/";
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const Outcome outcome = run_descriptor(root, "job.pde", kTwoLayersHead + "  ORDER = 2\n" + kTwoLayersTail, {});
        EXPECT_EQ(outcome.status, 0) << outcome.output;
        const std::string summary = test_support::read_file(output + "job.p01");
        for (const char* name : {"under", "over", "low", "high", "norm"})
            EXPECT_NEAR(reported(summary, name), 0, 1) << name << "\n" << summary;
        EXPECT_NEAR(reported(summary, "area"), 1, 1e-9) << summary;
    }
    EXPECT_NE(test_support::read_file(output + "job_log.txt").find("Mesh Import Complete"), std::string::npos);
}

// The two layers regridding: a source in the upper layer adds e*(z-1)^2*(2-z) to its
// solution, which changes neither the values at the contact nor the flux through it, so
// u(1-) = 2/3 and u(1+) = 1/3 still hold; order 2 cannot represent the cubic, and a
// small ERRLIM refines the upper layer along the contact with the lower layer's cells
// split as its twins, over several grids. The contact still counts once.
TEST(ContactProgram, TwoLayersRegridAcrossTheirSurfaceAndKeepTheJump) {
    const std::string text =
        "TITLE 'job'\nCOORDINATES cartesian3\nSELECT\n  ORDER = 2\n  ERRLIM = 1e-6\nVARIABLES\n  u\nDEFINITIONS\n"
        "  e = 0.1\n  s = if z > 1 then e*(8 - 6*z) else 0\nEQUATIONS\n  div(grad(u)) = s\n"
        "EXTRUSION\n  SURFACE 'bottom' z = 0\n  LAYER 'lower'\n  SURFACE 'middle' z = 1\n  LAYER 'upper'\n"
        "  SURFACE 'top' z = 2\nBOUNDARIES\n  SURFACE 'bottom' VALUE(u) = 1\n  SURFACE 'middle' CONTACT(u) = -JUMP(u)\n"
        "  SURFACE 'top' VALUE(u) = 0\n  REGION 1\n    START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nPLOTS\n"
        "  SUMMARY PRINT REPORT(1e6*(VAL(u, 0.3, 0.6, 1 - 1e-9) - 2/3)) AS \"under\""
        " REPORT(1e6*(VAL(u, 0.7, 0.2, 1 + 1e-9) - 1/3)) AS \"over\""
        " REPORT(1e6*(VAL(u, 0.8, 0.9, 1 - 1e-9) - 2/3)) AS \"under2\""
        " REPORT(1e6*(VAL(u, 0.1, 0.4, 1 + 1e-9) - 1/3)) AS \"over2\""
        " REPORT(SURF_INTEGRAL(1, 'middle')) AS \"area\"\nEND\n";
    Finished run = run_job(text, false);
    EXPECT_EQ(run.outcome.status, 0) << run.outcome.output;
    EXPECT_NE(run.outcome.output.find("--DONE-- "), std::string::npos) << run.outcome.output;
    EXPECT_GE(last_grid(run.log), 3) << run.log;
    for (const char* name : {"under", "over", "under2", "over2"})
        EXPECT_NEAR(reported(run.summary, name), 0, 1) << name << "\n" << run.summary;
    EXPECT_NEAR(reported(run.summary, "area"), 1, 1e-9) << run.summary;
}

TEST(ContactProgram, IntersectingContactsStopTheRunAtTheirJoint) {
    const std::string boundaries =
        "  REGION 1\n    START(0,0) VALUE(u)=1 LINE TO (1,0) CONTACT(u)=-JUMP(u) LINE TO (1,0.5) TO (1,1)"
        " VALUE(u)=1 LINE TO (0,1) LINE TO CLOSE\n"
        "  REGION 2\n    START(1,0) VALUE(u)=0 LINE TO (2,0) TO (2,0.5) CONTACT(u)=-JUMP(u) LINE TO (1,0.5)"
        " VALUE(u)=0 LINE TO CLOSE\n"
        "  REGION 3\n    START(1,0.5) VALUE(u)=0 LINE TO (2,0.5) TO (2,1) TO (1,1) LINE TO CLOSE\n";
    const std::string text = descriptor(kFirstMesh, boundaries, "  SUMMARY PRINT REPORT(1) AS \"one\"\n");
    Finished run = run_job(text, false);
    EXPECT_NE(run.outcome.output.find("Intersecting Contact boundaries are not supported."), std::string::npos)
        << run.outcome.output;
    // The error is placed on a line where the joint (1, 0.5) is written.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(run.outcome.output, m, std::regex("\\*\\*\\*\\*\\* Line ([0-9]+) Col")))
        << run.outcome.output;
    std::istringstream lines(text);
    std::string line;
    for (int n = std::stoi(m[1]); n > 0 && std::getline(lines, line);) --n;
    EXPECT_NE(line.find("(1,0.5)"), std::string::npos) << "line " << m[1];
    EXPECT_EQ(run.outcome.output.find("--DONE-- "), std::string::npos);
    EXPECT_EQ(run.outcome.status, 3);
}

}  // namespace
