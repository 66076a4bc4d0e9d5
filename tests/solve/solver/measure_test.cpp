// The spatial error measure of analysed descriptors on small meshes of their domains:
// the cell errors it leaves in the mesh for the refiner, the largest-error record and
// the per-variable report in the debug file.
#include "solve/solver/measure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "baselib/runtime/service_threads.h"
#include "geometry/mesh/comp_mesh.h"
#include "language/descriptor/parsed_problem.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "solve/formulation/fit_fixture.h"
#include "solve/solver/solution_set.h"

namespace {

using analysis_fixture::AnalysisJob;
using analysis_fixture::descriptor;
using fit_fixture::quad_mesh;

// A quadrilateral cut by its diagonal from (2,0) to (0,1) into two triangles: cell 1
// (0,0) (2,0) (0,1) of area 1 and cell 2 (0,1) (2,0) (1,1) of area 1/2. Interpolated
// at order 1, u = x^2 has the gradient (2,0) in cell 1 and (1,-2) in cell 2.
const std::array<DPoint3, 4> kKite = {DPoint3{0, 0, 0}, DPoint3{2, 0, 0}, DPoint3{1, 1, 0}, DPoint3{0, 1, 0}};
const char* const kKiteRegion = "  REGION 1\n    START(0,0) VALUE(u)=0 LINE TO (2,0) TO (1,1) TO (0,1) TO CLOSE\n";
// The same two triangles as regions of their own.
const char* const kKiteHalves =
    "  REGION 'lower'\n    START(0,0) VALUE(u)=0 LINE TO (2,0) TO (0,1) TO CLOSE\n"
    "  REGION 'upper'\n    START(2,0) VALUE(u)=0 LINE TO (1,1) TO (0,1) TO CLOSE\n";

const std::array<DPoint3, 4> kSquare = {DPoint3{0, 0, 0}, DPoint3{1, 0, 0}, DPoint3{1, 1, 0}, DPoint3{0, 1, 0}};

double x_squared(const DPoint3& p) { return p.x * p.x; }

// The measure a steady grid pass takes of the current solution, over the run's groups.
double measure(PDEData& run) { return Measure::measure_ss(run, *run.uset, false, run.formulas->problem.group_sequence); }

std::vector<double> cell_errors(const PDEData& run) {
    const CompMesh& mesh = *run.comp_mesh;
    std::vector<double> out;
    for (int c = 1; c <= mesh.ncells; ++c) out.push_back(mesh.measure[c]);
    return out;
}

// The first number after the title in the debug file, NaN when the title is missing.
double number_after(const std::string& text, const std::string& title) {
    const size_t at = text.find(title);
    return at == std::string::npos ? NAN : std::stod(text.substr(at + title.size()));
}

// The jump of the gradient across the diagonal, times the distance d = sqrt(2)/3 of
// the centroids, along their unit direction is -1; so each cell's error is
// 2 * 0.025 * 1 against the RMS coefficient sqrt((16 + 17) / 6) of the pair, which
// exceeds the floor 0.3 * range (the range of u is its spread 4). In two regions the
// cells have no neighbour to compare with.
TEST_F(AnalysisJob, TheGradientJumpOfALinearFieldIsMeasuredAgainstSameRegionNeighbours) {
    const double jump_error = 0.05 / std::sqrt(5.5);
    struct Case {
        const char* boundaries;
        double error;
    } cases[] = {{kKiteRegion, jump_error}, {kKiteHalves, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.boundaries);
        ASSERT_TRUE(run_script(descriptor("", "  u\n", "", "  div(grad(u)) + 2 = 0\n", c.boundaries),
                               fit_fixture::reported([&](PDEData& run) {
                                   quad_mesh(run, kKite, 1, 1, 1);
                                   fit_fixture::interpolate_u(run, x_squared);
                                   const double norm = measure(run);
                                   EXPECT_EQ(run.urange[1], 4.0);
                                   for (double e : cell_errors(run)) EXPECT_NEAR(e, c.error, 1e-15);
                                   EXPECT_NEAR(norm, c.error, 1e-15);
                                   EXPECT_NEAR(Measure::max_measure(*run.comp_mesh), c.error, 1e-15);
                                   const MaxErrRecord& record = run.steady.space_error_record;
                                   EXPECT_NEAR(record.maximum, c.error, 1e-15);
                                   if (c.error > 0) {
                                       EXPECT_EQ(record.tag, 'C');
                                   }
                               })));
        // One variable: its total is the square root of the sum of the squared errors.
        EXPECT_NEAR(number_after(debug_text(), "RMS Spatial Errors "), std::sqrt(2.0) * c.error, 1e-5);
    }
}

// Both kite cells have the same relative error. A huge AREAWEIGHT puts both below the
// threshold measure, where a cell counts in proportion to its measure: the cell of half
// the area keeps half the squared error of the other. An accumulating measure adds its
// errors in quadrature to those already in the mesh.
TEST_F(AnalysisJob, SmallCellsCountByTheirMeasureAndAccumulatedErrorsAddInQuadrature) {
    ASSERT_TRUE(run_script(descriptor("  AREAWEIGHT=1e6\n", "  u\n", "", "  div(grad(u)) + 2 = 0\n", kKiteRegion),
                           fit_fixture::reported([&](PDEData& run) {
                               CompMesh& mesh = quad_mesh(run, kKite, 1, 1, 1);
                               mesh.domain->min_feature = 1;   // as the grid stage's features of the kite
                               fit_fixture::interpolate_u(run, x_squared);
                               measure(run);
                               const std::vector<double> once = cell_errors(run);
                               EXPECT_GT(once[0], 0);
                               EXPECT_NEAR(once[1] * once[1] / (once[0] * once[0]), 0.5, 1e-12);
                               Measure::measure_ss(run, *run.uset, true, run.formulas->problem.group_sequence);
                               const std::vector<double> twice = cell_errors(run);
                               for (int c = 0; c < 2; ++c) EXPECT_NEAR(twice[c], std::sqrt(2.0) * once[c], 1e-15);
                           })));
}

// At order 2 with CURVATURE_ERROR the estimate is the size of the edge coefficients:
// x^2 along an edge of run dx carries -dx^2/4, so cell 1 has -1, -1 and 0 over its six
// coefficients (vertex values 0, 4, 0): 0.125 * sqrt(2/6) against sqrt(18/3).
TEST_F(AnalysisJob, TheCurvatureEstimateIsTheSizeOfTheTopOrderCoefficients) {
    ASSERT_TRUE(run_script(descriptor("  CURVATURE_ERROR\n", "  u\n", "", "  div(grad(u)) + 2 = 0\n", kKiteRegion),
                           fit_fixture::reported([&](PDEData& run) {
                               quad_mesh(run, kKite, 1, 1, 2);
                               fit_fixture::interpolate_u(run, x_squared);
                               measure(run);
                               EXPECT_EQ(run.vmethod[1], 2);
                               EXPECT_NEAR(cell_errors(run)[0], 0.125 * std::sqrt(2.0 / 6) / std::sqrt(6.0), 1e-15);
                           })));
}

// ERROR_WEIGHT scales every relative error, and so every cell error; a variable that is
// 0 everywhere has range 1 and no error.
TEST_F(AnalysisJob, ErrorWeightScalesEveryCellErrorAndAZeroFieldHasNone) {
    auto bumpy = [](const DPoint3& p) { return std::sin(3 * p.x + 1) * std::cos(2 * p.y); };
    std::vector<double> by_weight[2];
    int slot = 0;
    for (const char* select : {"", "  ERROR_WEIGHT=2\n"}) {
        ASSERT_TRUE(run_script(descriptor(select, "  u\n", "", "  div(grad(u)) + 1 = 0\n", analysis_fixture::kUnitSquare),
                               fit_fixture::reported([&](PDEData& run) {
                                   quad_mesh(run, kSquare, 4, 4, 1);
                                   fit_fixture::interpolate_u(run, bumpy);
                                   measure(run);
                                   by_weight[slot] = cell_errors(run);
                               })));
        ++slot;
    }
    ASSERT_EQ(by_weight[0].size(), by_weight[1].size());
    for (size_t c = 0; c < by_weight[0].size(); ++c) {
        EXPECT_GT(by_weight[0][c], 0) << "cell " << c + 1;
        EXPECT_EQ(by_weight[1][c], 2 * by_weight[0][c]) << "cell " << c + 1;
    }
    ASSERT_TRUE(run_script(descriptor("", "  u\n", "", "  div(grad(u)) + 1 = 0\n", analysis_fixture::kUnitSquare),
                           fit_fixture::reported([&](PDEData& run) {
                               quad_mesh(run, kSquare, 4, 4, 1);
                               EXPECT_EQ(measure(run), 0.0);
                               EXPECT_EQ(run.urange[1], 1.0);
                               EXPECT_EQ(Measure::max_measure(*run.comp_mesh), 0.0);
                           })));
}

// The cell errors a clause leaves on a P1 mesh of the unit square where u = 0 has none,
// and what the clause's measure returned.
class ClauseJob : public AnalysisJob {
protected:
    std::vector<double> clause_errors(const std::string& select, const std::string& clause,
                                      const std::function<double(PDEData&, Evaluator&)>& apply) {
        std::vector<double> errors;
        auto look = [&](PDEData& run) {
            quad_mesh(run, kSquare, 4, 4, 1);
            measure(run);
            fit_fixture::BoundEvaluator bound(run);
            returned = apply(run, bound.e);
            errors = cell_errors(run);
        };
        const std::string text =
            descriptor(select, "  u\n", "", "  div(grad(u)) + 1 = 0\n" + clause + "\n", analysis_fixture::kUnitSquare);
        EXPECT_TRUE(run_script(text, fit_fixture::reported(look))) << clause;
        return errors;
    }
    double returned = -1;
};

double largest(const std::vector<double>& v) { return v.empty() ? NAN : *std::max_element(v.begin(), v.end()); }

// RESOLVE: a linear expression is its own fit at order 1, x^2 is not; the largest
// relative error is returned and raises the cells' errors. Squared errors do not see
// the sign of the weight.
TEST_F(ClauseJob, AResolveClauseRaisesTheCellsWhereTheFitMissesTheExpression) {
    auto resolve = [](PDEData& run, Evaluator& e) { return Measure::resolve(run, e); };
    const std::vector<double> linear = clause_errors("", "RESOLVE (x)", resolve);
    EXPECT_LE(largest(linear), 1e-9);
    const std::vector<double> quadratic = clause_errors("", "RESOLVE (x^2)", resolve);
    EXPECT_GT(largest(quadratic), 1e-4);
    EXPECT_EQ(returned, largest(quadratic));
    const std::vector<double> plus = clause_errors("  RESOLVETYPE=2\n", "RESOLVE (x^2, 2)", resolve);
    const std::vector<double> minus = clause_errors("  RESOLVETYPE=2\n", "RESOLVE (x^2, -2)", resolve);
    ASSERT_EQ(plus.size(), 32u);
    EXPECT_GT(largest(plus), 0);
    EXPECT_EQ(plus, minus);
}

// FRONT (x - 0.3, 0.01) crosses the column of cells between x = 0.25 and 0.5, where F
// rises by 0.25: each of those eight cells gets 0.25 * ERRLIM / 0.01 = 0.05, the others
// nothing. A front that never changes sign adds nothing.
TEST_F(ClauseJob, AFrontClauseMarksTheCellsItsZeroCrosses) {
    auto fronts = [](PDEData& run, Evaluator& e) { return Measure::map_fronts(run, e); };
    const std::vector<double> crossed = clause_errors("", "FRONT (x - 0.3, 0.01)", fronts);
    ASSERT_EQ(crossed.size(), 32u);
    int marked = 0;
    for (double e : crossed) {
        if (e == 0) continue;
        EXPECT_NEAR(e, 0.05, 1e-12);
        ++marked;
    }
    EXPECT_EQ(marked, 8);
    EXPECT_NEAR(returned, 0.05, 1e-12);
    const std::vector<double> apart = clause_errors("", "FRONT (x + 1, 0.01)", fronts);
    EXPECT_EQ(largest(apart), 0.0);
    EXPECT_EQ(returned, 0.0);
}

// Each worker writes only its own cells: one worker and four give the same cell errors,
// by the gradient jump (order 1), the jump of second derivatives (order 2) and the
// curvature (order 3).
// SPACE_ERROR() reads a cell's combined error of the last measure and SPACE_ERROR(u)
// the variable's own: with the huge AREAWEIGHT the cell of half the area keeps half the
// squared error in the combination but its full relative error as a variable. Before a
// measure both read 0.
TEST_F(AnalysisJob, SpaceErrorReadsTheCellErrorsOfTheLastMeasure) {
    ASSERT_TRUE(run_script(descriptor("  AREAWEIGHT=1e6\n", "  u\n", "  both = SPACE_ERROR()\n  own = SPACE_ERROR(u)\n",
                                      "  div(grad(u)) + 2 = 0\n", kKiteRegion),
                           fit_fixture::reported([&](PDEData& run) {
                               CompMesh& mesh = quad_mesh(run, kKite, 1, 1, 1);
                               mesh.domain->min_feature = 1;
                               fit_fixture::interpolate_u(run, x_squared);
                               fit_fixture::BoundEvaluator bound(run);
                               Evaluator& e = bound.e;
                               auto at_cell = [&](int c, const char* name) {
                                   mesh.load_element(e.element, c);
                                   e.locator = &e.element.locator;
                                   e.load_slices();
                                   e.locator->at_centroid();
                                   return e.eval_root(fit_fixture::definition(run, name));
                               };
                               EXPECT_EQ(at_cell(1, "both"), 0.0);
                               EXPECT_EQ(at_cell(2, "own"), 0.0);
                               measure(run);
                               const double jump_error = 0.05 / std::sqrt(5.5);
                               for (int c = 1; c <= 2; ++c) {
                                   EXPECT_EQ(at_cell(c, "both"), mesh.measure[c]) << c;
                                   EXPECT_NEAR(at_cell(c, "own"), jump_error, 1e-15) << c;
                               }
                               EXPECT_NEAR(at_cell(2, "both") / at_cell(1, "both"), std::sqrt(0.5), 1e-12);
                           })));
}

TEST_F(AnalysisJob, OneWorkerAndFourGiveTheSameCellErrors) {
    auto wavy = [](const DPoint3& p) { return std::sin(7 * p.x + 3) * std::cos(5 * p.y) + p.x * p.x * p.y; };
    for (int order : {1, 2, 3}) {
        SCOPED_TRACE(order);
        std::vector<double> by_threads[2];
        int slot = 0;
        for (int threads : {1, 4}) {
            const std::string select = "  THREADS=" + std::to_string(threads) + "\n";
            ASSERT_TRUE(run_script(descriptor(select, "  u\n", "", "  div(grad(u)) + 1 = 0\n", analysis_fixture::kUnitSquare),
                                   fit_fixture::reported([&](PDEData& run) {
                                       ASSERT_EQ(run.job_thread->pool->worker_count(), threads);
                                       quad_mesh(run, kSquare, 6, 6, order);
                                       fit_fixture::interpolate_u(run, wavy);
                                       measure(run);
                                       by_threads[slot] = cell_errors(run);
                                   })));
            ++slot;
        }
        ASSERT_EQ(by_threads[0].size(), 72u);
        EXPECT_GT(by_threads[0][40], 0);
        EXPECT_EQ(by_threads[0], by_threads[1]);
    }
}

}  // namespace
