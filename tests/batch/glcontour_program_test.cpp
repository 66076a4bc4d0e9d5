// GLCONTOUR and GLGRID plots of a solved 3D run through the real Calydor8n: the run
// records the boundary surface into the plot file, and the independent decoders read the
// OpenGL records back: the mesh box, each face split into four triangles through shared
// side midpoints, each leg outlined once, and vertex colours that follow the value's
// level class over the half-percent widened range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/gl_records.h"
#include "support/program_run.h"
#include "support/shell_tools.h"
#include "support/temp_folder.h"

namespace {

using test_support::checked_output;
using test_support::GlRecords;
using test_support::lines_of;
using test_support::Outcome;
using Vertex = test_support::GlVertex;

// The unit cube over the square 'box' with u = 0 at the bottom and 1 at the top, so
// u = z; more regions and definitions through the arguments. Line 21 is the first plot.
std::string cube(const std::string& definitions, const std::string& regions, const std::string& plots) {
    return "TITLE 'box'\nCOORDINATES cartesian3\nSELECT\n  REGRID = OFF\nVARIABLES\n  u\nDEFINITIONS\n  k = 1\n" +
           definitions + "EQUATIONS\n  div(grad(u)) = 0\nEXTRUSION\n  SURFACE 'bottom' z = 0\n  LAYER 'all'\n"
           "  SURFACE 'top' z = 1\nBOUNDARIES\n  SURFACE 'bottom' VALUE(u) = 0\n  SURFACE 'top' VALUE(u) = 1\n" +
           regions + "PLOTS\n" + plots + "END\n";
}

const char* const kOneBox = "  REGION 'box'\n    START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n";

class GlContourProgram : public ::testing::Test {
protected:
    Outcome run(const std::string& text) {
        return test_support::run_descriptor(folder_.path("run"), "box.pde", text, {});
    }
    std::string plot_file() const {
        return test_support::descriptor_folder(folder_.path("run")) + "/box_output/box.pg8";
    }
    // Per plot number: its record's list base and the texts of its label list.
    struct Record {
        int base = 0;
        std::vector<std::string> legend;
    };
    std::map<int, Record> records() {
        const std::string walked =
            checked_output(test_support::system_python() + " " PLOT_FILE_DECODER " " + plot_file() + " 2>&1");
        std::map<int, Record> found;
        int current = 0;
        for (const std::string& line : lines_of(walked)) {
            int base = 0, plot = 0, list = 0;
            if (std::sscanf(line.c_str(), "record %d plot %d", &base, &plot) == 2) {
                current = plot;
                found[plot].base = base;
            } else if (std::sscanf(line.c_str(), "list %d texts", &list) == 1 && list == 4 * found[current].base + 1) {
                std::string texts = line.substr(line.find("texts") + 6);
                for (size_t at = 0; at <= texts.size();) {
                    const size_t bar = texts.find(" | ", at);
                    found[current].legend.push_back(texts.substr(at, bar == std::string::npos ? bar : bar - at));
                    if (bar == std::string::npos) break;
                    at = bar + 3;
                }
            }
        }
        return found;
    }
    GlRecords data_list(int base) {
        return test_support::read_gl_records(checked_output(test_support::system_python() + " " SAVED_LIST_DECODER " --find " +
                                           std::to_string(4 * base) + " --lists 1 " + plot_file() + " 2>&1"));
    }
    // The surface records of a closed surface of F faces: four triangles a face, a
    // vertex per corner and side midpoint, each side outlined once by two lines.
    static void expect_split_surface(const GlRecords& r, bool with_lines) {
        ASSERT_EQ(r.cells.size() % 4, 0u);
        const size_t faces = r.cells.size() / 4;
        ASSERT_GT(faces, 10u);
        EXPECT_EQ(r.vertices.size(), 2 * faces + 2);
        EXPECT_TRUE(r.has_line_record);
        EXPECT_EQ(r.lines.size(), with_lines ? 3 * faces : 0u);
        std::set<std::pair<int, int>> drawn;
        for (const auto& line : r.lines) {
            ASSERT_EQ(line.size(), 2u);
            EXPECT_TRUE(drawn.insert({std::min(line[0], line[1]), std::max(line[0], line[1])}).second)
                << "a line drawn twice";
        }
        for (const auto& cell : r.cells)
            for (int n : cell) {
                ASSERT_GE(n, 1);
                ASSERT_LE(n, static_cast<int>(r.vertices.size()));
            }
    }

    test_support::TempFolder folder_;
};

constexpr int kWhite = 2;

// The legend's level values: the text after each "<letter> :" row name.
std::vector<double> legend_levels(const std::vector<std::string>& texts) {
    std::vector<double> levels;
    for (size_t i = 0; i + 1 < texts.size(); ++i)
        if (texts[i].rfind(" :") == 1 && texts[i].size() <= 4) levels.push_back(std::atof(texts[i + 1].c_str()));
    return levels;
}

TEST_F(GlContourProgram, TheCubesSurfaceIsRecordedSplitAndColouredByLevelClass) {
    Outcome outcome = run(cube("", kOneBox, "  GLCONTOUR(u)\n  GLGRID(x, y, z)\n  GRID(x, y, z)\n"));
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("--DONE-- "), std::string::npos) << outcome.output;
    const std::map<int, Record> found = records();
    ASSERT_EQ(found.size(), 3u);

    for (int plot : {1, 2}) {
        SCOPED_TRACE(plot);
        const GlRecords r = data_list(found.at(plot).base);
        ASSERT_EQ(r.box.size(), 6u);
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(r.box[k], k % 2, 1e-12) << k;
        expect_split_surface(r, true);
    }

    // u = z. With L levels over the widened range [-0.005, 1.005] the class of a vertex
    // is int(L (z + 0.005) / 1.01 + 1): 1 at the bottom, L at the top; each class shows
    // as one colour of its own.
    const std::vector<double> levels = legend_levels(found.at(1).legend);
    ASSERT_GT(levels.size(), 5u);
    const int level_count = static_cast<int>(levels.size());
    const auto [low, high] = std::minmax_element(levels.begin(), levels.end());
    EXPECT_LT(*low, 0) << "the levels enclose the widened range";
    EXPECT_GT(*high, 1);
    const GlRecords contour = data_list(found.at(1).base);
    std::map<int, int> colour_of_class, class_of_colour;
    for (const Vertex& v : contour.vertices) {
        const double place = level_count * (v.z + 0.005) / 1.01;
        EXPECT_NE(v.colour, kWhite) << v.z;
        // On a class border (z = 0.5 with 36 levels) u and z may round either way.
        if (std::fabs(place - std::round(place)) < 1e-6) continue;
        const int level_class = static_cast<int>(place + 1);
        if (v.z == 0) {
            EXPECT_EQ(level_class, 1);
        } else if (v.z == 1) {
            EXPECT_EQ(level_class, level_count);
        }
        EXPECT_EQ(colour_of_class.emplace(level_class, v.colour).first->second, v.colour) << v.z;
        EXPECT_EQ(class_of_colour.emplace(v.colour, level_class).first->second, level_class) << v.z;
    }
    EXPECT_GT(colour_of_class.size(), 5u);

    // GLGRID's legend carries the view caption once, after the titles.
    const std::vector<std::string>& grid_legend = found.at(2).legend;
    ASSERT_FALSE(grid_legend.empty());
    EXPECT_EQ(grid_legend.back().rfind("viewpoint(", 0), 0u) << grid_legend.back();

    // GLGRID colours by region: one region, one colour.
    std::set<int> grid_colours;
    for (const Vertex& v : data_list(found.at(2).base).vertices) grid_colours.insert(v.colour);
    EXPECT_EQ(grid_colours.size(), 1u);
}

TEST_F(GlContourProgram, NolinesAndConstantsKeepTheirRecordsAndTheFirstClass) {
    Outcome outcome = run(cube("", kOneBox, "  GLCONTOUR(u) NOLINES\n  GLCONTOUR(2)\n  GLCONTOUR(0)\n"));
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    const std::map<int, Record> found = records();
    ASSERT_EQ(found.size(), 3u);
    expect_split_surface(data_list(found.at(1).base), false);
    // A constant: every vertex in the first class, also for 0, whose range has no span.
    for (int plot : {2, 3}) {
        SCOPED_TRACE(plot);
        const GlRecords r = data_list(found.at(plot).base);
        expect_split_surface(r, true);
        std::set<int> colours;
        for (const Vertex& v : r.vertices) colours.insert(v.colour);
        ASSERT_EQ(colours.size(), 1u);
        EXPECT_NE(*colours.begin(), kWhite);
    }
}

TEST_F(GlContourProgram, TwoRegionsKeepTheirOwnVerticesSoTheValueJumpsBetweenThem) {
    const char* regions =
        "  REGION 'left'\n    START(0,0) LINE TO (0.5,0) TO (0.5,1) TO (0,1) TO CLOSE\n"
        "  REGION 'right'\n    k = 2\n    START(0.5,0) LINE TO (1,0) TO (1,1) TO (0.5,1) TO CLOSE\n";
    Outcome outcome = run(cube("", regions, "  GLCONTOUR(k)\n"));
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    const GlRecords r = data_list(records().at(1).base);
    ASSERT_FALSE(r.cells.empty());
    std::map<int, std::set<int>> vertices_of_colour;
    for (const auto& cell : r.cells) {
        const int colour = r.vertices[cell[0] - 1].colour;
        for (int n : cell) {
            EXPECT_EQ(r.vertices[n - 1].colour, colour) << "a triangle across the jump";
            vertices_of_colour[colour].insert(n);
        }
    }
    ASSERT_EQ(vertices_of_colour.size(), 2u);
    const std::set<int>& left = vertices_of_colour.begin()->second;
    for (int n : vertices_of_colour.rbegin()->second) EXPECT_EQ(left.count(n), 0u) << n;
    // The places on the shared plane x = 1/2 carry a vertex of each colour.
    std::map<std::pair<double, double>, std::set<int>> colours_at;
    for (const Vertex& v : r.vertices)
        if (std::fabs(v.x - 0.5) < 1e-6) colours_at[{v.y, v.z}].insert(v.colour);
    ASSERT_FALSE(colours_at.empty());
    for (const auto& [place, colours] : colours_at) EXPECT_EQ(colours.size(), 2u);
}

TEST_F(GlContourProgram, ADistortedGridNeedsAllThreeExpressions) {
    // X and Y without Z: refused at the X expression (its root, the sum).
    Outcome refused = run(cube("", kOneBox, "  GLCONTOUR(u) ON GRID(x + u, y)\n"));
    EXPECT_NE(refused.output.find("Line 21 Col 26: Must provide X, Y, and Z expressions for distorted grid!"),
              std::string::npos)
        << refused.output;
    EXPECT_NE(refused.status, 0);

    // All three: the surface is displaced, the top lifted to z = 2.
    Outcome shown = run(cube("", kOneBox, "  GLCONTOUR(u) ON GRID(x, y, z + u)\n"));
    ASSERT_EQ(shown.status, 0) << shown.output;
    const GlRecords r = data_list(records().at(1).base);
    ASSERT_EQ(r.box.size(), 6u);
    EXPECT_NEAR(r.box[4], 0, 1e-6);
    EXPECT_NEAR(r.box[5], 2, 1e-5);
    expect_split_surface(r, true);
}

// The surface kinds need the faces of a tetrahedral mesh: a plane problem is refused at
// the statement before it is solved.
TEST_F(GlContourProgram, APlaneProblemIsRefusedAtTheStatement) {
    struct Case {
        const char* plot;
        const char* printed;
    };
    const Case cases[] = {
        {"  GLCONTOUR(u)\n", "***** Line 9 Col 3: GLCONTOUR needs a three-dimensional problem"},
        {"  GLGRID(x, y, u)\n", "***** Line 9 Col 3: GLGRID needs a three-dimensional problem"},
    };
    for (const Case& c : cases) {
        const std::string text =
            "TITLE 'box'\nVARIABLES u\nEQUATIONS\n  div(grad(u)) = 0\nBOUNDARIES\n  REGION 1\n"
            "    START(0,0) VALUE(u) = x LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nPLOTS\n" +
            std::string(c.plot) + "END\n";
        Outcome outcome = run(text);
        EXPECT_NE(outcome.output.find(c.printed), std::string::npos) << outcome.output;
        EXPECT_EQ(outcome.output.find("--DONE--"), std::string::npos) << outcome.output;
        EXPECT_EQ(outcome.status, 3) << c.plot;
    }
}

// The hole is void in the lower layer: no cell of its lower part is selected.
TEST_F(GlContourProgram, ASelectionThatMatchesNothingRecordsNoBox) {
    const std::string text =
        "TITLE 'box'\nCOORDINATES cartesian3\nSELECT\n  REGRID = OFF\nVARIABLES\n  u\nEQUATIONS\n  div(grad(u)) = 0\n"
        "EXTRUSION\n  SURFACE 'bottom' z = 0\n  LAYER 'low'\n  SURFACE 'middle' z = 0.5\n  LAYER 'high'\n"
        "  SURFACE 'top' z = 1\nBOUNDARIES\n  SURFACE 'bottom' VALUE(u) = 0\n  SURFACE 'top' VALUE(u) = 1\n"
        "  REGION 'box'\n    START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
        "  REGION 'hole'\n    LAYER 'low' VOID\n    START (0.4,0.4) LINE TO (0.6,0.4) TO (0.6,0.6) TO (0.4,0.6) TO CLOSE\n"
        "PLOTS\n  GLCONTOUR(u) ON REGION 'hole' ON LAYER 'low'\nEND\n";
    Outcome outcome = run(text);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    const GlRecords r = data_list(records().at(1).base);
    EXPECT_TRUE(r.box.empty());
    EXPECT_TRUE(r.vertices.empty());
    EXPECT_TRUE(r.has_line_record);
}

}  // namespace
