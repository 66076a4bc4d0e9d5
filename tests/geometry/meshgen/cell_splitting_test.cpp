#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "baselib/numerics/point_math.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/element.h"
#include "geometry/meshgen/meshgen_fixtures.h"
#include "support/capture.h"

namespace {

using meshgen_test::kFullCheck;
using meshgen_test::make_comp_2d;

struct CellSplitting : testing::Test {
    static void SetUpTestSuite() { init_mesh_tables_once(); }
};

// The unit triangle (0,0), (1,0), (0,1): its longest side 1 lies on the boundary.
void unit_triangle(CompMesh& mesh) { make_comp_2d(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}}); }

// The unit square cut by its diagonal from (1,0) to (0,1), the longest side of both cells.
void square_pair(CompMesh& mesh) {
    make_comp_2d(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{1, 2, 3}, {3, 2, 4}});
}

// Four right isosceles triangles (O, P_k, P_k+1) around O, each leg |O P_k| as long as
// the last one's hypotenuse: the longest side of each is shared with the next, larger
// one, where it is too short (0.707 of the longest) to be preferred; the last one's lies
// on the boundary.
void spiral_chain(CompMesh& mesh) {
    mesh.select_basis(2, 1, 0);
    mesh.new_node({0, 0, 0}, 0);
    DPoint3 p{1, 0, 0};
    mesh.new_node(p, 0);
    for (int k = 1; k <= 4; ++k) {
        p = {p.x - p.y, p.y + p.x, 0};
        mesh.new_node(p, 0);
        mesh.new_cell2d(1, k + 1, k + 2, 1);
    }
    meshgen_test::finish_2d(mesh, 1);
}

// Triangle 1 = (A, C, F) has its longest side A-C towards triangle 2, whose sides are 50
// (A-B, on the boundary), |A-C| = 50 * share and about 30. With boundary_first triangle 2
// lists its vertices so that A-B is its side 1, scanned first.
void preferred_pair(CompMesh& mesh, double share, bool boundary_first) {
    DPoint3 A{0, 0, 0}, B{50, 0, 0}, F{10, 20, 0};
    DPoint3 C = share == 0.8 ? DPoint3{32, 24, 0} : DPoint3{32.4, 24.3, 0};
    std::vector<int> second = boundary_first ? std::vector<int>{2, 1, 4} : std::vector<int>{1, 4, 2};
    make_comp_2d(mesh, {A, C, F, B}, {{1, 2, 3}, second});
    int k = boundary_first ? 1 : 3;
    mesh.set_cell_side_bdid(2, k, 7);
}

struct Snapshot {
    int nodes, cells, sides;
    std::vector<std::vector<int>> rows;
};

Snapshot snapshot(const CompMesh& mesh) {
    Snapshot s{mesh.nnodes, mesh.ncells, mesh.nsides, {}};
    for (int c = 1; c <= mesh.ncells; ++c) {
        s.rows.push_back(mesh_test::row_of(mesh.nodix, c));
        s.rows.push_back(mesh_test::row_of(mesh.nabor, c));
    }
    return s;
}

bool same(const Snapshot& a, const Snapshot& b) {
    return a.nodes == b.nodes && a.cells == b.cells && a.sides == b.sides && a.rows == b.rows;
}

void expect_at(const CompMesh& mesh, int node, const DPoint3& where, const char* what) {
    ASSERT_GT(node, 0) << what;
    EXPECT_NEAR(mesh.pos[node].x, where.x, 1e-14) << what;
    EXPECT_NEAR(mesh.pos[node].y, where.y, 1e-14) << what;
}

// Each case builds a mesh and splits; afterwards the full check passes and every side
// has one cell or two that name each other.
TEST_F(CellSplitting, SplitsKeepTheMeshConforming) {
    struct Case {
        const char* what;
        std::function<void(CompMesh&)> build;
        std::function<int(CompMesh&)> split;
        int new_nodes;    // 0: nothing may change
        int cells;
        std::string message;
        std::function<void(CompMesh&, int)> more;
    };
    const Case cases[] = {
        {"a single triangle at its longest side", unit_triangle, [](CompMesh& m) { return m.split_cell(1); }, 1, 2,
         "", [](CompMesh& m, int n) { expect_at(m, n, {0.5, 0.5, 0}, "midpoint of side 1"); }},
        {"a pair whose longest sides coincide", square_pair, [](CompMesh& m) { return m.split_cell(1); }, 1, 4, "",
         [](CompMesh& m, int n) {
             expect_at(m, n, {0.5, 0.5, 0}, "middle of the diagonal");
             EXPECT_EQ(mesh_test::list_of(m.nodecells[n]), (std::vector<int>{1, 3, 2, 4}));
         }},
        {"a chain of ever longer sides, from the far end", spiral_chain, [](CompMesh& m) { return m.split_cell(1); },
         4, 11, "",
         [](CompMesh& m, int n) {
             expect_at(m, n, point_math::scaled(m.pos[3], 0.5), "cell 1 splits O-P2");
             EXPECT_EQ(m.splitnest, 0);
         }},
        {"a preferred side of exactly 0.8 of the longest is not taken",
         [](CompMesh& m) { preferred_pair(m, 0.8, false); }, [](CompMesh& m) { return m.bisect2(1, true); }, 2, 5,
         "", nullptr},
        {"a preferred side of 0.81 of the longest is taken", [](CompMesh& m) { preferred_pair(m, 0.81, false); },
         [](CompMesh& m) { return m.bisect2(1, true); }, 1, 4, "", nullptr},
        {"an interior side that raised the bar before the longest, a boundary side",
         [](CompMesh& m) { preferred_pair(m, 0.8, false); }, [](CompMesh& m) { return m.bisect2(2, false); }, 1, 4,
         "",
         [](CompMesh& m, int n) { expect_at(m, n, {16, 12, 0}, "the shared side A-C"); }},
        {"the longest side on the boundary, scanned first, boundary sides not allowed",
         [](CompMesh& m) {
             unit_triangle(m);
             m.set_cell_side_bdid(1, 1, 3);
         },
         [](CompMesh& m) { return m.bisect2(1, false); }, 0, 1, "", nullptr},
        {"a neighbour that may split only its boundary side", [](CompMesh& m) { preferred_pair(m, 0.8, true); },
         [](CompMesh& m) { return m.bisect2(1, false); }, 0, 2, "",
         [](CompMesh& m, int) { EXPECT_EQ(m.splitnest, 0); }},
        {"an interior side by its nodes", square_pair, [](CompMesh& m) { return m.bisect_side2(3, 2); }, 1, 4, "",
         nullptr},
        {"a boundary side by its nodes", square_pair, [](CompMesh& m) { return m.bisect_side2(1, 2); }, 0, 2, "",
         nullptr},
        {"a periodic neighbour: the image splits too and the halves link crosswise",
         [](CompMesh& m) {
             make_comp_2d(m, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, {3, 0, 0}, {2, 1, 0}}, {{1, 2, 3}, {4, 5, 6}});
             m.nabor(1, 1) = -2;
             m.nabor(2, 1) = -1;
             m.set_cell_side_bdid(1, 1, 1);
             m.set_cell_side_bdid(2, 1, 2);
         },
         [](CompMesh& m) { return m.split_cell(1); }, 2, 4, "",
         [](CompMesh& m, int n) {
             EXPECT_EQ(m.splitnest, 0);
             expect_at(m, n, {0.5, 0.5, 0}, "the cell's own side");
             // Cell 1 (0,0)-(1,0)-(0.5,0.5) faces the image's half (2.5,0.5)-(2,1), cell 2's new
             // half; the new cell 3 faces cell 2, and so on round.
             EXPECT_EQ(mesh_test::row_of(m.nabor, 1), (std::vector<int>{-4, 3, 0}));
             EXPECT_EQ(mesh_test::row_of(m.nabor, 3), (std::vector<int>{-2, 0, 1}));
             EXPECT_EQ(mesh_test::row_of(m.nabor, 2), (std::vector<int>{-3, 4, 0}));
             EXPECT_EQ(mesh_test::row_of(m.nabor, 4), (std::vector<int>{-1, 0, 2}));
             EXPECT_EQ(m.sideimage[m.sidix(1, 1)], m.sidix(4, 1));
             EXPECT_EQ(m.sideimage[m.sidix(4, 1)], m.sidix(1, 1));
             EXPECT_EQ(m.sideimage[m.sidix(2, 1)], m.sidix(3, 1));
             EXPECT_EQ(m.sideimage[m.sidix(3, 1)], m.sidix(2, 1));
         }},
    };
    for (const Case& c : cases) {
        CompMesh mesh(nullptr, false, false);
        c.build(mesh);
        Snapshot before = snapshot(mesh);
        int node = 0;
        std::string message = test_support::raised_by([&] { node = c.split(mesh); });
        if (c.message.empty())
            EXPECT_EQ(message, "") << c.what;
        else
            EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
        EXPECT_EQ(node > 0, c.new_nodes > 0) << c.what;
        EXPECT_EQ(mesh.nnodes - before.nodes, c.new_nodes) << c.what;
        EXPECT_EQ(meshgen_test::live_cells(mesh), c.cells) << c.what;
        if (c.new_nodes == 0) {
            EXPECT_TRUE(same(before, snapshot(mesh))) << c.what << ": the mesh changed";
        }
        const char* fault = mesh.check_mesh("SPLIT", kFullCheck);
        EXPECT_EQ(fault, nullptr) << c.what << ": " << (fault ? fault : "");
        EXPECT_TRUE(meshgen_test::conforming(mesh)) << c.what;
        if (c.more) c.more(mesh, node);
    }
}

// The triangle (0,0), (1,0), (0,1) with its hypotenuse on a curved boundary, bulging by
// (0.1, 0.1): the new node lies on the curve, both halves keep a quarter of the bulge and
// map onto the old curve, and both cells stay curved.
TEST_F(CellSplitting, ACurvedSideIsSplitOnItsCurve) {
    CompMesh mesh(nullptr, false, false);
    make_comp_2d(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}}, 2);
    ASSERT_TRUE(mesh.curved);
    int s = mesh.sidix(1, 1);
    mesh.set_cell_side_bdid(1, 1, 1);
    mesh.sideflags[s] |= SideFlag::WARPED;
    mesh.cellflags[1] |= CellFlag::WARPED;
    const DPoint3 bulge{0.1, 0.1, 0};
    mesh.bulge[s] = bulge;
    int n = mesh.split_cell(1);
    expect_at(mesh, n, {0.6, 0.6, 0}, "the middle of the curve");
    EXPECT_EQ(mesh.nodekind[n], NodeKind::Edge);
    EXPECT_EQ(mesh.nbdid[n], 1);
    // The old curve from (1,0) to (0,1), t from 0 to 1.
    auto curve = [&](double t) {
        return DPoint3{(1 - t) + 4 * t * (1 - t) * bulge.x, t + 4 * t * (1 - t) * bulge.y, 0};
    };
    Element& element = mesh.scratch_element();
    for (int c : {1, 2}) {
        EXPECT_TRUE(mesh.cellflags[c] & CellFlag::WARPED) << c;
        int k = 0;
        for (int j = 1; j <= 3; ++j)
            if (mesh.sidekind[mesh.sidix(c, j)] == NodeKind::Edge) k = j;
        ASSERT_GT(k, 0) << c;
        EXPECT_NEAR(mesh.bulge[mesh.sidix(c, k)].x, 0.025, 1e-15) << c;
        EXPECT_NEAR(mesh.bulge[mesh.sidix(c, k)].y, 0.025, 1e-15) << c;
        mesh.load_element(element, c);
        DPoint3 half;
        element.map_point(half, ref_side_midpoints[k].coord);
        DPoint3 expected = curve(half.y > 0.5 ? 0.75 : 0.25);
        EXPECT_NEAR(half.x, expected.x, 1e-14) << c;
        EXPECT_NEAR(half.y, expected.y, 1e-14) << c;
    }
    EXPECT_EQ(mesh.check_mesh("SPLIT", kFullCheck), nullptr);
}

// A line of two cells, (0, 1) and (1, 2): the first splits at 0.5 into (0, 0.5) and
// (0.5, 1), the new cell between the old one and its neighbour.
TEST_F(CellSplitting, ALineCellSplitsAtItsMidpoint) {
    CompMesh mesh(nullptr, false, false);
    meshgen_test::make_comp_1d(mesh, {0, 1, 2});
    int n = mesh.split_cell(1);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(mesh.pos[n].x, 0.5);
    EXPECT_EQ(mesh.nodekind[n], NodeKind::Edge);
    EXPECT_EQ(mesh_test::row_of(mesh.nodix, 1), (std::vector<int>{1, 4}));
    EXPECT_EQ(mesh_test::row_of(mesh.nodix, 3), (std::vector<int>{4, 2}));
    EXPECT_EQ(mesh_test::row_of(mesh.nabor, 1), (std::vector<int>{3, 0}));
    EXPECT_EQ(mesh_test::row_of(mesh.nabor, 3), (std::vector<int>{2, 1}));
    EXPECT_EQ(mesh.nabor_slot(2, 3), 2);
    EXPECT_EQ(mesh_test::list_of(mesh.nodecells[2]), (std::vector<int>{3, 2}));
    EXPECT_EQ(mesh.check_mesh("SPLIT", kFullCheck), nullptr);
}

// The last cell of a periodic line links its new cell to the image across the link.
TEST_F(CellSplitting, ALineCellKeepsItsPeriodicLink) {
    CompMesh mesh(nullptr, false, false);
    meshgen_test::make_comp_1d(mesh, {0, 1, 2});
    mesh.nabor(2, 1) = -1;
    mesh.nabor(1, 2) = -2;
    int n = mesh.split_cell(2);
    ASSERT_GT(n, 0);
    EXPECT_EQ(mesh.nabor(3, 1), -1);
    EXPECT_EQ(mesh.nabor(1, 2), -3);
}

TEST_F(CellSplitting, TheNestingGuardStopsAtItsLimit) {
    CompMesh mesh(nullptr, false, false);
    unit_triangle(mesh);
    for (int i = 1; i <= CoreMesh::kNestLimit; ++i) {
        CellEnvironment& level = mesh.push_splitstack(100 + i);
        EXPECT_EQ(level.item, 100 + i);
        EXPECT_EQ(level.kcells.length(), 0);
        level.kcells.push(i);
    }
    mesh_test::JobLogSilence quiet;
    std::string logged;
    std::string message = mesh_test::raised_logging([&] { mesh.push_splitstack(1); }, logged);
    EXPECT_NE(message.find("SplitNest Overflow"), std::string::npos) << message;
    EXPECT_NE(test_support::mask_addresses(logged).find("splitnest=20 splitstack=%p NESTLIMIT=20\n"),
              std::string::npos)
        << logged;
    mesh.pop_splitstack();
    CellEnvironment& again = mesh.push_splitstack(7);
    EXPECT_EQ(again.kcells.length(), 0) << "a level handed out again is emptied";
    for (int i = 1; i <= CoreMesh::kNestLimit; ++i) mesh.pop_splitstack();
    EXPECT_EQ(mesh.splitnest, 0);
}

TEST_F(CellSplitting, OnlyLinesAndTrianglesSplitHere) {
    mesh_test::TestMesh flat;
    std::string message = test_support::raised_by([&] { flat.split_cell(1); });
    EXPECT_NE(message.find("BAD BASIS"), std::string::npos) << message;
}

TEST_F(CellSplitting, TriangleShapeIsOneForEquilateralAndNegativeWhenClockwise) {
    mesh_test::TestMesh mesh;
    mesh_test::make_2d(mesh, {{0, 0, 0}, {1, 0, 0}, {0.5, std::sqrt(3.0) / 2, 0}, {0, 1, 0}}, {{1, 2, 3}});
    struct Case {
        int n1, n2, n3;
        double shape;
    };
    const Case cases[] = {
        {1, 2, 3, 1.0},        // 0.866 stands for sqrt(3) / 2
        {2, 3, 1, 1.0},
        {1, 3, 2, -1.0},
        {1, 2, 4, 1 / (0.866 / 3 * 4)},   // the right isosceles triangle
    };
    for (const Case& c : cases)
        EXPECT_NEAR(mesh.triangle_shape(c.n1, c.n2, c.n3), c.shape, 1e-4) << c.n1 << c.n2 << c.n3;
}

}  // namespace
