// Refinement and coarsening of the meshes the grid stage makes for 1D descriptors, run
// in a job: the mesh belongs to the run, whose checkpoint the pass calls.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "geometry/meshgen/grid_job_fixture.h"
#include "geometry/meshgen/meshgen_fixtures.h"

namespace {

using grid_test::descriptor;
using grid_test::grid_stage;

constexpr int kNoLimit = 1000000;

class RefineGrid1D : public grid_test::GridJob {
protected:
    static void SetUpTestSuite() { init_mesh_tables_once(); }
};

std::string rod(const std::string& select) {
    return descriptor("cartesian1", select, "  REGION 1\n    START(0) POINT VALUE(u) = 0 LINE TO (1) POINT VALUE(u) = 1\n");
}

// The mesh of the grid stage at the order (0: the run's), numbered as the solution
// stage will number it.
CompMesh& grid_mesh(PDEData& run, std::string& stopped, int order = 0) {
    stopped = grid_stage(run);
    CompMesh& mesh = *run.comp_mesh;
    if (order > 0 && order != mesh.order) mesh.set_basis(1, order, 0);
    mesh.build_coefficients();
    return mesh;
}

double centre_x(const CompMesh& mesh, int c) { return (mesh.pos[mesh.nodix(c, 1)].x + mesh.pos[mesh.nodix(c, 2)].x) / 2; }

// A rod at NGRID 10 with the estimate 1 on the two cells within 0.1 of its middle:
// those two are split, nothing else, and a pass with every estimate 0 merges them back.
TEST_F(RefineGrid1D, ABandOfARodIsSplitAndMergedBack) {
    struct Seen {
        std::string stopped;
        int refined = 0, cells_refined = 0, coarsened = 0, cells_coarsened = 0;
        std::vector<double> new_nodes;
        std::string fault_refined, fault_coarsened;
    } seen;
    ASSERT_TRUE(run_job(rod("  NGRID = 10\n"), [&](PDEData& run) {
        CompMesh& mesh = grid_mesh(run, seen.stopped);
        int nodes = mesh.nnodes;
        for (int c = 1; c <= mesh.ncells; ++c) mesh.measure[c] = std::fabs(centre_x(mesh, c) - 0.5) < 0.1;
        seen.refined = mesh.refine(kNoLimit, false, 0.5, 0.005);
        seen.cells_refined = mesh.live_cells();
        for (int n = nodes + 1; n <= mesh.nnodes; ++n) seen.new_nodes.push_back(mesh.pos[n].x);
        const char* fault = mesh.check_mesh("REFINE", meshgen_test::kFullCheck);
        seen.fault_refined = fault ? fault : "";
        mesh.measure.fill(0);
        seen.coarsened = mesh.refine(kNoLimit, true, 0.5, 0.005);
        seen.cells_coarsened = mesh.live_cells();
        fault = mesh.check_mesh("COARSEN", meshgen_test::kFullCheck);
        seen.fault_coarsened = fault ? fault : "";
    }));
    EXPECT_EQ(seen.stopped, "");
    EXPECT_EQ(seen.refined, 2);
    EXPECT_EQ(seen.cells_refined, 12);
    ASSERT_EQ(seen.new_nodes.size(), 2u);
    EXPECT_NEAR(seen.new_nodes[0] + seen.new_nodes[1], 1, 1e-3) << "the middles of (0.4, 0.5) and (0.5, 0.6)";
    EXPECT_NEAR(std::fabs(seen.new_nodes[0] - seen.new_nodes[1]), 0.1, 1e-3);
    EXPECT_EQ(seen.fault_refined, "");
    EXPECT_EQ(seen.coarsened, 2);
    EXPECT_EQ(seen.cells_coarsened, 10);
    EXPECT_EQ(seen.fault_coarsened, "");
}

// The pass looks for a stop request every 256 positions of its walk: a stop asked for
// before the pass ends it at position 512 of a 600-cell rod, with the 89 splits made
// down to there kept and no compression.
TEST_F(RefineGrid1D, AStopRequestEndsThePassAtACheckpoint) {
    struct Seen {
        std::string stopped;
        int category = 0, cells = 0, ncells = 0;
    } seen;
    ASSERT_TRUE(run_job(rod("  NGRID = 600\n"), [&](PDEData& run) {
        CompMesh& mesh = grid_mesh(run, seen.stopped);
        if (!seen.stopped.empty() || mesh.live_cells() != 600) return;
        mesh.measure.fill(1);
        run.job_thread->set_request(kRequestStopNow);
        try {
            mesh.refine(kNoLimit, false, 0.5, 0);
        } catch (const RTException& e) {
            seen.category = e.category();
        }
        seen.cells = mesh.live_cells();
        seen.ncells = mesh.ncells;
    }));
    EXPECT_EQ(seen.stopped, "");
    EXPECT_EQ(seen.category, stop_now);
    EXPECT_EQ(seen.cells, 600 + 89);
    EXPECT_EQ(seen.ncells, seen.cells);
}

// A field of the mesh's order keeps its values through refinement and coarsening of
// the generated mesh.
TEST_F(RefineGrid1D, AFieldOfTheMeshOrderSurvivesRefineAndCoarsen) {
    struct Case {
        int order;
        const char* name;
        meshgen_test::Field f;
    };
    const Case cases[] = {
        {2, "x^2 + 1", [](const DPoint3& p) { return p.x * p.x + 1; }},
        {3, "x^3", [](const DPoint3& p) { return p.x * p.x * p.x; }},
    };
    for (const Case& k : cases) {
        struct Seen {
            std::string stopped;
            int order = 0, start = 0, refined = 0, coarsened = 0;
            double refined_error = 1, coarsened_error = 1;
        } seen;
        ASSERT_TRUE(run_job(rod("  NGRID = 10\n"), [&](PDEData& run) {
            CompMesh& mesh = grid_mesh(run, seen.stopped, k.order);
            seen.order = mesh.order;
            if (!seen.stopped.empty()) return;
            seen.start = mesh.live_cells();
            DVector u;
            meshgen_test::link_field(mesh, u, k.f);
            std::mt19937 random(3);
            std::uniform_real_distribution<double> coordinate(0, 1);
            auto worst_error = [&] {
                double worst = 0;
                for (int i = 0; i < 100; ++i) {
                    DPoint3 p{coordinate(random), 0, 0};
                    worst = std::max(worst, std::fabs(meshgen_test::field_at(mesh, u, p) - k.f(p)));
                }
                return worst;
            };
            for (int pass = 0; pass < 3; ++pass) {
                mesh.measure.fill(0);
                for (int c = 1; c <= mesh.ncells; c += 3) mesh.measure[c] = 1;
                mesh.refine(kNoLimit, false, 0.5, 0);
            }
            seen.refined = mesh.live_cells();
            seen.refined_error = worst_error();
            for (int pass = 0; pass < 10; ++pass) {
                mesh.measure.fill(0);
                if (mesh.refine(kNoLimit, true, 0.5, 0.1) == 0) break;
            }
            seen.coarsened = mesh.live_cells();
            seen.coarsened_error = worst_error();
            mesh.ucoflist.clear();
        }));
        EXPECT_EQ(seen.stopped, "") << k.name;
        EXPECT_EQ(seen.order, k.order) << k.name;
        EXPECT_GT(seen.refined, seen.start) << k.name;
        EXPECT_LT(seen.refined_error, 1e-12) << k.name << " refined";
        EXPECT_EQ(seen.coarsened, seen.start) << k.name;
        EXPECT_LT(seen.coarsened_error, 1e-12) << k.name << " coarsened";
    }
}

}  // namespace
