// Cells of the mesh in an Element: loading, centres, the inside test and its refusals.
#include <gtest/gtest.h>

#include <string>

#include "geometry/mesh/core_mesh.h"
#include "geometry/mesh/element.h"
#include "geometry/mesh/mesh_fixtures.h"
#include "support/capture.h"

namespace {

using mesh_test::TestMesh;

// GoogleTest runs SetUpTestSuite once, before the suite's first test, so no test has to prepare
// the shared tables itself.
struct CellGeometry : testing::Test {
    static void SetUpTestSuite() { init_mesh_tables_once(); }
};

TEST_F(CellGeometry, LoadingACellFillsItsListsAndGeometry) {
    TestMesh mesh;
    mesh_test::make_two_triangles(mesh);
    mesh_test::build_sides(mesh);
    // Set after the mesh is built and before the load, so the region 4 expected below shows that
    // loading reads cellreg at that moment.
    mesh.cellreg[2] = 4;
    Element element;
    mesh.load_element(element, 2);
    EXPECT_EQ(element.cell, 2);
    EXPECT_EQ(element.region, 4);
    EXPECT_EQ(mesh_test::list_of(element.enodix), (std::vector<int>{3, 2, 4}));
    EXPECT_EQ(mesh_test::list_of(element.enabor), mesh_test::row_of(mesh.nabor, 2));
    EXPECT_EQ(mesh_test::list_of(element.esidix), mesh_test::row_of(mesh.sidix, 2));
    // Slot 3 is the third node of the cell's list, node 4 at (1, 1). Indexing by mesh number would
    // give node 3, whose x is 0.
    EXPECT_EQ(element.pos[3].x, 1);
    EXPECT_EQ(element.pos[3].y, 1);
    EXPECT_DOUBLE_EQ(element.sarea, 0.5);
}

TEST_F(CellGeometry, TheCentreOfACellIsItsMappedCentroid) {
    TestMesh straight;
    mesh_test::make_two_triangles(straight);
    Element element;
    // The element arrives unloaded here and still holds the straight mesh's cell at the curved
    // call, so map_to_cell must load the cell it is asked for. The corners (0, 1), (1, 0) and (1,
    // 1) average to 2/3 both ways.
    DPoint3 centre = straight.map_to_cell(2, element);
    EXPECT_DOUBLE_EQ(centre.x, 2.0 / 3);
    EXPECT_DOUBLE_EQ(centre.y, 2.0 / 3);

    // A curved cell moves by 4/9 of the bulges of its sides.
    TestMesh curved;
    mesh_test::make_curved_triangle(curved, {0.09, 0.18, 0});
    centre = curved.map_to_cell(1, element);
    EXPECT_NEAR(centre.x, 1.0 / 3 + 0.04, 1e-15);
    EXPECT_NEAR(centre.y, 1.0 / 3 + 0.08, 1e-15);
}

TEST_F(CellGeometry, TheSmallestCoordinateIsTheInsideTest) {
    struct Case {
        const char* what;
        DPoint3 point;
        double smallest;   // NAN: only the sign is fixed
        int sign;
    };
    const Case cases[] = {
        {"a vertex", {1, 0, 0}, 0, 0},
        {"the middle of the shared side", {0.5, 0.5, 0}, 0, 0},
        {"inside", {0.25, 0.25, 0}, 0.25, 1},
        {"beside the square", {2, 0.5, 0}, -1.5, -1},
    };
    TestMesh mesh;
    mesh_test::make_two_triangles(mesh);
    Element element;
    mesh.load_element(element, 0);
    Locator& locator = element.locator;
    for (const Case& c : cases) {
        locator.point = c.point;
        // In the triangle (0, 0), (1, 0), (0, 1) the point (2, 0.5) has coordinates -1.5, 2 and
        // 0.5, so the smallest is negative outside, zero on the border and positive inside.
        double m = mesh.cell_min_coordinate(1, locator);
        EXPECT_NEAR(m, c.smallest, 1e-15) << c.what;
        EXPECT_DOUBLE_EQ(m, mesh.straight_min_coordinate(1, c.point)) << c.what;
        EXPECT_DOUBLE_EQ(locator.min_coordinate(2), m) << c.what;
        EXPECT_NEAR(locator.p + locator.q + locator.r, 1, 1e-15) << c.what;
    }

    // A line gives its coordinates in vertex order.
    TestMesh line;
    line.select_basis(1, 1, 0);
    mesh_test::add_nodes(line, {{1, 0, 0}, {3, 0, 0}});
    line.new_cell1d(1, 2, 1);
    Element on_line;
    line.load_element(on_line, 0);
    on_line.locator.point = {1.5, 0, 0};
    // On the line from 1 to 3, x = 1.5 is a quarter of the way, giving 0.75 and 0.25. At x = 4 the
    // pair is -0.5 and 1.5.
    EXPECT_DOUBLE_EQ(line.cell_min_coordinate(1, on_line.locator), 0.25);
    EXPECT_DOUBLE_EQ(on_line.locator.p, 0.75);
    on_line.locator.point = {4, 0, 0};
    EXPECT_DOUBLE_EQ(line.cell_min_coordinate(1, on_line.locator), -0.5);
}

TEST_F(CellGeometry, ACurvedCellIsTestedByItsCurvedShape) {
    TestMesh mesh;
    mesh_test::make_curved_triangle(mesh, {0.1, 0.1, 0});
    Element element;
    mesh.load_element(element, 0);
    // Here x + y is 1.1, beyond the straight line x + y = 1, so a positive result depends on the
    // bulge.
    element.locator.point = {0.55, 0.55, 0};
    EXPECT_GT(mesh.cell_min_coordinate(1, element.locator), 0);
    EXPECT_EQ(element.cell, 1);
    // The point lies well inside the cell, so the refusal is about the six-node kind and not the
    // place.
    std::string message = test_support::raised_by([&] { mesh.straight_min_coordinate(1, {0.2, 0.2, 0}); });
    EXPECT_NE(message.find("Bad Cell Geometry (tri6)"), std::string::npos) << message;
}

TEST_F(CellGeometry, CellsWithoutAnInsideTestAreRefused) {
    TestMesh mesh;
    mesh_test::make_two_triangles(mesh);
    // The basis is swapped once the mesh is complete, so the cells themselves stay valid and only
    // the basis can cause the refusal.
    mesh.vbasis = &basis_descs[basis_id::no_basis];
    Element element;
    element.attach(mesh);
    std::string message = test_support::raised_by([&] { mesh.cell_min_coordinate(1, element.locator); });
    EXPECT_NE(message.find("Bad Cell Type (no_basis)"), std::string::npos) << message;
}

}  // namespace
