// The TABLE writer on runs meshed by the grid stage and solved by the steady steps, for
// what the program tests cannot reach: the export statements take no plot qualifiers,
// so DROPOUT and NOHEADER are set on the parsed export here; and MERGE, whose second
// write a steady run never makes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/locator.h"
#include "output/plots/plot_list.h"
#include "output/transfer/data_export.h"
#include "output/transfer/table_export.h"
#include "run/pde_data.h"
#include "solve/formulation/fit_fixture.h"
#include "solve/solver/cg_solve.h"
#include "solve/solver/initial_values.h"
#include "solve/solver/steady_fixture.h"
#include "support/file_text.h"

namespace {

using analysis_fixture::raised;

std::string problem(const std::string& boundaries, const std::string& plots, const std::string& select = "") {
    return "TITLE 'steady'\nSELECT\n  DIRECT = ON\n" + select + "VARIABLES\n  u\nDEFINITIONS\n  exact = x^2 + 3*y^2\n"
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
    static void solve_and_write(PDEData& run, const std::function<void(DataExport&)>& adjust, int writes) {
        steady_fixture::prepare(run);
        InitialVal::initial_val(run, 0);
        fit_fixture::BoundEvaluator bound(run);
        CGSolve::do_linear(run, true, bound.e, 1);
        auto& table = dynamic_cast<DataExport&>(run.plots->at(run.export_list[1]));
        adjust(table);
        for (int k = 0; k < writes; ++k) table.do_plot(true, bound.e, bound.e);
    }
    bool write(const std::string& text, const std::function<void(DataExport&)>& adjust, int writes = 1) {
        return run_script(text, fit_fixture::reported([&](PDEData& run) { solve_and_write(run, adjust, writes); }));
    }
    std::string table() const { return test_support::read_file(folder_.path("job_output/job_01.tbl")); }
};

// With DROPOUT the line of each point that no cell holds within the search tolerance is
// wrapped as exterior, with a zero value. Near the rims of the ring, where the curved
// cells decide, that is checked against a search of every cell.
TEST_F(TableWriter, DropoutWrapsTheLinesOfPointsThatNoCellHolds) {
    constexpr int kPoints = 101;
    constexpr double kTolerance = 0.1;   // the search of FORMAT lines
    std::vector<int> held(kPoints * kPoints, -1);   // -1 away from the rims
    int cells = 0;
    ASSERT_TRUE(run_script(problem(kRing, "  TABLE(u) FORMAT \"#x #y #1\" POINTS=101\n"),
                           fit_fixture::reported([&](PDEData& run) {
                               solve_and_write(run, [](DataExport& table) { table.dropout = true; }, 1);
                               CompMesh& mesh = *run.comp_mesh;
                               cells = mesh.live_cells();
                               fit_fixture::BoundEvaluator bound(run);
                               Locator& locator = bound.e.element.locator;
                               for (int j = 0; j < kPoints; ++j)
                                   for (int i = 0; i < kPoints; ++i) {
                                       const DPoint3 p{-1 + 0.02 * i, -1 + 0.02 * j, 0};
                                       const double r = std::hypot(p.x, p.y);
                                       if (std::fabs(r - 0.5) > 0.05 && std::fabs(r - 1) > 0.05) continue;
                                       int& h = held[static_cast<size_t>(j * kPoints + i)];
                                       h = 0;
                                       for (int c = 1; c <= mesh.ncells && h == 0; ++c) {
                                           if (!(mesh.cellflags[c] & CellFlag::LIVE)) continue;
                                           locator.point = p;
                                           if (mesh.cell_min_coordinate(c, locator) > -kTolerance) h = 1;
                                       }
                                   }
                           })))
        << raised();
    ASSERT_GT(cells, 0);
    const std::string text = table();
    std::istringstream in(text.substr(text.find("\n}\n") + 3));
    const std::string open = "{ exterior: ";
    int lines = 0, wrapped = 0, rims = 0;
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
        if (exterior) { EXPECT_EQ(value, 0) << line; }
        const int h = lines < kPoints * kPoints ? held[static_cast<size_t>(lines)] : -1;
        const double r = std::hypot(x, y);
        if (h >= 0) {
            EXPECT_EQ(exterior, h == 0) << line;
            ++rims;
        } else if (r < 0.5 || r > 1) {
            EXPECT_TRUE(exterior) << line;
        } else {
            EXPECT_FALSE(exterior) << line;
            EXPECT_NEAR(value, x * x + 3 * y * y, 1e-3) << line;
        }
    }
    EXPECT_EQ(lines, kPoints * kPoints);
    EXPECT_GT(wrapped, kPoints * kPoints / 3);
    EXPECT_GT(rims, 1000);
}

// Just beyond each side of every cell of a coarse ring, at half the tolerance in
// reference coordinates, the cell still holds the point: the grid must list the cell in
// the point's bucket, for the straight cells and for the curved ones along the rims,
// whose sides bulge far beyond their chords.
TEST_F(TableWriter, TheCellBoxGridFindsAPointJustOutsideEachSideOfEveryCell) {
    int tried = 0, missed = 0;
    // The rims start off the axes, so that no vertex sits at the top of an arc.
    const char* const turned =
        "  REGION 1\n    START(0.955336,0.295520) VALUE(u) = exact ARC(CENTER=0,0) ANGLE=360\n"
        "  EXCLUDE\n    START(0.477668,0.147760) VALUE(u) = exact ARC(CENTER=0,0) ANGLE=360\n";
    ASSERT_TRUE(run_script(problem(turned, "  TABLE(u)\n", "  NGRID = 1\n"), fit_fixture::reported([&](PDEData& run) {
                    CompMesh& mesh = *run.comp_mesh;
                    fit_fixture::BoundEvaluator bound(run);
                    for (double tolerance : {0.01, 0.1}) {
                        const CellBoxGrid grid(mesh, tolerance);
                        Element& cell = mesh.scratch_element();
                        const double beyond = -tolerance / 2, others = (1 - beyond) / 2;
                        for (int c = 1; c <= mesh.ncells; ++c) {
                            if (!(mesh.cellflags[c] & CellFlag::LIVE)) continue;
                            mesh.load_element(cell, c);
                            for (int k = 0; k < 3; ++k) {
                                double coords[4] = {others, others, others, 0};
                                coords[k] = beyond;
                                DPoint3 point;
                                cell.map_point(point, coords);
                                ++tried;
                                if (grid.holding_cell(bound.e.element.locator, point) == 0) ++missed;
                            }
                        }
                    }
                })))
        << raised();
    EXPECT_GT(tried, 100);
    EXPECT_EQ(missed, 0);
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
