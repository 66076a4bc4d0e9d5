// The rewrites that turn an equation into its weak form: term segregation by
// dependence, time and space order and coordinate; the Galerkin, parts and upwind
// collectors with pullup and pushdown; and the special rewrites (substitution,
// reduction to the problem dimension, complex branches, boundary fluxes, surfaces).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "baselib/containers/byte_vectors.h"
#include "baselib/runtime/text_loc.h"
#include "language/expressions/calculus_fixtures.h"

using namespace tree_test;

namespace {

class Rewrites : public CalculusFixture {
public:
    Tree* classified(Tree* t) {
        modifier.classify_rhs(t);
        modifier.classify_torder(t);
        modifier.classify_xorder(t);
        return t;
    }
    std::string rhs(Tree* t) { return parts_of(Owned(modifier.segregate_rhs(classified(t))).get()); }
    std::string order(Tree* t) { return parts_of(Owned(modifier.segregate_xorder(classified(t))).get()); }
    std::string time(Tree* t) { return parts_of(Owned(modifier.segregate_torder(classified(t))).get()); }
    // A segregation node as its name and its slots ("Null" for an empty one).
    static std::string parts_of(const Tree* t) {
        const char* kinds[] = {"RHS", "Time", "Order"};
        if (t->op < ops::kkkrhs || t->op > ops::kkkord) return notation(t);
        std::string out = std::string(kinds[t->op - ops::kkkrhs]) + "(";
        for (int k = 1; k <= t->nleaf; ++k) out += (k > 1 ? "," : "") + (t->leaf(k) ? notation(t->leaf(k)) : "Null");
        return out + ")";
    }

    // The collectors of one weak form.
    struct Collectors {
        Owned gal{leaf(ops::integral)};
        Owned parts{tri(ops::kkkxyz, nullptr, nullptr, nullptr)};
        Owned upwind{leaf(ops::integral)};
    };
    void galerkinize(Tree* term, Collectors& c, bool firstbyparts, bool with_upwind = false) {
        Tree::set_op(c.gal.get(), ops::integral);
        Tree::set_op(c.upwind.get(), ops::integral);
        c.gal->left = nullptr;
        c.upwind->left = nullptr;
        modifier.galerkinize(term, c.gal.get(), c.parts.get(), with_upwind ? c.upwind.get() : nullptr, firstbyparts);
    }
};

// A source term that does not depend on the unknowns.
Tree* f() { return un(ops::sinop, Y()); }
Tree* v_d(int c1) {
    Tree* t = v();
    t->dc1 = static_cast<uint8_t>(c1);
    return t;
}
Tree* dt_u() { return leaf(ops::vardot, 1, "u"); }

TEST_F(Rewrites, SegregationByDependenceTimeAndOrder) {
    struct Case {
        const char* what;
        std::function<std::string(Rewrites&)> run;
        const char* printed;
    };
    const Case cases[] = {
        {"all on the unknowns", [](Rewrites& r) { return r.rhs(add(u(), v())); }, "u+v"},
        {"none on the unknowns", [](Rewrites& r) { return r.rhs(add(X(), f())); }, "X+Sin(Y)"},
        {"-(a + b), P(a)", [](Rewrites& r) { return r.rhs(neg(add(u(), X()))); }, "RHS(-(u),-(X))"},
        {"a - b, P(b)", [](Rewrites& r) { return r.rhs(sub(X(), u())); }, "RHS(-(u),X)"},
        {"a - b, P(a)", [](Rewrites& r) { return r.rhs(sub(u(), X())); }, "RHS(u,-(X))"},
        {"c*(u + f)", [](Rewrites& r) { return r.rhs(mul(real(2), add(u(), f()))); }, "RHS( 2*u, 2*Sin(Y))"},
        {"sin(u + f)", [](Rewrites& r) { return r.rhs(un(ops::sinop, add(u(), f()))); }, "Sin(u+Sin(Y))"},
        {"(u + f) - (v + X)", [](Rewrites& r) { return r.rhs(sub(add(u(), f()), add(v(), X()))); }, "RHS(u-v,Sin(Y)-X)"},
        {"X - (u + f)", [](Rewrites& r) { return r.rhs(sub(X(), add(u(), f()))); }, "RHS(-(u),X-Sin(Y))"},
        {"orders 0 and 2", [](Rewrites& r) { return r.order(add(u(), u_d(1, 1))); }, "Order(u.XX,Null,u)"},
        {"orders 2, 1 and 0", [](Rewrites& r) { return r.order(sub(add(u_d(1, 1), u_d(2)), u())); },
         "Order(u.XX,u.Y,-(u))"},
        // The negated split keeps its slots.
        {"order 0 minus a split", [](Rewrites& r) { return r.order(sub(X(), add(u_d(1), u()))); }, "Order(Null,-(u.X),X+-(u))"},
        {"order 0 times a split", [](Rewrites& r) { return r.order(mul(X(), add(u(), u_d(1)))); }, "Order(Null,X*u.X,X*u)"},
        {"Real(dt(u) + f)", [](Rewrites& r) { return r.time(un(ops::realpart, add(dt_u(), f()))); },
         "Time(Real(u.T),Real(Sin(Y)))"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.run(*this), c.printed) << c.what;
}

TEST_F(Rewrites, FluxTermsAreSortedByCoordinate) {
    Owned out(tri(ops::kkkxyz, nullptr, nullptr, nullptr));
    // dx(u) - dy(u)*X: the slots get dx(u) and -(X*dy(u)), linked from the sum.
    Owned sum(sub(deriv(u(), 1), mul(X(), deriv(u(), 2))));
    modifier.segregate_coord(sum.get(), out.get(), 1, false);
    EXPECT_EQ(notation(out->left), "DX(u)");
    EXPECT_EQ(notation(out->right), "-(X*(DY(u)))");
    // The slots only link the terms, which the sum still owns.
    out->left = nullptr;
    out->right->left = nullptr;
}

TEST_F(Rewrites, TermsIntegratedByParts) {
    {
        // D_x(k*D_x u) with k constant: all of it into the x flux.
        Collectors c;
        galerkinize(deriv(mul(real(3), u_d(1)), 1), c, false);
        EXPECT_EQ(notation(c.parts->left), " 3*u.X");
        EXPECT_EQ(c.gal->left, nullptr);
    }
    {
        // k(x)*D_x u with first-order terms by parts: k*u into the flux, -u*D_x k into
        // the Galerkin terms: D_x(k u) - u D_x k.
        Collectors c;
        galerkinize(mul(un(ops::expop, X()), deriv(u(), 1)), c, true, true);
        EXPECT_EQ(notation(c.parts->left), "u*Exp(X)");
        EXPECT_EQ(notation(c.gal->left), "-(u*(DX(Exp(X))))");
        EXPECT_EQ(notation(c.upwind->left), "(DX(u))*Exp(X)");
    }
    {
        // u*D_x u is first order: a Galerkin term unless first-order terms go by parts.
        Collectors c;
        galerkinize(mul(u(), deriv(u(), 1)), c, false);
        EXPECT_EQ(notation(c.gal->left), "u*(DX(u))");
        EXPECT_EQ(c.parts->left, nullptr);
    }
    {
        // (D_x f)/g: f/g to the flux and -f*D_x(1/g) to the Galerkin terms.
        Collectors c;
        galerkinize(sub(f(), quo(deriv(u_d(1), 1), add(X(), real(2)))), c, false);
        EXPECT_EQ(notation(c.parts->left), "-(u.X/(X+ 2))");
        EXPECT_EQ(notation(c.gal->left), "Sin(Y)+(u.X*(DX(1/(X+ 2))))");
    }
}

TEST_F(Rewrites, DivergenceOfAFluxBecomesMinusItsIntegralAgainstTheGradientPlusTheBoundaryFlux) {
    run.dimensions = 2;
    // div(k*grad(u)) + f with k = Exp(X) in a plane problem.
    Tree* k = un(ops::expop, X());
    Tree* term = add(un(ops::vdiv, mul(k, un(ops::grad, u()))), f());
    term = modifier.dimensionalize(modifier.expand_vecops(term), 2);
    uint8_t scratch = 0;
    term = modifier.simplify(term, scratch);
    Collectors c;
    galerkinize(term, c, false);
    EXPECT_EQ(notation(c.parts->left), "Exp(X)*(DX(u))");
    EXPECT_EQ(notation(c.parts->right), "Exp(X)*(DY(u))");
    EXPECT_EQ(notation(c.gal->left), "Sin(Y)");
    // The formulation's forms: the volume term minus the fluxes against the gradient of
    // the test function, and the fluxes times the normal on the boundary.
    Owned none(tri(ops::kkkxyz, nullptr, nullptr, nullptr));
    Owned volume(sub(Tree::copy_tree(c.gal->left), modifier.combine_xyz(c.parts.get(), none.get(), ops::integral, BaseWate)));
    Owned surface(modifier.combine_xyz(c.parts.get(), none.get(), ops::bintegral, Unwated));
    ASSERT_EQ(volume->right->op, ops::addop);
    const Tree* x_part = volume->right->left;
    EXPECT_EQ(x_part->op, ops::integral);
    EXPECT_EQ(x_part->index, BaseWate);
    EXPECT_EQ(x_part->dc1, 1);
    EXPECT_EQ(notation(x_part->left), "(Exp(X)*(DX(u)))+ 0");
    EXPECT_EQ(volume->right->right->dc1, 2);
    ASSERT_EQ(surface->op, ops::addop);
    EXPECT_EQ(surface->left->op, ops::bintegral);
    EXPECT_EQ(surface->left->index, Unwated);
    EXPECT_EQ(surface->right->dc1, 2);
}

TEST_F(Rewrites, PullupAndPushdown) {
    EXPECT_EQ(notation(Owned(modifier.pullup(add(u_d(1), v_d(1)))).get()), "DX(u+v)");
    EXPECT_EQ(notation(Owned(modifier.pullup(add(u_d(1), deriv(v(), 2)))).get()), "(DX(u))+(DY(v))");
    EXPECT_EQ(notation(Owned(modifier.pullup(neg(deriv(u(), 1)))).get()), "DX(-(u))");
    // The second derivative splits into nested ones.
    Owned nested(modifier.pullup(deriv(u(), 1, 2)));
    EXPECT_EQ(nested->dc1, 1);
    EXPECT_EQ(nested->dc2, 0);
    EXPECT_EQ(nested->left->dc1, 2);
    EXPECT_EQ(notation(Owned(modifier.pushdown(deriv(mul(X(), u()), 1))).get()), "(X*(DX(u)))+u");
    EXPECT_EQ(notation(Owned(modifier.pushdown(deriv(add(X(), u()), 2))).get()), "DY(u)");
}

TEST_F(Rewrites, IntegralsCombinedAndStripped) {
    run.dimensions = 2;
    Owned parts(tri(ops::kkkxyz, u(), v(), X()));
    Owned combined(modifier.combine_xyz(parts.get(), nullptr, ops::integral, BaseWate));
    ASSERT_EQ(combined->op, ops::addop);
    EXPECT_EQ(combined->left->op, ops::integral);
    EXPECT_EQ(combined->right->op, ops::integral);
    EXPECT_EQ(notation(Owned(modifier.strip_upwind(add(X(), mul(real(2), real(3))))).get()), "X+ 6");
    Tree* up = un(ops::integral, u());
    up->index = UpWate;
    Tree* both = un(ops::integral, v());
    both->index = SumWate;
    Owned stripped(modifier.strip_upwind(add(up, both)));
    EXPECT_EQ(stripped->op, ops::integral);
    EXPECT_EQ(stripped->index, BaseWate);
    Owned inside(modifier.negate_into_integral(neg(un(ops::integral, u()))));
    EXPECT_EQ(inside->op, ops::integral);
    EXPECT_EQ(inside->left->op, ops::negateop);
}

TEST_F(Rewrites, ReductionToThePlaneKeepsPlaneComponents) {
    struct Case {
        const char* what;
        std::function<Tree*()> make;
        int dimension;
        const char* printed;
    };
    const Case cases[] = {
        {"D_z u in 2D", [] { return add(u_d(3), u_d(1)); }, 2, " 0+u.X"},
        {"the plane curl (0, 0, c)", [] { return vec(zero(), zero(), v()); }, 2, "v"},
        // A plane vector keeps its two components, not its third.
        {"(a, b, c) in 2D", [] { return vec(u(), v(), X()); }, 2, "vector(u,v)"},
        {"(a, b, 0) in 2D", [] { return vec(u(), v(), zero()); }, 2, "vector(u,v)"},
        {"(a, b, c) in 1D", [] { return vec(u(), v(), X()); }, 1, "vector(u)"},
        {"D_y u in 1D", [] { return u_d(2); }, 1, " 0"},
        {"3D unchanged", [] { return add(u_d(3), vec(u(), v(), X())); }, 3, "u.Z+(vector(u,v,X))"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(notation(Owned(modifier.dimensionalize(c.make(), c.dimension)).get()), c.printed) << c.what;
    // The expanded plane curl of (u, v, 0) is (-D_z v, D_z u, D_x v - D_y u): once the
    // derivatives along z are gone it stands for its third component.
    run.dimensions = 2;
    Owned curl(modifier.dimensionalize(modifier.expand_vecops(un(ops::vcurl, vec(u(), v(), zero()))), 2));
    EXPECT_EQ(notation(curl.get()), "(DX(v))-(DY(u))");
}

TEST_F(Rewrites, SubstitutionsAndBranches) {
    // Every dt(u) by a replacement, others kept.
    Owned r(real(5));
    Owned floated(modifier.floatdt(add(deriv(u(), kTimeCoordinate), deriv(v(), kTimeCoordinate)), 1, r.get()));
    EXPECT_EQ(notation(floated.get()), " 5+(DT(v))");
    Owned copied(modifier.copy_substitute(Owned(mul(X(), add(X(), real(1)))).get(), ops::coordop, 2));
    EXPECT_EQ(notation(copied.get()), " 6");
    Owned swapped(modifier.substitute(add(X(), Y()), ops::coordop, ops::realzero));
    EXPECT_EQ(notation(swapped.get()), " 0");
    NVector motion;
    motion.resize(2, 2);
    motion[1] = 0;
    motion[2] = 2;
    Owned moved(modifier.motion_convert(add(X(), Y()), motion, nullptr));
    EXPECT_EQ(moved->right->op, ops::varble);
    EXPECT_EQ(moved->right->index, 2);
    EXPECT_EQ(moved->left->op, ops::coordop);
    Owned real_part(modifier.complex_branch(un(ops::realpart, bin(ops::complexval, u(), v()))));
    EXPECT_EQ(notation(real_part.get()), "u");
    Owned imag(modifier.imag_branch(add(X(), bin(ops::complexval, u(), v()))));
    EXPECT_EQ(notation(imag.get()), "X+v");
}

TEST_F(Rewrites, SharedNodesAndVectorChecks) {
    Owned a(add(X(), mul(u(), Y())));
    Owned b(Tree::copy_tree(a.get()));
    EXPECT_FALSE(modifier.crosslinked(a.get(), b.get()));
    JobLogCapture log;
    EXPECT_TRUE(modifier.crosslinked(a.get(), a->right));
    EXPECT_NE(log.text().find("CROSS-LINKED treeS"), std::string::npos);
    Tree* bad = vec(u(), bin(ops::complexval, u(), v()), nullptr);
    bad->left->valclass = vclass::Scalar;
    bad->right->valclass = vclass::Complex;
    bad->where = std::make_shared<TextLoc>();
    Owned held(bad);
    EXPECT_EQ(error_of([&] { modifier.check_vectors(held.get()); }), "a vector must have scalar components");
}

TEST_F(Rewrites, BoundaryFluxesAndPlanes) {
    run.dimensions = 2;
    Tree* bx = un(ops::bintegral, u());
    bx->dc1 = 1;
    Tree* by = un(ops::bintegral, v());
    by->dc1 = 2;
    Owned flux(modifier.find_gflux(Owned(sub(bx, by)).get()));
    EXPECT_EQ(notation(flux.get()), "vector(u,-(v))");
    Owned normal(modifier.plane_normal(Owned(add(mul(real(2), X()), Y())).get()));
    EXPECT_EQ(notation(normal.get()), "vector( 2, 1, 0)");
    Tree* curved = mul(X(), X());
    curved->where = std::make_shared<TextLoc>();
    Owned held(curved);
    EXPECT_EQ(error_of([&] { Owned(modifier.plane_normal(held.get())); }), "Planar Surface Required");
}

}  // namespace

namespace {

TEST_F(Rewrites, SurfacesOfARotatedDomain) {
    CoordinateMetric about_x;
    about_x.family = CoordinateMetric::kCylindrical;
    about_x.system = 7;
    about_x.axis = 1;
    run.metric = &about_x;
    run.rotation = 1;
    struct Case {
        double degrees;
        const char* function;
    };
    // Y - Z*tan(0) at 90 degrees; Z - Y*tan(30 degrees) at 30.
    const Case cases[] = {{90, "Y"}, {30, "Z-(Y* 0.57735)"}};
    for (const Case& c : cases) {
        Tree* angle = real(c.degrees);
        angle->bitflags |= tree_flag::DEGREES;
        angle->where = std::make_shared<TextLoc>();
        Tree* function = nullptr;
        Tree* gradient = nullptr;
        modifier.surface_function(sub(coord(5), angle), function, gradient);
        Owned f(function), g(gradient);
        EXPECT_EQ(notation(f.get()), c.function) << c.degrees;
        ASSERT_EQ(g->op, ops::vector);
    }
    // A surface of constant radius is refused.
    Tree* radius = real(2);
    radius->where = std::make_shared<TextLoc>();
    Tree* function = nullptr;
    Tree* gradient = nullptr;
    EXPECT_EQ(error_of([&] { modifier.surface_function(sub(coord(4), radius), function, gradient); }), "Planar face required");
    run.rotation = 0;
    // Without rotation, a plain surface z - x*y and its gradient.
    Owned plain_f, plain_g;
    {
        Tree* f = nullptr;
        Tree* g = nullptr;
        modifier.surface_function(sub(Z(), mul(X(), Y())), f, g);
        plain_f.reset(f);
        plain_g.reset(g);
    }
    EXPECT_EQ(notation(plain_g.get()), "vector(-(Y),-(X), 1)");
    run.metric = nullptr;
}

}  // namespace
