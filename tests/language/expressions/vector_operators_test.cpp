// Vector operator expansion: grad, div, curl and del2 of scalars and vectors in the
// Cartesian, cylindrical and spherical systems, compared by value with the textbook
// formulas of each system at random points, and the shapes of the 2D forms.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "baselib/runtime/bstring_vector.h"
#include "baselib/runtime/text_loc.h"
#include "language/expressions/calculus_fixtures.h"
#include "solve/formulation/metric.h"

using namespace tree_test;

namespace {

class VectorOperators : public CalculusFixture {
protected:
    void use_system(const char* keyword) {
        metric.init();
        BStringVector given;
        ASSERT_GT(metric.set_coordinates(BString(keyword), given, coordinate_names), 0) << keyword;
        metric.build_trees();
        run.metric = &metric.coordinate_metric();
        run.dimensions = metric.dimension;
    }
    // The operator expanded and its derivatives resolved. The Cartesian Laplacian of a
    // vector leaves the Laplacians of its components to a second pass.
    Owned resolve(Tree* t) {
        Tree* e = modifier.expand_vecops(modifier.expand_vecops(t));
        e = modifier.differ_tree(e);
        uint8_t scratch = 0;
        return Owned(modifier.simplify(e, scratch));
    }

    Metric metric;
    BStringVector coordinate_names;
};

// The test fields, functions of coordinates 1 and 2 (and 3 for the 3D case):
// f = q1^3*q2 + Sin(q2)*q1, and the vector A = (q1*q2, Sqr(q1) + q2, q1*Sqr(q2)).
Tree* f_tree() { return add(mul(pow_int(X(), 3), Y()), mul(un(ops::sinop, Y()), X())); }
Tree* a_tree() {
    return vec(mul(X(), Y()), add(un(ops::square, X()), Y()), mul(X(), un(ops::square, Y())));
}

// Values and partial derivatives of the test fields at (p, q).
struct Fields {
    double p, q;
    double f() const { return p * p * p * q + std::sin(q) * p; }
    double f1() const { return 3 * p * p * q + std::sin(q); }
    double f2() const { return p * p * p + p * std::cos(q); }
    double f11() const { return 6 * p * q; }
    double f22() const { return -p * std::sin(q); }
    // Component k of A, its first derivatives and its Laplacian parts.
    double a(int k) const { return k == 1 ? p * q : k == 2 ? p * p + q : p * q * q; }
    double a_1(int k) const { return k == 1 ? q : k == 2 ? 2 * p : q * q; }
    double a_2(int k) const { return k == 1 ? p : k == 2 ? 1 : 2 * p * q; }
    double a_11(int k) const { return k == 2 ? 2 : 0; }
    double a_22(int k) const { return k == 3 ? 2 * p : 0; }
};

using Expected = std::function<std::vector<double>(const Fields&)>;

struct Case {
    const char* what;
    std::function<Tree*()> make;
    Expected expected;
};

// Compares every component of the resolved tree with the formula at random points;
// q1 and q2 stay away from the axis (and from the poles of the sphere).
void check(VectorOperators& fixture, const char* system, const Case& c, const std::function<Owned(Tree*)>& resolve) {
    Owned result = resolve(c.make());
    std::mt19937 random(11);
    std::uniform_real_distribution<double> p_range(0.5, 2.0), q_range(0.3, 2.8);
    for (int n = 0; n < 8; ++n) {
        Fields fields{p_range(random), q_range(random)};
        EvalPoint point;
        point.x[1] = fields.p;
        point.x[2] = fields.q;
        std::vector<double> want = c.expected(fields);
        std::vector<const Tree*> parts;
        if (want.size() == 1) parts = {result.get()};
        else if (result->op == ops::vector) parts = {result->left, result->right, result->extra};
        ASSERT_EQ(parts.size(), want.size()) << system << " " << c.what << ": " << notation(result.get());
        for (size_t k = 0; k < want.size(); ++k)
            EXPECT_NEAR(eval_or_nan(parts[k], point), want[k], 1e-9 * (1 + std::fabs(want[k])))
                << system << " " << c.what << " component " << k + 1 << "\n" << notation(result.get());
    }
    (void)fixture;
}

TEST_F(VectorOperators, CartesianPlaneAndSpaceMatchTheTextbookFormulas) {
    const Case cases[] = {
        {"grad f", [] { return un(ops::grad, f_tree()); }, [](const Fields& s) { return std::vector<double>{s.f1(), s.f2(), 0}; }},
        {"div A", [] { return un(ops::vdiv, a_tree()); }, [](const Fields& s) { return std::vector<double>{s.a_1(1) + s.a_2(2)}; }},
        {"curl A", [] { return un(ops::vcurl, a_tree()); },
         [](const Fields& s) { return std::vector<double>{s.a_2(3), -s.a_1(3), s.a_1(2) - s.a_2(1)}; }},
        {"del2 f", [] { return un(ops::del2, f_tree()); }, [](const Fields& s) { return std::vector<double>{s.f11() + s.f22()}; }},
        {"div grad f", [] { return un(ops::vdiv, un(ops::grad, f_tree())); },
         [](const Fields& s) { return std::vector<double>{s.f11() + s.f22()}; }},
        {"del2 A", [] { return un(ops::del2, a_tree()); },
         [](const Fields& s) {
             std::vector<double> v;
             for (int k = 1; k <= 3; ++k) v.push_back(s.a_11(k) + s.a_22(k));
             return v;
         }},
    };
    for (const char* system : {"CARTESIAN2", "CARTESIAN3"}) {
        use_system(system);
        for (const Case& c : cases) check(*this, system, c, [this](Tree* t) { return resolve(t); });
    }
    // The plane curl of a scalar: (D2 f, -D1 f, 0).
    use_system("CARTESIAN2");
    check(*this, "CARTESIAN2",
          {"curl f", [] { return un(ops::vcurl, f_tree()); },
           [](const Fields& s) { return std::vector<double>{s.f2(), -s.f1(), 0}; }},
          [this](Tree* t) { return resolve(t); });
}

TEST_F(VectorOperators, CylindersAboutEitherAxisMatchTheTextbookFormulas) {
    // XCYLINDER: coordinates (Z, R), components along (z, r, phi). YCYLINDER: (R, Z),
    // components along (r, z, phi). r is coordinate 2, respectively 1.
    struct System {
        const char* keyword;
        int r;   // the coordinate that is the radius
    };
    for (System sys : {System{"XCYLINDER", 2}, System{"YCYLINDER", 1}}) {
        use_system(sys.keyword);
        int r = sys.r;
        int z = 3 - r;
        auto d = [](const Fields& s, int k, int c) { return c == 1 ? s.a_1(k) : s.a_2(k); };
        auto lap = [r](const Fields& s, int k) {
            double radius = r == 1 ? s.p : s.q;
            return s.a_11(k) + s.a_22(k) + (r == 1 ? s.a_1(k) : s.a_2(k)) / radius;
        };
        auto radius = [r](const Fields& s) { return r == 1 ? s.p : s.q; };
        const Case cases[] = {
            {"grad f", [] { return un(ops::grad, f_tree()); }, [](const Fields& s) { return std::vector<double>{s.f1(), s.f2(), 0}; }},
            // div A = D_z a_z + (1/r) D_r (r a_r)
            {"div A", [] { return un(ops::vdiv, a_tree()); },
             [=](const Fields& s) { return std::vector<double>{d(s, z, z) + d(s, r, r) + s.a(r) / radius(s)}; }},
            {"del2 f", [] { return un(ops::del2, f_tree()); },
             [=](const Fields& s) {
                 double fr = r == 1 ? s.f1() : s.f2();
                 return std::vector<double>{s.f11() + s.f22() + fr / radius(s)};
             }},
            {"div grad f", [] { return un(ops::vdiv, un(ops::grad, f_tree())); },
             [=](const Fields& s) {
                 double fr = r == 1 ? s.f1() : s.f2();
                 return std::vector<double>{s.f11() + s.f22() + fr / radius(s)};
             }},
            // In the right-handed frame (z, r, phi), respectively (r, z, phi), of an
            // axisymmetric field.
            {"curl A", [] { return un(ops::vcurl, a_tree()); },
             [=](const Fields& s) {
                 double c_z = d(s, 3, r) + s.a(3) / radius(s);   // (1/r) D_r (r a_phi)
                 double c_r = -d(s, 3, z);                        // -D_z a_phi
                 double c_phi = d(s, r, z) - d(s, z, r);          // D_z a_r - D_r a_z
                 std::vector<double> v(3);
                 v[z - 1] = z == 1 ? c_z : -c_z;
                 v[r - 1] = z == 1 ? c_r : -c_r;
                 v[2] = z == 1 ? c_phi : -c_phi;
                 return v;
             }},
            // The vector Laplacian: the radial and hoop components lose a/r^2.
            {"del2 A", [] { return un(ops::del2, a_tree()); },
             [=](const Fields& s) {
                 double r2 = radius(s) * radius(s);
                 std::vector<double> v(3);
                 v[z - 1] = lap(s, z);
                 v[r - 1] = lap(s, r) - s.a(r) / r2;
                 v[2] = lap(s, 3) - s.a(3) / r2;
                 return v;
             }},
        };
        for (const Case& c : cases) check(*this, sys.keyword, c, [this](Tree* t) { return resolve(t); });
    }
}

TEST_F(VectorOperators, SphericalDivergenceOfTheGradient) {
    use_system("SPHERE2");
    // (R, THETA): del2 f = f_rr + 2 f_r/r + (f_tt + cot(t) f_t)/r^2.
    auto laplacian = [](const Fields& s) {
        double r = s.p, t = s.q;
        return std::vector<double>{s.f11() + 2 * s.f1() / r + (s.f22() + std::cos(t) / std::sin(t) * s.f2()) / (r * r)};
    };
    const Case cases[] = {
        {"grad f", [] { return un(ops::grad, f_tree()); }, [](const Fields& s) { return std::vector<double>{s.f1(), s.f2() / s.p, 0}; }},
        {"div grad f", [] { return un(ops::vdiv, un(ops::grad, f_tree())); }, laplacian},
        {"del2 f", [] { return un(ops::del2, f_tree()); }, laplacian},
        // (1/r^2) D_r(r^2 a_r) + (1/(r sin t)) D_t(sin t a_t)
        {"div A", [] { return un(ops::vdiv, a_tree()); },
         [](const Fields& s) {
             double r = s.p, t = s.q;
             return std::vector<double>{s.a_1(1) + 2 * s.a(1) / r + s.a_2(2) / r + std::cos(t) / std::sin(t) * s.a(2) / r};
         }},
    };
    for (const Case& c : cases) check(*this, "SPHERE2", c, [this](Tree* t) { return resolve(t); });
}

TEST_F(VectorOperators, PlaneVectorsAndTheirForms) {
    use_system("CARTESIAN2");
    // A vector variable of a plane problem has an empty third slot.
    EXPECT_EQ(notation(resolve(un(ops::vdiv, vec(u(), v(), nullptr))).get()), "u.X+v.Y");
    // VECTOR(a, b) has the real 0 there.
    EXPECT_EQ(notation(resolve(un(ops::vdiv, vec(u(), v(), zero()))).get()), "u.X+v.Y");
    // The derivatives along z go when the tree is reduced to the plane.
    EXPECT_EQ(notation(resolve(un(ops::vcurl, vec(u(), v(), zero()))).get()), "vector(-(v.Z),u.Z,v.X-u.Y)");
    EXPECT_EQ(notation(resolve(un(ops::vcurl, u())).get()), "vector(u.Y,-(u.X), 0)");
    // A vector of two slots only.
    Tree* d = un(ops::vdiv, vec(u(), v(), nullptr));
    d->left->nleaf = 2;
    d->where = std::make_shared<TextLoc>();
    // An error leaves the tree with the caller.
    Owned held(d);
    EXPECT_EQ(error_of([&] {
                  Tree* expanded = modifier.expand_vecops(held.get());
                  held.release();
                  held.reset(expanded);
              }),
              "deficient vector dimension");
}

}  // namespace

namespace {

TEST_F(VectorOperators, EmbeddedSurfaceGradientsAreProjectedAndLogged) {
    use_system("CARTESIAN3");
    run.embedded = true;
    JobLogCapture log;
    Owned g(modifier.expand_vecops(un(ops::grad, u())));
    run.embedded = false;
    EXPECT_NE(log.text().find("EMBED GRAD"), std::string::npos);
    // Component 1 is D1 u - Nx (Nx D1 u + Ny D2 u + Nz D3 u).
    ASSERT_EQ(g->op, ops::vector);
    EXPECT_EQ(notation(g->left), "(DX(u))-(Nx*(((Nx*(DX(u)))+(Ny*(DY(u))))+(Nz*(DZ(u)))))");
}

TEST_F(VectorOperators, CurlAndDivergenceRefuseScalarsOutsideThePlane) {
    use_system("CARTESIAN3");
    Tree* curl = un(ops::vcurl, u());
    curl->where = std::make_shared<TextLoc>();
    Owned held(curl);
    EXPECT_EQ(error_of([&] {
                  Tree* e = modifier.expand_vecops(held.get());
                  held.release();
                  held.reset(e);
              }),
              "Curl requires vector argument");
    Tree* div = un(ops::vdiv, u());
    div->where = std::make_shared<TextLoc>();
    div->left->where = div->where;
    Owned held_div(div);
    EXPECT_EQ(error_of([&] {
                  Tree* e = modifier.expand_vecops(held_div.get());
                  held_div.release();
                  held_div.reset(e);
              }),
              "Divergence requires a Vector argument");
}

}  // namespace
