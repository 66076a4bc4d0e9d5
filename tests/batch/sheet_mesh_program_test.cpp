// The surface meshes of a layered domain through the real Calydor8n, as a user runs it:
// the unit square between surfaces is meshed surface by surface and its layers
// measured, and the run stops before the layers are filled with tetrahedra, which this
// build does not have; a stack without volume, surfaces that coincide over a region and
// surfaces that cross inside the plan stop it with their own messages.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/file_text.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

namespace {

using test_support::Outcome;
using test_support::run_descriptor;

std::string layered(const std::string& surfaces) {
    return "TITLE 'job'\nCOORDINATES cartesian3\nVARIABLES u\nEQUATIONS div(grad(u)) + 4 = 0\nEXTRUSION " + surfaces +
           "\nBOUNDARIES\n  SURFACE 1 VALUE(u) = 0\n  REGION 1\n    START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n";
}

struct SheetRun {
    Outcome outcome;
    std::string debug;
};

SheetRun run_sheets(const std::string& surfaces, const std::vector<std::string>& switches = {}) {
    test_support::TempFolder folder;
    SheetRun run;
    run.outcome = run_descriptor(folder.path("run"), "job.pde", layered(surfaces), switches);
    run.debug = test_support::read_file(test_support::descriptor_folder(folder.path("run")) + "/job_output/job_debug.txt");
    return run;
}

TEST(SheetMeshProgram, TheSurfacesAreMeshedAndTheRunStopsWhereTheLayersWouldBeFilled) {
    struct Case {
        const char* surfaces;
        const char* printed;
    };
    const Case cases[] = {
        {"z = 0, 0.2, 0.3", "***** Error: \nFilling layers with tetrahedra is not available in this build.\nRun Halted.\n"},
        // Two surfaces at z = 0: the one layer has no volume.
        {"z = 0, 0", "***** Line 0 Col 0: Domain is Empty! \n\n"},
        // The first layer pinches out over the whole square.
        {"z = 0, 0, 0.3",
         "***** Error: \nTable sheets, bend adaptation and pinch-outs are not available in this build.\nRun Halted.\n"},
    };
    for (const Case& c : cases) {
        SheetRun run = run_sheets(c.surfaces);
        EXPECT_EQ(run.outcome.output, std::string("START  job\n") + c.printed) << c.surfaces;
        EXPECT_EQ(run.outcome.status, 3) << c.surfaces;
    }
}

// The upper surface dips through the lower one in the middle of the square, away from
// every edge: the proximity pass over the surface nodes finds it, writes the node and
// the regions to the debug file, and a silent run stops with the crossing.
TEST(SheetMeshProgram, SurfacesThatCrossInsideThePlanAreReportedAtANodeThere) {
    SheetRun run = run_sheets("z = 0, 0.2 - 0.4*exp(-100*((x-0.5)^2+(y-0.5)^2))", {"-S"});
    static const std::regex console("^START  job\n\\*\\*\\*\\*\\* Surfaces 1 and 2 are crossed at \\(0\\.[3-6][0-9]*,0\\.[3-6][0-9]*\\)\n");
    EXPECT_TRUE(std::regex_search(run.outcome.output, console)) << run.outcome.output;
    EXPECT_EQ(run.outcome.status, 3);
    static const std::regex node("\nNODE [0-9]+ \\(0\\.[3-6][0-9]*,0\\.[3-6][0-9]*,0\\) Z2=-0\\.[0-9]+ DZ=-0\\.[0-9]+\n"
                                 "D1\\.REG=1 DLAYER\\.REG=1 DLAYER\\.KIND=0\nFUZZ=");
    EXPECT_TRUE(std::regex_search(run.debug, node)) << run.debug.substr(0, 3000);
}

}  // namespace
