// GRID ( x , y ) plots of solved runs as their pages hold them: the sides drawn for
// refined and higher-order meshes, a deformed grid's window and labels, the boundaries
// of NOLINES, and PRINTONLY.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geometry/mesh/comp_mesh.h"
#include "output/plots/drawn_plot_fixture.h"
#include "output/plots/plot_base.h"
#include "output/plots/plot_mesh.h"

namespace {

using drawn_plot::DrawnPlotJob;
using drawn_plot::job;
using drawn_plot::kSquare;
using drawn_plot::Record;

// Region 2, of its own material, covers the right half.
const char* const kTwoMaterials =
    "  REGION 1\n    START(0,0) VALUE(u)=x^2+3*y^2 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
    "  REGION 2\n    k = 2\n    START(0.5,0) LINE TO (1,0) TO (1,1) TO (0.5,1) TO CLOSE\n";

struct Segment {
    DPoint2 a, b;
    double length() const { return std::hypot(b.x - a.x, b.y - a.y); }
};

struct Label {
    DPoint2 at;
    std::string text;
};

DPoint2 user(const UserWindow& w, float x, float y) { return DPoint2{w.x0 + x * w.w, w.y0 + y * w.h}; }

// Plot values are taken a little inside their cells: drawn places match the mesh's to this.
constexpr double kPlace = 1e-3;

// The mesh lines: the DLline records inside the clip of the data list.
std::vector<Segment> segments_of(const std::vector<Record>& records, const UserWindow& w) {
    std::vector<Segment> found;
    bool clipped = false;
    for (const Record& r : records) {
        if (r.op == DLclipwin) clipped = true;
        if (r.op == DLunclip) clipped = false;
        if (clipped && r.op == DLline) found.push_back({user(w, r.f(0), r.f(1)), user(w, r.f(2), r.f(3))});
    }
    return found;
}

// The labels inside the clip (the axes' texts stand outside it).
std::vector<Label> labels_of(const std::vector<Record>& records, const UserWindow& w) {
    std::vector<Label> found;
    bool clipped = false;
    for (size_t i = 0; i + 1 < records.size(); ++i) {
        if (records[i].op == DLclipwin) clipped = true;
        if (records[i].op == DLunclip) clipped = false;
        if (clipped && records[i].op == DLmove && records[i + 1].op == DLprint)
            found.push_back({user(w, records[i].f(0), records[i].f(1)), drawn_plot::text_of(records[i + 1])});
    }
    return found;
}

double perimeters(const CompMesh& mesh) {
    double sum = 0;
    for (int c = 1; c <= mesh.ncells; ++c) {
        if (!(mesh.cellflags[c] & CellFlag::LIVE)) continue;
        for (int k = 1; k <= 3; ++k) {
            const DPoint3& p = mesh.pos[mesh.nodix(c, k)];
            const DPoint3& q = mesh.pos[mesh.nodix(c, k % 3 + 1)];
            sum += std::hypot(q.x - p.x, q.y - p.y);
        }
    }
    return sum;
}

int live_cells(const CoreMesh& mesh) {
    int n = 0;
    for (int c = 1; c <= mesh.ncells; ++c) n += (mesh.cellflags[c] & CellFlag::LIVE) ? 1 : 0;
    return n;
}

class GridJob : public DrawnPlotJob {
protected:
    struct Page {
        std::vector<Segment> segments;
        std::vector<Label> labels;
    };
    // The plot drawn, read back through the data list's window.
    static Page drawn_page(PDEData& run) {
        const std::vector<Record> records = drawn(run, 1);
        Drawing& d = *run.plots->at(1).drawing;
        d.select_list(1);
        d.set_window(d.margin_window, true);
        return Page{segments_of(records, d.window), labels_of(records, d.window)};
    }
};

// Linear cells refined for the plot show their own sides only; quadratic cells show
// their outline through the side nodes, two segments a side.
TEST_F(GridJob, TheSidesOfTheComputationalCellsAreDrawn) {
    struct Case {
        const char* select;
        const char* plot;
        int segments_per_cell;   // 0: not counted, the refinement splits sides
    };
    const Case cases[] = {
        {"  ORDER = 1\n", "  GRID(x, y) POINTS = 20\n", 0},
        {"  ORDER = 2\n", "  GRID(x, y)\n", 6},
    };
    for (const Case& c : cases)
        solved(job(c.select, kSquare, c.plot), [&](PDEData& run) {
            const Page page = drawn_page(run);
            const CompMesh& mesh = *run.comp_mesh;
            const PlotMesh& plot = *run.plots->at(1).plot_base->pmesh;
            EXPECT_GT(live_cells(plot), live_cells(mesh)) << c.select;
            double drawn_length = 0;
            for (const Segment& s : page.segments) drawn_length += s.length();
            // Every side is drawn once from each of its cells.
            EXPECT_NEAR(drawn_length, perimeters(mesh), kPlace * perimeters(mesh)) << c.select;
            if (c.segments_per_cell) {
                EXPECT_EQ(static_cast<int>(page.segments.size()), c.segments_per_cell * live_cells(mesh)) << c.select;
            }
        });
}

// The grid is drawn at the coordinate expressions, its labels where the nodes are.
TEST_F(GridJob, ADeformedGridKeepsItsLabelsAtTheUndeformedNodes) {
    solved(job("", kSquare, "  GRID(x + 0.5, y) LABELNODES\n"), [](PDEData& run) {
        const Page page = drawn_page(run);
        const Plot& plot = run.plots->at(1);
        EXPECT_NEAR(plot.window[0], 0.5, kPlace);
        EXPECT_NEAR(plot.window[2], 1.5, kPlace);
        EXPECT_NEAR(plot.plot_base->keepbox.x0, 0.5, kPlace);
        EXPECT_NEAR(plot.plot_base->keepbox.x1, 1.5, kPlace);
        double left = 1e300;
        for (const Segment& s : page.segments) left = std::min({left, s.a.x, s.b.x});
        EXPECT_NEAR(left, 0.5, kPlace);
        const CompMesh& mesh = *run.comp_mesh;
        ASSERT_EQ(static_cast<int>(page.labels.size()), mesh.nnodes);
        for (const Label& label : page.labels) {
            const DPoint3& p = mesh.pos[std::stoi(label.text)];
            EXPECT_NEAR(label.at.x, p.x, kPlace) << label.text;
            EXPECT_NEAR(label.at.y, p.y, kPlace) << label.text;
        }
    });
}

// NOLINES with PAINTMATERIALS: the material interface and the domain boundary alone.
TEST_F(GridJob, NoLinesDrawsOnlyMaterialAndDomainBoundaries) {
    solved(job("", kTwoMaterials, "  GRID(x, y) NOLINES PAINTMATERIALS\n"), [](PDEData& run) {
        const Page page = drawn_page(run);
        ASSERT_FALSE(page.segments.empty());
        double length = 0;
        auto on = [](double v, double at) { return std::fabs(v - at) < kPlace; };
        for (const Segment& s : page.segments) {
            const bool vertical = on(s.a.x, s.b.x) && (on(s.a.x, 0) || on(s.a.x, 0.5) || on(s.a.x, 1));
            const bool horizontal = on(s.a.y, s.b.y) && (on(s.a.y, 0) || on(s.a.y, 1));
            EXPECT_TRUE(vertical || horizontal) << s.a.x << "," << s.a.y << " " << s.b.x << "," << s.b.y;
            length += s.length();
        }
        // The outer square once, and the interface from both sides.
        EXPECT_NEAR(length, 4 + 2, 6 * kPlace);
    });
}

TEST_F(GridJob, PrintOnlyDrawsNothing) {
    solved(job("", kSquare, "  GRID(x, y) PRINTONLY\n"), [](PDEData& run) {
        for (int list = 1; list <= 4; ++list) EXPECT_TRUE(drawn(run, 1, list).empty()) << list;
    });
}

}  // namespace
