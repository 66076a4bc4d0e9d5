// Layered descriptors whose layers thin out to nothing or whose surfaces are tables,
// through the real Calydor8n as a user runs it: a layer region between coinciding
// surfaces pinches out and the rest meshes, REGULAR_MESH meshes every surface on one
// table grid and zips the walls from columns, and a table that is not linear is named
// and left out of the grid. Each run then solves on its mesh.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/file_text.h"
#include "support/printed_values.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

namespace {

using test_support::Outcome;
using test_support::run_descriptor;

const char* const kSquare = "  REGION 1\n    START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n";
// The right and the left half of the unit square.
const char* const kHalves = "  REGION 1\n    START(0.5,0) LINE TO (1,0) TO (1,1) TO (0.5,1) TO CLOSE\n"
                            "  REGION 2\n    START(0,0) LINE TO (0.5,0) TO (0.5,1) TO (0,1) TO CLOSE\n";
// The same halves with the left one declared of no thickness in the second layer.
const char* const kMergedHalf = "  REGION 1\n    START(0.5,0) LINE TO (1,0) TO (1,1) TO (0.5,1) TO CLOSE\n"
                                "  REGION 2\n    LAYER 2 MERGE\n    START(0,0) LINE TO (0.5,0) TO (0.5,1) TO (0,1) TO CLOSE\n";
// The square declared of no thickness in the second layer.
const char* const kMergedSquare = "  REGION 1\n    LAYER 2 MERGE\n    START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n";

std::string layered(const std::string& select, const std::string& definitions, const std::string& surfaces,
                    const std::string& regions) {
    return "TITLE 'job'\nCOORDINATES cartesian3\nSELECT\n" + select + "VARIABLES u\n" +
           (definitions.empty() ? "" : "DEFINITIONS\n" + definitions) + "EQUATIONS div(grad(u)) = 0\nEXTRUSION " +
           surfaces + "\nBOUNDARIES\n  SURFACE 1 VALUE(u) = 0\n" + regions + "END\n";
}

std::string tabulated(const char* name, const char* value, const char* modifier = "") {
    return std::string("  ") + name + " = " + modifier + "TABULATE VS x(0 BY 0.125 TO 1) VS y(0 BY 0.125 TO 1) : " +
           value + "\n";
}

// A layer 0.05 thick under surfaces that bend by about half of it over a cell.
const char* const kBent = "z = 0.3*sin(6*x), 0.05 + 0.3*sin(6*x)";

struct LayerRun {
    Outcome outcome;
    std::string log;
    std::string debug;
};

LayerRun run_text(const std::string& text) {
    test_support::TempFolder folder;
    LayerRun run;
    run.outcome = run_descriptor(folder.path("run"), "job.pde", text, {});
    const std::string output = test_support::descriptor_folder(folder.path("run")) + "/job_output/";
    run.log = test_support::read_file(output + "job_log.txt");
    run.debug = test_support::read_file(output + "job_debug.txt");
    return run;
}

// Each descriptor meshes to the end, the job log says so, and the run solves. The upper layer of the halves has no thickness over the left half (the
// top surface follows the middle one there), also with a layer above it; the first layer
// of the square pinches out everywhere; REGULAR_MESH meshes formula and table surfaces
// on one grid.
TEST(LayerTablesProgram, LayersOfNoThicknessAndTableSurfacesMesh) {
    const std::string tables = tabulated("t1", "0") + tabulated("t2", "0.5") + tabulated("t3", "1");
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"a half that pinches out", layered("  NGRID = 6\n", "", "z = 0, 0.5, max(0.5, x)", kHalves)},
        {"a half pinching out between two layers", layered("  NGRID = 6\n", "", "z = 0, 0.5, max(0.5, x), 1", kHalves)},
        {"a first layer of no thickness", layered("  NGRID = 6\n", "", "z = 0, 0, 0.3", kSquare)},
        {"a half merged in the middle layer", layered("  NGRID = 6\n", "", "z = 0, 0.5, max(0.5, x), 1.5", kMergedHalf)},
        {"the square merged in the top layer", layered("  NGRID = 6\n", "", "z = 0, 0.5, 1", kMergedSquare)},
        {"REGULAR_MESH formulas", layered("  NGRID = 8\n  REGULAR_MESH\n", "", "z = 0, 0.5, 1", kSquare)},
        {"REGULAR_MESH tables", layered("  NGRID = 8\n  REGULAR_MESH\n", tables, "z = t1, t2, t3", kSquare)},
        {"REGULAR_MESH tables merged in the top layer",
         layered("  NGRID = 8\n  REGULAR_MESH\n", tables, "z = t1, t2, t3", kMergedSquare)},
        {"REGULAR_MESH merged in the middle layer",
         layered("  NGRID = 8\n  REGULAR_MESH\n", "", "z = 0, 0.5, 1, 1.5", kMergedSquare)},
        {"ALIGN_MESH over bent surfaces", layered("  NGRID = 6\n  ALIGN_MESH\n", "", kBent, kSquare)},
    };
    for (const Case& c : cases) {
        LayerRun run = run_text(c.text);
        EXPECT_NE(run.outcome.output.find("--DONE--"), std::string::npos) << c.what << "\n" << run.outcome.output;
        EXPECT_EQ(run.outcome.status, 0) << c.what;
        EXPECT_NE(run.log.find("Mesh Generation Complete"), std::string::npos) << c.what << "\n" << run.log;
    }
}

// Merged in the top layer, the square's top is the middle surface: the top surface's
// condition holds there, and u rises linearly from the bottom to it.
TEST(LayerTablesProgram, TheTopSurfacesConditionHoldsOverARegionMergedInTheTopLayer) {
    const std::string regions = std::string("  SURFACE 3 VALUE(u) = 1\n") + kMergedSquare +
                                "PLOTS\n  SUMMARY PRINT REPORT(VAL(u, 0.5, 0.5, 0.25)) AS \"mid\""
                                " REPORT(VAL(u, 0.3, 0.6, 0.5)) AS \"top\"\n";
    test_support::TempFolder folder;
    const Outcome outcome = run_descriptor(folder.path("run"), "job.pde",
                                           layered("  NGRID = 4\n", "", "z = 0, 0.5, 1", regions), {});
    const std::string summary =
        test_support::read_file(test_support::descriptor_folder(folder.path("run")) + "/job_output/job.p01");
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_NEAR(test_support::first_value_after(summary, "mid"), 0.5, 1e-6) << summary;
    EXPECT_NEAR(test_support::first_value_after(summary, "top"), 1.0, 1e-6) << summary;
}

// Surfaces 1e-5 apart are two surfaces under the square's own merge distance (1e-6 of
// its size): the third dipping under the second crosses it, and one above it leaves a
// layer too thin to fill. With MERGEDIST = 1e-4 they are one surface: the layer between
// pinches out and the run solves.
TEST(LayerTablesProgram, SurfacesCloserThanTheMergeDistancePinchOut) {
    struct Case {
        const char* surfaces;
        const char* select;
        const char* expected;
    };
    const Case cases[] = {
        {"z = 0, 0.5, 0.5 - 1e-5, 1", "", "Surfaces 2 and 3 are crossed at ("},
        {"z = 0, 0.5, 0.5 - 1e-5, 1", "  MERGEDIST = 1e-4\n", "--DONE--"},
        {"z = 0, 0.5, 0.5 + 1e-5*x, 1", "  MERGEDIST = 1e-4\n", "--DONE--"},
    };
    for (const Case& c : cases) {
        LayerRun run = run_text(layered(std::string("  NGRID = 4\n") + c.select, "", c.surfaces, kSquare));
        EXPECT_NE(run.outcome.output.find(c.expected), std::string::npos) << c.surfaces << c.select << "\n"
                                                                          << run.outcome.output;
        if (std::string(c.expected) == "--DONE--") { EXPECT_EQ(run.outcome.status, 0) << c.surfaces << c.select; }
    }
}

// A SPLINE table is no linear table: the run says so, takes none of its coordinates
// into the grid, and meshes on the grid of NGRID all the same.
TEST(LayerTablesProgram, ATableThatIsNotLinearIsNamedAndLeftOutOfTheGrid) {
    const std::string tables = tabulated("t2", "0.5", "SPLINE ");
    LayerRun run = run_text(layered("  NGRID = 4\n  REGULAR_MESH\n", tables, "z = 0, t2", kSquare));
    EXPECT_NE(run.outcome.output.find("NOT A LINEAR TABLE!"), std::string::npos) << run.outcome.output;
    EXPECT_NE(run.log.find("NOT A LINEAR TABLE!"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("Mesh Generation Complete"), std::string::npos) << run.log;
}

// The grid's triangles reach only grid points: a plan edge between the grid lines (a
// slanted side, a circle) leaves boundary nodes without cells, and the run stops naming
// the first of them instead of failing later to trace the edge.
TEST(LayerTablesProgram, RegularMeshRefusesBoundariesOffTheGridLines) {
    const char* const plans[] = {
        "  REGION 1\n    START(0,0) LINE TO (1,0) TO (0.37,0.91) TO CLOSE\n",
        "  REGION 1\n    START(1,0) ARC(CENTER=0,0) ANGLE=360\n",
    };
    for (const char* plan : plans) {
        LayerRun run = run_text(layered("  NGRID = 8\n  REGULAR_MESH\n", "", "z = 0, 1", plan));
        EXPECT_NE(run.outcome.output.find("REGULAR_MESH leaves the boundary node at (1,0) without cells.\n"
                                          "Boundaries must run along the grid lines of the mesh table."),
                  std::string::npos)
            << plan << run.outcome.output;
        EXPECT_NE(run.outcome.status, 0) << plan;
        EXPECT_EQ(run.outcome.output.find("--DONE--"), std::string::npos) << plan;
    }
}

// With DEBUG(DOMAIN) the bend-adapted first surface is shown and the job pauses under
// its title (the batch program goes on), after the switches in the debug file.
TEST(LayerTablesProgram, TheBendAdaptedMeshIsShownWithDebugDomain) {
    LayerRun run = run_text(layered("  NGRID = 6\n  ALIGN_MESH\n  DEBUG(DOMAIN)\n", "", kBent, kSquare));
    EXPECT_NE(run.outcome.output.find("job: Bend-Adapted Mesh:\n"), std::string::npos) << run.outcome.output;
    EXPECT_NE(run.debug.find("BROKEN_SHEETS Domainonly=0 db=1\n"), std::string::npos);
    EXPECT_NE(run.log.find("Mesh Generation Complete"), std::string::npos) << run.log;
}

}  // namespace
