#include "geometry/meshgen/relax_workspace.h"

#include <gtest/gtest.h>

#include <cmath>

#include "geometry/meshgen/meshgen_fixtures.h"
#include "geometry/meshgen/tet_cleanup_fixtures.h"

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

// The dimension does not enter: the plane and the tetrahedral passes share k.
TEST(RelaxWorkspace, TheWeightExponentSolvesTheTargetRatio) {
    for (int dimension : {2, 3}) {
        RelaxWorkspace relax(dimension, 4.0);
        EXPECT_NEAR(relax.k, 3.2530809, 1e-7) << "six steps; a seventh gives 3.2530867";
        EXPECT_NEAR(relax.B, 0.0628738, 1e-7);
        EXPECT_NEAR(relax.A, 0.1015287, 1e-7);
        double slope = 2 * relax.B - relax.k * std::exp(-relax.k);
        EXPECT_NEAR(slope, 0, 1e-15) << "each side pulls the node to the distance of its scale";
    }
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

// ---- tetrahedra ----

double distance_from_origin(const DPoint3& p) { return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z); }

// The centre of the octahedron of unit vertices, cut into eight cells, is the minimum
// of its face potential whatever the scales: a node there stays, one moved towards a
// vertex, a face or an edge comes back.
TEST(RelaxWorkspace, TheOctahedronCentreIsTheMinimum) {
    init_mesh_tables_once();
    struct Case {
        const char* what;
        DPoint3 start;
        double tolerance;
    };
    const Case cases[] = {
        {"at the centre", {0, 0, 0}, 1e-12},
        {"0.1 towards vertex (1, 0, 0)", {0.1, 0, 0}, 1e-3},
        {"0.1 towards the face of (1, 0, 0), (0, 1, 0), (0, 0, 1)", {0.0577, 0.0577, 0.0577}, 1e-3},
        {"0.3 towards the edge of (0, -1, 0), (0, 0, -1)", {0, -0.212, -0.212}, 1e-3},
    };
    for (const Case& c : cases) {
        CompMesh mesh(nullptr, true, false);
        cleanup_test::make_octahedron_star(mesh);
        mesh.pos[7] = c.start;
        RelaxWorkspace relax(3, 4.0);
        relax.mesh = &mesh;
        relax.relax_pass3(7, mesh.nodescale, 1.0);
        EXPECT_LT(distance_from_origin(mesh.pos[7]), c.tolerance) << c.what;
        EXPECT_LE(relax.iterations, RelaxWorkspace::kMaxIterations) << c.what;
    }
}

// A shell that gives no sound system ends the pass with the node where it is, finite,
// after at most the iteration limit: every face in one plane makes the system singular,
// and zero scales leave only the floor of the face scales.
TEST(RelaxWorkspace, ADegenerateShellLeavesTheNodeFinite) {
    init_mesh_tables_once();
    CompMesh flat(nullptr, true, false);
    cleanup_test::make_octahedron_star(flat);
    for (int k = 1; k <= 6; ++k) flat.pos[k].z = 0;
    flat.pos[7] = {0.1, 0.2, 0};
    RelaxWorkspace relax(3, 4.0);
    relax.mesh = &flat;
    EXPECT_EQ(relax.relax_pass3(7, flat.nodescale, 1.0), 0);
    EXPECT_EQ(relax.iterations, 1);
    EXPECT_EQ(flat.pos[7].x, 0.1);
    EXPECT_EQ(flat.pos[7].y, 0.2);

    CompMesh unscaled(nullptr, true, false);
    cleanup_test::make_octahedron_star(unscaled);
    for (int k = 1; k <= unscaled.nnodes; ++k) unscaled.nodescale[k] = 0;
    unscaled.pos[7] = {0.2, -0.1, 0.05};
    relax.mesh = &unscaled;
    relax.relax_pass3(7, unscaled.nodescale, 1.0);
    EXPECT_LE(relax.iterations, RelaxWorkspace::kMaxIterations);
    const DPoint3& p = unscaled.pos[7];
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    EXPECT_LT(distance_from_origin(p), 0.5) << "the node stays inside its shell";
}

}  // namespace
