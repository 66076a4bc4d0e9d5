// GLSURFACE plots of a solved steady run through the real Calydor8n: the run draws them
// into the plot file like every plot, and the independent decoders read the OpenGL
// records of their data lists back: the box, a vertex per node at the scaled value in
// colours that rise with it, and the triangles that cover the square.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/gl_records.h"
#include "support/plate_descriptor.h"
#include "support/program_run.h"
#include "support/shell_tools.h"

namespace {

using test_support::checked_output;
using test_support::GlRecords;
using test_support::lines_of;
using test_support::Outcome;
using Vertex = test_support::GlVertex;

double exact(double x, double y) { return x * x + 3 * y * y; }

class GlSurfaceProgram : public test_support::PlateProgram {
protected:
    // The list base of each plot's last record in the plot file, by plot number.
    std::map<int, int> record_bases() {
        const std::string walked =
            checked_output(test_support::system_python() + " " PLOT_FILE_DECODER " " + output("plate.pg8") + " 2>&1");
        std::map<int, int> bases;
        for (const std::string& line : lines_of(walked)) {
            int base = 0, plot = 0;
            if (std::sscanf(line.c_str(), "record %d plot %d", &base, &plot) == 2) bases[plot] = base;
        }
        return bases;
    }
    GlRecords data_list(int base) {
        return test_support::read_gl_records(checked_output(test_support::system_python() + " " SAVED_LIST_DECODER " --find " +
                                           std::to_string(4 * base) + " --lists 1 " + output("plate.pg8") + " 2>&1"));
    }
};

TEST_F(GlSurfaceProgram, TheRunRecordsTheSurfaceAndTheMeshBoxIntoThePlotFile) {
    Outcome outcome = run(test_support::unit_square("", "PLOTS\n  GLSURFACE(u)\n  GLSURFACE(u) MESH\n"));
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("--DONE-- "), std::string::npos) << outcome.output;
    EXPECT_EQ(outcome.output.find("not available"), std::string::npos) << outcome.output;
    const std::map<int, int> bases = record_bases();
    ASSERT_EQ(bases.size(), 2u);

    const GlRecords surface = data_list(bases.at(1));
    ASSERT_EQ(surface.box.size(), 6u) << surface.decoded_lines;
    // The plane is the unit square; the value axis is scaled to its extent, 1.
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(surface.box[k], k % 2, 1e-6) << k;
    EXPECT_NEAR(surface.box[5] - surface.box[4], 1, 1e-6);
    ASSERT_GT(surface.vertices.size(), 50u);
    const Vertex& top = *std::max_element(surface.vertices.begin(), surface.vertices.end(),
                                          [](const Vertex& a, const Vertex& b) { return a.z < b.z; });
    // u = h z at every vertex, to the plot mesh's places: its nodes may sit a few 1e-5
    // inside the cells they are cut from, where u changes by at most 8 per unit.
    const double h = exact(top.x, top.y) / top.z;
    std::set<std::pair<double, double>> places;
    for (const Vertex& v : surface.vertices) {
        places.insert({v.x, v.y});
        EXPECT_NEAR(h * v.z, exact(v.x, v.y), 1e-3) << v.x << " " << v.y;
        EXPECT_GE(v.z, surface.box[4] - 1e-6);
        EXPECT_LE(v.z, surface.box[5] + 1e-6);
    }
    EXPECT_EQ(places.size(), surface.vertices.size()) << "one vertex per node";

    // Below the upper bound the classes rise with the value: the colours walk the
    // palette's scale in one direction (from its far end).
    std::vector<Vertex> by_value;
    for (const Vertex& v : surface.vertices)
        if (v.z < top.z - 1e-6) by_value.push_back(v);
    std::sort(by_value.begin(), by_value.end(), [](const Vertex& a, const Vertex& b) { return a.z < b.z; });
    ASSERT_GT(by_value.size(), 2u);
    const int direction = by_value.back().colour > by_value.front().colour ? 1 : -1;
    std::set<int> colours;
    for (size_t i = 1; i < by_value.size(); ++i) {
        EXPECT_GE(direction * (by_value[i].colour - by_value[i - 1].colour), 0) << by_value[i].z;
        colours.insert(by_value[i].colour);
    }
    EXPECT_GT(colours.size(), 5u);

    // Every vertex is a corner of some triangle, and the triangles cover the square once.
    std::set<int> used;
    double area = 0;
    for (const auto& cell : surface.cells) {
        for (int n : cell) {
            ASSERT_GE(n, 1);
            ASSERT_LE(n, static_cast<int>(surface.vertices.size()));
            used.insert(n);
        }
        const Vertex &a = surface.vertices[cell[0] - 1], &b = surface.vertices[cell[1] - 1],
                     &c = surface.vertices[cell[2] - 1];
        area += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
    }
    EXPECT_EQ(used.size(), surface.vertices.size());
    EXPECT_NEAR(area, 1, 1e-5);

    const GlRecords mesh = data_list(bases.at(2));
    EXPECT_EQ(mesh.box, surface.box);
    EXPECT_TRUE(mesh.vertices.empty());
    EXPECT_EQ(mesh.line_list_words, 0) << "the box's outline, then an empty line list";
}

}  // namespace
