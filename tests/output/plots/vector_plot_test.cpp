// VECTOR plots of solved runs as their pages hold them: the arrows drawn at VECTORGRID
// 11 on the unit square (their count, length, class and form), the arrow grid of a
// single point, and the legend of a domain that holds no arrow position.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "output/plots/drawn_plot_fixture.h"
#include "output/plots/plot_base.h"

namespace {

using drawn_plot::DrawnPlotJob;
using drawn_plot::job;
using drawn_plot::kSquare;
using drawn_plot::Record;
using drawn_plot::text_of;

// One drawn arrow: its shaft in user coordinates, its pen and whether it has a head.
struct Arrow {
    DPoint2 from, to;
    uint32_t colour = 0;
    bool head = false;
    double length() const { return std::hypot(to.x - from.x, to.y - from.y); }
};

// The arrows between the clip and the unclip of the data list: a pen colour, then the
// shaft and, unless a stroke, the two head lines.
std::vector<Arrow> arrows_of(const std::vector<Record>& records, const UserWindow& w) {
    auto user = [&](float x, float y) { return DPoint2{w.x0 + x * w.w, w.y0 + y * w.h}; };
    std::vector<Arrow> found;
    size_t i = 0;
    while (i < records.size() && records[i].op != DLclipwin) ++i;
    for (; i + 1 < records.size() && records[i].op != DLunclip; ++i) {
        if (records[i].op != DLpencolorop || records[i + 1].op != DLline) continue;
        const Record& shaft = records[i + 1];
        Arrow a{user(shaft.f(0), shaft.f(1)), user(shaft.f(2), shaft.f(3)), records[i].data[0], false};
        a.head = i + 3 < records.size() && records[i + 2].op == DLline && records[i + 3].op == DLline;
        found.push_back(a);
    }
    return found;
}

std::vector<std::string> texts(const std::vector<Record>& records) {
    std::vector<std::string> found;
    for (const Record& r : records)
        if (r.op == DLprint) found.push_back(text_of(r));
    return found;
}

bool on_grid(double v, double step) { return std::fabs(v / step - std::round(v / step)) < 1e-6; }

class VectorJob : public DrawnPlotJob {
protected:
    // The plot's arrows, read back through the data list's window.
    static std::vector<Arrow> drawn_arrows(PDEData& run) {
        const std::vector<Record> records = drawn(run, 1);
        Drawing& d = *run.plots->at(1).drawing;
        d.select_list(1);
        d.set_window(d.margin_window, true);
        return arrows_of(records, d.window);
    }
};

TEST_F(VectorJob, ArrowsAtVectorgrid11OnTheUnitSquare) {
    struct Case {
        const char* plot;
        int count;
        double longest, shortest;
        bool one_class;   // every arrow in one magnitude class (checked when set)
        bool heads;
        bool centred;     // strokes centred on the grid, else arrows start on it
    };
    const Case cases[] = {
        {"VECTOR(1, 0)", 121, 0.2, 0.2, true, true, false},
        // One class: its top is the magnitude itself, which rounding puts on either side.
        {"VECTOR(1, 0) CONTOURS = 0", 121, 0.2, 0.2, false, true, false},
        {"VECTOR(1, 0) NORM", 121, 0.1, 0.1, true, true, false},
        {"VECTOR(1, 0) NOTIPS", 121, 0.2, 0.2, true, false, true},
        {"VECTOR(2*x, 6*y)", 120, 0.2, 0.2 * 0.2 / std::sqrt(40.0), false, true, false},
        {"VECTOR(2*x, 6*y) FIXED RANGE(0, 3)", 53, 0.2, 0.2 * 0.2 / 3, false, true, false},
        {"VECTOR(0, 0)", 0, 0, 0, false, true, false},
    };
    for (const Case& c : cases)
        solved(job("  VECTORGRID = 11\n", kSquare, std::string("  ") + c.plot + "\n"), [&](PDEData& run) {
            const std::vector<Arrow> arrows = drawn_arrows(run);
            const Plot& plot = run.plots->at(1);
            ASSERT_EQ(static_cast<int>(arrows.size()), c.count) << c.plot;
            EXPECT_GE(texts(drawn(run, 1, 2)).size(), 3u) << c.plot;   // the legend, arrows or none
            if (c.count == 0) return;
            double longest = 0, shortest = 1e300;
            std::set<uint32_t> colours;
            for (const Arrow& a : arrows) {
                longest = std::max(longest, a.length());
                shortest = std::min(shortest, a.length());
                colours.insert(a.colour);
                EXPECT_EQ(a.head, c.heads) << c.plot;
                const DPoint2 base = c.centred ? DPoint2{(a.from.x + a.to.x) / 2, (a.from.y + a.to.y) / 2} : a.from;
                EXPECT_TRUE(on_grid(base.x, 0.1) && on_grid(base.y, 0.1)) << c.plot << " " << base.x << "," << base.y;
            }
            EXPECT_NEAR(longest, c.longest, 1e-5) << c.plot;
            EXPECT_NEAR(shortest, c.shortest, 1e-5) << c.plot;
            // A constant field's classes span 1% of its magnitude, up from 0.99.
            if (c.one_class) {
                EXPECT_EQ(colours.size(), 1u) << c.plot;
                EXPECT_NEAR(plot.levels[1], 0.99, 1e-12) << c.plot;
            }
        });
}

// ZOOM keeps the spacings of its window's sides; the drawn lengths are corrected for the
// unequal scales, so NORM arrows of every direction look alike on the page.
TEST_F(VectorJob, AZoomKeepsUnequalSpacingsAndCorrectsTheLengths) {
    solved(job("  VECTORGRID = 11\n", kSquare, "  VECTOR(2*x, 6*y) NORM ZOOM(0, 0, 1, 0.5)\n"), [](PDEData& run) {
        const std::vector<Arrow> arrows = drawn_arrows(run);
        const PlotBase& base = *run.plots->at(1).plot_base;
        EXPECT_GT(base.vxspace, 1.5 * base.vyspace);
        ASSERT_GT(arrows.size(), 20u);
        const Drawing& d = *run.plots->at(1).drawing;
        // Page lengths: user units over the frame's extent on each axis.
        double longest = 0, shortest = 1e300;
        for (const Arrow& a : arrows) {
            const double page = std::hypot((a.to.x - a.from.x) / d.frame_size.x, (a.to.y - a.from.y) / d.frame_size.y);
            longest = std::max(longest, page);
            shortest = std::min(shortest, page);
        }
        EXPECT_LT(longest / shortest, 1.0001);
    });
}

// POINTS = 1 spaces the arrows as two positions per axis do: one interval over the
// domain's width, a 3 x 3 grid centred on it.
TEST_F(VectorJob, ASinglePointArrowGridHasTwoPositionsPerAxis) {
    solved(job("", kSquare, "  VECTOR(1, 0) POINTS = 1\n"), [](PDEData& run) {
        const std::vector<Arrow> arrows = drawn_arrows(run);
        const PlotBase& base = *run.plots->at(1).plot_base;
        EXPECT_NEAR(base.vxspace, 1, 1e-12);
        EXPECT_NEAR(base.vyspace, 1, 1e-12);
        ASSERT_EQ(arrows.size(), 1u);
        EXPECT_NEAR(arrows[0].from.x, 0.5, 1e-6);
        EXPECT_NEAR(arrows[0].from.y, 0.5, 1e-6);
    });
}

// A ring thinner than the arrow spacing holds no arrow position: its legend is that of
// a zero field, not one of levels near -1e300.
TEST_F(VectorJob, ADomainWithoutArrowPositionsHasTheLegendOfAZeroField) {
    const char* const ring =
        "  REGION 1\n    START(1,0) VALUE(u)=0 ARC(CENTER=0,0) ANGLE=360\n"
        "  EXCLUDE\n    START(0.98,0) ARC(CENTER=0,0) ANGLE=360\n";
    std::vector<std::string> legends[2];
    solved(job("", ring, "  VECTOR(1, 0) POINTS = 2\n"), [&](PDEData& run) {
        EXPECT_TRUE(drawn_arrows(run).empty());
        EXPECT_EQ(run.plots->at(1).plot_base->vectorpoints.length(), 0);
        legends[0] = texts(drawn(run, 1, 2));
    });
    solved(job("", kSquare, "  VECTOR(0, 0) POINTS = 2\n"), [&](PDEData& run) { legends[1] = texts(drawn(run, 1, 2)); });
    // Each legend is headed by its plot's title, the text of the first component.
    ASSERT_FALSE(legends[0].empty());
    ASSERT_FALSE(legends[1].empty());
    EXPECT_EQ(legends[0].front(), "1");
    EXPECT_EQ(legends[1].front(), "0");
    legends[0].erase(legends[0].begin());
    legends[1].erase(legends[1].begin());
    EXPECT_EQ(legends[0], legends[1]);
    for (const std::string& t : legends[0]) EXPECT_EQ(t.find("e+3"), std::string::npos) << t;
}

}  // namespace
