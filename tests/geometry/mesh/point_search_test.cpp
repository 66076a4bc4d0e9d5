// The walk through the neighbour links to the cell that holds a point, and the ring
// search it falls back on.
#include <gtest/gtest.h>

#include "geometry/mesh/core_mesh.h"
#include "geometry/mesh/element.h"
#include "geometry/mesh/mesh_fixtures.h"

namespace {

using mesh_test::TestMesh;

struct PointSearch : testing::Test {
    static void SetUpTestSuite() { init_mesh_tables_once(); }
};

// A mesh that refuses the search every periodic or jump link.
class TaggedMesh : public TestMesh {
public:
    int side_boundary_tag(int, int) const override { return 1; }
};

TEST_F(PointSearch, APointOnASharedSideStaysInTheFirstCellLoaded) {
    TestMesh mesh;
    mesh_test::make_two_triangles(mesh);
    mesh_test::link_nabors(mesh);
    Element element;
    EXPECT_EQ(mesh.search_cell({0.5, 0.5, 0}, 1, element.locator, 0, 0), 1);
    EXPECT_EQ(element.cell, 1);
    EXPECT_EQ(mesh.search_cell({0.5, 0.5, 0}, 2, element.locator, 0, 0), 2);
    EXPECT_EQ(element.cell, 2);
    EXPECT_EQ(mesh.search_cell({0.8, 0.7, 0}, 1, element.locator, 0, 0), 2);
}

TEST_F(PointSearch, OutsideTheMeshTheWalkEndsAtABoundaryCell) {
    TestMesh mesh;
    mesh_test::make_two_triangles(mesh);
    mesh_test::link_nabors(mesh);
    Element element;
    EXPECT_EQ(mesh.search_cell({2, 0.5, 0}, 1, element.locator, 0, 0), -2);
    // Within the tolerance the end cell holds the point.
    EXPECT_EQ(mesh.search_cell({1.05, 0.5, 0}, 1, element.locator, 0, 0.1), 2);
    EXPECT_EQ(mesh.search_cell({1.05, 0.5, 0}, 1, element.locator, 0, 0.01), -2);
}

// The walk crosses a link -c unless the mesh tags that side; a side flag of its own does
// not decide.
TEST_F(PointSearch, PeriodicAndJumpLinksAreCrossedAsTheMeshSays) {
    auto link_by_jump = [](TestMesh& mesh) {
        mesh_test::make_two_triangles(mesh);
        mesh_test::build_sides(mesh);
        int shared = mesh.sidix(1, 1);
        mesh.sideflags[shared] |= SideFlag::PBC;
        mesh.nabor(1, 1) = -2;
        mesh.nabor(2, mesh.nabor_slot(2, 1)) = -1;
    };
    TestMesh plain;
    link_by_jump(plain);
    Element element;
    EXPECT_EQ(plain.search_cell({0.8, 0.7, 0}, 1, element.locator, 0, 0), 2);
    EXPECT_EQ(plain.walk_cells({0.8, 0.7, 0}, 1, element.locator, 0), 2);

    TaggedMesh tagged;
    link_by_jump(tagged);
    Element other;
    EXPECT_EQ(tagged.search_cell({0.8, 0.7, 0}, 1, other.locator, 0, 0), -1);
    EXPECT_EQ(tagged.walk_cells({0.8, 0.7, 0}, 1, other.locator, 0), -1);
}

// 150 copies of one triangle, each leading to the next across the side the point lies
// beyond: a cycle longer than the walk remembers. The walk stops after as many steps as
// there are cells and the ring search gives the answer.
TEST_F(PointSearch, AWalkLongerThanTheMeshEndsInTheRingSearch) {
    constexpr int kCells = 150;
    TestMesh mesh;
    mesh.select_basis(2, 1, 0);
    mesh_test::add_nodes(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    for (int c = 1; c <= kCells; ++c) mesh.new_cell2d(1, 2, 3, 1);
    for (int c = 1; c <= kCells; ++c) mesh.nabor(c, 1) = c % kCells + 1;
    Element element;
    int result = mesh.search_cell({0.8, 0.8, 0}, 1, element.locator, 0, 0);
    EXPECT_LT(result, 0);
    EXPECT_EQ(mesh.search_cell({0.2, 0.2, 0}, 7, element.locator, 0, 0), 7);
}

// A strip of 20 cells in a row: each ring reaches one cell further.
TEST_F(PointSearch, TheRingSearchLooksFourRingsFar) {
    TestMesh mesh;
    mesh_test::make_grid(mesh, 10, 1, 0);
    Element element;
    struct Case {
        DPoint3 point;
        int expected;
    };
    const Case cases[] = {
        {{0.2, 0.2, 0}, 1},    // the start cell
        {{1.8, 0.8, 0}, 4},
        {{2.2, 0.2, 0}, 5},    // the fourth ring
        {{2.8, 0.8, 0}, -1},   // one ring too far
    };
    for (const Case& c : cases) EXPECT_EQ(mesh.walk_cells(c.point, 1, element.locator, 0), c.expected);
    EXPECT_EQ(mesh.search_cell({2.8, 0.8, 0}, 1, element.locator, 0, 0), 6);
}

}  // namespace
