#include "geometry/meshgen/relax_workspace.h"

#include <gtest/gtest.h>

#include <cmath>

#include "geometry/meshgen/meshgen_fixtures.h"

namespace {

using mesh_test::TestMesh;

// A regular hexagon of side h around node 7 at the origin, six equilateral triangles.
void hexagon(TestMesh& mesh, double h) {
    mesh.select_basis(2, 1, 0);
    for (int k = 0; k < 6; ++k) mesh.new_node({h * std::cos(k * M_PI / 3), h * std::sin(k * M_PI / 3), 0}, 0);
    mesh.new_node({0, 0, 0}, 0);
    for (int k = 1; k <= 6; ++k) mesh.new_cell2d(7, k, k % 6 + 1, 1);
    mesh.resolve_nabors2();
}

DVector scales_of(const CoreMesh& mesh, double s) {
    DVector scales;
    scales.resize(mesh.nnodes);
    scales.fill(s);
    return scales;
}

TEST(RelaxWorkspace, TheWeightExponentSolvesTheTargetRatio) {
    RelaxWorkspace relax(2, 4.0);
    EXPECT_NEAR(relax.k, 3.2530809, 1e-7) << "six steps; a seventh gives 3.2530867";
    EXPECT_NEAR(relax.B, 0.0628738, 1e-7);
    EXPECT_NEAR(relax.A, 0.1015287, 1e-7);
    double slope = 2 * relax.B - relax.k * std::exp(-relax.k);
    EXPECT_NEAR(slope, 0, 1e-15) << "each side pulls the node to the distance of its scale";
}

// The centre of a regular hexagon of side h, with every scale its apothem h sqrt(3)/2,
// is the minimum: a node there stays, one moved off it comes back.
TEST(RelaxWorkspace, AHexagonCentreIsTheMinimum) {
    const double h = 2;
    const double apothem = h * std::sqrt(3.0) / 2;
    struct Case {
        const char* what;
        DPoint3 start;
        double tolerance;
    };
    const Case cases[] = {
        {"at the centre", {0, 0, 0}, 1e-12 * h},
        {"0.1 h from the side between nodes 1 and 2",
         {(apothem - 0.1 * h) * std::cos(M_PI / 6), (apothem - 0.1 * h) * std::sin(M_PI / 6), 0}, 1e-3 * h},
        {"near node 4", {-0.8 * h, 0.05 * h, 0}, 1e-3 * h},
    };
    for (const Case& c : cases) {
        TestMesh mesh;
        hexagon(mesh, h);
        mesh.pos[7] = c.start;
        DVector scales = scales_of(mesh, apothem);
        RelaxWorkspace relax(2, 4.0);
        relax.mesh = &mesh;
        relax.relax_pass2(7, &scales, 1.0);
        EXPECT_LT(std::hypot(mesh.pos[7].x, mesh.pos[7].y), c.tolerance) << c.what;
        EXPECT_LE(relax.iterations, RelaxWorkspace::kMaxIterations) << c.what;
    }
}

// Rings that give no sound system: the pass ends with the node where it is, finite,
// instead of looping or dividing by zero.
TEST(RelaxWorkspace, ADegenerateRingLeavesTheNodeFinite) {
    // Node 5 between two horizontal sides: every normal is vertical, the system singular.
    TestMesh flat;
    mesh_test::make_2d(flat, {{0, 1, 0}, {1, 1, 0}, {1, -1, 0}, {0, -1, 0}, {0.5, 0.3, 0}}, {{5, 2, 1}, {5, 4, 3}});
    RelaxWorkspace relax(2, 4.0);
    relax.mesh = &flat;
    EXPECT_EQ(relax.relax_pass2(5, nullptr, 1.0), 0);
    EXPECT_EQ(relax.iterations, 1);
    EXPECT_EQ(flat.pos[5].x, 0.5);
    EXPECT_EQ(flat.pos[5].y, 0.3);

    // Zero scales everywhere, and a stopping tolerance of zero.
    TestMesh mesh;
    hexagon(mesh, 1);
    mesh.pos[7] = {0.3, 0.1, 0};
    DVector zero = scales_of(mesh, 0);
    relax.mesh = &mesh;
    relax.relax_pass2(7, &zero, 1.0);
    EXPECT_TRUE(std::isfinite(mesh.pos[7].x) && std::isfinite(mesh.pos[7].y));
    EXPECT_LT(std::hypot(mesh.pos[7].x, mesh.pos[7].y), 0.5);
    relax.relax_pass2(7, nullptr, 0.0);
    EXPECT_LE(relax.iterations, RelaxWorkspace::kMaxIterations);
    EXPECT_LT(std::hypot(mesh.pos[7].x, mesh.pos[7].y), 1e-9);
}

}  // namespace
