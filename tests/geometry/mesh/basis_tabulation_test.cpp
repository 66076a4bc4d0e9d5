/*
 * Checks that basis and geometry values read from tables equal, to the last bit, those computed
 * directly at the same reference coordinates. Each comparison attaches two locators to one loaded
 * element: one is placed through the tables, the other by at_reference followed by eval_basis, and
 * expect_same_point then compares their state and the derivatives both work out from it. The tests
 * cover quadrature rules in cells, on sides and on legs, the dof positions, the centroid, and the
 * cases where the tables must be refused and the values computed.
 */
#include "geometry/mesh/basis_tabulation.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "geometry/mesh/element.h"
#include "geometry/mesh/local_numbering.h"
#include "geometry/mesh/mesh_fixtures.h"
#include "solve/formulation/quadrature_rules.h"

namespace {

using mesh_test::TestMesh;

// The size of edge factor that the cubic tables serve with either sign; the last test uses twice
// this value to have them refused.
constexpr double c = kCubicEdgeFactor;

struct BasisTabulationTest : testing::Test {
    // Runs once, before the first test of the suite, so the tables are set up before any test
    // builds a Cell or selects a rule.
    static void SetUpTestSuite() { init_mesh_tables_once(); }
};

// The rules of each kind, by point count.
const std::vector<int>& rule_counts(int kind) {
    // Indexed by kind, which equals the dimension the rule covers: a point, a line, a triangle, a
    // tetrahedron. The list is static because callers get a reference to it.
    static const std::vector<int> counts[4] = {{1}, {2, 3, 4, 5, 7, 9}, {3, 4, 7, 13}, {5, 15}};
    return counts[kind];
}

// Where rules are placed on a cell of the dimension, with the kind of rule each takes.
struct Place {
    int place, kind;
};
// A cell takes a rule of its own dimension and its sides one of a dimension less, so the kind
// follows from dim. This gives 3 places in 1D, 4 in 2D and 1 + 4 + 6 = 11 in 3D.
std::vector<Place> places_of(int dim) {
    std::vector<Place> places = {{kCellPlace, dim}};
    for (int s = 1; s <= dim + 1; ++s) places.push_back({side_place(s), dim - 1});
    // Legs are separate places only in 3D; the edges of a triangle are already its sides.
    if (dim == 3)
        for (int l = 1; l <= 6; ++l) places.push_back({leg_place(l), QuadratureRule::kLine});
    return places;
}

// One cell of the dimension and bases, loaded; a curved geometry gets a bulge on every
// edge, and the cubic edge factors of a triangle or tetrahedron take mixed signs.
struct Cell {
    TestMesh mesh;
    Element element;
    Cell(int dim, int order, int gorder) {
        // Entry 0 is left empty so that the dimension is the index. The nodes are numbered from 1
        // in this order, which is what the new_cell calls below rely on.
        const std::vector<DPoint3> vertices[4] = {
            {}, {{0.5, 0, 0}, {2.5, 0, 0}}, {{0.2, 0.1, 0}, {1.3, 0.4, 0}, {0.5, 1.1, 0}},
            {{0, 0, 0}, {1, 0.1, 0}, {0.2, 1, 0}, {0.1, 0.3, 1.2}}};
        mesh.select_basis(dim, order, gorder);
        for (const DPoint3& v : vertices[dim]) mesh.new_node(v, 0);
        if (dim == 1) mesh.new_cell1d(1, 2, 1);
        if (dim == 2) mesh.new_cell2d(1, 2, 3, 1);
        if (dim == 3) mesh.new_cell3d(1, 2, 3, 4, 1);
        mesh.load_element(element, 1);
        // Slots 1 to dim + 1 belong to the vertices, so the curved ones start after them: in a
        // triangle k = 1 changes slot 4 to (0.03, -0.02). The bulge differs with k, so mixing up
        // two slots would show. With ncurved zero nothing is changed.
        for (int k = 1; k <= element.ncurved; ++k) {
            element.xslice[dim + 1 + k] = 0.03 * k;
            element.yslice[dim + 1 + k] = -0.02 * k;
            element.zslice[dim + 1 + k] = dim == 3 ? 0.01 * k : 0;
        }
        // Set after load_element so that these are the factors in force when a test asks for
        // tables. Only the sign varies; the size stays c.
        const double signs[6] = {c, -c, -c, c, -c, c};
        for (int k = 0; k < 6; ++k) element.factors[k] = signs[k];
    }
};

// Comparing bit patterns is stricter than ==: it tells 0 from -0, and it lets two identical NaNs
// match.
uint64_t bits(double v) { return std::bit_cast<uint64_t>(v); }

void expect_same(const DVector& a, const DVector& b, const std::string& what) {
    // A fatal failure here leaves only this helper, before the loop could read past the shorter
    // vector; the calling test goes on.
    ASSERT_EQ(a.length(), b.length()) << what;
    for (int j = 1; j <= a.length(); ++j) EXPECT_EQ(bits(a[j]), bits(b[j])) << what << " [" << j << "]";
}

void expect_same(const DMatrix& a, const DMatrix& b, const std::string& what) {
    ASSERT_EQ(a.rows(), b.rows()) << what;
    ASSERT_EQ(a.columns(), b.columns()) << what;
    for (int i = 1; i <= a.rows(); ++i)
        for (int j = 1; j <= a.columns(); ++j)
            EXPECT_EQ(bits(a(i, j)), bits(b(i, j))) << what << " (" << i << "," << j << ")";
}

// Everything an integration reads at a point: the place, the cell map and the basis
// with its first and second physical derivatives.
void expect_same_point(Locator& tabulated, Locator& direct, const std::string& what) {
    // Both arrays must list the same fields in the same order, since a failure reports only the
    // index: "scalar 7" is det.
    const double a[] = {tabulated.p, tabulated.q, tabulated.r, tabulated.s, tabulated.point.x, tabulated.point.y,
                        tabulated.point.z, tabulated.det, tabulated.measure, tabulated.radius,
                        tabulated.gx, tabulated.gz, tabulated.gx2, tabulated.gy2, tabulated.gz2};
    const double b[] = {direct.p, direct.q, direct.r, direct.s, direct.point.x, direct.point.y,
                        direct.point.z, direct.det, direct.measure, direct.radius,
                        direct.gx, direct.gz, direct.gx2, direct.gy2, direct.gz2};
    for (size_t k = 0; k < std::size(a); ++k) EXPECT_EQ(bits(a[k]), bits(b[k])) << what << " scalar " << k;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 4; ++k) {
            // The two arrays are indexed the opposite way round: jac has the space direction
            // first, grad the reference coordinate.
            EXPECT_EQ(bits(tabulated.jac[i][k]), bits(direct.jac[i][k])) << what << " jac";
            EXPECT_EQ(bits(tabulated.grad[k][i]), bits(direct.grad[k][i])) << what << " grad";
        }
    // The flags are compared before eval_gradients is called below, so they show what the placing
    // itself left ready.
    EXPECT_EQ(tabulated.basis_ready, direct.basis_ready) << what;
    EXPECT_EQ(tabulated.gradients_ready, direct.gradients_ready) << what;
    expect_same(tabulated.b, direct.b, what + " b");
    expect_same(tabulated.bprime, direct.bprime, what + " bprime");
    expect_same(tabulated.xb, direct.xb, what + " xb");
    expect_same(tabulated.xbprime, direct.xbprime, what + " xbprime");
    // Both locators are advanced here, so a pair that has been through this function is no longer
    // in its freshly placed state.
    tabulated.eval_gradients();
    direct.eval_gradients();
    expect_same(tabulated.bx, direct.bx, what + " bx");
    expect_same(tabulated.by, direct.by, what + " by");
    expect_same(tabulated.bz, direct.bz, what + " bz");
    const int dim = tabulated.element->dim;
    // Takes both orders of each mixed derivative, so a 3D cell checks 9 pairs. derivative_kind
    // writes its result into kind.
    for (int x = 1; x <= dim; ++x)
        for (int y = 1; y <= dim; ++y) {
            int kind = 0;
            Locator::derivative_kind(kind, x, y, 0);
            DVector from_tables, computed;
            tabulated.basis_second_derivatives(from_tables, kind);
            direct.basis_second_derivatives(computed, kind);
            expect_same(from_tables, computed, what + " " + Locator::derivative_name(kind));
        }
}

std::string name_of(const Element& e, int place, int count, int i) {
    return std::string(e.ubasis->name) + " on " + e.geometry_basis().name + ", place " + std::to_string(place) +
           ", rule of " + std::to_string(count) + ", point " + std::to_string(i);
}

// ---- placing ----

// A point of a rule placed on side s has coordinate s zero and the rule point's in the
// other places in order; on a leg only the coordinates of the leg's two vertices are
// nonzero, and they are the line rule's.
TEST_F(BasisTabulationTest, PlacedPointsLieOnTheirSideOrLeg) {
    for (int dim = 1; dim <= 3; ++dim) {
        QuadratureRule rule;
        // A side takes a rule one dimension lower: the single point for a 1D cell, 3 points on a
        // triangle's side, 4 on a tetrahedron's face.
        rule.select(dim - 1, dim == 1 ? 1 : dim == 2 ? 3 : 4);
        for (int s = 1; s <= dim + 1; ++s)
            for (int i = 1; i <= rule.count(); ++i) {
                double out[4];
                place_rule_point(out, rule, i, side_place(s), dim);
                std::vector<double> others;
                // Drops the side's own coordinate and keeps the rest in order. For dim 2 and s =
                // 2, out[0] and out[2] must equal the rule point's coord[0] and coord[1].
                for (int k = 0; k <= dim; ++k)
                    if (k != s - 1) others.push_back(out[k]);
                EXPECT_EQ(out[s - 1], 0) << dim << "D side " << s;
                for (int k = 0; k < dim; ++k) EXPECT_EQ(others[k], rule.points[i].coord[k]) << dim << "D side " << s;
            }
    }
    QuadratureRule line;
    line.select(QuadratureRule::kLine, 3);
    for (int leg = 1; leg <= 6; ++leg)
        for (int i = 1; i <= line.count(); ++i) {
            double out[4];
            place_rule_point(out, line, i, leg_place(leg), 3);
            // The leg table holds vertex numbers from 1, while the coordinates are indexed from 0.
            const int from = local_numbering::kTetLeg[leg][0] - 1, to = local_numbering::kTetLeg[leg][1] - 1;
            for (int k = 0; k < 4; ++k) {
                if (k == from || k == to) continue;
                EXPECT_NEAR(out[k], 0, 1e-15) << "leg " << leg << " coordinate " << k;
            }
            EXPECT_NEAR(out[from] + out[to], 1, 1e-15) << "leg " << leg;
            // Either end may carry the line rule's first coordinate, so the test does not fix the
            // direction in which a leg is run.
            EXPECT_TRUE(out[from] == line.points[i].coord[0] || out[to] == line.points[i].coord[0]) << "leg " << leg;
        }
    double out[4];
    QuadratureRule cell;
    cell.select(QuadratureRule::kTriangle, 7);
    place_rule_point(out, cell, 5, kCellPlace, 2);
    // In the cell itself placing is a plain copy, checked for all four coordinates even though the
    // cell is a triangle.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(out[k], cell.points[5].coord[k]);
}

// ---- the tables give what computing gives ----

TEST_F(BasisTabulationTest, EveryRuleInEveryPlaceGivesTheComputedValuesBitForBit) {
    struct Case {
        int dim, order, gorder;
    };
    const Case cases[] = {
        {1, 1, 1}, {1, 2, 2}, {1, 3, 2}, {2, 1, 1}, {2, 2, 2}, {2, 3, 1},
        {2, 3, 2}, {2, 3, 3}, {3, 1, 1}, {3, 2, 2}, {3, 3, 1}, {3, 3, 2},
    };
    for (const Case& k : cases) {
        Cell cell(k.dim, k.order, k.gorder);
        Element& e = cell.element;
        // A point placed after another point of the cell (of any rule, in any place)
        // takes that point's map where the map is the same everywhere.
        QuadratureRule first_rule;
        first_rule.select(k.dim, rule_counts(k.dim).front());
        Locator first;
        first.attach(e);
        // One point in the cell serves as the earlier point for every place and rule below, so
        // sides and legs are also placed after a point that is not on them.
        first.at_point(e.rule_tables(first_rule, kCellPlace), 1, first_rule.points[1].coord);
        for (const Place& where : places_of(k.dim))
            for (int count : rule_counts(where.kind)) {
                QuadratureRule rule;
                rule.select(where.kind, count);
                const PointTables tables = e.rule_tables(rule, where.place);
                // Without this check the test could pass for nothing: at_point computes the values
                // itself when the tables are null, and the comparison would then hold trivially.
                ASSERT_NE(tables.basis, nullptr) << name_of(e, where.place, count, 0);
                ASSERT_NE(tables.geometry, nullptr) << name_of(e, where.place, count, 0);
                for (int i = 1; i <= rule.count(); ++i) {
                    double coords[4];
                    place_rule_point(coords, rule, i, where.place, k.dim);
                    // expect_same_point advances both of its locators, so the second comparison
                    // needs a direct locator of its own.
                    Locator tabulated, after_first, direct, direct_again;
                    for (Locator* at : {&tabulated, &after_first, &direct, &direct_again}) at->attach(e);
                    tabulated.at_point(tables, i, coords);
                    after_first.at_point(tables, i, coords, first);
                    for (Locator* at : {&direct, &direct_again}) at->at_reference(coords), at->eval_basis();
                    expect_same_point(tabulated, direct, name_of(e, where.place, count, i));
                    expect_same_point(after_first, direct_again, name_of(e, where.place, count, i) + " after point 1");
                }
            }
    }
}

TEST_F(BasisTabulationTest, TheDofPositionsAndTheCentroidGiveTheComputedValues) {
    for (int dim = 1; dim <= 3; ++dim)
        for (int order = 1; order <= 3; ++order) {
            // The geometry order stays 2 for every basis order, so order 1 here is a linear basis
            // on a geometry of higher order than itself.
            Cell cell(dim, order, 2);
            Element& e = cell.element;
            const PointTables nodes = e.node_tables();
            ASSERT_NE(nodes.basis, nullptr) << e.ubasis->name;
            for (int d = 1; d <= e.ndof; ++d) {
                const double* coords = (*e.ubasis->nodes)[d].coord;
                Locator tabulated, direct;
                tabulated.attach(e);
                direct.attach(e);
                tabulated.at_point(nodes, d, coords);
                direct.at_reference(coords);
                direct.eval_basis();
                expect_same_point(tabulated, direct, std::string(e.ubasis->name) + " dof " + std::to_string(d));
            }
            Locator direct;
            direct.attach(e);
            direct.at_reference(ref_centroids[dim].coord);
            direct.eval_basis();
            // Uses the element's own locator, which at_centroid places without being given
            // coordinates; the expected values come from ref_centroids.
            e.locator.at_centroid();
            expect_same_point(e.locator, direct, std::string(e.ubasis->name) + " centroid");
            DPoint3 centre;
            e.map_point(centre, ref_centroids[dim].coord);
            e.centroid();
            EXPECT_EQ(bits(e.center.x), bits(centre.x)) << e.ubasis->name;
            EXPECT_EQ(bits(e.center.y), bits(centre.y)) << e.ubasis->name;
        }
}

// at_node reads the node tables only where the position asked for is exactly the
// table's point: there it matches the computed values; at any other position (another
// dof's, or one moved by a rounding) it computes them.
TEST_F(BasisTabulationTest, AtNodeReadsTheTablesOnlyAtTheirOwnPoint) {
    for (int dim = 2; dim <= 3; ++dim)
        for (int order = 1; order <= 3; ++order) {
            Cell cell(dim, order, 1);
            Element& e = cell.element;
            const PointTables nodes = e.node_tables();
            ASSERT_NE(nodes.basis, nullptr) << e.ubasis->name;
            for (int d = 1; d <= e.ndof; ++d) {
                const double* own = (*e.ubasis->nodes)[d].coord;
                double moved[4] = {own[0], own[1], own[2], own[3]};
                // One representable step upwards, the smallest change possible: a coordinate of 0
                // becomes the smallest positive double. A comparison with any tolerance would
                // wrongly accept it.
                moved[0] = std::nextafter(moved[0], 2.0);
                // The next dof, wrapping round at the end: with 3 dofs, 1 goes to 2 and 3 goes to
                // 1.
                const double* other = (*e.ubasis->nodes)[d % e.ndof + 1].coord;
                struct Case {
                    const char* what;
                    const double* coords;
                    bool from_tables;
                };
                const Case cases[] = {{"own", own, true}, {"moved", moved, false}, {"other", other, false}};
                for (const Case& k : cases) {
                    const std::string what = std::string(e.ubasis->name) + " dof " + std::to_string(d) + " " + k.what;
                    Locator placed, direct;
                    placed.attach(e);
                    direct.attach(e);
                    placed.at_node(nodes, d, k.coords);
                    // Right after placing, basis_ready tells which way was taken: set if the
                    // tables were read, clear if the basis is still to be computed. It must be
                    // read before eval_basis below.
                    EXPECT_EQ(placed.basis_ready, k.from_tables) << what;
                    direct.at_reference(k.coords);
                    if (!placed.basis_ready) placed.eval_basis();
                    direct.eval_basis();
                    expect_same_point(placed, direct, what);
                }
            }
        }
}

// ---- when the tables do not serve ----

TEST_F(BasisTabulationTest, ARuleChangedByHandOrAnUnusualFactorIsComputed) {
    Cell cell(2, 3, 2);
    Element& e = cell.element;
    QuadratureRule rule;
    rule.select(QuadratureRule::kTriangle, 7);
    ASSERT_NE(e.rule_tables(rule, kCellPlace).basis, nullptr);
    // What one coordinate gains the other loses, so the sum is unchanged and the point count stays
    // 7. Only a comparison of the coordinates themselves can notice the change.
    rule.points[3].coord[0] += 1e-3;
    rule.points[3].coord[2] -= 1e-3;
    EXPECT_EQ(e.rule_tables(rule, kCellPlace).basis, nullptr);
    // The same rule selected again is served again.
    QuadratureRule fresh;
    fresh.select(QuadratureRule::kTriangle, 7);
    EXPECT_NE(e.rule_tables(fresh, kCellPlace).basis, nullptr);

    e.factors[1] = 2 * c;
    const PointTables tables = e.rule_tables(fresh, kCellPlace);
    EXPECT_EQ(tables.basis, nullptr);
    Locator placed, direct;
    placed.attach(e);
    direct.attach(e);
    // Placing with refused tables is allowed: at_point falls back on the coordinates it is given
    // and must leave the same state as the direct path.
    placed.at_point(tables, 2, fresh.points[2].coord);
    direct.at_reference(fresh.points[2].coord);
    direct.eval_basis();
    expect_same_point(placed, direct, "factor 2c");
    // The quadratic basis follows no factor, so any factor serves it.
    Cell quadratic(2, 2, 2);
    quadratic.element.factors[1] = 2 * c;
    EXPECT_NE(quadratic.element.rule_tables(fresh, kCellPlace).basis, nullptr);
}

}  // namespace
