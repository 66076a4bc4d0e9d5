// Refinement and coarsening of the tetrahedral meshes the grid stage makes for a
// layered unit cube, run in a job: splits by longest legs keep the mesh whole and
// conforming, merges undo them back to the generated mesh, and a field of the mesh's
// order keeps its values through both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "geometry/meshgen/grid_job_fixture.h"
#include "geometry/meshgen/meshgen_fixtures.h"

namespace {

using grid_test::grid_stage;

// Passed to refine as its cell limit. It is far above what these small cubes reach, so the
// estimates and thresholds alone decide what is split.
constexpr int kNoLimit = 10000000;

class RefineGrid3D : public grid_test::GridJob {};

// The select text is pasted between the SELECT line and VARIABLES as it stands, so it has to bring
// its own closing newline, or VARIABLES would run on from its last line.
std::string unit_cube(const std::string& select) {
    return "TITLE 'grid'\nCOORDINATES cartesian3\nSELECT\n" + select +
           "VARIABLES\n  u\nEQUATIONS\n  div(grad(u)) = 0\nEXTRUSION\n  SURFACE 'bottom' z = 0\n  LAYER 'all'\n"
           "  SURFACE 'top' z = 1\nBOUNDARIES\n  REGION 1\n    START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
           "END\n";
}

// Runs the grid stage first, because comp_mesh is read only after it. An order of 0 keeps the
// order the run chose; another one is set before build_coefficients, so that the numbering is made
// for the final order. The reference is to the run's mesh and must not be kept beyond the job.
// Callers test stopped for emptiness before they go on.
CompMesh& grid_mesh_3d(PDEData& run, std::string& stopped, int order = 0) {
    stopped = grid_stage(run);
    CompMesh& mesh = *run.comp_mesh;
    if (order > 0 && order != mesh.order) mesh.set_basis(3, order, mesh.gorder);
    mesh.build_coefficients();
    return mesh;
}

DPoint3 centroid(const CompMesh& mesh, int c) {
    DPoint3 sum{};
    for (int k = 1; k <= 4; ++k) {
        const DPoint3& p = mesh.pos[mesh.nodix(c, k)];
        sum = {sum.x + p.x / 4, sum.y + p.y / 4, sum.z + p.z / 4};
    }
    return sum;
}

// A sixth of the absolute triple product of the three edges leaving vertex 1, so the orientation
// of the cell does not matter. The corner tetrahedron with unit edges along the axes has the
// product 1 and the volume 1/6.
double volume(const CompMesh& mesh, int c) {
    const DPoint3& a = mesh.pos[mesh.nodix(c, 1)];
    DPoint3 u = mesh.pos[mesh.nodix(c, 2)], v = mesh.pos[mesh.nodix(c, 3)], w = mesh.pos[mesh.nodix(c, 4)];
    // Turns the three copied positions into edge vectors in place; a refers into the mesh and
    // stays as it is.
    for (DPoint3* p : {&u, &v, &w}) *p = {p->x - a.x, p->y - a.y, p->z - a.z};
    return std::fabs(u.x * (v.y * w.z - v.z * w.y) - u.y * (v.x * w.z - v.z * w.x) + u.z * (v.x * w.y - v.y * w.x)) / 6;
}

// Dead cells stay in the arrays up to ncells until they are compressed away, so they are skipped
// here; counting one would add the same space twice. Live cells that fill the cube without gap or
// overlap sum to 1.
double total_volume(const CompMesh& mesh) {
    double sum = 0;
    for (int c = 1; c <= mesh.ncells; ++c)
        if (mesh.cellflags[c] & CellFlag::LIVE) sum += volume(mesh, c);
    return sum;
}

// A null from check_mesh means no fault. It becomes an empty string, so the answer can be carried
// out of the job and compared with "" there.
std::string check(CompMesh& mesh, const char* stage) {
    const char* fault = mesh.check_mesh(stage, meshgen_test::kFullCheck);
    return fault ? fault : "";
}

using Tet = std::array<DPoint3, 4>;

// The smallest barycentric coordinate of p in t: >= 0 on its closure.
double min_coordinate(const Tet& t, const DPoint3& p) {
    // Six times the signed volume of a, b, c, d; the sign follows their order.
    auto det = [](const DPoint3& a, const DPoint3& b, const DPoint3& c, const DPoint3& d) {
        DPoint3 u{b.x - a.x, b.y - a.y, b.z - a.z}, v{c.x - a.x, c.y - a.y, c.z - a.z}, w{d.x - a.x, d.y - a.y, d.z - a.z};
        return u.x * (v.y * w.z - v.z * w.y) - u.y * (v.x * w.z - v.z * w.x) + u.z * (v.x * w.y - v.y * w.x);
    };
    // Each coordinate is the determinant with one vertex replaced by p, divided by the whole. As
    // the whole is signed too, orientation cancels out: the centroid gives 1/4, a vertex gives 0,
    // and a point beyond a face gives a negative value. A flat tetrahedron would divide by zero.
    double whole = det(t[0], t[1], t[2], t[3]);
    return std::min({det(p, t[1], t[2], t[3]), det(t[0], p, t[2], t[3]), det(t[0], t[1], p, t[3]),
                     det(t[0], t[1], t[2], p)}) /
           whole;
}

// Two common vertices make a common leg, three a common face, which also counts. Exact comparison
// works because neighbouring cells copy their corners from the same nodes of the mesh.
bool share_leg(const Tet& a, const Tet& b) {
    int shared = 0;
    for (const DPoint3& p : a)
        for (const DPoint3& q : b) shared += p.x == q.x && p.y == q.y && p.z == q.z;
    return shared >= 2;
}

// The cube at NGRID 6 with the estimate 1 on the cells whose centroid lies within 0.05
// of x = 0.5: the band's cells are split, and any other starting cell split is reached
// from the band through split cells sharing a leg (the ring splits that keep the mesh
// conforming). The mesh passes the full check and keeps its volume; every estimate 0
// with merging on brings it back to its starting cell count.
TEST_F(RefineGrid3D, ABandOfTheCubeIsSplitAndMergedBack) {
    // Plain results copied out of the job, as the expectations run after run_job has returned. If
    // the grid stage stops, the counts stay 0 and the expectations below fail instead of passing
    // on nothing.
    struct Seen {
        std::string stopped, fault_refined, fault_coarsened;
        int start = 0, band = 0, refined = 0, cells_refined = 0, coarsened = 0, passes = 0;
        double volume_refined = 0, volume_coarsened = 0;
        std::vector<int> unreached, band_unsplit;
    } seen;
    ASSERT_TRUE(run_job(unit_cube("  NGRID = 6\n"), [&](PDEData& run) {
        CompMesh& mesh = grid_mesh_3d(run, seen.stopped);
        if (!seen.stopped.empty()) return;
        seen.start = mesh.live_cells();
        std::vector<Tet> before;
        std::vector<bool> in_band;
        // The corners are copied because the pass changes the cells. The index into before and
        // in_band counts live cells only, so it is not a cell number once a dead cell has been
        // skipped.
        for (int c = 1; c <= mesh.ncells; ++c) {
            if (!(mesh.cellflags[c] & CellFlag::LIVE)) continue;
            before.push_back({mesh.pos[mesh.nodix(c, 1)], mesh.pos[mesh.nodix(c, 2)], mesh.pos[mesh.nodix(c, 3)],
                              mesh.pos[mesh.nodix(c, 4)]});
            in_band.push_back(std::fabs(centroid(mesh, c).x - 0.5) < 0.05);
        }
        seen.band = static_cast<int>(std::count(in_band.begin(), in_band.end(), true));
        // Nodes numbered above this after the pass are taken as the ones the splits added.
        int nodes = mesh.nnodes;
        // The comparison gives 1 or 0, on either side of the split threshold 0.5. It must be the
        // same test as the one for in_band, or band_unsplit would blame cells that were never
        // marked.
        for (int c = 1; c <= mesh.ncells; ++c) mesh.measure[c] = std::fabs(centroid(mesh, c).x - 0.5) < 0.05;
        seen.refined = mesh.refine(kNoLimit, false, 0.5, 0.005);
        seen.cells_refined = mesh.live_cells();
        seen.fault_refined = check(mesh, "REFINE");
        seen.volume_refined = total_volume(mesh);
        // A starting cell counts as split when a live new node lies in its closure. The small
        // negative bound lets in nodes on a leg or face that rounding puts just outside; a node in
        // the middle of a leg so marks the whole ring of cells around that leg.
        std::vector<bool> split(before.size());
        for (size_t i = 0; i < before.size(); ++i)
            for (int n = nodes + 1; n <= mesh.nnodes && !split[i]; ++n)
                split[i] = (mesh.nodeflags[n] & NodeFlag::LIVE) && min_coordinate(before[i], mesh.pos[n]) > -1e-12;
        std::vector<bool> reached = in_band;
        // Grows the reached set until a round adds nothing, which must come since each further
        // round has marked at least one more cell. Band cells start as reached even if unsplit,
        // hence the test of split[j]: the chain may only run through split cells.
        for (bool grew = true; grew;) {
            grew = false;
            for (size_t i = 0; i < before.size(); ++i) {
                if (reached[i] || !split[i]) continue;
                for (size_t j = 0; j < before.size() && !reached[i]; ++j)
                    if (reached[j] && split[j] && share_leg(before[i], before[j])) reached[i] = grew = true;
            }
        }
        for (size_t i = 0; i < before.size(); ++i) {
            if (split[i] && !reached[i]) seen.unreached.push_back(static_cast<int>(i) + 1);
            if (in_band[i] && !split[i]) seen.band_unsplit.push_back(static_cast<int>(i) + 1);
        }
        // Estimates of 0 are under both thresholds, so these passes can merge but not split. The
        // loop ends at the starting count or after 20 passes, and a mesh that is stuck or has
        // merged too far then fails the comparison of the counts.
        for (; seen.passes < 20 && mesh.live_cells() > seen.start; ++seen.passes) {
            mesh.measure.fill(0);
            mesh.refine(kNoLimit, true, 0.5, 0.005);
            std::string fault = check(mesh, "COARSEN");
            // Keeps the first fault, as later ones may only follow from it.
            if (!fault.empty() && seen.fault_coarsened.empty()) seen.fault_coarsened = fault;
        }
        seen.coarsened = mesh.live_cells();
        seen.volume_coarsened = total_volume(mesh);
    }));
    EXPECT_EQ(seen.stopped, "");
    std::printf("band of the cube at NGRID 6: %d cells (%d in the band), %d after refine, %d after %d coarsen passes\n",
                seen.start, seen.band, seen.cells_refined, seen.coarsened, seen.passes);
    EXPECT_GT(seen.band, 0);
    EXPECT_GT(seen.refined, 0);
    EXPECT_GT(seen.cells_refined, seen.start);
    EXPECT_EQ(seen.fault_refined, "");
    EXPECT_NEAR(seen.volume_refined, 1, 1e-12);
    EXPECT_EQ(seen.band_unsplit, std::vector<int>{});
    EXPECT_EQ(seen.unreached, std::vector<int>{});
    EXPECT_EQ(seen.coarsened, seen.start);
    EXPECT_EQ(seen.fault_coarsened, "");
    EXPECT_NEAR(seen.volume_coarsened, 1, 1e-12);
}

// A field of the mesh's order keeps its values at random points of the cube through
// refinement passes and the coarsening passes that undo them.
TEST_F(RefineGrid3D, AFieldOfTheMeshOrderSurvivesRefineAndCoarsen) {
    struct Case {
        int order;
        const char* name;
        meshgen_test::Field f;
    };
    const Case cases[] = {
        {2, "x^2 + y + z^2", [](const DPoint3& p) { return p.x * p.x + p.y + p.z * p.z; }},
        {3, "x^3", [](const DPoint3& p) { return p.x * p.x * p.x; }},
    };
    for (const Case& k : cases) {
        // The errors start at 1, so a job that returns early cannot pass the 1e-12 limits.
        struct Seen {
            std::string stopped, fault;
            int order = 0, start = 0, refined = 0, coarsened = 0;
            double refined_error = 1, coarsened_error = 1, dof_error = 1;
        } seen;
        ASSERT_TRUE(run_job(unit_cube("  NGRID = 3\n"), [&](PDEData& run) {
            CompMesh& mesh = grid_mesh_3d(run, seen.stopped, k.order);
            seen.order = mesh.order;
            if (!seen.stopped.empty()) return;
            seen.start = mesh.live_cells();
            DVector u;
            meshgen_test::link_field(mesh, u, k.f);
            // The seed is fixed, so a failure can be repeated. The generator runs on between calls
            // of worst_error, so the refined and the coarsened mesh are probed at different
            // points.
            std::mt19937 random(3);
            std::uniform_real_distribution<double> coordinate(0, 1);
            auto worst_error = [&] {
                double worst = 0;
                for (int i = 0; i < 100; ++i) {
                    DPoint3 p{coordinate(random), coordinate(random), coordinate(random)};
                    double value = meshgen_test::field_at(mesh, u, p);
                    // std::max(worst, NaN) would return worst and hide the failure. Infinity stays
                    // the maximum through all later points.
                    worst = std::isnan(value) ? INFINITY : std::max(worst, std::fabs(value - k.f(p)));
                }
                return worst;
            };
            for (int pass = 0; pass < 3; ++pass) {
                mesh.measure.fill(0);
                // Marks cells 1, 4, 7 and so on of the current mesh, so later passes also split
                // cells made by earlier ones.
                for (int c = 1; c <= mesh.ncells; c += 3) mesh.measure[c] = 1;
                mesh.refine(kNoLimit, false, 0.5, 0);
            }
            seen.refined = mesh.live_cells();
            seen.refined_error = worst_error();
            seen.dof_error = meshgen_test::worst_dof_error(mesh, u, k.f);
            for (int pass = 0; pass < 30; ++pass) {
                mesh.measure.fill(0);
                // The result counts merges and splits together; with every estimate 0 nothing can
                // split, so 0 means there is nothing left to merge.
                if (mesh.refine(kNoLimit, true, 0.5, 0.1) == 0) break;
            }
            seen.coarsened = mesh.live_cells();
            seen.coarsened_error = worst_error();
            seen.fault = check(mesh, "COARSEN");
            // The mesh outlives the local u, so its list of linked fields is emptied before u is
            // destroyed.
            mesh.ucoflist.clear();
        }));
        EXPECT_EQ(seen.stopped, "") << k.name;
        EXPECT_EQ(seen.order, k.order) << k.name;
        EXPECT_GT(seen.refined, seen.start) << k.name;
        EXPECT_LT(seen.refined_error, 1e-12) << k.name << " refined";
        EXPECT_LT(seen.dof_error, 1e-12) << k.name << " refined";
        EXPECT_EQ(seen.coarsened, seen.start) << k.name;
        EXPECT_LT(seen.coarsened_error, 1e-12) << k.name << " coarsened";
        EXPECT_EQ(seen.fault, "") << k.name;
    }
}

}  // namespace
