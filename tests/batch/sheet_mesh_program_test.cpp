// The surface meshes of a layered domain through the real Calydor8n, as a user runs it:
// the unit square between surfaces is meshed surface by surface and its layers
// measured, its layers filled with tetrahedra and the problem solved; a stack without
// volume, surfaces that coincide over a region and surfaces that cross inside the plan
// stop it with their own messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "support/file_text.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

namespace {

using test_support::Outcome;
using test_support::run_descriptor;

const char* const kSquare = "  REGION 1\n    START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n";

std::string layered(const std::string& surfaces, const std::string& select = "", const std::string& more = "") {
    return "TITLE 'job'\nCOORDINATES cartesian3\nSELECT\n  REGRID = OFF\n" + select +
           "VARIABLES u\nEQUATIONS div(grad(u)) + 4 = 0\nEXTRUSION " + surfaces +
           "\nBOUNDARIES\n  SURFACE 1 VALUE(u) = 0\n" + kSquare + more + "END\n";
}

struct SheetRun {
    Outcome outcome;
    std::string debug;
};

SheetRun run_text(const std::string& text, const std::vector<std::string>& switches = {}) {
    test_support::TempFolder folder;
    SheetRun run;
    run.outcome = run_descriptor(folder.path("run"), "job.pde", text, switches);
    run.debug = test_support::read_file(test_support::descriptor_folder(folder.path("run")) + "/job_output/job_debug.txt");
    return run;
}

TEST(SheetMeshProgram, TheSurfacesAreMeshedAndTheLayersFilledAndSolved) {
    struct Case {
        const char* surfaces;
        const char* printed;   // the start of what follows the START line
        int status;
    };
    const Case cases[] = {
        {"z = 0, 0.2, 0.3", "<00>.\n--DONE-- ", 0},
        // Two surfaces at z = 0: the one layer has no volume.
        {"z = 0, 0", "***** Line 0 Col 0: Domain is Empty! \n\n", 3},
    };
    for (const Case& c : cases) {
        SheetRun run = run_text(layered(c.surfaces));
        EXPECT_EQ(run.outcome.output.rfind(std::string("START  job\n") + c.printed, 0), 0u) << c.surfaces
                                                                                            << run.outcome.output;
        EXPECT_EQ(run.outcome.status, c.status) << c.surfaces;
    }
}

// The upper surface dips through the lower one in the middle of the square, away from
// every edge: the proximity pass over the surface nodes finds it, writes the node and
// the regions to the debug file, and a silent run stops with the crossing.
TEST(SheetMeshProgram, SurfacesThatCrossInsideThePlanAreReportedAtANodeThere) {
    SheetRun run = run_text(layered("z = 0, 0.2 - 0.4*exp(-100*((x-0.5)^2+(y-0.5)^2))"), {"-S"});
    static const std::regex console("^START  job\n\\*\\*\\*\\*\\* Surfaces 1 and 2 are crossed at \\(0\\.[3-6][0-9]*,0\\.[3-6][0-9]*\\)\n");
    EXPECT_TRUE(std::regex_search(run.outcome.output, console)) << run.outcome.output;
    EXPECT_EQ(run.outcome.status, 3);
    static const std::regex node("\nNODE [0-9]+ \\(0\\.[3-6][0-9]*,0\\.[3-6][0-9]*,0\\) Z2=-0\\.[0-9]+ DZ=-0\\.[0-9]+\n"
                                 "D1\\.REG=1 DLAYER\\.REG=1 DLAYER\\.KIND=0\nFUZZ=");
    EXPECT_TRUE(std::regex_search(run.debug, node)) << run.debug.substr(0, 3000);
}

// DEBUG(COMPMESH) shows every surface's mesh under its title, with the surface's name
// when it has one, and writes the switches to the debug file; then each region's
// bounding shell, each filled region and each filled layer under the layer's and the
// region's labels (a layer without a name has two blanks after its number); the batch
// program goes on after each.
TEST(SheetMeshProgram, EachSurfaceMeshIsShownUnderItsTitleWithCompmesh) {
    struct Case {
        const char* surfaces;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {"z = 0, 0.2, 0.3",
         {"job: Surface 1 Mesh\n", "job: Surface 2 Mesh\n", "job: Surface 3 Mesh\n",
          "job: Layer 1   Region 1\nBounding Shell:\n", "job: Layer 1  \nRegion 1:\n", "job: Layer 2  \nRegion 1:\n",
          "job: Layer 2  :\n"}},
        {"\n  SURFACE 'bottom' z = 0\n  LAYER 'one'\n  SURFACE 'top' z = 0.2",
         {"job: Surface 1 'bottom' Mesh\n", "job: Surface 2 'top' Mesh\n", "job: Layer 1 'one' Region 1\nBounding Shell:\n",
          "job: Layer 1 'one'\nRegion 1:\n", "job: Layer 1 'one':\n"}},
    };
    for (const Case& c : cases) {
        SheetRun run = run_text(layered(c.surfaces, "  DEBUG(COMPMESH)\n"));
        for (const std::string& title : c.titles)
            EXPECT_NE(run.outcome.output.find(title), std::string::npos) << title << run.outcome.output;
        static const std::regex line("\nGRID_SURFACE Domainonly=0 db=1\n");
        EXPECT_EQ(std::distance(std::sregex_iterator(run.debug.begin(), run.debug.end(), line), std::sregex_iterator()),
                  static_cast<long>(std::count_if(c.titles.begin(), c.titles.end(),
                                                  [](const std::string& t) { return t.find(" Mesh\n") != std::string::npos; })))
            << c.surfaces;
        EXPECT_NE(run.outcome.output.find("\n--DONE-- "), std::string::npos) << run.outcome.output;
    }
}

// With ALIGN_MESH every region of the second surface follows the surface below, but the
// edges of a region that starts in the second layer have no edge there to follow.
TEST(SheetMeshProgram, AnEdgeWithoutAnEdgeBelowCannotBeAligned) {
    const std::string limited = "  LIMITED REGION 2\n    LAYER 2\n"
                                "    START(0.25,0.25) LINE TO (0.75,0.25) TO (0.75,0.75) TO (0.25,0.75) TO CLOSE\n";
    SheetRun run = run_text(layered("z = 0, 0.2, 0.3", "  ALIGN_MESH\n", limited), {"-S"});
    EXPECT_EQ(run.outcome.output, "START  job\n***** Can't Align Edge 5 in Layer 1\n(0.25,0.25) to (0.75,0.25)\n"
                                  "Click 'Domain' to examine boundaries.\n");
    EXPECT_EQ(run.outcome.status, 3);
}

}  // namespace
