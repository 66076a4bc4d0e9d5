/*
 * Splits one triangle of a three-cell mesh at an interior node, then compares the node, neighbour
 * and node-to-cell tables with rows worked out by hand.
 */
#include <gtest/gtest.h>

#include <vector>

#include "geometry/mesh/comp_mesh.h"
#include "geometry/meshgen/meshgen_fixtures.h"

namespace {

using Ints = std::vector<int>;
using mesh_test::list_of;
using mesh_test::row_of;

struct NodeInsertion : testing::Test {
    static void SetUpTestSuite() { init_mesh_tables_once(); }
};

// T = (x, y, z) = nodes (1, 2, 3) with cell 2 across its side 1 and cell 3 across its
// side 2; side 3 lies on the boundary. Node 6 lies inside T.
TEST_F(NodeInsertion, AStarSplitReplacesATriangleByThree) {
    CompMesh mesh(nullptr, false, false);
    mesh_test::make_2d(mesh, {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 0}, {-1, 1, 0}},
                       {{1, 2, 3}, {3, 2, 4}, {1, 3, 5}});
    mesh.resolve_nabors2();
    // Side k lies opposite vertex k, so side 1 of T joins nodes 2 and 3.
    ASSERT_EQ(row_of(mesh.nabor, 1), (Ints{2, 3, 0}));
    int m = mesh.new_node({0.5, 0.5, 0}, 0);
    mesh.split_at_node2(1, m);
    // T keeps number 1, so the two added cells follow the existing three.
    int U = 4, W = 5;
    EXPECT_EQ(row_of(mesh.nodix, U), (Ints{2, 3, m}));
    EXPECT_EQ(row_of(mesh.nodix, W), (Ints{3, 1, m}));
    EXPECT_EQ(row_of(mesh.nodix, 1), (Ints{1, 2, m}));
    // With m in slot 3, side 3 is the old outer side and sides 1 and 2 face the sister cells.
    EXPECT_EQ(row_of(mesh.nabor, U), (Ints{W, 1, 2}));
    EXPECT_EQ(row_of(mesh.nabor, W), (Ints{1, U, 3}));
    EXPECT_EQ(row_of(mesh.nabor, 1), (Ints{U, W, 0})) << "the boundary entry stays";
    EXPECT_EQ(mesh.nabor(2, 3), U) << "the old neighbours point at U and W";
    EXPECT_EQ(mesh.nabor(3, 3), W);
    EXPECT_EQ(mesh.nabor_slot(2, 1) + mesh.nabor_slot(3, 1), 0);
    EXPECT_EQ(list_of(mesh.nodecells[m]), (Ints{U, W, 1}));
    // The order counts: U stands first, W last.
    EXPECT_EQ(list_of(mesh.nodecells[3]), (Ints{U, 2, 3, W}));
    // Twice the areas are 1, 2 and 1, adding up to T's 4.
    for (int c : {1, U, W}) EXPECT_GT(meshgen_test::twice_area(mesh, c), 0) << c;
    EXPECT_EQ(mesh.check_mesh("INSERT", 0x19), nullptr);
}

}  // namespace
