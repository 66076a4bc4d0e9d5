// GLSURFACE plots of solved runs as their data lists hold them: one coloured vertex per
// plot-mesh node at the value scaled to the plane, one triangle per live cell, inside
// the box of the plot; the colour class of each value, one past the last at the upper
// bound; and the box alone with MESH.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "drawing/plot_style.h"
#include "geometry/mesh/comp_mesh.h"
#include "output/plots/drawn_plot_fixture.h"
#include "output/plots/plot_base.h"
#include "output/plots/plot_mesh.h"

namespace {

using drawn_plot::DrawnPlotJob;
using drawn_plot::job;
using drawn_plot::kSquare;
using drawn_plot::Record;

struct Vertex {
    float x, y, z;
    int colour;
};

std::vector<int> ops_of(const std::vector<Record>& records) {
    std::vector<int> ops;
    for (const Record& r : records) ops.push_back(r.op);
    return ops;
}

const Record* first_of(const std::vector<Record>& records, int op) {
    for (const Record& r : records)
        if (r.op == op) return &r;
    return nullptr;
}

std::vector<Vertex> vertices_of(const Record& r) {
    std::vector<Vertex> vertices;
    for (size_t i = 0; i + 3 < r.data.size(); i += 4)
        vertices.push_back(Vertex{r.f(i), r.f(i + 1), r.f(i + 2), static_cast<int>(r.data[i + 3])});
    return vertices;
}

double exact(double x, double y) { return x * x + 3 * y * y; }

// The plotted value of each plot-mesh node by its place, as the vertices hold places.
std::map<std::pair<float, float>, double> values_by_place(const Plot& plot) {
    const PlotMesh& mesh = *plot.plot_base->pmesh;
    std::map<std::pair<float, float>, double> values;
    for (int i = 1; i <= mesh.nnodes; ++i)
        values[{static_cast<float>(mesh.pos[i].x), static_cast<float>(mesh.pos[i].y)}] = plot.function_data[1][i];
    return values;
}

int live_cells(const PlotMesh& mesh) {
    int live = 0;
    for (int c = 1; c <= mesh.ncells; ++c) live += (mesh.cellflags[c] & CellFlag::LIVE) != 0;
    return live;
}

class GlSurfaceJob : public DrawnPlotJob {};

// The box is the plot window in x and y and the range over h in z, h scaling the range
// to the unit plane; every node of the plot mesh is one vertex at (x, y, u / h), and the
// triangles of the live cells cover the square once.
TEST_F(GlSurfaceJob, VerticesAndTrianglesCoverThePlotMeshInsideItsBox) {
    solved(job("", kSquare, "  GLSURFACE(u)\n"), [](PDEData& run) {
        const std::vector<Record> found = drawn(run, 1);
        ASSERT_EQ(ops_of(found), (std::vector<int>{DLglBoundBox, DLglColor4, DLglBegin, DLglLineList, DLglEnd,
                                                   DLglBegin, DLglColorIndexedVerts, DLglVertIndexedCells, DLglEnd}));
        const Plot& plot = run.plots->at(1);
        const PlotMesh& mesh = *plot.plot_base->pmesh;
        const double h = plot.range.high - plot.range.low;   // over the unit extent of the square
        const Record& box = found[0];
        const std::vector<float> expected_box = {0, 1, 0, 1, static_cast<float>(plot.range.low / h),
                                                 static_cast<float>(plot.range.high / h)};
        for (size_t k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(box.f(k), expected_box[k]) << k;

        const std::vector<Vertex> vertices = vertices_of(found[6]);
        EXPECT_EQ(static_cast<int>(vertices.size()), mesh.nnodes);
        const auto values = values_by_place(plot);
        std::set<std::pair<float, float>> places;
        for (const Vertex& v : vertices) {
            places.insert({v.x, v.y});
            ASSERT_EQ(values.count({v.x, v.y}), 1u) << v.x << " " << v.y;
            EXPECT_FLOAT_EQ(v.z, static_cast<float>(values.at({v.x, v.y}) / h)) << v.x << " " << v.y;
            EXPECT_NEAR(v.z * h, exact(v.x, v.y), 1e-2) << "the solution, to the mesh's accuracy";
        }
        EXPECT_EQ(places.size(), vertices.size()) << "one vertex per node";

        const Record& cells = found[7];
        ASSERT_EQ(static_cast<int>(cells.data.size()), 3 * live_cells(mesh));
        double area = 0;
        for (size_t i = 0; i < cells.data.size(); i += 3) {
            const Vertex& a = vertices.at(cells.data[i] - 1);
            const Vertex& b = vertices.at(cells.data[i + 1] - 1);
            const Vertex& c = vertices.at(cells.data[i + 2] - 1);
            area += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
        }
        EXPECT_NEAR(area, 1, 1e-6);
    });
}

// A value's class is int(L (u - lower) / (upper - lower) + 1) of the L levels, so the
// classes rise with u and the upper bound itself, the largest value, falls one past the
// last class.
TEST_F(GlSurfaceJob, ColourClassesRiseWithTheValueAndTheUpperBoundIsOnePastTheLast) {
    solved(job("", kSquare, "  GLSURFACE(u)\n"), [](PDEData& run) {
        const std::vector<Record> found = drawn(run, 1);
        const Plot& plot = run.plots->at(1);
        const int levels = plot.levels.length();
        ASSERT_GE(levels, 2);
        const Record* verts = first_of(found, DLglColorIndexedVerts);
        ASSERT_NE(verts, nullptr);
        const auto values = values_by_place(plot);
        const PlotStyle* style = &plot.page_style;
        const double low = plot.range.low, high = plot.range.high;
        std::set<int> classes;
        int top_class = 0;
        double top = -1;
        for (const Vertex& v : vertices_of(*verts)) {
            const double u = values.at({v.x, v.y});
            const int level_class = static_cast<int>(levels * (u - low) / (high - low) + 1);
            classes.insert(level_class);
            EXPECT_EQ(v.colour, PlotStyle::color_index(style, level_class, levels)) << v.x << " " << v.y;
            if (u > top) top = u, top_class = level_class;
        }
        EXPECT_EQ(top, high);
        EXPECT_EQ(top_class, levels + 1);
        EXPECT_EQ(*classes.begin(), 1);
    });
}

// MESH records the box and an empty line list; the titles survive repeated drawings.
TEST_F(GlSurfaceJob, MeshRecordsTheBoxAndAnEmptyLineList) {
    solved(job("", kSquare, "  GLSURFACE(u) MESH\n"), [](PDEData& run) {
        const int titles = run.plots->at(1).titles.length();
        for (int k = 0; k < 2; ++k) {
            const std::vector<Record> found = drawn(run, 1);
            ASSERT_EQ(ops_of(found), (std::vector<int>{DLglBoundBox, DLglColor4, DLglBegin, DLglLineList, DLglEnd,
                                                       DLglColor4, DLglBegin, DLglLineList, DLglEnd}));
            EXPECT_TRUE(found[7].data.empty());
            EXPECT_EQ(run.plots->at(1).titles.length(), titles);
        }
    });
}

}  // namespace
