// Basis arrays and the element vectors and matrices built from them: the algebra of
// single values, arrays and empty arrays, the refusals of mismatched lengths and of
// division by zero, the blends of SWAGE and RAMP, and the Jacobian trees of the weak
// forms checked against the finite-difference derivative of their Galerkin trees on
// random quadratic cells.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "baselib/containers/bit_vector.h"
#include "baselib/runtime/rt_exception.h"
#include "language/descriptor/definition_record.h"
#include "run/global_data.h"
#include "run/run_parse_link.h"
#include "solve/formulation/cell_fixture.h"
#include "support/capture.h"

namespace {

using namespace cell_fixture;

const Triangle kT1 = {DPoint3{0, 0, 0}, DPoint3{1, 0, 0}, DPoint3{0, 1, 0}};

// What a failing call raised and what it wrote to the thread's error file.
struct Raised {
    std::string message;
    std::string error_file;
};
Raised raised_by(const std::function<void()>& call) {
    test_support::LogCapture log;
    test_support::ErrorFileCapture errors;
    Raised r;
    try {
        call();
        r.message = "(no error)";
    } catch (const RTException& e) {
        r.message = e.message() ? e.message() : "";
    }
    r.error_file = errors.text();
    return r;
}

// The cell's volume point 1 as the current point of a loop.
void at_first_point(CellRun& c) {
    c.e.locator = &c.e.volume_points[1];
    c.e.current_point = &c.e.volume_data[1];
}
void leave_point(CellRun& c) {
    c.e.locator = &c.e.element.locator;
    c.e.current_point = nullptr;
}

std::vector<double> array_of(CellRun& c, Tree* tree) {
    Owned owned(tree);
    DVector out;
    c.e.eval_ba(out, tree);
    return std::vector<double>(out.begin(), out.end());
}

// A quadratic cell whose evaluator still holds, as subexpression 1, the basis values
// stored while the mesh was linear: an array of 3 where the cell has 6 basis functions.
void quadratic_with_linear_array(CellRun& c) {
    c.load(1);
    at_first_point(c);
    Owned stored(leaf(ops::subdef, 1));
    stored->left = basis();
    DVector out;
    c.e.eval_ba(out, stored.get());
    ASSERT_EQ(out.length(), 3);
    leave_point(c);
    c.set_order(2);
    c.load(1);
    ASSERT_EQ(c.e.element.ndof, 6);
}

// ---- basis-array algebra ----

TEST(BasisArrays, SingleValuesSpreadOverTheArray) {
    CellRun c({kT1}, 1);
    c.load(1);
    at_first_point(c);
    DVector phi;
    phi.assign(c.e.volume_points[1].b);
    struct Case {
        const char* name;
        std::function<Tree*()> tree;
        std::function<double(double)> element;   // of the basis value
    };
    const Case cases[] = {
        {"5 - phi", [] { return sub(num(5), basis()); }, [](double b) { return 5 - b; }},
        {"phi - 5", [] { return sub(basis(), num(5)); }, [](double b) { return b - 5; }},
        {"2 * phi + 1", [] { return add(mul(num(2), basis()), num(1)); }, [](double b) { return 2 * b + 1; }},
        {"phi / 4", [] { return div(basis(), num(4)); }, [](double b) { return b / 4; }},
        {"-phi", [] { return unary(ops::negateop, basis()); }, [](double b) { return -b; }},
        {"phi * phi", [] { return mul(basis(), basis()); }, [](double b) { return b * b; }},
        {"0 / phi", [] { return div(num(0), basis()); }, [](double) { return 0.0; }},
    };
    for (const Case& k : cases) {
        std::vector<double> a = array_of(c, k.tree());
        ASSERT_EQ(a.size(), 3u) << k.name;
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], k.element(phi[i + 1]), 1e-15) << k.name << " " << i + 1;
    }
    // Two single values combine by the scalar rule.
    EXPECT_EQ(array_of(c, mul(num(2), num(3))), std::vector<double>{6});
    leave_point(c);
}

// A Galerkin value at a point outside the loops has no upwind part: the empty array
// counts as zeros of the other's length, on either side.
TEST(BasisArrays, AnEmptyArrayCountsAsZeros) {
    CellRun c({kT1}, 1);
    c.load(1);
    c.e.element.locator.at_centroid();
    const std::function<Tree*()> trees[] = {
        [] { return add(integral(num(2), UpWate), integral(num(3))); },
        [] { return sub(integral(num(3)), integral(num(2), UpWate)); },
    };
    for (const auto& make : trees) {
        Owned tree(make());
        DVector g;
        c.e.eval_vg(g, tree.get());
        ASSERT_EQ(g.length(), 3);
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(g[i], 1.0, 1e-15) << i;   // 3 * 1/3 at the centre
    }
}

TEST(BasisArrays, ArraysOfDifferentLengthsDoNotCombine) {
    CellRun c({kT1}, 1);
    quadratic_with_linear_array(c);
    at_first_point(c);
    const std::function<Tree*()> trees[] = {
        [] { return add(leaf(ops::subref, 1), basis()); },
        [] { return tri(ops::swageif, leaf(ops::subref, 1), basis(), num(0)); },
    };
    for (const auto& make : trees) {
        Owned tree(make());
        DVector out;
        Raised r = raised_by([&] { c.e.eval_ba(out, tree.get()); });
        EXPECT_NE(r.message.find("Vector Size Mismatch."), std::string::npos) << r.message;
        EXPECT_NE(r.error_file.find("VECTOR MISMATCH LEFT=3, RIGHT=6\n"), std::string::npos) << r.error_file;
    }
    leave_point(c);
}

// Unlike a scalar quotient, an array's division by zero is refused whether or not the
// run traps divisions.
TEST(BasisArrays, DivisionByZeroIsAlwaysRefused) {
    for (bool trap : {false, true}) {
        CellRun c({kT1}, 1);
        c.run.divtrap = trap;
        c.load(1);
        at_first_point(c);
        Owned tree(div(basis(), num(0)));
        DVector out;
        Raised r = raised_by([&] { c.e.eval_ba(out, tree.get()); });
        EXPECT_NE(r.message.find("DIVIDE BY ZERO"), std::string::npos) << trap << r.message;
        EXPECT_NE(r.error_file.find("DIVIDE "), std::string::npos) << r.error_file;
        EXPECT_NE(r.error_file.find(" / 0 : 1e-300\n"), std::string::npos) << r.error_file;
        leave_point(c);
    }
}

// SWAGE and RAMP blend over the longer branch: a constant branch (one value) applies to
// every column, whichever side it is on.
TEST(BasisArrays, BlendsSpreadAConstantBranch) {
    CellRun c({kT1}, 1);
    c.load(1);
    at_first_point(c);
    DVector phi;
    phi.assign(c.e.volume_points[1].b);
    const double f = 0.2;
    for (int op : {ops::swageif, ops::rampif}) {
        std::vector<double> first = array_of(c, tri(op, num(4), basis(), num(f)));
        std::vector<double> second = array_of(c, tri(op, basis(), num(4), num(f)));
        ASSERT_EQ(first.size(), 3u) << op;
        ASSERT_EQ(second.size(), 3u) << op;
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(first[i], 4 * (0.5 - f) + phi[i + 1] * (0.5 + f), 1e-15) << op << " " << i;
            EXPECT_NEAR(second[i], phi[i + 1] * (0.5 - f) + 4 * (0.5 + f), 1e-15) << op << " " << i;
        }
        // Beyond the blend only one branch counts.
        EXPECT_EQ(array_of(c, tri(op, num(4), basis(), num(-0.5))), std::vector<double>{4}) << op;
        EXPECT_EQ(array_of(c, tri(op, num(4), basis(), num(0.5))).size(), 3u) << op;
    }
    leave_point(c);
}

// A checked IF of arrays (its flag set) compares both branches: a gap of more than
// 0.1 % anywhere, or a difference of length, is reported once for the node and once for
// the run; the condition then picks the branch. A silent run only writes the report.
TEST(BasisArrays, ADiscontinuousConditionalIsReportedOnce) {
    bool silent = global_data().silent;
    global_data().silent = true;
    CellRun c({kT1}, 1);
    c.load(1);
    at_first_point(c);
    test_support::ErrorFileCapture errors;
    test_support::LogCapture log;
    Owned close(tri(ops::ifthen, basis(), mul(num(1.0005), basis()), num(0)));
    Owned lengths(tri(ops::ifthen, basis(), num(1), num(1)));
    Owned gap(tri(ops::ifthen, basis(), mul(num(2), basis()), num(0)));
    for (Tree* t : {close.get(), lengths.get(), gap.get()}) t->index = 1;
    DVector out;
    c.e.eval_ba(out, close.get());
    EXPECT_EQ(close->index, 1);
    EXPECT_EQ(errors.text(), "");
    c.e.eval_ba(out, lengths.get());
    EXPECT_EQ(lengths->index, 0);
    EXPECT_EQ(out.length(), 3);   // the THEN branch
    std::string report = errors.text();
    EXPECT_NE(report.find("WARNING: A discontinuity has been detected in computing a Jacobian Matrix.\n"
                          "This can cause instability or slow execution.\n THEN value:   "),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("\n ELSE value:   1\n"), std::string::npos) << report;
    EXPECT_TRUE(c.run.discontinuity_reported.load());
    // Once a run: the next gap goes unchecked and unreported.
    c.e.eval_ba(out, gap.get());
    EXPECT_EQ(gap->index, 1);
    EXPECT_NEAR(out[1], 2 * c.e.volume_points[1].b[1], 1e-15);   // the ELSE branch
    EXPECT_EQ(errors.text(), report);
    leave_point(c);
    global_data().silent = silent;
}

// ---- element matrices and their errors ----

TEST(ElementMatrices, APointMatrixOfAnotherWidthIsRefused) {
    CellRun c({kT1}, 1);
    quadratic_with_linear_array(c);
    Owned tree(placed(integral(leaf(ops::subref, 1))));
    DMatrix m;
    Raised r = raised_by([&] { c.e.vol_jacobian(m, tree.get()); });
    EXPECT_EQ(r.message, "VOL_JACOBIAN Array size mismatch");
    EXPECT_NE(r.error_file.find("VOL_JACOBIAN Array size mismatch\n"), std::string::npos) << r.error_file;
    EXPECT_NE(r.error_file.find("JM"), std::string::npos) << r.error_file;
    EXPECT_NE(r.error_file.find("JW"), std::string::npos) << r.error_file;
    EXPECT_EQ(c.e.locator, &c.e.element.locator);
    EXPECT_EQ(c.e.error_root, nullptr);

    // One-column point matrices (a constant's) leave the matrix zero.
    Owned constant(integral(num(3)));
    c.e.vol_jacobian(m, constant.get());
    for (int i = 1; i <= 6; ++i)
        for (int j = 1; j <= 6; ++j) EXPECT_EQ(m(i, j), 0) << i << j;
}

TEST(ElementVectors, ABoundaryTermSelectsItsFactor) {
    CellRun c({kT1}, 1);
    c.load(1);
    DVector g;
    struct Case {
        int s1;
        double total;   // over the three basis functions of side 1 (from (1,0) to (0,1))
    };
    // The side's weighted normal is (1, 1) in all; the basis functions add up to 1.
    const Case cases[] = {{0, std::sqrt(2.0)}, {1, 1}, {2, 1}, {3, 0}, {6, 0}};
    for (const Case& k : cases) {
        Owned tree(bintegral(num(1), k.s1));
        c.e.surf_galerkin(g, tree.get(), 1);
        EXPECT_NEAR(g[1] + g[2] + g[3], k.total, 1e-13) << k.s1;
    }
    for (int s1 : {4, 5}) {
        Owned tree(bintegral(num(1), s1));
        Raised r = raised_by([&] { c.e.surf_galerkin(g, tree.get(), 1); });
        std::string expected = s1 == 4 ? "Illegal coordinate \"R\" in eval_sg" : "Illegal coordinate \"PHI\" in eval_sg";
        EXPECT_NE(r.message.find(expected), std::string::npos) << r.message;
    }
}

// The blocks beside the field Jacobian on T1 (area 1/2, each basis function integrating
// to 1/6): the column of a field equation against a global unknown, the row of a global
// equation against the cell's coefficients (only in the regions it integrates over),
// and the mesh-motion blocks, the integrals of G_i dphi_j/dc.
TEST(ElementMatrices, CouplingsAndMeshMotionBlocks) {
    CellRun c({kT1}, 1);
    c.load(1);
    const double sixth = 1.0 / 6;
    DMatrix column;
    Owned source(integral(num(2)));
    c.e.field_global_jacobian(column, source.get());
    ASSERT_EQ(column.rows(), 3);
    ASSERT_EQ(column.columns(), 1);
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(column(i, 1), 2 * sixth, 1e-15) << i;

    Owned total(integral(basis()));
    for (int region : {1, 2}) {
        BitVector regions;
        regions.create(4, 4);
        regions.set(region);
        DVector row;
        c.e.global_field_jacobian(row, total.get(), &regions);
        ASSERT_EQ(row.length(), 3) << region;
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(row[j], region == 1 ? sixth : 0, 1e-15) << region << " " << j;
        EXPECT_EQ(c.e.region_set, &regions);
        c.e.region_set = nullptr;
    }

    DMatrix mx, my, mz;
    Owned motion(integral(num(1)));
    c.e.motion_jacobian(mx, true, my, true, mz, false, motion.get());
    const double slope_x[] = {-1, 1, 0}, slope_y[] = {-1, 0, 1};
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            EXPECT_NEAR(mx(i, j), sixth * slope_x[j - 1], 1e-15) << i << j;
            EXPECT_NEAR(my(i, j), sixth * slope_y[j - 1], 1e-15) << i << j;
        }
    EXPECT_EQ(mz.rows(), 0);
    EXPECT_EQ(c.e.locator, &c.e.element.locator);
}

// The row of a global equation's boundary integral: side 1 of T1 (from (1, 0) to (0, 1),
// outward normal (1, 1) / sqrt 2) lies on segment 2; it counts where its record selects
// the segment and the cell's region, by half on a segment inside the record's regions.
TEST(ElementMatrices, ABoundaryIntegralOfAGlobalEquationCoversItsRecordsSegments) {
    CellRun c({kT1}, 1);
    c.run.parse_link = make_stage<RunParseLink>(c.run);
    FitList& fits = c.run.parse_link->definitions()->fits;
    int number = fits.grow();
    c.mesh().set_cell_side_bdid(1, 1, 2);
    c.load(1);
    const double half_side = std::sqrt(2.0) / 2;   // each end function over the side
    struct Case {
        const char* name;
        int region, segment, inner, s1;
        double end_value;   // of the side's two functions; the third is 0
    };
    const Case cases[] = {
        {"selected", 1, 2, 0, 0, half_side},
        {"inside the regions", 1, 2, 2, 0, half_side / 2},
        {"against the x normal", 1, 2, 0, 1, 0.5},
        {"another segment", 1, 3, 0, 0, 0},
        {"another region", 2, 2, 0, 0, 0},
    };
    for (const Case& k : cases) {
        Fit& record = fits[number];
        record.selected_regions.create(3, 3);
        record.selected_boundaries.create(4, 4);
        record.inner_boundaries.create(4, 4);
        record.selected_regions.set(k.region);
        record.selected_boundaries.set(k.segment);
        if (k.inner) record.inner_boundaries.set(k.inner);
        Owned tree(bintegral(basis(), k.s1));
        tree->index = number;
        DVector row;
        c.e.global_field_jacobian(row, tree.get(), nullptr);
        ASSERT_EQ(row.length(), 3) << k.name;
        EXPECT_NEAR(row[1], 0, 1e-15) << k.name;
        EXPECT_NEAR(row[2], k.end_value, 1e-13) << k.name;
        EXPECT_NEAR(row[3], k.end_value, 1e-13) << k.name;
        EXPECT_EQ(c.e.locator, &c.e.element.locator) << k.name;
    }
    Owned unknown(placed(bintegral(basis())));
    unknown->index = number + 1;
    DVector row;
    EXPECT_EQ(raised_by([&] { c.e.global_field_jacobian(row, unknown.get(), nullptr); }).message,
              "Invalid FIT Reference(2).");
}

// ---- Jacobians against their Galerkin trees ----

// f = 0.8 (x - 0.5): inside the blend over the unit square.
Tree* blend_factor() { return mul(num(0.8), sub(coordinate(1), num(0.5))); }
Tree* twice_u_phi() { return mul(mul(num(2), u()), basis()); }

struct Form {
    const char* name;
    std::function<Tree*()> galerkin;
    std::function<Tree*()> jacobian;
};
const Form kForms[] = {
    {"u^2", [] { return integral(mul(u(), u())); }, [] { return integral(twice_u_phi()); }},
    {"exp(u)", [] { return integral(unary(ops::expop, u())); },
     [] { return integral(mul(unary(ops::expop, u()), basis())); }},
    {"u dx(u)", [] { return integral(mul(u(), u(1))); },
     [] { return integral(add(mul(basis(), u(1)), mul(u(), basis(1)))); }},
    {"u^2 against dy(phi)", [] { return integral(mul(u(), u()), BaseWate, 2); },
     [] { return integral(twice_u_phi(), BaseWate, 2); }},
    {"SWAGE(3, u^2)", [] { return integral(tri(ops::swageif, num(3), mul(u(), u()), blend_factor())); },
     [] { return integral(tri(ops::swageif, zero(), twice_u_phi(), blend_factor())); }},
    {"SWAGE(u^2, 3)", [] { return integral(tri(ops::swageif, mul(u(), u()), num(3), blend_factor())); },
     [] { return integral(tri(ops::swageif, twice_u_phi(), zero(), blend_factor())); }},
    {"RAMP(2, exp(u))", [] { return integral(tri(ops::rampif, num(2), unary(ops::expop, u()), blend_factor())); },
     [] { return integral(tri(ops::rampif, zero(), mul(unary(ops::expop, u()), basis()), blend_factor())); }},
};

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

TEST(ElementMatrices, JacobiansAreTheDerivativesOfTheirGalerkinVectors) {
    std::mt19937 random(40);
    const int kCells = 8;
    CellRun c(random_cells(kCells, random), 2);
    std::uniform_real_distribution<double> value(-1, 1);
    for (double& v : c.coefficients()) v = value(random);
    const double h = 1e-6;
    for (const Form& form : kForms) {
        Owned galerkin(form.galerkin()), jacobian(form.jacobian());
        for (int cell = 1; cell <= kCells; ++cell) {
            c.load(cell);
            DMatrix m;
            c.e.vol_jacobian(m, jacobian.get());
            int n = c.e.element.ndof;
            ASSERT_EQ(n, 6);
            double largest = 0;
            for (int i = 1; i <= n; ++i)
                for (int j = 1; j <= n; ++j) largest = std::fmax(largest, std::fabs(m(i, j)));
            ASSERT_GT(largest, 0) << form.name;
            for (int j = 1; j <= n; ++j) {
                double& coefficient = c.coefficients()[c.e.element.ecofix[j]];
                double kept = coefficient;
                DVector up, down;
                coefficient = kept + h;
                c.reload();
                c.e.vol_galerkin(up, galerkin.get());
                coefficient = kept - h;
                c.reload();
                c.e.vol_galerkin(down, galerkin.get());
                coefficient = kept;
                c.reload();
                for (int i = 1; i <= n; ++i)
                    EXPECT_NEAR(m(i, j), (up[i] - down[i]) / (2 * h), 1e-6 * largest)
                        << form.name << " cell " << cell << " (" << i << ", " << j << ")";
            }
        }
    }
}

}  // namespace
