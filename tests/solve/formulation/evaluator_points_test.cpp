// The quadrature points of a cell and the integrals over them, on the triangles
// T1 = (0,0), (1,0), (0,1) and T2 = (0,0), (3,0), (1,2) (area 3) at orders 1 to 3: the
// weights add up to the cell's measure, the side points to the sides' lengths with
// outward normals, the element matrices of the plain and gradient test functions are
// the mass and stiffness matrices, and streamline upwinding follows the mean velocity.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "baselib/numerics/point_math.h"
#include "geometry/mesh/local_numbering.h"
#include "solve/formulation/cell_fixture.h"
#include "support/capture.h"

namespace {

using namespace cell_fixture;

const Triangle kT1 = {DPoint3{0, 0, 0}, DPoint3{1, 0, 0}, DPoint3{0, 1, 0}};
const Triangle kT2 = {DPoint3{0, 0, 0}, DPoint3{3, 0, 0}, DPoint3{1, 2, 0}};

struct Shape {
    const char* name;
    Triangle triangle;
    double area;
};
const Shape kShapes[] = {{"T1", kT1, 0.5}, {"T2", kT2, 3}};

TEST(QuadraturePoints, VolumeWeightsAddUpToTheMeasure) {
    for (const Shape& shape : kShapes)
        for (int order = 1; order <= 3; ++order) {
            CellRun c({shape.triangle}, order);
            c.load(1);
            Owned one(num(1)), three(num(3));
            std::string where = std::string(shape.name) + " order " + std::to_string(order);
            EXPECT_NEAR(c.e.vol_integrate(one.get(), true), shape.area, 1e-12 * shape.area) << where;
            EXPECT_NEAR(c.e.element.area, shape.area, 1e-12 * shape.area) << where;
            EXPECT_EQ(c.e.vol_integrate(one.get(), false), CellRun::kCellPoints[order]) << where;
            double sum = 0, squares = 0;
            c.e.square_integrate(sum, squares, three.get());
            EXPECT_NEAR(sum, 3 * shape.area, 1e-11 * shape.area) << where;
            EXPECT_NEAR(squares, 9 * shape.area, 1e-11 * shape.area) << where;
            EXPECT_EQ(c.e.locator, &c.e.element.locator) << where;
        }
}

// Side s lies opposite vertex s; its weighted normal points away from that vertex, and
// the normals of a closed cell add up to nothing.
TEST(QuadraturePoints, SidePointsCarryTheLengthAndTheOutwardNormal) {
    for (const Shape& shape : kShapes)
        for (int order = 1; order <= 3; ++order) {
            CellRun c({shape.triangle}, order);
            c.load(1);
            Owned one(num(1));
            DPoint3 total;
            for (int s = 1; s <= 3; ++s) {
                const DPoint3& a = shape.triangle[s % 3];
                const DPoint3& b = shape.triangle[(s + 1) % 3];
                const DPoint3& opposite = shape.triangle[s - 1];
                std::string where = std::string(shape.name) + " order " + std::to_string(order) + " side " +
                                    std::to_string(s);
                EXPECT_NEAR(c.e.side_integrate(one.get(), s, true), point_math::distance(a, b), 1e-12) << where;
                DPoint3 middle = point_math::scaled(point_math::add(a, b), 0.5);
                for (int j = 1; j <= c.e.side_count; ++j) {
                    const PointWeights& w = c.e.side_data[s][j];
                    EXPECT_GT(point_math::dot(w.normal, point_math::sub(middle, opposite)), 0) << where;
                    EXPECT_NEAR(point_math::norm(w.normal), w.weight, 1e-14) << where;
                    EXPECT_EQ(c.e.side_points[s][j].side, s) << where;
                    total = point_math::add(total, w.normal);
                }
            }
            EXPECT_NEAR(point_math::norm(total), 0, 1e-14) << shape.name << " order " << order;
        }
    CellRun c({kT1}, 1);
    Owned one(num(1));
    const double lengths[] = {0, std::sqrt(2.0), 1, 1};
    c.load(1);
    for (int s = 1; s <= 3; ++s) EXPECT_NEAR(c.e.side_integrate(one.get(), s, true), lengths[s], 1e-13) << s;
}

TEST(QuadraturePoints, ACellWithoutARuleStopsTheRun) {
    CellRun c({kT1}, 1, false);
    c.mesh().load_element(c.e.element, 1);
    const std::function<void()> loads[] = {[&] { c.e.volume_weights(); }, [&] { c.e.surface_weights(); }};
    for (const auto& load : loads) {
        std::string message = test_support::raised_by(load);
        EXPECT_NE(message.find("Quadrature has not been initialized!"), std::string::npos) << message;
        EXPECT_NE(message.find("Run Halted."), std::string::npos) << message;
    }
}

// n x n element matrix of a Jacobian tree on one cell.
DMatrix matrix_of(CellRun& c, Tree* tree) {
    Owned owned(tree);
    DMatrix m;
    c.e.vol_jacobian(m, tree);
    return m;
}

Tree* mass() { return integral(basis()); }
Tree* stiffness() { return add(integral(basis(1), BaseWate, 1), integral(basis(2), BaseWate, 2)); }

TEST(ElementMatrices, LinearMassAndStiffness) {
    struct Case {
        const char* name;
        Triangle triangle;
        double area;
        double stiffness[3][3];
    };
    const Case cases[] = {
        {"T1", kT1, 0.5, {{1, -0.5, -0.5}, {-0.5, 0.5, 0}, {-0.5, 0, 0.5}}},
        {"T2", kT2, 3, {{2.0 / 3, -1.0 / 6, -0.5}, {-1.0 / 6, 5.0 / 12, -0.25}, {-0.5, -0.25, 0.75}}},
    };
    for (const Case& k : cases) {
        CellRun c({k.triangle}, 1);
        c.load(1);
        DMatrix m = matrix_of(c, mass());
        DMatrix s = matrix_of(c, stiffness());
        ASSERT_EQ(m.rows(), 3);
        ASSERT_EQ(m.columns(), 3);
        for (int i = 1; i <= 3; ++i) {
            double row = 0;
            for (int j = 1; j <= 3; ++j) {
                EXPECT_NEAR(m(i, j), k.area / 12 * (i == j ? 2 : 1), 1e-12) << k.name << " M" << i << j;
                EXPECT_NEAR(s(i, j), k.stiffness[i - 1][j - 1], 1e-12) << k.name << " K" << i << j;
                row += s(i, j);
            }
            EXPECT_NEAR(row, 0, 1e-12) << k.name << " row " << i;
        }
    }
}

// The hierarchical bases: the constant has the coefficients c1 (1 at the vertices, 0
// at the higher dofs), which the stiffness matrix annihilates and the mass matrix
// weighs as the measure; the mass entries add up to the measure only for P1.
TEST(ElementMatrices, HigherOrderMatricesKeepTheConstant) {
    for (const Shape& shape : kShapes)
        for (int order = 1; order <= 3; ++order) {
            CellRun c({shape.triangle}, order);
            c.load(1);
            DMatrix m = matrix_of(c, mass());
            DMatrix s = matrix_of(c, stiffness());
            int n = c.e.element.ndof;
            LVector vertices;
            c.mesh().select_dofs(vertices, 0x0F, 1);
            ASSERT_EQ(vertices.length(), 3);
            DVector c1;
            c1.resize(n);
            c1.fill(0);
            for (int v : vertices) c1[v] = 1;
            std::string where = std::string(shape.name) + " order " + std::to_string(order);
            double weighed = 0, entries = 0;
            for (int i = 1; i <= n; ++i) {
                double kc = 0;
                for (int j = 1; j <= n; ++j) {
                    EXPECT_NEAR(s(i, j), s(j, i), 1e-12) << where;
                    EXPECT_NEAR(m(i, j), m(j, i), 1e-12) << where;
                    kc += s(i, j) * c1[j];
                    weighed += c1[i] * m(i, j) * c1[j];
                    entries += m(i, j);
                }
                EXPECT_NEAR(kc, 0, 1e-11) << where << " row " << i;
            }
            EXPECT_NEAR(weighed, shape.area, 1e-12) << where;
            if (order == 1)
                EXPECT_NEAR(entries, shape.area, 1e-13) << where;
            else
                EXPECT_GT(std::fabs(entries - shape.area), 1e-3) << where;
        }
}

TEST(ElementVectors, AConstantAgainstTheLinearBasisGivesAThirdOfItsIntegral) {
    for (const Shape& shape : kShapes) {
        CellRun c({shape.triangle}, 1);
        c.load(1);
        Owned tree(integral(num(2.5)));
        DVector g;
        c.e.vol_galerkin(g, tree.get());
        ASSERT_EQ(g.length(), 3);
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(g[i], 2.5 * shape.area / 3, 1e-12) << shape.name << " " << i;
    }
}

// The basis function of the opposite vertex vanishes on a side of a P1 cell: its row
// and column of the side's matrix stay empty.
TEST(ElementMatrices, ASideMatrixHasRowsOnlyForTheSidesFunctions) {
    CellRun c({kT2}, 1);
    c.load(1);
    Owned tree(bintegral(basis()));
    for (int s = 1; s <= 3; ++s) {
        DMatrix m;
        c.e.surf_jacobian(m, tree.get(), s);
        LVector on_side;
        c.mesh().select_dofs(on_side, (0x0F & ~(1 << (s - 1))) | (0x10 << (s - 1)), 3);
        for (int i = 1; i <= 3; ++i) {
            bool lives = on_side.find(i) != 0;
            double row = 0;
            for (int j = 1; j <= 3; ++j) row += std::fabs(m(i, j));
            if (lives)
                EXPECT_GT(row, 0.1) << "side " << s << " row " << i;
            else
                EXPECT_EQ(row, 0) << "side " << s << " row " << i;
        }
    }
}

TEST(TestFunctions, TheSelectorOfAnIntegralChoosesTheArray) {
    CellRun c({kT1}, 1);
    c.load(1);
    DVector out;
    out.resize(1);
    out[1] = 42;
    Owned plain(integral(num(1), BaseWate)), upwind(integral(num(1), UpWate)), dx(integral(num(1), BaseWate, 1)),
        unknown(integral(num(1), 7)), illegal(integral(num(1), BaseWate, 4));
    c.e.current_point = &c.e.volume_data[1];
    c.e.locator = &c.e.volume_points[1];
    c.e.galerkin_weights(out, unknown.get());
    EXPECT_EQ(out.length(), 1);
    c.e.galerkin_weights(out, plain.get());
    EXPECT_EQ(out.length(), 3);
    EXPECT_NEAR(out[1] + out[2] + out[3], 1, 1e-15);
    c.e.galerkin_weights(out, upwind.get());
    EXPECT_EQ(out[1] * out[1] + out[2] * out[2] + out[3] * out[3], 0);
    c.e.galerkin_weights(out, dx.get());
    EXPECT_NEAR(out[1], -1, 1e-15);
    EXPECT_NEAR(out[2], 1, 1e-15);
    std::string message = test_support::raised_by([&] { c.e.galerkin_weights(out, illegal.get()); });
    EXPECT_NE(message.find("Illegal Coord"), std::string::npos) << message;
    c.e.current_point = nullptr;
    c.e.locator = &c.e.element.locator;
}

// ---- streamline upwinding ----

TEST(Upwinding, AlphaFollowsTheCellPecletNumber) {
    struct Case {
        double d, f, h, dt, alpha;
    };
    const Case cases[] = {
        {0, 1, 1, 0, 1},                    // no diffusion: full upwinding
        {1, 0.1, 1, 0, 0.0166638888888889},  // the series below g = 0.1
        {1, 1, 1, 0, 0.1639534137386529},
        {1, 10, 1, 0, 0.8000908039820194},
        {1, 10.001, 1, 0, 0.8000199980002},  // f h above 10 |D|
        {1, 20, 1, 0, 0.9},
        {-1, 20, 1, 0, 0.9},                 // the size of D counts
        {0, 1, 1, 0.1, 0.1},                 // limited by f dt / h
        {1, 1, 0, 0, 0},
        {1, 0, 1, 0, 0},
    };
    for (const Case& k : cases)
        EXPECT_NEAR(Evaluator::alpha_opt(k.d, k.f, k.h, k.dt), k.alpha, 1e-12)
            << k.d << " " << k.f << " " << k.h << " " << k.dt;
}

// With D = 0 and the velocity (1, 0) on T1: h = 1, alpha = 1 and tau = 0.5 h / f / 2, so
// the upwind part is dphi/dx / 4. A flow whose mean over the vertices is zero leaves
// the weighted functions plain.
TEST(Upwinding, TheStreamlineTermFollowsTheMeanVelocity) {
    struct Case {
        const char* name;
        std::function<Tree*()> velocity;
        double upwind[4];
    };
    const Case cases[] = {
        {"uniform", [] { return vector(num(1), num(0)); }, {0, -0.25, 0.25, 0}},
        {"zero mean", [] { return vector(sub(coordinate(2), coordinate(1)), sub(coordinate(1), coordinate(2))); },
         {0, 0, 0, 0}},
    };
    for (const Case& k : cases) {
        CellRun c({kT1}, 1);
        c.load(1);
        Owned velocity(k.velocity()), diffusion(vector(num(0), num(0)));
        c.e.upwind_weights(diffusion.get(), velocity.get(), false, 1);
        EXPECT_EQ(c.e.locator, &c.e.element.locator) << k.name;
        for (int i = 1; i <= c.e.volume_count; ++i) {
            const PointWeights& w = c.e.volume_data[i];
            for (int j = 1; j <= 3; ++j) {
                EXPECT_NEAR(w.upwind[j], k.upwind[j], 1e-15) << k.name << " point " << i;
                EXPECT_NEAR(w.weighted[j], w.plain[j] + k.upwind[j], 1e-15) << k.name << " point " << i;
            }
        }
        // The next load starts without upwinding.
        c.e.volume_weights();
        EXPECT_EQ(c.e.volume_data[1].upwind[2], 0) << k.name;
    }
}

TEST(Upwinding, TheCellSizeIsTheLargestEdgeProjection) {
    CellRun c({kT2}, 1);
    c.load(1);
    const double r = 1 / std::sqrt(2.0);
    EXPECT_NEAR(c.e.vsize(DPoint3{1, 0, 0}), 3, 1e-15);
    EXPECT_NEAR(c.e.vsize(DPoint3{0, 1, 0}), 2, 1e-15);
    EXPECT_NEAR(c.e.vsize(DPoint3{r, r, 0}), 3 * r, 1e-15);
}

}  // namespace

namespace {

// The faces of a tetrahedron (face s opposite vertex s) carry their areas with outward
// normals that close, and its legs their lengths.
TEST(QuadraturePoints, TheFacesAndLegsOfATetrahedron) {
    const std::array<DPoint3, 4> v = {DPoint3{0, 0, 0}, DPoint3{1, 0.1, 0}, DPoint3{0.2, 1, 0}, DPoint3{0.1, 0.3, 1.2}};
    TetRun tet(v);
    Evaluator& e = tet.e;
    Owned one(num(1));
    using point_math::sub;
    double volume = point_math::dot(point_math::cross(sub(v[1], v[0]), sub(v[2], v[0])), sub(v[3], v[0])) / 6;
    ASSERT_GT(volume, 0);
    EXPECT_NEAR(e.vol_integrate(one.get(), true), volume, 1e-13);
    DPoint3 total;
    for (int s = 1; s <= 4; ++s) {
        const int* f = local_numbering::kTetFace[s];
        const DPoint3 &a = v[f[0] - 1], &b = v[f[1] - 1], &c = v[f[2] - 1];
        double area = 0.5 * point_math::norm(point_math::cross(sub(b, a), sub(c, a)));
        EXPECT_NEAR(e.side_integrate(one.get(), s, true), area, 1e-13) << "face " << s;
        for (int j = 1; j <= e.side_count; ++j) {
            const PointWeights& w = e.side_data[s][j];
            // The 4-point rule has a negative weight, which turns its normal too.
            EXPECT_GT(point_math::dot(w.normal, sub(a, v[s - 1])) * w.weight, 0) << "face " << s << " point " << j;
            total = point_math::add(total, w.normal);
        }
    }
    EXPECT_NEAR(point_math::norm(total), 0, 1e-14);
    for (int k = 1; k <= 6; ++k) {
        e.leg_weights(k);
        const int* ends = local_numbering::kTetLeg[k];
        EXPECT_NEAR(e.leg_integrate(one.get(), k, true), point_math::distance(v[ends[0] - 1], v[ends[1] - 1]), 1e-13)
            << "leg " << k;
        EXPECT_EQ(e.leg_points[k][1].leg, k);
    }
}

// The unit tetrahedron (0,0,0), (1,0,0), (0,1,0), (0,0,1), as the mesher orients it: the
// linear stiffness and mass matrices, and at every order the stiffness matrix
// annihilates the constant's coefficients (1 at the vertices, 0 at the higher dofs) while
// the mass matrix weighs them as the volume, 1/6.
TEST(ElementMatrices, TheKernelsOfTheUnitTetrahedron) {
    const std::array<DPoint3, 4> v = {DPoint3{0, 0, 0}, DPoint3{1, 0, 0}, DPoint3{0, 1, 0}, DPoint3{0, 0, 1}};
    auto matrices = [&](TetRun& tet, DMatrix& k, DMatrix& m) {
        Owned mass_tree(integral(basis()));
        Owned stiffness_tree(add(add(integral(basis(1), BaseWate, 1), integral(basis(2), BaseWate, 2)),
                                 integral(basis(3), BaseWate, 3)));
        tet.e.vol_jacobian(m, mass_tree.get());
        tet.e.vol_jacobian(k, stiffness_tree.get());
    };
    {
        TetRun tet(v);
        DMatrix k, m;
        matrices(tet, k, m);
        ASSERT_EQ(k.rows(), 4);
        const double expected[4][4] = {{0.5, -1.0 / 6, -1.0 / 6, -1.0 / 6},
                                       {-1.0 / 6, 1.0 / 6, 0, 0},
                                       {-1.0 / 6, 0, 1.0 / 6, 0},
                                       {-1.0 / 6, 0, 0, 1.0 / 6}};
        for (int i = 1; i <= 4; ++i) {
            double row = 0;
            for (int j = 1; j <= 4; ++j) {
                EXPECT_NEAR(k(i, j), expected[i - 1][j - 1], 1e-14) << "K" << i << j;
                EXPECT_NEAR(m(i, j), i == j ? 1.0 / 60 : 1.0 / 120, 1e-14) << "M" << i << j;
                row += k(i, j);
            }
            EXPECT_NEAR(row, 0, 1e-14) << "row " << i;
        }
    }
    for (int order = 2; order <= 3; ++order) {
        TetRun tet(v, order);
        DMatrix k, m;
        matrices(tet, k, m);
        const int n = tet.e.element.ndof;
        ASSERT_EQ(k.rows(), n) << "order " << order;
        LVector vertices;
        tet.run.comp_mesh->select_dofs(vertices, 0x0F, 1);
        ASSERT_EQ(vertices.length(), 4);
        std::vector<double> c1(static_cast<size_t>(n) + 1, 0.0);
        for (int d : vertices) c1[static_cast<size_t>(d)] = 1;
        double weighed = 0;
        for (int i = 1; i <= n; ++i) {
            double kc = 0;
            for (int j = 1; j <= n; ++j) {
                EXPECT_NEAR(k(i, j), k(j, i), 1e-12) << "order " << order;
                kc += k(i, j) * c1[static_cast<size_t>(j)];
                weighed += c1[static_cast<size_t>(i)] * m(i, j) * c1[static_cast<size_t>(j)];
            }
            EXPECT_NEAR(kc, 0, 1e-12) << "order " << order << " row " << i;
        }
        EXPECT_NEAR(weighed, 1.0 / 6, 1e-13) << "order " << order;
    }
}

}  // namespace

namespace {

// A line cell from 0.5 to 2.5: its measure, its two end points, each of weight 1 with
// no outward sign, its stiffness matrix, and the vector operators of one dimension,
// where a vector is its first component.
TEST(QuadraturePoints, ALineCell) {
    init_mesh_tables_once();
    PDEData run{nullptr, BString("line"), BString(""), 1, false};
    CompMesh& mesh = *run.comp_mesh;
    mesh.select_basis(1, 1, 0);
    mesh.new_node({0.5, 0, 0}, 0);
    mesh.new_node({2.5, 0, 0}, 0);
    mesh.new_cell1d(1, 2, 1);
    mesh.resolve_nabors1();
    mesh.build_side_lists(false);
    mesh.set_basis(1, 1, 0);
    mesh.build_coefficients();
    run.cell_rule.select(1, 5);
    run.side_rule.select(0, 1);
    EvaluatorScope taken(-1);
    Evaluator& e = taken.get();
    e.attach(&run);
    e.attach_mesh(mesh);
    mesh.load_element(e.element, 1);
    e.volume_weights();
    e.surface_weights();
    Owned one(num(1));
    EXPECT_NEAR(e.vol_integrate(one.get(), true), 2, 1e-13);
    for (int s = 1; s <= 2; ++s) {
        EXPECT_EQ(e.side_integrate(one.get(), s, true), 1) << s;
        EXPECT_EQ(e.side_data[s][1].normal.x, 1) << s;
    }
    Owned stiffness(integral(basis(1), BaseWate, 1));
    DMatrix m;
    e.vol_jacobian(m, stiffness.get());
    ASSERT_EQ(m.rows(), 2);
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 2; ++j) EXPECT_NEAR(m(i, j), i == j ? 0.5 : -0.5, 1e-13) << i << j;

    e.element.locator.at_centroid();
    struct Case {
        const char* name;
        Tree* tree;
        double value;
    };
    auto scalar_of = [](int op, Tree* a, Tree* b = nullptr) {
        Tree* t = binary(op, a, b);
        t->valclass = vclass::Scalar;
        return t;
    };
    Case cases[] = {
        {"XCOMP", scalar_of(ops::vxcomp, vector(num(3), nullptr)), 3},
        {"MAGNITUDE", scalar_of(ops::vecleng, vector(num(-3), nullptr)), -3},
        {"SQR(MAGNITUDE)", scalar_of(ops::vecleng2, vector(num(3), nullptr)), 9},
        {"DOT", scalar_of(ops::vdot, vector(num(3), nullptr), vector(num(4), nullptr)), 12},
        {"YCOMP", scalar_of(ops::vycomp, vector(num(3), nullptr)), 0},
    };
    for (Case& k : cases) {
        Owned tree(k.tree);
        EXPECT_EQ(e.eval(tree.get()), k.value) << k.name;
    }
    e.attach(nullptr);
}

}  // namespace
