// Refinement and coarsening of the meshes the grid stage makes for 1D and 2D
// descriptors, run in a job: the mesh belongs to the run, whose checkpoint the pass
// calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "geometry/meshgen/grid_job_fixture.h"
#include "geometry/meshgen/meshgen_fixtures.h"

namespace {

using grid_test::descriptor;
using grid_test::grid_stage;

// The cell limit given to refine, large enough that the limit never holds back a split in these
// tests.
constexpr int kNoLimit = 1000000;

class RefineGrid1D : public grid_test::GridJob {
protected:
    // gtest calls this once before the first test of the suite, so the mesh tables are ready
    // before any job here builds or refines a mesh.
    static void SetUpTestSuite() { init_mesh_tables_once(); }
};

std::string rod(const std::string& select) {
    return descriptor("cartesian1", select, "  REGION 1\n    START(0) POINT VALUE(u) = 0 LINE TO (1) POINT VALUE(u) = 1\n");
}

// The mesh of the grid stage at the order (0: the run's), numbered as the solution
// stage will number it.
CompMesh& grid_mesh(PDEData& run, std::string& stopped, int order = 0) {
    // The stage has to run before comp_mesh is read, and its message goes to the caller, who
    // expects it to be empty.
    stopped = grid_stage(run);
    CompMesh& mesh = *run.comp_mesh;
    // The basis is changed only when the caller asks for an order the mesh does not have already.
    // It comes before build_coefficients, whose numbering has to fit the final order.
    if (order > 0 && order != mesh.order) mesh.set_basis(1, order, 0);
    mesh.build_coefficients();
    return mesh;
}

// A line cell has its ends at its nodes 1 and 2, so their mean is its middle.
double centre_x(const CompMesh& mesh, int c) { return (mesh.pos[mesh.nodix(c, 1)].x + mesh.pos[mesh.nodix(c, 2)].x) / 2; }

// A rod at NGRID 10 with the estimate 1 on the two cells within 0.1 of its middle:
// those two are split, nothing else, and a pass with every estimate 0 merges them back.
TEST_F(RefineGrid1D, ABandOfARodIsSplitAndMergedBack) {
    // Filled inside the job and read after it. The node positions are copied as numbers, since the
    // merging pass takes those nodes away again.
    struct Seen {
        std::string stopped;
        int refined = 0, cells_refined = 0, coarsened = 0, cells_coarsened = 0;
        std::vector<double> new_nodes;
        std::string fault_refined, fault_coarsened;
    } seen;
    ASSERT_TRUE(run_job(rod("  NGRID = 10\n"), [&](PDEData& run) {
        CompMesh& mesh = grid_mesh(run, seen.stopped);
        int nodes = mesh.nnodes;
        // With ten even cells the middles are 0.05, 0.15 and so on. Only 0.45 and 0.55 are nearer
        // than 0.1 to 0.5; the next ones, 0.35 and 0.65, are 0.15 away.
        for (int c = 1; c <= mesh.ncells; ++c) mesh.measure[c] = std::fabs(centre_x(mesh, c) - 0.5) < 0.1;
        // Merging is off, so the merge threshold 0.005 plays no part. The estimate 1 is over 0.5
        // and the others are 0. The expected 2 splits and 12 cells also say that no half is split
        // again within the pass.
        seen.refined = mesh.refine(kNoLimit, false, 0.5, 0.005);
        seen.cells_refined = mesh.live_cells();
        // Has to be read before the merging pass below, which removes these nodes.
        for (int n = nodes + 1; n <= mesh.nnodes; ++n) seen.new_nodes.push_back(mesh.pos[n].x);
        const char* fault = mesh.check_mesh("REFINE", meshgen_test::kFullCheck);
        seen.fault_refined = fault ? fault : "";
        // Every estimate now lies under the merge threshold, and one pass is enough here because
        // each marked cell was split only once: 12 cells go back to 10 with 2 merges.
        mesh.measure.fill(0);
        seen.coarsened = mesh.refine(kNoLimit, true, 0.5, 0.005);
        seen.cells_coarsened = mesh.live_cells();
        fault = mesh.check_mesh("COARSEN", meshgen_test::kFullCheck);
        seen.fault_coarsened = fault ? fault : "";
    }));
    EXPECT_EQ(seen.stopped, "");
    EXPECT_EQ(seen.refined, 2);
    EXPECT_EQ(seen.cells_refined, 12);
    // An assertion that ends the test, as the lines after it index both entries.
    ASSERT_EQ(seen.new_nodes.size(), 2u);
    // The sum and the distance are checked instead of each value, so the order in which the two
    // cells are split does not matter: a sum of 1 and a distance of 0.1 leave only 0.45 and 0.55.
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
        // The expected number of splits holds for exactly 600 cells. With another count the job
        // returns here, category stays 0 and the expectations fail.
        if (!seen.stopped.empty() || mesh.live_cells() != 600) return;
        mesh.measure.fill(1);
        // Set on the job's own thread just before the pass, so the position where the pass notices
        // it does not depend on timing.
        run.job_thread->set_request(kRequestStopNow);
        try {
            // The stop leaves refine as an exception, so there is no result to read. It is caught
            // inside the job so that the half-refined mesh can still be counted below.
            mesh.refine(kNoLimit, false, 0.5, 0);
        } catch (const RTException& e) {
            seen.category = e.category();
        }
        seen.cells = mesh.live_cells();
        seen.ncells = mesh.ncells;
    }));
    EXPECT_EQ(seen.stopped, "");
    EXPECT_EQ(seen.category, stop_now);
    // Each split of a line cell adds one live cell, so the 89 splits made before the stop show as
    // 89 more cells.
    EXPECT_EQ(seen.cells, 600 + 89);
    // Splitting alone leaves no dead cells in the arrays, so ncells and the live count agree even
    // though the pass ended before compressing.
    EXPECT_EQ(seen.ncells, seen.cells);
}

// A field of the mesh's order keeps its values through refinement and coarsening of
// the generated mesh.
TEST_F(RefineGrid1D, AFieldOfTheMeshOrderSurvivesRefineAndCoarsen) {
    // The order of the basis and a polynomial of no higher degree. Such a field is represented
    // exactly on every cell, so whatever error remains after splits and merges must be rounding.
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
        // Both errors start at 1, far over the limit of 1e-12, so they fail unless they have
        // really been measured.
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
            // Ties u to the mesh, so that refine carries its values along as cells are split and
            // merged; k.f remains the reference for the exact values.
            meshgen_test::link_field(mesh, u, k.f);
            std::mt19937 random(3);
            std::uniform_real_distribution<double> coordinate(0, 1);
            // The largest deviation at 100 points along the rod. Each call draws new points from
            // the same seeded sequence.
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
                // On the ten starting cells this marks 1, 4, 7 and 10. The bound is read afresh in
                // each pass, so the cells added by earlier passes take part and the splits become
                // nested.
                for (int c = 1; c <= mesh.ncells; c += 3) mesh.measure[c] = 1;
                mesh.refine(kNoLimit, false, 0.5, 0);
            }
            seen.refined = mesh.live_cells();
            seen.refined_error = worst_error();
            for (int pass = 0; pass < 10; ++pass) {
                mesh.measure.fill(0);
                // A pass that changes nothing returns 0. The number of passes needed is left open
                // because of the nested splits; the limit of 10 only keeps a mesh that never
                // settles from looping on.
                if (mesh.refine(kNoLimit, true, 0.5, 0.1) == 0) break;
            }
            seen.coarsened = mesh.live_cells();
            seen.coarsened_error = worst_error();
            // u is local to the job function while the mesh belongs to the run, so the link is
            // dropped before u goes away.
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

class RefineGrid2D : public grid_test::GridJob {
protected:
    // gtest runs the setup per suite, so this suite needs its own call even when RefineGrid1D has
    // run before it or has been filtered out.
    static void SetUpTestSuite() { init_mesh_tables_once(); }
};

std::string unit_square(const std::string& select) {
    return descriptor("cartesian2", select,
                      "  REGION 1\n    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n");
}

// The 2D mesh of the grid stage at the order (0: the run's), numbered for solution.
CompMesh& grid_mesh_2d(PDEData& run, std::string& stopped, int order = 0) {
    stopped = grid_stage(run);
    CompMesh& mesh = *run.comp_mesh;
    // Only the order is replaced; the mesh's own gorder is handed back unchanged.
    if (order > 0 && order != mesh.order) mesh.set_basis(2, order, mesh.gorder);
    mesh.build_coefficients();
    return mesh;
}

using Triangle = std::array<DPoint3, 3>;

// Copies the corners in rising cell number, so the list still describes the old mesh after refine
// has changed the cells. An index into it is a position among the live cells, not a cell number.
std::vector<Triangle> live_triangles(const CompMesh& mesh) {
    std::vector<Triangle> all;
    for (int c = 1; c <= mesh.ncells; ++c)
        if (mesh.cellflags[c] & CellFlag::LIVE)
            all.push_back({mesh.pos[mesh.nodix(c, 1)], mesh.pos[mesh.nodix(c, 2)], mesh.pos[mesh.nodix(c, 3)]});
    return all;
}

// The smallest barycentric coordinate of p in t: >= 0 on its closure.
double min_coordinate(const Triangle& t, const DPoint3& p) {
    // Twice the signed area of a, b, c.
    auto cross = [](const DPoint3& a, const DPoint3& b, const DPoint3& c) {
        return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    };
    // Dividing by the signed whole makes the result independent of the triangle's orientation. In
    // the triangle (0,0), (1,0), (0,1) the point (0.25, 0.25) has the coordinates 0.5, 0.25 and
    // 0.25 and gives 0.25, while (1, 1) lies outside and gives -1.
    double whole = cross(t[0], t[1], t[2]);
    return std::min({cross(p, t[1], t[2]), cross(t[0], p, t[2]), cross(t[0], t[1], p)}) / whole;
}

// The smallest interior angle of the live triangles, in degrees.
double smallest_angle(const CompMesh& mesh) {
    double smallest = M_PI;
    for (const Triangle& t : live_triangles(mesh)) {
        for (int k = 0; k < 3; ++k) {
            const DPoint3& p = t[k];
            const DPoint3& q = t[(k + 1) % 3];
            const DPoint3& r = t[(k + 2) % 3];
            double ux = q.x - p.x, uy = q.y - p.y, vx = r.x - p.x, vy = r.y - p.y;
            // The angle at p from the cross and the dot product of its two sides. atan2 needs no
            // division by the lengths and stays accurate near 0 and 180 degrees, where acos does
            // not. The absolute value keeps the angle positive for either orientation.
            smallest = std::min(smallest, std::atan2(std::fabs(ux * vy - uy * vx), ux * vx + uy * vy));
        }
    }
    return smallest * 180 / M_PI;
}

DPoint3 centroid(const Triangle& t) { return {(t[0].x + t[1].x + t[2].x) / 3, (t[0].y + t[1].y + t[2].y) / 3, 0}; }

// Whether triangles a and b share two vertices, i.e. a side.
bool share_side(const Triangle& a, const Triangle& b) {
    // Exactly two, so a triangle is not its own neighbour, which would give three. The coordinates
    // can be compared exactly because neighbours copy them from the same nodes.
    int shared = 0;
    for (const DPoint3& p : a)
        for (const DPoint3& q : b) shared += p.x == q.x && p.y == q.y;
    return shared == 2;
}

// The unit square at NGRID 10 with the estimate 1 on the cells whose middle lies within
// 0.05 of x = 0.5: the band's cells are split, and any other cell split is reached
// from the band through split neighbours (the splits that keep the mesh conforming).
// Every estimate 0 with merging allowed brings the mesh back to its starting count.
TEST_F(RefineGrid2D, ABandOfTheUnitSquareIsSplitAndMergedBack) {
    struct Seen {
        std::string stopped;
        int start = 0, refined = 0, cells_refined = 0, band = 0, split = 0, coarsened = 0;
        double angle_before = 0, angle_after = 0;
        std::vector<int> unreached;   // split cells not linked to the band by split neighbours
        std::vector<int> band_unsplit;
        std::string fault_refined, fault_coarsened;
        bool conforming = false;
    } seen;
    ASSERT_TRUE(run_job(unit_square("  NGRID = 10\n"), [&](PDEData& run) {
        CompMesh& mesh = grid_mesh_2d(run, seen.stopped);
        if (!seen.stopped.empty()) return;
        seen.start = mesh.live_cells();
        seen.angle_before = smallest_angle(mesh);
        std::vector<Triangle> before = live_triangles(mesh);
        std::vector<bool> in_band(before.size());
        for (size_t i = 0; i < before.size(); ++i)
            seen.band += in_band[i] = std::fabs(centroid(before[i]).x - 0.5) < 0.05;
        int nodes = mesh.nnodes;
        // One element lent by the mesh and used again for each cell, so nothing is built per cell.
        Element& element = mesh.scratch_element();
        for (int c = 1; c <= mesh.ncells; ++c) mesh.measure[c] = std::fabs(mesh.map_to_cell(c, element).x - 0.5) < 0.05;
        seen.refined = mesh.refine(kNoLimit, false, 0.5, 0.005);
        seen.cells_refined = mesh.live_cells();
        seen.angle_after = smallest_angle(mesh);
        const char* fault = mesh.check_mesh("REFINE", meshgen_test::kFullCheck);
        seen.fault_refined = fault ? fault : "";
        seen.conforming = meshgen_test::conforming(mesh);
        // The starting cells that hold a new node were split.
        std::vector<bool> split(before.size());
        // A new node in the middle of a side lies in the closure of the triangles on both sides
        // and so marks both. The bound just under 0 allows for rounding in the coordinate of such
        // a node.
        for (size_t i = 0; i < before.size(); ++i)
            for (int n = nodes + 1; n <= mesh.nnodes && !split[i]; ++n)
                split[i] = min_coordinate(before[i], mesh.pos[n]) > -1e-12;
        std::vector<bool> reached = in_band;
        // Spreads from the band over split side neighbours until a round finds no more. Band cells
        // count as reached whether or not they were split; those that were not are caught
        // separately by band_unsplit.
        for (bool grew = true; grew;) {
            grew = false;
            for (size_t i = 0; i < before.size(); ++i) {
                if (reached[i] || !split[i]) continue;
                for (size_t j = 0; j < before.size() && !reached[i]; ++j)
                    if (reached[j] && share_side(before[i], before[j])) reached[i] = grew = true;
            }
        }
        seen.split = static_cast<int>(std::count(split.begin(), split.end(), true));
        for (size_t i = 0; i < before.size(); ++i) {
            if (split[i] && !reached[i]) seen.unreached.push_back(static_cast<int>(i) + 1);
            if (in_band[i] && !split[i]) seen.band_unsplit.push_back(static_cast<int>(i) + 1);
        }
        // With every estimate 0 the passes can only merge. Reaching the starting count ends the
        // loop early, and after 10 passes the comparison below reports what is left.
        for (int pass = 0; pass < 10 && mesh.live_cells() > seen.start; ++pass) {
            mesh.measure.fill(0);
            mesh.refine(kNoLimit, true, 0.5, 0.005);
        }
        seen.coarsened = mesh.live_cells();
        fault = mesh.check_mesh("COARSEN", meshgen_test::kFullCheck);
        seen.fault_coarsened = fault ? fault : "";
    }));
    EXPECT_EQ(seen.stopped, "");
    std::printf("band of the unit square at NGRID 10: %d cells (%d in the band, %d split), %d after "
                "refine; smallest angle %.2f degrees before, %.2f after\n",
                seen.start, seen.band, seen.split, seen.cells_refined, seen.angle_before, seen.angle_after);
    // Recorded properties go into gtest's result report for comparison between runs; they do not
    // decide whether the test passes.
    RecordProperty("cells_before", seen.start);
    RecordProperty("cells_refined", seen.cells_refined);
    RecordProperty("smallest_angle_before", std::to_string(seen.angle_before));
    RecordProperty("smallest_angle_after", std::to_string(seen.angle_after));
    // Without a cell in the band the checks of unreached and band_unsplit would hold for empty
    // lists and prove nothing.
    EXPECT_GT(seen.band, 0);
    EXPECT_GT(seen.refined, 0);
    EXPECT_GT(seen.cells_refined, seen.start);
    EXPECT_EQ(seen.fault_refined, "");
    EXPECT_TRUE(seen.conforming);
    EXPECT_EQ(seen.band_unsplit, std::vector<int>{});
    EXPECT_EQ(seen.unreached, std::vector<int>{});
    EXPECT_EQ(seen.coarsened, seen.start);
    EXPECT_EQ(seen.fault_coarsened, "");
}

// A field of the mesh's order keeps its values through refinement and coarsening of
// the generated 2D mesh.
TEST_F(RefineGrid2D, AFieldOfTheMeshOrderSurvivesRefineAndCoarsen) {
    struct Case {
        int order;
        const char* name;
        meshgen_test::Field f;
    };
    const Case cases[] = {
        {2, "x^2 + y", [](const DPoint3& p) { return p.x * p.x + p.y; }},
        {3, "x^3", [](const DPoint3& p) { return p.x * p.x * p.x; }},
    };
    for (const Case& k : cases) {
        struct Seen {
            std::string stopped;
            int order = 0, start = 0, refined = 0, coarsened = 0;
            double refined_error = 1, coarsened_error = 1;
            std::string fault;
        } seen;
        ASSERT_TRUE(run_job(unit_square("  NGRID = 6\n"), [&](PDEData& run) {
            CompMesh& mesh = grid_mesh_2d(run, seen.stopped, k.order);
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
                    DPoint3 p{coordinate(random), coordinate(random), 0};
                    double value = meshgen_test::field_at(mesh, u, p);
                    // A NaN, if field_at yields one for a point, would slip through std::max,
                    // whose comparison with NaN is false. As infinity it stays the worst value and
                    // fails the limit.
                    worst = std::isnan(value) ? INFINITY : std::max(worst, std::fabs(value - k.f(p)));
                }
                return worst;
            };
            for (int pass = 0; pass < 3; ++pass) {
                mesh.measure.fill(0);
                // Marking a third of the cells by number scatters the splits over the square, and
                // repeating it on the grown mesh nests them.
                for (int c = 1; c <= mesh.ncells; c += 3) mesh.measure[c] = 1;
                mesh.refine(kNoLimit, false, 0.5, 0);
            }
            seen.refined = mesh.live_cells();
            seen.refined_error = worst_error();
            for (int pass = 0; pass < 20; ++pass) {
                mesh.measure.fill(0);
                // Stops at the first pass with neither a merge nor a split. The starting count is
                // compared afterwards, so a mesh that stops merging too early still fails.
                if (mesh.refine(kNoLimit, true, 0.5, 0.1) == 0) break;
            }
            seen.coarsened = mesh.live_cells();
            seen.coarsened_error = worst_error();
            const char* fault = mesh.check_mesh("COARSEN", meshgen_test::kFullCheck);
            seen.fault = fault ? fault : "";
            // Unlinks u before it is destroyed at the end of the job function; the run still holds
            // the mesh.
            mesh.ucoflist.clear();
        }));
        EXPECT_EQ(seen.stopped, "") << k.name;
        EXPECT_EQ(seen.order, k.order) << k.name;
        EXPECT_GT(seen.refined, seen.start) << k.name;
        EXPECT_LT(seen.refined_error, 1e-12) << k.name << " refined";
        EXPECT_EQ(seen.coarsened, seen.start) << k.name;
        EXPECT_LT(seen.coarsened_error, 1e-12) << k.name << " coarsened";
        EXPECT_EQ(seen.fault, "") << k.name;
    }
}

}  // namespace
