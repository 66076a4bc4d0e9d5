/*
 * Builds two small meshed domains and checks the lists that tie mesh nodes and sides to the joints
 * and edges of the domain. The joint lists come first, the walk along an edge starts from them and
 * fills the node lists, and the side lists are asked for last. Nodes are matched to the domain
 * through nodekind and nbdid, which the fixtures set by hand. Further tests compress a mesh, break
 * an edge so that its walk fails, and print the report of an edge.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry/domain/domain.h"
#include "geometry/domain/domain_fixtures.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/mesh_fixtures.h"
#include "support/capture.h"

namespace {

using mesh_test::list_of;
using Ints = std::vector<int>;

// The tables are prepared per suite, while every test builds its own mesh, so a test may damage
// its mesh freely.
struct BoundaryLists : testing::Test {
    static void SetUpTestSuite() { init_mesh_tables_once(); }
};

// The unit square, joints 1 to 4 counter-clockwise from the origin and edge k from
// joint k to the next, meshed by a grid of 5 by 5 squares: 4 inner nodes on every edge.
// Node j * 6 + i + 1 lies at (i, j) / 5.
struct SquareMesh {
    // The mesh keeps a pointer to this domain. Members are destroyed in reverse order, so
    // declaring the domain first lets it outlive the mesh, and the pair must stay in the object
    // where it was built.
    Domain domain{nullptr};
    CompMesh mesh{nullptr, false, false};
    SquareMesh() {
        int loop = domain_test::line_loop(domain, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
        domain_test::region_of(domain, loop);
        Edge::joinings(domain.edges, domain.joints);
        mesh_test::make_grid(mesh, 5, 5, 0);
        mesh.domain = &domain;
        for (int n = 1; n <= mesh.nnodes; ++n) {
            DPoint3& p = mesh.pos[n];
            // The grid comes in whole steps from 0 to 5. Dividing 0 and 5 by 5 gives exactly 0 and
            // 1, which the equality tests in mark rely on, so marking has to follow the scaling.
            p.x /= 5;
            p.y /= 5;
            mark(n, p);
        }
        mesh.build_side_lists(true);
        mesh.set_basis(2, 1, 0);
    }
    void mark(int n, const DPoint3& p) {
        bool left = p.x == 0, right = p.x == 1, bottom = p.y == 0, top = p.y == 1;
        // A corner lies on two edges, so the joint is chosen first and wins below. Node 6 at (1,
        // 0) also gets edge 1 from the next line, but is stored as joint 2. Node 12 at (1, 0.2) is
        // no corner and is stored on edge 2. Inner nodes get id 0.
        int joint = bottom && left ? 1 : bottom && right ? 2 : top && right ? 3 : top && left ? 4 : 0;
        int edge = bottom ? 1 : right ? 2 : top ? 3 : left ? 4 : 0;
        mesh.nodekind[n] = joint ? NodeKind::Joint : edge ? NodeKind::Edge : NodeKind::Interior;
        mesh.nbdid[n] = joint ? joint : edge;
    }
};

// The end nodes of each listed side, in the list's order.
std::vector<Ints> side_ends(const CompMesh& mesh, const LVector& sides) {
    std::vector<Ints> ends;
    for (int s : sides) {
        int p = 0, q = 0;
        mesh.side_vertices(p, q, s);
        // The ends are sorted because a side may name them either way round. Edge 3 is walked
        // downwards, 36 to 35, and that side appears as {35, 36}. The order of the sides
        // themselves is kept, so a wrong sequence still shows.
        ends.push_back({std::min(p, q), std::max(p, q)});
    }
    return ends;
}

TEST_F(BoundaryLists, EveryEdgeRunsFromJointToJointInOrder) {
    SquareMesh square;
    CompMesh& mesh = square.mesh;
    mesh.build_jnodelist();
    mesh.build_enodelist();
    // With 0 the side lists of all four edges are built; a positive argument elsewhere names a
    // single edge.
    mesh.build_esidelist(0);
    ASSERT_EQ(mesh.jnodelist.length(), 4);
    for (int j = 1; j <= 4; ++j) EXPECT_EQ(mesh.jnodelist[j].length(), 1) << j;
    EXPECT_EQ(list_of(mesh.jnodelist[3]), (Ints{36}));
    const Ints expected[] = {
        {1, 2, 3, 4, 5, 6}, {6, 12, 18, 24, 30, 36}, {36, 35, 34, 33, 32, 31}, {31, 25, 19, 13, 7, 1}};
    for (int e = 1; e <= 4; ++e) {
        const Ints& nodes = expected[e - 1];
        EXPECT_EQ(list_of(mesh.enodelist[e]), nodes) << "edge " << e;
        std::vector<Ints> between;
        // Six nodes make five sides. Writing i + 1 < size() avoids size() - 1, which would wrap
        // round for an empty list.
        for (size_t i = 0; i + 1 < nodes.size(); ++i)
            between.push_back({std::min(nodes[i], nodes[i + 1]), std::max(nodes[i], nodes[i + 1])});
        EXPECT_EQ(side_ends(mesh, mesh.esidelist[e]), between) << "edge " << e;
        for (int s : mesh.esidelist[e]) EXPECT_EQ(mesh.sbdid[s], e);
    }
    mesh.clear_work_lists();
    EXPECT_EQ(mesh.enodelist.length(), 0);
    EXPECT_EQ(mesh.esidelist.length(), 0);
    EXPECT_EQ(mesh.jnodelist.length(), 4) << "the joint lists stay";
}

// Node 8 goes with its cells: every later node moves down one, and the sides are
// renumbered, so the side lists must be built again.
TEST_F(BoundaryLists, CompressionRenumbersTheNodeListsAndDropsTheSideLists) {
    SquareMesh square;
    CompMesh& mesh = square.mesh;
    mesh.build_jnodelist();
    mesh.build_enodelist();
    mesh.build_esidelist(0);
    LVector cells;
    // Node 8 is the inner node at (0.2, 0.2). Its cells are collected before the first one is
    // expunged, so the lookup works on the intact mesh.
    mesh.get_nodecells(cells, 8);
    for (int c : cells) mesh.expunge(c);
    mesh.mesh_compress(0, false);
    // The list was not rebuilt, so compression itself translated it: 6 is below 8 and stays, 12
    // becomes 11 and 36 becomes 35. Edge 1 has only numbers below 8 and is unchanged.
    EXPECT_EQ(list_of(mesh.enodelist[2]), (Ints{6, 11, 17, 23, 29, 35}));
    EXPECT_EQ(list_of(mesh.enodelist[1]), (Ints{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(list_of(mesh.jnodelist[3]), (Ints{35}));
    EXPECT_EQ(mesh.esidelist.length(), 0);
    mesh.build_esidelist(2);
    EXPECT_EQ(mesh.esidelist[2].length(), 5);
    for (int s : mesh.esidelist[2]) EXPECT_EQ(mesh.sbdid[s], 2);
}

// Edge 1 of the triangle (0,0), (1,0), (0.5,0.6) sags through nodes 2, 3 and 4, which
// make one cell (2, 3, 4); its side (2, 4) lies inside the domain but joins two nodes
// of the edge. The walk used to go 1, 2, 4, 3, 2, 4, 3 ... for ever.
struct SaggingEdge {
    Domain domain{nullptr};
    CompMesh mesh{nullptr, false, false};
    SaggingEdge() {
        int loop = domain_test::line_loop(domain, {{0, 0}, {1, 0}, {0.5, 0.6}});
        domain_test::region_of(domain, loop);
        Edge::joinings(domain.edges, domain.joints);
        // Cells 1 and 2 share side (2, 4), which makes it an inner side even though both its ends
        // are marked as nodes of edge 1.
        mesh_test::make_2d(mesh,
                           {{0, 0, 0}, {0.25, -0.1, 0}, {0.5, -0.13, 0}, {0.75, -0.1, 0}, {1, 0, 0}, {0.5, 0.6, 0}},
                           {{2, 4, 6}, {2, 3, 4}, {1, 2, 6}, {4, 5, 6}});
        mesh.domain = &domain;
        const int kinds[] = {NodeKind::Joint, NodeKind::Edge, NodeKind::Edge, NodeKind::Edge, NodeKind::Joint,
                             NodeKind::Joint};
        // Nodes 1, 5 and 6 are joints 1, 2 and 3, and nodes 2 to 4 belong to edge 1. Edges 2 and 3
        // have no inner nodes, so their walks take a single step.
        const int ids[] = {1, 1, 1, 1, 2, 3};
        for (int n = 1; n <= 6; ++n) {
            mesh.nodekind[n] = static_cast<uint8_t>(kinds[n - 1]);
            mesh.nbdid[n] = ids[n - 1];
        }
        mesh.resolve_nabors2();
        mesh.build_side_lists(true);
        mesh.set_basis(2, 1, 0);
    }
};

TEST_F(BoundaryLists, AWalkTakesTheEdgesOwnSidesPastACellWithThreeNodesOnTheEdge) {
    SaggingEdge sag;
    CompMesh& mesh = sag.mesh;
    mesh.build_jnodelist();
    mesh.build_enodelist();
    EXPECT_EQ(list_of(mesh.enodelist[1]), (Ints{1, 2, 3, 4, 5}));
    EXPECT_EQ(list_of(mesh.enodelist[2]), (Ints{5, 6}));
    EXPECT_EQ(list_of(mesh.enodelist[3]), (Ints{6, 1}));
    mesh.build_esidelist(1);
    // Five nodes give four sides, and the shortcut (2, 4) is not among them.
    EXPECT_EQ(side_ends(mesh, mesh.esidelist[1]), (std::vector<Ints>{{1, 2}, {2, 3}, {3, 4}, {4, 5}}));
}

// Nodes 3 and 4 are not on edge 1: nothing leads from joint 1 to joint 2, and boundary
// conditions on the edge would miss nodes.
TEST_F(BoundaryLists, AnEdgeThatCannotBeWalkedStopsTheGridStage) {
    SaggingEdge sag;
    CompMesh& mesh = sag.mesh;
    // Only the kind changes and nbdid stays 1, so the kind alone takes a node off its edge. Node 2
    // remains, but no neighbour carries the walk on to node 5.
    for (int n : {3, 4}) mesh.nodekind[n] = NodeKind::Interior;
    mesh.build_jnodelist();
    std::string message = test_support::raised_by([&] { mesh.build_enodelist(); });
    EXPECT_NE(message.find("Failed to connect Edge Nodes on Edge 1 Joints (1,2)!"), std::string::npos) << message;
    std::string without_joint_nodes = test_support::raised_by([&] {
        mesh.jnodelist[3].resize(0);   // no node to start from
        // Edge 3 is built directly because build_enodelist already stops at edge 1. Nodes 6 and 1
        // are still neighbours, so the failure comes from the emptied start joint.
        mesh.one_enodelist(3);
    });
    EXPECT_NE(without_joint_nodes.find("Failed to connect Edge Nodes on Edge 3 Joints (3,1)!"), std::string::npos)
        << without_joint_nodes;
}

TEST_F(BoundaryLists, TheEdgeReportListsTheNodesWithTheirPlaceAndKind) {
    SquareMesh square;
    CompMesh& mesh = square.mesh;
    square.domain.edges[1].names.push_text("bottom");
    square.domain.edges[1].bcset = 2;
    mesh.build_jnodelist();
    mesh.build_enodelist();
    // A zero planted in the third place must be reported in its row, not used as a node number.
    mesh.enodelist[1][3] = 0;
    std::string text = domain_test::printed([&](FILE* file) { mesh.print_edgenodes(file, 1, "GRID"); });
    const char* expected =
        "\nGRID Edge    1 joints(1,2)'bottom' , 6 Boundary Nodes\n"
        "     1 |       1 | (X,Y,Z)=( 0.000000, 0.000000, 0.000000)  |  Joint   1 | BCSET  0\n"
        "     2 |       2 | (X,Y,Z)=( 0.200000, 0.000000, 0.000000)  |   Edge   1 | BCSET  2\n"
        "     3 |       0 | <<<<<<<<<<<<<<<< BAD ENTRY! n == 0\n";
    // Only the start is compared, as the rows of the other three nodes follow. The joint shows its
    // own BCSET 0, while a node inside the edge shows the 2 of the edge.
    EXPECT_EQ(text.substr(0, std::string(expected).size()), expected) << text;
    // The node list of edge 2 is still filled, yet a dead edge prints its heading and no rows.
    square.domain.edges[2].flags &= ~edge_alive;
    EXPECT_EQ(domain_test::printed([&](FILE* file) { mesh.print_edgenodes(file, 2, "GRID"); }),
              "\nGRID Edge    2 joints(2,3)DEAD)\n");
}

}  // namespace
