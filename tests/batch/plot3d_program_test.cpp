// Plots on cut planes and extrusion surfaces of 3D problems, run by the real Calydor8n as a user runs them: the
// unit cube solved with an exact linear or quadratic solution draws its CONTOURs ON
// planes along each axis and across them; the grid print of each cut holds the exact
// solution in the plane's own axes, the page's integral is that of the plane, ghostscript
// reads every page, arrows lie in the plane, plots ON an extrusion surface take their
// region's cells, and a plane expression without gradient is refused at its place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/file_text.h"
#include "support/program_run.h"
#include "support/shell_tools.h"
#include "support/temp_folder.h"

namespace {

using test_support::Outcome;
using test_support::run_descriptor;

// The unit cube with the exact solution on all its faces, ORDER 2 on NGRID 4; the first
// plot is line 23.
std::string cube(const std::string& exact, const std::string& source, const std::string& select,
                 const std::string& plots) {
    return "TITLE 'cube'\nCOORDINATES cartesian3\nSELECT\n  ORDER = 2\n  NGRID = 4\n  DIRECT = ON\n" + select +
           "VARIABLES\n  u\nDEFINITIONS\n  exact = " + exact + "\nEQUATIONS\n  -div(grad(u)) = " + source +
           "\nEXTRUSION\n  SURFACE 'bottom' z = 0\n  LAYER 'all'\n  SURFACE 'top' z = 1\nBOUNDARIES\n"
           "  SURFACE 'bottom' VALUE(u) = exact\n  SURFACE 'top' VALUE(u) = exact\n  REGION 'box'\n"
           "    START 'outer' (0,0) VALUE(u) = exact LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nPLOTS\n" +
           plots + "END\n";
}

struct CubeRun {
    Outcome outcome;
    std::string output;   // the run's output folder, with a slash
};

CubeRun run_cube(const test_support::TempFolder& folder, const std::string& text) {
    CubeRun run;
    run.outcome = run_descriptor(folder.path("run"), "cut.pde", text, {});
    run.output = test_support::descriptor_folder(folder.path("run")) + "/cut_output/";
    return run;
}

// A grid print: its axis labels, coordinates and values (row by row, y outer).
struct GridPrint {
    std::string xlabel, ylabel;
    std::vector<double> xs, ys, values;
};

GridPrint read_grid(const std::string& text) {
    GridPrint grid;
    std::istringstream in(text.substr(text.find('}') + 1));
    int nx = 0, ny = 0;
    in >> grid.xlabel >> nx;
    grid.xs.resize(nx);
    for (double& x : grid.xs) in >> x;
    in >> grid.ylabel >> ny;
    grid.ys.resize(ny);
    for (double& y : grid.ys) in >> y;
    std::string data;
    in >> data;
    for (double v; grid.values.size() < static_cast<size_t>(nx * ny) && in >> v;) grid.values.push_back(v);
    return grid;
}

// The number after "Integral=" on a page as ghostscript reads it, NaN without one.
double page_integral(const std::string& eps) {
    const std::string text = test_support::page_text(eps);
    const size_t at = text.find("Integral=");
    if (at == std::string::npos) return std::nan("");
    return std::stod(text.substr(at + 9));
}

// The largest difference between the print and the function of the plot's coordinates.
double largest_error(const GridPrint& grid, const std::function<double(double, double)>& exact) {
    double largest = 0;
    for (size_t j = 0; j < grid.ys.size(); ++j)
        for (size_t i = 0; i < grid.xs.size(); ++i)
            largest = std::max(largest, std::fabs(grid.values[j * grid.xs.size() + i] - exact(grid.xs[i], grid.ys[j])));
    return largest;
}

// u = 1 + x + 2y + 3z, which the quadratic elements hold exactly. Each plane gives its
// axes, the solution in them and the integral over the unit square. A plot value is
// sampled a thousandth of the way from each of the three corners of its plot cell
// towards the others, and a cut cell is at most a tetrahedron leg (0.43) long, so with
// |grad u| = 3.7 the print agrees to 5e-3 (a wrong axis or place is off by 0.1 or
// more); the integral of a linear function is exact.
TEST(Plot3DProgram, CutsAlongEachAxisPrintTheSolutionInThePlaneAxes) {
    struct Case {
        const char* plane;
        const char* xlabel;
        const char* ylabel;
        std::function<double(double, double)> exact;
        double integral;
    };
    const Case cases[] = {
        {"z = 0.5", "X", "Y", [](double x, double y) { return 2.5 + x + 2 * y; }, 4.0},
        {"y = 0.3", "X", "Z", [](double x, double z) { return 1.6 + x + 3 * z; }, 3.6},
        {"x = 0.25", "Y", "Z", [](double y, double z) { return 1.25 + 2 * y + 3 * z; }, 3.75},
    };
    for (const Case& c : cases) {
        test_support::TempFolder folder;
        const CubeRun run =
            run_cube(folder, cube("1 + x + 2*y + 3*z", "0", "", std::string("  CONTOUR(u) ON ") + c.plane + " PRINT EPS\n"));
        EXPECT_NE(run.outcome.output.find("--DONE--"), std::string::npos) << c.plane << run.outcome.output;
        EXPECT_EQ(run.outcome.status, 0) << c.plane;
        const GridPrint grid = read_grid(test_support::read_file(run.output + "cut.p01"));
        EXPECT_EQ(grid.xlabel, c.xlabel) << c.plane;
        EXPECT_EQ(grid.ylabel, c.ylabel) << c.plane;
        ASSERT_EQ(grid.values.size(), 101u * 101u) << c.plane;
        EXPECT_LT(largest_error(grid, c.exact), 5e-3) << c.plane;
        EXPECT_NEAR(page_integral(run.output + "cut_01.eps"), c.integral, 1e-6) << c.plane;
    }
}

// A plane across all three axes cuts the triangle of area sqrt(3)/2 from the cube, and
// a plane through the mesh's nodes (z = 0.5 on NGRID 4 holds a layer of them) adds
// each face lying in it once: both integrals of 1 are their areas.
TEST(Plot3DProgram, TheIntegralOfOneIsTheAreaOfTheCut) {
    test_support::TempFolder folder;
    const CubeRun run = run_cube(folder, cube("1 + x + 2*y + 3*z", "0", "",
                                              "  CONTOUR(1) ON x + y + z = 1 EPS\n  CONTOUR(1) ON z = 0.5 EPS\n"));
    EXPECT_EQ(run.outcome.status, 0) << run.outcome.output;
    EXPECT_NEAR(page_integral(run.output + "cut_01.eps"), std::sqrt(3.0) / 2, 1e-6);
    EXPECT_NEAR(page_integral(run.output + "cut_02.eps"), 1.0, 1e-6);
}

// A zoomed cut grows its window until it holds 20 cells or all cells of a smaller mesh.
// On NGRID 1 the cube has 17 cells and the plane z = 0.5 cuts fewer of them: the window
// stops growing once it holds the whole mesh and the plot shows the whole cut.
TEST(Plot3DProgram, AZoomedCutOfASmallMeshEndsWithTheWholeCut) {
    test_support::TempFolder folder;
    std::string text = cube("1 + x + 2*y + 3*z", "0", "", "  CONTOUR(1) ON z = 0.5 ZOOM(0.5,0.5,0.01,0.01) EPS\n");
    text.replace(text.find("NGRID = 4"), 9, "NGRID = 1");
    const CubeRun run = run_cube(folder, text);
    EXPECT_EQ(run.outcome.status, 0) << run.outcome.output;
    const std::string page = test_support::page_text(run.output + "cut_01.eps");
    EXPECT_NE(page.find("Cells=17"), std::string::npos) << page;
    EXPECT_NEAR(page_integral(run.output + "cut_01.eps"), 1.0, 1e-6);
}

// The quadratic 1 + x^2 + 2y^2 + 3z^2 on z = 0.5: 1.75 + x^2 + 2y^2 in the plot axes,
// whose integral is 2.75. The plot integrates the linear interpolant of its nodes on
// cells about 0.017 wide, which overshoots by about h^2/12 times the curvature sum (6):
// 1.5e-4 at most. The prints (after their header, which names the descriptor's
// folder) are the same with eight threads.
TEST(Plot3DProgram, AQuadraticOnACutPlaneAndItsThreads) {
    std::string prints[2];
    const char* const threads[2] = {"  THREADS = 1\n", "  THREADS = 8\n"};
    for (int t = 0; t < 2; ++t) {
        test_support::TempFolder folder;
        const CubeRun run =
            run_cube(folder, cube("1 + x^2 + 2*y^2 + 3*z^2", "-12", threads[t], "  CONTOUR(u) ON z = 0.5 PRINT EPS\n"));
        EXPECT_EQ(run.outcome.status, 0) << run.outcome.output;
        const std::string print = test_support::read_file(run.output + "cut.p01");
        prints[t] = print.substr(print.find('}'));
        const GridPrint grid = read_grid(print);
        ASSERT_EQ(grid.values.size(), 101u * 101u);
        EXPECT_LT(largest_error(grid, [](double x, double y) { return 1.75 + x * x + 2 * y * y; }), 5e-3);
        const double integral = page_integral(run.output + "cut_01.eps");
        EXPECT_GT(integral, 2.75 - 1e-6);
        EXPECT_LT(integral, 2.75 + 1.5e-4);
    }
    EXPECT_EQ(prints[0], prints[1]);
}

// The arrows of grad(u) = (1, 2, 3) on a cut are its projection into the plane's axes,
// sampled at the nodes themselves: (1, 2) on z = 0.5 and (1, 3) on y = 0.3; on an
// extrusion surface, seen from above, (1, 2). Each row of the arrow print ends in the two
// components.
TEST(Plot3DProgram, ArrowsOnACutAreTheVectorsInThePlane) {
    struct Case {
        const char* plane;
        double u, v;
    };
    for (const Case& c : {Case{"z = 0.5", 1, 2}, Case{"y = 0.3", 1, 3}, Case{"SURFACE 'top'", 1, 2}}) {
        test_support::TempFolder folder;
        const CubeRun run = run_cube(
            folder, cube("1 + x + 2*y + 3*z", "0", "", std::string("  VECTOR(grad(u)) ON ") + c.plane + " PRINT EPS\n"));
        EXPECT_EQ(run.outcome.status, 0) << c.plane << run.outcome.output;
        const std::string print = test_support::read_file(run.output + "cut.p01");
        std::istringstream rows(print.substr(print.find('}') + 1));
        int count = 0;
        double largest = 0;
        for (double px, py, vx, vy; rows >> px >> py >> vx >> vy; ++count)
            largest = std::max({largest, std::fabs(vx - c.u), std::fabs(vy - c.v)});
        EXPECT_GT(count, 100) << c.plane;
        EXPECT_LT(largest, 1e-8) << c.plane;
        EXPECT_FALSE(test_support::page_text(run.output + "cut_01.eps").empty()) << c.plane;
    }
}

// ON SURFACE plots of the cube's top (u = 4 + x + 2y there) and of the example chip's
// joint between its layers: the print holds the solution seen from above, and the
// integrals are those of the surface. Over the joint, k is taken from the larger-numbered
// region above (the die, k = 10, over the chip) except where that is a layer void (the
// plate's die layer), where the substrate below (k = 150) gives it; ON LAYER takes the
// substrate everywhere.
TEST(Plot3DProgram, PlotsOnAnExtrusionSurface) {
    test_support::TempFolder folder;
    const CubeRun run = run_cube(folder, cube("1 + x + 2*y + 3*z", "0", "",
                                              "  CONTOUR(u) ON SURFACE 'top' PRINT EPS\n  SURFACE(1) ON SURFACE 'bottom' EPS\n"));
    EXPECT_EQ(run.outcome.status, 0) << run.outcome.output;
    const GridPrint grid = read_grid(test_support::read_file(run.output + "cut.p01"));
    ASSERT_EQ(grid.values.size(), 101u * 101u);
    EXPECT_LT(largest_error(grid, [](double x, double y) { return 4 + x + 2 * y; }), 5e-3);
    auto surface_integral = [](const std::string& eps) {
        const std::string text = test_support::page_text(eps);
        const size_t at = text.find("Surf_Integral=");
        return at == std::string::npos ? std::nan("") : std::stod(text.substr(at + 14));
    };
    EXPECT_NEAR(surface_integral(run.output + "cut_01.eps"), 5.5, 1e-6);
    EXPECT_NEAR(surface_integral(run.output + "cut_02.eps"), 1.0, 1e-6);

    std::string chip = test_support::read_file(std::string(CALYDOR_EXAMPLES) + "/chip_block.pde");
    chip = chip.substr(0, chip.find("PLOTS")) +
           "PLOTS\n  CONTOUR(k) ON SURFACE 'joint' EPS\n  CONTOUR(1) ON SURFACE 'joint' EPS\n"
           "  CONTOUR(k) ON SURFACE 'joint' ON LAYER 'substrate' EPS\nEND\n";
    test_support::TempFolder chip_folder;
    const Outcome outcome = run_descriptor(chip_folder.path("run"), "chip.pde", chip, {});
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    const std::string output = test_support::descriptor_folder(chip_folder.path("run")) + "/chip_output/";
    EXPECT_NEAR(surface_integral(output + "chip_01.eps"), 150 * (1 - 0.09) + 10 * 0.09, 1e-4);
    EXPECT_NEAR(surface_integral(output + "chip_02.eps"), 1.0, 1e-6);
    EXPECT_NEAR(surface_integral(output + "chip_03.eps"), 150.0, 1e-4);
}

// ELEVATION ON the boundary path 'outer' of the top surface walks the square (0,0),
// (1,0), (1,1), (0,1) at z = 1 with the arc length as abscissa: u = 4 + x^2 + 2y^2 there,
// sampled at the path's own points, so each piece holds its exact values; the integral
// of u along the path is 4 1/3 + 5 2/3 + 6 1/3 + 4 2/3 = 21 (the plot's trapezoids on
// 400 pieces add about 1e-4), and that of 1 is the path's length 4.
TEST(Plot3DProgram, AnElevationAlongABoundaryPathOfASurfaceRunsAlongItsLegs) {
    test_support::TempFolder folder;
    const CubeRun run = run_cube(folder, cube("1 + x^2 + 2*y^2 + 3*z^2", "-12", "",
                                              "  ELEVATION(u) ON 'outer' ON 'top' PRINT\n"
                                              "  ELEVATION(1) ON 'outer' ON 'top' EPS\n"));
    ASSERT_EQ(run.outcome.status, 0) << run.outcome.output;
    const std::string print = test_support::read_file(run.output + "cut.p01");
    std::istringstream in(print.substr(print.find('}') + 1));
    std::string axis, word;
    int count = 0;
    in >> axis >> count;
    EXPECT_EQ(axis, "Distance");
    ASSERT_GT(count, 100);
    std::vector<double> s(static_cast<size_t>(count)), u(static_cast<size_t>(count));
    for (double& x : s) in >> x;
    double integral = 0;
    while (in >> word && word.rfind("Integral=", 0) != 0) {
    }
    integral = std::stod(word.substr(9));
    in >> word;   // the closing brace
    for (double& v : u) in >> v;
    EXPECT_EQ(s.front(), 0);
    EXPECT_NEAR(s.back(), 4, 1e-9);
    auto exact = [](double d) {
        if (d <= 1) return 4 + d * d;                          // y = 0, x = d
        if (d <= 2) return 5 + 2 * (d - 1) * (d - 1);          // x = 1, y = d - 1
        if (d <= 3) return 6 + (3 - d) * (3 - d);              // y = 1, x = 3 - d
        return 4 + 2 * (4 - d) * (4 - d);                      // x = 0, y = 4 - d
    };
    double largest = 0;
    for (size_t i = 0; i < s.size(); ++i)
        if (std::fabs(s[i] - std::round(s[i])) > 1e-9) largest = std::max(largest, std::fabs(u[i] - exact(s[i])));
    EXPECT_LT(largest, 1e-6);
    EXPECT_NEAR(integral, 21, 1e-3);
    const std::string page = test_support::page_text(run.output + "cut_02.eps");
    const size_t at = page.find("Line_Integral=");
    ASSERT_NE(at, std::string::npos) << page;
    EXPECT_NEAR(std::stod(page.substr(at + 14)), 4, 1e-6);
}

// The unit cylinder (a disk extruded from z = 0 to 1) on quadratic curved cells: its cut
// at z = 0.5 follows the curved cells (their pieces' nodes on the rim), so the integral
// of 1 is pi within the polygon's shortfall (about 0.4% here); cut at the cells'
// corners alone it falls short by more than 2%.
TEST(Plot3DProgram, ACutOfACylinderFollowsItsCurvedCells) {
    test_support::TempFolder folder;
    const std::string text =
        "TITLE 'cylinder'\nCOORDINATES cartesian3\nSELECT\n  ORDER = 2\n  NGRID = 6\nVARIABLES\n  u\n"
        "EQUATIONS\n  -div(grad(u)) = -12\nEXTRUSION\n  SURFACE 'bottom' z = 0\n  LAYER 'all'\n  SURFACE 'top' z = 1\n"
        "BOUNDARIES\n  SURFACE 'bottom' VALUE(u) = 3*z^2\n  SURFACE 'top' VALUE(u) = 3*z^2\n  REGION 'disk'\n"
        "    START 'rim' (1,0) VALUE(u) = 3*z^2 ARC(CENTER=0,0) ANGLE=360\nPLOTS\n  CONTOUR(1) ON z = 0.5 EPS\nEND\n";
    const CubeRun run = run_cube(folder, text);
    ASSERT_EQ(run.outcome.status, 0) << run.outcome.output;
    EXPECT_NEAR(page_integral(run.output + "cut_01.eps"), M_PI, 0.02);
}

// A plane equation without gradient is refused at its expression before anything is
// drawn.
TEST(Plot3DProgram, APlaneWithoutGradientIsRefused) {
    test_support::TempFolder folder;
    const CubeRun run = run_cube(folder, cube("1 + x", "0", "", "  CONTOUR(u) ON 0.5 = 0.2\n"));
    EXPECT_NE(run.outcome.output.find("***** Line 23 Col 23: ZERO GRADIENT"), std::string::npos) << run.outcome.output;
    EXPECT_NE(run.outcome.status, 0);
}

}  // namespace
