// SURFACE plots of solved runs as their pages hold them: the painter's order of the
// triangles, the wireframe's front and back faces, the range of a flat field, explicit
// levels on the value axis, and the titles across drawings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "drawing/palette.h"
#include "output/plots/drawn_plot_fixture.h"
#include "output/plots/plot_base.h"
#include "output/plots/plot_mesh.h"

namespace {

using drawn_plot::DrawnPlotJob;
using drawn_plot::job;
using drawn_plot::kSquare;
using drawn_plot::Record;
using drawn_plot::text_of;

SPoint centroid(const Record& r) {
    double x = 0, y = 0;
    const size_t n = r.data.size() / 2;
    for (size_t i = 0; i < n; ++i) x += r.f(2 * i), y += r.f(2 * i + 1);
    return SPoint{static_cast<float>(x / n), static_cast<float>(y / n)};
}

double apart(const SPoint& a, const SPoint& b) { return std::hypot(a.x - b.x, a.y - b.y); }

std::vector<std::string> texts(const std::vector<Record>& records) {
    std::vector<std::string> found;
    for (const Record& r : records)
        if (r.op == DLprint) found.push_back(text_of(r));
    return found;
}

class SurfaceJob : public DrawnPlotJob {};

// Seen from the default azimuth (247.5 degrees) the corner (1, 1) is farthest and
// (0, 0) nearest: the bands of the cell at (1, 1) come first, those at (0, 0) last.
TEST_F(SurfaceJob, TrianglesArePaintedFromTheFarthestToTheNearest) {
    solved(job("", kSquare, "  SURFACE(u)\n"), [](PDEData& run) {
        const std::vector<Record> found = drawn(run, 1);
        std::vector<SPoint> fills;
        for (const Record& r : found)
            if (r.op == DLpolyfill) fills.push_back(centroid(r));
        ASSERT_GT(fills.size(), 100u);
        Drawing& d = *run.plots->at(1).drawing;
        d.select_list(1);
        d.set_window(d.frame, true);   // the labels drawn after the surface set windows of their own
        const SPoint far = d.project(DPoint3{1, 1, 4});
        const SPoint near = d.project(DPoint3{0, 0, 0});
        const double cell = 0.1;   // in unit coordinates, larger than a plot cell's image
        EXPECT_LT(apart(fills.front(), far), cell);
        EXPECT_LT(apart(fills.back(), near), cell);
        EXPECT_GT(apart(fills.front(), near), 3 * cell);
    });
}

// MESH fills every face and outlines its three sides: white in black from the side the
// triangles face, gray90 in gray60 from behind.
TEST_F(SurfaceJob, AWireframeShowsFrontFacesWhiteAndBackFacesGray) {
    const Palette& palette = process_palette();
    auto pair = [](int pen, int brush) { return static_cast<uint32_t>(pen) << 16 | static_cast<uint32_t>(brush); };
    struct Case {
        const char* plot;
        std::set<uint32_t> colours;   // pen and brush of every DLcolor record
    };
    const Case cases[] = {
        {"  SURFACE(u) MESH\n", {pair(palette.white, palette.white), pair(palette.black, palette.white)}},
        {"  SURFACE(2) MESH VIEWANGLE(247.5, -30)\n",
         {pair(palette.gray90, palette.gray90), pair(palette.gray60, palette.gray90)}},
    };
    for (const Case& c : cases)
        solved(job("", kSquare, c.plot), [&](PDEData& run) {
            std::set<uint32_t> colours;
            int lines = 0;
            for (const Record& r : drawn(run, 1)) {
                if (r.op == DLcolorop) colours.insert(r.data[0]);
                lines += r.op == DLline;
            }
            EXPECT_EQ(colours, c.colours) << c.plot;
            const int cells = run.plots->at(1).plot_base->pmesh->ncells;
            EXPECT_EQ(lines, 3 * cells + 9 + 6) << c.plot;   // three sides a face, the box and its ticks
        });
}

// A flat field gets a range of 1e-4 of its magnitude about its value; explicit levels
// set the value axis from their first to their last; CONTOURS = 0 still gives a level.
TEST_F(SurfaceJob, TheValueAxisFollowsTheRangeOrTheExplicitLevels) {
    struct Case {
        const char* plot;
        double z0, z1;
        std::vector<std::string> values;   // end values of the value axis found once on the page
    };
    const Case cases[] = {
        {"  SURFACE(2)\n", 2 - 1e-4, 2 + 1e-4, {}},
        {"  SURFACE(u) LEVELS=0.5, 1, 2\n", 0.5, 2, {" 0.5", " 2"}},
        {"  SURFACE(u) CONTOURS = 0\n", 0, 6, {" 6"}},
    };
    for (const Case& c : cases)
        solved(job("", kSquare, c.plot), [&](PDEData& run) {
            const std::vector<std::string> printed = texts(drawn(run, 1));
            const Plot& plot = run.plots->at(1);
            EXPECT_GE(plot.levels.length(), 2) << c.plot;
            EXPECT_NEAR(plot.box3d.box.z0, c.z0, 1e-9) << c.plot;
            EXPECT_NEAR(plot.box3d.box.z1, c.z1, 1e-9) << c.plot;
            for (const std::string& value : c.values)
                EXPECT_EQ(std::count(printed.begin(), printed.end(), value), 1) << c.plot << value;
        });
}

// The viewpoint caption is the legend's for one drawing only.
TEST_F(SurfaceJob, EveryDrawingShowsOneViewpointCaptionAndKeepsTheTitles) {
    solved(job("", kSquare, "  SURFACE(u) AS 'plate' ON REGION 1\n"), [](PDEData& run) {
        Plot& plot = run.plots->at(1);
        const int titles = plot.titles.length();
        for (int k = 0; k < 3; ++k) {
            const std::vector<std::string> legend = texts(drawn(run, 1, 2));
            int captions = 0;
            for (const std::string& t : legend) captions += t.rfind("viewpoint(", 0) == 0;
            EXPECT_EQ(captions, 1) << k;
            EXPECT_EQ(plot.titles.length(), titles);
        }
    });
}

}  // namespace
