// Boundaries traced along implicit curves, through the real Calydor8n as a user runs
// it: a quarter disk bounded by CURVE(x^2+y^2=1) parses, meshes and solves to the exact
// centre value, an implicit circle meshes to the area of the circle of arcs, and a start
// point off the curve stops the parse at its place.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "support/file_text.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

namespace {

using test_support::Outcome;
using test_support::read_file;
using test_support::run_descriptor;

// -div(grad(u)) = 4 with u = 0 on the boundary curve and no flux through the straight
// sides: u = 1 - x^2 - y^2.
std::string disk(const std::string& path) {
    return "TITLE 'disk'\nVARIABLES\n  u\nEQUATIONS\n  -div(grad(u)) = 4\nBOUNDARIES\n  REGION 1\n    " + path +
           "\nPLOTS\n  SUMMARY PRINT REPORT(VAL(u, 0, 0)) AS \"centre\" REPORT(INTEGRAL(1)) AS \"area\"\nEND\n";
}
const char* const kQuarter =
    "START(1,0) VALUE(u) = 0 CURVE(x^2+y^2=1) BY(+y) TO (0,1) NATURAL(u) = 0 LINE TO (0,0) TO CLOSE";

struct Solved {
    Outcome outcome;
    std::string log;
    double centre = 0;
    double area = 0;
};

Solved solve(const std::string& root, const std::string& path) {
    Solved s;
    s.outcome = run_descriptor(root, "disk.pde", disk(path), {});
    const std::string out = test_support::descriptor_folder(root) + "/disk_output/";
    s.log = read_file(out + "disk_log.txt");
    const std::string print = read_file(out + "disk.p01");
    std::smatch m;
    if (std::regex_search(print, m, std::regex("centre= *([-+.0-9e]+)"))) s.centre = std::stod(m[1]);
    if (std::regex_search(print, m, std::regex("area= *([-+.0-9e]+)"))) s.area = std::stod(m[1]);
    return s;
}

TEST(ImplicitCurveProgram, AQuarterDiskParsesAndSolves) {
    test_support::TempFolder parse_only;
    Outcome parsed = run_descriptor(parse_only.path("run"), "disk.pde", disk(kQuarter));
    EXPECT_EQ(parsed.output, "START  disk\n");
    EXPECT_EQ(parsed.status, 0);

    test_support::TempFolder folder;
    Solved s = solve(folder.path("run"), kQuarter);
    EXPECT_EQ(s.outcome.status, 0) << s.outcome.output;
    EXPECT_NE(s.log.find("Mesh Generation Complete"), std::string::npos) << s.log;
    EXPECT_NE(s.log.find("--DONE-- "), std::string::npos) << s.log;
    EXPECT_NEAR(s.centre, 1, 1e-3);
    EXPECT_NEAR(s.area, 3.14159265 / 4, 1e-4);
}

TEST(ImplicitCurveProgram, AnImplicitCircleMeshesLikeTheCircleOfArcs) {
    test_support::TempFolder a, b;
    Solved implicit = solve(a.path("run"),
                            "START(1,0) VALUE(u) = 0 CURVE(x^2+y^2=1) BY(+y) TO (-1,0) CURVE(x^2+y^2=1) BY(-y) TO CLOSE");
    Solved arcs = solve(b.path("run"), "START(1,0) VALUE(u) = 0 ARC(CENTER=0,0) ANGLE=360");
    EXPECT_EQ(implicit.outcome.status, 0) << implicit.outcome.output;
    EXPECT_GT(arcs.area, 3.14);
    EXPECT_NEAR(implicit.area, arcs.area, 1e-4);
    EXPECT_NEAR(implicit.centre, 1, 1e-3);
}

TEST(ImplicitCurveProgram, AStartOffTheCurveStopsTheParse) {
    test_support::TempFolder folder;
    Outcome outcome = run_descriptor(folder.path("run"), "disk.pde",
                                     disk("START(1.5,0) VALUE(u) = 0 CURVE(x^2+y^2=1) BY(+y) TO (0,1) LINE TO (0,0) "
                                          "TO CLOSE"));
    EXPECT_EQ(outcome.output, "START  disk\n***** Line 8 Col 10: Start point is not on the curve. \n\n");
    EXPECT_EQ(outcome.status, 3);
}

}  // namespace
