// The node scales of a reconnection pass search the regions' border lists through bucket
// grids; the scales must be those of a full scan of the lists, to the bit. The mesh has
// two regions, an edge whose spacing varies along it and a curved edge, so the scales
// follow the nearest border nodes; the interior nodes are jittered first.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "geometry/meshgen/grid_job_fixture.h"

namespace {

using grid_test::grid_stage;
using grid_test::work_error;

const char* const kDescriptor =
    "TITLE 'speed'\nCOORDINATES cartesian2\nSELECT\n  NGRID = 12\n  BULGESCALE = 0.05\n"
    "  RECONNECT(SWAP, SPLIT, INSERT, PURGE, RECENTER)\n  RECONNECT_PASSES = 0\nVARIABLES\n  u\n"
    "EQUATIONS\n  div(grad(u)) = 0\nBOUNDARIES\n"
    "  REGION 1\n    START(0,0) VALUE(u)=0 LINE TO (1,0) MESH_SPACING = 0.01 + 0.08*y LINE TO (1,1) TO (0,1) "
    "ARC(CENTER=0.5,0.5) TO CLOSE\n"
    "  REGION 2\n    START(1,0) LINE TO (2,0) TO (2,1) TO (1,1) TO CLOSE\nEND\n";

double twice_area(const CompMesh& mesh, int c) {
    const DPoint3& p = mesh.pos[mesh.nodix(c, 1)];
    const DPoint3& q = mesh.pos[mesh.nodix(c, 2)];
    const DPoint3& r = mesh.pos[mesh.nodix(c, 3)];
    return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
}

// Every interior node moved by 0.3 of its mean side in a random direction, unless the
// move would turn one of its cells over.
void jitter(CompMesh& mesh) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> turn(0, 2 * std::numbers::pi);
    LVector ring;
    for (int n = 1; n <= mesh.nnodes; ++n) {
        if (!(mesh.nodeflags[n] & NodeFlag::LIVE) || mesh.nodekind[n] != NodeKind::Interior) continue;
        mesh.node_nabors(ring, n);
        double sides = 0;
        for (int m : ring) sides += std::hypot(mesh.pos[m].x - mesh.pos[n].x, mesh.pos[m].y - mesh.pos[n].y);
        const DPoint3 start = mesh.pos[n];
        const double step = 0.3 * sides / std::max(1, ring.length()), angle = turn(random);
        mesh.pos[n] = {start.x + step * std::cos(angle), start.y + step * std::sin(angle), 0};
        for (int c : mesh.nodecells[n])
            if (twice_area(mesh, c) <= 0) mesh.pos[n] = start;
    }
}

struct Scales {
    std::vector<uint64_t> indexed, scanned;   // the bits of each live node's scale
    int below_default = 0;                    // scales a border node lowered
};

// The scales the driver's preparation leaves (indexed), then each node's scale found
// again outside the driver, by a full scan of the lists.
void take_scales(CompMesh& mesh, Evaluator& evaluator, Scales& scales) {
    mesh.do_reconnections(evaluator);
    scales.indexed.clear();
    scales.scanned.clear();
    scales.below_default = 0;
    for (int n = 1; n <= mesh.nnodes; ++n) {
        if (!(mesh.nodeflags[n] & NodeFlag::LIVE) || mesh.nodecells[n].length() == 0) continue;
        scales.indexed.push_back(std::bit_cast<uint64_t>(mesh.nodescale[n]));
        scales.below_default += mesh.nodescale[n] < 0.9 * mesh.default_spacing;
        mesh.update_nodescale(n, evaluator);
        scales.scanned.push_back(std::bit_cast<uint64_t>(mesh.nodescale[n]));
    }
}

// The interior nodes of region 1 whose scale, found outside the driver, differs from a
// plain scan of the region's list at their present place.
int unlike_plain_scan(CompMesh& mesh, Evaluator& evaluator) {
    const NVector none;
    int unlike = 0;
    for (int n = 1; n <= mesh.nnodes; ++n) {
        if (mesh.nodekind[n] != NodeKind::Interior || mesh.nodecells[n].length() == 0) continue;
        if (mesh.cellreg[mesh.nodecells[n][1]] != 1) continue;
        mesh.update_nodescale(n, evaluator);
        unlike += mesh.nodescale[n] != mesh.bspace_feature(mesh.pos[n], mesh.borders[1], none, evaluator, nullptr);
    }
    return unlike;
}

class ReconnectSpeed : public grid_test::GridJob {};

// A jittered mesh, then the edge nodes of region 1's right side slid along it, as the
// motion between two calls moves them. The grids copied the old places: outside the
// driver they are not used, and the next call rebuilds them though the lists keep
// their count.
TEST_F(ReconnectSpeed, IndexedNodeScalesEqualAFullScan) {
    std::string stopped;
    Scales jittered, slid;
    int unlike_after_motion = -1;
    ASSERT_TRUE(run_job(kDescriptor, [&](PDEData& run) {
        stopped = grid_stage(run);
        if (!stopped.empty()) return;
        Control::reconnection_lists(run);
        CompMesh& mesh = *run.comp_mesh;
        jitter(mesh);
        take_scales(mesh, *run.evaluator, jittered);
        for (int n = 1; n <= mesh.nnodes; ++n) {
            DPoint3& p = mesh.pos[n];
            if (mesh.nodekind[n] == NodeKind::Edge && std::fabs(p.x - 1) < 1e-9) p.y = 0.9 * p.y;
        }
        unlike_after_motion = unlike_plain_scan(mesh, *run.evaluator);
        take_scales(mesh, *run.evaluator, slid);
    }));
    ASSERT_EQ(stopped, "");
    ASSERT_EQ(work_error(), "");
    EXPECT_EQ(unlike_after_motion, 0);
    for (const Scales* s : {&jittered, &slid}) {
        EXPECT_GT(s->below_default, 20);
        ASSERT_EQ(s->indexed.size(), s->scanned.size());
        int differing = 0;
        for (size_t i = 0; i < s->indexed.size(); ++i) differing += s->indexed[i] != s->scanned[i];
        EXPECT_EQ(differing, 0) << "of " << s->indexed.size() << " nodes";
    }
    EXPECT_NE(jittered.indexed, slid.indexed);
}

}  // namespace
