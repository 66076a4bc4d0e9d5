// Refinement of the layered unit box whose walls are periodic in x and in y, meshed by
// the real grid stage: the cells on the walls are split pass after pass, so legs on a
// wall, and on the vertical edges where two periodic walls meet, split with their
// images. After every pass the mesh passes the full check with its periodic option,
// every tied side pair lies one period apart within 1e-12, the coefficient pairs of
// every tie can be formed, and a quadratic field keeps its values; coarsening then
// merges wall splits together with their images back to the generated mesh, and the
// same holds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "geometry/meshgen/grid_job_fixture.h"
#include "geometry/meshgen/meshgen_fixtures.h"
#include "language/descriptor/int_pair_list.h"

namespace {

using grid_test::grid_stage;

constexpr int kNoLimit = 10000000;

class PeriodicRefine3D : public grid_test::GridJob {};

std::string periodic_box() {
    return "TITLE 'grid'\nCOORDINATES cartesian3\nSELECT\n  NGRID = 3\n  ORDER = 2\nVARIABLES\n  u\nEQUATIONS\n"
           "  div(grad(u)) = 0\nEXTRUSION\n  SURFACE 'bottom' z = 0\n  LAYER 'all'\n  SURFACE 'top' z = 1\n"
           "BOUNDARIES\n  SURFACE 'bottom' VALUE(u) = 0\n  REGION 1\n    START(0,0) PERIODIC(x,y+1,z) LINE TO (1,0)"
           " PERIODIC(x-1,y,z) LINE TO (1,1) LINE TO (0,1) TO CLOSE\nEND\n";
}

double quadratic(const DPoint3& p) { return p.x * p.x + p.y + p.z * p.z; }

bool live_side(const CompMesh& mesh, int s) { return (mesh.sideflags[s] & SideFlag::LIVE) != 0; }

// Each corner of side s has a corner of side t one period away (1 in x or in y).
bool one_period_apart(const CompMesh& mesh, int s, int t) {
    int a[3] = {}, b[3] = {};
    int c = 0, d = 0;
    for (int k = 1; k <= 4; ++k) {
        if (mesh.sidix(mesh.sidecells(s, 1), k) == s) c = k;
        if (mesh.sidix(mesh.sidecells(t, 1), k) == t) d = k;
    }
    if (c == 0 || d == 0) return false;
    mesh.cell_face_vertices(a[0], a[1], a[2], mesh.sidecells(s, 1), c);
    mesh.cell_face_vertices(b[0], b[1], b[2], mesh.sidecells(t, 1), d);
    for (int p : a) {
        bool found = false;
        for (int q : b) {
            const DPoint3 &u = mesh.pos[p], &v = mesh.pos[q];
            const double dx = std::fabs(u.x - v.x), dy = std::fabs(u.y - v.y), dz = std::fabs(u.z - v.z);
            const bool in_x = std::fabs(dx - 1) < 1e-12 && dy < 1e-12;
            const bool in_y = std::fabs(dy - 1) < 1e-12 && dx < 1e-12;
            found = found || ((in_x || in_y) && dz < 1e-12);
        }
        if (!found) return false;
    }
    return true;
}

// What one stage shows of the ties and the field.
struct Ties {
    std::string check;
    int tied_sides = 0, apart = 0;   // pairs, and those not one period apart
    std::string raised;              // forming the coefficient pairs
    double field_error = 1;
};

Ties look(CompMesh& mesh, const DVector& u) {
    Ties ties;
    const char* fault = mesh.check_mesh("PERIODIC REFINE", meshgen_test::kFullCheck | CompMesh::kCheckPeriodics);
    ties.check = fault ? fault : "";
    IntPairList pairs;
    for (int s = 1; s <= mesh.nsides; ++s) {
        const int t = s <= mesh.sideimage.length() ? mesh.sideimage[s] : 0;
        if (!live_side(mesh, s) || t <= s) continue;
        ++ties.tied_sides;
        if (!one_period_apart(mesh, s, t)) ++ties.apart;
        bool master = false;
        const int map = mesh.periodic_wall_map(s, &master);
        try {
            // The side on the image wall pairs with its master, as the solver pairs them.
            if (master)
                mesh.find_images(pairs, t, s, map);
            else
                mesh.find_images(pairs, s, t, map);
        } catch (const RTException& e) {
            if (ties.raised.empty()) ties.raised = e.message() ? e.message() : "?";
        }
    }
    ties.field_error = meshgen_test::worst_dof_error(mesh, u, quadratic);
    return ties;
}

// The estimate 1 on every cell with a face on a periodic wall.
void mark_wall_cells(CompMesh& mesh) {
    mesh.measure.fill(0);
    for (int c = 1; c <= mesh.ncells; ++c)
        for (int k = 1; k <= 4; ++k)
            if ((mesh.cellflags[c] & CellFlag::LIVE) && mesh.nabor(c, k) < 0) mesh.measure[c] = 1;
}

TEST_F(PeriodicRefine3D, WallLegsSplitWithTheirImagesAndStayTied) {
    struct Seen {
        std::string stopped;
        int start_cells = 0, start_ties = 0;
        std::vector<int> cells;
        std::vector<Ties> passes;
        Ties start;
    } seen;
    ASSERT_TRUE(run_job(periodic_box(), [&](PDEData& run) {
        seen.stopped = grid_stage(run);
        if (!seen.stopped.empty()) return;
        CompMesh& mesh = *run.comp_mesh;
        mesh.build_coefficients();
        DVector u;
        meshgen_test::link_field(mesh, u, quadratic);
        seen.start_cells = mesh.live_cells();
        seen.start = look(mesh, u);
        for (int pass = 0; pass < 3; ++pass) {
            mark_wall_cells(mesh);
            mesh.refine(kNoLimit, false, 0.5, 0);
            seen.cells.push_back(mesh.live_cells());
            seen.passes.push_back(look(mesh, u));
        }
        // Coarsening merges wall splits with their images, pass after pass, back to
        // the generated mesh.
        for (int pass = 0; pass < 20; ++pass) {
            mesh.measure.fill(0);
            if (mesh.refine(kNoLimit, true, 0.5, 0.1) == 0) break;
        }
        seen.cells.push_back(mesh.live_cells());
        seen.passes.push_back(look(mesh, u));
        mesh.ucoflist.clear();
    }));
    ASSERT_EQ(seen.stopped, "");
    ASSERT_EQ(grid_test::work_error(), "");
    ASSERT_EQ(seen.passes.size(), 4u);
    std::printf("periodic box: %d cells, %d tied side pairs", seen.start_cells, seen.start.tied_sides);
    for (size_t i = 0; i < seen.passes.size(); ++i)
        std::printf("; pass %zu: %d cells, %d pairs", i + 1, seen.cells[i], seen.passes[i].tied_sides);
    std::printf("\n");
    EXPECT_EQ(seen.start.check, "");
    EXPECT_GT(seen.start.tied_sides, 0);
    EXPECT_EQ(seen.start.apart, 0);
    int ties_before = seen.start.tied_sides;
    for (size_t i = 0; i < seen.passes.size(); ++i) {
        const Ties& t = seen.passes[i];
        SCOPED_TRACE("pass " + std::to_string(i + 1));
        EXPECT_EQ(t.check, "");
        EXPECT_EQ(t.apart, 0);
        EXPECT_EQ(t.raised, "");
        EXPECT_LT(t.field_error, 1e-12);
        if (i < 3) {
            EXPECT_GT(t.tied_sides, ties_before);
            EXPECT_GT(seen.cells[i], i == 0 ? seen.start_cells : seen.cells[i - 1]);
            ties_before = t.tied_sides;
        }
    }
    // The coarsening took back every split, on both walls alike: the generated mesh.
    EXPECT_EQ(seen.cells[3], seen.start_cells);
    EXPECT_EQ(seen.passes[3].tied_sides, seen.start.tied_sides);
}

}  // namespace
