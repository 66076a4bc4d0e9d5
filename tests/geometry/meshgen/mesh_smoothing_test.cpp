#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "baselib/runtime/report_flags.h"
#include "geometry/mesh/local_numbering.h"
#include "geometry/meshgen/meshgen_fixtures.h"
#include "support/capture.h"

namespace {

using meshgen_test::twice_area;
using mesh_test::TestMesh;

// Counts the interrupt polls: relax2 polls once per pass.
struct PollingMesh : TestMesh {
    void test_interrupt() override { ++polls; }
    int polls = 0;
};

const LVector kNoRegions;

struct MeshSmoothing : testing::Test {
    static void SetUpTestSuite() { init_mesh_tables_once(); }
};

DVector scales_of(const CoreMesh& mesh, double s) {
    DVector scales;
    scales.resize(mesh.nnodes);
    scales.fill(s);
    return scales;
}

// The nodes on a side without a neighbour become boundary (Edge) nodes, as the mesh
// builder leaves them.
void mark_boundary_nodes(CoreMesh& mesh) {
    namespace ln = local_numbering;
    for (int c = 1; c <= mesh.ncells; ++c)
        for (int k = 1; k <= 3; ++k)
            if (mesh.nabor(c, k) <= 0)
                for (int v : ln::kTriangleSide[k]) mesh.nodekind[mesh.nodix(c, v)] = NodeKind::Edge;
}

bool all_upright(const CoreMesh& mesh) {
    for (int c = 1; c <= mesh.ncells; ++c)
        if ((mesh.cellflags[c] & CellFlag::LIVE) && twice_area(mesh, c) <= 0) return false;
    return true;
}

// Node 1 alone may move, towards the centroid of its one cell: each pass takes it half
// way, so its distance from the middle of the opposite side shrinks by 2/3 a pass. With
// a tolerance of 0 it runs all 40 passes.
TEST_F(MeshSmoothing, StretchingRunsFortyPassesOfHalfMoves) {
    TestMesh mesh;
    mesh_test::make_2d(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}});
    mesh.nodekind[2] = mesh.nodekind[3] = NodeKind::Edge;
    mesh.stretch_mesh(DVector(), kNoRegions, 0);
    double offset = 0.5 * std::pow(2.0 / 3, 40);
    EXPECT_NEAR(mesh.pos[1].x, 0.5 - offset, 1e-3 * offset);
    EXPECT_NEAR(mesh.pos[1].y, 0.5 - offset, 1e-3 * offset);
}

// Node 1 inside a ring that is not convex (the ring turns in at (0.6, 0.6)): three
// passes take it towards its target, and the fourth half move would turn the cell
// (1, 4, 5) over. That move is undone and the node stops short of it: it has moved,
// and every cell is still upright.
TEST_F(MeshSmoothing, StretchingUndoesAMoveThatInvertsACell) {
    TestMesh mesh;
    mesh_test::make_2d(mesh, {{0, 0, 0}, {-1.1, -0.1, 0}, {0.7, -1.3, 0}, {1.2, 1.0, 0}, {0.6, 0.6, 0}, {-1.9, 0.2, 0}},
                       {{1, 2, 3}, {1, 3, 4}, {1, 4, 5}, {1, 5, 6}, {1, 6, 2}});
    mesh.resolve_nabors2();
    mark_boundary_nodes(mesh);
    ASSERT_TRUE(all_upright(mesh));
    mesh.stretch_mesh(DVector(), kNoRegions, CoreMesh::kSmoothingTolerance);
    EXPECT_TRUE(all_upright(mesh)) << mesh.pos[1].x << "," << mesh.pos[1].y;
    EXPECT_GT(std::hypot(mesh.pos[1].x, mesh.pos[1].y), 0.15) << mesh.pos[1].x << "," << mesh.pos[1].y;
    EXPECT_EQ(mesh.check_mesh("STRETCH", 0x08), nullptr);
}

// Both node movers on a jittered 8 x 8 grid: the interior nodes move, the boundary
// ones stay, and no cell turns over.
TEST_F(MeshSmoothing, NodeMoversInvertNoCellOfAJitteredGrid) {
    struct Case {
        const char* what;
        int method;
    };
    const Case cases[] = {{"stretch_mesh", 1}, {"relax2", 3}};
    for (const Case& c : cases) {
        TestMesh mesh;
        mesh_test::make_grid(mesh, 8, 8, 0.3);
        mark_boundary_nodes(mesh);
        ASSERT_TRUE(all_upright(mesh));
        std::vector<DPoint3> before(mesh.pos.begin(), mesh.pos.end());
        mesh.smooth_mesh(c.method, scales_of(mesh, 1.0), CoreMesh::kSmoothingTolerance, kNoRegions);
        EXPECT_TRUE(all_upright(mesh)) << c.what;
        EXPECT_EQ(mesh.check_mesh("SMOOTH", 0x19), nullptr) << c.what;
        double moved = 0;
        for (int n = 1; n <= mesh.nnodes; ++n) {
            double d = std::hypot(mesh.pos[n].x - before[n - 1].x, mesh.pos[n].y - before[n - 1].y);
            if (mesh.nodekind[n] != NodeKind::Interior) {
                EXPECT_EQ(d, 0) << c.what << " node " << n;
            }
            moved = std::max(moved, d);
        }
        EXPECT_GT(moved, 0.01) << c.what;
    }
}

// relax2 polls for an interrupt once per pass: 20 passes when it never settles, one
// when nothing moves (no interior node).
TEST_F(MeshSmoothing, RelaxationPassesEndAtTheToleranceOrAfterTwenty) {
    struct Case {
        const char* what;
        bool interior_node;
        double tolerance;
        int passes;
    };
    const Case cases[] = {
        {"a tolerance never met", true, -1, 20},
        {"a mesh without interior nodes", false, 0.01, 1},
    };
    for (const Case& c : cases) {
        PollingMesh mesh;
        mesh_test::make_grid(mesh, 2, 2, 0.2);
        mark_boundary_nodes(mesh);
        if (!c.interior_node) mesh.nodekind[5] = NodeKind::Edge;
        mesh.relax2(0, scales_of(mesh, 1.0), c.tolerance);
        EXPECT_EQ(mesh.polls, c.passes) << c.what;
    }
}

TEST_F(MeshSmoothing, SmoothingMethodsAreStretchAndRelax) {
    struct Case {
        int method;
        bool moves;
        int polls;
        const char* message;
    };
    const Case cases[] = {
        {0, false, 0, ""},
        {1, true, 0, ""},
        {2, false, 0, "Mesh relaxation on a surface needs the surface functions"},
        {3, true, 1, ""},
        {4, false, 0, ""},
    };
    for (const Case& c : cases) {
        PollingMesh mesh;
        mesh_test::make_grid(mesh, 2, 2, 0.2);
        mark_boundary_nodes(mesh);
        DPoint3 before = mesh.pos[5];
        std::string message =
            test_support::raised_by([&] { mesh.smooth_mesh(c.method, scales_of(mesh, 1.0), 0.5, kNoRegions); });
        if (*c.message)
            EXPECT_NE(message.find(c.message), std::string::npos) << c.method << ": " << message;
        else
            EXPECT_EQ(message, "") << c.method;
        EXPECT_EQ(mesh.pos[5].x != before.x, c.moves) << c.method;
        EXPECT_EQ(mesh.polls, c.polls) << c.method;
    }
}

// Kites along the x axis: two slivers on the long side B-E of each, apexes A above and
// D below close to its middle. Flipping to the short diagonal A-D makes the two areas
// nearly equal, unless B and E lie on one domain edge or are both frozen.
TEST_F(MeshSmoothing, ScanningFlipsSliversToTheShortDiagonal) {
    constexpr int kKites = 4;
    struct Case {
        const char* what;
        uint8_t kind;
        uint8_t flags;
        int flips;
    };
    const Case cases[] = {
        {"free sides", NodeKind::Interior, 0, kKites},
        {"sides on a domain edge", NodeKind::Edge, 0, 0},
        {"both ends frozen", NodeKind::Interior, NodeFlag::FROZEN, 0},
    };
    for (const Case& c : cases) {
        TestMesh mesh;
        mesh.select_basis(2, 1, 0);
        for (int i = 0; i <= kKites; ++i) mesh.new_node({2.0 * i, 0, 0}, 0);
        for (int i = 0; i < kKites; ++i) {
            int A = mesh.new_node({2.0 * i + 1.1, 0.1, 0}, 0);
            int D = mesh.new_node({2.0 * i + 0.9, -0.05, 0}, 0);
            mesh.new_cell2d(i + 1, i + 2, A, 1);
            mesh.new_cell2d(i + 2, i + 1, D, 1);
        }
        mesh.resolve_nabors2();
        for (int i = 1; i <= kKites + 1; ++i) {
            mesh.nodekind[i] = c.kind;
            mesh.nbdid[i] = c.kind == NodeKind::Edge ? 1 : 0;
            mesh.nodeflags[i] |= c.flags;
        }
        EXPECT_EQ(mesh.scan_legs2(kNoRegions), c.flips) << c.what;
        int short_diagonals = 0;
        for (int i = 0; i < kKites; ++i) short_diagonals += mesh.first_common_cell(kKites + 2 + 2 * i, kKites + 3 + 2 * i) > 0;
        EXPECT_EQ(short_diagonals, c.flips) << c.what;
        EXPECT_TRUE(all_upright(mesh)) << c.what;
        EXPECT_EQ(mesh.check_mesh("SCAN", 0x19), nullptr) << c.what;
    }
}

// One pair on the side B-E from (0,0) to (1,0), apex A above and D below: the side is
// flipped to A-D only when A-D is shorter than 0.8 of it, the quadrilateral is convex
// and the flipped pair is closer to equal areas.
TEST_F(MeshSmoothing, AFlipNeedsAShortDiagonalAConvexPairAndEvenerAreas) {
    struct Case {
        const char* what;
        DPoint3 A, D;
        int flips;
    };
    const Case cases[] = {
        {"a diagonal of 0.79 of the side", {0.5, 0.474, 0}, {0.5, -0.316, 0}, 1},
        {"a diagonal of 0.81 of the side", {0.5, 0.486, 0}, {0.5, -0.324, 0}, 0},
        {"areas equal already", {0.5, 0.3, 0}, {0.5, -0.3, 0}, 0},
        {"a quadrilateral that is not convex", {-0.5, 0.1, 0}, {-0.5, -0.4, 0}, 0},
    };
    for (const Case& c : cases) {
        TestMesh mesh;
        mesh_test::make_2d(mesh, {{0, 0, 0}, {1, 0, 0}, c.A, c.D}, {{1, 2, 3}, {2, 1, 4}});
        mesh.resolve_nabors2();
        EXPECT_EQ(mesh.scan_legs2(kNoRegions), c.flips) << c.what;
        EXPECT_EQ(mesh.first_common_cell(3, 4) > 0, c.flips > 0) << c.what;
        EXPECT_TRUE(all_upright(mesh)) << c.what;
        EXPECT_EQ(mesh.check_mesh("SCAN", 0x19), nullptr) << c.what;
    }
}

// The triangle (0,0), (1,0), (0,1) is bisected when its longest side, 1.41421, is
// longer than twice the mean node scale.
TEST_F(MeshSmoothing, ScanningBisectsCellsLongerThanTwiceTheirScale) {
    struct Case {
        double scale;
        int count;
        const char* written;
    };
    const Case cases[] = {{0.70, 1, "SUBDIVIDE 1\n"}, {0.71, 0, ""}};
    for (const Case& c : cases) {
        TestMesh mesh;
        mesh.scaled = true;
        mesh_test::make_2d(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}});
        mesh.resolve_nabors2();
        mesh.nodescale.fill(c.scale);
        test_support::ErrorFileCapture errors;
        EXPECT_EQ(mesh.scan_legs2(kNoRegions), c.count) << c.scale;
        EXPECT_EQ(errors.text(), c.written) << c.scale;
        EXPECT_EQ(mesh.ncells, 1 + c.count) << c.scale;
    }
}

// The diagonal of the unit square, flipped from 2-3 to 1-4 beside the boundary.
TEST_F(MeshSmoothing, ADiagonalSwapBesideTheBoundaryLeavesAValidMesh) {
    TestMesh mesh;
    mesh_test::make_two_triangles(mesh);
    mesh.resolve_nabors2();
    mesh.swap_diagonal2(1, 1, 2, mesh.nabor_slot(2, 1));
    EXPECT_EQ(mesh_test::row_of(mesh.nodix, 1), (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(mesh_test::row_of(mesh.nodix, 2), (std::vector<int>{3, 1, 4}));
    EXPECT_EQ(mesh.check_mesh("SWAP", 9), nullptr);
    EXPECT_EQ(mesh.check_mesh("SWAP", 0x19), nullptr);
}

TEST_F(MeshSmoothing, TimingLinesNameEachPass) {
    struct Case {
        int method;
        const char* line;
    };
    const Case cases[] = {{1, "Stretch_Mesh ms=\\d+\n"}, {3, "RELAX2 = \\d+ MS\n"}};
    for (const Case& c : cases) {
        TestMesh mesh;
        mesh_test::make_grid(mesh, 2, 2, 0.2);
        mark_boundary_nodes(mesh);
        test_support::ErrorFileCapture errors;
        report_flags::set_timing(true);
        mesh.smooth_mesh(c.method, scales_of(mesh, 1.0), 0.01, kNoRegions);
        report_flags::set_timing(false);
        EXPECT_TRUE(std::regex_match(errors.text(), std::regex(c.line))) << errors.text();
    }
}

}  // namespace
