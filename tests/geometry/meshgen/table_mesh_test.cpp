// Meshing on a table grid: the common grid of the surfaces (gaps filled, crowded values
// dropped), the edge nodes where edges cross grid lines, the grid's triangles inside the
// plan, the columned sidewalls and the REGULAR_MESH runs of layered descriptors.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "baselib/numerics/point_math.h"
#include "geometry/domain/layered_domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/meshgen/table_grid.h"
#include "grid_job_fixture.h"
#include "language/descriptor/pde_parser_data.h"
#include "language/descriptor/table.h"
#include "solve/formulation/evaluator.h"

using namespace point_math;

namespace {

bool live_cell(const CoreMesh& mesh, int c) { return (mesh.cellflags[c] & CellFlag::LIVE) != 0; }

double plan_area(const CoreMesh& m, int c) {
    const DPoint3 &p = m.pos[m.nodix(c, 1)], &q = m.pos[m.nodix(c, 2)], &r = m.pos[m.nodix(c, 3)];
    return 0.5 * ((q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x));
}

double area3(const CoreMesh& m, int c) {
    const DPoint3 &p = m.pos[m.nodix(c, 1)], &q = m.pos[m.nodix(c, 2)], &r = m.pos[m.nodix(c, 3)];
    return 0.5 * norm(cross(sub(q, p), sub(r, p)));
}

TEST(TableGrid, WideGapsGetEquallySpacedValuesAndCrowdedValuesGo) {
    struct Case {
        const char* what;
        std::vector<double> given;
        std::vector<double> filled;
        std::vector<double> thinned;
    };
    const double dx = 0.1;
    const Case cases[] = {
        {"a gap of exactly 1.2 dx", {0, 1.2 * dx}, {0, 1.2 * dx}, {0, 1.2 * dx}},
        {"a gap of 2.5 dx", {0, 0.25}, {0, 0.25 / 3, 0.5 / 3, 0.25}, {0, 0.25 / 3, 0.5 / 3, 0.25}},
        // 0.005 goes: the value after it lies within 0.1 dx of the last kept (0).
        {"a value whose follower crowds the last kept", {0, 0.005, 0.008, 0.1}, {0, 0.005, 0.008, 0.1}, {0, 0.008, 0.1}},
    };
    for (const Case& c : cases) {
        std::vector<double> v = c.given;
        table_grid::fill_gaps(v, dx);
        ASSERT_EQ(v.size(), c.filled.size()) << c.what;
        for (size_t i = 0; i < v.size(); ++i) EXPECT_NEAR(v[i], c.filled[i], 1e-15) << c.what << " " << i;
        table_grid::thin_out(v, dx);
        ASSERT_EQ(v.size(), c.thinned.size()) << c.what;
        for (size_t i = 0; i < v.size(); ++i) EXPECT_NEAR(v[i], c.thinned[i], 1e-15) << c.what << " " << i;
    }
}

class TableMesh : public grid_test::GridJob {};

// The plan's domain in table mode on a square grid of the step (heights 0).
void table_mode(Domain& d, double step) {
    const int n = static_cast<int>(std::lround(1 / step)) + 1;
    d.regular = 1;
    DLinearTable& t = d.surface_block;
    t.dimension = 2;
    t.X.resize(n);
    t.Y.resize(n);
    for (int i = 1; i <= n; ++i) t.X[i] = t.Y[i] = (i - 1) * step;
    t.set_sizes(n, n, 0);
}

// The triangle below the diagonal of the unit square, on grids of step 0.25 and 1: the
// diagonal passes through the grid corners, which give one node each, and on the coarse
// grid it crosses no grid line and keeps its two joint nodes. Every grid point inside
// has a node, boundary points reuse the boundary nodes, and the triangles tile the plan.
TEST_F(TableMesh, EdgesAreCutAtGridLinesAndTheGridFillsThePlan) {
    struct Case {
        double step;
        int diagonal_nodes;
        int nodes;
        int cells;
    };
    const Case cases[] = {{0.25, 5, 15, 16}, {1, 2, 3, 1}};
    for (const Case& c : cases) {
        ASSERT_TRUE(run_job(grid_test::descriptor("cartesian2", "",
                                                  "  REGION 1\n    START(0,0) LINE TO (1,0) TO (1,1) TO CLOSE\n"),
                            [&](PDEData& run) {
                                grid_test::domain_stage(run);
                                CompMesh& mesh = *run.comp_mesh;
                                Domain& d = grid_test::domain_of(run);
                                table_mode(d, c.step);
                                mesh.scaled = true;
                                mesh.assign_joint_nodes();
                                mesh.grid_edges(0, *run.evaluator);
                                int diagonal = 0;
                                for (int e = 1; e <= d.edges.count(); ++e)
                                    if (d.joints[d.edges[e].j1].pos.y != d.joints[d.edges[e].j2].pos.y &&
                                        d.joints[d.edges[e].j1].pos.x != d.joints[d.edges[e].j2].pos.x)
                                        diagonal = e;
                                ASSERT_GT(diagonal, 0);
                                const LVector& list = mesh.enodelist[diagonal];
                                EXPECT_EQ(list.length(), c.diagonal_nodes) << c.step;
                                for (int n : list) EXPECT_NEAR(std::fmod(mesh.pos[n].x, c.step), 0, 1e-12) << c.step;
                                mesh.tablemesh("table");
                                EXPECT_EQ(mesh.nnodes, c.nodes) << c.step;
                                int cells = 0;
                                double area = 0;
                                for (int k = 1; k <= mesh.ncells; ++k) {
                                    if (!live_cell(mesh, k)) continue;
                                    ++cells;
                                    EXPECT_GT(plan_area(mesh, k), 0) << k;
                                    area += plan_area(mesh, k);
                                }
                                EXPECT_EQ(cells, c.cells) << c.step;
                                EXPECT_NEAR(area, 0.5, 1e-12) << c.step;
                                EXPECT_EQ(mesh.check_mesh("AFTER TABLEMESH", 9), nullptr);
                            }));
        EXPECT_EQ(grid_test::work_error(), "") << c.step;
    }
}

// Under the slope y = 0.9x the grid points above the slope lie outside the plan: they
// get no node, and the triangles end in a staircase below the slope.
TEST_F(TableMesh, PointsOutsideThePlanLeaveAStaircaseBorder) {
    ASSERT_TRUE(run_job(grid_test::descriptor("cartesian2", "", "  REGION 1\n    START(0,0) LINE TO (1,0) TO (1,0.9) TO CLOSE\n"),
                        [&](PDEData& run) {
                            grid_test::domain_stage(run);
                            CompMesh& mesh = *run.comp_mesh;
                            Domain& d = grid_test::domain_of(run);
                            table_mode(d, 0.25);
                            mesh.scaled = true;
                            mesh.assign_joint_nodes();
                            mesh.grid_edges(0, *run.evaluator);
                            mesh.tablemesh("table");
                            double area = 0;
                            for (int k = 1; k <= mesh.ncells; ++k)
                                if (live_cell(mesh, k)) area += plan_area(mesh, k);
                            // The grid points on or below the slope are the bottom row and
                            // those strictly below the diagonal: 5 + 3 + 1 grid triangles of
                            // 1/32 between them.
                            EXPECT_NEAR(area, 9.0 / 32, 1e-12);
                            for (int n = 1; n <= mesh.nnodes; ++n)
                                EXPECT_LE(mesh.pos[n].y, 0.9 * mesh.pos[n].x + 1e-12) << n;
                        }));
    EXPECT_EQ(grid_test::work_error(), "");
}

std::string layered(const std::string& select, const std::string& surfaces, const std::string& definitions = "") {
    return "TITLE 'tables'\nCOORDINATES cartesian3\nSELECT\n  REGULAR_MESH\n" + select + "VARIABLES u\n" +
           (definitions.empty() ? "" : "DEFINITIONS\n" + definitions) + "EQUATIONS div(grad(u)) = 0\nEXTRUSION " + surfaces +
           "\nBOUNDARIES\n REGION 1\n  START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n";
}

std::string tabulated(const char* name, const char* value) {
    return std::string("  ") + name + " = TABULATE VS x(0 BY 0.125 TO 1) VS y(0 BY 0.25 TO 1) : " + value + "\n";
}

// Three linear table surfaces at NGRID 8: every surface gets the same grid (the tables' x
// values, their y values with each gap of 0.25 filled once), a run table
// "job_sheet<s>.tbl" (after the descriptor's name) with its heights, and the filled box
// of volume 1.
TEST_F(TableMesh, EverySurfaceOfARegularMeshRunIsTabledOnOneGrid) {
    const std::string definitions = tabulated("t1", "0") + tabulated("t2", "0.5*x") + tabulated("t3", "1");
    ASSERT_TRUE(run_job(layered("  NGRID = 8\n", "z = t1, t2, t3", definitions), [&](PDEData& run) {
        ASSERT_EQ(grid_test::grid_stage(run), "");
        DomainSpec& spec = *run.parse_link->domain_spec();
        const DLinearTable& first = spec.sheet_domains[1].surface_block;
        ASSERT_EQ(first.X.length(), 9);
        ASSERT_EQ(first.Y.length(), 9);
        for (int s = 1; s <= 3; ++s) {
            const Domain& S = spec.sheet_domains[s];
            EXPECT_TRUE(S.table_mode()) << s;
            EXPECT_EQ(S.surface_block.X.equal(first.X), 1) << s;
            EXPECT_EQ(S.surface_block.Y.equal(first.Y), 1) << s;
            ASSERT_NE(S.sheet_table, nullptr);
            EXPECT_EQ(std::string(S.sheet_table->name.c_str()), "job_sheet" + std::to_string(s) + ".tbl");
        }
        const DLinearTable& middle = spec.sheet_domains[2].surface_block;
        for (int i = 1; i <= 9; ++i) EXPECT_NEAR(middle.F2[5][i], 0.5 * middle.X[i], 1e-15) << i;
        const CompMesh& mesh = *run.comp_mesh;
        double volume = 0;
        for (int c = 1; c <= mesh.ncells; ++c)
            if (live_cell(mesh, c))
                volume += CoreMesh::tet_volume(mesh.pos[mesh.nodix(c, 1)], mesh.pos[mesh.nodix(c, 2)],
                                               mesh.pos[mesh.nodix(c, 3)], mesh.pos[mesh.nodix(c, 4)]);
        EXPECT_NEAR(volume, 1, 1e-12);
        EXPECT_EQ(const_cast<CompMesh&>(mesh).check_mesh("GRID_3D", 319), nullptr);
    }));
    EXPECT_EQ(grid_test::work_error(), "");
}

// A middle surface that lies less than gridlock above the lowest one coincides with it
// exactly on the grid, and one below it is raised onto it.
TEST_F(TableMesh, SurfacesCloserThanGridlockCoincideOnTheGrid) {
    ASSERT_TRUE(run_job(layered("  NGRID = 4\n", "z = 0, 0.3, 1"), [&](PDEData& run) {
        EXPECT_EQ(grid_test::unfilled_grid_stage(run), grid_test::kUnfilled);
        DomainSpec& spec = *run.parse_link->domain_spec();
        DVector2& lower = spec.sheet_domains[1].surface_block.F2;
        DVector2& upper = spec.sheet_domains[2].surface_block.F2;
        const double lock = spec.bounds.gridlock;
        ASSERT_GT(lock, 0);
        upper[1][1] = lower[1][1] + 0.5 * lock;
        upper[1][2] = lower[1][2] - 0.3;
        upper[1][3] = lower[1][3] + 2 * lock;
        spec.tie_grid_heights();
        EXPECT_EQ(upper[1][1], lower[1][1]);
        EXPECT_EQ(upper[1][2], lower[1][2]);
        EXPECT_EQ(upper[1][3], lower[1][3] + 2 * lock);
    }));
    EXPECT_EQ(grid_test::work_error(), "");
}

// Two columns of equal heights zip with the right column first, so that each square is
// split from its lower left to its upper right corner; a column of one node (a wall of
// no height at that end) makes a fan.
TEST_F(TableMesh, ColumnsZipFromTheBottomRightColumnFirst) {
    ASSERT_TRUE(run_job(grid_test::descriptor("cartesian2", "", "  REGION 1\n    START(0,0) LINE TO (1,0) TO (1,1) TO CLOSE\n"),
                        [&](PDEData& run) {
                            grid_test::domain_stage(run);
                            CompMesh& mesh = *run.comp_mesh;
                            auto column = [&](double x, int n) {
                                std::vector<int> list;
                                for (int k = 0; k < n; ++k) list.push_back(mesh.new_node(DPoint3{x, 0, double(k)}, 0));
                                return list;
                            };
                            const std::vector<int> left = column(0, 3), right = column(1, 3), single = column(2, 1);
                            DomainSpec::zip_pair(mesh, left, right);
                            const int expected[4][3] = {{left[0], right[0], right[1]},
                                                        {left[0], right[1], left[1]},
                                                        {left[1], right[1], right[2]},
                                                        {left[1], right[2], left[2]}};
                            ASSERT_EQ(mesh.ncells, 4);
                            for (int c = 1; c <= 4; ++c)
                                for (int k = 1; k <= 3; ++k) EXPECT_EQ(mesh.nodix(c, k), expected[c - 1][k - 1]) << c;
                            DomainSpec::zip_pair(mesh, right, single);
                            ASSERT_EQ(mesh.ncells, 6);
                            EXPECT_EQ(mesh.nodix(5, 1), right[0]);
                            EXPECT_EQ(mesh.nodix(6, 3), right[2]);
                        }));
    EXPECT_EQ(grid_test::work_error(), "");
}

// Under z = 0 and z = x the layer has no height at x = 0, where the walls on y = 0 and
// y = 1 start from a single node; the wall meshes cover the walls' areas (1/2 each, and
// 1 on x = 1), as they cover the four unit walls of the box.
TEST_F(TableMesh, WallMeshesCoverTheWalls) {
    struct Case {
        const char* surfaces;
        double total_wall_area;
    };
    const Case cases[] = {{"z = 0, 1", 4}, {"z = 0, x", 2}};
    for (const Case& c : cases) {
        ASSERT_TRUE(run_job(layered("  NGRID = 4\n", c.surfaces), [&](PDEData& run) {
            EXPECT_EQ(grid_test::unfilled_grid_stage(run), grid_test::kUnfilled) << c.surfaces;
            const Domain& D = *run.comp_mesh->domain;
            double area = 0;
            int walls = 0;
            for (int f = 1; f <= D.faces.count(); ++f) {
                const CompMesh* wall = D.faces[f].mesh;
                if (!wall) continue;
                ++walls;
                for (int k = 1; k <= wall->ncells; ++k)
                    if (live_cell(*wall, k)) area += area3(*wall, k);
            }
            EXPECT_EQ(walls, c.total_wall_area == 4 ? 4 : 3) << c.surfaces;
            EXPECT_NEAR(area, c.total_wall_area, 1e-12) << c.surfaces;
        }));
        EXPECT_EQ(grid_test::work_error(), "") << c.surfaces;
    }
}

}  // namespace
