// The 1D mesh generation of the grid stage, run on descriptors in a job: the nodes the
// cell-size features put along the line, the cells between them with their neighbours
// and end sides, the late default of NGRID, and the contact joints and edges that are
// refused until contact boundaries come; and the stop of 3D runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "geometry/meshgen/grid_job_fixture.h"

namespace {
using grid_test::descriptor;
using grid_test::grid_stage;

// What the grid stage left in the run's mesh.
struct Line {
    std::string stopped;
    int cells = 0;
    std::vector<double> x;          // node positions along the cells' chain
    bool chained = true;            // each cell's neighbours are the cells beside it
    std::vector<int> end_kinds;     // kind and boundary id of the two end sides
    std::vector<int> end_ids;
    int ngrid = 0;
};

Line line_of(PDEData& run) {
    Line seen;
    seen.stopped = grid_stage(run);
    seen.ngrid = run.ngrid;
    CompMesh& mesh = *run.comp_mesh;
    seen.cells = mesh.live_cells();
    for (int c = 1; c <= mesh.ncells; ++c) {
        if (c == 1) seen.x.push_back(mesh.pos[mesh.nodix(c, 1)].x);
        seen.x.push_back(mesh.pos[mesh.nodix(c, 2)].x);
        // Local side k lies opposite vertex k: side 2 is at vertex 1, side 1 at vertex 2.
        int before = c > 1 ? c - 1 : 0, after = c < mesh.ncells ? c + 1 : 0;
        if (mesh.nabor(c, 2) != before || mesh.nabor(c, 1) != after) seen.chained = false;
    }
    for (int c : {1, mesh.ncells}) {
        int s = mesh.sidix(c, c == 1 ? 2 : 1);
        seen.end_kinds.push_back(mesh.sidekind[s]);
        seen.end_ids.push_back(mesh.sbdid[s]);
    }
    return seen;
}

class Mesh1D : public grid_test::GridJob {};

TEST_F(Mesh1D, ARodAtNgrid10GetsTenEvenCellsBetweenItsJoints) {
    Line seen;
    ASSERT_TRUE(run_job(descriptor("cartesian1", "  NGRID = 10\n",
                                   "  REGION 1\n    START(0) POINT VALUE(u) = 0 LINE TO (1) POINT VALUE(u) = 1\n"),
                        [&](PDEData& run) { seen = line_of(run); }));
    EXPECT_EQ(seen.stopped, "");
    EXPECT_EQ(seen.cells, 10);
    ASSERT_EQ(seen.x.size(), 11u);
    // The feature table ends 0.001 of a spacing short of the far joint, so the inner
    // nodes sit a little before 0.1 k.
    for (int k = 0; k <= 10; ++k) EXPECT_NEAR(seen.x[k], 0.1 * k, 1e-4) << k;
    EXPECT_EQ(seen.x.front(), 0);
    EXPECT_EQ(seen.x.back(), 1);
    EXPECT_TRUE(seen.chained);
    EXPECT_EQ(seen.end_kinds, (std::vector<int>{NodeKind::Joint, NodeKind::Joint}));
    EXPECT_EQ(seen.end_ids, (std::vector<int>{1, 2}));
}

TEST_F(Mesh1D, WithoutNgridALineTakesOneHundredCells) {
    Line seen;
    ASSERT_TRUE(run_job(descriptor("cartesian1", "", "  REGION 1\n    START(0) LINE TO (2)\n"),
                        [&](PDEData& run) { seen = line_of(run); }));
    EXPECT_EQ(seen.stopped, "");
    EXPECT_EQ(seen.ngrid, 100);
    EXPECT_EQ(seen.cells, 100);
}

// A short region beside a long one: its small cells carry over into the long region,
// growing by GROW2D with the distance, unless FEATURE_INDUCTION 0 turns the smoothing
// off and the long region starts at its own size.
TEST_F(Mesh1D, SmallCellsGrowIntoTheNextRegionOnlyWithSmoothing) {
    struct Case {
        const char* select;
        double first_long_cell_min, first_long_cell_max;
    };
    const Case cases[] = {{"  NGRID = 10\n", 0.02, 0.06}, {"  NGRID = 10\n  FEATURE_INDUCTION = 0\n", 0.09, 0.11}};
    for (const Case& c : cases) {
        Line seen;
        ASSERT_TRUE(run_job(descriptor("cartesian1", c.select,
                                       "  REGION 1\n    START(0) LINE TO (0.05)\n  REGION 2\n    START(0.05) LINE TO (1)\n"),
                            [&](PDEData& run) { seen = line_of(run); }));
        EXPECT_EQ(seen.stopped, "") << c.select;
        std::vector<double> x = seen.x;
        std::sort(x.begin(), x.end());
        auto joint = std::find(x.begin(), x.end(), 0.05);
        ASSERT_NE(joint, x.end()) << c.select;
        ASSERT_NE(joint + 1, x.end()) << c.select;
        double first = *(joint + 1) - *joint;
        EXPECT_GT(first, c.first_long_cell_min) << c.select;
        EXPECT_LT(first, c.first_long_cell_max) << c.select;
    }
}

}  // namespace
