// The paths of line plots in solved runs: the descriptor goes through the parse, grid
// and analysis stages, the steady steps solve it, and the plot bases of its PLOTS
// section are validated as an ELEVATION validates them before drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "geometry/domain/domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "output/plots/line_path.h"
#include "output/plots/plot.h"
#include "output/plots/plot_base.h"
#include "output/plots/plot_list.h"
#include "run/pde_data.h"
#include "solve/formulation/fit_fixture.h"
#include "solve/solver/cg_solve.h"
#include "solve/solver/initial_values.h"
#include "solve/solver/steady_fixture.h"

namespace {

using analysis_fixture::raised;

// The boundary values also solve the equation inside: x^2+3*y^2 has second derivatives 2 and 6,
// whose sum is the 8 on the right-hand side of job() when k = 1.
const char* const kSquare = "  REGION 1\n    START(0,0) VALUE(u)=x^2+3*y^2 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n";
// Region 2, of its own material, covers the right half of [0,2] x [0,1]; 'right' is
// its loop, whose last edge runs down x = 1 inside the domain.
const char* const kStrip =
    "  REGION 1\n    START(0,0) VALUE(u)=y LINE TO (2,0) TO (2,1) TO (0,1) TO CLOSE\n"
    "  REGION 2\n    k = 2\n    START 'right' (1,0) LINE TO (2,0) TO (2,1) TO (1,1) TO CLOSE\n";
// A unit disc with a hole of radius 0.5 about the same centre, so the x axis meets material only
// for 0.5 <= |x| <= 1.
const char* const kRing =
    "  REGION 1\n    START(1,0) VALUE(u)=0 ARC(CENTER=0,0) ANGLE=360\n"
    "  EXCLUDE\n    START(0.5,0) VALUE(u)=0 ARC(CENTER=0,0) ANGLE=360\n";

// Joins the sections into one descriptor. Each argument has to bring its own indentation and
// closing newline, because nothing is put between the pieces.
std::string job(const std::string& select, const std::string& boundaries, const std::string& plots,
                const std::string& coordinates = "") {
    // k = 1 is the default material; a region that sets its own k, as REGION 2 of kStrip does,
    // overrides it there.
    return "TITLE 'paths'\n" + coordinates + "SELECT\n  DIRECT=ON\n" + select +
           "VARIABLES\n  u\nDEFINITIONS\n  k = 1\nEQUATIONS\n  div(k*grad(u)) = 8\nBOUNDARIES\n" + boundaries +
           "PLOTS\n" + plots + "END\n";
}

// Prepares the run, sets its initial values and only then solves. The equation is linear in u, so
// the linear solve is enough.
void solve(PDEData& run) {
    steady_fixture::prepare(run);
    InitialVal::initial_val(run, 0);
    fit_fixture::BoundEvaluator bound(run);
    CGSolve::do_linear(run, true, bound.e, 1);
}

// Plots count from 1 in the order of the PLOTS section. The reference points into the run and must
// not outlive it.
PlotBase& base_of(PDEData& run, int plot) { return *run.plots->at(plot).plot_base; }

// Whether plot's base validates, with an evaluator of the job thread.
bool validated(PDEData& run, int plot) {
    // Validation also fills the base: the tests read its line path, axis tag and frame only after
    // this call.
    PlotBase& base = base_of(run, plot);
    fit_fixture::BoundEvaluator bound(run);
    return plotbase::validate_1d_plotmesh(base, *run.comp_mesh, bound.e);
}

int count_marks(const LinePath& path, uint8_t mark) {
    int n = 0;
    for (int v = 1; v <= path.node_count(); ++v) n += path.runmark[v] == mark;
    return n;
}

class LinePathJob : public steady_fixture::SteadyJob {
protected:
    // The checks in look run inside the job's callback, while the run exists. A failing ASSERT
    // there leaves only the lambda, not the test that called solved().
    void solved(const std::string& text, const std::function<void(PDEData&)>& look) {
        ASSERT_TRUE(run_script(text, fit_fixture::reported([&](PDEData& run) {
            solve(run);
            look(run);
        }))) << raised();
    }
};

TEST_F(LinePathJob, AHoleSplitsAStraightPathIntoTwoRuns) {
    solved(job("", kRing, "  ELEVATION(u) FROM (-1,0) TO (1,0)\n"), [](PDEData& run) {
        ASSERT_TRUE(validated(run, 1));
        const LinePath& path = *base_of(run, 1).line_path;
        EXPECT_EQ(count_marks(path, run_mark::kFirst), 2);
        EXPECT_EQ(count_marks(path, run_mark::kLast), 2);
        // The first run ends before the second starts, across the hole.
        int first_end = 0, second_start = 0;
        // Node 1 opens the first run, so it is passed over when looking for the second start; for
        // the ends, the first mark found is kept.
        for (int v = 1; v <= path.node_count(); ++v) {
            if (path.runmark[v] == run_mark::kLast && first_end == 0) first_end = v;
            if (path.runmark[v] == run_mark::kFirst && v > 1) second_start = v;
        }
        ASSERT_GT(second_start, first_end);
        EXPECT_NEAR(path.refpos[first_end].x, -0.5, 1e-3);
        EXPECT_NEAR(path.refpos[second_start].x, 0.5, 1e-3);
    });
}

TEST_F(LinePathJob, TheCellAcrossARegionBorderIsSplitAndBothHalvesKeepItsCell) {
    solved(job("", kStrip, "  ELEVATION(k) FROM (0,0.5) TO (2,0.5)\n"), [](PDEData& run) {
        ASSERT_TRUE(validated(run, 1));
        const PlotBase& base = base_of(run, 1);
        const LinePath& path = *base.line_path;
        // Nodes and cells count from 1, which leaves 0 free to mean not found.
        int crossing = 0;
        for (int v = 1; v <= path.node_count(); ++v)
            if (std::fabs(path.refpos[v].x - 1) < 1e-5) crossing = v;
        ASSERT_NE(crossing, 0);
        bool listed = false;
        for (int i = 1; i <= base.pathnodes.length(); ++i) listed = listed || base.pathnodes[i] == crossing;
        EXPECT_TRUE(listed);
        int before = 0, after = 0;
        // The border node ends one path cell and begins another; these are the two halves.
        for (int c = 1; c <= path.cell_count(); ++c) {
            if (path.second[c] == crossing) before = c;
            if (path.first[c] == crossing) after = c;
        }
        ASSERT_TRUE(before != 0 && after != 0);
        // Both halves refer to the same mesh cell, and the chain of path cells runs on across the
        // border without a gap.
        EXPECT_EQ(path.refcell[before], path.refcell[after]);
        EXPECT_EQ(path.next[before], after);
    });
}

TEST_F(LinePathJob, TheAxisTagFollowsTheDirectionOfTheStraightPath) {
    solved(job("", kSquare, "  ELEVATION(u) FROM (0,0) TO (1,1)\n  ELEVATION(u) FROM (0.5,0) TO (0.6,1)\n"),
           [](PDEData& run) {
               // The diagonal favours neither axis, so its tag is 0 and the label is plain
               // distance.
               ASSERT_TRUE(validated(run, 1));
               EXPECT_EQ(base_of(run, 1).axistag, 0);
               EXPECT_STREQ(base_of(run, 1).axlabel.c_str(), "Distance");
               ASSERT_TRUE(validated(run, 2));
               // The direction is (0.1, 1): y changes ten times as much as x, which gives tag 2
               // although the line is not exactly vertical.
               EXPECT_EQ(base_of(run, 2).axistag, 2);
           });
}

TEST_F(LinePathJob, OnTheAxisOfACylinderTheRadiusIsTheTolerance) {
    solved(job("", kSquare, "  ELEVATION(u) FROM (0,0) TO (1,0)\n", "COORDINATES XCYLINDER('X','Y')\n"), [](PDEData& run) {
        ASSERT_TRUE(validated(run, 1));
        const LinePath& path = *base_of(run, 1).line_path;
        const double fuzz = run.comp_mesh->domain->bounds.fuzz;
        // With a zero tolerance the comparison below would also hold for nodes left on the axis at
        // y = 0.
        ASSERT_GT(fuzz, 0);
        for (int v = 1; v <= path.node_count(); ++v) EXPECT_EQ(path.refpos[v].y, fuzz) << v;
    });
}

TEST_F(LinePathJob, OneSampleIntervalBuildsNoPath) {
    solved(job("  ORDER=1\n  ELEVATIONGRID=1\n", kSquare, "  ELEVATION(u) FROM (0,0.5) TO (1,0.5)\n"),
           [](PDEData& run) {
               EXPECT_FALSE(validated(run, 1));
               // Even after a refused validation the line path object exists and can be asked for
               // its node count, which is 0.
               EXPECT_EQ(base_of(run, 1).line_path->node_count(), 0);
           });
}

TEST_F(LinePathJob, ABoundaryPathTakesTheCellsLeftOfTravelOrOfTheSelectedRegion) {
    solved(job("", kStrip, "  ELEVATION(k) ON 'right'\n  ELEVATION(k) ON 'right' ON REGION 1\n"), [](PDEData& run) {
        const CompMesh& mesh = *run.comp_mesh;
        ASSERT_TRUE(validated(run, 1));
        const PlotBase& loop = base_of(run, 1);
        EXPECT_TRUE(loop.rightnormal);
        // The frame reaches from the path's first node, not its second.
        EXPECT_EQ(loop.fitbox.x0, 0);
        // The loop's four edges are each 1 long, so the distance along the path ends at 4.
        EXPECT_NEAR(loop.fitbox.x1, 4, 1e-12);
        // 'right' runs counterclockwise, from (1,0) through (2,0) and (2,1) to (1,1), so the cells
        // left of travel are those of region 2.
        for (int c = 1; c <= loop.line_path->cell_count(); ++c) EXPECT_EQ(mesh.cellreg[loop.line_path->refcell[c]], 2);
        ASSERT_TRUE(validated(run, 2));
        const PlotBase& border = base_of(run, 2);
        EXPECT_FALSE(border.rightnormal);
        // Of the loop's four edges only x = 1 borders region 1; the other three lie on the outer
        // boundary and drop out.
        EXPECT_EQ(border.pathedges.length(), 1);
        for (int c = 1; c <= border.line_path->cell_count(); ++c)
            EXPECT_EQ(mesh.cellreg[border.line_path->refcell[c]], 1);
    });
}

}  // namespace
