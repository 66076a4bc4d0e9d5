/*
 * Checks how an Element takes its geometry and coefficients from a mesh cell, on small meshes
 * built in each test or in the GatherCase fixture. A test selects the bases, makes nodes and
 * cells, then loads a cell; measures, point maps, gathers and prints read what that load bound.
 * Gathers copy global coefficients through ecofix into values or tslice, and the locator
 * interpolates them once it has been placed at a point. Containers of the library count from 1,
 * plain C arrays and initializer lists from 0, so many loops shift an index.
 */
#include "geometry/mesh/element.h"

#include <gtest/gtest.h>

#include "baselib/containers/complex_number.h"
#include "baselib/containers/complex_vector.h"

#include <cmath>
#include <random>
#include <string>

#include "geometry/mesh/mesh_fixtures.h"
#include "support/capture.h"

namespace {

using mesh_test::TestMesh;

// The bases and quadrature rules live in tables shared by the process, so they are set up before
// the first test of the suite. GatherCase derives from this fixture and gets the same setup.
struct ElementTest : testing::Test {
    static void SetUpTestSuite() { init_mesh_tables_once(); }
};

// Entry 0 is not used for data: the pre-increment puts the first value at index 1, so
// vector_of({10, 20}) has v[1] = 10 and v[2] = 20.
DVector vector_of(std::initializer_list<double> values) {
    DVector v;
    v.resize(static_cast<int>(values.size()));
    int i = 0;
    for (double x : values) v[++i] = x;
    return v;
}

LVector list_of(std::initializer_list<int> values) {
    LVector v;
    v.resize(static_cast<int>(values.size()));
    int i = 0;
    for (int x : values) v[++i] = x;
    return v;
}

// ---- geometry ----

TEST_F(ElementTest, ACurvedTriangleIsMeasuredAndMappedWithItsBulge) {
    TestMesh mesh;
    // The chord of the bulged side is sqrt(2) long and the bulge sqrt(0.02) high, a product of
    // 0.2. The segment adds 2/3 of that, 0.1333, to the straight 0.5. The middle of the side moves
    // from (0.5, 0.5) to (0.6, 0.6).
    mesh_test::make_curved_triangle(mesh, {0.1, 0.1, 0});
    Element element;
    mesh.load_element(element, 1);
    EXPECT_TRUE(element.curved);
    EXPECT_EQ(element.xndof, 6);
    EXPECT_DOUBLE_EQ(element.sarea, 0.5);
    // The straight half plus the parabolic segment, 2/3 of base times height.
    EXPECT_NEAR(element.cell_area(2), 0.6333333333333333, 1e-15);
    // The field is read after cell_area, which fills it; sarea is there from the load.
    EXPECT_NEAR(element.area, 0.6333333333333333, 1e-15);
    DPoint3 middle;
    element.map_point(middle, ref_side_midpoints[1].coord);
    EXPECT_NEAR(middle.x, 0.6, 1e-15);
    EXPECT_NEAR(middle.y, 0.6, 1e-15);
    EXPECT_NEAR(mesh.cell_measure(1, element), 0.6333333333333333, 1e-15);
}

TEST_F(ElementTest, AStraightCellOfACurvedMeshUsesTheLinearGeometry) {
    TestMesh mesh;
    mesh_test::make_curved_triangle(mesh, {0.1, 0.1, 0});
    // The mesh keeps its curved basis and the stored bulge; only the cell's own flag changes. The
    // load must therefore decide cell by cell. The cast brings the complement, an int after
    // promotion, back to the width of the flags.
    mesh.cellflags[1] &= static_cast<uint16_t>(~CellFlag::WARPED);
    Element element;
    mesh.load_element(element, 1);
    EXPECT_FALSE(element.curved);
    EXPECT_EQ(element.xndof, 3);
    // Compares addresses: the straight cell must use the vertex basis object itself, not an equal
    // one.
    EXPECT_EQ(&element.geometry_basis(), element.vbasis);
    DPoint3 middle;
    element.map_point(middle, ref_side_midpoints[1].coord);
    EXPECT_DOUBLE_EQ(middle.x, 0.5);
    EXPECT_NEAR(element.cell_area(2), 0.5, 1e-15);
    element.centroid();
    EXPECT_DOUBLE_EQ(element.center.x, 1.0 / 3);
    // The centre is kept until the next load.
    element.pos[1].x = 9;
    // Both copies of the vertex coordinates are changed, so a second computation would move the
    // centre off 1/3 whichever copy it read.
    element.xslice[1] = 9;
    element.centroid();
    EXPECT_DOUBLE_EQ(element.center.x, 1.0 / 3);
}

TEST_F(ElementTest, AttachingToAStraightMeshKeepsNoBulges) {
    TestMesh mesh;
    mesh_test::make_two_triangles(mesh);
    Element element;
    element.attach(mesh);
    EXPECT_EQ(element.ncurved, 0);
    EXPECT_EQ(element.bulge.length(), 0);
    EXPECT_EQ(element.vbasis->id, basis_id::tri3);
    // load_element of cell 0 only binds.
    Element other;
    mesh.load_element(other, 0);
    EXPECT_TRUE(other.attached);
    EXPECT_EQ(other.cell, 0);
}

TEST_F(ElementTest, MeasuresByGeometryBasis) {
    struct Case {
        const char* what;
        int dim, gorder;
        std::vector<DPoint3> vertices;
        double measure;   // what cell_area returns
        double area;      // what it leaves in area
        double sarea;     // the straight measure
    };
    // The clockwise triangle has the cross product 0*0 - 1*1 = -1, so it measures -0.5 while sarea
    // stays positive. For a tetrahedron sarea carries the sign too, and area stays 0, so a caller
    // must use the returned value there.
    const Case cases[] = {
        {"line", 1, 1, {{0.5, 0, 0}, {2.5, 0, 0}}, 2, 2, 2},
        {"straight triangle, clockwise", 2, 1, {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, -0.5, -0.5, 0.5},
        {"tet4 gives its signed volume only", 3, 1, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 1.0 / 6, 0,
         1.0 / 6},
        {"tet4, two vertices swapped", 3, 1, {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}}, -1.0 / 6, 0, -1.0 / 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestMesh mesh;
        mesh.select_basis(c.dim, 1, c.gorder);
        for (const DPoint3& v : c.vertices) mesh.new_node(v, 0);
        if (c.dim == 1) mesh.new_cell1d(1, 2, 1);
        if (c.dim == 2) mesh.new_cell2d(1, 2, 3, 1);
        if (c.dim == 3) mesh.new_cell3d(1, 2, 3, 4, 1);
        Element element;
        mesh.load_element(element, 1);
        EXPECT_NEAR(element.cell_area(c.dim), c.measure, 1e-15);
        EXPECT_NEAR(element.area, c.area, 1e-15);
        EXPECT_NEAR(element.sarea, c.sarea, 1e-15);
    }
    // A triangle in space, asked for with the hint 3.
    TestMesh mesh;
    // The triangle lies in the plane x = 0. The hint 3 takes the full length of the cross product,
    // 1, and halves it; the hint 2 sees only x and y, where the triangle collapses to a segment of
    // area 0.
    mesh_test::make_2d(mesh, {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{1, 2, 3}});
    Element element;
    mesh.load_element(element, 1);
    EXPECT_DOUBLE_EQ(element.cell_area(3), 0.5);
    EXPECT_DOUBLE_EQ(element.cell_area(2), 0);
}

TEST_F(ElementTest, AGeometryWithoutAMeasureIsRefused) {
    TestMesh mesh;
    mesh.select_basis(1, 3, 3);
    mesh_test::add_nodes(mesh, {{0, 0, 0}, {1, 0, 0}});
    mesh.new_cell1d(1, 2, 1);
    Element element;
    mesh.load_element(element, 1);
    std::string message = test_support::raised_by([&] { element.cell_area(1); });
    // The message prints a pointer that differs from run to run; masking turns it into a literal
    // %p, which the expected text contains.
    EXPECT_NE(test_support::mask_addresses(message).find("CELL_AREA: BAD egbasis=%p\n"), std::string::npos) << message;
}

// The measuring rules of the basis kinds, and each integrates its straight cell exactly.
TEST_F(ElementTest, TheElementTablesHoldTheMeasuringRules) {
    struct Case {
        int basis, kind, count;
    };
    const Case cases[] = {
        {basis_id::line2, 1, 2}, {basis_id::line3, 1, 3}, {basis_id::line4, 1, 5}, {basis_id::tri3, 2, 3},
        {basis_id::tri6, 2, 4},  {basis_id::tri9, 2, 4},  {basis_id::tri10, 2, 4}, {basis_id::tet4, 3, 5},
        {basis_id::tet10, 3, 5}, {basis_id::tet20, 3, 5},
    };
    for (const Case& c : cases) {
        // Row 0 holds the measuring rules, indexed by basis id.
        const QuadratureRule& rule = element_rules[0][c.basis];
        EXPECT_EQ(rule.kind, c.kind) << basis_descs[c.basis].name;
        EXPECT_EQ(rule.count(), c.count) << basis_descs[c.basis].name;
        double sum = 0;
        // The weights are fractions of the cell, not of the reference cell's volume: with a sum of
        // 1, a constant integrand gives the straight measure itself.
        for (int i = 1; i <= rule.count(); ++i) sum += rule.weights[i];
        EXPECT_NEAR(sum, 1, 1e-12) << basis_descs[c.basis].name;
    }
    for (int row = 1; row < kBasisKinds; ++row) EXPECT_EQ(element_rules[row][basis_id::tri6].count(), 0);

    // Straight cells of the quadratic and cubic geometries, measured by their rules,
    // with the sign of their straight measure: the tetrahedron's Jacobian takes its
    // fourth vertex as the dependent one, whose opposite sign the measure turns back, so
    // that an upright cell passes the mesh check whatever its geometry.
    struct Cell {
        int dim, gorder;
        std::vector<DPoint3> vertices;
    };
    // The skewed vertices keep both orders from passing by symmetry. The triangle measures
    // (1.1*1.0 - 0.3*0.3)/2 = 0.505, the tetrahedron 1.2*(1 - 0.02)/6 = 0.196.
    const Cell cells[] = {
        {2, 2, {{0.2, 0.1, 0}, {1.3, 0.4, 0}, {0.5, 1.1, 0}}},
        {2, 3, {{0.2, 0.1, 0}, {1.3, 0.4, 0}, {0.5, 1.1, 0}}},
        {3, 2, {{0, 0, 0}, {1, 0.1, 0}, {0.2, 1, 0}, {0.1, 0.3, 1.2}}},
        {3, 3, {{0, 0, 0}, {1, 0.1, 0}, {0.2, 1, 0}, {0.1, 0.3, 1.2}}},
    };
    for (const Cell& c : cells) {
        TestMesh mesh;
        mesh.select_basis(c.dim, 3, c.gorder);
        for (const DPoint3& v : c.vertices) mesh.new_node(v, 0);
        if (c.dim == 2) mesh.new_cell2d(1, 2, 3, 1);
        if (c.dim == 3) mesh.new_cell3d(1, 2, 3, 4, 1);
        Element element;
        mesh.load_element(element, 1);
        SCOPED_TRACE(element.xbasis->name);
        const double measured = element.cell_area(c.dim);
        EXPECT_NEAR(measured, element.sarea, 1e-14);
        // Agreement with sarea alone would also hold if both were negative, so the sign is checked
        // separately.
        EXPECT_GT(measured, 0);
    }
}

TEST_F(ElementTest, CellScaleComparesWithTheIdealCell) {
    struct Case {
        const char* what;
        bool scaled;
        double scale;
        double expected;
    };
    const double side = 2;
    // The first expected value is sqrt(3)/1.732: the true area of the side 2 triangle over
    // 0.433*2*2. As 0.433 is a rounded sqrt(3)/4, the ratio misses 1 by about 3e-5, far more than
    // the tolerance. Without a positive scale the result is 0.
    const Case cases[] = {
        {"equilateral, vertex scales equal to its side", true, side, 1.000029334624063},
        {"no positive scale", true, 0, 0},
        {"a mesh without scales", false, side, 0},
    };
    for (const Case& c : cases) {
        TestMesh mesh;
        mesh.scaled = c.scaled;
        mesh_test::make_2d(mesh, {{0, 0, 0}, {side, 0, 0}, {side / 2, side * std::sqrt(3.0) / 2, 0}}, {{1, 2, 3}});
        if (c.scaled)
            for (int n = 1; n <= 3; ++n) mesh.nodescale[n] = c.scale;
        Element element;
        double area = mesh.cell_measure(1, element);
        EXPECT_NEAR(mesh.cell_scale(1, area), c.expected, 1e-13) << c.what;
    }
}

// ---- values to coefficients ----

TEST_F(ElementTest, NodalValuesBecomeCoefficientsThatReproduceThePolynomial) {
    struct Case {
        int order;
        double factor;   // the cubic factor of side 2
    };
    const Case cases[] = {{2, kCubicEdgeFactor}, {3, kCubicEdgeFactor}, {3, -kCubicEdgeFactor}};
    for (const Case& c : cases) {
        TestMesh mesh;
        mesh.select_basis(2, c.order, 1);
        mesh_test::add_nodes(mesh, {{0.2, 0.1, 0}, {1.3, 0.4, 0}, {0.5, 1.1, 0}});
        mesh_test::add_triangles(mesh, {{1, 2, 3}});
        Element element;
        mesh.load_element(element, 1);
        // Set after the load and before get_tslice, so that the conversion and the later
        // interpolation use the same factor. The negative case shows that the result holds for
        // either sign.
        element.factors[1] = c.factor;
        // The degree of the polynomial equals the order of the basis. The basis can then represent
        // it exactly, and any difference beyond rounding comes from the conversion.
        auto f = [&](const DPoint3& p) {
            double value = 1 - p.x + 2 * p.y + p.x * p.x - 3 * p.x * p.y;
            return c.order == 3 ? value + p.x * p.x * p.y - 2 * p.y * p.y * p.y : value;
        };
        DVector nodal;
        nodal.resize(element.ndof);
        const PointTable& nodes = *element.ubasis->nodes;
        for (int d = 1; d <= element.ndof; ++d) {
            DPoint3 x;
            element.map_point(x, nodes[d].coord);
            nodal[d] = f(x);
        }
        element.get_tslice(nodal);
        std::mt19937 random(3);
        std::uniform_real_distribution<double> unit(0, 1);
        for (int i = 0; i < 20; ++i) {
            // Scaling the second draw by 1 - a keeps the point inside the triangle: a = 0.25 and a
            // draw of 0.5 give b = 0.375 and a third coordinate of 0.375.
            double a = unit(random), b = unit(random) * (1 - a);
            const double coords[4] = {a, b, 1 - a - b, 0};
            element.locator.at_reference(coords);
            EXPECT_NEAR(element.locator.interpolate(element.tslice), f(element.locator.point), 1e-12)
                << element.ubasis->name << " factor " << c.factor;
        }
    }
}

TEST_F(ElementTest, LoadRhsChangesOnlyTheListedDofs) {
    TestMesh mesh;
    mesh.select_basis(2, 2, 1);
    mesh_test::add_nodes(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    mesh_test::add_triangles(mesh, {{1, 2, 3}});
    Element element;
    mesh.load_element(element, 1);
    element.values.resize_all(2, 6);
    const DVector before[2] = {vector_of({1, 2, 3, 4, 5, 6}), vector_of({-1, 0, 1, 0.5, 0.25, 2})};
    for (int k = 1; k <= 2; ++k) element.values[k].assign(before[k - 1]);
    DVector2 table;
    table.resize_all(2, 6);
    // The table holds wanted values at the nodes, not coefficients. The zeros at dofs 1, 2, 3 and
    // 5 differ from most of the old values, so copying a whole row would be noticed.
    table[1].assign(vector_of({0, 0, 0, 7, 0, -2}));
    table[2].assign(vector_of({0, 0, 0, 3, 0, 1}));
    LVector dofs = list_of({4, 6});
    element.load_rhs(table, dofs);
    const PointTable& nodes = *element.ubasis->nodes;
    for (int k = 1; k <= 2; ++k) {
        for (int i : {1, 2, 3, 5}) EXPECT_EQ(element.values[k][i], before[k - 1][i]) << k << " dof " << i;
        for (int d : {4, 6}) {
            // The vertex functions also contribute at a side node, so the new coefficient is not
            // the table entry; what must match is the interpolated value there.
            EXPECT_NE(element.values[k][d], before[k - 1][d]);
            element.locator.set_coordinates(nodes[d].coord);
            element.locator.eval_basis();
            EXPECT_NEAR(element.locator.interpolate(element.values[k]), table[k][d], 1e-13) << k << " dof " << d;
        }
    }
}

// ---- gathers ----

struct GatherCase : ElementTest {
    void SetUp() override {
        mesh.select_basis(2, 2, 1);
        mesh_test::add_nodes(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        mesh_test::add_triangles(mesh, {{1, 2, 3}});
        mesh.load_element(element, 1);
        // The reversed order exposes a gather that skips ecofix: local dof 1 must read 60, not 10.
        // A later load of the same cell keeps this map, which the caching test relies on.
        for (int i = 1; i <= 6; ++i) element.ecofix[i] = 7 - i;   // local dof i is coefficient 7 - i
        quadratic = vector_of({10, 20, 30, 40, 50, 60});
        linear = vector_of({1, 2, 3, 4, 5, 6});
    }
    TestMesh mesh;
    Element element;
    DVector quadratic, linear;
};

// A lower-order variable interpolates from its vertex dofs alone, whatever an earlier
// cell or a solve left in its higher dofs.
TEST_F(GatherCase, DofsBeyondAVariablesCountAreZeroed) {
    element.values.resize_all(2, 6);
    element.values[2].fill(99);
    const DVector* pointers[2] = {&quadratic, &linear};
    LVector counts = list_of({6, 3});
    element.gather_values(pointers, counts);
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(element.values[1][i], quadratic[7 - i]);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(element.values[2][i], linear[7 - i]);
    for (int i = 4; i <= 6; ++i) EXPECT_EQ(element.values[2][i], 0);
    const double centre[4] = {1.0 / 3, 1.0 / 3, 1.0 / 3, 0};
    element.locator.at_reference(centre);
    // The vertex dofs read linear[6], linear[5] and linear[4], so the centre gives 5. A leftover
    // 99 in a higher dof would shift it.
    EXPECT_DOUBLE_EQ(element.locator.interpolate(element.values[2]), (6 + 5 + 4) / 3.0);
    // Read through ecofix, the global vector gives the same field.
    EXPECT_DOUBLE_EQ(element.locator.interpolate_global(quadratic), element.locator.interpolate(element.values[1]));
    EXPECT_DOUBLE_EQ(element.locator.dot_global(quadratic, element.values[1]),
                     element.locator.dot_local(element.values[1], element.values[1]));

    // The list form agrees, and leaves a variable of one entry or none alone.
    DVector2 vectors;
    vectors.resize_all(3, 0);
    vectors[1].assign(quadratic);
    vectors[2].assign(linear);
    // One entry marks a variable to be skipped, even though its count below is 6; its row must
    // keep the 42.
    vectors[3].resize(1);
    element.values.resize_all(3, 6);
    element.values[2].fill(99);
    element.values[3].fill(42);
    element.gather_values_list(vectors, list_of({6, 3, 6}));
    for (int i = 4; i <= 6; ++i) EXPECT_EQ(element.values[2][i], 0);
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(element.values[3][i], 42);
}

TEST_F(GatherCase, ComplexPairsGiveTheirPartsAndTheVertexInterpolant) {
    DComplexVector pairs;
    pairs.resize(6);
    for (int i = 1; i <= 6; ++i) pairs[i] = DComplex{1.0 * i, -2.0 * i};
    DVector part;
    element.get_cslice_ptrs(part, pairs, 1);
    EXPECT_EQ(part[1], 6);
    element.get_cslice_ptrs(part, pairs, 2);
    EXPECT_EQ(part[1], -12);
    // Node k of the cell is k: pairs 1 to 3 at the vertices.
    const double at_vertex2[4] = {0, 1, 0, 0};
    // The complex interpolant goes by node number and not through ecofix: vertex 2 gives pair 2,
    // (2, -4), where the reversed map would give pair 5.
    element.locator.at_reference(at_vertex2);
    DComplex value;
    element.locator.interpolate_complex(value, pairs);
    EXPECT_EQ(value.re, 2);
    EXPECT_EQ(value.im, -4);
}

TEST_F(GatherCase, TheTsliceRoundTripAndTheCachedGathers) {
    element.gather_tslice(quadratic, 4);
    EXPECT_EQ(element.tslice[4], quadratic[3]);
    EXPECT_EQ(element.tslice[5], 0);
    // The -1 entries show that scattering 4 dofs still writes the cell's other two, as zeros,
    // instead of leaving them.
    DVector out = vector_of({-1, -1, -1, -1, -1, -1});
    element.scatter_tslice(out, 4);
    EXPECT_EQ(out[1], 0);   // local dof 6
    EXPECT_EQ(out[2], 0);   // local dof 5
    EXPECT_EQ(out[3], 30);  // local dof 4
    EXPECT_EQ(out[6], 60);  // local dof 1

    // The same source again is not gathered again, until a cell is loaded.
    quadratic[6] = -5;
    // The source counts as gathered already by the plain gather_tslice above, despite its count of
    // 4, so the change made in place goes unseen. Code that alters a vector must load a cell
    // before it relies on this call.
    element.gather_tslice_cached(quadratic, 6);
    EXPECT_EQ(element.tslice[1], 60);
    mesh.load_element(element, 1);
    element.gather_tslice_cached(quadratic, 6);
    EXPECT_EQ(element.tslice[1], -5);
}

// ---- print ----

TEST_F(ElementTest, ThePrintNamesTheCellAndItsLists) {
    TestMesh mesh;
    mesh_test::make_two_triangles(mesh);
    Element element;
    mesh.load_element(element, 2);
    test_support::TempFile file;
    element.print(file.get(), "T", false);
    std::string text = file.text();
    // The first line is compared whole, newline included, so a change to its fields or their order
    // fails here; the lists below are only searched for their labels.
    EXPECT_EQ(text.substr(0, text.find('\n') + 1),
              "T ELEMENT tri3 CELL 2 REGION 1 NCOF=3 XDOF=3 NDIM=2 CURVED=0 SAREA=0.5 AXIAL=0\n");
    EXPECT_NE(text.find("[2] Node 2 (1,0,0)\n"), std::string::npos) << text;
    for (const char* label : {"NAB", "NOD", "SID", "LEG", "COF"}) EXPECT_NE(text.find(label), std::string::npos) << text;
    EXPECT_EQ(text.find("CSLICES"), std::string::npos);
    test_support::TempFile with_values;
    element.print(with_values.get(), "T", true);
    EXPECT_NE(with_values.text().find("CSLICES"), std::string::npos);
}

}  // namespace
