#include <gtest/gtest.h>

#include <vector>

#include "geometry/domain/domain.h"
#include "geometry/domain/domain_fixtures.h"
#include "geometry/mesh/core_mesh.h"
#include "geometry/mesh/mesh_fixtures.h"

namespace {

using mesh_test::row_of;
using mesh_test::TestMesh;
using Ints = std::vector<int>;

Ints pair_of(const CoreMesh& mesh, int s) { return {mesh.sidecells(s, 1), mesh.sidecells(s, 2)}; }

// Two triangles sharing one side: five sides, the shared one in both cells with the
// lower cell first and its reference node the first end in that cell.
TEST(SideLists, NeighboursShareOneSide) {
    TestMesh mesh;
    mesh_test::make_two_triangles(mesh);
    mesh.resolve_nabors2();
    mesh.build_side_lists(true);
    EXPECT_EQ(mesh.nsides, 5);
    EXPECT_TRUE(mesh.validsides);
    EXPECT_TRUE(mesh.validsiderefs);
    EXPECT_EQ(row_of(mesh.sidix, 1), (Ints{1, 2, 3}));
    EXPECT_EQ(row_of(mesh.sidix, 2), (Ints{4, 5, 1}));
    EXPECT_EQ(pair_of(mesh, 1), (Ints{1, 2}));
    for (int s : {2, 3}) EXPECT_EQ(pair_of(mesh, s), (Ints{1, 0})) << s;
    for (int s : {4, 5}) EXPECT_EQ(pair_of(mesh, s), (Ints{2, 0})) << s;
    // Side k of a cell starts at vertex k + 1.
    EXPECT_EQ(mesh.srefnode[1], 2);
    EXPECT_EQ(mesh.srefnode[2], 3);
    EXPECT_EQ(mesh.srefnode[4], 2);
    for (int s = 1; s <= 5; ++s) EXPECT_EQ(mesh.sbdid[s], 0) << "no domain";
}

// Across a periodic or jump link each cell keeps a side of its own.
TEST(SideLists, NegativeLinkGivesEachCellItsOwnSide) {
    TestMesh mesh;
    mesh_test::make_two_triangles(mesh);
    mesh.nabor(1, 1) = -2;
    mesh.nabor(2, 3) = -1;
    mesh.validnabors = true;
    mesh.build_side_lists(false);
    EXPECT_EQ(mesh.nsides, 6);
    EXPECT_NE(mesh.sidix(1, 1), mesh.sidix(2, 3));
    EXPECT_EQ(pair_of(mesh, mesh.sidix(2, 3)), (Ints{2, 0}));
    EXPECT_FALSE(mesh.validsiderefs);
}

// The unit square domain, joints 1 to 4 counter-clockwise from the origin and edge k
// from joint k to the next, under the two triangles; the mesh's corner nodes are the
// domain's joint nodes.
struct SquareDomain {
    Domain domain{nullptr};
    SquareDomain() {
        int loop = domain_test::line_loop(domain, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
        domain_test::region_of(domain, loop);
        Edge::joinings(domain.edges, domain.joints);
    }
    void attach(CoreMesh& mesh) {
        mesh.domain = &domain;
        const int joint_of_node[5] = {0, 1, 2, 4, 3};
        for (int n = 1; n <= 4; ++n) {
            mesh.nodekind[n] = NodeKind::Joint;
            mesh.nbdid[n] = joint_of_node[n];
        }
    }
};

// A side on a domain edge takes the edge's id and kind and makes its cell BOUNDING;
// the diagonal joins two joints that share no edge and stays interior.
TEST(SideLists, SidesOnDomainEdgesTakeTheirIds) {
    SquareDomain square;
    TestMesh mesh;
    mesh_test::make_two_triangles(mesh);
    square.attach(mesh);
    mesh.resolve_nabors2();
    mesh.build_side_lists(true);
    struct Case {
        int cell, local, kind, id;
    };
    const Case cases[] = {
        {1, 1, NodeKind::Interior, 0}, {1, 2, NodeKind::Edge, 4}, {1, 3, NodeKind::Edge, 1},
        {2, 1, NodeKind::Edge, 2},     {2, 2, NodeKind::Edge, 3}, {2, 3, NodeKind::Interior, 0},
    };
    for (const Case& c : cases) {
        int s = mesh.sidix(c.cell, c.local);
        EXPECT_EQ(mesh.sidekind[s], c.kind) << c.cell << "/" << c.local;
        EXPECT_EQ(mesh.sbdid[s], c.id) << c.cell << "/" << c.local;
    }
    for (int c : {1, 2}) EXPECT_EQ(mesh.cellflags[c], CellFlag::LIVE | CellFlag::BOUNDING) << c;
}

// A boundary side is curved when every cell is (CURVEALL) or its domain edge is, and
// only with a curved geometry of order above 1.
TEST(SideLists, BoundarySidesAreWarpedOnlyWithACurvedGeometry) {
    struct Case {
        const char* what;
        int order, gorder;
        bool curveall, arc;
        bool warped;
    };
    const Case cases[] = {
        {"curveall, order 2", 2, 0, true, false, true},
        {"curved edge, order 2", 2, 0, false, true, true},
        {"straight edge, order 2", 2, 0, false, false, false},
        {"curveall, straight geometry", 2, 1, true, false, false},
        {"curveall, order 1", 1, 0, true, false, false},
    };
    for (const Case& c : cases) {
        SquareDomain square;
        if (c.arc) square.domain.edges[1].flags |= edge_curve;
        TestMesh mesh;
        mesh.select_basis(2, c.order, c.gorder);
        mesh_test::add_nodes(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
        mesh_test::add_triangles(mesh, {{1, 2, 3}, {3, 2, 4}});
        square.attach(mesh);
        mesh.curveall = c.curveall;
        mesh.resolve_nabors2();
        mesh.build_side_lists(false);
        int bottom = mesh.sidix(1, 3);
        EXPECT_EQ((mesh.sideflags[bottom] & SideFlag::WARPED) != 0, c.warped) << c.what;
        EXPECT_EQ((mesh.cellflags[1] & CellFlag::WARPED) != 0, c.warped) << c.what;
        EXPECT_FALSE(mesh.sideflags[mesh.sidix(1, 1)] & SideFlag::WARPED) << c.what << ": interior side";
    }
}

// A D shape: an arc (edge 1) and a line (edge 2) join the same two joints. A straight
// side from joint to joint lies on the line and takes its id, straight, however the
// edges are numbered.
TEST(SideLists, SideBetweenTwoJointsTakesTheNearerEdge) {
    Domain domain{nullptr};
    int low = domain_test::joint(domain, 0, -1);
    int high = domain_test::joint(domain, 0, 1);
    int arc = Edge::make_arc_edge(domain.edges, high, low, 0, arc_about_centre, DPoint2{0, 0}, 0, 0, &domain.bounds,
                                  TextLoc{}, nullptr);
    int line = Edge::make_line_edge(domain.edges, low, high, &domain.bounds, nullptr);
    Edge::joinings(domain.edges, domain.joints);
    ASSERT_TRUE(domain.edges[arc].flags & edge_curve);
    TestMesh mesh;
    mesh.select_basis(2, 2, 0);
    mesh_test::add_nodes(mesh, {{0, -1, 0}, {0, 1, 0}, {-0.5, 0, 0}});
    mesh_test::add_triangles(mesh, {{1, 2, 3}});
    mesh.domain = &domain;
    for (int n : {1, 2}) mesh.nodekind[n] = NodeKind::Joint;
    mesh.nbdid[1] = low;
    mesh.nbdid[2] = high;
    mesh.resolve_nabors2();
    mesh.build_side_lists(false);
    int straight = mesh.sidix(1, 3);
    EXPECT_EQ(mesh.sbdid[straight], line);
    EXPECT_FALSE(mesh.sideflags[straight] & SideFlag::WARPED);
    EXPECT_FALSE(mesh.cellflags[1] & CellFlag::WARPED);
    // Near the arc's middle the arc is the nearer edge.
    DPoint3 on_arc{-1, 0, 0};
    EXPECT_EQ(domain.shared_edge(domain_joint, low, domain_joint, high, &on_arc), arc);
}

// In 1D the end points of the segments are the sides; one at a joint node takes the
// joint's id.
TEST(SideLists, SegmentEndsAtJointsTakeTheJoint) {
    SquareDomain square;
    TestMesh mesh;
    mesh.select_basis(1, 1, 0);
    mesh_test::add_nodes(mesh, {{0, 0, 0}, {0.5, 0, 0}, {1, 0, 0}});
    mesh.new_cell1d(1, 2, 1);
    mesh.new_cell1d(2, 3, 1);
    mesh.nabor(1, 1) = 2;
    mesh.nabor(2, 2) = 1;
    mesh.domain = &square.domain;
    mesh.nodekind[3] = NodeKind::Joint;
    mesh.nbdid[3] = 2;
    mesh.build_side_lists(false);
    EXPECT_EQ(mesh.nsides, 3);
    EXPECT_EQ(row_of(mesh.sidix, 1), (Ints{1, 2}));
    EXPECT_EQ(row_of(mesh.sidix, 2), (Ints{3, 1}));
    EXPECT_EQ(mesh.sidekind[3], NodeKind::Joint);
    EXPECT_EQ(mesh.sbdid[3], 2);
    EXPECT_EQ(mesh.sbdid[2], 0);
    EXPECT_EQ(mesh.cellflags[2], CellFlag::LIVE | CellFlag::BOUNDING);
    EXPECT_EQ(mesh.cellflags[1], CellFlag::LIVE);
}

// Without a domain two Edge nodes of one edge share it.
TEST(SideLists, SharedEdgeWithoutADomain) {
    TestMesh mesh;
    mesh_test::make_two_triangles(mesh);
    struct Case {
        int kind_p, id_p, kind_q, id_q, edge;
    };
    const Case cases[] = {
        {NodeKind::Edge, 3, NodeKind::Edge, 3, 3},
        {NodeKind::Edge, 3, NodeKind::Edge, 4, 0},
        {NodeKind::Joint, 3, NodeKind::Edge, 3, 0},
        {NodeKind::Interior, 0, NodeKind::Interior, 0, 0},
    };
    for (const Case& c : cases) {
        mesh.nodekind[1] = static_cast<uint8_t>(c.kind_p);
        mesh.nbdid[1] = c.id_p;
        mesh.nodekind[2] = static_cast<uint8_t>(c.kind_q);
        mesh.nbdid[2] = c.id_q;
        EXPECT_EQ(mesh.shared_edge(1, 2), c.edge) << c.kind_p << " " << c.id_p << " " << c.kind_q << " " << c.id_q;
    }
}

TEST(SideLists, CellSelectionByRegionOrMaterial) {
    TestMesh mesh;
    mesh_test::make_two_triangles(mesh);
    mesh.cellreg[1] = 2;
    mesh.cellmat[1] = 3;
    mesh.cellreg[2] = 1;
    mesh.cellmat[2] = 3;
    struct Case {
        int cell, sel;
        bool selected;
    };
    const Case live[] = {{1, 0, true}, {1, 2, true}, {1, 1, false}, {1, -3, true}, {2, -3, true}, {2, -2, false}};
    for (const Case& c : live) EXPECT_EQ(mesh.cell_selected(c.cell, c.sel), c.selected) << c.cell << " " << c.sel;
    mesh.delete_cell(1);
    mesh.cellmat[1] = 3;
    EXPECT_FALSE(mesh.cell_selected(1, -3));
    EXPECT_FALSE(mesh.cell_selected(1, 0));
}

}  // namespace
