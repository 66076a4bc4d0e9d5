// The layered 3D domain through the real Calydor8n, as a user runs it: a plan extruded
// between surfaces is built into one 3D domain (its patches, walls, vertical edges and
// bricks), which PRINT(DOMAIN) reports in the job's debug file before the grid stage
// meshes it; surfaces that cross, merged regions,
// layers of no height at a joint and periodic ends show in that report or stop the run
// with their messages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <regex>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/temp_folder.h"

namespace {

using test_support::Outcome;
using test_support::run_descriptor;


// A layered descriptor: the extrusion's surfaces, the boundaries and PRINT(DOMAIN).
std::string layered(const std::string& extrusion, const std::string& boundaries) {
    return "TITLE 'job'\nCOORDINATES cartesian3\nVARIABLES u\nEQUATIONS div(grad(u)) + 4 = 0\nSELECT\n  PRINT(DOMAIN)\n"
           "EXTRUSION " +
           extrusion + "\nBOUNDARIES\n" + boundaries + "END\n";
}

const char* const kUnitSquare = "  REGION 1\n    START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n";

struct LayeredRun {
    Outcome outcome;
    std::string debug;
};

LayeredRun run_layered(const std::string& text, const std::vector<std::string>& switches = {}) {
    test_support::TempFolder folder;
    LayeredRun run;
    run.outcome = run_descriptor(folder.path("run"), "job.pde", text, switches);
    run.debug = test_support::read_file(test_support::descriptor_folder(folder.path("run")) + "/job_output/job_debug.txt");
    return run;
}

// The report line that starts with the text (a face, edge or joint line), empty when
// there is none.
std::string line_of(const std::string& report, const std::string& start) {
    size_t at = report.find("\n" + start);
    if (at == std::string::npos) return "";
    size_t end = report.find('\n', at + 1);
    return report.substr(at + 1, end - at - 1);
}

// The two lines of a joint or edge report.
std::string entry_of(const std::string& report, const std::string& start) {
    size_t at = report.find("\n" + start);
    if (at == std::string::npos) return "";
    size_t end = report.find('\n', report.find('\n', at + 1) + 1);
    return report.substr(at + 1, end - at - 1);
}

int count_of(const std::string& text, const std::regex& pattern) {
    return static_cast<int>(std::distance(std::sregex_iterator(text.begin(), text.end(), pattern), std::sregex_iterator()));
}

// The unit square between z = 0, 0.2 and 0.3 with a value on the bottom: the report of
// the 3D domain, with the counts, the sides of the patches and walls, the first brick's
// signed faces, a wall's loop and the conditions the joints take from the faces.
TEST(LayeredDomainProgram, AnExtrudedSquareIsReportedAsItsBricksFacesEdgesAndJoints) {
    LayeredRun run = run_layered(layered("z = 0, 0.2, 0.3", std::string("  SURFACE 1 VALUE(u) = 0\n") + kUnitSquare));
    EXPECT_EQ(run.outcome.output.rfind("START  job\n<00>.\n--DONE-- ", 0), 0u) << run.outcome.output;
    EXPECT_EQ(run.outcome.status, 0);
    EXPECT_NE(run.debug.find("\nFINAL  3D DOMAIN @"), std::string::npos) << run.debug;
    EXPECT_NE(run.debug.find(" has     2 Regions,    11 Loops,    11 Faces,    20 Edges,    12 Joints, 0 Periodics"),
              std::string::npos)
        << run.debug;
    const std::vector<std::pair<std::string, std::string>> faces = {
        {"3D Face     1 ", "(Bface  1) (surface  1) (regions=0,1)"},
        {"3D Face     2 ", "(Bface  1) (surface  2) (regions=1,2)"},
        {"3D Face     3 ", "(Bedge  1) (layer    1) (regions=1,0)"},
        {"3D Face     6 ", "(Bedge  4) (layer    1) (regions=1,0)"},
        {"3D Face     7 ", "(Bface  1) (surface  3) (regions=2,0)"},
        {"3D Face    11 ", "(Bedge  4) (layer    2) (regions=2,0)"},
    };
    for (const auto& [face, shown] : faces) EXPECT_NE(line_of(run.debug, face).find(shown), std::string::npos) << face;
    EXPECT_NE(run.debug.find("3D Region    1 Tag=1, Layer=1, Base Region=1 includereg\n"
                             "               Faces:    -1     2     3     4     5     6\n"),
              std::string::npos)
        << run.debug;
    // The first wall stands on the plan's first edge: its bottom edge 1 forward, the
    // vertical edge at (1,0) up, its top edge 5 back and the vertical edge at (0,0) down.
    EXPECT_NE(line_of(run.debug, "3D Face     3 ").find("(loops=3)"), std::string::npos);
    EXPECT_NE(run.debug.find("3D Loop    3  has    4 Edges\n                     1   10   -5   -9\n"), std::string::npos)
        << run.debug;
    EXPECT_NE(entry_of(run.debug, "3D Edge   10 ").find("type=vline"), std::string::npos);
    EXPECT_NE(entry_of(run.debug, "3D Edge   10 ").find("Joints(2 6)"), std::string::npos);
    // The joints of the bottom surface hold the value; those of the top none.
    for (int j = 1; j <= 12; ++j) {
        char start[32];
        std::snprintf(start, sizeof start, "3D Joint %4d ", j);
        const std::string joint = line_of(run.debug, start);
        EXPECT_EQ(joint.find("BCSET=0"), j <= 4 ? std::string::npos : joint.find("BCSET=")) << joint;
    }
}

// Along the plan's first edge the second surface dips below the first, or leaves it
// halfway: the first of the 31 samples along the edge where that shows reports, and a
// silent run stops there.
TEST(LayeredDomainProgram, SurfacesThatCrossOrPartAlongAnEdgeStopTheBuildAtTheSample) {
    struct Case {
        const char* surfaces;
        const char* report;
    };
    const Case cases[] = {
        {"z = 0, -0.1, 0.3", "Surfaces 1 and 2 are crossed at (0.03125,0)\n"},
        {"z = 0, max(0, x - 0.5), 1", "Surfaces 1 and 2 merge mid-segment at (0.53125,0)\n"},
    };
    for (const Case& c : cases) {
        LayeredRun run = run_layered(layered(c.surfaces, kUnitSquare), {"-S"});
        EXPECT_NE(run.outcome.output.find(std::string(c.report) +
                                          "You should split this region into merged and unmerged subregions"),
                  std::string::npos)
            << c.surfaces << "\n" << run.outcome.output;
        EXPECT_EQ(run.outcome.status, 3);
    }
}

// Merged in the first layer, the region has no thickness there: the second surface
// shares the first one's joints and edges, so that the layer has no vertical edge, no
// wall and only a void brick; the second surface's patch is still made.
TEST(LayeredDomainProgram, ARegionMergedInALayerSharesItsJointsAndEdgesWithTheSurfaceBelow) {
    LayeredRun run = run_layered(layered("z = 0, 0.2, 0.3", "  REGION 1\n    LAYER 1 MERGE\n"
                                                     "    START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"));
    EXPECT_EQ(run.outcome.status, 3);
    EXPECT_NE(run.debug.find(" has     2 Regions,     7 Loops,     7 Faces,    12 Edges,     8 Joints,"),
              std::string::npos)
        << run.debug;
    EXPECT_NE(run.debug.find("3D Region    1 Tag=1, Layer=1, Base Region=1 voidreg\n"), std::string::npos) << run.debug;
    EXPECT_NE(line_of(run.debug, "3D Face     2 ").find("(Bface  1) (surface  2) (regions=0,2)"), std::string::npos)
        << run.debug;
    EXPECT_EQ(count_of(run.debug, std::regex("layer    1\\)")), 0) << run.debug;
    EXPECT_EQ(count_of(run.debug, std::regex("type=vline  base=\\(\\d+\\) layer=1 ")), 0) << run.debug;
}

// The second surface rises from the first along x = 0: the layer has no height at the
// joints there, which get no vertical edge, and the walls beside them have three sides.
TEST(LayeredDomainProgram, AJointWhereALayerHasNoHeightHasNoVerticalEdge) {
    LayeredRun run = run_layered(layered("z = 0, 0.5*x, 1", kUnitSquare));
    EXPECT_EQ(run.outcome.status, 3);
    // Layer 1: vertical edges at (1,0) and (1,1) only; walls on the edges y = 0, x = 1
    // and y = 1 (the edge x = 0 is shared by both surfaces).
    EXPECT_EQ(count_of(run.debug, std::regex("type=vline  base=\\(\\d+\\) layer=1 ")), 2) << run.debug;
    EXPECT_EQ(count_of(run.debug, std::regex("\\(layer    1\\)")), 3) << run.debug;
    EXPECT_NE(run.debug.find("3D Loop    3  has    3 Edges\n"), std::string::npos) << run.debug;
    EXPECT_NE(run.debug.find("3D Loop    4  has    4 Edges\n"), std::string::npos) << run.debug;
    EXPECT_NE(run.debug.find("3D Loop    5  has    3 Edges\n"), std::string::npos) << run.debug;
}

}  // namespace

namespace {

// A CONTACT condition needs a brick on both sides: on the bottom surface or on an outer
// wall it is refused where it was given (the surface's formula, the path's segment).
TEST(LayeredDomainProgram, AJumpOnAnOuterFaceIsRefusedAtItsSurfaceOrPath) {
    struct Case {
        const char* what;
        std::string boundaries;
        std::string printed;
    };
    const Case cases[] = {
        {"the bottom surface", std::string("  SURFACE 1 CONTACT(u) = 0\n") + kUnitSquare,
         "***** Line 7 Col 15: JUMP condition on exterior boundary \n"},
        {"an outer wall",
         "  REGION 1\n    START(0,0) CONTACT(u) = 0 LINE TO (1,0) NATURAL(u) = 0 LINE TO (1,1) TO (0,1) TO CLOSE\n",
         "***** Line 10 Col 36: JUMP condition on exterior boundary \n"},
    };
    for (const Case& c : cases) {
        LayeredRun run = run_layered(layered("z = 0, 0.2, 0.3", c.boundaries));
        const std::string expected = "START  job\n" + c.printed;
        EXPECT_EQ(run.outcome.output.substr(0, expected.size()), expected) << c.what << "\n" << run.outcome.output;
        EXPECT_EQ(run.outcome.status, 3) << c.what;
    }
}

// A strip periodic in x: each layer's wall at x = 0 is the master of the wall at x = 1
// in the same layer.
TEST(LayeredDomainProgram, APeriodicStripPairsItsEndWallsLayerByLayer) {
    LayeredRun run = run_layered(
        layered("z = 0, 0.5, 1", "  REGION 1\n    START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) PERIODIC(x+1,y,z) LINE TO "
                                 "CLOSE\n"));
    // The walls are meshed and paired; without a value condition the solve refuses the
    // free constant.
    EXPECT_NE(run.outcome.output.find("No value condition fixes U"), std::string::npos) << run.outcome.output;
    EXPECT_NE(run.debug.find(" 20 Edges,    12 Joints, 1 Periodics"), std::string::npos) << run.debug;
    const std::vector<std::pair<std::string, std::string>> walls = {
        {"3D Face     4 ", "(Bedge  2) (layer    1) (regions=1,0)  (loops=4)  (bloops=1)  pimage=6(1)"},
        {"3D Face     6 ", "(Bedge  4) (layer    1) (regions=1,0)  (loops=6)  (bloops=1)  pmaster=4(1)"},
        {"3D Face     9 ", "(Bedge  2) (layer    2) (regions=2,0)  (loops=9)  (bloops=1)  pimage=11(1)"},
        {"3D Face    11 ", "(Bedge  4) (layer    2) (regions=2,0)  (loops=11)  (bloops=1)  pmaster=9(1)"},
    };
    for (const auto& [face, shown] : walls) EXPECT_NE(line_of(run.debug, face).find(shown), std::string::npos) << face;
    EXPECT_EQ(count_of(run.debug, std::regex("3D Face[^\n]* pmaster=")), 2) << run.debug;
}

}  // namespace

namespace {

// A z-periodic extrusion: the top patch is the master of the bottom one.
TEST(LayeredDomainProgram, AZPeriodicExtrusionPairsItsTopAndBottomPatches) {
    const std::string box = "TITLE 'job'\nCOORDINATES cartesian3\nVARIABLES u\nEQUATIONS div(grad(u)) + 4 = 0\n"
                            "SELECT\n  PRINT(DOMAIN)\nPERIODIC EXTRUSION z = 0, 0.5, 1\nBOUNDARIES\n";
    LayeredRun run = run_layered(box + kUnitSquare + "END\n");
    // The patches are meshed and paired; without a value condition the solve refuses the
    // free constant.
    EXPECT_NE(run.outcome.output.find("No value condition fixes U"), std::string::npos) << run.outcome.output;
    EXPECT_NE(run.debug.find(" 1 Periodics, ZPeriodic"), std::string::npos) << run.debug;
    EXPECT_NE(line_of(run.debug, "3D Face     1 ").find("(regions=0,1)  (loops=1)  pimage=7(1)"), std::string::npos)
        << run.debug;
    EXPECT_NE(line_of(run.debug, "3D Face     7 ").find("(regions=2,0)  (loops=7)  pmaster=1(1)"), std::string::npos)
        << run.debug;
}

// Top and bottom of a z-periodic extrusion must be cut alike: a small square LIMITED to
// the bottom surface and another to the top one give patches, loops or loop edges that
// derive from different plan regions or edges, and the run stops at the top surface's
// height as a fault of the descriptor.
TEST(LayeredDomainProgram, ZPeriodicSurfacesCutDifferentlyStopAtTheTopSurface) {
    const char* const inner = "(0.2,0.2) LINE TO (0.4,0.2) TO (0.4,0.4) TO (0.2,0.4)";
    const char* const notch = "(0.2,0) LINE TO (0.4,0) TO (0.4,0.2) TO (0.2,0.2)";
    struct Case {
        const char* bottom_square;   // limited to the bottom surface
        const char* top_square;      // limited to the top surface
        const char* message;
    };
    const Case cases[] = {
        {inner, "(0.6,0.6) LINE TO (0.8,0.6) TO (0.8,0.8) TO (0.6,0.8)",
         "Periodic top and bottom surfaces don't match!\nBottom region 2 derives from specification region 2\n"
         "Top region 2 derives from specification region 3\n"},
        // Squares notched into the outer edge change region 1's outer loop itself.
        {notch, "(0.6,0) LINE TO (0.8,0) TO (0.8,0.2) TO (0.6,0.2)",
         "Periodic top and bottom surfaces don't match!\nBottom edge 5 derives from specification edge 5\n"
         "Top edge 22 derives from specification edge 9"},
        // A notch below and a hole above: region 1 has one loop below and two above.
        {notch, "(0.6,0.6) LINE TO (0.8,0.6) TO (0.8,0.8) TO (0.6,0.8)",
         "Periodic top and bottom surface meshes don't match!\nTry a larger NGRID."},
    };
    for (const Case& c : cases) {
        const std::string text = "TITLE 'job'\nCOORDINATES cartesian3\nVARIABLES u\nEQUATIONS div(grad(u)) + 4 = 0\n"
                                 "PERIODIC EXTRUSION z = 0, 0.5, 1\nBOUNDARIES\n" +
                                 std::string(kUnitSquare) + "  LIMITED REGION 2\n    SURFACE 1\n    START" +
                                 c.bottom_square + " TO CLOSE\n  LIMITED REGION 3\n    SURFACE 3\n    START" +
                                 c.top_square + " TO CLOSE\nEND\n";
        LayeredRun run = run_layered(text);
        EXPECT_EQ(run.outcome.output, "START  job\n***** Line 5 Col 30: " + std::string(c.message) + " \n\n")
            << c.top_square;
        EXPECT_EQ(run.outcome.status, 3);
    }
}

}  // namespace

namespace {

// A square of the (r, y) plane turned through 90 degrees about the y axis: its vertical
// edges are arcs about the axis, of length 90 degrees times their radius, its joints
// are placed in space, and its walls, which turn with the plan, are curved even over
// the plan's straight edges. The turned square is meshed and solved.
TEST(LayeredDomainProgram, ARotatedPlanHasArcEdgesAndCurvedWalls) {
    const std::string text = "TITLE 'job'\nCOORDINATES ycylinder3\nVARIABLES u\nEQUATIONS div(grad(u)) + 4 = 0\n"
                             "SELECT\n  PRINT(DOMAIN)\nROTATION phi = 0, 90\nBOUNDARIES\n  SURFACE 1 VALUE(u) = 0\n  REGION 1\n"
                             "    START(1,0) LINE TO (2,0) TO (2,1) TO (1,1) TO CLOSE\nEND\n";
    LayeredRun run = run_layered(text);
    EXPECT_NE(run.outcome.output.find("--DONE--"), std::string::npos) << run.outcome.output;
    EXPECT_NE(run.debug.find(" has     1 Regions,     6 Loops,     6 Faces,    12 Edges,     8 Joints, 0 Periodics,  Axial"),
              std::string::npos)
        << run.debug;
    for (const char* wall : {"3D Face     3 ", "3D Face     4 ", "3D Face     5 ", "3D Face     6 "}) {
        const std::string line = line_of(run.debug, wall);
        EXPECT_NE(line.find("(layer    1)"), std::string::npos) << line;
        EXPECT_NE(line.find(" curve"), std::string::npos) << line;
    }
    // The plan's joints (1,0) and (2,0) stand at radii 1 and 2.
    EXPECT_NE(entry_of(run.debug, "3D Edge    9 ").find("type=arc3  base=(9) layer=1 length= 1.570796"),
              std::string::npos);
    EXPECT_NE(entry_of(run.debug, "3D Edge   10 ").find("type=arc3  base=(10) layer=1 length= 3.141593"),
              std::string::npos);
    EXPECT_NE(line_of(run.debug, "3D Joint    5 ").find("(R,Y,PHI)=( 1.000000, 0.000000, 1.570796)"), std::string::npos);
    // The stage's time is written once its mesh is finished.
    EXPECT_NE(run.debug.find("\n3D MESH GENERATION TIME "), std::string::npos);
}

// A 3000-gon between 12 surfaces makes 12 x 3000 plan edges and 11 x 3000 vertical
// edges, more than the 16-bit maps of the build hold: the run stops with the limit.
TEST(LayeredDomainProgram, ADomainOfMoreEdgesThanTheMapsHoldIsRefusedWithTheLimit) {
    const int sides = 3000;
    std::string path = "    START(1,0) LINE";
    for (int i = 1; i < sides; ++i) {
        const double angle = 2 * std::numbers::pi * i / sides;
        char point[64];
        std::snprintf(point, sizeof point, "\n      TO (%.9g,%.9g)", std::cos(angle), std::sin(angle));
        path += point;
    }
    const std::string text = layered("z = 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11", "  REGION 1\n" + path + " TO CLOSE\n");
    LayeredRun run = run_layered(text);
    EXPECT_EQ(run.outcome.output, "START  job\n***** Error: \nThe 3D domain has more than 65535 edges: its "
                                  "surfaces and layers cannot be mapped\nRun Halted.\n");
    EXPECT_EQ(run.outcome.status, 3);
}

}  // namespace
