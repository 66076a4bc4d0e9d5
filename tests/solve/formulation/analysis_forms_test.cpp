// The analysed forms evaluated, not printed: the equations of a descriptor analysed in a
// job, their volume Galerkin form, Jacobian and source copied out of the run and
// evaluated on cells of known geometry. Against the P1 stiffness and mass matrices they
// show the sign road (the equation is left minus right, the source its negated rest),
// and on random quadratic cells every Jacobian the analysis builds, of the volume
// forms and of boundary conditions, is the derivative of its form.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "solve/formulation/analysis_fixture.h"
#include "solve/formulation/bc_sets.h"
#include "solve/formulation/cell_fixture.h"
#include "solve/formulation/equations.h"

using analysis_fixture::AnalysisJob;
using analysis_fixture::descriptor;
using analysis_fixture::kUnitSquare;
using analysis_fixture::raised;
using namespace cell_fixture;

namespace {

// Copies of what the analysis built for equation 1 in region 1, and for the first slot
// of boundary condition `condition` when one is asked for.
struct Forms {
    Owned galerkin, jacobian, source, surface, residual, condition_jacobian;
};

Tree* copied(const Tree* t) { return t ? Tree::copy_tree(t) : nullptr; }

void copy_forms(PDEData& run, Forms& out, int condition) {
    const Formulas& f = *run.formulas;
    const Equation& e = f.equations[1];
    out.galerkin.reset(copied(e.space_galerkin[1]));
    out.jacobian.reset(copied(e.space_jacobian[1][1]));
    out.source.reset(copied(e.source[1]));
    out.surface.reset(copied(e.surface_galerkin[1]));
    if (condition == 0) return;
    const BoundaryCondition& c = f.bc_tables.conditions()[condition];
    out.residual.reset(copied(c.residuals[1]));
    out.condition_jacobian.reset(copied(c.jacobians[1][1]));
}

// Common subexpressions off, so that the copies stand alone; UPWIND off.
const char* const kPlain = "  CSE OFF\n  UPWIND OFF\n";

class AnalysedForms : public AnalysisJob {
protected:
    Forms analyse(const std::string& select, const std::string& definitions, const std::string& equation,
                  const std::string& boundaries = kUnitSquare, int condition = 0) {
        Forms forms;
        std::string text = descriptor(kPlain + select, "  u\n", definitions, "  " + equation + "\n", boundaries);
        bool done = run_script(text, [&](PDEData& run) { copy_forms(run, forms, condition); });
        EXPECT_TRUE(done) << equation << ": " << raised();
        return forms;
    }
};

// ---- P1 matrices of a triangle ----

struct Exact {
    double area;
    double k[4][4];   // stiffness
    double m[4][4];   // mass
};

Exact p1_matrices(const Triangle& t) {
    Exact e{};
    double x[4] = {0, t[0].x, t[1].x, t[2].x}, y[4] = {0, t[0].y, t[1].y, t[2].y};
    e.area = 0.5 * ((x[2] - x[1]) * (y[3] - y[1]) - (x[3] - x[1]) * (y[2] - y[1]));
    double b[4], c[4];
    for (int i = 1; i <= 3; ++i) {
        int j = i % 3 + 1, k = j % 3 + 1;
        b[i] = y[j] - y[k];
        c[i] = x[k] - x[j];
    }
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            e.k[i][j] = (b[i] * b[j] + c[i] * c[j]) / (4 * e.area);
            e.m[i][j] = e.area / 12 * (i == j ? 2 : 1);
        }
    return e;
}

const std::vector<Triangle> kTwoCells = {
    {DPoint3{0, 0, 0}, DPoint3{1, 0, 0}, DPoint3{0, 1, 0}},
    {DPoint3{0, 0, 0}, DPoint3{3, 0, 0}, DPoint3{1, 2, 0}},
};

// The nodal values of u at the three vertices of each cell.
const double kNodal[2][3] = {{1, -2, 0.5}, {0.25, 3, -1}};

struct Row {
    const char* equation;
    double stiffness;   // the Jacobian is stiffness K + mass M, each times its factor
    double mass;
    double source;      // times A/3 at every vertex
    double flux;        // the outward flux F.n of u = x through side 1 of the first cell
};

TEST_F(AnalysedForms, TheP1FormsOfLinearEquationsCarryTheirSigns) {
    const Row rows[] = {
        {"-div(k*grad(u)) = 1", 3, 0, 1, -3},
        {"div(k*grad(u)) + 1 = 0", -3, 0, -1, 3},
        {"dxx(u) + dyy(u) = 0", -1, 0, 0, 1},
        {"u = 0", 0, 1, 0, 0},
    };
    for (const Row& row : rows) {
        Forms forms = analyse("  ORDER=1\n", "  k = 3\n", row.equation);
        ASSERT_TRUE(forms.galerkin && forms.jacobian && forms.source) << row.equation;
        CellRun c(kTwoCells, 1);
        for (int cell = 1; cell <= 2; ++cell) {
            c.load(cell);
            for (int j = 1; j <= 3; ++j) c.coefficients()[c.e.element.ecofix[j]] = kNodal[cell - 1][j - 1];
            c.reload();
            Exact exact = p1_matrices(kTwoCells[cell - 1]);
            DVector galerkin, source;
            DMatrix jacobian;
            c.e.vol_galerkin(galerkin, forms.galerkin.get());
            c.e.vol_jacobian(jacobian, forms.jacobian.get());
            c.e.vol_galerkin(source, forms.source.get());
            for (int i = 1; i <= 3; ++i) {
                double ku = 0;
                for (int j = 1; j <= 3; ++j) {
                    double expected = row.stiffness * exact.k[i][j] + row.mass * exact.m[i][j];
                    EXPECT_NEAR(jacobian(i, j), expected, 1e-12) << row.equation << " cell " << cell;
                    ku += expected * kNodal[cell - 1][j - 1];
                }
                EXPECT_NEAR(galerkin[i], ku, 1e-12) << row.equation << " cell " << cell << " row " << i;
                double load = source.length() >= i ? source[i] : source.length() == 1 ? source[1] : 0;
                EXPECT_NEAR(load, row.source * exact.area / 3, 1e-12) << row.equation << " cell " << cell;
            }
        }
        // The surface form is the flux of the equation as written: for u = x through the
        // side from (1, 0) to (0, 1), whose outward normal is (1, 1)/sqrt(2), F.n is -k/sqrt(2)
        // for -div(k*grad(u)) over a side of length sqrt(2).
        c.load(1);
        for (int j = 1; j <= 3; ++j) c.coefficients()[c.e.element.ecofix[j]] = kTwoCells[0][j - 1].x;
        c.reload();
        DVector surface;
        c.e.surf_galerkin(surface, forms.surface.get(), 1);
        double flux = 0;
        for (int i = 1; i <= surface.length(); ++i) flux += surface[i];
        EXPECT_NEAR(flux, row.flux, 1e-12) << row.equation;
    }
}

// A convection term stays in the volume with the test function, or with FIRSTPARTS is
// integrated by parts onto the test function's derivative.
TEST_F(AnalysedForms, FirstPartsMovesTheConvectionDerivativeOntoTheTestFunction) {
    Owned plain(integral(mul(num(2), u(1)), BaseWate));
    Owned by_parts(unary(ops::negateop, integral(mul(num(2), u()), BaseWate, 1)));
    for (bool first_parts : {false, true}) {
        Forms forms = analyse(first_parts ? "  ORDER=1\n  FIRSTPARTS\n" : "  ORDER=1\n", "  vx = 2\n", "vx*dx(u) = 0");
        ASSERT_TRUE(forms.galerkin) << first_parts;
        CellRun c(kTwoCells, 1);
        for (int cell = 1; cell <= 2; ++cell) {
            c.load(cell);
            for (int j = 1; j <= 3; ++j) c.coefficients()[c.e.element.ecofix[j]] = kNodal[cell - 1][j - 1];
            c.reload();
            DVector got, expected;
            c.e.vol_galerkin(got, forms.galerkin.get());
            c.e.vol_galerkin(expected, (first_parts ? by_parts : plain).get());
            for (int i = 1; i <= 3; ++i) EXPECT_NEAR(got[i], expected[i], 1e-12) << first_parts << " cell " << cell;
        }
    }
}

// ---- Jacobians against finite differences on random quadratic cells ----

std::vector<Triangle> random_cells(int count, std::mt19937& random) {
    std::uniform_real_distribution<double> at(0, 1);
    std::vector<Triangle> cells;
    while (static_cast<int>(cells.size()) < count) {
        Triangle t = {DPoint3{at(random), at(random), 0}, DPoint3{at(random), at(random), 0},
                      DPoint3{at(random), at(random), 0}};
        double area = 0.5 * ((t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[2].x - t[0].x) * (t[1].y - t[0].y));
        if (std::fabs(area) < 0.05) continue;
        if (area < 0) std::swap(t[1], t[2]);
        cells.push_back(t);
    }
    return cells;
}

// What one form is evaluated into: an element vector, and its Jacobian as a matrix.
struct Evaluation {
    std::function<void(Evaluator&, DVector&)> form;
    std::function<void(Evaluator&, DMatrix&)> jacobian;
};

// The largest entry of J - FD over that of J, over every cell.
double worst_error(CellRun& c, const Evaluation& evaluation, int cells) {
    const double h = 1e-6;
    double worst = 0;
    for (int cell = 1; cell <= cells; ++cell) {
        c.load(cell);
        DMatrix m;
        evaluation.jacobian(c.e, m);
        int n = c.e.element.ndof;
        double largest = 0, error = 0;
        for (int i = 1; i <= m.rows(); ++i)
            for (int j = 1; j <= m.columns(); ++j) largest = std::fmax(largest, std::fabs(m(i, j)));
        for (int j = 1; j <= n; ++j) {
            double& coefficient = c.coefficients()[c.e.element.ecofix[j]];
            double kept = coefficient;
            DVector up, down;
            coefficient = kept + h;
            c.reload();
            evaluation.form(c.e, up);
            coefficient = kept - h;
            c.reload();
            evaluation.form(c.e, down);
            coefficient = kept;
            c.reload();
            for (int i = 1; i <= up.length(); ++i)
                error = std::fmax(error, std::fabs(m(i, j) - (up[i] - down[i]) / (2 * h)));
        }
        if (largest == 0) return 1;
        worst = std::fmax(worst, error / largest);
    }
    return worst;
}

TEST_F(AnalysedForms, EveryJacobianIsTheDerivativeOfItsForm) {
    std::mt19937 random(47);
    const int kCells = 8;
    std::vector<Triangle> cells = random_cells(kCells, random);
    const char* const equations[] = {
        "div(grad(u)) + u^2 = 0",
        "div(grad(u)) + exp(u) = 0",
        "div(grad(u)) + sqrt(1+u^2) = 0",
        "div(grad(u)) + u*dx(u) = 0",
        "-div((1+u^2)*grad(u)) = 1",
        "div(grad(u)) + SWAGE(x-0.5, u^2, 3, 0.2) = 0",
        "div(grad(u)) + RAMP(x-0.5, 2, exp(u), 0.2) = 0",
    };
    for (const char* equation : equations) {
        Forms forms = analyse("  ORDER=2\n", "", equation);
        ASSERT_TRUE(forms.galerkin && forms.jacobian) << equation;
        CellRun c(cells, 2);
        std::uniform_real_distribution<double> value(-1, 1);
        for (double& v : c.coefficients()) v = value(random);
        Evaluation volume{[&](Evaluator& e, DVector& out) { e.vol_galerkin(out, forms.galerkin.get()); },
                          [&](Evaluator& e, DMatrix& m) { e.vol_jacobian(m, forms.jacobian.get()); }};
        EXPECT_LT(worst_error(c, volume, kCells), 1e-6) << equation;
    }
}

// A natural condition h(u) on the outer boundary, and a value condition g(u, x): their
// residual forms against their Jacobians, on a side and at a point of each cell.
TEST_F(AnalysedForms, BoundaryConditionJacobiansAreTheDerivativesOfTheirResiduals) {
    std::mt19937 random(11);
    const int kCells = 8;
    std::vector<Triangle> cells = random_cells(kCells, random);
    struct Condition {
        const char* clause;
        bool surface;
    };
    const Condition conditions[] = {{"NATURAL(u) = u^2*sin(u)", true}, {"VALUE(u) = u^3 + x*exp(u)", false}};
    for (const Condition& condition : conditions) {
        std::string square = std::string("  REGION 1\n    START(0,0) ") + condition.clause +
                             " LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n";
        Forms forms = analyse("  ORDER=2\n", "", "div(grad(u)) = 0", square, 1);
        ASSERT_TRUE(forms.residual && forms.condition_jacobian) << condition.clause;
        CellRun c(cells, 2);
        std::uniform_real_distribution<double> value(-1, 1);
        for (double& v : c.coefficients()) v = value(random);
        Evaluation evaluation;
        if (condition.surface) {
            evaluation = {[&](Evaluator& e, DVector& out) { e.surf_galerkin(out, forms.residual.get(), 1); },
                          [&](Evaluator& e, DMatrix& m) { e.surf_jacobian(m, forms.condition_jacobian.get(), 1); }};
        } else {
            // At the cell's centre: the residual's value and its basis array.
            evaluation = {[&](Evaluator& e, DVector& out) {
                              out.resize(1, 1);
                              out[1] = e.eval_root_p3(forms.residual.get(), e.element.center);
                          },
                          [&](Evaluator& e, DMatrix& m) {
                              e.eval_root_p3(forms.residual.get(), e.element.center);
                              DVector row;
                              e.eval_ba(row, forms.condition_jacobian.get());
                              m.Create(1, e.element.ndof, 1);
                              for (int j = 1; j <= e.element.ndof; ++j)
                                  m(1, j) = row.length() == 1 ? row[1] : row.length() >= j ? row[j] : 0;
                          }};
        }
        EXPECT_LT(worst_error(c, evaluation, kCells), 1e-6) << condition.clause;
    }
}

// A natural condition in SPHERE2 (coordinates r and theta in the plane, h1 = 1, h2 = r,
// h3 = r sin(theta)) is integrated over the surface the side stands for: along a side
// of constant theta the weight is h1 h3 = r sin(theta), along one of constant r it is
// h2 h3 = r^2 sin(theta). The test functions add up to 1 on a side.
TEST_F(AnalysedForms, ANaturalConditionIsWeightedByTheSurfaceItStandsFor) {
    std::string text = "TITLE 'sphere'\nCOORDINATES SPHERE2\nSELECT\n  ORDER=1\n  CSE OFF\nVARIABLES\n  u\n"
                       "EQUATIONS\n  div(grad(u)) = 0\nBOUNDARIES\n  REGION 1\n    START(1,0.5) NATURAL(u)=1"
                       " LINE TO (2,0.5) TO (2,1) TO (1,1) TO CLOSE\nEND\n";
    Forms forms;
    ASSERT_TRUE(run_script(text, [&](PDEData& run) { copy_forms(run, forms, 1); })) << raised();
    ASSERT_TRUE(forms.residual);
    // Side 3 runs from (1, 0.5) to (2, 0.5), side 2 from (1, 1) to (1, 0.5).
    CellRun c({Triangle{DPoint3{1, 0.5, 0}, DPoint3{2, 0.5, 0}, DPoint3{1, 1, 0}}}, 1);
    c.load(1);
    struct Side {
        int number;
        double total;
    };
    const Side sides[] = {{3, 1.5 * std::sin(0.5)},   // the integral of r sin(0.5) for r from 1 to 2
                          {2, std::cos(0.5) - std::cos(1.0)}};   // of sin(theta) from 0.5 to 1 at r = 1
    for (const Side& side : sides) {
        DVector g;
        c.e.surf_galerkin(g, forms.residual.get(), side.number);
        double total = 0;
        for (int i = 1; i <= g.length(); ++i) total += g[i];
        EXPECT_NEAR(total, side.total, 1e-6) << "side " << side.number;
    }
}

}  // namespace
