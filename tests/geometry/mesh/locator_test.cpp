/*
 * Exercises a Locator, which turns a physical point into the barycentric coordinates p, q, r, s of
 * one cell and then supplies gradients, derivatives, normals and interpolated values there. The
 * tests mostly share one path: build a small TestMesh, load a cell into an Element, place that
 * Element's own locator with localize or at_reference, then read results off it. The order
 * matters, because the locator works on the cell last loaded and the derivative calls work at the
 * point last placed. Expected values come from closed forms, from straight coordinates worked out
 * separately, or from mapping coordinates back to the point. Cells, nodes, dofs and sides count
 * from 1, while the coordinate helper and the jac and grad arrays count from 0.
 */
#include "geometry/mesh/locator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "geometry/mesh/element.h"
#include "geometry/mesh/mesh_fixtures.h"
#include "support/capture.h"

namespace {

using mesh_test::TestMesh;

// GoogleTest runs SetUpTestSuite once before the first test of the suite, so the shared mesh
// tables are in place before a basis is selected.
struct LocatorTest : testing::Test {
    static void SetUpTestSuite() { init_mesh_tables_once(); }
};

// Gives the coordinates an index so that loops can compare them with a vertex number: k = 0 is p
// and k = 3 is s. There is no range check, so k must stay within 0 to 3.
double coordinate(const Locator& locator, int k) {
    const double c[4] = {locator.p, locator.q, locator.r, locator.s};
    return c[k];
}

// The coefficients of a field on the loaded cell, from its values at the physical places
// of the dofs' reference positions.
void fit_field(Element& element, const std::function<double(const DPoint3&)>& f) {
    // The cell must already be loaded, since ndof, the basis and map_point all depend on it. The
    // nodal values are only input: get_tslice turns them into the coefficients that callers
    // afterwards read from element.tslice.
    DVector nodal;
    nodal.resize(element.ndof);
    const PointTable& nodes = *element.ubasis->nodes;
    for (int d = 1; d <= element.ndof; ++d) {
        DPoint3 x;
        element.map_point(x, nodes[d].coord);
        nodal[d] = f(x);
    }
    element.get_tslice(nodal);
}

// ---- localisation ----

TEST_F(LocatorTest, VerticesLocalizeToUnitCoordinatesInEveryDimension) {
    struct Case {
        int dim;
        std::vector<DPoint3> vertices;
    };
    const Case cases[] = {
        {1, {{0.5, 0, 0}, {2.5, 0, 0}}},
        {2, {{0.2, 0.1, 0}, {1.3, 0.4, 0}, {0.5, 1.1, 0}}},
        {3, {{0, 0, 0}, {1, 0.1, 0}, {0.2, 1, 0}, {0.1, 0.3, 1.2}}},
    };
    for (const Case& c : cases) {
        TestMesh mesh;
        mesh.select_basis(c.dim, 1, 0);
        for (const DPoint3& v : c.vertices) mesh.new_node(v, 0);
        // Nodes are numbered from 1 in the order they were added, so c.vertices[v] is node v + 1.
        if (c.dim == 1) mesh.new_cell1d(1, 2, 1);
        if (c.dim == 2) mesh.new_cell2d(1, 2, 3, 1);
        if (c.dim == 3) mesh.new_cell3d(1, 2, 3, 4, 1);
        Element element;
        mesh.load_element(element, 1);
        Locator& locator = element.locator;
        // A cell of dimension d has d + 1 vertices and as many coordinates, hence the inclusive
        // bounds. In 2D, v = 1 places the point at (1.3, 0.4) and must give p = 0, q = 1, r = 0.
        for (int v = 0; v <= c.dim; ++v) {
            locator.localize(c.vertices[v]);
            for (int k = 0; k <= c.dim; ++k)
                EXPECT_NEAR(coordinate(locator, k), k == v ? 1 : 0, 1e-14) << c.dim << "D vertex " << v + 1;
        }
    }
}

TEST_F(LocatorTest, AnOutsidePointIsInsideOnceTheToleranceExceedsItsCoordinate) {
    TestMesh mesh;
    mesh_test::make_2d(mesh, {{0.2, 0.1, 0}, {1.3, 0.4, 0}, {0.5, 1.1, 0}}, {{1, 2, 3}});
    Element element;
    mesh.load_element(element, 1);
    Locator& locator = element.locator;
    DPoint3 outside{1.2, 1.0, 0};
    locator.localize(outside);
    // With these vertices twice the area is 1.01, and the point gets about p = -0.406, q = 0.723,
    // r = 0.683. The smallest is therefore p, and a tolerance has to pass 0.406 before the point
    // counts as inside.
    double smallest = locator.min_coordinate(2);
    ASSERT_LT(smallest, 0);
    double margin = 0;
    // The margin is filled in even when the answer is false, and it is the same smallest
    // coordinate that min_coordinate reports.
    EXPECT_FALSE(locator.localize_inside(outside, 0, &margin));
    EXPECT_DOUBLE_EQ(margin, smallest);
    // The factors 0.999 and 1.001 bracket the threshold without touching it, so the test does not
    // settle what happens at exact equality.
    EXPECT_FALSE(locator.localize_inside(outside, -smallest * 0.999));
    EXPECT_TRUE(locator.localize_inside(outside, -smallest * 1.001));
    EXPECT_TRUE(locator.localize_inside({0.6, 0.5, 0}, 0));
    EXPECT_FALSE(element.contains(outside, 0));
    EXPECT_TRUE(element.contains(outside, 1));
}

TEST_F(LocatorTest, ADegenerateTriangleGivesTheSingleSentinel) {
    double out[3];
    // Three points on one line have no area, and the four points below all lie in the plane z = 0
    // and span no volume. A division by that zero must not leak out as infinity or NaN: each
    // coordinate gets the same large negative number, compared exactly.
    area_coordinates(out, {0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {0.5, 0.2, 0});
    for (double c : out) EXPECT_EQ(c, -9.999999933815813e36);
    double tet[4];
    volume_coordinates(tet, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0.2, 0.2, 0.2});
    for (double c : tet) EXPECT_EQ(c, -9.999999933815813e36);
}

TEST_F(LocatorTest, NewtonOnACurvedTriangle) {
    struct Case {
        const char* what;
        DPoint3 bulge;
        DPoint3 point;
        bool newton;            // refined at all
        bool straight_answer;   // the straight coordinates stand
    };
    const Case cases[] = {
        {"zero bulges converge in one step", {0, 0, 0}, {0.3, 0.2, 0}, true, true},
        {"a point in the bulge", {0.1, 0.1, 0}, {0.55, 0.55, 0}, true, false},
        {"a point far away keeps the straight coordinates", {0.1, 0.1, 0}, {4, 4, 0}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestMesh mesh;
        mesh_test::make_curved_triangle(mesh, c.bulge);
        Element element;
        mesh.load_element(element, 1);
        Locator& locator = element.locator;
        locator.localize(c.point);
        // The reference answer uses only the three corners and ignores the bulge. For (0.55, 0.55)
        // it is p = 1 - 0.55 - 0.55 = -0.1, and for (4, 4) it is p = -7.
        double straight[3];
        area_coordinates(straight, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, c.point);
        if (c.straight_answer) {
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(coordinate(locator, k), straight[k], 1e-15);
        }
        EXPECT_EQ(locator.newton_steps > 0, c.newton);
        // Without a bulge the straight coordinates already solve the curved map, so the first step
        // finds nothing left to correct.
        if (c.bulge.x == 0) {
            EXPECT_EQ(locator.newton_steps, 1);
        }
        if (!c.straight_answer) {
            EXPECT_GT(locator.newton_steps, 1);
            EXPECT_GE(locator.min_coordinate(2), 0);
            // The straight triangle rejects this point while the refined coordinates are all
            // non-negative, which shows that the curved shape decides. Mapping them back must then
            // reproduce the point.
            EXPECT_LT(straight[0], 0);
            double coords[4];
            locator.get_coordinates(coords);
            DPoint3 back;
            element.map_point(back, coords);
            EXPECT_NEAR(back.x, c.point.x, 1e-12);
            EXPECT_NEAR(back.y, c.point.y, 1e-12);
        }
    }
}

// A folded cell: the bulge (-1,-1) maps no coordinates to (0.5, 0.5), so Newton cannot
// converge, and every restart runs with twice the iterations and a fifth of the step
// limit until the limit is 0.001 or less (1, 0.2, 0.04, 0.008, 0.0016, 0.00032).
TEST_F(LocatorTest, NewtonWithoutASolutionRestartsUntilTheStepLimitIsSmall) {
    TestMesh mesh;
    mesh_test::make_curved_triangle(mesh, {-1, -1, 0});
    Element element;
    mesh.load_element(element, 1);
    element.locator.localize({0.5, 0.5, 0});
    // The counter adds up over restarts instead of starting afresh: six rounds, from 10 iterations
    // at limit 1 to 320 at limit 0.00032, make 630. The limit is tested after a round, so the
    // round at 0.00032 still runs.
    EXPECT_EQ(element.locator.newton_steps, 10 + 20 + 40 + 80 + 160 + 320);
}

// ---- the Jacobian ----

TEST_F(LocatorTest, TheInverseMapUndoesTheJacobian) {
    struct Case {
        int dim;
        std::vector<DPoint3> vertices;
    };
    const Case cases[] = {
        {1, {{0.5, 0, 0}, {2.5, 0, 0}}},
        {2, {{0.2, 0.1, 0}, {1.3, 0.4, 0}, {0.5, 1.1, 0}}},
        {3, {{0, 0, 0}, {1, 0.1, 0}, {0.2, 1, 0}, {0.1, 0.3, 1.2}}},
    };
    for (const Case& c : cases) {
        TestMesh mesh;
        mesh.select_basis(c.dim, 1, 0);
        for (const DPoint3& v : c.vertices) mesh.new_node(v, 0);
        if (c.dim == 1) mesh.new_cell1d(1, 2, 1);
        if (c.dim == 2) mesh.new_cell2d(1, 2, 3, 1);
        if (c.dim == 3) mesh.new_cell3d(1, 2, 3, 4, 1);
        Element element;
        mesh.load_element(element, 1);
        Locator& locator = element.locator;
        const double centre[4] = {0.25, 0.25, 0.25, 0.25};
        // Four quarters add up to 1 only for a tetrahedron. That does no harm on the line and the
        // triangle, because a straight cell has the same Jacobian everywhere.
        locator.at_reference(centre);
        for (int i = 0; i < c.dim; ++i)
            for (int j = 0; j < c.dim; ++j) {
                double sum = 0;
                for (int k = 0; k < c.dim; ++k) sum += locator.jac[i][k] * locator.grad[k][j];
                EXPECT_NEAR(sum, i == j ? 1 : 0, 1e-14) << c.dim << "D (" << i << "," << j << ")";
            }
        // The measure can carry a sign, so only its size is compared with the element's area,
        // length or volume.
        EXPECT_NEAR(std::fabs(locator.measure), element.sarea, 1e-15) << c.dim << "D";
    }
    TestMesh mesh;
    mesh_test::make_two_triangles(mesh);
    Element element;
    mesh.load_element(element, 1);
    Locator& locator = element.locator;
    locator.localize({0.2, 0.3, 0});
    // The geometry gradients carry det / 2 in a plane.
    DVector gx, gy, gz;
    locator.geometry_gradients(gx, gy, gz);
    // On this unit right triangle det is 1: p falls by 1 per unit of x, giving -1 / 2, and r rises
    // by 1 per unit of y, giving 1 / 2.
    EXPECT_DOUBLE_EQ(gx[1], -0.5);
    EXPECT_DOUBLE_EQ(gy[3], 0.5);
    EXPECT_EQ(gz[2], 0);
    // The order of these two checks matters. The same geometry_gradients call succeeded above and
    // raises only after the refused jacobian call, so that failure leaves its mark on the locator.
    std::string message = test_support::raised_by([&] { locator.jacobian(basis_descs[0]); });
    EXPECT_NE(message.find("ILLEGAL JACOBIAN"), std::string::npos) << message;
    message = test_support::raised_by([&] { locator.geometry_gradients(gx, gy, gz); });
    EXPECT_NE(message.find("ILLEGAL DJACOBIAN"), std::string::npos) << message;
}

// ---- derivatives ----

TEST_F(LocatorTest, DerivativesOfAnInterpolatedField) {
    TestMesh mesh;
    // The basis has to be cubic: the field below then lies wholly in its span, and the derivatives
    // are exact up to rounding.
    mesh.select_basis(2, 3, 1);
    mesh_test::add_nodes(mesh, {{0.2, 0.1, 0}, {1.3, 0.4, 0}, {0.5, 1.1, 0}});
    mesh_test::add_triangles(mesh, {{1, 2, 3}});
    Element element;
    mesh.load_element(element, 1);
    // A cubic: 1 + 2x + 3y + x^2 + 5xy - y^2 + x^2 y.
    fit_field(element, [](const DPoint3& p) {
        return 1 + 2 * p.x + 3 * p.y + p.x * p.x + 5 * p.x * p.y - p.y * p.y + p.x * p.x * p.y;
    });
    Locator& locator = element.locator;
    DPoint3 at{0.6, 0.5, 0};
    locator.localize(at);
    const DVector& u = element.tslice;
    double x = at.x, y = at.y;
    struct Case {
        int a, b, c;
        int kind;
        double value;
    };
    // A kind packs the directions (x = 1, y = 2, z = 3) as base 8 digits, leaving out the unused
    // ones: (2, 1, 0) is 2 * 8 + 1 = 17 and (1, 1, 2) is 64 + 8 + 2 = 74.
    const Case cases[] = {
        {0, 0, 0, 0, 1 + 2 * x + 3 * y + x * x + 5 * x * y - y * y + x * x * y},
        {1, 0, 0, 1, 2 + 2 * x + 5 * y + 2 * x * y},
        {2, 0, 0, 2, 3 + 5 * x - 2 * y + x * x},
        {1, 1, 0, 9, 2 + 2 * y},
        {1, 2, 0, 10, 5 + 2 * x},
        {2, 1, 0, 17, 5 + 2 * x},
        {2, 2, 0, 18, -2},
        {1, 3, 0, 11, 0},   // no z in a plane
        {1, 1, 2, 74, 2},
        {2, 2, 2, 146, 0},
    };
    for (const Case& c : cases) {
        // Starting from -1, which is no valid kind, shows that derivative_kind really writes its
        // result, also for the plain value, kind 0.
        int kind = -1;
        Locator::derivative_kind(kind, c.a, c.b, c.c);
        EXPECT_EQ(kind, c.kind);
        EXPECT_NEAR(locator.interpolate_derivative(c.a, c.b, c.c, u), c.value, 1e-11) << Locator::derivative_name(kind);
    }
    EXPECT_DOUBLE_EQ(locator.interpolate_derivative(1, 2, 0, u), locator.interpolate_derivative(2, 1, 0, u));
    EXPECT_DOUBLE_EQ(locator.interpolate_derivative(0, 0, 0, u), locator.interpolate(u));
}

TEST_F(LocatorTest, OnALineEveryThirdDerivativeIsTheOneInX) {
    TestMesh mesh;
    mesh.select_basis(1, 3, 1);
    mesh_test::add_nodes(mesh, {{0.5, 0, 0}, {2.5, 0, 0}});
    mesh.new_cell1d(1, 2, 1);
    Element element;
    mesh.load_element(element, 1);
    fit_field(element, [](const DPoint3& p) { return p.x * p.x * p.x - p.x; });
    Locator& locator = element.locator;
    locator.localize({1.1, 0, 0});
    // These kinds are xxx, yyy and zzz, as 73 = 64 + 8 + 1 and the others are its multiples. A
    // line has one direction only, so all three give the third derivative of x^3 - x, which is 6.
    for (int kind : {73, 146, 219}) EXPECT_NEAR(locator.interpolate_third_derivative(element.tslice, kind), 6, 1e-11);
    DVector third;
    locator.basis_third_derivatives_1d(third);
    EXPECT_NEAR(locator.dot_local(third, element.tslice), 6, 1e-11);
    EXPECT_NEAR(locator.interpolate_gradient_component(element.tslice, 1), 3 * 1.1 * 1.1 - 1, 1e-12);
}

TEST_F(LocatorTest, TheLinearPartOfATri3FieldIsTheWholeField) {
    TestMesh mesh;
    mesh_test::make_2d(mesh, {{0.2, 0.1, 0}, {1.3, 0.4, 0}, {0.5, 1.1, 0}}, {{1, 2, 3}});
    Element element;
    mesh.load_element(element, 1);
    DVector v;
    v.resize(3);
    v[1] = 2, v[2] = -1, v[3] = 5;
    element.locator.localize({0.6, 0.5, 0});
    // A tri3 basis has nothing above first order, so the part from order 1 up is the whole value
    // and the part from order 2 up is exactly 0.
    EXPECT_DOUBLE_EQ(element.locator.higher_order_part(v, 1), element.locator.interpolate(v));
    EXPECT_EQ(element.locator.higher_order_part(v, 2), 0);
}

TEST_F(LocatorTest, DerivativeNames) {
    struct Case {
        int kind;
        const char* name;
    };
    // 12 is 8 + 4, and 4 is no direction. 81 reads as x, y, x, which has valid digits but still no
    // name, so a table of names cannot be filled from the digits alone.
    const Case cases[] = {{0, "U"}, {3, "UZ"}, {10, "UXY"}, {17, "UYX"}, {83, "UXYZ"}, {219, "UZZZ"},
                          {12, "illegal"}, {81, "illegal"}, {-1, "illegal"}};
    for (const Case& c : cases) EXPECT_STREQ(Locator::derivative_name(c.kind), c.name) << c.kind;
}

// ---- normals and tangents ----

TEST_F(LocatorTest, NormalsAndTangentsOfTheSides) {
    TestMesh mesh;
    mesh_test::make_2d(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}});
    Element element;
    mesh.load_element(element, 1);
    Locator& locator = element.locator;
    // The point is the middle of side 1, yet it serves all three sides, because tangents and
    // normals are constant along the sides of a straight cell.
    locator.localize({0.5, 0.5, 0});
    const double h = 1 / std::sqrt(2.0);
    struct Case {
        int side;
        DPoint3 tangent, normal;
    };
    // Side k runs from vertex k+1 to vertex k+2; the normal points out of the cell.
    const Case cases[] = {
        {1, {-h, h, 0}, {h, h, 0}},
        {2, {0, -1, 0}, {-1, 0, 0}},
        {3, {1, 0, 0}, {0, -1, 0}},
    };
    for (const Case& c : cases) {
        // The side must be set before either call, as both read it from the locator. For side 1
        // the tangent runs from (1, 0) to (0, 1), and turning it clockwise, (x, y) to (y, -x),
        // gives the outward normal.
        locator.side = static_cast<uint8_t>(c.side);
        ASSERT_TRUE(locator.edge_tangent());
        ASSERT_TRUE(locator.face_normal());
        EXPECT_NEAR(locator.tangent[0], c.tangent.x, 1e-15) << c.side;
        EXPECT_NEAR(locator.tangent[1], c.tangent.y, 1e-15) << c.side;
        EXPECT_NEAR(locator.normal[0], c.normal.x, 1e-15) << c.side;
        EXPECT_NEAR(locator.normal[1], c.normal.y, 1e-15) << c.side;
    }
    // Without a side the normal is zero, and the answer is whether one was given.
    locator.side = 0;
    EXPECT_FALSE(locator.face_normal());
    EXPECT_EQ(locator.normal[0], 0);
    locator.normal_given = true;
    EXPECT_TRUE(locator.face_normal());
    EXPECT_FALSE(locator.edge_tangent());
}

// ---- the coordinates ----

TEST_F(LocatorTest, SmallestAndNearestCoordinates) {
    struct Case {
        double c[4];
        int dim;
        double smallest;
        int index, nearest;
    };
    // The smallest goes by signed value, the nearest side by absolute value. In the fifth row -0.3
    // is the smallest, at index 2, but 0.2 lies closer to zero, so side 3 is nearest. A dimension
    // outside 1 to 3 gives 0 for all three answers.
    const Case cases[] = {
        {{0.5, -0.2, 0.7, 0}, 2, -0.2, 2, 2},
        {{0.1, 0.1, 0.8, 0}, 2, 0.1, 2, 2},          // ties go to the later coordinate
        {{0.5, 0.6, -0.1, 0}, 1, 0.5, 1, 1},          // a line looks at two
        {{0.3, 0.3, 0.3, 0.1}, 3, 0.1, 4, 4},
        {{0.6, -0.3, 0.2, 0.5}, 3, -0.3, 2, 3},
        {{0.5, 0.5, 0, 0}, 4, 0, 0, 0},
    };
    // No Element is attached: these queries need nothing but the coordinates.
    Locator locator;
    for (const Case& c : cases) {
        locator.set_coordinates(c.c);
        EXPECT_EQ(locator.min_coordinate(c.dim), c.smallest);
        EXPECT_EQ(locator.min_coordinate_index(c.dim), c.index);
        EXPECT_EQ(locator.nearest_side(c.dim), c.nearest);
    }
}

TEST_F(LocatorTest, TheGradientsOfALinePrintWithoutTheirLastParenthesis) {
    TestMesh mesh;
    mesh.select_basis(1, 1, 0);
    mesh_test::add_nodes(mesh, {{0, 0, 0}, {2, 0, 0}});
    mesh.new_cell1d(1, 2, 1);
    Element element;
    mesh.load_element(element, 1);
    element.locator.localize({0.5, 0, 0});
    // The point lies a quarter of the way along a line of length 2, so p = 1 - 0.5 / 2 = 0.75, and
    // the gradients are -1/2 and 1/2.
    EXPECT_DOUBLE_EQ(element.locator.p, 0.75);
    test_support::LogCapture log;
    element.locator.print_gradients();
    EXPECT_NE(log.text().find(" Localize: GradP=(-0.5) GradQ=(0.5\n"), std::string::npos) << log.text();
}

TEST_F(LocatorTest, ListsKeepTheirLocatorsAsTheyGrow) {
    LocatorList list;
    list.resize(2, 0);
    // Holding a raw pointer across resize proves that growth does not move existing entries. This
    // matters because an Element and its Locator refer to each other, and a move would leave such
    // pointers stale.
    Locator* first = &list[1];
    list.resize(5, 8);
    EXPECT_EQ(&list[1], first);
    EXPECT_EQ(list.count(), 5);
    EXPECT_EQ(list.capacity(), 8);
    // Slots between count and capacity can already be indexed, and their locators belong to no
    // Element yet.
    EXPECT_EQ(list[8].element, nullptr);
    list.destruct();
    EXPECT_EQ(list.capacity(), 0);

    ElementList elements;
    elements.resize(1, 3);
    Element* kept = &elements[1];
    elements.resize(4, 0);
    EXPECT_EQ(&elements[1], kept);
    // An entry added by growth must have its locator bound to itself, not to the entry it was made
    // from or to nothing.
    EXPECT_EQ(elements[4].locator.element, &elements[4]);
    elements.destruct();
}

TEST_F(LocatorTest, LocateAtNodeTakesTheCellOfTheHighestRegion) {
    TestMesh mesh;
    mesh_test::make_two_triangles(mesh);
    mesh.cellreg[2] = 3;
    Element element;
    // No real cell is loaded here, so the cell found below must have been loaded by locate_at_node
    // itself.
    mesh.load_element(element, 0);
    Locator& locator = element.locator;
    // Node 2 is vertex 2 of cell 1 and vertex 2 of cell 2 (3, 2, 4).
    EXPECT_EQ(mesh.locate_at_node(locator, 2, 0), 2);
    EXPECT_EQ(element.cell, 2);
    EXPECT_EQ(locator.node, 2);
    EXPECT_EQ(locator.q, 1);
    EXPECT_EQ(locator.p + locator.r, 0);
    EXPECT_EQ(locator.point.x, 1);
    // Both cells touch node 3, and cell 2 has the higher region, but asking for region 1 selects
    // cell 1. Node 3 is its third vertex, hence r = 1.
    EXPECT_EQ(mesh.locate_at_node(locator, 3, 1), 1);
    EXPECT_EQ(locator.node, 3);
    EXPECT_EQ(locator.r, 1);
    // The square uses nodes 1 to 4, so this one becomes node 5. No cell contains it, and the
    // answer is 0.
    mesh.new_node({5, 5, 0}, 0);
    EXPECT_EQ(mesh.locate_at_node(locator, 5, 0), 0);
}

}  // namespace
