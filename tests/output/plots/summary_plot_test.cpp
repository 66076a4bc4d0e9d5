// The SUMMARY page as its drawing holds it: where the title and the report lines stand.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "drawing/drawing_fixture.h"
#include "drawing/fdrawing.h"
#include "language/expressions/tree_fixtures.h"
#include "output/plots/plot.h"
#include "output/plots/plot_base.h"
#include "output/plots/plot_kinds.h"
#include "run/pde_data.h"
#include "solve/formulation/evaluator.h"

namespace {

// Each test builds a SUMMARY plot through the fixture, draws it, and reads the printed texts back
// from the page's data list with their positions. Entry 0 is the title and entry i is report i, so
// the tests can check columns and rows by index.
struct Line {
    float x, y;
    std::string text;
};

// The texts of the data list with the unit point each is written at.
std::vector<Line> data_lines(Plot& plot) {
    std::vector<Line> lines;
    std::vector<drawing_test::Record> records = drawing_test::display_records(*plot.drawing->page->DataList);
    for (size_t i = 0; i + 1 < records.size(); ++i) {
        // Only a print directly after a move counts, since the move's two floats are the text's
        // position.
        if (records[i].op != DLmove || records[i + 1].op != DLprint) continue;
        std::string text;
        // Characters are packed four to a word, lowest byte first; zero bytes are skipped, so
        // padding never reaches the text.
        for (uint32_t word : records[i + 1].data)
            for (int b = 0; b < 4; ++b)
                if (char c = static_cast<char>(word >> (8 * b) & 0xff)) text += c;
        lines.push_back({records[i].f(0), records[i].f(1), text});
    }
    return lines;
}

struct SummaryPage : testing::Test {
    // Declared before base, which takes its address while being constructed.
    PDEData run{nullptr, BString("plate"), BString("/tmp/"), 1, false};
    PlotBase base{&run, 1};
    Evaluator e;

    std::unique_ptr<Plot> summary(int reports, const std::string& label) {
        std::unique_ptr<Plot> p = make_plot(plot_kind::summary, &run);
        p->plot_base = &base;
        p->titles.push(BString("SUMMARY"));
        // Sized before the loop because report_values[i] is indexed from 1, unlike the pushed
        // labels.
        p->report_values.resize(reports, reports);
        for (int i = 1; i <= reports; ++i) {
            p->report_labels.push(BString(label.c_str()));
            p->report_values[i].push(tree_test::real(i));
        }
        p->do_plot(false, e, e);
        return p;
    }
};

int lines_at(const std::vector<Line>& lines, float x) {
    int n = 0;
    // Each comparison adds 0 or 1; the tolerance absorbs float rounding yet is far below the gap
    // between columns.
    for (const Line& line : lines) n += std::fabs(line.x - x) < 1e-5f;
    return n;
}

TEST_F(SummaryPage, AFullPageMovesOnToASecondColumnHalfAPageToTheRight) {
    std::unique_ptr<Plot> p = summary(40, "r");
    std::vector<Line> lines = data_lines(*p);
    ASSERT_EQ(lines.size(), 41u);
    EXPECT_EQ(lines[0].text, "SUMMARY");
    EXPECT_FLOAT_EQ(lines[0].y, 33.0f / 35);
    EXPECT_EQ(lines[1].text, "r=  1.000000");
    EXPECT_FLOAT_EQ(lines[1].y, 31.0f / 35);
    // The title plus 32 reports, at heights 31/35 down to 0 in steps of 1/35; the other 40 - 32 =
    // 8 start the second column.
    EXPECT_EQ(lines_at(lines, 1.0f / 35), 1 + 32);
    EXPECT_EQ(lines_at(lines, 18.0f / 35), 8);
    EXPECT_FLOAT_EQ(lines[32].y, 0);
    EXPECT_FLOAT_EQ(lines[33].y, 31.0f / 35);
}

TEST_F(SummaryPage, ALongLabelGrowsThePageAndKeepsOneColumn) {
    std::unique_ptr<Plot> p = summary(40, std::string(47, 'L'));
    std::vector<Line> lines = data_lines(*p);
    ASSERT_EQ(lines.size(), 41u);
    EXPECT_EQ(lines_at(lines, 1.0f / 45), 41);
    EXPECT_FLOAT_EQ(lines[0].y, 43.0f / 45);
    // Report 1 stands at 41/45, so report 40 is 39 steps lower, at 2/45.
    EXPECT_FLOAT_EQ(lines[40].y, 2.0f / 45);
    // A label of 46 characters still fits two columns of the usual page.
    std::unique_ptr<Plot> shorter = summary(40, std::string(46, 'L'));
    EXPECT_EQ(lines_at(data_lines(*shorter), 18.0f / 35), 8);
}

TEST_F(SummaryPage, APageWithoutAPlotBaseIsRefused) {
    // Made without summary(), which would set plot_base.
    std::unique_ptr<Plot> p = make_plot(plot_kind::summary, &run);
    try {
        p->do_plot(false, e, e);
        ADD_FAILURE() << "drawn without a plot base";
    } catch (const RTException& error) {
        EXPECT_NE(std::string(error.what()).find("No Pbase!"), std::string::npos);
    }
}

}  // namespace
