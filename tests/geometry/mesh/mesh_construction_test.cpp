// The curved-boundary midpoints of a 2D mesh: a disk bounded by four arcs, read from
// its descriptor in a job, meshed by hand as a fan of n triangles about its centre.
// Every rim side bulges outward by 1 - cos(pi/n), and the curved (quadratic geometry)
// cells measure the disk far better than the straight ones: their area error falls
// about 16-fold when n doubles, the straight cells' about 4-fold.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry/mesh/element.h"
#include "geometry/meshgen/grid_job_fixture.h"

namespace {
using grid_test::descriptor;
using grid_test::domain_of;
using grid_test::domain_stage;

constexpr double kPi = 3.14159265358979323846;

const char* const kDisk =
    "  REGION 1\n    START(1,0) ARC(CENTER=0,0) TO (0,1) ARC(CENTER=0,0) TO (-1,0) ARC(CENTER=0,0) TO (0,-1) "
    "ARC(CENTER=0,0) TO CLOSE\n";

// A fan of n triangles about the centre, its rim nodes on the disk's joints and arcs.
void fan(CompMesh& mesh, const Domain& d, int n) {
    int centre = mesh.new_node(DPoint3{0, 0, 0}, 0);
    std::vector<int> rim;
    for (int k = 0; k < n; ++k) {
        double angle = 2 * kPi * k / n;
        DPoint3 p{std::cos(angle), std::sin(angle), 0};
        int node = mesh.new_node(p, 0);
        if (int j = d.joints.find_joint(p, DPoint3{1e-9, 1e-9, 1e-9})) {
            mesh.nodekind[node] = NodeKind::Joint;
            mesh.nbdid[node] = j;
        } else {
            for (int e = 1; e <= d.edges.count(); ++e) {
                DPoint3 nearest;
                if (d.edges[e].distance_to(p, nearest, d.bounds.fuzz) < 1e-9) {
                    mesh.nodekind[node] = NodeKind::Edge;
                    mesh.nbdid[node] = e;
                }
            }
        }
        rim.push_back(node);
    }
    for (int k = 0; k < n; ++k) mesh.new_cell2d(centre, rim[k], rim[(k + 1) % n], 1);
    mesh.resolve_nabors2();
}

struct Disk {
    std::vector<double> bulges;   // outward component of every rim side's bulge
    double area = 0;
};

Disk disk_of(PDEData& run, int n, int geometry_order) {
    domain_stage(run);
    CompMesh& mesh = *run.comp_mesh;
    mesh.set_basis(2, 2, geometry_order);
    fan(mesh, domain_of(run), n);
    mesh.build_side_lists(false);
    mesh.midsides2();
    mesh.build_coefficients();
    Disk seen;
    for (int s = 1; s <= mesh.nsides && geometry_order > 1; ++s) {
        if (mesh.sidekind[s] != NodeKind::Edge) continue;
        int c = mesh.sidecells(s, 1);
        int k = 0;
        for (int i = 1; i <= 3; ++i)
            if (mesh.sidix(c, i) == s) k = i;
        int p = 0, q = 0;
        mesh.cell_side_vertices(p, q, c, k);
        DPoint3 m{(mesh.pos[p].x + mesh.pos[q].x) / 2, (mesh.pos[p].y + mesh.pos[q].y) / 2, 0};
        double r = std::hypot(m.x, m.y);
        seen.bulges.push_back((mesh.bulge[s].x * m.x + mesh.bulge[s].y * m.y) / r);
    }
    for (int c = 1; c <= mesh.ncells; ++c) seen.area += mesh.cell_measure(c, mesh.scratch_element());
    return seen;
}

class CurvedSides : public grid_test::GridJob {};

TEST_F(CurvedSides, RimSidesBulgeOntoTheArcs) {
    const double curved_areas[] = {3.139147570312227, 3.1414377167038303, 3.141582936641901};
    std::vector<double> curved, straight;
    int i = 0;
    for (int n : {8, 16, 32}) {
        for (int order : {2, 1}) {
            Disk seen;
            ASSERT_TRUE(run_job(descriptor("cartesian2", "  NGRID = 2\n", kDisk),
                                [&](PDEData& run) { seen = disk_of(run, n, order); }))
                << n;
            ASSERT_EQ(grid_test::work_error(), "") << n;
            if (order == 1) {
                EXPECT_NEAR(seen.area, n * 0.5 * std::sin(2 * kPi / n), 1e-13) << n;
                straight.push_back(kPi - seen.area);
                continue;
            }
            ASSERT_EQ(seen.bulges.size(), static_cast<size_t>(n)) << n;
            for (double b : seen.bulges) EXPECT_NEAR(b, 1 - std::cos(kPi / n), 1e-14) << n;
            EXPECT_NEAR(seen.area, curved_areas[i], 1e-13) << n;
            curved.push_back(kPi - seen.area);
        }
        ++i;
    }
    EXPECT_NEAR(1 - std::cos(kPi / 8), 0.0761205, 1e-7);
    for (int k = 1; k < 3; ++k) {
        EXPECT_NEAR(curved[k - 1] / curved[k], 16, 0.5) << k;
        EXPECT_NEAR(straight[k - 1] / straight[k], 4, 0.2) << k;
    }
}

}  // namespace
