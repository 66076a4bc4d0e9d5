#include <gtest/gtest.h>

#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/local_numbering.h"
#include "geometry/mesh/mesh_fixtures.h"

namespace {

namespace ln = local_numbering;

struct TetJacobians : testing::Test {
    static void SetUpTestSuite() { init_mesh_tables_once(); }
};

// The unit tetrahedron (0,0,0), (1,0,0), (0,1,0), (0,0,1) as cell 1 and its mirror
// image below the plane z = 0 as cell 2 = (1, 3, 2, 5), curved, with legs.
void make_unit_pair(CompMesh& mesh) {
    mesh.curved = true;
    mesh.select_basis(3, 2, 0);
    for (const DPoint3& p : {DPoint3{0, 0, 0}, DPoint3{1, 0, 0}, DPoint3{0, 1, 0}, DPoint3{0, 0, 1}, DPoint3{0, 0, -1}})
        mesh.new_node(p, 0);
    mesh.new_cell3d(1, 2, 3, 4, 1);
    mesh.new_cell3d(1, 3, 2, 5, 1);
    mesh.resolve_nabors3(0);
    mesh.build_side_lists(false);
    mesh.build_leg_lists(true);
}

int leg_of(const CompMesh& mesh, int c, int p, int q) {
    return mesh.legix(c, ln::kLegOfPair[mesh.node_slot(c, p)][mesh.node_slot(c, q)]);
}

// A straight cell has ratio 1 whatever its shape and its legs' bulges: only WARPED
// cells are measured. Every Jacobian of a straight map is six times the volume.
TEST_F(TetJacobians, AStraightCellHasRatioOne) {
    struct Case {
        const char* what;
        DPoint3 apex;
    };
    const Case cases[] = {{"unit", {0, 0, 1}}, {"needle", {0, 0, 40}}, {"sliver", {0.4, 0.4, 0.01}}};
    for (const Case& c : cases) {
        CompMesh mesh(nullptr, false, false);
        make_unit_pair(mesh);
        mesh.pos[4] = c.apex;
        const double six_volumes = 6 * mesh.cell_volume3(1);
        for (int k = 0; k <= 4; ++k) EXPECT_NEAR(mesh.nodal_jacobian(1, k), six_volumes, 1e-12) << c.what << " " << k;
        mesh.bulge[leg_of(mesh, 1, 1, 2)] = {-0.25, 0, 0};
        EXPECT_EQ(mesh.jacobian_ratio(1), 1) << c.what;
    }
}

// A bulge (b, 0, 0) on the leg of vertices 1 and 2 of the WARPED unit cell turns the
// corner Jacobians at those vertices to 1 + 4b and 1 - 4b; the ratio is the straight
// Jacobian over the smallest, 100 once that is not positive.
TEST_F(TetJacobians, ABulgeChangesTheJacobiansAtItsEnds) {
    struct Case {
        double b;
        double at[5];   // vertex 0 (straight) to 4
        double ratio;
    };
    const Case cases[] = {
        {0, {1, 1, 1, 1, 1}, 1},
        {-0.125, {1, 0.5, 1.5, 1, 1}, 2},
        {-0.25, {1, 0, 2, 1, 1}, 100},
        {0.3, {1, 2.2, -0.2, 1, 1}, 100},
    };
    for (const Case& c : cases) {
        CompMesh mesh(nullptr, false, false);
        make_unit_pair(mesh);
        mesh.cellflags[1] |= CellFlag::WARPED;
        mesh.bulge[leg_of(mesh, 1, 1, 2)] = {c.b, 0, 0};
        for (int k = 0; k <= 4; ++k) EXPECT_NEAR(mesh.nodal_jacobian(1, k), c.at[k], 1e-12) << c.b << " vertex " << k;
        EXPECT_NEAR(mesh.jacobian_ratio(1), c.ratio, 1e-12) << c.b;
    }
}

// The ratio over a leg's cells at the leg's two ends takes the largest over the
// WARPED cells: the shared leg (1, 2) bulged by (-0.125, 0, 0) gives 2 in the upper
// cell; a bulge (0, 0, b) on the lower cell's leg (1, 5) makes it 1 / (1 - 4b) there,
// and 100 once that corner folds.
TEST_F(TetJacobians, TheLegRatioTakesTheLargestOverItsCells) {
    struct Case {
        const char* what;
        bool upper_warped, lower_warped;
        double b;
        double leg_ratio;
        bool any;
        double largest;
    };
    const Case cases[] = {
        {"no curved cell", false, false, 0.125, 1, false, 1},
        {"the upper cell", true, false, 0.125, 2, true, 2},
        {"both cells", true, true, 0.125, 4, true, 4},
        {"the lower corner folds", true, true, 0.25, 100, true, 100},
    };
    for (const Case& c : cases) {
        CompMesh mesh(nullptr, false, false);
        make_unit_pair(mesh);
        if (c.upper_warped) mesh.cellflags[1] |= CellFlag::WARPED;
        if (c.lower_warped) mesh.cellflags[2] |= CellFlag::WARPED;
        const int leg = leg_of(mesh, 1, 1, 2);
        ASSERT_EQ(leg, leg_of(mesh, 2, 1, 2));
        mesh.bulge[leg] = {-0.125, 0, 0};
        mesh.bulge[leg_of(mesh, 2, 1, 5)] = {0, 0, c.b};
        EXPECT_NEAR(mesh.leg_jacobian_ratio(1, 2, leg), c.leg_ratio, 1e-12) << c.what;
        LVector cells;
        cells.push(1);
        cells.push(2);
        double largest = 0;
        EXPECT_EQ(mesh.max_jacobian_ratio(cells, largest), c.any) << c.what;
        EXPECT_NEAR(largest, c.largest, 1e-12) << c.what;
    }
}

}  // namespace
