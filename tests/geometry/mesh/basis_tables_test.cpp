/*
 * Checks the basis function tables of lines, triangles and tets by their mathematical properties
 * as well as by listed numbers. The kinds are first compared with a table written out by hand;
 * then the reference positions, values and derivatives are tested through interpolation, which
 * solves for coefficients at the positions and compares the resulting field with the polynomial it
 * came from. The tables are global and shared by the tests, built once before the first of them,
 * so a test that changes or frees them has to leave them built and unaltered. Dof numbers and
 * vector elements count from 1, while the code lists, coordinates and factors count from 0.
 */
#include "geometry/mesh/basis_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "baselib/containers/dense_matrix.h"
#include "baselib/containers/dof_code.h"
#include "baselib/containers/dvector.h"
#include "support/capture.h"

namespace {

// Scale of the cubic edge functions, which have the form c·a·b·(b−a) for the coordinates a and b
// of the edge's two ends. At a = 1/3, b = 2/3 that is c·2/27 = 0.7698..., so c is about 10.3926.
// Its negative stands for an edge run the other way.
constexpr double c = kCubicEdgeFactor;

// GoogleTest calls SetUpTestSuite once, ahead of the suite's first test, not before each one. No
// teardown frees the tables, and a test that spoils them would spoil the tests that run after it.
struct BasisTables : testing::Test {
    static void SetUpTestSuite() { init_basis_tables(); }
};

// ---- the ten kinds ----

struct KindCase {
    // Also the index of the record in basis_descs.
    int id;
    const char* name;
    // The last four are dofs per single vertex, side, leg and cell, not totals. A tet20 with 4
    // vertices, 4 sides and 6 legs has 4·1 + 4·1 + 6·2 + 0 = 20 dofs.
    int dim, ord, nlin, ndof, nodec, sidec, legc, cellc;
    std::vector<int> codes;   // the whole dof order
};

// A side is an edge of a triangle but a face of a tet, whose edges are legs. The quadratic edge
// dofs are therefore side dofs in tri6 and leg dofs in tet10, and a line's inner dofs belong to
// its cell.
const std::vector<KindCase>& kinds() {
    static const std::vector<KindCase> table = {
        {1, "line2", 1, 1, 1, 2, 1, 0, 0, 0, {0x149, 0x151}},
        {2, "line3", 1, 2, 2, 3, 1, 0, 0, 1, {0x149, 0x151, 0x24c}},
        {3, "line4", 1, 3, 3, 4, 1, 0, 0, 2, {0x149, 0x151, 0x24c, 0x38c}},
        {4, "tri3", 2, 1, 1, 3, 1, 0, 0, 0, {0x149, 0x151, 0x159}},
        {5, "tri6", 2, 2, 4, 6, 1, 1, 0, 0, {0x149, 0x151, 0x159, 0x24a, 0x252, 0x25a}},
        {6, "tri9", 2, 3, 9, 9, 1, 2, 0, 0, {0x149, 0x151, 0x159, 0x24a, 0x252, 0x25a, 0x78a, 0x792, 0x79a}},
        {7, "tri10", 2, 3, 9, 10, 1, 2, 0, 1,
         {0x149, 0x151, 0x159, 0x24a, 0x252, 0x25a, 0x78a, 0x792, 0x79a, 0x34c}},
        {8, "tet4", 3, 1, 1, 4, 1, 0, 0, 0, {0x149, 0x151, 0x159, 0x161}},
        {9, "tet10", 3, 2, 8, 10, 1, 0, 1, 0,
         {0x149, 0x151, 0x159, 0x161, 0x24b, 0x253, 0x25b, 0x263, 0x26b, 0x273}},
        {10, "tet20", 3, 3, 23, 20, 1, 1, 2, 0,
         {0x149, 0x151, 0x159, 0x161, 0x24b, 0x253, 0x25b, 0x263, 0x26b, 0x273,
          0x78b, 0x793, 0x79b, 0x7a3, 0x7ab, 0x7b3, 0x34a, 0x352, 0x35a, 0x362}},
    };
    return table;
}

// Copies the coordinates only. The factors keep their defaults, which the expected values of these
// tests take to be +c, meaning that no edge is reversed.
BasisPoint point_at(const RefPoint& p) {
    BasisPoint at;
    for (int k = 0; k < 4; ++k) at.coord[k] = p.coord[k];
    return at;
}

// A random point strictly inside the reference simplex of the dimension.
BasisPoint random_point(int dim, std::mt19937& random) {
    // The lower bound keeps every coordinate away from zero: after the division by the sum the
    // smallest possible one in three dimensions is 0.05 / 3.05, about 0.016. The division makes
    // the dim + 1 coordinates add up to 1.
    std::uniform_real_distribution<double> unit(0.05, 1.0);
    double sum = 0;
    BasisPoint at;
    for (int k = 0; k <= dim; ++k) sum += at.coord[k] = unit(random);
    for (int k = 0; k <= dim; ++k) at.coord[k] /= sum;
    return at;
}

// A cubic antisymmetric edge dof, or the line's cubic interior dof.
bool cubic_edge(const BasisDesc& basis, int16_t code) {
    // The ends are filled in by the call and not used; only its answer counts. Degree 3 alone
    // would not do, since the inner dof of tri10 and the face dofs of tet20 are cubic too. The
    // dimension is passed because a side is an edge only in a triangle.
    int a, b;
    return dof_code::degree(code) == 3 && basis_edge_ends(basis.dim, code, a, b);
}

TEST_F(BasisTables, EachKindHasItsCountsCodesAndEntityCounts) {
    for (const KindCase& k : kinds()) {
        SCOPED_TRACE(k.name);
        const BasisDesc& basis = basis_descs[k.id];
        EXPECT_EQ(basis.id, k.id);
        EXPECT_STREQ(basis.name, k.name);
        EXPECT_EQ(basis.dim, k.dim);
        EXPECT_EQ(basis.ord, k.ord);
        EXPECT_EQ(basis.nlin, k.nlin);
        EXPECT_EQ(basis.ndof, k.ndof);
        // Stops the test here if the hand-written row is inconsistent, since the loop below reads
        // k.codes up to ndof.
        ASSERT_EQ(static_cast<int>(k.codes.size()), k.ndof);
        int per_entity[5] = {};
        for (int i = 0; i < k.ndof; ++i) {
            EXPECT_EQ(basis.dofs[i], k.codes[i]) << "dof " << i + 1;
            ++per_entity[dof_code::entity(basis.dofs[i])];
        }
        // A zero code follows the last dof, so the list marks its own end.
        EXPECT_EQ(basis.dofs[k.ndof], 0);
        // The sides of a line are its end points, which are already counted as vertices, so a line
        // has none here. A triangle has 3 and a tet 4.
        int sides = k.dim == 1 ? 0 : k.dim + 1;
        int legs = k.dim == 3 ? 6 : 0;
        EXPECT_EQ(per_entity[dof_code::kVertex], k.nodec * (k.dim + 1));
        EXPECT_EQ(per_entity[dof_code::kSide], k.sidec * sides);
        EXPECT_EQ(per_entity[dof_code::kLeg], k.legc * legs);
        EXPECT_EQ(per_entity[dof_code::kCell], k.cellc);
        EXPECT_EQ(basis.nodec, k.nodec);
        EXPECT_EQ(basis.sidec, k.sidec);
        EXPECT_EQ(basis.legc, k.legc);
        EXPECT_EQ(basis.cellc, k.cellc);
        EXPECT_EQ(basis.nodes->count(), k.ndof);
        EXPECT_EQ(basis.flipped->count(), k.ndof);
    }
}

TEST_F(BasisTables, TheSelectionTablesNeverChooseTri9) {
    // Rows are dimensions and columns are orders. Row 0 and column 0 give no_basis, which has no
    // dofs, and the cubic triangle is 7 (tri10), passing over 6.
    const int expected[4][4] = {{0, 0, 0, 0}, {0, 1, 2, 3}, {0, 4, 5, 7}, {0, 8, 9, 10}};
    for (int d = 0; d <= 3; ++d)
        for (int k = 0; k <= 3; ++k) {
            EXPECT_EQ(basis_table[d][k], expected[d][k]) << d << "," << k;
            EXPECT_EQ(basis_ndof[d][k], basis_descs[expected[d][k]].ndof) << d << "," << k;
        }
    EXPECT_EQ(basis_table[2][3], basis_id::tri10);
    const int linear[] = {0, basis_id::line2, basis_id::tri3, basis_id::tet4};
    const int quadratic[] = {0, basis_id::line3, basis_id::tri6, basis_id::tet10};
    for (int d = 1; d <= 3; ++d) {
        EXPECT_EQ(linear_basis[d], linear[d]);
        EXPECT_EQ(quadratic_basis[d], quadratic[d]);
    }
}

// A field of lower order uses a prefix of a cell's dofs: codes and positions agree.
TEST_F(BasisTables, EachOrderIsAPrefixOfTheNext) {
    // This pair is added by hand because the selection tables that supply the other six never lead
    // to tri9.
    std::vector<std::pair<int, int>> pairs = {{basis_id::tri9, basis_id::tri10}};
    for (int d = 1; d <= 3; ++d)
        for (int k = 1; k < 3; ++k) pairs.push_back({basis_table[d][k], basis_table[d][k + 1]});
    for (auto [low, high] : pairs) {
        const BasisDesc& a = basis_descs[low];
        const BasisDesc& b = basis_descs[high];
        SCOPED_TRACE(std::string(a.name) + " in " + b.name);
        for (int i = 1; i <= a.ndof; ++i) {
            EXPECT_EQ(a.dofs[i - 1], b.dofs[i - 1]) << i;
            // The comparison is exact, with no tolerance: a shared dof has to have the same stored
            // position in both kinds.
            for (int k = 0; k < 4; ++k) EXPECT_EQ((*a.nodes)[i].coord[k], (*b.nodes)[i].coord[k]) << i;
        }
    }
}

// Coordinates not written in a case are zero by aggregate initialization, so a triangle's position
// has a zero fourth coordinate and can be compared over all four.
struct PositionCase {
    int basis;
    int dof;
    RefPoint node;
    RefPoint flipped;
};

TEST_F(BasisTables, ReferencePositionsAndTheirMirrors) {
    const double t = 1.0 / 3, h = 0.5;
    // The mirror swaps the two nonzero coordinates of an antisymmetric edge dof, as in (0, 1/3,
    // 2/3) and (0, 2/3, 1/3) for dof 7 of tri9. Other dofs keep their place, including dof 4 of
    // line4, which is off centre but not antisymmetric.
    const PositionCase cases[] = {
        {basis_id::line3, 3, {{h, h}}, {{h, h}}},
        {basis_id::line4, 4, {{t, 2 * t}}, {{t, 2 * t}}},
        {basis_id::tri6, 5, {{h, 0, h}}, {{h, 0, h}}},
        {basis_id::tri9, 7, {{0, t, 2 * t}}, {{0, 2 * t, t}}},
        {basis_id::tri10, 8, {{2 * t, 0, t}}, {{t, 0, 2 * t}}},
        {basis_id::tri10, 9, {{t, 2 * t, 0}}, {{2 * t, t, 0}}},
        {basis_id::tri10, 10, {{t, t, t}}, {{t, t, t}}},
        {basis_id::tet10, 8, {{h, 0, 0, h}}, {{h, 0, 0, h}}},
        {basis_id::tet20, 12, {{2 * t, 0, t, 0}}, {{t, 0, 2 * t, 0}}},
        {basis_id::tet20, 14, {{2 * t, 0, 0, t}}, {{t, 0, 0, 2 * t}}},
        {basis_id::tet20, 16, {{0, 0, 2 * t, t}}, {{0, 0, t, 2 * t}}},
        {basis_id::tet20, 19, {{t, t, 0, t}}, {{t, t, 0, t}}},
    };
    for (const PositionCase& pc : cases) {
        const BasisDesc& basis = basis_descs[pc.basis];
        for (int k = 0; k < 4; ++k) {
            EXPECT_DOUBLE_EQ((*basis.nodes)[pc.dof].coord[k], pc.node.coord[k]) << basis.name << " dof " << pc.dof;
            EXPECT_DOUBLE_EQ((*basis.flipped)[pc.dof].coord[k], pc.flipped.coord[k]) << basis.name << " dof " << pc.dof;
        }
    }
    // The reference binds to the global point itself, so nothing is copied before the comparison.
    // The point tables are indexed from 1: leg midpoint 4 is the position of dof 8 of tet10, which
    // comes after its four vertices.
    struct Shared {
        const RefPoint& point;
        RefPoint expected;
    };
    const Shared shared[] = {
        {ref_vertices[3], {{0, 0, 1, 0}}},          {ref_side_midpoints[2], {{h, 0, h, 0}}},
        {ref_leg_midpoints[4], {{h, 0, 0, h}}},     {ref_leg_midpoints[6], {{0, 0, h, h}}},
        {ref_face_centroids[2], {{t, 0, t, t}}},    {ref_centroids[1], {{h, h, 0, 0}}},
        {ref_centroids[2], {{t, t, t, 0}}},         {ref_centroids[3], {{0.25, 0.25, 0.25, 0.25}}},
    };
    for (const Shared& s : shared)
        for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(s.point.coord[k], s.expected.coord[k]) << &s - shared;
}

// V[i][j] = phi_j(position i) is lower triangular with unit diagonal, except c·2/27
// at the cubic edge dofs; the vertex functions sum to 1 everywhere.
TEST_F(BasisTables, ValuesAtTheReferencePositionsAreLowerTriangular) {
    // A fixed seed gives the same points on every run, so a failure can be repeated.
    std::mt19937 random(35);
    DVector values;
    for (const KindCase& k : kinds()) {
        SCOPED_TRACE(k.name);
        const BasisDesc& basis = basis_descs[k.id];
        for (int i = 1; i <= basis.ndof; ++i) {
            // One call gives row i of V, the values of all functions at position i. Only the
            // diagonal and the entries to its right are checked; those to the left may be
            // anything, as interpolate() subtracts them.
            basis_values(values, basis, point_at((*basis.nodes)[i]));
            ASSERT_EQ(values.length(), basis.ndof);
            double diagonal = cubic_edge(basis, basis.dofs[i - 1]) ? 0.7698247186098196 : 1.0;
            EXPECT_NEAR(values[i], diagonal, 1e-15) << "dof " << i;
            for (int j = i + 1; j <= basis.ndof; ++j) EXPECT_NEAR(values[j], 0, 1e-15) << i << "," << j;
        }
        for (int n = 0; n < 5; ++n) {
            basis_values(values, basis, random_point(k.dim, random));
            double sum = 0;
            for (int v = 1; v <= k.dim + 1; ++v) sum += values[v];
            EXPECT_NEAR(sum, 1.0, 1e-15);
        }
    }
}

// ---- interpolation of polynomials ----

// A polynomial in the independent coordinates: coefficients of monomials.
struct Polynomial {
    struct Monomial {
        double a;
        int e[3];
    };
    std::vector<Monomial> terms;

    // The derivative along the directions (0 = p, 1 = q, 2 = r) at the point.
    double derivative(const double* x, const std::vector<int>& directions) const {
        double sum = 0;
        for (const Monomial& m : terms) {
            int e[3] = {m.e[0], m.e[1], m.e[2]};
            double a = m.a;
            // Each direction multiplies by the current exponent and then lowers it. For 3·p²·q
            // along {0, 0, 1} the factor becomes 3·2·1·1 = 6 and all exponents end at 0. With no
            // directions the result is the plain value of the polynomial.
            for (int d : directions) a *= e[d]--;
            // A term differentiated once too often has factor 0 and exponent −1. It has to be left
            // out before pow, which would give infinity at a zero coordinate and turn the product
            // into NaN.
            if (a == 0) continue;
            for (int k = 0; k < 3; ++k) a *= std::pow(x[k], e[k]);
            sum += a;
        }
        return sum;
    }
};

Polynomial random_polynomial(int dim, int degree, std::mt19937& random) {
    std::uniform_real_distribution<double> coefficient(-2, 2);
    Polynomial poly;
    // Yields every monomial of total degree up to the given one; in lower dimensions the unused
    // exponents stay 0. Degree 3 gives 10 terms in two dimensions and 20 in three, the dof counts
    // of tri10 and tet20.
    for (int i = 0; i <= degree; ++i)
        for (int j = 0; j <= (dim > 1 ? degree - i : 0); ++j)
            for (int k = 0; k <= (dim > 2 ? degree - i - j : 0); ++k) poly.terms.push_back({coefficient(random), {i, j, k}});
    return poly;
}

// The coefficients that interpolate the polynomial at the reference positions: a
// forward substitution, since V is lower triangular.
std::vector<double> interpolate(const BasisDesc& basis, const Polynomial& poly) {
    // Element 0 is unused, so that coefficients and values share the dof numbers.
    std::vector<double> coefficients(basis.ndof + 1, 0.0);
    DVector values;
    for (int i = 1; i <= basis.ndof; ++i) {
        const RefPoint& node = (*basis.nodes)[i];
        basis_values(values, basis, point_at(node));
        double rest = poly.derivative(node.coord, {});
        // Takes away what the functions already fixed contribute at this position; later ones are
        // zero there. For p² on line3 the vertices give 1 and 0, and the midpoint leaves 0.25 −
        // 0.5·1 = −0.25.
        for (int j = 1; j < i; ++j) rest -= values[j] * coefficients[j];
        // The diagonal is 1 or about 0.77, so the division is well defined. Leaving it out would
        // only go unnoticed in the kinds without cubic edge dofs.
        coefficients[i] = rest / values[i];
    }
    return coefficients;
}

double sum_with(const std::vector<double>& coefficients, const DVector& values) {
    double sum = 0;
    for (int j = 1; j < static_cast<int>(coefficients.size()); ++j) sum += coefficients[j] * values[j];
    return sum;
}

// Every derivative of the basis up to third order, each with its directions.
struct Derivatives {
    std::vector<std::vector<int>> directions;
    std::vector<DVector> values;
};

// Gathers the results of the separate derivative calls into two parallel lists, so that the tests
// can loop over them whatever the dimension. A line yields 3 entries, a triangle 2 + 3 + 4 = 9 and
// a tet 3 + 6 + 10 = 19.
Derivatives all_derivatives(const BasisDesc& basis, const BasisPoint& at) {
    Derivatives d;
    // Adding an entry may move the vectors already stored, so references into d.values are taken
    // only after the last add for a call. The returned index remains valid.
    auto add = [&d](std::vector<int> dirs) {
        d.directions.push_back(dirs);
        d.values.emplace_back();
        return d.values.size() - 1;
    };
    DMatrix first;
    basis_derivatives(first, basis, at);
    for (int i = 0; i < basis.dim; ++i) {
        size_t at_i = add({i});
        // The new vector is empty and is filled by hand here, so it needs its size first. The
        // second and third derivative calls size their own results, which the interpolation test
        // checks.
        d.values[at_i].resize(basis.ndof);
        for (int j = 1; j <= basis.ndof; ++j) d.values[at_i][j] = first(i + 1, j);
    }
    if (basis.dim == 1) {
        add({0, 0});
        add({0, 0, 0});
        basis_second_1d(d.values[1], basis, at);
        basis_third_1d(d.values[2], basis, at);
    } else if (basis.dim == 2) {
        size_t s = d.values.size();
        // These directions have to stand in the same order as the output arguments of the two
        // calls below. A swap would compare, say, the pq derivative with the polynomial's qq
        // derivative.
        for (auto dirs : {std::vector<int>{0, 0}, {0, 1}, {1, 1}, {0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {1, 1, 1}}) add(dirs);
        basis_second_2d(d.values[s], d.values[s + 1], d.values[s + 2], basis, at);
        basis_third_2d(d.values[s + 3], d.values[s + 4], d.values[s + 5], d.values[s + 6], basis, at);
    } else {
        size_t s = d.values.size();
        // The second derivatives take places s to s + 5 and the third ones s + 6 to s + 15, in the
        // argument order of the two calls below.
        for (auto dirs : {std::vector<int>{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}}) add(dirs);
        for (auto dirs : {std::vector<int>{0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {0, 1, 1}, {0, 1, 2}, {0, 2, 2},
                          {1, 1, 1}, {1, 1, 2}, {1, 2, 2}, {2, 2, 2}})
            add(dirs);
        std::vector<DVector>& v = d.values;
        basis_second_3d(v[s], v[s + 1], v[s + 2], v[s + 3], v[s + 4], v[s + 5], basis, at);
        basis_third_3d(v[s + 6], v[s + 7], v[s + 8], v[s + 9], v[s + 10], v[s + 11], v[s + 12], v[s + 13], v[s + 14],
                       v[s + 15], basis, at);
    }
    return d;
}

// The interpolant of a polynomial of degree at most the order is the polynomial: its
// values and all its derivatives up to third order agree at random points.
TEST_F(BasisTables, InterpolationReproducesPolynomialsUpToTheOrder) {
    std::mt19937 random(8114);
    DVector values;
    for (const KindCase& k : kinds()) {
        const BasisDesc& basis = basis_descs[k.id];
        // A full cubic in two coordinates has 10 terms, one more than tri9 has dofs, so tri9 is
        // held to the quadratics only.
        int degree = k.id == basis_id::tri9 ? 2 : k.ord;   // tri9 has no bubble
        for (int trial = 0; trial < 3; ++trial) {
            SCOPED_TRACE(std::string(k.name) + " trial " + std::to_string(trial));
            Polynomial poly = random_polynomial(k.dim, degree, random);
            std::vector<double> coefficients = interpolate(basis, poly);
            BasisPoint at = random_point(k.dim, random);
            basis_values(values, basis, at);
            EXPECT_NEAR(sum_with(coefficients, values), poly.derivative(at.coord, {}), 1e-13);
            Derivatives d = all_derivatives(basis, at);
            for (size_t n = 0; n < d.values.size(); ++n) {
                ASSERT_EQ(d.values[n].length(), basis.ndof);
                EXPECT_NEAR(sum_with(coefficients, d.values[n]), poly.derivative(at.coord, d.directions[n]), 1e-11)
                    << "derivative " << n;
            }
        }
    }
}

TEST_F(BasisTables, Tri9HasNoBubble) {
    // This product vanishes on all three sides, where the nine positions of tri9 lie, so its
    // coefficients and the interpolated field are zero. The tenth position of tri10 is the
    // centroid, where the product is 1/27; multiplied by the function 27·p·q·r this returns the
    // product itself.
    Polynomial pqr{{{1, {1, 1, 0}}, {-1, {2, 1, 0}}, {-1, {1, 2, 0}}}};   // p·q·(1 − p − q)
    const BasisDesc& tri9 = basis_descs[basis_id::tri9];
    std::vector<double> coefficients = interpolate(tri9, pqr);
    DVector values;
    BasisPoint at;
    at.coord[0] = 0.2;
    at.coord[1] = 0.3;
    at.coord[2] = 0.5;
    basis_values(values, tri9, at);
    EXPECT_EQ(sum_with(coefficients, values), 0.0);
    const BasisDesc& tri10 = basis_descs[basis_id::tri10];
    coefficients = interpolate(tri10, pqr);
    basis_values(values, tri10, at);
    EXPECT_NEAR(sum_with(coefficients, values), 0.2 * 0.3 * 0.5, 1e-15);
}

// ---- single values that fix the conventions ----

struct DerivativeCase {
    int basis;
    int dof;
    RefPoint point;
    std::vector<int> directions;
    double expected;
};

// The last coordinate is not independent but 1 minus the others, so its own function has slope −1
// along each direction, as dof 3 of tri3 shows. On a line the quadratic 4·p·q has slope 4·(q − p)
// and second derivative −8.
TEST_F(BasisTables, DerivativesFollowTheIndependentCoordinates) {
    const RefPoint quarter{{0.25, 0.75}};
    const RefPoint inside{{0.2, 0.3, 0.5}};
    // Dof 7 of tri10 is c·q·r·(r − q) with r = 1 − p − q. Its cubic terms are c·(p²q + 3pq² +
    // 2q³), hence third derivatives of 0, 2c, 6c and 12c for ppp, ppq, pqq and qqq.
    const DerivativeCase cases[] = {
        {basis_id::line4, 4, quarter, {}, 0.974309409490553},
        {basis_id::line4, 4, quarter, {0}, -1.29907921265407},
        {basis_id::line4, 4, quarter, {0, 0}, -31.1779011036977},
        {basis_id::line4, 4, quarter, {0, 0, 0}, 124.71160441479078},
        {basis_id::line3, 3, quarter, {0}, 4 * (0.75 - 0.25)},
        {basis_id::line3, 3, quarter, {0, 0}, -8},
        {basis_id::tri3, 1, inside, {0}, 1},
        {basis_id::tri3, 3, inside, {0}, -1},
        {basis_id::tri3, 2, inside, {1}, 1},
        {basis_id::tri3, 3, inside, {1}, -1},
        {basis_id::tri10, 7, inside, {0, 0, 0}, 0},
        {basis_id::tri10, 7, inside, {0, 0, 1}, 20.78526740246513},
        {basis_id::tri10, 7, inside, {0, 1, 1}, 62.35580220739539},
        {basis_id::tri10, 7, inside, {1, 1, 1}, 124.71160441479078},
        {basis_id::tri10, 10, inside, {}, 27 * 0.2 * 0.3 * 0.5},
        {basis_id::tet4, 4, {{0.1, 0.2, 0.3, 0.4}}, {2}, -1},
    };
    for (const DerivativeCase& dc : cases) {
        const BasisDesc& basis = basis_descs[dc.basis];
        Derivatives d = all_derivatives(basis, point_at(dc.point));
        DVector values;
        basis_values(values, basis, point_at(dc.point));
        // The plain value stands for an empty direction list, which all_derivatives() never
        // returns. Directions in a case must be in ascending order as they are listed there: {1,
        // 0} would match nothing and leave the value here.
        double got = values[dc.dof];
        for (size_t n = 0; n < d.directions.size(); ++n)
            if (d.directions[n] == dc.directions) got = d.values[n][dc.dof];
        EXPECT_NEAR(got, dc.expected, 1e-12 * std::max(1.0, std::fabs(dc.expected)))
            << basis.name << " dof " << dc.dof << " order " << dc.directions.size();
    }
    EXPECT_DOUBLE_EQ(basis_value_of(4, basis_descs[basis_id::line4], point_at(quarter)), 0.974309409490553);
}

// A cell that sees a side reversed reads the antisymmetric dof at its flipped position
// with the negative factor, and gets the value the other cell reads at its own.
TEST_F(BasisTables, AnAntisymmetricDofFlipsWithItsFactor) {
    // line4 is not among these because its cubic dof does not carry the antisymmetric mark.
    for (int id : {basis_id::tri9, basis_id::tri10, basis_id::tet20}) {
        const BasisDesc& basis = basis_descs[id];
        for (int i = 1; i <= basis.ndof; ++i) {
            int16_t code = basis.dofs[i - 1];
            const RefPoint& node = (*basis.nodes)[i];
            const RefPoint& flip = (*basis.flipped)[i];
            if (!dof_code::antisymmetric(code)) {
                for (int k = 0; k < 4; ++k) EXPECT_EQ(node.coord[k], flip.coord[k]) << basis.name << i;
                continue;
            }
            BasisPoint straight = point_at(node);
            BasisPoint reversed = point_at(flip);
            // Swapping the end coordinates changes the sign of a·b·(b − a), and the negative
            // factor changes it back. The factors are indexed by the number of the side or leg,
            // less one.
            reversed.factor[dof_code::number(code) - 1] = -c;
            EXPECT_DOUBLE_EQ(basis_value_of(i, basis, reversed), basis_value_of(i, basis, straight))
                << basis.name << " dof " << i;
            EXPECT_NEAR(basis_value_of(i, basis, reversed), 0.7698247186098196, 1e-15);
        }
    }
}

// Cells (1,2,3) and (3,2,4) share the edge 2-3: side 1 of the first runs 2 → 3 (+c),
// side 3 of the second runs 3 → 2 (−c). At 0.3 along 2 → 3 both give one value.
TEST_F(BasisTables, TwoCellsSharingAnEdgeGiveOneTrace) {
    const BasisDesc& tri10 = basis_descs[basis_id::tri10];
    BasisPoint first;
    first.coord[1] = 0.7;
    first.coord[2] = 0.3;
    BasisPoint second;
    second.coord[0] = 0.3;
    // The second cell meets the same point with its ends exchanged. The first computes
    // c·0.7·0.3·(0.3 − 0.7) and the second −c·0.3·0.7·(0.7 − 0.3), both −0.084·c or about −0.873.
    // With +c in factor 2, which belongs to side 3, the field would jump across the edge.
    second.coord[1] = 0.7;
    second.factor[2] = -c;
    double a = basis_value_of(7, tri10, first);    // side 1, cubic
    double b = basis_value_of(9, tri10, second);   // side 3, cubic
    EXPECT_NEAR(a, -0.8729812309035352, 1e-15);
    EXPECT_DOUBLE_EQ(a, b);
    // The quadratic function 4·a·b does not depend on the direction of the edge, so it needs no
    // factor: both cells get 4·0.7·0.3 = 0.84.
    EXPECT_DOUBLE_EQ(basis_value_of(4, tri10, first), basis_value_of(6, tri10, second));   // quadratic
}

TEST_F(BasisTables, NoBasisAndAnIllegalId) {
    // Starts with three elements so that the call has to shrink it; an empty vector would pass
    // even if nothing were done.
    DVector values(3);
    DMatrix first;
    basis_values(values, basis_descs[basis_id::no_basis], BasisPoint{});
    basis_derivatives(first, basis_descs[basis_id::no_basis], BasisPoint{});
    EXPECT_EQ(values.length(), 0);
    EXPECT_EQ(first.columns(), 0);
    // A copy is altered, so the shared table keeps its id. The value 11 is one past tet20, the
    // highest id among the kinds.
    BasisDesc bad = basis_descs[basis_id::tri10];
    bad.id = 11;
    std::string message = test_support::raised_by([&] { basis_values(values, bad, BasisPoint{}); });
    EXPECT_NE(message.find("ILLEGAL BASIS ID=11"), std::string::npos) << message;
}

// The tables are freed at exit and can be built again; a record out of its place is
// refused both ways.
TEST_F(BasisTables, FreeingAndBuildingAgain) {
    free_basis_tables();
    EXPECT_EQ(basis_descs[basis_id::tri10].nodes, nullptr);
    init_basis_tables();
    ASSERT_NE(basis_descs[basis_id::tri10].nodes, nullptr);
    EXPECT_DOUBLE_EQ((*basis_descs[basis_id::tri10].nodes)[10].coord[2], 1.0 / 3);
    // Alters the shared table itself. The right id has to be back, and the tables built again,
    // before the checks and before any later test uses them.
    basis_descs[basis_id::tri6].id = basis_id::tri9;
    std::string on_free = test_support::raised_by([] { free_basis_tables(); });
    std::string on_init = test_support::raised_by([] { init_basis_tables(); });
    basis_descs[basis_id::tri6].id = basis_id::tri6;
    init_basis_tables();
    EXPECT_NE(on_free.find("Basis Table mismatch"), std::string::npos) << on_free;
    EXPECT_NE(on_init.find("Basis Table mismatch"), std::string::npos) << on_init;
    EXPECT_EQ(basis_descs[basis_id::tet20].nodes->count(), 20);
}

// ---- prints ----

TEST_F(BasisTables, DofCodesPrintTheirFields) {
    struct Case {
        int16_t code;
        const char* printed;
    };
    // The trailing A marks an antisymmetric dof; the others print a blank in its place, so all the
    // strings have the same width.
    const Case cases[] = {{0x78a, "(S1,s2,o3)A"}, {0x149, "(N1,s1,o1) "}, {0x38c, "(C1,s2,o3) "},
                          {0x7b3, "(L6,s2,o3)A"}, {0x362, "(S4,s1,o3) "}, {0x24c, "(C1,s1,o2) "}};
    for (const Case& k : cases) {
        test_support::TempFile file;
        print_dof_code(file.get(), k.code);
        EXPECT_EQ(file.text(), k.printed) << std::hex << k.code;
    }
}

TEST_F(BasisTables, TheBasisPrintListsItsCounts) {
    // Only nlin is listed on its own here. The other expected counts come from the record, so this
    // test checks how they are printed, and EachKindHasItsCountsCodesAndEntityCounts checks the
    // counts themselves.
    const int nlin[kBasisKinds] = {0, 1, 2, 3, 1, 4, 9, 9, 1, 8, 23};
    for (int id = 0; id < kBasisKinds; ++id) {
        const BasisDesc& b = basis_descs[id];
        test_support::TempFile file;
        b.print(file.get(), "U");
        std::string counts = format_text("Dim=%d Ord=%d Nlin=%d Ndof=%d Nodec=%d Sidec=%d Legc=%d Cellc=%d\n", b.dim,
                                         b.ord, nlin[id], b.ndof, b.nodec, b.sidec, b.legc, b.cellc);
        std::string text = file.text();
        EXPECT_EQ(text.substr(0, text.find('\n') + 1), format_text("U BASIS %d %s\n", id, b.name));
        EXPECT_NE(text.find(counts), std::string::npos) << text;
    }
    test_support::TempFile line4;
    basis_descs[basis_id::line4].print(line4.get(), "X");
    // The printed dof lines count from 0, unlike the dof numbers used elsewhere in these tests,
    // and a blank line ends the list. With no dofs, as in no_basis below, both the list and the
    // blank line are absent.
    EXPECT_EQ(line4.text(),
              "X BASIS 3 line4\nDim=1 Ord=3 Nlin=3 Ndof=4 Nodec=1 Sidec=0 Legc=0 Cellc=2\n"
              "0 (N1,s1,o1) \n1 (N2,s1,o1) \n2 (C1,s1,o2) \n3 (C1,s2,o3) \n\n");
    test_support::TempFile none;
    basis_descs[basis_id::no_basis].print(none.get(), "X");
    EXPECT_EQ(none.text(), "X BASIS 0 no_basis\nDim=0 Ord=0 Nlin=0 Ndof=0 Nodec=0 Sidec=0 Legc=0 Cellc=0\n");
}

}  // namespace
