// GRID(x,y,z) through the real Calydor8n: the boundary faces of a layered 3D mesh drawn
// as a 3D scene into the plot file and the EPS page, the same page at one thread and at
// eight, and a 2D problem's GRID with three expressions drawing its mesh.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/file_text.h"
#include "support/program_run.h"
#include "support/shell_tools.h"
#include "support/temp_folder.h"

namespace {

using test_support::Outcome;
using test_support::run_descriptor;

// The square over three surfaces: box centre (0.5, 0.5, 0.15), three diagonals of
// 1.44568 each from it, so the default eye stands at (-1.160, -3.507), 30 degrees up.
std::string three_surfaces(const std::string& select) {
    return "TITLE 'job'\nCOORDINATES cartesian3\nSELECT\n  REGRID = OFF\n" + select +
           "VARIABLES u\nEQUATIONS div(grad(u)) + 1 = 0\n"
           "EXTRUSION\n  SURFACE 'bottom' z = 0\n  LAYER 'lower'\n  SURFACE 'middle' z = 0.1\n  LAYER 'upper'\n"
           "  SURFACE 'top' z = 0.3\n"
           "BOUNDARIES\n  REGION 'one'\n    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
           "PLOTS\n  GRID(x,y,z) PAINTREGIONS EPS\nEND\n";
}

struct PlotRun {
    Outcome outcome;
    std::string eps;    // the page's text, the clock lines and the file name left out
    std::string page;   // what ghostscript reads off it
};

PlotRun run_plot(const test_support::TempFolder& folder, const std::string& name, const std::string& text,
                 const char* page = "job_01.eps") {
    PlotRun run;
    run.outcome = run_descriptor(folder.path(name), "job.pde", text, {});
    const std::string output = test_support::descriptor_folder(folder.path(name)) + "/job_output/";
    std::istringstream lines(test_support::read_file(output + page));
    for (std::string line; std::getline(lines, line);)
        if (line.find("%%Title") == std::string::npos && line.find("12/") == std::string::npos &&
            line.find("%%CreationDate") == std::string::npos)
            run.eps += line + "\n";
    run.page = test_support::page_text(output + page);
    return run;
}

TEST(Grid3dProgram, TheLayeredSquaresFacesAreDrawnFromTheDefaultViewAtAnyThreadCount) {
    if (!test_support::tool_present("gs")) GTEST_SKIP() << "ghostscript is not installed";
    test_support::TempFolder folder;
    const PlotRun one = run_plot(folder, "one", three_surfaces("  THREADS = 1\n"));
    EXPECT_EQ(one.outcome.status, 0) << one.outcome.output;
    EXPECT_NE(one.outcome.output.find("--DONE--"), std::string::npos) << one.outcome.output;
    EXPECT_EQ(one.page.find("(failed)"), std::string::npos) << one.page;
    for (const char* text : {"viewpoint(-1.16,-3.51, 30.0)", "X", "Y", "Z", "0.3"})
        EXPECT_NE(one.page.find(text), std::string::npos) << text << "\n" << one.page;
    // The faces are painted: filled polygons follow the box.
    EXPECT_GT(one.eps.size(), 20000u);

    const PlotRun eight = run_plot(folder, "eight", three_surfaces("  THREADS = 8\n"));
    EXPECT_EQ(eight.outcome.status, 0) << eight.outcome.output;
    EXPECT_EQ(eight.eps, one.eps);
}

TEST(Grid3dProgram, ATwoDimensionalProblemsGridWithThreeExpressionsDrawsItsMesh) {
    if (!test_support::tool_present("gs")) GTEST_SKIP() << "ghostscript is not installed";
    test_support::TempFolder folder;
    const std::string text =
        "TITLE 'job'\nSELECT\n  REGRID = OFF\nVARIABLES u\nEQUATIONS div(grad(u)) + 1 = 0\n"
        "BOUNDARIES\n  REGION 1\n    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
        "PLOTS\n  GRID(x, y, 0) EPS\nEND\n";
    const PlotRun run = run_plot(folder, "plane", text);
    EXPECT_EQ(run.outcome.status, 0) << run.outcome.output;
    EXPECT_NE(run.outcome.output.find("--DONE--"), std::string::npos) << run.outcome.output;
    EXPECT_EQ(run.page.find("(failed)"), std::string::npos) << run.page;
    EXPECT_NE(run.page.find("X"), std::string::npos) << run.page;
    EXPECT_GT(run.eps.size(), 20000u);
}

// The chip of the example: its plate is void in the upper layer, so that selection has
// no cells and its page says so; the upper layer alone shows the chip.
TEST(Grid3dProgram, AnEmptySelectionDrawsTheEmptyPageAndALayerItsOwnFaces) {
    if (!test_support::tool_present("gs")) GTEST_SKIP() << "ghostscript is not installed";
    std::string text = test_support::read_file(std::string(CALYDOR_EXAMPLES) + "/chip_block.pde");
    const size_t plots = text.find("PLOTS\n");
    ASSERT_NE(plots, std::string::npos);
    text = text.substr(0, plots) +
           "PLOTS\n  GRID(x,y,z) ON REGION 'plate' ON LAYER 'die' EPS\n  GRID(x,y,z) ON LAYER 'die' EPS\nEND\n";
    test_support::TempFolder folder;
    const PlotRun empty = run_plot(folder, "chip", text, "job_01.eps");
    EXPECT_EQ(empty.outcome.status, 0) << empty.outcome.output;
    EXPECT_NE(empty.page.find("EMPTY PLOT DOMAIN"), std::string::npos) << empty.page;
    const PlotRun die = run_plot(folder, "chip", text, "job_02.eps");
    EXPECT_NE(die.page.find("ON LAYER die"), std::string::npos) << die.page;
    EXPECT_NE(die.page.find("0.65"), std::string::npos) << die.page;   // the chip's box, not the plate's
    EXPECT_EQ(die.page.find("EMPTY PLOT DOMAIN"), std::string::npos) << die.page;
}

}  // namespace
