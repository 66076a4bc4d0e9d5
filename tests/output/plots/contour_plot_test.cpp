// CONTOUR plots of solved runs as their pages and print files hold them: the grid print
// of two vector components with its default FORMAT, and the tags of contour lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "output/plots/drawn_plot_fixture.h"
#include "output/plots/plot_base.h"
#include "output/plots/plot_mesh.h"
#include "support/file_text.h"

namespace {

using drawn_plot::DrawnPlotJob;
using drawn_plot::job;
using drawn_plot::kSquare;
using drawn_plot::Record;
using drawn_plot::text_of;

class ContourJob : public DrawnPlotJob {};

// Without a FORMAT the vector table takes "#x #y   #1 #2" and keeps it: one line per
// grid point with the point and the two components interpolated there.
TEST_F(ContourJob, AVectorTableWithoutAFormatPrintsOneLinePerPoint) {
    solved(job("", kSquare, "  CONTOUR(u) PRINT POINTS=(5, 3) NOHEADER\n"), [](PDEData& run) {
        drawn(run, 1);
        Plot& plot = run.plots->at(1);
        const PlotMesh& mesh = *plot.plot_base->pmesh;
        DPoint2Vector components(mesh.nnodes);
        for (int n = 1; n <= mesh.nnodes; ++n) components[n] = DPoint2{2 * mesh.pos[n].x, -mesh.pos[n].y};
        {
            fit_fixture::BoundEvaluator e(run);
            plot.print_vector_table(plot.window, components, e.e);
        }
        EXPECT_EQ(plot.format, "#x #y   #1 #2");
        EXPECT_TRUE(plot.has_format);
        std::istringstream in(test_support::read_file(plot.output_name.c_str()));
        int lines = 0;
        for (std::string line; std::getline(in, line); ++lines) {
            std::istringstream numbers(line);
            double x = 0, y = 0, a = 0, b = 0;
            ASSERT_TRUE(numbers >> x >> y >> a >> b) << line;
            EXPECT_NEAR(a, 2 * x, 1e-9) << line;
            EXPECT_NEAR(b, -y, 1e-9) << line;
        }
        EXPECT_EQ(lines, 15);
    });
}

// A mode's footer names the mode and its eigenvalue: the complex pair when the
// imaginary part is not negligible beside the real part.
TEST_F(ContourJob, AModeFooterNamesItsEigenvalueRealOrComplex) {
    struct Case {
        double re, im;
        const char* shown;
    };
    const Case cases[] = {
        {12.5, 3, " Mode 2 Lambda=( 12.500, 3.0000)  "},
        {12.5, 0, " Mode 2 Lambda= 12.500  "},
        {12.5, 1e-9, " Mode 2 Lambda= 12.500  "},
        {-4, -1e-6, " Mode 2 Lambda=(-4.0000,-1.0e-6)  "},
    };
    solved(job("", kSquare, "  CONTOUR(u)\n"), [&](PDEData& run) {
        for (const Case& c : cases) {
            run.eigvalr.resize(2);
            run.eigvali.resize(2);
            run.eigvalr[2] = c.re;
            run.eigvali[2] = c.im;
            run.plots->at(1).mode = 2;
            std::string footer;
            for (const Record& r : drawn(run, 1, 4)) footer += text_of(r);
            EXPECT_NE(footer.find(c.shown), std::string::npos) << c.re << " " << c.im << "\n" << footer;
        }
        run.plots->at(1).mode = 0;
        std::string plain;
        for (const Record& r : drawn(run, 1, 4)) plain += text_of(r);
        EXPECT_EQ(plain.find("Lambda"), std::string::npos) << plain;
    });
}

// Level i is tagged with letter i, on at most four long open lines of each level.
TEST_F(ContourJob, ContourLinesCarryTheirLevelsLetters) {
    solved(job("", kSquare, "  CONTOUR(u) LEVELS=0.5, 1, 2 NOMINMAX\n"), [](PDEData& run) {
        const std::vector<Record> found = drawn(run, 1);
        std::vector<std::string> tags;
        for (const Record& r : found)
            if (r.op == DLprint && text_of(r).size() == 1 && std::islower(text_of(r)[0])) tags.push_back(text_of(r));
        ASSERT_FALSE(tags.empty());
        for (const char* letter : {"a", "b", "c"}) {
            const long count = std::count(tags.begin(), tags.end(), letter);
            EXPECT_GE(count, 1) << letter;
            EXPECT_LE(count, 4) << letter;
        }
        for (const std::string& t : tags) EXPECT_TRUE(t == "a" || t == "b" || t == "c") << t;   // the axis numbers aside
    });
}

}  // namespace
