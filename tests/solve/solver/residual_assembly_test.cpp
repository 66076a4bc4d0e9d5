// The residual of analysed descriptors on meshes of their domains, built as a Newton
// step builds it: the cell integrals on the job's workers, the value, natural and point
// rows of the boundary conditions.
#include "solve/solver/residual.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "baselib/runtime/service_threads.h"
#include "geometry/mesh/comp_mesh.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "solve/formulation/fit_fixture.h"
#include "solve/solver/loading.h"
#include "solve/solver/master_matrix.h"
#include "solve/solver/solution_set.h"

namespace {

using analysis_fixture::AnalysisJob;
using analysis_fixture::descriptor;
using fit_fixture::quad_mesh;

const std::array<DPoint3, 4> kSquare = {DPoint3{0, 0, 0}, DPoint3{1, 0, 0}, DPoint3{1, 1, 0}, DPoint3{0, 1, 0}};

// The rows of u solved by equation 1, mapped on the run's mesh.
MasterMatrix& map_u(PDEData& run) {
    run.active_variables.resize(0);
    run.active_variables.push(1);
    run.active_equations.resize(0);
    run.active_equations.push(1);
    run.active_count = 1;
    run.bcs_tabulated = false;
    Loading::map_active_coefficients(run);
    Loading::map_master(run);
    return *run.master_matrix;
}

std::vector<double> rows(const MasterMatrix& mm, int first, int last) {
    std::vector<double> out;
    for (int r = first; r <= last; ++r) out.push_back(mm.rhs[r]);
    return out;
}

double largest(const std::vector<double>& v) {
    double m = 0;
    for (double x : v) m = std::max(m, std::fabs(x));
    return m;
}

std::vector<double> residual_of(PDEData& run) {
    MasterMatrix& mm = *run.master_matrix;
    Residual::build_residual(run, *run.uset, false, false, 0);
    return rows(mm, 1, mm.n_i + mm.n_b);
}

// x^2 + y^2 lies in the quadratic space: with its source and its values on the
// boundary the interior rows vanish to rounding, against the source's own loads.
TEST_F(AnalysisJob, AnExactQuadraticSolutionLeavesNoInteriorResidual) {
    std::string text = descriptor("", "  u\n", "", "  div(grad(u)) = 4\n",
                                  "  REGION 1\n    START(0,0) VALUE(u)=x^2+y^2 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n");
    ASSERT_TRUE(run_script(text, fit_fixture::reported([&](PDEData& run) {
        quad_mesh(run, kSquare, 4, 4, 2);
        MasterMatrix& mm = map_u(run);
        const std::vector<double> loads = residual_of(run);
        const double source_loads = largest(std::vector<double>(loads.begin(), loads.begin() + mm.n_i));
        ASSERT_GT(source_loads, 0);
        fit_fixture::interpolate_u(run, [](const DPoint3& p) { return p.x * p.x + p.y * p.y; });
        const std::vector<double> r = residual_of(run);
        EXPECT_LE(largest(std::vector<double>(r.begin(), r.begin() + mm.n_i)), 1e-12 * source_loads);
        EXPECT_LE(largest(std::vector<double>(r.begin() + mm.n_i, r.end())), 1e-12) << "the values hold";
    })));
}

// A value condition loads its row once per cell side through the coefficient: a P1 or
// P2 vertex on the boundary twice, a P2 mid-side dof once.
TEST_F(AnalysisJob, AValueRowCountsEachSideThroughItsCoefficient) {
    std::string text = descriptor("", "  u\n", "", "  div(grad(u)) = 0\n",
                                  "  REGION 1\n    START(0,0) VALUE(u)=1 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n");
    ASSERT_TRUE(run_script(text, fit_fixture::reported([&](PDEData& run) {
        CompMesh& mesh = quad_mesh(run, kSquare, 2, 2, 2);
        MasterMatrix& mm = map_u(run);
        residual_of(run);
        for (int k = 1; k <= mesh.meshdof; ++k) {
            const int row = mm.row_map[1][k];
            if (row <= mm.n_i) continue;
            const int incidences = (mesh.ucofflags[k] & 7) == CofKind::Node ? 2 : 1;
            EXPECT_NEAR(std::fabs(mm.rhs[row]), incidences, 1e-14) << "coefficient " << k;
        }
    })));
}

// A flux of 1 on the interface x = 1/2 between two regions enters once: the rows sum
// to the interface's length, not twice that.
TEST_F(AnalysisJob, AnInterfaceFluxEntersHalfFromEachSide) {
    std::string text = descriptor(
        "", "  u\n", "", "  div(grad(u)) = 0\n",
        "  REGION 'left'\n    START(0,0) NATURAL(u)=0 LINE TO (0.5,0) NATURAL(u)=1 LINE TO (0.5,1) NATURAL(u)=0 LINE TO "
        "(0,1) TO CLOSE\n"
        "  REGION 'right'\n    START(0.5,0) NATURAL(u)=0 LINE TO (1,0) TO (1,1) TO (0.5,1) NATURAL(u)=1 LINE TO CLOSE\n");
    ASSERT_TRUE(run_script(text, fit_fixture::reported([&](PDEData& run) {
        quad_mesh(run, kSquare, 4, 4, 1);
        MasterMatrix& mm = map_u(run);
        const std::vector<double> r = residual_of(run);
        double sum = 0;
        for (int i = 0; i < mm.n_i; ++i) sum += r[static_cast<size_t>(i)];
        EXPECT_NEAR(std::fabs(sum), 1.0, 1e-12);
    })));
}

// The workers stage their cells and the job thread loads them in cell order: one
// worker, four and eight give the same bits.
TEST_F(AnalysisJob, OneWorkerAndFourGiveTheSameResidual) {
    std::vector<double> by_threads[3];
    int slot = 0;
    for (int threads : {1, 4, 8}) {
        std::string text = descriptor("  THREADS=" + std::to_string(threads) + "\n", "  u\n", "",
                                      "  div((1+u^2)*grad(u)) + 1 + x*y = 0\n", analysis_fixture::kUnitSquare);
        ASSERT_TRUE(run_script(text, fit_fixture::reported([&](PDEData& run) {
            ASSERT_EQ(run.job_thread->pool->worker_count(), threads);
            quad_mesh(run, kSquare, 8, 8, 2);
            map_u(run);
            fit_fixture::interpolate_u(run, [](const DPoint3& p) { return std::sin(7 * p.x + 3) * std::cos(5 * p.y); });
            by_threads[slot] = residual_of(run);
        })));
        ++slot;
    }
    ASSERT_FALSE(by_threads[0].empty());
    EXPECT_EQ(by_threads[0], by_threads[1]);
    EXPECT_EQ(by_threads[0], by_threads[2]);
}

}  // namespace
