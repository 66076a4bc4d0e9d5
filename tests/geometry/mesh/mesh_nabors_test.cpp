#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry/mesh/core_mesh.h"
#include "geometry/mesh/mesh_fixtures.h"
#include "support/capture.h"

namespace {

using mesh_test::list_of;
using mesh_test::row_of;
using mesh_test::TestMesh;
using Ints = std::vector<int>;

// Two triangles link only across a side they run in opposite orders; every other side
// counts as boundary.
TEST(NaborResolution, TrianglesLinkAcrossOppositelyRunSides) {
    struct Case {
        const char* what;
        Ints second;
        int boundary;
        Ints first_row, second_row;
    };
    const Case cases[] = {
        {"opposite orientation", {3, 2, 4}, 4, {2, 0, 0}, {0, 0, 1}},
        {"same orientation", {2, 3, 4}, 6, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        TestMesh mesh;
        mesh_test::make_2d(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{1, 2, 3}, c.second});
        mesh.nabor.fill(7);
        EXPECT_EQ(mesh.resolve_nabors2(), c.boundary) << c.what;
        EXPECT_EQ(row_of(mesh.nabor, 1), c.first_row) << c.what;
        EXPECT_EQ(row_of(mesh.nabor, 2), c.second_row) << c.what;
        EXPECT_TRUE(mesh.validnabors);
    }
}

// 1D: segments meet end to start; two that start at one node are fatal, after the
// message and the grid report.
TEST(NaborResolution, SegmentsLinkEndToStart) {
    TestMesh chain;
    chain.select_basis(1, 1, 0);
    mesh_test::add_nodes(chain, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    chain.new_cell1d(1, 2, 1);
    chain.new_cell1d(2, 3, 1);
    chain.resolve_nabors1();
    EXPECT_EQ(row_of(chain.nabor, 1), (Ints{2, 0}));
    EXPECT_EQ(row_of(chain.nabor, 2), (Ints{0, 1}));
    EXPECT_TRUE(chain.validnabors);

    TestMesh fork;
    fork.select_basis(1, 1, 0);
    mesh_test::add_nodes(fork, {{0, 0, 0}, {1, 0, 0}, {-1, 0, 0}});
    fork.new_cell1d(1, 2, 1);
    fork.new_cell1d(1, 3, 1);
    mesh_test::JobLogSilence quiet;
    test_support::LogCapture log;
    test_support::ErrorFileCapture errors;
    std::string message;
    try {
        fork.resolve_nabors1();
    } catch (const RTException& e) {
        message = e.message();
    }
    EXPECT_EQ(message.rfind("Error: Bad 1D Nabors\n", 0), 0u) << message;
    EXPECT_NE(log.text().find("Bad 1D Nabors (1,2)\n"), std::string::npos) << log.text();
    std::string report = errors.text();
    size_t title = report.find(" BAD 1D NABORS 1D GRID REPORT(");
    EXPECT_NE(title, std::string::npos) << report;
    EXPECT_LT(title, report.find("Error: Bad 1D Nabors")) << "the report comes before the error";
}

// A cell with a repeated vertex goes before linking, and the cells after it move down.
TEST(NaborResolution, CellWithRepeatedVertexIsDroppedFirst) {
    TestMesh mesh;
    mesh_test::make_2d(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 0, 0}, {2, 1, 0}, {3, 0, 0}},
                       {{1, 2, 3}, {5, 5, 7}, {3, 2, 4}});
    EXPECT_EQ(mesh.resolve_nabors2(), 4);
    EXPECT_EQ(mesh.ncells, 2);
    EXPECT_EQ(row_of(mesh.nodix, 2), (Ints{3, 2, 4}));
    EXPECT_EQ(row_of(mesh.nabor, 1), (Ints{2, 0, 0}));
    EXPECT_EQ(row_of(mesh.nabor, 2), (Ints{0, 0, 1}));
    EXPECT_EQ(mesh.nodecells[5].length(), 0);
    EXPECT_EQ(list_of(mesh.nodecells[4]), (Ints{2}));
}

// A dead row is neither a neighbour nor a boundary side.
TEST(NaborResolution, DeadCellsCountNoBoundarySides) {
    TestMesh mesh;
    mesh_test::make_2d(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}}, {{1, 2, 3}, {3, 2, 4}, {2, 5, 4}});
    mesh.delete_cell(3);
    EXPECT_EQ(mesh.resolve_nabors2(), 4);
    EXPECT_EQ(row_of(mesh.nabor, 3), (Ints{0, 0, 0}));
}

// naborize2 links the cells around one node again after a local change.
TEST(NaborResolution, NaborizeRelinksTheCellsOfOneNode) {
    TestMesh mesh;
    mesh_test::make_two_triangles(mesh);
    mesh.naborize2(4);
    EXPECT_EQ(row_of(mesh.nabor, 2), (Ints{0, 0, 0})) << "node 4 has one cell";
    mesh.naborize2(2);
    EXPECT_EQ(row_of(mesh.nabor, 1), (Ints{2, 0, 0}));
    EXPECT_EQ(row_of(mesh.nabor, 2), (Ints{0, 0, 1}));
}

// The unit square around a centre node 5, with one more triangle below side (1, 2);
// collapsing 5 into 2 retires the two cells of the edge (2, 5) and links their outer
// neighbours to each other, or to the boundary where they had none.
TEST(NaborResolution, CollapseEdgeLinksTheCellsAroundTheSurvivor) {
    TestMesh mesh;
    mesh_test::make_2d(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0.5, 0.5, 0}, {0.5, -1, 0}},
                       {{1, 2, 5}, {2, 4, 5}, {4, 3, 5}, {3, 1, 5}, {2, 1, 6}});
    mesh.resolve_nabors2();
    LVector cells, edge;
    EXPECT_EQ(mesh.collapse_edge(2, 5, cells, edge), 2);
    EXPECT_EQ(list_of(edge), (Ints{1, 2}));
    EXPECT_FALSE(mesh.nodeflags[5] & NodeFlag::LIVE);
    for (int c : {1, 2}) EXPECT_FALSE(mesh.cellflags[c] & CellFlag::LIVE) << c;
    EXPECT_EQ(row_of(mesh.nodix, 3), (Ints{4, 3, 2}));
    EXPECT_EQ(row_of(mesh.nodix, 4), (Ints{3, 1, 2}));
    EXPECT_EQ(row_of(mesh.nabor, 3), (Ints{4, 0, 0}));
    EXPECT_EQ(row_of(mesh.nabor, 4), (Ints{5, 3, 0}));
    EXPECT_EQ(row_of(mesh.nabor, 5), (Ints{0, 0, 4}));
    EXPECT_EQ(list_of(mesh.nodecells[2]), (Ints{5, 3, 4}));
    EXPECT_EQ(list_of(mesh.nodecells[1]), (Ints{4, 5}));
    EXPECT_EQ(list_of(mesh.nodecells[4]), (Ints{3}));
}

}  // namespace
