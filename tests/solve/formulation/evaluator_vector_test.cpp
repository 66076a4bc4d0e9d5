// Vector and complex values on a cell: NORMAL and TANGENTIAL at boundary points, with
// the tangent oriented by the boundary's own direction and the orientation list, alike
// in values and in Jacobians; components of literal vectors, point differences,
// complex arithmetic, the checked conditionals of vectors and complex values, and the
// analytic cylinder surface against finite differences of its height.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "baselib/containers/complex_number.h"
#include "baselib/runtime/rt_exception.h"
#include "solve/formulation/cell_fixture.h"
#include "support/capture.h"

namespace {

using namespace cell_fixture;

const Triangle kT1 = {DPoint3{0, 0, 0}, DPoint3{1, 0, 0}, DPoint3{0, 1, 0}};

std::string raised(const std::function<void()>& call) {
    std::string message = test_support::raised_by(call);
    return message.empty() ? "(no error)" : message;
}

// A vector or complex operator in scalar context.
Tree* scalar_op(int op, Tree* argument) {
    Tree* t = unary(op, argument);
    t->valclass = vclass::Scalar;
    return t;
}
Tree* complex_node(Tree* t) {
    t->valclass = vclass::Complex;
    return t;
}
Tree* complex_value(double re, double im) { return complex_node(binary(ops::complexval, num(re), num(im))); }

// ---- NORMAL and TANGENTIAL ----

// Side 3 of T1 runs from node 1 to node 2 and lies on boundary edge 1, whose node list
// gives the edge's direction there; the orientation list may reverse the edge.
struct Orientation {
    const char* name;
    std::vector<int> edge_nodes;
    std::vector<int> orientation;
    double sign;
};
const Orientation kOrientations[] = {
    {"along the edge", {1, 2}, {1}, 1},
    {"against the edge", {2, 1}, {1}, -1},
    {"along, edge reversed", {1, 2}, {-1}, -1},
    {"against, edge reversed", {2, 1}, {-1}, 1},
    {"another edge reversed", {2, 1}, {4}, -1},
    // The chord between the edge's ends (nodes 3 and 1) is square to the side: only the
    // order of the side's own nodes in the list tells the direction.
    {"bent edge, against", {3, 2, 1}, {1}, -1},
    {"bent edge, along", {3, 1, 2}, {1}, 1},
};

TEST(Tangential, FollowsTheBoundarysDirectionInValuesAndJacobians) {
    CellRun c({kT1}, 1);
    c.mesh().set_cell_side_bdid(1, 3, 1);
    for (int i = 1; i <= c.coefficients().length(); ++i) c.coefficients()[i] = 0.5 + i;
    c.load(1);
    Owned value(scalar_op(ops::vtcomp, vector(num(1), num(0))));
    Owned galerkin(bintegral(scalar_op(ops::vtcomp, vector(u(), mul(num(2), u())))));
    Owned jacobian(bintegral(scalar_op(ops::vtcomp, vector(basis(), mul(num(2), basis())))));
    // Without an orientation list the side's own tangent counts.
    double plain = c.e.side_integrate(value.get(), 3, false) / c.e.side_count;
    EXPECT_NEAR(std::fabs(plain), 1, 1e-15);
    for (const Orientation& k : kOrientations) {
        c.mesh().enodelist.Resize(1, 0);
        LVector& nodes = c.mesh().enodelist[1];
        nodes.resize(0);
        for (int n : k.edge_nodes) nodes.push(n);
        LVector orientation;
        for (int b : k.orientation) orientation.push(b);
        c.e.tangent_orientation = &orientation;
        EXPECT_NEAR(c.e.side_integrate(value.get(), 3, false) / c.e.side_count, k.sign * plain, 1e-15) << k.name;
        EXPECT_EQ(c.e.tangent_sign, 1.0) << k.name;
        // The residual's derivative is its Jacobian: the same tangent and sign in both.
        DVector g;
        DMatrix m;
        c.e.surf_galerkin(g, galerkin.get(), 3);
        c.e.surf_jacobian(m, jacobian.get(), 3);
        double largest = 0;
        for (int r = 1; r <= 3; ++r) {
            double product = 0;
            for (int j = 1; j <= 3; ++j) product += m(r, j) * c.e.element.values[1][j];
            EXPECT_NEAR(product, g[r], 1e-13) << k.name << " row " << r;
            largest = std::fmax(largest, std::fabs(g[r]));
        }
        EXPECT_GT(largest, 0.1) << k.name;
        c.e.tangent_orientation = nullptr;
    }
}

TEST(Normal, NeedsABoundaryPoint) {
    CellRun c({kT1}, 1);
    c.load(1);
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* message;
    };
    Owned normal(scalar_op(ops::vncomp, vector(num(1), num(0))));
    Owned tangential(scalar_op(ops::vtcomp, vector(num(1), num(0))));
    Owned normal_jacobian(integral(scalar_op(ops::vncomp, vector(basis(), basis()))));
    DMatrix m;
    const Case cases[] = {
        {"NORMAL", [&] { c.e.vol_integrate(normal.get(), true); }, "NORMAL must be Evaluated on a Boundary."},
        {"TANGENTIAL", [&] { c.e.vol_integrate(tangential.get(), true); },
         "TANGENTIAL must be Evaluated on a Boundary."},
        {"NORMAL of arrays", [&] { c.e.vol_jacobian(m, normal_jacobian.get()); },
         "NORMAL must be Evaluated on a Boundary."},
    };
    for (const Case& k : cases) {
        std::string message = raised(k.call);
        EXPECT_NE(message.find(k.message), std::string::npos) << k.name << ": " << message;
        EXPECT_EQ(c.e.locator, &c.e.element.locator) << k.name;
    }
    // On side 1, from (1, 0) to (0, 1), the outward normal is (1, 1) / sqrt 2.
    EXPECT_NEAR(c.e.side_integrate(normal.get(), 1, true), 1, 1e-13);
}

// In 3D a face point has a normal but no tangent: TANGENTIAL is the length of the
// in-face part; a leg point has its tangent; a point inside has neither.
TEST(Tangential, InThreeDimensionsFollowsWhatThePointLiesOn) {
    TetRun tet({DPoint3{0, 0, 0}, DPoint3{0, 1, 0}, DPoint3{1, 0, 0}, DPoint3{0, 0, 1}});
    Evaluator& e = tet.e;
    auto v = [] { return vector(num(1), num(2), num(3)); };
    Owned normal(placed(scalar_op(ops::vncomp, v()))), tangential(placed(scalar_op(ops::vtcomp, v())));
    // Face 4 lies in z = 0, its outward normal -z.
    EXPECT_NEAR(e.side_integrate(normal.get(), 4, false) / e.side_count, -3, 1e-14);
    EXPECT_NEAR(e.side_integrate(tangential.get(), 4, false) / e.side_count, std::sqrt(5.0), 1e-14);
    // Leg 6 runs from vertex 4 to vertex 3: along +x and down.
    e.leg_weights(6);
    EXPECT_NEAR(e.leg_integrate(tangential.get(), 6, false) / e.leg_count, (1 - 3) / std::sqrt(2.0), 1e-14);
    EXPECT_EQ(raised([&] { e.vol_integrate(normal.get(), true); }),
              "NORMAL() has been called, but it is unclear\nwhat reference surface is intended.");
    EXPECT_EQ(raised([&] { e.vol_integrate(tangential.get(), true); }), "Tangential is Ambiguous");
    // The same in-face part of basis arrays, element by element.
    Owned jacobian(bintegral(scalar_op(ops::vtcomp, vector(basis(), mul(num(2), basis()), num(0)))));
    DMatrix m;
    e.surf_jacobian(m, jacobian.get(), 4);
    double total = 0;
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) total += m(i, j);
    EXPECT_NEAR(total, std::sqrt(5.0) * 0.5, 1e-13);   // sqrt(1 + 4) over the face's area
}

// ---- components and kinds ----

TEST(VectorValues, ComponentsOfALiteralVectorEvaluateOnlyThatComponent) {
    CellRun c({kT1}, 1);
    c.run.divtrap = true;
    c.load(1);
    c.e.element.locator.at_centroid();
    // The y component is a division by zero, which the run traps.
    auto literal = [] { return vector(num(4), div(num(1), num(0))); };
    Owned x(scalar_op(ops::vxcomp, literal())), y(scalar_op(ops::vycomp, literal())),
        z(scalar_op(ops::vzcomp, literal()));
    EXPECT_EQ(c.e.eval(x.get()), 4);
    EXPECT_NE(raised([&] { c.e.eval(y.get()); }).find("Divide by Zero"), std::string::npos);
    EXPECT_NE(raised([&] { c.e.eval(z.get()); }).find("ILLEGAL OPERATOR"), std::string::npos);
}

TEST(VectorValues, KindsOfVectorSums) {
    CellRun c({kT1}, 1);
    c.load(1);
    DPoint3 v;
    Owned difference(sub(point(3, 4), point(1, 1)));
    EXPECT_EQ(c.e.eval_vec(v, difference.get()), vclass::Point);
    EXPECT_EQ(v.x, 2);
    EXPECT_EQ(v.y, 3);
    EXPECT_EQ(v.z, 0);
    Owned scaled(mul(vector(num(1), num(2)), num(3)));
    EXPECT_EQ(c.e.eval_vec(v, scaled.get()), vclass::Vector);
    EXPECT_EQ(v.y, 6);
    Tree* zero_vector = leaf(ops::nullvector);
    zero_vector->valclass = vclass::Vector;
    Owned mixed(add(zero_vector, point(1, 1)));
    EXPECT_NE(raised([&] { c.e.eval_vec(v, mixed.get()); }).find("ILLEGAL OPERATOR"), std::string::npos);
}

// A conditional whose branches differ is refused in vector and complex values whenever
// its check flag is set; without the flag the condition picks a branch.
TEST(VectorValues, CheckedConditionalsRefuseABreak) {
    CellRun c({kT1}, 1);
    c.load(1);
    for (int check : {0, 1}) {
        Owned vectors(placed(tri(ops::ifthen, vector(num(1), num(0)), vector(num(2), num(0)), num(1))));
        vectors->valclass = vclass::Vector;
        vectors->index = check;
        Owned complexes(placed(complex_node(tri(ops::ifthen, complex_value(1, 0), complex_value(1, 1), num(0)))));
        complexes->index = check;
        DPoint3 v;
        DComplex z;
        std::string refused = "Discontinuous conditional in Jacobian";
        if (check) {
            EXPECT_NE(raised([&] { c.e.eval_vec(v, vectors.get()); }).find(refused), std::string::npos);
            EXPECT_NE(raised([&] { c.e.eval_complex(z, complexes.get()); }).find(refused), std::string::npos);
        } else {
            c.e.eval_vec(v, vectors.get());
            c.e.eval_complex(z, complexes.get());
            EXPECT_EQ(v.x, 1);
            EXPECT_EQ(z.im, 1);
        }
    }
}

TEST(ComplexValues, Arithmetic) {
    CellRun c({kT1}, 1);
    c.load(1);
    const double pi = std::acos(-1.0);
    struct Case {
        const char* name;
        std::function<Tree*()> tree;
        double re, im;
    };
    const Case cases[] = {
        {"(1+2i)(3-i)", [] { return complex_node(mul(complex_value(1, 2), complex_value(3, -1))); }, 5, 5},
        {"1/i", [] { return complex_node(div(num(1), complex_value(0, 1))); }, 0, -1},
        {"(1+2i)/(1-i)", [] { return complex_node(div(complex_value(1, 2), complex_value(1, -1))); }, -0.5, 1.5},
        {"(1+2i)-3", [] { return complex_node(sub(complex_value(1, 2), num(3))); }, -2, 2},
        {"(2+4i)/2", [] { return complex_node(div(complex_value(2, 4), num(2))); }, 1, 2},
        {"conj", [] { return complex_node(unary(ops::conjg, complex_value(1, 2))); }, 1, -2},
        {"sqrt(-4)", [] { return complex_node(unary(ops::csqrtop, complex_value(-4, 0))); }, 0, 2},
        {"sqrt(3-4i)", [] { return complex_node(binary(ops::csqrtop2, num(3), num(-4))); }, 2, -1},
        {"ln(i)", [] { return complex_node(binary(ops::clog2, num(0), num(1))); }, 0, pi / 2},
        {"exp(i pi)", [&] { return complex_node(binary(ops::cexpop2, num(0), num(pi))); }, -1, 0},
        {"(1+i)^2", [] { return complex_node(unary(ops::square, complex_value(1, 1))); }, 0, 2},
    };
    for (const Case& k : cases) {
        Owned tree(k.tree());
        DComplex z;
        EXPECT_EQ(c.e.eval_complex(z, tree.get()), vclass::Complex) << k.name;
        EXPECT_NEAR(z.re, k.re, 1e-14) << k.name;
        EXPECT_NEAR(z.im, k.im, 1e-14) << k.name;
    }
    // The scalar parts of a complex value.
    Owned modulus(scalar_op(ops::cabsop, complex_value(3, 4))), angle(scalar_op(ops::cargop, complex_value(0, 2)));
    EXPECT_NEAR(c.e.eval(modulus.get()), 5, 1e-15);
    EXPECT_NEAR(c.e.eval(angle.get()), pi / 2, 1e-15);
}

// ---- the cylinder surface ----

// Each derivative form against central differences of the height; on the upper branch
// the surface bends down away from its axis.
TEST(CylinderSurface, DerivativesAreThoseOfTheHeight) {
    CellRun c({kT1}, 1);
    c.load(1);
    struct Shape {
        double branch;
        DPoint2 at;
    };
    const Shape shapes[] = {{1, DPoint2{0.3, 0.9}}, {-1, DPoint2{1.1, -0.4}}, {1, DPoint2{-0.7, 0.2}}};
    auto height = [&](double branch, int s1, int s2, double x, double y) {
        Owned t(tri(ops::cylspec, point(0.5, 0.25, 1), point(0.6, 0.8, 0), point(2, 0.3, branch)));
        t->valclass = vclass::Scalar;
        t->dc1 = static_cast<uint8_t>(s1);
        t->dc2 = static_cast<uint8_t>(s2);
        return c.e.eval_root_p2(t.get(), DPoint2{x, y});
    };
    const double h = 1e-4;
    for (const Shape& s : shapes) {
        double x = s.at.x, y = s.at.y, g = s.branch;
        auto z = [&](double dx, double dy) { return height(g, 0, 0, x + dx, y + dy); };
        struct Form {
            int s1, s2;
            double difference;
        };
        const Form forms[] = {
            {1, 0, (z(h, 0) - z(-h, 0)) / (2 * h)},
            {2, 0, (z(0, h) - z(0, -h)) / (2 * h)},
            {1, 1, (z(h, 0) - 2 * z(0, 0) + z(-h, 0)) / (h * h)},
            {2, 2, (z(0, h) - 2 * z(0, 0) + z(0, -h)) / (h * h)},
            {1, 2, (z(h, h) - z(h, -h) - z(-h, h) + z(-h, -h)) / (4 * h * h)},
            {2, 1, (z(h, h) - z(h, -h) - z(-h, h) + z(-h, -h)) / (4 * h * h)},
        };
        for (const Form& f : forms)
            EXPECT_NEAR(height(g, f.s1, f.s2, x, y), f.difference, 1e-5)
                << "branch " << g << " at (" << x << ", " << y << ") form " << f.s1 << f.s2;
    }
    // On the axis the height is the base plus the radius.
    EXPECT_NEAR(height(1, 0, 0, 0.5, 0.25), 3, 1e-15);
}

}  // namespace
