// ELEVATION plots and the 1D GRID plot of solved steady runs, as a batch user reads
// them: the print files (abscissas, values, integrals), the pages and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/file_text.h"
#include "support/program_run.h"
#include "support/shell_tools.h"
#include "support/temp_folder.h"

namespace {

using test_support::Outcome;
using test_support::page_text;
using test_support::read_file;
using test_support::tool_present;
using test_support::write_file;

// Poisson on the unit square with u = x^2 + 3y^2, solved exactly at order 3; the loop
// is named 'outer'.
std::string unit_square(const std::string& plots, const std::string& select = "") {
    return "TITLE 'plate'\nSELECT\n  DIRECT\n" + select + "VARIABLES\n  u\nDEFINITIONS\n  exact = x^2 + 3*y^2\n"
           "EQUATIONS\n  -div(grad(u)) = -8\nBOUNDARIES\n  REGION 1\n"
           "    START 'outer' (0,0) VALUE(u) = exact LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
           "PLOTS\n" + plots + "END\n";
}

// The rod of two materials of the examples, with its own plots.
std::string composite_rod(const std::string& plots) {
    // The definition k = 1 is overridden in both regions. Temperatures are fixed at the outer
    // ends, 100 at x = 0 and 20 at x = 1, so the solution is one straight line per material with a
    // kink at 0.4.
    return "TITLE 'rod'\nCOORDINATES cartesian1\nVARIABLES\n  temp\nDEFINITIONS\n  k = 1\n"
           "EQUATIONS\n  div(k*grad(temp)) = 0\nBOUNDARIES\n"
           "  REGION 'copper'\n    k = 380\n    START(0) POINT VALUE(temp) = 100\n    LINE TO (0.4)\n"
           "  REGION 'steel'\n    k = 50\n    START(0.4)\n    LINE TO (1) POINT VALUE(temp) = 20\n"
           "PLOTS\n" + plots + "END\n";
}

// A lineout print file: the abscissa block and one block per curve.
struct Curve {
    std::string label;
    // Tells a curve printed without an integral line from one whose integral is 0.
    bool has_integral = false;
    double integral = 0;
    std::vector<double> values;
};
struct Lineout {
    std::string axis;
    std::vector<double> x;
    std::vector<Curve> curves;
    // Stays false on every early return of parse_lineout, so a test must assert it before it
    // indexes x or curves.
    bool sound = false;
};

// The index is tested before the extraction, so a full block leaves the next word unread. A short
// block fails on the first token that is no number and leaves the stream failed, which also ends
// the word loop of parse_lineout.
std::vector<double> read_numbers(std::istringstream& in, int count) {
    std::vector<double> values;
    double v = 0;
    for (int i = 0; i < count && in >> v; ++i) values.push_back(v);
    return values;
}

// Reads the blocks in file order: the header up to a line holding just a closing brace, the axis
// name with the number of abscissas, the abscissas, then one DATA block per curve with that same
// number of values. Axis name and label are read as single words, so neither may contain a blank.
Lineout parse_lineout(const std::string& text) {
    Lineout out;
    const size_t header_end = text.find("\n}\n");
    if (header_end == std::string::npos) return out;
    // Skips the three characters of the header's end, newline, brace and newline.
    std::istringstream in(text.substr(header_end + 3));
    int count = 0;
    if (!(in >> out.axis >> count)) return out;
    out.x = read_numbers(in, count);
    std::string word;
    while (in >> word) {
        if (word != "DATA") return out;
        Curve curve;
        in >> word >> curve.label >> word;   // "{ label }"
        // The integral line is optional, so the position behind the label's closing brace is kept.
        // The first getline takes the rest of the label line, the second the line after it, which
        // is either the integral or already the first values.
        std::streampos at = in.tellg();
        std::string line;
        std::getline(in, line);
        std::getline(in, line);
        if (line.rfind("{ Integral=", 0) == 0) {
            curve.has_integral = true;
            // The prefix "{ Integral=" is 11 characters long, so the number starts at offset 11;
            // strtod stops by itself at whatever follows the number.
            curve.integral = std::strtod(line.c_str() + 11, nullptr);
        } else {
            // The line just read held values, so reading goes back to before it. Without this the
            // curve would lose its first line of numbers.
            in.seekg(at);
        }
        curve.values = read_numbers(in, count);
        out.curves.push_back(curve);
    }
    // Reached when the words run out, which also happens after a short abscissa block; comparing
    // with the announced count catches that case.
    out.sound = static_cast<int>(out.x.size()) == count;
    return out;
}

// Each run stores the job's name, and output() and lineout() build their paths from it, so they
// refer to the latest run. Call run() before either of them. Repeated runs under one name within a
// test share an output folder, which is why some tests delete files between runs.
class ElevationProgram : public testing::Test {
protected:
    Outcome run(const std::string& name, const std::string& text) {
        name_ = name;
        return test_support::run_in(folder_.path("home"), work(), name + ".pde", text);
    }
    std::string work() { return folder_.path("work"); }
    std::string output(const std::string& file) { return work() + "/" + name_ + "_output/" + file; }
    Lineout lineout(const std::string& file) { return parse_lineout(read_file(output(file))); }

    test_support::TempFolder folder_;
    // The name of the latest run, without the .pde ending; output() turns it into the folder
    // "<name>_output".
    std::string name_;
};

// The same line is printed three ways: at every node, at 11 points and at a single point. On y =
// 0.5 the solution is x^2 + 0.75, which gives the expected values throughout.
TEST_F(ElevationProgram, AStraightPathPrintsItsSamplesValuesAndTrapezoidIntegral) {
    Outcome outcome = run("plate", unit_square("  ELEVATION(u) FROM (0,0.5) TO (1,0.5) PRINT INTEGRATE EPS\n"
                                                "  ELEVATION(u) FROM (0,0.5) TO (1,0.5) PRINT(11)\n"
                                                "  ELEVATION(u) FROM (0,0.5) TO (1,0.5) PRINT(1)\n"));
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("--DONE--"), std::string::npos) << outcome.output;

    Lineout full = lineout("plate.p01");
    ASSERT_TRUE(full.sound) << read_file(output("plate.p01"));
    EXPECT_EQ(full.axis, "X");
    // 3 * 401 = 1203 intervals, hence 1204 nodes, spaced 1/1203 apart on this path of length 1.
    const int n = 3 * 401;   // order times ELEVATIONGRID
    ASSERT_EQ(full.x.size(), static_cast<size_t>(n + 1));
    ASSERT_EQ(full.curves.size(), 1u);
    const Curve& u = full.curves[0];
    EXPECT_EQ(u.label, "u");
    for (int k = 0; k <= n; ++k) {
        EXPECT_NEAR(full.x[k], static_cast<double>(k) / n, 1e-10) << k;
        EXPECT_NEAR(u.values[k], full.x[k] * full.x[k] + 0.75, 1e-9) << k;
    }
    ASSERT_TRUE(u.has_integral);
    // The exact integral is 1/3 + 3/4 = 13/12. The trapezoid rule overshoots x^2 by h^2/6, here
    // 1/(6 * 1203^2), about 1.15e-7. That is over a hundred times the tolerance, so a more exact
    // rule would fail here as well as a wrong one.
    EXPECT_NEAR(u.integral, 13.0 / 12 + 1.0 / (6.0 * n * n), 1e-9);

    Lineout eleven = lineout("plate.p02");
    ASSERT_TRUE(eleven.sound) << read_file(output("plate.p02"));
    ASSERT_EQ(eleven.x.size(), 11u);
    // Point i lies at x = i/10, which for i = 1 to 9 is no node, since 1203/10 is not whole. A
    // straight line between neighbouring nodes misses x^2 by at most h^2/4, about 1.7e-7, and the
    // tolerance of 2e-7 leaves room for that.
    for (int i = 0; i < 11; ++i) EXPECT_NEAR(eleven.curves[0].values[i], 0.75 + 0.01 * i * i, 2e-7) << i;

    // A single print point is the first node, not a division by zero.
    Lineout one = lineout("plate.p03");
    ASSERT_TRUE(one.sound) << read_file(output("plate.p03"));
    ASSERT_EQ(one.x.size(), 1u);
    EXPECT_EQ(one.x[0], 0);
    EXPECT_NEAR(one.curves[0].values[0], 0.75, 1e-9);

    ASSERT_TRUE(std::filesystem::exists(output("plate_01.eps")));
    if (tool_present("gs")) {
        // The nullpage device interprets the whole page without drawing it, so exit status 0 means
        // that the PostScript is valid.
        const std::string check = "gs -q -dNOPAUSE -dBATCH -sDEVICE=nullpage " + output("plate_01.eps") + " 2>&1";
        EXPECT_EQ(std::system(check.c_str()), 0);
    }
}

// Paths reaching beyond the square are cut to the part inside it, and a path that misses the
// square is no error: the run still ends with status 0 but prints nothing.
TEST_F(ElevationProgram, StraightPathsEnterLeaveAndMissTheDomain) {
    struct Case {
        const char* path;
        const char* axis;
        double first, last;   // values of u at the path's ends (NAN: no print file)
        double off;           // how far the entry may lie from the boundary
    };
    // The expected ends are u = x^2 + 3y^2 at the points where the path enters and leaves: (0.51,
    // 1) gives 0.2601 + 3 = 3.2601. The axis is X for a horizontal path, Y for the nearly vertical
    // one and Distance for the diagonal.
    const Case cases[] = {
        {"FROM (-1,0.5) TO (2,0.5)", "X", 0.75, 1.75, 1e-5},
        {"FROM (-100,0.5) TO (2,0.5)", "X", 0.75, 1.75, 2e-4},
        {"FROM (0.5,0) TO (0.51,1)", "Y", 0.25, 3.2601, 0},
        {"FROM (0,0) TO (1,1)", "Distance", 0, 4, 0},
        {"FROM (3,3) TO (4,4)", "", NAN, NAN, 0},
    };
    for (const Case& c : cases) {
        Outcome outcome = run("plate", unit_square(std::string("  ELEVATION(u) ") + c.path + " PRINT\n"));
        ASSERT_EQ(outcome.status, 0) << c.path << "\n" << outcome.output;
        // NAN marks the path outside the square. It has to be tested with isnan, because NAN
        // compares unequal even to itself.
        if (std::isnan(c.first)) {
            EXPECT_FALSE(std::filesystem::exists(output("plate.p01"))) << c.path;
            continue;
        }
        Lineout l = lineout("plate.p01");
        ASSERT_TRUE(l.sound) << c.path << "\n" << read_file(output("plate.p01"));
        EXPECT_EQ(l.axis, c.axis) << c.path;
        EXPECT_NEAR(l.x.front(), 0, c.off) << c.path;
        // In x the slope of u is 2x, at most 2 on the square, so an entry point that is off by
        // c.off changes u by no more than 2 * c.off.
        EXPECT_NEAR(l.curves[0].values.front(), c.first, 1e-5 + 2 * c.off) << c.path;
        EXPECT_NEAR(l.curves[0].values.back(), c.last, 1e-5) << c.path;
        // The rows share one output folder. A print file left by an earlier row would make the
        // last row, which expects none, fail.
        std::filesystem::remove(output("plate.p01"));
    }
}

// A refusal found while reading the descriptor comes before any solve, one that needs the path or
// the solution comes after it. The columns count from 1: in "  ELEVATION(ln(x-2))" the statement
// starts at column 3 and its argument at column 13.
TEST_F(ElevationProgram, RefusalsNameTheirStatement) {
    struct Case {
        const char* plots;
        const char* message;
        bool solved;   // whether the run solves before the refusal
    };
    const Case cases[] = {
        {"  ELEVATION(u) FROM (0.5,0.5) TO (0.5,0.5)\n", "ZERO Length Plot Axis", true},
        {"  GRID(x)\n", "***** Line 14 Col 3: GRID ( x ) needs a one-dimensional problem", false},
        // An evaluation error on the path, once at the expression's place.
        {"  ELEVATION(ln(x-2)) FROM (0,0.5) TO (1,0.5)\n", "***** Line 14 Col 13: Log of negative number", true},
    };
    for (const Case& c : cases) {
        Outcome outcome = run("plate", unit_square(c.plots));
        EXPECT_NE(outcome.status, 0) << c.plots;
        EXPECT_NE(outcome.output.find(c.message), std::string::npos) << c.plots << "\n" << outcome.output;
        const std::string log = read_file(output("plate_log.txt"));
        // The log names GRID 1 once a grid has been worked on, so its presence must agree with the
        // row's solved flag.
        EXPECT_EQ(log.find("GRID 1") != std::string::npos, c.solved) << c.plots << log;
    }
}

// The gradient of u = y runs parallel to the border x = 1, so the jump of k there leaves the
// solution unchanged and k itself can be plotted as a clean step from 1 to 2.
TEST_F(ElevationProgram, ARegionBorderSplitsThePlotCellAtTheCrossing) {
    // u = y everywhere; k is 1 left of x = 1 and 2 right of it.
    const std::string strip =
        "TITLE 'strip'\nSELECT\n  DIRECT\nVARIABLES\n  u\nDEFINITIONS\n  k = 1\n"
        "EQUATIONS\n  div(k*grad(u)) = 0\nBOUNDARIES\n"
        "  REGION 1\n    START(0,0) VALUE(u) = y LINE TO (2,0) TO (2,1) TO (0,1) TO CLOSE\n"
        "  REGION 2\n    k = 2\n    START(1,0) LINE TO (2,0) TO (2,1) TO (1,1) TO CLOSE\n"
        "PLOTS\n  ELEVATION(k) FROM (0,0.5) TO (2,0.5) PRINT\nEND\n";
    Outcome outcome = run("strip", strip);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    Lineout l = lineout("strip.p01");
    ASSERT_TRUE(l.sound) << read_file(output("strip.p01"));
    const int n = 3 * 401;
    // 1204 samples and one inserted node make 1205. The samples lie at 2i/1203, and x = 1 would
    // need i = 601.5, so no regular sample falls on the border.
    ASSERT_EQ(l.x.size(), static_cast<size_t>(n + 2));   // the samples and the crossing
    // 0 stands for not found, which is unambiguous because node 0 lies at x = 0. The window of
    // 1/1024 of a cell, about 1.6e-6, is far narrower than the 8.3e-4 to the nearest regular
    // sample, so it can match the inserted node but not a neighbour.
    size_t crossing = 0;
    for (size_t i = 0; i < l.x.size(); ++i)
        if (std::fabs(l.x[i] - 1) < 2.0 / (1024.0 * n)) crossing = i;
    ASSERT_NE(crossing, 0u);
    EXPECT_NEAR(l.x[crossing], 1, 1e-5);
    const std::vector<double>& k = l.curves[0].values;
    EXPECT_EQ(k[crossing - 1], 1);
    EXPECT_EQ(k[crossing], 1);       // the first cell that holds it lies left of the border
    EXPECT_EQ(k[crossing + 1], 2);
}

// The path crosses the ring, the hole and the ring again, and both ring parts go into one curve of
// one print file.
TEST_F(ElevationProgram, AHoleBreaksAPathIntoTwoRuns) {
    const std::string annulus =
        "TITLE 'ring'\nSELECT\n  DIRECT\nVARIABLES\n  u\nEQUATIONS\n  div(grad(u)) = 0\nBOUNDARIES\n"
        "  REGION 1\n    START(1,0) VALUE(u) = 1 ARC(CENTER=0,0) ANGLE=360\n"
        "  EXCLUDE\n    START(0.5,0) VALUE(u) = 0 ARC(CENTER=0,0) ANGLE=360\n"
        "PLOTS\n  ELEVATION(u) FROM (-1,0) TO (1,0) PRINT\nEND\n";
    Outcome outcome = run("ring", annulus);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    Lineout l = lineout("ring.p01");
    ASSERT_TRUE(l.sound) << read_file(output("ring.p01"));
    // The abscissa is x: the samples of the hole (-0.5, 0.5) are dropped.
    int in_hole = 0;
    // Each comparison adds 0 or 1. The limits stay 0.01 inside the hole's radius of 0.5, so nodes
    // on its rim are not counted.
    for (double x : l.x) in_hole += x > -0.49 && x < 0.49;
    EXPECT_EQ(in_hole, 0);
    EXPECT_NEAR(l.x.front(), -1, 1e-3);
    EXPECT_NEAR(l.x.back(), 1, 1e-3);
}

// The value of a curve on each abscissa interval it should be constant on.
void expect_pieces(const Lineout& l, const std::vector<double>& values, const char* what) {
    for (size_t i = 0; i < l.x.size(); ++i) {
        const double x = l.x[i];
        // Truncation picks the piece: x = 1.25 lies on piece 1, between 1 and 2. This needs an
        // abscissa that is not negative and pieces of length 1.
        const size_t piece = static_cast<size_t>(x);
        // Whole numbers are skipped because a corner carries the values of both its edges. The
        // size check keeps abscissas beyond the last piece from indexing past the list.
        if (std::fabs(x - std::round(x)) < 1e-9 || piece >= values.size()) continue;   // the joints
        EXPECT_NEAR(l.curves[0].values[i], values[piece], 1e-9) << what << " at " << x;
    }
}

// The outward normal derivative of u is -6y = 0 on the bottom, 2x = 2 on the right, 6y = 6 on the
// top and -2x = 0 on the left, which are the four pieces expected below.
TEST_F(ElevationProgram, ABoundaryLoopIsWalkedEdgeByEdgeWithTheOutwardNormal) {
    Outcome outcome = run("plate", unit_square("  ELEVATION(NORMAL(grad(u))) ON 'outer' PRINT INTEGRATE EPS\n"
                                                "  ELEVATION(u) ON 'outer' PRINT INTEGRATE\n"));
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    Lineout flux = lineout("plate.p01");
    ASSERT_TRUE(flux.sound) << read_file(output("plate.p01"));
    EXPECT_EQ(flux.axis, "Distance");
    EXPECT_EQ(flux.x.front(), 0);
    EXPECT_NEAR(flux.x.back(), 4, 1e-12);
    expect_pieces(flux, {0, 2, 6, 0}, "NORMAL(grad(u))");
    // 0 + 2 + 6 + 0 = 8, equal to the Laplacian 8 times the area 1. The two nodes at a corner have
    // no distance between them, so the jump adds nothing to the integral.
    EXPECT_NEAR(flux.curves[0].integral, 8, 1e-8);   // the integral of the Laplacian
    // Two nodes at every corner, cells of at most the path length over ELEVATIONGRID.
    for (int corner = 1; corner <= 3; ++corner) {
        int at = 0;
        for (double x : flux.x) at += std::fabs(x - corner) < 1e-12;
        EXPECT_EQ(at, 2) << corner;
    }
    for (size_t i = 1; i < flux.x.size(); ++i) EXPECT_LE(flux.x[i] - flux.x[i - 1], 4.0 / 401 + 1e-12);
    Lineout u = lineout("plate.p02");
    ASSERT_TRUE(u.sound);
    // The edges contribute 1/3, 2, 10/3 and 1, together 20/3. With cells up to 4/401 wide a
    // trapezoid sum comes out up to about 1.3e-4 too high, hence the wider tolerance than for the
    // flux, which is constant on each edge.
    EXPECT_NEAR(u.curves[0].integral, 20.0 / 3, 2e-4);
    if (tool_present("gs")) {
        const std::string page = page_text(output("plate_01.eps"));
        int carets = 0;
        for (char c : page) carets += c == '^';
        // One caret for each of the four corners and a fifth where the closed path returns to its
        // start, matching the labels 1 2 3 4 1.
        EXPECT_EQ(carets, 5) << page;
        EXPECT_NE(page.find("1           2           3          4           1"), std::string::npos) << page;
        EXPECT_NE(page.find("1: NORMAL(grad(u))"), std::string::npos) << page;
    }
}

// Three choices of cells are compared: the loop's own side by default, the other side of the same
// edge with ON REGION, and a region that touches just part of the loop.
TEST_F(ElevationProgram, BoundaryPathsTakeTheCellsOfTheirSideOrRegion) {
    // k is 1 in region 1 and 2 in region 2, the right half; 'right' runs down x = 1
    // on its last edge, an edge inside the domain.
    auto strip = [](const std::string& plots) {
        return "TITLE 'strip'\nSELECT\n  DIRECT\nVARIABLES\n  u\nDEFINITIONS\n  k = 1\n"
               "EQUATIONS\n  div(k*grad(u)) = 0\nBOUNDARIES\n"
               "  REGION 1\n    START 'outer' (0,0) VALUE(u) = y LINE TO (2,0) TO (2,1) TO (0,1) TO CLOSE\n"
               "  REGION 2\n    k = 2\n    START 'right' (1,0) LINE TO (2,0) TO (2,1) TO (1,1) TO CLOSE\n"
               "  REGION 3\n    k = 3\n    START 'box' (0.4,0.4) LINE TO (0.6,0.4) TO (0.6,0.6) TO (0.4,0.6) TO CLOSE\n"
               "PLOTS\n" + plots + "END\n";
    };
    Outcome outcome = run("strip", strip("  ELEVATION(k) ON 'right' PRINT\n"
                                         "  ELEVATION(k, NORMAL(grad(x))) ON 'right' ON REGION 1 PRINT\n"
                                         "  ELEVATION(k) ON 'outer' ON REGION 1 PRINT\n"));
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    Lineout right = lineout("strip.p01");
    ASSERT_TRUE(right.sound) << read_file(output("strip.p01"));
    // Along x = 1 both materials meet, yet k is 2 there too: without ON REGION the cells are those
    // inside the loop 'right'.
    for (double k : right.curves[0].values) EXPECT_EQ(k, 2);
    Lineout border = lineout("strip.p02");
    ASSERT_TRUE(border.sound) << read_file(output("strip.p02"));
    // Of the loop 'right' just the edge x = 1 borders region 1, so the path shrinks to that edge's
    // length of 1.
    EXPECT_NEAR(border.x.back(), 1, 1e-12);
    for (double k : border.curves[0].values) EXPECT_EQ(k, 1);
    // The normal part of grad(x) is the normal's x component. It is +1 here because the normal
    // points out of region 1, and it would be -1 if it were taken out of region 2.
    for (double n : border.curves[1].values) EXPECT_NEAR(n, 1, 1e-12);   // out of region 1
    // Region 1's part of 'outer': the bottom and top halves and the left side; the gap
    // from (1,0) to (1,1) adds its length.
    Lineout outer = lineout("strip.p03");
    ASSERT_TRUE(outer.sound) << read_file(output("strip.p03"));
    // Bottom half 0 to 1, gap 1 to 2, top half 2 to 3, left side 3 to 4. The gap counts as the
    // straight distance from (1,0) to (1,1), not as the length 3 of the loop around region 2.
    EXPECT_NEAR(outer.x.back(), 4, 1e-12);
    for (double x : outer.x) EXPECT_FALSE(x > 1 + 1e-12 && x < 2 - 1e-12) << x;

    // Region 3 lies wholly inside the domain and has no cell on 'outer', so the path is empty;
    // unlike a straight path that misses the domain, this ends the run with an error.
    outcome = run("strip", strip("  ELEVATION(k) ON 'outer' ON REGION 3\n"));
    EXPECT_NE(outcome.status, 0);
    EXPECT_NE(outcome.output.find("Line 20 Col 3: Plot path selects no cells!"), std::string::npos) << outcome.output;
}

TEST_F(ElevationProgram, ArraysAreDrawnAgainstTheirVersusArrayOrTheirIndex) {
    auto arrays = [](const std::string& plots) {
        return "TITLE 'arr'\nSELECT\n  DIRECT\nVARIABLES\n  u\nDEFINITIONS\n"
               "  xs = ARRAY(0, 0.5, 1, 1.5, 2)\n  ys = ARRAY(0, 0.25, 1, 2.25, 4)\n  zs = ARRAY(1, 1, 1, 1, 1)\n"
               "  short = ARRAY(1, 2)\nEQUATIONS\n  -div(grad(u)) = -8\nBOUNDARIES\n  REGION 1\n"
               "    START(0,0) VALUE(u) = x^2 + 3*y^2 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nPLOTS\n" +
               plots + "END\n";
    };
    Outcome outcome = run("arr", arrays("  ELEVATION(ys, zs) VS xs PRINT INTEGRATE EPS\n  ELEVATION(zs) PRINT\n"));
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    Lineout versus = lineout("arr.p01");
    ASSERT_TRUE(versus.sound) << read_file(output("arr.p01"));
    EXPECT_EQ(versus.axis, "xs");
    // Exact comparison works because halves are represented exactly in binary and in a few decimal
    // digits.
    EXPECT_EQ(versus.x, (std::vector<double>{0, 0.5, 1, 1.5, 2}));
    ASSERT_EQ(versus.curves.size(), 2u);
    // Parabolas through the samples give 0.5/3 * (0 + 4*0.25 + 2*1 + 4*2.25 + 4) = 8/3, whereas
    // the trapezoid rule would give 2.75.
    EXPECT_NEAR(versus.curves[0].integral, 8.0 / 3, 1e-9);   // parabolas: exact for x^2
    EXPECT_NEAR(versus.curves[1].integral, 2, 1e-9);
    Lineout index = lineout("arr.p02");
    ASSERT_TRUE(index.sound) << read_file(output("arr.p02"));
    EXPECT_EQ(index.axis, "index");
    // Without VS the abscissa is the element's position, counted from 1.
    EXPECT_EQ(index.x, (std::vector<double>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(std::filesystem::exists(output("arr_01.eps")));

    outcome = run("arr", arrays("  ELEVATION(zs, short)\n"));
    EXPECT_NE(outcome.status, 0);
    // The message gives the length of the differing array first, then that of the first one: short
    // has 2 elements, zs has 5.
    EXPECT_NE(outcome.output.find("ARRAYS are different length (2 : 5)"), std::string::npos) << outcome.output;
}

// The digits of a page's text above its path labels (the curve tags and tick labels).
int digits_above(const std::string& page, const std::string& labels, char digit) {
    // When the labels are missing, end is npos and the loop condition stops at once, so the result
    // is 0 and not a count over the whole page.
    const size_t end = page.find(labels);
    int n = 0;
    for (size_t i = 0; i < end && end != std::string::npos; ++i) n += page[i] == digit;
    return n;
}

// The first two plots differ in NOTAGS alone, so the difference between their pages comes from the
// curve tags. The third plot checks the logarithmic axis through its print file and needs no page.
TEST_F(ElevationProgram, ThePageLabelsThePathTheFunctionsAndTheirCurves) {
    // A closed path of twelve edges: thirteen labels, 1 to 9, A to C and 1 again.
    const std::string rim =
        "TITLE 'page'\nSELECT\n  DIRECT\nVARIABLES\n  u\nEQUATIONS\n  -div(grad(u)) = -8\nBOUNDARIES\n"
        "  REGION 1\n    START 'rim' (1,0) VALUE(u) = x^2 + 3*y^2 LINE TO (0.9,0.4) TO (0.7,0.7) TO (0.4,0.9)"
        " TO (0,1) TO (-0.4,0.9) TO (-0.7,0.7) TO (-0.9,0.4) TO (-1,0) TO (-0.9,-0.4) TO (-0.5,-0.8) TO (0,-1)"
        " TO CLOSE\nPLOTS\n  ELEVATION(u, 2*u) ON 'rim' EPS\n  ELEVATION(u, 2*u) ON 'rim' NOTAGS EPS\n"
        "  ELEVATION(x - 0.5) FROM (0,0) TO (1,0) LOG PRINT\nEND\n";
    Outcome outcome = run("page", rim);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    // On a logarithmic value axis the values at or below zero are drawn, and printed,
    // at the floor of the axis.
    Lineout log = lineout("page.p03");
    ASSERT_TRUE(log.sound) << read_file(output("page.p03"));
    const std::vector<double>& v = log.curves[0].values;
    // The first node has the value -0.5, so what is printed there is already the floor. It must be
    // positive to have a logarithm, and every node up to x = 0.5 must repeat it.
    ASSERT_GT(v.front(), 0);
    for (size_t i = 0; i < v.size(); ++i)
        if (log.x[i] <= 0.5) { EXPECT_EQ(v[i], v.front()) << log.x[i]; }
    // The skip comes after the print file checks, which therefore still run without gs.
    if (!tool_present("gs")) GTEST_SKIP() << "no gs to read the pages";
    const std::string labels = "1  2  3  4  5  6  7  8  9  A    B   C          1";
    std::string pages[2];
    for (int i = 0; i < 2; ++i) {
        pages[i] = page_text(output(i == 0 ? "page_01.eps" : "page_02.eps"));
        EXPECT_NE(pages[i].find(labels), std::string::npos) << pages[i];
        EXPECT_NE(pages[i].find("1: u"), std::string::npos) << pages[i];
        EXPECT_NE(pages[i].find("2: 2*u"), std::string::npos) << pages[i];
    }
    // The tags 1 and 2 along the curves, none with NOTAGS.
    EXPECT_GT(digits_above(pages[0], labels, '2'), digits_above(pages[1], labels, '2') + 4) << pages[0];
    // Tick labels contain these digits on both pages, so the tagged page is compared with the
    // untagged one instead of with 0. At least five more of each digit are required.
    EXPECT_GT(digits_above(pages[0], labels, '1'), digits_above(pages[1], labels, '1') + 4) << pages[0];
}

TEST_F(ElevationProgram, PathsDoNotDependOnTheWorkerCount) {
    std::string printed[2];
    const char* threads[] = {"1", "8"};
    for (int i = 0; i < 2; ++i) {
        std::filesystem::remove_all(work() + "/plate_output");   // no stored mesh: both runs generate
        Outcome outcome = run("plate", unit_square("  ELEVATION(u) FROM (-1,0.3) TO (2,0.6) PRINT\n"
                                                    "  ELEVATION(u) ON 'outer' PRINT\n",
                                                    "  THREADS=" + std::string(threads[i]) + "\n"));
        ASSERT_EQ(outcome.status, 0) << outcome.output;
        printed[i] = read_file(output("plate.p01")) + read_file(output("plate.p02"));
        // The comparison starts at the end of the first file's header. From there on the text must
        // match character by character, so a difference in the last printed digit between 1 and 8
        // workers counts as a failure.
        printed[i] = printed[i].substr(printed[i].find("}\n"));
    }
    EXPECT_EQ(printed[0], printed[1]);
}

// The first plot names no path and covers the whole rod, the second is cut from -1..2 to 0..1;
// both must therefore print the same ends, and one loop checks them.
TEST_F(ElevationProgram, OneDimensionalProblemsPlotTheWholeDomainOrAClippedPath) {
    Outcome outcome = run("rod", composite_rod("  ELEVATION(temp) PRINT\n"
                                               "  ELEVATION(temp) FROM (-1) TO (2) PRINT\n"
                                               "  ELEVATION(temp, -k*dx(temp)) FROM (0) TO (1) EPS\n"
                                               "  GRID(x) EPS\n"));
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("--DONE--"), std::string::npos) << outcome.output;
    for (const char* file : {"rod.p01", "rod.p02"}) {
        Lineout l = lineout(file);
        ASSERT_TRUE(l.sound) << file << "\n" << read_file(output(file));
        EXPECT_EQ(l.axis, "X") << file;
        EXPECT_NEAR(l.x.front(), 0, 1e-12) << file;
        EXPECT_NEAR(l.x.back(), 1, 1e-12) << file;
        EXPECT_NEAR(l.curves[0].values.front(), 100, 1e-6) << file;
        EXPECT_NEAR(l.curves[0].values.back(), 20, 1e-6) << file;
    }
    // The page number follows the plot's place in the list: the first two plots ask for no EPS,
    // and the third still writes page 03.
    EXPECT_TRUE(std::filesystem::exists(output("rod_03.eps")));
    EXPECT_TRUE(std::filesystem::exists(output("rod_04.eps")));
}

// The rod of two materials with its two paths named: 'left' from 0 to 0.4 in copper,
// 'right' given from 1 back to 0.4 in steel. Each path is plotted against x along its
// own edge, from its start, with the exact linear temperatures (93.548387 = 2900/31 at
// the interface) and their integrals over the path.
TEST_F(ElevationProgram, OneDimensionalBoundaryPathsRunAlongTheirEdges) {
    const std::string text =
        "TITLE 'rod'\nCOORDINATES cartesian1\nVARIABLES\n  temp\nDEFINITIONS\n  k = 1\n"
        "EQUATIONS\n  div(k*grad(temp)) = 0\nBOUNDARIES\n"
        "  REGION 'copper'\n    k = 380\n    START 'left' (0) POINT VALUE(temp) = 100 LINE TO (0.4)\n"
        "  REGION 'steel'\n    k = 50\n    START 'right' (1) POINT VALUE(temp) = 20 LINE TO (0.4)\n"
        "PLOTS\n  ELEVATION(temp) ON 'left' PRINT INTEGRATE\n  ELEVATION(temp) ON 'right' PRINT INTEGRATE\nEND\n";
    Outcome outcome = run("rod", text);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    // The heat flux is the same on both sides: 380/0.4 * (100 - T) = 50/0.6 * (T - 20). Multiplied
    // by 3 this is 2850 * (100 - T) = 250 * (T - 20), so T = 290000/3100 = 2900/31.
    const double interface = 2900.0 / 31;
    struct Case {
        const char* file;
        double from, to;             // the path's ends in x
        double t_from, t_to;         // the temperatures there
    };
    const Case cases[] = {{"rod.p01", 0, 0.4, 100, interface}, {"rod.p02", 1, 0.4, 20, interface}};
    for (const Case& c : cases) {
        Lineout l = lineout(c.file);
        ASSERT_TRUE(l.sound) << c.file << "\n" << read_file(output(c.file));
        EXPECT_EQ(l.axis, "X") << c.file;
        ASSERT_EQ(l.curves.size(), 1u) << c.file;
        EXPECT_NEAR(l.x.front(), c.from, 1e-12) << c.file;
        EXPECT_NEAR(l.x.back(), c.to, 1e-12) << c.file;
        for (size_t i = 0; i < l.x.size(); ++i) {
            // The share runs from 0 to 1 in the path's own direction, also where x falls: on
            // 'right', x = 0.7 gives -0.3 / -0.6 = 0.5, and the expected temperature is halfway
            // between 20 and 93.55.
            const double share = (l.x[i] - c.from) / (c.to - c.from);
            const double exact = c.t_from + share * (c.t_to - c.t_from);
            EXPECT_NEAR(l.curves[0].values[i], exact, 1e-6) << c.file << " at " << l.x[i];
        }
        ASSERT_TRUE(l.curves[0].has_integral) << c.file;
        // The integral runs over the path's length and stays positive although x decreases on
        // 'right'. A straight line makes the mean of the end values exact: 0.4 * 193.548 / 2 =
        // 38.710 for 'left' and 0.6 * 113.548 / 2 = 34.065 for 'right'.
        EXPECT_NEAR(l.curves[0].integral, std::fabs(c.to - c.from) * (c.t_from + c.t_to) / 2, 1e-6) << c.file;
    }
}

TEST_F(ElevationProgram, TheCompositeRodExampleRunsToItsEnd) {
    // The example's text is read from the examples folder and run under this test's own work
    // folder. Its results are not compared; the status and the end mark are what counts.
    Outcome outcome = run("composite_rod", read_file(std::string(CALYDOR_EXAMPLES) + "/composite_rod.pde"));
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("--DONE--"), std::string::npos) << outcome.output;
}

}  // namespace
