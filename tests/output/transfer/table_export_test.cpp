// The TABLE writer on runs meshed by the grid stage and solved by the steady steps, for
// what the program tests cannot reach: the export statements take no plot qualifiers,
// so DROPOUT and NOHEADER are set on the parsed export here; and MERGE, whose second
// write a steady run never makes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>

#include "output/plots/plot_list.h"
#include "output/transfer/data_export.h"
#include "run/pde_data.h"
#include "solve/formulation/fit_fixture.h"
#include "solve/solver/cg_solve.h"
#include "solve/solver/initial_values.h"
#include "solve/solver/steady_fixture.h"
#include "support/file_text.h"

namespace {

using analysis_fixture::raised;

std::string problem(const std::string& boundaries, const std::string& plots) {
    return "TITLE 'steady'\nSELECT\n  DIRECT = ON\nVARIABLES\n  u\nDEFINITIONS\n  exact = x^2 + 3*y^2\n"
           "EQUATIONS\n  -div(grad(u)) = -8\nBOUNDARIES\n" + boundaries + "PLOTS\n" + plots + "END\n";
}

const char* const kSquare =
    "  REGION 1\n    START(0,0) VALUE(u) = exact LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n";
const char* const kRing =
    "  REGION 1\n    START(1,0) VALUE(u) = exact ARC(CENTER=0,0) ANGLE=360\n"
    "  EXCLUDE\n    START(0.5,0) VALUE(u) = exact ARC(CENTER=0,0) ANGLE=360\n";

class TableWriter : public steady_fixture::SteadyJob {
protected:
    // Solves the run, lets `adjust` change the first export and writes it `writes` times.
    bool write(const std::string& text, const std::function<void(DataExport&)>& adjust, int writes = 1) {
        return run_script(text, fit_fixture::reported([&](PDEData& run) {
                   steady_fixture::prepare(run);
                   InitialVal::initial_val(run, 0);
                   fit_fixture::BoundEvaluator bound(run);
                   CGSolve::do_linear(run, true, bound.e, 1);
                   auto& table = dynamic_cast<DataExport&>(run.plots->at(run.export_list[1]));
                   adjust(table);
                   for (int k = 0; k < writes; ++k) table.do_plot(true, bound.e, bound.e);
               }));
    }
    std::string table() const { return test_support::read_file(folder_.path("job_output/job_01.tbl")); }
};

// With DROPOUT the line of each point outside the ring is wrapped as exterior, with a
// zero value; the lines of the points inside are not.
TEST_F(TableWriter, DropoutWrapsTheLinesOfPointsOutsideTheMesh) {
    ASSERT_TRUE(write(problem(kRing, "  TABLE(u) FORMAT \"#x #y #1\" POINTS=41\n"),
                      [](DataExport& table) { table.dropout = true; }))
        << raised();
    const std::string text = table();
    std::istringstream in(text.substr(text.find("\n}\n") + 3));
    const std::string open = "{ exterior: ";
    int lines = 0, wrapped = 0;
    for (std::string line; std::getline(in, line); ++lines) {
        const bool exterior = line.compare(0, open.size(), open) == 0;
        if (exterior) {
            ASSERT_EQ(line.substr(line.size() - 2), " }") << line;
            line = line.substr(open.size(), line.size() - open.size() - 2);
            ++wrapped;
        }
        std::istringstream fields(line);
        double x = 0, y = 0, value = 0;
        ASSERT_TRUE(fields >> x >> y >> value) << line;
        const double r = std::hypot(x, y);
        if (r < 0.45 || r > 1.05) {
            EXPECT_TRUE(exterior) << line;
            EXPECT_EQ(value, 0) << line;
        } else if (r > 0.55 && r < 0.95) {
            EXPECT_FALSE(exterior) << line;
            EXPECT_NEAR(value, x * x + 3 * y * y, 1e-3) << line;
        }
    }
    EXPECT_EQ(lines, 41 * 41);
    EXPECT_GT(wrapped, 41 * 41 / 3);
}

TEST_F(TableWriter, NoheaderStartsTheFileWithTheFirstAxis) {
    ASSERT_TRUE(write(problem(kSquare, "  TABLE(u)\n"), [](DataExport& table) { table.no_header = true; })) << raised();
    EXPECT_EQ(table().compare(0, 8, "\n X 101\n"), 0) << table().substr(0, 200);
}

// MERGE appends the second write to the first file, without a second header.
TEST_F(TableWriter, MergeAppendsTheLaterWritesWithoutAHeader) {
    ASSERT_TRUE(write(problem(kSquare, "  TABLE(u) MERGE POINTS=3\n"), [](DataExport&) {}, 2)) << raised();
    const std::string text = table();
    const size_t body = text.find("\n}\n") + 3;
    ASSERT_EQ(text.compare(0, 2, "{\n"), 0) << text;
    const std::string once = text.substr(body, (text.size() - body) / 2);
    EXPECT_EQ(text.substr(body), once + once);
    EXPECT_EQ(text.find("{\n", 1), std::string::npos) << text;
}

}  // namespace
