// The plan-box search for a node within a tolerance finds the node CoreMesh::make_node's
// scan finds: the lowest numbered one when nodes of two stacked sheets share a plan
// position or several lie within the tolerance, none for a point off the nodes or a
// tolerance of zero, the scan's answer for a tolerance wider than many boxes, and only
// among the nodes that were there when the boxes were made.
#include <gtest/gtest.h>

#include <random>

#include "geometry/meshgen/node_boxes.h"
#include "geometry/mesh/mesh_fixtures.h"

namespace {

// The scan's answer: make_node finds a node among the first count, or makes a new one.
int scanned(CoreMesh& mesh, const DPoint3& p, int count, double tol) {
    const int n = mesh.make_node(p, count, tol);
    return n <= count ? n : 0;
}

TEST(NodeBoxes, FindsTheNodeTheScanFinds) {
    mesh_test::TestMesh mesh;
    mesh_test::make_grid(mesh, 14, 9, 0.3);
    const int sheet = mesh.nnodes;
    // A second sheet above the first, every node over one of the first sheet's.
    for (int n = 1; n <= sheet; ++n) mesh.new_node({mesh.pos[n].x, mesh.pos[n].y, 1}, 0);
    mesh.pos[7].z = 1;   // one low node at the height of the upper sheet: it comes first
    mesh.nodeflags[30] &= static_cast<uint8_t>(~NodeFlag::LIVE);   // dead nodes are searched too
    const int count = mesh.nnodes;
    const NodeBoxes boxes(mesh, count);
    struct Case {
        const char* what;
        double tol;
        double jitter;   // of the query point from a node
    };
    const Case cases[] = {
        {"a node's own place", 1e-9, 0},
        {"near a node", 0.05, 0.04},
        {"between nodes", 0.05, 0.5},
        {"several within", 0.8, 0.3},
        {"wider than many boxes", 4, 1},
        {"everything within", 1e300, 3},
        {"zero tolerance", 0, 0},
    };
    std::mt19937 random(5);
    for (const Case& c : cases) {
        std::uniform_real_distribution<double> shift(-c.jitter, c.jitter);
        std::uniform_int_distribution<int> pick(1, count);
        for (int k = 0; k < 400; ++k) {
            const DPoint3& at = mesh.pos[pick(random)];
            const DPoint3 p{at.x + shift(random), at.y + shift(random), at.z + shift(random)};
            ASSERT_EQ(boxes.find(p, c.tol), scanned(mesh, p, count, c.tol)) << c.what << " at " << p.x << " "
                                                                            << p.y << " " << p.z;
        }
    }
    EXPECT_EQ(boxes.find({mesh.pos[7].x, mesh.pos[7].y, 1}, 1e-9), 7);
    EXPECT_EQ(boxes.find(mesh.pos[30], 1e-9), 30);
    EXPECT_EQ(boxes.find({-50, 60, 0}, 1), 0) << "far outside the grid";
}

TEST(NodeBoxes, SearchesOnlyTheNodesItWasMadeOver) {
    mesh_test::TestMesh mesh;
    mesh_test::make_grid(mesh, 4, 4, 0);
    const NodeBoxes boxes(mesh, 10);
    mesh.new_node({0.5, 0.5, 0}, 0);
    EXPECT_EQ(boxes.find({0.5, 0.5, 0}, 0.1), 0);
    EXPECT_EQ(boxes.find(mesh.pos[10], 0.1), 10);
    EXPECT_EQ(boxes.find(mesh.pos[11], 0.1), 0);
    const NodeBoxes none(mesh, 0);
    EXPECT_EQ(none.find(mesh.pos[1], 1), 0);
    // All nodes at one plan point: a single box.
    mesh_test::TestMesh column;
    column.select_basis(2, 1, 0);
    for (int k = 0; k < 5; ++k) column.new_node({2, 3, 0.25 * k}, 0);
    const NodeBoxes stacked(column, column.nnodes);
    EXPECT_EQ(stacked.find({2, 3, 0.5}, 0.1), 3);
    EXPECT_EQ(stacked.find({2, 3, 0.5}, 0.3), 2);
}

}  // namespace
