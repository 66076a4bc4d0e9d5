// CONTOUR plots of solved steady runs through the real Calydor8n: the EPS and SVG pages
// rendered by ghostscript and rsvg-convert, the grid print, and the same files from
// runs that differ only in their thread count.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/file_text.h"
#include "support/plate_descriptor.h"
#include "support/program_run.h"
#include "support/shell_tools.h"
#include "support/temp_folder.h"

namespace {

using test_support::checked_output;
using test_support::exact;
using test_support::Outcome;
using test_support::page_text;
using test_support::read_file;
using test_support::tool_present;
using test_support::unit_square;
using test_support::write_file;



// The grid print without FORMAT: the two axis blocks, then one row of values per y.
struct GridPrint {
    std::vector<double> x, y;
    std::vector<std::vector<double>> rows;
    bool aligned = true;   // every row holds one value per x, five to a line
};

std::vector<double> numbers_of(const std::string& line) {
    std::vector<double> values;
    std::istringstream in(line);
    for (double v; in >> v;) values.push_back(v);
    return values;
}

GridPrint read_grid(const std::string& text) {
    GridPrint grid;
    std::istringstream in(text.substr(text.find("}\n") + 2));
    std::string line;
    auto axis = [&](std::vector<double>& values) {
        while (std::getline(in, line) && line.empty()) {
        }
        const int count = std::stoi(line.substr(line.rfind(' ') + 1));
        while (static_cast<int>(values.size()) < count && std::getline(in, line))
            for (double v : numbers_of(line)) values.push_back(v);
    };
    axis(grid.x);
    axis(grid.y);
    while (std::getline(in, line) && line != " DATA ") {
    }
    std::vector<double> row;
    while (std::getline(in, line)) {
        if (line.empty()) {
            if (row.empty()) continue;
            if (row.size() != grid.x.size()) grid.aligned = false;
            grid.rows.push_back(row);
            row.clear();
            continue;
        }
        const std::vector<double> values = numbers_of(line);
        if (values.size() > 5 || line.size() != 15 * values.size()) grid.aligned = false;
        row.insert(row.end(), values.begin(), values.end());
    }
    return grid;
}


// A raw PPM image (P6, 8 bits) as ghostscript writes it: comment lines may follow the
// magic number.
struct Image {
    int width = 0, height = 0;
    std::string pixels;
    uint32_t at(int x, int y) const {
        const size_t k = 3 * (static_cast<size_t>(y) * width + x);
        return static_cast<unsigned char>(pixels[k]) << 16 | static_cast<unsigned char>(pixels[k + 1]) << 8 |
               static_cast<unsigned char>(pixels[k + 2]);
    }
    // A colour of the scale rather than black, white or grey.
    bool coloured(int x, int y) const {
        const uint32_t c = at(x, y);
        const int r = c >> 16, g = (c >> 8) & 255, b = c & 255;
        return std::max({r, g, b}) - std::min({r, g, b}) > 60;
    }
};

Image read_ppm(const std::string& bytes) {
    Image image;
    std::vector<int> header;
    size_t i = 0;
    while (header.size() < 3 && i < bytes.size()) {
        const size_t end = bytes.find('\n', i);
        const std::string line = bytes.substr(i, end - i);
        i = end + 1;
        if (line.empty() || line[0] == '#' || line == "P6") continue;
        std::istringstream in(line);
        for (int v; in >> v;) header.push_back(v);
    }
    if (header.size() < 3) return image;
    image.width = header[0];
    image.height = header[1];
    image.pixels = bytes.substr(i);
    if (image.pixels.size() < 3u * image.width * image.height) image.width = image.height = 0;
    return image;
}

// The box of the coloured pixels between two columns: left, right, top, bottom.
std::array<int, 4> coloured_box(const Image& image, int from, int to) {
    std::array<int, 4> box{to, from, image.height, 0};
    for (int y = 0; y < image.height; ++y)
        for (int x = from; x < to; ++x)
            if (image.coloured(x, y)) {
                box[0] = std::min(box[0], x), box[1] = std::max(box[1], x);
                box[2] = std::min(box[2], y), box[3] = std::max(box[3], y);
            }
    return box;
}

class ContourProgram : public test_support::PlateProgram {};

TEST_F(ContourProgram, APaintedContourRendersAndPrintsItsGrid) {
    Outcome outcome = run(unit_square("", "PLOTS\n  CONTOUR(u) PAINTED PRINT EPS SVG\n"), {"-TM"});
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    ASSERT_TRUE(std::filesystem::exists(output("plate_01.eps")));
    ASSERT_TRUE(std::filesystem::exists(output("plate_01.svg")));
    if (tool_present("gs")) {
        const std::string page = page_text(output("plate_01.eps"));
        EXPECT_EQ(page.find("(failed)"), std::string::npos) << page;
        EXPECT_NE(page.find("plate"), std::string::npos) << page;
        EXPECT_NE(page.find("Integral= "), std::string::npos) << page;
        EXPECT_NE(page.find("max      4.000"), std::string::npos) << page;   // the legend's levels
        EXPECT_NE(page.find("min      0.000"), std::string::npos) << page;
        EXPECT_NE(page.find("2.000"), std::string::npos) << page;
    }
    if (tool_present("rsvg-convert")) {
        const std::string png = work() + "/page.png";
        EXPECT_EQ(checked_output("rsvg-convert -o " + png + " " + output("plate_01.svg") + " 2>&1"), "");
        EXPECT_GT(std::filesystem::file_size(png), 1000u);
    }

    const GridPrint grid = read_grid(read_file(output("plate.p01")));
    ASSERT_EQ(grid.x.size(), 101u);
    ASSERT_EQ(grid.y.size(), 101u);
    EXPECT_TRUE(grid.aligned);
    ASSERT_EQ(grid.rows.size(), grid.y.size());
    double worst = 0;
    for (size_t j = 0; j < grid.rows.size(); ++j)
        for (size_t i = 0; i < grid.rows[j].size(); ++i)
            worst = std::max(worst, std::fabs(grid.rows[j][i] - exact(grid.x[i], grid.y[j])));
    // The print interpolates the plot mesh's nodal values linearly in its straight cells.
    EXPECT_LT(worst, 1e-3);
    const std::string debug = read_file(output("plate_debug.txt"));
    EXPECT_TRUE(std::regex_search(debug, std::regex(R"(Timing: Print_2DPlot ms=\d+\n)"))) << debug;
}

// Label places come from the job's seeded generator and the drawing from the plot mesh,
// which the thread count does not change.
TEST_F(ContourProgram, TheFilesAreTheSameAtOneAndEightThreads) {
    std::vector<std::string> files[2];
    for (int k = 0; k < 2; ++k) {
        const std::string threads = k == 0 ? "  THREADS = 1\n" : "  THREADS = 8\n";
        Outcome outcome = run(unit_square(threads, "PLOTS\n  CONTOUR(u) EPS SVG\n  CONTOUR(u) PAINTED EPS SVG\n"));
        ASSERT_EQ(outcome.status, 0) << outcome.output;
        for (const char* name : {"plate_01.eps", "plate_01.svg", "plate_02.eps", "plate_02.svg"})
            files[k].push_back(std::regex_replace(read_file(output(name)), std::regex(R"(\d\d:\d\d:\d\d \d\d/\d\d/\d\d)"),
                                                  "<run date>"));
    }
    for (size_t i = 0; i < files[0].size(); ++i) {
        EXPECT_FALSE(files[0][i].empty()) << i;
        EXPECT_TRUE(files[0][i] == files[1][i]) << "file " << i << " differs";
    }
}

// The traced lines of explicit levels (TRACE writes them to the print file), in the
// order written; a LOGLIN axis over x from 0 reverts for each drawing anew.
TEST_F(ContourProgram, ExplicitLevelsAndALogAxisThatReachesZero) {
    Outcome outcome = run(unit_square("  STAGES = 2\n", "PLOTS\n  CONTOUR(u) LEVELS=2 TRACE\n"
                                                     "  CONTOUR(u) LEVELS=3, 2, 1 TRACE\n  CONTOUR(u) LOGLIN\n"));
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    auto headers = [&](const std::string& name) {
        std::vector<std::string> lines;
        std::istringstream in(read_file(output(name)));
        for (std::string line; std::getline(in, line);)
            if (line.find("CONTOUR ") != std::string::npos && (lines.empty() || lines.back() != line)) lines.push_back(line);
        return lines;
    };
    EXPECT_EQ(headers("plate_1.p01"), std::vector<std::string>{"        CONTOUR a 2"});
    EXPECT_EQ(headers("plate_1.p02"),
              (std::vector<std::string>{"        CONTOUR a 3", "        CONTOUR b 2", "        CONTOUR c 1"}));
    const std::string log = read_file(output("plate_log.txt"));
    const std::regex reverted("Negative X \\(0\\) reverts to Linear scale");
    EXPECT_EQ(std::distance(std::sregex_iterator(log.begin(), log.end(), reverted), std::sregex_iterator()), 2) << log;
}

TEST_F(ContourProgram, AGridPrintOfTwoFunctionsNeedsAFormat) {
    Outcome outcome = run(unit_square("", "PLOTS\n  CONTOUR(u, u+1) PRINT\n"));
    EXPECT_EQ(outcome.status, 3);
    EXPECT_TRUE(std::regex_search(outcome.output, std::regex(R"(\*\*\*\*\* Line \d+ Col 15: Too Many Table Functions)")))
        << outcome.output;
}

// The integral of the plotted values over the plot mesh, in the page's footer.
TEST_F(ContourProgram, ThePlotIntegralConvergesAsTheMeshIsRefined) {
    if (!tool_present("gs")) GTEST_SKIP() << "ghostscript reads the integral from the page";
    std::vector<double> errors;
    for (const char* ngrid : {"4", "10", "30"}) {
        Outcome outcome = run(unit_square(std::string("  ORDER = 1\n  REGRID = OFF\n  NGRID = ") + ngrid + "\n",
                                          "PLOTS\n  CONTOUR(u) EPS\n"));
        ASSERT_EQ(outcome.status, 0) << outcome.output;
        const std::string page = page_text(output("plate_01.eps"));
        const size_t at = page.find("Integral=");
        ASSERT_NE(at, std::string::npos) << page;
        errors.push_back(std::fabs(std::strtod(page.c_str() + at + 9, nullptr) - 4.0 / 3));
    }
    EXPECT_LT(errors[1], errors[0]);
    EXPECT_LT(errors[2], errors[1]);
    EXPECT_LT(errors[2], 1e-3);
}

// Painted bands in the colours of the legend's boxes: four points of increasing value
// take boxes higher up the legend.
TEST_F(ContourProgram, PaintedColoursFollowTheValues) {
    if (!tool_present("gs")) GTEST_SKIP() << "ghostscript renders the page";
    Outcome outcome = run(unit_square("", "PLOTS\n  CONTOUR(u) PAINTED NOMINMAX EPS\n"));
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    const std::string ppm = work() + "/page.ppm";
    checked_output("gs -q -dNOPAUSE -dBATCH -dEPSCrop -sDEVICE=ppmraw -r50 -sOutputFile=" + ppm + " " +
                   output("plate_01.eps"));
    const Image image = read_ppm(read_file(ppm));
    ASSERT_GT(image.width, 0);
    const int split = image.width * 62 / 100;   // the plot left of it, the legend right of it
    const std::array<int, 4> plot = coloured_box(image, 0, split);
    const std::array<int, 4> legend = coloured_box(image, split, image.width);
    ASSERT_GT(plot[1] - plot[0], 100);
    ASSERT_GT(legend[3] - legend[2], 100);
    const int legend_x = (legend[0] + legend[1]) / 2;
    const double points[4][2] = {{0.2, 0.2}, {0.5, 0.3}, {0.3, 0.6}, {0.8, 0.8}};   // u 0.16, 0.52, 1.17, 2.56
    int previous_row = image.height;
    for (const auto& p : points) {
        const int x = plot[0] + static_cast<int>(p[0] * (plot[1] - plot[0]));
        const int y = plot[3] - static_cast<int>(p[1] * (plot[3] - plot[2]));
        const uint32_t colour = image.at(x, y);
        int row = -1;
        for (int r = legend[2]; r <= legend[3] && row < 0; ++r)
            if (image.at(legend_x, r) == colour) row = r;
        ASSERT_GE(row, 0) << "the colour at (" << p[0] << "," << p[1] << ") is a legend colour";
        EXPECT_LT(row, previous_row) << "a larger value sits higher in the legend";
        previous_row = row;
    }
}

// On a ring the grid's points in the hole and beyond the rim take the nearest cell's
// values: every row keeps one value per column, and the points in the ring hold u.
TEST_F(ContourProgram, TheGridPrintOfARingKeepsItsRowsAligned) {
    const std::string ring =
        "TITLE 'plate'\nSELECT\n  DIRECT\nVARIABLES\n  u\nDEFINITIONS\n  exact = x^2 + 3*y^2\n"
        "EQUATIONS\n  -div(grad(u)) = -8\nBOUNDARIES\n  REGION 1\n    START(1,0) VALUE(u) = exact ARC(CENTER=0,0) ANGLE=360\n"
        "  EXCLUDE\n    START(0.5,0) VALUE(u) = exact ARC(CENTER=0,0) ANGLE=360\n"
        "PLOTS\n  CONTOUR(u) PRINT POINTS=41\nEND\n";
    Outcome outcome = run(ring);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    const GridPrint grid = read_grid(read_file(output("plate.p01")));
    ASSERT_EQ(grid.x.size(), 41u);
    EXPECT_TRUE(grid.aligned);
    ASSERT_EQ(grid.rows.size(), 41u);
    for (size_t j = 0; j < grid.rows.size(); ++j)
        for (size_t i = 0; i < grid.rows[j].size(); ++i) {
            const double r = std::hypot(grid.x[i], grid.y[j]);
            if (r > 0.6 && r < 0.9) {
                EXPECT_NEAR(grid.rows[j][i], exact(grid.x[i], grid.y[j]), 3e-3) << i << "," << j;
            }
        }
}

// MERGECONTOURS paints the cells of mixed bands one by one and logs the classification.
TEST_F(ContourProgram, MergedBandsLogTheirClassification) {
    Outcome outcome = run(unit_square("  MERGECONTOURS\n", "PLOTS\n  CONTOUR(u) PAINTED EPS\n"));
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    const std::string debug = read_file(output("plate_debug.txt"));
    for (const char* title : {"MERGE_PAINT_CONTOURS\n", "CLEVELS", "NODELEVEL", "LEVELCELLS", "UNLISTED CELLS",
                              "BORDER CELLS", "BORDER SIDES"})
        EXPECT_NE(debug.find(title), std::string::npos) << title;
    if (tool_present("gs")) { EXPECT_NE(page_text(output("plate_01.eps")).find("Integral= "), std::string::npos); }
}

// Field lines seeded along a named boundary loop, spaced by the flux across it: each
// traced line starts on the boundary and climbs or descends the plotted function.
TEST_F(ContourProgram, FieldLinesFromABoundaryLoopFollowTheGradient) {
    const std::string text =
        "TITLE 'plate'\nSELECT\n  DIRECT\nVARIABLES\n  u\nDEFINITIONS\n  exact = x^2 + 3*y^2\n"
        "EQUATIONS\n  -div(grad(u)) = -8\nBOUNDARIES\n  REGION 1\n"
        "    START 'rim' (0,0) VALUE(u) = exact LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
        "PLOTS\n  FIELDMAP(u) ON 'rim' TRACE SVG\nEND\n";
    Outcome outcome = run(text);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    std::vector<std::vector<std::array<double, 2>>> lines;
    std::istringstream in(read_file(output("plate.p01")));
    for (std::string line; std::getline(in, line);) {
        if (line.find("FIELDLINE ") != std::string::npos) {
            EXPECT_EQ(line, "        FIELDLINE " + std::to_string(lines.size() + 1));
            lines.emplace_back();
        } else if (!lines.empty()) {
            const std::vector<double> xy = numbers_of(line);
            if (xy.size() == 2) lines.back().push_back({xy[0], xy[1]});
        }
    }
    EXPECT_GE(lines.size(), 32u);   // about CONTOURS lines, at least one per edge
    size_t long_lines = 0;   // a seed where the gradient runs along the boundary goes nowhere
    for (size_t k = 0; k < lines.size(); ++k) {
        const auto& points = lines[k];
        ASSERT_FALSE(points.empty()) << k;
        long_lines += points.size() > 10;
        const double x0 = points[0][0], y0 = points[0][1];
        EXPECT_TRUE(std::min({x0, y0, 1 - x0, 1 - y0}) < 1e-9) << "seed " << k << " on the boundary";
        const double sign = exact(points.back()[0], points.back()[1]) > exact(x0, y0) ? 1 : -1;
        for (size_t i = 1; i < points.size(); ++i)
            EXPECT_GE(sign * (exact(points[i][0], points[i][1]) - exact(points[i - 1][0], points[i - 1][1])), -1e-6)
                << "line " << k << " point " << i;
    }
    EXPECT_GE(long_lines, lines.size() * 3 / 4);
    EXPECT_TRUE(std::filesystem::exists(output("plate_01.svg")));
}

// A cylindrical problem integrates over the body of revolution with VOL_INTEGRATE:
// the unit square about the x axis is a cylinder of volume pi.
TEST_F(ContourProgram, AVolumeIntegralOfACylindricalProblemIsOverTheBodyOfRevolution) {
    if (!tool_present("gs")) GTEST_SKIP() << "ghostscript reads the integral from the page";
    const std::string text =
        "TITLE 'cyl'\nCOORDINATES\n  XCYLINDER('Z','R')\nSELECT\n  DIRECT\nVARIABLES\n  u\nEQUATIONS\n  div(grad(u)) = 0\n"
        "BOUNDARIES\n  REGION 1\n    START(0,0) LINE TO (1,0) VALUE(u) = 1 LINE TO (1,1) NATURAL(u) = 0 LINE TO (0,1)"
        " VALUE(u) = 0 LINE TO CLOSE\nPLOTS\n  CONTOUR(1) VOL_INTEGRATE EPS\nEND\n";
    Outcome outcome = run(text);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    auto integral = [&](const char* name, const char* label) {
        const std::string page = page_text(output(name));
        const size_t at = page.find(label);
        return at == std::string::npos ? -1 : std::strtod(page.c_str() + at + std::strlen(label), nullptr);
    };
    EXPECT_NEAR(integral("plate_01.eps", "Vol_Integral="), M_PI, 1e-5);
}

// On logarithmic axes the bands are painted in axis space: they fill the frame as the
// bands of linear axes do, and the field lines stay within it.
TEST_F(ContourProgram, LogarithmicAxesPaintTheFrame) {
    if (!tool_present("gs")) GTEST_SKIP() << "ghostscript renders the page";
    std::array<int, 4> boxes[2];
    const char* const squares[2] = {"START 'rim' (0,0)", "START 'rim' (1,1)"};
    const char* const plots[2] = {"  CONTOUR(u) PAINTED NOMINMAX EPS\n", "  CONTOUR(u) PAINTED NOMINMAX LOGLOG EPS\n"};
    for (int k = 0; k < 2; ++k) {
        std::string text = unit_square("", std::string("PLOTS\n") + plots[k]);
        text.replace(text.find("START(0,0)"), 10, squares[k]);
        if (k == 1) text.replace(text.find("LINE TO (1,0) TO (1,1) TO (0,1)"), 31, "LINE TO (10,1) TO (10,10) TO (1,10)");
        Outcome outcome = run(text);
        ASSERT_EQ(outcome.status, 0) << outcome.output;
        const std::string ppm = work() + "/page.ppm";
        checked_output("gs -q -dNOPAUSE -dBATCH -dEPSCrop -sDEVICE=ppmraw -r50 -sOutputFile=" + ppm + " " +
                       output("plate_01.eps"));
        const Image image = read_ppm(read_file(ppm));
        ASSERT_GT(image.width, 0);
        boxes[k] = coloured_box(image, 0, image.width * 62 / 100);
    }
    // Left, right and top edges of the frame; the bottom one moves up by the taller
    // tick labels of the logarithmic x axis.
    for (int side = 0; side < 3; ++side) EXPECT_NEAR(boxes[1][side], boxes[0][side], 3) << side;
    EXPECT_LT(boxes[1][3], boxes[0][3]);
    EXPECT_GT(boxes[1][3] - boxes[1][2], (boxes[0][3] - boxes[0][2]) * 9 / 10);
}

}  // namespace
