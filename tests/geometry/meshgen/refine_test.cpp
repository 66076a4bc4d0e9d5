/*
 * Checks the refinement pass on small meshes built by hand, mostly without a job. A test sets the
 * estimate of each cell in measure, calls refine with a cell limit, a merge switch and two
 * thresholds, and then compares the number of changes, the live cells and the estimates left on
 * them. TimingLog and RecordingGauge observe the sweeps inside a pass from outside, through its
 * timing lines and its gauge calls. Other tests cover candidate counting, the split share held by
 * each mesh and node scales, and the last one refines a band of a square and merges it back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "baselib/runtime/report_flags.h"
#include "geometry/domain/plan_evaluator.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/meshgen/meshgen_fixtures.h"
#include "support/capture.h"

namespace {

using meshgen_test::kFullCheck;
using meshgen_test::live_cells;

// The cell limit for cases where only the estimates should decide; one case below gives a limit of
// 2 instead.
constexpr int kNoLimit = 1000000;

struct Refine : testing::Test {
    static void SetUpTestSuite() { init_mesh_tables_once(); }
};

// The passes's timing lines while in scope, with TIMING on.
class TimingLog {
public:
    // Remembers the former setting and puts it back at the end of the scope, so the switch, which
    // is shared by the process, does not leak into later tests.
    TimingLog() : saved_(report_flags::timing()) { report_flags::set_timing(true); }
    ~TimingLog() { report_flags::set_timing(saved_); }
    // Counts the occurrences of the text in all that has been captured so far.
    int count(const std::string& text) {
        std::string all = log_.text();
        int n = 0;
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
        return n;
    }

private:
    bool saved_;
    test_support::LogCapture log_;
};

// Keeps what the pass sends to its gauge. Caption and maximum are joined into one string, so a
// sweep with 4 candidates reads "Refine Mesh4" and a single comparison checks both.
struct RecordingGauge : MeshGauge {
    void start(const char* caption, int maximum) override { started.push_back(caption + std::to_string(maximum)); }
    void increment(int step) override {
        steps += step;
        ++increments;
    }
    void update(int value) override { updates.push_back(value); }
    void idle() override { ++idles; }
    std::vector<std::string> started;
    std::vector<int> updates;
    int steps = 0;
    int increments = 0;
    int idles = 0;
};

// The line cell between a and b, 0 when there is none.
int cell_between(const CompMesh& mesh, double a, double b) {
    // Finds a cell by its ends because a pass may renumber the cells. Exact comparison is enough,
    // as 0, 0.5 and whole numbers are exact in binary. The ends must be given in the order of the
    // cell's nodes.
    for (int c = 1; c <= mesh.ncells; ++c)
        if ((mesh.cellflags[c] & CellFlag::LIVE) && mesh.pos[mesh.nodix(c, 1)].x == a && mesh.pos[mesh.nodix(c, 2)].x == b)
            return c;
    return 0;
}

// Cells (0, 1), (1, 2), (2, 3) with the first split by an earlier pass into (0, 0.5)
// and (0.5, 1); then the estimates of the halves, of (1, 2) and of (2, 3).
void make_presplit_line(CompMesh& mesh, double halves, double second, double third) {
    meshgen_test::make_comp_1d(mesh, {0, 1, 2, 3});
    mesh.measure.fill(0);
    mesh.measure[1] = 1;
    // The estimate 1 is over 0.5, so cell 1 is split; its halves get a quarter each and are left
    // alone, which makes four cells.
    mesh.refine(kNoLimit, false, 0.5, 0);
    // ASSERT needs a function returning void and leaves only this helper, not the test that called
    // it.
    ASSERT_EQ(live_cells(mesh), 4);
    mesh.measure[cell_between(mesh, 0, 0.5)] = mesh.measure[cell_between(mesh, 0.5, 1)] = halves;
    mesh.measure[cell_between(mesh, 1, 2)] = second;
    mesh.measure[cell_between(mesh, 2, 3)] = third;
}

TEST_F(Refine, OnePassMergesThenSplitsTheLargestEstimatesSweepBySweep) {
    // The result is the number of merges plus the number of splits, and sweeps includes the last
    // one, which finds nothing to split. The thresholds are given as split, then merge. The
    // function in more is an extra check and may be null.
    struct Case {
        const char* what;
        std::function<void(CompMesh&)> build;
        int cell_limit;
        bool allow_merge;
        double split_threshold, merge_threshold;
        int result, cells, sweeps;
        std::function<void(CompMesh&)> more;
    };
    const Case cases[] = {
        {"a cell at 100 times the threshold is clamped to 16.16 times and split three generations deep",
         [](CompMesh& m) {
             meshgen_test::make_comp_1d(m, {0, 1});
             m.measure[1] = 100;
         },
         kNoLimit, false, 1, 0, 7, 8, 4,
         [](CompMesh& m) {
             // 100 is first cut to 16.16, and each split gives a half a quarter of its parent's
             // estimate: 4.04, 1.01, then 0.2525, which is no longer over 1. That makes 1 + 2 + 4
             // = 7 splits, 8 cells and a fourth sweep without a candidate.
             for (int c = 1; c <= m.ncells; ++c) EXPECT_DOUBLE_EQ(m.measure[c], 16.16 / 64) << c;
         }},
        {"the merge threshold grows by half each sweep, so the halves merge in the second",
         [](CompMesh& m) { make_presplit_line(m, 0.0012, 10, 0.5); }, kNoLimit, true, 1, 0.001, 4, 6, 3,
         [](CompMesh& m) {
             // The halves have 0.0012 each: not under 0.001 in the first sweep, but under 0.0015
             // in the second. The cell at 10 takes three splits, through 2.5 to 0.625. One merge
             // and three splits give the result 4, and 4 - 1 + 3 = 6 cells.
             int c = cell_between(m, 0, 1);
             ASSERT_GT(c, 0);
             // The merged cell gets the sum of its halves' estimates.
             EXPECT_DOUBLE_EQ(m.measure[c], 0.0024);
             EXPECT_TRUE(m.cellflags[c] & CellFlag::MERGED);
         }},
        {"with merging not allowed no merge is tried", [](CompMesh& m) { make_presplit_line(m, 0, 0, 0); }, kNoLimit,
         false, 1, 0.1, 0, 4, 1, nullptr},
        {"a cell limit below the live count splits nothing but still merges",
         [](CompMesh& m) { make_presplit_line(m, 0, 10, 0); }, 2, true, 1, 0.1, 1, 3, 1, nullptr},
        {"no cell over the threshold makes one sweep",
         [](CompMesh& m) {
             // 0.5 lies between the merge threshold 0.1 and the split threshold 1, so the cells
             // are neither merged nor split.
             meshgen_test::make_comp_1d(m, {0, 1, 2, 3});
             m.measure.fill(0.5);
         },
         kNoLimit, true, 1, 0.1, 0, 3, 1, nullptr},
    };
    for (const Case& c : cases) {
        CompMesh mesh(nullptr, false, false);
        c.build(mesh);
        // Starts after the mesh is built, so the pass inside make_presplit_line is not counted
        // with the one under test.
        TimingLog timing;
        EXPECT_EQ(mesh.refine(c.cell_limit, c.allow_merge, c.split_threshold, c.merge_threshold), c.result) << c.what;
        EXPECT_EQ(live_cells(mesh), c.cells) << c.what;
        EXPECT_EQ(timing.count("Timing: Merge ms="), c.sweeps) << c.what;
        EXPECT_EQ(timing.count("Timing: Split ms="), c.sweeps) << c.what;
        EXPECT_EQ(timing.count("Timing: Refine ms="), 1) << c.what;
        EXPECT_EQ(mesh.ncells, live_cells(mesh)) << c.what << ": compressed";
        const char* fault = mesh.check_mesh("REFINE", kFullCheck);
        EXPECT_EQ(fault, nullptr) << c.what << ": " << (fault ? fault : "");
        if (c.more) c.more(mesh);
    }
}

// The gauge starts once a sweep with the candidates of the sweep, advances in steps of
// a twentieth of them plus one and is idle at the end.
TEST_F(Refine, TheGaugeShowsTheCandidatesOfEachSweep) {
    struct Case {
        int cells;
        double estimate;
        std::vector<std::string> started;
        int steps, increments;
    };
    // The step is a twentieth of the candidates, rounded down, plus one. Up to 4 candidates give
    // steps of 1, so 1 + 2 + 4 = 7 increments; 45 give steps of 3, so 15 increments. Quartering 2
    // leaves 0.5, under the threshold 1, so the second case ends with an empty second sweep.
    const Case cases[] = {
        {1, 100, {"Refine Mesh1", "Refine Mesh2", "Refine Mesh4", "Refine Mesh0"}, 7, 7},
        {45, 2, {"Refine Mesh45", "Refine Mesh0"}, 45, 15},
    };
    for (const Case& c : cases) {
        CompMesh mesh(nullptr, false, false);
        std::vector<double> xs;
        for (int i = 0; i <= c.cells; ++i) xs.push_back(i);
        meshgen_test::make_comp_1d(mesh, xs);
        mesh.measure.fill(c.estimate);
        RecordingGauge gauge;
        mesh.gauge = &gauge;
        mesh.refine(kNoLimit, false, 1, 0);
        EXPECT_EQ(gauge.started, c.started) << c.cells;
        EXPECT_EQ(gauge.steps, c.steps) << c.cells;
        EXPECT_EQ(gauge.increments, c.increments) << c.cells;
        EXPECT_EQ(gauge.idles, 1) << c.cells;
    }
}

TEST_F(Refine, CountsTheCellsOverTheSplitAndUnderTheMergeThreshold) {
    CompMesh mesh(nullptr, false, false);
    meshgen_test::make_comp_1d(mesh, {0, 1, 2, 3, 4});
    DVector values;
    values.resize(4);
    const double given[] = {2, 1, 0.05, 0.5};
    // The cells, and so the values, count from 1, the plain array from 0.
    for (int c = 1; c <= 4; ++c) values[c] = given[c - 1];
    EXPECT_EQ(mesh.count_refine_candidates(values, 1, 0.1), 2) << "exactly 1 is not over; 0.05 is under";
    // No estimate is below 0, so a merge threshold of 0 leaves only the cells to be split.
    EXPECT_EQ(mesh.count_refine_candidates(values, 1, 0), 1) << "the solvers' count of the cells over the limit";
    mesh.split_factor = 0.25;
    // Splitting cell 1 and merging at its new node leaves a dead cell behind, because no pass runs
    // to compress the mesh. All values are then over the threshold, so only skipping the dead cell
    // gives 4.
    int x = mesh.split_cell1(1);
    mesh.measure.fill(0);
    ASSERT_EQ(mesh.merge_node1(x, 1), 1);
    values.resize(mesh.ncells);
    values.fill(5);
    EXPECT_EQ(mesh.count_refine_candidates(values, 1, 0), 4) << "the dead cell is not counted";
}

// Several runs may refine in one process: a pass sets the estimate share of its own
// mesh, and a split elsewhere still shares out by its own mesh's value.
TEST_F(Refine, EachMeshKeepsItsOwnSplitShare) {
    CompMesh refined(nullptr, false, false);
    CompMesh other(nullptr, false, false);
    meshgen_test::make_comp_1d(refined, {0, 1});
    meshgen_test::make_comp_1d(other, {0, 1});
    refined.measure[1] = 2;
    refined.refine(kNoLimit, false, 1, 0);
    // The pass has set the share to a quarter, so the estimate 2 leaves 0.5 on each half. The
    // other mesh still has the share 0, and its split leaves 0.
    EXPECT_EQ(refined.split_factor, 0.25);
    EXPECT_EQ(refined.measure[1], 0.5);
    other.measure[1] = 2;
    other.split_cell(1);
    EXPECT_EQ(other.measure[1], 0) << "no pass ran on this mesh";
}

// Answers 0 for every expression, so the 0.5 expected below can only come from default_spacing.
struct FixedSpacing : PlanEvaluator {
    double eval_root_p2(const Tree*, const DPoint2&) override { return 0; }
};

// Node scales follow the spacing only while the run reconnects its mesh.
TEST_F(Refine, NodeScalesChangeOnlyWhileTheMeshIsReconnected) {
    CompMesh mesh(nullptr, true, false);
    meshgen_test::make_comp_2d(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}});
    mesh.nodescale.resize(mesh.nnodes);
    // A value that no spacing here gives, so an untouched scale can be told from a new one.
    mesh.nodescale.fill(7);
    mesh.default_spacing = 0.5;
    FixedSpacing evaluator;
    mesh.update_nodescale(1, evaluator);
    EXPECT_EQ(mesh.nodescale[1], 7) << "reconnection off";
    mesh.reconnect_arrays = true;
    mesh.update_nodescale(1, evaluator);
    EXPECT_EQ(mesh.nodescale[1], 0.5) << "no border nodes and no features: the default spacing";
}

double smallest_angle(const CompMesh& mesh) {
    double smallest = M_PI;
    for (int c = 1; c <= mesh.ncells; ++c) {
        if (!(mesh.cellflags[c] & CellFlag::LIVE)) continue;
        for (int k = 1; k <= 3; ++k) {
            const DPoint3& p = mesh.pos[mesh.nodix(c, k)];
            // Nodes count from 1, so the wrap-around is shifted by one: for k = 1, 2, 3 the next
            // node is 2, 3, 1 and the one after it 3, 1, 2.
            const DPoint3& q = mesh.pos[mesh.nodix(c, k % 3 + 1)];
            const DPoint3& r = mesh.pos[mesh.nodix(c, (k + 1) % 3 + 1)];
            double ux = q.x - p.x, uy = q.y - p.y, vx = r.x - p.x, vy = r.y - p.y;
            smallest = std::min(smallest, std::atan2(std::fabs(ux * vy - uy * vx), ux * vx + uy * vy));
        }
    }
    return smallest * 180 / M_PI;
}

// The unit square in 10 by 10 squares with the estimate 1 in a band |x - 0.5| < 0.05:
// only the band's cells and the neighbours that keep the mesh conforming are split,
// and with every estimate 0 the merging passes come back to the starting mesh.
TEST_F(Refine, ABandIsRefinedAndCoarsenedBack) {
    CompMesh mesh(nullptr, false, false);
    mesh_test::make_grid(mesh, 10, 10, 0);
    // The grid comes with squares of side 1; dividing by 10 brings it into the unit square and
    // leaves the connections as they are.
    for (int n = 1; n <= mesh.nnodes; ++n) mesh.pos[n] = {mesh.pos[n].x / 10, mesh.pos[n].y / 10, 0};
    mesh.build_side_lists(true);
    mesh.set_basis(2, 1, 0);
    mesh.build_coefficients();
    int start_cells = live_cells(mesh);
    int start_nodes = mesh.nnodes;
    double angle_before = smallest_angle(mesh);
    Element& element = mesh.scratch_element();
    for (int c = 1; c <= mesh.ncells; ++c) mesh.measure[c] = std::fabs(mesh.map_to_cell(c, element).x - 0.5) < 0.05;
    EXPECT_GT(mesh.refine(kNoLimit, false, 0.5, 0.005), 0);
    EXPECT_GT(live_cells(mesh), start_cells);
    const char* fault = mesh.check_mesh("REFINE", kFullCheck);
    EXPECT_EQ(fault, nullptr) << (fault ? fault : "");
    EXPECT_TRUE(meshgen_test::conforming(mesh));
    // The band reaches 0.05 to each side of the middle, and one more square of width 0.1 is
    // allowed for the neighbours split to keep the mesh conforming.
    for (int n = start_nodes + 1; n <= mesh.nnodes; ++n)
        EXPECT_LE(std::fabs(mesh.pos[n].x - 0.5), 0.05 + 0.1) << "node " << n << " beyond the band's neighbours";
    double angle_after = smallest_angle(mesh);
    RecordProperty("smallest_angle_before", std::to_string(angle_before));
    RecordProperty("smallest_angle_after", std::to_string(angle_after));
    RecordProperty("cells_refined", std::to_string(live_cells(mesh)));
    // Halving a 45-45-90 triangle through its right angle gives two of the same shape, so the
    // smallest angle stays at 45 degrees; the margin is for rounding.
    EXPECT_GE(angle_after, angle_before - 1e-9) << "bisected right isosceles triangles stay so";
    for (int pass = 0; pass < 10 && live_cells(mesh) > start_cells; ++pass) {
        mesh.measure.fill(0);
        mesh.refine(kNoLimit, true, 0.5, 0.005);
    }
    EXPECT_EQ(live_cells(mesh), start_cells);
    // The merges must also remove the nodes the splits added, not only the cells.
    EXPECT_EQ(mesh.nnodes, start_nodes);
    fault = mesh.check_mesh("COARSEN", kFullCheck);
    EXPECT_EQ(fault, nullptr) << (fault ? fault : "");
}

}  // namespace
