// The bulges of curved legs of a tetrahedral mesh on the unit box: a leg whose ends
// share neither a domain edge nor a domain face keeps a zero bulge, and the edge
// midpoint search is refused below 3D.
#include <gtest/gtest.h>

#include <string>

#include "baselib/runtime/rt_exception.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/tet_fixtures.h"
#include "solve/formulation/evaluator.h"
#include "support/capture.h"

namespace {

using tet_test::k6_node;

// The leg of the mesh joining the two nodes; 0 when there is none.
int leg_between(const CoreMesh& mesh, int p, int q) {
    for (int l = 1; l <= mesh.nlegs; ++l) {
        int a = 0, b = 0;
        mesh.leg_vertices(a, b, l);
        if ((a == p && b == q) || (a == q && b == p)) return l;
    }
    return 0;
}

// The cube's long diagonal runs through the inside: its ends, two corners, share no
// edge and no face of the box.
TEST(CurvedLegs3, AWarpedLegWhoseEndsShareNoEdgeOrFaceGetsAZeroBulge) {
    auto box = tet_test::box_domain();
    CompMesh mesh{nullptr, false, false};
    tet_test::make_linked_grid(mesh, box.get(), 1);
    mesh.select_basis(3, 2, 2);
    mesh.curved = true;
    const int diagonal = leg_between(mesh, k6_node(0, 0, 0), k6_node(1, 1, 1));
    ASSERT_GT(diagonal, 0);
    mesh.bulge.resize(mesh.nlegs, mesh.maxlegs);
    mesh.bulge[diagonal] = DPoint3{0.1, 0.2, 0.3};
    mesh.legflags[diagonal] |= LegFlag::WARPED;
    Evaluator evaluator;
    mesh.midsides3(evaluator);
    EXPECT_EQ(mesh.bulge[diagonal].x, 0);
    EXPECT_EQ(mesh.bulge[diagonal].y, 0);
    EXPECT_EQ(mesh.bulge[diagonal].z, 0);
}

TEST(CurvedLegs3, TheEdgeMidpointOfA2DMeshIsAnInternalError) {
    Domain plane{nullptr};
    CompMesh mesh{nullptr, false, false};
    mesh.select_basis(2, 1, 1);
    mesh.domain = &plane;
    mesh.new_node(DPoint3{0, 0, 0}, 0);
    mesh.new_node(DPoint3{1, 0, 0}, 0);
    Evaluator evaluator;
    DVector dist;
    DPoint3Vector px;
    DPoint3 out;
    test_support::LogCapture quiet;
    try {
        mesh.push_to_edge_3d(out, 1, 2, 1, dist, px, evaluator);
        ADD_FAILURE() << "no error";
    } catch (const RTException& e) {
        EXPECT_NE(std::string(e.message()).find("call to push_to_edge_3d is not 3D!"), std::string::npos)
            << e.message();
    }
}

}  // namespace
