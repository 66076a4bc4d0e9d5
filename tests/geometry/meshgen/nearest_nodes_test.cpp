// The box search for the nearest node of a surface mesh finds what a scan of all nodes
// finds: at points inside, outside and between the nodes of a jittered grid lifted onto
// a curved surface, among nodes at equal distance the lowest number, and nothing when no
// node lies within the reach.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "geometry/meshgen/nearest_nodes.h"
#include "geometry/mesh/mesh_fixtures.h"

namespace {

TEST(NearestNodes, TheBoxSearchFindsTheNodeAScanFinds) {
    mesh_test::TestMesh mesh;
    mesh_test::make_grid(mesh, 12, 9, 0.3);
    for (int n = 1; n <= mesh.nnodes; ++n) mesh.pos[n].z = 0.05 * (mesh.pos[n].x * mesh.pos[n].x + mesh.pos[n].y);
    mesh.nodeflags[40] &= static_cast<uint8_t>(~NodeFlag::LIVE);   // a dead node is never found
    NearestNodes nearest(mesh);
    std::mt19937 random(3);
    std::uniform_real_distribution<double> plan(-3, 15), height(-2, 4);
    for (int k = 0; k < 2000; ++k) {
        const DPoint3 p{plan(random), plan(random), height(random)};
        EXPECT_EQ(nearest.find(p), NearestNodes::scan(mesh, p)) << p.x << " " << p.y << " " << p.z;
    }
    EXPECT_NE(nearest.find(mesh.pos[40]), 40);
}

TEST(NearestNodes, EqualDistancesGiveTheLowestNumberAndTheReachBoundsTheSearch) {
    mesh_test::TestMesh mesh;
    mesh_test::make_grid(mesh, 4, 4, 0);
    NearestNodes nearest(mesh);
    // Halfway between nodes 1 (0,0) and 2 (1,0), and at the centre of the first square.
    EXPECT_EQ(nearest.find({0.5, 0, 0}), 1);
    EXPECT_EQ(nearest.find({0.5, 0.5, 0}), 1);
    EXPECT_EQ(NearestNodes::scan(mesh, {0.5, 0.5, 0}), 1);
    EXPECT_EQ(nearest.find({2.2, 2.1, 3}, 2), 0) << "3 above the surface, nothing within 2";
    EXPECT_EQ(nearest.find({2.2, 2.1, 3}, 4), nearest.find({2.2, 2.1, 3}));
}

}  // namespace
